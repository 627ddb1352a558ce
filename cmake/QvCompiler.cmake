# Compiler settings shared by every target of both configurations.

add_compile_options(-Wall -Wextra)
if(QV_WERROR)
  add_compile_options(-Werror)
endif()

if(QV_LINE_DEBUG_INFO AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  add_compile_options(-g1)
endif()

if(QV_WINDOWS)
  # Win7 API level; keep <windows.h> from defining min/max.
  add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 NOMINMAX)
endif()

if(QV_SANITIZE)
  set(QV_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer)
  add_compile_options(${QV_SANITIZE_FLAGS})
  # g++ with both sanitizers at -O2 -g takes several times longer than at -O1 -g1,
  # and the reports are as good: optimized sanitizer trees use the latter.
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    add_compile_options(-O1 -g1)
  endif()
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(QV_SANITIZE=1)
endif()

if(QV_SANITIZE_THREAD)
  # The same -O1 -g1 as the other sanitizer tree: races are found as well, in less time.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    add_compile_options(-O1 -g1)
  endif()
  add_link_options(-fsanitize=thread)
  add_compile_definitions(QV_SANITIZE_THREAD=1)
endif()

if(QV_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "QV_FUZZ needs clang: configure with CC=clang CXX=clang++")
endif()
