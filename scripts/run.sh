#!/usr/bin/env bash
# Builds the page and the launcher and opens the launcher. Unless API_BASE_URL names a server of your own, it
# first starts the reference server on loopback with a demo release (generated on the first run under
# build/demo, signed with a key of its own), builds the launcher against it and its key, and stops it again
# when the launcher ends, the build fails or the script is interrupted. With a server of your own,
# MANIFEST_PUBLIC_KEY names the key that signs its manifest (empty or unset: manifests are not checked).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
source scripts/demo-server.sh
export MANIFEST_PUBLIC_KEY=${MANIFEST_PUBLIC_KEY:-}
if [ -z "${API_BASE_URL:-}" ]; then
  start_demo_server "${QUILLMERE_DEMO_PORT:-8787}" "$PWD/build/demo"
fi
bash scripts/build-ui.sh
[ -z "$demo_server_group" ] || await_demo_key
bash scripts/build.sh quillmere quillmere-patch
[ -z "$demo_server_group" ] || await_demo_release
build/src/quillmere
