#pragma once
// Inputs whose sizes stay within 2^16: a buffer, a block or a delay of a larger size costs
// gigabytes or minutes, which is no fault (allocations that fail are refused), so the
// fuzzers leave out larger numbers, and words given to the sizes (-l, -bl, -dt), which
// take the word's address as the number.
#include <cmath>
#include <string>

#include "qv/core/token.h"

inline bool sizesStaySmall(const std::string& text)
{
    size_t start = 0;
    bool sizeOption = false;
    while (start < text.size()) {
        const size_t end = text.find_first_of(" \t\n", start);
        const std::string word = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!word.empty()) {
            int position = 0;
            const QV_value v = QV_token(word.c_str(), &position, " ");
            if (v.kind == QV_KIND_INT && (v.value.i > 65536 || v.value.i < -65536)) return false;
            if (v.kind == QV_KIND_REAL && !(std::fabs(v.value.f) <= 65536.0f)) return false;
            if (sizeOption && v.kind == QV_KIND_TEXT && word[0] != '-') return false;
            sizeOption = word == "-l" || word == "-bl" || word == "-dt";
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return true;
}
