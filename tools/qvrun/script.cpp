#include "script.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdint>
#include <fstream>
#include <sstream>

#include "qv/core/classes.h"
#include "qv/core/command.h"
#include "qv/core/options.h"
#include "qv/core/token.h"

namespace {

// Up to this many option words per line: each may take an out-pointer.
constexpr size_t MAX_OPTION_WORDS = 30;

std::vector<std::string> words(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string w; in >> w;) result.push_back(w);
    return result;
}

std::string join(const std::vector<std::string>& parts, size_t count)
{
    std::string s;
    for (size_t i = 0; i < count; ++i) s += (i ? " " : "") + parts[i];
    return s;
}

// The kind the scanner gives a word written in a command.
int32_t scannedKind(const std::string& word)
{
    int position = 0;
    return QV_token(word.c_str(), &position, " ").kind;
}

bool isOptionWord(const std::string& word) { return word[0] == '-' && scannedKind(word) == QV_KIND_TEXT; }

bool isIdentifier(const std::string& s)
{
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

const QV_option* classTable(const std::string& name)
{
    for (const QV_class* c = QV; c->name; ++c)
        if (name == c->name) return c->options;
    return nullptr;
}

// Whether tables chains up to base: the object's class is base or derives from it.
bool derivesFrom(const QV_option* table, const QV_option* base)
{
    while (table) {
        if (table == base) return true;
        const QV_option* entry = table + 1;
        while (entry->name) ++entry;
        table = entry->base;
    }
    return false;
}

QV_handler findHandler(const QV_option* table, const std::string& name)
{
    while (table) {
        const QV_option* entry = table + 1;
        for (; entry->name; ++entry)
            if (name == entry->name) return entry->handler;
        table = entry->base;
    }
    return nullptr;
}

std::string hex(const void* p)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(p));
    return text;
}

}  // namespace

Script::~Script()
{
    for (auto i = created_.rbegin(); i != created_.rend(); ++i) delete *i;
}

QV_Object* Script::named(const std::string& name) const
{
    const auto i = names_.find(name);
    return i == names_.end() ? nullptr : i->second;
}

bool Script::fail(const std::string& message)
{
    error_ = path_ + ":" + std::to_string(lineNumber_) + ": " + message;
    return false;
}

bool Script::run(const std::string& path, std::FILE* out)
{
    path_ = path;
    std::ifstream in(path);
    if (!in) {
        error_ = path + ": " + QV_ERROR_FILE_CANNOT_OPEN;
        return false;
    }
    for (std::string line; std::getline(in, line);) {
        ++lineNumber_;
        if (!runLine(line.substr(0, line.find('#')), out)) return false;
    }
    if (in.bad()) {
        error_ = path + ": " + QV_ERROR_FILE_CANNOT_READ;
        return false;
    }
    return true;
}

std::string Script::refusedName(QV_Object* subject, const QV_option* table, const std::vector<std::string>& tokens,
                                const std::vector<std::string>& written) const
{
    // An option that takes an object refuses one of the wrong kind and keeps its setting,
    // so a $NAME it took reports back as itself.
    for (size_t i = 2; i < tokens.size(); ++i) {
        if (written[i][0] != '$' || !isOptionWord(tokens[i - 1])) continue;
        const QV_handler handler = findHandler(table, tokens[i - 1].substr(1));
        if (handler && handler(subject, QV_EMPTY).value.p != named(written[i].substr(1))) return written[i];
    }
    return "";
}

std::string Script::describe(const QV_value& answer) const
{
    switch (answer.kind) {
    case QV_KIND_INT:
    case QV_KIND_BOOL: return std::to_string(answer.value.i);
    case QV_KIND_REAL: {
        char text[32];
        std::snprintf(text, sizeof text, "%.9g", answer.value.f);
        return text;
    }
    case QV_KIND_TEXT:
    case QV_KIND_OBJECT:
        // Objects by their names; a text that is really an object is not read as one.
        for (const auto& n : names_)
            if (n.second == answer.value.p) return "$" + n.first;
        if (!answer.value.p) return "0";
        if (answer.kind == QV_KIND_OBJECT) return hex(answer.value.p);
        return answer.value.s;
    default: return "";
    }
}

