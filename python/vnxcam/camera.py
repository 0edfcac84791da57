"""A Camera is one vnxcam serve session; its register spaces, I2C and flash
are objects on it, and each method is one command of vnxcam."""

from __future__ import annotations

import os
import threading
import weakref
from types import TracebackType
from typing import Any, Literal, Mapping, Sequence, Union, cast, overload

from . import _check as check
from ._program import Program, program_words
from ._server import START_SECONDS, Server
from .errors import ExpectationError, LibraryError, SessionError, UsageError
from .results import FlashErase, FlashPlan, FlashRead, FlashVerify, FlashWrite, Info, Version

# A region of a layout file that a flash command takes: its NAME alone (at
# its place in the image), or (NAME, FILE) with a file of its own.
Region = Union[str, tuple[str, Union[str, "os.PathLike[str]"]]]



class Camera:
    """One library session of ``vnxcam serve``: the library is initialized
    when the Camera starts and shut down by :meth:`close` (or at the end of
    a ``with`` block, or by the finaliser of a Camera dropped unclosed).

    Arguments: ``program``, the program (a path, or a list of words such as
    ``["wine64", "vnxcam.exe"]``; default ``$VNXCAM``, split as the
    platform's shell splits a command line, then ``vnxcam`` on ``PATH``);
    ``device``, the device to select first; ``env``, environment variables
    added for the program (the simulator's settings); ``verbose``, each
    failed request's message on the program's standard error too;
    ``timeout``, the seconds any one call may take (None: no limit), which a
    call's own ``timeout=`` replaces.

    Raises SessionError when the program cannot be started or is no vnxcam
    that serves.

    The register spaces and the flash are attributes: ``asic`` (the
    controller's registers), ``sensor`` (the image sensor's registers),
    ``i2c`` (the raw I2C channel) and ``flash``.

    A Camera may be shared by threads: its calls take turns. To drive a
    bench of modules at once, give each thread a Camera of its own device.
    A KeyboardInterrupt, or a timeout, during a call stops the command as
    Ctrl+C stops ``vnxcam``: the block in hand is finished, the flash's
    protection switched on and the library shut down; the exception's
    message is what the session said (what the module holds, the backup
    and how to restore it). The session is over after that.
    """

    def __init__(
        self,
        program: Program | None = None,
        device: int | None = None,
        env: Mapping[str, str] | None = None,
        verbose: bool = False,
        timeout: float | None = None,
    ) -> None:
        words = program_words(program)
        device = check.optional_integer("device", device)
        if env is not None and not (
            isinstance(env, Mapping) and all(isinstance(k, str) and isinstance(v, str) for k, v in env.items())
        ):
            raise TypeError(f"env takes a mapping of str to str, not {type(env).__name__}")
        check.flag("verbose", verbose)
        self._timeout = check.seconds("timeout", timeout)
        self._lock = threading.RLock()
        self._device: int | None = None
        self._server = Server(words, env, verbose)
        self._finalizer = weakref.finalize(self, self._server.finish)
        self._asic = Registers(self, "asic")
        self._sensor = Registers(self, "sensor")
        self._i2c = I2C(self)
        self._flash = Flash(self)
        try:
            self._version = self._check_program()
            if device is not None:
                self.device(device)
        except BaseException:
            self._server.finish()
            raise

    def _check_program(self) -> Version:
        server = self._server
        name = " ".join(server.words)
        try:
            answer = server.exchange(["version"], self._timeout or START_SECONDS)
        except SessionError as error:
            raise type(error)(f"{name} is no vnxcam that serves: {error}", error.status, error.stderr) from None
        if answer.get("program") != "vnxcam" or answer.get("exit") != 0:
            server.finish()
            said = str(answer.get("error", answer))[:120]
            raise SessionError(f"{name} is no vnxcam that serves the version request: it answered {said}",
                               server.status, server.stderr_tail, answer)
        server.verified = True
        server.windows = answer.get("platform") == "windows"
        return Version(str(answer["program"]), str(answer.get("version", "")), str(answer.get("platform", "")))

    # The register spaces, I2C and the flash.

    @property
    def asic(self) -> Registers:
        """The controller's (ASIC's) registers: 16-bit addresses, a byte each."""
        return self._asic

    @property
    def sensor(self) -> Registers:
        """The image sensor's registers: 16-bit addresses, a byte each."""
        return self._sensor

    @property
    def i2c(self) -> I2C:
        """The raw I2C channel: a slave, its register-address width, its registers."""
        return self._i2c

    @property
    def flash(self) -> Flash:
        """The module's flash memory; whole images go through files."""
        return self._flash

    # The session.

    @property
    def version(self) -> Version:
        """The program that serves: its name, version and platform."""
        return self._version

    @property
    def program(self) -> tuple[str, ...]:
        """The words that started the program."""
        return tuple(self._server.words)

    @property
    def closed(self) -> bool:
        """Whether the session is over (closed, interrupted or gone)."""
        return self._server.closed

    @property
    def timeout(self) -> float | None:
        """The seconds any one call may take; None for no limit."""
        return self._timeout

    @timeout.setter
    def timeout(self, value: float | None) -> None:
        self._timeout = check.seconds("timeout", value)

    def __repr__(self) -> str:
        state = "closed" if self.closed else "open"
        device = "default" if self._device is None else self._device
        return f"<vnxcam.Camera program={' '.join(self._server.words)!r} device={device} {state}>"

    def __enter__(self) -> Camera:
        return self

    def __exit__(
        self, kind: type[BaseException] | None, value: BaseException | None, traceback: TracebackType | None
    ) -> None:
        self.close(check=kind is None)

    def request(self, args: Sequence[str], *, timeout: float | None = None) -> dict[str, Any]:
        """Sends one command's words (as on a script line) and gives the
        session's whole answer: what ``--json`` prints for the command, with
        ``id`` and ``exit`` beside it.

        Raises UsageError (exit 2: refused, nothing ran), ExpectationError
        (bytes that differ from what they should be), LibraryError (exit 1),
        SessionError when the session is over, SessionTimeout when the call
        took longer than its timeout.
        """
        if isinstance(args, (str, bytes)) or not all(isinstance(word, str) for word in args):
            raise TypeError(f"args takes a list of str, not {type(args).__name__}")
        seconds = self._timeout if timeout is None else check.seconds("timeout", timeout)
        with self._lock:
            answer = self._server.exchange(list(args), seconds)
        status = answer.get("exit")
        if status == 0:
            return answer
        message = str(answer.get("error", ""))
        if status == 2:
            raise UsageError(message, answer)
        if status == 1 and (answer.get("mismatches") or answer.get("differing_bytes")):
            raise ExpectationError(message, answer)
        if status == 1:
            raise LibraryError(message, answer)
        # Stopped from elsewhere (a signal): the session is over.
        error = self._server.ended(f"the vnxcam session stopped: {message}")
        error.answer = answer
        raise error

    def close(self, check: bool = True) -> int:
        """Ends the session: the library shuts down and the program exits.
        Gives its exit status; with ``check`` a status other than 0 raises
        SessionError. Waits up to 30 s for the end, then stops a command that
        still runs as Ctrl+C does and waits up to 60 s more for it to finish
        its block; only then is the program killed. Closing twice is fine."""
        with self._lock:
            self._server.finish()
        self._finalizer.detach()
        status = self._server.status
        assert status is not None
        if check and status != 0:
            raise self._server.ended("the vnxcam session failed")
        return status

    def program_path(self, path: str | os.PathLike[str]) -> str:
        """path as the program sees it: taken against Python's working
        folder now, whole, and Z:\\... for a Windows program under Wine."""
        return self._server.program_path(check.path("path", path))

    # The commands of the session itself.

    def device(self, index: int, *, timeout: float | None = None) -> None:
        """Selects device ``index`` for the calls that follow (``device N``).
        Raises LibraryError when the library refuses it."""
        words = ["device", str(check.integer("index", index))]
        with self._lock:
            self.request(words, timeout=timeout)
            self._device = index

    def info(self, *, timeout: float | None = None) -> Info:
        """The module's identity (``info``), as an :class:`Info`."""
        answer = self.request(["info"], timeout=timeout)
        return Info(answer["ic_type"], answer["release"], answer["vid"], answer["pid"], answer["flash_size"])

    def delay(self, milliseconds: int, *, timeout: float | None = None) -> None:
        """Waits that many milliseconds in the session (``delay MS``, 1 to
        600000); Ctrl+C ends the wait."""
        self.request(["delay", str(check.integer("milliseconds", milliseconds))], timeout=timeout)

    # For the register spaces and the flash.

    def _new_file(self, name: str) -> str:
        return str(self._server.new_file(name))

    def _local_path(self, path: str) -> str:
        return self._server.local_path(path)


