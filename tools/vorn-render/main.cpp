// vorn-render: runs an audio file through the product (filter_stream.h) into a file of
// the type its name gives, through a temporary file renamed when the render is done.
#include <sndfile.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "filter_stream.h"
#include "output_format.h"
#include "vorn_version.h"

namespace {

// Exit statuses, as the help text and the manual page give them.
constexpr int kRendered = 0;
constexpr int kFileFailed = 1;
// Also returned by render() when OUT is IN or OUT's type cannot be used, both found before any
// file is created.
constexpr int kBadCommandLine = 2;

// The same two bounds serve hertz and knob units, since the curve meets the knob at both ends:
// travel 0 gives 20 Hz, travel 1 gives 10000 Hz.
constexpr double kKnobMinimum = 20.0;
constexpr double kKnobMaximum = 10000.0;
constexpr long kLargestBlock = 1 << 20;
// Files longer than this show their progress on a terminal.
constexpr double kProgressSeconds = 10.0;

// The limits and the default block size are written out as text here, so a change to the constants
// or to FilterSettings needs a change here too. The 239.5 Hz quoted for knob 1500 follows from the
// formula: 1480 squared over 9980 is about 219.5, plus 20.
const char kHelp[] =
    "usage: vorn-render [OPTION]... IN OUT\n"
    "Filters every channel of the audio file IN through Vorn's high-pass filter (each channel\n"
    "through a plug-in instance of its own) and writes OUT with IN's channels and rate.\n"
    "\n"
    "  --cutoff HZ      cutoff frequency, 20 to 10000 Hz (default 239.5: the knob at 1500)\n"
    "  --knob V         the cutoff knob, 20 to 10000 knob units; the cutoff grows with the\n"
    "                   square of the knob travel: 20 + 9980 * ((V - 20) / 9980)^2 Hz\n"
    "  --param X        the cutoff as a host's parameter value, 0 to 1 (the knob's travel)\n"
    "  --off            switch the filter off: OUT is IN, in OUT's format\n"
    "  --rate HZ        sample rate told to the plug-in (default: IN's rate)\n"
    "  --block N        frames per processing call, 1 to 1048576 (default 512)\n"
    "  -t, --format T   OUT's file type (default: OUT's extension); the sample encoding\n"
    "                   stays IN's where the type can hold it\n"
    "  -q, --quiet      no progress\n"
    "  -v, --verbose    the plug-in's own reports on standard error\n"
    "  -h, --help       this text\n"
    "      --version    the version\n"
    "\n"
    "Example: filter a stereo FLAC file at 200 Hz into another\n"
    "  vorn-render --cutoff 200 in.flac out.flac\n"
    "\n"
    "OUT is written through a temporary file beside it, renamed when the render is done;\n"
    "OUT may not be IN. Exit status: 0 written, 1 a file could not be read or written,\n"
    "2 the command line is wrong (nothing was written).\n";

// What parse() gathers and render() uses. The type is already in the form extensionOf gives, lower
// case without a dot.
struct Settings {
    std::string in, out;
    std::string type;  // "" for OUT's extension
    bool quiet = false;
    bool verbose = false;
    FilterSettings filter;
};

// Accepts text only if strtod uses all of it: "12x" leaves a rest, "" moves nothing, "1e999" sets
// errno, and "inf" and "nan" fail the last test. *value is written even when the answer is false.
bool parseNumber(const char* text, double* value)
{
    char* end = nullptr;
    errno = 0;
    *value = std::strtod(text, &end);
    return end != text && *end == 0 && errno == 0 && std::isfinite(*value);
}

// Compares whole words, so "--cutoff=200" is an unknown option; values come as the next argument.
bool isOption(const std::string& a, const char* longName, const char* shortName = nullptr)
{
    return a == longName || (shortName && a == shortName);
}

// What the command line asks for. Returns a message for the first thing wrong with it,
// or "" when it is fine; *exitNow is set when the answer (help, version) is printed.
std::string parse(int argc, char** argv, Settings* s, bool* exitNow)
{
    std::vector<std::string> files;
    // Counts the three cutoff options together, so giving the same one twice is refused as well.
    int cutoffsGiven = 0;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // A lone "-" is too short to be an option and counts as a file name.
        if (optionsEnd || a.size() < 2 || a[0] != '-') {
            files.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnd = true;
        } else if (isOption(a, "--help", "-h")) {
            // Answers at once, without looking at later arguments; a mistake before this one has
            // already been returned.
            std::fputs(kHelp, stdout);
            std::printf("\nFile types: ");
            for (const std::string& t : writableTypes()) std::printf("%s ", t.c_str());
            std::printf("\n");
            *exitNow = true;
            return "";
        } else if (a == "--version") {
            std::printf("vorn-render %s\n", VORN_VERSION);
            *exitNow = true;
            return "";
        } else if (isOption(a, "--off")) {
            s->filter.off = true;
        } else if (isOption(a, "--quiet", "-q")) {
            s->quiet = true;
        } else if (isOption(a, "--verbose", "-v")) {
            s->verbose = true;
        } else if (isOption(a, "--cutoff") || isOption(a, "--knob") || isOption(a, "--param") ||
                   isOption(a, "--rate") || isOption(a, "--block") || isOption(a, "--format", "-t")) {
            if (i + 1 >= argc) return a + " needs a value";
            // Taken whatever it looks like, so "--param -1" gets the range message and is not read
            // as an option.
            const char* value = argv[++i];
            double v = 0;
            const bool number = parseNumber(value, &v);
            if (a == "--cutoff") {
                // 200 Hz becomes sqrt(180 / 9980), about 0.134 of the knob's travel.
                if (!number || v < kKnobMinimum || v > kKnobMaximum)
                    return "--cutoff takes a frequency from 20 to 10000 Hz, not " + std::string(value);
                // The knob's travel whose square gives this cutoff.
                s->filter.cutoff = std::sqrt((v - kKnobMinimum) / (kKnobMaximum - kKnobMinimum));
                ++cutoffsGiven;
            } else if (a == "--knob") {
                if (!number || v < kKnobMinimum || v > kKnobMaximum)
                    return "--knob takes a value from 20 to 10000, not " + std::string(value);
                // Linear in the knob: 1500 gives 1480 / 9980, about 0.148.
                s->filter.cutoff = (v - kKnobMinimum) / (kKnobMaximum - kKnobMinimum);
                ++cutoffsGiven;
            } else if (a == "--param") {
                if (!number || v < 0 || v > 1) return "--param takes a value from 0 to 1, not " + std::string(value);
                s->filter.cutoff = v;
                ++cutoffsGiven;
            } else if (a == "--rate") {
                if (!number || v < 1 || v > 10000000) return "--rate takes a rate in Hz, not " + std::string(value);
                s->filter.rate = v;
            } else if (a == "--block") {
                // "512.5" is refused but "1e3" is a whole number and passes as 1000. The range
                // check comes before the cast below, which is therefore exact.
                if (!number || v < 1 || v > kLargestBlock || v != std::floor(v))
                    return "--block takes a whole number of frames from 1 to 1048576, not " + std::string(value);
                s->filter.block = static_cast<long>(v);
            } else {
                // The added dot lets extensionOf read a bare type: "FLAC" and ".flac" both give
                // "flac". An empty value gives "", which means OUT's extension again.
                s->type = extensionOf(std::string(".") + value);
            }
        } else {
            return "unknown option " + a;
        }
    }
    if (cutoffsGiven > 1) return "give one of --cutoff, --knob and --param";
    if (files.size() != 2) return "give one input and one output file";
    s->in = files[0];
    s->out = files[1];
    return "";
}

