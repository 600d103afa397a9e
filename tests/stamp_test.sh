#!/usr/bin/env bash
# aafident stamp as a release pipeline uses it: edits read back by our reader
# and by pefile, every other resource and byte kept, an appended archive
# intact, the checksum valid, signed and unfit files refused and left as
# they were. Usage: stamp_test.sh AAFIDENT PE_FIXTURE FIXTURE_DIR
set -uo pipefail
aafident="$1" pe_fixture="$2" fixtures="$3"
source "$(dirname "$0")/support/cases.sh" stamp
source "$(dirname "$0")/support/pefile.sh"
python=$pefile_python

# value FILE TABLE NAME: the string value as versioninfo --json reads it.
value() {
  "$aafident" versioninfo --json "$1" | "$python" -c '
import json, sys
o = json.loads(sys.stdin.readline())
for t in o["StringTables"]:
    if t["key"].upper() == sys.argv[1].upper():
        for v in t["values"]:
            if v["name"] == sys.argv[2]:
                sys.stdout.write(v["value"]); sys.exit(0)
sys.stdout.write("(none)")' "$2" "$3"
}

# inventory FILE: every resource but the one the system reads as version
# information (type 16, name 1, language 0409), with its size and hash; then
# every section's bytes but the resource section's, and the headers' fields
# that a stamp leaves alone.
inventory() {
  pe_check "$1" <<'EOF'
for t in pe.DIRECTORY_ENTRY_RESOURCE.entries if hasattr(pe, "DIRECTORY_ENTRY_RESOURCE") else []:
    for n in t.directory.entries:
        for l in n.directory.entries:
            if (t.id, n.id, l.id) == (16, 1, 0x409):
                continue
            d = pe.get_data(l.data.struct.OffsetToData, l.data.struct.Size)
            print(t.id, n.id or n.name, l.id, l.data.struct.CodePage, len(d), hashlib.sha1(d).hexdigest())
rsrc = pe.OPTIONAL_HEADER.DATA_DIRECTORY[2].VirtualAddress
for s in pe.sections:
    if not s.contains_rva(rsrc):
        print(s.Name, hashlib.sha1(s.get_data()).hexdigest())
oh = pe.OPTIONAL_HEADER
print(pe.FILE_HEADER.Machine, oh.Magic, oh.AddressOfEntryPoint, oh.ImageBase, oh.SectionAlignment,
      oh.FileAlignment, oh.Subsystem)
EOF
}

# --- PE: a table of edits, each read back by our reader and by pefile ----------
for kind in pe32 pe32plus; do
  file="$work/$kind.exe"
  "$pe_fixture" "$file" "$kind"
  before=$(inventory "$file")
  long=$(head -c 10000 /dev/zero | tr '\0' x)
  while IFS='|' read -r name text; do
    "$aafident" stamp "$file" --set "$name=$text" 2>"$work/err" || fail "$kind --set $name: $(cat "$work/err")"
    [[ "$(value "$file" 040904B0 "$name")" == "$text" ]] || fail "$kind $name: reads back as '$(value "$file" 040904B0 "$name")'"
  done <<EOF
CompanyName|Kestrin Software Corporation
ProductName|Enterprise
FileDescription|
LegalCopyright|It's ours
Comments|Caf$(printf '\xc3\xa9') $(printf '\xe6\x97\xa5\xe6\x9c\xac') $(printf '\xf0\x9f\x98\x80')
Custom Value|custom
LongValue|$long
EOF
  [[ "$(inventory "$file")" == "$before" ]] || fail "$kind: something else changed: $(diff <(echo "$before") <(inventory "$file"))"
  "$aafident" stamp "$file" --remove LongValue --file-version 0.0.0.0 --product-version 65535.65535.65535.65535 \
    --flags debug,prerelease 2>"$work/err" || fail "$kind numbers: $(cat "$work/err")"
  [[ "$(value "$file" 040904B0 LongValue)" == "(none)" ]] || fail "$kind: LongValue not removed"
  [[ "$(value "$file" 040904B0 FileVersion)" == "0.0.0.0" ]] || fail "$kind: FileVersion string"
  pe_check "$file" <<'EOF' || fail "$kind: pefile reads other numbers or values"
