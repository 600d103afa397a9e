"""python3 -m aafpack.scan on a LocalCluster of 2 workers writes, for every
file of the folders it reads by content, the line aafident prints for it."""

import json
import os
import subprocess
import sys

from conftest import BUILD, aafpack, cli

from aafpack import scan


def test_kind_by_content():
    assert scan.kind_of(bytes.fromhex("D0CF11E0A1B11AE1") + b"\0" * 8) == "aaf"
    assert scan.kind_of(b"run-in" + bytes.fromhex("060E2B34020501010D01020101020400")) == "mxf"
    assert scan.kind_of(b"MZ\x90\0") == "versioninfo"
    assert scan.kind_of(b"\x7fELF\2\1\1") == "versioninfo"
    assert scan.kind_of(b"#!/bin/sh\n") is None


def test_the_scan_on_two_workers_writes_the_cli_lines(aaf_files, mxf_files, version_files,
                                                      tmp_path):
    folder = tmp_path / "archive"
    (folder / "deep" / "er").mkdir(parents=True)
    picked = [p for p in aaf_files if os.path.getsize(p) < 16 << 20][:12] + mxf_files + \
        version_files[:6] + [p for p in aaf_files if p.name in ("truncated.aaf", "other.aaf")]
    for n, path in enumerate(picked):
        # Names that say nothing of the content.
        target = folder / ("deep/er" if n % 3 == 0 else "deep" if n % 3 == 1 else "") / f"f{n}"
        target.write_bytes(path.read_bytes())
    (folder / "notes.txt").write_text("not read\n")
    env = dict(os.environ, PYTHONPATH=str(BUILD / "python"))
    run = subprocess.run([sys.executable, "-m", "aafpack.scan", str(folder), "--workers", "2"],
                         capture_output=True, env=env, timeout=300)
    lines = [json.loads(line) for line in run.stdout.decode().splitlines()]
    head = {p: open(p, "rb").read(1 << 17) for p in scan.walk([str(folder)])}
    assert [line["file"] for line in lines] == [p for p in head if scan.kind_of(head[p])]
    assert len(lines) == len(picked)
    for line in lines:
        assert line == cli(scan.kind_of(head[line["file"]]), "--json", line["file"])[0]
    assert any("error" in line for line in lines)
    assert run.returncode == 1
    assert "files" not in run.stderr.decode()  # no progress bar where no one watches


def test_the_scan_on_an_existing_cluster(mxf_files, tmp_path):
    from distributed import LocalCluster

    with LocalCluster(n_workers=2, processes=False, protocol="tcp", host="127.0.0.1",
                      dashboard_address=None) as cluster:
        env = dict(os.environ, PYTHONPATH=str(BUILD / "python"))
        run = subprocess.run([sys.executable, "-m", "aafpack.scan", *map(str, mxf_files),
                              "--scheduler", cluster.scheduler_address],
                             capture_output=True, env=env, timeout=300)
    assert run.returncode == 0, run.stderr.decode()
    assert [json.loads(line) for line in run.stdout.decode().splitlines()] == \
        cli("mxf", "--json", *mxf_files)
