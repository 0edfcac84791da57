// What vnxcam's guards cost a call: camera:: calls (the guarded thunk, the
// guard bytes before and after, the call watch, the success rule) against
// the same stand-in functions called plainly, as the console calls the
// library. The stand-ins answer at once, so the difference is the guards'.
// Built natively and for Windows (run under Wine).
//   guard_bench [CALLS]
// Goal: at most 50 ns a call natively.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cli/camera/camera.h"
#include "device/call.h"

namespace {

std::uint8_t VNX_CALL StandInReadAsic(std::uint32_t address, std::uint8_t* value) {
    *value = static_cast<std::uint8_t>(address);
    return 1;
}

std::int32_t VNX_CALL StandInReadFlash(std::uint32_t, std::int32_t count, std::uint8_t* buffer) {
    std::memset(buffer, 0xA5, static_cast<std::size_t>(count));
    return count;
}

using Clock = std::chrono::steady_clock;

// The median of batches of calls, in ns a call.
template <typename Call>
double NanosecondsPerCall(Call call, int calls) {
    constexpr int kBatches = 21;
    std::vector<double> batches;
    for (int batch = 0; batch < kBatches; ++batch) {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < calls; ++i) call(i);
        batches.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count() / calls);
    }
    std::nth_element(batches.begin(), batches.begin() + kBatches / 2, batches.end());
    return batches[kBatches / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int calls = argc > 1 ? std::atoi(argv[1]) : 200000;
    vnx::Entries entries;
    entries.ReadASICRegister = StandInReadAsic;
    entries.ReadFlash = StandInReadFlash;
    vnxcam::camera::Use(entries, "stand-in");
    static std::uint8_t buffer[vnx::kFlashCallBytes];
    volatile std::uint8_t sink = 0;
    const double plainAsic = NanosecondsPerCall(
        [&](int i) {
            std::uint8_t value = 0;
            vnx::Call(entries.ReadASICRegister, static_cast<std::uint32_t>(i), &value);
            sink = value;
        },
        calls);
    const double guardedAsic = NanosecondsPerCall(
        [&](int i) {
            std::uint8_t value = 0;
            vnxcam::camera::ReadAsic(static_cast<std::uint32_t>(i), value);
            sink = value;
        },
        calls);
    const double plainFlash = NanosecondsPerCall(
        [&](int i) {
            vnx::Call(entries.ReadFlash, static_cast<std::uint32_t>(i), vnx::kFlashCallBytes, buffer);
            sink = buffer[0];
        },
        calls / 4);
    const double guardedFlash = NanosecondsPerCall(
        [&](int i) {
            vnxcam::camera::ReadFlash(static_cast<std::uint32_t>(i), vnx::kFlashCallBytes, buffer);
            sink = buffer[0];
        },
        calls / 4);
    std::printf("VNX_ReadASICRegister: %.1f ns plain, %.1f ns guarded: %.1f ns of guards a call\n", plainAsic,
                guardedAsic, guardedAsic - plainAsic);
    std::printf("VNX_ReadFlash of 512 bytes: %.1f ns plain, %.1f ns guarded: %.1f ns of guards a call\n", plainFlash,
                guardedFlash, guardedFlash - plainFlash);
    return 0;
}
