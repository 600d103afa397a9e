#!/usr/bin/env bash
# The Windows build's aafident aaf, under wine, prints for each AAF fixture
# what the Linux build prints, byte for byte: one compound-file reader, built
# for both systems.
#   aaf_windows_test.sh AAF_FIXTURE LINUX_AAFIDENT WINDOWS_AAFIDENT_EXE
set -uo pipefail
fixture="$1" linux="$2" windows="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$fixture" "$work" || { echo "aaf_windows: the fixtures were not written"; exit 1; }
failures=0
for file in "$work"/*.aaf; do
  "$linux" aaf --json "$file" >"$work/linux.json" 2>/dev/null
  /usr/lib/wine/wine64 "$windows" aaf --json "$file" 2>/dev/null | tr -d '\r' >"$work/windows.json"
  if ! cmp -s "$work/linux.json" "$work/windows.json"; then
    echo "FAIL: $(basename "$file")"
    diff "$work/linux.json" "$work/windows.json" | head -5
    failures=$((failures + 1))
  fi
done
if ((failures)); then
  echo "aaf_windows: $failures files read otherwise"
  exit 1
fi
echo "aaf_windows: every file read the same"
