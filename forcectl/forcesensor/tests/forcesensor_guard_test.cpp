// Sample ring, payload identification, the collision guard and the start
// and stop of constant-force control.

#include <gtest/gtest.h>
#include <math.h>

#include <limits>
#include <string>
#include <thread>

#include "forcectl/forcesensor/kxmcaxlesensorqueue.h"
#include "forcectl/forcesensor/kxmcconstforce.h"
#include "forcectl/forcesensor/kxmcconstforcestate.h"
#include "forcectl/forcesensor/kxmcforcecollision.h"
#include "forcectl/forcesensor/kxmcloadidentify.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "forcesensor_fixture.h"
#include "motionctl/controller/jmcmotionplanner.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The second word is the complement of the first, so a sample put together from two different
// writes shows up in the data itself.
AXLESENSOR_DATA sample(uint32_t n) { return AXLESENSOR_DATA{{n, ~n}}; }

TEST(AxleSensorQueue, FullRingStaysFullAndKeepsOrderAcrossTheWrap)
{
    // The ring is a global shared by both queue tests, so each one starts by emptying it.
    jmcAsqInit();
    testing::internal::CaptureStdout();
    // 255 samples fill the ring: the indices run over 256 slots and one stays free, since equal
    // head and tail already mean empty.
    for (uint32_t i = 0; i < 255; ++i) ASSERT_EQ(jmcAsqAddToTail(sample(i)), 0);
    EXPECT_EQ(jmcAsqAddToTail(sample(999)), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "The cmd queue is full!!!\n");
    AXLESENSOR_DATA d{};
    // This reader refuses with -1 while the ring is full, even though data is waiting.
    // jmcAsqGetAtHead still takes sample 0 out, and after that the reader works again from sample
    // 1.
    EXPECT_EQ(jmcGetAxleSensorData(&d), -1);
    EXPECT_EQ(jmcAsqIsFull(), 1);
    ASSERT_EQ(jmcAsqGetAtHead(&d), 0);
    EXPECT_EQ(jmcGetAxleSensorData(&d), 0);
    EXPECT_EQ(d.data[0], 1u);
    for (uint32_t i = 2; i < 255; ++i) {
        ASSERT_EQ(jmcGetAxleSensorData(&d), 0);
        EXPECT_EQ(d.data[0], i);
    }
    // Through slot 255 into slot 0.
    for (uint32_t i = 1000; i < 1100; ++i) ASSERT_EQ(jmcAsqAddToTail(sample(i)), 0);
    uint32_t expect = 1000;
    while (jmcGetAxleSensorData(&d) == 0) {
        EXPECT_EQ(d.data[0], expect);
        ++expect;
    }
    EXPECT_EQ(expect, 1100u);
    // Empty has its own code, -2, which a caller can tell from the -1 for a full ring.
    EXPECT_EQ(jmcGetAxleSensorData(&d), -2);

    asq.head = asq.tail = 200;
    EXPECT_EQ(jmcAsqLength(), 0);
    // Head at 255 and tail at 0 hold one sample, in slot 255. The length has to be taken modulo
    // 256, since the plain difference would be -255.
    asq.head = 255;
    asq.tail = 0;
    EXPECT_EQ(jmcAsqLength(), 1);
    jmcAsqClear();
    EXPECT_EQ(jmcAsqIsEmpty(), 1);
}

TEST(AxleSensorQueue, TwoThreadsPassAMillionSamplesWhole)
{
    jmcAsqInit();
    const uint32_t total = 1000000;
    // A side that finds the ring full or empty gives its CPU to the other:
    // spinning, the two took half a minute where they shared one CPU.
    std::thread producer([&] {
        for (uint32_t i = 0; i < total;) {
            // Asks before adding because an add on a full ring prints a message, which would
            // happen again and again while the consumer catches up.
            if (jmcAsqIsFull()) {
                std::this_thread::yield();
                continue;
            }
            // The counter advances only when the sample went in, so a refused add is tried again
            // with the same value.
            if (jmcAsqAddToTail(sample(i)) == 0) ++i;
        }
    });
    uint32_t next = 0;
    bool whole = true;
    while (next < total) {
        AXLESENSOR_DATA d;
        // jmcGetAxleSensorData would not do here: it refuses a full ring while the producer waits
        // for room in it, and neither side could go on.
        if (jmcAsqGetAtHead(&d) != 0) {
            std::this_thread::yield();
            continue;
        }
        // Failures are gathered in one flag and next advances regardless, so the loop ends after a
        // million samples and reports once.
        if (d.data[0] != next || d.data[1] != ~next) whole = false;
        ++next;
    }
    // The producer has to be finished before the ring is checked, and a joinable std::thread must
    // be joined before it is destroyed.
    producer.join();
    EXPECT_TRUE(whole);
    EXPECT_EQ(jmcAsqIsEmpty(), 1);
}

