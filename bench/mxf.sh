#!/usr/bin/env bash
# aafident mxf on an MXF file of 5 GiB (an ffmpeg-written OP1a file's header
# metadata, one essence packet that is a hole, a footer and a Random Index
# Pack), beside the floor of its reads (a program that opens the file and
# makes the same positioned reads, from strace, and nothing else) and the
# tools a user would pick: ffprobe's format tags and MediaInfo. Writes
# hyperfine's JSON to OUT/mxf.json and the bytes each reads of the file to
# OUT/mxf_reads.txt.
#   bench/mxf.sh AAFIDENT REPLAY_READS OUT RUNS
set -euo pipefail
aafident="$1" replay="$2" out="$3" runs="$4"
work="$out/mxf"
mkdir -p "$work"
ffmpeg -v error -nostdin -f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i sine=sample_rate=48000 \
  -t 1 -c:v mpeg2video -c:a pcm_s16le -f mxf -y "$work/small.mxf"
path="$(realpath "$work")/5g.mxf"
/usr/bin/python3 "$(dirname "$0")/mxf_large.py" "$work/small.mxf" $((5 << 30)) "$path"
# The bytes a command reads of the file: the sum of what its reads return.
bytes_read() {
  strace -f -y -e trace=read,pread64 -o "$work/trace" "$@" >/dev/null 2>&1 || true
  grep -F "<$path>" "$work/trace" | sed -n 's/.*= \([0-9]*\)$/\1/p' | paste -sd+ | bc
}
plan=$(strace -y -e trace=pread64 "$aafident" mxf "$path" 2>&1 >/dev/null | grep -F "<$path>" |
  sed -n 's/^pread64([^,]*, .*, \([0-9]*\), \([0-9]*\)) = [0-9]*$/\2:\1/p' | paste -sd' ')
echo "$path $plan" >"$work/5g.plan"
metadata=$(/usr/bin/python3 -c 'import struct, sys
b = open(sys.argv[1], "rb").read(64)
head = 17 + (b[16] & 0x7F if b[16] >= 0x80 else 0)
print(struct.unpack_from(">Q", b, head + 32)[0])' "$path")
{
  echo "metadata $metadata 0"
  echo "ours $(bytes_read "$aafident" mxf "$path") $(wc -w <<<"$plan")"
  echo "ffprobe $(bytes_read ffprobe -v error -show_entries format_tags "$path") 0"
  echo "mediainfo $(bytes_read mediainfo --Output=JSON "$path") 0"
} >"$out/mxf_reads.txt"
hyperfine -N --warmup 2 --runs "$runs" --export-json "$out/mxf.json" \
  -n ours "$aafident mxf $path" -n floor "$replay $work/5g.plan" \
  -n ffprobe "ffprobe -v error -show_entries format_tags $path" \
  -n mediainfo "mediainfo --Output=JSON $path" >/dev/null
rm -rf "$work"
