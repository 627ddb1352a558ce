// qvrun: runs a command-language script over audio files.
//
// The script builds a graph; qvrun then sets every effect's clock, feeds the buffers
// named by --in, runs the pipe block by block and writes the buffers named by --out
// (float audio) and --dump (the raw Q30 integers, one per line).
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "audio.h"
#include "qv/core/command.h"
#include "qv/dsp/buffer.h"
#include "qv/dsp/effect.h"
#include "qv/dsp/soundpipe.h"
#include "script.h"
#include "vorn_version.h"

namespace {

// Exit statuses, as the help text and the manual page give them.
constexpr int kRan = 0;
constexpr int kRunFailed = 1;
constexpr int kBadCommandLine = 2;

const char* const HELP =
    "usage: qvrun [OPTION]... SCRIPT\n"
    "Runs a script of the command language (one command per line, NAME = COMMAND keeps the\n"
    "object it makes as $NAME) and then its sound pipe block by block over audio files.\n"
    "\n"
    "  --in FILE:NAME     feed the script's buffer NAME from FILE's first channel\n"
    "  --out NAME:FILE    write buffer NAME to FILE (32-bit float; wav, or the type of\n"
    "                     FILE's extension: aiff, au, caf, w64, rf64)\n"
    "  --dump NAME:FILE   write buffer NAME's samples to FILE as Q30 integers, one a line\n"
    "  --rate HZ          the effects' clock (default: the first input's rate)\n"
    "  --block N          frames per run of the pipe (default: the pipe's block length)\n"
    "  --seconds S        run for S seconds (default: as long as the longest input)\n"
    "  --pipe NAME        the pipe to run, when the script makes more than one\n"
    "  -v, --verbose      print the answers of the script's queries (lines that end in\n"
    "                     an option without a value) on standard output\n"
    "  -h, --help         this text\n"
    "      --version      the version\n"
    "\n"
    "Example: the product's graph over a file (the examples name their buffers in and out)\n"
    "  qvrun tools/qvrun/examples/vorn.qv --in input.wav:in --out out:output.wav\n"
    "\n"
    "Exit status: 0 the script ran, 1 the script or a file failed (the message names the\n"
    "line or the file), 2 the command line is wrong.\n";

// What parse() gathers and run() acts on. A zero rate or block and negative seconds mean the
// option was not given; an empty pipe lets choosePipe() look for a single one.
struct Options {
    std::string script;
    struct Link {
        std::string name, path;
    };
    std::vector<Link> inputs, outputs, dumps;
    int32_t rate = 0;
    int32_t block = 0;
    double seconds = -1;
    std::string pipe;
    bool verbose = false;
};

int failWith(const std::string& message)
{
    std::fprintf(stderr, "qvrun: %s\n", message.c_str());
    return kRunFailed;
}

// "A:B" split at its last colon (file names may hold colons, buffer names do not).
bool split(const std::string& text, bool nameFirst, Options::Link& link)
{
    // With the name first, out:a:b.wav splits at the first colon into out and a:b.wav; with the
    // file first, a:b.wav:in splits at the last into a:b.wav and in. A colon at either end would
    // leave an empty half and is refused.
    const size_t colon = nameFirst ? text.find(':') : text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
    const std::string a = text.substr(0, colon), b = text.substr(colon + 1);
    link = nameFirst ? Options::Link{a, b} : Options::Link{b, a};
    return true;
}

bool positiveNumber(const std::string& text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // The whole text has to be a number: 12x stops strtod before the end, and an empty text leaves
    // end at its start. NaN fails value > 0.
    return end != text.c_str() && *end == '\0' && value > 0 && std::isfinite(value);
}

// Reads the command line into o; false with error set when it is wrong, or with error
// empty when an answer (help, version) was printed.
bool parse(int argc, char** argv, Options& o, std::string& error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-h" || a == "--help" || a == "--version") {
            if (a == "--version") std::printf("qvrun %s\n", VORN_VERSION);
            else std::fputs(HELP, stdout);
            return false;
        }
        if (a == "-v" || a == "--verbose") {
            o.verbose = true;
            continue;
        }
        const bool hasValue = i + 1 < argc;
        const std::string value = hasValue ? argv[i + 1] : "";
        Options::Link link;
        double number = 0;
        if (a == "--in" || a == "--out" || a == "--dump") {
            if (!hasValue || !split(value, a != "--in", link)) {
                error = a + " wants " + (a == "--in" ? "FILE:NAME" : "NAME:FILE");
                return false;
            }
            (a == "--in" ? o.inputs : a == "--out" ? o.outputs : o.dumps).push_back(link);
        } else if (a == "--rate" || a == "--block") {
            // The limit, the largest int32_t, is tested before the cast below, which would be
            // undefined for a larger double. 1e3 passes as 1000, 0.5 does not.
            if (!hasValue || !positiveNumber(value, number) || number > 2147483647.0 || number != std::floor(number)) {
                error = a + " wants a positive whole number";
                return false;
            }
            (a == "--rate" ? o.rate : o.block) = static_cast<int32_t>(number);
        } else if (a == "--seconds") {
            if (!hasValue || !positiveNumber(value, number)) {
                error = "--seconds wants a positive number";
                return false;
            }
            o.seconds = number;
        } else if (a == "--pipe") {
            if (!hasValue) {
                error = "--pipe wants a NAME";
                return false;
            }
            o.pipe = value;
        } else if (a.size() > 1 && a[0] == '-') {
            error = "unknown option " + a;
            return false;
        } else if (!o.script.empty()) {
            error = "one script at a time: " + a + " is a second one";
            return false;
        } else {
            o.script = a;
            continue;
        }
        // Options with a value come here to step over it; flags and the script name have already
        // gone on to the next argument.
        ++i;
    }
    if (o.script.empty()) {
        error = "no script";
        return false;
    }
    return true;
}

