// Feeds arbitrary command texts (without placeholders or object addresses, which would
// hand the interpreter arbitrary pointers) to the scanner and the interpreter.
#include <cstddef>
#include <cstdint>
#include <string>

#include "qv/core/command.h"
#include "qv/core/family.h"
#include "qv/core/object.h"
#include "qv/core/token.h"
#include "tests/fuzz/small_sizes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    for (char& c : text)
        if (c == '\0' || c == '%') c = ' ';
    if (text.find("0x") != std::string::npos || text.find("0X") != std::string::npos) return 0;
    if (!sizesStaySmall(text)) return 0;
    // Every option word may answer through one out-pointer, and the object step through one.
    size_t optionWords = 0;
    for (char c : text) optionWords += c == '-';
    if (optionWords >= 62) return 0;

    for (int position = 0; position < static_cast<int>(text.size());) {
        QV_token(text.c_str(), &position);
        ++position;
    }
    void* o[64] = {};
    QV_command(text.c_str(), &o[0], &o[1], &o[2], &o[3], &o[4], &o[5], &o[6], &o[7], &o[8], &o[9],
               &o[10], &o[11], &o[12], &o[13], &o[14], &o[15], &o[16], &o[17], &o[18], &o[19],
               &o[20], &o[21], &o[22], &o[23], &o[24], &o[25], &o[26], &o[27], &o[28], &o[29],
               &o[30], &o[31], &o[32], &o[33], &o[34], &o[35], &o[36], &o[37], &o[38], &o[39],
               &o[40], &o[41], &o[42], &o[43], &o[44], &o[45], &o[46], &o[47], &o[48], &o[49],
               &o[50], &o[51], &o[52], &o[53], &o[54], &o[55], &o[56], &o[57], &o[58], &o[59],
               &o[60], &o[61], &o[62], &o[63]);
    // A created object comes back through the first out-pointer; nothing else can name it,
    // so it goes with the input (or every run's objects would add up to gigabytes).
    if (QV_Object* made = QV_Family<QV_Object>::at(o[0])) delete made;
    return 0;
}
