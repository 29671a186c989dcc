#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing Kestrova needs,
# skipping what is already there. Safe to run again.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config python3
  libsqlite3-dev libpcre2-dev libcurl4-openssl-dev libsodium-dev libzip-dev libicu-dev
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-webengine-dev qt6-webchannel-dev libgl-dev qt6-tools-dev qt6-l10n-tools
  # Qt's own texts (file window, standard buttons) in the program's languages.
  qt6-translations-l10n
  fonts-noto-cjk xvfb xauth python3-pil
  # The icon theme that every desktop falls back to: the menu entry's icon
  # is looked up in it (a minimal system has none).
  hicolor-icon-theme
  openssl
  libxtst-dev
  dpkg-dev file lintian appstream desktop-file-utils librsvg2-bin
)

missing=()
for pkg in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
