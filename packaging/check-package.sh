#!/usr/bin/env bash
# Checks a built client package: its control fields (dependencies found by
# dpkg-shlibdeps plus the QML modules loaded at run time), the files it
# installs, the desktop entry and AppStream metadata, and that the unpacked
# program answers --version without a display. Exits non-zero at the first
# failed check.
#
#   packaging/check-package.sh build-pkg/vxgo_<version>_<arch>.deb
set -euo pipefail

deb="${1:?usage: $0 PACKAGE.deb}"
app_id=com.vorlantix.vxgo
failures=0
pass() { echo "ok   $*"; }
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

echo "== control"
dpkg-deb -f "$deb" Package Version Architecture Depends Recommends
[ "$(dpkg-deb -f "$deb" Package)" = vxgo ] && pass "package name vxgo" || fail "package name"
depends="$(dpkg-deb -f "$deb" Depends)"
[ -n "$depends" ] && pass "Depends present" || fail "no Depends field"
# Shared libraries, as dpkg-shlibdeps found them.
for lib in libqt6core6 libqt6gui6 libqt6qml6 libqt6quick6 libqt6network6 libsqlite3-0 libqt6keychain1; do
  grep -Eq "(^|, )$lib( |,|$)" <<<"$depends" && pass "depends on $lib" || fail "no dependency on $lib"
done
# Run-time QML modules, which no library dependency pulls in.
for qml in qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates \
           qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtqml-workerscript \
           qml6-module-qtmultimedia; do
  grep -Eq "(^|, )$qml( |,|$)" <<<"$depends" && pass "depends on $qml" || fail "no dependency on $qml"
done
# Every name must be a package Debian knows, or apt-get cannot install it.
for name in $(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*//; s/ //g' | sort -u); do
  apt-cache show "$name" >/dev/null 2>&1 || fail "unknown package in Depends: $name"
done

echo "== contents"
contents="$(dpkg-deb -c "$deb" | awk '{print $NF}')"
for path in ./usr/bin/vxgo \
            ./usr/share/applications/$app_id.desktop \
            ./usr/share/metainfo/$app_id.metainfo.xml \
            ./usr/share/icons/hicolor/48x48/apps/vxgo.png \
            ./usr/share/icons/hicolor/256x256/apps/vxgo.png; do
  grep -qx "$path" <<<"$contents" && pass "$path" || fail "missing $path"
done
# The camera scanner is a library of its own, loaded on first use.
grep -q "/vxgo/libvxgo_scanner.so$" <<<"$contents" && pass "scanner library" || fail "missing the scanner library"
grep -q "vxgo-service" <<<"$contents" && fail "the reference service is in the package" || pass "no reference service"

# Whatever the builder's umask was, users can enter every directory and
# read every file (the scanner library is loaded from usr/lib/vxgo).
bad_dirs="$(dpkg-deb -c "$deb" | awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" {print $1, $NF}')"
[ -z "$bad_dirs" ] && pass "every directory is drwxr-xr-x" || fail "directories not 0755: $bad_dirs"
bad_files="$(dpkg-deb -c "$deb" | awk '$1 ~ /^-/ && substr($1, 5, 1) != "r" || $1 ~ /^-/ && substr($1, 8, 1) != "r" {print $1, $NF}')"
[ -z "$bad_files" ] && pass "every file is readable by all" || fail "files others cannot read: $bad_files"

root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

echo "== library search path"
# Installed files find their libraries in the system's directories only.
if command -v readelf >/dev/null; then
  while IFS= read -r elf; do
    paths="$(readelf -d "$elf" | grep -E '\((RUNPATH|RPATH)\)' || true)"
    [ -z "$paths" ] && pass "no run path in ${elf#"$root"}" || fail "run path in ${elf#"$root"}: $paths"
  done < <(find "$root/usr" -type f \( -name vxgo -o -name '*.so*' \))
else
  echo "skip the run path check (install binutils)"
fi

echo "== desktop entry and metadata"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/usr/share/applications/$app_id.desktop" && pass "desktop-file-validate" ||
    fail "desktop-file-validate"
else
  echo "skip desktop-file-validate (install desktop-file-utils)"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml" && pass "appstreamcli validate" ||
    fail "appstreamcli validate"
else
  echo "skip appstreamcli validate (install appstream)"
fi
icon="$(sed -n 's/^Icon=//p' "$root/usr/share/applications/$app_id.desktop")"
[ -f "$root/usr/share/icons/hicolor/48x48/apps/$icon.png" ] && pass "icon $icon is installed" ||
  fail "the desktop entry's icon $icon is not installed"

echo "== the program"
# No display at all: a program that tried to open a window would fail here.
version_text="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/vxgo" --version)" &&
  status=0 || status=$?
echo "$version_text"
upstream="$(dpkg-deb -f "$deb" Version | sed 's/-[^-]*$//')"
[ "$status" -eq 0 ] && pass "vxgo --version exits 0" || fail "vxgo --version exits $status"
grep -Eq "^vxgo $upstream\+[0-9A-Za-z.]+$" <<<"$version_text" && pass "vxgo --version prints $upstream" ||
  fail "vxgo --version prints \"$version_text\""

if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
  echo "== dependency resolution (simulated, nothing is installed)"
  apt-get install -s -qq "$(realpath "$deb")" >"$root/apt.txt" 2>&1 && pass "apt-get can install the package" || {
    cat "$root/apt.txt"
    fail "apt-get cannot resolve the package's dependencies"
  }
fi

echo
if [ "$failures" -eq 0 ]; then echo "package check passed"; else echo "$failures check(s) failed"; fi
[ "$failures" -eq 0 ]
