# Cross toolchain: 64-bit Windows with mingw-w64 (Debian's g++-mingw-w64-x86-64-posix),
# the programs run under 64-bit Wine.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QV_MINGW_TRIPLE x86_64-w64-mingw32)
include("${CMAKE_CURRENT_LIST_DIR}/QvMingwToolchain.cmake")
