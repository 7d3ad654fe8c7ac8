#!/usr/bin/env bash
# Checks that dependencies point one way: the core includes no feature, no
# feature includes the window, and no feature includes another feature.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

status=0
report() {
  if [ -n "$2" ]; then
    echo "layering: $1:" >&2
    echo "$2" >&2
    status=1
  fi
}

report "the core includes a feature" "$(grep -rn '#include "features/' src/core || true)"
report "a feature includes the window" "$(grep -rn '#include "app/' src/features || true)"
for feature in src/features/*/; do
  name=$(basename "$feature")
  report "feature $name includes another feature" \
    "$(grep -rn '#include "features/' "$feature" | grep -v "#include \"features/$name/" || true)"
done
[ $status -eq 0 ] && echo "layering: ok"
exit $status
