#!/usr/bin/env bash
# The installed package used as a user uses it: the tools from the prefix
# alone, pkg-config, a missing resource script, and add_subdirectory's
# install. Usage: package_test.sh PREFIX CONSUMER_BUILD SOURCE_DIR GENERATOR [FLAGS]
# (FLAGS: the build's own compiler and linker flags, such as a sanitizer's)
set -uo pipefail
prefix="$1" consumer_build="$2" source="$3" generator="$4" build_flags="${5:-}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The tools from the prefix, with nothing of the build tree on the path.
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
out=$("$prefix/bin/aafident" versioninfo "$consumer_build/consumer" 2>&1) ||
  fail "installed aafident on the consumer: $out"
grep -q 'FileVersion      "4.5.6.7"' <<<"$out" || fail "installed aafident: $out"
"$prefix/bin/resnote" --help >/dev/null || fail "installed resnote --help"

# pkg-config alone.
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
flags=$(pkg-config --cflags --libs aafpack) || fail "pkg-config aafpack"
# shellcheck disable=SC2086
c++ $build_flags "$source/tests/consumer/handoff.cpp" $flags -o "$work/handoff" ||
  fail "build with pkg-config"
[[ "$("$work/handoff")" == "handoff: ok" ]] || fail "the pkg-config build does not run"

# A missing .rc fails when the project is configured, naming the file.
if cmake -S "$source/tests/missing_rc" -B "$work/missing_rc" -G "$generator" \
  -DCMAKE_PREFIX_PATH="$prefix" >"$work/missing.log" 2>&1; then
  fail "a missing .rc configured"
fi
grep -q "missing.rc does not exist" "$work/missing.log" || fail "no message for the missing .rc: $(cat "$work/missing.log")"

# Under add_subdirectory, the parent's install holds nothing of ours.
cmake -S "$source/tests/subproject" -B "$work/sub" -G "$generator" \
  -DAAFPACK_SOURCE_DIR="$source" >/dev/null 2>&1 || fail "configure the subproject"
cmake --build "$work/sub" >/dev/null 2>&1 || fail "build the subproject"
cmake --install "$work/sub" --prefix "$work/sub-prefix" >/dev/null 2>&1 || fail "install the subproject"
if [[ -d "$work/sub-prefix" ]] && [[ -n "$(find "$work/sub-prefix" -type f)" ]]; then
  fail "the parent's install holds: $(find "$work/sub-prefix" -type f | head)"
fi

((failures)) && exit 1
echo "package: all cases passed"
