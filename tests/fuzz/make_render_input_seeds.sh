#!/usr/bin/env bash
# Makes the seeds of fuzz_render_input (corpus/fuzz_render_input/): 48 frames of a tone
# in each kind of file vorn-render is mostly given (needs sox, which scripts/deps.sh
# installs). The seeds are committed; run this again only to change them.
set -euo pipefail
out=$(dirname "$0")/corpus/fuzz_render_input
mkdir -p "$out"
tone() { # rate channels file [output options...]
  local rate=$1 channels=$2 file=$3
  shift 3
  sox --no-dither -r "$rate" -c "$channels" -n --comment "" "$@" "$out/$file" synth 48s sine 1000 sine 300 sine 50 gain -3
}
tone 8000 1 mono16.wav -b 16
tone 44100 2 stereo24.aiff -b 24
tone 48000 2 stereo16.flac -b 16
tone 22050 3 three-float.wav -e floating-point -b 32
tone 16000 1 mono8.aifc -b 8
ls -l "$out"
