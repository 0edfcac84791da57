"""What the methods give: the fields of the session's answers, typed."""

from __future__ import annotations

from dataclasses import dataclass
from typing import NotRequired, TypedDict


@dataclass(frozen=True)
class Info:
    """The module's identity, as ``vnxcam info`` prints it.

    ``ic_type``: the controller's type text; ``release``: its release
    number as "01.00"; ``vid`` and ``pid``: the USB vendor and product ids;
    ``flash_size``: the flash size the library holds, in bytes.
    """

    ic_type: str
    release: str
    vid: int
    pid: int
    flash_size: int

    def __repr__(self) -> str:
        return (
            f"Info(ic_type={self.ic_type!r}, release={self.release!r}, vid={self.vid:#06x}, "
            f"pid={self.pid:#06x}, flash_size={self.flash_size})"
        )


@dataclass(frozen=True)
class Version:
    """The program that serves: ``program`` ("vnxcam"), its ``version``
    ("1.0.1.0") and its ``platform`` ("windows" or "posix")."""

    program: str
    version: str
    platform: str


class FlashRegion(TypedDict):
    """One region of a layout that a flash command took: its ``name``,
    ``address``, ``length`` and the ``crc32`` of its bytes; a dry run adds
    how many bytes would change (``changed``), a verify how many differ
    (``differing_bytes``)."""

    name: str
    address: int
    length: int
    crc32: int
    changed: NotRequired[int]
    differing_bytes: NotRequired[int]


class FlashRead(TypedDict):
    """What a flash read gave: the first ``address``, the ``length`` read
    and the CRC-32 of the bytes (``crc32``); with ``layout=`` the ``layout``
    file and the ``regions`` read instead."""

    address: NotRequired[int]
    length: NotRequired[int]
    crc32: NotRequired[int]
    layout: NotRequired[str]
    regions: NotRequired[list[FlashRegion]]


class FlashWrite(TypedDict):
    """What a flash write did: the image's ``address``, ``length`` and
    ``crc32``; whether the whole flash was ``erased`` first; and the
    ``backup``, the file that holds the whole flash as it was before; with
    ``layout=`` the ``layout`` file and the ``regions`` written in place of
    the image's fields."""

    address: NotRequired[int]
    length: NotRequired[int]
    crc32: NotRequired[int]
    layout: NotRequired[str]
    regions: NotRequired[list[FlashRegion]]
    erased: bool
    backup: str


class FlashPlan(TypedDict):
    """What a flash write with ``dry_run=True`` would do, changing nothing:
    the image's ``address``, ``length`` and ``crc32``, ``erase`` (whether it
    would erase the whole flash first), the number of ``blocks`` and of
    library ``calls`` it would make, and the ``bytes_to_write``; with
    ``layout=`` the ``layout``, the ``regions`` (each with ``changed``) and
    the ``kept_bytes`` outside them in place of the image's fields."""

    address: NotRequired[int]
    length: NotRequired[int]
    crc32: NotRequired[int]
    layout: NotRequired[str]
    regions: NotRequired[list[FlashRegion]]
    kept_bytes: NotRequired[int]
    erase: bool
    blocks: int
    calls: int
    bytes_to_write: int


class FlashVerify(TypedDict):
    """A flash verify that found the image: its ``address``, ``length`` and
    ``crc32``; ``first_difference`` is None and ``differing_bytes`` 0; with
    ``layout=`` the ``layout`` and the ``regions`` compared in place of the
    image's fields."""

    address: NotRequired[int]
    length: NotRequired[int]
    crc32: NotRequired[int]
    layout: NotRequired[str]
    regions: NotRequired[list[FlashRegion]]
    first_difference: int | None
    differing_bytes: int


class FlashErase(TypedDict):
    """What a flash erase did: the ``backup`` of the whole flash before it,
    or None with ``no_backup=True``."""

    backup: str | None
