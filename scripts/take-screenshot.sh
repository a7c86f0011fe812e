#!/usr/bin/env bash
# Takes the screenshot the metainfo shows, packaging/screenshots/launcher-sign-in.png: the launcher as a new
# player first sees it, its sign-in window, built against a demo instance of the reference server (so that the
# page is the one players get, not its mock) and drawn in a virtual display in English. Builds the page and the
# launcher into build/ as scripts/run.sh does, and leaves nothing running.
set -euo pipefail
cd "$(dirname "$0")/.."

readonly SCREENSHOT=packaging/screenshots/launcher-sign-in.png

# In the virtual display: starts the launcher with folders of its own, waits for the sign-in card to be drawn and
# to settle, and saves the window.
if [ "${1:-}" = --in-display ]; then
  work=$(mktemp -d)
  launcher_pid=
  trap '[ -z "$launcher_pid" ] || kill "$launcher_pid" 2>/dev/null; rm -rf "$work"' EXIT
  export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache LANG=C.UTF-8 LANGUAGE=en_US
  build/src/quillmere >"$work/output" 2>&1 &
  launcher_pid=$!
  window=
  for _ in $(seq 300); do
    window=$(xwininfo -root -tree | awk '/"Quillmere": \("com\.quillmere\.launcher"/ { print $1; exit }')
    # The sign-in button's mint shows once the page is drawn.
    if [ -n "$window" ] && import -window "$window" "$work/window.png" 2>/dev/null &&
      [ "$(convert "$work/window.png" -fuzz 6% -fill black +opaque '#6fd7b4' -fill white -opaque '#6fd7b4' \
        -format '%[fx:int(mean*w*h)]' info:)" -gt 2000 ]; then
      # The card's entrance and the maze's first strokes are over by then.
      sleep 3
      # GTK draws the window in a larger surface, with a margin for its shadow around it and a light edge along its
      # top; the opaque region it declares is the window and that edge, whose picture is the page alone once the
      # edge is cut off.
      read -r x y width height < <(xprop -id "$window" _NET_WM_OPAQUE_REGION | tr -dc '0-9 ,\n' | tr ',' ' ')
      import -window "$window" -crop "${width}x$((height - 1))+$x+$((y + 1))" +repage "$SCREENSHOT"
      echo "saved $SCREENSHOT ($(identify -format '%wx%h' "$SCREENSHOT"))"
      exit 0
    fi
    sleep 0.2
  done
  echo "the launcher drew no sign-in window:" >&2
  cat "$work/output" >&2
  exit 1
fi

source scripts/demo-server.sh
bash scripts/install-deps.sh
demo_data=$(mktemp -d)
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
# The sign-in window needs no release of any size.
start_demo_server "$port" "$demo_data" --demo-size 1
# In place of the one start_demo_server sets, so that the demo's data goes with it.
trap 'stop_demo_server; rm -rf "$demo_data"' EXIT
bash scripts/build-ui.sh
await_demo_key
bash scripts/build.sh quillmere
await_demo_release
xvfb-run -a -s "-screen 0 1400x900x24" dbus-run-session -- bash "$0" --in-display
