#!/usr/bin/env bash
# Installs the Debian packages needed to build, run and test the app. Safe to run again.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config git ccache make patch
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-qpa-plugins
  qml6-module-qtqml qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qtquick-templates qml6-module-qtqml-workerscript
  qml6-module-qttest qml6-module-qtquick-shapes qml6-module-qtqml-models qml6-module-qt-labs-qmlmodels
  fonts-inter fonts-jetbrains-mono fonts-noto-color-emoji fonts-material-design-icons-iconfont
  qcoro-qt6-dev
  qtkeychain-qt6-dev libsecret-1-0 gnome-keyring
  libsqlite3-dev sqlite3
  libx11-dev libxtst-dev libxcb1-dev libxcb-xtest0-dev libxcb-shm0-dev libxcb-keysyms1-dev
  libxcb-randr0-dev libxcb-shape0-dev libxcb-res0-dev libxcb-xkb-dev libxcb-damage0-dev x11-utils
  libical-dev
  qt6-multimedia-dev
  pulseaudio pulseaudio-utils espeak-ng
  xdg-utils tzdata
  rsync time
  fakeroot strace
  libglib2.0-bin
  xvfb xauth openbox dbus-daemon dbus-user-session fonts-dejavu-core
  xcompmgr
  libbenchmark-dev
  zlib1g-dev libdeflate-dev
  libicu-dev libcmark-dev
  clang libclang-rt-14-dev
)

# One query for the whole list: when everything is installed this is all the script does.
declare -A installed=()
while IFS=' ' read -r name want status; do
  [ "$want $status" = "install installed" ] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null | awk '{print $1, $2, $4}' || true)
missing=()
for p in "${packages[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