class IdentifyTest : public ForceSensorTest {};

// Records one wrench at a flange rotation.
void record(int n, const TRSF &pose, const FORCESENSOR_DATA &w)
{
    mpb.tC = pose;
    mpb.forceRCS = w;
    // ASSERT leaves only this helper, not the calling test, and it needs a function that returns
    // void. A refused record marks the test as failed, but the test carries on.
    ASSERT_EQ(kxmcSaveSensorDataFlag(n), 0);
}

// Builds the wrenches a 2 kg payload would cause, with known sensor offsets, and expects the
// identification to return all of these numbers. The centre is 0.05 along the flange z axis, and
// the result is in millimetres, hence 50.
TEST_F(IdentifyTest, ThreePointLeastSquaresRecoversMassCentreAndOffsets)
{
    const double g[3] = {0, 0, -2.0 * 9.8};
    const double c[3] = {0, 0, 0.05};
    const double f0[3] = {1, -2, 0.5};
    const double m0[3] = {0.1, 0.2, -0.1};
    // The turns bring gravity onto different flange axes. With parallel forces the centre could
    // not be found, as the next test shows.
    const double angles[3][3] = {{0, 0, 0}, {0, 0, 90}, {0, 90, 0}};
    for (int n = 0; n < 3; ++n) {
        TRSF pose;
        unitTrsf(&pose);
        rpyToTrsf(&pose, angles[n][0], angles[n][1], angles[n][2]);
        const VECT cols[3] = {pose.n, pose.o, pose.a};
        double f[3], w[3];
        for (int i = 0; i < 3; ++i) f[i] = cols[i].x * g[0] + cols[i].y * g[1] + cols[i].z * g[2];  // R^T g
        // The moment is centre times force as a cross product. In the first pose the force is (0,
        // 0, -19.6), parallel to the centre, so only the moment offsets remain, and the recorded
        // fz is -19.1.
        const double t[3] = {c[1] * f[2] - c[2] * f[1], c[2] * f[0] - c[0] * f[2], c[0] * f[1] - c[1] * f[0]};
        for (int i = 0; i < 3; ++i) w[i] = f[i] + f0[i];
        record(n + 1, pose, FORCESENSOR_DATA{w[0], w[1], w[2], t[0] + m0[0], t[1] + m0[1], t[2] + m0[2]});
    }
    double m = 0, xyz[3];
    ASSERT_EQ(kxmcSensorComload(&m, xyz), 0);
    EXPECT_NEAR(m, 2.0, 1e-9);
    EXPECT_NEAR(xyz[2], 50.0, 1e-6);
    // The call returns its result through the arguments and also leaves it in global state: the
    // centre in mpb and the six offsets in the force-control record.
    EXPECT_NEAR(mpb.forceSensorLoadCoord.x, 0.0, 1e-6);
    const FORCESENSOR_DATA &off = mcb.forceControl.zeroOffset;
    EXPECT_NEAR(off.fx, 1.0, 1e-9);
    EXPECT_NEAR(off.fy, -2.0, 1e-9);
    EXPECT_NEAR(off.fz, 0.5, 1e-9);
    EXPECT_NEAR(off.mx, 0.1, 1e-9);
    EXPECT_NEAR(off.my, 0.2, 1e-9);
    EXPECT_NEAR(off.mz, -0.1, 1e-9);
    // Writing the configuration is a separate step. The user file is expected to hold the weight
    // only after this call.
    forceSensorSaveLoadCoord();
    EXPECT_NE(userConfig().find("FORCESENSOR_LOADWEIGHT = 2"), std::string::npos);
}

