#!/usr/bin/env bash
# aafident aaf on AAF files of 1 GB (4,096- and 512-byte sectors) and 5 GB
# (4,096), nearly all of each one essence stream, beside the floor of each:
# a program that opens the file and makes the same positioned reads (from
# strace) and nothing else. Writes hyperfine's JSON to OUT/aaf.json and the
# bytes read from each file to OUT/aaf_reads.txt.
#   bench/aaf.sh AAFIDENT AAF_FIXTURE REPLAY_READS OUT RUNS
set -euo pipefail
aafident="$1" fixture="$2" replay="$3" out="$4" runs="$5"
work="$out/aaf"
mkdir -p "$work"
: >"$out/aaf_reads.txt"
commands=()
for file in 1g_4096:$((1 << 30)):4096 1g_512:$((1 << 30)):512 5g_4096:$((5 << 30)):4096; do
  IFS=: read -r name bytes sector <<<"$file"
  mkdir -p "$work/$name"
  "$fixture" "$work/$name" --essence "$bytes" "$sector"
  path="$(realpath "$work/$name/essence.aaf")"
  plan=$(strace -y -e trace=pread64 "$aafident" aaf "$path" 2>&1 >/dev/null | grep -F "<$path>" |
    sed -n 's/^pread64([^,]*, .*, \([0-9]*\), \([0-9]*\)) = [0-9]*$/\2:\1/p' | paste -sd' ')
  echo "$path $plan" >"$work/$name.plan"
  echo "$name $("$replay" "$work/$name.plan") $(wc -w <<<"$plan")" >>"$out/aaf_reads.txt"
  commands+=(-n "$name" "$aafident aaf $path" -n "floor_$name" "$replay $work/$name.plan")
done
hyperfine -N --warmup 3 --runs "$runs" --export-json "$out/aaf.json" "${commands[@]}" \
  >/dev/null 2>&1
rm -rf "$work"
