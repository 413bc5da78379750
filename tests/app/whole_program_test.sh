#!/usr/bin/env bash
# The real program under Xvfb with the trace backend, once without and once under a window
# manager (openbox): its window is cut to the picture's outline (a pixel outside the outline
# shows the green root window behind it), the device window stays hidden, a real X key event
# strikes a drum that reaches the trace file, and the power button ends the program.
# Usage: whole_program_test.sh PROGRAM CONFIG_INI
set -euo pipefail
program=$1
config=$2
source "$(dirname "$0")/../support/x_session.sh"
XS_TITLE=frmmain

green="srgb(0,255,0)"

scenarios() {
  local wm=$1
  # The program reads no command line: an option that Qt would take (here one that would keep
  # the window off the X display) changes nothing.
  app_start "$program" "$config" -platform offscreen
  app_window
  [ "$WIDTH" -eq 931 ] && [ "$HEIGHT" -eq 614 ] || fail "$wm: window is ${WIDTH}x${HEIGHT}, not 931x614"
  if xdotool search --onlyvisible --name '^frmdevice$' >/dev/null 2>&1; then
    fail "$wm: the device window is shown"
  fi

  # The picture's top-left pixel lies outside the outline; the bass drum (under its pad) inside.
  shaped() {
    screenshot && [ "$(pixel "$X" "$Y")" = "$green" ] &&
      [ "$(pixel $((X + 340)) $((Y + 420)))" != "$green" ]
  }
  wait_for shaped || fail "$wm: window not shaped: outside pixel $(pixel "$X" "$Y"), inside $(pixel $((X + 340)) $((Y + 420)))"

  # Z strikes the bass drum, note 36 (0x24), on the drum channel: note on 0x99, note off 0x89.
  xdotool mousemove $((X + 700)) $((Y + 560))
  xdotool windowfocus --sync "$WID" || true
  xdotool key --delay 50 z
  struck() { trace_has 'short 007F2499' && trace_has 'short 007F2489'; }
  wait_for struck || fail "$wm: the key did not reach the trace: $(cat "$XS_TRACE" 2>/dev/null)"

  # The power button ends the program.
  xdotool mousemove $((X + 889)) $((Y + 332)) click 1
  app_stop_wait
}

for wm in "" openbox; do
  x_session_start $wm
  root_colour '#00FF00'
  scenarios "${wm:-no window manager}"
  x_session_stop
done
echo "PASS"
