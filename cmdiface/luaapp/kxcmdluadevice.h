#ifndef CMDIFACE_LUAAPP_KXCMDLUADEVICE_H
#define CMDIFACE_LUAAPP_KXCMDLUADEVICE_H

// The tool-end board's own Lua program: which devices and gripper commands
// it serves, kept in the device configuration file.

#include <stdint.h>

// Start-up: hands the saved device types and gripper command masks to the
// force-control library and the HAL. 0.
int AxleLuaModuleInit(void);

// The saved command mask of gripper id (1 to 8): the leading unsigned integer
// of its text, so both "5" and "5.000000" read 5; a missing key reads 0.
uint32_t luaAppGripperFuncMask(int id);

#endif
