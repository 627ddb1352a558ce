#!/usr/bin/env bash
# Ardour 7 renders a tone through the plug-in, headless, and the level of the export is
# checked against the tone's (SinGen at -6 dBFS).
#   ardour_render.sh lv2|vst HERTZ LOW_DB HIGH_DB SCRATCH_DIR BUNDLE_PARENT VST_LIBRARY URI
set -euo pipefail
kind=$1 hertz=$2 low=$3 high=$4 scratch=$5 lv2_path=$6 vst_library=$7 uri=$8
here=$(cd "$(dirname "$0")" && pwd)

command -v ardour7-lua >/dev/null || { echo "ardour7-lua missing: bash scripts/deps.sh linuxhosts" >&2; exit 1; }
rm -rf "$scratch" && mkdir -p "$scratch/home" "$scratch/out" "$scratch/vst"
export HOME="$scratch/home"

if [ "$kind" = vst ]; then
  # Ardour runs a Linux VST 2 only after its scanner has described it, and only while that
  # description is newer than the library: a copy dated in the past, then the scan.
  cp "$vst_library" "$scratch/vst/vorn.so"
  touch -d "@$(( $(date +%s) - 10 ))" "$scratch/vst/vorn.so"
  LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst-scanner -f "$scratch/vst/vorn.so" \
    > "$scratch/scan.log" 2>&1 || { cat "$scratch/scan.log" >&2; exit 1; }
  export LXVST_PATH="$scratch/vst" LV2_PATH="$scratch/none"
  type=LXVST plugin="3-rd order Butterworth high-pas"  # the name in the host's 32 bytes
else
  export LV2_PATH="$lv2_path" LXVST_PATH="$scratch/none"
  type=LV2 plugin=$uri
fi

if ! ardour7-lua "$here/render.lua" "$scratch/session" "$type" "$plugin" "$hertz" "$scratch/out" \
     > "$scratch/ardour.log" 2>&1 || ! grep -q '^rendered$' "$scratch/ardour.log"; then
  cat "$scratch/ardour.log" >&2
  exit 1
fi

rms=$(sox "$scratch/out/render.wav" -n trim 1 stat 2>&1 | awk '/^RMS +amplitude/ { print $3 }')
db=$(awk -v r="$rms" 'BEGIN { printf "%.2f", 20 * log(r / (10 ^ (-6 / 20) / sqrt(2))) / log(10) }')
echo "$kind $hertz Hz: $db dB (expected $low..$high)"
awk -v d="$db" -v l="$low" -v h="$high" 'BEGIN { exit !(d >= l && d <= h) }'
