#!/usr/bin/env bash
# aafident's files and streams as the trusted tools handle them: a replaced
# file, standard output, and each system call that can fail made to fail
# (strace -e inject). Usage: streams_test.sh AAFIDENT [TESTAPP]
set -uo pipefail
aafident="$1"
testapp="${2:-}"
source "$(dirname "$0")/support/cases.sh" streams

# check NAME EXPECTED-STATUS STDERR-PATTERN: the last run's status and message.
check() {
  local name="$1" status="$2" pattern="$3"
  [[ "$got_status" == "$status" ]] || fail "$name: exit $got_status, expected $status ($(cat "$work/err"))"
  if [[ "$pattern" == '^$' ]]; then
    [[ -s "$work/err" ]] && fail "$name: stderr '$(cat "$work/err")', expected none"
  else
    grep -Eq -- "$pattern" "$work/err" || fail "$name: stderr '$(cat "$work/err")' lacks /$pattern/"
  fi
  return 0
}

run() {
  "$@" >"$work/out" 2>"$work/err"
  got_status=$?
}

# What a whole description looks like: the designer's output on stdout.
"$aafident" design >"$work/expected" || fail "design to stdout"
[[ -s "$work/expected" ]] || fail "design wrote nothing"

# --- the table of targets -----------------------------------------------------
folder="$work/targets"
mkdir "$folder"

printf 'old\n' >"$folder/real.dfm"
ln -s real.dfm "$folder/link.dfm"
run "$aafident" design --output "$folder/link.dfm"
check "symbolic link" 0 '^$'
[[ -L "$folder/link.dfm" ]] || fail "symbolic link: the link is no longer a link"
cmp -s "$work/expected" "$folder/real.dfm" || fail "symbolic link: its target does not hold the description"

printf 'old\n' >"$folder/mode.dfm"
chmod 640 "$folder/mode.dfm"
run "$aafident" design --output "$folder/mode.dfm"
check "mode 640" 0 '^$'
[[ "$(stat -c %a "$folder/mode.dfm")" == 640 ]] || fail "mode 640: now $(stat -c %a "$folder/mode.dfm")"

run "$aafident" design --output "$folder/no/such/folder/x.dfm"
check "missing folder" 1 "^aafident: $folder/no/such/folder/x.dfm: No such file or directory$"

mkdir "$folder/dir.dfm"
run "$aafident" design --output "$folder/dir.dfm"
check "folder as target" 1 "^aafident: $folder/dir.dfm: Is a directory$"
[[ -d "$folder/dir.dfm" ]] || fail "folder as target: no longer a folder"

run "$aafident" design --output /dev/null
check "/dev/null" 0 '^$'
[[ -c /dev/null ]] || fail "/dev/null: no longer a device"

run "$aafident" design --output /dev/full
check "/dev/full" 1 '^aafident: /dev/full: No space left on device$'
[[ -c /dev/full ]] || fail "/dev/full: no longer a device"

run "$aafident" design --output -
check "- for standard output" 0 '^$'
cmp -s "$work/expected" "$work/out" || fail "- for standard output: not the description"
[[ -e ./- ]] && fail "- for standard output: a file named - was made"

run sh -c "\"$aafident\" --description - --json < \"$work/expected\""
check "- for standard input" 0 '^$'
grep -q '"AAFProductName": "Enterprise"' "$work/out" || fail "- for standard input: not read"

if [[ "$(id -u)" != 0 ]]; then
  mkdir "$folder/readonly"
  printf 'old\n' >"$folder/readonly/x.dfm"
  chmod 555 "$folder/readonly"
  run "$aafident" design --output "$folder/readonly/x.dfm"
  check "read-only folder" 1 "^aafident: $folder/readonly/x.dfm: Permission denied$"
  [[ "$(cat "$folder/readonly/x.dfm")" == old ]] || fail "read-only folder: the file changed"
  chmod 755 "$folder/readonly"
fi

leftovers=$(find "$folder" -name '.*.dfm.*' | wc -l)
[[ "$leftovers" == 0 ]] || fail "temporary files left: $(find "$folder" -name '.*.dfm.*')"

