#include "qv/core/command.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_set>

#include "qv/core/classes.h"
#include "qv/core/object.h"
#include "qv/core/options.h"
#include "qv/core/token.h"

const char* QV_specialobject = nullptr;

const char* QV_intern_word(const char* text)
{
    // Handlers keep word arguments by pointer (buffer names, texts, resource names) while
    // commands are often string literals: a word is copied once and never freed.
    static std::mutex lock;
    static std::unordered_set<std::string> words;
    const std::string word(text, std::strcspn(text, " "));
    std::lock_guard<std::mutex> hold(lock);
    return words.insert(word).first->c_str();
}

namespace {

// One command being read: the text, the read position and the variadic arguments.
class Reader {
public:
    Reader(const char* text, va_list args) : text_(text) { va_copy(args_, args); }
    ~Reader() { va_end(args_); }

    bool atEnd() const { return atEnd_; }

    // Steps over the head word, which the class table matched in place: interning it would
    // take a lock and, for a long name, allocate on every command.
    void skip() { scan(); }

    // A placeholder or a scanned token; a word from the text beginning with "-" is an
    // option word (kind 1), other words are handed on as lasting copies.
    QV_value argument()
    {
        const char* token = text_ + position_;
        if (*token == '%') return placeholder(token);
        QV_value v = scan();
        if (v.kind == QV_KIND_TEXT) {
            if (*v.value.s == '-') return QV_value::ofKind(QV_KIND_EMPTY);
            v.value.s = QV_intern_word(v.value.s);
        }
        return v;
    }

    // The next token as an option name: returns where its name starts (after the first
    // byte), or null when the token is not a word.
    const char* optionName()
    {
        const int start = position_;
        const QV_value v = scan();
        if (v.kind != QV_KIND_TEXT) return nullptr;
        return text_ + start + (text_[start] ? 1 : 0);
    }

    // The token read last, and the option word read last without its dash.
    const char* lastToken() const { return text_ + lastStart_; }
    const char* lastTokenName() const { return text_ + lastStart_ + 1; }

    void writeOut(const QV_value& result)
    {
        void* out = va_arg(args_, void*);
        if (!out) return;
        if (result.kind == QV_KIND_TEXT || result.kind == QV_KIND_OBJECT)
            *static_cast<void**>(out) = result.value.p;
        else
            *static_cast<int32_t*>(out) = result.value.i;
    }

    void writeOutObject(void* object)
    {
        void* out = va_arg(args_, void*);
        if (out) *static_cast<void**>(out) = object;
    }

private:
    QV_value scan()
    {
        lastStart_ = position_;
        QV_value v = QV_token(text_, &position_, " ");
        step();
        return v;
    }

    QV_value placeholder(const char* token)
    {
        lastStart_ = position_;
        QV_value v = QV_value::ofKind(QV_KIND_NONE);
        switch (token[1]) {
        case 'i': v = QV_value::ofInt(va_arg(args_, int)); break;
        case 'f': v = QV_value::ofReal(static_cast<float>(va_arg(args_, double))); break;
        case 's': v = QV_value::ofText(va_arg(args_, const char*)); break;
        case 'o': v = QV_value::ofObject(va_arg(args_, void*)); break;
        default: break;
        }
        position_ += static_cast<int>(std::strcspn(token, " "));
        step();
        return v;
    }

    // Steps over the end byte of the token just read.
    void step()
    {
        atEnd_ = text_[position_] == '\0';
        if (!atEnd_) ++position_;
    }

    const char* text_;
    va_list args_;
    int position_ = 0;
    int lastStart_ = 0;
    bool atEnd_ = false;
};

// The option table of the named class; null when no class of this build has the name.
const QV_option* findClass(const char* head)
{
    for (const QV_class* c = QV; c->name; ++c)
        if (QV_wordeq(c->name, head)) return c->options;
    return nullptr;
}

QV_handler findOption(const QV_option* table, const char* name)
{
    while (table) {
        const QV_option* entry = table + 1;
        for (; entry->name; ++entry)
            if (QV_wordeq(entry->name, name)) return entry->handler;
        table = entry->base;
    }
    return nullptr;
}

QV_status paramNotFound(const char* command, const char* name)
{
    std::printf("spcpp: %s\n", command);
    std::printf("spcpp: param '%s' not found\n", name);
    std::fflush(stdout);
    return QV_ERROR_COMMAND_NOT_PARAM;
}

// Commands whose shape the language leaves without meaning are refused before they act.
QV_status unusable(const char* command, const char* why)
{
    std::printf("spcpp: %s\n", command);
    std::printf("spcpp: %s\n", why);
    std::fflush(stdout);
    return QV_ERROR_COMMAND_NOT_PARAM;
}

}  // namespace

