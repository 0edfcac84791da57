// The window calls of CWnd on the headless backend's windows.
#include <cstdio>

#include "platform/headless/state.h"

namespace {

// Formats the value as uppercase hex with a 0x prefix: 255 gives "0xFF". Twenty-four chars hold
// the prefix, the 16 digits of a 64-bit value and the terminator.
std::string Hex(unsigned long long value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", value);
    return text;
}

// Logs an icon by its resource id, so log lines do not depend on pointer values.
std::string IconName(HICON icon) { return icon != nullptr ? "icon " + std::to_string(icon->resourceId) : "no icon"; }

}  // namespace

int CWnd::GetDlgItemText(int id, CString& text) const {
    const headless::Control* control = headless::FindControl(m_hWnd, id);
    // A missing window or control gives empty text and a length of 0.
    text = control != nullptr ? CString(control->text) : CString();
    return text.GetLength();
}

BOOL CWnd::SetDlgItemText(int id, const char* text) {
    // The call is logged before the lookup, so a write to a missing control still shows in the
    // log.
    headless::Log("SetDlgItemText(" + std::to_string(id) + ")");
    headless::Control* control = headless::FindControl(m_hWnd, id);
    if (control == nullptr) return FALSE;
    control->text = text;
    return TRUE;
}

int CWnd::MessageBox(const char* text, const char* caption, UINT type) {
    // A null caption falls back to the application name, and that name is what gets logged and
    // recorded.
    const std::string shownCaption = caption != nullptr ? caption : AfxGetAppName();
    headless::Log("MessageBox(\"" + std::string(text) + "\", \"" + shownCaption + "\", " + Hex(type) + ")");
    // The box is recorded only while the record knob is set. The call always answers IDOK.
    if (headless::Settings().record) headless::MessageBoxes().push_back({m_hWnd, text, shownCaption, type});
    return IDOK;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_SETICON is logged with the icon's name and WM_ICONERASEBKGND with whether a dc was
    // passed; any other message is logged as hex.
    if (message == WM_SETICON) {
        headless::Log("SendMessage(WM_SETICON, " + std::to_string(wParam) + ", " +
                      IconName(reinterpret_cast<HICON>(lParam)) + ")");
    } else if (message == WM_ICONERASEBKGND) {
        const auto dc = reinterpret_cast<HDC>(wParam);
        headless::Log("SendMessage(WM_ICONERASEBKGND, " + std::string(dc != nullptr ? "paint dc" : "no dc") + ", " +
                      Hex(static_cast<unsigned long long>(lParam)) + ")");
    } else {
        headless::Log("SendMessage(" + Hex(message) + ", " + Hex(wParam) + ", " +
                      Hex(static_cast<unsigned long long>(lParam)) + ")");
    }
    // Without a window the message is logged but not delivered, and the call gives 0.
    if (m_hWnd == nullptr) return 0;
    return WindowProc(message, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SETICON && m_hWnd != nullptr) {
        // ICON_BIG selects the big slot and any other wParam the small one. The icon that was in
        // the slot before is returned.
        HICON& slot = wParam == ICON_BIG ? m_hWnd->bigIcon : m_hWnd->smallIcon;
        HICON previous = slot;
        slot = reinterpret_cast<HICON>(lParam);
        return reinterpret_cast<LRESULT>(previous);
    }
    // Returns 0 without a log line.
    if (message == WM_ICONERASEBKGND) return 0;
    headless::Log("DefWindowProc(" + Hex(message) + ", " + Hex(wParam) + ", " +
                  Hex(static_cast<unsigned long long>(lParam)) + ")");
    return 0;
}

CMenu* CWnd::GetSystemMenu(BOOL revert) {
    headless::Log("GetSystemMenu(" + std::to_string(revert) + ")");
    // The hasSystemMenu knob lets a test give a window no system menu.
    if (m_hWnd == nullptr || !headless::Settings().hasSystemMenu) return nullptr;
    if (!m_hWnd->systemMenu) m_hWnd->systemMenu = std::make_unique<HMENU__>();
    if (!m_systemMenu) m_systemMenu = std::make_unique<CMenu>();
    // The menu is created once per window and the CMenu once per CWnd, and the CMenu is pointed at
    // the current window's menu on every call.
    m_systemMenu->m_hMenu = m_hWnd->systemMenu.get();
    return m_systemMenu.get();
}

