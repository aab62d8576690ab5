#ifndef PERIDRV_JDEVOPENLUA_H
#define PERIDRV_JDEVOPENLUA_H

// User device scripts: up to four background Lua scripts with the device
// functions of the controller (CNC link, Modbus masters, laser sensor).

#include <stdint.h>

// CNC chuck type set by a script's SetCNCConfig; 0 at start.
int GetCNCChuckType(int16_t *type);
int SetCNCChuckType(int16_t type);

#endif
