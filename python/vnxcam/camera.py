"""One vnxcam serve process, and the commands of vnxcam as methods on it."""

from __future__ import annotations

import itertools
import json
import os
import shutil
import subprocess
import tempfile
from dataclasses import dataclass
from pathlib import Path
from typing import IO, Any, Mapping, Sequence, Union

from .errors import ExpectationError, LibraryError, SessionError, UsageError

Program = Union[str, "os.PathLike[str]", Sequence[str]]
PathLike = Union[str, "os.PathLike[str]"]

# How much of the server's standard error a SessionError quotes.
STDERR_TAIL = 4000
# How long closing waits for the session to shut the library down.
CLOSE_SECONDS = 30.0


@dataclass(frozen=True)
class Info:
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


def _hex(value: int) -> str:
    return f"{value:X}"


def _byte_words(data: bytes) -> list[str]:
    return [f"{byte:02X}" for byte in data]


def _command(program: Program | None) -> list[str]:
    """The words that start vnxcam: program, else $VNXCAM, else vnxcam on PATH."""
    if program is None:
        program = os.environ.get("VNXCAM") or shutil.which("vnxcam")
        if program is None:
            raise SessionError("no vnxcam: give program=, set VNXCAM, or put vnxcam on PATH", None, "")
    if isinstance(program, (str, os.PathLike)):
        return [os.fspath(program)]
    return [os.fspath(word) for word in program]


class Camera:
    """One library session of vnxcam serve, closed by close() or by the end
    of a with block."""

    def __init__(
        self,
        program: Program | None = None,
        device: int | None = None,
        env: Mapping[str, str] | None = None,
        verbose: bool = False,
    ) -> None:
        self._ids = itertools.count(1)
        self._files = itertools.count(1)
        self._folder: str | None = None
        self._stderr: IO[bytes] = tempfile.TemporaryFile()
        self._stderr_tail = ""
        arguments = _command(program) + ["serve"] + (["--verbose"] if verbose else [])
        environment = dict(os.environ, **(env or {}))
        try:
            self._process = subprocess.Popen(
                arguments, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self._stderr, env=environment
            )
        except OSError as error:
            self._stderr.close()
            raise SessionError(f"{arguments[0]} cannot be started: {error}", None, "") from error
        self.asic = Registers(self, "asic")
        self.sensor = Registers(self, "sensor")
        self.i2c = I2C(self)
        self.flash = Flash(self)
        if device is not None:
            try:
                self.device(device)
            except BaseException:
                self.close(check=False)
                raise

    def __enter__(self) -> Camera:
        return self

    def __exit__(self, kind: object, value: object, traceback: object) -> None:
        self.close(check=kind is None)

    # The session.

    def request(self, args: Sequence[str]) -> dict[str, Any]:
        """Sends one command's words and gives its answer; raises for an
        answer that is not a success."""
        request_id = next(self._ids)
        line = json.dumps({"id": request_id, "args": list(args)}) + "\n"
        stdin, stdout = self._process.stdin, self._process.stdout
        assert stdin is not None and stdout is not None
        try:
            stdin.write(line.encode("utf-8"))
            stdin.flush()
            answer_line = stdout.readline()
        except (BrokenPipeError, ValueError):
            answer_line = b""
        if not answer_line:
            raise self._ended("the vnxcam session ended")
        answer: dict[str, Any] = json.loads(answer_line)
        if answer.get("id") != request_id:
            raise self._ended(f"the vnxcam session answered {answer_line!r} to request {request_id}")
        status = answer.get("exit")
        if status == 0:
            return answer
        message = str(answer.get("error", ""))
        if status == 2:
            raise UsageError(message, answer)
        if status == 1 and "mismatches" in answer:
            raise ExpectationError(message, answer)
        if status == 1:
            raise LibraryError(message, answer)
        raise self._ended(f"the vnxcam session stopped: {message}")

    def close(self, check: bool = True) -> int:
        """Ends the session (the library shuts down) and gives the exit
        status; with check a status other than 0 raises SessionError."""
        self._finish()
        if check and self._process.returncode != 0:
            raise self._ended("the vnxcam session failed")
        return self._process.returncode

    def _ended(self, what: str) -> SessionError:
        self._finish()
        status = self._process.returncode
        return SessionError(f"{what} (exit status {status})", status, self._stderr_tail)

    def _finish(self) -> None:
        """Closes the session's input, waits for its end (killing it when it
        takes too long), and keeps the tail of its standard error."""
        if self._stderr.closed:
            return
        process = self._process
        for stream in (process.stdin, process.stdout):
            try:
                if stream is not None:
                    stream.close()
            except OSError:  # the flush of what the dead process never read
                pass
        try:
            process.wait(CLOSE_SECONDS)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        self._stderr.seek(0)
        self._stderr_tail = self._stderr.read()[-STDERR_TAIL:].decode("utf-8", "replace")
        self._stderr.close()
        self._remove_folder()

    # Files that carry whole images, in a folder of the session's own.

    def _new_file(self, name: str) -> Path:
        if self._folder is None:
            self._folder = tempfile.mkdtemp(prefix="vnxcam-")
        return Path(self._folder) / f"{next(self._files)}-{name}"

    def _remove_folder(self) -> None:
        if self._folder is not None:
            shutil.rmtree(self._folder, ignore_errors=True)
            self._folder = None

    @staticmethod
    def program_path(path: PathLike) -> str:
        """path as the program sees it: relative to the working directory
        both share, which also holds under Wine; else whole."""
        try:
            return os.path.relpath(path)
        except ValueError:  # another drive
            return os.path.abspath(path)

    # The commands.

    def device(self, index: int) -> None:
        """Selects device index for the requests that follow."""
        self.request(["device", str(index)])

    def info(self) -> Info:
        answer = self.request(["info"])
        return Info(answer["ic_type"], answer["release"], answer["vid"], answer["pid"], answer["flash_size"])


