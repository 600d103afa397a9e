#!/usr/bin/env bash
# resnote's command line: each misuse and its message, the help and the
# version, and a run that writes the note's source and the block.
#   resnote_test.sh RESNOTE RES_FILE
set -uo pipefail
resnote="$(realpath "$1")" res="$(realpath "$2")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
try="Try 'resnote --help' for more information."

# ARGS... -> status and the first line of standard error
expect() {
  local status="$1" message="$2"
  shift 2
  "$resnote" "$@" >"$work/out" 2>"$work/err"
  local got=$?
  [[ $got == "$status" ]] || fail "resnote $*: exit $got, not $status"
  [[ "$(head -1 "$work/err")" == "$message" ]] || fail "resnote $*: $(cat "$work/err")"
  if [[ $status == 2 ]]; then
    [[ "$(sed -n 2p "$work/err")" == "$try" ]] || fail "resnote $*: no help hint"
  fi
}
expect 2 "resnote: missing file operand"
expect 2 "resnote: missing file operand" "$res"
expect 2 "resnote: extra operand" "$res" a b c
expect 2 "resnote: unrecognized option '--bogus'" --bogus "$res" "$work/o.cpp"
expect 2 "resnote: unrecognized option '-x'" "$res" -x "$work/o.cpp"
expect 2 "resnote: --reserve 70000: BYTES is a number 0 to 65536" --reserve 70000 "$res" "$work/o.cpp"
expect 2 "resnote: --reserve 1x: BYTES is a number 0 to 65536" --reserve=1x "$res" "$work/o.cpp"
expect 2 "resnote: --reserve : BYTES is a number 0 to 65536" "$res" "$work/o.cpp" --reserve
expect 2 "resnote: --reserve -1: BYTES is a number 0 to 65536" --reserve=-1 "$res" "$work/o.cpp"
expect 1 "resnote: $work/missing.res: No such file or directory" "$work/missing.res" "$work/o.cpp"

"$resnote" --help >"$work/out" 2>&1 || fail "--help: exit $?"
grep -q "^Usage: resnote \[--reserve BYTES\] INPUT.res OUTPUT.cpp \[BLOCK.bin\]$" "$work/out" ||
  fail "--help: $(cat "$work/out")"
[[ "$("$resnote" --version)" =~ ^resnote\ [0-9] ]] || fail "--version: $("$resnote" --version)"

# A run with the operands around the option, and one with -- before a name
# that starts with a dash.
"$resnote" "$res" --reserve 0 "$work/o.cpp" "$work/block.bin" || fail "a run: exit $?"
grep -q 'section(".note.versioninfo")' "$work/o.cpp" || fail "the source: $(head -3 "$work/o.cpp")"
[[ -s "$work/block.bin" ]] || fail "the block is empty"
# The source compiles to a note whose descriptor is the block alone.
c++ -c "$work/o.cpp" -o "$work/o.o" || fail "the source does not compile"
readelf --notes "$work/o.o" | grep -qE "VERSIONINFO +0x0*$(printf %x "$(stat -c %s "$work/block.bin")")\b" ||
  fail "--reserve 0: $(readelf --notes "$work/o.o" | grep VERSIONINFO)"
cmp -s <(objcopy -O binary --only-section=.note.versioninfo "$work/o.o" /dev/stdout | tail -c +25) \
  "$work/block.bin" || fail "the note's descriptor is not the block"
(cd "$work" && "$resnote" "$res" -- -o.cpp) || fail "-- before an operand: exit $?"
[[ -s "$work/-o.cpp" ]] || fail "-- before an operand: no -o.cpp"

if ((failures)); then
  echo "resnote: $failures cases failed"
  exit 1
fi
echo "resnote: all cases passed"
