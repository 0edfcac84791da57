/*
 * Maps the byte count rounded up to whole pages plus one page, makes that last page inaccessible
 * and returns the address bytes before it: with 4096-byte pages, 5000 bytes map three pages and
 * start 3192 bytes in.
 */
#include <sys/mman.h>
#include <unistd.h>

#include "os/memory.h"

namespace os {

std::uint8_t* AllocateBeforeNoAccessPage(std::size_t bytes) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t pages = (bytes + page - 1) / page;
    void* start = mmap(nullptr, (pages + 1) * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED) return nullptr;
    auto* first = static_cast<std::uint8_t*>(start);
    if (mprotect(first + pages * page, page, PROT_NONE) != 0) return nullptr;
    return first + pages * page - bytes;
}

}  // namespace os
