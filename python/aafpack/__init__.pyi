import os
import uuid
from typing import Iterable, Mapping, NamedTuple, Optional, Union

__version__: str

Path = Union[str, os.PathLike[str]]
Source = Union[str, os.PathLike[str], bytes, bytearray, memoryview]

class Error(ValueError):
    filename: Optional[str]
    def __init__(self, message: str, filename: Optional[str] = ...) -> None: ...

class NotAnAAFFile(Error): ...
class NotAnMXFFile(Error): ...
class NotAnExecutable(Error): ...
class NoVersionInformation(Error): ...
class FileDamaged(Error): ...
class NotARegularFile(Error): ...
class Refused(Error): ...
class UsageError(Error): ...

class Version(NamedTuple):
    major: int
    minor: int
    tertiary: int
    patch_level: int
    type: int

class TimeStamp(NamedTuple):
    year: int
    month: int
    day: int
    hour: int
    minute: int
    second: int
    fraction: int

class UnknownProperty(NamedTuple):
    pid: int
    form: int
    size: int

class Identification:
    company_name: Optional[str]
    product_name: Optional[str]
    product_version: Optional[Version]
    product_version_string: Optional[str]
    product_id: Optional[uuid.UUID]
    date: Optional[TimeStamp]
    toolkit_version: Optional[Version]
    platform: Optional[str]
    generation_auid: Optional[uuid.UUID]
    missing: list[str]
    unknown: list[UnknownProperty]
    def __init__(self, *, company_name: Optional[str] = ..., product_name: Optional[str] = ...,
                 version: Optional[str] = ..., release: Union[str, int, None] = ...,
                 product_id: Union[str, uuid.UUID, None] = ...,
                 exe: Optional[Path] = ...) -> None: ...

class AAFHeader(NamedTuple):
    byte_order: Optional[int]
    last_modified: Optional[TimeStamp]
    version: Optional[tuple[int, int]]
    object_model_version: Optional[int]
    operational_pattern: Optional[uuid.UUID]

class AAFFile(NamedTuple):
    sector_size: int
    header: AAFHeader
    identifications: list[Identification]

class MXFPartition(NamedTuple):
    kind: str
    closed: bool
    complete: bool
    offset: int
    header_metadata: bool

class MXFCopy(NamedTuple):
    offset: int
    last_modified: Optional[TimeStamp]
    identifications: list[Identification]

class MXFFile(NamedTuple):
    operational_pattern: str
    partitions: list[MXFPartition]
    read_from: int
    last_modified: Optional[TimeStamp]
    identifications: list[Identification]
    copies: Optional[list[MXFCopy]]

class Appended(NamedTuple):
    dry_run: bool
    storage: str
    count: int
    sectors_written: int
    size_before: int
    size_after: int
    identification: Identification

class Stamped(NamedTuple):
    changes: list[str]
    notes: list[str]

def read_aaf(source: Source, *, last: bool = ...) -> AAFFile: ...
def read_mxf(source: Source, *, last: bool = ...) -> MXFFile: ...
def append_aaf(path: Path, identification: Identification, *,
               dry_run: bool = ...) -> Appended: ...
def version_info(path: Path, *, all: bool = ...) -> dict | list[dict]: ...
def stamp(path: Path, *, set: Union[Mapping[str, str], Iterable[str], None] = ...,
          remove: Iterable[str] = ..., file_version: Optional[str] = ...,
          product_version: Optional[str] = ..., output: Optional[Path] = ...,
          dry_run: bool = ...) -> Stamped: ...
