#ifndef FORCECTL_TORQUE_TESTS_TORQUE_ARM_H
#define FORCECTL_TORQUE_TESTS_TORQUE_ARM_H

// The simulated default arm for the torque code's tests: the bus stepped in
// lock-step with the motion cycle, the motion blocks set up from the default
// configuration, the drives enabled and the controller started.

#include <gtest/gtest.h>
#include <string.h>

#include "ecathal/tests/bus_fixture.h"
#include "forcectl/torque/kxmccollision.h"
#include "forcectl/torque/kxmccollision_testhooks.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/controller/jmcmotioncycleinternal.h"
#include "motionctl/controller/jmcmotioncycleinternal_testhooks.h"
#include "motionctl/iofault/jmciobuffer.h"
#include "fresh_torque_records.h"

class TorqueArmTest : public BusTest {
protected:
    // One motion cycle with whatever the test watches or drives around it.
    virtual void Millisecond() = 0;

    // settings() runs once the motion blocks are set up, before the first
    // cycle; start gets the joint angles the arm stands at.
    template <typename Settings>
    void StartArm(Settings settings)
    {
        InstallDefaultArm();
        BringUpOperational();
        memset(&mcb, 0, sizeof mcb);  // no word of an earlier test's arm
        memset(&mpb, 0, sizeof mpb);
        memset(&howOutputBuf, 0, sizeof howOutputBuf);
        jmcCycleStateReset();  // the speed windows open afresh, not in the phase an earlier arm left
        jmcInitMotionStruct();
        FreshTorqueRecords();
        kxmcCollisionSupervisionReset();
        settings();
        Millisecond();
        jmcEnable();
        for (int cycle = 0; cycle < 2000 && mcb.enabled != 1; ++cycle) Millisecond();
        ASSERT_EQ(1, mcb.enabled);
        jmcStart();
        for (int j = 0; j < 6; ++j) start[j] = how.ang[j];
    }

    double start[6] = {};
};

#endif
