#ifndef CMDIFACE_TASKMODULES_JTCERRORDATASAVE_H
#define CMDIFACE_TASKMODULES_JTCERRORDATASAVE_H

#include <stdint.h>

int jtcSetErrorDataSaveFlag(uint8_t flag);
uint8_t jtcGetErrorDataSaveFlag(void);

#endif
