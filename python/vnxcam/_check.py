"""The arguments' types, checked before anything is sent: a TypeError names
the argument and the type it takes (a bool is no number here)."""

from __future__ import annotations

import os
from typing import Any, TypeVar

T = TypeVar("T")


def _refuse(name: str, takes: str, value: object) -> TypeError:
    return TypeError(f"{name} takes {takes}, not {type(value).__name__}")


def integer(name: str, value: object) -> int:
    if isinstance(value, bool) or not isinstance(value, int):
        raise _refuse(name, "an int", value)
    return value


def optional_integer(name: str, value: object) -> int | None:
    return None if value is None else integer(name, value)


def data(name: str, value: object) -> bytes:
    if not isinstance(value, (bytes, bytearray, memoryview)):
        raise _refuse(name, "bytes", value)
    return bytes(value)


def optional_data(name: str, value: object) -> bytes | None:
    return None if value is None else data(name, value)


def flag(name: str, value: object) -> bool:
    if not isinstance(value, bool):
        raise _refuse(name, "a bool", value)
    return value


def text(name: str, value: object) -> str:
    if not isinstance(value, str):
        raise _refuse(name, "a str", value)
    return value


def path(name: str, value: object) -> str | os.PathLike[str]:
    if isinstance(value, str):
        return value
    if isinstance(value, os.PathLike) and isinstance(os.fspath(value), str):
        return value
    raise _refuse(name, "a str or an os.PathLike of str", value)


def seconds(name: str, value: object) -> float | None:
    """A timeout: None for none, else a number of seconds above 0."""
    if value is None:
        return None
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise _refuse(name, "a number of seconds or None", value)
    if not value > 0:
        raise ValueError(f"{name} takes a number of seconds above 0, not {value!r}")
    return float(value)


def hex_word(name: str, value: object) -> str:
    """An address as the command line writes it (a negative one is refused there)."""
    return f"{integer(name, value):X}"


def byte_words(name: str, value: Any) -> list[str]:
    return [f"{byte:02X}" for byte in data(name, value)]


def region_name(name: str, value: object) -> str:
    """A region's name: text without the colon that would end it."""
    region = text(name, value)
    if ":" in region:
        raise ValueError(f"{name} takes a region NAME or (NAME, FILE), not {region!r}")
    return region
