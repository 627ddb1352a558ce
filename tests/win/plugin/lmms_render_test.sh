#!/usr/bin/env bash
# lmms_render_test.sh WORKDIR PLUGIN...
# Renders a low tone (key 21, 55 Hz) and a high tone (key 81, 1760 Hz) from a sine
# oscillator in LMMS, a third-party VST 2 host that runs Windows plug-ins under Wine,
# once dry and once through each plug-in file, and checks that the plug-in cuts the low
# tone and passes the high one. LMMS missing is a failure, not a skip.
set -euo pipefail

work=$1
shift
mkdir -p "$work"

fail() { echo "lmms_render_test: FAIL: $*" >&2; exit 1; }

command -v lmms >/dev/null || fail "lmms is not installed (bash scripts/deps.sh lmms)"
ls /usr/lib/*/lmms/RemoteVstPlugin >/dev/null 2>&1 ||
  fail "LMMS has no VST server (lmms-vst-server:i386; bash scripts/deps.sh lmms)"
command -v xvfb-run >/dev/null || fail "xvfb-run is not installed"
command -v sox >/dev/null || fail "sox is not installed"

project() { # key plugin-or-none file
  local chain='<fxchain numofeffects="0" enabled="0"/>'
  if [ "$2" != none ]; then
    chain="<fxchain numofeffects=\"1\" enabled=\"1\"><effect name=\"vsteffect\" on=\"1\" wet=\"1\" autoquit=\"0\" gate=\"0\"><key><attribute name=\"file\" value=\"$2\"/></key></effect></fxchain>"
  fi
  cat > "$3" <<EOP
<?xml version="1.0"?>
<!DOCTYPE lmms-project>
<lmms-project version="1.0" creator="LMMS" creatorversion="1.2.2" type="song">
  <head timesig_numerator="4" mastervol="100" timesig_denominator="4" bpm="120" masterpitch="0"/>
  <song>
    <trackcontainer type="song">
      <track muted="0" type="0" name="tone" solo="0">
        <instrumenttrack pan="0" fxch="0" usemasterpitch="1" pitchrange="1" pitch="0" basenote="57" vol="100">
          <instrument name="tripleoscillator">
            <tripleoscillator coarse0="0" coarse1="0" coarse2="0" finel0="0" finer0="0" finel1="0" finer1="0" finel2="0" finer2="0" pan0="0" pan1="0" pan2="0" vol0="50" vol1="0" vol2="0" wavetype0="0" wavetype1="0" wavetype2="0" modalgo1="2" modalgo2="2" modalgo3="2" phoffset0="0" phoffset1="0" phoffset2="0" stphdetun0="0" stphdetun1="0" stphdetun2="0" userwavefile0="" userwavefile1="" userwavefile2=""/>
          </instrument>
          $chain
        </instrumenttrack>
        <pattern steps="16" muted="0" type="1" name="tone" pos="0">
          <note pan="0" key="$1" vol="100" pos="0" len="192"/>
        </pattern>
      </track>
    </trackcontainer>
    <fxmixer><fxchannel num="0" muted="0" volume="1" name="Master" soloed="0"><fxchain numofeffects="0" enabled="0"/></fxchannel></fxmixer>
  </song>
</lmms-project>
EOP
}

# RMS of the steady part of the note (the oscillator has settled, the release not begun).
rms() {
  sox "$1" -n trim 0.3 1.2 stat 2>&1 | awk '/^RMS +amplitude:/ { print $3 }'
}

# On a loaded machine LMMS now and then aborts as it quits, one of its threads still
# running ("QThread: Destroyed while thread is still running"), with or without a plug-in:
# that one failure gets a second try.
render() { # key plugin-or-none name -> prints the RMS
  local mmp="$work/$3.mmp" wav="$work/$3.wav" try
  project "$1" "$2" "$mmp"
  for try in 1 2; do
    rm -f "$wav"
    timeout 180 xvfb-run -a lmms --allowroot render "$mmp" -o "$wav" -f wav >"$work/$3.log" 2>&1 && break
    [ "$try" = 1 ] && grep -q 'QThread: Destroyed while thread is still running' "$work/$3.log" && continue
    cat "$work/$3.log" >&2
    fail "LMMS did not render $3"
  done
  [ -s "$wav" ] || { cat "$work/$3.log" >&2; fail "LMMS wrote no audio for $3"; }
  rms "$wav"
}

dry_low=$(render 21 none dry-low)
dry_high=$(render 81 none dry-high)
echo "dry: low tone RMS $dry_low, high tone RMS $dry_high"
awk -v l="$dry_low" -v h="$dry_high" 'BEGIN { exit !(l > 0.05 && h > 0.05) }' ||
  fail "the dry tones are silent"

status=0
for plugin in "$@"; do
  name=$(basename "$plugin")
  low=$(render 21 "$plugin" "$name-low")
  high=$(render 81 "$plugin" "$name-high")
  gains=$(awk -v l="$low" -v h="$high" -v dl="$dry_low" -v dh="$dry_high" \
    'BEGIN { printf "%.4f %.4f", l / dl, h / dh }')
  read -r low_gain high_gain <<<"$gains"
  echo "$name: low tone (55 Hz) gain $low_gain, high tone (1760 Hz) gain $high_gain"
  if awk -v g="$low_gain" 'BEGIN { exit !(g < 0.05) }'; then :; else
    echo "lmms_render_test: FAIL: $name does not cut the low tone" >&2; status=1
  fi
  if awk -v g="$high_gain" 'BEGIN { exit !(g > 0.9 && g < 1.1) }'; then :; else
    echo "lmms_render_test: FAIL: $name does not pass the high tone" >&2; status=1
  fi
done
exit $status