# --- standard output ------------------------------------------------------------
for args in "" "design" "versioninfo --json $aafident"; do
  # shellcheck disable=SC2086
  run sh -c "\"$aafident\" $args >/dev/full"
  check "aafident $args >/dev/full" 1 '^aafident: write error: No space left on device$'
done

# A later write: a file size limit lets the first kilobyte through.
big="$work/big.dfm"
"$aafident" design --set "AAFProductName=$(head -c 20000 /dev/zero | tr '\0' x)" >"$big"
run bash -c "trap '' XFSZ; ulimit -f 1; \"$aafident\" design --description \"$big\" >\"$work/limited\""
check "a later write to standard output" 1 '^aafident: write error: File too large$'

# --- inputs that are not regular files ---------------------------------------------
# Each refused before any read that could wait: a FIFO without a writer, one
# with a writer that never writes, devices, a folder, a socket. A read that
# waited would hang until the timeout, which no refusal comes near even on a
# slow machine, and fail the exit status.
inputs="$work/inputs"
mkdir "$inputs"
mkfifo "$inputs/fifo" "$inputs/written"
sleep 3600 >"$inputs/written" &
writer=$!
python3 -c 'import socket,sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$inputs/socket"
for input in "$inputs/fifo" "$inputs/written" /dev/zero /dev/null "$inputs" "$inputs/socket"; do
  for how in "versioninfo" "--exe" "--description" "design --description"; do
    # shellcheck disable=SC2086
    run timeout 120 "$aafident" $how "$input"
    if [[ "$how" == --exe ]]; then
      check "$how $input" 0 "^aafident: --exe $input: not a regular file$"
    else
      check "$how $input" 1 "^aafident: $input: not a regular file$"
    fi
  done
done
kill "$writer" 2>/dev/null
wait "$writer" 2>/dev/null

# --- signals and the file size limit while a large description is written ---------
huge="$work/huge.dfm"
"$aafident" design | python3 -c '
import sys
text = sys.stdin.read()
lines = "".join("      %r\n" % ("y" * 1000) for _ in range(5000))
sys.stdout.write(text.replace("object Memo: TMemo\n", "object Memo: TMemo\n    Lines.Strings = (\n" + lines + "    )\n", 1))
' >"$huge"
# Asynchronous commands of a shell without job control ignore SIGINT: this
# gives the signals their default action back, as a terminal's command has.
defaults=(python3 -c 'import os, signal, sys; signal.signal(signal.SIGINT, signal.SIG_DFL); os.execvp(sys.argv[1], sys.argv[1:])')
sigfolder="$work/signals"
mkdir "$sigfolder"
# strace slows the write; a sanitizer's runtime does not work under it.
signals=(TERM INT HUP)
[[ "${AAFPACK_STREAMS_INJECT:-1}" == 0 ]] && signals=()
for signal in "${signals[@]}"; do
  printf 'kept\n' >"$sigfolder/out.dfm"
  # The signal comes while the temporary file is written (strace slows each
  # write); the process dies of it, and the temporary file is gone.
  "${defaults[@]}" strace -qq -o /dev/null -e trace=write -e inject=write:delay_enter=2000000 \
    "$aafident" design --description "$huge" --output "$sigfolder/out.dfm" 2>"$work/err" &
  pid=$!
  # Reading the description first takes a while, longer in a sanitized build.
  for _ in $(seq 1 6000); do  # two minutes at most
    [[ -n "$(find "$sigfolder" -name '.out.dfm.*')" ]] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.02
  done
  [[ -n "$(find "$sigfolder" -name '.out.dfm.*')" ]] || fail "SIG$signal: no temporary file was made"
  pkill -"$signal" -n -f -- "--output $sigfolder/out.dfm"
  wait "$pid"
  got_status=$?
  [[ "$got_status" == $((128 + $(kill -l "$signal"))) ]] || fail "SIG$signal: exit $got_status, expected death by the signal"
  [[ "$(cat "$sigfolder/out.dfm")" == kept ]] || fail "SIG$signal: the target changed"
  [[ -z "$(find "$sigfolder" -name '.out.dfm.*')" ]] || fail "SIG$signal: a temporary file is left"
done

