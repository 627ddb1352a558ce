#!/usr/bin/env bash
# Runs the product: Vorn's standalone host, vorn.exe.
#
#   bash scripts/run.sh
#
# On Windows this starts the executable itself. On Linux it first builds what is missing
# (the Debian packages through scripts/deps.sh, then vorn.exe and its Wine prefix in
# $BUILD_DIR/windows), then:
#   - with a display ($DISPLAY set): runs the host under Wine on that display, with the
#     sound system of your session (PulseAudio or ALSA), until you close its window;
#   - without one (a server, a container, CI): a demonstration. A virtual display and a
#     virtual sound device come up, the host runs on them for a few seconds while a sine
#     sweep (20 Hz to 10 kHz, faded in and out over 50 ms) plays into the device's capture
#     side, and the script writes a screenshot of the host's window, the sweep, recordings of
#     both sides of the device taken together (what the host got and what it played out)
#     and their spectrograms (up to 2 kHz, on one time axis and one scale) into one folder,
#     and names the files.
# Settings (environment):
#   BUILD_DIR           the build tree (default build)
#   JOBS                parallel build jobs (default: nproc)
#   VORN_DEMO=1         the demonstration even when a display is there
#   VORN_DEMO_DIR       where the demonstration's files go (default $BUILD_DIR/demo)
#   VORN_DEMO_SECONDS   length of the sweep (default 6)
set -uo pipefail

die() { echo "run.sh: FAILED: $*" >&2; exit 1; }
note() { echo "run.sh: $*" >&2; }

cd "$(dirname "${BASH_SOURCE[0]}")/.."
ROOT=$PWD
BUILD_DIR=${BUILD_DIR:-build}
BUILD=$(mkdir -p "$BUILD_DIR" && cd "$BUILD_DIR" && pwd)
WINTREE=$BUILD/windows
EXE=$WINTREE/host/vorn.exe
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}

case "$(uname -s)" in
  MINGW* | MSYS* | CYGWIN*)
    [ -x "$EXE" ] || die "no $EXE: build it on Linux (this script) and copy it here"
    exec "$EXE"
    ;;
esac

# ---- building what is missing ------------------------------------------------
build() {
  bash "$ROOT/scripts/deps.sh" || die "cannot install the packages (scripts/deps.sh)"
  if [ ! -f "$WINTREE/CMakeCache.txt" ]; then
    # The Windows tree as the native tree's sub-build configures it, so that a later
    # full build of $BUILD_DIR takes it over as it is.
    local generator="Unix Makefiles"
    if [ -f "$BUILD/CMakeCache.txt" ]; then
      generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$BUILD/CMakeCache.txt")
    fi
    note "configuring the Windows tree in $WINTREE"
    cmake -S "$ROOT" -B "$WINTREE" -G "$generator" \
      -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-mingw-i686.cmake" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$BUILD/run-configure.log" 2>&1 ||
      { cat "$BUILD/run-configure.log" >&2; die "cannot configure $WINTREE"; }
  fi
  note "building vorn.exe and its Wine prefix"
  cmake --build "$WINTREE" -j "$JOBS" --target vorn_exe qv_wine_prefix >"$BUILD/run-build.log" 2>&1 ||
    { tail -40 "$BUILD/run-build.log" >&2; die "the build failed (log: $BUILD/run-build.log)"; }
}

# ---- the prefix the product runs in --------------------------------------------
# A copy of the tree's booted prefix for the x11 driver, kept apart from the test rigs.
PREFIX=$BUILD/run/prefix
wine_env() {
  export WINEPREFIX=$PREFIX WINEARCH=win32 WINEDEBUG=${WINEDEBUG:--all}
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  local booted=$WINTREE/wine/prefix-x11
  if ! cmp -s "$booted/.qv-booted" "$PREFIX/.qv-booted"; then
    rm -rf "$PREFIX"
    mkdir -p "$(dirname "$PREFIX")"
    cp -a "$booted" "$PREFIX" || die "cannot copy the Wine prefix $booted"
  fi
}

# ---- with the user's display and sound ---------------------------------------
run_here() {
  wine_env
  # Without an ALSA sound card, Wine's ALSA driver only prints alsa-lib's complaints about
  # the missing card; the host then says itself that it found no sound device.
  if ! grep -q '^ *[0-9]' /proc/asound/cards 2>/dev/null; then
    note "no ALSA sound card: Wine's ALSA driver stays off (PulseAudio is still used if it runs)"
    export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winealsa.drv=d"
  fi
  note "starting the host on $DISPLAY (close its window to end)"
  wine "$EXE"
}