assert pe.verify_checksum() or pe.OPTIONAL_HEADER.CheckSum == 0
for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
    if entry.id == 16:
        for name in entry.directory.entries:
            if name.id == 1:
                lang = name.directory.entries[0]
                data = pe.get_data(lang.data.struct.OffsetToData, lang.data.struct.Size)
assert data[6:38].decode("utf-16-le").rstrip("\0").startswith("VS_VERSION_INFO")
fixed = data[40:92]
import struct
sig, _, fms, fls, pms, pls, mask, flags = struct.unpack("<8I", fixed[:32])
assert sig == 0xFEEF04BD and (fms, fls) == (0, 0), (hex(fms), hex(fls))
assert (pms, pls) == (0xFFFFFFFF, 0xFFFFFFFF)
assert flags == 3, flags
EOF
  "$aafident" stamp "$file" --table 040704B0 --set ProductName=Deutsch 2>/dev/null
  [[ "$(value "$file" 040704B0 ProductName)" == "Deutsch" ]] || fail "$kind: a new table"
  "$aafident" versioninfo --json "$file" | grep -q '"language":1031,"codePage":1200' || fail "$kind: the new table's translation"
done

# --- PE: the overlay, the checksum, growth, languages, no version information --
file="$work/zip.exe"
"$pe_fixture" "$file" pe32plus
echo "payload" >"$work/payload.txt"
(cd "$work" && zip -q payload.zip payload.txt) || fail "zip"
pe_check "$file" <<'EOF'
pe.OPTIONAL_HEADER.CheckSum = pe.generate_checksum()
pe.write(sys.argv[1])
EOF
cat "$work/payload.zip" >>"$file"
size_before=$(stat -c %s "$file")
"$aafident" stamp "$file" --set "Comments=$(head -c 8000 /dev/zero | tr '\0' y)" 2>"$work/err" ||
  fail "growth: $(cat "$work/err")"
grep -q "grew by" "$work/err" || fail "growth: the section did not grow ($(cat "$work/err"))"
(($(stat -c %s "$file") > size_before)) || fail "growth: the file did not grow"
cmp -s <(tail -c "$(stat -c %s "$work/payload.zip")" "$file") "$work/payload.zip" || fail "the overlay changed"
# The archive's offsets count from its own start: unzip says so (exit 1, a
# warning) and finds every member whole.
unzip -t "$file" >"$work/unzip" 2>&1
(($? <= 1)) && grep -q "No errors detected" "$work/unzip" || fail "unzip -t after the stamp: $(cat "$work/unzip")"
pe_check "$file" <<<'assert pe.verify_checksum()' ||
  fail "the checksum does not verify"

# Every language is edited, each read back by pefile; --language edits one.
file="$work/languages.exe"
"$pe_fixture" "$file" languages
before=$(inventory "$file" | grep -v '^16 1 ')
"$aafident" stamp "$file" --set CompanyName=Stamped 2>"$work/err" || fail "36 languages: $(cat "$work/err")"
[[ "$(inventory "$file" | grep -v '^16 1 ')" == "$before" ]] || fail "36 languages: another resource changed"
pe_check "$file" <<'EOF' || fail "36 languages: not every language reads back"
seen = 0
for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
    for n in t.directory.entries if t.id == 16 else []:
        for l in n.directory.entries if n.id == 1 else []:
            d = pe.get_data(l.data.struct.OffsetToData, l.data.struct.Size)
            assert "Stamped\0".encode("utf-16-le") in d and b"O\0l\0d\0" not in d, hex(l.id)
            seen += 1
assert seen == 36, seen
assert pe.verify_checksum() or pe.OPTIONAL_HEADER.CheckSum == 0
EOF
"$aafident" stamp "$file" --language 0x0421 --set CompanyName=One 2>"$work/err" || fail "--language: $(cat "$work/err")"
pe_check "$file" <<'EOF' || fail "--language 0421: another language changed"
for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
    for n in t.directory.entries if t.id == 16 else []:
        for l in n.directory.entries if n.id == 1 else []:
            d = pe.get_data(l.data.struct.OffsetToData, l.data.struct.Size)
            want = "One" if l.id == 0x421 else "Stamped"
            assert (want + "\0").encode("utf-16-le") in d, hex(l.id)
