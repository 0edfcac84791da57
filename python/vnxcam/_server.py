"""One vnxcam serve process: its pipes, its answers matched by id, the stop
of a command in hand, and the session's end."""

from __future__ import annotations

import json
import os
import queue
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path
from typing import Any, Mapping

from .errors import SessionError, SessionTimeout

# How long a stopped command may take to finish its block, switch the
# flash's protection on and shut the library down.
STOP_SECONDS = 60.0
# How long closing waits for the end of input to end the session; then the
# command that still runs is stopped as above, and the program killed only
# after that.
CLOSE_SECONDS = 30.0
# How long a program may take to answer its first request when the Camera
# has no timeout.
START_SECONDS = 60.0
# How much of the program's standard error a SessionError keeps.
STDERR_TAIL = 4000

_CHUNK = 1 << 16
# How long the read of an answer looks whether it has come before it sleeps
# until it comes: a quick answer is then taken without the wake-up of a
# sleeping process, which costs tens of microseconds between CPUs.
LOOK_SECONDS = 50e-6
MOST_SKIPPED = 1024
# A request's line is written and its answer read without json.dumps and
# json.loads around them: a call costs microseconds less.
_encode = json.encoder.encode_basestring_ascii  # type: ignore[attr-defined]
_decoder = json.JSONDecoder()


def _looker(output: int) -> Any:
    """What looks LOOK_SECONDS at most whether output has something to read;
    None on one CPU, where looking would keep the program from answering,
    and on Windows, where a thread reads. After a look in vain the next
    ones are skipped, twice as many each time (up to MOST_SKIPPED), until
    one finds its answer: slow answers, or a host too busy to run the
    program at once, cost no looking."""
    if sys.platform == "win32":
        return None
    try:
        several = len(os.sched_getaffinity(0)) > 1
    except AttributeError:
        several = (os.cpu_count() or 1) > 1
    if not several:
        return None
    poll = select.poll()
    poll.register(output, select.POLLIN)
    ready, clock = poll.poll, time.perf_counter
    skipped = 0  # how many looks after the last in vain are skipped
    left = 0  # of those, still to skip

    def look() -> None:
        nonlocal skipped, left
        if left:
            left -= 1
            return
        end = clock() + LOOK_SECONDS
        while not ready(0):
            if clock() >= end:
                skipped = left = min(2 * skipped or 1, MOST_SKIPPED)
                return
        skipped = 0

    return look


