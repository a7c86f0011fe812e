#!/usr/bin/env bash
# Runs every test: native unit and integration tests through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/build.sh
ctest --test-dir build --output-on-failure -j"$(nproc)"
