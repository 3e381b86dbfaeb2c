#!/usr/bin/env bash
# The layer check on a tree of its own: each row puts one include in one folder and says whether the
# check must pass it (0) or refuse it (1). Usage: layersOrder.sh CHECK_LAYERS_SCRIPT
set -uo pipefail
script=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/scripts" "$root/src/puzzle" "$root/tools/puzzlegen" "$root/tests/puzzlemodel"
cp "$script" "$root/scripts/check-layers"
echo "puzzleFormat.hpp" >"$root/src/puzzle/modelFiles.txt"
touch "$root/src/puzzle/puzzleFormat.hpp"

status=0
while read -r folder include expected; do
  [ -z "$folder" ] && continue
  mkdir -p "$root/src/$folder"
  echo "#include \"$include\"" >"$root/src/$folder/case.hpp"
  "$root/scripts/check-layers" >/dev/null 2>&1
  got=$?
  rm "$root/src/$folder/case.hpp"
  if [ "$got" -ne "$expected" ]; then
    echo "src/$folder including $include: exit $got, expected $expected"
    status=1
  fi
done <<'ROWS'
play online/parse.hpp 0
play ads/adManager.hpp 0
screens play/quest.hpp 0
app screens/home.hpp 0
online play/quest.hpp 1
ads play/quest.hpp 1
online ads/adManager.hpp 1
ads online/parse.hpp 1
analytics online/parse.hpp 1
economy analytics/logging.hpp 1
play screens/home.hpp 1
screens app/app.hpp 1
platform puzzle/puzzleFormat.hpp 1
platform base/unbiasedRange.hpp 0
puzzle base/unbiasedRange.hpp 0
base platform/log.hpp 1
ROWS
exit "$status"
