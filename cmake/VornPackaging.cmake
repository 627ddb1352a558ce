# What a user installs: release binaries, install rules and packages (CPack).
#
# Native tree: `cmake --install <build> --prefix P` puts bin/vorn-render, bin/qvrun,
# lib/vst/vorn.so, the LV2 bundle lib/lv2/vorn.lv2/, share/man/man1/ and share/doc/vorn/
# under P; the target `packages` makes the Debian package and the .tar.gz of the same
# files, and a .zip of every Windows tree, all in <build>/packages.
# Windows tree: the .zip, vorn-<version>-win32.zip or -win64.zip by the tree's bit
# width, holds vorn.dll, vorn.exe, README.txt (for Windows users) and LICENSE.txt.
#
# Release builds (Release, RelWithDebInfo, MinSizeRel) install stripped copies of the
# binaries: after each link the debug information goes into <build>/release/<file>.debug
# and the stripped copy beside it, <build>/release/<file>, points at that file
# (.gnu_debuglink), so a crash report of an installed binary can still be read with the
# side file. The built binaries keep their debug information for the tests and debuggers.

# Installing does not build: build the tree first (the packages target does).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(VORN_SPLIT_DEBUG_INFO OFF)
if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$" AND CMAKE_OBJCOPY
   AND NOT QV_SANITIZE AND NOT QV_FUZZ)
  set(VORN_SPLIT_DEBUG_INFO ON)
endif()

# The file of target (named `name` once built) to install: in release builds its
# stripped copy <build>/release/<name>, made after each link with the side file
# <name>.debug beside it; else the built file itself. `name` may have a folder in front
# (lv2/vorn.so) where two targets build files of one name.
add_custom_target(vorn_release_files ALL)
function(vorn_release_file target name out_var)
  if(NOT VORN_SPLIT_DEBUG_INFO)
    set(${out_var} "$<TARGET_FILE:${target}>" PARENT_SCOPE)
    return()
  endif()
  set(built "$<TARGET_FILE:${target}>")
  set(stripped "${PROJECT_BINARY_DIR}/release/${name}")
  get_filename_component(folder "${stripped}" DIRECTORY)
  add_custom_command(OUTPUT "${stripped}" "${stripped}.debug"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${folder}"
    COMMAND "${CMAKE_OBJCOPY}" --only-keep-debug "${built}" "${stripped}.debug"
    COMMAND "${CMAKE_OBJCOPY}" --strip-all "--add-gnu-debuglink=${stripped}.debug" "${built}" "${stripped}"
    DEPENDS ${target}
    COMMENT "Stripping ${name} (debug information in release/${name}.debug)"
    VERBATIM)
  add_custom_target(vorn_release_${target} DEPENDS "${stripped}")
  add_dependencies(vorn_release_files vorn_release_${target})
  set(${out_var} "${stripped}" PARENT_SCOPE)
endfunction()

# The maker's web address, from the one place that sets it.
file(STRINGS "${PROJECT_SOURCE_DIR}/plugin/identity.h" _vorn_maker REGEX "^#define VORN_MAKER_ADDRESS ")
string(REGEX REPLACE "^#define VORN_MAKER_ADDRESS \"([^\"]*)\".*" "\\1" VORN_MAKER_ADDRESS "${_vorn_maker}")

set(CPACK_PACKAGE_NAME vorn)
set(CPACK_PACKAGE_VENDOR "Vorn developers")
set(CPACK_PACKAGE_CONTACT "Vorn developers <https://${VORN_MAKER_ADDRESS}>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://${VORN_MAKER_ADDRESS}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Vorn: a third-order Butterworth high-pass filter (VST 2 plug-in and tools)")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/packages")
# Stripped already, with side files; CPack's own strip would drop the debug links.
set(CPACK_STRIP_FILES OFF)

