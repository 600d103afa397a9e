#!/usr/bin/env bash
# aafident stamp around the file it stamps: what --from and the options may
# hold, refused before the file is opened; the replaced file's ACL, mode and
# links; objcopy's process ended with the command, and its note accepted by
# the tools that come after. Usage: stamp_files_test.sh AAFIDENT FIXTURE_DIR
set -uo pipefail
aafident="$1" fixtures="$2"
source "$(dirname "$0")/support/cases.sh" stamp_files

# run COMMAND...: its status, standard output and error in $status, out, err.
run() {
  "$@" >"$work/out" 2>"$work/err"
  status=$?
}

elf="$work/app"
cp "$fixtures/vi_testapp" "$elf"
chmod 755 "$elf"
cp "$elf" "$work/app.orig"

# --- what cannot be written: exit 2, one line in the tool's words, no file touched
while IFS='|' read -r json said; do
  printf '%s' "$json" >"$work/from.json"
  run "$aafident" stamp "$elf" --from "$work/from.json"
  [[ $status == 2 ]] || fail "--from $json: exit $status"
  [[ "$(head -1 "$work/err")" == "aafident: --from $work/from.json: $said" ]] ||
    fail "--from $json: $(head -1 "$work/err")"
  grep -q json.exception "$work/err" && fail "--from $json: the library's words"
