# Shared by the whole-program tests (sourced, bash): an X server of their own, optionally with a
# window manager, the program started beside its own settings file with the trace backend,
# waits with time-outs, window look-up, screenshots and pixels, and everything stopped at exit.
#
#   source tests/support/x_session.sh
#   x_session_start [openbox]      # Xvfb on a free display (-displayfd), then the window manager
#   app_start PROGRAM CONFIG_INI   # the program in $XS_TMP/app, trace in $XS_TRACE, log $XS_LOG
#                                  # (XS_BACKEND=fluidsynth: sound instead of the trace)
#   app_window                     # WID and the window's X, Y, WIDTH, HEIGHT on the screen
#   screenshot; pixel X Y          # the whole screen into $XS_TMP/shot.png; one pixel of it
#   app_stop_wait                  # waits for the program to end by itself; fails on non-zero
#   app_stop_timed COMMAND...      # runs COMMAND, waits for the end; the milliseconds in STOP_MS
#
# Functions fail with "FAIL: ..." and exit 1; the EXIT trap stops what was started.

XS_TMP=$(mktemp -d)
XS_TRACE=$XS_TMP/trace.txt
XS_LOG=$XS_TMP/app.log
XS_APP=$XS_TMP/app/pelloquin
# The window's title, as window lists show it.
XS_TITLE=${XS_TITLE:-Pelloquin}
XS_TIMEOUT=${XS_TIMEOUT:-20}
XS_BACKEND=${XS_BACKEND:-trace}
xvfb_pid=""
wm_pid=""
app_pid=""
xs_pids=()

x_session_cleanup() {
  local p
  for p in "$app_pid" "${xs_pids[@]}" "$wm_pid" "$xvfb_pid"; do
    [ -n "$p" ] && kill "$p" 2>/dev/null || true
  done
  rm -rf "$XS_TMP"
}
trap x_session_cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Retries a command every 0.1 s until it succeeds, for at most $XS_TIMEOUT seconds.
wait_for() {
  local deadline=$((SECONDS + XS_TIMEOUT))
  while :; do
    "$@" >/dev/null 2>&1 && return 0
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.1
  done
}

# The window manager's check window names it: a window manager that runs and manages windows.
wm_running() {
  local id
  id=$(xprop -root -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*# \(0x[0-9a-f]*\).*/\1/p')
  [ -n "$id" ] && xprop -id "$id" -notype _NET_WM_NAME >/dev/null 2>&1
}

x_session_start() {
  local wm=${1:-}
  exec 3>"$XS_TMP/displayfd"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$XS_TMP/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  wait_for test -s "$XS_TMP/displayfd" || fail "Xvfb did not start: $(cat "$XS_TMP/xvfb.log")"
  export DISPLAY=":$(head -n1 "$XS_TMP/displayfd")"
  case "$wm" in
    "") ;;
    openbox)
      # Its own empty configuration folder, so that no desktop's settings change it.
      mkdir -p "$XS_TMP/xdg"
      XDG_CONFIG_HOME="$XS_TMP/xdg" openbox --sm-disable >"$XS_TMP/wm.log" 2>&1 &
      wm_pid=$!
      wait_for wm_running || fail "openbox did not start: $(cat "$XS_TMP/wm.log")"
      ;;
    *) fail "unknown window manager $wm" ;;
  esac
  export QT_QPA_PLATFORM=xcb
  mkdir -p -m 700 "$XS_TMP/runtime"
  export XDG_RUNTIME_DIR="$XS_TMP/runtime"
}

# Fills the root window with one colour (e.g. '#00FF00'), so that what the program's window does
# not cover shows in screenshots.
root_colour() {
  convert -size 32x32 "xc:$1" "$XS_TMP/root.png"
  # display sets the root background and exits with 1 when it has no window to keep open.
  display -window root "$XS_TMP/root.png" >/dev/null 2>&1 || true
}

# Starts the program beside its own settings file, so that the build's copy is left alone, with
# the trace backend (or the one XS_BACKEND names); further arguments go to the program.
app_start() {
  local program=$1 config=$2
  shift 2
  mkdir -p "$XS_TMP/app/data"
  cp "$program" "$XS_APP"
  cp "$config" "$XS_TMP/app/data/config.ini"
  rm -f "$XS_TRACE"
  DRUMKIT_MIDI_BACKEND=$XS_BACKEND DRUMKIT_MIDI_TRACE="$XS_TRACE" "$XS_APP" "$@" >"$XS_LOG" 2>&1 &
  app_pid=$!
}

# The program's shown main window by its title: sets WID, X, Y, WIDTH and HEIGHT.
app_window() {
  wait_for xdotool search --onlyvisible --name "^$XS_TITLE\$" ||
    fail "no window \"$XS_TITLE\" shown: $(cat "$XS_LOG")"
  WID=$(xdotool search --onlyvisible --name "^$XS_TITLE\$" | head -n1)
  window_geometry
}

# X, Y, WIDTH and HEIGHT of $WID, on the screen.
window_geometry() {
  eval "$(xdotool getwindowgeometry --shell "$WID")"
}

screenshot() { import -window root "$XS_TMP/shot.png"; }
# One pixel of the last screenshot, e.g. srgb(0,255,0).
pixel() { convert "$XS_TMP/shot.png" -format "%[pixel:p{$1,$2}]" info:; }

trace_has() { grep -q " $1\$" "$XS_TRACE" 2>/dev/null; }
trace_count() { grep -c " $1\$" "$XS_TRACE" 2>/dev/null || true; }
trace_count_is() { [ "$(trace_count "$1")" -eq "$2" ]; }

app_running() { kill -0 "$app_pid" 2>/dev/null; }

# Waits for the program to end by itself and checks its exit status.
app_stop_wait() {
  wait_for bash -c "! kill -0 $app_pid" || fail "the program did not end: $(cat "$XS_LOG")"
  local status=0
  wait "$app_pid" || status=$?
  app_pid=""
  [ "$status" -eq 0 ] || fail "the program ended with status $status: $(cat "$XS_LOG")"
}

# Runs a command that ends the program (e.g. the release of a button) and waits for the end:
# STOP_MS holds the milliseconds from the command's return to the program's end. Fails like
# app_stop_wait.
app_stop_timed() {
  "$@"
  local start end status=0 watchdog
  start=$(date +%s%N)
  # Ends the program after the time-out; its own sleep goes with it when it is stopped.
  (
    trap 'kill $nap; exit' TERM
    sleep "$XS_TIMEOUT" &
    nap=$!
    wait $nap
    kill "$app_pid"
  ) >/dev/null 2>&1 &
  watchdog=$!
  wait "$app_pid" || status=$?
  end=$(date +%s%N)
  kill "$watchdog" 2>/dev/null || true
  wait "$watchdog" 2>/dev/null || true
  app_pid=""
  [ "$status" -eq 0 ] || fail "the program ended with status $status: $(cat "$XS_LOG")"
  STOP_MS=$(((end - start) / 1000000))
}

# Ends the program if it still runs.
app_kill() {
  if [ -n "$app_pid" ]; then
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
  fi
}

# Stops the X server and window manager of this session, so that another can start.
x_session_stop() {
  app_kill
  local p
  for p in "$wm_pid" "$xvfb_pid"; do
    if [ -n "$p" ]; then
      kill "$p" 2>/dev/null || true
      wait "$p" 2>/dev/null || true
    fi
  done
  wm_pid=""
  xvfb_pid=""
  rm -f "$XS_TMP/displayfd"
}
