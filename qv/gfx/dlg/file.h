#pragma once
#include "qv/core/api.h"
#include "platform/dialog.h"

class QV_Win;

// A dialog owned by the window that holds the editor (public: the owner sets it when it
// attaches the editor).
class QV_Dlg {
public:
    QV_Win* owner = nullptr;
};

// Asks for the name of a file to open or save. The filter list is in the Windows form:
// pairs of NUL-terminated description and pattern, ended by an empty text.
class QV_Dlg_File_Base : public QV_Dlg {
public:
    const char* filter = nullptr;

    virtual ~QV_Dlg_File_Base() = default;
    // The chosen name, or null when the user cancelled.
    virtual const char* open() = 0;
    virtual const char* save() = 0;
};

// The common file dialogs. The description and the name buffer live as long as the
// object, so every dialog starts with the name chosen last.
class QV_Dlg_File_Win32 : public QV_Dlg_File_Base {
public:
    QV_File_Description description{};
    char name[4096] = {};

    QV_Dlg_File_Win32(QV_Win* owner, const char* filter);
    QV_Dlg_File_Win32(const QV_Dlg_File_Win32&) = delete;  // the description points into it
    QV_Dlg_File_Win32& operator=(const QV_Dlg_File_Win32&) = delete;

    const char* open() override;
    const char* save() override;

private:
    const char* run(uint32_t flags, bool saving);
};

class QV_Dlg_File : public QV_Dlg_File_Win32 {
public:
    QV_API QV_Dlg_File(QV_Win* owner, char* filter);
};
