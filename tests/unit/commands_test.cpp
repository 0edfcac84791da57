// Every button through the event table, against the simulator: the message
// boxes, the fields afterwards, and the calls that reached the library.
#include <functional>
#include <map>
#include <optional>

#include "console_fixture.h"
#include "device/VnxCamLib.h"
#include "res/resource.h"

namespace {

// Typed into the Context box before each case's own fields, so a case that expects Context to stay
// unchanged can check that this exact text is still there after the click.
constexpr char kEarlierText[] = "earlier text";

// Holds one button click and everything expected from it. Cases are written positionally, so the
// members must keep this order, and trailing members may be left to their defaults.
struct ClickCase {
    // Passed to SCOPED_TRACE so that a failed expectation names its case.
    const char* name;
    int button;
    // Typed after kEarlierText, so an IDC_CONTEXT entry here replaces that text.
    std::map<int, std::string> fields;        // typed before the click
    std::function<void()> prepare = nullptr;  // library state, before the failures
    // Library function names made to fail through sim::Fail. In these cases the failed call is
    // logged as = 0 and the button shows its error box.
    std::vector<std::string> failing = {};
    // Function names whose result is forced through sim::ForceResult. The cases show that forcing
    // replaces only the returned value: with VNX_SetWriteProtect forced to 0, the following
    // VNX_WriteFlash still writes 64 bytes, while under sim::Fail it writes 0.
    std::vector<std::pair<std::string, std::int64_t>> forced = {};
    // Every message box the click must show, in order, each as a message and a second string such
    // as Success, Error or Wrong. An empty list means no box at all.
    std::vector<Box> boxes = {};
    // The exact call log after the click, each entry as name(arguments) = result. Buffers appear
    // as bracketed hex bytes, and in the failing cases a ? stands where an output value would be.
    std::vector<std::string> calls = {};
    // The long-text cases show that only the first 8191 characters of Context are read.
    // LongContext(8191) keeps the token 12; LongContext(8192) loses its final 2 and sends 01;
    // LongContext(100000) sends no value, so every byte is 00.
    std::optional<std::string> context = std::nullopt;  // nullopt: the earlier text stays
    // Other fields to check afterwards, by id. Fields not named here are not checked.
    std::map<int, std::string> fieldsAfter = {};
    // False skips VNX_Initialize. This is used for the Initialize cases themselves, and for the
    // WriteFlash case whose VNX_SetFlashSize must be refused.
    bool initialized = true;
};

// Concatenates times copies of piece. A zero or negative count gives an empty string.
std::string Repeat(const char* piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// The call-log form of the block WriteFlash writes: bytes 01 to 0F, then 49 zeros. That is 15 + 49
// = 64 = 0x40 bytes, the length logged. The button then sets size 0x2000, unprotects, writes and
// protects again. A short write or a failed protect call adds an error box but the final protect
// call is still made; a refused size stops at once.
const std::string kTestBlock = "[01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F" + Repeat(" 00", 49) + "]";

// A Context text of the given length: address 20, blanks, and the token 12
// as its last two characters.
std::string LongContext(std::size_t length) { return "20" + std::string(length - 4, ' ') + "12"; }

// Turns write protection off so that VNX_EraseAll can succeed in the EraseAll size 1 case. Without
// it the erase fails, as in EraseAll protected.
void Unprotect() { VNX_SetWriteProtect(0); }
// Gives the simulator 0x10000 devices, so every index the SetDeviceIdx cases reach, up to 0xFFFF,
// exists. Without it, index 5 fails.
void ManyDevices() { sim::SetDevices(0x10000); }
// Configures the I2C target 0xA0 with parameter 1. With it, ReadFromI2C reads 8 bytes and
// WriteToI2C always sends 8, padding with 00 and dropping values past the eighth. Without it, both
// report errors.
void ConfigureEeprom() { VNX_ProcConfigureI2C(0xA0, 1); }

// Input rules fixed by these cases. Field numbers are hexadecimal, case-insensitive and may start
// with 0x; an empty field gives 0. The device index, flash and ASIC addresses and the I2C target
// keep their low 16 bits, so F0001 gives 1 and 1FFFF gives 0xFFFF; for the index, -1 and overlong
// text give 0xFFFF. Sensor addresses pass whole, so 10000 reaches the library and fails.
// SetFlashSize stops at the first non-hex character, so 8K sends 8. Write buttons accept the read
// format and ignore extra values.
const ClickCase kCases[] = {
    // Initialization and identification.
    {"Initialize", IDC_INITIALIZE, {}, nullptr, {}, {}, {{"Initialization Success", "Success"}}, {"VNX_Initialize() = 1"}, std::nullopt, {}, false},
    {"Initialize fails", IDC_INITIALIZE, {}, nullptr, {"VNX_Initialize"}, {}, {{"Initialization Error", "Error"}}, {"VNX_Initialize() = 0"}, std::nullopt, {}, false},
    {"Initialize gives 2", IDC_INITIALIZE, {}, nullptr, {}, {{"VNX_Initialize", 2}}, {}, {"VNX_Initialize() = 2"}},
    {"Initialize gives -1", IDC_INITIALIZE, {}, nullptr, {}, {{"VNX_Initialize", -1}}, {}, {"VNX_Initialize() = -1"}},
    {"UnInitialize", IDC_UNINITIALIZE, {}, nullptr, {}, {}, {{"UnInitialization Success", "Success"}}, {"VNX_UnInitialize() = 1"}},
    {"UnInitialize fails", IDC_UNINITIALIZE, {}, nullptr, {"VNX_UnInitialize"}, {}, {{"UnInitialization Error", "Error"}}, {"VNX_UnInitialize() = 0"}},
    {"UnInitialize gives 2", IDC_UNINITIALIZE, {}, nullptr, {}, {{"VNX_UnInitialize", 2}}, {}, {"VNX_UnInitialize() = 2"}},
    {"UnInitialize gives 255", IDC_UNINITIALIZE, {}, nullptr, {}, {{"VNX_UnInitialize", -1}}, {}, {"VNX_UnInitialize() = 255"}},
    {"SetDeviceIdx empty", IDC_SET_DEVICE_IDX, {}, nullptr, {}, {}, {{"Index : 0 ", "Device Index"}}, {"VNX_SetDeviceIdx(0x0) = 1"}},
    {"SetDeviceIdx 1a", IDC_SET_DEVICE_IDX, {{IDC_INDEX, "1a"}}, ManyDevices, {}, {}, {{"Index : 1a ", "Device Index"}}, {"VNX_SetDeviceIdx(0x1A) = 1"}},
    {"SetDeviceIdx 1A", IDC_SET_DEVICE_IDX, {{IDC_INDEX, "1A"}}, ManyDevices, {}, {}, {{"Index : 1a ", "Device Index"}}, {"VNX_SetDeviceIdx(0x1A) = 1"}},
    {"SetDeviceIdx 0x1A", IDC_SET_DEVICE_IDX, {{IDC_INDEX, "0x1A"}}, ManyDevices, {}, {}, {{"Index : 1a ", "Device Index"}}, {"VNX_SetDeviceIdx(0x1A) = 1"}},
    {"SetDeviceIdx F0001", IDC_SET_DEVICE_IDX, {{IDC_INDEX, "F0001"}}, ManyDevices, {}, {}, {{"Index : 1 ", "Device Index"}}, {"VNX_SetDeviceIdx(0x1) = 1"}},
    {"SetDeviceIdx -1", IDC_SET_DEVICE_IDX, {{IDC_INDEX, "-1"}}, ManyDevices, {}, {}, {{"Index : ffff ", "Device Index"}}, {"VNX_SetDeviceIdx(0xFFFF) = 1"}},
    {"SetDeviceIdx too large", IDC_SET_DEVICE_IDX, {{IDC_INDEX, "123456789ABCDEF"}}, ManyDevices, {}, {}, {{"Index : ffff ", "Device Index"}}, {"VNX_SetDeviceIdx(0xFFFF) = 1"}},
    {"SetDeviceIdx no device", IDC_SET_DEVICE_IDX, {{IDC_INDEX, "5"}}, nullptr, {}, {}, {{"SetDeviceIndedx Error", "Error"}}, {"VNX_SetDeviceIdx(0x5) = 0"}, std::nullopt, {{IDC_INDEX, "5"}}},
    {"GetICType", IDC_GET_IC_TYPE, {}, nullptr, {}, {}, {}, {"VNX_GetICType([53 49 4D 31 30 30 00]) = 1"}, "SIM100"},
    {"GetICType fails", IDC_GET_IC_TYPE, {}, nullptr, {"VNX_GetICType"}, {}, {{"GetICType Error", "Error"}}, {"VNX_GetICType([]) = 0"}},
    {"GetICType without a zero", IDC_GET_IC_TYPE, {}, [] { sim::SetICTypeBytes({'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}); }, {}, {}, {}, {"VNX_GetICType([41 42 43 44 45 46 47 48]) = 1"}, "ABCDEFGH"},
    {"BcdDevice", IDC_BCD_DEVICE, {}, [] { sim::SetIdentity(0x0123, 0, 0); }, {}, {}, {}, {"VNX_GetBcdDevice(0x123) = 1"}, "BcdDevice:01.23"},
    {"BcdDevice 1000", IDC_BCD_DEVICE, {}, [] { sim::SetIdentity(0x1000, 0, 0); }, {}, {}, {}, {"VNX_GetBcdDevice(0x1000) = 1"}, "BcdDevice:10.00"},
    {"BcdDevice FFFF", IDC_BCD_DEVICE, {}, [] { sim::SetIdentity(0xFFFF, 0, 0); }, {}, {}, {}, {"VNX_GetBcdDevice(0xFFFF) = 1"}, "BcdDevice:ff.ff"},
    {"BcdDevice fails", IDC_BCD_DEVICE, {}, nullptr, {"VNX_GetBcdDevice"}, {}, {{"GetBcdDevice Error", "Error"}}, {"VNX_GetBcdDevice(?) = 0"}},
    {"GetPidVid", IDC_GET_PID_VID, {}, nullptr, {}, {}, {}, {"VNX_GetPIDVID(0x1209, 0x1) = 1"}, "PID = 0001 , VID = 1209"},
    {"GetPidVid 1234 AB", IDC_GET_PID_VID, {}, [] { sim::SetIdentity(0, 0x1234, 0xAB); }, {}, {}, {}, {"VNX_GetPIDVID(0x1234, 0xAB) = 1"}, "PID = 00ab , VID = 1234"},
    {"GetPidVid FFFF", IDC_GET_PID_VID, {}, [] { sim::SetIdentity(0, 0xFFFF, 0x8000); }, {}, {}, {}, {"VNX_GetPIDVID(0xFFFF, 0x8000) = 1"}, "PID = 8000 , VID = ffff"},
    {"GetPidVid zero", IDC_GET_PID_VID, {}, [] { sim::SetIdentity(0, 0, 0); }, {}, {}, {}, {"VNX_GetPIDVID(0x0, 0x0) = 1"}, "PID = 0000 , VID = 0000"},
    {"GetPidVid fails", IDC_GET_PID_VID, {}, nullptr, {"VNX_GetPIDVID"}, {}, {{"GetPIDVID Error", "Error"}}, {"VNX_GetPIDVID(?, ?) = 0"}},

    // Flash memory.
    {"GetFlashSize", IDC_GET_FLASH_SIZE, {{IDC_SIZE, "12"}}, nullptr, {}, {}, {}, {"VNX_GetFlashSize() = 8192"}, std::nullopt, {{IDC_SIZE, "8192"}}},
    {"GetFlashSize -1", IDC_GET_FLASH_SIZE, {}, nullptr, {}, {{"VNX_GetFlashSize", -1}}, {}, {"VNX_GetFlashSize() = -1"}, std::nullopt, {{IDC_SIZE, "-1"}}},
    {"SetFlashSize 8K", IDC_SET_FLASH_SIZE, {{IDC_SIZE, "8K"}}, nullptr, {}, {}, {{"SetFlashSize Success", "Success"}}, {"VNX_SetFlashSize(0x8) = 1"}, std::nullopt, {{IDC_SIZE, "8K"}}},
    {"SetFlashSize empty", IDC_SET_FLASH_SIZE, {}, nullptr, {}, {}, {{"SetFlashSize Error", "Error"}}, {"VNX_SetFlashSize(0x0) = 0"}},
    {"SetFlashSize -1", IDC_SET_FLASH_SIZE, {{IDC_SIZE, "-1"}}, nullptr, {}, {}, {{"SetFlashSize Error", "Error"}}, {"VNX_SetFlashSize(0xFFFFFFFF) = 0"}},
    {"EnableProtect", IDC_ENABLE_PROTECT, {}, nullptr, {}, {}, {{"SetWriteProtect Success", "Success"}}, {"VNX_SetWriteProtect(0x1) = 1"}},
    {"EnableProtect fails", IDC_ENABLE_PROTECT, {}, nullptr, {"VNX_SetWriteProtect"}, {}, {{"SetWriteProtect Error", "Error"}}, {"VNX_SetWriteProtect(0x1) = 0"}},
    {"DisableProtect", IDC_DISABLE_PROTECT, {}, nullptr, {}, {}, {{"SetWriteProtect Success", "Success"}}, {"VNX_SetWriteProtect(0x0) = 1"}},
    {"DisableProtect fails", IDC_DISABLE_PROTECT, {}, nullptr, {"VNX_SetWriteProtect"}, {}, {{"SetWriteProtect Error", "Error"}}, {"VNX_SetWriteProtect(0x0) = 0"}},
    {"ReadFlash", IDC_READ_FLASH, {{IDC_REG_ADDR, "1FA0"}}, nullptr, {}, {}, {}, {"VNX_ReadFlash(0x1FA0, 0x1, [FF]) = 1"}, "1FA0:   FF, \r\n"},
    {"ReadFlash empty", IDC_READ_FLASH, {}, nullptr, {}, {}, {}, {"VNX_ReadFlash(0x0, 0x1, [FF]) = 1"}, "0000:   FF, \r\n"},
    {"ReadFlash 1FFFF", IDC_READ_FLASH, {{IDC_REG_ADDR, "1FFFF"}}, nullptr, {}, {{"VNX_ReadFlash", 1}}, {}, {"VNX_ReadFlash(0xFFFF, 0x1, [00]) = 1"}, "FFFF:   00, \r\n"},
    {"ReadFlash fails", IDC_READ_FLASH, {{IDC_REG_ADDR, "10"}}, nullptr, {"VNX_ReadFlash"}, {}, {{"ReadEEPROM Error", "Error"}}, {"VNX_ReadFlash(0x10, 0x1, []) = 0"}},
    {"WriteFlash", IDC_WRITE_FLASH, {}, nullptr, {}, {}, {{kWriteFlashWarning, "Wrong"}},
     {"VNX_SetFlashSize(0x2000) = 1", "VNX_SetWriteProtect(0x0) = 1", "VNX_WriteFlash(0x1FA0, 0x40, " + kTestBlock + ") = 64", "VNX_SetWriteProtect(0x1) = 1"}},
    {"WriteFlash size refused", IDC_WRITE_FLASH, {}, nullptr, {}, {}, {{kWriteFlashWarning, "Wrong"}, {"SetFlash Size fail", "Error"}}, {"VNX_SetFlashSize(0x2000) = 0"}, std::nullopt, {}, false},
    {"WriteFlash writes 63", IDC_WRITE_FLASH, {}, nullptr, {}, {{"VNX_WriteFlash", 63}}, {{kWriteFlashWarning, "Wrong"}, {"update MP Data error", "Error"}},
     {"VNX_SetFlashSize(0x2000) = 1", "VNX_SetWriteProtect(0x0) = 1", "VNX_WriteFlash(0x1FA0, 0x40, " + kTestBlock + ") = 63", "VNX_SetWriteProtect(0x1) = 1"}},
    {"WriteFlash protection stuck", IDC_WRITE_FLASH, {}, nullptr, {"VNX_SetWriteProtect"}, {}, {{kWriteFlashWarning, "Wrong"}, {"update MP Data error", "Error"}, {"SetWriteProtect Error", "Error"}},
     {"VNX_SetFlashSize(0x2000) = 1", "VNX_SetWriteProtect(0x0) = 0", "VNX_WriteFlash(0x1FA0, 0x40, " + kTestBlock + ") = 0", "VNX_SetWriteProtect(0x1) = 0"}},
    {"WriteFlash protection not restored", IDC_WRITE_FLASH, {}, nullptr, {}, {{"VNX_SetWriteProtect", 0}}, {{kWriteFlashWarning, "Wrong"}, {"SetWriteProtect Error", "Error"}},
     {"VNX_SetFlashSize(0x2000) = 1", "VNX_SetWriteProtect(0x0) = 0", "VNX_WriteFlash(0x1FA0, 0x40, " + kTestBlock + ") = 64", "VNX_SetWriteProtect(0x1) = 0"}},
    {"EraseAll empty size", IDC_ERASE_ALL, {}, nullptr, {}, {}, {{"Please Set FLASH Size", "Error"}}, {}},
    {"EraseAll size -1", IDC_ERASE_ALL, {{IDC_SIZE, "-1"}}, nullptr, {}, {}, {{"Please Set FLASH Size", "Error"}}, {}},
    {"EraseAll size 1", IDC_ERASE_ALL, {{IDC_SIZE, "1"}}, Unprotect, {}, {}, {{"EraseAll Success", "Success"}}, {"VNX_EraseAll() = 1"}},
    {"EraseAll protected", IDC_ERASE_ALL, {{IDC_SIZE, "8K"}}, nullptr, {}, {}, {{"EraseAll Error", "Error"}}, {"VNX_EraseAll() = 0"}},

    // Registers and I2C.
    {"ReadASIC", IDC_READ_ASIC, {{IDC_REG_ADDR, "12"}}, [] { VNX_WriteASICRegister(0x12, 0x34); }, {}, {}, {}, {"VNX_ReadASICRegister(0x12, [34]) = 1"}, "0012:   34, \r\n"},
    {"ReadASIC F0012", IDC_READ_ASIC, {{IDC_REG_ADDR, "F0012"}}, nullptr, {}, {}, {}, {"VNX_ReadASICRegister(0x12, [00]) = 1"}, "0012:   00, \r\n"},
    {"ReadASIC empty", IDC_READ_ASIC, {}, nullptr, {}, {}, {}, {"VNX_ReadASICRegister(0x0, [56]) = 1"}, "0000:   56, \r\n"},
    {"ReadASIC fails", IDC_READ_ASIC, {}, nullptr, {"VNX_ReadASICRegister"}, {}, {{"ReadASIC Error", "Error"}}, {"VNX_ReadASICRegister(0x0, []) = 0"}},
    {"WriteASIC", IDC_WRITE_ASIC, {{IDC_CONTEXT, "0012:   35, \r\n"}}, nullptr, {}, {}, {}, {"VNX_WriteASICRegister(0x12, 0x35) = 1"}, "0012:   35, \r\n"},
    {"WriteASIC two bytes", IDC_WRITE_ASIC, {{IDC_CONTEXT, "12 35 36"}}, nullptr, {}, {}, {}, {"VNX_WriteASICRegister(0x12, 0x35) = 1"}, "12 35 36"},
    {"WriteASIC empty box", IDC_WRITE_ASIC, {{IDC_CONTEXT, ""}}, nullptr, {}, {}, {{"WriteASIC: the Context box holds no address", "Error"}}, {}, ""},
    {"WriteASIC no value", IDC_WRITE_ASIC, {{IDC_CONTEXT, "12"}}, nullptr, {}, {}, {{"WriteASIC: the Context box holds no value", "Error"}}, {}, "12"},
    {"WriteASIC fails", IDC_WRITE_ASIC, {{IDC_CONTEXT, "12 35"}}, nullptr, {"VNX_WriteASICRegister"}, {}, {{"WriteASIC Error", "Error"}}, {"VNX_WriteASICRegister(0x12, 0x35) = 0"}, "12 35"},
    {"ReadSensor", IDC_READ_SENSOR, {{IDC_REG_ADDR, "300A"}}, nullptr, {}, {}, {}, {"VNX_ReadSensorRegister(0x300A, 0x56, 0x1) = 1"}, "300A:   56, \r\n"},
    {"ReadSensor fails", IDC_READ_SENSOR, {{IDC_REG_ADDR, "300A"}}, nullptr, {"VNX_ReadSensorRegister"}, {}, {{"ReadSensor Error", "Error"}}, {"VNX_ReadSensorRegister(0x300A, ?, 0x1) = 0"}},
    {"WriteSensor", IDC_WRITE_SENSOR, {{IDC_CONTEXT, "0100:   7F, \r\n"}}, nullptr, {}, {}, {}, {"VNX_WriteSensorRegister(0x100, 0x7F, 0x1) = 1"}, "0100:   7F, \r\n"},
    {"WriteSensor 10000 7F", IDC_WRITE_SENSOR, {{IDC_CONTEXT, "10000 7F"}}, nullptr, {}, {}, {{"WriteSensor Error", "Error"}}, {"VNX_WriteSensorRegister(0x10000, 0x7F, 0x1) = 0"}, "10000 7F"},
    {"WriteSensor empty box", IDC_WRITE_SENSOR, {{IDC_CONTEXT, ""}}, nullptr, {}, {}, {{"WriteSensor: the Context box holds no address", "Error"}}, {}, ""},
    {"WriteSensor no value", IDC_WRITE_SENSOR, {{IDC_CONTEXT, " , ; "}}, nullptr, {}, {}, {{"WriteSensor: the Context box holds no value", "Error"}}, {}, " , ; "},
    {"ConfigureI2C empty", IDC_CONFIGURE_I2C, {}, nullptr, {}, {}, {{"ConfigureI2C Success", "Success"}}, {"VNX_ProcConfigureI2C(0x0, 0x0) = 1"}},
    {"ConfigureI2C A0", IDC_CONFIGURE_I2C, {{IDC_SLAVE_ADDR, "A0"}, {IDC_I2C_PARAM, "1"}}, nullptr, {}, {}, {{"ConfigureI2C Success", "Success"}}, {"VNX_ProcConfigureI2C(0xA0, 0x1) = 1"}},
    {"ConfigureI2C 16 bits", IDC_CONFIGURE_I2C, {{IDC_SLAVE_ADDR, "1FFA0"}, {IDC_I2C_PARAM, "3"}}, nullptr, {}, {}, {{"ConfigureI2C Error", "Error"}}, {"VNX_ProcConfigureI2C(0xFFA0, 0x3) = 0"}},
    {"ReadFromI2C", IDC_READ_FROM_I2C, {{IDC_REG_ADDR, "10"}}, ConfigureEeprom, {}, {}, {}, {"VNX_ProcReadFromI2C(0x10, 0x8, [FF FF FF FF FF FF FF FF]) = 1"}, "0010:   FF, FF, FF, FF, FF, FF, FF, FF, \r\n"},
    {"ReadFromI2C unconfigured", IDC_READ_FROM_I2C, {{IDC_REG_ADDR, "10"}}, nullptr, {}, {}, {{"ReadFromI2c Error", "Error"}}, {"VNX_ProcReadFromI2C(0x10, 0x8, []) = 0"}},
    {"WriteToI2C 20 1 2 3", IDC_WRITE_TO_I2C, {{IDC_CONTEXT, "20 1 2 3"}}, ConfigureEeprom, {}, {}, {}, {"VNX_ProcWriteToI2C(0x20, 0x8, [01 02 03 00 00 00 00 00]) = 1"}, "20 1 2 3"},
    {"WriteToI2C ten bytes", IDC_WRITE_TO_I2C, {{IDC_CONTEXT, "20 1 2 3 4 5 6 7 8 9 A"}}, ConfigureEeprom, {}, {}, {}, {"VNX_ProcWriteToI2C(0x20, 0x8, [01 02 03 04 05 06 07 08]) = 1"}, "20 1 2 3 4 5 6 7 8 9 A"},
    {"WriteToI2C address only", IDC_WRITE_TO_I2C, {{IDC_CONTEXT, "20"}}, ConfigureEeprom, {}, {}, {}, {"VNX_ProcWriteToI2C(0x20, 0x8, [00 00 00 00 00 00 00 00]) = 1"}, "20"},
    {"WriteToI2C empty box", IDC_WRITE_TO_I2C, {{IDC_CONTEXT, ""}}, ConfigureEeprom, {}, {}, {{"WriteToI2C: the Context box holds no address", "Error"}}, {}, ""},
    {"WriteToI2C fails", IDC_WRITE_TO_I2C, {{IDC_CONTEXT, "20 1"}}, nullptr, {}, {}, {{"WriteToI2c Error", "Error"}}, {"VNX_ProcWriteToI2C(0x20, 0x8, [01 00 00 00 00 00 00 00]) = 0"}, "20 1"},
    {"WriteToI2C 8191 characters", IDC_WRITE_TO_I2C, {{IDC_CONTEXT, LongContext(8191)}}, ConfigureEeprom, {}, {}, {}, {"VNX_ProcWriteToI2C(0x20, 0x8, [12 00 00 00 00 00 00 00]) = 1"}, LongContext(8191)},
    {"WriteToI2C 8192 characters", IDC_WRITE_TO_I2C, {{IDC_CONTEXT, LongContext(8192)}}, ConfigureEeprom, {}, {}, {}, {"VNX_ProcWriteToI2C(0x20, 0x8, [01 00 00 00 00 00 00 00]) = 1"}, LongContext(8192)},
    {"WriteToI2C 100000 characters", IDC_WRITE_TO_I2C, {{IDC_CONTEXT, LongContext(100000)}}, ConfigureEeprom, {}, {}, {}, {"VNX_ProcWriteToI2C(0x20, 0x8, [00 00 00 00 00 00 00 00]) = 1"}, LongContext(100000)},
};

// Runs every case in turn. The table also fixes how results map to boxes: 1 shows the Success box,
// 0 the Error box, and other values such as 2 or -1 show none. VNX_UnInitialize's -1 is logged as
// 255, while VNX_Initialize's is logged as -1.
TEST_F(ConsoleTest, EachButtonReportsAndCallsTheLibraryAsDocumented) {
    for (const ClickCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Restart();
        // Most buttons need an initialized library. The Initialize cases start uninitialized so
        // that their own call is the one under test.
        if (c.initialized) VNX_Initialize();
        // prepare runs before sim::Fail and sim::ForceResult, so its own library calls, such as
        // VNX_SetWriteProtect in Unprotect, are not hit by them.
        if (c.prepare) c.prepare();
        // ASSERT_TRUE returns from the whole test on false, so a name that sim::Fail or
        // sim::ForceResult does not accept stops all later cases, not just this one.
        for (const auto& name : c.failing) ASSERT_TRUE(sim::Fail(name));
        for (const auto& [name, value] : c.forced) ASSERT_TRUE(sim::ForceResult(name, value));
        // Drops the calls made by VNX_Initialize and prepare, so c.calls lists only what the click
        // made.
        sim::ClearCallLog();
        Type(IDC_CONTEXT, kEarlierText);
        for (const auto& [id, text] : c.fields) Type(id, text);

        Click(c.button);

        // Compares count and order as well as content, so an extra or reordered box fails.
        EXPECT_EQ(Boxes(), c.boxes);
        EXPECT_EQ(sim::CallLog(), c.calls);
        // When no context is given, the click must leave kEarlierText. That is why every case that
        // types into IDC_CONTEXT states its context explicitly.
        EXPECT_EQ(Text(IDC_CONTEXT), c.context.value_or(kEarlierText));
        // Streams the field id so that a failure shows which field differs.
        for (const auto& [id, text] : c.fieldsAfter) EXPECT_EQ(Text(id), text) << "field " << id;
    }
}

// A read shows the value; the matching write sends it back, or the value as
// edited in the box, to the same address.
TEST_F(ConsoleTest, ReadsAndWritesRoundTripThroughTheContextBox) {
    // Pairs a read button with its matching write button, the address typed before the read,
    // optional setup, and a getter for the byte stored at that address on device 0.
    struct Pair {
        int read, write;
        const char* address;
        std::function<void()> prepare;
        std::function<std::uint8_t()> valueAt;
    };
    // The I2C pair needs ConfigureEeprom, because an unconfigured I2C read reports an error. The
    // ASIC and sensor pairs need no setup.
    const Pair pairs[] = {
        {IDC_READ_ASIC, IDC_WRITE_ASIC, "20", nullptr, [] { return sim::AsicRegister(0, 0x20); }},
        {IDC_READ_SENSOR, IDC_WRITE_SENSOR, "3100", nullptr, [] { return sim::SensorRegister(0, 0x3100); }},
        {IDC_READ_FROM_I2C, IDC_WRITE_TO_I2C, "40", ConfigureEeprom, [] { return sim::DeviceState(0).eeprom[0x40]; }},
    };
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(pair.address);
        Restart();
        // Restart leaves the library uninitialized, as the Initialize cases show, so each pair
        // initializes it before reading.
        VNX_Initialize();
        if (pair.prepare) pair.prepare();
        Type(IDC_REG_ADDR, pair.address);
        Click(pair.read);
        std::string shown = Text(IDC_CONTEXT);
        // Writing the shown text back unchanged must be accepted in the read format and must leave
        // the box as it was.
        Click(pair.write);
        EXPECT_EQ(Text(IDC_CONTEXT), shown);

        // Finds the offset of the first value's two hex digits. For 0020:   00, \r\n the separator
        // starts at 4, so byte is 8.
        const std::size_t byte = shown.find(":   ") + 4;
        // Overwrites only that first value with A5, leaving the address and any later values in
        // place.
        shown.replace(byte, 2, "A5");
        Type(IDC_CONTEXT, shown);
        Click(pair.write);
        // Checks the simulated device itself rather than the log, proving that the write reached
        // the stored register or EEPROM byte.
        EXPECT_EQ(pair.valueAt(), 0xA5);
        // Emptying the box first means the A5 checked below can only come from the new read.
        Type(IDC_CONTEXT, "");
        Click(pair.read);
        // The same offset holds because each address here is shown as four digits followed by the
        // same separator.
        EXPECT_EQ(Text(IDC_CONTEXT).substr(byte, 2), "A5");
        // None of these reads or writes shows a box when it succeeds, so any box here means a step
        // failed.
        EXPECT_TRUE(Boxes().empty());
    }
}

// Checks the device after WriteFlash rather than the call log: the flash ends protected, with size
// 8192.
TEST_F(ConsoleTest, WriteFlashLeavesTheTestBlockProtected) {
    VNX_Initialize();
    Click(IDC_WRITE_FLASH);
    const auto& state = sim::DeviceState(0);
    EXPECT_TRUE(state.writeProtected);
    EXPECT_EQ(state.flashSize, 8192);
    // 0x1FA0 is 8096, so the block fills 8096 to 8159: i + 1 for the first 15 bytes and zero for
    // the other 49.
    for (int i = 0; i < 64; ++i) EXPECT_EQ(state.flash[8096 + i], i < 15 ? i + 1 : 0) << i;
    // The bytes just before and after the block, 8095 and 8160, keep their 0xFF, so the write
    // covers exactly those 64 bytes.
    EXPECT_EQ(state.flash[8095], 0xFF);
    EXPECT_EQ(state.flash[8160], 0xFF);
}

}  // namespace