TEST_F(IdentifyTest, ParallelForcesAreRefusedWithFourErrorLines)
{
    TRSF pose;
    unitTrsf(&pose);
    // Same pose and same force three times, with only one moment changing. Such a set says nothing
    // about where the centre lies along the force.
    for (int n = 1; n <= 3; ++n) record(n, pose, FORCESENSOR_DATA{0, 0, -19.6, 0.1 * n, 0, 0});
    double m = 0, xyz[3];
    EXPECT_EQ(kxmcSensorComload(&m, xyz), -1);
    const std::string log = logText();
    EXPECT_NE(log.find("ThreePointDataCalibration1: data error detValue"), std::string::npos);
    EXPECT_NE(log.find("ThreePointData13: data3 error"), std::string::npos);

    // Different magnitudes do not help: the three forces still point the same way, and the direct
    // call refuses them too.
    const FORCESENSOR_DATA same[3] = {{0, 0, -10, 0, 0, 0}, {0, 0, -20, 0, 0, 0}, {0, 0, -5, 0, 0, 0}};
    VECT centre;
    EXPECT_EQ(jmcForceSensor_loadCoordIdentify(same, &centre), -1);
    EXPECT_NE(logText().find("threePoint3: data error"), std::string::npos);
}

TEST_F(IdentifyTest, RecordAndSampleRefusals)
{
    // The norm of this force is about 1.03 and it is still refused, while raising fz alone from
    // 0.9 to 1.0 is enough. The check looks at single components, not at the norm.
    mpb.forceRCS = FORCESENSOR_DATA{0.5, 0, 0.9, 0.05, 0, 0};
    EXPECT_EQ(kxmcSaveSensorDataFlag(1), -1);
    mpb.forceRCS.fz = 1.0;
    EXPECT_EQ(kxmcSaveSensorDataFlag(1), 0);
    // Records are numbered 1 to 3, so the neighbours on both sides get -3.
    EXPECT_EQ(kxmcSaveSensorDataFlag(0), -3);
    EXPECT_EQ(kxmcSaveSensorDataFlag(4), -3);
    // With a payload weight already set, recording is refused with -2. The weight goes back to 0
    // before the next checks.
    mpb.forceSensorLoadWeight = 1;
    EXPECT_EQ(kxmcSaveSensorDataFlag(2), -2);
    mpb.forceSensorLoadWeight = 0;

    double w = 0;
    // 49 N over 9.8 gives 5 kg.
    jmcForceSensor_loadWeightIdentify(FORCESENSOR_DATA{0, 0, 49, 0, 0, 0}, &w);
    EXPECT_DOUBLE_EQ(w, 5.0);

    // The wait steps the arm: the sample is the one after it.
    static int slept;
    slept = 0;
    // The hook is a plain function pointer, so the lambda cannot capture, which is why slept is
    // static. It plays the motion cycle: it changes the wrench and publishes it while the caller
    // waits.
    kxmcSetLoadIdentifySleep([](int ms) {
        slept = ms;
        mpb.forceRCS.fx = 42;
        jmcPublishCycleState();
    });
    FORCESENSOR_DATA d{};
    // Frame setting 1 needs the zero flag first and gives -2 without it. Setting 2 is refused with
    // -3 even when the flag is set.
    mcb.forceControl.forceSensorRcs = 1;
    EXPECT_EQ(jmcGetForceSensorData_loadIdentify(0, &d), -2);
    mcb.forceControl.forceSensorZeroFlag = 1;
    mcb.forceControl.forceSensorRcs = 2;
    EXPECT_EQ(jmcGetForceSensorData_loadIdentify(0, &d), -3);
    mcb.forceControl.forceSensorRcs = 0;
    EXPECT_EQ(jmcGetForceSensorData_loadIdentify(256, &d), -1);
    EXPECT_EQ(jmcGetForceSensorData_loadIdentify(3, &d), 0);
    EXPECT_EQ(slept, 10);
    EXPECT_EQ(d.fx, 42.0);
    // The hook is global and would otherwise replace the wait in later tests as well.
    kxmcSetLoadIdentifySleep(nullptr);
}