# ---- the demonstration on virtual devices ----------------------------------------
DEMO_PIDS=()
demo_cleanup() {
  [ -n "${WINEPREFIX:-}" ] && wineserver -k >/dev/null 2>&1
  local pid
  for pid in "${DEMO_PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  [ -n "${DEMO_PULSE:-}" ] && bash "$ROOT/scripts/pulse-virtual-device.sh" stop "$DEMO_PULSE" >/dev/null 2>&1
  return 0
}

run_demo() {
  local out seconds=${VORN_DEMO_SECONDS:-6}
  out=$(mkdir -p "${VORN_DEMO_DIR:-$BUILD/demo}" && cd "${VORN_DEMO_DIR:-$BUILD/demo}" && pwd)
  local state=$BUILD/run/demo
  rm -rf "$state"
  mkdir -p "$state/home/.config/pulse" "$state/run"
  chmod 700 "$state/run"
  echo "autospawn = no" >"$state/home/.config/pulse/client.conf"
  export HOME=$state/home XDG_RUNTIME_DIR=$state/run
  unset PULSE_SERVER
  wine_env
  trap demo_cleanup EXIT

  # The virtual display: a desktop of Wine's own gives the window its frame.
  setsid Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$state/display" \
    </dev/null >"$state/xvfb.log" 2>&1 &
  DEMO_PIDS+=($!)
  local i n=""
  for i in $(seq 100); do
    n=$(tr -dc 0-9 <"$state/display" 2>/dev/null)
    [ -n "$n" ] && break
    sleep 0.1
  done
  [ -n "$n" ] || die "Xvfb did not start (log: $state/xvfb.log)"
  export DISPLAY=:$n

  # The virtual sound device: its capture side is the host's input, its playback side
  # the host's output.
  DEMO_PULSE=$state/pulse
  bash "$ROOT/scripts/pulse-virtual-device.sh" start "$DEMO_PULSE" || die "no virtual sound device"
  eval "$(bash "$ROOT/scripts/pulse-virtual-device.sh" env "$DEMO_PULSE")"
  # Faded in and out: a sweep that starts or stops at a high level is a click, broadband
  # in both spectrograms.
  sox -n -r 48000 -b 16 -c 2 "$out/input.wav" synth "$seconds" sine 20/10000 gain -6 fade h 0.05 -0 0.05 ||
    die "sox cannot make the sweep"

  note "demonstration: the host on the virtual display $DISPLAY and the virtual sound device"
  (cd "$state" && exec wine explorer /desktop=vorn,800x600 "$EXE") >"$state/host.log" 2>&1 &
  local desktop=$!
  DEMO_PIDS+=($desktop)
  sleep 4
  # Both sides of the device are recorded together, so that the two recordings share one
  # time axis: the host's input (the capture side, insink.monitor) and its output.
  local recorders=() side
  for side in insink:captured outsink:output; do
    parecord -d "${side%%:*}.monitor" --file-format=wav --rate=48000 --channels=2 --format=s16le \
      "$out/${side#*:}.wav" &
    recorders+=($!)
    DEMO_PIDS+=($!)
  done
  sleep 0.3
  paplay -d insink "$out/input.wav"
  sleep 0.5
  import -display "$DISPLAY" -window root "$out/screenshot.png" || note "no screenshot taken"
  kill "${recorders[@]}" 2>/dev/null
  wait "${recorders[@]}" 2>/dev/null
  # Closing the host's window ends it as the user would.
  wine taskkill /im vorn.exe >/dev/null 2>&1
  for i in $(seq 50); do kill -0 "$desktop" 2>/dev/null || break; sleep 0.1; done
  # Up to 2 kHz, where the filter acts: the sweep stays dark until it nears the cutoff.
  # The same length, width and dB range for both, so their times and colours compare.
  local length
  length=$(for f in captured output; do soxi -D "$out/$f.wav"; done | sort -g | head -1)
  spectrogram() { # file title
    sox "$out/$1.wav" -n remix 1 rate 4k trim 0 "$length" \
      spectrogram -x 900 -y 300 -z 100 -Z 0 -t "$2 (0 to 2 kHz)" -o "$out/$1.png" 2>/dev/null
  }
  spectrogram captured "into the host: the sweep, as its input recorded it"
  spectrogram output "out of the host: the sweep high-passed at 239 Hz"

  echo "The host ran on a virtual display and sound device while a ${seconds} s sweep played through it. Files:"
  echo "  screenshot of the window:        $out/screenshot.png"
  echo "  the sweep played into its input: $out/input.wav"
  echo "  its input, recorded:             $out/captured.wav (spectrogram $out/captured.png)"
  echo "  what it played out, filtered:    $out/output.wav   (spectrogram $out/output.png)"
}

build
if [ -n "${DISPLAY:-}" ] && [ "${VORN_DEMO:-0}" != 1 ]; then
  run_here
else
  run_demo
fi