printf 'kept\n' >"$sigfolder/out.dfm"
run bash -c "ulimit -f 1; \"$aafident\" design --description \"$huge\" --output \"$sigfolder/out.dfm\""
check "ulimit -f 1 on --output" 1 "^aafident: $sigfolder/out.dfm: File too large$"
[[ "$(cat "$sigfolder/out.dfm")" == kept ]] || fail "ulimit -f 1: the target changed"
[[ -z "$(find "$sigfolder" -name '.out.dfm.*')" ]] || fail "ulimit -f 1: a temporary file is left"

# --- failing system calls -------------------------------------------------------
if [[ "${AAFPACK_STREAMS_INJECT:-1}" == 0 ]]; then
  echo "streams: no injected failures in a sanitized build"
elif ! command -v strace >/dev/null; then
  fail "strace is missing (scripts/setup installs it)"
else
  # The index of the close of the file descriptor that the first call
  # matching PATTERN returned, counting every close of the process.
  close_index() {
    local pattern="$1"
    shift
    strace -f -qq -e trace=openat,close -o "$work/trace" "$@" >/dev/null 2>&1
    awk -v pattern="$pattern" '
      fd == "" && $0 ~ pattern && /= [0-9]+$/ { fd = $NF }
      /close\(/ { n++; if (fd != "" && $0 ~ "close\\(" fd "\\)") { print n; exit } }
    ' "$work/trace"
  }

  target="$folder/injected.dfm"
  printf 'kept\n' >"$target"
  cp "$target" "$work/kept"
  temp_close=$(close_index '\.injected\.dfm\.' "$aafident" design --output "$target")
  printf 'kept\n' >"$target"
  for case in "write:error=ENOSPC:when=1|No space left on device" \
              "fsync:error=EIO|Input/output error" \
              "rename,renameat,renameat2:error=EXDEV|Invalid cross-device link" \
              "close:error=EIO:when=${temp_close:-0}|Input/output error"; do
    inject="${case%%|*}" reason="${case#*|}"
    run strace -f -qq -o /dev/null -e "trace=${inject%%:*}" -e "inject=$inject" "$aafident" design --output "$target"
    check "--output with $inject" 1 "^aafident: $target: $reason$"
    cmp -s "$target" "$work/kept" || fail "--output with $inject: the target changed"
    [[ $(find "$folder" -name '.injected.dfm.*' | wc -l) == 0 ]] || fail "--output with $inject: a temporary file is left"
  done

  # Standard output: the first write, and the close.
  stdout_close=$(strace -f -qq -e trace=close -o "$work/trace" "$aafident" design >/dev/null 2>&1
                 awk '/close\(/ { n++ } /close\(1\)/ { print n; exit }' "$work/trace")
  for case in "write:error=EIO:when=1" "close:error=EIO:when=${stdout_close:-0}"; do
    run sh -c "strace -f -qq -o /dev/null -e trace=${case%%:*} -e inject=$case \"$aafident\" design >\"$work/stdout\""
    check "standard output with $case" 1 '^aafident: write error: Input/output error$'
  done
fi

# --- two runs at once -------------------------------------------------------------
both="$folder/both.dfm"
for i in 1 2 3 4 5; do
  "$aafident" design --output "$both" 2>>"$work/both.err" &
  "$aafident" design --output "$both" 2>>"$work/both.err" &
  wait
done
[[ -s "$work/both.err" ]] && fail "two runs at once: $(cat "$work/both.err")"
cmp -s "$work/expected" "$both" || fail "two runs at once: the target is not a whole description"

# --- the test application without a display ---------------------------------------
if [[ -n "$testapp" ]]; then
  run timeout 120 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$testapp"
  check "testapp without a display" 1 '^testapp: cannot open a display: DISPLAY is not set; set DISPLAY, or run the seven lines with aafident$'
  # Whichever platform plugin fails: a Wayland display alone, a DISPLAY that
  # no server answers.
  for display in "WAYLAND_DISPLAY=aafpack-none" "DISPLAY=aafpack-none:7" "QT_QPA_PLATFORM=wayland"; do
    run timeout 120 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$display" "$testapp"
    check "testapp with $display" 1 '^testapp: cannot open a display: .*; set DISPLAY, or run the seven lines with aafident$'
  done
fi

finish
