#!/usr/bin/env bash
# Builds the project and runs it. Until the launcher's window lands, this runs the patcher CLI against
# the content server named by API_BASE_URL (or --base-url in the arguments).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/build.sh
exec build/src/quillmere-patch "${@:-status}"
