"""Who wrote an AAF, MXF or executable file, read as aafident reads it.

The calls run aafident's own readers and writers in this process, with the
interpreter's lock released while a file is read or written, so a thread
pool reads as many files at once as it has cores:

    read_aaf(path_or_bytes)      the Header and the identification list
    read_mxf(path_or_bytes)      the partitions and the identifications
    append_aaf(path, ident)      a new last identification, in place
    version_info(path)           the version information, as versioninfo --json
    stamp(path, set=..., ...)    the version information changed

Errors: OSError (with errno and filename) for the system's; else an
aafpack.Error (a ValueError) of the kind, with aafident's message.
"""

from __future__ import annotations

import errno
import json
import os
import uuid
from typing import Iterable, Mapping, NamedTuple, Optional, Sequence, Union

from . import _aafpack

__all__ = [
    "Error", "NotAnAAFFile", "NotAnMXFFile", "NotAnExecutable", "NoVersionInformation",
    "FileDamaged", "NotARegularFile", "Refused", "UsageError",
    "Version", "TimeStamp", "UnknownProperty", "Identification", "AAFHeader", "AAFFile",
    "MXFPartition", "MXFCopy", "MXFFile", "Appended", "Stamped",
    "read_aaf", "read_mxf", "append_aaf", "version_info", "stamp",
]

__version__ = _aafpack.version

Path = Union[str, "os.PathLike[str]"]
Source = Union[str, "os.PathLike[str]", bytes, bytearray, memoryview]


# --- errors -----------------------------------------------------------------


class Error(ValueError):
    """A file that aafpack cannot read or write, with aafident's message."""

    def __init__(self, message: str, filename: Optional[str] = None):
        super().__init__(message)
        self.filename = filename

    def __str__(self) -> str:
        text = super().__str__()
        return f"{self.filename}: {text}" if self.filename else text


class NotAnAAFFile(Error):
    """The file is no AAF file ("not an AAF file")."""


class NotAnMXFFile(Error):
    """The file is no MXF file ("not an MXF file")."""


class NotAnExecutable(Error):
    """The file is neither PE nor ELF ("not a PE or ELF executable")."""


class NoVersionInformation(Error):
    """The executable carries no version information."""


class FileDamaged(Error):
    """The file is of its format, but what aafpack reads of it does not read."""


class NotARegularFile(Error):
    """The path names a folder, a device or a pipe, which aafpack does not read."""


class Refused(Error):
    """A value or a write refused, the file untouched."""


class UsageError(Error):
    """An argument that aafident would refuse as bad usage."""


_KINDS = {
    "not-aaf": NotAnAAFFile,
    "not-mxf": NotAnMXFFile,
    "damaged": FileDamaged,
    "refused": Refused,
    "usage": UsageError,
}


def _raise(kind: str, message: str, code: int, filename: Optional[str]):
    if kind in ("open", "write"):
        if code:
            raise OSError(code, message, filename)
        if message == "not a regular file":
            raise NotARegularFile(message, filename)
        if message == "the file is open elsewhere for writing":
            raise OSError(errno.EBUSY, message, filename)
    raise _KINDS.get(kind, Error)(message, filename)


def _outcome(result, filename: Optional[str]):
    kind, text, code = result
    if kind != "ok":
        _raise(kind, text, code, filename)
    return json.loads(text)


# A message of aafident's about a file, as versioninfo and stamp give it.
def _raise_message(message: str, filename: str):
    if message in ("not a PE or ELF executable", "a DOS or 16-bit executable, not PE or ELF"):
        raise NotAnExecutable(message, filename)
    if message.startswith(("no version information", "a version resource under name ")):
        raise NoVersionInformation(message, filename)
    if message == "not a regular file":
        raise NotARegularFile(message, filename)
    code = _aafpack.errno_of(message)
    if code:
        raise OSError(code, message, filename)
    raise FileDamaged(message, filename)


# --- values -----------------------------------------------------------------


