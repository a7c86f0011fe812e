#!/usr/bin/env bash
# Installs the reference server's npm dependencies when its lock file changed (better-sqlite3 compiles here).
set -euo pipefail
exec bash "$(dirname "$0")/install-npm.sh" server
