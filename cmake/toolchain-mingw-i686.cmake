# Cross toolchain: 32-bit Windows with mingw-w64 (Debian's g++-mingw-w64-i686), the
# programs run under 32-bit Wine.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QV_MINGW_TRIPLE i686-w64-mingw32)

# SSE2 for floating point and vector code: every machine that runs a current Windows
# host has it. Doubles are then computed as doubles (x87 keeps 80 bits), so the filters'
# coefficients, and with them the output, have the same bits as the native build, and
# the conversions of every block vectorise.
set(CMAKE_C_FLAGS_INIT   "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

include("${CMAKE_CURRENT_LIST_DIR}/QvMingwToolchain.cmake")
