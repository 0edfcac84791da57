// Controller and sensor registers and the raw I2C channel. Reads show their
// bytes in the Context box; writes take the address and the bytes from it,
// so a value that a read has shown can be edited and written back.
#include <cstdio>

#include "app/main_dialog.h"
#include "device/call.h"
#include "res/resource.h"
#include "app/dialog_fields.h"

namespace {

constexpr std::int32_t kSensorWidth = 1;
constexpr std::int32_t kI2CBlockLength = 8;

}  // namespace

void CVornex_SampleDlg::ShowRead(bool succeeded, const std::uint8_t* bytes, std::uint16_t address,
                                 std::int32_t count, const char* errorText) {
    if (succeeded) {
        ShowHexDump(bytes, *this, address, count);
    } else {
        Report(errorText, "Error");
    }
}

bool CVornex_SampleDlg::ReadWriteTarget(const char* button, std::uint32_t* address, std::uint8_t* bytes,
                                        std::int32_t max, bool needsValue) {
    bool hasAddress = false;
    const std::int32_t count = ParseHexBytes(*this, address, bytes, max, &hasAddress);
    const char* missing = !hasAddress ? "address" : needsValue && count == 0 ? "value" : nullptr;
    if (missing == nullptr) return true;
    char text[80];
    std::snprintf(text, sizeof text, "%s: the Context box holds no %s", button, missing);
    Report(text, "Error");
    return false;
}

void CVornex_SampleDlg::OnReadASIC() {
    const std::uint16_t address = ReadHexField(*this, IDC_REG_ADDR);
    std::uint8_t value = 0;
    const bool succeeded = vnx::Call(VNX_ReadASICRegister, address, &value) != 0;
    ShowRead(succeeded, &value, address, 1, "ReadASIC Error");
}

void CVornex_SampleDlg::OnWriteASIC() {
    std::uint32_t address = 0;
    std::uint8_t value = 0;
    if (!ReadWriteTarget("WriteASIC", &address, &value, 1, true)) return;
    ReportFailure(vnx::Call(VNX_WriteASICRegister, address, value), "WriteASIC Error");
}

// Only the low byte of the sensor's value is shown.
void CVornex_SampleDlg::OnReadSensor() {
    const std::uint16_t address = ReadHexField(*this, IDC_REG_ADDR);
    std::uint32_t value = 0;
    const bool succeeded = vnx::Call(VNX_ReadSensorRegister, address, &value, kSensorWidth) != 0;
    const auto lowByte = static_cast<std::uint8_t>(value & 0xFF);
    ShowRead(succeeded, &lowByte, address, 1, "ReadSensor Error");
}

void CVornex_SampleDlg::OnWriteSensor() {
    std::uint32_t address = 0;
    std::uint8_t value = 0;
    if (!ReadWriteTarget("WriteSensor", &address, &value, 1, true)) return;
    ReportFailure(vnx::Call(VNX_WriteSensorRegister, address, value, kSensorWidth), "WriteSensor Error");
}

void CVornex_SampleDlg::OnReadFromI2C() {
    const std::uint16_t address = ReadHexField(*this, IDC_REG_ADDR);
    std::uint8_t block[kI2CBlockLength] = {};
    const bool succeeded = vnx::Call(VNX_ProcReadFromI2C, address, kI2CBlockLength, block) != 0;
    ShowRead(succeeded, block, address, kI2CBlockLength, "ReadFromI2c Error");
}

// Always sends 8 bytes: those the Context box holds, then zeros.
void CVornex_SampleDlg::OnWriteToI2C() {
    std::uint32_t address = 0;
    std::uint8_t block[kI2CBlockLength] = {};
    if (!ReadWriteTarget("WriteToI2C", &address, block, kI2CBlockLength, false)) return;
    ReportFailure(vnx::Call(VNX_ProcWriteToI2C, address, kI2CBlockLength, block), "WriteToI2c Error");
}

void CVornex_SampleDlg::OnConfigureI2C() {
    const std::uint16_t slave = ReadHexField(*this, IDC_SLAVE_ADDR);
    const std::uint16_t param = ReadHexField(*this, IDC_I2C_PARAM);
    ReportOutcome(vnx::Call(VNX_ProcConfigureI2C, slave, param), "ConfigureI2C Success", "ConfigureI2C Error");
}
