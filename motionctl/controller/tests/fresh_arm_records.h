#ifndef MOTIONCTL_CONTROLLER_TESTS_FRESH_ARM_RECORDS_H
#define MOTIONCTL_CONTROLLER_TESTS_FRESH_ARM_RECORDS_H

// The motion blocks, the IO buffers, the extended devices' status and the
// motion cycle's own statics as a fresh process has them, for a case that
// brings the stepped arm up from the default configuration. Start-up
// initialises only part of the motion control block (the conveyor's settings
// and the orientation strategy, for one, keep what they hold), so without
// this a case would plan with what an earlier case left there, or find an
// input bit set that it expects to raise.

#include <string.h>

#include "exthal/kxexhalexdevicebufpthread.h"
#include "motionctl/controller/jmcmotioncycleinternal.h"
#include "motionctl/controller/jmcmotioncycleinternal_testhooks.h"
#include "motionctl/iofault/jmciobuffer.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

inline void FreshArmRecords()
{
    memset(&mcb, 0, sizeof mcb);
    memset(&mpb, 0, sizeof mpb);
    memset(&howInputBuf, 0, sizeof howInputBuf);
    memset(&howOutputBuf, 0, sizeof howOutputBuf);
    memset(&halexDeviceStatus, 0, sizeof halexDeviceStatus);  // no input left high
    jmcCycleStateReset();  // nor a debounced input accepted, nor an input's last level
}

#endif
