"""The camera controller from Python: one Camera is one vnxcam serve session.

    from vnxcam import Camera
    with Camera(device=0) as cam:
        print(cam.info())
"""

from .camera import Camera, Flash, I2C, Info, Registers
from .errors import ExpectationError, LibraryError, SessionError, UsageError, VnxcamError

__all__ = [
    "Camera",
    "ExpectationError",
    "Flash",
    "I2C",
    "Info",
    "LibraryError",
    "Registers",
    "SessionError",
    "UsageError",
    "VnxcamError",
]