// The plug-in writes reports of its own on standard output (the interpreter's "spcpp:"
// lines, "NULL WIDGET" for the editor slots it leaves empty). This program's standard
// output is the user's: while plug-ins live, their reports go to standard error with -v,
// else nowhere.
class PluginReportsAside {
public:
    // Keeps a second descriptor for the real standard output before it is replaced, for the
    // destructor to put back.
    explicit PluginReportsAside(bool shown) : saved(dup(STDOUT_FILENO))
    {
        // Text still buffered belongs to the user and has to leave before the descriptor changes.
        std::fflush(stdout);
        const int sink = shown ? dup(STDERR_FILENO) : open("/dev/null", O_WRONLY);
        // If no sink could be opened, standard output stays where it was.
        if (sink >= 0) {
            dup2(sink, STDOUT_FILENO);
            close(sink);
        }
    }
    ~PluginReportsAside()
    {
        // Reports the plug-in left in the stdio buffer must go out while the descriptor still
        // leads to the sink; flushed after the dup2 they would land in the user's output.
        std::fflush(stdout);
        if (saved >= 0) {
            dup2(saved, STDOUT_FILENO);
            close(saved);
        }
    }
    PluginReportsAside(const PluginReportsAside&) = delete;
    PluginReportsAside& operator=(const PluginReportsAside&) = delete;

private:
    int saved;
};

