// A menu, by its handle.
#pragma once

#include "platform/types.h"

class CMenu {
public:
    explicit CMenu(HMENU menu = nullptr) : m_hMenu(menu) {}

    HMENU m_hMenu;

    // AppendMenu: adds a separator (MF_SEPARATOR) or a text entry
    // (MF_STRING) with a command id at the end of the menu.
    BOOL AppendMenu(UINT flags, UINT id = 0, const char* text = nullptr);
};
