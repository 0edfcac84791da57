"""The vnxcam package against vnxcam serve and the simulator: each method
with the calls it makes, each exception, several devices, a killed server."""

from __future__ import annotations

import os
import signal
import zlib
from pathlib import Path

import pytest

from conftest import calls
from vnxcam import Camera, ExpectationError, Info, LibraryError, SessionError, UsageError

ERASED = b"\xff"


def test_every_method_in_one_session(program, trace, tmp_path, monkeypatch) -> None:
    monkeypatch.chdir(tmp_path)
    trace_file, env = trace
    Path("asic.txt").write_text("0040: 11 22\n")
    Path("sensor.txt").write_text("3100: 7E 01\n")
    Path("eeprom.txt").write_text("20: 31 32 33\n")
    image = bytes(range(200))
    Path("image.bin").write_bytes(image)
    with Camera(program=program, env=dict(env, VNXSIM_DEVICES="2"), device=1) as cam:
        # method, its arguments, what it gives, and the library calls it makes
        rows = [
            (cam.info, (), Info("SIM100", "01.01", 0x1209, 1, 65536),
             ["VNX_GetICType([53 49 4D 31 30 30 00]) = 1", "VNX_GetBcdDevice(0x101) = 1",
              "VNX_GetPIDVID(0x1209, 0x1) = 1", "VNX_GetFlashSize() = 65536"]),
            (cam.asic.write, (0x20, b"\x5a\xa5"), None,
             ["VNX_WriteASICRegister(0x20, 0x5A) = 1", "VNX_WriteASICRegister(0x21, 0xA5) = 1"]),
            (cam.asic.read, (0x20, 2), b"\x5a\xa5",
             ["VNX_ReadASICRegister(0x20, [5A]) = 1", "VNX_ReadASICRegister(0x21, [A5]) = 1"]),
            (cam.asic.read, (0x20,), b"\x5a", ["VNX_ReadASICRegister(0x20, [5A]) = 1"]),
            (cam.asic.write_table, ("asic.txt",), None,
             ["VNX_WriteASICRegister(0x40, 0x11) = 1", "VNX_WriteASICRegister(0x41, 0x22) = 1"]),
            (cam.sensor.write_table, ("sensor.txt",), None,
             ["VNX_WriteSensorRegister(0x3100, 0x7E, 0x1) = 1", "VNX_WriteSensorRegister(0x3101, 0x1, 0x1) = 1"]),
            (cam.sensor.write, (0x3102, b"\x09"), None, ["VNX_WriteSensorRegister(0x3102, 0x9, 0x1) = 1"]),
            (cam.sensor.read, (0x3100, 3), b"\x7e\x01\x09",
             ["VNX_ReadSensorRegister(0x3100, 0x7E, 0x1) = 1", "VNX_ReadSensorRegister(0x3101, 0x1, 0x1) = 1",
              "VNX_ReadSensorRegister(0x3102, 0x9, 0x1) = 1"]),
            (cam.i2c.config, (0xA0, 1), None, ["VNX_ProcConfigureI2C(0xA0, 0x1) = 1"]),
            (cam.i2c.write, (0x10, b"\x01\x02"), None, ["VNX_ProcWriteToI2C(0x10, 0x2, [01 02]) = 1"]),
            (cam.i2c.write_table, ("eeprom.txt",), None, ["VNX_ProcWriteToI2C(0x20, 0x3, [31 32 33]) = 1"]),
            (cam.i2c.read, (0x10, 2), b"\x01\x02", ["VNX_ProcReadFromI2C(0x10, 0x2, [01 02]) = 1"]),
            # A transfer's own slave, and the configuration before it again.
            (lambda: cam.i2c.read(0x20, 3, slave=0xA0, param=2), (), b"123",
             ["VNX_ProcConfigureI2C(0xA0, 0x2) = 1", "VNX_ProcReadFromI2C(0x20, 0x3, [31 32 33]) = 1",
              "VNX_ProcConfigureI2C(0xA0, 0x1) = 1"]),
            (lambda: cam.i2c.write(0x30, b"\x07", slave=0x6C, param=0), (), None,
             ["VNX_ProcConfigureI2C(0x6C, 0x0) = 1", "VNX_ProcWriteToI2C(0x30, 0x1, [07]) = 1",
              "VNX_ProcConfigureI2C(0xA0, 0x1) = 1"]),
            (cam.i2c.read, (0x30, 1), b"\xff", ["VNX_ProcReadFromI2C(0x30, 0x1, [FF]) = 1"]),  # the EEPROM again
            (lambda: cam.i2c.write(0x0E, b"\x01\x02\x03", page=16, write_time=0, verify=True), (), None,
             ["VNX_ProcWriteToI2C(0xE, 0x2, [01 02]) = 1", "VNX_ProcWriteToI2C(0x10, 0x1, [03]) = 1",
              "VNX_ProcReadFromI2C(0xE, 0x2, [01 02]) = 1", "VNX_ProcReadFromI2C(0x10, 0x1, [03]) = 1"]),
            (lambda: cam.asic.write(0x20, b"\xff", mask=b"\x0f", verify=True), (), None,
             ["VNX_ReadASICRegister(0x20, [5A]) = 1", "VNX_WriteASICRegister(0x20, 0x5F) = 1",
              "VNX_ReadASICRegister(0x20, [5F]) = 1"]),
            (cam.i2c.scan, (), [0x6C, 0xA0], None),
            (cam.delay, (1,), None, []),
            (cam.flash.size, (), 65536, ["VNX_GetFlashSize() = 65536"]),
            (cam.flash.protect, (False,), None, ["VNX_SetWriteProtect(0x0) = 1"]),
            (cam.flash.poke, (0x10, b"\x12"), None, ["VNX_WriteFlash(0x10, 0x1, [12]) = 1"]),
            (cam.flash.dump, (0x10, 2), b"\x12\xff", ["VNX_ReadFlash(0x10, 0x2, [12 FF]) = 2"]),
            (cam.flash.protect, (), None, ["VNX_SetWriteProtect(0x1) = 1"]),
            (cam.device, (0,), None, ["VNX_SetDeviceIdx(0x0) = 1"]),
            (cam.asic.read, (0x20,), b"\x00", ["VNX_ReadASICRegister(0x20, [00]) = 1"]),
            (cam.device, (1,), None, ["VNX_SetDeviceIdx(0x1) = 1"]),
            (lambda: {k: v for k, v in cam.request(["asic", "read", "20"]).items() if k != "id"}, (),
             {"device": 1, "ok": True, "address": 0x20, "bytes": [0x5F], "exit": 0, "simulated": True},
             ["VNX_ReadASICRegister(0x20, [5F]) = 1"]),
        ]
        for method, args, gives, made in rows:
            before = len(calls(trace_file))
            assert method(*args) == gives, (method, args)
            if made is not None:
                assert calls(trace_file)[before:] == made, (method, args)

        # The flash's whole images: what they give and what they leave.
        cam.flash.protect()
        written = cam.flash.write_image(image, at=0x1F00, erase="auto", backup="before.bin")
        assert written == {"address": 0x1F00, "length": 200, "crc32": zlib.crc32(image), "erased": False,
                           "backup": str(tmp_path / "before.bin")}
        assert Path("before.bin").read_bytes() == ERASED * 0x10 + b"\x12" + ERASED * (65536 - 0x11)
        assert cam.flash.verify(image, at=0x1F00)["crc32"] == zlib.crc32(image)
        assert cam.flash.verify_file("image.bin", at=0x1F00)["differing_bytes"] == 0
        assert cam.flash.read_image(at=0x1F00, length=200) == image
        whole = cam.flash.read_image()
        poked = ERASED * 0x10 + b"\x12"
        assert whole == poked + ERASED * (0x1F00 - len(poked)) + image + ERASED * (65536 - 0x1F00 - 200)
        assert cam.flash.read("copy.bin", length=16) == {"address": 0, "length": 16, "crc32": zlib.crc32(ERASED * 16)}
        assert cam.flash.read("copy.bin", at=0x1F00, length=4, replace=True)["length"] == 4
        assert Path("copy.bin").read_bytes() == image[:4]
        plan = cam.flash.write("image.bin", dry_run=True)
        assert plan == {"address": 0, "length": 200, "crc32": zlib.crc32(image), "erase": False, "blocks": 4,
                        "calls": 136, "bytes_to_write": 256}
        written = cam.flash.write("image.bin", erase="never", block=16, verify=False, backup="b2.bin")
        assert written["backup"] == str(tmp_path / "b2.bin")
        assert cam.flash.erase(backup="b3.bin") == {"backup": str(tmp_path / "b3.bin")}
        assert cam.flash.read_image(length=4) == ERASED * 4
        assert cam.flash.erase(no_backup=True) == {"backup": None}
        assert cam.flash.size(4096) == 4096 and cam.flash.size() == 4096
        folder = cam._server._temporary
        assert folder is not None and os.path.isdir(folder)
    made = calls(trace_file)
    assert made[0] == "VNX_Initialize() = 1" and made[1] == "VNX_SetDeviceIdx(0x1) = 1"
    assert made[-1] == "VNX_UnInitialize() = 1" and made.count("VNX_Initialize() = 1") == 1
    assert not os.path.exists(folder), "the session's own files are removed"


