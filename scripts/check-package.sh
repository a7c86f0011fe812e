#!/usr/bin/env bash
# Checks the Debian package that scripts/package.sh built: lintian finds no error; it holds both programs, the
# desktop entry, the metainfo and every icon size; the entry and the metainfo pass their validators without a
# remark and name the package's version; unpacked into a scratch root, its entry is what the desktop's defaults
# open quillmere: links with, and its launcher answers --version.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build}
mapfile -t packages < <(ls "$build_dir"/quillmere_*_amd64.deb 2>/dev/null)
((${#packages[@]} == 1)) || { echo "expected one package in $build_dir, found ${#packages[@]}" >&2; exit 1; }
package=${packages[0]}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "check-package: $*" >&2
  failures=$((failures + 1))
}

lintian --fail-on error --tag-display-limit 0 "$package" >"$scratch/lintian" 2>&1 ||
  fail "lintian reports errors:$(printf '\n%s' "$(cat "$scratch/lintian")")"

version=$(dpkg-deb -f "$package" Version)
[ "$(basename "$package")" = "quillmere_${version}_amd64.deb" ] || fail "$package does not carry version $version"

root=$scratch/root
dpkg-deb -x "$package" "$root"
share=$root/usr/share
icons=()
for size in 16 32 48 64 128 256 512; do
  icons+=("usr/share/icons/hicolor/${size}x${size}/apps/com.quillmere.launcher.png")
done
for path in usr/bin/quillmere usr/bin/quillmere-patch usr/share/applications/com.quillmere.launcher.desktop \
  usr/share/metainfo/com.quillmere.launcher.metainfo.xml usr/share/doc/quillmere/copyright \
  usr/share/doc/quillmere/changelog.gz "${icons[@]}"; do
  [ -f "$root/$path" ] || fail "the package lacks /$path"
done
for icon in "${icons[@]}"; do
  [ -f "$root/$icon" ] || continue
  size=${icon#usr/share/icons/hicolor/}
  size=${size%%/*}
  drawn=$(identify -format '%m %wx%h' "$root/$icon")
  [ "$drawn" = "PNG $size" ] || fail "/$icon is $drawn, not a $size PNG"
done

entry=$share/applications/com.quillmere.launcher.desktop
metainfo=$share/metainfo/com.quillmere.launcher.metainfo.xml
if ! remarks=$(desktop-file-validate "$entry" 2>&1) || [ -n "$remarks" ]; then
  fail "desktop-file-validate: $remarks"
fi
appstreamcli validate --no-net --pedantic "$metainfo" >"$scratch/appstream" 2>&1 ||
  fail "appstreamcli refuses the metainfo:$(printf '\n%s' "$(cat "$scratch/appstream")")"
released=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo" | head -n1)
[ "$released" = "$version" ] || fail "the metainfo's latest release is $released, not $version"
changed=$(zcat "$share/doc/quillmere/changelog.gz" | sed -n '1s/^quillmere (\([^)]*\)).*/\1/p')
[ "$changed" = "$version" ] || fail "the changelog's latest entry is $changed, not $version"

# The desktop's defaults as a player's session sees them once the package's trigger has run, with nothing of this
# machine's own settings: GLib's (what GTK programs and browsers ask) and xdg-open's.
update-desktop-database "$share/applications"
session=(env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION PATH="$root/usr/bin:$PATH" XDG_DATA_DIRS="$share"
  XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" XDG_CONFIG_DIRS="$scratch/config-dirs")
glib_handler=$("${session[@]}" gio mime x-scheme-handler/quillmere | sed -n 's/^Default application for .*: //p')
[ "$glib_handler" = com.quillmere.launcher.desktop ] || fail "GLib opens quillmere: links with '$glib_handler'"
xdg_handler=$("${session[@]}" xdg-mime query default x-scheme-handler/quillmere)
[ "$xdg_handler" = com.quillmere.launcher.desktop ] || fail "xdg-open opens quillmere: links with '$xdg_handler'"
grep -qx 'Exec=quillmere %u' "$entry" || fail "the entry does not hand the link to the launcher"

# Without a display, so that a launcher that does not know the option fails at once instead of opening a window.
if answer=$(env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$root/usr/bin/quillmere" --version 2>&1); then
  [[ $answer == *"$version"* ]] || fail "the installed quillmere --version says '$answer', not $version"
else
  fail "the installed quillmere --version failed: $answer"
fi

((failures == 0)) || exit 1
echo "check-package: $package passed"
