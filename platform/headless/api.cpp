// The free-standing window, icon and COM calls on the headless backend:
// recorded in order, answered from the knobs and the module's resources.
#include <cstdio>

#include "platform/backend.h"
#include "platform/headless/state.h"
#include "platform/unicode.h"

// Records the call only; the headless backend has nothing else to do for it.
void platform::backend::Note(std::string_view call) { headless::Log(std::string(call)); }

void platform::backend::WakeModalLoop(HWND) {}

namespace platform {

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
    char line[80];
    // Records the size and the set of classes, and always succeeds.
    std::snprintf(line, sizeof line, "InitCommonControlsEx(%u, 0x%X)", static_cast<unsigned>(init->dwSize),
                  static_cast<unsigned>(init->dwICC));
    headless::Log(line);
    return TRUE;
}

HRESULT CoInitializeEx(void* reserved, std::uint32_t coInit) {
    char line[80];
    // The reserved pointer is recorded only as null or "?"; the result comes from the
    // coInitializeResult knob.
    std::snprintf(line, sizeof line, "CoInitializeEx(%s, 0x%X)", reserved == nullptr ? "null" : "?",
                  static_cast<unsigned>(coInit));
    headless::Log(line);
    return headless::Settings().coInitializeResult;
}

int GetSystemMetrics(int index) {
    headless::Log("GetSystemMetrics(" + std::to_string(index) + ")");
    // Only SM_CXICON and SM_CYICON are answered, from the iconSize knob; every other index gives
    // 0.
    return index == SM_CXICON || index == SM_CYICON ? headless::Settings().iconSize : 0;
}

// Icons from the resources are shared: one handle per icon, never released.
HICON LoadIcon(HINSTANCE, int resourceId) {
    headless::Log("LoadIcon(" + std::to_string(resourceId) + ")");
    // Null when the module has no group icon of that id. Otherwise the handle already made for
    // that id is reused, so two LoadIcon(128) calls return the same pointer.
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

// The text is cleared first, so every failure leaves it empty. An override takes precedence over
// the resource: nullopt gives FALSE, and an empty override also gives FALSE. Otherwise the
// resource's UTF-16 text is converted to UTF-8.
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
