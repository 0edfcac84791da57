"""A production test of one camera module, run with pytest:

    FIRMWARE=firmware.bin pytest docs/production_test.py --vnxcam-program vnxcam.exe

It checks the module's identity registers, loads the sensor's start-up table
and checks that it holds, and verifies the firmware in the flash against the
release file, CRC-32 and all. The camera fixture is vnxcam's pytest plugin.
"""

import os
import zlib
from pathlib import Path

import pytest

from vnxcam import Camera

SENSOR_TABLE = Path(__file__).with_name("sensor_table.txt")


@pytest.fixture
def firmware() -> bytes:
    """The release file that $FIRMWARE names."""
    return Path(os.environ["FIRMWARE"]).read_bytes()


def test_identity(camera: Camera) -> None:
    info = camera.info()
    assert (info.vid, info.pid) == (0x1209, 0x0001)
    camera.asic.read(0x00, 2, expect=b"VX")  # the controller's id
    camera.sensor.read(0x300A, 2, expect=b"\x56\x40")  # the sensor's chip id


def test_sensor_table(camera: Camera) -> None:
    camera.sensor.write_table(SENSOR_TABLE)
    camera.sensor.read(0x3100, 2, expect=b"\x7e\x01")
    camera.sensor.read(0x3200, 4, expect=b"\x0a\x0b\x0c\x0d")


def test_firmware_crc(camera: Camera, firmware: bytes) -> None:
    answer = camera.flash.verify(firmware)
    assert answer["crc32"] == zlib.crc32(firmware)
    assert zlib.crc32(camera.flash.read_image(length=len(firmware))) == zlib.crc32(firmware)
