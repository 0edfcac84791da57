// Every handler with each library function it calls failing, or giving an
// odd result: exactly the reports of the failure tables (and of the mended
// writes), and every field left alone but those the handler writes.
#include <map>
#include <optional>

#include "console_fixture.h"
#include "device/VnxCamLib.h"
#include "res/resource.h"

namespace {

// Valid input in every field, so that only the library decides.
const std::map<int, std::string> kFields = {
    {IDC_INDEX, "0"},       {IDC_SIZE, "8192"},   {IDC_REG_ADDR, "10"},
    {IDC_SLAVE_ADDR, "A0"}, {IDC_I2C_PARAM, "1"}, {IDC_CONTEXT, "0010:   01, \r\n"},
};

// One row: the handler behind button is clicked after function is made to fail or to return
// result, and boxes lists every message box expected, in order, as text and caption.
struct Fault {
    int button;
    const char* function;                // made to fail, or given the result
    std::optional<std::int64_t> result;  // nullopt: fails
    std::vector<Box> boxes;
    std::map<int, std::string> written = {};  // fields the handler writes
    std::map<int, std::string> typed = {};    // fields changed from kFields first
};

// The rows fix which results count as failures: VNX_Initialize reports at 0 but not at 2 or -1,
// and VNX_WriteFlash reports at both 63 and 65. Every WriteFlash row opens with the warning box; a
// failing VNX_SetWriteProtect there gives two error boxes, a forced 0 only one. VNX_GetFlashSize
// shows no box and writes its result, 0 on failure, into the size field. A size of 0 makes
// EraseAll ask for a size, and the write handlers report an empty or address-only Context box in
// place of the library's failure.
const Fault kFaults[] = {
    {IDC_INITIALIZE, "VNX_Initialize", std::nullopt, {{"Initialization Error", "Error"}}},
    {IDC_INITIALIZE, "VNX_Initialize", 0, {{"Initialization Error", "Error"}}},
    {IDC_INITIALIZE, "VNX_Initialize", 2, {}},
    {IDC_INITIALIZE, "VNX_Initialize", -1, {}},
    {IDC_UNINITIALIZE, "VNX_UnInitialize", std::nullopt, {{"UnInitialization Error", "Error"}}},
    {IDC_UNINITIALIZE, "VNX_UnInitialize", 2, {}},
    {IDC_UNINITIALIZE, "VNX_UnInitialize", 255, {}},
    {IDC_SET_DEVICE_IDX, "VNX_SetDeviceIdx", std::nullopt, {{"SetDeviceIndedx Error", "Error"}}},
    {IDC_GET_IC_TYPE, "VNX_GetICType", std::nullopt, {{"GetICType Error", "Error"}}},
    {IDC_BCD_DEVICE, "VNX_GetBcdDevice", std::nullopt, {{"GetBcdDevice Error", "Error"}}},
    {IDC_GET_PID_VID, "VNX_GetPIDVID", std::nullopt, {{"GetPIDVID Error", "Error"}}},
    {IDC_GET_FLASH_SIZE, "VNX_GetFlashSize", std::nullopt, {}, {{IDC_SIZE, "0"}}},
    {IDC_GET_FLASH_SIZE, "VNX_GetFlashSize", -1, {}, {{IDC_SIZE, "-1"}}},
    {IDC_SET_FLASH_SIZE, "VNX_SetFlashSize", std::nullopt, {{"SetFlashSize Error", "Error"}}},
    {IDC_ENABLE_PROTECT, "VNX_SetWriteProtect", std::nullopt, {{"SetWriteProtect Error", "Error"}}},
    {IDC_DISABLE_PROTECT, "VNX_SetWriteProtect", std::nullopt, {{"SetWriteProtect Error", "Error"}}},
    {IDC_READ_FLASH, "VNX_ReadFlash", std::nullopt, {{"ReadEEPROM Error", "Error"}}},
    {IDC_WRITE_FLASH,
     "VNX_SetFlashSize",
     std::nullopt,
     {{kWriteFlashWarning, "Wrong"}, {"SetFlash Size fail", "Error"}}},
    {IDC_WRITE_FLASH,
     "VNX_SetWriteProtect",
     std::nullopt,
     {{kWriteFlashWarning, "Wrong"}, {"update MP Data error", "Error"}, {"SetWriteProtect Error", "Error"}}},
    {IDC_WRITE_FLASH, "VNX_SetWriteProtect", 0, {{kWriteFlashWarning, "Wrong"}, {"SetWriteProtect Error", "Error"}}},
    {IDC_WRITE_FLASH,
     "VNX_WriteFlash",
     std::nullopt,
     {{kWriteFlashWarning, "Wrong"}, {"update MP Data error", "Error"}}},
    {IDC_WRITE_FLASH, "VNX_WriteFlash", 63, {{kWriteFlashWarning, "Wrong"}, {"update MP Data error", "Error"}}},
    {IDC_WRITE_FLASH, "VNX_WriteFlash", 65, {{kWriteFlashWarning, "Wrong"}, {"update MP Data error", "Error"}}},
    {IDC_ERASE_ALL, "VNX_EraseAll", std::nullopt, {{"EraseAll Error", "Error"}}},
    {IDC_ERASE_ALL, "VNX_EraseAll", std::nullopt, {{"Please Set FLASH Size", "Error"}}, {}, {{IDC_SIZE, "0"}}},
    {IDC_READ_ASIC, "VNX_ReadASICRegister", std::nullopt, {{"ReadASIC Error", "Error"}}},
    {IDC_WRITE_ASIC, "VNX_WriteASICRegister", std::nullopt, {{"WriteASIC Error", "Error"}}},
    {IDC_WRITE_ASIC,
     "VNX_WriteASICRegister",
     std::nullopt,
     {{"WriteASIC: the Context box holds no address", "Error"}},
     {},
     {{IDC_CONTEXT, ""}}},
    {IDC_WRITE_ASIC,
     "VNX_WriteASICRegister",
     std::nullopt,
     {{"WriteASIC: the Context box holds no value", "Error"}},
     {},
     {{IDC_CONTEXT, "0010:"}}},
    {IDC_READ_SENSOR, "VNX_ReadSensorRegister", std::nullopt, {{"ReadSensor Error", "Error"}}},
    {IDC_WRITE_SENSOR, "VNX_WriteSensorRegister", std::nullopt, {{"WriteSensor Error", "Error"}}},
    {IDC_WRITE_SENSOR,
     "VNX_WriteSensorRegister",
     std::nullopt,
     {{"WriteSensor: the Context box holds no address", "Error"}},
     {},
     {{IDC_CONTEXT, ""}}},
    {IDC_WRITE_SENSOR,
     "VNX_WriteSensorRegister",
     std::nullopt,
     {{"WriteSensor: the Context box holds no value", "Error"}},
     {},
     {{IDC_CONTEXT, "10"}}},
    {IDC_CONFIGURE_I2C, "VNX_ProcConfigureI2C", std::nullopt, {{"ConfigureI2C Error", "Error"}}},
    {IDC_READ_FROM_I2C, "VNX_ProcReadFromI2C", std::nullopt, {{"ReadFromI2c Error", "Error"}}},
    {IDC_WRITE_TO_I2C, "VNX_ProcWriteToI2C", std::nullopt, {{"WriteToI2c Error", "Error"}}},
    {IDC_WRITE_TO_I2C,
     "VNX_ProcWriteToI2C",
     std::nullopt,
     {{"WriteToI2C: the Context box holds no address", "Error"}},
     {},
     {{IDC_CONTEXT, ""}}},
};

TEST_F(ConsoleTest, EveryFaultGivesItsReportAndLeavesTheFieldsAlone) {
    for (const Fault& fault : kFaults) {
        SCOPED_TRACE(std::string(fault.function) + " at button " + std::to_string(fault.button) +
                     (fault.result ? " giving " + std::to_string(*fault.result) : " failing"));
        // Restart gives each row a fresh simulator and dialog, so a fault armed for one row cannot
        // reach the next.
        Restart();
        // The device is opened and the I2C bus configured directly, with the same slave address
        // and parameter as the fields, before any fault is armed, so these calls succeed and the
        // handler under test meets a ready device.
        VNX_Initialize();
        VNX_ProcConfigureI2C(0xA0, 1);
        // A row's typed entries replace the shared values before every field is typed.
        auto fields = kFields;
        for (const auto& [id, text] : fault.typed) fields[id] = text;
        for (const auto& [id, text] : fields) Type(id, text);
        // ASSERT_TRUE stops the row when the simulator refuses the request, so a misspelt function
        // name in the table cannot pass unnoticed.
        if (fault.result) {
            ASSERT_TRUE(sim::ForceResult(fault.function, *fault.result));
        } else {
            ASSERT_TRUE(sim::Fail(fault.function));
        }

        Click(fault.button);

        // Boxes also checks that each box is owned by the dialog and has only an OK button;
        // comparing whole vectors checks the count and the order of the boxes.
        EXPECT_EQ(Boxes(), fault.boxes);
        // Every field must hold the text the row says the handler writes, or else exactly what was
        // typed.
        for (const auto& [id, text] : fields) {
            const auto written = fault.written.find(id);
            EXPECT_EQ(Text(id), written != fault.written.end() ? written->second : text) << "field " << id;
        }
    }
}

}  // namespace
