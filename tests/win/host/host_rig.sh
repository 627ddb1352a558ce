#!/usr/bin/env bash
# host_rig.sh: the Wine rig of the host tests, apart from the tree's own rig.
#
# The host lists every ASIO driver in the prefix's registry and plays through whatever
# sound server its environment reaches; tests elsewhere register drivers and start
# servers in the tree's rig. This rig has a prefix copied from the tree's booted one, its
# own wineserver, HOME and XDG_RUNTIME_DIR, no ASIO driver (the tests register the tone
# device themselves) and no sound server unless the winmm mode starts one.
#
#   host_rig.sh up RIG TREE          make RIG from the Windows tree TREE (ctest fixture)
#   host_rig.sh down RIG             stop RIG's wineserver and sound server
#   host_rig.sh run RIG PROG ARGS    run a Windows program in RIG: no sound device at all
#   host_rig.sh winmm RIG PROG ARGS  the same with the virtual sound device: a stereo test
#                                    signal (left 60 Hz + 2 kHz, right 700 Hz, each at a
#                                    quarter of full scale) plays into its capture side and
#                                    its playback side is recorded (16-bit stereo, 48 kHz)
#                                    into RIG/recording.raw, named in VORN_HOST_RECORDING
set -uo pipefail

die() { echo "host_rig: FAILED: $*" >&2; exit 1; }
[ $# -ge 2 ] || { sed -n '2,/^set -uo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//' >&2; exit 2; }
CMD=$1
RIG=$(mkdir -p "$2" && cd "$2" && pwd)
shift 2
SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
WINE_RIG=$SOURCE_DIR/scripts/wine-rig
PULSE=$SOURCE_DIR/scripts/pulse-virtual-device.sh
unset QV_WINE_OPTS QV_WINE_MODE

rig() { QV_RIG_DIR=$RIG "$WINE_RIG" "$@"; }

cmd_up() {
  local tree
  tree=$(cd "${1:?usage: host_rig.sh up RIG TREE}" && pwd)
  QV_RIG_DIR=$tree "$WINE_RIG" boot || die "the tree's prefix does not boot"
  cp "$tree/qv-rig.env" "$RIG/qv-rig.env"
  local w=$RIG/wine
  mkdir -p "$w/home/.config/pulse" "$w/run"
  if ! cmp -s "$tree/wine/prefix/.qv-booted" "$w/prefix/.qv-booted"; then
    [ -d "$w/prefix" ] && WINEPREFIX=$w/prefix wineserver -k >/dev/null 2>&1
    rm -rf "$w/prefix" "$w/prefix-x11"
    cp -a "$tree/wine/prefix" "$w/prefix" || die "cannot copy the tree's prefix"
    # These tests never draw on X: the second prefix only carries the boot stamp.
    mkdir -p "$w/prefix-x11"
    cp "$tree/wine/prefix/.qv-booted" "$w/prefix-x11/.qv-booted"
  fi
  echo "autospawn = no" >"$w/home/.config/pulse/client.conf"
  touch "$w/booted.stamp"
  rig up || die "Wine does not start in $w/prefix"
  # A copy may have caught another test's registration.
  rig exec -- wine reg delete 'HKLM\Software\ASIO' /f >/dev/null 2>&1
  rig exec -- wine reg add 'HKLM\Software\ASIO' /f >/dev/null 2>&1 || die "cannot reset the ASIO list"
}

cmd_down() {
  [ -f "$RIG/qv-rig.env" ] || return 0
  rig exec -- bash "$PULSE" stop "$RIG/pulse" >/dev/null 2>&1
  rig down
}

cmd_run() {
  rig run --timeout=170 "$@"
}

# Runs inside the rig's environment (wine-rig exec).
cmd_winmm_inside() {
  local work=$RIG/winmm
  mkdir -p "$work"
  bash "$PULSE" start "$RIG/pulse" || exit 1
  eval "$(bash "$PULSE" env "$RIG/pulse")"
  local g=-12.0412 # a quarter of full scale
  sox -n -r 48000 -b 16 -c 1 "$work/low.wav" synth 60 sine 60 gain $g &&
    sox -n -r 48000 -b 16 -c 1 "$work/high.wav" synth 60 sine 2000 gain $g &&
    sox -m -v 1 "$work/low.wav" -v 1 "$work/high.wav" "$work/left.wav" &&
    sox -n -r 48000 -b 16 -c 1 "$work/right.wav" synth 60 sine 700 gain $g &&
    sox -M "$work/left.wav" "$work/right.wav" "$work/tones.wav" || die "sox cannot make the test signal"
  rm -f "$RIG/recording.raw"
  paplay -d insink "$work/tones.wav" &
  local player=$!
  pacat --record -d outsink.monitor --format=s16le --rate=48000 --channels=2 --latency-msec=20 \
    >"$RIG/recording.raw" &
  local recorder=$!
  sleep 0.5
  VORN_HOST_RECORDING="Z:$RIG/recording.raw" "$QV_WINE_RUN" --timeout=170 "$@"
  local rc=$?
  kill "$recorder" "$player" 2>/dev/null
  wait "$recorder" "$player" 2>/dev/null
  bash "$PULSE" stop "$RIG/pulse"
  return $rc
}

case "$CMD" in
  up) cmd_up "$@" ;;
  down) cmd_down ;;
  run) cmd_run "$@" ;;
  winmm) rig exec --timeout=175 -- bash "${BASH_SOURCE[0]}" winmm-inside "$RIG" "$@" ;;
  winmm-inside) cmd_winmm_inside "$@" ;;
  *) die "unknown command $CMD" ;;
esac
