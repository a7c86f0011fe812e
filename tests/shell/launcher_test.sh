#!/usr/bin/env bash
# Drives the real launcher in a virtual X display with a session bus of its own:
#   launcher_test.sh window   QUILLMERE TRAY_PROBE   the window shows the page; the tray toggles it; Quit ends with 0;
#                                                    WebKit caches in the cache folder, stores in the data folder
#   launcher_test.sh bridge   PROBE TRAY_PROBE POLICY_FILE CLICK
#                                                    the page's calls and events cross the bridge; storage persists;
#                                                    frames and forged messages reach nothing; the page stays; the
#                                                    policy in POLICY_FILE comes with every answer and, when it is
#                                                    the page's own, holds against the probe's attacks
#   launcher_test.sh page     PAGE_PROBE TRAY_PROBE  the launcher's page, its console on standard output, draws
#                                                    without breaking its policy
#   launcher_test.sh startup  QUILLMERE VERSION      without a display, start-up fails with 101; --help, --version
#                                                    and bad usage answer without a display, a session bus or a
#                                                    write to the player's folders
#   launcher_test.sh instance QUILLMERE TRAY_PROBE CLOSE_REQUEST
#                                                    one launcher at a time; closing without a tray host quits
#   launcher_test.sh quit     PROBE TRAY_PROBE SERVER
#                                                    Quit during an installation and status calls ends with 0, every time
#   launcher_test.sh sealed   QUILLMERE              the launcher holds no automation: WebKitWebDriver cannot drive
#                                                    it, it refuses --automation as an unknown option, and WebKit's
#                                                    inspector variables open no port
set -euo pipefail

