// What the shared platform code asks of the backend it is linked with.
#pragma once

#include <string_view>

#include "platform/types.h"

namespace platform::backend {

// Notes a platform call that has no effect of its own here, so that the
// headless backend can record the order of calls; the win32 backend ignores it.
void Note(std::string_view call);

// Wakes the modal loop of a dialog that has just ended. An end that comes in
// a sent message (IDOK from another program) is handled inside the loop's
// wait for a posted one, so the win32 backend posts WM_NULL; the headless
// backend has no loop to wake.
void WakeModalLoop(HWND dialog);

}  // namespace platform::backend