TEST_F(IdentifyTest, DynamicIdentificationClampsAndPersistsAtTheEndOfDrag)
{
    // One step beyond what is allowed: 1001 for the sampling setting, and 2 for a switch that
    // takes 0 or 1.
    EXPECT_EQ(jmcSetLoadIdentifyDynPara(1001), -1);
    EXPECT_EQ(jmcLoadIdentifyDynOnOff(2), -1);
    ASSERT_EQ(jmcSetLoadIdentifyDynPara(25), 0);  // a sample every 5 cycles
    ASSERT_EQ(jmcLoadIdentifyDynOnOff(1), 0);
    mcb.robotType = 150;
    mpb.state = TGEN_DRAG;
    // About 7 kg with its centre 1.5 m down, in force directions some 23
    // degrees apart; with the joints at zero every sample has the same
    // rotation.
    const double spread[5][2] = {{30, 0}, {-30, 0}, {0, 30}, {0, -30}, {0, 0}};
    for (int cycle = 0; cycle < 25; ++cycle) {
        // The integer division holds each force for five cycles, which matches one sample every 5
        // cycles, so each of the five directions is sampled once.
        const double fx = spread[cycle / 5][0], fy = spread[cycle / 5][1];
        mpb.forceRCS = FORCESENSOR_DATA{fx, fy, -70, -1.5 * fy, 1.5 * fx, 0};
        kxmcLoadIdentifyDynControl();
    }
    // The forces amount to more than 7 kg and the centre to 1500 mm, and both come out limited, to
    // 5 kg and 1000 mm.
    EXPECT_EQ(mpb.loadWeight, 5.0);
    EXPECT_EQ(mpb.loadCoord.z, 1000.0);
    // Leaving the drag state triggers the write: the next control call stores the limited centre
    // in the user configuration.
    mpb.state = TGEN_IDLE;
    kxmcLoadIdentifyDynControl();
    EXPECT_NE(userConfig().find("LOAD_Coord_Z = 1000"), std::string::npos);

    // Nearly parallel forces: the centre along them is unobservable, the
    // payload is kept.
    mpb.loadWeight = 1.5;
    mpb.state = TGEN_DRAG;
    for (int cycle = 0; cycle < 25; ++cycle) {
        const double fx = 0.05 * sin(cycle / 5), fy = 0.05 * cos(cycle / 5);
        mpb.forceRCS = FORCESENSOR_DATA{fx, fy, -10, -0.05 * fy + 1e-4 * cycle, 0.05 * fx, 0};
        // The first 24 cycles only collect. The window of 25 is complete at the last one, and
        // there the calculation runs and is refused.
        EXPECT_EQ(kxmcLoadIdentifyDynControl(), cycle == 24 ? -1 : 0);
    }
    EXPECT_EQ(mpb.loadWeight, 1.5);
    EXPECT_NE(logText().find("loadcoord is not observable"), std::string::npos);
    EXPECT_NE(logText().find("loadcoord is not observable"), std::string::npos);
}

class GuardTest : public ForceSensorTest {
protected:
    int arm(uint8_t status, int sensorNum = 0, uint8_t fzOnly = 1)
    {
        // Only the z force is watched by default. The argument goes in as the raw selection value,
        // so a test can pass 2 to provoke a refusal.
        uint8_t select[6] = {0, 0, fzOnly, 0, 0, 0};
        const FORCESENSOR_DATA band{20, 20, 20, 20, 20, 20};
        return jmcCollisionStartStop(status, sensorNum, select, FORCESENSOR_DATA{}, band, band, 5);
    }
};

TEST_F(GuardTest, BandEdgesAndUnselectedAxes)
{
    ASSERT_EQ(arm(1), 0);
    // The limit itself is still allowed: 20.0 does not trip and 20.01 does, in both directions.
    // The moment of 500 is far outside its band but not selected, so it is ignored.
    const struct {
        double fz, mx;
        bool trip;
    } cases[] = {{20.0, 0, false}, {20.01, 0, true}, {-20.01, 0, true}, {0, 500, false}};
    for (const auto &c : cases) {
        mcb.collisionError = 0;
        mpb.forceRCS = FORCESENSOR_DATA{0, 0, c.fz, c.mx, 0, 0};
        collisionControl();
        EXPECT_EQ(mcb.collisionError != 0, c.trip) << c.fz;
    }
}

