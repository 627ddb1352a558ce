#pragma once
#include "qv/core/api.h"
#include "qv/core/value.h"

struct QV_option;

// Root of every class that commands create or address; its members are a family
// (qv/core/family.h), so that options can recognise the objects they are handed.
class QV_Object {
public:
    const QV_option* options = nullptr;  // table of the class the object was created under
    const char* command = nullptr;       // the creating command's text, kept by reference

    QV_Object();
    QV_Object(const QV_Object&) = delete;
    QV_Object& operator=(const QV_Object&) = delete;
    virtual ~QV_Object();

    static QV_value m_delete(QV_Object* self, QV_value arg);
};

QV_API extern const QV_option QV_Object_options[];
