// Calls each of the library's 19 functions through vnx::Call, as the program
// does, and checks that the call left the stack pointer where it was and
// that the arguments and results crossed intact. Built for 32-bit Windows and
// run against a library of each calling convention.
//   call_test.exe      (VnxCamLib.dll beside it)
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>

#include "device/call.h"

namespace {

struct Row {
    const char* function;
    std::function<bool()> call;  // true when the library gave the expected answer
};

bool g_kept = true;
std::uint8_t g_bytes[8];
std::uint8_t g_readBack[8];

// One call through the binding, with the stack pointer read right before and
// right after it.
template <class R, class... P, class... A>
R Checked(R(VNX_CALL* function)(P...), A... arguments) {
    std::uintptr_t before = 0;
    std::uintptr_t after = 0;
    asm volatile("movl %%esp, %0" : "=r"(before)::"memory");
    const R result = vnx::Call(function, arguments...);
    asm volatile("movl %%esp, %0" : "=r"(after)::"memory");
    if (before != after) {
        std::printf("  stack pointer %08lX before, %08lX after\n", static_cast<unsigned long>(before),
                    static_cast<unsigned long>(after));
        g_kept = false;
    }
    return result;
}

}  // namespace

int main() {
    for (std::uint8_t i = 0; i < 8; ++i) g_bytes[i] = static_cast<std::uint8_t>(0xA1 + i);
    std::uint16_t vendor = 0, product = 0, release = 0;
    std::uint8_t asic = 0;
    std::uint32_t sensor = 0;
    char type[8] = {};
    // In this order, each on the device state the rows before it left.
    const Row rows[] = {
        {"VNX_Initialize", [] { return Checked(VNX_Initialize) == 1; }},
        {"VNX_SetDeviceIdx", [] { return Checked(VNX_SetDeviceIdx, 0) != 0; }},
        {"VNX_GetICType", [&] { return Checked(VNX_GetICType, type) != 0 && type[0] != '\0'; }},
        {"VNX_GetBcdDevice", [&] { return Checked(VNX_GetBcdDevice, &release) != 0 && release != 0; }},
        {"VNX_GetPIDVID",
         [&] { return Checked(VNX_GetPIDVID, &vendor, &product) != 0 && vendor == 0x1209 && product == 0x0001; }},
        {"VNX_GetFlashSize", [] { return Checked(VNX_GetFlashSize) > 0; }},
        {"VNX_SetFlashSize",
         [] { return Checked(VNX_SetFlashSize, 0x1FC0) != 0 && Checked(VNX_GetFlashSize) == 0x1FC0; }},
        {"VNX_SetWriteProtect", [] { return Checked(VNX_SetWriteProtect, 0) != 0; }},
        {"VNX_WriteFlash", [] { return Checked(VNX_WriteFlash, 0x1FA0, 8, g_bytes) == 8; }},
        {"VNX_ReadFlash",
         [] { return Checked(VNX_ReadFlash, 0x1FA0, 8, g_readBack) != 0 && std::memcmp(g_readBack, g_bytes, 8) == 0; }},
        {"VNX_EraseAll",
         [] {
             return Checked(VNX_EraseAll) != 0 && Checked(VNX_ReadFlash, 0x1FA0, 1, g_readBack) != 0 &&
                    g_readBack[0] == 0xFF;
         }},
        {"VNX_WriteASICRegister", [] { return Checked(VNX_WriteASICRegister, 0x1234, 0x5A) != 0; }},
        {"VNX_ReadASICRegister", [&] { return Checked(VNX_ReadASICRegister, 0x1234, &asic) != 0 && asic == 0x5A; }},
        {"VNX_WriteSensorRegister", [] { return Checked(VNX_WriteSensorRegister, 0x0200, 0x7E, 1) != 0; }},
        {"VNX_ReadSensorRegister",
         [&] { return Checked(VNX_ReadSensorRegister, 0x0200, &sensor, 1) != 0 && sensor == 0x7E; }},
        {"VNX_ProcConfigureI2C", [] { return Checked(VNX_ProcConfigureI2C, 0xA0, 1) != 0; }},
        {"VNX_ProcWriteToI2C", [] { return Checked(VNX_ProcWriteToI2C, 0x20, 8, g_bytes) != 0; }},
        {"VNX_ProcReadFromI2C",
         [] {
             return Checked(VNX_ProcReadFromI2C, 0x20, 8, g_readBack) != 0 && std::memcmp(g_readBack, g_bytes, 8) == 0;
         }},
        {"VNX_UnInitialize", [] { return Checked(VNX_UnInitialize) == 1; }},
    };
    int failures = 0;
    for (const Row& row : rows) {
        g_kept = true;
        const bool answered = row.call();
        std::printf("%-24s %s%s\n", row.function, g_kept ? "stack kept" : "STACK MOVED",
                    answered ? "" : ", WRONG ANSWER");
        failures += !g_kept || !answered;
    }
    std::printf("%d passed, %d failed\n", static_cast<int>(std::size(rows)) - failures, failures);
    return failures == 0 ? 0 : 1;
}
