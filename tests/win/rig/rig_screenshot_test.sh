#!/usr/bin/env bash
# A window of a Windows program, shown on the rig's Xvfb display, is seen in a
# screenshot of the display (ImageMagick's import), with the colour it painted.
# Runs inside `wine-rig exec --x11` (DISPLAY and QV_WINE_RUN are set). $1: rig_show.exe
set -u
exe=$1
dir=$(mktemp -d "${TMPDIR:-/tmp}/qv-rig-shot.XXXXXX")
trap 'rm -rf "$dir"' EXIT
"$QV_WINE_RUN" --x11 --timeout=60 "$exe" "Z:$dir/stop" >"$dir/out.txt" 2>&1 &
pid=$!
for _ in $(seq 200); do
  grep -q ready "$dir/out.txt" 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q ready "$dir/out.txt"; then
  echo "FAIL: rig_show did not get ready"; cat "$dir/out.txt"; touch "$dir/stop"; wait "$pid"; exit 1
fi
sleep 0.5 # let the X server show what the program painted
import -window root "$dir/shot.png" || { echo "FAIL: import"; touch "$dir/stop"; exit 1; }
touch "$dir/stop"
wait "$pid"
rc=$?
fails=0
for probe in "10,10" "100,50" "199,99"; do
  got=$(convert "$dir/shot.png" -format "%[hex:p{$probe}]" info:)
  case "$got" in
    129ACD*) echo "ok   pixel $probe = $got" ;;
    *) echo "FAIL pixel $probe = $got, expected 129ACD"; fails=$((fails + 1)) ;;
  esac
done
got=$(convert "$dir/shot.png" -format "%[hex:p{300,300}]" info:)
case "$got" in
  129ACD*) echo "FAIL pixel 300,300 = $got, outside the window"; fails=$((fails + 1)) ;;
  *) echo "ok   pixel 300,300 = $got (outside the window)" ;;
esac
[ "$rc" -eq 0 ] || { echo "FAIL: rig_show exited with $rc"; fails=$((fails + 1)); }
exit $((fails > 0))
