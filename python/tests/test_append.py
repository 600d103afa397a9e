"""append_aaf writes what Identification made, as aaf --append does: the
module reads it back, and olefile, a reader no one here wrote, finds the new
element's properties where the list says; a dry run and a refusal write
nothing."""

import struct
import uuid
from pathlib import Path

import olefile
import pytest

from conftest import aafpack, cli, cli_status, identification_json


def properties(ole, storage):
    """The pid -> bytes of the properties stream of `storage`."""
    data = ole.openstream(f"Header-2/{storage}/properties").read()
    order = "<" if data[0] == 0x4C else ">"
    count = struct.unpack_from(order + "H", data, 2)[0]
    values, at = {}, 4 + 6 * count
    for k in range(count):
        pid, _, size = struct.unpack_from(order + "HHH", data, 4 + 6 * k)
        values[pid] = data[at:at + size]
        at += size
    return values


@pytest.fixture
def little(aaf_files, copy_of):
    return copy_of(next(p for p in aaf_files if p.name == "little512.aaf"))


def test_identification_is_what_the_options_of_aaf_append_make():
    ident = aafpack.Identification(company_name="Kestrin Software", product_name="Cut",
                                   version="7.2.1", release="kAAFVersionBeta",
                                   product_id="{11111111-2222-3333-4444-555555555555}")
    assert ident.company_name == "Kestrin Software"
    assert ident.product_version_string == "7.2.1"
    assert ident.product_version == aafpack.Version(7, 2, 1, 0, 4)
    assert ident.product_id == uuid.UUID("11111111-2222-3333-4444-555555555555")
    assert aafpack.Identification(company_name="a", product_name="b",
                                  product_id=ident.product_id).product_id == ident.product_id
    with pytest.raises(aafpack.Refused, match="CompanyName is 40000 units long"):
        aafpack.Identification(company_name="x" * 40000, product_name="b")


def test_append_then_read_aaf_and_olefile_agree(little):
    before = aafpack.read_aaf(little)
    ident = aafpack.Identification(company_name="Grüße 😀", product_name="Cut", version="3.1")
    appended = aafpack.append_aaf(little, ident)
    assert not appended.dry_run
    assert appended.count == len(before.identifications) + 1
    assert Path(little).stat().st_size == appended.size_after
    after = aafpack.read_aaf(little)
    assert after.identifications[:-1] == before.identifications
    assert after.identifications[-1] == appended.identification
    written = appended.identification
    assert (written.platform, written.toolkit_version) == (ident.platform, ident.toolkit_version)
    assert identification_json(after.identifications[-1]) == \
        cli("aaf", "--json", "--last", little)[0]["Identifications"][0]
    with olefile.OleFileIO(str(little)) as ole:
        stored = properties(ole, appended.storage)
    assert stored[0x3C01].decode("utf-16-le").rstrip("\0") == "Grüße 😀"
    assert stored[0x3C04].decode("utf-16-le").rstrip("\0") == "3.1"
    assert uuid.UUID(bytes_le=stored[0x3C09]) == appended.identification.generation_auid


def test_a_dry_run_writes_nothing(little):
    original = Path(little).read_bytes()
    ident = aafpack.Identification(company_name="a", product_name="b")
    appended = aafpack.append_aaf(little, ident, dry_run=True)
    assert appended.dry_run and appended.size_after > appended.size_before
    assert Path(little).read_bytes() == original


@pytest.mark.parametrize("options, kind, message", [
    ({"version": "x.y"}, aafpack.Refused, "--version x.y: invalid version string"),
    ({"product_id": "nonsense"}, aafpack.Refused, "--product-id nonsense: Invalid GUID format"),
    ({"release": "nonsense"}, aafpack.UsageError, '--release nonsense: "nonsense" is not a value'),
], ids=["bad_version", "bad_product_id", "bad_release"])
def test_a_value_refused_is_refused_as_aaf_append_refuses_it(options, kind, message, little):
    with pytest.raises(kind) as raised:
        aafpack.Identification(company_name="a", product_name="b", **options)
    assert raised.value.args[0].startswith(message)
    flags = [f"--{k.replace('_', '-')}" for k in options]
    status, _, err = cli_status("aaf", "--append", "--company-name", "a", "--product-name", "b",
                                flags[0], *options.values(), little)
    assert status in (2, 3) and message in err


def test_a_file_that_cannot_take_it_is_untouched(aaf_files, copy_of, tmp_path):
    for name, kind in (("truncated.aaf", aafpack.FileDamaged), ("other.aaf", aafpack.NotAnAAFFile)):
        path = copy_of(next(p for p in aaf_files if p.name == name))
        original = path.read_bytes()
        line = cli("aaf", "--append", "--json", "--company-name", "a", "--product-name", "b",
                   path)[0]
        assert path.read_bytes() == original and "error" in line
        with pytest.raises(kind) as raised:
            aafpack.append_aaf(path, aafpack.Identification(company_name="a", product_name="b"))
        assert raised.value.args[0] == line["error"]
        assert path.read_bytes() == original
    text = tmp_path / "text"
    text.write_text("x")
    with pytest.raises(aafpack.NotAnAAFFile):
        aafpack.append_aaf(text, aafpack.Identification(company_name="a", product_name="b"))
    with pytest.raises(FileNotFoundError):
        aafpack.append_aaf(tmp_path / "missing",
                           aafpack.Identification(company_name="a", product_name="b"))


def test_only_an_identification_made_with_options_is_appended(little):
    read = aafpack.read_aaf(little).identifications[0]
    with pytest.raises(TypeError):
        aafpack.append_aaf(little, read)