done <<'EOF'
[]|not an object
{"StringTables":|not JSON (at byte 17)
{"StringTables":[{"key":"040904B0"}]}|StringTables[0].values: missing
{"StringTables":[{"values":[]}]}|StringTables[0].key: missing
{"StringTables":{"key":"040904B0"}}|StringTables: not an array
{"StringTables":[{"key":"hello","values":[]}]}|StringTables[0].key: not eight hexadecimal digits, as 040904B0
{"StringTables":[{"key":"040904B0","values":[]},{"key":"040904b0","values":[]}]}|StringTables[1].key: the same table as StringTables[0]
{"StringTables":[{"key":"040904B0","values":[{"name":"Company\u0000Name","value":"x"}]}]}|StringTables[0].values[0].name: holds a NUL character, which version information cannot hold
{"StringTables":[{"key":"040904B0","values":[{"name":"CompanyName","value":7}]}]}|StringTables[0].values[0].value: not a string
{"Translations":[{"language":1033}]}|Translations[0].codePage: missing
{"Translations":[{"language":70000,"codePage":1200}]}|Translations[0].language: not a number from 0 to 65535
{"FixedFileInfo":{"FileVersionMS":-1}}|FixedFileInfo.FileVersionMS: not a number from 0 to 4294967295
{"FixedFileInfo":{"FileVersionMS":4294967296}}|FixedFileInfo.FileVersionMS: not a number from 0 to 4294967295
{"FixedFileInfo":{"FileVersionMS":1.5}}|FixedFileInfo.FileVersionMS: not a number from 0 to 4294967295
{"StringTables":[{"key":"040904B0","values":[{"name":"CompanyName","value":"First"},{"name":"companyname","value":"Second"}]}]}|StringTables[0].values[1].name: "companyname" is given twice (also StringTables[0].values[0])
{"FixedFileInfo":{"FileVersion":"2.0.0.0","FileVersionMS":65536,"FileVersionLS":0}}|FixedFileInfo.FileVersion: says another version than FileVersionMS and FileVersionLS (1.0.0.0); edit the numbers
{"FixedFileInfo":{"ProductVersion":"2.0.0.0"}}|FixedFileInfo.ProductVersion: derived from ProductVersionMS and ProductVersionLS, which are missing
{"FixedFileInfo":{"fileversionms":1}}|FixedFileInfo.fileversionms: not a member of versioninfo's JSON (stamp reads FileVersionMS, FileVersionLS, ProductVersionMS, ProductVersionLS, FileFlagsMask, FileFlags, FileOS, FileType, FileSubtype)
{"Stringtables":[]}|Stringtables: not a member of versioninfo's JSON (stamp reads FixedFileInfo, StringTables, Translations)
{"StringTables":[{"key":"040904B0","values":[],"comment":"x"}]}|StringTables[0].comment: not a member of versioninfo's JSON (stamp reads key, values)
{"file":"x.exe","error":"No such file or directory"}|error: versioninfo read no version information: No such file or directory
EOF
# What versioninfo --json derives or says of the file is passed over.
"$aafident" versioninfo --json "$work/app.orig" >"$work/derived.json"
run "$aafident" stamp "$work/app.orig" --from "$work/derived.json" --dry-run
[[ $status == 0 ]] || fail "--from of versioninfo's own JSON: exit $status, $(cat "$work/err")"
# The options' values, refused before FILE is opened: a missing FILE is not said.
while IFS='|' read -r option said; do
  run "$aafident" stamp "$work/missing.dll" $option
  [[ $status == 2 && "$(head -1 "$work/err")" == "aafident: $said" ]] ||
    fail "$option: exit $status, $(head -1 "$work/err")"
done <<'EOF'
--file-version 1.2.3|--file-version '1.2.3': a version is four numbers 0 to 65535, as 1.2.3.4
--file-version=|--file-version '': a version is four numbers 0 to 65535, as 1.2.3.4
--table hello --set A=b|--table 'hello': a table key is eight hexadecimal digits, as 040904E4
--language 0409|--language '0409': a language is a LANGID in decimal, as versioninfo --json prints it (1033), or in hexadecimal after 0x (0x0409)
--language 70000|--language '70000': a language is a LANGID in decimal, as versioninfo --json prints it (1033), or in hexadecimal after 0x (0x0409)
--language 0x|--language '0x': a language is a LANGID in decimal, as versioninfo --json prints it (1033), or in hexadecimal after 0x (0x0409)
--file-version 1.2.3.4 --file-version 1.2.3.5|--file-version may be given once
--output=|--output: the file name is empty
--remove=|--remove '': a NAME is needed
--flags debug,nosuch|--flags 'nosuch': not a name that versioninfo prints
--flags=|--flags '': a flag's name is empty (none: no flags)
--flags debug,,patched|--flags 'debug,,patched': a flag's name is empty (none: no flags)
EOF
# Another operand is another FILE: one that is not there is said, and the
# others are stamped all the same.
run "$aafident" stamp "$elf" extra
[[ $status == 1 && "$(cat "$work/err")" == "aafident: extra: No such file or directory" ]] ||
  fail "a FILE that is not there: $(cat "$work/err")"
cmp -s "$elf" "$work/app.orig" || fail "a stamp of no edits changed the file"

# --- standard output ---------------------------------------------------------------
# --dry-run and --verbose say the changes on standard output; nothing is
# written to a closed standard output where there is nothing to write.
"$aafident" stamp "$elf" --set CompanyName=Piped --dry-run 2>/dev/null | grep -q 'CompanyName: ".*" -> "Piped"' ||
  fail "--dry-run | grep sees nothing"
run sh -c "\"$aafident\" stamp \"$elf\" --set CompanyName=Closed >&-"
[[ $status == 0 && ! -s "$work/err" ]] || fail "a closed standard output: exit $status, $(cat "$work/err")"
cp "$work/app.orig" "$elf"

# --- the replaced file: its ACL, its mode, its links ----------------------------------
if command -v setfacl >/dev/null; then
  for how in stamp design; do
    target="$work/acl.$how"
    if [[ $how == stamp ]]; then cp "$work/app.orig" "$target"; else printf 'old\n' >"$target"; fi
    chmod 640 "$target"
    setfacl -m u:nobody:rw "$target" || { fail "setfacl"; continue; }
    if [[ $how == stamp ]]; then
      run "$aafident" stamp "$target" --set CompanyName=Kept
    else
      run "$aafident" design --output "$target"
    fi
    [[ $status == 0 ]] || fail "$how with an ACL: $(cat "$work/err")"
    getfacl -cp "$target" 2>/dev/null | grep -qx 'user:nobody:rw-' || fail "$how: the ACL entry is lost"
    [[ "$(stat -c %A "$target")" == "-rw-rw----" ]] || fail "$how: mode $(stat -c %A "$target")"
    # Where the ACL cannot be kept, no mode bit is wider than it allowed.
    if [[ "${AAFPACK_STREAMS_INJECT:-1}" != 0 ]]; then
      args=(design --output "$target")
      [[ $how == stamp ]] && args=(stamp "$target" --set CompanyName=Again)
      run strace -f -qq -o /dev/null -e trace=fsetxattr -e inject=fsetxattr:error=EOPNOTSUPP \
        "$aafident" "${args[@]}"
      [[ $status == 0 ]] || fail "$how, ACL refused: $(cat "$work/err")"
      [[ "$(stat -c %A "$target")" == "-rw-r-----" ]] || fail "$how, ACL refused: mode $(stat -c %A "$target")"
    fi
  done
else
  fail "setfacl is missing (scripts/setup installs acl)"
fi
# --output of an executable is executable, less the umask, as cp makes it.
(umask 027 && "$aafident" stamp "$elf" --set CompanyName=Out --output "$work/out.bin" 2>/dev/null) ||
  fail "--output"
[[ "$(stat -c %a "$work/out.bin")" == 750 ]] || fail "--output: mode $(stat -c %a "$work/out.bin")"
# A read-only file is replaced where its folder may be written, and keeps its
# mode; another hard link to it keeps the old bytes, as sed -i leaves them.
cp "$work/app.orig" "$work/ro"
chmod 444 "$work/ro"
ln "$work/ro" "$work/ro.link"
"$aafident" stamp "$work/ro" --set CompanyName=ReadOnly 2>/dev/null || fail "a read-only file"
[[ "$(stat -c %a "$work/ro")" == 444 ]] || fail "a read-only file: mode $(stat -c %a "$work/ro")"
"$aafident" --exe "$work/ro" | grep -qx "Company name: ReadOnly" || fail "a read-only file: not stamped"
cmp -s "$work/ro.link" "$work/app.orig" || fail "the other hard link changed"
# A folder that refuses the new file is named, not the file (which may be
# writable); root may write anywhere, so the case runs as nobody.
if ((EUID == 0)); then
  chmod o+x "$work" && mkdir "$work/rofolder"
  cp "$work/app.orig" "$work/rofolder/app"
  chmod 666 "$work/rofolder/app" && chmod 555 "$work/rofolder"
  said=$(setpriv --reuid=65534 --regid=65534 --clear-groups "$aafident" stamp "$work/rofolder/app" \
    --set CompanyName=X 2>&1)
  [[ $? == 1 && $said == "aafident: $work/rofolder/app: the folder $work/rofolder: Permission denied" ]] ||
    fail "a read-only folder: said $said"
  cmp -s "$work/rofolder/app" "$work/app.orig" || fail "a read-only folder: the file changed"
fi

# --- objcopy: its note, its words, its process ---------------------------------------
# A block larger than the note's room: the note objcopy makes is not loaded,
# and the tools after it accept the file (elflint knows no note of type 16,
# resnote's as well, and says so; nothing else).
file="$work/big"
cp "$work/app.orig" "$file"
"$aafident" stamp "$file" --set "Comments=$(head -c 4000 /dev/zero | tr '\0' z)" 2>/dev/null || fail "objcopy"
readelf -SW "$file" | grep '\.note\.versioninfo' | grep -q ' A ' && fail "the note objcopy made is allocated"
for tool in "strip" "strip --strip-all" "objcopy --strip-debug"; do
  cp "$file" "$work/stripped"
  run $tool "$work/stripped"
  [[ $status == 0 && ! -s "$work/err" ]] || fail "$tool: $(cat "$work/err")"
  "$aafident" --exe "$work/stripped" | grep -q "Company name: Kestrin" || fail "$tool: the note is lost"
done
if command -v eu-elflint >/dev/null; then
  eu-elflint --gnu-ld "$file" | grep -v "unknown object file note type 16 with owner name 'VERSIONINFO'" >"$work/lint"
  [[ ! -s "$work/lint" ]] || fail "eu-elflint: $(cat "$work/lint")"
else
  fail "eu-elflint is missing (scripts/setup installs elfutils)"
fi
"$file" >/dev/null 2>&1 || fail "objcopy: the program does not run"

# objcopy's reason, once, without its name's prefix on each line.
fake="$work/fake"
mkdir "$fake"
printf '#!/bin/sh\necho "objcopy: first: bad" >&2\necho "objcopy: second" >&2\nexit 1\n' >"$fake/objcopy"
chmod 755 "$fake/objcopy"
cp "$fixtures/vi_none" "$work/none"
run env PATH="$fake:$PATH" "$aafident" stamp "$work/none" --set CompanyName=X
[[ $status == 1 && "$(cat "$work/err")" == "aafident: $work/none: it has no version note (section .note.versioninfo), and objcopy could not give it room: objcopy: first: bad; second" ]] ||
  fail "objcopy's words: $(cat "$work/err")"

# A temporary folder that cannot be made is named.
run env TMPDIR="$work/no-such-folder" "$aafident" stamp "$work/none" --set CompanyName=X
[[ $status == 1 && "$(cat "$work/err")" == "aafident: $work/none: it has no version note (section .note.versioninfo), and objcopy could not give it room: the temporary folder $work/no-such-folder (TMPDIR): No such file or directory" ]] ||
  fail "a missing TMPDIR: $(cat "$work/err")"

# A signal while objcopy runs ends it and what it started, and the temporary
# folder goes; the file is as it was. The fake objcopy says its child's
# process ID once the child runs.
printf '#!/bin/sh\nsleep 307 &\necho $! >"$TMPDIR/started.tmp"\nmv "$TMPDIR/started.tmp" "$TMPDIR/started"\nwait\n' >"$fake/objcopy"
temporary="$work/tmp"
mkdir "$temporary"
cp "$fixtures/vi_none" "$work/none"
cp "$work/none" "$work/none.orig"
env PATH="$fake:$PATH" TMPDIR="$temporary" "$aafident" stamp "$work/none" --set CompanyName=X 2>/dev/null &
pid=$!
for _ in $(seq 1 6000); do  # two minutes at most
  [[ -e "$temporary/started" ]] && break
  sleep 0.02
done
kill -TERM "$pid"
wait "$pid"
[[ $? == 143 ]] || fail "SIGTERM during objcopy: not ended by it"
# Ended (or a zombie that nothing has reaped yet) within the time the signal
# takes to arrive; ten seconds only a child left running reaches.
child="$(cat "$temporary/started")"
running() { [[ -r "/proc/$child/stat" && "$(cut -d' ' -f3 "/proc/$child/stat" 2>/dev/null)" != Z ]]; }
for _ in $(seq 1 500); do
  running || break
  sleep 0.02
done
if running; then
  kill "$child"
  fail "objcopy's child still runs"
fi
[[ -z "$(find "$temporary" -mindepth 1 -not -name started)" ]] || fail "a temporary is left: $(ls -R "$temporary")"
cmp -s "$work/none" "$work/none.orig" || fail "SIGTERM during objcopy: the file changed"

finish