EOF

file="$work/noversion.exe"
"$pe_fixture" "$file" noversion
before=$(inventory "$file")
"$aafident" stamp "$file" --set CompanyName=New --file-version 1.2.3.4 2>/dev/null || fail "no version information"
# A new block has the table the component's refresh reads, and its translation.
[[ "$(value "$file" 040904E4 CompanyName)" == "New" ]] || fail "no version information: not added"
"$aafident" --exe "$file" | grep -qx "Company name: New" || fail "no version information: the refresh does not read it"
[[ "$(inventory "$file" | grep -v '^16 1 1033')" == "$before" ]] || fail "no version information: another resource changed"

# Where the resources cannot grow: a new section, where the headers have room
# for its header, holds the new block (notlast), or the whole new tree
# (norsrc); every byte after the headers is kept but the data entry's.
big="Comments=$(head -c 3000 /dev/zero | tr '\0' y)"
for kind in notlast norsrc; do
  file="$work/$kind.exe"
  "$pe_fixture" "$file" "$kind"
  cp "$file" "$work/$kind.orig"
  before=$(inventory "$file" | grep -v -e '^16 1 1033' -e rsrc)
  size=$(stat -c %s "$file")
  "$aafident" stamp "$file" --set "$big" --set CompanyName=Grown 2>"$work/err" || fail "$kind: $(cat "$work/err")"
  grep -q "now holds the" "$work/err" || fail "$kind: no new section ($(cat "$work/err"))"
  table=040904B0 && [[ $kind == norsrc ]] && table=040904E4  # its block is new
  [[ "$(value "$file" $table CompanyName)" == "Grown" ]] || fail "$kind: not stamped"
  cmp -l <(head -c "$size" "$file" | tail -c +513) <(tail -c +513 "$work/$kind.orig") >"$work/cmp"
  (($(wc -l <"$work/cmp") <= 8)) || fail "$kind: the image before the new section changed"
  pe_check "$file" "$size" <<'EOF' || fail "$kind: the image is not valid after the new section"
last = pe.sections[-1]
oh = pe.OPTIONAL_HEADER
assert last.PointerToRawData >= int(sys.argv[2]) and last.PointerToRawData % oh.FileAlignment == 0
assert last.VirtualAddress % oh.SectionAlignment == 0
assert oh.SizeOfImage == (last.VirtualAddress + last.Misc_VirtualSize + 0xFFF) & ~0xFFF
for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
    for n in t.directory.entries if t.id == 16 else []:
        for l in n.directory.entries if n.id == 1 else []:
            assert last.contains_rva(l.data.struct.OffsetToData)
EOF
  [[ "$(inventory "$file" | grep -v -e '^16 1 1033' -e rsrc)" == "$before" ]] ||
    fail "$kind: another resource or section changed"
done
file="$work/full.exe"
"$pe_fixture" "$file" full
cp "$file" "$work/full.orig"
"$aafident" stamp "$file" --set "$big" 2>"$work/err"
[[ $? == 1 ]] && grep -qx "aafident: $file: its headers have no room for another section header" "$work/err" ||
  fail "full headers: $(cat "$work/err")"
cmp -s "$file" "$work/full.orig" || fail "full headers: the file changed"
"$aafident" stamp "$file" --table 040904B0 --set CompanyName=Fits 2>/dev/null ||
  fail "full headers: a block that fits is refused"

# --- room without waste ----------------------------------------------------------
# A stamp that changes nothing leaves the file as it was, not even replaced.
file="$work/same.exe"
"$pe_fixture" "$file" pe32
cp "$file" "$work/same.orig"
inode=$(stat -c %i "$file")
"$aafident" stamp "$file" --table 040904B0 --set "CompanyName=Old Company" 2>"$work/err" ||
  fail "no change: $(cat "$work/err")"
