/*
 * Gives CDialog its end handling and routing: IDOK and IDCANCEL go through EndDialog, which
 * records the code and wakes the backend's modal loop, and commands the dialog's table lacks go on
 * to the application.
 */
#include "platform/dialog.h"

#include "platform/backend.h"
#include "platform/winapp.h"

CDialog::CDialog(UINT templateId, CWnd* parent) : m_templateId(templateId), m_pParentWnd(parent) {}

CDialog::~CDialog() = default;

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, &CDialog::OnOK)
ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

BOOL CDialog::OnInitDialog() { return TRUE; }

void CDialog::OnOK() { EndDialog(IDOK); }

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::EndDialog(int result) {
    m_result = result;
    m_ended = true;
    platform::backend::WakeModalLoop(m_hWnd);
}

CWnd* CDialog::Owner() const {
    if (m_pParentWnd != nullptr) return m_pParentWnd;
    CWinApp* app = AfxGetApp();
    CWnd* main = app != nullptr ? app->m_pMainWnd : nullptr;
    // Without a parent it is the application's main window, but only when that window exists and
    // is not this dialog itself.
    return main != this && main != nullptr && main->m_hWnd != nullptr ? main : nullptr;
}

BOOL CDialog::OnCmdMsg(UINT id, UINT code) {
    if (CWnd::OnCmdMsg(id, code)) return TRUE;
    CWinApp* app = AfxGetApp();
    return app != nullptr && app->OnCmdMsg(id, code);
}

BOOL CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // WM_INITDIALOG is answered with OnInitDialog's result and not passed to CWnd.
    if (message == WM_INITDIALOG) {
        *result = OnInitDialog();
        return TRUE;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, result);
}
