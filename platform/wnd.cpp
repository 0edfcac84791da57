/*
 * Dispatches a window's messages. WindowProc saves the message being handled and asks OnWndMsg to
 * handle it. OnWndMsg sends WM_COMMAND to the command handlers and looks every other message up in
 * the event table. It calls the handler through a member pointer cast back to the shape named by
 * nSig. Whatever it does not handle goes to DefWindowProc. Default replays the saved message,
 * which is how the base handlers pass their message on.
 */
#include "platform/wnd.h"

#include <algorithm>
#include <cassert>
#include <cstring>

CWnd::CWnd() = default;
CWnd::~CWnd() = default;

const AFX_MSGMAP* CWnd::GetThisMessageMap() {
    // This table holds only the end marker, so lookups continue into CCmdTarget's table.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, AfxSig_end, nullptr}};
    static const AFX_MSGMAP messageMap = {&CCmdTarget::GetThisMessageMap, entries};
    return &messageMap;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The message is saved and restored so that a message sent while another is being handled
    // leaves Default working on the outer message once it returns.
    const Message outer = m_current;
    m_current = {message, wParam, lParam};
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
    m_current = outer;
    return result;
}

// The table keeps every handler as AFX_PMSG; nSig tells its real type, to
// which it is cast back before the call.
#pragma GCC diagnostic ignored "-Wcast-function-type"

namespace {

// The handler shape that the event-table macro of each window message writes.
[[maybe_unused]] AfxSig SignatureOf(UINT message) {
    switch (message) {
        case WM_SYSCOMMAND: return AfxSig_vwl;
        case WM_QUERYDRAGICON: return AfxSig_hv;
        default: return AfxSig_vv;
    }
}

}  // namespace

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    *result = 0;
    // The low word carries the command id and the high word the notification code.
    if (message == WM_COMMAND) return OnCmdMsg(LoWord(wParam), HiWord(wParam));
    const AFX_MSGMAP_ENTRY* entry = FindEntry(message, 0, 0);
    if (entry == nullptr) return FALSE;
    // A debug check that the table entry's shape fits the message: WM_SYSCOMMAND needs vwl,
    // WM_QUERYDRAGICON needs hv, and any other message needs vv.
    assert(entry->nSig == SignatureOf(message) && "the handler's shape does not fit its message");
    switch (entry->nSig) {
        case AfxSig_vv: (this->*entry->pfn)(); break;
        case AfxSig_vwl:
            (this->*reinterpret_cast<void (CWnd::*)(UINT, LPARAM)>(entry->pfn))(static_cast<UINT>(wParam), lParam);
            break;
        case AfxSig_hv:
            *result = reinterpret_cast<LRESULT>((this->*reinterpret_cast<HCURSOR (CWnd::*)()>(entry->pfn))());
            break;
        case AfxSig_end: return FALSE;
    }
    return TRUE;
}

int CWnd::GetDlgItemText(int id, char* buffer, int size) const {
    if (size <= 0) return 0;
    CString text;
    GetDlgItemText(id, text);
    // One byte is kept for the zero. Example: with size 5 and text "hello!", 4 bytes "hell" and a
    // zero are stored, and the result is 4.
    const std::size_t stored = std::min(text.str().size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.str().data(), stored);
    buffer[stored] = '\0';
    return static_cast<int>(stored);
}

LRESULT CWnd::Default() { return DefWindowProc(m_current.message, m_current.wParam, m_current.lParam); }

HICON CWnd::SetIcon(HICON icon, BOOL big) {
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }

void CWnd::OnPaint() { Default(); }

// The default processing's result is handed back as the cursor.
HCURSOR CWnd::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }
