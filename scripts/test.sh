#!/usr/bin/env bash
# Runs every test: native unit and integration tests through CTest, then the page's unit tests, its build
# and its end-to-end run in headless Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/build.sh
ctest --test-dir build --output-on-failure -j"$(nproc)"

bash scripts/build-ui.sh
(cd ui && npx vitest run && npm run e2e)
