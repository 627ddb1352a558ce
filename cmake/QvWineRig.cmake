# The Wine rig of a Windows tree: a private 32-bit prefix in <tree>/wine, booted
# once by the build (target qv_wine_prefix), and the ctest fixtures
#   qv_wine      Wine's null graphics driver: windows, DCs, DIB sections and
#                messages work in-process, no X server needed (the default);
#   qv_wine_x11  a second prefix on the x11 driver, shown on an Xvfb display
#                that the fixture starts (screenshots: import -window root).
# Both fixtures check that Wine really starts and fail loudly when it does not.
# scripts/wine-run (the emulator) finds the tree from the program's path through
# the marker file qv-rig.env written here.

set(QV_RIG_DIR "${PROJECT_BINARY_DIR}")
set(QV_WINE_RIG "${PROJECT_SOURCE_DIR}/scripts/wine-rig")
set(QV_WINE_RUN "${PROJECT_SOURCE_DIR}/scripts/wine-run")
file(WRITE "${QV_RIG_DIR}/qv-rig.env"
  "# Marks a Windows build tree for scripts/wine-rig and scripts/wine-run.\n"
  "QV_SOURCE_DIR='${PROJECT_SOURCE_DIR}'\n")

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
add_test(NAME win.rig.up COMMAND "${QV_WINE_RIG}" up --null)
add_test(NAME win.rig.down COMMAND "${QV_WINE_RIG}" down --null)
add_test(NAME win.rig.x11-up COMMAND "${QV_WINE_RIG}" up --x11)
add_test(NAME win.rig.x11-down COMMAND "${QV_WINE_RIG}" down --x11)
set_tests_properties(win.rig.up PROPERTIES FIXTURES_SETUP qv_wine)
set_tests_properties(win.rig.down PROPERTIES FIXTURES_CLEANUP qv_wine)
set_tests_properties(win.rig.x11-up PROPERTIES FIXTURES_SETUP qv_wine_x11)
set_tests_properties(win.rig.x11-down PROPERTIES FIXTURES_CLEANUP qv_wine_x11)
set_tests_properties(win.rig.up win.rig.down win.rig.x11-up win.rig.x11-down PROPERTIES
  LABELS "win;rig" TIMEOUT 300 ENVIRONMENT "${_env}")
