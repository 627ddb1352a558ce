#pragma once
// Runs the script runner as a user runs it (QVRUN_PATH), for the tests that drive graphs
// from scripts.
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct QvrunResult {
    int status;  // the exit status, -1 when qvrun did not exit
    std::string out, err;
};

inline std::string slurpFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs qvrun with the arguments; its output is kept in outputBase.out and outputBase.err,
// so tests that run side by side give each their own base.
inline QvrunResult runQvrun(const std::string& outputBase, const std::string& args)
{
    const std::string out = outputBase + ".out", err = outputBase + ".err";
    const int status = std::system((std::string(QVRUN_PATH) + " " + args + " >" + out + " 2>" + err).c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurpFile(out), slurpFile(err)};
}

// The samples of a --dump file, one integer per line.
inline std::vector<int32_t> readDump(const std::string& path)
{
    std::vector<int32_t> v;
    std::ifstream in(path);
    for (long x; in >> x;) v.push_back(static_cast<int32_t>(x));
    return v;
}
