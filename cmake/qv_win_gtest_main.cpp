// main() of the GoogleTest programs that run under Wine.
// - stdout and stderr in binary mode: no CR before LF, so ctest and the test
//   listing read the same text as from a native program;
// - unbuffered stdout: a test that hangs still shows how far it came;
// - no error boxes (critical errors, faults): a failure ends the program.
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  setvbuf(stdout, nullptr, _IONBF, 0);
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
