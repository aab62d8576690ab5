// Conveyor tracking: settings, belt speed, object detection and the object
// wait, the catch and raise points and the two belt profiles.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "basetools/sharedword.h"
#include "basetools/tools_config.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/controller/jmcmotionplanner.h"
#include "motionctl/iofault/jmciobuffer.h"
#include "motionctl/kinematics/tests/kinematics_fixture.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "motionctl/planning/jmcconveyor.h"
#include "motionctl/planning/jmcplanstate.h"

namespace {

using kintest::kStart;

class ConveyorTest : public kintest::KinematicsTest {
protected:
    void SetUp() override {
        KinematicsTest::SetUp();
        std::filesystem::create_directories(root.path("/usr/local/etc/controller/rblog"));
        mpb.t6 = kintest::flangeOf(kStart);
        mpb.defaultTransVel = 1000;
        mcb.speedScaleAuto = 1.0f;
        jmcCtqInit();
        memset(&howInputBuf, 0, sizeof howInputBuf);
        CONVEYOR_PARA &c = mcb.conveyorPara;
        c.resolution = 10000;
        c.encoderLead = 100;  // 0.01 mm a count
        c.robotSpeedRatio = 50;
    }

    static CONVEYOR_PARA &cv() { return mcb.conveyorPara; }

    // The TCP of the arm at rest moved by (dx, dy, dz).
    static TRSF near(double dx, double dy, double dz) {
        TRSF t = kintest::flangeOf(kStart);
        t.p.x += dx;
        t.p.y += dy;
        t.p.z += dz;
        return t;
    }

    // A belt along base y through the arm's TCP: the object is seen at
    // count io, point A 100 mm later, point B 500 mm later; the belt runs
    // at 200 mm/s.
    static void teachBelt(int64_t io) {
        CONVEYOR_PARA &c = cv();
        c.pointIOEncoder = io;
        c.pointA = near(0, -200, -50);
        c.pointAEncoder = (int32_t)(uint32_t)(io + 10000);
        c.pointB = near(0, 200, -50);
        c.pointBEncoder = (int32_t)(uint32_t)(io + 50000);
        c.refPoint = c.pointA;
        c.conveyorSpeed = 20000;
    }

