# The Wine rig of a Windows tree: a private prefix of the tree's size (32-bit Wine for
# the i686 tree, 64-bit Wine for the x86-64 one) in <tree>/wine, booted once by the build
# (target qv_wine_prefix), and the ctest fixtures (QV_WIN is win or win64)
#   ${QV_WIN}.rig      Wine's null graphics driver: windows, DCs, DIB sections and
#                      messages work in-process, no X server needed (the default);
#   ${QV_WIN}.rig-x11  a second prefix on the x11 driver, shown on an Xvfb display
#                      that the fixture starts (screenshots: import -window root).
# Both fixtures check that Wine really starts and fail loudly when it does not.
# scripts/wine-run (the emulator) finds the tree from the program's path through
# the marker file qv-rig.env written here, which also tells it the Wine to use.

set(QV_RIG_DIR "${PROJECT_BINARY_DIR}")
set(QV_WINE_RIG "${PROJECT_SOURCE_DIR}/scripts/wine-rig")
set(QV_WINE_RUN "${PROJECT_SOURCE_DIR}/scripts/wine-run")
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(QV_WINE_ARCH win64)
  # Debian keeps 64-bit Wine's loader out of PATH.
  find_program(QV_WINE64_PROGRAM wine64 PATHS /usr/lib/wine)
  if(NOT QV_WINE64_PROGRAM)
    message(FATAL_ERROR "64-bit Wine (wine64) not found: run scripts/deps.sh")
  endif()
else()
  set(QV_WINE_ARCH win32)
endif()
file(WRITE "${QV_RIG_DIR}/qv-rig.env"
  "# Marks a Windows build tree for scripts/wine-rig and scripts/wine-run.\n"
  "QV_SOURCE_DIR='${PROJECT_SOURCE_DIR}'\n"
  "QV_WINE_ARCH=${QV_WINE_ARCH}\n")

find_program(QV_WINE_PROGRAM wine)
if(NOT QV_WINE_PROGRAM)
  message(FATAL_ERROR "wine not found: run scripts/deps.sh")
endif()

set(_stamp "${QV_RIG_DIR}/wine/booted.stamp")
add_custom_command(OUTPUT "${_stamp}"
  COMMAND "${QV_WINE_RIG}" boot
  DEPENDS "${QV_WINE_RIG}"
  COMMENT "Wine prefix in ${QV_RIG_DIR}/wine (booted once per tree)"
  USES_TERMINAL)
add_custom_target(qv_wine_prefix ALL DEPENDS "${_stamp}")

set(_env "QV_RIG_DIR=${QV_RIG_DIR}")
set(_rig ${QV_WIN}.rig)
add_test(NAME ${_rig}.up COMMAND "${QV_WINE_RIG}" up --null)
add_test(NAME ${_rig}.down COMMAND "${QV_WINE_RIG}" down --null)
add_test(NAME ${_rig}.x11-up COMMAND "${QV_WINE_RIG}" up --x11)
add_test(NAME ${_rig}.x11-down COMMAND "${QV_WINE_RIG}" down --x11)
set_tests_properties(${_rig}.up PROPERTIES FIXTURES_SETUP ${QV_WINE_FIXTURE})
set_tests_properties(${_rig}.down PROPERTIES FIXTURES_CLEANUP ${QV_WINE_FIXTURE})
set_tests_properties(${_rig}.x11-up PROPERTIES FIXTURES_SETUP ${QV_WINE_X11_FIXTURE})
set_tests_properties(${_rig}.x11-down PROPERTIES FIXTURES_CLEANUP ${QV_WINE_X11_FIXTURE})
set_tests_properties(${_rig}.up ${_rig}.down ${_rig}.x11-up ${_rig}.x11-down PROPERTIES
  LABELS "${QV_WIN};rig" TIMEOUT 300 ENVIRONMENT "${_env}")
