# Test helpers for both configurations.
#
#   qv_native_test(NAME SOURCES src... [LIBS lib...] [LABELS l...] [TIMEOUT s])
#     Native only (no-op on Windows and in QV_FUZZ trees). A GoogleTest program
#     linked with GTest::gtest_main, GTest::gmock and qv; every test case becomes
#     a ctest test "NAME.Suite.Case", label "native".
#
#   qv_win_test(NAME SOURCES src... [LIBS lib...] [CONSOLE|GUI] [X11] [LABELS l...] [TIMEOUT s]
#               [RESOURCE_LOCK r...])
#     Windows trees only (no-op natively). A GoogleTest program cross-built with
#     gtest from /usr/src/googletest, linked -static, run under Wine of the tree's size
#     in this tree's private prefix; every test case becomes "${QV_WIN}.NAME.Suite.Case",
#     label ${QV_WIN}, requiring the Wine fixture. CONSOLE (default) or GUI subsystem; both
#     start in main(). X11: run with a real X display (the rig's Xvfb) instead of
#     Wine's null graphics driver. RESOURCE_LOCK: its cases take turns with every test
#     holding one of these locks (${QV_WIN}.cursor: the tests that move the prefix's one
#     mouse cursor, or drag and so need it to stay where they put it).
#
#   qv_wine_command(NAME COMMAND cmd args... [X11] [WORKING_DIRECTORY d]
#                   [LABELS l...] [TIMEOUT s] [ENVIRONMENT VAR=v...])
#     Windows trees only. A ctest test "${QV_WIN}.NAME". If cmd is an executable target
#     of this tree it runs under Wine (like the emulator); otherwise cmd is a
#     native command (a script, xvfb-run, lmms...) run with the rig environment:
#     WINEPREFIX, WINEARCH, WINEDEBUG, HOME, DISPLAY (with X11), QV_WINE_RUN (the
#     wrapper that runs a .exe), QV_RIG_DIR, QV_SOURCE_DIR, and `wine` the Wine of
#     the tree's size.
#
# QV_WIN is "win" in the i686 tree and "win64" in the x86-64 one. Both trees' tests run
# in one ctest run, so the names of a tree's tests, fixtures and resource locks start
# with it; QV_WINE_FIXTURE and QV_WINE_X11_FIXTURE name the tree's two rig fixtures.
#
# Test programs get the compile definitions QV_SOURCE_DIR and QV_TEST_BINARY_DIR
# (as "Z:/..." paths on Windows) to find fixtures and write scratch files.

include(GoogleTest)

set(QV_TEST_TIMEOUT 120 CACHE STRING "Default ctest timeout of one test case, seconds")

function(_qv_test_defs target)
  if(QV_WINDOWS)
    set(src "Z:${PROJECT_SOURCE_DIR}")
    set(bin "Z:${CMAKE_CURRENT_BINARY_DIR}")
  else()
    set(src "${PROJECT_SOURCE_DIR}")
    set(bin "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  target_compile_definitions(${target} PRIVATE
    QV_SOURCE_DIR="${src}" QV_TEST_BINARY_DIR="${bin}")
endfunction()

