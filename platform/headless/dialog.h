#pragma once
// Headless file dialogs ask a chooser that tests install.
#include "platform/dialog.h"

// Answers one dialog: the name to confirm, or null to cancel. It sees the description as
// the dialog was given it (flags, owner, the name buffer with the last name).
typedef const char* (*QV_file_chooser)(const QV_File_Description& description, bool save);

// Installs the chooser (null: every dialog is cancelled); returns the previous one.
QV_file_chooser QV_set_file_chooser(QV_file_chooser chooser);
