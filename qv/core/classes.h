#pragma once
#include "qv/core/api.h"
#include "qv/core/options.h"

// One row of the class table: a command-language class and its option table.
struct QV_class {
    const char* name;
    const QV_option* options;
};

// The class table, in its fixed order, ended by a row whose name is null. A row whose
// table is still null names a class this build does not provide.
QV_API extern const QV_class QV[];
