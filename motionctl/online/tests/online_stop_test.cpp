/*
 * Brakes a moving arm to rest by calling slowDownStopComputePos once per motion cycle, and checks
 * the way, the time and the final state. The tests reach it through the global blocks mpb and mcb:
 * prepare puts them in a known state, moving gives the joint speeds, emergency adds limits, and
 * results are read from mpb.jC and mcb.slowDownStop. That stop record carries over from call to
 * call, so it must be cleared before a new stop. One cycle is 1 ms, which turns speeds and
 * decelerations into expected cycle counts.
 */
#include <fstream>
#include <sstream>

#include "basetools/sysroot.h"
#include "online_fixture.h"

namespace {

class StopTest : public OnlineTest {
protected:
    void SetUp() override {
        OnlineTest::SetUp();
        prepare();
    }
    // The global blocks outlive a single stop, so a test that runs several cases calls this again
    // between them.
    static void prepare() {
        mpb.jC = kStartJoints();
        memset(&mcb.slowDownStop, 0, sizeof mcb.slowDownStop);
        memset(&mcb.safetyPara, 0, sizeof mcb.safetyPara);
        mcb.emergencyStopFlag = 0;
        mcb.slowDownStopMode = 0;
        mpb.state = TGEN_SERVICE;
        mpb.mpbType = 0;
        // Past the counter value of 1, at which a synchronous stop does not begin.
        mpb.ci.c = 50;
        mpb.posCmdDoneRange = 0.01;
        // A percentage of defaultJointAccel: 100 with the 200 below brakes at 200 deg/s^2, and
        // 1000 would brake at 2000.
        mcb.slowDownStopDcc = 100;
        // Starts at 1 so that a stop which clears it can be told from one that leaves it alone.
        mcb.enableReqBuff = 1;
        for (int i = 0; i < 6; i++) {
            mpb.defaultJointAccel.v[i] = 200;
            mpb.jCvelRaw.v[i] = 0;
        }
    }
    // Joint speeds at the stop, degrees per second.
    static void moving(std::initializer_list<double> speeds) {
        // Fills from joint 1 on, at most six values; joints not given keep their speed, which is 0
        // after prepare. The block holds degrees per 1 ms cycle, so 100 deg/s is stored as 0.1.
        int i = 0;
        for (double v : speeds) mpb.jCvelRaw.v[i++] = v / 1000.0;
    }
    // Both limits are always written, so a test of one gives the other a value such as 1e6 that
    // does not bind. The time limit counts milliseconds: 100 asks for rest within about 100
    // cycles.
    static void emergency(uint8_t mode, double timeLimit, double distanceLimit) {
        mcb.safetyPara.safetyStopEnable = 2;
        mcb.safetyPara.eStopMode = mode;
        mcb.safetyPara.eStopTimeLimit = timeLimit;
        mcb.safetyPara.eStopDisLimit = distanceLimit;
        mcb.emergencyStopFlag = 1;
    }
    // Cycles until joint j rests (speed 0), at most limit.
    static int cyclesToRest(int j, int limit = 5000) {
        // The cycles are really run, so the joints have moved on return. Cycles run before the
        // call are not counted, and -1 means the joint was still moving at the limit.
        for (int n = 1; n <= limit; n++) {
            slowDownStopComputePos();
            if (mcb.slowDownStop.stopVel[j] == 0) return n;
        }
        return -1;
    }
    // A file that cannot be opened gives an empty string.
    static std::string userConfig() {
        std::ifstream in(SysPath("/usr/local/etc/controller/user.config"));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(StopTest, SettersRefuseOutOfRangeValuesAndPersistAcceptedOnes) {
    {
        // The temporary stream is destroyed at the end of the statement, which closes the file
        // before anything reads it.
        std::ofstream(SysPath("/usr/local/etc/controller/user.config"))
            << "[USER_PARAM]\nSLOWDOWNSTOP_MODE = 0.000000\nSLOWDOWNSTOP_DCC = 100.000000\n";
    }
    const std::string before = userConfig();
    EXPECT_EQ(-1, jmcSetSlowDownStopMode(2));
    // NaN is in the list because every ordering comparison with it is false, so a check for too
    // small or too large alone would let it through.
    for (double bad : {0.5, 300.5, (double)NAN}) EXPECT_EQ(-1, jmcSetSlowDownStopDccRatio(bad)) << bad;
    EXPECT_EQ(100, mcb.slowDownStopDcc);
    EXPECT_EQ(before, userConfig());

    EXPECT_EQ(0, jmcSetSlowDownStopMode(1));
    EXPECT_EQ(0, jmcSetSlowDownStopDccRatio(1.0));
    // 1 and 300 are both inside the range; the later call wins in the block and in the file.
    EXPECT_EQ(0, jmcSetSlowDownStopDccRatio(300.0));
    EXPECT_EQ(1, mcb.slowDownStopMode);
    EXPECT_EQ(300, mcb.slowDownStopDcc);
    EXPECT_NE(std::string::npos, userConfig().find("SLOWDOWNSTOP_MODE = 1.000000"));
    EXPECT_NE(std::string::npos, userConfig().find("SLOWDOWNSTOP_DCC = 300.000000"));
}

TEST_F(StopTest, PerJointBrakingStopsEachJointWithItsOwnDeceleration) {
    moving({100, 20, 0.15, -100});
    // Taken before the first call, since that call already moves the joints.
    const double start0 = mpb.jC.v[0], start2 = mpb.jC.v[2], start3 = mpb.jC.v[3];
    slowDownStopComputePos();
    EXPECT_EQ(1, mcb.slowDownStop.stopRecordFlag);
    EXPECT_EQ(200, mcb.slowDownStop.stopDccAdj[0]);
    EXPECT_EQ(0, mcb.slowDownStop.stopVel[2]);  // within the rest threshold of 0.2: held at once
    EXPECT_EQ(start2, mpb.jC.v[2]);
    // The first cycle ran above, outside cyclesToRest, hence the 1.
    int rest0 = cyclesToRest(0) + 1;
    EXPECT_NEAR(500, rest0, 2);  // 100 deg/s at 200 deg/s^2
    EXPECT_NEAR(start0 + 25.0, mpb.jC.v[0], 0.2);  // v^2 / 2a
    EXPECT_NEAR(start3 - 25.0, mpb.jC.v[3], 0.2);  // mirror image
    EXPECT_EQ(0, mcb.slowDownStop.stopVel[1]);     // the slower joint stopped earlier
    // 20 deg/s at 200 deg/s^2 takes about 100 cycles, so joint 2 has long been at rest; it must
    // then hold exactly, without drift.
    const double held = mpb.jC.v[1];
    for (int n = 0; n < 50; n++) slowDownStopComputePos();
    EXPECT_EQ(held, mpb.jC.v[1]);
    EXPECT_EQ(1, mcb.enableReqBuff);  // an ordinary stop leaves the drives on
}

// A stop at a deceleration of many cycles' worth of speed: a joint that
// comes to rest within a cycle goes the rest of its way, v^2 / 2a, and
// stands; no step ever goes back the way the joint came.
TEST_F(StopTest, PerJointBrakingEndsOnItsWayWithoutSteppingBack) {
    // Written straight into the block, because the setter refuses ratios above 300.
    mcb.slowDownStopDcc = 1000;  // 2000 deg/s^2, 2 deg/s a cycle
    const double speeds[] = {4.5, -4.5, 3.3, 100.7, -57.9, 1.1};
    moving({speeds[0], speeds[1], speeds[2], speeds[3], speeds[4], speeds[5]});
    const JNTS start = mpb.jC;
    double last[6];
    for (int j = 0; j < 6; j++) last[j] = start.v[j];
    // The fastest joint, 100.7 deg/s, loses 2 deg/s a cycle and needs about 51 cycles, so 100
    // bring all six to rest.
    for (int n = 0; n < 100; n++) {
        slowDownStopComputePos();
        for (int j = 0; j < 6; j++) {
            const double step = mpb.jC.v[j] - last[j];
            // The product is negative when a step opposes the initial speed; 0 is allowed, for a
            // joint at rest.
            EXPECT_GE(step * speeds[j], 0) << "joint " << j + 1 << " stepped back in cycle " << n + 1;
            last[j] = mpb.jC.v[j];
        }
    }
    for (int j = 0; j < 6; j++) {
        EXPECT_EQ(0, mcb.slowDownStop.stopVel[j]) << "joint " << j + 1;
        // Multiplying by fabs keeps the sign: 4.5 gives 20.25 / 4000 = 0.0050625 degrees, and -4.5
        // the same amount the other way.
        const double way = speeds[j] * fabs(speeds[j]) / (2 * 2000.0);
        EXPECT_NEAR(start.v[j] + way, mpb.jC.v[j], 1e-9) << "joint " << j + 1 << " from its braking way";
    }
}

TEST_F(StopTest, SynchronousBrakingEndsAllJointsTogether) {
    mcb.slowDownStopMode = 1;
    mpb.ci.c = 1;  // a motion that has not started
    moving({100, 50});
    const JNTS before = mpb.jC;
    slowDownStopComputePos();
    EXPECT_EQ(0, mcb.slowDownStop.stopRecordFlag);
    EXPECT_EQ(0, maxJointDiff(before, mpb.jC));

    // Now the stop may begin. Joint 1 needs 100 / 200 = 0.5 s, the longest, so joint 2 is slowed
    // to 50 / 0.5 = 100 deg/s^2 to arrive with it.
    mpb.ci.c = 50;
    slowDownStopComputePos();
    ASSERT_EQ(1, mcb.slowDownStop.stopRecordFlag);
    EXPECT_DOUBLE_EQ(200, mcb.slowDownStop.stopDccAdj[0]);  // 0.5 s for both
    EXPECT_DOUBLE_EQ(100, mcb.slowDownStop.stopDccAdj[1]);
    int n = 1;
    while (mcb.slowDownStop.stopRecordFlag == 1 && n < 2000) {
        slowDownStopComputePos();
        n++;
    }
    // 500 cycles for the 0.5 s and one more until the flag leaves 1; n started at 1 for the cycle
    // run before the loop.
    EXPECT_EQ(501, n);
    EXPECT_NEAR(before.v[0] + 25.0, mpb.jC.v[0], 0.2);
    EXPECT_NEAR(before.v[1] + 12.5, mpb.jC.v[1], 0.2);
}

TEST_F(StopTest, EmergencyLimitsShortenTheStopAndDisableWhereTheModeSays) {
    // Unlimited, 100 deg/s at 200 deg/s^2 takes 500 cycles; a limit of 100 ms needs 1000 deg/s^2
    // and takes 100. An eStopMode of 2 ends with enableReqBuff cleared, 1 leaves it set.
    struct Case {
        const char *what;
        uint8_t stopMode, eStopMode;
        double timeLimit, distanceLimit;
        int expectedCycles;
        bool disabled;
    } cases[] = {
        {"per joint, time limit, disable", 0, 2, 100, 1e6, 100, true},
        {"per joint, time limit, drives stay on", 0, 1, 100, 1e6, 100, false},
        {"synchronous, time limit, disable", 1, 2, 100, 1e6, 101, true},
        {"synchronous, drives stay on", 1, 1, 100, 1e6, 101, false},
        {"non-positive limits are no limits", 0, 2, 0, -1, 500, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // Clears the stop record and sets enableReqBuff back to 1, as the previous case may have
        // left both changed.
        prepare();
        mcb.slowDownStopMode = k.stopMode;
        emergency(k.eStopMode, k.timeLimit, k.distanceLimit);
        moving({100});
        int n = 0;
        // One call must come before the check: after prepare the record flag and stopVel are 0,
        // which would look like a finished stop.
        do {
            slowDownStopComputePos();
            n++;
            for (int i = 0; i < 6; i++) ASSERT_TRUE(std::isfinite(mpb.jC.v[i]));
        } while (n < 2000 && (k.stopMode == 1 ? mcb.slowDownStop.stopRecordFlag == 1
                                               : mcb.slowDownStop.stopVel[0] != 0));
        EXPECT_NEAR(k.expectedCycles, n, 2);
        if (k.stopMode == 0) slowDownStopComputePos();  // the cycle that finds all joints at rest
        EXPECT_EQ(k.disabled ? 0 : 1, mcb.enableReqBuff);
    }
}

TEST_F(StopTest, DistanceLimitRaisesTheDeceleration) {
    emergency(1, 1e6, 1.0);
    moving({100, 100, 100});
    slowDownStopComputePos();
    EXPECT_GT(mcb.slowDownStop.stopDccAdj[0], 200 * 10.0);  // tens of mm of TCP travel squeezed into 1 mm
    // Equal speeds and equal default accelerations must stay equal once the limit has raised them.
    EXPECT_DOUBLE_EQ(mcb.slowDownStop.stopDccAdj[0], mcb.slowDownStop.stopDccAdj[1]);
}

TEST_F(StopTest, ZeroDefaultAccelerationHoldsTheJointWithoutNaN) {
    // Dividing a speed by this 0 would give infinity, which could spread into the times and
    // positions of the stop.
    mpb.defaultJointAccel.v[0] = 0;
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        mcb.slowDownStopMode = (uint8_t)mode;
        // Only the stop record starts afresh for the second mode; the positions go on from where
        // the first pass left them.
        memset(&mcb.slowDownStop, 0, sizeof mcb.slowDownStop);
        emergency(1, 100, 5);
        moving({100, 50});
        for (int n = 0; n < 700; n++) slowDownStopComputePos();
        for (int i = 0; i < 6; i++) {
            EXPECT_TRUE(std::isfinite(mpb.jC.v[i])) << i;
            EXPECT_TRUE(std::isfinite(mcb.slowDownStop.stopDccAdj[i])) << i;
        }
        // Per joint it holds; synchronously it follows the other joints' time.
        if (mode == 0) { EXPECT_EQ(0, mcb.slowDownStop.stopVel[0]); }
    }
}

TEST_F(StopTest, FaultsAndHandGuidingLeaveTheCommandAlone) {
    // A braking cycle at 100 deg/s would move joint 1 by about 0.1 degree, so an unchanged
    // position shows that no step was taken.
    moving({100});
    mpb.state = TGEN_DRAG;
    JNTS before = mpb.jC;
    slowDownStopComputePos();
    EXPECT_EQ(0, mcb.slowDownStop.stopRecordFlag);
    mpb.state = TGEN_SERVICE;
    mcb.collisionError = kxCtlCollisionOK + 1;
    slowDownStopComputePos();
    // Cleared again so that the NaN set next is the one reason left for doing nothing.
    mcb.collisionError = kxCtlCollisionOK;
    mpb.jC.v[5] = NAN;
    slowDownStopComputePos();
    EXPECT_EQ(0, mcb.slowDownStop.stopRecordFlag);
    // Only joint 1 is compared, as the NaN in joint 6 would not even equal itself.
    EXPECT_EQ(before.v[0], mpb.jC.v[0]);
}

}  // namespace
