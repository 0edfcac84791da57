"""The vnxcam that the tests drive: --vnxcam-program (the plugin's option),
else $VNXCAM; under Wine the simulator's files are named as Windows sees them."""

from __future__ import annotations

import os
import subprocess
from pathlib import Path

import pytest

pytest_plugins = ["vnxcam.pytest_plugin"]

TREE = Path(__file__).resolve().parents[2]


@pytest.fixture
def program(request: pytest.FixtureRequest) -> list[str]:
    words = request.config.getoption("--vnxcam-program")
    if words:
        return list(words)
    if "VNXCAM" not in os.environ:
        pytest.skip("no vnxcam: give --vnxcam-program or set VNXCAM")
    return [os.environ["VNXCAM"]]


def under_wine(program: list[str]) -> bool:
    return any(Path(word).name in ("wine", "wine64") for word in program)


@pytest.fixture
def seen(program: list[str]):
    """A path as the program sees it: Z:\\... under Wine."""
    wine = under_wine(program)

    def convert(path: Path) -> str:
        return "Z:" + str(path).replace("/", "\\") if wine else str(path)

    return convert


@pytest.fixture(scope="session")
def simulator_variables() -> list[str]:
    """The variables the simulator reads, from their one list."""
    return subprocess.run([TREE / "tools/simulator-variables"], check=True, capture_output=True,
                          text=True).stdout.split()


@pytest.fixture(autouse=True)
def own_simulator_settings(request: pytest.FixtureRequest, tmp_path: Path, monkeypatch: pytest.MonkeyPatch,
                           simulator_variables: list[str]) -> None:
    """Each test's simulator settings are its own, never the user's: none
    set but its simulated modules in a state folder of its own, and a default
    state folder that cannot be made."""
    for name in simulator_variables:
        monkeypatch.delenv(name, raising=False)
    monkeypatch.setenv("XDG_STATE_HOME", "/proc/no-state-here-every-test-names-its-own-VNXSIM_STATE")
    words = request.config.getoption("--vnxcam-program") or [os.environ.get("VNXCAM", "")]
    under_wine = any(Path(word).name in ("wine", "wine64") for word in words)
    folder = tmp_path / "state"
    monkeypatch.setenv("VNXSIM_STATE", "Z:" + str(folder).replace("/", "\\") if under_wine else str(folder))


@pytest.fixture
def trace(tmp_path: Path, seen) -> tuple[Path, dict[str, str]]:
    """The simulator's call trace: its file, and the environment that asks for it."""
    path = tmp_path / "trace.txt"
    return path, {"VNXSIM_TRACE": seen(path)}


def calls(path: Path) -> list[str]:
    return [line for line in path.read_text().splitlines() if not line.startswith("#")]
