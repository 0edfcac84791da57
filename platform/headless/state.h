// The headless backend's own state: its windows, menus, icons and records.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/headless/resource_file.h"

struct HMENU__ {
    std::vector<headless::MenuItem> items;
};

struct HICON__ {
    int resourceId = 0;
};

// A paint context only remembers the window it paints.
struct HDC__ {
    HWND window = nullptr;
};

// A headless window holds its CWnd, caption, controls, enabled flag, owner and icons. It owns its
// system menu, which GetSystemMenu creates on first use.
struct HWND__ {
    CWnd* object = nullptr;
    std::string caption;
    std::vector<headless::Control> controls;
    bool enabled = true;
    HWND owner = nullptr;
    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;
    std::unique_ptr<HMENU__> systemMenu;
};

namespace headless {

struct State {
    Knobs knobs;
    std::vector<std::string> calls;
    std::vector<MessageBoxRecord> messageBoxes;
    // The state owns every window, icon and paint context, and handles are raw pointers into these
    // entries. A handle stays valid only while its entry remains.
    std::vector<std::unique_ptr<HWND__>> windows;
    std::vector<std::unique_ptr<HICON__>> icons;
    std::vector<std::unique_ptr<HDC__>> paintContexts;
};

State& GetState();
void Log(std::string line);

// The module's resources, read once.
const std::vector<Resource>& ModuleResources();

Control* FindControl(HWND window, int id);

}  // namespace headless