QV_Buffer* bufferNamed(const Script& script, const std::string& name, std::string& error)
{
    QV_Object* o = script.named(name);
    // The options table identifies the class, which makes the cast below valid. The test is for
    // this exact table, so an object with another one is refused.
    if (!o || o->options != QV_Buffer_options) {
        error = name + " is not a buffer of the script";
        return nullptr;
    }
    return static_cast<QV_Buffer*>(o);
}

QV_Soundpipe* choosePipe(const Script& script, const std::string& name, std::string& error)
{
    if (!name.empty()) {
        QV_Object* o = script.named(name);
        if (!o || o->options != QV_Soundpipe_options) error = name + " is not a pipe of the script";
        // Reads error as the outcome, so the caller has to pass it in empty.
        return error.empty() ? static_cast<QV_Soundpipe*>(o) : nullptr;
    }
    QV_Soundpipe* only = nullptr;
    for (QV_Object* o : script.created()) {
        if (o->options != QV_Soundpipe_options) continue;
        if (only) {
            error = "the script makes more than one pipe: choose one with --pipe";
            return nullptr;
        }
        only = static_cast<QV_Soundpipe*>(o);
    }
    if (!only) error = "the script makes no pipe";
    return only;
}

// Progress on a terminal for renders that take a while.
class Progress {
public:
    // total must be above zero, as at() divides by it; run() has turned away empty runs by then.
    // Nothing is drawn when standard error is not a terminal.
    explicit Progress(int64_t total) : total_(total), shown_(isatty(fileno(stderr)) != 0) {}
    void at(int64_t done)
    {
        const auto now = std::chrono::steady_clock::now();
        // Nothing is drawn in the first half second, so a short run stays silent; after that the
        // line is redrawn at most four times a second.
        if (!shown_ || now - last_ < std::chrono::milliseconds(250) || now - start_ < std::chrono::milliseconds(500)) return;
        last_ = now;
        drawn_ = true;
        std::fprintf(stderr, "\rqvrun: %3d%%", static_cast<int>(100 * done / total_));
        std::fflush(stderr);
    }
    ~Progress()
    {
        if (drawn_) std::fprintf(stderr, "\rqvrun: 100%%\n");
    }

private:
    int64_t total_;
    bool shown_;
    bool drawn_ = false;
    // start_ has to stand before last_, which copies it: members are initialised in the order of
    // their declaration.
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now(), last_ = start_;
};

