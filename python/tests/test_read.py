"""The module reads every fixture as aafident does: the same values, field
by field, or the same error with the same message; from bytes as from the
path."""

import errno
import os
from pathlib import Path

import pytest

from conftest import aaf_json, aafpack, cli, mxf_json

KINDS = {  # an error line's message, and the exception the module raises for it
    "not an AAF file": aafpack.NotAnAAFFile,
    "not an MXF file": aafpack.NotAnMXFFile,
    "not a regular file": aafpack.NotARegularFile,
}


def expected_error(message):
    if message.startswith(("the identification list does not read", "the MXF file does not")):
        return aafpack.FileDamaged
    return KINDS.get(message, OSError)


def check(path, line, read, as_json):
    if "error" in line:
        with pytest.raises(expected_error(line["error"])) as raised:
            read(path)
        error = raised.value
        assert (error.strerror if isinstance(error, OSError) else error.args[0]) == \
            line["error"], path
        assert error.filename == str(path)
        return
    got = read(path)
    assert as_json(got) == {k: v for k, v in line.items() if k != "file"}, path
    if os.path.getsize(path) < 64 << 20:
        assert read(Path(path).read_bytes()) == got, path
        assert read(memoryview(bytearray(Path(path).read_bytes()))) == got, path


def test_read_aaf_is_aafident_aaf(aaf_files):
    lines = cli("aaf", "--json", *aaf_files)
    assert len(lines) == len(aaf_files)
    for path, line in zip(aaf_files, lines):
        check(path, line, aafpack.read_aaf, aaf_json)
    assert any("error" not in line for line in lines)
    assert any("error" in line for line in lines)


def test_read_aaf_last_is_aafident_aaf_last(aaf_files):
    for path, line in zip(aaf_files, cli("aaf", "--json", "--last", *aaf_files)):
        check(path, line, lambda p: aafpack.read_aaf(p, last=True), aaf_json)


def test_read_mxf_is_aafident_mxf(mxf_files, aaf_files):
    files = mxf_files + aaf_files[:2]
    lines = cli("mxf", "--json", *files)
    for path, line in zip(files, lines):
        check(path, line, aafpack.read_mxf, mxf_json)


def test_version_info_is_aafident_versioninfo(version_files):
    lines = cli("versioninfo", "--json", *version_files)
    assert len(lines) == len(version_files)
    read = 0
    for path, line in zip(version_files, lines):
        line.pop("file")
        if "error" in line:
            with pytest.raises(aafpack.Error) as raised:
                aafpack.version_info(path)
            assert raised.value.args[0] == line["error"]
        else:
            assert aafpack.version_info(path) == line, path
            read += 1
    assert read >= len(version_files) // 2
    everything = cli("versioninfo", "--json", "--all", version_files[-1])
    assert aafpack.version_info(version_files[-1], all=True) == \
        [{k: v for k, v in o.items() if k != "file"} for o in everything]


def test_paths_may_be_path_like(aaf_files):
    path = next(p for p in aaf_files if p.name == "little512.aaf")
    assert aafpack.read_aaf(Path(path)) == aafpack.read_aaf(str(path))
    assert aafpack.read_aaf(os.fsencode(path).decode()) == aafpack.read_aaf(path)


@pytest.mark.parametrize("read", [aafpack.read_aaf, aafpack.read_mxf, aafpack.version_info])
def test_a_missing_file_is_an_os_error_with_errno_and_filename(read, tmp_path):
    missing = tmp_path / "missing"
    with pytest.raises(FileNotFoundError) as raised:
        read(missing)
    assert raised.value.errno == errno.ENOENT
    assert raised.value.filename == str(missing)
    assert raised.value.strerror == os.strerror(errno.ENOENT)


@pytest.mark.parametrize("read", [aafpack.read_aaf, aafpack.read_mxf, aafpack.version_info])
def test_a_folder_is_not_a_regular_file(read, tmp_path):
    with pytest.raises(aafpack.NotARegularFile) as raised:
        read(tmp_path)
    assert isinstance(raised.value, ValueError)
    assert str(raised.value) == f"{tmp_path}: not a regular file"


def test_version_info_errors(tmp_path, version_files):
    text = tmp_path / "text.txt"
    text.write_text("not an executable\n")
    with pytest.raises(aafpack.NotAnExecutable, match="not a PE or ELF executable"):
        aafpack.version_info(text)
    noversion = next(p for p in version_files if p.name == "noversion.exe")
    line = cli("versioninfo", "--json", noversion)[0]
    if "error" in line:
        with pytest.raises(aafpack.NoVersionInformation):
            aafpack.version_info(noversion)


def test_every_error_is_an_aafpack_error_and_a_value_error():
    for kind in (aafpack.NotAnAAFFile, aafpack.NotAnMXFFile, aafpack.NotAnExecutable,
                 aafpack.NoVersionInformation, aafpack.FileDamaged, aafpack.NotARegularFile,
                 aafpack.Refused, aafpack.UsageError):
        assert issubclass(kind, aafpack.Error) and issubclass(kind, ValueError)
