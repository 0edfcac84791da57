// Starting and stopping the library, selecting the device, and reading the
// chip's identification.
#include <cstring>

#include "app/call_success.h"
#include "app/main_dialog.h"
#include "device/call.h"
#include "res/resource.h"
#include "app/dialog_fields.h"

using vnx::Function;

// Results other than 1 and 0 are the library's own business: no report.
void CVornex_SampleDlg::OnInitialize() {
    const std::int32_t result = vnx::Call(VNX_Initialize);
    if (Reported(Function::Initialize, result))
        ReportOutcome(Succeeded(Function::Initialize, result), "Initialization Success", "Initialization Error");
}

void CVornex_SampleDlg::OnUnInitialize() {
    // The result is held in 8 bits, so Reported and Succeeded judge only its low byte.
    const std::uint8_t result = vnx::Call(VNX_UnInitialize);
    if (Reported(Function::UnInitialize, result))
        ReportOutcome(Succeeded(Function::UnInitialize, result), "UnInitialization Success", "UnInitialization Error");
}

void CVornex_SampleDlg::OnSetDeviceIdx() {
    // The index is typed in hexadecimal, so typing 10 selects device 16.
    const std::uint16_t index = ReadHexField(*this, IDC_INDEX);
    if (!Succeeded(Function::SetDeviceIdx, vnx::Call(VNX_SetDeviceIdx, index))) {
        Report("SetDeviceIndedx Error", "Error");
        return;
    }
    CString text;
    // The index is shown in hexadecimal again, so the message echoes what was typed, less any
    // leading zeros.
    text.Format("Index : %x ", static_cast<unsigned>(index));
    Report(text, "Device Index");
}

void CVornex_SampleDlg::OnGetICType() {
    // The buffer is zeroed first, so bytes the library does not write read as the end of the text.
    char type[8] = {};
    if (!Succeeded(Function::GetICType, vnx::Call(VNX_GetICType, type))) {
        Report("GetICType Error", "Error");
        return;
    }
    // The text ends at its zero, or at the end of the buffer if the library
    // wrote none.
    const CString text(std::string_view(type, strnlen(type, sizeof type)));
    SetDlgItemText(IDC_CONTEXT, text);
}

void CVornex_SampleDlg::OnBcdDevice() {
    std::uint16_t release = 0;
    if (!Succeeded(Function::GetBcdDevice, vnx::Call(VNX_GetBcdDevice, &release))) {
        Report("GetBcdDevice Error", "Error");
        return;
    }
    CString text;
    // The high byte is printed first, then the low byte, each as two hex digits: 0x0102 shows as
    // BcdDevice:01.02.
    text.Format("BcdDevice:%2.2x.%2.2x", static_cast<unsigned>(release >> 8), static_cast<unsigned>(release & 0xFF));
    SetDlgItemText(IDC_CONTEXT, text);
}

void CVornex_SampleDlg::OnGetPidVid() {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    // The library fills vendor then product, while the text below names the product first.
    if (!Succeeded(Function::GetPIDVID, vnx::Call(VNX_GetPIDVID, &vendorId, &productId))) {
        Report("GetPIDVID Error", "Error");
        return;
    }
    CString text;
    text.Format("PID = %04x , VID = %04x", static_cast<unsigned>(productId), static_cast<unsigned>(vendorId));
    SetDlgItemText(IDC_CONTEXT, text);
}
