// A window: its handle, the calls the program makes on it, and the dispatch of
// its messages through the event table.
#pragma once

#include <memory>

#include "platform/cmdtarget.h"
#include "platform/cstring.h"
#include "platform/menu.h"

class CWnd : public CCmdTarget {
public:
    CWnd();
    ~CWnd() override;

    HWND m_hWnd = nullptr;

    // GetDlgItemText: the whole text of child control id.
    int GetDlgItemText(int id, CString& text) const;
    // GetDlgItemText into a buffer: at most size - 1 bytes of the text and a
    // terminating zero. Returns the bytes stored, without the zero.
    int GetDlgItemText(int id, char* buffer, int size) const;
    // SetDlgItemText: replaces the whole text of child control id.
    BOOL SetDlgItemText(int id, const char* text);
    // MessageBox: a modal message box owned by this window, captioned with
    // the application's name when no caption is given; the button pressed.
    int MessageBox(const char* text, const char* caption = nullptr, UINT type = MB_OK);
    // SendMessage: delivers a message to this window and gives its result.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // SetIcon: WM_SETICON, the large (big true) or small icon of the window.
    HICON SetIcon(HICON icon, BOOL big);
    // GetSystemMenu: the window's own modifiable copy of its system menu, or
    // nullptr when it has none. The menu object lives as long as the window.
    CMenu* GetSystemMenu(BOOL revert);
    // IsIconic: whether the window is minimized.
    BOOL IsIconic() const;
    // GetClientRect: the client area, from 0,0.
    void GetClientRect(CRect* rect) const;

    // The message being handled, passed on with its own parameters to the
    // default window processing.
    LRESULT Default();

    // Every message of the window enters here; what the event table does not
    // handle goes to DefWindowProc.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    // Base handlers that the event tables name: the default processing.
    void OnSysCommand(UINT id, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    const AFX_MSGMAP* GetMessageMap() const override;

    // Handles the message through the event table; false when no entry does.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // The platform's default processing of a message (backend).
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

private:
    struct Message {
        UINT message = 0;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
    };
    Message m_current;
    std::unique_ptr<CMenu> m_systemMenu;
    // The window procedure behind the platform's own, which does the default
    // processing (win32 backend).
    void* m_defaultProc = nullptr;

    friend struct WndBackend;
};
