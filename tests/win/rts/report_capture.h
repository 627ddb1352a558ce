#pragma once
// Catches the framework's error reports, which on Windows end in a message box: while a
// ReportCapture lives, each box is recorded instead of shown (and answered with OK).
#include <string>
#include <vector>

#include "tests/win/rts/import_patch.h"

class ReportCapture {
public:
    struct Report {
        std::string caption;
        std::string text;  // "Error: ...\nFile: ...\nLine: ...\nProc: ...\nDate: ...\nTime: ..."
        std::string field(const char* name) const;  // the value of the "name: value" line
    };

    ReportCapture();

    std::vector<Report> reports() const;
    // "message @ proc" of each report, oldest first.
    std::vector<std::string> summaries() const;

private:
    ImportPatch box;
};
