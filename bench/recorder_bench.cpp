// The recorder's own cost per call: the same calls made straight to a
// library and through the recorder in front of it, each line of the record
// written and flushed. Built natively (the recorder as a shared object in
// front of a stand-in library that answers at once) and for Windows (the
// recorder DLL in front of the simulator DLL, run under Wine).
//   recorder_bench REAL_LIBRARY RECORDER_LIBRARY RECORD_FILE
// Each function is timed in batches, alternating the two ways; the median
// batch of each counts. Goal: at most 5 us a call on top of the real call.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "device/VnxCamLib.h"

namespace {

void* Load(const char* path) {
#if defined(_WIN32)
    return reinterpret_cast<void*>(LoadLibraryA(path));
#else
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
#endif
}

template <typename Function>
Function Find(void* library, const char* name) {
#if defined(_WIN32)
    return reinterpret_cast<Function>(
        reinterpret_cast<void (*)()>(GetProcAddress(static_cast<HMODULE>(library), name)));
#else
    return reinterpret_cast<Function>(dlsym(library, name));
#endif
}

void SetVariable(const char* name, const char* value) {
#if defined(_WIN32)
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
}

// The library's functions that the bench calls.
struct Library {
    explicit Library(void* handle)
        : initialize(Find<decltype(&VNX_Initialize)>(handle, "VNX_Initialize")),
          getFlashSize(Find<decltype(&VNX_GetFlashSize)>(handle, "VNX_GetFlashSize")),
          readAsic(Find<decltype(&VNX_ReadASICRegister)>(handle, "VNX_ReadASICRegister")),
          readFlash(Find<decltype(&VNX_ReadFlash)>(handle, "VNX_ReadFlash")),
          writeFlash(Find<decltype(&VNX_WriteFlash)>(handle, "VNX_WriteFlash")) {}
    bool Whole() const { return initialize && getFlashSize && readAsic && readFlash && writeFlash; }

    decltype(&VNX_Initialize) initialize;
    decltype(&VNX_GetFlashSize) getFlashSize;
    decltype(&VNX_ReadASICRegister) readAsic;
    decltype(&VNX_ReadFlash) readFlash;
    decltype(&VNX_WriteFlash) writeFlash;
};

struct Row {
    const char* call;
    void (*run)(const Library&);
};

std::uint8_t g_bytes[64];

const Row kRows[] = {
    {"VNX_GetFlashSize()", [](const Library& library) { library.getFlashSize(); }},
    {"VNX_ReadASICRegister(1 byte)", [](const Library& library) { library.readAsic(0x20, g_bytes); }},
    {"VNX_ReadFlash(64 bytes)", [](const Library& library) { library.readFlash(0x100, 64, g_bytes); }},
    {"VNX_WriteFlash(64 bytes)", [](const Library& library) { library.writeFlash(0x100, 64, g_bytes); }},
};

// Nanoseconds a call, over one batch.
double Batch(const Row& row, const Library& library, int calls) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) row.run(library);
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / calls;
}

double Median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: recorder_bench REAL_LIBRARY RECORDER_LIBRARY RECORD_FILE\n");
        return 2;
    }
    SetVariable("VNXREC_LIBRARY", argv[1]);
    SetVariable("VNXREC_TRACE", argv[3]);
    void* realHandle = Load(argv[1]);
    void* recorderHandle = Load(argv[2]);
    if (realHandle == nullptr || recorderHandle == nullptr) {
        std::fprintf(stderr, "cannot load %s\n", realHandle == nullptr ? argv[1] : argv[2]);
        return 2;
    }
    const Library real(realHandle);
    const Library recorded(recorderHandle);
    if (!real.Whole() || !recorded.Whole() || recorded.initialize == real.initialize) {
        std::fprintf(stderr, "the libraries lack a function, or are one\n");
        return 2;
    }
    real.initialize();
    recorded.initialize();
    constexpr int kBatches = 15;
    constexpr int kCalls = 2000;
    double worst = 0;
    std::printf("%-30s %10s %12s %12s\n", "call", "real ns", "recorded ns", "recorder ns");
    for (const Row& row : kRows) {
        std::vector<double> straight, through;
        for (int batch = 0; batch < kBatches; ++batch) {
            straight.push_back(Batch(row, real, kCalls));
            through.push_back(Batch(row, recorded, kCalls));
        }
        const double cost = Median(through) - Median(straight);
        worst = std::max(worst, cost);
        std::printf("%-30s %10.0f %12.0f %12.0f\n", row.call, Median(straight), Median(through), cost);
    }
    std::printf("largest cost of the recorder %.0f ns a call: %s\n", worst,
                worst <= 5000 ? "within the goal (5000 ns)" : "OVER THE GOAL (5000 ns)");
    std::remove(argv[3]);
    return 0;
}
