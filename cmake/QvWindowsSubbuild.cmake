# The native tree builds the Windows configuration of the same sources in
# <build>/windows (an ExternalProject, rebuilt with every build of this tree) and
# includes its tests, so `ctest --test-dir <build>` runs native and Windows tests.
# -DQV_WITH_WINDOWS=OFF leaves it out.

find_program(QV_MINGW_CXX i686-w64-mingw32-g++-posix)
find_program(QV_WINE_PROGRAM wine)
if(NOT QV_MINGW_CXX OR NOT QV_WINE_PROGRAM)
  message(FATAL_ERROR
    "The Windows sub-build needs i686-w64-mingw32-g++-posix and wine: run "
    "scripts/deps.sh, or configure with -DQV_WITH_WINDOWS=OFF for a native-only tree.")
endif()

include(ExternalProject)
include(ProcessorCount)
ProcessorCount(_qv_ncpu)
if(_qv_ncpu LESS 1)
  set(_qv_ncpu 2)
endif()
set(QV_WINDOWS_JOBS ${_qv_ncpu} CACHE STRING "Parallel jobs of the Windows sub-build")
set(QV_WINDOWS_BINARY_DIR "${PROJECT_BINARY_DIR}/windows")

option(QV_WINDOWS_KEEP_GOING "Windows sub-build (Ninja): build what can be built past a failure" OFF)

# Make hands its job server down by itself; Ninja gets an explicit job count.
set(_qv_build_command)
if(CMAKE_GENERATOR MATCHES "Ninja")
  set(_qv_build_command BUILD_COMMAND "${CMAKE_COMMAND}" --build "${QV_WINDOWS_BINARY_DIR}" -j ${QV_WINDOWS_JOBS})
  if(QV_WINDOWS_KEEP_GOING)
    list(APPEND _qv_build_command -- -k 0)
  endif()
endif()

ExternalProject_Add(qv_windows
  SOURCE_DIR "${PROJECT_SOURCE_DIR}"
  BINARY_DIR "${QV_WINDOWS_BINARY_DIR}"
  PREFIX "${PROJECT_BINARY_DIR}/_windows"
  CMAKE_GENERATOR "${CMAKE_GENERATOR}"
  CMAKE_ARGS
    "-DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchain-mingw-i686.cmake"
    "-DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}"
    "-DQV_WERROR=${QV_WERROR}"
    "-DQV_LINE_DEBUG_INFO=${QV_LINE_DEBUG_INFO}"
  ${_qv_build_command}
  BUILD_ALWAYS TRUE
  INSTALL_COMMAND ""
  USES_TERMINAL_CONFIGURE TRUE
  USES_TERMINAL_BUILD TRUE)

# ctest reads this file with the top directory's tests. A tree that was never
# built gives a failing test rather than silently no Windows tests.
set(_qv_include "${PROJECT_BINARY_DIR}/qv_windows_tests.cmake")
file(WRITE "${_qv_include}"
"if(EXISTS \"${QV_WINDOWS_BINARY_DIR}/CTestTestfile.cmake\")
  subdirs(\"${QV_WINDOWS_BINARY_DIR}\")
else()
  add_test(win.tree-not-built /bin/sh -c \"echo 'The Windows tree ${QV_WINDOWS_BINARY_DIR} is not built: run cmake --build ${PROJECT_BINARY_DIR}' >&2; exit 1\")
endif()
")
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY TEST_INCLUDE_FILES "${_qv_include}")