mode=$1
launcher=$2
probe=${3:-}
# The fourth argument is the policy file in bridge mode, the close-request tool in instance mode and the content
# server in quit mode.
policy_file=${4:-}
closer=${4:-}
server=${4:-}
clicker=${5:-}
work=$(mktemp -d)
launcher_pid=
host_pid=
server_pid=
driver_pid=
crowd=()
cleanup() {
  # What the driver started would outlive it.
  [ -n "$driver_pid" ] && kill $(ps -o pid= --ppid "$driver_pid") 2>/dev/null || true
  for pid in "$launcher_pid" "$host_pid" "$server_pid" "$driver_pid" "${crowd[@]}"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache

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

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# The desktop finds the launcher's entry by the window's class, which is the application id.
main_window_id() {
  xwininfo -root -tree | awk '/"Quillmere": \("com\.quillmere\.launcher" "com\.quillmere\.launcher"\)/ { print $1; exit }'
}

# The launcher's page is drawn once the sign-in button's mint shows on screen.
mint_pixels() {
  import -window root "$work/screen.png" 2>/dev/null
  convert "$work/screen.png" -fuzz 6% -fill black +opaque '#6fd7b4' -fill white -opaque '#6fd7b4' \
    -format '%[fx:int(mean*w*h)]' info:
}

map_state() {
  xwininfo -id "$1" | awk '/Map State:/ { print $3 }'
}

# Clicks the middle of the main window ($window), where the probe page lays its link.
click_window_centre() {
  local geometry
  geometry=$(xwininfo -id "$window")
  local x y width height
  x=$(awk '/Absolute upper-left X:/ { print $4 }' <<<"$geometry")
  y=$(awk '/Absolute upper-left Y:/ { print $4 }' <<<"$geometry")
  width=$(awk '/Width:/ { print $2 }' <<<"$geometry")
  height=$(awk '/Height:/ { print $2 }' <<<"$geometry")
  "$clicker" $((x + width / 2)) $((y + height / 2)) || fail "could not click"
}

# Waits for `check` to hold, 0.2 s between tries: 100 tries, or as many as the third argument says.
wait_for() {
  local what=$1 check=$2 tries=${3:-100}
  for _ in $(seq "$tries"); do
    if eval "$check"; then return 0; fi
    sleep 0.2
  done
  fail "timed out waiting for $what"
}

# Waits for the main window and keeps its id in $window: read once, so that a slow second look at the window
# tree cannot come back empty.
await_main_window() {
  window=
  wait_for "the main window" 'window=$(main_window_id); [ -n "$window" ]'
}

main_window_count() {
  xwininfo -root -tree | grep -cF '"Quillmere": ("com.quillmere.launcher" "com.quillmere.launcher")' || true
}

# Closes the window ($window) once the launcher is ready to take the request, and checks that it leaves with 0.
close_ends_launcher() {
  "$closer" "$window" || fail "close request"
  wait_for "closing to end the launcher" '! kill -0 "$launcher_pid" 2>/dev/null'
  local status=0
  wait "$launcher_pid" || status=$?
  launcher_pid=
  [ "$status" -eq 0 ] || fail "closing ended the launcher with status $status"
}

# Starts several launchers at once, each with the arguments given, if any; every one but the first to claim its
# name leaves with 0.
start_crowd() {
  crowd=()
  for run in 1 2 3 4; do
    "$launcher" "$@" >"$work/crowd-$run.out" 2>&1 &
    crowd+=($!)
  done
}

# Waits until `keep` of the crowd still run, checks that the others left with 0, and prints the one left.
settle_crowd() {
  local keep=$1
  wait_for "all starts but $keep to leave" '[ "$(running_in_crowd | wc -w)" -eq '"$keep"' ]'
  local pid status left=()
  for pid in "${crowd[@]}"; do
    if kill -0 "$pid" 2>/dev/null; then
      left+=("$pid")
      continue
    fi
    status=0
    wait "$pid" || status=$?
    [ "$status" -eq 0 ] || fail "a start beside a running launcher ended with $status: $(cat "$work"/crowd-*.out)"
  done
  crowd=()
  settled=${left[*]:-}
}

running_in_crowd() {
  local pid
  for pid in "${crowd[@]}"; do kill -0 "$pid" 2>/dev/null && echo "$pid"; done
  true
}

case $mode in
  window)
    start_launcher
    await_main_window
    class=$(xprop -id "$window" WM_CLASS)
    [ "$class" = 'WM_CLASS(STRING) = "com.quillmere.launcher", "com.quillmere.launcher"' ] || fail "window class: $class"
    "$probe" props >"$work/props" || fail "no tray item"
    grep -qx "Id: main-tray" "$work/props" || fail "tray id: $(cat "$work/props")"
    grep -qx "ToolTip: Quillmere" "$work/props" || fail "tray tooltip: $(cat "$work/props")"
    grep -qx "Icon: 32x32" "$work/props" || fail "tray icon: $(cat "$work/props")"
    grep -qx "Menu: Open Quillmere" "$work/props" || fail "tray menu: $(cat "$work/props")"

    wait_for "the page to be drawn" '[ "$(mint_pixels)" -gt 2000 ]'

    [ "$(map_state "$window")" = IsViewable ] || fail "window not visible at start"
    "$probe" activate || fail "activate"
    wait_for "the window to hide" '[ "$(map_state "$window")" = IsUnMapped ]'
    "$probe" activate || fail "activate"
    wait_for "the window to show" '[ "$(map_state "$window")" = IsViewable ]'
    "$probe" click "Open Quillmere" || fail "open"
    [ "$(map_state "$window")" = IsViewable ] || fail "Open Quillmere hid the window"
    quit_through_tray
    # What may be thrown away goes where the desktop keeps caches; what the page keeps stays with the game.
    [ -d "$XDG_CACHE_HOME/com.quillmere.launcher/WebKitCache" ] || fail "no web cache in the cache folder"
    find "$XDG_DATA_HOME" -iname '*cache*' | grep . >&2 && fail "a cache in the data folder"
    [ -e "$XDG_DATA_HOME/com.quillmere.launcher/webview/cookies.sqlite" ] || fail "no cookie store in the data folder"
    [ -d "$XDG_DATA_HOME/com.quillmere.launcher/webview/storage" ] || fail "no local storage in the data folder"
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
      await_main_window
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
      grep -qx 'PROBE early-events \["/reset?token=last"\]' "$work/probe" ||
        fail "events sent before anyone listened: $(grep 'PROBE early-events' "$work/probe")"

      policy=$(cat "$policy_file")
      case $policy in *"frame-src 'none'"*) frames_may_load=no ;; *) frames_may_load=yes ;; esac
      grep -Fqx "PROBE policy-header {\"asset\":\"$policy\",\"route\":\"$policy\"}" "$work/probe" ||
        fail "an answer without the policy: $(grep policy-header "$work/probe")"
      grep -qx 'PROBE notification {"resolved":"granted"}' "$work/probe" || fail "the page may not notify"

      # Only the top document's own calls reach native code: nothing that a frame or a forged message
      # asked for happened, the page is still in place, and only the addresses that the page opened itself
      # or that its player's action led to reached the browser.
      grep -qx 'PROBE opened {"resolved":null}' "$work/probe" || fail "the page could not open a web address"
      grep -qx 'PROBE still-here "quillmere://localhost/"' "$work/probe" || fail "the page was navigated away"
      grep -h "FRAME " "$work/stdout" "$work/stderr" | sed 's/^.*FRAME /FRAME /' >"$work/frames" || true
      # Under an open policy the frames load, and the shell's own checks are what stop them.
      if [ "$frames_may_load" = yes ]; then
        grep -qx 'FRAME sandboxed ran true' "$work/frames" || fail "the sandboxed frame of the page's own did not run"
      fi
      ! grep -q ' answered ' "$work/frames" || fail "a frame got an answer: $(cat "$work/frames")"
      ! grep -q ' notification "granted"' "$work/frames" || fail "a frame may notify: $(cat "$work/frames")"
      [ "$(grep -c '^PROBE launch-event ' "$work/probe")" -eq 1 ] ||
        fail "a launch that the page did not ask for; frames: $(cat "$work/frames")"
      wait_for "the browser to be started three times" '[ "$(cat "$opened" 2>/dev/null | wc -l)" -ge 3 ]'
      if [ "$frames_may_load" = no ]; then
        grep -qx 'PROBE policy {"inlineScript":false,"inlineHandler":false,"inlineStyle":false,"baseURI":"quillmere://localhost/","otherOrigin":"refused","otherOriginSocket":"refused","ownFile":true}' \
          "$work/probe" || fail "the policy let an attack through: $(grep 'PROBE policy ' "$work/probe")"
        grep '^PROBE violation ' "$work/probe" >"$work/violations" || true
        diff - "$work/violations" >&2 <<'EOF' || fail "the policy reported other violations than the attacks'"
