#!/bin/sh
# Runs vorn_speed natively and vorn.dll's under Wine on this machine and prints the Windows
# build's figures as multiples of the native ones. Usage: scripts/bench-wine.sh [BUILD_DIR]
# (a full tree, default build; its native vorn_speed and build/windows one must be built).
set -e
build=${1:-build}
native=$("$build/bench/vorn_speed" | awk '{ printf "%s%s", sep, $2; sep = "," }')
echo "native: $native"
exec "$(dirname "$0")/wine-run" "$build/windows/bench/vorn_speed.exe" --native "$native"
