#!/usr/bin/env bash
# Builds the page and the launcher, then opens the launcher. API_BASE_URL, when set, is the content server
# and backend it is built against.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/build-ui.sh
bash scripts/build.sh
exec build/src/quillmere
