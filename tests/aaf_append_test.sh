#!/usr/bin/env bash
# aafident aaf --append on every AAF fixture (both sector sizes and byte
# orders, keys out of order, a removed element's storage, no list, full FATs,
# a file over 4 GiB): the new element reads back last, through our reader
# and through libgsf, libolecf and olefile; every other stream is as it was;
# no sector that the old file uses has changed (olefile's FAT); and the
# storages' trees of children stay in order (olefile's directory). Then the
# write is stopped at each of its system calls in turn, or failed: the file
# reads as before (a kill or a failure before the header's sync) or as after.
# Then what is refused (a file, a value, no room) leaves the file as it was;
# one's own identification reads back as given; a file named twice is
# appended to once; a report lost after the write is exit 4; --json says
# what was written; and another opener waits until the append is done.
#   aaf_append_test.sh AAF_FIXTURE CFB_DUMP AAFIDENT
set -uo pipefail
fixture="$1" dump="$2" aafident="$3"
here="$(dirname "$0")"
source "$here/support/cases.sh" aaf_append
source "$here/support/readers.sh" "$dump"
mkdir "$work/in"
"$fixture" "$work/in" || fail "aaf_fixture: exit $?"
python=/usr/bin/python3
append=("$aafident" aaf --append --company-name Appended --product-name Tests)

# "COUNT LAST-COMPANY" of the file's list, as aafident reads it.
list() {
  "$aafident" aaf --json "$1" 2>/dev/null | "$python" -c '
import json, sys
ids = json.load(sys.stdin).get("Identifications")
print(len(ids), ids[-1].get("CompanyName", "") if ids else "-") if ids is not None else print("unread")'
}
# The streams that an append changes: the Header's properties and the index.
changed='^Header-2/(properties|Identifi-ionList-3b06 index) '
# Whether FILE holds every stream of the dump BEFORE but those.
kept() { [[ -z "$(comm -23 <(grep -Ev "$changed" "$2") <("$dump" "$1" | sort))" ]]; }

