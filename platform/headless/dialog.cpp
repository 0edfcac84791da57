// Modal dialogs of the headless backend, built from the module's templates.
#include <algorithm>
#include <cassert>

#include "platform/dialog_backend.h"
#include "platform/headless/dialog_template.h"
#include "platform/headless/state.h"
#include "platform/unicode.h"

namespace {

// Names the three numbered classes the templates use; any other number becomes, for example,
// "#131" for 0x83.
std::string ClassName(const headless::ResourceId& windowClass) {
    if (!windowClass.isNumber) return platform::Utf16ToUtf8(windowClass.name);
    switch (windowClass.number) {
        case 0x80: return "Button";
        case 0x81: return "Edit";
        case 0x82: return "Static";
        default: return "#" + std::to_string(windowClass.number);
    }
}

// Makes a window with the template's caption and one control per item; an item whose title is a
// number, such as an icon, gets empty text.
std::unique_ptr<HWND__> BuildWindow(const headless::DialogTemplate& dialogTemplate) {
    auto window = std::make_unique<HWND__>();
    window->caption = platform::Utf16ToUtf8(dialogTemplate.title);
    for (const headless::DialogItem& item : dialogTemplate.items) {
        headless::Control control;
        control.id = item.id;
        control.className = ClassName(item.windowClass);
        control.style = item.style;
        if (!item.title.isNumber) control.text = platform::Utf16ToUtf8(item.title.name);
        window->controls.push_back(std::move(control));
    }
    return window;
}

}  // namespace

namespace headless {

// Fails, and records the failure, when the template resource is missing or unreadable or its id is
// in failingTemplates.
bool Create(CDialog& dialog) {
    assert(dialog.m_hWnd == nullptr && "one window per dialog object");
    const auto& failing = Settings().failingTemplates;
    const headless::Resource* resource =
        FindResource(ModuleResources(), kTypeDialog, static_cast<std::uint16_t>(dialog.TemplateId()));
    const auto dialogTemplate = resource != nullptr ? ReadDialogTemplate(resource->data) : std::nullopt;
    if (!dialogTemplate || std::find(failing.begin(), failing.end(), dialog.TemplateId()) != failing.end()) {
        Log("CreateDialog(" + std::to_string(dialog.TemplateId()) + ") failed");
        return false;
    }
    Log("CreateDialog(" + std::to_string(dialog.TemplateId()) + ")");
    auto window = BuildWindow(*dialogTemplate);
    window->object = &dialog;
    CWnd* owner = dialog.Owner();
    window->owner = owner != nullptr ? owner->m_hWnd : nullptr;
    // The owner is disabled for the dialog's life, as a modal run would do, and Destroy enables it
    // again.
    if (window->owner != nullptr) window->owner->enabled = false;
    // m_hWnd is set and the window held before WM_INITDIALOG, so OnInitDialog already finds its
    // controls.
    dialog.m_hWnd = window.get();
    GetState().windows.push_back(std::move(window));
    dialog.WindowProc(WM_INITDIALOG, 0, 0);
    return true;
}

void Destroy(CDialog& dialog) {
    HWND window = dialog.m_hWnd;
    if (window == nullptr) return;
    Log("DestroyWindow(" + std::to_string(dialog.TemplateId()) + ")");
    if (window->owner != nullptr) window->owner->enabled = true;
    dialog.m_hWnd = nullptr;
    // Erasing the held pointer frees the window; the dialog has already dropped its handle.
    std::erase_if(GetState().windows, [window](const auto& held) { return held.get() == window; });
}

}  // namespace headless

INT_PTR CDialog::DoModal() {
    headless::Log("DoModal(" + std::to_string(TemplateId()) + ")");
    // Start resets the end state, so a failed create returns -1 without calling Destroy.
    DialogBackend::Start(*this);
    if (!headless::Create(*this)) return -1;
    if (headless::Settings().modalDriver) headless::Settings().modalDriver(*this);
    // A driver that leaves the dialog running, or no driver at all, ends it with IDCANCEL; a
    // driver that clicks IDOK makes DoModal return IDOK.
    if (!DialogBackend::Ended(*this)) EndDialog(IDCANCEL);
    headless::Destroy(*this);
    return DialogBackend::Result(*this);
}
