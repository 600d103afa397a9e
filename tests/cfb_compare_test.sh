#!/usr/bin/env bash
# Our compound-file reader against olefile, a reader no one here wrote: every
# stream of every file that libgsf's writer makes for the tests (both sector
# sizes and byte orders, a FAT that needs DIFAT sectors, streams about the
# mini stream's cutoff) reads the same, byte for byte. Then aafident aaf
# prints for each of them what it printed before it had a reader of its own.
#   cfb_compare_test.sh AAF_FIXTURE CFB_DUMP AAFIDENT EXPECTED_DIR
set -uo pipefail
fixture="$1" dump="$2" aafident="$3" expected="$4"
here="$(dirname "$0")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$fixture" "$work" || fail "aaf_fixture: exit $?"
for file in "$work"/*.aaf; do
  name="$(basename "$file")"
  "$dump" "$file" >"$work/ours" || fail "$name: our reader: exit $?"
  /usr/bin/python3 "$here/cfb_olefile.py" "$file" >"$work/theirs" || fail "$name: olefile: exit $?"
  [[ -s "$work/ours" ]] || fail "$name: no stream read"
  diff "$work/ours" "$work/theirs" >"$work/diff" || fail "$name: olefile reads otherwise: $(cat "$work/diff")"
done
grep -q "^Content-3b03/essence 8388608 " <("$dump" "$work/difat512.aaf") ||
  fail "the file with DIFAT sectors: its essence"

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

if ((failures)); then
  echo "cfb_compare: $failures failure(s)"
  exit 1
fi
echo "cfb_compare: all cases passed"
