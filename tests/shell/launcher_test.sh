#!/usr/bin/env bash
# Drives the real launcher in a virtual X display with a session bus of its own:
#   launcher_test.sh window   QUILLMERE TRAY_PROBE   the window shows the page; the tray toggles it; Quit ends with 0
#   launcher_test.sh bridge   PROBE TRAY_PROBE CLICK the page's calls and events cross the bridge; storage persists;
#                                                    frames and forged messages reach nothing; the page stays
#   launcher_test.sh startup  QUILLMERE              without a display, start-up fails with 101
set -euo pipefail

mode=$1
launcher=$2
probe=${3:-}
clicker=${4:-}
work=$(mktemp -d)
launcher_pid=
server_pid=
cleanup() {
  [ -n "$launcher_pid" ] && kill "$launcher_pid" 2>/dev/null || true
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config

# The system's browser, as the URL opener finds it: it only notes each address it is given.
opened=$work/opened
mkdir -p "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s"\n' "$opened" >"$work/browser"
chmod +x "$work/browser"
printf '[Desktop Entry]\nType=Application\nName=Probe browser\nExec=%s %%u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n' \
  "$work/browser" >"$XDG_DATA_HOME/applications/probe-browser.desktop"
printf '[Default Applications]\nx-scheme-handler/http=probe-browser.desktop\nx-scheme-handler/https=probe-browser.desktop\n' \
  >"$XDG_CONFIG_HOME/mimeapps.list"

fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/stdout" ] && sed 's/^/  stdout: /' "$work/stdout" >&2
  [ -f "$work/stderr" ] && sed 's/^/  stderr: /' "$work/stderr" >&2
  exit 1
}

start_launcher() {
  "$launcher" >"$work/stdout" 2>"$work/stderr" &
  launcher_pid=$!
}

# Ends the launcher through its tray menu and checks that it leaves with status 0.
quit_through_tray() {
  "$probe" click "Quit" >/dev/null || fail "tray menu has no Quit"
  local status=0
  wait "$launcher_pid" || status=$?
  launcher_pid=
  [ "$status" -eq 0 ] || fail "Quit ended the launcher with status $status"
}

main_window_id() {
  xwininfo -root -tree | awk '/"Quillmere": \("quillmere/ { print $1; exit }'
}

map_state() {
  xwininfo -id "$1" | awk '/Map State:/ { print $3 }'
}

# Waits for `check` to hold, 0.2 s between tries: 100 tries, or as many as the third argument says.
# Clicks the middle of the main window, where the probe page lays its link.
click_window_centre() {
  local geometry
  geometry=$(xwininfo -id "$(main_window_id)")
  local x y width height
  x=$(awk '/Absolute upper-left X:/ { print $4 }' <<<"$geometry")
  y=$(awk '/Absolute upper-left Y:/ { print $4 }' <<<"$geometry")
  width=$(awk '/Width:/ { print $2 }' <<<"$geometry")
  height=$(awk '/Height:/ { print $2 }' <<<"$geometry")
  "$clicker" $((x + width / 2)) $((y + height / 2)) || fail "could not click"
}

wait_for() {
  local what=$1 check=$2 tries=${3:-100}
  for _ in $(seq "$tries"); do
    if eval "$check"; then return 0; fi
    sleep 0.2
  done
  fail "timed out waiting for $what"
}

