// A stand-in for the real library behind the recorder in the native tests:
// each function answers at once with a fixed, recognisable answer. Built
// once whole and once without VNX_EraseAll (RECORDER_FIXTURE_LACKS_ERASE_ALL).
#include <cstring>

#include "device/VnxCamLib.h"

extern "C" {

// Every function answers from its arguments alone and keeps no state between calls, so a test can
// predict each value the recorder passes on and writes down. Reads derive their bytes from the
// address, and several calls succeed only for one argument (index 0, a positive size, width 1,
// slave 0xA0), which gives both 1 and 0 results.
int32_t VNX_Initialize(void) { return 1; }
uint8_t VNX_UnInitialize(void) { return 1; }
uint8_t VNX_SetDeviceIdx(uint16_t index) { return index == 0; }
uint8_t VNX_GetICType(char type[8]) {
    // Copies all eight bytes, the seven letters and the terminating zero, so the recorded dump of
    // the array ends in 00.
    std::memcpy(type, "FIXTURE", 8);
    return 1;
}
uint8_t VNX_GetBcdDevice(uint16_t* bcdDevice) {
    *bcdDevice = 0x0100;
    return 1;
}
uint8_t VNX_GetPIDVID(uint16_t* vid, uint16_t* pid) {
    *vid = 0x1209;
    *pid = 0x0001;
    return 1;
}
int32_t VNX_GetFlashSize(void) { return 8192; }
uint8_t VNX_SetFlashSize(int32_t size) { return size > 0; }
uint8_t VNX_SetWriteProtect(uint8_t) { return 1; }
int32_t VNX_ReadFlash(uint32_t address, int32_t count, uint8_t* buffer) {
    // Each byte is the low byte of address + i: address 0x1FA0 with count 4 gives A0 A1 A2 A3.
    for (int32_t i = 0; i < count; ++i) buffer[i] = static_cast<uint8_t>(address + i);
    return count;
}
int32_t VNX_WriteFlash(uint32_t, int32_t count, const uint8_t*) { return count; }
#ifndef RECORDER_FIXTURE_LACKS_ERASE_ALL
uint8_t VNX_EraseAll(void) { return 1; }
#endif
uint8_t VNX_ReadASICRegister(uint32_t address, uint8_t* value) {
    *value = static_cast<uint8_t>(address);
    return 1;
}
uint8_t VNX_WriteASICRegister(uint32_t, uint8_t) { return 1; }
uint8_t VNX_ReadSensorRegister(uint32_t, uint32_t* value, int32_t width) {
    *value = 0x56;
    // Stores 0x56 even when it fails, so a width other than 1 reports failure although the value
    // was written.
    return width == 1;
}
uint8_t VNX_WriteSensorRegister(uint32_t, uint16_t, int32_t width) { return width == 1; }
uint8_t VNX_ProcConfigureI2C(uint16_t slave, uint16_t) { return slave == 0xA0; }
uint8_t VNX_ProcReadFromI2C(uint32_t, int32_t count, uint8_t* buffer) {
    std::memset(buffer, 0xFF, static_cast<std::size_t>(count));
    return 1;
}
uint8_t VNX_ProcWriteToI2C(uint32_t, int32_t, const uint8_t*) { return 1; }

}  // extern "C"
