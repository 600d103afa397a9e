#!/usr/bin/env bash
# A stamp against its floor, copying the file with its sync (copy_floor), on
# the benchmark's 20 KB and 500 MB PE and ELF files and a PE file whose
# resource section is 500 MB; each stamp writes a new file beside its input,
# which stays as it was, so that every run changes the block. Writes
# hyperfine's JSON to OUT/stamp.json and each 500 MB run's peak RSS (KiB) to
# OUT/stamp_rss.txt.
#   bench/stamp.sh AAFIDENT COPY_FLOOR FILES OUT RUNS
set -euo pipefail
aafident="$1" floor="$2" files="$3" out="$4" runs="$5"
work="$out/stamp"
mkdir -p "$work"
commands=()
names=(pe_20k pe_500m elf_20k elf_500m pe_rsrc_500m)
for name in "${names[@]}"; do
  cp --sparse=always "$files/$name" "$work/stamp_$name"
  cp --sparse=always "$files/$name" "$work/floor_$name"
  commands+=(--command-name "stamp_$name"
             "$aafident stamp $work/stamp_$name --set CompanyName=Bench --output $work/out_$name"
             --command-name "floor_$name" "$floor $work/floor_$name")
done
hyperfine -N --warmup 2 --runs "$runs" --export-json "$out/stamp.json" "${commands[@]}" >/dev/null 2>&1
for name in pe_500m elf_500m pe_rsrc_500m; do
  for what in stamp floor; do
    if [[ $what == stamp ]]; then
      command=("$aafident" stamp "$work/stamp_$name" --set CompanyName=Bench --output "$work/out_$name")
    else
      command=("$floor" "$work/floor_$name")
    fi
    for i in 1 2 3; do /usr/bin/time -f %M "${command[@]}" 2>&1 >/dev/null | tail -1; done |
      sort -n | sed -n 2p | sed "s|^|${what}_$name |"
  done
done >"$out/stamp_rss.txt"
rm -rf "$work"
