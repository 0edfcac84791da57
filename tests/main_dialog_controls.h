// The main dialog's 32 controls as the template must hold them, in template
// order: shared by the resource test (the compiled template), the soak test
// (which buttons and fields there are) and the end-to-end driver (the windows
// under Wine, and the names its scenarios use).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace main_dialog {

struct ControlRow {
    const char* className;  // "Button", "Edit" or "Static"
    int id;
    const char* caption;
    const char* name;  // how tests name it: a button's caption, a field's role; "" for a label
    std::uint32_t style;
    int x, y, cx, cy;  // dialog units
};

constexpr std::uint32_t kPush = 0x50010000, kField = 0x50810080, kContext = 0x50A10084, kLabel = 0x50020202;

constexpr ControlRow kControls[] = {
    {"Button", 1000, "Initialize", "Initialize", kPush, 104, 8, 80, 12},
    {"Button", 1001, "UnInitialize", "UnInitialize", kPush, 188, 8, 80, 12},
    {"Button", 1002, "SetDeviceIdx", "SetDeviceIdx", kPush, 104, 24, 80, 12},
    {"Edit", 1003, "", "Index", kField, 60, 24, 40, 12},
    {"Button", 1004, "GetICType", "GetICType", kPush, 104, 44, 80, 12},
    {"Button", 1005, "BcdDevice", "BcdDevice", kPush, 188, 60, 80, 12},
    {"Button", 1006, "GetPidVid", "GetPidVid", kPush, 104, 60, 80, 12},
    {"Button", 1007, "GetFlashSize", "GetFlashSize", kPush, 104, 84, 80, 12},
    {"Button", 1008, "SetFlashSize", "SetFlashSize", kPush, 188, 84, 80, 12},
    {"Edit", 1009, "", "Size", kField, 60, 84, 40, 12},
    {"Button", 1010, "EnableProtect", "EnableProtect", kPush, 104, 100, 80, 12},
    {"Button", 1011, "DisableProtect", "DisableProtect", kPush, 188, 100, 80, 12},
    {"Button", 1012, "ReadFlash", "ReadFlash", kPush, 104, 140, 80, 12},
    {"Button", 1013, "WriteFlash", "WriteFlash", kPush, 188, 140, 80, 12},
    {"Button", 1014, "EraseAll", "EraseAll", kPush, 104, 116, 80, 12},
    {"Button", 1015, "ReadASIC", "ReadASIC", kPush, 104, 156, 80, 12},
    {"Button", 1016, "WriteASIC", "WriteASIC", kPush, 188, 156, 80, 12},
    {"Button", 1017, "ReadSensor", "ReadSensor", kPush, 104, 172, 80, 12},
    {"Button", 1018, "WriteSensor", "WriteSensor", kPush, 188, 172, 80, 12},
    {"Edit", 1019, "", "Context", kContext, 60, 228, 208, 48},
    {"Edit", 1020, "", "Reg Addr", kField, 60, 140, 40, 12},
    {"Static", -1, "Reg Addr:", "", kLabel, 8, 140, 48, 12},
    {"Static", -1, "Index:", "", kLabel, 8, 24, 48, 12},
    {"Static", -1, "Size:", "", kLabel, 8, 84, 48, 12},
    {"Static", -1, "I2C Param:", "", kLabel, 8, 212, 48, 12},
    {"Static", -1, "Slave Addr:", "", kLabel, 8, 196, 48, 12},
    {"Edit", 1025, "", "Slave Addr", kField, 60, 196, 40, 12},
    {"Edit", 1026, "", "I2C Param", kField, 60, 212, 40, 12},
    {"Button", 1027, "ReadFromI2C", "ReadFromI2C", kPush, 104, 212, 80, 12},
    {"Button", 1028, "WriteToI2C", "WriteToI2C", kPush, 188, 212, 80, 12},
    {"Button", 1029, "ConfigureI2C", "ConfigureI2C", kPush, 104, 196, 80, 12},
    {"Static", -1, "Context:", "", kLabel, 8, 228, 48, 12},
};

// The control of that name, or nullptr.
constexpr const ControlRow* Named(std::string_view name) {
    for (const ControlRow& row : kControls)
        if (!name.empty() && name == row.name) return &row;
    return nullptr;
}

// The ids of the controls of a class ("Button", "Edit"), in template order.
inline std::vector<int> IdsOf(std::string_view className) {
    std::vector<int> ids;
    for (const ControlRow& row : kControls)
        if (className == row.className) ids.push_back(row.id);
    return ids;
}

}  // namespace main_dialog
