# shellcheck shell=bash
# Sourced by the scripts that build the launcher against a demo instance of the reference server on loopback:
# start_demo_server, await_demo_key and await_demo_release; the server is stopped when the script ends, fails or
# is interrupted.

demo_server_group=
demo_public_key=
# The server runs in a process group of its own: npm starts node as a child that outlives npm, so the whole
# group is stopped, and waited for, so that the port is free when the script ends.
stop_demo_server() {
  [ -n "$demo_server_group" ] || return 0
  kill -TERM -- "-$demo_server_group" 2>/dev/null || return 0
  wait "$demo_server_group" 2>/dev/null || true
  for _ in $(seq 50); do
    kill -0 -- "-$demo_server_group" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL -- "-$demo_server_group" 2>/dev/null || true
}

# start_demo_server PORT DATA_DIR [DEMO OPTION]...: starts the demo on 127.0.0.1:PORT with its data in DATA_DIR
# and exports its address as API_BASE_URL.
start_demo_server() {
  local port=$1 data=$2
  shift 2
  export API_BASE_URL=http://127.0.0.1:$port
  bash scripts/build-server.sh
  trap stop_demo_server EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  # The demo writes its public key afresh at each start; an old copy must not be taken for it.
  demo_public_key=$data/manifest-public-key
  rm -f "$demo_public_key"
  setsid npm --prefix server run --silent demo -- --port "$port" --data "$data" "$@" &
  demo_server_group=$!
}

# await_demo WHAT COMMAND...: waits until COMMAND succeeds while the demo server runs, for five minutes at most.
await_demo() {
  local what=$1
  shift
  for _ in $(seq 600); do
    "$@" && return 0
    kill -0 "$demo_server_group" 2>/dev/null || { echo "the demo server did not start" >&2; exit 1; }
    sleep 0.5
  done
  echo "the demo server gave no $what" >&2
  exit 1
}

# Exports the key that signs the demo's manifests, which the demo writes before it listens, as MANIFEST_PUBLIC_KEY.
await_demo_key() {
  await_demo "manifest key" test -s "$demo_public_key"
  MANIFEST_PUBLIC_KEY=$(cat "$demo_public_key")
  export MANIFEST_PUBLIC_KEY
}

# Waits until the demo serves its release's manifest.
await_demo_release() {
  await_demo "release" curl -fs -o /dev/null "$API_BASE_URL/client/manifest"
}