cmp -s "$file" "$work/same.orig" && [[ "$(stat -c %i "$file")" == "$inode" ]] ||
  fail "no change: the file was written"
# Said, each once: a dry run that would change nothing, a --remove that finds nothing.
"$aafident" stamp "$file" --dry-run --table 040904B0 --set "CompanyName=Old Company" >"$work/out" 2>&1
[[ "$(cat "$work/out")" == "$file: no change" ]] || fail "--dry-run of no change: said $(cat "$work/out")"
"$aafident" stamp "$file" --remove Nope >"$work/out" 2>&1
[[ "$(cat "$work/out")" == "aafident: --remove 'Nope': no string table holds it" ]] ||
  fail "--remove Nope: said $(cat "$work/out")"
cmp -s "$file" "$work/same.orig" || fail "no change: a dry run or a --remove of nothing wrote"

# Blocks of 324 bytes on 4-byte boundaries with little slack: a stamp of one
# language grows the file by that block's room at most, and the others keep
# their bytes and places.
file="$work/slack.exe"
"$pe_fixture" "$file" languages
size=$(stat -c %s "$file")
before=$(inventory "$file" | grep -v ' 1057 ')
"$aafident" stamp "$file" --language 1057 --table 040904B0 --set "Comments=a little more" 2>"$work/err" ||
  fail "slack: $(cat "$work/err")"
(($(stat -c %s "$file") <= size + 512)) || fail "slack: the file grew by $(($(stat -c %s "$file") - size))"
[[ "$(inventory "$file" | grep -v ' 1057 ')" == "$before" ]] || fail "slack: another language changed"

# Only the base relocations after the resources, and no room for a section
# header: the resources grow, the relocations move behind them with their
# directory.
file="$work/reloc.exe"
"$pe_fixture" "$file" reloc
"$aafident" stamp "$file" --set "Comments=$(head -c 5000 /dev/zero | tr '\0' r)" 2>"$work/err" ||
  fail "reloc: $(cat "$work/err")"
grep -q "base relocations moved" "$work/err" || fail "reloc: not moved ($(cat "$work/err"))"
pe_check "$file" <<'EOF' || fail "reloc: the image is not valid"
rsrc, reloc = pe.sections
oh = pe.OPTIONAL_HEADER
assert reloc.Name.startswith(b".reloc") and reloc.VirtualAddress >= rsrc.VirtualAddress + rsrc.Misc_VirtualSize
assert reloc.VirtualAddress % oh.SectionAlignment == 0 and reloc.PointerToRawData == rsrc.PointerToRawData + rsrc.SizeOfRawData
assert oh.DATA_DIRECTORY[5].VirtualAddress == reloc.VirtualAddress
assert [b.struct.VirtualAddress for b in pe.DIRECTORY_ENTRY_BASERELOC] == [0x1000]
assert oh.SizeOfImage == (reloc.VirtualAddress + reloc.Misc_VirtualSize + 0xFFF) & ~0xFFF
EOF
[[ "$(value "$file" 040904B0 Comments)" == "$(head -c 5000 /dev/zero | tr '\0' r)" ]] || fail "reloc: not stamped"

# What points into the overlay by file offset follows it: the COFF symbol
# table and the debug data.
file="$work/overlay.exe"
"$pe_fixture" "$file" overlay
"$aafident" stamp "$file" --set "Comments=$(head -c 3000 /dev/zero | tr '\0' o)" 2>"$work/err" ||
  fail "overlay: $(cat "$work/err")"
pe_check "$file" <<'EOF' || fail "overlay: the symbol table or the debug data did not follow"
data = open(sys.argv[1], "rb").read()
at = pe.FILE_HEADER.PointerToSymbolTable
assert data[at:at + 7] == b"SYMBOLS", data[at:at + 7]
debug = pe.DIRECTORY_ENTRY_DEBUG[0].struct
assert data[debug.PointerToRawData:debug.PointerToRawData + 9] == b"DEBUGDATA"
assert data.endswith(b"trailer")
EOF