TEST_F(GuardTest, StrategiesAndRefusals)
{
    mpb.forceRCS.fz = 30;
    // One row for each pause strategy with the state expected after a single trip. Strategies 0, 1
    // and 5 stay armed. Strategies 3, 4 and 5 hand over with a time. Only 5 raises no error, and
    // the unknown value 9 behaves like 2.
    struct Case {
        uint8_t strategy;
        int jogging;
        uint8_t armedAfter;
        uint32_t error;
        uint8_t handOver;
        float time;
    } cases[] = {
        {0, 0, 1, kxCtlFSCollisionError, 0, 0},    {1, 0, 1, kxCtlFSCollisionError, 0, 0},
        {2, 0, 0, kxCtlFSCollisionError, 0, 0},    {3, 1, 0, kxCtlFSCollisionError, 1, 1000},
        {4, 0, 0, kxCtlFSCollisionError, 1, 5000}, {5, 0, 1, 0, 1, 250},
        {9, 0, 0, kxCtlFSCollisionError, 0, 0},
    };
    for (const Case &c : cases) {
        FORCE_CONTROL &fc = mcb.forceControl;
        // The guard writes these fields itself, so values left from the previous strategy would
        // hide a missing write.
        fc.collisionErrorState = 0;
        fc.collisionStateTime = 0;
        mcb.collisionError = 0;
        mcb.collisionPauseFlag = c.strategy;
        // Only strategy 5 takes its time from here. Strategies 3 and 4 use 1000 and 5000 whatever
        // this value is.
        mcb.collisionDetection.safeTime = 250;
        mcb.jogControl.modeCTL = (uint8_t)c.jogging;
        // Some strategies disarm the guard when they trip, so it has to be armed again for each
        // row.
        ASSERT_EQ(arm(1), 0);
        collisionControl();
        EXPECT_EQ(fc.collisionFlag, c.armedAfter) << (int)c.strategy;
        EXPECT_EQ(mcb.collisionError, c.error) << (int)c.strategy;
        EXPECT_EQ(fc.collisionErrorState, c.handOver) << (int)c.strategy;
        EXPECT_EQ(fc.collisionStateTime, c.time) << (int)c.strategy;
    }
    mcb.jogControl.modeCTL = 0;
    EXPECT_EQ(logText().find("mcb.collisionPauseFlag = : 10"), std::string::npos);

    // The flag starts at 0, so the final check shows that none of the refused calls armed the
    // guard. The program line is recorded even for a refused call.
    mcb.forceControl.collisionFlag = 0;
    mpb.currentLine = 0;
    EXPECT_EQ(arm(1, 256), -1);
    EXPECT_EQ(mpb.currentLine, 5);
    EXPECT_EQ(arm(1, 0, 2), -1);
    mcb.ioError = 0;
    EXPECT_EQ(arm(2), -1);
    EXPECT_EQ(mcb.ioError, (uint32_t)kxCtlIOVALUEError);
    // A switched-off sensor has its own code, -2, although the arguments are the same as in the
    // successful calls.
    mcb.forceControl.forceSensorAct = 0;
    EXPECT_EQ(arm(1), -2);
    EXPECT_EQ(mcb.forceControl.collisionFlag, 0);
}

// The defaults form a call that is accepted, so each refusal case changes one thing and the result
// can be put down to that change.
struct ConstForceArgs {
    uint8_t status = 1;
    int sensorNum = 0;
    uint8_t select[6] = {0, 0, 1, 0, 0, 0};
    FORCESENSOR_DATA target{20, 0, 10, 0, 0, 0};
    uint8_t adj = 0, ilc = 1;
    double maxDis = 50, maxAng = 5, r = 0;

    int call()
    {
        // The first three gains go to the force axes and the next three to the moment axes, as the
        // start test reads back 0.1 for Fz and 0.2 for Mz. The final 17 is the program line.
        return jmcConstForceStartStop(status, sensorNum, select, target, 0.1, 0.01, 0.001, 0.2, 0.02, 0.002, adj,
                                      ilc, maxDis, maxAng, r, 1, 0, 17);
    }
};

