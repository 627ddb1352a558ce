#!/usr/bin/env bash
# scripts/wine-run hands back the Windows program's exit code, and kills a
# program that outlives its timeout with code 124.
# Runs inside `wine-rig exec` (QV_WINE_RUN is set). $1: rig_exit.exe
set -u
exe=$1
fails=0
check() { # expected-code wine-run-args...
  local want=$1 got
  shift
  "$QV_WINE_RUN" "$@" >/dev/null 2>&1
  got=$?
  if [ "$got" -eq "$want" ]; then
    echo "ok   wine-run $* -> $got"
  else
    echo "FAIL wine-run $* -> $got, expected $want"
    fails=$((fails + 1))
  fi
}
check 0 "$exe" 0
check 1 "$exe" 1
check 7 "$exe" 7
check 42 "$exe" 42 200
check 124 --timeout=2 "$exe" 3 20000
check 53 "$(dirname "$exe")/no-such-program.exe"
exit $((fails > 0))
