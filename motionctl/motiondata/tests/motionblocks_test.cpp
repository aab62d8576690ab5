/*
 * Runs the start-up functions on the global mcb and mpb and checks the values they leave behind.
 * Both blocks are first filled with known bytes, so that a field start-up skips can be told from
 * one it sets. The control block comes first, because the parameter block's start pose is worked
 * out from the robot type held in mcb. Most parameter block tests skip the file load: they write
 * the fixed parameters by hand, start the block at chosen joint angles and compare the result with
 * the kinematics functions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "jubomath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "test_root.h"

namespace {

bool isIdentity(const TRSF &t) {
    return t.n.x == 1 && t.n.y == 0 && t.n.z == 0 && t.o.x == 0 && t.o.y == 1 && t.o.z == 0 &&
           t.a.x == 0 && t.a.y == 0 && t.a.z == 1 && t.p.x == 0 && t.p.y == 0 && t.p.z == 0;
}

// Compares raw bytes, which is stricter than ==: 0.0 and -0.0 differ here. It suits transforms
// that must be copies of one another, not ones computed twice.
bool sameTrsf(const TRSF &a, const TRSF &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A block that held stale values before start-up shows which fields the
// start-up really sets.
class ControlBlockInitTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A 32-bit field that start-up skips reads 0x5A5A5A5A, so the checks for zero can fail as
        // well.
        std::memset(&mcb, 0x5A, sizeof mcb);
        // A fatal failure in SetUp keeps the test body from running on a half-filled block.
        ASSERT_EQ(jmcmcbinit(&mcb), 0);
    }
};

TEST_F(ControlBlockInitTest, EveryErrorWordStartsAtItsClassByte) {
    struct Word {
        const char *name;
        uint32_t value;
        uint32_t classByte;
    };
    const Word words[] = {
        {"servoError", mcb.servoError, 0x11},
        {"servoAlarm", mcb.servoAlarm, 0x24},
        {"softLimitError", mcb.softLimitError, 0x12},
        {"collisionError", mcb.collisionError, 0x13},
        {"cmdPointError", mcb.cmdPointError, 0x10},
        {"slaveNumError", mcb.slaveNumError, 0x14},
        {"ioError", mcb.ioError, 0x16},
        {"gripperError", mcb.gripperError, 0x17},
        {"fileError", mcb.fileError, 0x18},
        {"paraError", mcb.paraError, 0x19},
        {"exAxisSoftLimitError", mcb.exAxisSoftLimitError, 0x1A},
        {"alarm", mcb.alarm, 0x20},
        {"safetyDoorAlarm", mcb.safetyDoorAlarm, 0x21},
        {"motionAlarm", mcb.motionAlarm, 0x22},
        {"interfereAlarm", mcb.interfereAlarm, 0x23},
        {"safetyPlaneAlarm", mcb.safetyPlaneAlarm, 0x25},
    };
    for (const Word &w : words) {
        // The class sits in the top byte and the other 24 bits must be zero: 0x11 becomes
        // 0x11000000.
        EXPECT_EQ(w.value, w.classByte << 24) << w.name;
    }
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(mcb.slaveError[i], 0x15u << 24) << "slaveError " << i;
    }
}

TEST_F(ControlBlockInitTest, ModeRequestsAndStateStartAsLaterCodeExpects) {
    EXPECT_EQ(mcb.mode, 1u);  // manual
    EXPECT_EQ(mcb.enableReqBuff, 1);
    EXPECT_EQ(mcb.enabled, 0);
    EXPECT_EQ(mcb.enableReq, 0);
    EXPECT_EQ(mcb.stopReq, 0);
    EXPECT_EQ(mcb.pauseReq, 0);
    EXPECT_EQ(mcb.sPLCInFlag, -1);
    EXPECT_EQ(mcb.activeInterMode, JOINT);
    EXPECT_EQ(mcb.jogCycleStatus, 1);

    // Sub-records that the motion thread acts on start cleared.
    EXPECT_EQ(mcb.jogControl.jogCycleFlag, 0);
    EXPECT_EQ(mcb.exAxisControl.exAxisNum, 0);
    EXPECT_EQ(mcb.torqueRecordCtl.torqueRecordNum, 0);
    EXPECT_EQ(mcb.weldControl.arcStart, 0);
    EXPECT_EQ(mcb.softPLCIOControl.motionCmdNum, 0);
    // Index 7 looks well into the array, so a clear that reaches only the first entries is
    // noticed.
    EXPECT_EQ(mcb.gripperControl.motionReq[7], 0);
    EXPECT_EQ(mcb.dragControl, 0);
    EXPECT_EQ(mcb.emergencyStopFlag, 0);
    EXPECT_EQ(mcb.safetyPlaneEnterFlag[7], 0);
    EXPECT_EQ(mcb.loadIdentify.weightTotalNum, 0);
}

// Fixed parameters as a loaded vqr.config would leave them.
void loadFixedParameters(MOTION_PARAMETER_BLOCK *p) {
    p->sampleTime = 0.001f;
    p->sysJntsNo = 6;
    p->defaultTransVel = 1000;
    p->defaultRotVel = 180;
    p->defaultTransAccel = 4000;
    p->defaultRotAccel = 720;
    for (int i = 0; i < 6; i++) {
        // Each joint gets its own limits, 180 and 720 for the first down to 130 and up to 725 for
        // the sixth, so a copy that mixes up joints shows.
        p->defaultJointVel.v[i] = 180 - 10 * i;
        p->defaultJointAccel.v[i] = 720 + i;
    }
}

class ParameterBlockInitTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(&mcb, 0, sizeof mcb);
        jmcmcbinit(&mcb);
        // Set after jmcmcbinit, so that the initialisation cannot overwrite it.
        mcb.robotType = 101;
        // The order matters: the whole block gets the stale pattern, then the part before
        // collisionMode is zeroed. Fields from collisionMode on must therefore be set by start-up
        // itself.
        std::memset(&mpb, 0x5A, sizeof mpb);
        std::memset(&mpb, 0, offsetof(MOTION_PARAMETER_BLOCK, collisionMode));  // loaded part
        loadFixedParameters(&mpb);
    }

    // Starts the block without reading a file. The output is captured around this one call and
    // kept in startMessage; only one stdout capture can be open at a time, so callers must not
    // hold their own.
    int startAt(const double *joints) {
        testing::internal::CaptureStdout();
        int result = jmcMpbInitAfterLoad(joints, &mpb, &mcb);
        startMessage = testing::internal::GetCapturedStdout();
        return result;
    }

    TestRoot root;
    std::string startMessage;
};

TEST_F(ParameterBlockInitTest, PlannerStartsIdleAtTheActualPose) {
    // Six different angles, so a swapped or dropped joint shows in the loop below.
    const double start[6] = {10, -20, 30, -40, 50, -60};
    ASSERT_EQ(startAt(start), 0);
    // The log module may print its own start-up lines on first use.
    EXPECT_NE(startMessage.find("Successfully load the MPB configure file.\n"), std::string::npos);

    EXPECT_EQ(mpb.state, TGEN_IDLE);
    EXPECT_EQ(mpb.interMode, JOINT);
    EXPECT_EQ(mpb.mpbType, MotionCmd) << "a spline point would continue the chain of the last block";
    EXPECT_EQ(mpb.lastInterMode, JOINT);
    EXPECT_EQ(mpb.targetType, TARGET_B);
    EXPECT_EQ(mpb.targetFixed, 1);
    EXPECT_EQ(mpb.finishCode, -1);
    EXPECT_EQ(mpb.lastFinishCode, -1);
    EXPECT_EQ(mpb.hasNextMotionOn, 0);
    EXPECT_EQ(mpb.cycle, 0);
    EXPECT_EQ(mpb.ci.sigma, -1);
    EXPECT_EQ(mpb.ci.sigma_0, -1);
    EXPECT_EQ(mpb.ci.s, 0.0f);
    EXPECT_EQ(mpb.aliveSlaveNum, 0);
    EXPECT_EQ(mpb.trigIo, 1);
    for (int g : mpb.gripperState) {
        EXPECT_EQ(g, GRIPPER_IDLE);
    }

    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(mpb.j6.v[i], start[i]);
        EXPECT_EQ(mpb.jC.v[i], start[i]);
        EXPECT_EQ(mpb.jointPos.v[i], start[i]);
        EXPECT_EQ(mpb.j6vel.v[i], 0);
        EXPECT_EQ(mpb.jCvel.v[i], 0);
        EXPECT_EQ(mpb.cmdDiff[i], 0);
        EXPECT_EQ(mpb.maxCmdDiff[i], 0);
    }

    // The start pose is the forward kinematics of the start joints, and every
    // goal and command begins there.
    TRSF expected;
    unsigned long config = 0;
    jmcFwdKinematics(&expected, &config, start, mcb.robotType, nullptr);
    // Only t6 is compared with a tolerance, against a separate calculation. The other transforms
    // are then held to t6 byte for byte.
    EXPECT_NEAR(mpb.t6.p.x, expected.p.x, 1e-9);
    EXPECT_NEAR(mpb.t6.p.z, expected.p.z, 1e-9);
    EXPECT_TRUE(sameTrsf(mpb.goalPos, mpb.t6));
    EXPECT_TRUE(sameTrsf(mpb.originGoalPos, mpb.t6));
    EXPECT_TRUE(sameTrsf(mpb.tC, mpb.t6));
    EXPECT_TRUE(sameTrsf(mpb.tCLast, mpb.t6));
    EXPECT_TRUE(sameTrsf(mpb.oldT6, mpb.t6));
    EXPECT_EQ(mpb.configTarget, mpb.config);
    // configStatus carries the low 32 bits of config, which is masked because an unsigned long can
    // be 64 bits wide.
    EXPECT_EQ(mpb.configStatus, static_cast<int>(mpb.config & 0xFFFFFFFFu));
    EXPECT_TRUE(isIdentity(mpb.t6del));
}

TEST_F(ParameterBlockInitTest, ActiveLimitsAreTheDefaultsAndTablesAreReset) {
    const double start[6] = {0, 0, 90, 0, 90, 0};
    // Marks in the count and in a far entry must both be gone after start-up, which shows that the
    // reset covers the table and not just its beginning.
    mpb.jSplinePPara.pointNum = 12;
    mpb.jSplinePPara.pointOrigin[49999].j6 = 3;
    ASSERT_EQ(startAt(start), 0);

    EXPECT_EQ(mpb.activeTransVel, 1000);
    EXPECT_EQ(mpb.activeRotVel, 180);
    EXPECT_EQ(mpb.activeTransAccel, 4000);
    EXPECT_EQ(mpb.activeRotAccel, 720);
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(mpb.activeJointVel.v[i], 180 - 10 * i);
        EXPECT_EQ(mpb.activeJointAccel.v[i], 720 + i);
        EXPECT_EQ(mpb.limitsJnt.maxVel.v[i], 0);
    }
    // Distance v^2/a and time 2v/a to reach the default speed; tau in cycles.
    EXPECT_FLOAT_EQ(mpb.transAccelDist, 250.0f);
    // With speed 1000 and acceleration 4000 the distance is 1000 * 1000 / 4000 = 250 and the time
    // 2 * 1000 / 4000 = 0.5. The first joint gives the same time, 2 * 180 / 720.
    EXPECT_FLOAT_EQ(mpb.transAccelTime, 0.5f);
    EXPECT_FLOAT_EQ(mpb.jointAccelTime.v[0], 0.5);
    // 0.5 s at 0.001 s per cycle is 500 cycles. 0.001f is not exactly 0.001, so one cycle of
    // tolerance allows for rounding either way.
    EXPECT_NEAR(mpb.tau, 500, 1);
    EXPECT_EQ(mpb.limitsGoto.maxVel, 0);

    for (int n = 0; n < MAXTOOLNUM; n++) {
        // ASSERT stops at the first bad entry instead of reporting the whole table.
        ASSERT_TRUE(isIdentity(mpb.TOOLList[n])) << n;
        ASSERT_TRUE(isIdentity(mpb.ETCPList[n])) << n;
        ASSERT_EQ(mpb.posSensorCtlList[n].posSensorInstall, 0) << n;
        ASSERT_TRUE(isIdentity(mpb.posSensorCtlList[n].posSensorInBase)) << n;
    }
    EXPECT_EQ(mpb.jSplinePPara.pointNum, 0);
    EXPECT_EQ(mpb.jSplinePPara.pointOrigin[49999].j6, 0);
    EXPECT_EQ(mpb.toolNum, 0);
    EXPECT_EQ(mpb.lookAheadDoneFlag, 0);
}

TEST_F(ParameterBlockInitTest, AZeroAccelerationLimitLeavesTauAtZero) {
    // The time 2v/a has no finite value here, yet start-up must still succeed and reach the idle
    // state.
    mpb.defaultTransAccel = 0;
    const double start[6] = {0, 0, 90, 0, 90, 0};
    ASSERT_EQ(startAt(start), 0);
    EXPECT_EQ(mpb.tau, 0);
    EXPECT_EQ(mpb.state, TGEN_IDLE);
}

// Without a loadable vqr.config the block stays as it was, the file error
// names the load, and start-up still goes on.
TEST_F(ParameterBlockInitTest, AnUnloadableParameterFileLeavesTheBlockUnstarted) {
    // Zeros everywhere make a stray write visible: an all-zero transform is not the identity, so
    // TOOLList[0] failing isIdentity shows that the tool table was left alone.
    std::memset(&mpb, 0, sizeof mpb);
    // A different error is planted first, so the check below proves that the load error replaces
    // it.
    mcb.fileError = kxCtlVqrConfigVersionError;
    HOW image;
    std::memset(&image, 0, sizeof image);
    // A measured angle other than zero, so j6.v[2] staying 0 shows that the start pose was not
    // taken over.
    image.ang[2] = 90;

    testing::internal::CaptureStdout();
    EXPECT_EQ(jmcmpbinit(&image, &mpb, &mcb), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Can't load the MPB configure file.\n");
    EXPECT_EQ(mcb.fileError, static_cast<uint32_t>(kxCtlVqrConfigLoadError));
    EXPECT_EQ(mpb.state, 0);
    EXPECT_EQ(mpb.j6.v[2], 0);
    EXPECT_FALSE(isIdentity(mpb.TOOLList[0]));
}

// Joints that put the flange at the given pitch (degrees).
void jointsAtPitch(double pitch, double *joints) {
    // Builds a pose from the pitch and a fixed position, then solves for the joints with robot
    // type 101. The fixture puts the same type in mcb, so the forward kinematics at start-up leads
    // back to this pitch.
    TRSF t;
    unitTrsf(&t);
    rpyToTrsf(&t, 0, pitch, 0);
    t.p.x = 400;
    t.p.y = 100;
    t.p.z = 300;
    ASSERT_EQ(jmcInvKinematics(joints, &t, 0, 101, nullptr), 0);
}

TEST_F(ParameterBlockInitTest, PitchNearNinetyDegreesRaisesTheRotationAlarm) {
    struct Case {
        double pitch;
        uint32_t alarm;
    };
    // The cases bracket the limit: 88.9 passes and 89.5 raises the alarm, and -89.5 shows that
    // negative pitch counts too.
    const Case cases[] = {
        {89.5, kxCtlRPYInitialFailed},
        {-89.5, kxCtlRPYInitialFailed},
        {88.9, kxCtlNoAlarm},
        {0.0, kxCtlNoAlarm},
    };
    for (const Case &c : cases) {
        double joints[6];
        jointsAtPitch(c.pitch, joints);
        // mcb outlives each pass of the loop; without this reset the alarm from 89.5 would still
        // stand when 88.9 is checked.
        mcb.alarm = kxCtlNoAlarm;
        ASSERT_EQ(startAt(joints), 0);
        EXPECT_EQ(mcb.alarm, c.alarm) << c.pitch;
        // The reference pitch must be right even in the cases that raise the alarm.
        EXPECT_NEAR(mpb.rpyRef.y, c.pitch, 1e-6) << c.pitch;
        EXPECT_EQ(mpb.state, TGEN_IDLE) << c.pitch;  // start-up goes on regardless
    }
}

}  // namespace
