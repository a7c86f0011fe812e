#!/usr/bin/env bash
# Configures and builds the native code into build/: every target, or only the targets named as arguments
# (e.g. `bash scripts/build.sh quillmere quillmere-patch`). API_BASE_URL in the environment, when set, is the
# content server the launcher and CLI are built against.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
configure=(-S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo)
[ -n "${API_BASE_URL+set}" ] && configure+=("-DAPI_BASE_URL=${API_BASE_URL}")
cmake "${configure[@]}" > /dev/null
build=(--build build -j"$(nproc)")
(($#)) && build+=(--target "$@")
cmake "${build[@]}"
