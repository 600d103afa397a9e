"""Prints the benchmark table from the results of bench/run."""
import json
import sys

out = sys.argv[1]
bench = {b["name"]: b["real_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3}[b["time_unit"]]
         for b in json.load(open(f"{out}/bench.json"))["benchmarks"]}
pefile = json.load(open(f"{out}/pefile.json"))
processes = {r["command"].rsplit("/", 1)[-1]: r["mean"]
             for r in json.load(open(f"{out}/processes.json"))["results"]}
rss = dict(line.split() for line in open(f"{out}/rss.txt"))


def t(seconds):
    for unit, scale in (("s", 1), ("ms", 1e-3), ("us", 1e-6), ("ns", 1e-9)):
        if seconds >= scale:
            return f"{seconds / scale:.3g} {unit}"
    return f"{seconds:.3g} s"


rows = []


def row(what, ours, alternative, target=None, fmt=t):
    ratio = ours / alternative
    met = "" if target is None else ("yes" if ratio <= target else "no")
    rows.append((what, fmt(ours), fmt(alternative), f"{ratio:.2f}x",
                 "" if target is None else f"<= {target}x", met))


row("TextToInteger vs std::from_chars, 8 decimal texts", bench["TextToIntegerOn/Decimal"],
    bench["FromCharsOn/Decimal"], 1.25)
row("TextToInteger vs std::from_chars, 8 hexadecimal texts", bench["TextToIntegerOn/Hex"],
    bench["FromCharsOn/Hex"])
row('ParseVersionString("7.0.4.453") vs 3 std::from_chars', bench["ParseVersionString_7_0_4_453"],
    bench["FromChars_Split_7_0_4_453"], 2)
rows.append(("BuildVersionString (7.0.4)", t(bench["BuildVersionString"]), "", "", "", ""))
for f in ("elf", "pe"):
    row(f"File version, {f.upper()}: 500 MB vs 20 KB file", bench[f"FileVersion_{f}_500m"],
        bench[f"FileVersion_{f}_20k"], 1.2)
for f in ("elf", "pe"):
    for size in ("20k", "500m"):
        row(f"File version, {f.upper()} {size.upper()}B: ours vs the floor (open, same reads)",
            bench[f"FileVersion_{f}_{size}"], bench[f"FileVersionFloor_{f}_{size}"], 1.5)
for size in ("20k", "500m"):
    row(f"File version, PE {size.upper()}B: ours vs pefile", bench[f"FileVersion_pe_{size}"],
        pefile[f"pe_{size}"], 0.02)
row("Refresh of the test application's component vs one lookup", bench["Refresh_elf_20k"],
    bench["FileVersion_elf_20k"], 1.5)
row("aafident vs a program printing seven lines", processes["aafident"],
    processes["seven_lines"], 2)
row("aafident --version vs a program printing seven lines", processes["aafident_version"],
    processes["seven_lines"], 1.2)
row("Test window (offscreen) vs a bare Qt window", processes["window_harness"],
    processes["bare_window"])
row("Test window (offscreen) vs the same window written in Qt", processes["window_harness"],
    processes["qt_window"], 1.1)
kb = lambda v: f"{v / 1024:.1f} MB"
row("Peak RSS: aafident vs seven lines", float(rss["aafident"]), float(rss["seven_lines"]),
    fmt=kb)
row("Peak RSS: aafident --version vs seven lines", float(rss["aafident_version"]),
    float(rss["seven_lines"]), fmt=kb)
row("Peak RSS: test window vs bare Qt window", float(rss["window_harness"]),
    float(rss["bare_window"]), fmt=kb)

try:
    folder = {r["command"]: r["mean"] for r in json.load(open(f"{out}/folder.json"))["results"]}
    count = open(f"{out}/folder.count").read().strip()
except FileNotFoundError:
    folder = None
if folder:
    row(f"versioninfo --json of {count} PE files, one process: ours vs the floor",
        folder["aafident"], folder["floor"], 1.3)
    row(f"versioninfo --json of {count} PE files: ours vs exiftool, one process",
        folder["aafident"], folder["exiftool"], 0.01)
    row(f"versioninfo --json of {count} PE files: ours vs peres -v, a process a file",
        folder["aafident"], folder["peres"], 0.02)
    row(f"versioninfo --json of {count} PE files: ours vs wrestool -x, a process a file",
        folder["aafident"], folder["wrestool"])
    row(f"versioninfo --json of {count} PE files: ours vs pefile, one Python process",
        folder["aafident"], folder["pefile"])

stamp = {r["command"]: r["mean"] for r in json.load(open(f"{out}/stamp.json"))["results"]}
stamp_rss = dict(line.split() for line in open(f"{out}/stamp_rss.txt"))
for f in ("pe", "elf"):
    for size, label in (("20k", "20 KB"), ("500m", "500 MB")):
        row(f"stamp, {f.upper()} {label}: ours vs copying it with its sync",
            stamp[f"stamp_{f}_{size}"], stamp[f"floor_{f}_{size}"], 1.2)
    row(f"Peak RSS: stamp vs copying it with its sync, {f.upper()} 500 MB",
        float(stamp_rss[f"stamp_{f}_500m"]), float(stamp_rss[f"floor_{f}_500m"]), fmt=kb)
row("stamp, PE with a 500 MB resource section: ours vs copying it with its sync",
    stamp["stamp_pe_rsrc_500m"], stamp["floor_pe_rsrc_500m"], 1.2)
row("Peak RSS: stamp vs copying it with its sync, PE with a 500 MB resource section",
    float(stamp_rss["stamp_pe_rsrc_500m"]), float(stamp_rss["floor_pe_rsrc_500m"]), fmt=kb)

description = {r["command"]: r["mean"]
               for r in json.load(open(f"{out}/description.json"))["results"]}
description_rss = dict(line.split() for line in open(f"{out}/description_rss.txt"))
for what, who in (("read", "show --design"), ("design", "design")):
    row(f"Description of 1 M small objects (43 MB): {who}, time per object vs 10 k objects'",
        description[f"{what}_objects_1m"] / 1_000_000, description[f"{what}_objects_10k"] / 10_000,
        1.2)
    row(f"Peak RSS: {who} vs the file's size, description of 1 M small objects",
        float(description_rss[f"{what}_objects_1m"]), float(description_rss["file_objects_1m"]),
        6.5, fmt=kb)
if "fpc_objects_10k" in description:
    row("Description of 10 k small objects: show --design vs Free Pascal's reader",
        description["read_objects_10k"], description["fpc_objects_10k"])
for d, label in (("lines", "4.77 M lines, refused at the end"),
                 ("caption", "one 50 MB caption in pieces"),
                 ("token", "one 50 MB caption, one token")):
    row(f"Description of 50 MB, {label}: show --design vs reading the file",
        description[f"read_{d}"], description[f"floor_{d}"])
    if f"fpc_{d}" in description:
        row(f"Description of 50 MB, {label}: show --design vs Free Pascal's reader",
            description[f"read_{d}"], description[f"fpc_{d}"], 1.25)
        row(f"Description of 50 MB, {label}: design (read, reload, write) vs Free Pascal's reader",
            description[f"design_{d}"], description[f"fpc_{d}"], 1.25)
    for what in ("read", "design", "fpc"):
        if f"{what}_{d}" in description_rss:
            who = {"read": "show --design", "design": "design", "fpc": "Free Pascal's reader"}[what]
            row(f"Peak RSS: {who} vs the file's size, "
                f"description of 50 MB, {label}",
                float(description_rss[f"{what}_{d}"]), float(description_rss[f"file_{d}"]),
                6.5 if what in ("read", "design") else None, fmt=kb)

aaf = {r["command"]: r["mean"] for r in json.load(open(f"{out}/aaf.json"))["results"]}
aaf_reads = {name: (int(size), int(count))
             for name, size, count in (line.split() for line in open(f"{out}/aaf_reads.txt"))}
aaf_label = {"1g_4096": "1 GB, 4,096-byte sectors", "1g_512": "1 GB, 512-byte sectors",
             "5g_4096": "5 GB, 4,096-byte sectors"}
for name, label in aaf_label.items():
    size, count = aaf_reads[name]
    row(f"aaf, identification list of {label} vs the floor ({count} reads, {size} bytes)",
        aaf[name], aaf[f"floor_{name}"], 1.2)
    row(f"aaf, bytes read from {label} vs 64 KB", float(size), 65536.0, 1,
        fmt=lambda v: f"{v / 1024:.1f} KB")
row("aaf, identification list: 5 GB vs 1 GB file", aaf["5g_4096"], aaf["1g_4096"], 1.2)

append = {r["command"]: r["mean"] for r in json.load(open(f"{out}/aaf_append.json"))["results"]}
append_copy = json.load(open(f"{out}/aaf_append_copy.json"))["results"][0]["mean"]
row("aaf --append, 5 GB AAF file vs 20 KB", append["large"], append["small"], 1.2)
row("aaf --append, 5 GB AAF file vs copying it with its sync", append["large"], append_copy, 0.01)

python = json.load(open(f"{out}/python.json"))
cores, files = python["cores"], python["files"]
row("python read_aaf, 1 GB, 512-byte sectors: a call vs a process of aafident aaf",
    python["read_aaf"], python["process"], 0.2)
row("python read_aaf, 1 GB, 512-byte sectors: a call vs olefile reading the same streams",
    python["read_aaf"], python["olefile"], 0.1)
threads, one = python[f"threads_{cores}"], python["threads_1"]
row(f"python read_aaf of {files} small files: {cores} threads vs 1 ({one / threads:.2f}x as fast)",
    threads, one)
row(f"aafpack.scan of {files} files on a LocalCluster of {cores} vs one aafident process "
    f"({files / python['scan']:.0f} vs {files / python['one_process']:.0f} files/s)",
    python["scan"], python["one_process"])

mxf = {r["command"]: r["mean"] for r in json.load(open(f"{out}/mxf.json"))["results"]}
mxf_reads = {name: (int(size), int(count))
             for name, size, count in (line.split() for line in open(f"{out}/mxf_reads.txt"))}
size, count = mxf_reads["ours"]
row(f"mxf, identifications of 5 GiB vs the floor ({count} reads, {size} bytes)", mxf["ours"],
    mxf["floor"])
for tool, label in (("ffprobe", "ffprobe -show_entries format_tags"), ("mediainfo", "MediaInfo")):
    row(f"mxf, identifications of 5 GiB: ours vs {label}", mxf["ours"], mxf[tool])
    row(f"mxf, bytes read from 5 GiB: ours vs {label}", float(size), float(mxf_reads[tool][0]),
        fmt=lambda v: f"{v / 1024:.1f} KB")
row("mxf, bytes read from 5 GiB vs its header metadata and 64 KB", float(size),
    float(mxf_reads["metadata"][0] + 65536), 1, fmt=lambda v: f"{v / 1024:.1f} KB")

header = ("measure", "ours", "alternative", "ratio", "target", "met")
widths = [max(len(r[i]) for r in rows + [header]) for i in range(6)]
for r in [header, tuple("-" * w for w in widths)] + rows:
    print("| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |")