class Registers:
    """The controller's or the sensor's registers, one call per register."""

    def __init__(self, camera: Camera, space: str) -> None:
        self._camera = camera
        self._space = space

    def _setup(self) -> list[str]:
        return []

    def read(self, address: int, count: int | None = None, *, expect: bytes | None = None) -> bytes:
        args = [self._space, "read", _hex(address)] + ([] if count is None else [str(count)])
        if expect is not None:
            args += ["--expect"] + _byte_words(expect)
        return bytes(self._camera.request(args + self._setup())["bytes"])

    def write(self, address: int, data: bytes) -> None:
        self._camera.request([self._space, "write", _hex(address)] + _byte_words(data) + self._setup())

    def write_table(self, path: PathLike) -> None:
        """Writes the registers of a dump text or register table file."""
        self._camera.request([self._space, "write", "--from", os.fspath(path)] + self._setup())


class I2C(Registers):
    """The raw I2C channel; slave and param configure it for one transfer."""

    def __init__(self, camera: Camera) -> None:
        super().__init__(camera, "i2c")
        self._once: list[str] = []

    def _setup(self) -> list[str]:
        return self._once

    def config(self, slave: int, param: int) -> None:
        self._camera.request(["i2c", "config", _hex(slave), _hex(param)])

    def _with(self, slave: int | None, param: int | None) -> None:
        self._once = []
        if slave is not None:
            self._once += ["--slave", _hex(slave)]
        if param is not None:
            self._once += ["--param", _hex(param)]

    def read(  # type: ignore[override]
        self,
        reg: int,
        count: int | None = None,
        *,
        expect: bytes | None = None,
        slave: int | None = None,
        param: int | None = None,
    ) -> bytes:
        self._with(slave, param)
        return super().read(reg, count, expect=expect)

    def write(  # type: ignore[override]
        self, reg: int, data: bytes, *, slave: int | None = None, param: int | None = None
    ) -> None:
        self._with(slave, param)
        super().write(reg, data)

    def write_table(  # type: ignore[override]
        self, path: PathLike, *, slave: int | None = None, param: int | None = None
    ) -> None:
        self._with(slave, param)
        super().write_table(path)


class Flash:
    """The camera module's flash memory; whole images go through files."""

    def __init__(self, camera: Camera) -> None:
        self._camera = camera

    def size(self, size: int | None = None) -> int:
        """The flash size the library holds, after setting it to size if given."""
        args = ["flash", "size"] + ([] if size is None else [str(size)])
        return int(self._camera.request(args)["flash_size"])

    def protect(self, on: bool = True) -> None:
        self._camera.request(["flash", "protect", "on" if on else "off"])

    def erase(self, *, backup: PathLike | None = None, no_backup: bool = False) -> dict[str, Any]:
        args = ["flash", "erase", "--yes"]
        if backup is not None:
            args += ["--backup", os.fspath(backup)]
        if no_backup:
            args.append("--no-backup")
        return self._camera.request(args)

    def read(
        self, file: PathLike, *, at: int | None = None, length: int | None = None, replace: bool = False
    ) -> dict[str, Any]:
        """Reads the flash into file; replace allows an existing one."""
        args = ["flash", "read", os.fspath(file)] + self._at(at)
        if length is not None:
            args += ["--length", str(length)]
        return self._camera.request(args + (["--yes"] if replace else []))

    def read_image(self, *, at: int | None = None, length: int | None = None) -> bytes:
        file = self._camera._new_file("read.bin")
        try:
            self.read(self._camera.program_path(file), at=at, length=length)
            return file.read_bytes()
        finally:
            file.unlink(missing_ok=True)

    def write(
        self,
        file: PathLike,
        *,
        at: int | None = None,
        erase: str | None = None,
        block: int | None = None,
        verify: bool = True,
        backup: PathLike | None = None,
        dry_run: bool = False,
    ) -> dict[str, Any]:
        """Writes file into the flash, as flash write does; gives its answer."""
        args = ["flash", "write", os.fspath(file), "--yes"] + self._at(at)
        if erase is not None:
            args += ["--erase", erase]
        if block is not None:
            args += ["--block", str(block)]
        if not verify:
            args.append("--no-verify")
        if backup is not None:
            args += ["--backup", os.fspath(backup)]
        if dry_run:
            args.append("--dry-run")
        return self._camera.request(args)

    def write_image(self, image: bytes, **options: Any) -> dict[str, Any]:
        """write() with the image's bytes: the same options."""
        with self._image_file(image) as file:
            return self.write(file, **options)

    def verify(self, image: bytes, *, at: int | None = None) -> dict[str, Any]:
        """Compares image with the flash at at; a difference is a LibraryError."""
        with self._image_file(image) as file:
            return self.verify_file(file, at=at)

    def verify_file(self, file: PathLike, *, at: int | None = None) -> dict[str, Any]:
        return self._camera.request(["flash", "verify", os.fspath(file)] + self._at(at))

    @staticmethod
    def _at(at: int | None) -> list[str]:
        return [] if at is None else ["--at", _hex(at)]

    def _image_file(self, image: bytes) -> "_ImageFile":
        return _ImageFile(self._camera, image)


class _ImageFile:
    """bytes in a file of the session's folder while the block runs."""

    def __init__(self, camera: Camera, image: bytes) -> None:
        self._file = camera._new_file("image.bin")
        self._file.write_bytes(image)
        self._name = camera.program_path(self._file)

    def __enter__(self) -> str:
        return self._name

    def __exit__(self, *exc: object) -> None:
        self._file.unlink(missing_ok=True)
