#!/usr/bin/env bash
# Builds the page and the launcher and opens the launcher. Unless API_BASE_URL names a server of your own, it
# first starts the reference server on loopback with a demo release (generated on the first run under
# build/demo), and builds the launcher against it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
server_pid=
if [ -z "${API_BASE_URL:-}" ]; then
  port=${QUILLMERE_DEMO_PORT:-8787}
  export API_BASE_URL=http://127.0.0.1:$port
  bash scripts/build-server.sh
  npm --prefix server run --silent demo -- --port "$port" --data "$PWD/build/demo" &
  server_pid=$!
  trap 'kill "$server_pid" 2>/dev/null || true' EXIT
fi
bash scripts/build-ui.sh
bash scripts/build.sh

if [ -n "$server_pid" ]; then
  for _ in $(seq 600); do
    curl -fs -o /dev/null "$API_BASE_URL/client/manifest" && break
    kill -0 "$server_pid" 2>/dev/null || { echo "the demo server did not start" >&2; exit 1; }
    sleep 0.5
  done
fi
build/src/quillmere
