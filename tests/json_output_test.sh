#!/usr/bin/env bash
# Every JSON that aafident prints, on every fixture, against the text kept in
# tests/expected: versioninfo --json of each fixture and of the PE images
# that pe_fixture writes (each file alone, then all of them as JSON Lines with
# a file that fails), the package note, and show --json hosted by each
# fixture. A fixture's path is written as its name, so the kept texts hold no
# build folder. UPDATE=1 writes the texts instead of comparing.
#   json_output_test.sh AAFIDENT PE_FIXTURE FIXTURE_DIR EXPECTED_DIR
set -uo pipefail
aafident="$1" pe_fixture="$2" fixtures="$3" expected="$4"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# Compares what the command printed (status and standard output) with NAME's text.
check() {
  local name="$1"
  shift
  local got
  got="$("$@" 2>/dev/null; echo "exit $?")"
  got="${got//"$fixtures/"/}"
  got="${got//"$work/"/}"
  if [[ "${UPDATE:-}" ]]; then
    printf '%s\n' "$got" >"$expected/$name"
  elif ! diff -u "$expected/$name" <(printf '%s\n' "$got"); then
    echo "FAIL: $name"
    failures=$((failures + 1))
  fi
}

files=()
for fixture in "$fixtures"/vi_*; do
  files+=("$fixture")
done
for kind in pe32 pe32plus languages noversion lowerkey; do
  "$pe_fixture" "$work/pe_$kind" "$kind" || { echo "pe_fixture $kind failed"; exit 1; }
  files+=("$work/pe_$kind")
done
for file in "${files[@]}"; do
  name="$(basename "$file")"
  check "versioninfo/$name.json" "$aafident" versioninfo --json "$file"
done
check "versioninfo/all.jsonl" "$aafident" versioninfo --json "${files[@]}" "$work/missing"
for fixture in "$fixtures"/vi_*; do
  name="$(basename "$fixture")"
  check "show/$name.json" "$aafident" --json --exe "$fixture"
done
check "show/design.json" "$aafident" --design --json --exe "$fixtures/vi_testapp"

if ((failures)); then
  echo "json_output: $failures outputs differ"
  exit 1
fi
echo "json_output: all outputs as kept"
