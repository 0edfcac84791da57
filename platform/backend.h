// What the shared platform code asks of the backend it is linked with.
#pragma once

#include <string_view>

namespace platform::backend {

// Notes a platform call that has no effect of its own here, so that the
// headless backend can record the order of calls; the win32 backend ignores it.
void Note(std::string_view call);

}  // namespace platform::backend
