// What a click costs the program beyond the library: each button clicked
// through the event table of the headless dialog against the simulator
// (Click/NAME), beside the same library calls made bare (Library/NAME).
// bench/run pairs them into the overhead table.
#include <benchmark/benchmark.h>

#include <functional>

#include "app/main_dialog.h"
#include "app/vornex_sample_app.h"
#include "device/VnxCamLib.h"
#include "platform/headless/headless.h"
#include "res/resource.h"
#include "simulator/control.h"

namespace {

struct Button {
    const char* name;
    int id;
    std::function<void()> bare;  // the library calls the handler makes
};

std::uint8_t g_bytes[512];
std::uint16_t g_word, g_other;
std::uint32_t g_value;
char g_type[8];

const Button kButtons[] = {
    {"Initialize", IDC_INITIALIZE, [] { VNX_Initialize(); }},
    {"UnInitialize", IDC_UNINITIALIZE, [] { VNX_UnInitialize(); }},
    {"SetDeviceIdx", IDC_SET_DEVICE_IDX, [] { VNX_SetDeviceIdx(0); }},
    {"GetICType", IDC_GET_IC_TYPE, [] { VNX_GetICType(g_type); }},
    {"BcdDevice", IDC_BCD_DEVICE, [] { VNX_GetBcdDevice(&g_word); }},
    {"GetPidVid", IDC_GET_PID_VID, [] { VNX_GetPIDVID(&g_word, &g_other); }},
    {"GetFlashSize", IDC_GET_FLASH_SIZE, [] { VNX_GetFlashSize(); }},
    {"SetFlashSize", IDC_SET_FLASH_SIZE, [] { VNX_SetFlashSize(8192); }},
    {"EnableProtect", IDC_ENABLE_PROTECT, [] { VNX_SetWriteProtect(1); }},
    {"DisableProtect", IDC_DISABLE_PROTECT, [] { VNX_SetWriteProtect(0); }},
    {"ReadFlash", IDC_READ_FLASH, [] { VNX_ReadFlash(0x1FA0, 1, g_bytes); }},
    {"WriteFlash", IDC_WRITE_FLASH,
     [] {
         VNX_SetFlashSize(8192);
         VNX_SetWriteProtect(0);
         VNX_WriteFlash(8096, 64, g_bytes);
         VNX_SetWriteProtect(1);
     }},
    {"EraseAll", IDC_ERASE_ALL, [] { VNX_EraseAll(); }},
    {"ReadASIC", IDC_READ_ASIC, [] { VNX_ReadASICRegister(0x12, g_bytes); }},
    {"WriteASIC", IDC_WRITE_ASIC, [] { VNX_WriteASICRegister(0x12, 0x34); }},
    {"ReadSensor", IDC_READ_SENSOR, [] { VNX_ReadSensorRegister(0x12, &g_value, 1); }},
    {"WriteSensor", IDC_WRITE_SENSOR, [] { VNX_WriteSensorRegister(0x12, 0x34, 1); }},
    {"ReadFromI2C", IDC_READ_FROM_I2C, [] { VNX_ProcReadFromI2C(0x12, 8, g_bytes); }},
    {"WriteToI2C", IDC_WRITE_TO_I2C, [] { VNX_ProcWriteToI2C(0x12, 8, g_bytes); }},
    {"ConfigureI2C", IDC_CONFIGURE_I2C, [] { VNX_ProcConfigureI2C(0xA0, 1); }},
};

// The device as a session leaves it: initialized, the EEPROM selected.
void Prepare() {
    sim::Reset();
    sim::KeepCallLog(false);
    VNX_Initialize();
    VNX_ProcConfigureI2C(0xA0, 1);
}

void BM_Click(benchmark::State& state, const Button* button) {
    headless::Reset();
    headless::Settings().record = false;
    Prepare();
    CVornex_SampleDlg dialog;
    headless::Create(dialog);
    // Fields typed as for a read and a write at register 12.
    const std::pair<int, const char*> fields[] = {{IDC_INDEX, "0"},     {IDC_SIZE, "8192"},
                                                  {IDC_REG_ADDR, "12"}, {IDC_SLAVE_ADDR, "A0"},
                                                  {IDC_I2C_PARAM, "1"}, {IDC_CONTEXT, "0012:   34, \r\n"}};
    for (const auto& [id, text] : fields) headless::Type(dialog, id, text);
    for (auto _ : state) {
        headless::Click(dialog, button->id);
        // A read writes the Context box: put the write's text back.
        headless::Type(dialog, IDC_CONTEXT, "0012:   34, \r\n");
    }
    headless::Destroy(dialog);
}

void BM_Library(benchmark::State& state, const Button* button) {
    Prepare();
    for (auto _ : state) button->bare();
}

const bool kRegistered = [] {
    for (const Button& button : kButtons) {
        benchmark::RegisterBenchmark((std::string("Click/") + button.name).c_str(), BM_Click, &button);
        benchmark::RegisterBenchmark((std::string("Library/") + button.name).c_str(), BM_Library, &button);
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
