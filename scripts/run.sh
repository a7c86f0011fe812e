#!/usr/bin/env bash
# Builds the page and the launcher and opens the launcher. Unless API_BASE_URL names a server of your own, it
# first starts the reference server on loopback with a demo release (generated on the first run under
# build/demo, signed with a key of its own), builds the launcher against it and its key, and stops it again
# when the launcher ends, the build fails or the script is interrupted. With a server of your own,
# MANIFEST_PUBLIC_KEY names the key that signs its manifest (empty or unset: manifests are not checked).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
server_group=
# The server runs in a process group of its own: npm starts node as a child that outlives npm, so the whole
# group is stopped, and waited for, so that the port is free when the script ends.
stop_server() {
  [ -n "$server_group" ] || return 0
  kill -TERM -- "-$server_group" 2>/dev/null || return 0
  wait "$server_group" 2>/dev/null || true
  for _ in $(seq 50); do
    kill -0 -- "-$server_group" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL -- "-$server_group" 2>/dev/null || true
}
export MANIFEST_PUBLIC_KEY=${MANIFEST_PUBLIC_KEY:-}
demo_public_key=build/demo/manifest-public-key
if [ -z "${API_BASE_URL:-}" ]; then
  port=${QUILLMERE_DEMO_PORT:-8787}
  export API_BASE_URL=http://127.0.0.1:$port
  bash scripts/build-server.sh
  trap stop_server EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  # The demo writes its public key afresh at each start; an old copy must not be taken for it.
  rm -f "$demo_public_key"
  setsid npm --prefix server run --silent demo -- --port "$port" --data "$PWD/build/demo" &
  server_group=$!
fi
bash scripts/build-ui.sh

if [ -n "$server_group" ]; then
  for _ in $(seq 600); do
    [ -s "$demo_public_key" ] && break
    kill -0 "$server_group" 2>/dev/null || { echo "the demo server did not start" >&2; exit 1; }
    sleep 0.5
  done
  MANIFEST_PUBLIC_KEY=$(cat "$demo_public_key")
fi
bash scripts/build.sh quillmere quillmere-patch

if [ -n "$server_group" ]; then
  for _ in $(seq 600); do
    curl -fs -o /dev/null "$API_BASE_URL/client/manifest" && break
    kill -0 "$server_group" 2>/dev/null || { echo "the demo server did not start" >&2; exit 1; }
    sleep 0.5
  done
fi
build/src/quillmere