class Version(NamedTuple):
    """A product version as stored: four numbers and the release type's byte."""

    major: int
    minor: int
    tertiary: int
    patch_level: int
    type: int


class TimeStamp(NamedTuple):
    """A date as stored, not checked to be a date. `fraction` counts
    hundredths of a second in AAF, quarter-milliseconds in MXF."""

    year: int
    month: int
    day: int
    hour: int
    minute: int
    second: int
    fraction: int


class UnknownProperty(NamedTuple):
    """A property stored in an Identification that its class does not define."""

    pid: int
    form: int
    size: int


def _version(v) -> Optional[Version]:
    if v is None:
        return None
    return Version(v["major"], v["minor"], v["tertiary"], v["patchLevel"], v["type"])


def _date(d) -> Optional[TimeStamp]:
    if d is None:
        return None
    fraction = d["fraction"] if "fraction" in d else d["quarterMilliseconds"]
    return TimeStamp(d["year"], d["month"], d["day"], d["hour"], d["minute"], d["second"],
                     fraction)


def _uid(text) -> Optional[uuid.UUID]:
    return None if text is None else uuid.UUID(text)


def _path(path: Path) -> str:
    return os.fsdecode(os.fspath(path))


# The options of aaf --append, by keyword.
_OPTIONS = {
    "company_name": "--company-name",
    "product_name": "--product-name",
    "version": "--version",
    "release": "--release",
    "product_id": "--product-id",
}


class Identification:
    """One identification: what a program that created or modified a file
    stored. A property the file lacks is None; `missing` names the required
    properties it lacks, `unknown` the stored properties the class does not
    define.

    Identification(company_name=..., product_name=..., version=..., release=...,
    product_id=..., exe=...) makes the identification of your product through
    the component, as `aaf --append`'s options make it: `exe` refreshes it from
    that executable's version information first, and the others override. It
    holds what append_aaf writes (this library's ToolkitVersion and Platform
    too) but for the Date and GenerationAUID, which each write gives.
    A value the component refuses raises Refused; one that does not read,
    UsageError."""

    __slots__ = ("company_name", "product_name", "product_version",
                 "product_version_string", "product_id", "date", "toolkit_version",
                 "platform", "generation_auid", "missing", "unknown", "_options")

    def __init__(self, *, company_name: Optional[str] = None,
                 product_name: Optional[str] = None, version: Optional[str] = None,
                 release: Union[str, int, None] = None,
                 product_id: Union[str, uuid.UUID, None] = None, exe: Optional[Path] = None):
        given = {"company_name": company_name, "product_name": product_name,
                 "version": version, "release": release, "product_id": product_id}
        options = []
        for key, value in given.items():
            if value is None:
                continue
            if isinstance(value, uuid.UUID):
                value = "{" + str(value).upper() + "}"
            options.append((_OPTIONS[key], str(value)))
        self._options = (options, "" if exe is None else _path(exe))
        self._fill(_outcome(_aafpack.identification(options, self._options[1]), None))

    @classmethod
    def _of(cls, j) -> "Identification":
        self = cls.__new__(cls)
        self._options = None
        self._fill(j)
        return self

    def _fill(self, j) -> None:
        self.company_name = j.get("CompanyName")
        self.product_name = j.get("ProductName")
        self.product_version = _version(j.get("ProductVersion"))
        self.product_version_string = j.get("ProductVersionString")
        self.product_id = _uid(j.get("ProductID"))
        self.date = _date(j.get("Date"))
        self.toolkit_version = _version(j.get("ToolkitVersion"))
        self.platform = j.get("Platform")
        self.generation_auid = _uid(j.get("GenerationAUID"))
        self.missing = list(j.get("missing", []))
        self.unknown = [UnknownProperty(u["pid"], u["form"], u["size"])
                        for u in j.get("unknown", [])]

    def _fields(self):
        return tuple(getattr(self, k) for k in Identification.__slots__[:-1])

    def __eq__(self, other) -> bool:
        if not isinstance(other, Identification):
            return NotImplemented
        return self._fields() == other._fields()

    def __repr__(self) -> str:
        shown = ", ".join(f"{k}={getattr(self, k)!r}" for k in Identification.__slots__[:-1]
                          if getattr(self, k) not in (None, []))
        return f"Identification({shown})"


