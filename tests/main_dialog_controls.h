// The main dialog's 32 controls as the template must hold them, in template
// order: shared by the resource test (the compiled template) and the
// end-to-end driver (the windows under Wine).
#pragma once

#include <cstdint>

namespace main_dialog {

struct ControlRow {
    const char* className;  // "Button", "Edit" or "Static"
    int id;
    const char* caption;
    std::uint32_t style;
    int x, y, cx, cy;  // dialog units
};

constexpr std::uint32_t kPush = 0x50010000, kField = 0x50810080, kContext = 0x50A10084, kLabel = 0x50020202;

constexpr ControlRow kControls[] = {
    {"Button", 1000, "Initialize", kPush, 104, 8, 80, 12},
    {"Button", 1001, "UnInitialize", kPush, 188, 8, 80, 12},
    {"Button", 1002, "SetDeviceIdx", kPush, 104, 24, 80, 12},
    {"Edit", 1003, "", kField, 60, 24, 40, 12},
    {"Button", 1004, "GetICType", kPush, 104, 44, 80, 12},
    {"Button", 1005, "BcdDevice", kPush, 188, 60, 80, 12},
    {"Button", 1006, "GetPidVid", kPush, 104, 60, 80, 12},
    {"Button", 1007, "GetFlashSize", kPush, 104, 84, 80, 12},
    {"Button", 1008, "SetFlashSize", kPush, 188, 84, 80, 12},
    {"Edit", 1009, "", kField, 60, 84, 40, 12},
    {"Button", 1010, "EnableProtect", kPush, 104, 100, 80, 12},
    {"Button", 1011, "DisableProtect", kPush, 188, 100, 80, 12},
    {"Button", 1012, "ReadFlash", kPush, 104, 140, 80, 12},
    {"Button", 1013, "WriteFlash", kPush, 188, 140, 80, 12},
    {"Button", 1014, "EraseAll", kPush, 104, 116, 80, 12},
    {"Button", 1015, "ReadASIC", kPush, 104, 156, 80, 12},
    {"Button", 1016, "WriteASIC", kPush, 188, 156, 80, 12},
    {"Button", 1017, "ReadSensor", kPush, 104, 172, 80, 12},
    {"Button", 1018, "WriteSensor", kPush, 188, 172, 80, 12},
    {"Edit", 1019, "", kContext, 60, 228, 208, 48},
    {"Edit", 1020, "", kField, 60, 140, 40, 12},
    {"Static", -1, "Reg Addr:", kLabel, 8, 140, 48, 12},
    {"Static", -1, "Index:", kLabel, 8, 24, 48, 12},
    {"Static", -1, "Size:", kLabel, 8, 84, 48, 12},
    {"Static", -1, "I2C Param:", kLabel, 8, 212, 48, 12},
    {"Static", -1, "Slave Addr:", kLabel, 8, 196, 48, 12},
    {"Edit", 1025, "", kField, 60, 196, 40, 12},
    {"Edit", 1026, "", kField, 60, 212, 40, 12},
    {"Button", 1027, "ReadFromI2C", kPush, 104, 212, 80, 12},
    {"Button", 1028, "WriteToI2C", kPush, 188, 212, 80, 12},
    {"Button", 1029, "ConfigureI2C", kPush, 104, 196, 80, 12},
    {"Static", -1, "Context:", kLabel, 8, 228, 48, 12},
};

}  // namespace main_dialog