// A percentage rewritten in place on standard error. It shows only without --quiet, on a terminal
// and for long input: at 44100 Hz, for more than 441000 frames.
class Progress {
public:
    Progress(sf_count_t total, int rate, bool quiet)
        : total(total), shown(!quiet && isatty(STDERR_FILENO) && total > kProgressSeconds * rate)
    {
    }
    void update(sf_count_t done)
    {
        if (!shown || total <= 0) return;
        // Rounds down: 500000 of 1323000 frames print as 37%. The cap covers a stream that yields
        // more frames than its header announced.
        const int percent = static_cast<int>(std::min<sf_count_t>(100, 100 * done / total));
        // Small blocks rarely move the percentage, so most calls end here without touching the
        // terminal.
        if (percent == last) return;
        last = percent;
        std::fprintf(stderr, "\rvorn-render: %3d%%", percent);
        std::fflush(stderr);
    }
    void finish()
    {
        // Ends the rewritten line so that a following message starts on a line of its own; nothing
        // is printed if no percentage was.
        if (shown && last >= 0) std::fprintf(stderr, "\n");
    }

private:
    sf_count_t total;
    bool shown;
    // Below any real percentage, so that 0% is printed too.
    int last = -1;
};

// The temporary file a render writes, beside its destination so that the rename at the
// end stays in one file system. An interrupted render takes it away.
char temporaryPath[4096];

