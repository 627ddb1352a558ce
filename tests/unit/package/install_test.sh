#!/usr/bin/env bash
# install_test.sh BUILD SCRATCH: `cmake --install` into SCRATCH/prefix; the files a user
# gets are there, the manual pages render, the installed tools run, an LV2 host finds the
# installed bundle.
set -uo pipefail
. "$(dirname "$0")/common.sh"
BUILD=$1 SCRATCH=$2
PREFIX=$SCRATCH/prefix
rm -rf "$SCRATCH" && mkdir -p "$SCRATCH"
cmake --install "$BUILD" --prefix "$PREFIX" >"$SCRATCH/install.log" 2>&1 ||
  { cat "$SCRATCH/install.log" >&2; fail "cmake --install failed"; finish; }

for f in bin/vorn-render bin/qvrun lib/vst/vorn.so "${LV2_BUNDLE_FILES[@]}" share/man/man1/vorn-render.1 \
         share/man/man1/qvrun.1 share/doc/vorn/README.md share/doc/vorn/LICENSE; do
  expect_file "$PREFIX/$f"
done

# The installed bundle is what an LV2 host finds on its path: the plug-in and its ports.
if command -v lv2info >/dev/null; then
  export LV2_PATH=$PREFIX/lib/lv2
  uri=$(sed -n 's/^<\(http[^>]*\)>.*/\1/p' "$PREFIX/lib/lv2/vorn.lv2/manifest.ttl" | head -1)
  lv2ls | grep -qx "$uri" || fail "lv2ls with LV2_PATH=$LV2_PATH does not list $uri"
  lv2info "$uri" >"$SCRATCH/lv2info.txt" 2>&1 || fail "lv2info $uri failed: $(cat "$SCRATCH/lv2info.txt")"
  grep -q "$PREFIX/lib/lv2/vorn.lv2/vorn.so" "$SCRATCH/lv2info.txt" || fail "lv2info does not name the installed library"
  for symbol in in out_l out_r filter cutoff; do
    grep -q "Symbol: *$symbol\$" "$SCRATCH/lv2info.txt" || fail "lv2info lacks the port $symbol"
  done
  # and the installed, stripped library runs in a host (not a sanitizer build's library:
  # other people's programs cannot load it without the sanitizers' runtime).
  if command -v lv2apply >/dev/null && command -v sox >/dev/null &&
     ! grep -q '^QV_SANITIZE:BOOL=ON' "$BUILD/CMakeCache.txt"; then
    sox -n -r 48000 -b 16 -c 1 "$SCRATCH/tone.wav" synth 0.1 sine 1000
    lv2apply -i "$SCRATCH/tone.wav" -o "$SCRATCH/filtered.wav" "$uri" >"$SCRATCH/lv2apply.log" 2>&1 ||
      fail "lv2apply through the installed bundle failed: $(cat "$SCRATCH/lv2apply.log")"
    [ -s "$SCRATCH/filtered.wav" ] || fail "lv2apply through the installed bundle wrote nothing"
  fi
  unset LV2_PATH
else
  echo "lv2info not installed (lilv-utils): the installed LV2 bundle is not loaded"
fi
grep -q "Copyright (c) 2026 Vorn developers" "$PREFIX/share/doc/vorn/LICENSE" || fail "LICENSE without its copyright line"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
for page in vorn-render qvrun; do
  text=$(MANWIDTH=80 man -l "$PREFIX/share/man/man1/$page.1" 2>"$SCRATCH/$page.man.err")
  [ -s "$SCRATCH/$page.man.err" ] && fail "man -l $page.1 warns: $(cat "$SCRATCH/$page.man.err")"
  for heading in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES; do
    grep -q "^$heading" <<<"$text" || fail "$page.1 has no $heading section"
  done
  grep -q "Vorn $version" <<<"$text" || fail "$page.1 does not carry the version $version"
  # Every option the program's help names is in its manual page.
  for option in $("$PREFIX/bin/$page" --help | grep -o -- '--[a-z]\+' | sort -u); do
    grep -q -- "$option" <<<"$text" || fail "$page.1 does not describe $option"
  done
  [ "$("$PREFIX/bin/$page" --version)" = "$page $version" ] || fail "installed $page --version"
done

# Release trees install stripped binaries that point at their side files.
if grep -q '^CMAKE_BUILD_TYPE:STRING=\(Release\|RelWithDebInfo\|MinSizeRel\)$' "$BUILD/CMakeCache.txt" &&
   ! grep -q '^QV_SANITIZE:BOOL=ON' "$BUILD/CMakeCache.txt"; then
  for f in bin/vorn-render bin/qvrun lib/vst/vorn.so lib/lv2/vorn.lv2/vorn.so; do
    expect_no_debug_sections objdump "$PREFIX/$f"
    name=$(basename "$f")
    readelf -p .gnu_debuglink "$PREFIX/$f" 2>/dev/null | grep -q "$name.debug" || fail "$f has no debug link"
    [ "$f" = lib/lv2/vorn.lv2/vorn.so ] && name=lv2/$name
    expect_file "$BUILD/release/$name.debug"
  done
fi
finish