def test_a_write_by_region_keeps_the_calibration(program, tmp_path, monkeypatch) -> None:
    monkeypatch.chdir(tmp_path)
    Path("layout.txt").write_text("0:FFF boot\n1000:1FFF cal\n2000:FFFF fw\n")
    old, new = os.urandom(65536), os.urandom(65536)
    Path("new.bin").write_bytes(new)
    with Camera(program=program) as cam:
        cam.flash.write_image(old, erase="always", backup="b0.bin")
        read = cam.flash.read(None, layout="layout.txt", include=[("cal", "cal.bin")])
        assert read["regions"] == [{"name": "cal", "address": 0x1000, "length": 0x1000,
                                    "crc32": zlib.crc32(old[0x1000:0x2000])}]
        assert Path("cal.bin").read_bytes() == old[0x1000:0x2000]
        plan = cam.flash.write("new.bin", layout="layout.txt", include=["boot", "fw"], dry_run=True)
        assert [region["name"] for region in plan["regions"]] == ["boot", "fw"] and plan["kept_bytes"] == 0x1000
        written = cam.flash.write("new.bin", layout="layout.txt", include=["fw", "boot"], backup="b1.bin")
        assert written["erased"] and written["backup"] == str(tmp_path / "b1.bin")
        assert cam.flash.read_image() == new[:0x1000] + old[0x1000:0x2000] + new[0x2000:]
        assert cam.flash.verify_file(None, layout="layout.txt", include=[("cal", "cal.bin")])["differing_bytes"] == 0
        assert cam.flash.verify(new, layout="layout.txt", include=["fw"])["regions"][0]["differing_bytes"] == 0
        with pytest.raises(TypeError):
            cam.flash.read(None, layout="layout.txt", include="cal")
        with pytest.raises(ValueError):
            cam.flash.read(None, layout="layout.txt", include=["cal:cal.bin"])
        with pytest.raises(UsageError, match="holds no region 'firmware'"):
            cam.flash.write("new.bin", layout="layout.txt", include=["firmware"])
        # The erase call alone, with the protection as it stands.
        with pytest.raises(LibraryError, match="may be write-protected"):
            cam.flash.erase(raw=True)
        cam.flash.protect(False)
        assert cam.flash.erase(raw=True) == {"backup": None}
        cam.flash.protect()
        assert cam.flash.read_image(length=4) == ERASED * 4


