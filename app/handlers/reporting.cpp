// How the handlers report: a message box with an OK button, owned by the
// dialog.
#include "app/main_dialog.h"

void CVornex_SampleDlg::Report(const char* text, const char* caption) { MessageBox(text, caption, MB_OK); }

void CVornex_SampleDlg::ReportOutcome(bool succeeded, const char* successText, const char* errorText) {
    if (succeeded) {
        Report(successText, "Success");
    } else {
        Report(errorText, "Error");
    }
}

void CVornex_SampleDlg::ReportFailure(bool succeeded, const char* errorText) {
    if (!succeeded) Report(errorText, "Error");
}
