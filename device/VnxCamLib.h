/* The camera controller library, VnxCamLib.dll: the 19 functions the program
 * calls. The device maker's DLL and our simulator export them under these
 * undecorated names. VNX_CALL is the calling convention the program is built
 * for: __cdecl, or __stdcall when built with the VNX_STDCALL option. */
#ifndef VNXCAMLIB_H
#define VNXCAMLIB_H

#include <stdint.h>

#if defined(_WIN32) && defined(VNX_USE_STDCALL)
#define VNX_CALL __stdcall
#elif defined(_WIN32)
#define VNX_CALL __cdecl
#else
#define VNX_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

int32_t VNX_CALL VNX_Initialize(void);
uint8_t VNX_CALL VNX_UnInitialize(void);
uint8_t VNX_CALL VNX_SetDeviceIdx(uint16_t index);
uint8_t VNX_CALL VNX_GetICType(char type[8]);
uint8_t VNX_CALL VNX_GetBcdDevice(uint16_t* bcdDevice);
uint8_t VNX_CALL VNX_GetPIDVID(uint16_t* vid, uint16_t* pid);
int32_t VNX_CALL VNX_GetFlashSize(void);
uint8_t VNX_CALL VNX_SetFlashSize(int32_t size);
uint8_t VNX_CALL VNX_SetWriteProtect(uint8_t protect);
int32_t VNX_CALL VNX_ReadFlash(uint32_t address, int32_t count, uint8_t* buffer);
int32_t VNX_CALL VNX_WriteFlash(uint32_t address, int32_t count, const uint8_t* data);
uint8_t VNX_CALL VNX_EraseAll(void);
uint8_t VNX_CALL VNX_ReadASICRegister(uint32_t address, uint8_t* value);
uint8_t VNX_CALL VNX_WriteASICRegister(uint32_t address, uint8_t value);
uint8_t VNX_CALL VNX_ReadSensorRegister(uint32_t address, uint32_t* value, int32_t width);
uint8_t VNX_CALL VNX_WriteSensorRegister(uint32_t address, uint16_t value, int32_t width);
uint8_t VNX_CALL VNX_ProcConfigureI2C(uint16_t slave, uint16_t param);
uint8_t VNX_CALL VNX_ProcReadFromI2C(uint32_t reg, int32_t count, uint8_t* buffer);
uint8_t VNX_CALL VNX_ProcWriteToI2C(uint32_t reg, int32_t count, const uint8_t* data);

#ifdef __cplusplus
}
#endif

#endif
