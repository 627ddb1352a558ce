#!/usr/bin/env bash
# package_test.sh BUILD SCRATCH: CPack makes the Debian package and the .tar.gz of the
# native tree and the .zip of every Windows tree (listed in BUILD/packaging/windows-trees.txt)
# into SCRATCH; each holds the files a user needs, the Windows binaries without debug
# sections, the zips named and described for their bit width.
set -uo pipefail
. "$(dirname "$0")/common.sh"
BUILD=$1 SCRATCH=$2
rm -rf "$SCRATCH" && mkdir -p "$SCRATCH"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")

cpack_into() { # tree
  (cd "$1" && cpack --config "$1/CPackConfig.cmake" -B "$SCRATCH") >>"$SCRATCH/cpack.log" 2>&1 ||
    { cat "$SCRATCH/cpack.log" >&2; fail "cpack in $1"; }
}

cpack_into "$BUILD"
deb=$SCRATCH/vorn_${version}_amd64.deb
tgz=$SCRATCH/vorn-$version-Linux.tar.gz
expect_file "$deb"
expect_file "$tgz"
native_files=(bin/vorn-render bin/qvrun lib/vst/vorn.so "${LV2_BUNDLE_FILES[@]}" share/man/man1/vorn-render.1
              share/man/man1/qvrun.1 share/doc/vorn/README.md share/doc/vorn/LICENSE)
if [ -f "$deb" ]; then
  dpkg-deb -c "$deb" | awk '{print $NF}' >"$SCRATCH/deb.list"
  expect_listed "the Debian package" "$SCRATCH/deb.list" "${native_files[@]/#/./usr/}"
  [ "$(dpkg-deb -f "$deb" Package)" = vorn ] || fail "the Debian package is not called vorn"
  # Every library its binaries need comes from a package it depends on (as far as this
  # machine's packages tell; a sanitizer build's binaries need the sanitizers' runtime too,
  # which no user package depends on).
  depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/[ ]*(.*//; s/^ *//; s/ *$//')
  dpkg-deb -x "$deb" "$SCRATCH/deb"
  sanitized=$(grep -c '^QV_SANITIZE:BOOL=ON' "$BUILD/CMakeCache.txt")
  for f in usr/bin/vorn-render usr/bin/qvrun usr/lib/vst/vorn.so usr/lib/lv2/vorn.lv2/vorn.so; do
    [ -f "$SCRATCH/deb/$f" ] && [ "$sanitized" = 0 ] || continue
    for so in $(objdump -p "$SCRATCH/deb/$f" | awk '$1 == "NEEDED" {print $2}'); do
      owners=$(dpkg -S "*/$so" 2>/dev/null | grep -E '/(x86_64-linux-gnu|lib64)/' | cut -d: -f1 | sort -u)
      [ -n "$owners" ] || continue
      grep -qxF "$owners" <<<"$depends" ||
        fail "$f needs $so (from $(echo $owners)); the Debian package does not depend on it"
    done
  done
fi
if [ -f "$tgz" ]; then
  tar tzf "$tgz" >"$SCRATCH/tgz.list"
  expect_listed "the .tar.gz" "$SCRATCH/tgz.list" "${native_files[@]/#/vorn-$version-Linux/}"
  # The unpacked tools run where they land.
  tar xzf "$tgz" -C "$SCRATCH"
  [ "$("$SCRATCH/vorn-$version-Linux/bin/vorn-render" --version)" = "vorn-render $version" ] ||
    fail "vorn-render from the .tar.gz does not run"
fi

systems=()
while read -r tree; do
  [ -n "$tree" ] || continue
  [ -f "$tree/CPackConfig.cmake" ] || { fail "the Windows tree $tree is not configured"; continue; }
  system=$(sed -n 's/^set(CPACK_SYSTEM_NAME "\(.*\)")$/\1/p' "$tree/CPackConfig.cmake")
  objdump_tool=$(sed -n 's/^CMAKE_OBJDUMP:FILEPATH=//p' "$tree/CMakeCache.txt")
  cpack_into "$tree"
  zip=$SCRATCH/vorn-$version-$system.zip
  expect_file "$zip"
  [ -f "$zip" ] || continue
  unzip -Z1 "$zip" >"$SCRATCH/$system.list"
  top=vorn-$version-$system
  expect_listed "$(basename "$zip")" "$SCRATCH/$system.list" "$top/vorn.dll" "$top/vorn.exe" "$top/README.txt" "$top/LICENSE.txt"
  unzip -q -o "$zip" -d "$SCRATCH/$system"
  for f in vorn.dll vorn.exe; do
    [ -f "$SCRATCH/$system/$top/$f" ] && expect_no_debug_sections "$objdump_tool" "$SCRATCH/$system/$top/$f"
  done
  readme=$SCRATCH/$system/$top/README.txt
  grep -q "VstPlugins" "$readme" || fail "$system README.txt does not say where the DLL goes"
  # The zip's name, its binaries and its text agree on the bit width; the text points a
  # host of the other width to the other zip.
  case $system in
    win32) format=pei-i386 other=win64 folder='C:\Program Files (x86)\VstPlugins' ;;
    win64) format=pei-x86-64 other=win32 folder='C:\Program Files\VstPlugins ' ;;
    *) fail "$(basename "$zip") is named neither win32 nor win64"; continue ;;
  esac
  for f in vorn.dll vorn.exe; do
    [ -f "$SCRATCH/$system/$top/$f" ] || continue
    "$objdump_tool" -f "$SCRATCH/$system/$top/$f" | grep -q "file format $format\$" ||
      fail "$system/$f is not $format"
  done
  grep -q "for Windows (${system#win}-bit)" "$readme" || fail "$system README.txt does not name its bit width"
  grep -qF "$folder" "$readme" || fail "$system README.txt does not name $folder"
  grep -q "vorn-$version-$other.zip" "$readme" || fail "$system README.txt does not point to the $other zip"
  grep -q $'\r$' "$readme" || fail "$system README.txt lacks Windows line ends"
  systems+=("$system")
done <"$BUILD/packaging/windows-trees.txt"
# Every Windows tree the build has makes its zip.
cache_on() { grep -q "^$1:BOOL=ON\$" "$BUILD/CMakeCache.txt"; }
expected=()
cache_on QV_WITH_WINDOWS && expected+=(win32) && cache_on QV_WITH_WINDOWS64 && expected+=(win64)
for system in "${expected[@]}"; do
  [[ " ${systems[*]} " == *" $system "* ]] || fail "no $system zip: its tree is not among the packaged ones"
done
finish
