#!/usr/bin/env bash
# aafident aaf on an AAF file of 1 GB (nearly all of it one essence stream)
# beside the same file without the essence, and beside the floor of reading
# from the start of the file as many bytes as aafident reads (its reads, from
# strace). Writes hyperfine's JSON to OUT/aaf.json and the bytes read to
# OUT/aaf_reads.txt.
#   bench/aaf.sh AAFIDENT AAF_FIXTURE OUT RUNS
set -euo pipefail
aafident="$1" fixture="$2" out="$3" runs="$4"
work="$out/aaf"
mkdir -p "$work"
"$fixture" "$work" --essence $((1 << 30))
bytes=$(strace -y -e trace=read,pread64 "$aafident" aaf "$work/large.aaf" 2>&1 >/dev/null |
  grep -F "<$work/large.aaf>" | sed -n 's/.* = \([0-9]*\)$/\1/p' | awk '{s += $1} END {print s + 0}')
echo "$bytes" >"$out/aaf_reads.txt"
hyperfine -N --warmup 2 --runs "$runs" --export-json "$out/aaf.json" \
  -n large "$aafident aaf $work/large.aaf" -n small "$aafident aaf $work/small.aaf" \
  -n floor "head -c $bytes $work/large.aaf" >/dev/null 2>&1
rm -rf "$work"
