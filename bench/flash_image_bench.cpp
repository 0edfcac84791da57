// What a call costs where the module's state is kept. One 64-byte
// VNX_WriteFlash with VNXSIM_FLASH naming an image file: the lock, the
// journal and the write in place, each flushed to disk, the same for a
// 64 KiB and a 16 MiB image, since the file work follows the bytes changed.
// The same write with the flash in the state folder (VNXSIM_STATE: the
// mapped module with its lock and journal, flushed at the end; goal: at most
// 20 us), and a controller register's write and read there (goal: at most
// 5 us each); beside them, the calls to a module in memory.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>

#include "device/VnxCamLib.h"
#include "simulator/control.h"

namespace {

enum class Kept { Image, StateFolder, Memory };

std::filesystem::path Folder() {
    return std::filesystem::temp_directory_path() / ("vnxsim_bench_" + std::to_string(getpid()));
}

void Start(Kept kept, std::size_t capacity) {
    std::filesystem::remove_all(Folder());
    std::filesystem::create_directories(Folder());
    sim::Reset(capacity);
    sim::KeepCallLog(false);
    if (kept == Kept::Image) sim::SetFlashImage((Folder() / "flash.bin").string());
    if (kept == Kept::StateFolder) sim::SetStateFolder((Folder() / "state").string());
    VNX_Initialize();
    VNX_SetWriteProtect(0);
}

void Stop() {
    sim::Reset();
    std::filesystem::remove_all(Folder());
}

void BM_Write64(benchmark::State& state, Kept kept) {
    const auto capacity = static_cast<std::size_t>(state.range(0));
    Start(kept, capacity);
    std::uint8_t block[64] = {};
    VNX_WriteFlash(0, 64, block);  // the image made whole once
    std::uint32_t address = 0;
    for (auto _ : state) {
        block[0] = static_cast<std::uint8_t>(address);
        if (VNX_WriteFlash(address, 64, block) != 64) state.SkipWithError("the write failed");
        address = (address + 4096 + 64) % static_cast<std::uint32_t>(capacity - 64);
    }
    Stop();
}

void BM_AsicWrite(benchmark::State& state, Kept kept) {
    Start(kept, sim::kDefaultFlashBytes);
    std::uint8_t value = 0;
    for (auto _ : state)
        if (VNX_WriteASICRegister(0x20, ++value) != 1) state.SkipWithError("the write failed");
    Stop();
}

void BM_AsicRead(benchmark::State& state, Kept kept) {
    Start(kept, sim::kDefaultFlashBytes);
    std::uint8_t value = 0;
    for (auto _ : state)
        if (VNX_ReadASICRegister(0x20, &value) != 1) state.SkipWithError("the read failed");
    Stop();
}

}  // namespace

BENCHMARK_CAPTURE(BM_Write64, image, Kept::Image)->Arg(64 << 10)->Arg(16 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Write64, state, Kept::StateFolder)->Arg(64 << 10)->Arg(16 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Write64, memory, Kept::Memory)->Arg(64 << 10)->Arg(16 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AsicWrite, state, Kept::StateFolder)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AsicWrite, memory, Kept::Memory)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AsicRead, state, Kept::StateFolder)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AsicRead, memory, Kept::Memory)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
