# The native tree builds the Windows configurations of the same sources as
# ExternalProjects, rebuilt with every build of this tree, and includes their tests, so
# `ctest --test-dir <build>` runs native and Windows tests:
#   <build>/windows    i686 (cmake/toolchain-mingw-i686.cmake), tests win.*, 32-bit Wine
#   <build>/windows64  x86-64 (cmake/toolchain-mingw-x86_64.cmake), tests win64.*, 64-bit Wine
# -DQV_WITH_WINDOWS=OFF leaves both out, -DQV_WITH_WINDOWS64=OFF the second.

option(QV_WITH_WINDOWS64 "Native: also build the x86-64 Windows configuration in <build>/windows64 and test it under 64-bit Wine" ON)

find_program(QV_MINGW_CXX i686-w64-mingw32-g++-posix)
find_program(QV_WINE_PROGRAM wine)
if(NOT QV_MINGW_CXX OR NOT QV_WINE_PROGRAM)
  message(FATAL_ERROR
    "The Windows sub-build needs i686-w64-mingw32-g++-posix and wine: run "
    "scripts/deps.sh, or configure with -DQV_WITH_WINDOWS=OFF for a native-only tree.")
endif()
if(QV_WITH_WINDOWS64)
  find_program(QV_MINGW64_CXX x86_64-w64-mingw32-g++-posix)
  # Debian keeps 64-bit Wine's loader out of PATH.
  find_program(QV_WINE64_PROGRAM wine64 PATHS /usr/lib/wine)
  if(NOT QV_MINGW64_CXX OR NOT QV_WINE64_PROGRAM)
    message(FATAL_ERROR
      "The x86-64 Windows sub-build needs x86_64-w64-mingw32-g++-posix and wine64: run "
      "scripts/deps.sh, or configure with -DQV_WITH_WINDOWS64=OFF.")
  endif()
endif()

include(ExternalProject)
include(ProcessorCount)
ProcessorCount(_qv_ncpu)
if(_qv_ncpu LESS 1)
  set(_qv_ncpu 2)
endif()
set(QV_WINDOWS_JOBS ${_qv_ncpu} CACHE STRING "Parallel jobs of each Windows sub-build (Ninja)")
set(QV_WINDOWS_BINARY_DIR "${PROJECT_BINARY_DIR}/windows")
set(QV_WINDOWS64_BINARY_DIR "${PROJECT_BINARY_DIR}/windows64")

option(QV_WINDOWS_KEEP_GOING "Windows sub-builds (Ninja): build what can be built past a failure" OFF)

# ctest reads this file with the top directory's tests. A tree that was never built gives
# a failing test rather than silently no Windows tests.
set(_qv_include "${PROJECT_BINARY_DIR}/qv_windows_tests.cmake")
file(WRITE "${_qv_include}" "")
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY TEST_INCLUDE_FILES "${_qv_include}")

# A Windows tree: target TARGET builds DIR with the toolchain file TOOLCHAIN; its tests,
# named PREFIX.*, join this tree's.
function(qv_windows_subbuild TARGET DIR TOOLCHAIN PREFIX)
  # Make hands its job server down by itself; Ninja gets an explicit job count.
  set(build_command)
  if(CMAKE_GENERATOR MATCHES "Ninja")
    set(build_command BUILD_COMMAND "${CMAKE_COMMAND}" --build "${DIR}" -j ${QV_WINDOWS_JOBS})
    if(QV_WINDOWS_KEEP_GOING)
      list(APPEND build_command -- -k 0)
    endif()
  endif()

  get_filename_component(name "${DIR}" NAME)
  ExternalProject_Add(${TARGET}
    SOURCE_DIR "${PROJECT_SOURCE_DIR}"
    BINARY_DIR "${DIR}"
    PREFIX "${PROJECT_BINARY_DIR}/_${name}"
    CMAKE_GENERATOR "${CMAKE_GENERATOR}"
    CMAKE_ARGS
      "-DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/${TOOLCHAIN}"
      "-DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}"
      "-DQV_WERROR=${QV_WERROR}"
      "-DQV_LINE_DEBUG_INFO=${QV_LINE_DEBUG_INFO}"
    ${build_command}
    BUILD_ALWAYS TRUE
    INSTALL_COMMAND ""
    USES_TERMINAL_CONFIGURE TRUE
    USES_TERMINAL_BUILD TRUE)

  file(APPEND "${_qv_include}"
"if(EXISTS \"${DIR}/CTestTestfile.cmake\")
  subdirs(\"${DIR}\")
else()
  add_test(${PREFIX}.tree-not-built /bin/sh -c \"echo 'The Windows tree ${DIR} is not built: run cmake --build ${PROJECT_BINARY_DIR}' >&2; exit 1\")
endif()
")
endfunction()

qv_windows_subbuild(qv_windows "${QV_WINDOWS_BINARY_DIR}" toolchain-mingw-i686.cmake win)
if(QV_WITH_WINDOWS64)
  qv_windows_subbuild(qv_windows64 "${QV_WINDOWS64_BINARY_DIR}" toolchain-mingw-x86_64.cmake win64)
endif()
