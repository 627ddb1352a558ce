#pragma once
#include <cstdarg>

#include "qv/core/api.h"
#include "qv/core/cfuncs.h"

// Executes one command, such as "QV_Effect_Hipass -i %o -o %o", on the calling thread; any
// number of threads may issue commands at once (each to its own objects). A command that
// creates nothing and names no word argument takes no lock and allocates nothing. Placeholders ("%i", "%f",
// "%s", "%o") and out-pointers take the variadic arguments from left to right. An
// out-pointer receives an int32 for integer results, a float for reals and a pointer for
// texts and objects. Returns QV_OK, QV_ERROR_COMMAND_NOT_FOUND, QV_ERROR_COMMAND_NOT_PARAM
// or QV_ERROR_UNKNOWN.
QV_API QV_status QV_command(const char* command, ...);
QV_API QV_status QV_vcommand(const char* command, va_list args);

// Exported for code built against the framework, and always null: the interpreter hands a
// factory its word as the factory's argument (the word that followed the class name, not
// terminated: it runs on to the end of the command), because one variable would give one
// thread's word to the factory another thread is calling.
QV_API extern const char* QV_specialobject;

// A lasting NUL-terminated copy of the word at text (ending at its first space or NUL),
// kept once per distinct word for the life of the process.
const char* QV_intern_word(const char* text);
