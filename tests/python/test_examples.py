"""The production test in docs/, run by pytest with the camera fixture (the
guide's own examples run from the pages, tests/docs)."""

from __future__ import annotations

import os
import subprocess
import sys
from pathlib import Path

from vnxcam import Camera

TREE = Path(__file__).resolve().parents[2]


def test_production_test_in_docs(program, seen, tmp_path) -> None:
    firmware = tmp_path / "firmware.bin"
    firmware.write_bytes(os.urandom(3000))
    env = {"VNXSIM_FLASH": seen(tmp_path / "flash.img")}
    with Camera(program=program, env=env) as cam:
        cam.flash.write_image(firmware.read_bytes(), backup=tmp_path / "before.bin")
    words = [option for word in program for option in ("--vnxcam-program", word)]
    run = subprocess.run(
        [sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", "-p", "vnxcam.pytest_plugin",
         str(TREE / "docs" / "production_test.py"), *words],
        env=dict(os.environ, **env, FIRMWARE=str(firmware), PYTEST_DISABLE_PLUGIN_AUTOLOAD="1",
                 PYTHONPATH=str(TREE / "python")),
        capture_output=True, text=True, cwd=tmp_path, timeout=600)
    assert run.returncode == 0 and "3 passed" in run.stdout, run.stdout + run.stderr
