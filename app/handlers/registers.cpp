// Controller and sensor registers and the raw I2C channel. Reads show their
// bytes in the Context box; writes take the address and the bytes from it,
// so a value that a read has shown can be edited and written back.
#include <algorithm>

#include "app/call_success.h"
#include "app/main_dialog.h"
#include "device/call.h"
#include "res/resource.h"
#include "app/dialog_fields.h"

using vnx::Function;

namespace {

// This is the width argument of both sensor calls, so reads and writes use the same width.
constexpr std::int32_t kSensorWidth = 1;
// Each I2C read and write moves exactly this many bytes, however many the Context box holds.
constexpr std::int32_t kI2CBlockLength = vnx::kI2CCallBytes;

}  // namespace

// Every read handler ends here. On success the Context box is replaced by the dump, so a later
// write can take its address and value from it. On failure the box keeps its old text.
void CVornex_SampleDlg::ShowRead(bool succeeded, const std::uint8_t* bytes, std::uint16_t address, std::int32_t count,
                                 const char* errorText) {
    if (succeeded) {
        ShowHexDump(bytes, *this, address, count);
    } else {
        Report(errorText, "Error");
    }
}

std::optional<ParsedDump> CVornex_SampleDlg::ReadWriteTarget(const char* button, std::int32_t max, bool needsValue) {
    ContextBox box = ReadContextBox(*this, max);
    // If the box holds no hexadecimal digit, the address is missing and takes priority. A box with
    // an address but no bytes fails only when needsValue is true. For example, the same box
    // refuses WriteASIC with "value" but lets WriteToI2C send zeros.
    const char* missing = !box.holdsDigit ? "address" : needsValue && box.dump.bytes.empty() ? "value" : nullptr;
    // The parsed dump is moved out, not copied.
    if (missing == nullptr) return std::move(box.dump);
    CString text;
    text.Format("%s: the Context box holds no %s", button, missing);
    Report(text, "Error");
    return std::nullopt;
}

void CVornex_SampleDlg::OnReadASIC() {
    const std::uint16_t address = ReadHexField(*this, IDC_REG_ADDR);
    std::uint8_t value = 0;
    const bool succeeded = Succeeded(Function::ReadASICRegister, vnx::Call(VNX_ReadASICRegister, address, &value));
    ShowRead(succeeded, &value, address, 1, "ReadASIC Error");
}

void CVornex_SampleDlg::OnWriteASIC() {
    // max of 1 keeps only the first byte, and needsValue guarantees bytes[0] exists.
    const auto target = ReadWriteTarget("WriteASIC", 1, true);
    if (!target) return;
    ReportFailure(
        Succeeded(Function::WriteASICRegister, vnx::Call(VNX_WriteASICRegister, target->address, target->bytes[0])),
        "WriteASIC Error");
}

// Only the low byte of the sensor's value is shown.
void CVornex_SampleDlg::OnReadSensor() {
    const std::uint16_t address = ReadHexField(*this, IDC_REG_ADDR);
    std::uint32_t value = 0;
    const bool succeeded =
        Succeeded(Function::ReadSensorRegister, vnx::Call(VNX_ReadSensorRegister, address, &value, kSensorWidth));
    // The low byte is taken even when the read failed, and ShowRead then ignores it.
    const auto lowByte = static_cast<std::uint8_t>(value & 0xFF);
    ShowRead(succeeded, &lowByte, address, 1, "ReadSensor Error");
}

void CVornex_SampleDlg::OnWriteSensor() {
    const auto target = ReadWriteTarget("WriteSensor", 1, true);
    if (!target) return;
    ReportFailure(Succeeded(Function::WriteSensorRegister,
                            vnx::Call(VNX_WriteSensorRegister, target->address, target->bytes[0], kSensorWidth)),
                  "WriteSensor Error");
}

void CVornex_SampleDlg::OnReadFromI2C() {
    // The address field is hexadecimal, so typing 12 reads from 0x12.
    const std::uint16_t address = ReadHexField(*this, IDC_REG_ADDR);
    std::uint8_t block[kI2CBlockLength] = {};
    const bool succeeded =
        Succeeded(Function::ProcReadFromI2C, vnx::Call(VNX_ProcReadFromI2C, address, kI2CBlockLength, block));
    ShowRead(succeeded, block, address, kI2CBlockLength, "ReadFromI2c Error");
}

// Always sends 8 bytes: those the Context box holds, then zeros.
void CVornex_SampleDlg::OnWriteToI2C() {
    // needsValue is false, so an address with no bytes still writes all zeros.
    const auto target = ReadWriteTarget("WriteToI2C", kI2CBlockLength, false);
    if (!target) return;
    std::uint8_t block[kI2CBlockLength] = {};
    // ParseDumpText was capped at kI2CBlockLength, which keeps this copy inside block.
    std::copy(target->bytes.begin(), target->bytes.end(), block);
    ReportFailure(
        Succeeded(Function::ProcWriteToI2C, vnx::Call(VNX_ProcWriteToI2C, target->address, kI2CBlockLength, block)),
        "WriteToI2c Error");
}

void CVornex_SampleDlg::OnConfigureI2C() {
    // Both fields are hexadecimal and cut to 16 bits: typing A0 gives slave 0xA0, that is 160.
    const std::uint16_t slave = ReadHexField(*this, IDC_SLAVE_ADDR);
    const std::uint16_t param = ReadHexField(*this, IDC_I2C_PARAM);
    ReportOutcome(Succeeded(Function::ProcConfigureI2C, vnx::Call(VNX_ProcConfigureI2C, slave, param)),
                  "ConfigureI2C Success", "ConfigureI2C Error");
}