BOOL CWnd::IsIconic() const {
    headless::Log("IsIconic");
    // The iconic state and the client rectangle come from the test's knobs, not from the window.
    return headless::Settings().iconic;
}

void CWnd::GetClientRect(CRect* rect) const {
    headless::Log("GetClientRect");
    *rect = headless::Settings().clientRect;
}

BOOL CMenu::AppendMenu(UINT flags, UINT id, const char* text) {
    headless::Log("AppendMenu(" + Hex(flags) + ", " + Hex(id) + ", \"" + (text != nullptr ? text : "") + "\")");
    // The call is logged even when the menu has no handle.
    if (m_hMenu == nullptr) return FALSE;
    m_hMenu->items.push_back({flags, id, text != nullptr ? text : ""});
    return TRUE;
}

CPaintDC::CPaintDC(CWnd* window) : m_window(window), m_paint(nullptr) {
    headless::Log("BeginPaint");
    auto& contexts = headless::GetState().paintContexts;
    // The window pointer is dereferenced, so it must not be null. The new context records the
    // window's handle.
    contexts.push_back(std::make_unique<HDC__>(HDC__{window->m_hWnd}));
    m_hDC = contexts.back().get();
}

CPaintDC::~CPaintDC() {
    headless::Log("EndPaint");
    auto& contexts = headless::GetState().paintContexts;
    // Removes only this object's context, so any other paint contexts that are open stay held.
    std::erase_if(contexts, [this](const auto& dc) { return dc.get() == m_hDC; });
}

BOOL CPaintDC::DrawIcon(int x, int y, HICON icon) {
    headless::Log("DrawIcon(" + std::string(m_hDC != nullptr ? "paint dc" : "no dc") + ", " + std::to_string(x) + ", " +
                  std::to_string(y) + ", " + IconName(icon) + ")");
    return TRUE;
}

namespace headless {

const std::vector<Control>& Controls(const CWnd& window) {
    static const std::vector<Control> none;
    // With no window, a static empty list is returned, so the reference never dangles.
    return window.m_hWnd != nullptr ? window.m_hWnd->controls : none;
}

std::string Caption(const CWnd& window) { return window.m_hWnd != nullptr ? window.m_hWnd->caption : ""; }

bool IsEnabled(const CWnd& window) { return window.m_hWnd != nullptr && window.m_hWnd->enabled; }

HWND OwnerOf(const CWnd& window) { return window.m_hWnd != nullptr ? window.m_hWnd->owner : nullptr; }

HICON Icon(const CWnd& window, bool big) {
    if (window.m_hWnd == nullptr) return nullptr;
    return big ? window.m_hWnd->bigIcon : window.m_hWnd->smallIcon;
}

std::vector<MenuItem> SystemMenu(const CWnd& window) {
    if (window.m_hWnd == nullptr || !window.m_hWnd->systemMenu) return {};
    return window.m_hWnd->systemMenu->items;
}

void Click(CWnd& window, int buttonId) {
    // Goes straight to WindowProc as a BN_CLICKED command, so it skips the log of SendMessage.
    // Button 1 gives a wParam of 0x00000001, with 0 in the high word.
    window.WindowProc(WM_COMMAND, MakeWParam(static_cast<UINT>(buttonId), BN_CLICKED), 0);
}

void Type(CWnd& window, int controlId, std::string_view text) {
    // Sets the text with no log line and no notification; an unknown id does nothing.
    if (Control* control = FindControl(window.m_hWnd, controlId)) control->text = std::string(text);
}

std::string Text(const CWnd& window, int controlId) {
    const Control* control = FindControl(window.m_hWnd, controlId);
    return control != nullptr ? control->text : std::string();
}

}  // namespace headless
