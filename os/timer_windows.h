// A waitable timer for the Windows backends, of high resolution where the
// system has one: a plain timed wait ends only at the system's clock tick,
// up to 16 ms late. Either kind waits without processor time.
#pragma once

#include <windows.h>

namespace os {

// A new timer, not set; null when the system has none to give.
HANDLE NewTimer();
// Sets timer to go off once, after that many 100 ns (at least one);
// whether it is set.
bool SetTimerAfter(HANDLE timer, LONGLONG hundredNanoseconds);

}  // namespace os
