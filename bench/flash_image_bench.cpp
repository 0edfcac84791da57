// What one 64-byte VNX_WriteFlash costs with VNXSIM_FLASH naming an image
// file: the lock, the journal and the write in place, each flushed to
// disk. The same for a 64 KiB and a 16 MiB image, since the file work
// follows the bytes changed; beside it, the write to a flash in memory.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>

#include "device/VnxCamLib.h"
#include "simulator/control.h"

namespace {

void BM_Write64(benchmark::State& state, bool withImage) {
    const auto capacity = static_cast<std::size_t>(state.range(0));
    const auto folder = std::filesystem::temp_directory_path() / ("vnxsim_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    sim::Reset(capacity);
    sim::KeepCallLog(false);
    if (withImage) sim::SetFlashImage((folder / "flash.bin").string());
    VNX_Initialize();
    VNX_SetWriteProtect(0);
    std::uint8_t block[64] = {};
    VNX_WriteFlash(0, 64, block);  // the image made whole once
    std::uint32_t address = 0;
    for (auto _ : state) {
        block[0] = static_cast<std::uint8_t>(address);
        if (VNX_WriteFlash(address, 64, block) != 64) state.SkipWithError("the write failed");
        address = (address + 4096 + 64) % static_cast<std::uint32_t>(capacity - 64);
    }
    sim::Reset();
    std::filesystem::remove_all(folder);
}

}  // namespace

BENCHMARK_CAPTURE(BM_Write64, image, true)->Arg(64 << 10)->Arg(16 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Write64, memory, false)->Arg(64 << 10)->Arg(16 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
