// The free-standing calls of the window, icon and COM API that the program
// makes. They live in namespace platform so that they never collide with the
// Windows headers' own declarations in the win32 backend.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace platform {

// An enumerator of the Windows headers, so it lives here, not beside the
// other constants.
constexpr std::uint32_t COINIT_APARTMENTTHREADED = 0x2;

struct INITCOMMONCONTROLSEX {
    std::uint32_t dwSize;
    std::uint32_t dwICC;
};

// InitCommonControlsEx: registers the common control classes of the set.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);
// CoInitializeEx: enters a COM apartment on the calling thread.
HRESULT CoInitializeEx(void* reserved, std::uint32_t coInit);
// GetSystemMetrics: a system measure, such as the large icon size.
int GetSystemMetrics(int index);
// LoadIcon: an icon of the module at the system's large icon size.
HICON LoadIcon(HINSTANCE module, int resourceId);

}  // namespace platform
