#!/usr/bin/env bash
# The real program under Xvfb with the trace backend, once without and once under a window
# manager (openbox): its window carries the program's title and class and is cut to the
# picture's outline (a pixel outside the outline shows the green root window behind it), the
# device window stays hidden, real X key events strike drums that reach the trace file, a held
# key strikes once on a busy machine, a key held while another window takes the focus is
# released, a drag of the picture moves the window only while the button is held, the kit list
# drops at its own width, help reaches the desktop opener, and the power button ends the program
# at once.
# Usage: whole_program_test.sh PROGRAM CONFIG_INI
set -euo pipefail
program=$1
config=$2
source "$(dirname "$0")/../support/x_session.sh"

green="srgb(0,255,0)"
# Notes of the shipped map, as the trace writes them: Z strikes the bass drum (36, 0x24), G the
# crash cymbal (49, 0x31), on the drum channel with the slider at the top (velocity 127).
z_on=007F2499 z_off=007F2489 g_on=007F3199 g_off=007F3189

# Stands in for the desktop opener: notes what it was asked to open.
mkdir -p "$XS_TMP/bin"
cat >"$XS_TMP/bin/xdg-open" <<OPENER
#!/bin/sh
echo "\$*" >>"$XS_TMP/opened"
OPENER
chmod +x "$XS_TMP/bin/xdg-open"
export PATH="$XS_TMP/bin:$PATH"

# A window of another program, to take the focus.
other_window() {
  xmessage -name other -geometry 200x60+0+0 other >/dev/null 2>&1 &
  xs_pids+=($!)
  wait_for xdotool search --onlyvisible --name '^other$' || fail "no other window"
  OTHER=$(xdotool search --onlyvisible --name '^other$' | head -n1)
}

focus() { # window
  if [ -n "$wm" ]; then
    xdotool windowactivate --sync "$1" 2>/dev/null
  else
    xdotool windowfocus --sync "$1"
  fi
}

# Drags with button 1 from the window's point (x, y) by (dx, dy), in steps.
drag() { # x y dx dy
  local i
  xdotool mousemove $((X + $1)) $((Y + $2)) mousedown 1
  for i in 1 2 3 4 5 6 7 8 9 10; do
    sleep 0.05
    xdotool mousemove $((X + $1 + $3 * i / 10)) $((Y + $2 + $4 * i / 10))
  done
  sleep 0.2
  xdotool mouseup 1
}

