"""What the package raises. Each exception keeps the session's whole answer
in ``answer``, and its message short; each pickles with its fields, so that
a worker process can hand it back."""

from __future__ import annotations

from typing import Any, NamedTuple

# The longest message an exception carries; the answer has the rest.
MESSAGE_CHARACTERS = 500


def _short(message: str) -> str:
    if len(message) <= MESSAGE_CHARACTERS:
        return message
    return message[: MESSAGE_CHARACTERS - 3] + "..."


class Mismatch(NamedTuple):
    """One byte that differs: its address, what was read there, and what
    was expected (given with ``expect=``, or written with ``verify=True``)."""

    address: int
    read: int
    expected: int


class VnxcamError(Exception):
    """A request that did not go well.

    Attributes: ``answer``, the session's answer (a dict, empty when there
    was none); ``exit``, the exit status the command would have had;
    ``device``, the device it ran on (None for the default one).
    """

    def __init__(self, message: str, answer: dict[str, Any] | None = None) -> None:
        super().__init__(_short(message))
        self.answer: dict[str, Any] = dict(answer or {})

    def __reduce__(self) -> tuple[Any, ...]:
        return (type(self), (str(self), self.answer))

    @property
    def exit(self) -> int | None:
        """The exit status the command would have had on the command line."""
        status = self.answer.get("exit")
        return status if isinstance(status, int) else None

    @property
    def device(self) -> int | None:
        """The device the command ran on; None for the library's default."""
        device = self.answer.get("device")
        return device if isinstance(device, int) else None


class UsageError(VnxcamError):
    """Bad arguments or input (exit status 2), found before anything was
    sent to the device; the session goes on."""


class LibraryError(VnxcamError):
    """The library reported a failure (exit status 1); the session goes on."""


class ExpectationError(VnxcamError):
    """Bytes that differ from what they should be (exit status 1): a read
    with ``expect=``, a write with ``verify=True``, or a flash verify.

    Attributes: ``mismatches``, a list of :class:`Mismatch` (registers and
    I2C); ``read``, the bytes a read gave; ``first_difference`` and
    ``differing_bytes`` for a flash verify (else None and 0).
    """

    def __init__(self, message: str, answer: dict[str, Any] | None = None) -> None:
        super().__init__(message, answer)
        self.mismatches: list[Mismatch] = [
            Mismatch(m["address"], m["read"], m.get("expected", m.get("written", 0)))
            for m in self.answer.get("mismatches", [])
        ]
        self.read: bytes = bytes(self.answer.get("bytes", []))
        self.first_difference: int | None = self.answer.get("first_difference")
        self.differing_bytes: int = int(self.answer.get("differing_bytes", 0))


class SessionError(VnxcamError):
    """The session is over, or the program is no vnxcam that serves: every
    later call raises it too.

    Attributes: ``status``, the program's exit status (negative for a
    signal on POSIX; None while it had not ended); ``stderr``, the tail of
    its standard error.
    """

    def __init__(
        self, message: str, status: int | None = None, stderr: str = "", answer: dict[str, Any] | None = None
    ) -> None:
        super().__init__(message, answer)
        self.status = status
        self.stderr = stderr

    def __reduce__(self) -> tuple[Any, ...]:
        return (type(self), (str(self), self.status, self.stderr, self.answer))


class SessionTimeout(SessionError):
    """A call took longer than its timeout: the command was stopped as
    Ctrl+C stops it, and the session ended."""