case $mode in
  window)
    start_launcher
    wait_for "the main window" '[ -n "$(main_window_id)" ]'
    window=$(main_window_id)
    "$probe" props >"$work/props" || fail "no tray item"
    grep -qx "Id: main-tray" "$work/props" || fail "tray id: $(cat "$work/props")"
    grep -qx "ToolTip: Quillmere" "$work/props" || fail "tray tooltip: $(cat "$work/props")"
    grep -qx "Icon: 32x32" "$work/props" || fail "tray icon: $(cat "$work/props")"
    grep -qx "Menu: Open Quillmere" "$work/props" || fail "tray menu: $(cat "$work/props")"

    # The page is drawn once the sign-in button's mint shows on screen.
    mint_pixels() {
      import -window root "$work/screen.png" 2>/dev/null
      convert "$work/screen.png" -fuzz 6% -fill black +opaque '#6fd7b4' -fill white -opaque '#6fd7b4' \
        -format '%[fx:int(mean*w*h)]' info:
    }
    wait_for "the page to be drawn" '[ "$(mint_pixels)" -gt 2000 ]'
    cp "$work/screen.png" "${SCREENSHOT:-/dev/null}" 2>/dev/null || true

    [ "$(map_state "$window")" = IsViewable ] || fail "window not visible at start"
    "$probe" activate || fail "activate"
    wait_for "the window to hide" '[ "$(map_state "$window")" = IsUnMapped ]'
    "$probe" activate || fail "activate"
    wait_for "the window to show" '[ "$(map_state "$window")" = IsViewable ]'
    "$probe" click "Open Quillmere" || fail "open"
    [ "$(map_state "$window")" = IsViewable ] || fail "Open Quillmere hid the window"
    quit_through_tray
    ;;

  bridge)
    # A web server on loopback at the address that the probe page's cross-origin frame and its ways out
    # of the page name. It serves the probe's own frame, so a frame that loaded would try everything, and it
    # must never be asked for anything.
    python3 -m http.server 47813 --bind 127.0.0.1 --directory "$(dirname "$0")/../fixtures/bridge_page" \
      >"$work/server" 2>&1 &
    server_pid=$!
    wait_for "the loopback server" 'curl -s -o /dev/null http://127.0.0.1:47813/frame.html'
    : >"$work/server"
    for run in 1 2; do
      rm -f "$opened"
      start_launcher
      # The page's console arrives as "<script>:<line>:<column>: CONSOLE LOG PROBE ...".
      wait_for "the probe page to ask for a click" \
        'grep -o "PROBE .*" "$work/stdout" "$work/stderr" -h >"$work/probe"; grep -q "PROBE awaiting-click" "$work/probe"' 300
      click_window_centre
      wait_for "the probe page" 'grep -o "PROBE .*" "$work/stdout" "$work/stderr" -h >"$work/probe"; grep -q "PROBE done" "$work/probe"' 300
      grep -qx 'PROBE bridge "object"' "$work/probe" || fail "no bridge in the page"
      grep -qx "PROBE runs $run" "$work/probe" || fail "local storage did not persist (run $run)"
      grep -qx 'PROBE status {"resolved":{"state":{"kind":"notReady","reason":"backend not configured"}}}' \
        "$work/probe" || fail "patcher_status"
      grep -qx 'PROBE unknown {"rejected":"command Patcher_status not found"}' "$work/probe" || fail "unknown"
      grep -qx 'PROBE minimize {"rejected":"window:minimize not allowed on window main"}' "$work/probe" ||
        fail "minimize was not refused"
      grep -qx 'PROBE maximize {"resolved":null}' "$work/probe" || fail "maximize"
      grep -q '^PROBE opener {"rejected":' "$work/probe" || fail "ftp was opened"
      root="$XDG_DATA_HOME/com.quillmere.launcher/client"
      grep -qx "PROBE launch {\"resolved\":\"would launch: $root\"}" "$work/probe" || fail "launch"
      grep -qx "PROBE launch-event \"$root\"" "$work/probe" || fail "launch event"
      grep -qx 'PROBE show {"resolved":null}' "$work/probe" || fail "show_window"
      grep -qx 'PROBE notification {"resolved":"granted"}' "$work/probe" || fail "the page may not notify"

      # Only the top document's own calls reach native code: nothing that a frame or a forged message
      # asked for happened, the page is still in place, and only the addresses that the page opened itself
      # or that its player's action led to reached the browser.
      grep -qx 'PROBE opened {"resolved":null}' "$work/probe" || fail "the page could not open a web address"
      grep -qx 'PROBE still-here "quillmere://localhost/"' "$work/probe" || fail "the page was navigated away"
      grep -h "FRAME " "$work/stdout" "$work/stderr" | sed 's/^.*FRAME /FRAME /' >"$work/frames" || true
      grep -qx 'FRAME sandboxed ran true' "$work/frames" || fail "the sandboxed frame of the page's own did not run"
      ! grep -q ' answered ' "$work/frames" || fail "a frame got an answer: $(cat "$work/frames")"
      ! grep -q ' notification "granted"' "$work/frames" || fail "a frame may notify: $(cat "$work/frames")"
      [ "$(grep -c '^PROBE launch-event ' "$work/probe")" -eq 1 ] ||
        fail "a launch that the page did not ask for; frames: $(cat "$work/frames")"
      wait_for "the browser to be started three times" '[ "$(cat "$opened" 2>/dev/null | wc -l)" -ge 3 ]'
      quit_through_tray
      printf '%s\n' http://127.0.0.1:9/opened-by-page http://127.0.0.1:47813/main-frame-after-answer \
        http://127.0.0.1:47813/main-frame-clicked >"$work/expected"
      cmp -s "$opened" "$work/expected" ||
        fail "the browser was asked to open: $(cat "$opened"); frames: $(cat "$work/frames")"
      ! grep -q "GET " "$work/server" || fail "a frame or the window loaded from the web: $(cat "$work/server")"
    done
    ;;

  startup)
    status=0
    env -u DISPLAY -u WAYLAND_DISPLAY "$launcher" >"$work/stdout" 2>"$work/stderr" || status=$?
    [ "$status" -eq 101 ] || fail "start-up without a display ended with $status"
    grep -q "^error while running the application: " "$work/stderr" || fail "no start-up failure message"
    ;;

  *)
    echo "usage: launcher_test.sh window|bridge|startup LAUNCHER [TRAY_PROBE [CLICK]]" >&2
    exit 2
    ;;
esac
echo "PASS: $mode"
