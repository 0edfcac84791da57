// The one way the program calls the camera controller library. On 32-bit
// x86 every call goes through a small thunk that keeps the stack pointer in a
// callee-saved register and puts it back after the call, so the library may
// pop its arguments itself (__stdcall) or leave them (__cdecl): one build
// works with a library of either convention. Elsewhere there is one
// convention and the call is direct.
//   vnx::Call(VNX_ReadFlash, address, 1, buffer)
#ifndef VNX_CALL_H
#define VNX_CALL_H

#include <cstdint>
#include <type_traits>

#include "device/VnxCamLib.h"
#include "device/functions.h"

namespace vnx {

#if defined(_WIN32) && defined(__i386__)
using Entry = void (*)();
// Pushes count words (words[0] at the lowest address), calls function and
// returns its EAX, with the stack pointer as it was before the call.
extern "C" std::uint32_t vnx_call_words(Entry function, const std::uint32_t* words, std::uint32_t count);

namespace detail {
// An argument converted as a direct call converts it, as its stack word.
template <class P, class A>
std::uint32_t Word(A argument) {
    const P parameter = argument;
    if constexpr (std::is_pointer_v<P>) {
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(parameter));
    } else {
        return static_cast<std::uint32_t>(parameter);
    }
}
}  // namespace detail
#endif

template <class R, class... P, class... A>
R Call(R(VNX_CALL* function)(P...), A... arguments) {
    static_assert(sizeof...(P) == sizeof...(A), "one argument for each parameter");
#if defined(_WIN32) && defined(__i386__)
    static_assert(((sizeof(P) <= 4 && (std::is_integral_v<P> || std::is_pointer_v<P>)) && ...),
                  "every parameter is an integer or a pointer of one stack word");
    static_assert(std::is_integral_v<R> && sizeof(R) <= 4, "the result comes in EAX");
    const std::uint32_t words[sizeof...(P) + 1] = {detail::Word<P>(arguments)..., 0};
    return static_cast<R>(vnx_call_words(reinterpret_cast<Entry>(function), words, sizeof...(P)));
#else
    return function(arguments...);
#endif
}

}  // namespace vnx

#endif
