#!/usr/bin/env bash
# The quick checks that run before any build: ESLint (with the page's and the server's layer rules) and Prettier's
# check in the page, the server and the shared records, then clang-format and clang-tidy over the C++.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/install-npm.sh common ui server
for package in common ui server; do
  echo "lint: $package" >&2
  npm --prefix "$package" run --silent lint
done
echo "lint: C++" >&2
bash scripts/lint-cpp.sh
