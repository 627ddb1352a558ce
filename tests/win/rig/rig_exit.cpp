// rig_exit CODE [SLEEP_MS]: sleeps, then exits with CODE. Used to check that
// scripts/wine-run hands back exit codes and enforces its timeout.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const int code = argc > 1 ? std::atoi(argv[1]) : 0;
  const int sleep_ms = argc > 2 ? std::atoi(argv[2]) : 0;
  std::printf("rig_exit %d\n", code);
  std::fflush(stdout);
  if (sleep_ms > 0) Sleep(sleep_ms);
  return code;
}