bool Script::runLine(const std::string& text, std::FILE* out)
{
    std::string name;
    std::string command = text;
    const size_t equals = text.find('=');
    if (equals != std::string::npos) {
        const std::vector<std::string> left = words(text.substr(0, equals));
        if (left.size() == 1 && isIdentifier(left[0])) {
            name = left[0];
            command = text.substr(equals + 1);
            if (names_.count(name)) return fail(name + " is kept already");
        }
    }
    std::vector<std::string> tokens = words(command);
    const std::vector<std::string> written = tokens;
    if (tokens.empty()) return name.empty() || fail("nothing to create for " + name);

    // Objects are written by name: the head as a placeholder, arguments as the scanner's
    // hexadecimal object tokens. Addresses written out and placeholders are refused, so
    // that a script can only hand over objects it made.
    QV_Object* subject = nullptr;
    bool headIsObject = false;
    size_t optionWords = 0;
    for (size_t i = 0; i < tokens.size(); ++i) {
        std::string& t = tokens[i];
        if (t[0] == '$') {
            QV_Object* o = named(t.substr(1));
            if (!o) return fail("unknown name " + t);
            if (i == 0) {
                headIsObject = true;
                t = "%o";
            } else {
                t = hex(o);
            }
            if (i <= 1) subject = o;
            continue;
        }
        if (t[0] == '%') return fail("placeholders are not available in scripts: " + t);
        if (scannedKind(t) == QV_KIND_OBJECT) return fail("objects are written as $NAME: " + t);
        if (isOptionWord(t)) {
            if (t == "-delete") return fail("-delete is not available in scripts: objects live until the run ends");
            ++optionWords;
        }
    }
    if (optionWords > MAX_OPTION_WORDS) return fail("more than " + std::to_string(MAX_OPTION_WORDS) + " options");

    // A class named in front of an object applies that class's options: only to objects
    // of that class or one derived from it.
    const QV_option* headTable = headIsObject ? nullptr : classTable(tokens[0]);
    if (subject && !headIsObject && headTable && !derivesFrom(subject->options, headTable))
        return fail(written[1] + " is not a " + tokens[0] + ": " + text);
    const bool creates = !headIsObject && !subject && headTable && headTable[0].factory;
    if (!name.empty() && !creates) return fail(name + " = ... creates nothing: " + command);

    // The last option without an argument is asked separately, so that its answer comes
    // back with its kind.
    const bool query = tokens.size() > 1 && isOptionWord(tokens.back());
    std::string queryName;
    if (query) {
        queryName = tokens.back().substr(1);
        tokens.pop_back();
    }
    commands_.push_back(join(tokens, tokens.size()));
    const char* line = commands_.back().c_str();

    // Arguments in the order the interpreter takes them: the object for a head
    // placeholder or where a new object goes, then cells for answers of the queries
    // inside the line.
    void* sinks[MAX_OPTION_WORDS + 2] = {};
    void* args[MAX_OPTION_WORDS + 2];
    QV_Object* made = nullptr;
    for (size_t i = 0; i < MAX_OPTION_WORDS + 2; ++i) args[i] = &sinks[i];
    if (headIsObject) args[0] = subject;
    if (creates) args[0] = &made;
    const QV_status status = QV_command(
        line, args[0], args[1], args[2], args[3], args[4], args[5], args[6], args[7], args[8], args[9], args[10],
        args[11], args[12], args[13], args[14], args[15], args[16], args[17], args[18], args[19], args[20],
        args[21], args[22], args[23], args[24], args[25], args[26], args[27], args[28], args[29], args[30],
        args[31]);
    if (made) {
        if (std::find(created_.begin(), created_.end(), made) == created_.end()) created_.push_back(made);
        if (!name.empty()) names_[name] = made;
        subject = made;
    }
    if (status != QV_OK) return fail(std::string(status) + ": " + text);
    const QV_option* table = headIsObject ? subject->options : headTable;
    const std::string refused = subject && table ? refusedName(subject, table, tokens, written) : "";
    if (!refused.empty()) return fail(refused + " is not what its option takes: " + text);

    if (query) {
        const QV_handler handler = findHandler(table, queryName);
        if (!handler) return fail(std::string(QV_ERROR_COMMAND_NOT_PARAM) + ": -" + queryName + ": " + text);
        if (!subject) return fail("no object to ask: " + text);
        const std::string answer = describe(handler(subject, QV_EMPTY));
        if (!answer.empty()) std::fprintf(out, "%s\n", answer.c_str());
    }
    return true;
}
