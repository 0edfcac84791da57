"""What a request to the session can raise."""

from __future__ import annotations

from typing import Any


class VnxcamError(Exception):
    """A request that did not go well; answer holds the session's answer."""

    def __init__(self, message: str, answer: dict[str, Any] | None = None) -> None:
        super().__init__(message)
        self.answer: dict[str, Any] = answer or {}

    @property
    def exit(self) -> int | None:
        """The exit status the command would have had."""
        return self.answer.get("exit")

    @property
    def device(self) -> int | None:
        return self.answer.get("device")


class UsageError(VnxcamError):
    """Bad arguments or input (exit status 2): nothing was sent to the device."""


class LibraryError(VnxcamError):
    """The library reported a failure (exit status 1)."""


class ExpectationError(VnxcamError):
    """A read with expect= that read other bytes: mismatches lists
    (address, read, expected) for each differing byte."""

    def __init__(self, message: str, answer: dict[str, Any]) -> None:
        super().__init__(message, answer)
        self.mismatches: list[tuple[int, int, int]] = [
            (m["address"], m["read"], m["expected"]) for m in answer.get("mismatches", [])
        ]
        self.read: bytes = bytes(answer.get("bytes", []))


class SessionError(VnxcamError):
    """The vnxcam serve process is gone: status is its exit status (negative
    for a signal on POSIX), stderr the tail of its standard error."""

    def __init__(self, message: str, status: int | None, stderr: str) -> None:
        super().__init__(message + (f"\n{stderr}" if stderr else ""))
        self.status = status
        self.stderr = stderr