class AAFHeader(NamedTuple):
    """The Header's properties that say what the file is; None where absent."""

    byte_order: Optional[int]
    last_modified: Optional[TimeStamp]
    version: Optional[tuple]
    object_model_version: Optional[int]
    operational_pattern: Optional[uuid.UUID]


class AAFFile(NamedTuple):
    """What read_aaf reads: the first identification is the file's creator,
    the last the one the SDK's GetLastIdentification returns."""

    sector_size: int
    header: AAFHeader
    identifications: list


class MXFPartition(NamedTuple):
    kind: str
    closed: bool
    complete: bool
    offset: int
    header_metadata: bool


class MXFCopy(NamedTuple):
    """A copy of the header metadata: where it stands, and what it holds."""

    offset: int
    last_modified: Optional[TimeStamp]
    identifications: list


class MXFFile(NamedTuple):
    """What read_mxf reads: the partitions, and the identifications of the
    copy that is trusted (`read_from`); `copies` where the copies disagree."""

    operational_pattern: str
    partitions: list
    read_from: int
    last_modified: Optional[TimeStamp]
    identifications: list
    copies: Optional[list]


class Appended(NamedTuple):
    """What append_aaf wrote (or on a dry run would write)."""

    dry_run: bool
    storage: str
    count: int
    sectors_written: int
    size_before: int
    size_after: int
    identification: Identification


class Stamped(NamedTuple):
    """What stamp changed (`changes`, as `stamp --verbose` says them) and
    what it had to do for it (`notes`: a section grown, a signature removed)."""

    changes: list
    notes: list


def _aaf_file(j) -> AAFFile:
    h = j["Header"]
    version = h.get("Version")
    header = AAFHeader(h.get("ByteOrder"), _date(h.get("LastModified")),
                       None if version is None else (version["major"], version["minor"]),
                       h.get("ObjectModelVersion"), _uid(h.get("OperationalPattern")))
    return AAFFile(j["SectorSize"], header,
                   [Identification._of(i) for i in j["Identifications"]])


def _mxf_copy(j, offset) -> MXFCopy:
    return MXFCopy(offset, _date(j.get("LastModified")),
                   [Identification._of(i) for i in j["Identifications"]])


def _mxf_file(j) -> MXFFile:
    trusted = _mxf_copy(j, j["ReadFrom"])
    copies = j.get("Copies")
    return MXFFile(
        j["OperationalPattern"],
        [MXFPartition(p["kind"], p["closed"], p["complete"], p["offset"], p["headerMetadata"])
         for p in j["Partitions"]],
        trusted.offset, trusted.last_modified, trusted.identifications,
        None if copies is None else [_mxf_copy(c, c["offset"]) for c in copies])


def _read(source: Source, last: bool, native):
    if isinstance(source, (bytes, bytearray, memoryview)):
        return _outcome(native(source, last), None)
    path = _path(source)
    return _outcome(native(path, last), path)


# --- the calls ----------------------------------------------------------------


def read_aaf(source: Source, *, last: bool = False) -> AAFFile:
    """The Header and the identification list of an AAF file (a path, or its
    bytes), read from its structured storage without the AAF SDK, reading only
    the streams they are in. `last`: the last identification only.

    Raises OSError, NotARegularFile, NotAnAAFFile or FileDamaged."""
    return _aaf_file(_read(source, last, _aafpack.read_aaf))


def read_mxf(source: Source, *, last: bool = False) -> MXFFile:
    """The partitions and identifications of an MXF file (a path, or its
    bytes): the copy of the header metadata it trusts is the latest closed and
    complete one, else the latest closed one, else the header's. `last`: the
    last identification only.

    Raises OSError, NotARegularFile, NotAnMXFFile or FileDamaged."""
    return _mxf_file(_read(source, last, _aafpack.read_mxf))


