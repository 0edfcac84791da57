// Modal dialogs on the Windows API: the compiled template created with a
// dialog procedure, the window subclassed so that every message goes through
// the object's event table first, and a modal loop of our own that applies
// Windows' Enter rules the same way under Windows and Wine.
#include <cassert>
#include <cstring>

#include "platform/win32/windows_api.h"
#include "platform/dialog_backend.h"

struct WndBackend {
    static void*& DefaultProc(CWnd& window) { return window.m_defaultProc; }
};

namespace {

const wchar_t kObjectProperty[] = L"VornexPlatformObject";
// The resource type of dialog templates (RT_DIALOG).
constexpr WORD kDialogResourceType = 5;

CWnd* ObjectOf(HWND window) { return static_cast<CWnd*>(::GetPropW(window, kObjectProperty)); }

LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* object = ObjectOf(window);
    if (object == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        assert(object->m_hWnd == window);
        auto proc = reinterpret_cast<WNDPROC>(WndBackend::DefaultProc(*object));
        ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
        ::RemovePropW(window, kObjectProperty);
        object->m_hWnd = nullptr;
        return ::CallWindowProcW(proc, window, message, wParam, lParam);
    }
    return object->WindowProc(message, wParam, lParam);
}

// The position and style of a dialog template, classic or extended.
struct TemplateHeader {
    DWORD style;
    short x, y;
};

TemplateHeader ReadHeader(const void* data) {
    const auto* words = static_cast<const WORD*>(data);
    TemplateHeader header{};
    const bool extended = words[0] == 1 && words[1] == 0xFFFF;
    const auto* bytes = static_cast<const BYTE*>(data);
    std::memcpy(&header.style, bytes + (extended ? 12 : 0), sizeof header.style);
    std::memcpy(&header.x, bytes + (extended ? 18 : 10), sizeof header.x);
    std::memcpy(&header.y, bytes + (extended ? 20 : 12), sizeof header.y);
    return header;
}

// Centres the window over its owner, or on the work area of its screen.
void Centre(HWND window, HWND owner) {
    RECT area{};
    if (owner != nullptr && ::IsWindowVisible(owner) && !::IsIconic(owner)) {
        ::GetWindowRect(owner, &area);
    } else {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
        area = monitor.rcWork;
    }
    RECT rect{};
    ::GetWindowRect(window, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    const int x = area.left + (area.right - area.left - width) / 2;
    const int y = area.top + (area.bottom - area.top - height) / 2;
    ::SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

struct Creation {
    CDialog* dialog;
    TemplateHeader header;
    HWND owner;
};

// Attaches the object to its window at WM_INITDIALOG, initialises it and
// centres it before it is shown. Every other message gets the default
// dialog processing, which the subclass asks for itself.
INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_INITDIALOG) return FALSE;
    const auto* creation = reinterpret_cast<const Creation*>(lParam);
    CDialog* dialog = creation->dialog;
    // One window per object, subclassed once.
    assert(dialog->m_hWnd == nullptr && ObjectOf(window) == nullptr);
    dialog->m_hWnd = window;
    ::SetPropW(window, kObjectProperty, dialog);
    WndBackend::DefaultProc(*dialog) =
        reinterpret_cast<void*>(::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
    assert(WndBackend::DefaultProc(*dialog) != nullptr && "the dialog's own window procedure is kept");
    const LRESULT result = dialog->WindowProc(WM_INITDIALOG, wParam, lParam);
    const TemplateHeader& header = creation->header;
    if (header.x == 0 && header.y == 0 && !(header.style & (DS_CENTER | DS_CENTERMOUSE | DS_ABSALIGN)))
        Centre(window, creation->owner);
    return result;
}

bool IsPushButton(HWND window) {
    wchar_t className[16] = {};
    ::GetClassNameW(window, className, 16);
    if (::lstrcmpiW(className, L"Button") != 0) return false;
    const LONG_PTR type = ::GetWindowLongPtrW(window, GWL_STYLE) & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

bool KeyDown(int key) { return (::GetKeyState(key) & 0x8000) != 0; }

// Keys the dialog handles before the dialog manager sees them: Enter (no
// Ctrl) clicks a focused push button and is OK anywhere else; F1 with no
// modifier raises the Help command at the main window. True when handled.
bool PreTranslateKey(HWND dialog, const MSG& message) {
    if (message.message != WM_KEYDOWN || (message.hwnd != dialog && !::IsChild(dialog, message.hwnd))) return false;
    if (message.wParam == VK_RETURN && !KeyDown(VK_CONTROL)) {
        HWND focus = ::GetFocus();
        if (focus != nullptr && ::IsChild(dialog, focus) && IsPushButton(focus)) {
            ::SendMessageW(focus, BM_CLICK, 0, 0);
        } else {
            ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        }
        return true;
    }
    if (message.wParam == VK_F1 && !KeyDown(VK_SHIFT) && !KeyDown(VK_CONTROL) && !KeyDown(VK_MENU)) {
        CWinApp* app = AfxGetApp();
        HWND main = app != nullptr && app->m_pMainWnd != nullptr ? app->m_pMainWnd->m_hWnd : dialog;
        ::SendMessageW(main, WM_COMMAND, MAKEWPARAM(ID_HELP, 0), 0);
        return true;
    }
    return false;
}

}  // namespace

INT_PTR CDialog::DoModal() {
    DialogBackend::Start(*this);
    HINSTANCE module = AfxGetResourceHandle();
    HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(TemplateId()), MAKEINTRESOURCEW(kDialogResourceType));
    HGLOBAL loaded = found != nullptr ? ::LoadResource(module, found) : nullptr;
    const void* dialogTemplate = loaded != nullptr ? ::LockResource(loaded) : nullptr;
    if (dialogTemplate == nullptr) return -1;

    CWnd* ownerObject = Owner();
    HWND owner = ownerObject != nullptr ? ownerObject->m_hWnd : nullptr;
    const bool ownerWasEnabled = owner != nullptr && !::EnableWindow(owner, FALSE);
    const Creation creation{this, ReadHeader(dialogTemplate), owner};
    HWND window = ::CreateDialogIndirectParamW(module, static_cast<const DLGTEMPLATE*>(dialogTemplate), owner,
                                               DialogProc, reinterpret_cast<LPARAM>(&creation));
    if (window != nullptr) {
        ::ShowWindow(window, SW_SHOWNORMAL);
        MSG message;
        while (!DialogBackend::Ended(*this)) {
            const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
            if (got == 0) {
                ::PostQuitMessage(static_cast<int>(message.wParam));
                break;
            }
            if (got < 0) break;
            if (PreTranslateKey(window, message) || ::IsDialogMessageW(window, &message)) continue;
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    // Enable the owner before the dialog goes, so that it gets the activation.
    if (ownerWasEnabled) ::EnableWindow(owner, TRUE);
    if (owner != nullptr && window != nullptr && ::GetActiveWindow() == window) ::SetActiveWindow(owner);
    if (window != nullptr) ::DestroyWindow(window);
    m_hWnd = nullptr;
    return window != nullptr ? DialogBackend::Result(*this) : -1;
}