# Registers the test cases of GoogleTest program NAME with ctest (listed after
# each link, by running the program). Properties are set by a file that ctest
# reads after the listing, so list values (labels, environment) stay whole.
function(_qv_gtest_register NAME PREFIX TIMEOUT)
  cmake_parse_arguments(PARSE_ARGV 3 P "" "FIXTURE" "LABELS;ENVIRONMENT;RESOURCE_LOCK")
  set(list_var "qv_${NAME}_tests")
  gtest_discover_tests(${NAME}
    TEST_PREFIX "${PREFIX}"
    TEST_LIST ${list_var}
    DISCOVERY_TIMEOUT 120)
  set(props "LABELS [==[${P_LABELS}]==] TIMEOUT ${TIMEOUT}")
  if(P_FIXTURE)
    string(APPEND props " FIXTURES_REQUIRED ${P_FIXTURE}")
  endif()
  if(P_ENVIRONMENT)
    string(APPEND props " ENVIRONMENT [==[${P_ENVIRONMENT}]==]")
  endif()
  if(P_RESOURCE_LOCK)
    string(APPEND props " RESOURCE_LOCK [==[${P_RESOURCE_LOCK}]==]")
  endif()
  set(file "${CMAKE_CURRENT_BINARY_DIR}/${NAME}_qv_properties.cmake")
  file(WRITE "${file}"
    "if(${list_var})\n  set_tests_properties(\${${list_var}} PROPERTIES ${props})\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
endfunction()

# ---------------------------------------------------------------- native --
if(NOT QV_WINDOWS AND NOT QV_FUZZ)
  find_package(GTest REQUIRED)
  if(QV_SANITIZE)
    add_library(qv_sanitizer_options OBJECT "${CMAKE_CURRENT_LIST_DIR}/qv_sanitizer_options.cpp")
  endif()
endif()

function(qv_native_test NAME)
  if(QV_WINDOWS OR QV_FUZZ)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 T "" "TIMEOUT" "SOURCES;LIBS;LABELS")
  if(NOT T_SOURCES)
    message(FATAL_ERROR "qv_native_test(${NAME}): no SOURCES")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT ${QV_TEST_TIMEOUT})
  endif()
  add_executable(${NAME} ${T_SOURCES})
  target_link_libraries(${NAME} PRIVATE GTest::gtest_main GTest::gmock qv ${T_LIBS})
  if(QV_SANITIZE)
    target_link_libraries(${NAME} PRIVATE qv_sanitizer_options)
  endif()
  _qv_test_defs(${NAME})
  _qv_gtest_register(${NAME} "${NAME}." ${T_TIMEOUT} LABELS native ${T_LABELS})
endfunction()

# --------------------------------------------------------------- Windows --
if(QV_WINDOWS)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(QV_WIN win64)
  else()
    set(QV_WIN win)
  endif()
  set(QV_WINE_FIXTURE ${QV_WIN}.rig)
  set(QV_WINE_X11_FIXTURE ${QV_WIN}.rig-x11)

  # GoogleTest from Debian's sources, built once per tree with the cross compiler.
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE) # gtest uses Win32 threads on mingw
  set(QV_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources (Debian package googletest)")
  if(NOT EXISTS "${QV_GTEST_SOURCE_DIR}/CMakeLists.txt")
    message(FATAL_ERROR "GoogleTest sources not found in ${QV_GTEST_SOURCE_DIR}: run scripts/deps.sh")
  endif()
  add_subdirectory("${QV_GTEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/_googletest" EXCLUDE_FROM_ALL)
  if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gmock ALIAS gmock)
  endif()
  add_library(qv_win_gtest_main STATIC "${CMAKE_CURRENT_LIST_DIR}/qv_win_gtest_main.cpp")
  target_link_libraries(qv_win_gtest_main PUBLIC gtest)
endif()

# The wine-run options and the rig fixture of a test with this ctest timeout: the program's
# own timeout ends 10 s earlier (at least 5 s), so the rig reports it before ctest kills it.
function(_qv_wine_options timeout x11 out_opts out_fixture)
  math(EXPR wine_timeout "${timeout} - 10")
  if(wine_timeout LESS 5)
    set(wine_timeout 5)
  endif()
  if(x11)
    set(${out_opts} "--timeout=${wine_timeout}" --x11 PARENT_SCOPE)
    set(${out_fixture} ${QV_WINE_X11_FIXTURE} PARENT_SCOPE)
  else()
    set(${out_opts} "--timeout=${wine_timeout}" --null PARENT_SCOPE)
    set(${out_fixture} ${QV_WINE_FIXTURE} PARENT_SCOPE)
  endif()
endfunction()

function(qv_win_test NAME)
  if(NOT QV_WINDOWS)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 T "CONSOLE;GUI;X11" "TIMEOUT" "SOURCES;LIBS;LABELS;RESOURCE_LOCK")
  if(NOT T_SOURCES)
    message(FATAL_ERROR "qv_win_test(${NAME}): no SOURCES")
  endif()
  if(T_CONSOLE AND T_GUI)
    message(FATAL_ERROR "qv_win_test(${NAME}): CONSOLE or GUI, not both")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT ${QV_TEST_TIMEOUT})
  endif()
  add_executable(${NAME} ${T_SOURCES})
  if(T_GUI)
    set_target_properties(${NAME} PROPERTIES WIN32_EXECUTABLE TRUE)
  endif()
  target_link_libraries(${NAME} PRIVATE qv_win_gtest_main gmock gtest qv ${T_LIBS})
  _qv_test_defs(${NAME})
  # Listing the test cases runs the program under Wine: the prefix comes first.
  add_dependencies(${NAME} qv_wine_prefix)

  _qv_wine_options(${T_TIMEOUT} "${T_X11}" opts fixture)
  list(JOIN opts " " opts)
  _qv_gtest_register(${NAME} "${QV_WIN}.${NAME}." ${T_TIMEOUT} LABELS ${QV_WIN} ${T_LABELS}
    FIXTURE ${fixture} ENVIRONMENT "QV_WINE_OPTS=${opts}" RESOURCE_LOCK ${T_RESOURCE_LOCK})
endfunction()

function(qv_wine_command NAME)
  if(NOT QV_WINDOWS)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 T "X11" "TIMEOUT;WORKING_DIRECTORY"
                        "COMMAND;LABELS;ENVIRONMENT")
  if(NOT T_COMMAND)
    message(FATAL_ERROR "qv_wine_command(${NAME}): no COMMAND")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT ${QV_TEST_TIMEOUT})
  endif()
  if(NOT T_WORKING_DIRECTORY)
    set(T_WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  _qv_wine_options(${T_TIMEOUT} "${T_X11}" opts fixture)
  list(POP_FRONT T_COMMAND first)
  set(is_exe FALSE)
  if(TARGET ${first})
    get_target_property(type ${first} TYPE)
    if(type STREQUAL "EXECUTABLE")
      set(is_exe TRUE)
    endif()
  endif()
  if(is_exe)
    set(cmd "${QV_WINE_RIG}" run ${opts} "$<TARGET_FILE:${first}>" ${T_COMMAND})
  else()
    set(cmd "${QV_WINE_RIG}" exec ${opts} -- "${first}" ${T_COMMAND})
  endif()
  add_test(NAME ${QV_WIN}.${NAME} COMMAND ${cmd} WORKING_DIRECTORY "${T_WORKING_DIRECTORY}")
  set_tests_properties(${QV_WIN}.${NAME} PROPERTIES
    LABELS "${QV_WIN};${T_LABELS}"
    TIMEOUT ${T_TIMEOUT}
    FIXTURES_REQUIRED ${fixture}
    ENVIRONMENT "QV_RIG_DIR=${QV_RIG_DIR};${T_ENVIRONMENT}")
endfunction()

# Called once at the end of the top-level CMakeLists.txt.
function(qv_finish_targets)
  if(QV_FUZZ)
    # qv_fuzzers builds every libFuzzer program (fuzz_*) of tests/fuzz.
    set(fuzzers)
    if(EXISTS "${PROJECT_SOURCE_DIR}/tests/fuzz/CMakeLists.txt")
      get_property(targets DIRECTORY "${PROJECT_SOURCE_DIR}/tests/fuzz" PROPERTY BUILDSYSTEM_TARGETS)
      foreach(t IN LISTS targets)
        if(t MATCHES "^fuzz_")
          list(APPEND fuzzers ${t})
        endif()
      endforeach()
    endif()
    add_custom_target(qv_fuzzers)
    if(fuzzers)
      add_dependencies(qv_fuzzers ${fuzzers})
    endif()
  endif()
endfunction()
