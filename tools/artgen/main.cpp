// artgen: paints the editor's pictures and the program icon and writes them under resources/.
//   artgen --out <resources dir>      write every generated file
//   artgen --check <resources dir>    compare the files there with a fresh generation
//   artgen --preview <dir>            write PNGs of each picture and a mock-up of the editor
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tools/artgen/icon_file.h"
#include "tools/artgen/mockup.h"
#include "tools/artgen/picture_formats.h"
#include "tools/artgen/png_file.h"
#include "tools/artgen/resource_set.h"

namespace fs = std::filesystem;
using namespace artgen;

namespace {

// A path that cannot be opened gives an empty vector, because iterators on a failed stream are at
// their end at once. checkAll therefore reports a missing file as differing from its non-empty
// generated bytes instead of stopping.
std::vector<uint8_t> readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeFile(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    // Directory creation throws when it fails, and main turns the exception into a message and
    // exit status 1.
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Stops at the first file that cannot be written; files written before it stay in place.
int writeAll(const fs::path& dir)
{
    for (const ResourceFile& f : generateResources()) {
        if (!writeFile(dir / f.path, f.bytes)) {
            std::fprintf(stderr, "artgen: cannot write %s\n", (dir / f.path).c_str());
            return 1;
        }
        std::printf("%-8s %8zu bytes  %s\n", f.name.c_str(), f.bytes.size(), f.path.c_str());
    }
    return 0;
}

// Compares whole contents and carries on after a mismatch, so one run names each stale file.
// Nothing is written, and the exit status tells a build script the result.
int checkAll(const fs::path& dir)
{
    int differing = 0;
    for (const ResourceFile& f : generateResources())
        if (readFile(dir / f.path) != f.bytes) {
            std::fprintf(stderr, "artgen: %s differs from a fresh generation\n", (dir / f.path).c_str());
            ++differing;
        }
    if (differing) std::fprintf(stderr, "artgen: %d file(s) out of date: build the target artgen\n", differing);
    return differing ? 1 : 0;
}

// Up to `count` frames spread evenly from the first to the last.
std::vector<Picture> sampleFrames(const Frames& f, int count)
{
    const int n = static_cast<int>(f.frames.size());
    if (n <= count) return f.frames;
    std::vector<Picture> out;
    // Multiplying before dividing makes the last sample land exactly on the last frame: 265 frames
    // and a count of 9 give 0, 33, 66 and so on to 264. When there are more frames than count,
    // count must be at least 2, or the divisor is zero.
    for (int i = 0; i < count; ++i) out.push_back(f.frames[static_cast<size_t>(i) * (n - 1) / (count - 1)]);
    return out;
}

// Each preview at 1:1 and, for a close look, enlarged three times under x3/.
bool writePng(const fs::path& path, const Picture& p, bool withAlpha = true)
{
    return writeFile(path, encodePng(p, withAlpha)) &&
           writeFile(path.parent_path() / "x3" / path.filename(), encodePng(enlarged(p, 3), withAlpha));
}

// Keeps the encoded bytes by name and decodes them again, so the previews show what the encoders
// produced and not the painter's own pixels.
int preview(const fs::path& dir)
{
    std::map<std::string, std::vector<uint8_t>> byName;
    std::string error;
    for (const ResourceFile& f : generateResources()) {
        // The resource script has no name and no picture to show.
        if (f.name.empty()) continue;
        byName[f.name] = f.bytes;
        const fs::path png = dir / (f.name + ".png");
        // The file extension chooses the decoder. The length test comes first because size() - 5
        // would wrap around for a shorter path.
        if (f.path.size() > 5 && f.path.compare(f.path.size() - 5, 5, ".qvif") == 0) {
            Picture p;
            // A failed decode leaves its reason in error; the test after the loop then ends the
            // run before a mock-up is composed.
            if (!decodeQvif(f.bytes, p, error)) break;
            writePng(png, p);
        } else if (f.path.size() > 5 && f.path.compare(f.path.size() - 5, 5, ".qvvf") == 0) {
            Frames frames;
            if (!decodeQvvf(f.bytes, frames, error)) break;
            std::printf("%-8s %3zu frames, %5u tiles\n", f.name.c_str(), frames.frames.size(), frames.tiles);
            // The contact sheet is written opaque, since blending translucent pixels into it
            // lowers the sheet's own alpha.
            writePng(png, sideBySide(sampleFrames(frames, 9), 6), false);
        } else {
            std::vector<Picture> images;
            if (!decodeIco(f.bytes, images, error)) break;
            writePng(png, sideBySide(images, 6), false);
        }
    }
    if (!error.empty()) {
        std::fprintf(stderr, "artgen: generated data does not read back: %s\n", error.c_str());
        return 1;
    }
    EditorState hoverKnob;
    hoverKnob.hover = EditorState::Knob;
    // Frame 132 is the middle of the knob's frames 0 to 264, and 264 further down is the last. The
    // value text is set separately by hand; nothing derives it from the frame.
    hoverKnob.knobFrame = 132;
    hoverKnob.valueText = "2515 Hz";
    EditorState off;
    off.on = false;
    EditorState hoverButton;
    hoverButton.hover = EditorState::Button;
    hoverButton.knobFrame = 264;
    hoverButton.valueText = "10000 Hz";
    const std::vector<std::pair<const char*, EditorState>> states = {
        {"mockup_on.png", EditorState{}}, {"mockup_knob_hover.png", hoverKnob}, {"mockup_off.png", off}, {"mockup_button_hover.png", hoverButton}};
    std::vector<Picture> editors;
    for (const auto& s : states) {
        editors.push_back(composeEditor(byName, s.second));
        writePng(dir / s.first, editors.back(), false);
    }
    writePng(dir / "mockup.png", sideBySide(editors, 8), false);
    std::printf("preview written to %s (mockup.png: on, knob hovered, off, button hovered)\n", dir.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: artgen --out|--check|--preview <dir>\n");
        return 2;
    }
    // Filesystem errors, encoder errors and missing mock-up resources arrive here as exceptions
    // and give status 1, while wrong usage gives status 2.
    try {
        if (std::strcmp(argv[1], "--out") == 0) return writeAll(argv[2]);
        if (std::strcmp(argv[1], "--check") == 0) return checkAll(argv[2]);
        if (std::strcmp(argv[1], "--preview") == 0) return preview(argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "artgen: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "artgen: unknown option %s\n", argv[1]);
    return 2;
}
