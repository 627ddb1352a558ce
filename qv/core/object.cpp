/*
 * Keeps an object's address in the family from construction to destruction, and supplies the root
 * option table, whose delete destroys the object.
 */
#include "qv/core/object.h"

#include "qv/core/family.h"
#include "qv/core/options.h"

QV_Object::QV_Object() { QV_Family<QV_Object>::join(this); }

QV_Object::~QV_Object() { QV_Family<QV_Object>::leave(this); }

QV_value QV_Object::m_delete(QV_Object* self, QV_value)
{
    delete self;
    return QV_EMPTY;
}

const QV_option QV_Object_options[] = {
    QV_NO_FACTORY,
    QV_OPTION(QV_Object, delete),
    QV_base_entry(nullptr),
};
