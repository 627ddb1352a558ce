#pragma once
// Native test helpers: captured reports and resources added to the headless store.
#include <string>
#include <vector>

#include "platform/report.h"
#include "platform/resource.h"
#include "qv/gfx/pic/pic.h"
#include "tests/unit/gfx/pictures.h"

namespace qvtest {

inline std::vector<std::string>& reported()
{
    static std::vector<std::string> texts;
    return texts;
}

// Collects every report made while it lives.
class ReportCapture {
public:
    ReportCapture()
    {
        reported().clear();
        previous_ = QV_set_report_sink([](const char* text) { reported().push_back(text); });
    }
    ~ReportCapture() { QV_set_report_sink(previous_); }
    const std::vector<std::string>& texts() const { return reported(); }

private:
    QV_report_sink previous_;
};

// A picture of the given size owning its pixels, all set to fill.
struct Canvas : QV_Pic<QV_Pix_A32> {
    Canvas(int w, int h, QV_Pix_A32 fill = QV_Pix_A32{})
    {
        resize(w, h);
        for (int i = 0; i < w * h; ++i) pixels[i] = fill;
    }
};

inline void addResource(const char* name, Bytes bytes)
{
    const Bytes& kept = keep(std::move(bytes));
    QV_add_resource(name, kept.data(), static_cast<uint32_t>(kept.size()));
}

}  // namespace qvtest
