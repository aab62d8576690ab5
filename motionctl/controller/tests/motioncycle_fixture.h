#ifndef MOTIONCTL_CONTROLLER_TESTS_MOTIONCYCLE_FIXTURE_H
#define MOTIONCTL_CONTROLLER_TESTS_MOTIONCYCLE_FIXTURE_H

// Motion blocks at their start-up values with every error word clear, six
// joints, an idle planner, idle grippers, an empty motion queue and clear IO
// buffers, under a temporary root.

#include <gtest/gtest.h>
#include <string.h>

#include "forcectl/torque/tests/rated_torques.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/controller/jmcmotioncycleinternal.h"
#include "motionctl/controller/jmcmotioncycleinternal_testhooks.h"
#include "motionctl/controller/jmcmotioncycleservices.h"
#include "motionctl/iofault/jmciobuffer.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "test_root.h"

// A joint move to where the arm stands, with usable limits: the planner
// plans it as a move of no length.
inline const MOTION_REQUEST *jointMotionToHere()
{
    static MOTION_REQUEST mr;
    memset(&mr, 0, sizeof mr);
    mr.mrType = MotionCmd;
    mr.interMode = JOINT;
    mr.jointPos = mpb.j6;
    for (int j = 0; j < 6; ++j) {
        mr.jointVel.v[j] = 30.0;
        mr.jointAccel.v[j] = 100.0;
    }
    return &mr;
}

inline void ResetMotionBlocks()
{
    memset(&mcb, 0, sizeof mcb);
    memset(&mpb, 0, sizeof mpb);
    memset(&howInputBuf, 0, sizeof howInputBuf);
    memset(&howOutputBuf, 0, sizeof howOutputBuf);
    memset(&halexDeviceStatus, 0, sizeof halexDeviceStatus);
    jmcmcbinit(&mcb);
    mcb.fileError = kxCtlFileOK;
    jmcMqClear();
    mpb.sysJntsNo = 6;
    InstallDefaultRatedTorques();
    mpb.sampleTime = 0.001f;
    mpb.state = TGEN_IDLE;
    mpb.posCmdDoneRange = POSCMDDONEVALUE;
    for (int &g : mpb.gripperState) g = GRIPPER_IDLE;
    jmcCycleStateReset();
    // Both safety-stop inputs closed: no safety stop stands.
    howInputBuf.toolBoxInput[0] = 0x3;
    // The drives are enabled and the request has been served, so the enable
    // sequence neither resynchronises (which empties the queue) nor disables.
    for (int j = 0; j < 6; ++j) how.statusWord[j] = 0x27;
    mcb.enableReqBuff = 2;
}

class MotionCycleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedJlc_ = jlc;
        memset(&how, 0, sizeof how);
        // Joint limits wide enough for every pose the tests put the arm in,
        // the wrist at +-180 included.
        for (int j = 0; j < 6; ++j) {
            jlc.jmin[j] = -360.0f;
            jlc.jmax[j] = 360.0f;
        }
        ResetMotionBlocks();
    }

    // The IO images go back to clear and the cycle's own state to its start,
    // an unserved goal update request included: the next case may run on the
    // stepped bus or on bare blocks without this set-up.
    void TearDown() override
    {
        memset(&howInputBuf, 0, sizeof howInputBuf);
        memset(&howOutputBuf, 0, sizeof howOutputBuf);
        jmcCycleStateReset();
        // Cases set encoder resolutions, gear ratios and limits of their own.
        jlc = savedJlc_;
    }

    // Control-box DO 8..15 given a DO function, and its logical level.
    static void assignDo(int doNumber, int function) { mcb.doConfig[doNumber - 8] = function; }
    static bool doIsOn(int doNumber) { return (howOutputBuf.pioOutput[0] >> doNumber) & 1u; }

    static void queueJointMotion() { ASSERT_EQ(0, jmcMqAddToTail(jointMotionToHere())); }

    TestRoot root;
    JLC savedJlc_;
};

#endif
