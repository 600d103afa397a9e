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

# One version: the tools, the CMake package and aafpack.pc agree.
version=$(sed -n 's/^set(PACKAGE_VERSION "\(.*\)")$/\1/p' "$prefix/lib/cmake/AAFPack/AAFPackConfigVersion.cmake")
[[ -n "$version" ]] || fail "no version in the CMake package"
[[ "$("$prefix/bin/aafident" --version)" == "aafident $version" ]] || fail "aafident --version: $("$prefix/bin/aafident" --version), package $version"
[[ "$("$prefix/bin/resnote" --version)" == "resnote $version" ]] || fail "resnote --version: $("$prefix/bin/resnote" --version), package $version"
[[ "$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --modversion aafpack)" == "$version" ]] || fail "aafpack.pc: not $version"

# The manual pages render, with every subcommand, option and exit status.
page=$(MANWIDTH=200 man -l -P cat "$prefix/share/man/man1/aafident.1" 2>&1) || fail "man -l aafident.1: $page"
for part in "show" "design" "versioninfo" "stamp" --strip-signature --from --table --description --exe --design --json --set --click --add \
  --remove --output --list --properties --raw --help --version "EXIT STATUS" "EXAMPLES" \
  "AAFPack $version"; do
  grep -q -- "$part" <<<"$page" || fail "aafident(1) lacks $part"
done
for status in 0 1 2 3; do
  grep -Eq "^ +$status +" <<<"$page" || grep -Eq "^ +$status\$" <<<"$page" || fail "aafident(1) lacks exit status $status"
done
page=$(MANWIDTH=200 man -l -P cat "$prefix/share/man/man1/resnote.1" 2>&1) || fail "man -l resnote.1: $page"
for part in --help --version "EXIT STATUS" "EXAMPLES" "AAFPack $version"; do
  grep -q -- "$part" <<<"$page" || fail "resnote(1) lacks $part"
done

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