# The largest block there can be is written; one byte more is refused, the
# file as it was.
file="$work/largest.exe"
"$pe_fixture" "$file" pe32
cp "$file" "$work/largest.orig"
fits() {
  "$aafident" stamp "$file" --table 040904B0 --dry-run --set "Comments=$(head -c "$1" /dev/zero | tr '\0' l)" >/dev/null 2>&1
}
low=1 high=40000
while ((high - low > 1)); do
  mid=$(((low + high) / 2))
  if fits "$mid"; then low=$mid; else high=$mid; fi
done
"$aafident" stamp "$file" --table 040904B0 --set "Comments=$(head -c "$low" /dev/zero | tr '\0' l)" 2>"$work/err" ||
  fail "the largest block: $(cat "$work/err")"
pe_check "$file" <<'EOF' || fail "the largest block is not 65535 or 65533 bytes"
for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
    for n in t.directory.entries if t.id == 16 else []:
        for l in n.directory.entries if n.id == 1 else []:
            d = pe.get_data(l.data.struct.OffsetToData, l.data.struct.Size)
            assert len(d) >= 65532 and int.from_bytes(d[:2], "little") == len(d), len(d)
EOF
cp "$work/largest.orig" "$file"
"$aafident" stamp "$file" --table 040904B0 --set "Comments=$(head -c "$high" /dev/zero | tr '\0' l)" 2>"$work/err"
[[ $? == 1 ]] && grep -q "more than the 65535 that its lengths can say" "$work/err" ||
  fail "one byte more: $(cat "$work/err")"
cmp -s "$file" "$work/largest.orig" || fail "one byte more: the file changed"

# A StringFileInfo key in small letters is the lookups' all the same: its
# table is printed and edited, and no second one is made.
file="$work/lowerkey.exe"
"$pe_fixture" "$file" lowerkey
"$aafident" versioninfo "$file" | grep -qx "String table 040904B0" || fail "lowerkey: the table is not printed"
"$aafident" stamp "$file" --table 040904b0 --set CompanyName=Lower 2>/dev/null || fail "lowerkey: stamp"
[[ "$(value "$file" 040904B0 CompanyName)" == "Lower" ]] || fail "lowerkey: not stamped"
[[ $("$aafident" versioninfo "$file" | grep -c "^String table") == 1 ]] || fail "lowerkey: a second table"

# --- refusals and failures leave the file as it was --------------------------
# Signed in the test with a key made here: refused, the file as it was; with
# --strip-signature the certificate table is gone, osslsigncode finds no
# signature, and the checksum verifies.
file="$work/signed.exe"
"$pe_fixture" "$work/unsigned.exe" pe32plus
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
  -subj "/CN=Stamp Test" >/dev/null 2>&1 || fail "openssl: no key"
osslsigncode sign -certs "$work/cert.pem" -key "$work/key.pem" -in "$work/unsigned.exe" -out "$file" \
  >/dev/null || fail "osslsigncode sign"
osslsigncode verify -in "$file" -CAfile "$work/cert.pem" >/dev/null 2>&1 || fail "the fixture is not signed"
cp "$file" "$work/signed.orig"
"$aafident" stamp "$file" --set CompanyName=X 2>"$work/err"
[[ $? == 1 ]] || fail "signed: not refused"
grep -q "break its signature" "$work/err" || fail "signed: $(cat "$work/err")"
cmp -s "$file" "$work/signed.orig" || fail "signed: the file changed"
"$aafident" stamp "$file" --set CompanyName=X --strip-signature 2>"$work/err" || fail "strip: $(cat "$work/err")"
grep -q "signature was removed" "$work/err" || fail "strip: not said"
osslsigncode verify -in "$file" >"$work/verify" 2>&1 && fail "strip: osslsigncode still verifies a signature"
grep -q "Unable to extract existing signature" "$work/verify" || fail "strip: osslsigncode says $(cat "$work/verify")"
pe_check "$file" <<'EOF' ||
d = pe.OPTIONAL_HEADER.DATA_DIRECTORY[4]
assert d.Size == 0 and d.VirtualAddress == 0
assert pe.OPTIONAL_HEADER.CheckSum != 0 and pe.verify_checksum()
EOF
  fail "strip: the table is still there, or the checksum is wrong"
