#!/usr/bin/env bash
# aafident mxf on files that ffmpeg writes (OP1a, D-10 and OP-Atom, with
# video and audio where the format takes them), against two readers no one
# here wrote: the last identification equals what ffprobe shows (its format
# tags) and what MediaInfo shows (its Encoded_ fields), field by field.
# Then on the tests' own files where the order of the sets in the file is
# not the Preface's, a set stands that the Preface does not name, or the
# latest set lacks its Platform: ours and MediaInfo follow the Preface, and
# MediaInfo's Encoded_Date is its LastModifiedDate (ffprobe reads no file
# without essence).
#   mxf_readers_test.sh AAFIDENT MXF_FIXTURE
set -uo pipefail
aafident="$1" fixture="$2"
source "$(dirname "$0")/support/cases.sh" mxf_readers
python=/usr/bin/python3
for tool in ffmpeg ffprobe mediainfo; do
  command -v "$tool" >/dev/null || { fail "$tool is not installed"; finish; }
done
video=(-f lavfi -i testsrc=size=720x608:rate=25)
audio=(-f lavfi -i sine=sample_rate=48000)
declare -A make=(
  [op1a]="${video[*]} ${audio[*]} -t 1 -c:v mpeg2video -c:a pcm_s16le -f mxf"
  [d10]="${video[*]} ${audio[*]} -t 1 -c:v mpeg2video -pix_fmt yuv422p -b:v 50M -minrate 50M
    -maxrate 50M -bufsize 2000000 -rc_init_occupancy 2000000 -g 1 -flags +ildct+ilme -top 1
    -dc 10 -intra_vlc 1 -non_linear_quant 1 -qmin 1 -qmax 12 -ps 1 -c:a pcm_s16le -ac 2 -f mxf_d10"
  [opatom]="${video[*]} -t 1 -c:v dnxhd -s 1920x1080 -b:v 36M -pix_fmt yuv422p -f mxf_opatom"
)
for name in op1a d10 opatom; do
  file="$work/$name.mxf"
  # shellcheck disable=SC2086
  ffmpeg -v error -nostdin ${make[$name]} "$file" || { fail "$name: ffmpeg does not write it"; continue; }
  "$aafident" mxf --json --last "$file" >"$work/ours.json" || { fail "$name: exit $?"; continue; }
  ffprobe -v error -show_entries format_tags -of json "$file" >"$work/ffprobe.json"
  mediainfo --Output=JSON "$file" >"$work/mediainfo.json"
  "$python" - "$work/ours.json" "$work/ffprobe.json" "$work/mediainfo.json" <<'EOF' || fail "$name: the readers differ"
import json, sys
ours = json.load(open(sys.argv[1]))
tags = json.load(open(sys.argv[2]))["format"]["tags"]
general = next(t for t in json.load(open(sys.argv[3]))["media"]["track"] if t["@type"] == "General")
i = ours["Identifications"][-1]
def version(v):
    return f'{v["major"]}.{v["minor"]}.{v["tertiary"]}.{v["patchLevel"]}.{v["type"]}'
def uid(text):  # ours as the component prints it, theirs as a UUID
    return text.strip("{}").lower()
checks = [
    ("company", i["CompanyName"], tags["company_name"]),
    ("product", i["ProductName"], tags["product_name"]),
    ("version text", i["ProductVersionString"], tags["product_version"]),
    ("version", version(i["ProductVersion"]), tags["product_version_num"]),
    ("toolkit", version(i["ToolkitVersion"]), tags["toolkit_version_num"]),
    ("platform", i["Platform"], tags["application_platform"]),
    ("product UID", uid(i["ProductID"]), tags["product_uid"]),
    ("generation UID", uid(i["GenerationAUID"]), tags["generation_uid"]),
    ("operational pattern", ours["OperationalPattern"].lower(), tags["operational_pattern_ul"]),
    ("MediaInfo company", i["CompanyName"], general["Encoded_Application_CompanyName"]),
    ("MediaInfo product", i["ProductName"], general["Encoded_Application_Name"]),
    ("MediaInfo version", version(i["ProductVersion"]), general["Encoded_Application_Version"]),
    ("MediaInfo platform", i["Platform"], general["Encoded_Library_Name"]),
    ("MediaInfo toolkit", version(i["ToolkitVersion"]), general["Encoded_Library_Version"]),
]
bad = [f"{what}: ours {a!r}, theirs {b!r}" for what, a, b in checks if a != b]
if bad:
    sys.exit("\n".join(bad))
EOF
done
mkdir "$work/own"
"$fixture" "$work/own" || fail "mxf_fixture: exit $?"
for case in reversed:Modifier:Linux unreferenced:Creator:Linux lacking:Modifier:; do
  IFS=: read -r name company platform <<<"$case"
  file="$work/own/$name.mxf"
  "$aafident" mxf --json --last "$file" >"$work/ours.json" || { fail "$name: exit $?"; continue; }
  mediainfo --Output=JSON "$file" >"$work/mediainfo.json"
  "$python" - "$work/ours.json" "$work/mediainfo.json" "$company" "$platform" <<'EOF' ||
import json, sys
ours = json.load(open(sys.argv[1]))
general = next(t for t in json.load(open(sys.argv[2]))["media"]["track"] if t["@type"] == "General")
i = ours["Identifications"][-1]
assert i["CompanyName"] == sys.argv[3] == general["Encoded_Application_CompanyName"], (i, general)
assert i.get("Platform", "") == sys.argv[4] == general.get("Encoded_Library_Name", ""), (i, general)
d = ours["LastModified"]
date = f'{d["year"]}-{d["month"]:02}-{d["day"]:02} {d["hour"]:02}:{d["minute"]:02}:{d["second"]:02}.{4 * d["quarterMilliseconds"]:03}'
assert date == general["Encoded_Date"], (date, general["Encoded_Date"])
EOF
    fail "$name: ours and MediaInfo differ"
done
finish
