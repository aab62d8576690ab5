#ifndef MOTIONCTL_IOFAULT_JMCDEVICESERVICES_H
#define MOTIONCTL_IOFAULT_JMCDEVICESERVICES_H

// Services of the bus layer and of the functional-safety board that the IO
// and fault supervision calls.

#include <stdint.h>

#include "ecathal_types.h"
#include "exthal/kxexhalDrvapp.h"
#include "iofault_types.h"

// Gripper command words and status of the tool-end board: ecathal/jhalgripper.h.

// Stop parameters of the cabinet IO board (limits in tenths): ecathal/jhalintf.h.
#include "ecathal/jhalintf.h"

// Bits of the joint control words (fault reset 0x80, encoder type 0x4000)
// come from the HAL: kxHalSetServoErrReset, kxHalServoErrResetFinished,
// kxHalSetEncoderType, each on the image's control-word array.

// The UDP auxiliary controller's driver state and weld set-points:
// exthal/kxexhalDrvapp.h.

#endif
