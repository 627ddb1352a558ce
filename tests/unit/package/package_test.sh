#!/usr/bin/env bash
# package_test.sh BUILD SCRATCH: CPack makes the Debian package and the .tar.gz of the
# native tree and the .zip of every Windows tree (listed in BUILD/packaging/windows-trees.txt)
# into SCRATCH; each holds the files a user needs, the Windows binaries without debug
# sections.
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
native_files=(bin/vorn-render bin/qvrun lib/vst/vorn.so share/man/man1/vorn-render.1 share/man/man1/qvrun.1
              share/doc/vorn/README.md share/doc/vorn/LICENSE)
if [ -f "$deb" ]; then
  dpkg-deb -c "$deb" | awk '{print $NF}' >"$SCRATCH/deb.list"
  expect_listed "the Debian package" "$SCRATCH/deb.list" "${native_files[@]/#/./usr/}"
  [ "$(dpkg-deb -f "$deb" Package)" = vorn ] || fail "the Debian package is not called vorn"
  dpkg-deb -f "$deb" Depends | grep -q libsndfile1 || fail "the Debian package does not depend on libsndfile1"
fi
if [ -f "$tgz" ]; then
  tar tzf "$tgz" >"$SCRATCH/tgz.list"
  expect_listed "the .tar.gz" "$SCRATCH/tgz.list" "${native_files[@]/#/vorn-$version-Linux/}"
  # The unpacked tools run where they land.
  tar xzf "$tgz" -C "$SCRATCH"
  [ "$("$SCRATCH/vorn-$version-Linux/bin/vorn-render" --version)" = "vorn-render $version" ] ||
    fail "vorn-render from the .tar.gz does not run"
fi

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
  grep -q "VstPlugins" "$SCRATCH/$system/$top/README.txt" || fail "README.txt does not say where the DLL goes"
  grep -q $'\r$' "$SCRATCH/$system/$top/README.txt" || fail "README.txt lacks Windows line ends"
done <"$BUILD/packaging/windows-trees.txt"
finish