if(QV_WINDOWS)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(VORN_WINDOWS_BITS 64)
  else()
    set(VORN_WINDOWS_BITS 32)
  endif()
  foreach(target_and_name vorn_plugin:vorn.dll vorn_exe:vorn.exe)
    string(REPLACE ":" ";" target_and_name "${target_and_name}")
    list(GET target_and_name 0 target)
    list(GET target_and_name 1 name)
    if(TARGET ${target})
      vorn_release_file(${target} ${name} file)
      install(PROGRAMS "${file}" DESTINATION .)
    endif()
  endforeach()
  # Where a host of this tree's bit width looks, and what a host of the other one needs.
  if(VORN_WINDOWS_BITS EQUAL 64)
    set(VORN_WINDOWS_PLUGIN_FOLDERS [[
     C:\Program Files\VstPlugins                (64-bit hosts)
     C:\Program Files\Steinberg\VstPlugins      (Cubase and other Steinberg hosts)]])
    set(VORN_WINDOWS_BIT_WIDTH [[
This is the 64-bit plug-in, for 64-bit hosts: most current ones are. A 64-bit plug-in
loads only into a 64-bit host; a 32-bit host needs vorn.dll from the 32-bit package,
vorn-@PROJECT_VERSION@-win32.zip.]])
  else()
    set(VORN_WINDOWS_PLUGIN_FOLDERS [[
     C:\Program Files (x86)\VstPlugins            (a 32-bit host on 64-bit Windows)
     C:\Program Files (x86)\Steinberg\VstPlugins  (Cubase and other Steinberg hosts)
     C:\Program Files\VstPlugins                  (32-bit Windows)]])
    set(VORN_WINDOWS_BIT_WIDTH [[
This is the 32-bit plug-in, for 32-bit hosts. A 32-bit plug-in loads only into a 32-bit
host (unless the host bridges plug-ins); a 64-bit host, as most current ones are, needs
vorn.dll from the 64-bit package, vorn-@PROJECT_VERSION@-win64.zip.]])
  endif()
  string(CONFIGURE "${VORN_WINDOWS_BIT_WIDTH}" VORN_WINDOWS_BIT_WIDTH @ONLY)
  # Windows users read text files with Windows line ends.
  configure_file("${PROJECT_SOURCE_DIR}/packaging/README-Windows.txt.in"
                 "${PROJECT_BINARY_DIR}/packaging/README.txt" @ONLY NEWLINE_STYLE WIN32)
  configure_file("${PROJECT_SOURCE_DIR}/LICENSE" "${PROJECT_BINARY_DIR}/packaging/LICENSE.txt"
                 @ONLY NEWLINE_STYLE WIN32)
  install(FILES "${PROJECT_BINARY_DIR}/packaging/README.txt" "${PROJECT_BINARY_DIR}/packaging/LICENSE.txt"
          DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win${VORN_WINDOWS_BITS})
  include(CPack)
  return()
endif()

foreach(tool vorn-render qvrun)
  if(TARGET ${tool})
    vorn_release_file(${tool} ${tool} file)
    install(PROGRAMS "${file}" DESTINATION bin)
  endif()
endforeach()
if(TARGET vorn_native)
  vorn_release_file(vorn_native vorn.so file)
  install(FILES "${file}" DESTINATION lib/vst)
endif()
# The LV2 bundle as the build lays it out, its library stripped in release builds.
if(TARGET vorn_lv2)
  vorn_release_file(vorn_lv2 lv2/vorn.so file)
  install(FILES "${QV_LV2_BUNDLE}/manifest.ttl" "${QV_LV2_BUNDLE}/vorn.ttl" "${file}"
          DESTINATION lib/lv2/vorn.lv2)
endif()
foreach(page vorn-render.1 qvrun.1)
  configure_file("${PROJECT_SOURCE_DIR}/man/${page}" "${PROJECT_BINARY_DIR}/man/${page}" @ONLY)
  install(FILES "${PROJECT_BINARY_DIR}/man/${page}" DESTINATION share/man/man1)
endforeach()
install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION share/doc/vorn)

set(CPACK_GENERATOR DEB TGZ)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1, libsndfile1, libfreetype6, libfontconfig1, libxcb1")
# The editor's text where Wine's Tahoma is not installed: fontconfig's sans serif.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "The Vorn high-pass filter as a VST 2 plug-in (lib/vst/vorn.so) and an LV2 plug-in\n"
  "(lib/lv2/vorn.lv2), vorn-render, which filters audio files through it, and qvrun,\n"
  "which runs scripts of its command language.\n"
  "MIT licence (/usr/share/doc/vorn/LICENSE).")
include(CPack)

# Every package of this tree and of its Windows trees, in <build>/packages.
add_custom_target(packages
  COMMAND "${CMAKE_CPACK_COMMAND}" --config "${PROJECT_BINARY_DIR}/CPackConfig.cmake"
  WORKING_DIRECTORY "${PROJECT_BINARY_DIR}"
  USES_TERMINAL VERBATIM)
foreach(target vorn-render qvrun vorn_native vorn_lv2)
  if(TARGET ${target})
    add_dependencies(packages ${target})
  endif()
endforeach()

# The .zip of the Windows tree in `tree` (a folder of this build), which the target
# `build_target` builds: a target package_<name of tree>, part of `packages`. The trees
# are listed in <build>/packaging/windows-trees.txt for the package test.
file(WRITE "${PROJECT_BINARY_DIR}/packaging/windows-trees.txt" "")
function(vorn_windows_package tree build_target)
  get_filename_component(name "${tree}" NAME)
  add_custom_target(package_${name}
    COMMAND "${CMAKE_CPACK_COMMAND}" --config "${tree}/CPackConfig.cmake" -B "${PROJECT_BINARY_DIR}/packages"
    WORKING_DIRECTORY "${tree}"
    USES_TERMINAL VERBATIM)
  add_dependencies(package_${name} ${build_target})
  add_dependencies(packages package_${name})
  file(APPEND "${PROJECT_BINARY_DIR}/packaging/windows-trees.txt" "${tree}\n")
endfunction()
# One call for each Windows tree of this build.
if(QV_WITH_WINDOWS)
  vorn_windows_package("${QV_WINDOWS_BINARY_DIR}" qv_windows)
  if(QV_WITH_WINDOWS64)
    vorn_windows_package("${QV_WINDOWS64_BINARY_DIR}" qv_windows64)
  endif()
endif()
