#!/usr/bin/env bash
# Installs the npm dependencies of the packages named (common, ui, server) when their lock file changed since the
# last install; quick when nothing changed. The page and the server link the shared records package from their own
# trees, and npm leaves a linked package's dependencies to the package, so common is installed before either.
set -euo pipefail
cd "$(dirname "$0")/.."

install() {
  local stamp=$1/node_modules/.installed-lock.json
  if ! cmp -s "$1/package-lock.json" "$stamp"; then
    (cd "$1" && npm ci --no-audit --no-fund)
    cp "$1/package-lock.json" "$stamp"
  fi
}

install common
for package in "$@"; do
  [ "$package" = common ] || install "$package"
done
