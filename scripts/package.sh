#!/usr/bin/env bash
# Builds the Debian package build/quillmere_<version>_amd64.deb: the launcher and quillmere-patch, the desktop
# entry, the metainfo and the icons. API_BASE_URL and MANIFEST_PUBLIC_KEY go in as for scripts/build.sh. It builds
# in build/ (or BUILD_DIR) and stages the package elsewhere, so that the build the tests use only gains the .deb.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build}
bash scripts/build.sh quillmere quillmere-patch quillmere_desktop_icons quillmere_package_changelog
staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
cpack --config "$build_dir/CPackConfig.cmake" -B "$staging" >/dev/null
package=$(cd "$staging" && ls quillmere_*_amd64.deb)
mv "$staging/$package" "$build_dir/$package"
# What CPack's install leaves behind in the build directory.
rm -f "$build_dir/install_manifest.txt"
echo "$build_dir/$package"
