/*
 * Puts a recording function in place of MessageBoxA and keeps what it receives in one list for the
 * whole process. The mutex lets other threads raise boxes while a test reads. A new capture clears
 * the list, so captures must not overlap.
 */
#include "tests/win/rts/report_capture.h"

#include <mutex>
#include <sstream>

namespace {

std::mutex lock;
std::vector<ReportCapture::Report> captured;

int WINAPI recordBox(HWND, LPCSTR text, LPCSTR caption, UINT)
{
    std::lock_guard<std::mutex> hold(lock);
    captured.push_back({caption ? caption : "", text ? text : ""});
    return IDOK;
}

}  // namespace

std::string ReportCapture::Report::field(const char* name) const
{
    std::istringstream lines(text);
    const std::string key = std::string(name) + ": ";
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, key.size(), key) == 0) return line.substr(key.size());
    return "";
}

ReportCapture::ReportCapture() : box("user32.dll", "MessageBoxA", reinterpret_cast<void*>(&recordBox))
{
    std::lock_guard<std::mutex> hold(lock);
    captured.clear();
}

std::vector<ReportCapture::Report> ReportCapture::reports() const
{
    std::lock_guard<std::mutex> hold(lock);
    return captured;
}

std::vector<std::string> ReportCapture::summaries() const
{
    std::vector<std::string> out;
    // reports() returns a copy, so the lock is not held while the fields are parsed.
    for (const Report& r : reports()) out.push_back(r.field("Error") + " @ " + r.field("Proc"));
    return out;
}
