#!/usr/bin/env bash
# aafident aaf --append on AAF files of 20 KB and 5 GB (4,096-byte sectors,
# nearly all of the large one an essence stream), each run appending one
# more identification in place, beside copying the 5 GB file with its sync
# (copy_floor), which a tool that rewrites the file pays. Writes hyperfine's
# JSON to OUT/aaf_append.json.
#   bench/aaf_append.sh AAFIDENT AAF_FIXTURE COPY_FLOOR OUT RUNS
set -euo pipefail
aafident="$1" fixture="$2" floor="$3" out="$4" runs="$5"
work="$out/aaf_append"
mkdir -p "$work/small" "$work/large"
"$fixture" "$work/small" --essence 0 4096
"$fixture" "$work/large" --essence $((5 << 30)) 4096
cp --sparse=always "$work/large/essence.aaf" "$work/copy.aaf"
hyperfine -N --warmup 1 --runs "$runs" --export-json "$out/aaf_append.json" \
  -n small "$aafident aaf --append --company-name Bench --product-name Bench $work/small/essence.aaf" \
  -n large "$aafident aaf --append --company-name Bench --product-name Bench $work/large/essence.aaf" >/dev/null 2>&1
hyperfine -N --runs 2 --export-json "$out/aaf_append_copy.json" \
  -n copy "$floor $work/copy.aaf" >/dev/null 2>&1
rm -rf "$work"
