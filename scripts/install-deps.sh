#!/usr/bin/env bash
# Installs every Debian 12 package the project needs to build, run and test.
# Idempotent: packages already present are left as they are.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git python3 lld
  # Qt 6 and friends
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qt6-qpa-plugins qt6-positioning-dev qt6-multimedia-dev
  qml6-module-qtqml qml6-module-qtqml-workerscript qml6-module-qtquick
  qml6-module-qtquick-controls qml6-module-qtquick-layouts qml6-module-qtquick-templates
  qml6-module-qtquick-window qml6-module-qtquick-dialogs qml6-module-qtqml-models
  qml6-module-qtpositioning qml6-module-qtmultimedia qml6-module-qttest
  qcoro-qt6-dev qtkeychain-qt6-dev
  # libraries
  nlohmann-json3-dev libsqlite3-dev libsqlitecpp-dev sqlite3
  libzxing-dev libqrcodegencpp-dev libcpp-httplib-dev libssl-dev openssl zlib1g-dev
  # fonts (bundled into the app's resources at build time)
  fonts-inter fonts-material-design-icons-iconfont
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev
  # a virtual display and a real Secret Service for tests and headless runs
  xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools libgl1-mesa-dri libegl1
  # a real screen reader for the speech tests: Orca on the accessibility bus
  # (it logs what it says; without a speech server it stays silent)
  orca at-spi2-core python3-pyatspi speech-dispatcher
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "All required packages are installed."
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