scenarios() {
  local name=${wm:-no window manager}
  # The program reads no command line: an option that Qt would take (here one that would keep
  # the window off the X display) changes nothing.
  app_start "$program" "$config" -platform offscreen
  cp "$(dirname "$config")/help.html" "$XS_TMP/app/data/help.html"
  app_window
  [ "$WIDTH" -eq 931 ] && [ "$HEIGHT" -eq 614 ] || fail "$name: window is ${WIDTH}x${HEIGHT}, not 931x614"
  if xdotool search --onlyvisible --name '^frmdevice$' >/dev/null 2>&1; then
    fail "$name: the device window is shown"
  fi
  # Window lists name it by the application's title and the program's own class.
  local class
  class=$(xprop -id "$WID" WM_CLASS)
  [ "$class" = 'WM_CLASS(STRING) = "pelloquin", "Pelloquin"' ] || fail "$name: $class"

  # The picture's top-left pixel lies outside the outline; the bass drum (under its pad) inside.
  shaped() {
    screenshot && [ "$(pixel "$X" "$Y")" = "$green" ] &&
      [ "$(pixel $((X + 340)) $((Y + 420)))" != "$green" ]
  }
  wait_for shaped || fail "$name: window not shaped: outside pixel $(pixel "$X" "$Y"), inside $(pixel $((X + 340)) $((Y + 420)))"

  # Z strikes the bass drum: note on, then note off.
  xdotool mousemove $((X + 760)) $((Y + 405))
  focus "$WID" || true
  xdotool key --delay 50 z
  struck() { trace_count_is $z_on 1 && trace_count_is $z_off 1; }
  wait_for struck || fail "$name: the key did not reach the trace: $(cat "$XS_TRACE" 2>/dev/null)"

  # A key held for a second while the machine is busy repeats with presses alone: one strike.
  local busy=() i
  for i in 1 2 3 4 5 6; do
    sh -c "while :; do :; done" &
    busy+=($!)
    xs_pids+=($!)
  done
  xdotool keydown z
  sleep 1
  xdotool keyup z
  kill "${busy[@]}"
  wait_for bash -c "[ \$(grep -c ' $z_off\$' '$XS_TRACE') -ge 2 ]" || fail "$name: Z was not released"
  sleep 0.2
  trace_count_is $z_on 2 && trace_count_is $z_off 2 ||
    fail "$name: a key held for a second struck $(($(trace_count $z_on) - 1)) times"

  # G held while another window takes the focus: released at once, so that the next press
  # strikes again.
  other_window
  focus "$WID"
  xdotool keydown g
  wait_for trace_has $g_on || fail "$name: G did not strike"
  focus "$OTHER"
  wait_for trace_has $g_off || fail "$name: the key held at the focus loss was not released"
  xdotool keyup g
  focus "$WID"
  xdotool key g
  wait_for trace_count_is $g_on 2 ||
    fail "$name: G did not strike again after the focus came back"

  # A drag of the picture moves the window while the button is held, and only then; the next
  # click strikes at once.
  local x0=$X y0=$Y
  drag 760 405 -60 -40
  sleep 0.3
  window_geometry
  # It follows the mouse from where the move began, the first step or so of the drag later.
  [ $((x0 - X)) -ge 45 ] && [ $((x0 - X)) -le 60 ] && [ $((y0 - Y)) -ge 30 ] && [ $((y0 - Y)) -le 40 ] ||
    fail "$name: the drag moved the window from $x0,$y0 to $X,$Y"
  for i in 1 2 3 4 5; do
    xdotool mousemove $((X + 700 + 20 * i)) $((Y + 405))
    sleep 0.05
  done
  sleep 0.3
  local x1=$X y1=$Y
  window_geometry
  [ "$X" -eq "$x1" ] && [ "$Y" -eq "$y1" ] || fail "$name: the window follows the mouse with no button held"
  xdotool mousemove $((X + 344)) $((Y + 420)) click 1
  wait_for trace_count_is $z_on 3 ||
    fail "$name: the first click after the drag struck nothing"

  # The kit list drops at the control's own width (161 pixels), under the control.
  xdotool mousemove $((X + 790)) $((Y + 474)) click 1
  dropped() {
    local w
    for w in $(xdotool search --onlyvisible --class Pelloquin); do
      [ "$w" = "$WID" ] && continue
      eval "$(xdotool getwindowgeometry --shell "$w" | sed 's/^/L_/')"
      echo "$L_X $L_WIDTH"
      return 0
    done
    return 1
  }
  wait_for dropped || fail "$name: the kit list did not drop down"
  read -r list_x list_width < <(dropped)
  [ "$list_x" -eq $((X + 712)) ] && [ "$list_width" -eq 161 ] ||
    fail "$name: the kit list dropped at x $list_x, $list_width wide"
  xdotool mousemove $((X + 760)) $((Y + 405)) click 1 # closes it
  wait_for bash -c "! xdotool search --onlyvisible --class Pelloquin | grep -vx $WID" ||
    fail "$name: the kit list stayed open"

  # Help hands the help page's address to the desktop opener.
  rm -f "$XS_TMP/opened"
  xdotool mousemove $((X + 673)) $((Y + 332)) click 1
  wait_for grep -qx "file://$XS_TMP/app/data/help.html" "$XS_TMP/opened" ||
    fail "$name: the opener was not asked for the help page: $(cat "$XS_TMP/opened" 2>/dev/null)"

  # The power button ends the program within 0.3 s of its release (more in a sanitizer's
  # build), silent, with status 0.
  xdotool mousemove $((X + 889)) $((Y + 332)) mousedown 1
  app_stop_timed xdotool mouseup 1
  [ "$STOP_MS" -le "${XS_STOP_LIMIT_MS:-300}" ] ||
    fail "$name: the program took $STOP_MS ms to end after the power button"
  echo "$name: ended $STOP_MS ms after the power button's release"
  [ "$(tail -n1 "$XS_TRACE" | cut -d' ' -f2)" = close ] || fail "$name: output not closed last"
  [ "$(grep -c 'short ......9.$' "$XS_TRACE")" -eq "$(grep -c 'short ......8.$' "$XS_TRACE")" ] ||
    fail "$name: a note was left on: $(cat "$XS_TRACE")"
}

for wm in "" openbox; do
  x_session_start $wm
  root_colour '#00FF00'
  scenarios
  x_session_stop
done
echo "PASS"
