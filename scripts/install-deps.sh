#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Quick when they are already there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ca-certificates time curl python3
  libcurl4-openssl-dev libssl-dev nlohmann-json3-dev
  libgtest-dev libcpp-httplib-dev
  # The C++ style check and the small static analysis that run before the tests.
  clang-format clang-tidy
  libgtk-3-dev libwebkit2gtk-4.1-dev libdbusmenu-glib-dev libbrotli-dev gperf
  xvfb xauth dbus dbus-x11 imagemagick libxtst-dev
  nodejs chromium
  # The reference server's API tests also run against a private PostgreSQL server started from this package.
  postgresql
  # WebKitWebDriver, which drives the launcher in the end-to-end runs.
  webkit2gtk-driver
  # The page draws emoji (the ranked lock, the chat's picker); without a colour emoji font they are empty boxes.
  fonts-noto-color-emoji
  # The package's checks: its desktop entry, its metainfo, lintian, and the scheme handler's registration.
  desktop-file-utils appstream lintian xdg-utils libglib2.0-bin
  # A headless Wayland compositor, so that the launcher is also seen drawing with GDK's Wayland backend.
  weston
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  echo "installing: ${missing[*]}" >&2
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
