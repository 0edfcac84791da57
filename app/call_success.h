// How the console's handlers judge a library call: by the console's column
// of the one table of success rules (device/results.h).
#pragma once

#include <cstdint>

#include "device/results.h"

// Whether the call of function succeeded (count: what a write asked for).
constexpr bool Succeeded(vnx::Function function, std::int64_t result, std::int64_t count = 0) {
    return vnx::Succeeds(vnx::SuccessOf(function).console, result, count);
}

// Whether the console reports the result at all.
constexpr bool Reported(vnx::Function function, std::int64_t result) {
    return vnx::Reported(vnx::SuccessOf(function).console, result);
}
