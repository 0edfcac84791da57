"""The camera controller from Python: one Camera is one vnxcam serve session.

    from vnxcam import Camera
    with Camera(device=0) as cam:
        print(cam.info())
"""

from .camera import Camera, Flash, I2C, Registers
from .errors import (
    ExpectationError,
    LibraryError,
    Mismatch,
    SessionError,
    SessionTimeout,
    UsageError,
    VnxcamError,
)
from .results import FlashErase, FlashPlan, FlashRead, FlashRegion, FlashVerify, FlashWrite, Info, Version

__version__ = "1.0.1"

__all__ = [
    "Camera",
    "ExpectationError",
    "Flash",
    "FlashErase",
    "FlashPlan",
    "FlashRead",
    "FlashRegion",
    "FlashVerify",
    "FlashWrite",
    "I2C",
    "Info",
    "LibraryError",
    "Mismatch",
    "Registers",
    "SessionError",
    "SessionTimeout",
    "UsageError",
    "Version",
    "VnxcamError",
    "__version__",
]
