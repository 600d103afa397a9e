#!/usr/bin/env bash
# Reading the version information of every PE file of a folder: aafident in
# one process against the floor of its reads and the tools a user would pick
# instead. Writes hyperfine's JSON to OUT/folder.json.
#   bench/folder_scan.sh AAFIDENT REPLAY_READS FOLDER OUT RUNS
set -euo pipefail
aafident="$1" replay="$2" folder="$3" out="$4" runs="$5"
mapfile -t files < <(find "$folder" -maxdepth 1 -type f \( -name '*.dll' -o -name '*.exe' \
  -o -name '*.sys' -o -name '*.drv' -o -name '*.ocx' -o -name '*.cpl' -o -name '*.acm' \
  -o -name '*.ax' -o -name '*.tlb' -o -name '*.ds' -o -name '*.msstyles' \) | sort)
printf '%s\n' "${files[@]}" >"$out/folder.files"
echo "${#files[@]}" >"$out/folder.count"

# The floor's plan: each file's opens and positioned reads, from strace.
strace -qq -e trace=openat,pread64 -o "$out/folder.trace" "$aafident" versioninfo \
  "${files[@]}" >/dev/null 2>&1 || true
awk '
  /^openat\(/ && / = [0-9]+$/ { split($0, q, "\""); if (line != "") print line; line = q[2] }
  /^pread64\(/ && / = [0-9]+$/ {
    n = split($0, f, ", "); size = f[n - 1]; offset = f[n]; sub(/\).*/, "", offset);
    line = line " " offset ":" size
  }
  END { if (line != "") print line }
' "$out/folder.trace" | grep -F -f "$out/folder.files" >"$out/folder.plan" || true

loop() {  # a script that runs one process a file
  printf '#!/bin/sh\n'
  printf '%s\n' "${files[@]}" | sed "s|.*|$1 '&' >/dev/null 2>\&1|"
}
loop "peres -v" >"$out/peres.sh"
loop "wrestool -x --type=16" >"$out/wrestool.sh"
printf '%s\0' "${files[@]}" >"$out/folder.list0"

hyperfine -N -i --warmup 1 --runs "$runs" --export-json "$out/folder.json" \
  -n aafident "$aafident versioninfo --json $(printf "'%s' " "${files[@]}")" \
  -n floor "$replay $out/folder.plan" \
  -n peres "sh $out/peres.sh" \
  -n wrestool "sh $out/wrestool.sh" \
  -n exiftool "exiftool -q -q -@ $out/folder.files -FileVersion" \
  -n pefile "/usr/bin/python3 bench/pefile_folder.py $(printf "'%s' " "${files[@]}")" \
  >/dev/null 2>&1
