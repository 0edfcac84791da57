"""The examples people copy: the Python guide's example, and the production
test in docs/ run by pytest with the camera fixture."""

from __future__ import annotations

import contextlib
import io
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

from vnxcam import Camera

TREE = Path(__file__).resolve().parents[2]


def guide_example() -> str:
    """The first Python block of the Python guide's section on the package."""
    text = (TREE / "docs" / "user" / "python.md").read_text()
    section = text[text.index("## The Python package") :]
    return re.search(r"```python\n(.*?)```", section, re.S).group(1)


def test_guide_example(program, tmp_path, monkeypatch) -> None:
    if len(program) != 1:
        pytest.skip("the example takes vnxcam from $VNXCAM, one program")
    monkeypatch.chdir(tmp_path)
    monkeypatch.setenv("VNXCAM", program[0])
    shutil.copy(TREE / "docs" / "sensor_table.txt", "sensor.txt")
    code = guide_example()
    printed = io.StringIO()
    with contextlib.redirect_stdout(printed):
        exec(compile(code, "python.md", "exec"), {})
    # Each print's comment says what it prints.
    said = [line.split("# ", 1)[1] for line in code.splitlines() if "print(" in line]
    assert printed.getvalue().splitlines() == said
    assert Path("before.bin").stat().st_size == 65536


def test_production_test_in_docs(program, seen, tmp_path) -> None:
    firmware = tmp_path / "firmware.bin"
    firmware.write_bytes(os.urandom(3000))
    env = {"VNXSIM_FLASH": seen(tmp_path / "flash.img")}
    with Camera(program=program, env=env) as cam:
        cam.flash.write_image(firmware.read_bytes())
    words = [option for word in program for option in ("--vnxcam-program", word)]
    run = subprocess.run(
        [sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", "-p", "vnxcam.pytest_plugin",
         str(TREE / "docs" / "production_test.py"), *words],
        env=dict(os.environ, **env, FIRMWARE=str(firmware), PYTEST_DISABLE_PLUGIN_AUTOLOAD="1",
                 PYTHONPATH=str(TREE / "python")),
        capture_output=True, text=True, cwd=tmp_path, timeout=600)
    assert run.returncode == 0 and "3 passed" in run.stdout, run.stdout + run.stderr
