#pragma once
// The files under resources/ that the generator owns: one per picture, the icon, and the
// resource script that names them for the Windows build (the headless build reads the same
// script to embed the same files).
#include <cstdint>
#include <string>
#include <vector>

namespace artgen {

struct ResourceFile {
    std::string name;  // resource name, e.g. "BGND"; empty for the resource script
    std::string path;  // relative to resources/, e.g. "pictures/BGND.qvif"
    std::vector<uint8_t> bytes;
};

// Paints and encodes everything, pictures in the order of the editor's picture table, then
// the icon, then the script.
std::vector<ResourceFile> generateResources();

}  // namespace artgen
