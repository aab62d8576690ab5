#ifndef CMDIFACE_LUAAPP_LASERDRIVERFLAG_H
#define CMDIFACE_LUAAPP_LASERDRIVERFLAG_H

#include <stdint.h>

// 1 while the laser seam sensor driver is loaded.
extern uint8_t ps_driver_load_flag;

#endif
