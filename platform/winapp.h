// The application: one global instance, run by the platform's entry point.
#pragma once

#include <string>

#include "platform/cmdtarget.h"
#include "platform/wnd.h"

class CWinApp : public CCmdTarget {
public:
    explicit CWinApp(const char* appName = nullptr);
    ~CWinApp() override;

    // The platform's own start-up. The default has nothing to do here: no
    // language resource module is chosen.
    virtual BOOL InitInstance();
    virtual int ExitInstance();

    // SetRegistryKey: records the key under which the platform would keep
    // settings. Nothing is ever read or written there.
    void SetRegistryKey(const char* key);

    // The Help command (ID_HELP). The program has no help content, so it does
    // nothing: no help file is looked for and nothing is shown.
    void OnHelp();

    CWnd* m_pMainWnd = nullptr;
    std::string m_appName;      // the program file's name, without extension
    std::string m_registryKey;  // as given, byte for byte

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    const AFX_MSGMAP* GetMessageMap() const override;
};

// The one application object, and its name ("" when there is none).
CWinApp* AfxGetApp();
const char* AfxGetAppName();

// AfxEnableControlContainer: lets dialogs host ActiveX controls. No dialog of
// this program holds one, so there is nothing to set up.
void AfxEnableControlContainer();
// AfxGetResourceHandle: the module that holds the resources.
HINSTANCE AfxGetResourceHandle();

// The entry point's work: names the application, runs InitInstance, then
// ExitInstance. The program's InitInstance holds its whole run and returns
// false, so no message loop of the application's own is ever needed.
int AfxWinMain(HINSTANCE instance, const char* programPath);
