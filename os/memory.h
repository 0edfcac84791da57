// Memory that ends where a page the program may not touch begins, so that
// writing past it faults at once instead of overwriting what follows.
#pragma once

#include <cstddef>
#include <cstdint>

namespace os {

// bytes bytes whose last one is the last of a page followed by a page
// without access; kept to the end of the process. Null when the system
// refuses.
std::uint8_t* AllocateBeforeNoAccessPage(std::size_t bytes);

}  // namespace os