for file in "$work"/in/*.aaf; do
  name="$(basename "$file")"
  [[ $name == other.aaf || $name == truncated.aaf ]] && continue
  cp --sparse=always "$file" "$work/$name"
  target="$work/$name"
  "$dump" "$file" | sort >"$work/before"
  read -r count _ <<<"$(list "$file")"
  out=$("${append[@]}" --verbose "$target" 2>&1) || fail "$name: exit $?: $out"
  [[ $out == "$target: appended identification $((count + 1)) of $((count + 1)) as "* ]] ||
    fail "$name: said $out"
  [[ "$(list "$target")" == "$((count + 1)) Appended" ]] || fail "$name: reads $(list "$target")"
  kept "$target" "$work/before" || fail "$name: a stream changed"
  "$dump" "$target" >"$work/ours"
  for reader in $(readers_of "$target"); do
    read_by "$reader" "$target" >"$work/theirs" || fail "$name: $reader does not read it"
    cmp -s "$work/ours" "$work/theirs" || fail "$name: $reader reads otherwise"
  done
  grep -q "^Header-2/Identifi-ionList-3b06{[0-9a-f]*}/properties 1[0-9][0-9] " "$work/ours" ||
    fail "$name: no new element's properties"
  cow=$("$python" "$here/cfb_cow.py" "$file" "$target")
  grep -q "used sector" <<<"$cow" && fail "$name: $cow"
  "${append[@]}" "$target" || fail "$name: a second append: exit $?"
  [[ "$(list "$target")" == "$((count + 2)) Appended" ]] || fail "$name: a second append reads $(list "$target")"
done

# Forty appends keep each storage's children in the format's order, and a
# tree that was red-black stays so (libgsf's writer makes trees that are not:
# all black, unbalanced, which every reader here reads).
for name in stale4096.aaf little512.aaf; do
  cp "$work/in/$name" "$work/forty.aaf"
  for _ in $(seq 40); do "${append[@]}" "$work/forty.aaf" || break; done
  [[ "$(list "$work/forty.aaf")" == "$(($(list "$work/in/$name" | cut -d' ' -f1) + 40)) Appended" ]] ||
    fail "$name: forty appends read $(list "$work/forty.aaf")"
  faults=$("$python" "$here/cfb_tree.py" "$work/forty.aaf")
  [[ $name == little512.aaf ]] && faults=$(grep "out of order" <<<"$faults")
  [[ -z $faults ]] || fail "$name: forty appends: $faults"
done

# Stopped or failed at each system call of the write, the file reads as it
# did or as it does after. A sanitizer's runtime makes system calls of its
# own that injected faults break.
if [[ "${AAFPACK_STREAMS_INJECT:-1}" != 0 ]]; then
  for name in little512.aaf big4096.aaf difatfull512.aaf; do
    file="$work/in/$name" target="$work/injected.aaf"
    "$dump" "$file" | sort >"$work/before"
    read -r count _ <<<"$(list "$file")"
    cp "$file" "$target"
    writes=$(strace -qq -e trace=pwrite64 -o "$work/trace" "${append[@]}" "$target" && grep -c '^pwrite64(' "$work/trace")
    ((writes > 2)) || fail "$name: $writes writes"
    cases=()
    for ((n = 1; n <= writes; n++)); do
      cases+=("pwrite64:signal=KILL:when=$n|before" "pwrite64:error=ENOSPC:when=$n|before")
    done
    cases+=("fdatasync:signal=KILL:when=1|before" "fdatasync:signal=KILL:when=2|after"
      "fdatasync:error=EIO:when=1|before" "fdatasync:error=EIO:when=2|after")
    for case in "${cases[@]}"; do
      inject="${case%%|*}" want="${case#*|}"
      cp "$file" "$target"
      err=$(strace -qq -o /dev/null -e "trace=${inject%%:*}" -e "inject=$inject" \
        "${append[@]}" "$target" 2>&1 >/dev/null)
      status=$?
      state=$(list "$target")
      if [[ $state == "$count "* && $state != "$((count + 1)) Appended" ]]; then
        state=before
      elif [[ $state == "$((count + 1)) Appended" ]]; then
        state=after
      fi
      [[ $state == before || $state == after ]] || fail "$name, $inject: reads as $state"
      [[ $want == either || $want == "$state" ]] || fail "$name, $inject: $state, not $want"
      kept "$target" "$work/before" || fail "$name, $inject: a stream changed"
      "$dump" --gsf "$target" >/dev/null || fail "$name, $inject: libgsf does not read it"
      if [[ $inject == *error=* ]]; then
        ((status == 1)) || fail "$name, $inject: exit $status"
        [[ $err == "aafident: $target: "*"; the "* ]] || fail "$name, $inject: said $err"
      fi
      [[ $inject == pwrite64:error=* ]] && { cmp -s <(stat -c %s "$file") <(stat -c %s "$target") ||
        fail "$name, $inject: the file's size changed"; }
    done
  done
else
  echo "aaf_append: no injected faults in a sanitized build"
fi

# What is refused is refused before the file is touched.
unchanged() {  # LABEL FILE WANT-MESSAGE ARGS... (exit 1, or STATUS=N before LABEL)
  local label="$1" file="$2" want="$3" want_status=1
  [[ $label == STATUS=* ]] && { want_status=${label:7:1} label=${label:9}; }
  shift 3
  cp "$work/in/$file" "$work/refused.aaf"
  chmod 644 "$work/refused.aaf"
  out=$("$@" 2>&1)
  status=$?
  ((status == want_status)) || fail "$label: exit $status"
  [[ $out == *"$want"* ]] || fail "$label: said $out"
  cmp -s "$work/in/$file" "$work/refused.aaf" || fail "$label: the file changed"
}
unchanged "not AAF" other.aaf "refused.aaf: not an AAF file" "${append[@]}" "$work/refused.aaf"
unchanged "damaged" truncated.aaf "refused.aaf: the identification list does not read: " \
  "${append[@]}" "$work/refused.aaf"
long=$(head -c 32767 /dev/zero | tr '\0' a)
unchanged "a text too long" little512.aaf \
  "the identification cannot be written: CompanyName is 32767 units long, and the file holds at most 32766" \
  "$aafident" aaf --append --company-name "$long" --product-name Tests "$work/refused.aaf"
"$aafident" aaf --append --company-name "${long:1}" --product-name Tests "$work/refused.aaf" ||
  fail "the longest text: exit $?"
[[ "$(list "$work/refused.aaf")" == "3 ${long:1}" ]] || fail "the longest text reads otherwise"

# A value refused, or a write the component passes over, and nothing is
# written; without a name of one's own or a description, the usage.
own=("$aafident" aaf --append --company-name Appended --product-name Tests)
dfm="$here/../testapp/Unit1.dfm"
unchanged "STATUS=3 a version the component refuses" little512.aaf "--version 2.x: invalid version string" \
  "${own[@]}" --version 2.x "$work/refused.aaf"
unchanged "STATUS=3 a UID the component refuses" little512.aaf "--product-id nope: Invalid GUID format" \
  "${own[@]}" --product-id nope "$work/refused.aaf"
unchanged "STATUS=3 a --set refused" little512.aaf "Invalid GUID format" \
  "$aafident" aaf --append --description "$dfm" --set AAFProductUIDString=nope "$work/refused.aaf"
unchanged "STATUS=3 a --set not applied" little512.aaf \
  "--set AAFVersionString=2.5: not applied while UseExeVersionString is True" \
  "$aafident" aaf --append --description "$dfm" --set AAFVersionString=2.5 "$work/refused.aaf"
unchanged "STATUS=2 a release type that is none" little512.aaf "--release 9: " \
  "${own[@]}" --release 9 "$work/refused.aaf"
unchanged "STATUS=2 no name of one's own" little512.aaf \
  "--append needs --company-name and --product-name, or --description FILE" \
  "$aafident" aaf --append --company-name Appended "$work/refused.aaf"
unchanged "STATUS=2 --set without a description" little512.aaf "--set needs --description" \
  "$aafident" aaf --append --set AAFCompanyName=x "$work/refused.aaf"

# The options of one's own identification, each read back as given.
cp "$work/in/little512.aaf" "$work/own.aaf"
"${own[@]}" --version 2.5.1 --release kAAFVersionBeta --product-id '{11A3CB7C-FBDA-4094-8E8E-4291E80CDEE1}' \
  "$work/own.aaf" || fail "own identification: exit $?"
got=$("$aafident" aaf --json --last "$work/own.aaf" | "$python" -c '
import json, sys
i = json.load(sys.stdin)["Identifications"][0]
v = i["ProductVersion"]
print(i["CompanyName"], i["ProductName"], i["ProductVersionString"], v["major"], v["minor"], v["tertiary"], v["patchLevel"], v["type"], i["ProductID"])')
[[ $got == "Appended Tests 2.5.1 2 5 1 0 4 {11A3CB7C-FBDA-4094-8E8E-4291E80CDEE1}" ]] || fail "own identification reads $got"

# One file named three times, once through a link: appended to once.
cp "$work/in/little512.aaf" "$work/twice.aaf"
ln -s twice.aaf "$work/link.aaf"
out=$("${own[@]}" --verbose "$work/twice.aaf" "$work/link.aaf" "$work/twice.aaf") || fail "twice: exit $?"
[[ "$(list "$work/twice.aaf")" == "3 Appended" ]] || fail "twice: reads $(list "$work/twice.aaf")"
[[ $out == *"$work/link.aaf: the same file as $work/twice.aaf, appended to once"* ]] || fail "twice said $out"

# The report lost after the write: its own status, the file written once.
cp "$work/in/little512.aaf" "$work/full.aaf"
"${own[@]}" --verbose "$work/full.aaf" >/dev/full 2>/dev/null
status=$?
((status == 4)) || fail "/dev/full: exit $status"
[[ "$(list "$work/full.aaf")" == "3 Appended" ]] || fail "/dev/full: reads $(list "$work/full.aaf")"

# --json: for each FILE the identification written as aaf --json reads it
# back, or the error.
cp "$work/in/little4096.aaf" "$work/json.aaf"
"${own[@]}" --json "$work/json.aaf" "$work/in/other.aaf" >"$work/json.out" 2>/dev/null
status=$?
((status == 1)) || fail "--json: exit $status"
"$aafident" aaf --json --last "$work/json.aaf" >"$work/json.back"
"$python" - "$work/json.out" "$work/json.back" <<'PY' || fail "--json: $(cat "$work/json.out")"
import json, sys
written, other = [json.loads(l) for l in open(sys.argv[1])]
back = json.loads(open(sys.argv[2]).read())
assert written["Identification"] == back["Identifications"][0], (written, back)
assert written["Count"] == 3 and written["dryRun"] is False and written["SizeAfter"] > written["SizeBefore"]
assert other["error"] == "not an AAF file" and other["file"].endswith("/in/other.aaf"), other
PY

# No room on the file system for the sectors it would add: refused, also on
# a dry run, where a small file system can be mounted.
if mkdir "$work/small" && mount -t tmpfs -o size=32k tmpfs "$work/small" 2>/dev/null; then
  cp "$work/in/little4096.aaf" "$work/small/room.aaf"
  for dry in --dry-run ""; do
    out=$("${own[@]}" $dry "$work/small/room.aaf" 2>&1)
    status=$?
    ((status == 1)) && [[ $out == *"the identification cannot be written: the file system has "*" bytes free, and the file grows by 16384" ]] ||
      fail "no room ${dry:-written}: exit $status: $out"
    cmp -s "$work/in/little4096.aaf" "$work/small/room.aaf" || fail "no room ${dry:-written}: the file changed"
  done
  umount "$work/small"
else
  echo "aaf_append: no tmpfs to mount, the case of no room is not run"
fi

cp "$work/in/little4096.aaf" "$work/dry.aaf"
out=$("${append[@]}" --dry-run "$work/dry.aaf") || fail "--dry-run: exit $?"
[[ $out == "$work/dry.aaf: would append identification 3 of 3 as Identifi-ionList-3b06{1b}"* &&
  $out == *'CompanyName            "Appended"'* ]] || fail "--dry-run said $out"
cmp -s "$work/in/little4096.aaf" "$work/dry.aaf" || fail "--dry-run changed the file"

# Open elsewhere for writing, or being changed by another aafident (its lock).
for holder in "r+b" lock; do
  cp "$work/in/little512.aaf" "$work/held.aaf"
  if [[ $holder == lock ]]; then
    flock "$work/held.aaf" sh -c 'echo held; exec sleep 60' >"$work/held" &
  else
    "$python" -c 'import sys, time; f = open(sys.argv[1], "r+b"); print("held", flush=True); time.sleep(60)' \
      "$work/held.aaf" >"$work/held" &
  fi
  holder_pid=$!
  for _ in $(seq 600); do [[ -s "$work/held" ]] && break; sleep 0.1; done
  out=$("${append[@]}" "$work/held.aaf" 2>&1)
  [[ $? == 1 && $out == "aafident: $work/held.aaf: the file is open elsewhere for writing" ]] ||
    fail "held ($holder): said $out"
  cmp -s "$work/in/little512.aaf" "$work/held.aaf" || fail "held ($holder): the file changed"
  kill "$holder_pid" 2>/dev/null
  wait "$holder_pid" 2>/dev/null
  rm -f "$work/held"
done

# Another program that opens the file while the append writes (each write
# held back 0.3 s) waits until the append is done: an open begun between the
# first write and the last sync returns after that sync, and the file reads.
if [[ "${AAFPACK_STREAMS_INJECT:-1}" != 0 ]]; then
  cp "$work/in/little512.aaf" "$work/leased.aaf"
  strace -qq -ttt -e trace=fcntl,pwrite64,fdatasync -e inject=pwrite64:delay_exit=300000 \
    -o "$work/lease.trace" "${own[@]}" "$work/leased.aaf" &
  append_pid=$!
  sleep 0.5
  opened=$("$python" -c 'import sys, time; t = time.time(); f = open(sys.argv[1], "r+b"); print(t, time.time())' \
    "$work/leased.aaf")
  wait "$append_pid" || fail "leased: the append's exit $?"
  first=$(grep -m1 ' pwrite64(' "$work/lease.trace" | cut -d' ' -f1)
  synced=$(grep ' fdatasync(' "$work/lease.trace" | tail -1 | cut -d' ' -f1)
  grep -q 'F_SETLEASE, F_WRLCK) = 0' "$work/lease.trace" || fail "leased: no write lease: $(cat "$work/lease.trace")"
  read -r began returned <<<"$opened"
  verdict=$("$python" -c 'import sys; b, r, f, s = map(float, sys.argv[1:])
print("inside" if f <= b <= s else "outside", "waited" if r >= s else "early")' \
    "$began" "$returned" "$first" "$synced")
  [[ $verdict == "inside early" ]] && fail "leased: opened at $returned, before the last sync at $synced"
  [[ $verdict == outside* ]] && echo "aaf_append: the opener began outside the append's writes; the lease case shows nothing this run"
  [[ "$(list "$work/leased.aaf")" == "3 Appended" ]] || fail "leased: reads $(list "$work/leased.aaf")"
fi

# A file read-only to us: the system's reason.
if ((EUID == 0)); then
  chmod 755 "$work"
  cp "$work/in/little512.aaf" "$work/readonly.aaf"
  chmod 444 "$work/readonly.aaf"
  out=$(setpriv --reuid=65534 --regid=65534 --clear-groups "${append[@]}" "$work/readonly.aaf" 2>&1)
  [[ $? == 1 && $out == "aafident: $work/readonly.aaf: Permission denied" ]] || fail "read-only: said $out"
  cmp -s "$work/in/little512.aaf" "$work/readonly.aaf" || fail "read-only: the file changed"
fi

finish
