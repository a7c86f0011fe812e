#!/usr/bin/env bash
# Installs the reference server's npm dependencies when its lock file changed (better-sqlite3 compiles here).
set -euo pipefail
bash "$(dirname "$0")/install-common.sh"
cd "$(dirname "$0")/../server"

stamp=node_modules/.installed-lock.json
if ! cmp -s package-lock.json "$stamp"; then
  npm ci --no-audit --no-fund
  cp package-lock.json "$stamp"
fi
