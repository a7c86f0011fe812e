#!/usr/bin/env bash
# Configures and builds the native code into build/: every target, or only the targets named as arguments
# (e.g. `bash scripts/build.sh quillmere quillmere-patch`). API_BASE_URL in the environment, when set, is the
# content server the launcher and CLI are built against; MANIFEST_PUBLIC_KEY, when set, the key whose
# signature they require on its manifest (empty: none).
# For the end-to-end runs in the launcher: BUILD_DIR builds elsewhere than build/, QUILLMERE_WEBDRIVER=ON makes
# a launcher that WebKitWebDriver can drive, and PAGE_DIST compiles in a page build other than ui/dist.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
build_dir=${BUILD_DIR:-build}
configure=(-S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo)
[ -n "${API_BASE_URL+set}" ] && configure+=("-DAPI_BASE_URL=${API_BASE_URL}")
[ -n "${MANIFEST_PUBLIC_KEY+set}" ] && configure+=("-DMANIFEST_PUBLIC_KEY=${MANIFEST_PUBLIC_KEY}")
[ -n "${QUILLMERE_WEBDRIVER+set}" ] && configure+=("-DQUILLMERE_WEBDRIVER=${QUILLMERE_WEBDRIVER}")
[ -n "${PAGE_DIST+set}" ] && configure+=("-DQUILLMERE_PAGE_DIST=${PAGE_DIST}")
cmake "${configure[@]}" > /dev/null
build=(--build "$build_dir" -j"$(nproc)")
(($#)) && build+=(--target "$@")
cmake "${build[@]}"
