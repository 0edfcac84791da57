/*
 * Keeps the single application object in a file-level pointer that the constructor sets and the
 * destructor clears, and runs it from AfxWinMain. AfxWinMain records the resource module, takes a
 * missing name from the program path, then calls InitInstance and ExitInstance in that order. The
 * Afx accessors read the same pointer and module, so they give nullptr or "" until an application
 * object exists.
 */
#include "platform/winapp.h"

#include "platform/backend.h"

namespace {

CWinApp* g_app = nullptr;
HINSTANCE g_resourceModule = nullptr;

// The file name of the program without folder and extension.
std::string ProgramName(const char* path) {
    // Example: "C:\dir\app.exe" loses its folder to become "app.exe", then its extension to become
    // "app".
    std::string name = path != nullptr ? path : "";
    const std::size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    const std::size_t dot = name.rfind('.');
    // dot > 0 keeps a name that starts with its only dot, such as ".profile", whole.
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

}  // namespace

// Each construction overwrites the pointer, so the last object constructed is the one AfxGetApp
// returns.
CWinApp::CWinApp(const char* appName) : m_appName(appName != nullptr ? appName : "") { g_app = this; }

CWinApp::~CWinApp() {
    // The pointer is cleared only when it still names this object, so destroying an older object
    // leaves a newer one in place.
    if (g_app == this) g_app = nullptr;
}

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

BOOL CWinApp::InitInstance() {
    platform::backend::Note("CWinApp::InitInstance");
    return TRUE;
}

int CWinApp::ExitInstance() {
    platform::backend::Note("CWinApp::ExitInstance");
    return 0;
}

void CWinApp::SetRegistryKey(const char* key) {
    platform::backend::Note("SetRegistryKey");
    m_registryKey = key != nullptr ? key : "";
}

void CWinApp::OnHelp() { platform::backend::Note("CWinApp::OnHelp"); }

CWinApp* AfxGetApp() { return g_app; }

const char* AfxGetAppName() { return g_app != nullptr ? g_app->m_appName.c_str() : ""; }

HINSTANCE AfxGetResourceHandle() { return g_resourceModule; }

void AfxEnableControlContainer() { platform::backend::Note("AfxEnableControlContainer"); }

int AfxWinMain(HINSTANCE instance, const char* programPath) {
    g_resourceModule = instance;
    CWinApp* app = AfxGetApp();
    // With no application object constructed there is nothing to run, and the result is -1.
    if (app == nullptr) return -1;
    if (app->m_appName.empty()) app->m_appName = ProgramName(programPath);
    app->InitInstance();
    return app->ExitInstance();
}
