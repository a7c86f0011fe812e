#!/usr/bin/env bash
# Installs the page's npm dependencies when the lock file changed, and builds the page into ui/dist.
set -euo pipefail
bash "$(dirname "$0")/install-common.sh"
cd "$(dirname "$0")/../ui"

stamp=node_modules/.installed-lock.json
if ! cmp -s package-lock.json "$stamp"; then
  npm ci --no-audit --no-fund
  cp package-lock.json "$stamp"
fi
npm run build
