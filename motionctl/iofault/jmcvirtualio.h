#ifndef MOTIONCTL_IOFAULT_JMCVIRTUALIO_H
#define MOTIONCTL_IOFAULT_JMCVIRTUALIO_H

// Virtual inputs that simulate control-box and tool inputs, and plug-in
// marking of the configurable DI and DO 8..15. Every virtual IO operation
// records curLine. Results: 0; -1 bad number; -2 bad value.

#include <stdint.h>

int jmcSetVirtualDI(int no, uint8_t value, int curLine);
int jmcGetVirtualDI(int no, uint8_t *value, int curLine);
int jmcSetVirtualAxleDI(int no, uint8_t value, int curLine);
int jmcGetVirtualAxleDI(int no, uint8_t *value, int curLine);
// Values 0..20.
int jmcSetVirtualAI(int no, float value, int curLine);
int jmcGetVirtualAI(int no, float *value, int curLine);
int jmcSetVirtualAxleAI(int no, float value, int curLine);
int jmcGetVirtualAxleAI(int no, float *value, int curLine);

// no 8..15, config -1 (plug-in) or 0 (free), level 0/1; -1 without an error
// code when refused.
int jmcSetPluginDO(int no, int config, int level);
int jmcSetPluginDI(int no, int config, int level);

int jmcGetSysSafeInputState(uint8_t *state);

#endif
