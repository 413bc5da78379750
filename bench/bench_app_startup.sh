#!/usr/bin/env bash
# Start-up of the real program to its shown window, under Xvfb, RUNS times (default 5).
# The MIDI backend is DRUMKIT_MIDI_BACKEND (default fluidsynth, rendering to a WAV file so that
# no sound server is needed). Prints each run and the median in milliseconds.
# Usage: bench/bench_app_startup.sh BUILD_DIR [RUNS]
set -euo pipefail
build=$1
runs=${2:-5}
program="$build/app/pelloquin"
[ -x "$program" ] || { echo "no program at $program" >&2; exit 2; }

tmp=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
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
export QT_QPA_PLATFORM=xcb
export DRUMKIT_MIDI_BACKEND=${DRUMKIT_MIDI_BACKEND:-fluidsynth}
if [ "$DRUMKIT_MIDI_BACKEND" = fluidsynth ] && [ -z "${DRUMKIT_AUDIO_DRIVER:-}" ]; then
  export DRUMKIT_AUDIO_FILE=${DRUMKIT_AUDIO_FILE:-$tmp/out.wav}
fi
export DRUMKIT_MIDI_TRACE=$tmp/trace.txt

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
times=()
for run in $(seq "$runs"); do
  start=$(now_ms)
  "$tmp/app/pelloquin" >"$tmp/app.log" 2>&1 &
  app_pid=$!
  shown=""
  for _ in $(seq 2000); do
    if xdotool search --onlyvisible --name '^frmmain$' >/dev/null 2>&1; then shown=$(now_ms); break; fi
    kill -0 "$app_pid" 2>/dev/null || { cat "$tmp/app.log" >&2; exit 1; }
  done
  [ -n "$shown" ] || { echo "run $run: no window" >&2; exit 1; }
  kill "$app_pid"; wait "$app_pid" 2>/dev/null || true
  app_pid=""
  times+=($((shown - start)))
  echo "run $run: $((shown - start)) ms"
done
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p")
echo "start-up to shown window ($DRUMKIT_MIDI_BACKEND): median $median ms over $runs runs"
