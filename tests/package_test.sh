#!/usr/bin/env bash
# The installed package used as a user uses it: the tools from the prefix
# alone, pkg-config, a missing resource script, and add_subdirectory's
# install; the README's hand-off program against the stand-in of the AAF SDK,
# in the SDK's Release and Debug install layouts.
# Usage: package_test.sh PREFIX CONSUMER_BUILD SOURCE_DIR GENERATOR SDK SDK_DEBUG [FLAGS]
# (SDK, SDK_DEBUG: the stand-in in the two layouts; FLAGS: the build's own
# compiler and linker flags, such as a sanitizer's)
set -uo pipefail
prefix="$1" consumer_build="$2" source="$3" generator="$4" sdk="$5" sdk_debug="$6"
build_flags="${7:-}"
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

# The README's hand-off program is tests/consumer/handoff.cpp, which the
# consumer built with CMake; it writes the identification it was given.
awk '/^<!-- tests\/consumer\/handoff.cpp -->$/ { found = 1; next }
     found && /^```/ { if (inside) exit; inside = 1; next }
     inside { print }' "$source/README.md" >"$work/readme_handoff.cpp"
cmp -s "$work/readme_handoff.cpp" "$source/tests/consumer/handoff.cpp" ||
  fail "the README's hand-off program is not tests/consumer/handoff.cpp: $(diff "$work/readme_handoff.cpp" "$source/tests/consumer/handoff.cpp" | head -5)"
expected_aaf="companyName=Kestrin Software Corporation
productName=Enterprise
productVersionString=7.0.4.453
platform=OS_WINDOWS
productID=11A3CB7C-FBDA-4094
productVersion=7.0.4 patch 12 type 4"
mkdir -p "$work/run" && cd "$work/run" || exit 1
# Under ASan the SDK's dlopen is the runtime's interceptor, which looks on
# the runtime's run path, not the program's.
[[ "$build_flags" == *sanitize=address* ]] && export LD_LIBRARY_PATH="$sdk/bin"
[[ "$("$consumer_build/handoff")" == "handoff: ok" ]] || fail "the CMake build of the hand-off does not run"
[[ "$(cat out.aaf 2>/dev/null)" == "$expected_aaf" ]] || fail "the hand-off wrote: $(cat out.aaf 2>/dev/null)"
rm -f out.aaf
# The AAF file reader from the installed package refuses what is no AAF file.
if [[ -x "$consumer_build/whowrote" ]]; then
  out=$("$consumer_build/whowrote" "$consumer_build/consumer")
  [[ $? == 1 && "$out" == "whowrote: not an AAF file" ]] || fail "the installed AAF reader: $out"
  out=$("$consumer_build/whowrote" --append "$consumer_build/consumer")
  [[ $? == 1 && "$out" == "whowrote: not an AAF file" ]] || fail "the installed AAF writer: $out"
  out=$("$consumer_build/whowrote" --mxf "$consumer_build/consumer")
  [[ $? == 1 && "$out" == "whowrote: not an MXF file" ]] || fail "the installed MXF reader: $out"
else
  fail "the consumer has no whowrote: the package has no aafpack::aaffile"
fi

# The same consumer against the SDK's Debug layout, through the find module.
cmake -S "$source/tests/consumer" -B "$work/consumer-debug" -G "$generator" \
  -DCMAKE_PREFIX_PATH="$prefix" -DAAFSDK_ROOT="$sdk_debug" "-DCMAKE_CXX_FLAGS=$build_flags" \
  >"$work/debug.log" 2>&1 || fail "configure against the SDK's Debug layout: $(tail -5 "$work/debug.log")"
grep -q "AAF SDK: its Debug build in $sdk_debug" "$work/debug.log" || fail "the find module does not say the Debug layout"
cmake --build "$work/consumer-debug" --target handoff >"$work/debug.log" 2>&1 ||
  fail "build against the SDK's Debug layout: $(tail -5 "$work/debug.log")"
[[ "$build_flags" == *sanitize=address* ]] && LD_LIBRARY_PATH="$sdk_debug/bin/debug"
[[ "$("$work/consumer-debug/handoff")" == "handoff: ok" ]] || fail "the Debug-layout build does not run"
[[ "$(cat out.aaf 2>/dev/null)" == "$expected_aaf" ]] || fail "Debug layout: the hand-off wrote: $(cat out.aaf 2>/dev/null)"
rm -f out.aaf

# pkg-config alone, with the standard on the consumer's command line (and a
# later one of its own is not overridden).
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
flags=$(pkg-config --cflags --libs aafpack) || fail "pkg-config aafpack"
grep -q -- "-std=" <<<"$(pkg-config --cflags aafpack)" && fail "aafpack.pc sets the C++ standard"
[[ "$(pkg-config --variable=cxx_std aafpack)" == "c++20" ]] || fail "aafpack.pc: no cxx_std"
# The README's program, as the README has it, in both layouts.
for layout in release debug; do
  if [[ $layout == release ]]; then
    root="$sdk" sub=""
  else
    root="$sdk_debug" sub="/debug"
  fi
  [[ "$build_flags" == *sanitize=address* ]] && export LD_LIBRARY_PATH="$root/bin$sub"
  sdk_flags="-I$root/include $root/lib$sub/libaaflib.a $root/lib$sub/libaafiid.a -ldl -Wl,-rpath,$root/bin$sub"
  for std in c++20 c++23; do
    # shellcheck disable=SC2086
    c++ -std=$std $build_flags "$work/readme_handoff.cpp" $flags $sdk_flags \
      -o "$work/handoff_$std" || fail "build with pkg-config, -std=$std, $layout layout"
    [[ "$("$work/handoff_$std")" == "handoff: ok" ]] || fail "the pkg-config build (-std=$std, $layout) does not run"
    [[ "$(cat out.aaf 2>/dev/null)" == "$expected_aaf" ]] || fail "-std=$std, $layout: the hand-off wrote: $(cat out.aaf 2>/dev/null)"
    rm -f out.aaf
  done
done
cd "$work" || exit 1
# The AAF file library through pkg-config alone: its append links and runs.
# shellcheck disable=SC2086
if c++ -std=c++20 $build_flags "$source/tests/consumer/whowrote.cpp" $flags -o "$work/whowrote_pc"; then
  printf 'no AAF file' >"$work/other.aaf"
  out=$("$work/whowrote_pc" --append "$work/other.aaf")
  [[ $? == 1 && "$out" == "whowrote: not an AAF file" ]] || fail "the pkg-config AAF writer: $out"
else
  fail "build whowrote with pkg-config"
fi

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