TEST_F(ForceSensorTest, ConstantForceRefusals)
{
    struct Case {
        void (*change)(ConstForceArgs &);
        int result;
        bool ioError;
    } cases[] = {
        {[](ConstForceArgs &a) { a.ilc = 3; }, -1, false},
        {[](ConstForceArgs &a) { a.adj = 2; }, -1, false},
        {[](ConstForceArgs &a) { a.select[4] = 2; }, -1, false},
        {[](ConstForceArgs &a) { a.sensorNum = -1; }, -1, false},
        {[](ConstForceArgs &a) { a.status = 2; }, -1, true},
        {[](ConstForceArgs &a) { a.maxDis = kNaN; }, -1, false},
        {[](ConstForceArgs &a) { a.maxAng = INFINITY; }, -1, false},
        {[](ConstForceArgs &a) { a.r = kNaN; }, -1, false},
        {[](ConstForceArgs &) { mcb.forceControl.forceSensorAct = 0; }, -2, false},
    };
    for (const Case &c : cases) {
        // The last case switches the sensor off, and the state is global, so it is switched on
        // again before each change is applied.
        mcb.forceControl.forceSensorAct = 1;
        mcb.ioError = 0;
        mpb.currentLine = 0;
        ConstForceArgs args;
        c.change(args);
        EXPECT_EQ(args.call(), c.result);
        EXPECT_EQ(mcb.ioError != 0, c.ioError);
        EXPECT_EQ(mpb.currentLine, 17);
        EXPECT_EQ(mcb.forceControl.constForceFlag, 0);
        // The arguments ask for 10 on fz. Finding 0 shows that the target was not stored before
        // the checks refused the call.
        EXPECT_EQ(mcb.forceControl.constForceValue.fz, 0.0);
    }
}

TEST_F(ForceSensorTest, ConstantForceStartAndStop)
{
    ConstForceArgs args;
    FORCE_CONTROL &fc = mcb.forceControl;
    // A learned correction planted before the first start. Both starts have to leave it in place.
    fc.ilcconstForceFz.u[5] = 0.25;
    ASSERT_EQ(args.call(), 0);
    EXPECT_EQ(fc.constForceFlag, 1);
    EXPECT_EQ(fc.constForceFz.P, 0.1);
    EXPECT_EQ(fc.constForceMz.P, 0.2);
    EXPECT_EQ(fc.ilcconstForceFz.p, 5e-6);
    EXPECT_EQ(fc.constForceMaxDis, 50.0);
    EXPECT_EQ(ConstForcefilter[2].N, 3);
    EXPECT_NEAR(ConstForcefilter[2].a[1], -1.85982678731441, 1e-14);
    ASSERT_EQ(args.call(), 0);  // again: the learned corrections stay
    EXPECT_EQ(fc.ilcconstForceFz.u[5], 0.25);

    // The stop asks for fx = 20 and fy = 5. At 10 and 160 degrees fx changes sign, at 90 degrees
    // fy does, and at 45 degrees both stay as given.
    const struct {
        double theta, fx, fy;
    } mirrors[] = {{10, -20, 5}, {90, 20, -5}, {45, 20, 5}, {160, -20, 5}};
    for (const auto &m : mirrors) {
        // Each stop ends the control, so every angle needs a new start before it can be tested.
        ASSERT_EQ(args.call(), 0);
        fc.dxSum = 4;
        rpyToTrsf(&mpb.tC, 10, 0, 0);
        mpb.tC.p = VECT{300, 20, 400};
        thetaF = m.theta;
        ConstForceArgs stop;
        stop.status = 0;
        stop.target = FORCESENSOR_DATA{20, 5, 0, 0, 0, 0};
        // The goal is set to the origin so that it differs from the current pose at x = 300, and
        // the moment it is updated can be seen.
        unitTrsf(&mpb.goalPos);
        ASSERT_EQ(stop.call(), 0);
        // The goal belongs to the motion thread: the stop only asks for it.
        EXPECT_EQ(mpb.goalPos.p.x, 0.0);
        serveGoalUpdateRequest(&mcb, &mpb);
        EXPECT_EQ(fc.constForceFlag, 0);
        EXPECT_EQ(fc.constForceValue.fx, m.fx) << m.theta;
        EXPECT_EQ(fc.constForceValue.fy, m.fy) << m.theta;
        // The binding force is the length of the x and y targets, sqrt(400 + 25), about 20.6.
        // Mirroring a sign does not change it.
        EXPECT_NEAR(xyBindingforce, sqrt(425.0), 1e-12);
        EXPECT_EQ(fc.dxSum, 0.0);
        EXPECT_NEAR(mpb.goalPos.p.x, 300.0, 1e-9);  // base work piece, no external axis
        EXPECT_NEAR(mpb.goalPos.n.y, sin(10 * M_PI / 180), 1e-9);
    }
}

}  // namespace