[[ "$(value "$file" 040904B0 CompanyName)" == "X" ]] || fail "strip: not stamped"

file="$work/kept.exe"
"$pe_fixture" "$file" pe32
cp "$file" "$work/kept.orig"
"$aafident" stamp "$file" --set CompanyName=X --output "$work/no/such/folder/out.exe" 2>"$work/err"
[[ $? == 1 ]] || fail "--output into a missing folder: not exit 1"
cmp -s "$file" "$work/kept.orig" || fail "--output: the input changed"
"$aafident" stamp "$file" --set CompanyName=X --dry-run >"$work/out" || fail "--dry-run"
grep -q 'CompanyName: "Old Company" -> "X"' "$work/out" || fail "--dry-run says: $(cat "$work/out")"
# The fixed numbers as versioninfo prints them.
"$aafident" stamp "$file" --file-os VOS_NT_WINDOWS32 --flags VS_FF_DEBUG --dry-run >"$work/out"
grep -q "^$file: Flags: \$00000000 -> \$00000001$" "$work/out" &&
  grep -q "^$file: OS: \$00000000 -> \$00040004$" "$work/out" ||
  fail "--dry-run of the fixed numbers says: $(cat "$work/out")"
cmp -s "$file" "$work/kept.orig" || fail "--dry-run wrote"
"$aafident" stamp "$file" --set CompanyName=X --output "$work/out.exe" 2>/dev/null || fail "--output"
cmp -s "$file" "$work/kept.orig" || fail "--output: the input changed"
[[ "$(value "$work/out.exe" 040904B0 CompanyName)" == "X" ]] || fail "--output: not stamped"
"$aafident" stamp "$file" --file-version 1.2.3 2>/dev/null
[[ $? == 2 ]] || fail "a version of three numbers is not refused"
"$aafident" stamp "$file" --flags nosuchflag 2>/dev/null
[[ $? == 2 ]] || fail "an unknown flag is not refused"

# A write, sync or rename that fails: exit 1, the system's reason, the file as
# it was and no temporary file beside it.
if [[ "${AAFPACK_STREAMS_INJECT:-1}" == 0 ]]; then
  echo "stamp: no injected failures in a sanitized build"
else
  file="$work/injected.exe"
  "$pe_fixture" "$file" pe32
  cp "$file" "$work/injected.orig"
  for case in "write:error=ENOSPC:when=1|No space left on device" \
              "fsync:error=EIO|Input/output error" \
              "rename,renameat,renameat2:error=EXDEV|Invalid cross-device link"; do
    inject="${case%%|*}" reason="${case#*|}"
    strace -f -qq -o /dev/null -e "trace=${inject%%:*}" -e "inject=$inject" \
      "$aafident" stamp "$file" --set CompanyName=X 2>"$work/err"
    [[ $? == 1 ]] && grep -qx "aafident: $file: $reason" "$work/err" || fail "$inject: $(cat "$work/err")"
    cmp -s "$file" "$work/injected.orig" || fail "$inject: the file changed"
    [[ -z "$(find "$work" -name '.injected.exe.*')" ]] || fail "$inject: a temporary file is left"
  done
fi

# --- several FILEs: each stamped alone, a failed one said ------------------------
"$pe_fixture" "$work/each1.exe" pe32plus
"$pe_fixture" "$work/each2.exe" pe32
printf 'no executable' >"$work/each.bad"
cp "$work/each.bad" "$work/each.bad.orig"
"$aafident" stamp --set CompanyName=Each "$work/each1.exe" "$work/each.bad" "$work/each2.exe" 2>"$work/err"
[[ $? == 1 ]] || fail "several FILEs: exit not 1"
[[ "$(cat "$work/err")" == "aafident: $work/each.bad: not a PE or ELF executable" ]] ||
  fail "several FILEs said: $(cat "$work/err")"
for f in each1 each2; do
  [[ "$(value "$work/$f.exe" 040904B0 CompanyName)" == "Each" ]] || fail "several FILEs: $f not stamped"
