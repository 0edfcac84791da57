#include "app/vornex_sample_app.h"

#include "app/main_dialog.h"

namespace {

// "本機 AppWizard 所產生的應用程式" in code page 950. The key is recorded for
// the platform and never used: the program keeps no settings.
constexpr char kRegistryKey[] =
    "\xA5\xBB\xBE\xF7 AppWizard \xA9\xD2\xB2\xA3\xA5\xCD\xAA\xBA\xC0\xB3\xA5\xCE\xB5\x7B\xA6\xA1";

}  // namespace

CVornex_SampleApp theApp;

CVornex_SampleApp::CVornex_SampleApp() = default;

CVornex_SampleApp::~CVornex_SampleApp() = default;

BEGIN_MESSAGE_MAP(CVornex_SampleApp, CWinApp)
ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

BOOL CVornex_SampleApp::InitInstance() {
    platform::INITCOMMONCONTROLSEX initControls;
    initControls.dwSize = sizeof(initControls);
    initControls.dwICC = ICC_WIN95_CLASSES;
    platform::InitCommonControlsEx(&initControls);

    CWinApp::InitInstance();
    AfxEnableControlContainer();
    SetRegistryKey(kRegistryKey);

    CVornex_SampleDlg dialog;
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;

    // The dialog has ended: return false to end the program rather than
    // start the application's message loop.
    return FALSE;
}
