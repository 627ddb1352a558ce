// qvrun scripts: lines with $NAME references run by qvrun's own Script, then every pipe the
// script made is clocked and run for a few blocks, as qvrun runs it.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "qv/core/command.h"
#include "qv/dsp/soundpipe.h"
#include "tests/fuzz/scratch_file.h"
#include "tests/fuzz/small_sizes.h"
#include "tools/qvrun/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (text.find('\0') != std::string::npos || !sizesStaySmall(text)) return 0;
    static const ScratchFile file("fuzz_script", ".qv");
    if (!file.write({text})) return 0;

    std::FILE* answers = std::fopen("/dev/null", "w");
    {
        Script script;
        script.run(file.path, answers);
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
