#pragma once
// Scripts of the command language: one command per line, "#" starts a comment,
// "NAME = COMMAND" keeps the created object under NAME, "$NAME" stands for it, and a
// line whose last option has no argument prints the query's answer.
#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "qv/core/object.h"

class Script {
public:
    Script() = default;
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;
    // Deletes every object the script created, newest first.
    ~Script();

    // Runs the script's lines in order, answers of queries going to out. On a failure
    // returns false with error() naming the line.
    bool run(const std::string& path, std::FILE* out);

    // The object kept under a name, or null.
    QV_Object* named(const std::string& name) const;
    // Every object the script created, oldest first.
    const std::vector<QV_Object*>& created() const { return created_; }

    const std::string& error() const { return error_; }

private:
    bool runLine(const std::string& line, std::FILE* out);
    bool fail(const std::string& message);
    std::string describe(const QV_value& answer) const;
    // The first $NAME argument that its option did not take, or "".
    std::string refusedName(QV_Object* subject, const QV_option* table, const std::vector<std::string>& tokens,
                            const std::vector<std::string>& written) const;

    std::string path_;
    int lineNumber_ = 0;
    // Commands stay alive as long as the objects that keep pointers into them.
    std::deque<std::string> commands_;
    std::map<std::string, QV_Object*> names_;
    std::vector<QV_Object*> created_;
    std::string error_;
};
