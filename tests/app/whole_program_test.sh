#!/usr/bin/env bash
# The real program under Xvfb with the trace backend, once without and once under a window
# manager (openbox): its window carries the program's title and class and is cut to the
# picture's outline (a pixel outside the outline shows the green root window behind it), the
# device window stays hidden, real X key events strike drums that reach the trace file, a held
# key strikes once on a busy machine, a key held while another window takes the focus is
# released, a drag of the picture moves the window only while the button is held, the kit list
# drops at its own width, help reaches the desktop opener, and the power button ends the program
# at once. Then, under the window manager, songs as a new user plays them: open through the real
# dialog, Play (the time display counts, the drum labels light), mute and solo, Stop (the time
# display at 0 at once), Play from the start, open another song while one plays, and the power
# button while it plays; after Stop, the open and the power button nothing is left sounding in
# the trace. And through FluidSynth into a WAV file: a played song is heard, mute takes its drums
# away, Stop silences it.
# Usage: whole_program_test.sh PROGRAM CONFIG_INI TOOL (tests/app/whole_program_tool.cpp)
set -euo pipefail
program=$1
config=$2
tool=$3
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

# ---- Songs ----

# The trace's line count, to look at what came after it.
mark() { wc -l <"$XS_TRACE"; }
# The trace's lines after line $1.
since() { tail -n +$(($1 + 1)) "$XS_TRACE"; }
# Nothing sounds at the end of the trace (every note-on answered by its note-off or a reset).
silent() {
  local left
  left=$("$tool" sounding "$XS_TRACE") || fail "$1: left sounding: $left"
}
# Waits until the trace has not grown for half a second: nothing plays any more.
trace_quiet() {
  local before
  before=$(mark)
  sleep 0.5
  [ "$(mark)" -eq "$before" ]
}
# Note-ons (velocity above 0) of the drum channel, and of the other channels, in lines on stdin.
drum_ons() { grep -cE ' short 00([1-7][0-9A-F]|0[1-9A-F])[0-9A-F]{2}99$' || true; }
other_ons() { grep -cE ' short 00([1-7][0-9A-F]|0[1-9A-F])[0-9A-F]{2}9[0-8A-F]$' || true; }

click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; }
open_button() { click 855 426; }
# The Play glyph is green while Play is enabled, grey while disabled.
play_enabled() {
  screenshot
  [ "$(convert "$XS_TMP/shot.png" -crop "12x12+$((X + 865))+$((Y + 420))" +repage \
    -fx "g-r>0.3?1:0" -format "%[fx:int(mean*144+0.5)]" info:)" -gt 0 ]
}
play_disabled() { ! play_enabled; }
# Presses Play once it is enabled; it must turn disabled. A click that a busy X server or
# window manager swallowed is reported and given once more, as a user would.
play_button() {
  wait_for play_enabled || fail "Play is not enabled"
  click 871 426
  XS_TIMEOUT=3 wait_for play_disabled && return 0
  echo "the Play click did not take; clicking again" >&2
  click 871 426
  wait_for play_disabled || fail "Play stays enabled after two clicks"
}
stop_button() { click 887 426; }

# Opens FILE through the open dialog as a user does: type its name, press Enter.
open_song() {
  local title='打开您想播放的MIDI文件'
  open_button
  wait_for xdotool search --onlyvisible --name "^$title\$" || fail "no open dialog: $(cat "$XS_LOG")"
  local dialog
  dialog=$(xdotool search --onlyvisible --name "^$title\$" | head -n1)
  xdotool windowactivate --sync "$dialog" 2>/dev/null || xdotool windowfocus --sync "$dialog"
  sleep 0.3
  xdotool type --delay 10 "$1"
  # The first Enter may only take the name's completion from its list.
  local i
  for i in 1 2 3; do
    xdotool key Return
    XS_TIMEOUT=2 wait_for bash -c "! xdotool search --onlyvisible --name '^$title\$'" && break
    [ "$i" -eq 3 ] && fail "the open dialog stayed"
  done
  # A click before the main window is active again can be lost, as it can be for a user.
  wait_for bash -c "[ \"\$(xdotool getactivewindow)\" = $WID ]" || fail "the main window is not active after the open"
}

crop() { convert "$XS_TMP/shot.png" -crop "$1" +repage "$XS_TMP/$2.png"; }
same_picture() { [ "$(compare -metric AE "$XS_TMP/$1.png" "$XS_TMP/$2.png" null: 2>&1)" = "0" ]; }
# The time display's picture now, as $1.png.
time_shot() { screenshot && crop "73x17+$((X + 776))+$((Y + 345))" "$1"; }
# Red (lit) pixels among the drum labels of the bass drum, the snare and the hi-hat.
lit_labels() {
  screenshot
  local red
  red=$(convert "$XS_TMP/shot.png" -crop "240x140+$((X + 120))+$((Y + 218))" +repage \
    -fill black +opaque "srgb(255,0,0)" -format "%[fx:int(mean*w*h+0.5)]" info:)
  [ "$red" -gt 0 ]
}
counts() {
  time_shot t1
  sleep 0.4
  time_shot t2
  ! same_picture t1 t2
}

