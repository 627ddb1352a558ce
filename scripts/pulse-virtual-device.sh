#!/usr/bin/env bash
# pulse-virtual-device.sh: a sound device without hardware for the audio tests.
#
# A private PulseAudio server with two null sinks: "insink", whose monitor is the default
# source (the capture side: play a signal into insink and Wine's wave input records it),
# and "outsink", the default sink (the playback side: Wine's wave output plays into it and
# outsink.monitor records it). The server's socket lies where every client of the Wine rig
# looks by default ($XDG_RUNTIME_DIR/pulse/native); clients need no cookie. A silent
# low-latency stream plays into insink all the time: an idle null sink renders in blocks
# of two seconds, and a capture stream opened on its monitor would wait that long for its
# first data.
#
#   pulse-virtual-device.sh start DIR    start a server with its state in DIR (ctest fixture)
#   pulse-virtual-device.sh stop DIR     stop the server started in DIR
#   pulse-virtual-device.sh env DIR      print PULSE_SERVER for native clients (paplay, pacat)
# XDG_RUNTIME_DIR must be the rig's (wine-rig exec sets it). start fails loudly when no
# server comes up: the tests that need the device must not pass without one.
set -uo pipefail

die() { echo "pulse-virtual-device: FAILED: $*" >&2; exit 1; }

[ $# -eq 2 ] || { sed -n '2,/^set -uo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//' >&2; exit 2; }
CMD=$1
DIR=$(mkdir -p "$2" && cd "$2" && pwd)
[ -n "${XDG_RUNTIME_DIR:-}" ] || die "XDG_RUNTIME_DIR is not set (run through wine-rig exec)"
SOCKET_DIR=$XDG_RUNTIME_DIR/pulse
SOCKET=$SOCKET_DIR/native
SERVER_PIDFILE=$DIR/pulse.pid
KEEPER_PIDFILE=$DIR/keeper.pid

alive() { # pid: running, not a zombie waiting for a parent that never asks
    local state
    state=$(sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)
    [ -n "$state" ] && [ "$state" != Z ]
}

running_pid() { # pidfile command-name: prints the pid when that process runs
    local pid
    pid=$(cat "$1" 2>/dev/null) || return 1
    [ -n "$pid" ] && alive "$pid" && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$2" ] && echo "$pid"
}
server_pid() { running_pid "$SERVER_PIDFILE" pulseaudio; }
keeper_pid() { running_pid "$KEEPER_PIDFILE" pacat; }

# A test server keeps no state: one second to end, then it is killed.
stop_pid() {
    kill "$1" 2>/dev/null
    for _ in $(seq 10); do alive "$1" || return 0; sleep 0.1; done
    kill -9 "$1" 2>/dev/null
}

client_env() {
    export PULSE_SERVER=unix:$SOCKET
    export PULSE_COOKIE=$DIR/cookie
}

cmd_stop() {
    local pid
    if pid=$(keeper_pid); then stop_pid "$pid"; fi
    if pid=$(server_pid); then stop_pid "$pid"; fi
    rm -f "$SERVER_PIDFILE" "$KEEPER_PIDFILE" "$SOCKET"
}

cmd_start() {
    command -v pulseaudio >/dev/null || die "pulseaudio is not installed: run scripts/deps.sh"
    command -v pactl >/dev/null || die "pactl is not installed: run scripts/deps.sh"
    cmd_stop
    mkdir -p "$SOCKET_DIR" "$DIR/state" "$DIR/home"
    chmod 700 "$SOCKET_DIR"
    cat >"$DIR/server.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$SOCKET
load-module module-null-sink sink_name=insink rate=48000 channels=2
load-module module-null-sink sink_name=outsink rate=48000 channels=2
set-default-sink outsink
set-default-source insink.monitor
PA
    # A session of its own: the server outlives this script and the test that ran it.
    HOME=$DIR/home PULSE_STATE_PATH=$DIR/state PULSE_RUNTIME_PATH=$DIR/state \
        setsid pulseaudio -n -F "$DIR/server.pa" --daemonize=no --exit-idle-time=-1 \
        --disallow-exit --use-pid-file=no --disable-shm=yes --log-target=stderr \
        </dev/null >"$DIR/pulse.log" 2>&1 &
    echo $! >"$SERVER_PIDFILE"
    client_env
    for _ in $(seq 100); do
        pactl info >/dev/null 2>&1 && break
        server_pid >/dev/null || { cat "$DIR/pulse.log" >&2; die "pulseaudio exited"; }
        sleep 0.1
    done
    pactl list short sinks 2>/dev/null | grep -q outsink ||
        { cat "$DIR/pulse.log" >&2; die "no server with the null sinks at $SOCKET"; }

    setsid pacat --playback -d insink --latency-msec=10 --format=s16le --rate=48000 --channels=2 \
        </dev/zero >"$DIR/keeper.log" 2>&1 &
    echo $! >"$KEEPER_PIDFILE"
    sleep 0.2
    keeper_pid >/dev/null || { cat "$DIR/keeper.log" >&2; die "the silent stream into insink did not start"; }
    echo "pulse-virtual-device: up, pid $(server_pid), socket $SOCKET" >&2
}

case "$CMD" in
    start) cmd_start ;;
    stop) cmd_stop; echo "pulse-virtual-device: down" >&2 ;;
    env) client_env; echo "export PULSE_SERVER=$PULSE_SERVER PULSE_COOKIE=$PULSE_COOKIE" ;;
    *) die "unknown command $CMD" ;;
esac
