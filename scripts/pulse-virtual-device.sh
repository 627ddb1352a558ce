#!/usr/bin/env bash
# pulse-virtual-device.sh: a sound device without hardware for the audio tests.
#
# A private PulseAudio server with two null sinks: "insink", whose monitor is the default
# source (the capture side: play a signal into insink and Wine's wave input records it),
# and "outsink", the default sink (the playback side: Wine's wave output plays into it and
# outsink.monitor records it). The server's socket lies where every client of the Wine rig
# looks by default ($XDG_RUNTIME_DIR/pulse/native); clients need no cookie.
#
#   pulse-virtual-device.sh start DIR    start a server with its state in DIR (ctest fixture)
#   pulse-virtual-device.sh stop DIR     stop the server started in DIR
#   pulse-virtual-device.sh env DIR      print PULSE_SERVER for native clients (paplay, parecord)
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
PIDFILE=$DIR/pulse.pid

server_pid() {
    local pid
    pid=$(cat "$PIDFILE" 2>/dev/null) || return 1
    [ -n "$pid" ] && [ -e "/proc/$pid" ] && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = pulseaudio ] &&
        echo "$pid"
}

client_env() {
    export PULSE_SERVER=unix:$SOCKET
    export PULSE_COOKIE=$DIR/cookie
}

cmd_start() {
    command -v pulseaudio >/dev/null || die "pulseaudio is not installed: run scripts/deps.sh"
    command -v pactl >/dev/null || die "pactl is not installed: run scripts/deps.sh"
    if pid=$(server_pid); then kill "$pid"; sleep 0.5; fi
    mkdir -p "$SOCKET_DIR" "$DIR/state" "$DIR/home"
    chmod 700 "$SOCKET_DIR"
    rm -f "$SOCKET"
    cat >"$DIR/server.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$SOCKET
load-module module-null-sink sink_name=insink rate=48000 channels=2
load-module module-null-sink sink_name=outsink rate=48000 channels=2
set-default-sink outsink
set-default-source insink.monitor
PA
    # The server is a child of no test: setsid keeps it alive after this script returns.
    HOME=$DIR/home PULSE_STATE_PATH=$DIR/state PULSE_RUNTIME_PATH=$DIR/state \
        setsid pulseaudio -n -F "$DIR/server.pa" --daemonize=no --exit-idle-time=-1 \
        --disallow-exit --use-pid-file=no --disable-shm=yes --log-target=stderr \
        </dev/null >"$DIR/pulse.log" 2>&1 &
    echo $! >"$PIDFILE"
    client_env
    local i
    for i in $(seq 100); do
        if pactl info >/dev/null 2>&1; then break; fi
        server_pid >/dev/null || { cat "$DIR/pulse.log" >&2; die "pulseaudio exited"; }
        sleep 0.1
    done
    pactl list short sinks 2>/dev/null | grep -q outsink ||
        { cat "$DIR/pulse.log" >&2; die "no server with the null sinks at $SOCKET"; }
    echo "pulse-virtual-device: up, pid $(cat "$PIDFILE"), socket $SOCKET" >&2
}

cmd_stop() {
    local pid
    if pid=$(server_pid); then
        kill "$pid"
        for _ in $(seq 50); do [ -e "/proc/$pid" ] || break; sleep 0.1; done
        [ -e "/proc/$pid" ] && kill -9 "$pid"
    fi
    rm -f "$PIDFILE" "$SOCKET"
    echo "pulse-virtual-device: down" >&2
}

case "$CMD" in
    start) cmd_start ;;
    stop) cmd_stop ;;
    env) client_env; echo "export PULSE_SERVER=$PULSE_SERVER PULSE_COOKIE=$PULSE_COOKIE" ;;
    *) die "unknown command $CMD" ;;
esac
