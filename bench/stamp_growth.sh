#!/usr/bin/env bash
# How much a stamp grows the files of a folder of PE files: each copied,
# stripped (x86_64-w64-mingw32-strip), stamped with a company name, a
# comment and both versions, and its size compared with the stripped
# copy's; prints the files stamped, refused and grown, the total growth and
# the largest, the files that need room by the slot model (bench/slot_room.py:
# the stamped tree and data packed do not fit in the original's resource
# section), those grown that fit by it, and with a second AAFIDENT the files
# that grow under the first but not under the second.
#   bench/stamp_growth.sh AAFIDENT FOLDER [OTHER_AAFIDENT]
set -uo pipefail
aafident="$1" folder="$2" other="${3:-}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

slot_room="$(dirname "$0")/slot_room.py"

# grown AAFIDENT FILE: the bytes the stamp adds to FILE, or "refused"; the
# stamped copy is left in $work/copy.
grown() {
  local copy="$work/copy"
  cp "$2" "$copy"
  local before
  before=$(stat -c %s "$copy")
  if "$1" stamp "$copy" --set "CompanyName=Kestrin Software Corporation" \
      --set "Comments=Stamped by the release pipeline" --file-version 7.0.4.453 \
      --product-version 7.0.4.453 2>/dev/null; then
    echo $(($(stat -c %s "$copy") - before))
  else
    echo refused
  fi
}

stamped=0 refused=0 grew=0 growth=0 largest=0 only=0 room=0 fitting=0
for file in "$folder"/*; do
  [[ -f "$file" ]] || continue
  cp "$file" "$work/stripped"
  x86_64-w64-mingw32-strip "$work/stripped" 2>/dev/null || continue
  g=$(grown "$aafident" "$work/stripped")
  if [[ $g == refused ]]; then refused=$((refused + 1)) && continue; fi
  stamped=$((stamped + 1)) growth=$((growth + g))
  ((g > largest)) && largest=$g
  slot=$(/usr/bin/python3 "$slot_room" "$work/stripped" "$work/copy")
  [[ $slot == room ]] && room=$((room + 1))
  if ((g > 0)); then
    grew=$((grew + 1))
    if [[ $slot == fits ]]; then
      fitting=$((fitting + 1))
      echo "grows, fits by the slot model: $(basename "$file") (+$g)"
    fi
    if [[ -n "$other" && "$(grown "$other" "$work/stripped")" == 0 ]]; then
      only=$((only + 1))
      echo "grows only under the first: $(basename "$file") (+$g)"
    fi
  fi
done
echo "stamped $stamped, refused $refused, grown $grew, by $growth bytes in all, $largest at most"
echo "need room by the slot model: $room; grown though they fit by it: $fitting"
[[ -n "$other" ]] && echo "grown where the second does not grow: $only"
exit 0