songs() {
  local songs=$XS_TMP/songs
  mkdir -p "$songs"
  "$tool" songs "$songs"
  app_start "$program" "$config"
  app_window
  xdotool windowactivate --sync "$WID" 2>/dev/null || true
  time_shot zero

  open_song "$songs/drums.mid"
  local m
  m=$(mark)
  play_button
  wait_for bash -c "tail -n +$((m + 1)) '$XS_TRACE' | grep -qE ' short 00[0-9A-F]{4}99$'" ||
    fail "Play sent no drums: $(since "$m" | head) $(cat "$XS_LOG")"
  wait_for counts || fail "the time display does not count"
  wait_for lit_labels || fail "no drum label lit while the song plays"

  # Mute: no drums go out; solo: only the drums.
  click 680 444
  sleep 0.3
  m=$(mark)
  sleep 1.2
  [ "$(since "$m" | drum_ons)" -eq 0 ] || fail "drums went out while muted"
  [ "$(since "$m" | other_ons)" -gt 0 ] || fail "nothing but the drums was muted"
  click 736 444
  sleep 0.3
  m=$(mark)
  sleep 1.2
  [ "$(since "$m" | other_ons)" -eq 0 ] || fail "other channels went out under solo"
  [ "$(since "$m" | drum_ons)" -gt 0 ] || fail "no drums under solo"
  click 736 444

  stop_button
  sleep 0.2
  time_shot stopped
  same_picture zero stopped || fail "the time display is not at 0 after Stop"
  wait_for trace_quiet || fail "the song goes on after Stop"
  silent "Stop"

  # Play again: from the start, the bass drum and hi-hat of tick 0 first.
  m=$(mark)
  play_button
  wait_for bash -c "tail -n +$((m + 1)) '$XS_TRACE' | grep -qE ' short 00[0-9A-F]{4}9[0-9A-F]$'" ||
    fail "the second Play sent nothing"
  sleep 0.3
  local first
  first=$(since "$m" | grep -E ' short 00([1-7][0-9A-F]|0[1-9A-F])[0-9A-F]{2}99$' | head -n1)
  case "$first" in
    *" short 00"??2499 | *" short 00"??2A99) ;;
    *) fail "the second Play did not start at the song's start: $first" ;;
  esac

  # Another song while this one plays: the old one stops and is silenced.
  sleep 0.8
  open_song "$songs/SONG16.MID"
  wait_for trace_quiet || fail "a song goes on after the open"
  silent "open while playing"

  # Play the new song and end the program with the power button while it plays.
  m=$(mark)
  play_button
  wait_for bash -c "[ \$(tail -n +$((m + 1)) '$XS_TRACE' | grep -cE ' short 00[0-9A-F]{4}9[0-9A-F]$') -gt 40 ]" ||
    fail "the 16-track song does not play: $(since "$m" | head)"
  click 889 332
  app_stop_wait
  silent "power button"
}

# ---- Heard through FluidSynth ----

# Loudness (RMS amplitude, 0 to 1) of the rendered sound in each quarter second, one a line.
loudness() {
  local wav=$1 length t
  length=$(soxi -D "$wav")
  t=0
  while [ "$(echo "$t + 0.25 <= $length" | bc)" = 1 ]; do
    sox "$wav" -n trim "$t" 0.25 stat 2>&1 | sed -n 's/^RMS *amplitude: *//p'
    t=$(echo "$t + 0.25" | bc)
  done
}

# The beat alone rendered into a WAV file at the pace of the clock: heard while it plays, gone
# while muted, back when unmuted, gone after Stop.
heard() {
  local sf=/usr/share/sounds/sf2/default-GM.sf2 wav=$XS_TMP/heard.wav
  if [ ! -r "$sf" ]; then
    echo "no sound font at $sf: the sound check is left out"
    return 0
  fi
  local songs=$XS_TMP/songs
  mkdir -p "$songs"
  "$tool" songs "$songs"
  XS_BACKEND=fluidsynth DRUMKIT_AUDIO_FILE=$wav app_start "$program" "$config"
  app_window
  xdotool windowactivate --sync "$WID" 2>/dev/null || true
  sleep 2 # the sound font loads; the file begins once it is in
  open_song "$songs/beat.mid"
  play_button
  sleep 2
  click 680 444 # mute
  sleep 2
  click 680 444
  sleep 2
  stop_button
  sleep 2
  click 889 332
  app_stop_wait
  # Each quarter second as S(ound) or Q(uiet, below -60 dB): quiet until Play, sound, quiet
  # while muted, sound again, quiet after Stop. A lone quiet quarter can fall between two hits
  # of a short hi-hat within a sound run.
  local pattern
  pattern=$(loudness "$wav" | awk '{ printf "%s", ($1 > 0.001 ? "S" : "Q") }')
  echo "sound by quarter second: $pattern"
  [[ $pattern =~ ^Q*(SQ?){6,}Q{4,}(SQ?){6,}Q{4,}$ ]] ||
    fail "not heard, muted, heard, silent after Stop: $pattern"
}

for wm in "" openbox; do
  x_session_start $wm
  root_colour '#00FF00'
  scenarios
  if [ -n "$wm" ]; then
    songs
    heard
  fi
  x_session_stop
done
echo "PASS"