def append_aaf(path: Path, identification: Identification, *,
               dry_run: bool = False) -> Appended:
    """Appends `identification` (made with Identification(company_name=...,
    ...)) to the AAF file's identification list, in place, as the AAF SDK does
    when a program saves a file it opened to modify, with the date of the
    write, a new GenerationAUID, and the Header's LastModified. Everything is
    checked before the first write; a crash leaves the file as before or as
    after. `dry_run`: check and plan, and write nothing.

    Raises OSError, NotARegularFile, NotAnAAFFile, FileDamaged, or Refused
    (the file untouched)."""
    if not isinstance(identification, Identification) or identification._options is None:
        raise TypeError("append_aaf takes an Identification made with its options")
    p = _path(path)
    options, exe = identification._options
    j = _outcome(_aafpack.append_aaf(p, options, exe, dry_run), p)
    return Appended(j["dryRun"], j["Storage"], j["Count"], j["SectorsWritten"],
                    j["SizeBefore"], j["SizeAfter"], Identification._of(j["Identification"]))


def _run(args: Sequence[str]):
    status, out, err = _aafpack.run(["aafident", *args])
    return status, out.decode("utf-8", "surrogateescape"), err.decode("utf-8",
                                                                     "surrogateescape")


def version_info(path: Path, *, all: bool = False):
    """The version information of a PE or ELF file: the object that
    `aafident versioninfo --json` prints (a dict), or with `all` the list of
    one object for each version resource.

    Raises OSError, NotARegularFile, NotAnExecutable, NoVersionInformation or
    FileDamaged."""
    p = _path(path)
    status, out, err = _run(["versioninfo", "--json", *(["--all"] if all else []), "--", p])
    objects = [json.loads(line) for line in out.splitlines() if line]
    if status == 2:
        raise UsageError(err.strip().removeprefix("aafident: "), p)
    for o in objects:
        o.pop("file", None)
        if "error" in o:
            _raise_message(o["error"], p)
    return objects if all else objects[0]


def stamp(path: Path, *, set: Union[Mapping[str, str], Iterable[str], None] = None,
          remove: Iterable[str] = (), file_version: Optional[str] = None,
          product_version: Optional[str] = None, output: Optional[Path] = None,
          dry_run: bool = False) -> Stamped:
    """Changes the version information of a PE or ELF file as `aafident
    stamp` does: `set` values ({"CompanyName": "..."} or ["CompanyName=..."]),
    `remove` names, the fixed `file_version` and `product_version`; the file
    is replaced whole, or with `output` written there. `dry_run`: say what
    would change, and write nothing.

    Raises OSError, NotARegularFile, NotAnExecutable, FileDamaged, UsageError,
    or Refused (a signed file, a block too large: the file untouched)."""
    p = _path(path)
    args = ["stamp", "--verbose"]
    if isinstance(set, Mapping):
        set = [f"{k}={v}" for k, v in set.items()]
    for assignment in set or ():
        args += ["--set", assignment]
    for name in remove:
        args += ["--remove", name]
    if file_version is not None:
        args += ["--file-version", file_version]
    if product_version is not None:
        args += ["--product-version", product_version]
    if output is not None:
        args += ["--output", _path(output)]
    if dry_run:
        args.append("--dry-run")
    status, out, err = _run([*args, "--", p])
    said = [line.removeprefix("aafident: ") for line in err.splitlines() if line]
    if status == 2:
        raise UsageError(said[0] if said else "bad usage", p)
    prefix = p + ": "
    if status != 0:
        message = said[-1].removeprefix(prefix) if said else "failed"
        if message in ("not a PE or ELF executable", "a DOS or 16-bit executable, not PE or ELF",
                       "not a regular file") or _aafpack.errno_of(message):
            _raise_message(message, p)
        raise Refused(message, p)
    changes = [line.removeprefix(prefix) for line in out.splitlines() if line]
    notes = [line.removeprefix(prefix) for line in said]
    return Stamped(changes, notes)
