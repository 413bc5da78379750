#!/usr/bin/env bash
# Start-up of the real program to its shown window, and shut-down from the power button's
# release to the program's end, under Xvfb (with openbox when DRUMKIT_BENCH_WM=openbox), RUNS
# times (default 5).
# The MIDI backend is DRUMKIT_MIDI_BACKEND (default fluidsynth, rendering to a WAV file so that
# no sound server is needed). Prints each run and the medians in milliseconds.
# Usage: bench/bench_app_startup.sh BUILD_DIR [RUNS]
set -euo pipefail
build=$1
runs=${2:-5}
program="$build/app/pelloquin"
[ -x "$program" ] || { echo "no program at $program" >&2; exit 2; }

tmp=$(mktemp -d)
xvfb_pid=""
wm_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

mkdir -p "$tmp/app/data"
cp "$program" "$tmp/app/pelloquin"
cp "$(dirname "$0")/../data/config.ini" "$tmp/app/data/config.ini"

exec 3>"$tmp/displayfd"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$tmp/displayfd" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$tmp/displayfd")"
if [ "${DRUMKIT_BENCH_WM:-}" = openbox ]; then
  mkdir -p "$tmp/xdg"
  XDG_CONFIG_HOME="$tmp/xdg" openbox --sm-disable >/dev/null 2>&1 &
  wm_pid=$!
  for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q '#' && break; sleep 0.05; done
fi
export QT_QPA_PLATFORM=xcb
export DRUMKIT_MIDI_BACKEND=${DRUMKIT_MIDI_BACKEND:-fluidsynth}
if [ "$DRUMKIT_MIDI_BACKEND" = fluidsynth ] && [ -z "${DRUMKIT_AUDIO_DRIVER:-}" ]; then
  export DRUMKIT_AUDIO_FILE=${DRUMKIT_AUDIO_FILE:-$tmp/out.wav}
fi
export DRUMKIT_MIDI_TRACE=$tmp/trace.txt

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
times=()
stops=()
for run in $(seq "$runs"); do
  start=$(now_ms)
  "$tmp/app/pelloquin" >"$tmp/app.log" 2>&1 &
  app_pid=$!
  shown=""
  for _ in $(seq 2000); do
    if xdotool search --onlyvisible --name '^Pelloquin$' >/dev/null 2>&1; then shown=$(now_ms); break; fi
    kill -0 "$app_pid" 2>/dev/null || { cat "$tmp/app.log" >&2; exit 1; }
  done
  [ -n "$shown" ] || { echo "run $run: no window" >&2; exit 1; }
  # The power button, 881, 324, 16 x 16 in the window; the click counts from its release.
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$(xdotool search --onlyvisible --name '^Pelloquin$' | head -n1)")"
  xdotool mousemove $((X + 889)) $((Y + 332)) mousedown 1
  sleep 0.1
  xdotool mouseup 1
  released=$(now_ms)
  wait "$app_pid" || { echo "run $run: exit status $?" >&2; exit 1; }
  ended=$(now_ms)
  app_pid=""
  times+=($((shown - start)))
  stops+=($((ended - released)))
  echo "run $run: shown after $((shown - start)) ms, ended $((ended - released)) ms after the power button"
done
median() { printf '%s\n' "$@" | sort -n | sed -n "$(( ($# + 1) / 2 ))p"; }
echo "start-up to shown window ($DRUMKIT_MIDI_BACKEND): median $(median "${times[@]}") ms over $runs runs"
echo "power button's release to the program's end: median $(median "${stops[@]}") ms"
