#!/usr/bin/env bash
# Configures and builds the native code into build/: every target, or only the targets named as arguments
# (e.g. `bash scripts/build.sh quillmere quillmere-patch`). API_BASE_URL in the environment, when set, is the
# content server the launcher and CLI are built against; MANIFEST_PUBLIC_KEY, when set, the key whose
# signature they require on its manifest (empty: none).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
configure=(-S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo)
[ -n "${API_BASE_URL+set}" ] && configure+=("-DAPI_BASE_URL=${API_BASE_URL}")
[ -n "${MANIFEST_PUBLIC_KEY+set}" ] && configure+=("-DMANIFEST_PUBLIC_KEY=${MANIFEST_PUBLIC_KEY}")
cmake "${configure[@]}" > /dev/null
build=(--build build -j"$(nproc)")
(($#)) && build+=(--target "$@")
cmake "${build[@]}"