struct Dump {
    QV_Buffer* buffer;
    std::FILE* file;
    std::string path;
};

// The interpreter writes its "spcpp:" diagnostics on standard output; the user's standard
// output holds only the answers asked for with -v, so while the script runs the
// interpreter's output goes to standard error.
class Answers {
public:
    // The copy of standard output is made in the initialiser, before dup2 points that descriptor
    // at standard error; the other way round, answers would follow the diagnostics. The flush
    // sends text already buffered to the old destination. Nothing puts the descriptor back, so the
    // redirection outlasts this object.
    explicit Answers(bool shown)
        : file(shown ? fdopen(dup(STDOUT_FILENO), "w") : std::fopen("/dev/null", "w"))
    {
        std::fflush(stdout);
        dup2(STDERR_FILENO, STDOUT_FILENO);
    }
    ~Answers()
    {
        if (file) std::fclose(file);
    }
    Answers(const Answers&) = delete;
    Answers& operator=(const Answers&) = delete;
    std::FILE* const file;
};

// Settles pipe, inputs, rate, length and block before it opens outputs, then sets the clocks and
// runs. Locals own the files and the script's objects, so an early return releases them. script is
// declared ahead of the vectors that point into it and so outlives them.
int run(const Options& o)
{
    Answers answers(o.verbose);
    if (!answers.file) return failWith("cannot write the answers");
    Script script;
    if (!script.run(o.script, answers.file)) return failWith(script.error());
    std::fflush(answers.file);

    std::string error;
    QV_Soundpipe* pipe = choosePipe(script, o.pipe, error);
    if (!pipe) return failWith(error);

    std::vector<std::unique_ptr<AudioInput>> inputs;
    std::vector<QV_Buffer*> inputBuffers;
    int32_t rate = o.rate;
    int64_t frames = 0;
    for (const Options::Link& link : o.inputs) {
        QV_Buffer* b = bufferNamed(script, link.name, error);
        if (!b) return failWith(error);
        inputs.push_back(std::make_unique<AudioInput>());
        if (!inputs.back()->open(link.path)) return failWith(inputs.back()->error());
        // Without --rate the first input sets the clock and later ones have to agree: 44100 and
        // then 48000 fails. With --rate the files may differ, as their frames are used as they
        // come, without resampling.
        if (!o.rate && rate && rate != inputs.back()->rate())
            return failWith(link.path + ": its rate differs from the first input's; give --rate");
        if (!o.rate) rate = inputs.back()->rate();
        frames = std::max(frames, inputs.back()->frames());
        inputBuffers.push_back(b);
    }
    if (!rate) return failWith("no rate: give --in or --rate");
    if (o.seconds > 0) {
        // Replaces the inputs' length, shorter or longer: 1.5 seconds at 44100 Hz are 66150
        // frames. The limit is tested while n is still a double, so that the cast to int64_t
        // cannot overflow.
        const double n = std::round(o.seconds * rate);
        if (n > 9.0e15) return failWith("--seconds is too long");
        frames = static_cast<int64_t>(n);
    }
    if (frames <= 0) return failWith("nothing to run: give --in with samples or --seconds");

    const int32_t block = o.block ? o.block : pipe->blockLength;
    if (block <= 0) return failWith("the pipe has no block length: give --block");
    // Asked before an output is opened, so that a block the pipe refuses leaves existing output
    // files as they were.
    if (!pipe->setBlockLength(block)) return failWith("block " + std::to_string(block) + " is longer than the pipe's buffers hold");

    // A buffer that follows the pipe holds one block; one with a length of its own (an
    // oversampler's output, say) holds its share of each block, at its own rate.
    const auto samplesPerBlock = [block](const QV_Buffer* b, int32_t n) {
        // With blocks of 512, a buffer of 2048 samples gives 2048 for a full block and 2048 * 100
        // / 512 = 400 for a last one of 100 frames. The product is formed in 64 bits, as it can
        // pass int32_t.
        return b->pipe ? n : static_cast<int32_t>(int64_t{b->length()} * n / block);
    };
    const auto rateOf = [block, rate](const QV_Buffer* b) {
        // The same buffer is written at 2048 / 512 = 4 times the rate: 192000 Hz for a clock of
        // 48000.
        return b->pipe ? rate : rate * std::max(1, b->length() / block);
    };

    std::vector<std::unique_ptr<AudioOutput>> outputs;
    std::vector<QV_Buffer*> outputBuffers;
    for (const Options::Link& link : o.outputs) {
        QV_Buffer* b = bufferNamed(script, link.name, error);
        if (!b) return failWith(error);
        outputs.push_back(std::make_unique<AudioOutput>());
        if (!outputs.back()->open(link.path, rateOf(b))) return failWith(outputs.back()->error());
        outputBuffers.push_back(b);
    }
    std::vector<Dump> dumps;
    // Closes the dump files on an early return. It is declared after dumps and so destroyed before
    // it; files closed at the end of the run are null by then and are skipped.
    struct Closer {
        std::vector<Dump>& dumps;
        ~Closer()
        {
            for (Dump& d : dumps)
                if (d.file) std::fclose(d.file);
        }
    } closer{dumps};
    for (const Options::Link& link : o.dumps) {
        QV_Buffer* b = bufferNamed(script, link.name, error);
        if (!b) return failWith(error);
        std::FILE* f = std::fopen(link.path.c_str(), "w");
        if (!f) return failWith(link.path + ": " + QV_ERROR_FILE_CANNOT_OPEN);
        dumps.push_back({b, f, link.path});
    }
    // The loop hands main to read(), which fills up to block samples without knowing the capacity.
    for (QV_Buffer* b : inputBuffers) if (b->capacity < block) return failWith("block " + std::to_string(block) + " is longer than an input buffer");
    for (QV_Buffer* b : outputBuffers) if (b->capacity < block) return failWith("block " + std::to_string(block) + " is longer than an output buffer");
    for (const Dump& d : dumps) if (d.buffer->capacity < block) return failWith("block " + std::to_string(block) + " is longer than a dumped buffer");

    for (QV_Chain_Item* i = pipe->effects.first(); i != pipe->effects.end(); i = i->next)
        QV_command("QV_Effect %o -clock %i", i->data, rate);

    Progress progress(frames);
    for (int64_t done = 0; done < frames; done += block) {
        // The last block takes what is left: 1000 frames in blocks of 512 run as 512 and 488. The
        // pipe's length follows n below, so that it processes only those frames.
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(block, frames - done));
        for (size_t k = 0; k < inputs.size(); ++k)
            if (!inputs[k]->read(inputBuffers[k]->main, n)) return failWith(o.inputs[k].path + ": " + inputs[k]->error());
        pipe->setBlockLength(n);
        pipe->process();
        for (size_t k = 0; k < outputs.size(); ++k)
            if (!outputs[k]->write(outputBuffers[k]->main, samplesPerBlock(outputBuffers[k], n)))
                return failWith(o.outputs[k].path + ": " + outputs[k]->error());
        for (const Dump& d : dumps)
            for (int32_t j = 0, m = samplesPerBlock(d.buffer, n); j < m; ++j)
                std::fprintf(d.file, "%d\n", static_cast<int>(d.buffer->main[j]));
        progress.at(done + n);
    }
    // Closed here rather than by the destructors, which would drop the status.
    for (size_t k = 0; k < outputs.size(); ++k)
        if (!outputs[k]->close()) return failWith(o.outputs[k].path + ": " + outputs[k]->error());
    for (Dump& d : dumps) {
        // ferror has to be asked while the file is open, and fclose can fail too, as it writes out
        // what is still buffered. file is cleared before a return so that Closer leaves it alone.
        const bool written = !std::ferror(d.file);
        const bool closed = std::fclose(d.file) == 0;
        d.file = nullptr;
        if (!written || !closed) return failWith(d.path + ": cannot write");
    }
    return kRan;
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    std::string error;
    if (!parse(argc, argv, o, error)) {
        // An empty error means help or version was printed; the flush reveals an output that could
        // not be written, which gives status 1.
        if (error.empty()) return std::fflush(stdout) == 0 ? kRan : kRunFailed;
        std::fprintf(stderr, "qvrun: %s\nTry 'qvrun --help'.\n", error.c_str());
        return kBadCommandLine;
    }
    return run(o);
}