class Server:
    """The process and what the package keeps of it. A Camera's finaliser
    calls finish(); nothing here refers back to the Camera."""

    def __init__(self, words: list[str], env: Mapping[str, str] | None, verbose: bool) -> None:
        self.words = words
        self.status: int | None = None
        self.stderr_tail = ""
        self.windows = False  # the program takes Windows paths
        self.verified = False  # it answered as a vnxcam that serves
        self.folder = os.getcwd()  # the program's working folder
        self._next_id = 1
        self._pending = b""  # output read beyond the last line taken
        self._temporary: str | None = None
        self._stderr = tempfile.TemporaryFile()
        self._chunks: queue.Queue[bytes] | None = None
        arguments = words + ["serve"] + (["--verbose"] if verbose else [])
        environment = dict(os.environ, **env) if env else None
        try:
            if sys.platform == "win32":
                self._process = subprocess.Popen(
                    arguments, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self._stderr,
                    env=environment, bufsize=0, creationflags=subprocess.CREATE_NEW_PROCESS_GROUP,
                )
            else:
                # A session of its own: a Ctrl+C at the terminal reaches Python
                # alone, which stops the command in hand itself.
                self._process = subprocess.Popen(
                    arguments, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self._stderr,
                    env=environment, bufsize=0, start_new_session=True,
                )
        except OSError as error:
            self._stderr.close()
            raise SessionError(f"{words[0]} cannot be started: {error.strerror or error}") from None
        assert self._process.stdin is not None and self._process.stdout is not None
        self._input = self._process.stdin.fileno()
        self._output = self._process.stdout.fileno()
        if sys.platform == "win32":
            # A pipe cannot be waited on with a timeout there: a thread reads it.
            self._chunks = queue.Queue()
            threading.Thread(target=self._read_all, daemon=True).start()
        self._look = _looker(self._output)

    @property
    def closed(self) -> bool:
        return self._stderr.closed

    # The exchange.

    def exchange(self, args: list[str], timeout: float | None) -> dict[str, Any]:
        """Sends one request and gives its answer. A timeout or a
        KeyboardInterrupt stops the command and ends the session."""
        if self.closed:
            raise self.ended("the vnxcam session is closed")
        request_id = self._next_id
        self._next_id += 1
        line = ('{"id":%d,"args":[%s]}\n' % (request_id, ",".join(map(_encode, args)))).encode()
        deadline = None if timeout is None else time.monotonic() + timeout
        try:
            self._send(line)
            while True:
                raw = self._line(deadline)
                if raw is None:
                    raise self.ended("the vnxcam session ended")
                answer = self._decode(raw)
                found = answer.get("id")
                if found == request_id and type(found) is int:
                    return answer
                if found is None and answer.get("exit") == 2:  # a line refused before its id was read
                    return answer
                # Else the answer to a request that an interruption left: skipped.
        except TimeoutError:
            said = self.stop(request_id)
            raise SessionTimeout(
                f"no answer within {timeout:g} s; the command was stopped" + (f": {said}" if said else ""),
                self.status, self.stderr_tail,
            ) from None
        except KeyboardInterrupt:
            said = self.stop(request_id)
            raise KeyboardInterrupt(said or "the vnxcam session was stopped") from None

    def ended(self, what: str) -> SessionError:
        """The session's end, with what it said last on standard error."""
        self.finish()
        last = next((line for line in reversed(self.stderr_tail.splitlines()) if line.strip()), "")
        return SessionError(f"{what} (exit status {self.status})" + (f": {last}" if last else ""),
                            self.status, self.stderr_tail)

    def _decode(self, raw: bytes) -> dict[str, Any]:
        try:
            text = raw.decode()
            answer, end = _decoder.raw_decode(text)
            if text[end:].strip():
                answer = None
        except ValueError:  # not JSON, or not UTF-8
            answer = None
        if not isinstance(answer, dict):
            self.finish()
            raise SessionError(f"{self.words[0]} printed what is no answer of vnxcam serve: {raw[:80]!r}",
                               self.status, self.stderr_tail)
        return answer

    # The pipes.

    def _send(self, line: bytes) -> None:
        try:
            while line:
                line = line[os.write(self._input, line):]
        except OSError:  # the program is gone; its output tells the rest
            pass

    def _line(self, deadline: float | None) -> bytes | None:
        """The next line of the output, without its end; None at its end.
        TimeoutError once deadline (of time.monotonic) has passed."""
        while True:
            end = self._pending.find(b"\n")
            if end >= 0:
                line = self._pending[:end]
                self._pending = self._pending[end + 1 :]
                return line
            chunk = self._read(deadline)
            if not chunk:
                line, self._pending = self._pending, b""
                return line or None
            self._pending += chunk

    def _read(self, deadline: float | None) -> bytes:
        if self._chunks is not None:
            return self._take_chunk(deadline)
        if self._look is not None:
            self._look()
        if deadline is not None:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self._output], [], [], left)[0]:
                raise TimeoutError
        try:
            return os.read(self._output, _CHUNK)
        except OSError:
            return b""

    def _take_chunk(self, deadline: float | None) -> bytes:
        assert self._chunks is not None
        while True:  # in steps, so that Ctrl+C is seen
            left = 0.1 if deadline is None else min(0.1, deadline - time.monotonic())
            if left <= 0:
                raise TimeoutError
            try:
                return self._chunks.get(timeout=left)
            except queue.Empty:
                continue

    def _read_all(self) -> None:
        assert self._chunks is not None
        while True:
            try:
                chunk = os.read(self._output, _CHUNK)
            except OSError:
                chunk = b""
            self._chunks.put(chunk)
            if not chunk:
                return

    # The end.

    def stop(self, request_id: int) -> str:
        """Stops the command in hand as Ctrl+C would: SIGINT, or for a
        Windows program (which Wine gives no console events) a stop request
        it reads while the command runs. Waits for the command's answer and
        the session's end; gives what the answer says."""
        said = ""
        if not self.verified:  # no vnxcam: nothing to finish
            self.finish()
            return said
        try:
            if self.windows:
                self._send(json.dumps({"id": self._next_id, "args": ["stop"]}).encode() + b"\n")
            elif self._process.poll() is None:
                self._process.send_signal(signal.SIGINT)
            # Nothing more is sent: the end of input ends a read that waits.
            self._close(self._process.stdin)
            deadline = time.monotonic() + STOP_SECONDS
            while (raw := self._line(deadline)) is not None:
                try:
                    answer = json.loads(raw)
                except ValueError:
                    continue
                if isinstance(answer, dict) and answer.get("id") == request_id:
                    said = str(answer.get("error") or "it had ended before")
        except TimeoutError:
            pass
        finally:
            self.finish()
        return said

    def finish(self) -> None:
        """Ends the session: closes its input, waits CLOSE_SECONDS for its
        end, then stops what still runs (waiting STOP_SECONDS) and kills it
        only after that; keeps the tail of standard error, removes the
        temporary files. A program that did not answer as vnxcam is given
        2 s and then killed: it holds no module."""
        if self.closed:
            return
        wait = CLOSE_SECONDS if self.verified else 2.0
        process = self._process
        try:
            self._close(process.stdin)
            try:
                process.wait(wait)
            except subprocess.TimeoutExpired:
                # Only a vnxcam may be finishing a block.
                if self.verified and sys.platform != "win32":
                    process.send_signal(signal.SIGINT)
                try:
                    process.wait(STOP_SECONDS if self.verified else 0)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        finally:
            self._close(process.stdout)
            self.status = process.returncode
            self._stderr.seek(0)
            self.stderr_tail = self._stderr.read()[-STDERR_TAIL:].decode("utf-8", "replace")
            self._stderr.close()
            if self._temporary is not None:
                shutil.rmtree(self._temporary, ignore_errors=True)
                self._temporary = None

    @staticmethod
    def _close(stream: Any) -> None:
        try:
            if stream is not None:
                stream.close()
        except OSError:
            pass

    # Paths.

    def new_file(self, name: str) -> Path:
        """A new file's path in the session's own temporary folder."""
        if self._temporary is None:
            self._temporary = os.path.abspath(tempfile.mkdtemp(prefix="vnxcam-"))
        return Path(self._temporary) / f"{self._next_id}-{name}"

    def program_path(self, path: str | os.PathLike[str]) -> str:
        """path, taken against Python's working folder now, as the program
        sees it (Z:\\... for a Windows program under Wine)."""
        whole = os.path.abspath(os.fspath(path))
        if self.windows and sys.platform != "win32":
            return "Z:" + whole.replace("/", "\\")
        return whole

    def local_path(self, path: str) -> str:
        """A path the program gave, as Python sees it."""
        if self.windows and sys.platform != "win32" and path[:3].upper() == "Z:\\":
            return path[2:].replace("\\", "/")
        return os.path.join(self.folder, path)
