// The window calls of CWnd, CMenu and CPaintDC on the Windows API.
#include <algorithm>
#include <vector>

#include "platform/win32/windows_api.h"

namespace {

// Reads the control's text as UTF-16 and converts it to UTF-8. A zero or negative length gives "".
// The buffer holds length + 1 wide characters so that the terminating zero fits, and a negative
// count from GetWindowTextW is clamped to 0 before Narrow.
std::string WindowText(HWND window) {
    const int length = ::GetWindowTextLengthW(window);
    if (length <= 0) return {};
    std::vector<wchar_t> text(static_cast<std::size_t>(length) + 1);
    const int got = ::GetWindowTextW(window, text.data(), length + 1);
    return win32::Narrow(text.data(), static_cast<std::size_t>(std::max(got, 0)));
}

}  // namespace

int CWnd::GetDlgItemText(int id, CString& text) const {
    HWND control = ::GetDlgItem(m_hWnd, id);
    // A missing control gives an empty CString, so the result is 0, the same as for an empty
    // control.
    text = control != nullptr ? CString(WindowText(control)) : CString();
    return text.GetLength();
}

BOOL CWnd::SetDlgItemText(int id, const char* text) { return ::SetDlgItemTextW(m_hWnd, id, win32::Wide(text).c_str()); }

int CWnd::MessageBox(const char* text, const char* caption, UINT type) {
    const std::wstring shownCaption = win32::Wide(caption != nullptr ? caption : AfxGetAppName());
    return ::MessageBoxW(m_hWnd, win32::Wide(text).c_str(), shownCaption.c_str(), type);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::SendMessageW(m_hWnd, message, wParam, lParam);
}

// The window procedure that the subclassing replaced, or the system's own.
LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Set when the window was subclassed; when it is null, the system's default processing handles
    // the message.
    auto proc = reinterpret_cast<WNDPROC>(m_defaultProc);
    if (proc == nullptr) return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
    return ::CallWindowProcW(proc, m_hWnd, message, wParam, lParam);
}

CMenu* CWnd::GetSystemMenu(BOOL revert) {
    HMENU menu = ::GetSystemMenu(m_hWnd, revert);
    if (menu == nullptr) return nullptr;
    // The object is made once and then reused: each call rebinds it to the handle just returned,
    // so a pointer from an earlier call stays valid and follows the latest handle.
    if (!m_systemMenu) m_systemMenu = std::make_unique<CMenu>();
    m_systemMenu->m_hMenu = menu;
    return m_systemMenu.get();
}

BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }

void CWnd::GetClientRect(CRect* rect) const {
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    *rect = {client.left, client.top, client.right, client.bottom};
}

BOOL CMenu::AppendMenu(UINT flags, UINT id, const char* text) {
    // A separator carries no text, so nothing is converted and nullptr is passed.
    if (flags & MF_SEPARATOR) return ::AppendMenuW(m_hMenu, flags, id, nullptr);
    return ::AppendMenuW(m_hMenu, flags, id, win32::Wide(text).c_str());
}

// The PAINTSTRUCT sits on the heap behind an untyped member. BeginPaint here and EndPaint in the
// destructor pair up over the object's lifetime.
CPaintDC::CPaintDC(CWnd* window) : m_window(window), m_paint(new PAINTSTRUCT{}) {
    m_hDC = ::BeginPaint(window->m_hWnd, static_cast<PAINTSTRUCT*>(m_paint));
}

CPaintDC::~CPaintDC() {
    ::EndPaint(m_window->m_hWnd, static_cast<PAINTSTRUCT*>(m_paint));
    // EndPaint has already used the struct with the same window, so it can be freed now.
    delete static_cast<PAINTSTRUCT*>(m_paint);
}

BOOL CPaintDC::DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }
