// The 19 functions of the library, each handed to the recorder.
#include "device/VnxCamLib.h"
#include "recorder/recorder.h"

extern "C" {

// Each export passes its arguments unchanged to the one recorder that TheRecorder returns, and it
// hands back that method's result unchanged. The recorder is made on the first call of any export,
// so that call, whichever it is, also opens the record and loads the real library. extern "C"
// keeps the exported names unmangled.
int32_t VNX_CALL VNX_Initialize(void) { return rec::TheRecorder().Initialize(); }
uint8_t VNX_CALL VNX_UnInitialize(void) { return rec::TheRecorder().UnInitialize(); }
uint8_t VNX_CALL VNX_SetDeviceIdx(uint16_t index) { return rec::TheRecorder().SetDeviceIdx(index); }
// The [8] in the parameter does not bind the size: the compiler passes a plain char pointer, and
// no length is checked here.
uint8_t VNX_CALL VNX_GetICType(char type[8]) { return rec::TheRecorder().GetICType(type); }
uint8_t VNX_CALL VNX_GetBcdDevice(uint16_t* bcdDevice) { return rec::TheRecorder().GetBcdDevice(bcdDevice); }
uint8_t VNX_CALL VNX_GetPIDVID(uint16_t* vid, uint16_t* pid) { return rec::TheRecorder().GetPIDVID(vid, pid); }
int32_t VNX_CALL VNX_GetFlashSize(void) { return rec::TheRecorder().GetFlashSize(); }
uint8_t VNX_CALL VNX_SetFlashSize(int32_t size) { return rec::TheRecorder().SetFlashSize(size); }
uint8_t VNX_CALL VNX_SetWriteProtect(uint8_t protect) { return rec::TheRecorder().SetWriteProtect(protect); }
// address, count and buffer reach the recorder exactly as the caller gave them; count is not
// checked against the buffer here.
int32_t VNX_CALL VNX_ReadFlash(uint32_t address, int32_t count, uint8_t* buffer) {
    return rec::TheRecorder().ReadFlash(address, count, buffer);
}
int32_t VNX_CALL VNX_WriteFlash(uint32_t address, int32_t count, const uint8_t* data) {
    return rec::TheRecorder().WriteFlash(address, count, data);
}
uint8_t VNX_CALL VNX_EraseAll(void) { return rec::TheRecorder().EraseAll(); }
uint8_t VNX_CALL VNX_ReadASICRegister(uint32_t address, uint8_t* value) {
    return rec::TheRecorder().ReadASICRegister(address, value);
}
uint8_t VNX_CALL VNX_WriteASICRegister(uint32_t address, uint8_t value) {
    return rec::TheRecorder().WriteASICRegister(address, value);
}
// width passes through as given, as it does in WriteSensorRegister.
uint8_t VNX_CALL VNX_ReadSensorRegister(uint32_t address, uint32_t* value, int32_t width) {
    return rec::TheRecorder().ReadSensorRegister(address, value, width);
}
uint8_t VNX_CALL VNX_WriteSensorRegister(uint32_t address, uint16_t value, int32_t width) {
    return rec::TheRecorder().WriteSensorRegister(address, value, width);
}
// The two 16-bit values pass through unchanged, and so do the pointers and counts of the two I2C
// transfers that follow.
uint8_t VNX_CALL VNX_ProcConfigureI2C(uint16_t slave, uint16_t param) {
    return rec::TheRecorder().ProcConfigureI2C(slave, param);
}
uint8_t VNX_CALL VNX_ProcReadFromI2C(uint32_t reg, int32_t count, uint8_t* buffer) {
    return rec::TheRecorder().ProcReadFromI2C(reg, count, buffer);
}
uint8_t VNX_CALL VNX_ProcWriteToI2C(uint32_t reg, int32_t count, const uint8_t* data) {
    return rec::TheRecorder().ProcWriteToI2C(reg, count, data);
}

}  // extern "C"