    static double totalOf(const JMC_TIMES &t) { return t.tPs + t.tCrs + t.tNgt; }
};

TEST_F(ConveyorTest, SettingsAreStoredOnlyWhenEveryValueIsInRange) {
    FILE *f = std::fopen(root.path("/usr/local/etc/controller/user.config").c_str(), "w");
    ASSERT_NE(nullptr, f);
    std::fputs("[CONVEYOR_TRACKING]\nFOLLOW_ENDDIS = 0\n", f);
    std::fclose(f);
    EXPECT_EQ(0, jmcSetConveyorPara(1, 10000, 100, 2, 1, 100, 1, -1, 3000));
    EXPECT_EQ(3000, cv().followEnddis);
    EXPECT_EQ(-1, cv().followStartdis);
    int line = 0;
    char stored[64] = {};
    ASSERT_EQ(0, ConfigFindEntry("/usr/local/etc/controller/user.config", "CONVEYOR_TRACKING", "FOLLOW_ENDDIS",
                                 &line, stored));
    EXPECT_EQ(3000.0, atof(stored));

    const CONVEYOR_PARA before = cv();
    const struct {
        const char *name;
        uint8_t channel;
        int resolution;
        double lead;
        double ratio;
        int startdis, enddis;
    } refused[] = {
        {"end beyond 3000", 0, 10000, 100, 50, 0, 3001},  {"start below -1", 0, 10000, 100, 50, -2, 100},
        {"start after end", 0, 10000, 100, 50, 200, 100}, {"channel 2", 2, 10000, 100, 50, 0, 100},
        {"ratio below 1", 0, 10000, 100, 0.5, 0, 100},     {"resolution 0", 0, 0, 100, 50, 0, 100},
        {"negative lead", 0, 10000, -1, 50, 0, 100},       {"lead not a number", 0, 10000, NAN, 50, 0, 100},
    };
    for (const auto &c : refused) {
        EXPECT_EQ(-1, jmcSetConveyorPara(c.channel, c.resolution, c.lead, 0, 0, c.ratio, 0, c.startdis, c.enddis))
            << c.name;
        EXPECT_EQ(0, memcmp(&before, &cv(), sizeof before)) << c.name;
    }
    EXPECT_EQ(-1, jmcSetCatchPointComp(0, 100.5, 0));
    EXPECT_EQ(0, jmcSetCatchPointComp(-100, 100, 3));
    EXPECT_EQ(3, cv().zCompValue);
}

TEST_F(ConveyorTest, BeltSpeedIsSampledEveryFiftyCyclesAcrossTheCounterWrap) {
    const struct {
        const char *name;
        int64_t start;
        int step;
        double countsPerSecond;
    } belts[] = {
        {"forward", 0, 20, 20000},
        {"reversed", 0, -20, -20000},
        {"across the wrap", 2147483000, 20, 20000},
    };
    for (const auto &b : belts) {
        uint32_t raw = (uint32_t)b.start;
        for (int n = 0; n < 120; n++) {
            cv().encoderPos = (int32_t)raw;  // the counter arrives sign-extended
            conveyorSpeedCalculate_eps();
            raw += (uint32_t)b.step;
        }
        EXPECT_EQ(b.countsPerSecond, cv().conveyorSpeed) << b.name;
        double mmps = 0;
        conveyorSpeedCalculate_mmps(&mmps);
        EXPECT_DOUBLE_EQ(b.countsPerSecond / 100, mmps) << b.name;
    }
    cv().resolution = 0;  // as a file may load it
    double mmps = 1;
    conveyorSpeedCalculate_mmps(&mmps);
    EXPECT_EQ(0, mmps);
}

TEST_F(ConveyorTest, DetectionQueuesOneObjectPerEdgeOrTriggerAndHoldsAtMost255) {
    mcb.diConfig[0] = 3;
    cv().objDetectFlag = 1;
    cv().encoderPos = 1234;
    howInputBuf.pioInput[0] = 0x0100;  // the sensor input held high
    for (int n = 0; n < 20; n++) EXPECT_EQ(0, conveyorIODetect());
    EXPECT_EQ(1, jmcCtqLength());
    howInputBuf.pioInput[0] = 0;
    conveyorIODetect();
    CONVEYOR_REQUEST r = {};
    ASSERT_EQ(0, jmcCtqGetAtHead(&r));
    EXPECT_EQ(1234, r.conveyorIOEncoder);

    cv().objDetectFlag = 2;
    for (int n = 0; n < 255; n++) {
        ASSERT_EQ(0, jmcSetConveyorComDetectFlag(1));
        ASSERT_EQ(0, conveyorIODetect()) << n;
    }
    jmcSetConveyorComDetectFlag(1);
    EXPECT_EQ(-1, conveyorIODetect());
    EXPECT_EQ(255, jmcCtqLength());
    EXPECT_EQ(0, cv().comDetectFlag);  // a refused trigger is dropped
    EXPECT_EQ(-1, jmcSetConveyorComDetectFlag(2));
    EXPECT_EQ((uint32_t)kxCtlIOVALUEError, mcb.ioError);
}

TEST_F(ConveyorTest, ObjectWaitTakesTheObjectInTheWindowInEitherCountingDirection) {
    // Counting down: A and B lie below the detection count.
    cv().pointIOEncoder = 10000;
    cv().pointAEncoder = 5000;
    cv().pointBEncoder = 1000;
    cv().encoderPos = 4000;
    jmcCtqAddToTail(CONVEYOR_REQUEST{14000, 0});  // 10000 counts on: past B, dropped
    jmcCtqAddToTail(CONVEYOR_REQUEST{10000, 0});  // 6000 counts on: in the window
    EXPECT_EQ(0, jmcObjPosCheck(0, 7));
    EXPECT_EQ(10000, cv().cr.conveyorIOEncoder);
    EXPECT_EQ(7, mpb.currentLine);
    EXPECT_TRUE(jmcCtqIsEmpty());

    EXPECT_EQ(-1, jmcObjPosCheck(4, 8));
    EXPECT_EQ(-2, jmcObjPosCheck(2, 8));  // following needs a work piece
    cv().pointBEncoder = cv().pointAEncoder;
    mcb.ioError = kxCtlIOOK;
    EXPECT_EQ(-1, jmcObjPosCheck(0, 9));  // a window of no extent
    EXPECT_EQ((uint32_t)kxCtlIOVALUEError, mcb.ioError);
}

TEST_F(ConveyorTest, OnlyAStopRequestedWhileItWaitsEndsTheWaitForAnObject) {
    teachBelt(0);
    cv().encoderPos = 100;
    // A stop served before the wait: the idle arm still holds its request word.
    jmcStop();
    ASSERT_EQ(1, mcb.stopReq);
    jmcCtqAddToTail(CONVEYOR_REQUEST{0, 0});  // 1 mm after detection: not yet at A
    std::atomic<int> result{99};
    std::thread waiter([&] { result = jmcObjPosCheck(0, 3); });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(99, result.load()) << "the served stop ended the wait";
    SharedStore(cv().encoderPos, 20000);  // the object is 200 mm on: in the window
    waiter.join();
    EXPECT_EQ(0, result.load());
    EXPECT_TRUE(jmcCtqIsEmpty()) << "the object in the window is taken";
    EXPECT_EQ(0, cv().cr.conveyorIOEncoder);

    // With the next object still before the window, a stop ends the wait.
    jmcCtqAddToTail(CONVEYOR_REQUEST{19900, 0});
    result = 99;
    std::thread stoppedWaiter([&] { result = jmcObjPosCheck(0, 4); });
    // The wait holds the object once it has begun: a stop before that is no
    // stop of this wait.
    for (int i = 0; i < 10000 && !jmcCtqIsEmpty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(jmcCtqIsEmpty()) << "the wait never took its object";
    EXPECT_EQ(99, result.load());
    jmcStop();
    stoppedWaiter.join();
    EXPECT_EQ(kObjWaitStopped, result.load());
    mcb.stopReq = 0;
}

TEST_F(ConveyorTest, CatchPointMeetsTheObjectAndIsTheSameAcrossTheCounterWrap) {
    const int64_t origins[] = {1000, 2147483647LL - 20000};
    TRSF found[2];
    for (int k = 0; k < 2; k++) {
        teachBelt(origins[k]);
        cv().cr.conveyorIOEncoder = (int32_t)(uint32_t)origins[k];
        cv().encoderPos = (int32_t)(uint32_t)(origins[k] + 10000);  // the object is at A
        ASSERT_EQ(0, conveyorCatchPointCalculate(&found[k])) << k;
    }
    EXPECT_TRUE(kintest::sameTrsf(found[0], found[1], 1e-9));

    // The object's travel to the catch point against the robot's move there.
    const TRSF &a = cv().pointA;
    const double objectMm = found[0].p.y - a.p.y;
    const double tObject = objectMm / 200.0;
    JMC_LIMITS_CART limits = {};
    limits.maxVel = 500;
    limits.maxAcc = 1000;
    JMC_TIMES t;
    JMC_ACC_CART acc;
    ASSERT_EQ(0, conveyorTrackStartMotion(kintest::flangeOf(kStart), found[0], limits, 200, &t, &acc));
    EXPECT_NEAR(tObject, totalOf(t), 0.01);
    TRSF orientation = found[0];  // the gripping orientation of the reference point
    orientation.p = cv().refPoint.p;
    EXPECT_TRUE(kintest::sameTrsf(cv().refPoint, orientation, 1e-9));
}

TEST_F(ConveyorTest, StoppedBeltFailsTheSearchWithTheCurrentPose) {
    teachBelt(0);
    cv().conveyorSpeed = 0;
    cv().encoderPos = 10000;
    TRSF p;
    EXPECT_EQ(-1, conveyorCatchPointCalculate(&p));
    EXPECT_TRUE(kintest::sameTrsf(kintest::flangeOf(kStart), p, 1e-6));
    // The failure counter starts again: the next search behaves alike.
    EXPECT_EQ(-1, conveyorCatchPointCalculate(&p));
}

TEST_F(ConveyorTest, RaisePointIsPointBTwoMillimetresUpAtBeltSpeed) {
    teachBelt(0);
    ROBPOS raise = {};
    float ovl = 50;
    ASSERT_EQ(0, jmcRaisePointInBase(&raise, 100, &ovl));
    EXPECT_NEAR(cv().pointB.p.x, raise.a1, 1e-3);
    EXPECT_NEAR(cv().pointB.p.y, raise.a2, 1e-3);
    EXPECT_NEAR(cv().pointB.p.z + 2, raise.a3, 1e-3);
    const ROBCARTPOS b = kintest::cartOf(cv().pointB);
    EXPECT_NEAR(b.a, raise.a4, 1e-3);
    EXPECT_NEAR(b.b, raise.a5, 1e-3);
    EXPECT_NEAR(b.c, raise.a6, 1e-3);
    EXPECT_EQ(200, cv().raisePointCyrVel);
    EXPECT_FLOAT_EQ(20, ovl);  // 200 of 1000 mm/s
    // Its joints reach it.
    const double j[6] = {raise.j1, raise.j2, raise.j3, raise.j4, raise.j5, raise.j6};
    EXPECT_NEAR(cv().pointB.p.z + 2, kintest::flangeOf(j).p.z, 1e-3);
}

// Distance of the per-cycle pose from the start, cycle by cycle.
template <typename Sample>
void integrate(Sample sample, const TRSF &start, int cycles, double *distance, double *endSpeed) {
    double last = 0;
    for (int n = 0; n <= cycles; n++) {
        TRSF p;
        sample(n, &p);
        const double d = std::sqrt(std::pow(p.p.x - start.p.x, 2) + std::pow(p.p.y - start.p.y, 2) +
                                   std::pow(p.p.z - start.p.z, 2));
        EXPECT_GE(d, last - 1e-9) << "cycle " << n;
        *endSpeed = (d - last) * 1000;
        last = d;
    }
    *distance = last;
}

TEST_F(ConveyorTest, CatchUpProfileRunsItsLengthAndEndsAtTheBeltSpeed) {
    JMC_LIMITS_CART limits = {};
    limits.maxVel = 400;
    limits.maxAcc = 800;
    const struct {
        const char *name;
        double length, belt;
    } moves[] = {{"with cruise", 300, 100}, {"peak only", 40, 100}, {"stopped belt", 150, 0}};
    for (const auto &m : moves) {
        const TRSF s = near(0, 0, 0), e = near(m.length * 0.6, m.length * 0.8, 0);
        JMC_TIMES t;
        JMC_ACC_CART acc;
        ASSERT_EQ(0, conveyorTrackStartMotion(s, e, limits, m.belt, &t, &acc)) << m.name;
        const int cycles = (int)std::floor(totalOf(t) * 1000 + 1e-9);
        double distance = 0, endSpeed = 0;
        integrate([&](int n, TRSF *p) { conveyorTrackStartComputeAccVelPos(s, e, t, acc, n, p); }, s, cycles,
                  &distance, &endSpeed);
        EXPECT_NEAR(m.length, distance, 0.5) << m.name;
        EXPECT_NEAR(m.belt, endSpeed, 2.0) << m.name;
        TRSF after;
        conveyorTrackStartComputeAccVelPos(s, e, t, acc, cycles + 50, &after);
        EXPECT_NEAR(0, std::hypot(after.p.x - e.p.x, after.p.y - e.p.y), 0.5) << m.name;
    }
    JMC_TIMES t;
    JMC_ACC_CART acc;
    // Too short to reach a belt of 200 mm/s from rest.
    EXPECT_EQ(-1, conveyorTrackStartMotion(near(0, 0, 0), near(10, 0, 0), limits, 200, &t, &acc));
    // A zero-length move on a stopped belt takes no time.
    EXPECT_EQ(0, conveyorTrackStartMotion(near(0, 0, 0), near(0, 0, 0), limits, 0, &t, &acc));
    EXPECT_EQ(0, totalOf(t));
}

TEST_F(ConveyorTest, SynchronousProfileStartsAtFullSpeedAndRefusesAShortMove) {
    JMC_LIMITS_CART limits = {};
    limits.maxVel = 200;
    limits.maxAcc = 1000;  // 20 mm to stop
    JMC_TIMES t;
    JMC_ACC_CART acc;
    EXPECT_EQ(-1, conveyorSyncMotion(near(0, 0, 0), near(0, 0, 19), limits, &t, &acc));
    const TRSF s = near(0, 0, 0), e = near(0, 0, 100);
    ASSERT_EQ(0, conveyorSyncMotion(s, e, limits, &t, &acc));
    const int cycles = (int)std::floor(totalOf(t) * 1000 + 1e-9);
    TRSF first;
    conveyorSyncMotionComputeAccVelPos(s, e, t, acc, 0, &first);
    conveyorSyncMotionComputeAccVelPos(s, e, t, acc, 1, &first);
    EXPECT_NEAR(0.2, first.p.z - s.p.z, 1e-9);  // 200 mm/s from the first cycle
    double distance = 0, endSpeed = 0;
    integrate([&](int n, TRSF *p) { conveyorSyncMotionComputeAccVelPos(s, e, t, acc, n, p); }, s, cycles, &distance,
              &endSpeed);
    EXPECT_NEAR(100, distance, 0.01);
    EXPECT_NEAR(0, endSpeed, 1.5);
}

TEST_F(ConveyorTest, RecordedSetPointIsShiftedAlongTheBeltByItsTravel) {
    teachBelt(0);
    cv().cr.conveyorIOEncoder = 0;
    cv().encoderPos = 10000 + 2500;  // 25 mm beyond the travel to A
    double j[6], out[6];
    for (int i = 0; i < 6; i++) j[i] = kStart[i];
    TRSF flange;
    ASSERT_EQ(0, conveyorTrackTPD(j, out, &flange));
    const TRSF before = kintest::flangeOf(kStart), after = kintest::flangeOf(out);
    EXPECT_NEAR(25, after.p.y - before.p.y, 1e-6);
    EXPECT_NEAR(0, after.p.x - before.p.x, 1e-6);
    EXPECT_TRUE(kintest::sameTrsf(flange, after, 1e-6));
}

}  // namespace
