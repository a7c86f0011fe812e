#!/usr/bin/env bash
# Runs every test: the linters' and formatters' checks, the page's unit tests, its end-to-end runs in headless
# Chromium and in the real launcher driven through WebKitWebDriver (some of each against the reference server), the
# native unit and integration tests through CTest (the launcher's window tests run in a virtual display), and the
# reference server's API tests, on SQLite and then on a private PostgreSQL server, which end with the real patcher
# CLI installing a release from it. The Debian package is built from the native tests' build and checked.
set -euo pipefail
cd "$(dirname "$0")/.."

# Style, layers and static analysis first: they take a minute or two and fail before the long runs would.
bash scripts/lint.sh
bash scripts/build-ui.sh
(cd ui && npx vitest run && npm run e2e && npm run e2e:webkit)

# The native tests expect a launcher built without a backend or manifest key, whatever an earlier run.sh left in
# the cache.
API_BASE_URL= MANIFEST_PUBLIC_KEY= bash scripts/build.sh
ctest --test-dir build --output-on-failure -j"$(nproc)"
# The package is made from the build just tested, which it leaves as it was.
API_BASE_URL= MANIFEST_PUBLIC_KEY= bash scripts/package.sh
bash scripts/check-package.sh

npm --prefix server test
