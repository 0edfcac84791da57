/*
 * Looks up handlers in event tables chained from a class to its bases, and runs command handlers.
 * GetMessageMap gives the most derived table; FindEntry walks it, then each base through
 * pfnGetBaseMap, and stops at the first match.
 */
#include "platform/cmdtarget.h"

#include <cassert>

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    // The root table is empty and has no base, so it ends every chain.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, AfxSig_end, nullptr}};
    static const AFX_MSGMAP messageMap = {nullptr, entries};
    return &messageMap;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP_ENTRY* CCmdTarget::FindEntry(UINT message, UINT code, UINT id) const {
    for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr;
         map = map->pfnGetBaseMap != nullptr ? map->pfnGetBaseMap() : nullptr) {
        // Each table ends with an AfxSig_end entry. For messages other than WM_COMMAND the code
        // and id are not compared.
        for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->nSig != AfxSig_end; ++entry) {
            if (entry->nMessage != message) continue;
            if (message != WM_COMMAND || (entry->nCode == code && entry->nID == id)) return entry;
        }
    }
    return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT id, UINT code) {
    const AFX_MSGMAP_ENTRY* entry = FindEntry(WM_COMMAND, code, id);
    if (entry == nullptr) return FALSE;
    assert(entry->nSig == AfxSig_vv && "a command handler takes no arguments");
    (this->*entry->pfn)();
    return TRUE;
}
