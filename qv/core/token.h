#pragma once
#include "qv/core/value.h"

// Scans one token of text from index *position (0 when position is null); on return
// *position is the index of the end byte that stopped the scan. The delimiter set takes
// effect on the first call of the process only.
QV_value QV_token(const char* text, int* position = nullptr, const char* delimiters = " ");

// Two words, each ending at its first space or NUL, are equal byte for byte.
bool QV_wordeq(const char* a, const char* b);