done
cmp -s "$work/each.bad" "$work/each.bad.orig" || fail "several FILEs: the failed one changed"
"$aafident" stamp --set CompanyName=X --output "$work/o.exe" "$work/each1.exe" "$work/each2.exe" 2>"$work/err"
[[ $? == 2 ]] && grep -q -- "--output takes one FILE" "$work/err" || fail "--output with two FILEs: $(cat "$work/err")"
[[ ! -e "$work/o.exe" ]] || fail "--output with two FILEs wrote"
"$aafident" stamp --set CompanyName=Full --verbose "$work/each1.exe" >/dev/full 2>/dev/null
[[ $? == 4 ]] || fail "a report lost after the stamp: not exit 4"
[[ "$(value "$work/each1.exe" 040904B0 CompanyName)" == "Full" ]] || fail "a report lost: not stamped"

# --- dump, edit, apply ---------------------------------------------------------
file="$work/json.exe"
"$pe_fixture" "$file" pe32plus
"$aafident" versioninfo --json "$file" | sed 's/Old Company/From JSON/' >"$work/info.json"
"$aafident" stamp "$file" --from "$work/info.json" 2>/dev/null || fail "--from"
[[ "$(value "$file" 040904B0 CompanyName)" == "From JSON" ]] || fail "--from: not applied"
"$aafident" versioninfo --json "$file" >"$work/again.json"
"$python" - "$work/info.json" "$work/again.json" <<'EOF' || fail "--from: the JSON does not read back as it was applied"
import json, sys
a, b = (json.load(open(p)) for p in sys.argv[1:])
for key in ("FixedFileInfo", "StringTables", "Translations"):
    assert a[key] == b[key], key
EOF

# The dump applied unedited is no change, byte for byte, on every kind of
# file the tests make, on the ELF fixtures and on wine's PE files where wine
# is installed; one block's edit reaches that block alone.
mkdir "$work/kinds"
for kind in pe32 pe32plus languages lowerkey notlast full reloc overlay; do
  "$pe_fixture" "$work/kinds/$kind.exe" "$kind" || fail "pe_fixture $kind"
done
out=$(bash "$(dirname "$0")/stamp_roundtrip.sh" "$aafident" "$work/kinds" "$fixtures" \
  /usr/lib/x86_64-linux-gnu/wine/x86_64-windows 2>&1)
[[ $out == *"stamp_roundtrip: all cases passed"* ]] || fail "the round trip: $out"
grep -v "all cases passed" <<<"$out"

# --from's tables are the file's: keys compare as the lookups compare them,
# in any case; what the JSON does not name is removed, and --verbose says so.
for key in 040904b0 040904B0 040904b0; do
  file="$work/case.exe"
  "$pe_fixture" "$file" pe32
  "$aafident" versioninfo --json "$file" | sed "s/\"key\":\"040904B0\"/\"key\":\"$key\"/; s/Old Company/Cased/" >"$work/case.json"
  "$aafident" stamp "$file" --from "$work/case.json" --verbose >"$work/out" 2>&1 || fail "--from $key: $(cat "$work/out")"
  [[ "$(value "$file" 040904B0 CompanyName)" == "Cased" ]] || fail "--from $key: not applied"
  [[ "$(value "$file" 040904B0 FileVersion)" == "1.0.0.0" ]] || fail "--from $key: a value was lost"
  grep -q "removed" "$work/out" && fail "--from $key: $(cat "$work/out")"
done
printf '{"StringTables":[{"key":"040704B0","values":[{"name":"Only","value":"this"}]}]}' >"$work/other.json"
"$aafident" stamp "$file" --from "$work/other.json" --verbose >"$work/out" 2>&1 || fail "--from another table"
grep -q "String table 040904B0: removed" "$work/out" && grep -q "String table 040704B0: new" "$work/out" ||
  fail "--verbose does not list the tables: $(cat "$work/out")"

# Unpaired surrogates (and the text U+FDD0) are written as their escapes and
# read back from them: a name read from the JSON finds its value, and the
# dump applied again changes nothing.
printf '%s' '{"StringTables":[{"key":"040904B0","values":[{"name":"Lone\ud800","value":"x\udc00y"},' \
  '{"name":"Pair\ud83d\ude00","value":"\ufdd0"}]}]}' >"$work/lone.json"
