#!/usr/bin/env bash
# Builds the client in Release and its Debian package, then checks the
# package (packaging/check-package.sh): control fields, contents, the
# desktop entry and AppStream metadata, and `vxgo --version` run from the
# unpacked files.
#
#   scripts/package.sh            -> build-pkg/vxgo_<version>-<build>_<arch>.deb
#
# Install it with:  sudo apt-get install ./build-pkg/vxgo_*.deb
# Environment: VXGO_PACKAGE_BUILD_DIR (default build-pkg), JOBS (default 2),
# VXGO_BUILD_NUMBER (the package release and the "+build" of the version).
set -euo pipefail
# The package's folders and files must be readable by everyone whatever the
# builder's umask. CMake's default directory permissions cover the folders
# an install() copies, not the parents it creates on the way (bin, lib/vxgo,
# share/…): under umask 0077 those came out drwx------ and users could not
# start the program or load the scanner.
umask 022

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VXGO_PACKAGE_BUILD_DIR:-$ROOT/build-pkg}"
JOBS="${JOBS:-2}"

"$ROOT/scripts/install-deps.sh"

# The package tools and the validators of the desktop entry and metadata.
tools=(dpkg-dev desktop-file-utils appstream)
missing=()
for p in "${tools[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build_number=()
if [ -n "${VXGO_BUILD_NUMBER:-}" ]; then build_number=(-DVXGO_BUILD_NUMBER="$VXGO_BUILD_NUMBER"); fi

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVXGO_SANITIZE=OFF -DVXGO_BUILD_TESTS=OFF -DVXGO_BUILD_BENCH=OFF -DVXGO_BUILD_SERVICE=OFF \
  "${build_number[@]}"
cmake --build "$BUILD" --target vxgo -- -j"$JOBS"

rm -f "$BUILD"/vxgo_*.deb
(cd "$BUILD" && cpack -G DEB)
deb="$(ls "$BUILD"/vxgo_*.deb)"

"$ROOT/packaging/check-package.sh" "$deb"
echo
echo "Package: $deb"
echo "Install: sudo apt-get install $deb"
