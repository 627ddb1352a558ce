#pragma once
// Option tables: entry 0 holds the class's factory (or null), entries 1..n map option
// names to handlers, and a closing entry with a null name points at the base class's table.
#include "qv/core/object.h"
#include "qv/core/value.h"

// A factory gets the word that followed the class name (see QV_vcommand), or null.
typedef QV_Object* (*QV_factory)(const char* word);
typedef QV_value (*QV_handler)(QV_Object* self, QV_value arg);

struct QV_option {
    const char* name;
    union {
        QV_factory factory;      // entry 0
        QV_handler handler;      // option entries
        const QV_option* base;   // closing entry
    };
    constexpr QV_option(const char* name, QV_factory factory) : name(name), factory(factory) {}
    constexpr QV_option(const char* name, QV_handler handler) : name(name), handler(handler) {}
    constexpr QV_option(const char* name, const QV_option* base) : name(name), base(base) {}
};

constexpr QV_option QV_factory_entry(QV_factory factory) { return QV_option("", factory); }
constexpr QV_option QV_option_entry(const char* name, QV_handler handler)
{
    return QV_option(name, handler);
}
constexpr QV_option QV_base_entry(const QV_option* base) { return QV_option(nullptr, base); }

// Handlers are static members typed with their own class, m_<option>(Class*, QV_value);
// the table calls them through this adapter.
template <class T, QV_value (*H)(T*, QV_value)>
QV_value QV_call_handler(QV_Object* self, QV_value arg)
{
    return H(static_cast<T*>(self), arg);
}

template <class T>
QV_Object* QV_create(const char*)
{
    return new T();
}

#define QV_OPTION(Class, name) QV_option_entry(#name, &QV_call_handler<Class, &Class::m_##name>)
#define QV_FACTORY(Class) QV_factory_entry(&QV_create<Class>)
#define QV_NO_FACTORY QV_factory_entry(static_cast<QV_factory>(nullptr))
