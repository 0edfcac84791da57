// Resource ids of Vornex_Sample.rc, shared by the resource script and the code.
#pragma once

#define IDD_ABOUT 100
#define IDS_ABOUT_MENU 101
#define IDD_MAIN 102
#define IDI_APP_ICON 128

// Command id of the About entry in the system menu: below the system's own
// commands, with its low four bits clear as the system requires.
#define ID_SYS_ABOUT 0x0010

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

// Buttons, named by their captions.
#define IDC_INITIALIZE 1000
#define IDC_UNINITIALIZE 1001
#define IDC_SET_DEVICE_IDX 1002
#define IDC_GET_IC_TYPE 1004
#define IDC_BCD_DEVICE 1005
#define IDC_GET_PID_VID 1006
#define IDC_GET_FLASH_SIZE 1007
#define IDC_SET_FLASH_SIZE 1008
#define IDC_ENABLE_PROTECT 1010
#define IDC_DISABLE_PROTECT 1011
#define IDC_READ_FLASH 1012
#define IDC_WRITE_FLASH 1013
#define IDC_ERASE_ALL 1014
#define IDC_READ_ASIC 1015
#define IDC_WRITE_ASIC 1016
#define IDC_READ_SENSOR 1017
#define IDC_WRITE_SENSOR 1018
#define IDC_READ_FROM_I2C 1027
#define IDC_WRITE_TO_I2C 1028
#define IDC_CONFIGURE_I2C 1029

// Edit fields, named by their roles.
#define IDC_INDEX 1003
#define IDC_SIZE 1009
#define IDC_CONTEXT 1019
#define IDC_REG_ADDR 1020
#define IDC_SLAVE_ADDR 1025
#define IDC_I2C_PARAM 1026