def test_each_exception(program, tmp_path, monkeypatch) -> None:
    monkeypatch.chdir(tmp_path)
    with Camera(program=program) as cam:
        rows = [
            (lambda: cam.asic.read(-1), UsageError, "ADDR: '-1' is not a hexadecimal number", 2),
            (lambda: cam.asic.write(0x20, b""), UsageError, "asic write: needs at least one BYTE after ADDR", 2),
            (lambda: cam.i2c.read(0), UsageError, "i2c read: needs --slave and --param, or an i2c config line before it", 2),
            (lambda: cam.request(["flash", "erase"]), UsageError,
             "Erase the whole flash of the camera? Give --yes to confirm.", 2),
            (lambda: cam.sensor.write_table("missing.txt"), UsageError, f"{cam.program_path(tmp_path / 'missing.txt')}: cannot be read", 2),
            (lambda: cam.asic.write(0, b"\x01"), LibraryError, "asic write: writing register 0000 failed", 1),
            (lambda: cam.i2c.read(0, 1, slave=0x42, param=1), LibraryError, "i2c read: reading I2C register 0000 of slave 42 failed", 1),
            (lambda: cam.device(3), LibraryError, "device: the library refused device 3", 1),
            (lambda: cam.flash.verify(b"\x00", at=0x10), ExpectationError,
             "flash verify: first difference at 0x10, 1 differing byte", 1),
            (lambda: cam.asic.read(0, 2, expect=b"VY"), ExpectationError,
             "asic read: not as expected: 0001: read 58, expected 59", 1),
        ]
        for call, kind, message, status in rows:
            with pytest.raises(kind) as raised:
                call()
            assert str(raised.value).startswith(message)
            assert raised.value.exit == status
            assert raised.value.answer["ok"] is False
        with pytest.raises(ExpectationError) as raised:
            cam.i2c.read(0, 2, slave=0xA0, param=1, expect=b"\xff\x00")
        assert raised.value.mismatches == [(1, 0xFF, 0x00)] and raised.value.read == b"\xff\xff"
        assert cam.info().flash_size == 65536  # the session went on


