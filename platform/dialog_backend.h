// What a backend's DoModal needs of CDialog's modal state.
#pragma once

#include "platform/dialog.h"

struct DialogBackend {
    static void Start(CDialog& dialog) {
        dialog.m_ended = false;
        dialog.m_result = -1;
    }
    static bool Ended(const CDialog& dialog) { return dialog.m_ended; }
    static int Result(const CDialog& dialog) { return dialog.m_result; }
};
