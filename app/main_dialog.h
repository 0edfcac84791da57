// The main dialog: the console's one window. Its button handlers live in
// app/handlers/, one file per group of buttons.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/platform.h"
#include "text/dump_text.h"

class CVornex_SampleDlg : public CDialog {
public:
    CVornex_SampleDlg();
    ~CVornex_SampleDlg() override;

protected:
    BOOL OnInitDialog() override;

    void OnSysCommand(UINT id, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();

    // Initialization and identification.
    void OnInitialize();
    void OnUnInitialize();
    void OnSetDeviceIdx();
    void OnGetICType();
    void OnBcdDevice();
    void OnGetPidVid();

    // Flash memory.
    void OnGetFlashSize();
    void OnSetFlashSize();
    void OnEnableProtect();
    void OnDisableProtect();
    void OnReadFlash();
    void OnWriteFlash();
    void OnEraseAll();

    // Registers and I2C.
    void OnReadASIC();
    void OnWriteASIC();
    void OnReadSensor();
    void OnWriteSensor();
    void OnReadFromI2C();
    void OnWriteToI2C();
    void OnConfigureI2C();

    DECLARE_MESSAGE_MAP()

private:
    // Shows a message box with an OK button, owned by the dialog.
    void Report(const char* text, const char* caption);
    // Reports (successText, "Success") or (errorText, "Error").
    void ReportOutcome(bool succeeded, const char* successText, const char* errorText);
    // Reports (errorText, "Error") on failure only, as the writes do.
    void ReportFailure(bool succeeded, const char* errorText);
    // A read's end: its bytes as dump text at the address, or its error.
    void ShowRead(bool succeeded, const std::uint8_t* bytes, std::uint16_t address, std::int32_t count,
                  const char* errorText);
    // A write's address and at most max bytes from the Context box. Nothing,
    // after telling the user, when the box holds no address (not a single
    // hexadecimal digit), or no value where one is needed.
    std::optional<ParsedDump> ReadWriteTarget(const char* button, std::int32_t max, bool needsValue);

    HICON m_hAppIcon;
};