def _remove(file: str) -> None:
    """Removes a file of the session's own, which its end may have removed."""
    try:
        os.unlink(file)
    except FileNotFoundError:
        pass


def _read_words(command: list[str], name: str, address: int, count: int | None, expect: bytes | None) -> list[str]:
    """A read's words: the address, the count if given, the bytes expected."""
    words = [*command, check.hex_word(name, address)]
    words += [] if count is None else [str(check.integer("count", count))]
    return words + ([] if expect is None else ["--expect", *check.byte_words("expect", expect)])


def _write_words(name: str, mask: bytes | None, verify: bool) -> list[str]:
    words = ["--mask", *check.byte_words("mask", mask)] if mask is not None else []
    return words + (["--verify"] if check.flag("verify", verify) else [])


class Registers:
    """A register space (``camera.asic``, ``camera.sensor``): one library
    call per register, a byte each."""

    def __init__(self, camera: Camera, space: str) -> None:
        self._camera = camera
        self._space = space

    def __repr__(self) -> str:
        return f"<vnxcam.Registers {self._space} of {self._camera!r}>"

    def read(
        self, address: int, count: int | None = None, *, expect: bytes | None = None, timeout: float | None = None
    ) -> bytes:
        """Reads ``count`` registers (default 1) from ``address`` on and
        gives their bytes. With ``expect`` (exactly ``count`` bytes) a
        difference raises ExpectationError, which lists the mismatches and
        holds what was read. Raises UsageError for bad arguments,
        LibraryError for a failed read."""
        args = _read_words([self._space, "read"], "address", address, count, expect)
        return bytes(self._camera.request(args, timeout=timeout)["bytes"])

    def write(
        self,
        address: int,
        data: bytes,
        *,
        mask: bytes | None = None,
        verify: bool = False,
        timeout: float | None = None,
    ) -> None:
        """Writes ``data`` to ``address`` and on. ``mask`` (one byte for all,
        or one per byte) changes only those bits, of a register read first;
        ``verify`` reads back what was written, and a difference raises
        ExpectationError. Raises UsageError, LibraryError."""
        args = [self._space, "write", check.hex_word("address", address), *check.byte_words("data", data)]
        self._camera.request(args + _write_words("mask", mask, verify), timeout=timeout)

    def write_table(
        self, path: str | os.PathLike[str], *, verify: bool = False, timeout: float | None = None
    ) -> None:
        """Writes the registers of a dump text or register table file
        (``--from``), taken against Python's working folder now; ``verify``
        as for :meth:`write`. Raises UsageError (a file that cannot be read
        or does not parse), LibraryError, ExpectationError."""
        args = [self._space, "write", "--from", self._camera.program_path(check.path("path", path))]
        self._camera.request(args + _write_words("mask", None, verify), timeout=timeout)


