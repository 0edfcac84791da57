// A library call that a crash inside it cannot take down: an exception the
// library raises and does not handle itself (an access violation, a stack
// overflow, a C++ exception it lets out) ends the call, which then gives
// the exception's code. g++ has no __try; a frame-based handler of the call
// thunk does it (guarded_call.cpp). Natively, and for the console, calls
// are plain (device/call.h).
//   if (const auto crash = vnx::Guarded(result, VNX_ReadFlash, address, 1, buffer)) ...
#pragma once

#include <cstdint>
#include <optional>

#include "device/call.h"

namespace vnx {

#ifdef _WIN32
extern "C" {
// Calls function with up to three arguments (the stack words on 32-bit
// x86, the first argument registers on x64), behind a handler that ends
// the call when an exception reaches it. Its result, or 0 with
// *crashCode set to the exception's code.
std::uintptr_t vnx_call_guarded(void (*function)(), const std::uintptr_t* words, std::uint32_t count,
                                std::uint32_t* crashCode);
}

namespace detail {
template <class P, class A>
std::uintptr_t GuardedWord(A argument) {
    const P parameter = argument;
    if constexpr (std::is_pointer_v<P>) {
        return reinterpret_cast<std::uintptr_t>(parameter);
    } else if constexpr (std::is_signed_v<P>) {
        return static_cast<std::uintptr_t>(static_cast<std::intptr_t>(parameter));
    } else {
        return static_cast<std::uintptr_t>(parameter);
    }
}
}  // namespace detail
#endif

// Whether the exception that ended a call; result is the call's result.
template <class R, class... P, class... A>
std::optional<std::uint32_t> Guarded(R& result, R(VNX_CALL* function)(P...), A... arguments) {
    static_assert(sizeof...(P) == sizeof...(A), "one argument for each parameter");
#ifdef _WIN32
    static_assert(sizeof...(P) <= 3, "the thunk passes three arguments at most");
    static_assert(((sizeof(P) <= sizeof(void*) && (std::is_integral_v<P> || std::is_pointer_v<P>)) && ...),
                  "every parameter is an integer or a pointer of one word");
    const std::uintptr_t words[4] = {detail::GuardedWord<P>(arguments)...};
    std::uint32_t crash = 0;
    const std::uintptr_t value =
        vnx_call_guarded(reinterpret_cast<void (*)()>(function), words, sizeof...(P), &crash);
    result = static_cast<R>(value);
    if (crash != 0) return crash;
    return std::nullopt;
#else
    result = function(arguments...);
    return std::nullopt;
#endif
}

// The system's name for an exception code ("access violation"), or empty.
const char* ExceptionName(std::uint32_t code);

// From now on an exception that no handler takes, in any thread (the
// library's own too), ends the process with one line on standard error
// (what, in which thread) and exit status 1, and the system shows no crash
// box.
void ContainUnhandledExceptions(const char* program);

}  // namespace vnx
