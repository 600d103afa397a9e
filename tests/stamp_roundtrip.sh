#!/usr/bin/env bash
# Dump, apply: on each FILE that carries version information, the dump of
# the block readers read (versioninfo --json) and the dump of every block
# (--json --all), applied unedited with stamp --from, change no byte; and an
# edit of one value in one line of the dump of every block changes that
# value in that block alone. A folder stands for its files; one that is not
# there (wine's, before wine is installed) is said and passed over.
#   stamp_roundtrip.sh AAFIDENT FILE|FOLDER...
set -uo pipefail
aafident="$1"
shift
source "$(dirname "$0")/support/cases.sh" stamp_roundtrip
python=/usr/bin/python3
files=()
for path in "$@"; do
  if [[ -d $path ]]; then
    for f in "$path"/*; do [[ -f $f ]] && files+=("$f"); done
  elif [[ -f $path ]]; then
    files+=("$path")
  else
    echo "stamp_roundtrip: $path is not there, and is passed over"
  fi
done
checked=0
for file in "${files[@]}"; do
  "$aafident" versioninfo --json "$file" >/dev/null 2>&1 || continue
  name="$(basename "$file")"
  copy="$work/$name"
  for dump in "" --all; do
    cp "$file" "$copy"
    "$aafident" versioninfo --json $dump "$copy" >"$work/dump.json" || fail "$name: versioninfo $dump"
    out=$("$aafident" stamp --from "$work/dump.json" "$copy" --verbose 2>&1)
    [[ $? == 0 ]] || fail "$name: stamp --from the dump${dump:+ of every block}: $out"
    cmp -s "$file" "$copy" || fail "$name: the dump${dump:+ of every block} applied changes the file: $out"
  done
  checked=$((checked + 1))
  # One value of one block's line edited: that block changes, no other.
  cp "$file" "$copy"
  "$aafident" versioninfo --json --all "$copy" >"$work/all.json"
  (($(wc -l <"$work/all.json") > 1)) || continue
  language=$("$python" - "$work/all.json" "$work/edited.json" <<'EOF'
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1])]
edited = next((o for o in reversed(lines) if o.get("StringTables") and o["StringTables"][0]["values"]), None)
if edited is None:
    sys.exit(0)
edited["StringTables"][0]["values"][0]["value"] = "Edited in one block"
with open(sys.argv[2], "w") as out:
    for o in lines:
        out.write(json.dumps(o, ensure_ascii=False) + "\n")
print(edited["Resource"]["language"])
EOF
)
  [[ -n $language ]] || continue
  "$aafident" stamp --from "$work/edited.json" "$copy" 2>/dev/null || fail "$name: the edited dump: exit $?"
  "$aafident" versioninfo --json --all "$copy" >"$work/after.json"
  "$python" - "$work/all.json" "$work/after.json" "$language" <<'EOF' || fail "$name: the edit of language $language"
import json, sys
before = {o["Resource"]["language"]: o for o in map(json.loads, open(sys.argv[1]))}
after = {o["Resource"]["language"]: o for o in map(json.loads, open(sys.argv[2]))}
language = int(sys.argv[3])
assert before.keys() == after.keys()
for l in before:
    b, a = before[l], after[l]
    if l == language:
        assert a["StringTables"][0]["values"][0]["value"] == "Edited in one block", a
        b["StringTables"][0]["values"][0]["value"] = "Edited in one block"
    for key in ("FixedFileInfo", "StringTables", "Translations"):
        assert a.get(key) == b.get(key), (l, key)
EOF
done
((checked)) || fail "no FILE carries version information"
echo "stamp_roundtrip: $checked files"
finish
