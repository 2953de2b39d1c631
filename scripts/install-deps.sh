#!/usr/bin/env bash
# Installs what Tessaryn needs to build, run and test on Debian 12. Skips what is already
# installed; safe to run again. Needs root (or sudo).
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-declarative-dev qt6-qpa-plugins
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-window qml6-module-qtquick-layouts qml6-module-qtqml-workerscript
  qml6-module-qt-labs-platform qml6-module-qttest
  fonts-lato fonts-dejavu-core fonts-noto-cjk fonts-noto-color-emoji fonts-material-design-icons-iconfont
  qcoro-qt6-dev qtkeychain-qt6-dev qt6-multimedia-dev qt6-pdf-dev qt6-image-formats-plugins
  libatspi2.0-dev libxext-dev libxtst-dev libxi-dev libxfixes-dev libx11-dev libx11-xcb-dev libxcb1-dev
  libxkbcommon-dev libxkbcommon-x11-dev
  libcpp-httplib-dev libgtest-dev libgmock-dev libbenchmark-dev
  libjpeg62-turbo-dev
  libpulse-dev pocketsphinx pocketsphinx-en-us libpocketsphinx-dev
)
if [ "${1:-}" = "--tests" ]; then
  packages+=(
    xvfb xauth dbus dbus-x11 at-spi2-core openbox xdotool x11-utils xinput
    gnome-keyring libsecret-tools pulseaudio pulseaudio-utils espeak-ng sox
    python3-gi gir1.2-gtk-3.0 python3-dbus xcompmgr xterm libglib2.0-bin
    libreoffice-writer libreoffice-gtk3 gnome-text-editor kwrite xclip firefox-esr
  )
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "All dependencies are installed."
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Wait for another apt run (a parallel build, unattended upgrades) instead of failing.
$SUDO apt-get -o DPkg::Lock::Timeout=900 update -q
$SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends "${missing[@]}"