def test_sessions_across_several_devices(program, tmp_path, monkeypatch) -> None:
    monkeypatch.chdir(tmp_path)  # the backups' folder
    env = {"VNXSIM_DEVICES": "3", "VNXSIM_FLASH": str(tmp_path / "flash.img")}
    for device in range(3):
        with Camera(program=program, env=env, device=device) as cam:
            cam.asic.write(0x40, bytes([device + 1]))
            cam.flash.write_image(bytes([0x10 + device]) * 4, at=0x100)
    with Camera(program=program, env=env) as cam:
        for device in range(3):
            cam.device(device)
            assert cam.asic.read(0x40) == bytes([device + 1]), "each module keeps its registers"
            assert cam.flash.read_image(at=0x100, length=4) == bytes([0x10 + device]) * 4
        with pytest.raises(LibraryError):
            cam.device(3)


def test_a_killed_server(program, trace, tmp_path) -> None:
    trace_file, env = trace
    cam = Camera(program=program, env=dict(env, VNXSIM_LATENCY_US="0"))
    cam.info()
    cam._server._process.kill()
    with pytest.raises(SessionError) as raised:
        cam.info()
    assert raised.value.status == -signal.SIGKILL
    with pytest.raises(SessionError):
        cam.asic.read(0)
    assert cam.close(check=False) == -signal.SIGKILL
    assert calls(trace_file)[-1] != "VNX_UnInitialize() = 1"


def test_a_terminated_server_shuts_the_library_down(program, trace) -> None:
    trace_file, env = trace
    cam = Camera(program=program, env=env)
    cam.flash.protect(False)
    cam._server._process.send_signal(signal.SIGTERM)
    with pytest.raises(SessionError) as raised:
        cam.info()
    assert raised.value.status == 143
    assert "vnxcam: interrupted by SIGTERM" in raised.value.stderr
    assert calls(trace_file)[-1] == "VNX_UnInitialize() = 1"


def test_a_failed_start_and_a_failed_end(program, tmp_path, monkeypatch) -> None:
    with pytest.raises(SessionError) as raised:
        Camera(program=[str(tmp_path / "no-such-vnxcam")])
    assert "cannot be started" in str(raised.value)
    with pytest.raises(SessionError) as raised:
        Camera(program=program, env={"VNXSIM_FAIL": "VNX_Initialize"}).info()
    assert raised.value.status == 1 and "the camera library did not initialize" in raised.value.stderr
    cam = Camera(program=program, env={"VNXSIM_FAIL": "VNX_UnInitialize"})
    with pytest.raises(SessionError) as raised:
        cam.close()
    assert raised.value.status == 1 and "did not uninitialize" in raised.value.stderr
    monkeypatch.setenv("VNXCAM", program[-1])
    if len(program) == 1:
        with Camera() as cam:
            assert cam.info().ic_type == "SIM100"
