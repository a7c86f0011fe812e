#!/usr/bin/env bash
# Installs the page's npm dependencies when the lock file changed, and builds the page into ui/dist.
set -euo pipefail
bash "$(dirname "$0")/install-npm.sh" ui
npm --prefix "$(dirname "$0")/../ui" run build
