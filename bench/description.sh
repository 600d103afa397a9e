#!/usr/bin/env bash
# A 50 MB description read and designed, beside the floor of reading the file
# and, where fpc is installed, Free Pascal's reader (bench/fpc_reader.pas):
# one of 4.77 M property lines with a bad number at its end, which every
# reader refuses there; one whose caption is the whole 50 MB in pieces
# joined by '+', and one where it is a single quoted token; and 10 k and 1 M
# small objects (43 MB), whose times per object say whether reading is
# linear in the objects. Writes
# hyperfine's JSON to OUT/description.json and each command's peak RSS (KiB)
# to OUT/description_rss.txt.
#   bench/description.sh AAFIDENT OUT RUNS
set -euo pipefail
aafident="$1" out="$2" runs="$3"
work="$out/description"
mkdir -p "$work"
/usr/bin/python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
with open(f"{work}/lines.dfm", "w") as f:
    f.write("object TestForm: TTestForm\n" + "  Tag = 1\n" * 4_770_000 + "  Tag = 1x\nend\n")
piece = "'" + "a" * 62 + "' +\n    "
with open(f"{work}/caption.dfm", "w") as f:
    f.write("object TestForm: TTestForm\n  Caption = \n    " + piece * (50_000_000 // len(piece)) +
            "'end'\nend\n")
with open(f"{work}/token.dfm", "w") as f:
    f.write("object TestForm: TTestForm\n  Caption = '" + "a" * 50_000_000 + "'\nend\n")
for name, n in (("objects_10k", 10_000), ("objects_1m", 1_000_000)):
    with open(f"{work}/{name}.dfm", "w") as f:
        f.write("object TestForm: TTestForm\n")
        f.writelines(f"  object L{i}: TLabel\n    Tag = 1\n  end\n" for i in range(n))
        f.write("end\n")
PY
fpc_reader=""
if command -v fpc >/dev/null; then
  fpc -O2 -v0 -FE"$work" bench/fpc_reader.pas >/dev/null && fpc_reader="$work/fpc_reader"
fi
commands=()
for d in lines caption token objects_10k objects_1m; do
  file="$work/$d.dfm"
  commands+=(--command-name "floor_$d" "cat $file"
             --command-name "read_$d" "$aafident --design --description $file"
             --command-name "design_$d" "$aafident design --description $file --output $work/out.dfm")
  # Free Pascal's reader takes the square of the objects: 61 s for 100 k.
  [[ $fpc_reader && $d != objects_1m ]] && commands+=(--command-name "fpc_$d" "$fpc_reader $file")
done
# The readers refuse the first file: its runs fail by design.
hyperfine -N -i --warmup 1 --runs "$runs" --export-json "$out/description.json" "${commands[@]}" \
  >/dev/null 2>&1
for d in lines caption token objects_10k objects_1m; do
  file="$work/$d.dfm"
  for what in read design fpc; do
    case $what in
      read) command=("$aafident" --design --description "$file") ;;
      design) command=("$aafident" design --description "$file" --output "$work/out.dfm") ;;
      fpc) [[ $fpc_reader && $d != objects_1m ]] || continue; command=("$fpc_reader" "$file") ;;
    esac
    { /usr/bin/time -f %M "${command[@]}" 2>&1 >/dev/null || true; } | tail -1 |
      sed "s|^|${what}_$d |"
  done
  echo "file_$d $(( $(stat -c %s "$file") / 1024 ))"
done >"$out/description_rss.txt"
rm -rf "$work"
