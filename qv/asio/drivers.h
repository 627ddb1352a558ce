#pragma once
// The list of installed ASIO drivers, read from HKEY_LOCAL_MACHINE\SOFTWARE\ASIO: one
// sub-key per driver, with the string values "CLSID" ({...} form) and "Description".
#include <windows.h>

#include "qv/asio/iasio.h"

class QV_AsioDriverList {
public:
    // Starts COM on the calling thread and reads the registry. loadAsioDriver
    // (qv/asio/host.h) loads from the list that exists; keep one at a time.
    QV_AsioDriverList();
    // Unloads the current driver, then ends COM.
    ~QV_AsioDriverList();
    QV_AsioDriverList(const QV_AsioDriverList&) = delete;
    QV_AsioDriverList& operator=(const QV_AsioDriverList&) = delete;

    int count() const { return entries; }
    // Copies the display name of driver index (its Description, else its key name) into
    // name, NUL-terminated and cut to size - 1 characters. Fails (false, name empty) for an
    // index out of range or a driver whose class id is missing or malformed.
    bool driverName(int index, char* name, int size) const;
    // Creates the driver object of the first driver with that display name (cut to 31
    // characters like the names listed); null when there is none or it cannot be created.
    QV_IAsio* create(const char* name) const;

    static QV_AsioDriverList* current() { return latest; }

private:
    enum { kMaxDrivers = 64 };
    struct Entry {
        char name[128];
        bool hasClsid;
        CLSID clsid;
    };
    Entry table[kMaxDrivers];
    int entries;
    bool comStarted;
    static QV_AsioDriverList* latest;
};
