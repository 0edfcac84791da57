/*
 * Does the same with VirtualAlloc: whole pages for bytes plus one PAGE_NOACCESS page, with the
 * returned pointer ending exactly at that page. The pointer is therefore page-aligned only when
 * bytes is a multiple of the page size.
 */
#include <windows.h>

#include "os/memory.h"

namespace os {

std::uint8_t* AllocateBeforeNoAccessPage(std::size_t bytes) {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const std::size_t page = system.dwPageSize;
    const std::size_t pages = (bytes + page - 1) / page;
    auto* start = static_cast<std::uint8_t*>(
        VirtualAlloc(nullptr, (pages + 1) * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (start == nullptr) return nullptr;
    DWORD old = 0;
    if (!VirtualProtect(start + pages * page, page, PAGE_NOACCESS, &old)) return nullptr;
    return start + pages * page - bytes;
}

}  // namespace os
