#include "platform/headless/state.h"

#include <cstdio>

#include "platform/wnd.h"

#include "platform/backend.h"
#include "platform/headless/module_resources.h"
#include "platform/unicode.h"

namespace headless {

State& GetState() {
    static State state;
    return state;
}

void Log(std::string line) {
    if (GetState().knobs.record) GetState().calls.push_back(std::move(line));
}

Knobs& Settings() { return GetState().knobs; }

void Reset() {
    State& state = GetState();
    state.knobs = Knobs{};
    state.calls.clear();
    state.messageBoxes.clear();
    // Windows go, so their objects must no longer point at them.
    for (const auto& window : state.windows)
        if (window->object != nullptr) window->object->m_hWnd = nullptr;
    state.windows.clear();
}

std::vector<std::string>& Calls() { return GetState().calls; }

std::vector<MessageBoxRecord>& MessageBoxes() { return GetState().messageBoxes; }

const std::vector<Resource>& ModuleResources() {
    static const std::vector<Resource> resources = [] {
        auto read = ReadResourceFile(std::span<const std::uint8_t>(g_moduleResources, g_moduleResourcesSize));
        if (!read) std::fprintf(stderr, "headless: the embedded resources are malformed\n");
        return read.value_or(std::vector<Resource>{});
    }();
    return resources;
}

Control* FindControl(HWND window, int id) {
    if (window == nullptr) return nullptr;
    for (Control& control : window->controls)
        if (control.id == id) return &control;
    return nullptr;
}

std::size_t HeldObjects() {
    const State& state = GetState();
    std::size_t menus = 0;
    for (const auto& window : state.windows) menus += window->systemMenu ? 1 : 0;
    return state.windows.size() + state.icons.size() + state.paintContexts.size() + menus;
}

int IconResource(HICON icon) { return icon != nullptr ? icon->resourceId : 0; }

}  // namespace headless

void platform::backend::Note(std::string_view call) { headless::Log(std::string(call)); }

namespace platform {

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
    char line[80];
    std::snprintf(line, sizeof line, "InitCommonControlsEx(%u, 0x%X)", static_cast<unsigned>(init->dwSize),
                  static_cast<unsigned>(init->dwICC));
    headless::Log(line);
    return TRUE;
}

HRESULT CoInitializeEx(void* reserved, std::uint32_t coInit) {
    char line[80];
    std::snprintf(line, sizeof line, "CoInitializeEx(%s, 0x%X)", reserved == nullptr ? "null" : "?",
                  static_cast<unsigned>(coInit));
    headless::Log(line);
    return headless::Settings().coInitializeResult;
}

int GetSystemMetrics(int index) {
    headless::Log("GetSystemMetrics(" + std::to_string(index) + ")");
    return index == SM_CXICON || index == SM_CYICON ? headless::Settings().iconSize : 0;
}

// Icons from the resources are shared: one handle per icon, never released.
HICON LoadIcon(HINSTANCE, int resourceId) {
    headless::Log("LoadIcon(" + std::to_string(resourceId) + ")");
    if (headless::FindResource(headless::ModuleResources(), headless::kTypeGroupIcon,
                               static_cast<std::uint16_t>(resourceId)) == nullptr)
        return nullptr;
    auto& icons = headless::GetState().icons;
    for (const auto& icon : icons)
        if (icon->resourceId == resourceId) return icon.get();
    icons.push_back(std::make_unique<HICON__>(HICON__{resourceId}));
    return icons.back().get();
}

}  // namespace platform

BOOL CString::LoadString(UINT id) {
    headless::Log("LoadString(" + std::to_string(id) + ")");
    *this = CString();
    const auto& overrides = headless::Settings().strings;
    if (auto found = overrides.find(id); found != overrides.end()) {
        if (!found->second) return FALSE;
        *this = CString(*found->second);
        return !IsEmpty();
    }
    const auto text = headless::FindString(headless::ModuleResources(), static_cast<std::uint16_t>(id));
    if (!text) return FALSE;
    *this = CString(platform::Utf16ToUtf8(*text));
    return TRUE;
}
