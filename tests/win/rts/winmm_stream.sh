#!/usr/bin/env bash
# winmm_stream.sh PROGRAM WORKDIR PULSEDIR: the end-to-end run of the wave driver on the
# virtual device (scripts/pulse-virtual-device.sh, started as a ctest fixture in PULSEDIR).
# A stereo tone (997 Hz left, 1499 Hz right, half scale) plays into the capture side while
# the playback side is recorded; the program streams ten seconds through the driver and
# checks what reached its inputs, then checks the recording of what its outputs played.
# Runs in the rig environment (wine-rig exec).
set -uo pipefail

die() { echo "winmm_stream: FAILED: $*" >&2; exit 1; }
[ $# -eq 3 ] || die "usage: winmm_stream.sh PROGRAM WORKDIR PULSEDIR"
prog=$1 work=$2 pulse=$3
mkdir -p "$work"
rm -f "$work/played.raw"
eval "$(bash "$QV_SOURCE_DIR/scripts/pulse-virtual-device.sh" env "$pulse")"
pactl info >/dev/null 2>&1 || die "no PulseAudio server at $PULSE_SERVER"

sox -n -r 48000 -b 16 -c 2 "$work/tone.wav" synth 40 sine 997 sine 1499 gain -6.02 ||
    die "sox cannot make the tone"
paplay -d insink "$work/tone.wav" &
player=$!
pacat --record -d outsink.monitor --latency-msec=10 --format=s16le --rate=48000 --channels=2 >"$work/played.raw" &
recorder=$!
stop_helpers() { kill "$recorder" "$player" 2>/dev/null; wait "$recorder" "$player" 2>/dev/null; }
trap stop_helpers EXIT
sleep 1

"$QV_WINE_RUN" "$prog" --gtest_filter=Winmm.StreamsToneInAndOutForTenSeconds
streamed=$?
sleep 1
stop_helpers
trap - EXIT

QV_RTS_RECORDING="Z:$work/played.raw" "$QV_WINE_RUN" "$prog" --gtest_filter='WinmmRecording.*'
recorded=$?
[ $streamed -eq 0 ] && [ $recorded -eq 0 ]