// Reads the global path because a signal handler gets no other argument than the signal. unlink,
// signal and raise are on POSIX's list of calls a handler may make; stdio and allocation are not,
// so keep them out. Raising the signal again under its default action makes the process end by
// that signal, which is what a calling shell expects to see.
void dropTemporaryAndExit(int signal)
{
    if (temporaryPath[0]) unlink(temporaryPath);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Owns the temporary name, not the descriptor. The name lives in the global temporaryPath,
// non-empty while there is a file to remove, so only one of these may exist at a time. Unless
// moveTo succeeds, the destructor deletes the file.
class TemporaryFile {
public:
    // Opens a new file "OUT.XXXXXX" with the permissions a new OUT would get; fd() < 0
    // and errno set on failure.
    explicit TemporaryFile(const std::string& destination)
    {
        const std::string pattern = destination + ".XXXXXX";
        // Equal is too long as well, since the terminating zero needs a byte: at most 4095
        // characters fit.
        if (pattern.size() >= sizeof temporaryPath) {
            errno = ENAMETOOLONG;
            return;
        }
        std::memcpy(temporaryPath, pattern.c_str(), pattern.size() + 1);
        // Installed before the file exists, so that an interrupt right after mkstemp finds the
        // handler in place.
        for (int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, dropTemporaryAndExit);
        // Replaces the six X in temporaryPath itself, so the handler and the destructor see the
        // final name.
        descriptor = mkstemp(temporaryPath);
        if (descriptor < 0) {
            // Nothing was created, so nothing may be unlinked later. errno still holds mkstemp's
            // reason for the caller.
            temporaryPath[0] = 0;
            return;
        }
        // The mask can only be read by setting it, hence the second call that puts it back.
        // mkstemp creates files with mode 0600; with a mask of 022 the file becomes 0644.
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(descriptor, 0666 & ~mask);
    }
    ~TemporaryFile()
    {
        if (temporaryPath[0]) unlink(temporaryPath);
        temporaryPath[0] = 0;
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return descriptor; }
    bool moveTo(const std::string& destination)
    {
        // Replaces an existing destination in one step. On failure the path is kept, so the
        // destructor still removes the file.
        if (std::rename(temporaryPath, destination.c_str()) != 0) return false;
        // The old name is no longer this render's to delete.
        temporaryPath[0] = 0;
        return true;
    }

private:
    int descriptor = -1;
};

// Whether two paths name one file (by device and inode: links and other spellings too).
bool sameFile(const std::string& a, const std::string& b)
{
    struct stat sa {}, sb {};
    // stat follows symbolic links. If either path does not exist the answer is false, the normal
    // case for a new OUT.
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Hands the status back so that a caller can print and return in one statement.
int fail(int status, const std::string& message)
{
    std::fprintf(stderr, "vorn-render: %s\n", message.c_str());
    return status;
}

// Does all checks that need no output first, then renders into the temporary file, closes it and
// renames it. An OUT that exists already is untouched until that last step, and on any failure it
// stays as it was.
int render(const Settings& s)
{
    // Without this the final rename would replace the input.
    if (sameFile(s.in, s.out)) return fail(kBadCommandLine, s.out + " is the input file: give another output");
    SF_INFO inInfo{};
    SNDFILE* in = sf_open(s.in.c_str(), SFM_READ, &inInfo);
    // With no handle to ask, a null argument gives the reason of the failed open.
    if (!in) return fail(kFileFailed, "cannot read " + s.in + ": " + sf_strerror(nullptr));
    // Closes the input on every return below.
    struct InputCloser {
        SNDFILE* f;
        ~InputCloser() { sf_close(f); }
    } inputCloser{in};

    SF_INFO outInfo{};
    // IN's own rate goes into the header even with --rate, which only changes what the plug-in is
    // told.
    outInfo.samplerate = inInfo.samplerate;
    outInfo.channels = inInfo.channels;
    std::string problem;
    outInfo.format = chooseOutputFormat(s.type.empty() ? extensionOf(s.out) : s.type, inInfo.format,
                                        inInfo.channels, inInfo.samplerate, &problem);
    // Must stay ahead of TemporaryFile, so that a wrong type leaves no trace on disk.
    if (!outInfo.format) return fail(kBadCommandLine, s.out + ": " + problem);

    TemporaryFile temporary(s.out);
    if (temporary.fd() < 0) return fail(kFileFailed, "cannot write " + s.out + ": " + std::strerror(errno));
    // SF_TRUE makes sf_close(out) close the descriptor too.
    SNDFILE* out = sf_open_fd(temporary.fd(), SFM_WRITE, &outInfo, SF_TRUE);
    if (!out) {
        close(temporary.fd());
        return fail(kFileFailed, "cannot write " + s.out + ": " + sf_strerror(nullptr));
    }
    // An integer output format clips what the filter overshoots instead of wrapping it.
    sf_command(out, SFC_SET_CLIPPING, nullptr, SF_TRUE);

    int status = kRendered;
    {
        // The block sets how long the redirection lasts: from before the plug-ins are created
        // until after filterStream has destroyed them.
        PluginReportsAside reportsAside(s.verbose);
        Progress progress(inInfo.frames, inInfo.samplerate, s.quiet);
        // The callback returns true each time, so the stopped result does not arise from this
        // call.
        const FilterResult result = filterStream(in, inInfo, out, s.filter, [&progress](sf_count_t done) {
            progress.update(done);
            return true;
        });
        // Comes before the messages below, which would otherwise continue the percentage line.
        progress.finish();
        switch (result) {
        case FilterResult::done:
        case FilterResult::stopped:
            break;
        case FilterResult::noPlugin:
            status = fail(kFileFailed, "the plug-in could not be created");
            break;
        case FilterResult::readFailed:
            status = fail(kFileFailed, "cannot read " + s.in + ": " + sf_strerror(in));
            break;
        case FilterResult::writeFailed:
            status = fail(kFileFailed, "cannot write " + s.out + ": " + sf_strerror(out));
            break;
        }
    }
    // Closing completes the file, so it has to succeed before the rename. It runs after a failed
    // render too, but then the first error keeps its message and status.
    if (sf_close(out) != 0 && status == kRendered) status = fail(kFileFailed, "cannot finish " + s.out);
    if (status == kRendered && !temporary.moveTo(s.out))
        status = fail(kFileFailed, "cannot write " + s.out + ": " + std::strerror(errno));
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    Settings settings;
    bool answered = false;
    const std::string problem = parse(argc, argv, &settings, &answered);
    // Flushing here brings out a write error, such as help sent to a full disk, in the exit
    // status.
    if (answered) return std::fflush(stdout) == 0 ? kRendered : kFileFailed;
    if (!problem.empty()) {
        std::fprintf(stderr, "vorn-render: %s\nTry 'vorn-render --help'.\n", problem.c_str());
        return kBadCommandLine;
    }
    return render(settings);
}
