#!/usr/bin/env bash
# The real program under Xvfb with the trace backend: its window is cut to the picture's outline
# (a pixel outside the outline shows the green root window behind it), the device window stays
# hidden, a real X key event strikes a drum that reaches the trace file, and the power button ends
# the program.
# Usage: whole_program_test.sh PROGRAM CONFIG_INI
set -euo pipefail
program=$1
config=$2

tmp=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Waits up to about 10 s for a command to succeed.
wait_for() {
  for _ in $(seq 100); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

# The program beside its own settings file, so that the build's copy is left alone.
mkdir -p "$tmp/app/data"
cp "$program" "$tmp/app/pelloquin"
cp "$config" "$tmp/app/data/config.ini"

exec 3>"$tmp/displayfd"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
wait_for test -s "$tmp/displayfd" || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
export DISPLAY=":$(head -n1 "$tmp/displayfd")"

green="srgb(0,255,0)"
convert -size 32x32 xc:'#00FF00' "$tmp/green.png"
# display sets the root background and exits with 1 when it has no window to keep open.
display -window root "$tmp/green.png" || true

export QT_QPA_PLATFORM=xcb
export DRUMKIT_MIDI_BACKEND=trace
export DRUMKIT_MIDI_TRACE="$tmp/trace.txt"
# The program reads no command line: an option that Qt would take (here one that would keep the
# window off the X display) changes nothing.
"$tmp/app/pelloquin" -platform offscreen >"$tmp/app.log" 2>&1 &
app_pid=$!

wait_for xdotool search --onlyvisible --name '^frmmain$' || fail "no window shown: $(cat "$tmp/app.log")"
wid=$(xdotool search --onlyvisible --name '^frmmain$' | head -n1)
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$WIDTH" -eq 931 ] && [ "$HEIGHT" -eq 614 ] || fail "window is ${WIDTH}x${HEIGHT}, not 931x614"
if xdotool search --onlyvisible --name '^frmdevice$' >/dev/null 2>&1; then
  fail "the device window is shown"
fi

pixel() { convert "$tmp/shot.png" -format "%[pixel:p{$1,$2}]" info:; }
# The picture's top-left pixel lies outside the outline; the bass drum (under its pad) inside.
shaped() {
  import -window root "$tmp/shot.png" &&
    [ "$(pixel "$X" "$Y")" = "$green" ] && [ "$(pixel $((X + 340)) $((Y + 420)))" != "$green" ]
}
wait_for shaped || fail "window not shaped: outside pixel $(pixel "$X" "$Y"), inside $(pixel $((X + 340)) $((Y + 420)))"

# Z strikes the bass drum, note 36 (0x24), on the drum channel: note on 0x99, note off 0x89.
xdotool mousemove $((X + 700)) $((Y + 560))
xdotool windowfocus --sync "$wid" || true
xdotool key --delay 50 z
struck() { grep -q ' short 007F2499$' "$tmp/trace.txt" && grep -q ' short 007F2489$' "$tmp/trace.txt"; }
wait_for struck || fail "the key did not reach the trace: $(cat "$tmp/trace.txt" 2>/dev/null)"

# The power button ends the program.
xdotool mousemove $((X + 889)) $((Y + 332)) click 1
wait_for bash -c "! kill -0 $app_pid" || fail "the power button did not end the program"
wait "$app_pid" || fail "the program ended with status $?: $(cat "$tmp/app.log")"
app_pid=""
echo "PASS"
