#ifndef MOTIONCTL_IOFAULT_JMCIOCYCLE_H
#define MOTIONCTL_IOFAULT_JMCIOCYCLE_H

// The IO cycle of the motion thread: raw image to IO buffers with debounce,
// active levels and averaging, IO buffers to raw image with levels and range
// hold, the safety-board overrides and the HAL data plausibility check.

#include <stdint.h>

#include "iofault_types.h"

// Input phase: moves the raw inputs into howInputBuf and takes over the
// status of the gripper that last reported. 0.
int inputBufferProcess(const GRIPPER_STATUS *gripperStatus);
// Output phase, after the DO function rules: howOutputBuf to the raw image. 0.
int outputBufferProcess(void);
// Fault phase, first: *abnormalFlag := 1 while the HAL data look implausible. 0.
int getHalDataAbnormal(uint8_t *abnormalFlag);
// Input phase: records TCP positions on the laser-detect inputs. 0.
int tcfCalibRecordProcess(void);
// Fault phase, last: the safety state of DI 8..15 in safety-board mode. 0.
int sgsSafetyStatusHandle(void);

#endif
