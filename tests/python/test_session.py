"""The session around the commands: Ctrl+C and timeouts in the middle of a
command, threads, refused requests, programs that are no vnxcam, paths,
pickling, the finaliser, the types the methods take, and the package's own
checks (mypy, docstrings, the pytest plugin's options)."""

from __future__ import annotations

import gc
import os
import pickle
import pydoc
import signal
import subprocess
import sys
import threading
import time
from pathlib import Path

import pytest

import vnxcam
from conftest import calls, under_wine
from vnxcam import (
    Camera,
    ExpectationError,
    LibraryError,
    Mismatch,
    SessionError,
    SessionTimeout,
    UsageError,
    VnxcamError,
)
from vnxcam._program import split_command, split_windows

TREE = Path(__file__).resolve().parents[2]


def interrupt_python_when(condition, seconds: float = 60.0) -> threading.Thread:
    """SIGINT to Python alone (the server is in a session of its own), as an
    IDE's stop button sends it, once condition() holds."""
    main = threading.main_thread().ident
    assert main is not None

    def watch() -> None:
        end = time.monotonic() + seconds
        while not condition() and time.monotonic() < end:
            time.sleep(0.005)
        signal.pthread_kill(main, signal.SIGINT)

    thread = threading.Thread(target=watch, daemon=True)
    thread.start()
    return thread


def test_ctrl_c_in_the_middle_of_a_flash_write(program, trace, tmp_path) -> None:
    trace_file, env = trace

    def writing() -> bool:
        return trace_file.exists() and trace_file.read_text().count("VNX_WriteFlash") >= 20

    cam = Camera(program=program, env=dict(env, VNXSIM_LATENCY_US="2000"))
    watcher = interrupt_python_when(writing)
    with pytest.raises(KeyboardInterrupt) as raised:
        cam.flash.write_image(os.urandom(65536), block=64, backup=tmp_path / "before.bin")
    watcher.join()
    message = str(raised.value)
    assert message.startswith("interrupted") and "the module is partly written" in message, message
    assert f"{cam.program_path(tmp_path / 'before.bin')} --yes restores it" in message
    made = calls(trace_file)
    last_write = max(i for i, call in enumerate(made) if call.startswith("VNX_WriteFlash"))
    assert 20 <= sum(call.startswith("VNX_WriteFlash") for call in made) < 1024
    assert made[last_write + 1 :] == ["VNX_SetWriteProtect(0x1) = 1", "VNX_UnInitialize() = 1"]
    assert cam.closed and cam.close(check=False) == 130
    with pytest.raises(SessionError, match="closed"):
        cam.info()


