"""Reads every AAF, MXF and PE/ELF file under the folders given, on a Dask
cluster: one JSON line a file on standard output, the line aafident prints
for it (`aaf --json`, `mxf --json`, `versioninfo --json`), or
{"file", "error"} for one that fails; a progress bar on standard error when
it is a terminal. A file is taken by its first bytes, not its name.

    python3 -m aafpack.scan DIR... [--workers N]        a LocalCluster here
    python3 -m aafpack.scan DIR... --scheduler tcp://host:8786

With --scheduler the files are read by the workers of that cluster, which
must reach them by the same paths (a shared file system) and have aafpack.
"""

from __future__ import annotations

import argparse
import json
import os
import sys
from typing import Iterator, List, Optional, Sequence

from . import _aafpack

# The first bytes of each kind of file, and the command that reads it.
_CFB = bytes.fromhex("D0CF11E0A1B11AE1")
_MXF = bytes.fromhex("060E2B34020501010D010201")


def kind_of(head: bytes) -> Optional[str]:
    """The aafident command that reads a file that starts with `head`:
    "aaf" (a structured storage), "mxf" (a header partition pack, perhaps
    after a run-in), "versioninfo" (PE or ELF), or None."""
    if head.startswith(_CFB):
        return "aaf"
    if _MXF in head[:65536 + len(_MXF)]:
        return "mxf"
    if head.startswith(b"MZ") or head.startswith(b"\x7fELF"):
        return "versioninfo"
    return None


def _head(path: str) -> bytes:
    with open(path, "rb") as f:
        return f.read(65536 + len(_MXF))


def read_file(path: str) -> str:
    """The JSON line aafident prints for the file at `path`, or
    {"file", "error"}; "" for a file of no kind this reads."""
    try:
        kind = kind_of(_head(path))
    except OSError as e:
        return json.dumps({"file": path, "error": e.strerror or str(e)}, ensure_ascii=False)
    if kind is None:
        return ""
    _, out, _ = _aafpack.run(["aafident", kind, "--json", "--", path])
    return out.decode("utf-8", "surrogateescape").rstrip("\n")


def read_files(paths: Sequence[str]) -> List[str]:
    """read_file of each of `paths`, in order: one task's work."""
    return [read_file(p) for p in paths]


def walk(folders: Sequence[str]) -> Iterator[str]:
    """Every regular file under `folders`, each folder's in name order."""
    for folder in folders:
        if os.path.isfile(folder):
            yield folder
            continue
        for root, dirs, files in os.walk(folder):
            dirs.sort()
            for name in sorted(files):
                path = os.path.join(root, name)
                if os.path.isfile(path) and not os.path.islink(path):
                    yield path


def _batches(paths: Sequence[str], size: int) -> List[List[str]]:
    return [list(paths[i:i + size]) for i in range(0, len(paths), size)]


def scan(folders: Sequence[str], client, out=sys.stdout, progress=None, batch: int = 64) -> int:
    """Reads every file under `folders` on the cluster of `client`, writing
    a line a file to `out` in the order of the walk; gives the count of
    files that failed."""
    from distributed import as_completed

    paths = list(walk(folders))
    batches = _batches(paths, batch)
    futures = client.map(read_files, batches, pure=False)
    index = {f.key: i for i, f in enumerate(futures)}
    results: List[Optional[List[str]]] = [None] * len(batches)
    written = failed = done = 0
    for future in as_completed(futures):
        results[index[future.key]] = future.result()
        done += len(batches[index[future.key]])
        while written < len(results) and results[written] is not None:
            for line in results[written]:
                if line:
                    out.write(line + "\n")
                    failed += "error" in json.loads(line)
            results[written] = []
            written += 1
        if progress:
            progress(done, len(paths))
    out.flush()
    return failed


def _bar(stream):
    def show(done: int, total: int) -> None:
        width = 40
        filled = width * done // max(total, 1)
        stream.write(f"\r[{'#' * filled}{'.' * (width - filled)}] {done}/{total} files")
        if done == total:
            stream.write("\n")
        stream.flush()
    return show


def main(argv: Optional[Sequence[str]] = None) -> int:
    parser = argparse.ArgumentParser(
        prog="python3 -m aafpack.scan",
        description="Read every AAF, MXF and PE/ELF file under DIR... on a Dask cluster, "
                    "one JSON line a file.")
    parser.add_argument("folders", nargs="+", metavar="DIR")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="an existing cluster's scheduler (tcp://host:8786); "
                             "else a LocalCluster on this machine")
    parser.add_argument("--workers", type=int, metavar="N",
                        help="the LocalCluster's workers (default: one a core)")
    args = parser.parse_args(argv)
    if args.scheduler and args.workers:
        parser.error("--workers is for the LocalCluster, not with --scheduler")

    from distributed import Client, LocalCluster

    progress = _bar(sys.stderr) if sys.stderr.isatty() else None
    if args.scheduler:
        with Client(args.scheduler) as client:
            failed = scan(args.folders, client, progress=progress)
    else:
        workers = args.workers or os.cpu_count() or 1
        with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                          dashboard_address=None) as cluster, Client(cluster) as client:
            failed = scan(args.folders, client, progress=progress)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
