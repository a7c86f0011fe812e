#!/usr/bin/env bash
# Installs the npm dependencies of the records package that the page and the reference server share, when its lock
# file changed. Both link it from their own trees, and npm leaves a linked package's dependencies to the package.
set -euo pipefail
cd "$(dirname "$0")/../common"

stamp=node_modules/.installed-lock.json
if ! cmp -s package-lock.json "$stamp"; then
  npm ci --no-audit --no-fund
  cp package-lock.json "$stamp"
fi