QV_status QV_vcommand(const char* command, va_list args)
{
    Reader reader(command, args);

    // Head: a class name, or a placeholder that the object step reads again.
    const bool headIsClass = command[0] != '%';
    const QV_option* table = nullptr;
    if (headIsClass) {
        table = findClass(command);
        if (!table) {
            std::printf("spcpp: command '%s' not found\n", command);
            std::fflush(stdout);
            return QV_ERROR_COMMAND_NOT_FOUND;
        }
        reader.skip();
    }

    // Object step: act on a given object, or create one.
    const bool noToken = reader.atEnd();
    const QV_value token = noToken ? QV_value() : reader.argument();
    const bool tokenIsOptionWord = !noToken && token.kind == QV_KIND_EMPTY;
    QV_Object* object = nullptr;
    const char* name = nullptr;
    if (token.kind == QV_KIND_OBJECT) {
        object = static_cast<QV_Object*>(token.value.p);
        if (!object) return unusable(command, "no object");
        if (!headIsClass) table = object->options;
    } else {
        if (!headIsClass) return unusable(command, "no object");
        if (token.kind == QV_KIND_INT || token.kind == QV_KIND_REAL)
            return unusable(command, "a number where an object belongs");
        if (token.kind == QV_KIND_NONE && !reader.atEnd())
            return unusable(command, "text after '%'");
        const QV_factory factory = table[0].factory;
        if (!factory) return unusable(command, "class cannot be created");
        // A factory's word is the text from the word to the end of the command, so that
        // a factory can tell a last word from one that options follow.
        const char* word = reader.lastToken();
        object = factory(token.kind != QV_KIND_TEXT ? nullptr : *word == '%' ? token.value.s : word);
        if (!object) return unusable(command, "nothing to act on");
        object->options = table;
        object->command = command;
        if (token.kind != QV_KIND_NONE) reader.writeOutObject(object);
    }
    if (tokenIsOptionWord) {
        name = reader.lastTokenName();
    } else if (token.kind >= QV_KIND_INT && !reader.atEnd()) {
        name = reader.optionName();
        if (!name) return paramNotFound(command, reader.lastToken());
    }

    // Options, each with its argument or as a query.
    while (name) {
        const bool noArgument = reader.atEnd();
        const QV_value argument = noArgument ? QV_value() : reader.argument();
        const bool argumentIsOptionWord = !noArgument && argument.kind == QV_KIND_EMPTY;
        const QV_handler handler = findOption(table, name);
        if (!handler) return paramNotFound(command, name);
        // The object is gone after its delete option: nothing may follow it.
        const bool deletes = QV_wordeq("delete", name);
        if (argument.given()) {
            handler(object, argument);
            if (reader.atEnd()) break;
            if (deletes) return unusable(command, "options after delete");
            name = reader.optionName();
            if (!name) return paramNotFound(command, reader.lastToken());
            continue;
        }
        const QV_value result = handler(object, QV_EMPTY);
        if (result.kind >= QV_KIND_INT && argument.kind != QV_KIND_NONE) reader.writeOut(result);
        if (argumentIsOptionWord) {
            if (deletes) return unusable(command, "options after delete");
            name = reader.lastTokenName();
        } else if (argument.kind == QV_KIND_NONE && !reader.atEnd()) {
            return unusable(command, "text after '%'");
        } else {
            name = nullptr;
        }
    }
    return QV_OK;
}

QV_status QV_command(const char* command, ...)
{
    va_list args;
    va_start(args, command);
    const QV_status status = QV_vcommand(command, args);
    va_end(args);
    return status;
}
