// qvrun scripts: lines with $NAME references run by qvrun's own Script, then every pipe the
// script made is clocked and run for a few blocks, as qvrun runs it. Numbers beyond 2^16
// are left out (a buffer or a delay of that size costs memory and time, and no fault).
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "qv/core/command.h"
#include "qv/core/token.h"
#include "qv/dsp/soundpipe.h"
#include "tools/qvrun/script.h"

namespace {

bool numbersStaySmall(const std::string& text)
{
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find_first_of(" \t\n", start);
        const std::string word = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!word.empty()) {
            int position = 0;
            const QV_value v = QV_token(word.c_str(), &position, " ");
            if (v.kind == QV_KIND_INT && (v.value.i > 65536 || v.value.i < -65536)) return false;
            if (v.kind == QV_KIND_REAL && !(std::fabs(v.value.f) <= 65536.0f)) return false;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return true;
}

const std::string& scriptPath()
{
    static const std::string path = "/tmp/fuzz_script_" + std::to_string(getpid()) + ".qv";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (text.find('\0') != std::string::npos || !numbersStaySmall(text)) return 0;
    std::FILE* f = std::fopen(scriptPath().c_str(), "wb");
    if (!f) return 0;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);

    std::FILE* answers = std::fopen("/dev/null", "w");
    {
        Script script;
        script.run(scriptPath(), answers);
        for (QV_Object* o : script.created()) {
            if (o->options != QV_Soundpipe_options) continue;
            auto* pipe = static_cast<QV_Soundpipe*>(o);
            // A word given as the block length is its address: a long block, slow and no fault.
            if (pipe->blockLength > 65536) continue;
            for (QV_Chain_Item* i = pipe->effects.first(); i != pipe->effects.end(); i = i->next)
                QV_command("QV_Effect %o -clock %i", i->data, 48000);
            for (int block = 0; block < 3; ++block) pipe->process();
        }
    }
    std::fclose(answers);
    QV_Soundpipe::current = nullptr;
    return 0;
}
