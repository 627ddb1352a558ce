#pragma once
#include <cstdint>

#include "qv/core/api.h"

// Kind codes of a QV_value.
enum QV_kind : int32_t {
    QV_KIND_NONE = 0,    // "%" placeholder: no argument, store no result
    QV_KIND_EMPTY = 1,   // nothing; also an option word while a command is read
    QV_KIND_INT = 2,
    QV_KIND_REAL = 3,
    QV_KIND_TEXT = 4,
    QV_KIND_OBJECT = 5,
    QV_KIND_BOOL = 6,    // two-state application parameters only
};

// The payload is one machine word: 32 bits on the Windows target, and wide enough
// for a pointer natively.
union QV_word {
    int32_t i;
    float f;
    const char* s;
    void* p;
};

class QV_value {
public:
    QV_word value;
    int32_t kind;
    int32_t length;  // byte count of a pointed-to block, -1 otherwise

    // Constant: QV_EMPTY is ready before any constructor of the module has run, and a host
    // that loads the module on several threads at once never sees it half made.
    constexpr QV_value() : value{}, kind(QV_KIND_EMPTY), length(-1) {}
    QV_value(const QV_value&) = default;
    QV_value& operator=(const QV_value&) = default;

    static QV_value ofInt(int32_t i) { QV_value v; v.value.i = i; v.kind = QV_KIND_INT; return v; }
    static QV_value ofReal(float f) { QV_value v; v.value.f = f; v.kind = QV_KIND_REAL; return v; }
    static QV_value ofText(const char* s) { QV_value v; v.value.s = s; v.kind = QV_KIND_TEXT; return v; }
    static QV_value ofObject(void* p) { QV_value v; v.value.p = p; v.kind = QV_KIND_OBJECT; return v; }
    static QV_value ofKind(int32_t kind) { QV_value v; v.kind = kind; return v; }

    // An option handler was given an argument (kinds 2 to 5 and above).
    bool given() const { return kind >= QV_KIND_INT; }

    // Integer reading of an argument: a real is truncated toward zero (saturated at the
    // 32-bit range, NaN gives 0); every other kind gives the stored 32 bits.
    int32_t toInt() const;
    // Real reading of an argument: an integer (or two-state) is converted; a real is itself.
    float toReal() const;

    virtual void changed(void* context);
};

QV_API extern const QV_value QV_EMPTY;