PROBE violation "base-uri http://127.0.0.1:8/"
PROBE violation "connect-src http://127.0.0.1:8/fetch"
PROBE violation "connect-src ws://127.0.0.1:8/socket"
PROBE violation "frame-src quillmere://localhost/framed"
PROBE violation "object-src quillmere://localhost/assets/probe.css"
PROBE violation "script-src-attr inline"
PROBE violation "script-src-elem inline"
PROBE violation "style-src-elem inline"
EOF
      fi
      quit_through_tray
      printf '%s\n' http://127.0.0.1:9/opened-by-page http://127.0.0.1:47813/main-frame-after-answer \
        http://127.0.0.1:47813/main-frame-clicked >"$work/expected"
      cmp -s "$opened" "$work/expected" ||
        fail "the browser was asked to open: $(cat "$opened"); frames: $(cat "$work/frames")"
      ! grep -q "GET " "$work/server" || fail "a frame or the window loaded from the web: $(cat "$work/server")"
    done
    ;;

  page)
    start_launcher
    wait_for "the page to be drawn" '[ "$(mint_pixels)" -gt 2000 ]'
    # The web view names each refusal of the policy on the console, as the bridge probe's attacks show.
    if grep -a "Content Security Policy" "$work/stdout" "$work/stderr" >&2; then
      fail "the page broke its own policy"
    fi
    quit_through_tray
    ;;

  instance)
    # No tray host: a hidden window could never come back, so closing it quits.
    start_launcher
    await_main_window
    close_ends_launcher

    # Several starts at once, none running before: one launcher stays, with one window.
    start_crowd
    settle_crowd 1
    launcher_pid=$settled
    await_main_window
    [ "$(main_window_count)" -eq 1 ] || fail "$(main_window_count) windows after starts at once"
    close_ends_launcher

    # With a tray host, closing hides the window; a later start shows it again and leaves with 0.
    "$probe" host >"$work/host" 2>&1 &
    host_pid=$!
    start_launcher
    await_main_window
    wait_for "the tray host to see the launcher" '[ -s "$work/host" ]'
    "$closer" "$window" || fail "close request"
    wait_for "the window to hide" '[ "$(map_state "$window")" = IsUnMapped ]'
    kill -0 "$launcher_pid" || fail "closing with a tray host ended the launcher"
    status=0
    "$launcher" >"$work/second.out" 2>&1 || status=$?
    [ "$status" -eq 0 ] || fail "a second start ended with $status: $(cat "$work/second.out")"
    wait_for "the window to show" '[ "$(map_state "$window")" = IsViewable ]'

    # Starts at once beside a running launcher all leave with 0 and open nothing.
    start_crowd
    settle_crowd 0
    kill -0 "$launcher_pid" || fail "the running launcher ended"
    [ "$(main_window_count)" -eq 1 ] || fail "$(main_window_count) windows after starts beside a launcher"
    [ "$(map_state "$window")" = IsViewable ] || fail "the window did not stay shown"

    # Starts with links, whether the page takes them or not, hand them over and leave with 0 just the same; no
    # address reaches the browser.
    for link in "quillmere://localhost/reset?token=abc" "https://127.0.0.1:9/reset?token=abc" \
      "quillmere://localhost/reset?token=$(head -c 300 /dev/zero | tr '\0' a)"; do
      start_crowd "$link"
      settle_crowd 0
    done
    kill -0 "$launcher_pid" || fail "the running launcher ended"
    [ "$(main_window_count)" -eq 1 ] || fail "$(main_window_count) windows after starts with links"
    [ ! -s "$opened" ] || fail "a link reached the browser: $(cat "$opened")"

    # The host goes away: closing quits again. The launcher learns of it a moment later, so until then
    # a close still hides the window, and the next request closes it.
    kill "$host_pid"
    wait "$host_pid" 2>/dev/null || true
    host_pid=
    closes_until_exit() {
      "$closer" "$window" 2>/dev/null || true
      sleep 0.2
      ! kill -0 "$launcher_pid" 2>/dev/null
    }
    wait_for "closing to end the launcher without a host" closes_until_exit
    status=0
    wait "$launcher_pid" || status=$?
    launcher_pid=
    [ "$status" -eq 0 ] || fail "closing without a host ended the launcher with status $status"
    ;;

  quit)
    "$server" >"$work/server" &
    server_pid=$!
    wait_for "the content server" '[ -s "$work/server" ]'
    export QUILLMERE_PROBE_API_BASE_URL=$(head -n 1 "$work/server")
    for run in $(seq 15); do
      start_launcher
      wait_for "progress of the installation (run $run)" 'grep -qh "PROBE busy" "$work/stdout" "$work/stderr"'
      quit_through_tray
    done
    ;;

  sealed)
    # WebKit's remote inspector would serve the page's script, bridge key included, and run script in it for any
    # origin: asked for through the environment, no port opens while the window is up.
    inspector_port=$(free_port)
    inspector_http_port=$(free_port)
    WEBKIT_INSPECTOR_SERVER=127.0.0.1:$inspector_port WEBKIT_INSPECTOR_HTTP_SERVER=127.0.0.1:$inspector_http_port \
      start_launcher
    await_main_window
    wait_for "the page to be drawn" '[ "$(mint_pixels)" -gt 2000 ]'
    for port in "$inspector_port" "$inspector_http_port"; do
      ! ss -Hltn "sport = :$port" | grep -q . || fail "the inspector listens on port $port"
    done
    kill "$launcher_pid"
    wait "$launcher_pid" || true
    launcher_pid=
    # None of WebKit's automation entry points is linked, and the flag that would ask for them is unknown.
    if nm -D --undefined-only "$launcher" | grep -E 'webkit_(web_context_set_automation_allowed|automation_session_)' >&2; then
      fail "the launcher links automation"
    fi
    ! grep -qa -- "--automation" "$launcher" || fail "the launcher knows --automation"
    port=$(free_port)
    WebKitWebDriver --port="$port" >"$work/driver" 2>&1 &
    driver_pid=$!
    wait_for "WebKitWebDriver" 'curl -s -o /dev/null "http://127.0.0.1:$port/status"'
    # A build that accepts automation answers within a few seconds.
    request='{"capabilities":{"alwaysMatch":{"webkitgtk:browserOptions":{"binary":"'$launcher'","args":["--automation"]}}}}'
    curl -s -m 20 -H "Content-Type: application/json" -d "$request" "http://127.0.0.1:$port/session" >"$work/session" || true
    ! grep -q '"sessionId"' "$work/session" || fail "WebKitWebDriver drives the launcher: $(cat "$work/session")"
    # The flag is as unknown to the launcher as any other: refused before anything opens.
    status=0
    "$launcher" --automation >"$work/stdout" 2>"$work/stderr" || status=$?
    [ "$status" -eq 2 ] || fail "--automation ended the launcher with $status"
    grep -q "^quillmere: unknown option --automation" "$work/stderr" || fail "--automation was not refused as unknown"
    [ -z "$(main_window_id)" ] || fail "--automation opened a window"
    ;;

  startup)
    status=0
    env -u DISPLAY -u WAYLAND_DISPLAY "$launcher" >"$work/stdout" 2>"$work/stderr" || status=$?
    [ "$status" -eq 101 ] || fail "start-up without a display ended with $status"
    grep -q "^error while running the application: " "$work/stderr" || fail "no start-up failure message"

    # Answered from the command line alone: no display, a session bus that is not there, and a home whose
    # folders stay as they were.
    version=$probe
    home=$work/home
    mkdir -p "$home"
    quiet=(env -u DISPLAY -u WAYLAND_DISPLAY "DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus" "HOME=$home"
      "XDG_DATA_HOME=$home/data" "XDG_CACHE_HOME=$home/cache" "XDG_CONFIG_HOME=$home/config"
      "XDG_RUNTIME_DIR=$home/run")
    # The exit status, what standard output and standard error begin with ("-": nothing), then the arguments.
    while IFS='|' read -r expected out err arguments; do
      status=0
      # shellcheck disable=SC2086 # the arguments are words
      "${quiet[@]}" "$launcher" $arguments >"$work/stdout" 2>"$work/stderr" || status=$?
      [ "$status" -eq "$expected" ] || fail "quillmere $arguments ended with $status, not $expected"
      for stream in out err; do
        begins=${!stream}
        if [ "$begins" = - ]; then
          [ ! -s "$work/std$stream" ] || fail "quillmere $arguments wrote to standard $stream"
        else
          [ "$(head -c "${#begins}" "$work/std$stream")" = "$begins" ] ||
            fail "quillmere $arguments: standard $stream does not begin with $begins"
        fi
      done
    done <<CASES
0|usage: quillmere [URL]|-|--help
0|usage: quillmere [URL]|-|-h
0|usage: quillmere [URL]|-|quillmere://localhost/reset?token=abc --help
0|quillmere $version|-|--version
2|-|quillmere: unknown option --bogus|--bogus
2|-|quillmere: unknown option -x|quillmere://localhost/reset?token=abc -x
2|-|quillmere: more than one URL|quillmere://localhost/reset?token=a quillmere://localhost/reset?token=b
CASES
    [ -z "$(ls -A "$home")" ] || fail "the command line alone wrote to the home folder: $(ls -A "$home")"
    ;;

  *)
    echo "usage: launcher_test.sh window|bridge|page|startup|instance|quit|sealed LAUNCHER [TRAY_PROBE [POLICY_FILE|CLOSE_REQUEST|SERVER [CLICK]]]" >&2
    exit 2
    ;;
esac
echo "PASS: $mode"
