// The library's 19 functions, listed once: the name after "VNX_" and the
// bytes its arguments take on the 32-bit stack (the __stdcall decoration).
// The function enum and names are made from this list, and so are the .def
// files (device/CMakeLists.txt reads it).
#pragma once

// clang-format off
#define VNX_FUNCTIONS(X) \
    X(Initialize, 0) \
    X(UnInitialize, 0) \
    X(SetDeviceIdx, 4) \
    X(GetICType, 4) \
    X(GetBcdDevice, 4) \
    X(GetPIDVID, 8) \
    X(GetFlashSize, 0) \
    X(SetFlashSize, 4) \
    X(SetWriteProtect, 4) \
    X(ReadFlash, 12) \
    X(WriteFlash, 12) \
    X(EraseAll, 0) \
    X(ReadASICRegister, 8) \
    X(WriteASICRegister, 8) \
    X(ReadSensorRegister, 12) \
    X(WriteSensorRegister, 12) \
    X(ProcConfigureI2C, 8) \
    X(ProcReadFromI2C, 12) \
    X(ProcWriteToI2C, 12)
// clang-format on
