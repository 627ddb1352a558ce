// Picture resources of any bytes: mapped as a "QVIF" picture and blended, mapped as a "QVVF"
// picture and drawn frame by frame, then shown through the picture, button and knob
// widgets on a window that is composed, hovered, pressed and dragged.
// Input: 8 bytes of placement (dx, dy, rect left, top, right, bottom, frame, drag), then
// the resource bytes (the same bytes serve both formats; seeds hold either).
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/resource.h"
#include "qv/core/command.h"
#include "qv/gfx/pic/pic.h"
#include "qv/gfx/vid.h"
#include "qv/gfx/wid/base.h"
#include "qv/gfx/win/win.h"

namespace {

void ignorePiece(void*, const QV_rect&, int32_t, int32_t) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8 || size > (1 << 20)) return 0;
    const int32_t dx = static_cast<int8_t>(data[0]), dy = static_cast<int8_t>(data[1]);
    const QV_rect rect{static_cast<int8_t>(data[2]), static_cast<int8_t>(data[3]), static_cast<int8_t>(data[4]) + 64,
                       static_cast<int8_t>(data[5]) + 64};
    const int32_t frame = data[6] % 8, drag = static_cast<int8_t>(data[7]);
    // Resources are kept by reference and mapped in place: the bytes live in a copy of
    // their own, aligned as a loaded resource is.
    std::vector<uint32_t> storage((size - 8 + 3) / 4 + 1);
    std::memcpy(storage.data(), data + 8, size - 8);
    const void* bytes = storage.data();
    const uint32_t length = static_cast<uint32_t>(size - 8);

    QV_Pic<QV_Pix_A32> destination;
    destination.resize(96, 80);
    QV_Pic<QV_Pix_A32> picture;
    if (picture.map(bytes, length)) picture.blend(destination, dx, dy, rect);
    QV_Vid frames;
    if (frames.map(bytes, length))
        for (int32_t f = -1; f <= frames.frameCount && f < 8; ++f) frames.drawFrame(f == 0 ? frame : f, destination, dx, dy, rect);

    QV_add_resource("FUZZPIC", bytes, length);
    QV_Win window(160, 96);
    QV_Wid* widgets[3] = {};
    QV_command("QV_Wid_Pic -l %i -t %i -res fuzzpic", &widgets[0], dx, dy);
    QV_command("QV_Wid_Butt -w 40 -h 24 -l 8 -t 8 -res fuzzpic", &widgets[1]);
    QV_command("QV_Wid_Knob -w 64 -h 64 -l 60 -t 10 -res fuzzpic -mn 0 -mx 1", &widgets[2]);
    for (QV_Wid* w : widgets)
        if (w) QV_command("QV_Wid %o -win %o", w, &window);
    window.compose(QV_rect{0, 0, 160, 96}, ignorePiece, nullptr);
    for (const int32_t x : {20, 80, 100}) {
        window.mouseMoved(x, 20);
        window.buttonPressed(x, 20);
        window.mouseMoved(x + drag, 20 - drag);
        window.buttonReleased();
    }
    window.compose(rect, ignorePiece, nullptr);
    for (QV_Wid* w : widgets)
        if (w) QV_command("%o -delete", w);
    QV_add_resource("FUZZPIC", nullptr, 0);
    return 0;
}
