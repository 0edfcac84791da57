// A modal dialog on a template of the resource module.
#pragma once

#include "platform/wnd.h"

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // DoModal: creates the dialog from its template, calls OnInitDialog,
    // shows it, runs it until it ends, destroys the window and returns the end
    // code; -1 when it cannot be created. A dialog without a parent is owned
    // by the application's main window, which stays disabled meanwhile; one
    // placed at 0,0 without a centring style is centred over its owner, or on
    // the screen when it has none.
    INT_PTR DoModal();

    // The platform's own initialisation; true lets it focus the first tab stop.
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    // Ends the modal run with the end code.
    void EndDialog(int result);

    UINT TemplateId() const { return m_templateId; }
    CWnd* Owner() const;

    // Commands the dialog's table leaves alone go on to the application.
    BOOL OnCmdMsg(UINT id, UINT code) override;

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    const AFX_MSGMAP* GetMessageMap() const override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    UINT m_templateId;
    CWnd* m_pParentWnd;
    int m_result = -1;
    bool m_ended = false;

    friend struct DialogBackend;
};
