#!/usr/bin/env bash
# Our compound-file reader against three readers no one here wrote (libgsf,
# olefile, libolecf): every stream of every file that the tests write, with
# libgsf's writer (both sector sizes and byte orders, a FAT that needs DIFAT
# sectors, streams about the mini stream's cutoff) and with our own (a file
# over 4 GiB, version 4 with 512-byte sectors, stale DIFAT entries), reads
# the same, byte for byte. libgsf and libolecf keep sizes in 32 bits, so
# they are not asked about the file over 4 GiB. Then aafident aaf prints
# for each file what it printed before it had a reader of its own.
#   cfb_compare_test.sh AAF_FIXTURE CFB_DUMP AAFIDENT EXPECTED_DIR
set -uo pipefail
fixture="$1" dump="$2" aafident="$3" expected="$4"
here="$(dirname "$0")"
source "$here/support/cases.sh" cfb_compare
source "$here/support/readers.sh" "$dump"

"$fixture" "$work" || fail "aaf_fixture: exit $?"
for file in "$work"/*.aaf; do
  name="$(basename "$file")"
  "$dump" "$file" >"$work/$name.ours" || fail "$name: our reader: exit $?"
  [[ -s "$work/$name.ours" ]] || fail "$name: no stream read"
  for reader in $(readers_of "$file"); do
    read_by "$reader" "$file" >"$work/theirs" || fail "$name: $reader: exit $?"
    diff "$work/$name.ours" "$work/theirs" >"$work/diff" ||
      fail "$name: $reader reads otherwise: $(cat "$work/diff")"
  done
done
for want in "difat512.aaf:Content-3b03/essence 8388608 " "over4g.aaf:Content-3b03/essence 4609540096 -" \
  "stale512.aaf:Content-3b03/essence 8388608 " "v4s512.aaf:Content-3b03/s4097 4097 "; do
  grep -q "^${want#*:}" "$work/${want%%:*}.ours" || fail "${want%%:*}: no ${want#*:}"
done

# The identification costs its few sectors, whatever the file's size: at
# most 64 KB read from the file (its reads, from strace).
for name in over4g.aaf stale512.aaf difat512.aaf; do
  read_bytes=$(strace -y -e trace=read,pread64 "$aafident" aaf "$work/$name" 2>&1 >/dev/null |
    grep -F "<$work/$name>" | sed -n 's/.* = \([0-9]*\)$/\1/p' | awk '{s += $1} END {print s + 0}')
  ((read_bytes > 0 && read_bytes <= 65536)) || fail "$name: aafident aaf read $read_bytes bytes"
done

cd "$work" || exit 1
for want in "$expected"/*.txt; do
  name="$(basename "$want" .txt)"
  for form in txt json; do
    args=(aaf)
    [[ $form == json ]] && args+=(--json)
    { "$aafident" "${args[@]}" "$name.aaf" 2>&1; echo "exit $?"; } >"$work/got"
    diff "$expected/$name.$form" "$work/got" >"$work/diff" ||
      fail "aafident ${args[*]} $name.aaf: $(cat "$work/diff")"
  done
done

finish
