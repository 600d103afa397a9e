#!/usr/bin/env bash
# How much a stamp grows the files of a folder of PE files: each copied,
# stripped (x86_64-w64-mingw32-strip), stamped with a company name and a
# version, and its size compared with the stripped copy's; prints the files
# stamped, refused and the total growth.
#   bench/stamp_growth.sh AAFIDENT FOLDER
set -uo pipefail
aafident="$1" folder="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
stamped=0 refused=0 growth=0 largest=0
for file in "$folder"/*; do
  [[ -f "$file" ]] || continue
  copy="$work/$(basename "$file")"
  cp "$file" "$copy"
  x86_64-w64-mingw32-strip "$copy" 2>/dev/null || { rm -f "$copy"; continue; }
  before=$(stat -c %s "$copy")
  if "$aafident" stamp "$copy" --set "CompanyName=Kestrin Software Corporation" \
      --file-version 7.0.4.453 2>/dev/null; then
    grown=$(($(stat -c %s "$copy") - before))
    stamped=$((stamped + 1)) growth=$((growth + grown))
    ((grown > largest)) && largest=$grown
  else
    refused=$((refused + 1))
  fi
  rm -f "$copy"
done
echo "stamped $stamped, refused $refused, grown by $growth bytes in all, $largest at most"
