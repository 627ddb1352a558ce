#!/bin/sh
# Runs vorn_speed natively and the Windows builds' (vorn.dll, 32- and 64-bit) under Wine
# on this machine and prints their figures as multiples of the native ones.
# Usage: scripts/bench-wine.sh [BUILD_DIR] (a full tree, default build; its native
# vorn_speed and the build/windows and build/windows64 ones must be built; a Windows tree
# without its vorn_speed.exe is left out).
set -e
build=${1:-build}
native=$("$build/bench/vorn_speed" | awk '{ printf "%s%s", sep, $2; sep = "," }')
echo "native: $native"
for tree in windows windows64; do
  program="$build/$tree/bench/vorn_speed.exe"
  [ -f "$program" ] || continue
  echo "$tree:"
  "$(dirname "$0")/wine-run" "$program" --native "$native"
done
