"""pytest: the camera fixture, one vnxcam serve session per test.

    --vnxcam-program WORD   the program; given again for each further word
                            (--vnxcam-program wine --vnxcam-program vnxcam.exe);
                            default $VNXCAM, then vnxcam on PATH
    --vnxcam-device N       the device the session selects first
"""

from __future__ import annotations

from typing import Iterator

import pytest

from .camera import Camera


def pytest_addoption(parser: pytest.Parser) -> None:
    group = parser.getgroup("vnxcam", "the camera through vnxcam serve")
    group.addoption(
        "--vnxcam-program",
        action="append",
        metavar="WORD",
        help="vnxcam, or the words that start it, one option each (default $VNXCAM, then vnxcam on PATH)",
    )
    group.addoption("--vnxcam-device", type=int, metavar="N", help="the device to select first")


@pytest.fixture
def camera(request: pytest.FixtureRequest) -> Iterator[Camera]:
    program = request.config.getoption("--vnxcam-program")
    device = request.config.getoption("--vnxcam-device")
    with Camera(program=program, device=device) as cam:
        yield cam
