// The headless backend: the platform's windows, menus, painting and message
// boxes kept in memory, for tests on Linux. Dialogs are built from the
// module's compiled templates; every platform call is recorded in order; message
// boxes are recorded and answered with OK. The knobs below stand in for the
// situations a test needs (a failing COM apartment, a minimized window, ...).
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

class CDialog;

namespace headless {

struct Control {
    int id = 0;
    std::string className;  // "Button", "Edit" or "Static"
    std::string text;
    std::uint32_t style = 0;
};

struct MenuItem {
    UINT flags = 0;
    UINT id = 0;
    std::string text;
};

struct MessageBoxRecord {
    HWND owner = nullptr;
    std::string text;
    std::string caption;
    UINT type = 0;
};

struct Knobs {
    // Whether calls and message boxes are recorded; a benchmark of millions
    // of clicks turns it off.
    bool record = true;
    HRESULT coInitializeResult = S_OK;
    bool iconic = false;
    CRect clientRect{0, 0, 556, 572};
    int iconSize = 32;
    bool hasSystemMenu = true;
    // Replaces string resources: nullopt removes one.
    std::map<UINT, std::optional<std::string>> strings;
    // Dialog templates whose windows cannot be created.
    std::vector<UINT> failingTemplates;
    // Runs each modal dialog once it is initialised; the dialog ends with
    // IDCANCEL if the driver leaves it running. Unset: it ends at once.
    std::function<void(CDialog&)> modalDriver;
};

// The knobs, and a fresh start: no windows, no records, default knobs.
Knobs& Settings();
void Reset();

// Every platform call so far, one line each, such as "CoInitializeEx(0x2)".
std::vector<std::string>& Calls();
std::vector<MessageBoxRecord>& MessageBoxes();

// Creates the dialog's window from its template, owned as DoModal would own
// it, and initialises it; the dialog then takes messages until Destroy.
// False when the window cannot be created.
bool Create(CDialog& dialog);
void Destroy(CDialog& dialog);

// What a created window holds.
const std::vector<Control>& Controls(const CWnd& window);
std::string Caption(const CWnd& window);
bool IsEnabled(const CWnd& window);
HWND OwnerOf(const CWnd& window);
HICON Icon(const CWnd& window, bool big);
// The system menu's entries; nothing when the window has no system menu.
std::vector<MenuItem> SystemMenu(const CWnd& window);

// How many windows, icons, menus and paint contexts the backend holds, for
// telling a leak: the same clicks must leave the same count.
std::size_t HeldObjects();

// The resource id an icon was loaded from.
int IconResource(HICON icon);

// Sends the click of a button as Windows does: WM_COMMAND with BN_CLICKED.
void Click(CWnd& window, int buttonId);
// Sets a control's text as a user typing would.
void Type(CWnd& window, int controlId, std::string_view text);
std::string Text(const CWnd& window, int controlId);

}  // namespace headless
