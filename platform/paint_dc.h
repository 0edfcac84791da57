// Painting a window: BeginPaint on construction, EndPaint on destruction.
#pragma once

#include "platform/types.h"

class CWnd;

class CPaintDC {
public:
    explicit CPaintDC(CWnd* window);
    ~CPaintDC();
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;

    HDC m_hDC = nullptr;
    HDC GetSafeHdc() const { return m_hDC; }

    // DrawIcon: draws the icon with its top-left corner at (x, y).
    BOOL DrawIcon(int x, int y, HICON icon);

private:
    // The backend's: the window painted and its paint state (the headless
    // backend needs neither).
    [[maybe_unused]] CWnd* m_window;
    [[maybe_unused]] void* m_paint;
};
