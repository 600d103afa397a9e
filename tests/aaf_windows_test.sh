#!/usr/bin/env bash
# Under wine, for each AAF fixture: the Windows build's aafident aaf prints
# what the Linux build prints, byte for byte (one compound-file reader, built
# for both systems), and every stream reads the same through our reader on
# Windows, through the system's structured storage (StgOpenStorageEx, a
# reader no one here wrote) and through our reader on Linux; and what the
# Windows build appends reads back through both; and MXF files read the same.
#   aaf_windows_test.sh AAF_FIXTURE LINUX_AAFIDENT WINDOWS_AAFIDENT_EXE
#                       LINUX_CFB_DUMP WINDOWS_CFB_DUMP_EXE
set -uo pipefail
fixture="$1" linux="$2" windows="$3" linux_dump="$4" windows_dump="$5"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$fixture" "$work" || { echo "aaf_windows: the fixtures were not written"; exit 1; }
# A program under wine now and then ends without a word while the server is
# busy: an empty answer is asked for once more, as no answer here is empty.
wine() {
  local out
  out=$(/usr/lib/wine/wine64 "$@" 2>/dev/null | tr -d '\r')
  [[ -n $out ]] || out=$(/usr/lib/wine/wine64 "$@" 2>/dev/null | tr -d '\r')
  printf '%s\n' "$out"
}
failures=0
fail() {
  echo "FAIL: $1"
  diff "$2" "$3" | head -5
  failures=$((failures + 1))
}
for file in "$work"/*.aaf; do
  name="$(basename "$file")"
  "$linux" aaf --json "$file" >"$work/linux.json" 2>/dev/null
  wine "$windows" aaf --json "$file" >"$work/windows.json"
  cmp -s "$work/linux.json" "$work/windows.json" ||
    fail "$name: aafident aaf" "$work/linux.json" "$work/windows.json"
  "$linux_dump" "$file" >"$work/linux.dump"
  wine "$windows_dump" "$file" >"$work/windows.dump"
  cmp -s "$work/linux.dump" "$work/windows.dump" ||
    fail "$name: our reader on Windows" "$work/linux.dump" "$work/windows.dump"
  wine "$windows_dump" --storage "$file" >"$work/storage.dump"
  cmp -s "$work/linux.dump" "$work/storage.dump" ||
    fail "$name: StgOpenStorageEx" "$work/linux.dump" "$work/storage.dump"
done
# The Windows build appends as the Linux build does, and the system's
# structured storage reads what it wrote.
for name in little512.aaf big4096.aaf over4g.aaf; do
  cp --sparse=always "$work/$name" "$work/appended.aaf"
  wine "$windows" aaf --append --verbose --company-name Windows --product-name Tests "$work/appended.aaf" >"$work/out" ||
    { echo "FAIL: $name: the Windows build's append: $(cat "$work/out")"; failures=$((failures + 1)); }
  "$linux" aaf "$work/appended.aaf" >"$work/read" 2>&1
  tail -10 "$work/read" | grep -q '^    CompanyName            "Windows"$' &&
    grep -q 'Platform               "AAFPack (Win64)"' "$work/read" ||
    { echo "FAIL: $name: appended under wine, reads: $(tail -12 "$work/read")"; failures=$((failures + 1)); }
  "$linux_dump" "$work/appended.aaf" >"$work/linux.dump"
  wine "$windows_dump" --storage "$work/appended.aaf" >"$work/storage.dump"
  cmp -s "$work/linux.dump" "$work/storage.dump" ||
    fail "$name appended: StgOpenStorageEx" "$work/linux.dump" "$work/storage.dump"
done
# MXF files, the tests' writer's and one ffmpeg writes, read the same on both
# systems (one KLV reader, built for both).
mxf=("$(dirname "$0")"/../fuzz/corpus/mxf/*)
if command -v ffmpeg >/dev/null; then
  ffmpeg -v error -nostdin -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi \
    -i sine=sample_rate=48000 -t 1 -c:v mpeg2video -c:a pcm_s16le -f mxf "$work/ffmpeg.mxf" &&
    mxf+=("$work/ffmpeg.mxf")
fi
for file in "${mxf[@]}"; do
  "$linux" mxf --json "$file" >"$work/linux.json" 2>/dev/null
  wine "$windows" mxf --json "$file" >"$work/windows.json"
  cmp -s "$work/linux.json" "$work/windows.json" ||
    fail "$(basename "$file"): aafident mxf" "$work/linux.json" "$work/windows.json"
done
if ((failures)); then
  echo "aaf_windows: $failures differences"
  exit 1
fi
echo "aaf_windows: every file read the same"
