#!/usr/bin/env bash
# Runs qmllint over every QML file of the program, against the modules a
# build wrote (their QML types and the C++ types they register), so a
# binding to a property a type does not have, an unqualified name or a
# wrong type fails here rather than as a warning at run time.
# Usage: scripts/check-qmllint.sh <build>/qml
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
QML_DIR=${1:?usage: check-qmllint.sh <build>/qml}
QMLLINT=${QMLLINT:-/usr/lib/qt6/bin/qmllint}
cd "$ROOT"

mapfile -t files < <(find src -name '*.qml' | sort)
status=0
output=$("$QMLLINT" -I "$QML_DIR" "${files[@]}" 2>&1) || status=$?
# Information (an unused import) does not fail; any warning does.
if [ "$status" -ne 0 ] || grep -q '^Warning' <<<"$output"; then
  echo "$output" >&2
  echo "qmllint: warnings in the QML above" >&2
  exit 1
fi
echo "qmllint: ${#files[@]} QML files clean"
