// A stand-in for a maker's VnxCamLib.dll, built the ways a maker's might be
// (tests/e2e/CMakeLists.txt): every call succeeds with plain values unless
// a define says otherwise.
//   FIXTURE_LACKS_ERASE      VNX_EraseAll is not exported
//   FIXTURE_INITIALIZE=N     VNX_Initialize returns N
//   FIXTURE_NEEDS_DEPENDENCY it imports library_fixture_dependency.dll
//   FIXTURE_NO_DLLEXPORT     its exports come from a .def file
//   FIXTURE_MISBEHAVES       VNX_ReadASICRegister crashes at 0x21 and never
//                            returns at 0x22 (hanging.txt in the current
//                            folder says it hangs); VNX_EraseAll crashes;
//                            VNX_ReadFlash writes 600 bytes when asked for
//                            3, and 3 when asked for 2
//   FIXTURE_LONG_IC_TYPE     VNX_GetICType writes 16 bytes and no zero
//   FIXTURE_ERASE_HANGS      (with FIXTURE_MISBEHAVES) VNX_EraseAll never
//                            returns
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "device/VnxCamLib.h"

#ifndef FIXTURE_INITIALIZE
#define FIXTURE_INITIALIZE 1
#endif
#ifdef FIXTURE_NO_DLLEXPORT  // its .def file names the exports
#define EXPORT extern "C"
#else
#define EXPORT extern "C" __declspec(dllexport)
#endif

#ifdef FIXTURE_NEEDS_DEPENDENCY
extern "C" __declspec(dllimport) int fixture_dependency(void);
#define ANSWER fixture_dependency()
#else
#define ANSWER 1
#endif

EXPORT int32_t VNX_CALL VNX_Initialize(void) { return FIXTURE_INITIALIZE; }
EXPORT uint8_t VNX_CALL VNX_UnInitialize(void) { return 1; }
EXPORT uint8_t VNX_CALL VNX_SetDeviceIdx(uint16_t index) { return index == 0; }
#ifdef FIXTURE_MISBEHAVES
namespace {

// Through a pointer the compiler cannot see through.
volatile std::uintptr_t g_nowhere = 0;

void Misbehave(std::uint32_t address) {
    if (address == 0x21) *reinterpret_cast<volatile int*>(g_nowhere) = 1;
    if (address != 0x22) return;
    // The test waits for this file before it presses Ctrl+C.
    CloseHandle(CreateFileW(L"hanging.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    Sleep(INFINITE);
}

}  // namespace
#endif

EXPORT uint8_t VNX_CALL VNX_GetICType(char type[8]) {
#ifdef FIXTURE_LONG_IC_TYPE
    std::memcpy(type, "FIXTURE-LONG-TYP", 16);
#else
    std::strcpy(type, "FIX1");
#endif
    return ANSWER;
}
EXPORT uint8_t VNX_CALL VNX_GetBcdDevice(uint16_t* bcdDevice) {
    *bcdDevice = 0x0102;
    return 1;
}
EXPORT uint8_t VNX_CALL VNX_GetPIDVID(uint16_t* vid, uint16_t* pid) {
    *vid = 0x1209;
    *pid = 0x0002;
    return 1;
}
EXPORT int32_t VNX_CALL VNX_GetFlashSize(void) { return 8192; }
EXPORT uint8_t VNX_CALL VNX_SetFlashSize(int32_t) { return 1; }
EXPORT uint8_t VNX_CALL VNX_SetWriteProtect(uint8_t) { return 1; }
EXPORT int32_t VNX_CALL VNX_ReadFlash(uint32_t, int32_t count, uint8_t* buffer) {
    std::int32_t written = count;
#ifdef FIXTURE_MISBEHAVES
    if (count == 3) written = 600;
    if (count == 2) written = 3;
#endif
    std::memset(buffer, 0xA5, static_cast<std::size_t>(written));
    return count;
}
EXPORT int32_t VNX_CALL VNX_WriteFlash(uint32_t, int32_t count, const uint8_t*) { return count; }
#ifndef FIXTURE_LACKS_ERASE
EXPORT uint8_t VNX_CALL VNX_EraseAll(void) {
#if defined(FIXTURE_ERASE_HANGS)
    Misbehave(0x22);
#elif defined(FIXTURE_MISBEHAVES)
    Misbehave(0x21);
#endif
    return 1;
}
#endif
EXPORT uint8_t VNX_CALL VNX_ReadASICRegister(uint32_t address, uint8_t* value) {
#ifdef FIXTURE_MISBEHAVES
    Misbehave(address);
#endif
    *value = static_cast<uint8_t>(address);
    return 1;
}
EXPORT uint8_t VNX_CALL VNX_WriteASICRegister(uint32_t, uint8_t) { return 1; }
EXPORT uint8_t VNX_CALL VNX_ReadSensorRegister(uint32_t, uint32_t* value, int32_t) {
    *value = 0x42;
    return 1;
}
EXPORT uint8_t VNX_CALL VNX_WriteSensorRegister(uint32_t, uint16_t, int32_t) { return 1; }
EXPORT uint8_t VNX_CALL VNX_ProcConfigureI2C(uint16_t, uint16_t) { return 1; }
EXPORT uint8_t VNX_CALL VNX_ProcReadFromI2C(uint32_t, int32_t count, uint8_t* buffer) {
    std::memset(buffer, 0x11, static_cast<std::size_t>(count));
    return 1;
}
EXPORT uint8_t VNX_CALL VNX_ProcWriteToI2C(uint32_t, int32_t, const uint8_t*) { return 1; }
