#!/usr/bin/env bash
# Checks the C++: every tracked source and header against .clang-format, and src/ against .clang-tidy.
# clang-tidy reads the compile commands of a build directory of its own (build-lint/), which is configured
# but never built: it needs only the headers that configuring writes, and the page of the test fixtures
# stands in for the page's build.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

mapfile -t sources < <(git ls-files -- '*.cpp' '*.h')
clang-format --dry-run --Werror "${sources[@]}"

lint_dir=build-lint
cmake -S . -B "$lint_dir" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DQUILLMERE_BUILD_TESTS=OFF \
  -DQUILLMERE_BUILD_BENCH=OFF -DQUILLMERE_PAGE_DIST="$PWD/tests/fixtures/page" >/dev/null
# Only what this configuration compiles: the end-to-end build's automation code is left out with its options.
mapfile -t compiled < <(python3 -c '
import json, os, sys
root = os.getcwd() + "/src/"
for entry in json.load(open(sys.argv[1])):
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    if path.startswith(root) and path.endswith(".cpp"):
        print(path)
' "$lint_dir/compile_commands.json" | sort -u)
# clang-tidy counts the warnings it found in the system's headers and left out, a line per file; only its findings
# are shown. pipefail keeps its exit status.
printf '%s\n' "${compiled[@]}" | xargs -P "${LINT_JOBS:-2}" -n 4 clang-tidy -p "$lint_dir" --quiet 2>&1 |
  { grep -v '^[0-9]* warnings\? generated\.$' || true; }
