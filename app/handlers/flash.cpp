// The camera module's flash memory: size, write protection, reading one
// byte, writing the test block, erasing.
#include "app/call_success.h"
#include "app/main_dialog.h"
#include "device/call.h"
#include "res/resource.h"
#include "app/dialog_fields.h"

using vnx::Function;

namespace {

constexpr std::int32_t kTestFlashSize = 8192;
constexpr std::uint32_t kTestBlockOffset = 8096;
constexpr std::int32_t kTestBlockLength = 64;
constexpr std::int32_t kFlashReadBufferSize = vnx::kFlashCallBytes;

}  // namespace

void CVornex_SampleDlg::OnGetFlashSize() {
    CString text;
    text.Format("%d", static_cast<int>(vnx::Call(VNX_GetFlashSize)));
    SetDlgItemText(IDC_SIZE, text);
}

void CVornex_SampleDlg::OnSetFlashSize() {
    ReportOutcome(Succeeded(Function::SetFlashSize, vnx::Call(VNX_SetFlashSize, ReadDecimalField(*this, IDC_SIZE))),
                  "SetFlashSize Success", "SetFlashSize Error");
}

void CVornex_SampleDlg::OnEnableProtect() {
    ReportOutcome(Succeeded(Function::SetWriteProtect, vnx::Call(VNX_SetWriteProtect, 1)), "SetWriteProtect Success",
                  "SetWriteProtect Error");
}

void CVornex_SampleDlg::OnDisableProtect() {
    ReportOutcome(Succeeded(Function::SetWriteProtect, vnx::Call(VNX_SetWriteProtect, 0)), "SetWriteProtect Success",
                  "SetWriteProtect Error");
}

void CVornex_SampleDlg::OnReadFlash() {
    const std::uint16_t address = ReadHexField(*this, IDC_REG_ADDR);
    std::uint8_t buffer[kFlashReadBufferSize] = {};
    const bool succeeded = Succeeded(Function::ReadFlash, vnx::Call(VNX_ReadFlash, address, 1, buffer));
    ShowRead(succeeded, buffer, address, 1, "ReadEEPROM Error");
}

// Writes the test block: 01 to 0F, then zeros, at offset 8096 of an 8 KB
// flash. Protection is switched back on whether or not the write went
// through, so the flash is never left unprotected by this command.
void CVornex_SampleDlg::OnWriteFlash() {
    std::uint8_t block[kTestBlockLength] = {};
    for (int i = 0; i < 15; ++i) block[i] = static_cast<std::uint8_t>(i + 1);

    Report("eeprom size set 8K ,if size wrong , please modify sample code\r\nWrite eeprom will modify fw code!!!!",
           "Wrong");
    if (!Succeeded(Function::SetFlashSize, vnx::Call(VNX_SetFlashSize, kTestFlashSize))) {
        Report("SetFlash Size fail", "Error");
        return;
    }
    vnx::Call(VNX_SetWriteProtect, 0);
    const bool written = Succeeded(
        Function::WriteFlash, vnx::Call(VNX_WriteFlash, kTestBlockOffset, kTestBlockLength, block), kTestBlockLength);
    const bool protectedAgain = Succeeded(Function::SetWriteProtect, vnx::Call(VNX_SetWriteProtect, 1));
    ReportFailure(written, "update MP Data error");
    ReportFailure(protectedAgain, "SetWriteProtect Error");
}

// The Size field is a guard only: the erase takes no size.
void CVornex_SampleDlg::OnEraseAll() {
    if (ReadDecimalField(*this, IDC_SIZE) <= 0) {
        Report("Please Set FLASH Size", "Error");
        return;
    }
    ReportOutcome(Succeeded(Function::EraseAll, vnx::Call(VNX_EraseAll)), "EraseAll Success", "EraseAll Error");
}
