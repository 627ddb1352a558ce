/*
 * Classifies and converts one token in a single left-to-right scan. A table-driven state machine
 * reads bytes up to an end byte, and the state it stops in selects an integer, real, address or
 * text result. The character classes come from one table shared by all calls, so the scan itself
 * keeps no state between tokens.
 */
#include "qv/core/token.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The values are column numbers of kTransitions, so their order must match its columns.
enum CharClass : unsigned char {
    C_OTHER, C_SIGN, C_ZERO, C_DIGIT, C_POINT, C_EXP, C_HEXMARK, C_HEXLETTER, C_END,
};

// The values are row numbers of kTransitions. Its end column settles unfinished tokens: "1e5"
// stops in S_EXP_DIGITS and becomes S_REAL, while "1e", "-" and "0x" become S_WORD.
enum State : unsigned char {
    S_START, S_SIGNED_START, S_LEADING_ZERO, S_HEX_PREFIX, S_HEX, S_UNSIGNED, S_SIGNED,
    S_REAL, S_EXP_LETTER, S_EXP_SIGN, S_EXP_DIGITS, S_WORD,
};

// Next state, indexed state * 16 + class; columns 9 to 15 are never reached.
const unsigned char kTransitions[12 * 16] = {
    // other sign zero digit point exp x hex end
    11, 1, 2, 5, 7, 11, 11, 11, 11, 0, 0, 0, 0, 0, 0, 0,         // 0 start
    11, 11, 6, 6, 7, 11, 11, 11, 11, 0, 0, 0, 0, 0, 0, 0,        // 1 signed start
    11, 11, 5, 5, 7, 8, 3, 11, 5, 0, 0, 0, 0, 0, 0, 0,           // 2 leading zero
    11, 11, 4, 4, 11, 4, 11, 4, 11, 0, 0, 0, 0, 0, 0, 0,         // 3 hex prefix
    11, 11, 4, 4, 11, 4, 11, 4, 4, 0, 0, 0, 0, 0, 0, 0,          // 4 hex digits
    11, 11, 5, 5, 7, 8, 11, 11, 5, 0, 0, 0, 0, 0, 0, 0,          // 5 unsigned decimal
    11, 11, 6, 6, 7, 8, 11, 11, 6, 0, 0, 0, 0, 0, 0, 0,          // 6 signed decimal
    11, 11, 7, 7, 11, 8, 11, 11, 7, 0, 0, 0, 0, 0, 0, 0,         // 7 real
    11, 9, 10, 10, 11, 11, 11, 11, 11, 0, 0, 0, 0, 0, 0, 0,      // 8 exponent letter
    11, 11, 10, 10, 11, 11, 11, 11, 11, 0, 0, 0, 0, 0, 0, 0,     // 9 exponent sign
    11, 11, 10, 10, 11, 11, 11, 11, 7, 0, 0, 0, 0, 0, 0, 0,      // 10 exponent digits
    11, 11, 11, 11, 11, 11, 11, 11, 11, 0, 0, 0, 0, 0, 0, 0,     // 11 word
};

struct ClassTable {
    unsigned char of[256];

    explicit ClassTable(const char* delimiters)
    {
        std::memset(of, C_OTHER, sizeof of);
        of[static_cast<unsigned char>('+')] = C_SIGN;
        of[static_cast<unsigned char>('-')] = C_SIGN;
        of[static_cast<unsigned char>('0')] = C_ZERO;
        for (int c = '1'; c <= '9'; ++c) of[c] = C_DIGIT;
        of[static_cast<unsigned char>('.')] = C_POINT;
        of[static_cast<unsigned char>('E')] = C_EXP;
        of[static_cast<unsigned char>('e')] = C_EXP;
        of[static_cast<unsigned char>('X')] = C_HEXMARK;
        of[static_cast<unsigned char>('x')] = C_HEXMARK;
        // E is left out because it already has C_EXP, which the hex rows accept as a digit.
        for (const char* h = "ABCDFabcdf"; *h; ++h) of[static_cast<unsigned char>(*h)] = C_HEXLETTER;
        of[0] = C_END;
        // Delimiters come last, so they override whatever class the byte had before.
        for (const char* d = delimiters ? delimiters : ""; *d; ++d)
            of[static_cast<unsigned char>(*d)] = C_END;
    }
};

const ClassTable& classTable(const char* delimiters)
{
    // The language makes this initialisation thread-safe; later calls ignore their argument.
    static const ClassTable table(delimiters);
    return table;
}

// Numbers outside the 32-bit range saturate: unsigned tokens at 2^32 - 1 (whose bits read
// as -1), signed tokens at the int32 limits.
int32_t readUnsigned(const char* token)
{
    // Digits beyond 64 bits make strtoull return its maximum, which still saturates here. For
    // example, 3000000000 is stored as -1294967296.
    const unsigned long long n = std::strtoull(token, nullptr, 10);
    return static_cast<int32_t>(static_cast<uint32_t>(n > UINT32_MAX ? UINT32_MAX : n));
}

int32_t readSigned(const char* token)
{
    const long long n = std::strtoll(token, nullptr, 10);
    if (n > INT32_MAX) return INT32_MAX;
    if (n < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(n);
}

void* readAddress(const char* digits)
{
    const unsigned long long n = std::strtoull(digits, nullptr, 16);
    return reinterpret_cast<void*>(static_cast<uintptr_t>(n));
}

}  // namespace

QV_value QV_token(const char* text, int* position, const char* delimiters)
{
    const ClassTable& classes = classTable(delimiters);
    const int start = position ? *position : 0;
    int index = start;
    unsigned state = S_START;
    for (;;) {
        const unsigned cls = classes.of[static_cast<unsigned char>(text[index])];
        state = kTransitions[state * 16 + cls];
        // The test follows the transition so that the end column is applied, and index stays on
        // the end byte. A caller must step over that byte, or the next scan yields an empty token.
        if (cls == C_END) break;
        ++index;
    }
    if (position) *position = index;

    // The numeric readers stop at the end byte on their own: a numeric token holds only
    // bytes they accept.
    const char* token = text + start;
    switch (state) {
    case S_UNSIGNED: return QV_value::ofInt(readUnsigned(token));
    case S_SIGNED: return QV_value::ofInt(readSigned(token));
    // Skips the "0x" prefix, which the path into S_HEX guarantees; a signed "-0x10" ends as a word
    // instead.
    case S_HEX: return QV_value::ofObject(readAddress(token + 2));
    case S_REAL: return QV_value::ofReal(std::strtof(token, nullptr));
    // The text points into the caller's string, neither copied nor terminated, so it must not
    // outlive that string.
    default: return QV_value::ofText(token);
    }
}

bool QV_wordeq(const char* a, const char* b)
{
    // Ends are tested before bytes, so "lo" equals "lo 5" but not "low", and neither word is read
    // past its end.
    for (int i = 0;; ++i) {
        const bool aEnded = a[i] == ' ' || a[i] == '\0';
        const bool bEnded = b[i] == ' ' || b[i] == '\0';
        if (aEnded) return bEnded;
        if (bEnded || a[i] != b[i]) return false;
    }
}
