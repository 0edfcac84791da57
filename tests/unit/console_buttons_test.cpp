// Every button through the event table, against the simulator: the message
// boxes, the fields afterwards, and the calls that reached the library.
#include <functional>
#include <map>
#include <optional>

#include "console_fixture.h"
#include "device/VnxCamLib.h"
#include "res/resource.h"

namespace {

// Typed into the Context box before each case's own fields, so a case that expects Context
// unchanged can check this exact text is still there.
constexpr char kEarlierText[] = "earlier text";

// Holds one button click and everything expected from it. Every member has a default, so a case in
// kCases names only what it checks. Its designated initializers must name members in this
// declaration order.
struct ClickCase {
    // Passed to SCOPED_TRACE so that a failed expectation names its case.
    const char* name = "";
    int button = 0;
    // Typed after kEarlierText, so an IDC_CONTEXT entry here replaces that text.
    std::map<int, std::string> fields = {};   // typed before the click
    std::function<void()> prepare = nullptr;  // library state, before the failures
    // Library function names made to fail through sim::Fail. In these cases the failed call is
    // logged as = 0 and the button shows its error box.
    std::vector<std::string> failing = {};
    // Function names whose result is forced through sim::ForceResult. Forcing replaces only the
    // returned value: with VNX_SetWriteProtect forced to 0, the following VNX_WriteFlash still
    // writes 64 bytes, while under sim::Fail it writes 0.
    std::vector<std::pair<std::string, std::int64_t>> forced = {};
    // Every message box the click must show, in order, each as a message and a second string such
    // as Success, Error or Wrong. An empty list means no box at all.
    std::vector<Box> boxes = {};
    // The exact call log after the click, each entry as name(arguments) = result. Buffers appear
    // as bracketed hex bytes, and in the failing cases a ? stands where an output value would be.
    // Cases that stop before the library leave this empty.
    std::vector<std::string> calls = {};
    // Only the first 8191 characters of Context are read. LongContext(8191) keeps the token 12;
    // LongContext(8192) loses its final 2 and sends 01; LongContext(100000) sends no value. With
    // 8191 blanks before 20 1, no address is found at all.
    std::optional<std::string> context = std::nullopt;  // nullopt: the earlier text stays
    // Other fields to check afterwards, by id. Fields not named here are not checked.
    std::map<int, std::string> fieldsAfter = {};
    // False skips VNX_Initialize. This is used for the Initialize cases and for the WriteFlash
    // case whose VNX_SetFlashSize must be refused.
    bool initialized = true;
};

// Concatenates times copies of piece. A zero or negative count gives an empty string.
std::string Repeat(const char* piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// The call-log form of the block WriteFlash writes: bytes 01 to 0F, then 49 zeros. That is 15 + 49
// = 64 = 0x40 bytes, the length logged. The button sets size 0x2000, unprotects, writes and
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
// exists. Without it, index 5 fails and the index field keeps 5.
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
// format; 0100: has an address but no value.
const ClickCase kCases[] = {
    // Initialization and identification.
    {.name = "Initialize",
     .button = IDC_INITIALIZE,
     .boxes = {{"Initialization Success", "Success"}},
     .calls = {"VNX_Initialize() = 1"},
     .initialized = false},
    {.name = "Initialize fails",
     .button = IDC_INITIALIZE,
     .failing = {"VNX_Initialize"},
     .boxes = {{"Initialization Error", "Error"}},
     .calls = {"VNX_Initialize() = 0"},
     .initialized = false},
    {.name = "Initialize gives 2",
     .button = IDC_INITIALIZE,
     .forced = {{"VNX_Initialize", 2}},
     .calls = {"VNX_Initialize() = 2"}},
    {.name = "Initialize gives -1",
     .button = IDC_INITIALIZE,
     .forced = {{"VNX_Initialize", -1}},
     .calls = {"VNX_Initialize() = -1"}},
    {.name = "UnInitialize",
     .button = IDC_UNINITIALIZE,
     .boxes = {{"UnInitialization Success", "Success"}},
     .calls = {"VNX_UnInitialize() = 1"}},
    {.name = "UnInitialize fails",
     .button = IDC_UNINITIALIZE,
     .failing = {"VNX_UnInitialize"},
     .boxes = {{"UnInitialization Error", "Error"}},
     .calls = {"VNX_UnInitialize() = 0"}},
    {.name = "UnInitialize gives 2",
     .button = IDC_UNINITIALIZE,
     .forced = {{"VNX_UnInitialize", 2}},
     .calls = {"VNX_UnInitialize() = 2"}},
    {.name = "UnInitialize gives 255",
     .button = IDC_UNINITIALIZE,
     .forced = {{"VNX_UnInitialize", -1}},
     .calls = {"VNX_UnInitialize() = 255"}},
    {.name = "SetDeviceIdx empty",
     .button = IDC_SET_DEVICE_IDX,
     .boxes = {{"Index : 0 ", "Device Index"}},
     .calls = {"VNX_SetDeviceIdx(0x0) = 1"}},
    {.name = "SetDeviceIdx 1a",
     .button = IDC_SET_DEVICE_IDX,
     .fields = {{IDC_INDEX, "1a"}},
     .prepare = ManyDevices,
     .boxes = {{"Index : 1a ", "Device Index"}},
     .calls = {"VNX_SetDeviceIdx(0x1A) = 1"}},
    {.name = "SetDeviceIdx 1A",
     .button = IDC_SET_DEVICE_IDX,
     .fields = {{IDC_INDEX, "1A"}},
     .prepare = ManyDevices,
     .boxes = {{"Index : 1a ", "Device Index"}},
     .calls = {"VNX_SetDeviceIdx(0x1A) = 1"}},
    {.name = "SetDeviceIdx 0x1A",
     .button = IDC_SET_DEVICE_IDX,
     .fields = {{IDC_INDEX, "0x1A"}},
     .prepare = ManyDevices,
     .boxes = {{"Index : 1a ", "Device Index"}},
     .calls = {"VNX_SetDeviceIdx(0x1A) = 1"}},
    {.name = "SetDeviceIdx F0001",
     .button = IDC_SET_DEVICE_IDX,
     .fields = {{IDC_INDEX, "F0001"}},
     .prepare = ManyDevices,
     .boxes = {{"Index : 1 ", "Device Index"}},
     .calls = {"VNX_SetDeviceIdx(0x1) = 1"}},
    {.name = "SetDeviceIdx -1",
     .button = IDC_SET_DEVICE_IDX,
     .fields = {{IDC_INDEX, "-1"}},
     .prepare = ManyDevices,
     .boxes = {{"Index : ffff ", "Device Index"}},
     .calls = {"VNX_SetDeviceIdx(0xFFFF) = 1"}},
    {.name = "SetDeviceIdx too large",
     .button = IDC_SET_DEVICE_IDX,
     .fields = {{IDC_INDEX, "123456789ABCDEF"}},
     .prepare = ManyDevices,
     .boxes = {{"Index : ffff ", "Device Index"}},
     .calls = {"VNX_SetDeviceIdx(0xFFFF) = 1"}},
    {.name = "SetDeviceIdx no device",
     .button = IDC_SET_DEVICE_IDX,
     .fields = {{IDC_INDEX, "5"}},
     .boxes = {{"SetDeviceIndedx Error", "Error"}},
     .calls = {"VNX_SetDeviceIdx(0x5) = 0"},
     .fieldsAfter = {{IDC_INDEX, "5"}}},
    {.name = "GetICType",
     .button = IDC_GET_IC_TYPE,
     .calls = {"VNX_GetICType([53 49 4D 31 30 30 00]) = 1"},
     .context = "SIM100"},
    {.name = "GetICType fails",
     .button = IDC_GET_IC_TYPE,
     .failing = {"VNX_GetICType"},
     .boxes = {{"GetICType Error", "Error"}},
     .calls = {"VNX_GetICType([]) = 0"}},
    {.name = "GetICType without a zero",
     .button = IDC_GET_IC_TYPE,
     .prepare =
         [] {
             // Sets eight bytes with no zero among them. The case expects all eight to be logged
             // and shown as the whole Context text, so the display ends at the buffer's length
             // rather than at a terminator.
             sim::SetICTypeBytes({'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'});
         },
     .calls = {"VNX_GetICType([41 42 43 44 45 46 47 48]) = 1"},
     .context = "ABCDEFGH"},
    {.name = "BcdDevice",
     .button = IDC_BCD_DEVICE,
     .prepare = [] { sim::SetIdentity(0x0123, 0, 0); },
     .calls = {"VNX_GetBcdDevice(0x123) = 1"},
     .context = "BcdDevice:01.23"},
    {.name = "BcdDevice 1000",
     .button = IDC_BCD_DEVICE,
     .prepare = [] { sim::SetIdentity(0x1000, 0, 0); },
     .calls = {"VNX_GetBcdDevice(0x1000) = 1"},
     .context = "BcdDevice:10.00"},
    {.name = "BcdDevice FFFF",
     .button = IDC_BCD_DEVICE,
     .prepare = [] { sim::SetIdentity(0xFFFF, 0, 0); },
     .calls = {"VNX_GetBcdDevice(0xFFFF) = 1"},
     .context = "BcdDevice:ff.ff"},
    {.name = "BcdDevice fails",
     .button = IDC_BCD_DEVICE,
     .failing = {"VNX_GetBcdDevice"},
     .boxes = {{"GetBcdDevice Error", "Error"}},
     .calls = {"VNX_GetBcdDevice(?) = 0"}},
    {.name = "GetPidVid",
     .button = IDC_GET_PID_VID,
     .calls = {"VNX_GetPIDVID(0x1209, 0x1) = 1"},
     .context = "PID = 0001 , VID = 1209"},
    {.name = "GetPidVid 1234 AB",
     .button = IDC_GET_PID_VID,
     .prepare = [] { sim::SetIdentity(0, 0x1234, 0xAB); },
     .calls = {"VNX_GetPIDVID(0x1234, 0xAB) = 1"},
     .context = "PID = 00ab , VID = 1234"},
    {.name = "GetPidVid FFFF",
     .button = IDC_GET_PID_VID,
     .prepare = [] { sim::SetIdentity(0, 0xFFFF, 0x8000); },
     .calls = {"VNX_GetPIDVID(0xFFFF, 0x8000) = 1"},
     .context = "PID = 8000 , VID = ffff"},
    {.name = "GetPidVid zero",
     .button = IDC_GET_PID_VID,
     .prepare = [] { sim::SetIdentity(0, 0, 0); },
     .calls = {"VNX_GetPIDVID(0x0, 0x0) = 1"},
     .context = "PID = 0000 , VID = 0000"},
    {.name = "GetPidVid fails",
     .button = IDC_GET_PID_VID,
     .failing = {"VNX_GetPIDVID"},
     .boxes = {{"GetPIDVID Error", "Error"}},
     .calls = {"VNX_GetPIDVID(?, ?) = 0"}},

    // Flash memory.
    {.name = "GetFlashSize",
     .button = IDC_GET_FLASH_SIZE,
     .fields = {{IDC_SIZE, "12"}},
     .calls = {"VNX_GetFlashSize() = 8192"},
     .fieldsAfter = {{IDC_SIZE, "8192"}}},
    {.name = "GetFlashSize -1",
     .button = IDC_GET_FLASH_SIZE,
     .forced = {{"VNX_GetFlashSize", -1}},
     .calls = {"VNX_GetFlashSize() = -1"},
     .fieldsAfter = {{IDC_SIZE, "-1"}}},
    {.name = "SetFlashSize 8K",
     .button = IDC_SET_FLASH_SIZE,
     .fields = {{IDC_SIZE, "8K"}},
     .boxes = {{"SetFlashSize Success", "Success"}},
     .calls = {"VNX_SetFlashSize(0x8) = 1"},
     .fieldsAfter = {{IDC_SIZE, "8K"}}},
    {.name = "SetFlashSize empty",
     .button = IDC_SET_FLASH_SIZE,
     .boxes = {{"SetFlashSize Error", "Error"}},
     .calls = {"VNX_SetFlashSize(0x0) = 0"}},
    {.name = "SetFlashSize -1",
     .button = IDC_SET_FLASH_SIZE,
     .fields = {{IDC_SIZE, "-1"}},
     .boxes = {{"SetFlashSize Error", "Error"}},
     .calls = {"VNX_SetFlashSize(0xFFFFFFFF) = 0"}},
    {.name = "EnableProtect",
     .button = IDC_ENABLE_PROTECT,
     .boxes = {{"SetWriteProtect Success", "Success"}},
     .calls = {"VNX_SetWriteProtect(0x1) = 1"}},
    {.name = "EnableProtect fails",
     .button = IDC_ENABLE_PROTECT,
     .failing = {"VNX_SetWriteProtect"},
     .boxes = {{"SetWriteProtect Error", "Error"}},
     .calls = {"VNX_SetWriteProtect(0x1) = 0"}},
    {.name = "DisableProtect",
     .button = IDC_DISABLE_PROTECT,
     .boxes = {{"SetWriteProtect Success", "Success"}},
     .calls = {"VNX_SetWriteProtect(0x0) = 1"}},
    {.name = "DisableProtect fails",
     .button = IDC_DISABLE_PROTECT,
     .failing = {"VNX_SetWriteProtect"},
     .boxes = {{"SetWriteProtect Error", "Error"}},
     .calls = {"VNX_SetWriteProtect(0x0) = 0"}},
    {.name = "ReadFlash",
     .button = IDC_READ_FLASH,
     .fields = {{IDC_REG_ADDR, "1FA0"}},
     .calls = {"VNX_ReadFlash(0x1FA0, 0x1, [FF]) = 1"},
     .context = "1FA0:   FF, \r\n"},
    {.name = "ReadFlash empty",
     .button = IDC_READ_FLASH,
     .calls = {"VNX_ReadFlash(0x0, 0x1, [FF]) = 1"},
     .context = "0000:   FF, \r\n"},
    {.name = "ReadFlash 1FFFF",
     .button = IDC_READ_FLASH,
     .fields = {{IDC_REG_ADDR, "1FFFF"}},
     .forced = {{"VNX_ReadFlash", 1}},
     .calls = {"VNX_ReadFlash(0xFFFF, 0x1, [00]) = 1"},
     .context = "FFFF:   00, \r\n"},
    {.name = "ReadFlash fails",
     .button = IDC_READ_FLASH,
     .fields = {{IDC_REG_ADDR, "10"}},
     .failing = {"VNX_ReadFlash"},
     .boxes = {{"ReadEEPROM Error", "Error"}},
     .calls = {"VNX_ReadFlash(0x10, 0x1, []) = 0"}},
    {.name = "WriteFlash",
     .button = IDC_WRITE_FLASH,
     .boxes = {{kWriteFlashWarning, "Wrong"}},
     .calls = {"VNX_SetFlashSize(0x2000) = 1", "VNX_SetWriteProtect(0x0) = 1",
               "VNX_WriteFlash(0x1FA0, 0x40, " + kTestBlock + ") = 64", "VNX_SetWriteProtect(0x1) = 1"}},
    {.name = "WriteFlash size refused",
     .button = IDC_WRITE_FLASH,
     .boxes = {{kWriteFlashWarning, "Wrong"}, {"SetFlash Size fail", "Error"}},
     .calls = {"VNX_SetFlashSize(0x2000) = 0"},
     .initialized = false},
    {.name = "WriteFlash writes 63",
     .button = IDC_WRITE_FLASH,
     .forced = {{"VNX_WriteFlash", 63}},
     .boxes = {{kWriteFlashWarning, "Wrong"}, {"update MP Data error", "Error"}},
     .calls = {"VNX_SetFlashSize(0x2000) = 1", "VNX_SetWriteProtect(0x0) = 1",
               "VNX_WriteFlash(0x1FA0, 0x40, " + kTestBlock + ") = 63", "VNX_SetWriteProtect(0x1) = 1"}},
    {.name = "WriteFlash protection stuck",
     .button = IDC_WRITE_FLASH,
     .failing = {"VNX_SetWriteProtect"},
     .boxes = {{kWriteFlashWarning, "Wrong"}, {"update MP Data error", "Error"}, {"SetWriteProtect Error", "Error"}},
     .calls = {"VNX_SetFlashSize(0x2000) = 1", "VNX_SetWriteProtect(0x0) = 0",
               "VNX_WriteFlash(0x1FA0, 0x40, " + kTestBlock + ") = 0", "VNX_SetWriteProtect(0x1) = 0"}},
    {.name = "WriteFlash protection not restored",
     .button = IDC_WRITE_FLASH,
     .forced = {{"VNX_SetWriteProtect", 0}},
     .boxes = {{kWriteFlashWarning, "Wrong"}, {"SetWriteProtect Error", "Error"}},
     .calls = {"VNX_SetFlashSize(0x2000) = 1", "VNX_SetWriteProtect(0x0) = 0",
               "VNX_WriteFlash(0x1FA0, 0x40, " + kTestBlock + ") = 64", "VNX_SetWriteProtect(0x1) = 0"}},
    {.name = "EraseAll empty size", .button = IDC_ERASE_ALL, .boxes = {{"Please Set FLASH Size", "Error"}}},
    {.name = "EraseAll size -1",
     .button = IDC_ERASE_ALL,
     .fields = {{IDC_SIZE, "-1"}},
     .boxes = {{"Please Set FLASH Size", "Error"}}},
    {.name = "EraseAll size 1",
     .button = IDC_ERASE_ALL,
     .fields = {{IDC_SIZE, "1"}},
     .prepare = Unprotect,
     .boxes = {{"EraseAll Success", "Success"}},
     .calls = {"VNX_EraseAll() = 1"}},
    {.name = "EraseAll protected",
     .button = IDC_ERASE_ALL,
     .fields = {{IDC_SIZE, "8K"}},
     .boxes = {{"EraseAll Error", "Error"}},
     .calls = {"VNX_EraseAll() = 0"}},

    // Registers and I2C.
    {.name = "ReadASIC",
     .button = IDC_READ_ASIC,
     .fields = {{IDC_REG_ADDR, "12"}},
     .prepare = [] { VNX_WriteASICRegister(0x12, 0x34); },
     .calls = {"VNX_ReadASICRegister(0x12, [34]) = 1"},
     .context = "0012:   34, \r\n"},
    {.name = "ReadASIC F0012",
     .button = IDC_READ_ASIC,
     .fields = {{IDC_REG_ADDR, "F0012"}},
     .calls = {"VNX_ReadASICRegister(0x12, [00]) = 1"},
     .context = "0012:   00, \r\n"},
    {.name = "ReadASIC empty",
     .button = IDC_READ_ASIC,
     .calls = {"VNX_ReadASICRegister(0x0, [56]) = 1"},
     .context = "0000:   56, \r\n"},
    {.name = "ReadASIC fails",
     .button = IDC_READ_ASIC,
     .failing = {"VNX_ReadASICRegister"},
     .boxes = {{"ReadASIC Error", "Error"}},
     .calls = {"VNX_ReadASICRegister(0x0, []) = 0"}},
    {.name = "WriteASIC",
     .button = IDC_WRITE_ASIC,
     .fields = {{IDC_CONTEXT, "0012:   35, \r\n"}},
     .calls = {"VNX_WriteASICRegister(0x12, 0x35) = 1"},
     .context = "0012:   35, \r\n"},
    {.name = "WriteASIC two bytes",
     .button = IDC_WRITE_ASIC,
     .fields = {{IDC_CONTEXT, "12 35 36"}},
     .calls = {"VNX_WriteASICRegister(0x12, 0x35) = 1"},
     .context = "12 35 36"},
    {.name = "WriteASIC empty box",
     .button = IDC_WRITE_ASIC,
     .fields = {{IDC_CONTEXT, ""}},
     .boxes = {{"WriteASIC: the Context box holds no address", "Error"}},
     .context = ""},
    {.name = "WriteASIC no value",
     .button = IDC_WRITE_ASIC,
     .fields = {{IDC_CONTEXT, "12"}},
     .boxes = {{"WriteASIC: the Context box holds no value", "Error"}},
     .context = "12"},
    {.name = "WriteASIC fails",
     .button = IDC_WRITE_ASIC,
     .fields = {{IDC_CONTEXT, "12 35"}},
     .failing = {"VNX_WriteASICRegister"},
     .boxes = {{"WriteASIC Error", "Error"}},
     .calls = {"VNX_WriteASICRegister(0x12, 0x35) = 0"},
     .context = "12 35"},
    {.name = "ReadSensor",
     .button = IDC_READ_SENSOR,
     .fields = {{IDC_REG_ADDR, "300A"}},
     .calls = {"VNX_ReadSensorRegister(0x300A, 0x56, 0x1) = 1"},
     .context = "300A:   56, \r\n"},
    {.name = "ReadSensor fails",
     .button = IDC_READ_SENSOR,
     .fields = {{IDC_REG_ADDR, "300A"}},
     .failing = {"VNX_ReadSensorRegister"},
     .boxes = {{"ReadSensor Error", "Error"}},
     .calls = {"VNX_ReadSensorRegister(0x300A, ?, 0x1) = 0"}},
    {.name = "WriteSensor",
     .button = IDC_WRITE_SENSOR,
     .fields = {{IDC_CONTEXT, "0100:   7F, \r\n"}},
     .calls = {"VNX_WriteSensorRegister(0x100, 0x7F, 0x1) = 1"},
     .context = "0100:   7F, \r\n"},
    {.name = "WriteSensor 10000 7F",
     .button = IDC_WRITE_SENSOR,
     .fields = {{IDC_CONTEXT, "10000 7F"}},
     .boxes = {{"WriteSensor Error", "Error"}},
     .calls = {"VNX_WriteSensorRegister(0x10000, 0x7F, 0x1) = 0"},
     .context = "10000 7F"},
    {.name = "WriteSensor empty box",
     .button = IDC_WRITE_SENSOR,
     .fields = {{IDC_CONTEXT, ""}},
     .boxes = {{"WriteSensor: the Context box holds no address", "Error"}},
     .context = ""},
    {.name = "WriteSensor no value",
     .button = IDC_WRITE_SENSOR,
     .fields = {{IDC_CONTEXT, "0100:"}},
     .boxes = {{"WriteSensor: the Context box holds no value", "Error"}},
     .context = "0100:"},
    {.name = "ConfigureI2C empty",
     .button = IDC_CONFIGURE_I2C,
     .boxes = {{"ConfigureI2C Success", "Success"}},
     .calls = {"VNX_ProcConfigureI2C(0x0, 0x0) = 1"}},
    {.name = "ConfigureI2C A0",
     .button = IDC_CONFIGURE_I2C,
     .fields = {{IDC_SLAVE_ADDR, "A0"}, {IDC_I2C_PARAM, "1"}},
     .boxes = {{"ConfigureI2C Success", "Success"}},
     .calls = {"VNX_ProcConfigureI2C(0xA0, 0x1) = 1"}},
    {.name = "ConfigureI2C 16 bits",
     .button = IDC_CONFIGURE_I2C,
     .fields = {{IDC_SLAVE_ADDR, "1FFA0"}, {IDC_I2C_PARAM, "3"}},
     .boxes = {{"ConfigureI2C Error", "Error"}},
     .calls = {"VNX_ProcConfigureI2C(0xFFA0, 0x3) = 0"}},
    {.name = "ReadFromI2C",
     .button = IDC_READ_FROM_I2C,
     .fields = {{IDC_REG_ADDR, "10"}},
     .prepare = ConfigureEeprom,
     .calls = {"VNX_ProcReadFromI2C(0x10, 0x8, [FF FF FF FF FF FF FF FF]) = 1"},
     .context = "0010:   FF, FF, FF, FF, FF, FF, FF, FF, \r\n"},
    {.name = "ReadFromI2C unconfigured",
     .button = IDC_READ_FROM_I2C,
     .fields = {{IDC_REG_ADDR, "10"}},
     .boxes = {{"ReadFromI2c Error", "Error"}},
     .calls = {"VNX_ProcReadFromI2C(0x10, 0x8, []) = 0"}},
    {.name = "WriteToI2C 20 1 2 3",
     .button = IDC_WRITE_TO_I2C,
     .fields = {{IDC_CONTEXT, "20 1 2 3"}},
     .prepare = ConfigureEeprom,
     .calls = {"VNX_ProcWriteToI2C(0x20, 0x8, [01 02 03 00 00 00 00 00]) = 1"},
     .context = "20 1 2 3"},
    {.name = "WriteToI2C ten bytes",
     .button = IDC_WRITE_TO_I2C,
     .fields = {{IDC_CONTEXT, "20 1 2 3 4 5 6 7 8 9 A"}},
     .prepare = ConfigureEeprom,
     .calls = {"VNX_ProcWriteToI2C(0x20, 0x8, [01 02 03 04 05 06 07 08]) = 1"},
     .context = "20 1 2 3 4 5 6 7 8 9 A"},
    {.name = "WriteToI2C address only",
     .button = IDC_WRITE_TO_I2C,
     .fields = {{IDC_CONTEXT, "20"}},
     .prepare = ConfigureEeprom,
     .calls = {"VNX_ProcWriteToI2C(0x20, 0x8, [00 00 00 00 00 00 00 00]) = 1"},
     .context = "20"},
    {.name = "WriteToI2C empty box",
     .button = IDC_WRITE_TO_I2C,
     .fields = {{IDC_CONTEXT, ""}},
     .prepare = ConfigureEeprom,
     .boxes = {{"WriteToI2C: the Context box holds no address", "Error"}},
     .context = ""},
    // A box without a single hexadecimal digit names no address: no write.
    {.name = "WriteASIC separators only",
     .button = IDC_WRITE_ASIC,
     .fields = {{IDC_CONTEXT, " "}},
     .boxes = {{"WriteASIC: the Context box holds no address", "Error"}},
     .context = " "},
    {.name = "WriteASIC xyz",
     .button = IDC_WRITE_ASIC,
     .fields = {{IDC_CONTEXT, "xyz"}},
     .boxes = {{"WriteASIC: the Context box holds no address", "Error"}},
     .context = "xyz"},
    {.name = "WriteSensor separators only",
     .button = IDC_WRITE_SENSOR,
     .fields = {{IDC_CONTEXT, " , ; "}},
     .boxes = {{"WriteSensor: the Context box holds no address", "Error"}},
     .context = " , ; "},
    {.name = "WriteToI2C a blank",
     .button = IDC_WRITE_TO_I2C,
     .fields = {{IDC_CONTEXT, " "}},
     .prepare = ConfigureEeprom,
     .boxes = {{"WriteToI2C: the Context box holds no address", "Error"}},
     .context = " "},
    {.name = "WriteToI2C a line break",
     .button = IDC_WRITE_TO_I2C,
     .fields = {{IDC_CONTEXT, "\r\n"}},
     .prepare = ConfigureEeprom,
     .boxes = {{"WriteToI2C: the Context box holds no address", "Error"}},
     .context = "\r\n"},
    {.name = "WriteToI2C xyz",
     .button = IDC_WRITE_TO_I2C,
     .fields = {{IDC_CONTEXT, "xyz"}},
     .prepare = ConfigureEeprom,
     .boxes = {{"WriteToI2C: the Context box holds no address", "Error"}},
     .context = "xyz"},
    {.name = "WriteToI2C digits past the cut only",
     .button = IDC_WRITE_TO_I2C,
     .fields = {{IDC_CONTEXT, std::string(8191, ' ') + "20 1"}},
     .prepare = ConfigureEeprom,
     .boxes = {{"WriteToI2C: the Context box holds no address", "Error"}},
     .context = std::string(8191, ' ') + "20 1"},
    {.name = "WriteToI2C fails",
     .button = IDC_WRITE_TO_I2C,
     .fields = {{IDC_CONTEXT, "20 1"}},
     .boxes = {{"WriteToI2c Error", "Error"}},
     .calls = {"VNX_ProcWriteToI2C(0x20, 0x8, [01 00 00 00 00 00 00 00]) = 0"},
     .context = "20 1"},
    {.name = "WriteToI2C 8191 characters",
     .button = IDC_WRITE_TO_I2C,
     .fields = {{IDC_CONTEXT, LongContext(8191)}},
     .prepare = ConfigureEeprom,
     .calls = {"VNX_ProcWriteToI2C(0x20, 0x8, [12 00 00 00 00 00 00 00]) = 1"},
     .context = LongContext(8191)},
    {.name = "WriteToI2C 8192 characters",
     .button = IDC_WRITE_TO_I2C,
     .fields = {{IDC_CONTEXT, LongContext(8192)}},
     .prepare = ConfigureEeprom,
     .calls = {"VNX_ProcWriteToI2C(0x20, 0x8, [01 00 00 00 00 00 00 00]) = 1"},
     .context = LongContext(8192)},
    {.name = "WriteToI2C 100000 characters",
     .button = IDC_WRITE_TO_I2C,
     .fields = {{IDC_CONTEXT, LongContext(100000)}},
     .prepare = ConfigureEeprom,
     .calls = {"VNX_ProcWriteToI2C(0x20, 0x8, [00 00 00 00 00 00 00 00]) = 1"},
     .context = LongContext(100000)},
};

// Runs every case in turn. The table fixes how results map to boxes: 1 shows the Success box, 0
// the Error box, and other values such as 2 or -1 show none. VNX_UnInitialize's -1 is logged as
// 255, while VNX_Initialize's is logged as -1.
TEST_F(ConsoleTest, EachButtonReportsAndCallsTheLibraryAsDocumented) {
    for (const ClickCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Restart();
        // Most buttons need an initialized library. The Initialize cases start uninitialized so
        // that their own call is the one under test.
        if (c.initialized) VNX_Initialize();
        // prepare runs before sim::Fail and sim::ForceResult, so its own library calls, such as
        // VNX_SetWriteProtect in Unprotect or the I2C setup, are not hit by them.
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
        // types into IDC_CONTEXT states its context explicitly, even when the click leaves it as
        // typed.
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

        // Finds the offset of the first value's two hex digits. For 0040:   FF, FF, ... the
        // separator starts at 4, so byte is 8.
        const std::size_t byte = shown.find(":   ") + 4;
        // Overwrites only that first value with A5, leaving the address and any later values, such
        // as the other seven I2C bytes, in place.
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