class I2C:
    """The raw I2C channel (``camera.i2c``): :meth:`config` selects a slave
    by its 8-bit bus address (the 7-bit address shifted left) and the width
    of its register addresses in bytes (``param``); the transfers go to it.
    A transfer's own ``slave=``/``param=`` are for that transfer only: the
    configuration before it is restored after it."""

    def __init__(self, camera: Camera) -> None:
        self._camera = camera
        # What config() set; "once" after a transfer of its own slave with
        # no configuration before it.
        self._config: tuple[int, int] | Literal["once"] | None = None

    def __repr__(self) -> str:
        return f"<vnxcam.I2C of {self._camera!r}>"

    def config(self, slave: int, param: int, *, timeout: float | None = None) -> None:
        """Selects the slave and the register-address width (0 or 1: one
        byte, 2: two) for the transfers that follow (``i2c config``)."""
        words = ["i2c", "config", check.hex_word("slave", slave), check.hex_word("param", param)]
        with self._camera._lock:
            self._camera.request(words, timeout=timeout)
            self._config = (slave, param)

    def scan(self, *, timeout: float | None = None) -> list[int]:
        """The 8-bit bus addresses of the slaves that answer (``i2c scan``).
        A scan reads from every address, which can upset an unknown device."""
        return list(self._camera.request(["i2c", "scan", "--yes"], timeout=timeout)["slaves"])

    def read(
        self,
        reg: int,
        count: int | None = None,
        *,
        expect: bytes | None = None,
        slave: int | None = None,
        param: int | None = None,
        timeout: float | None = None,
    ) -> bytes:
        """Reads ``count`` bytes (default 8) from register ``reg`` on, in one
        transfer; ``expect`` as for :meth:`Registers.read`; ``slave`` and
        ``param`` for this transfer only. Raises UsageError, LibraryError
        (no acknowledge, for one), ExpectationError."""
        args = _read_words(["i2c", "read"], "reg", reg, count, expect)
        return bytes(self._transfer(args, slave, param, timeout)["bytes"])

    def write(
        self,
        reg: int,
        data: bytes,
        *,
        mask: bytes | None = None,
        verify: bool = False,
        slave: int | None = None,
        param: int | None = None,
        page: int | None = None,
        write_time: int | None = None,
        timeout: float | None = None,
    ) -> None:
        """Writes ``data`` to register ``reg`` and on. ``mask`` and
        ``verify`` as for :meth:`Registers.write`; ``slave`` and ``param``
        for this transfer only; ``page``, an EEPROM's page (a power of two
        from 1 to 256), so that no transfer crosses a page boundary, and
        ``write_time``, the milliseconds waited after each transfer (0 to
        1000; default 5 with ``page``)."""
        args = ["i2c", "write", check.hex_word("reg", reg), *check.byte_words("data", data)]
        args += _write_words("mask", mask, verify) + self._eeprom(page, write_time)
        self._transfer(args, slave, param, timeout)

    def write_table(
        self,
        path: str | os.PathLike[str],
        *,
        verify: bool = False,
        slave: int | None = None,
        param: int | None = None,
        page: int | None = None,
        write_time: int | None = None,
        timeout: float | None = None,
    ) -> None:
        """Writes the registers of a dump text or table file, as
        :meth:`write` writes its bytes."""
        args = ["i2c", "write", "--from", self._camera.program_path(check.path("path", path))]
        args += _write_words("mask", None, verify) + self._eeprom(page, write_time)
        self._transfer(args, slave, param, timeout)

    @staticmethod
    def _eeprom(page: int | None, write_time: int | None) -> list[str]:
        words = [] if page is None else ["--page", str(check.integer("page", page))]
        return words + ([] if write_time is None else ["--write-time", str(check.integer("write_time", write_time))])

    def _transfer(
        self, args: list[str], slave: int | None, param: int | None, timeout: float | None
    ) -> dict[str, Any]:
        once = [] if slave is None else ["--slave", check.hex_word("slave", slave)]
        once += [] if param is None else ["--param", check.hex_word("param", param)]
        camera = self._camera
        with camera._lock:
            before = self._config
            if not once:
                if before == "once":
                    message = f"i2c {args[1]}: needs slave= and param=, or i2c.config() before it"
                    raise UsageError(message, {"ok": False, "exit": 2, "error": message})
                return camera.request(args, timeout=timeout)
            try:
                return camera.request(args + once, timeout=timeout)
            finally:
                if isinstance(before, tuple):
                    if not camera.closed:
                        self.config(*before)
                else:
                    self._config = "once"


