"""stamp changes what aafident stamp changes, says it as --verbose does, and
refuses as it refuses, the file untouched."""

import pytest

from conftest import aafpack, cli_status


@pytest.fixture
def pe(version_files, copy_of):
    return copy_of(next(p for p in version_files if p.name == "pe32plus.exe"))


def test_stamp_sets_what_version_info_then_reads(pe):
    stamped = aafpack.stamp(pe, set={"CompanyName": "Kestrin"}, file_version="7.0.4.453")
    assert stamped.changes[:3] == ["File version: 1.2.3.4 -> 7.0.4.453",
                                   '040904B0 CompanyName: "Old Company" -> "Kestrin"',
                                   '040904B0 FileVersion: "1.0.0.0" -> "7.0.4.453"']
    info = aafpack.version_info(pe)
    assert info["FixedFileInfo"]["FileVersion"] == "7.0.4.453"
    values = {v["name"]: v["value"] for t in info["StringTables"] for v in t["values"]}
    assert values["CompanyName"] == "Kestrin"


def test_stamp_says_what_the_command_says(pe, copy_of, tmp_path):
    other = tmp_path / "other.exe"
    other.write_bytes(pe.read_bytes())
    status, out, _ = cli_status("stamp", "--verbose", "--set", "Comments=x", other)
    assert status == 0
    assert aafpack.stamp(pe, set=["Comments=x"]).changes == \
        [line.removeprefix(f"{other}: ") for line in out.splitlines()]
    assert pe.read_bytes() == other.read_bytes()


def test_output_and_dry_run_leave_the_file(pe, tmp_path):
    original = pe.read_bytes()
    out = tmp_path / "out.exe"
    aafpack.stamp(pe, set={"Comments": "y"}, output=out)
    assert pe.read_bytes() == original and out.read_bytes() != original
    aafpack.stamp(pe, remove=["CompanyName"], dry_run=True)
    assert pe.read_bytes() == original


def test_stamp_refusals(pe, tmp_path):
    with pytest.raises(aafpack.UsageError, match="--file-version"):
        aafpack.stamp(pe, file_version="1.2")
    text = tmp_path / "text"
    text.write_text("x")
    with pytest.raises(aafpack.NotAnExecutable):
        aafpack.stamp(text, set={"Comments": "x"})
    with pytest.raises(FileNotFoundError):
        aafpack.stamp(tmp_path / "missing", set={"Comments": "x"})
    signed = tmp_path / "signed.exe"
    data = bytearray(pe.read_bytes())
    # The certificate table's directory entry (PE32+: 112 + 8 * 4 after the
    # optional header's start) pointing at 16 bytes appended to the file.
    optional = int.from_bytes(data[0x3C:0x40], "little") + 24
    at = optional + 112 + 8 * 4
    data[at:at + 8] = len(data).to_bytes(4, "little") + (16).to_bytes(4, "little")
    data += b"\x5a" * 16
    signed.write_bytes(bytes(data))
    with pytest.raises(aafpack.Refused, match="it is signed"):
        aafpack.stamp(signed, set={"Comments": "x"})
    assert signed.read_bytes() == bytes(data)
