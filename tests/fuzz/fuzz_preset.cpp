// libFuzzer target for the preset loader: any file, of any size and content, is refused
// with a message or applied, and the filter and the knob always end up in their range.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "plugin/application.h"
#include "plugin/preset.h"
#include "qv/dsp/filters.h"
#include "qv/gfx/wid/knob.h"
#include "tests/fuzz/scratch_file.h"

namespace {

QV_Application& application()
{
    static QV_Application* app = [] {
        auto* a = new QV_Application;
        a->build();
        return a;
    }();
    return *app;
}

void loadFile(const uint8_t* head, size_t headSize, const uint8_t* tail, size_t tailSize)
{
    static const ScratchFile file("fuzz_preset", ".vorn");
    if (!file.write({bytes(head, headSize), bytes(tail, tailSize)})) return;

    QV_Application& app = application();
    app.readPresetFile(file.path.c_str());
    const auto* bapass = static_cast<QV_Effect_Bapass*>(app.objects[QV_Application::BAPASS]);
    const auto* knob = static_cast<QV_Wid_Knob*>(app.widgets[QV_Application::KNOB]);
    if (!(bapass->frequency >= 20.0f && bapass->frequency <= 10000.0f)) __builtin_trap();
    if (knob->frame < 0 || knob->frame >= knob->picture.frameCount) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    loadFile(data, size, nullptr, 0);
    // The same bytes as the values of a file with the right header, so that the values
    // themselves are explored and not only the refusals.
    if (size >= 8)
        loadFile(reinterpret_cast<const uint8_t*>(QV_product_string), QV_preset_header_length,
                 data + size - 8, 8);
    return 0;
}