def test_threads_share_a_camera(program) -> None:
    failures: list[BaseException] = []
    with Camera(program=program) as cam:

        def work(register: int) -> None:
            try:
                for value in range(100):
                    cam.asic.write(register, bytes([value]))
                    assert cam.asic.read(register) == bytes([value])
            except BaseException as error:  # noqa: BLE001 - reported below
                failures.append(error)

        threads = [threading.Thread(target=work, args=(0x40 + i,)) for i in range(4)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        assert failures == []
        assert cam.asic.read(0x40, 4) == bytes([99] * 4)


def test_a_timeout_stops_the_command(program, trace) -> None:
    trace_file, env = trace
    cam = Camera(program=program, env=env, timeout=30)
    started = time.monotonic()
    with pytest.raises(SessionTimeout) as raised:
        cam.delay(60000, timeout=0.5)
    assert time.monotonic() - started < 20
    assert str(raised.value).startswith("no answer within 0.5 s; the command was stopped: interrupted")
    assert isinstance(raised.value, SessionError) and raised.value.status == 130
    assert cam.closed and calls(trace_file)[-1] == "VNX_UnInitialize() = 1"


def test_a_refused_request_and_the_next_call(program) -> None:
    with Camera(program=program) as cam:
        for refused, message in [
            (lambda: cam.asic.write(0, bytes(400000)), "the request line is longer than 1 MiB"),
            (lambda: cam.request(["asic", "read", "\ud800"]), "the request is not JSON"),
            (lambda: cam.request(["flash", "read", "-"]), "flash read: FILE - (standard output) holds the answers"),
        ]:
            with pytest.raises(UsageError) as raised:
                refused()
            assert str(raised.value).startswith(message) and len(str(raised.value)) <= 500
            assert cam.asic.read(0, 2) == b"VX", "the session goes on"


PYTHON = sys.executable


@pytest.mark.parametrize(
    "script, says",
    [
        ("print('hello')", "printed what is no answer of vnxcam serve: b'hello'"),
        ("import sys; sys.stdout.buffer.write(b'\\xff\\xfe\\n'); sys.stdout.flush(); input()",
         "printed what is no answer of vnxcam serve: b'\\xff\\xfe'"),
        ("print('[1, 2]'); input()", "printed what is no answer of vnxcam serve: b'[1, 2]'"),
        ("import sys; sys.stdout.write(sys.stdin.readline()); sys.stdout.flush(); input()",
         "is no vnxcam that serves the version request: it answered"),
        ("print('{\"id\": 1, \"ok\": false, \"exit\": 2, \"error\": \"x\"}'); input()",
         "is no vnxcam that serves the version request: it answered x"),
        ("pass", "is no vnxcam that serves: the vnxcam session ended (exit status 0)"),
        ("import os, time; os.close(1); time.sleep(30)", "the vnxcam session ended (exit status -9)"),
    ],
)
def test_a_program_that_is_no_vnxcam(script, says) -> None:
    started = time.monotonic()
    with pytest.raises(SessionError) as raised:
        Camera(program=[PYTHON, "-c", script, "--"])
    assert says in str(raised.value)
    assert time.monotonic() - started < 10


# A stand-in that answers as vnxcam does, but first an answer to an older
# request, and to the last request an answer whose id it could not read.
STALE_ANSWERS = """
import json, sys
for line in sys.stdin:
    request = json.loads(line)
    if request["args"] == ["version"]:
        print(json.dumps({"id": request["id"], "ok": True, "program": "vnxcam", "version": "9", "platform": "posix",
                          "exit": 0}), flush=True)
    elif request["args"] == ["info"]:
        print(json.dumps({"id": None, "ok": False, "exit": 2, "error": "refused"}), flush=True)
    else:
        print(json.dumps({"id": request["id"] - 1, "ok": True, "bytes": [1], "exit": 0}))
        print(json.dumps({"id": request["id"], "ok": True, "bytes": [7], "exit": 0}), flush=True)
"""


def test_answers_are_matched_by_id() -> None:
    with Camera(program=[PYTHON, "-c", STALE_ANSWERS]) as cam:
        assert cam.asic.read(0) == b"\x07" and cam.asic.read(1) == b"\x07"
        with pytest.raises(UsageError, match="refused"):
            cam.info()
        assert cam.asic.read(2) == b"\x07"


def test_a_silent_program_times_out() -> None:
    with pytest.raises(SessionTimeout):
        Camera(program=[PYTHON, "-c", "import time; time.sleep(30)", "--"], timeout=0.5)


def test_paths_follow_pythons_working_folder(program, tmp_path, monkeypatch) -> None:
    first, second = tmp_path / "first", tmp_path / "second"
    first.mkdir()
    second.mkdir()
    monkeypatch.chdir(first)
    with Camera(program=program) as cam:
        monkeypatch.chdir(second)
        Path("table.txt").write_text("0040: 11 22\n")
        cam.asic.write_table("table.txt")
        assert cam.asic.read(0x40, 2) == b"\x11\x22"
        cam.flash.write_image(b"abc", at=0x10, backup="b.bin")
        assert cam.flash.read_image(at=0x10, length=3) == b"abc"
        assert cam.flash.verify(b"abc", at=0x10)["differing_bytes"] == 0
        assert cam.flash.read("copy.bin", at=0x10, length=3)["length"] == 3
        assert Path("copy.bin").read_bytes() == b"abc" and Path("b.bin").exists()
    assert os.listdir(first) == []


def test_every_exception_pickles() -> None:
    answer = {"id": 3, "device": 1, "ok": False, "exit": 1, "error": "e", "address": 4, "bytes": [1, 2],
              "mismatches": [{"address": 5, "read": 2, "expected": 3}]}
    for error in [
        VnxcamError("v", answer),
        UsageError("u", answer),
        LibraryError("l", answer),
        ExpectationError("x", answer),
        ExpectationError("w", {"mismatches": [{"address": 5, "written": 3, "read": 2}]}),
        SessionError("s", 143, "the tail", answer),
        SessionTimeout("t", None, ""),
    ]:
        copy = pickle.loads(pickle.dumps(error))
        assert type(copy) is type(error) and str(copy) == str(error)
        assert copy.__dict__ == error.__dict__
    assert ExpectationError("x", answer).mismatches == [Mismatch(5, 2, 3)]
    assert VnxcamError("m" * 10000).args[0].endswith("...") and len(str(VnxcamError("m" * 10000))) == 500


def test_a_forgotten_camera_is_closed(program, trace) -> None:
    trace_file, env = trace
    code = (
        "import gc, os, sys\n"
        "from vnxcam import Camera\n"
        f"cam = Camera(program={program!r}, env={env!r})\n"
        "cam.flash.read_image(length=4)\n"
        "cam.flash.write_image(b'x', backup=os.devnull + '.no') if False else None\n"
        "folder = cam._server._temporary\n"
        "process = cam._server._process\n"
        "del cam\n"
        "gc.collect()\n"
        "print(os.path.exists(folder), process.returncode)\n"
    )
    run = subprocess.run([PYTHON, "-X", "dev", "-W", "error::ResourceWarning", "-c", code],
                         capture_output=True, text=True, timeout=120,
                         env=dict(os.environ, PYTHONPATH=str(TREE / "python")))
    assert run.returncode == 0, run.stderr
    assert run.stdout.split() == ["False", "0"] and "Warning" not in run.stderr, run.stderr
    assert calls(trace_file)[-1] == "VNX_UnInitialize() = 1"


def test_the_camera_tells_its_state(program) -> None:
    cam = Camera(program=program)
    assert repr(cam) == f"<vnxcam.Camera program={' '.join(program)!r} device=default open>"
    assert not cam.closed and cam.version.program == "vnxcam"
    assert cam.version.platform == ("windows" if under_wine(program) else "posix")
    assert cam.close() == 0 and cam.closed and repr(cam).endswith("closed>")
    assert cam.close() == 0, "closing twice is fine"
    pyproject = (TREE / "python" / "pyproject.toml").read_text()
    assert f'version = "{vnxcam.__version__}"' in pyproject


def test_wrong_types_name_the_argument(program, monkeypatch) -> None:
    with Camera(program=program) as cam:
        rows = [
            (lambda: cam.asic.read("20"), "address takes an int, not str"),
            (lambda: cam.asic.read(32.0), "address takes an int, not float"),
            (lambda: cam.asic.read(True), "address takes an int, not bool"),
            (lambda: cam.asic.read(0, True), "count takes an int, not bool"),
            (lambda: cam.asic.write(0x20, 5), "data takes bytes, not int"),
            (lambda: cam.asic.write(0x20, b"\x01", mask=[1]), "mask takes bytes, not list"),
            (lambda: cam.asic.write(0x20, b"\x01", verify=1), "verify takes a bool, not int"),
            (lambda: cam.i2c.write(0, b"\x01", page="16"), "page takes an int, not str"),
            (lambda: cam.flash.write_image("abc"), "image takes bytes, not str"),
            (lambda: cam.flash.write_image(b"abc", bogus=1), "unexpected keyword argument 'bogus'"),
            (lambda: cam.flash.read(3), "file takes a str or an os.PathLike of str, not int"),
            (lambda: cam.info(timeout=True), "timeout takes a number of seconds or None, not bool"),
            (lambda: cam.request("info"), "args takes a list of str, not str"),
            (lambda: Camera(program=program, device="1"), "device takes an int, not str"),
            (lambda: Camera(program=5), "program takes a path or a non-empty list of words, not int"),
        ]
        for call, message in rows:
            with pytest.raises(TypeError) as raised:
                call()
            assert message in str(raised.value)
        assert cam.asic.read(0, 2) == b"VX"


@pytest.mark.parametrize(
    "line, words",
    [
        ('"a b c" d e', ["a b c", "d", "e"]),
        ('"ab\\"c" "\\\\" d', ['ab"c', "\\", "d"]),
        ('a\\\\\\b d"e f"g h', ["a\\\\\\b", "de fg", "h"]),
        ('a\\\\\\"b c d', ['a\\"b', "c", "d"]),
        ('a\\\\\\\\"b c" d e', ["a\\\\b c", "d", "e"]),
        ('C:\\Tools\\vnxcam.exe  "C:\\Program Files\\x"', ["C:\\Tools\\vnxcam.exe", "C:\\Program Files\\x"]),
        ('"say ""hi"""', ['say "hi"']),
    ],
)
def test_windows_command_line_words(line, words) -> None:
    assert split_windows(line) == words


def test_vnxcam_of_several_words(program, monkeypatch) -> None:
    assert split_command("wine64 '/opt/my tools/vnxcam.exe'") == ["wine64", "/opt/my tools/vnxcam.exe"]
    monkeypatch.setenv("VNXCAM", " ".join(["env", "VNXSIM_DEVICES=3", *map(repr, program)]))
    with Camera(device=2) as cam:
        assert cam.program[:2] == ("env", "VNXSIM_DEVICES=3")


def test_the_package_passes_mypy_strict() -> None:
    run = subprocess.run([PYTHON, "-m", "mypy", "--strict", "--no-incremental", "--cache-dir", os.devnull,
                          str(TREE / "python" / "vnxcam")], capture_output=True, text=True, timeout=600)
    assert run.returncode == 0, run.stdout + run.stderr


def test_every_public_name_has_its_docstring() -> None:
    missing = []
    for name in vnxcam.__all__:
        thing = getattr(vnxcam, name)
        if not isinstance(thing, type):
            continue
        if not (thing.__doc__ or "").strip():
            missing.append(name)
        for member, value in vars(thing).items():
            if member.startswith("_") or not callable(getattr(value, "fget", value)):
                continue
            if not (getattr(value, "__doc__", "") or "").strip():
                missing.append(f"{name}.{member}")
    assert missing == []
    shown = pydoc.render_doc(Camera, renderer=pydoc.plaintext)
    for space in ["asic", "sensor", "i2c", "flash"]:
        assert f"{space}\n" in shown and "registers" in shown


def test_the_plugins_scope_and_environment(program, tmp_path) -> None:
    (tmp_path / "test_bench.py").write_text(
        "seen = []\n"
        "def test_one(camera):\n"
        "    camera.device(2)\n"
        "    camera.asic.write(0x40, b'\\x5a')\n"
        "    seen.append(id(camera))\n"
        "def test_two(camera):\n"
        "    assert camera.asic.read(0x40) == b'\\x5a', 'the same session'\n"
        "    assert seen == [id(camera)]\n"
    )
    words = [option for word in program for option in ("--vnxcam-program", word)]
    run = subprocess.run(
        [PYTHON, "-m", "pytest", "-q", "-p", "no:cacheprovider", "-p", "vnxcam.pytest_plugin", str(tmp_path),
         "--vnxcam-scope", "module", "--vnxcam-env", "VNXSIM_DEVICES=3", *words],
        capture_output=True, text=True, cwd=tmp_path, timeout=600,
        env=dict(os.environ, PYTEST_DISABLE_PLUGIN_AUTOLOAD="1", PYTHONPATH=str(TREE / "python")))
    assert run.returncode == 0 and "2 passed" in run.stdout, run.stdout + run.stderr
