"""pytest: the camera fixture, a vnxcam serve session for the tests.

    --vnxcam-program WORD   the program; given again for each further word
                            (--vnxcam-program wine64 --vnxcam-program vnxcam.exe);
                            default $VNXCAM, then vnxcam on PATH
    --vnxcam-device N       the device the session selects first
    --vnxcam-scope SCOPE    one session per function (the default), module
                            or session
    --vnxcam-env NAME=VALUE an environment variable for the program (the
                            simulator's settings), given once for each
"""

from __future__ import annotations

from typing import Iterator

import pytest

from .camera import Camera

SCOPES = ("function", "module", "session")


def pytest_addoption(parser: pytest.Parser) -> None:
    group = parser.getgroup("vnxcam", "the camera through vnxcam serve")
    group.addoption(
        "--vnxcam-program",
        action="append",
        metavar="WORD",
        help="vnxcam, or the words that start it, one option each (default $VNXCAM, then vnxcam on PATH)",
    )
    group.addoption("--vnxcam-device", type=int, metavar="N", help="the device to select first")
    group.addoption(
        "--vnxcam-scope",
        choices=SCOPES,
        default="function",
        help="one camera session per function (default), module or session",
    )
    group.addoption(
        "--vnxcam-env",
        action="append",
        default=[],
        metavar="NAME=VALUE",
        help="an environment variable for the program, such as VNXSIM_DEVICES=4; once for each",
    )


def _environment(config: pytest.Config) -> dict[str, str]:
    environment: dict[str, str] = {}
    for setting in config.getoption("--vnxcam-env"):
        name, equals, value = str(setting).partition("=")
        if not equals or not name:
            raise pytest.UsageError(f"--vnxcam-env takes NAME=VALUE, not {setting!r}")
        environment[name] = value
    return environment


def _scope(fixture_name: str, config: pytest.Config) -> str:
    return str(config.getoption("--vnxcam-scope"))


@pytest.fixture(scope=_scope)  # type: ignore[arg-type]
def camera(request: pytest.FixtureRequest) -> Iterator[Camera]:
    """The camera: a vnxcam serve session of the program and device that
    the options name, closed (and checked) after the tests of its scope."""
    config = request.config
    program = config.getoption("--vnxcam-program")
    device = config.getoption("--vnxcam-device")
    with Camera(program=program, device=device, env=_environment(config)) as cam:
        yield cam