"$aafident" stamp "$file" --from "$work/lone.json" 2>/dev/null || fail "--from with unpaired surrogates"
"$aafident" versioninfo --json "$file" >"$work/lone.out"
grep -qF '"name":"Lone\ud800","value":"x\udc00y"' "$work/lone.out" || fail "unpaired surrogates: $(cat "$work/lone.out")"
"$python" - "$work/lone.out" <<'EOF' || fail "unpaired surrogates do not read back"
import json, sys
t = json.loads(open(sys.argv[1]).readline())["StringTables"][0]
values = {v["name"]: v["value"] for v in t["values"]}
assert values["Lone\ud800"] == "x\udc00y" and values["Pair\U0001F600"] == "\ufdd0", values
EOF
"$aafident" stamp "$file" --from "$work/lone.out" --dry-run 2>"$work/err" || fail "--from of the dump"
[[ ! -s "$work/err" ]] || fail "the dump applied again changes: $(cat "$work/err")"

# --- ELF: in place, added by objcopy, too large ---------------------------------
file="$work/app"
cp "$fixtures/vi_testapp" "$file"
"$aafident" stamp "$file" --set CompanyName=Kestrin --set ProductName=Enterprise --file-version 7.0.4.453 \
  2>"$work/err" || fail "ELF: $(cat "$work/err")"
"$aafident" --exe "$file" >"$work/memo" 2>&1
grep -q "Company name: Kestrin" "$work/memo" && grep -q "Product name: Enterprise" "$work/memo" ||
  fail "ELF: the refresh does not take the stamped values: $(cat "$work/memo")"
[[ "$(value "$file" 080904E4 FileVersion)" == "7.0.4.453" ]] || fail "ELF: FileVersion"
# A block larger than the note's room: objcopy makes the note anew, and the
# program still runs; the next stamp fits in the room it left.
comments=$(head -c 4000 /dev/zero | tr '\0' z)
"$aafident" stamp "$file" --set "Comments=$comments" 2>"$work/err" || fail "ELF too large: $(cat "$work/err")"
grep -q "objcopy made the note anew" "$work/err" || fail "ELF too large: $(cat "$work/err")"
[[ "$(value "$file" 080904E4 Comments)" == "$comments" ]] || fail "ELF too large: Comments"
[[ "$(value "$file" 080904E4 CompanyName)" == "Kestrin" ]] || fail "ELF too large: CompanyName lost"
"$file" >/dev/null 2>&1 || fail "ELF too large: the program does not run"
"$aafident" stamp "$file" --set CompanyName=Again 2>"$work/err" || fail "ELF again: $(cat "$work/err")"
[[ ! -s "$work/err" ]] || fail "ELF again: not in place: $(cat "$work/err")"
file="$work/none"
cp "$fixtures/vi_none" "$file"
"$aafident" stamp "$file" --set CompanyName=Added 2>"$work/err" || fail "ELF without a note: $(cat "$work/err")"
[[ "$(value "$file" 040904E4 CompanyName)" == "Added" ]] || fail "ELF without a note: not added"

# The package metadata note: versioninfo shows what readelf shows, and a
# stamp keeps it.
file="$work/package"
cp "$fixtures/vi_package" "$file"
"$aafident" versioninfo "$file" | grep -qx '  maintainer       Pat O.Brien' || fail "package metadata: not in the text"
"$aafident" stamp "$file" --set CompanyName=Packaged 2>/dev/null || fail "package metadata: stamp"
"$aafident" versioninfo --json "$file" >"$work/package.json"
readelf -n "$file" | sed -n 's/^ *Packaging Metadata: //p' >"$work/package.readelf"
"$python" - "$work/package.json" "$work/package.readelf" <<'EOF' || fail "package metadata: not as readelf reads it"
import json, sys
ours = json.loads(open(sys.argv[1]).readline())["PackageMetadata"]
theirs = json.loads(open(sys.argv[2]).read())
assert list(ours.items()) == list(theirs.items()) and ours["name"] == "aafpack-fixture", (ours, theirs)
EOF

finish
