/*
 * Holds the headless backend's single state in a function-local static and gives tests access to
 * it: the call log, the message box records, the knobs, the embedded module resources and a count
 * of held objects. Reset returns the knobs and records to their defaults and drops the windows.
 */
#include "platform/headless/state.h"

#include <cstdio>

#include "platform/headless/module_resources.h"

namespace headless {

State& GetState() {
    static State state;
    return state;
}

void Log(std::string line) {
    // Calls are recorded only while the record knob is set, and are dropped otherwise.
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
    // Parsed once, on first use. Malformed resources print one message and give an empty list, so
    // every later lookup finds nothing.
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
    // Each window, icon and paint context counts once, as does each window's system menu once it
    // has been created.
    return state.windows.size() + state.icons.size() + state.paintContexts.size() + menus;
}

int IconResource(HICON icon) { return icon != nullptr ? icon->resourceId : 0; }

}  // namespace headless
