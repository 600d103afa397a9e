"""What the module's tests share: the build it tests (AAFPACK_BUILD, by
default build/dev), aafident of that build to compare with, and the
fixtures, written once a run by the test suite's own fixture writers."""

import json
import os
import shutil
import subprocess
import sys
import uuid
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("AAFPACK_BUILD", ROOT / "build" / "dev")).resolve()
AAFIDENT = BUILD / "aafident"
sys.path.insert(0, str(BUILD / "python"))

import aafpack  # noqa: E402


def cli(*args):
    """aafident's JSON lines for `args` (one object a file)."""
    run = subprocess.run([str(AAFIDENT), *map(str, args)], capture_output=True, timeout=120)
    return [json.loads(line) for line in run.stdout.decode().splitlines() if line]


def cli_status(*args):
    run = subprocess.run([str(AAFIDENT), *map(str, args)], capture_output=True, timeout=120)
    return run.returncode, run.stdout.decode(), run.stderr.decode()


def version_json(v):
    if v is None:
        return None
    return {"major": v.major, "minor": v.minor, "tertiary": v.tertiary,
            "patchLevel": v.patch_level, "type": v.type}


def date_json(d, fraction="fraction"):
    if d is None:
        return None
    return {"year": d.year, "month": d.month, "day": d.day, "hour": d.hour,
            "minute": d.minute, "second": d.second, fraction: d.fraction}


def uid_json(u):
    return None if u is None else "{" + str(u).upper() + "}"


def identification_json(i, fraction="fraction"):
    """The module's Identification in aafident's JSON shape."""
    j = {"CompanyName": i.company_name, "ProductName": i.product_name,
         "ProductVersion": version_json(i.product_version),
         "ProductVersionString": i.product_version_string,
         "ProductID": uid_json(i.product_id), "Date": date_json(i.date, fraction),
         "ToolkitVersion": version_json(i.toolkit_version), "Platform": i.platform,
         "GenerationAUID": uid_json(i.generation_auid)}
    j = {k: v for k, v in j.items() if v is not None}
    if i.missing:
        j["missing"] = i.missing
    if i.unknown:
        j["unknown"] = [{"pid": u.pid, "form": u.form, "size": u.size} for u in i.unknown]
    return j


def aaf_json(f):
    h = f.header
    header = {"ByteOrder": h.byte_order, "LastModified": date_json(h.last_modified),
              "Version": None if h.version is None else
              {"major": h.version[0], "minor": h.version[1]},
              "ObjectModelVersion": h.object_model_version,
              "OperationalPattern": uid_json(h.operational_pattern)}
    return {"SectorSize": f.sector_size,
            "Header": {k: v for k, v in header.items() if v is not None},
            "Identifications": [identification_json(i) for i in f.identifications]}


def mxf_copy_json(c):
    j = {"Identifications": [identification_json(i, "quarterMilliseconds")
                             for i in c.identifications]}
    if c.last_modified is not None:
        j["LastModified"] = date_json(c.last_modified, "quarterMilliseconds")
    return j


def mxf_json(f):
    j = {"OperationalPattern": f.operational_pattern,
         "Partitions": [{"kind": p.kind, "closed": p.closed, "complete": p.complete,
                         "offset": p.offset, "headerMetadata": p.header_metadata}
                        for p in f.partitions],
         "ReadFrom": f.read_from,
         **mxf_copy_json(f)}
    if f.copies is not None:
        j["Copies"] = [{"offset": c.offset, **mxf_copy_json(c)} for c in f.copies]
    return j


def _written(tmp_path_factory, name, *command):
    folder = tmp_path_factory.mktemp(name)
    subprocess.run([*map(str, command), str(folder)], check=True, capture_output=True,
                   timeout=600)
    return folder


@pytest.fixture(scope="session")
def aaf_files(tmp_path_factory):
    """Every AAF fixture: the readers' (aaf_fixture) and the findings'."""
    folder = _written(tmp_path_factory, "aaf", BUILD / "tests" / "aaf_fixture")
    files = sorted(folder.iterdir())
    files += sorted((ROOT / "tests" / "fixtures" / "aafappend").glob("*.aaf"))
    return files


@pytest.fixture(scope="session")
def mxf_files(tmp_path_factory):
    folder = _written(tmp_path_factory, "mxf", BUILD / "tests" / "mxf_fixture")
    return sorted(folder.iterdir())


PE_KINDS = ["pe32", "pe32plus", "languages", "noversion", "notlast", "full", "norsrc",
            "reloc", "overlay", "lowerkey"]


@pytest.fixture(scope="session")
def version_files(tmp_path_factory):
    """Every version-information fixture: the ELF executables with notes and
    the PE images of the stamp's tests."""
    folder = tmp_path_factory.mktemp("pe")
    files = sorted((BUILD / "tests" / "fixtures").glob("vi_*"))
    for kind in PE_KINDS:
        out = folder / f"{kind}.exe"
        subprocess.run([str(BUILD / "tests" / "pe_fixture"), str(out), kind], check=True,
                       timeout=60)
        files.append(out)
    return [f for f in files if f.is_file()]


@pytest.fixture
def copy_of(tmp_path):
    def copy(path):
        target = tmp_path / Path(path).name
        shutil.copyfile(path, target)
        return target
    return copy


def nil_uuid():
    return uuid.UUID(int=0)