class Flash:
    """The module's flash memory (``camera.flash``). Every path is taken
    against Python's working folder when the call is made; whole images in
    bytes go through files of the session's own temporary folder."""

    def __init__(self, camera: Camera) -> None:
        self._camera = camera

    def __repr__(self) -> str:
        return f"<vnxcam.Flash of {self._camera!r}>"

    def size(self, size: int | None = None, *, timeout: float | None = None) -> int:
        """The flash size the library holds, in bytes, after setting it to
        ``size`` if given (``flash size``)."""
        args = ["flash", "size"] + ([] if size is None else [str(check.integer("size", size))])
        return int(self._camera.request(args, timeout=timeout)["flash_size"])

    def protect(self, on: bool = True, *, timeout: float | None = None) -> None:
        """Switches the flash's write protection on, or off with False."""
        self._camera.request(["flash", "protect", "on" if check.flag("on", on) else "off"], timeout=timeout)

    def erase(
        self,
        *,
        backup: str | os.PathLike[str] | None = None,
        no_backup: bool = False,
        raw: bool = False,
        timeout: float | None = None,
    ) -> FlashErase:
        """Erases the whole flash, after saving it to ``backup`` (a new
        file; default a vnxcam-dev<D>-<time>.bin in the program's folder)
        unless ``no_backup``, with the protection off and on again. ``raw``
        makes the library's erase call alone: no backup and the protection
        as it stands (``flash erase --raw``). Gives the backup's path.
        Raises LibraryError (the message names the backup)."""
        args = ["flash", "erase", "--yes"] + self._path_words("--backup", backup)
        args += ["--no-backup"] if check.flag("no_backup", no_backup) else []
        args += ["--raw"] if check.flag("raw", raw) else []
        answer = self._camera.request(args, timeout=timeout)
        return FlashErase(backup=self._backup(answer))

    def read(
        self,
        file: str | os.PathLike[str] | None,
        *,
        at: int | None = None,
        length: int | None = None,
        layout: str | os.PathLike[str] | None = None,
        include: Sequence[Region] | None = None,
        replace: bool = False,
        timeout: float | None = None,
    ) -> FlashRead:
        """Reads ``length`` bytes (default: up to the flash size) from ``at``
        (default 0) into ``file``; ``replace`` allows an existing file. With
        ``layout`` (a layout file) and ``include`` (its regions, each NAME
        or (NAME, FILE)) it reads only those: into ``file`` at their places,
        the rest FF, or each into its own FILE (``file`` is then None)."""
        args = ["flash", "read", *self._file_words(file), *self._at(at)]
        args += [] if length is None else ["--length", str(check.integer("length", length))]
        args += self._region_words(layout, include)
        args += ["--yes"] if check.flag("replace", replace) else []
        answer = self._camera.request(args, timeout=timeout)
        return cast(FlashRead, _image_fields(answer))

    def read_image(
        self, *, at: int | None = None, length: int | None = None, timeout: float | None = None
    ) -> bytes:
        """:meth:`read` into bytes."""
        file = self._camera._new_file("read.bin")
        try:
            self.read(file, at=at, length=length, timeout=timeout)
            with open(file, "rb") as stream:
                return stream.read()
        finally:
            _remove(file)

    @overload
    def write(
        self,
        file: str | os.PathLike[str] | None,
        *,
        at: int | None = ...,
        erase: str | None = ...,
        block: int | None = ...,
        verify: bool = ...,
        backup: str | os.PathLike[str] | None = ...,
        layout: str | os.PathLike[str] | None = ...,
        include: Sequence[Region] | None = ...,
        dry_run: Literal[False] = ...,
        timeout: float | None = ...,
    ) -> FlashWrite: ...

    @overload
    def write(
        self,
        file: str | os.PathLike[str] | None,
        *,
        at: int | None = ...,
        erase: str | None = ...,
        block: int | None = ...,
        verify: bool = ...,
        backup: str | os.PathLike[str] | None = ...,
        layout: str | os.PathLike[str] | None = ...,
        include: Sequence[Region] | None = ...,
        dry_run: Literal[True],
        timeout: float | None = ...,
    ) -> FlashPlan: ...

    def write(
        self,
        file: str | os.PathLike[str] | None,
        *,
        at: int | None = None,
        erase: str | None = None,
        block: int | None = None,
        verify: bool = True,
        backup: str | os.PathLike[str] | None = None,
        layout: str | os.PathLike[str] | None = None,
        include: Sequence[Region] | None = None,
        dry_run: bool = False,
        timeout: float | None = None,
    ) -> FlashWrite | FlashPlan:
        """Writes ``file`` into the flash at ``at`` (default 0), as ``flash
        write --yes`` does: the whole flash saved to ``backup`` first (a new
        file; default a vnxcam-dev<D>-<time>.bin in the program's folder),
        protection off, ``erase`` ("auto": only when a byte must set a bit,
        "always", "never"), blocks of ``block`` bytes (1 to 512, default 64),
        read back unless ``verify`` is False, protection on again whatever
        happened. With ``layout`` (a layout file) and ``include`` (its
        regions, each NAME, from ``file`` at its place, or (NAME, FILE) from
        a file of its own; ``file`` is None when every region has one) it
        writes only those and every other byte keeps what the module holds,
        also across the erase. With ``dry_run`` it changes nothing and gives
        the plan. Raises UsageError (nothing changed), LibraryError (the
        message says what the module holds and how the backup restores it)."""
        args = ["flash", "write", *self._file_words(file), "--yes", *self._at(at)]
        args += self._region_words(layout, include)
        args += [] if erase is None else ["--erase", check.text("erase", erase)]
        args += [] if block is None else ["--block", str(check.integer("block", block))]
        args += [] if check.flag("verify", verify) else ["--no-verify"]
        args += self._path_words("--backup", backup)
        if check.flag("dry_run", dry_run):
            plan = self._camera.request(args + ["--dry-run"], timeout=timeout)
            return cast(FlashPlan, _image_fields(plan, "kept_bytes", "erase", "blocks", "calls", "bytes_to_write"))
        answer = self._camera.request(args, timeout=timeout)
        return cast(FlashWrite, {**_image_fields(answer, "erased"), "backup": self._backup(answer) or ""})

    def write_image(
        self,
        image: bytes,
        *,
        at: int | None = None,
        erase: str | None = None,
        block: int | None = None,
        verify: bool = True,
        backup: str | os.PathLike[str] | None = None,
        layout: str | os.PathLike[str] | None = None,
        include: Sequence[Region] | None = None,
        timeout: float | None = None,
    ) -> FlashWrite:
        """:meth:`write` of the image's bytes, with the same arguments."""
        file = self._image_file("image", image)
        try:
            return self.write(
                file, at=at, erase=erase, block=block, verify=verify, backup=backup, layout=layout, include=include,
                timeout=timeout,
            )
        finally:
            _remove(file)

    def verify(
        self,
        image: bytes,
        *,
        at: int | None = None,
        layout: str | os.PathLike[str] | None = None,
        include: Sequence[Region] | None = None,
        timeout: float | None = None,
    ) -> FlashVerify:
        """Compares the image's bytes with the flash at ``at`` (default 0),
        or only the regions ``include`` of ``layout``, as :meth:`write`
        takes them. A difference raises ExpectationError with
        ``first_difference`` and ``differing_bytes``."""
        file = self._image_file("image", image)
        try:
            return self.verify_file(file, at=at, layout=layout, include=include, timeout=timeout)
        finally:
            _remove(file)

    def verify_file(
        self,
        file: str | os.PathLike[str] | None,
        *,
        at: int | None = None,
        layout: str | os.PathLike[str] | None = None,
        include: Sequence[Region] | None = None,
        timeout: float | None = None,
    ) -> FlashVerify:
        """:meth:`verify` of a file's bytes (None when every region of
        ``include`` has a file of its own)."""
        args = ["flash", "verify", *self._file_words(file), *self._at(at), *self._region_words(layout, include)]
        answer = self._camera.request(args, timeout=timeout)
        return cast(FlashVerify, _image_fields(answer, "first_difference", "differing_bytes"))

    def dump(
        self, address: int, count: int | None = None, *, expect: bytes | None = None, timeout: float | None = None
    ) -> bytes:
        """Reads ``count`` bytes (default 1) of the flash at ``address``, as
        a register read does (``flash dump``); ``expect`` as for
        :meth:`Registers.read`."""
        args = _read_words(["flash", "dump"], "address", address, count, expect)
        return bytes(self._camera.request(args, timeout=timeout)["bytes"])

    def poke(self, address: int, data: bytes, *, timeout: float | None = None) -> None:
        """Writes ``data`` into the flash at ``address`` as it stands: no
        backup, no erase, no change of the protection (``flash poke``).
        Raises LibraryError while the flash is protected."""
        args = ["flash", "poke", check.hex_word("address", address), *check.byte_words("data", data), "--yes"]
        self._camera.request(args, timeout=timeout)

    def _image_file(self, name: str, image: bytes) -> str:
        content = check.data("image", image)
        file = self._camera._new_file(f"{name}.bin")
        with open(file, "wb") as stream:
            stream.write(content)
        return file

    def _file_words(self, file: str | os.PathLike[str] | None) -> list[str]:
        return [] if file is None else [self._camera.program_path(check.path("file", file))]

    def _region_words(self, layout: str | os.PathLike[str] | None, include: Sequence[Region] | None) -> list[str]:
        """--layout and one --include a region; vnxcam says what is missing."""
        words = self._path_words("--layout", layout)
        if include is None:
            return words
        if isinstance(include, (str, tuple)):
            raise TypeError(f"include takes a list of regions, not {type(include).__name__}")
        for region in include:
            if isinstance(region, tuple) and len(region) == 2:
                name = check.region_name("include", region[0])
                words += ["--include", f"{name}:{self._camera.program_path(check.path('include', region[1]))}"]
            else:
                words += ["--include", check.region_name("include", region)]
        return words

    def _path_words(self, option: str, path: str | os.PathLike[str] | None) -> list[str]:
        if path is None:
            return []
        return [option, self._camera.program_path(check.path(option[2:], path))]

    def _backup(self, answer: dict[str, Any]) -> str | None:
        backup = answer.get("backup")
        return None if backup is None else self._camera._local_path(str(backup))

    @staticmethod
    def _at(at: int | None) -> list[str]:
        return [] if at is None else ["--at", check.hex_word("at", at)]


def _image_fields(answer: dict[str, Any], *more: str) -> dict[str, Any]:
    """The image's fields of an answer (address, length, crc32), or with a
    layout its layout and regions, and the more asked for."""
    keys = ("address", "length", "crc32", "layout", "regions", *more)
    return {key: answer[key] for key in keys if key in answer}
