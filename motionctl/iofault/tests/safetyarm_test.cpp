// Safety planes and the emergency-stop inputs on the simulated arm: the
// default configuration, the bus, two IO buffer cycles and the motion cycle
// stepped one millisecond at a time, the cause raised while the arm moves.

#include <math.h>

#include <algorithm>

#include "ecathal/tests/bus_fixture.h"
#include "exthal/kxexhalexdevicebufpthread.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/controller/tests/fresh_arm_records.h"
#include "motionctl/controller/tests/robpos_at.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmcinterfere.h"
#include "motionctl/iofault/jmciobuffer.h"
#include "motionctl/iofault/jmcioconfig.h"
#include "motionctl/iofault/jmciocycle.h"
#include "motionctl/iofault/jmciocycle_testhooks.h"
#include "motionctl/iofault/jmcsafetyio.h"
#include "motionctl/iofault/jmcsafetyio_testhooks.h"
#include "motionctl/iofault/jmcsafetylimits.h"
#include "motionctl/iofault/jmcsafetyplane.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/planning/jmcadvancemath.h"

namespace {

// Each test sets up a stop condition in mcb or on the simulated bus, queues a move and advances
// time through Millisecond, then compares the commanded joints in mpb.jC with the measured ones in
// how.ang. Nearly all of this state is global, so SetUp resets the stop states and the arm records
// before it brings the bus up. The arm must be enabled and jmcStart called before a test queues
// its move. Besides planes and emergency stops, the tests cover joint zones, the soft limit,
// reduced speed and the safety-stop inputs.
class SafetyArmTest : public BusTest {
protected:
    void SetUp() override
    {
        BusTest::SetUp();
        emergencyStopStateReset();
        sgsSafetyStatusReset();
        FreshArmRecords();
        InstallDefaultArm();
        BringUpOperational();
        jmcInitMotionStruct();
        Millisecond();
        jmcEnable();
        // Enabling takes a number of cycles. The bound turns an arm that never enables into a
        // failed assertion instead of an endless loop.
        for (int cycle = 0; cycle < 2000 && mcb.enabled != 1; ++cycle) Millisecond();
        ASSERT_EQ(1, mcb.enabled);
        jmcStart();
        // Taken from the measured angles once the arm is enabled; the tests build their goals as
        // offsets from here.
        for (int j = 0; j < 6; ++j) start[j] = how.ang[j];
    }

    // The order matters: an input set before the call passes the bus step and both buffer cycles
    // before the motion cycle runs, so that cycle works on this millisecond's data.
    void Millisecond()
    {
        Step();
        haldata_cycle();
        haldata_cycle();
        jmctimeout();
    }

    // Forward kinematics of the commanded joints, so the drives' lag is not in it. MeasuredTcp
    // does the same from the drives' angles, and the plane test needs both.
    static VECT CommandedTcp()
    {
        ROBCARTPOS p;
        jointTrsfToToolCartTCF_RT(0, mpb.jC.v, &p);
        return VECT{p.x, p.y, p.z};
    }
    static VECT MeasuredTcp()
    {
        ROBCARTPOS p;
        jointTrsfToToolCartTCF_RT(0, how.ang, &p);
        return VECT{p.x, p.y, p.z};
    }
    static JNTS Joints(const double (&v)[6])
    {
        JNTS j = {};
        for (int i = 0; i < 6; ++i) j.v[i] = v[i];
        return j;
    }
    static TRSF At(const VECT &p)
    {
        TRSF t;
        unitTrsf(&t);
        t.p = p;
        return t;
    }
    static VECT Along(const VECT &o, const VECT &d, double s) { return VECT{o.x + d.x * s, o.y + d.y * s, o.z + d.z * s}; }
    static double Dot(const VECT &a, const VECT &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    // Positive on the side where the arm starts, given how PlaneAcross teaches plane 0, and zero
    // on the plane. The value is a distance as long as the plane's normal has unit length.
    static double Signed(const VECT &p)
    {
        const SAFETY_PLANE &s = mcb.safetyPlane[0];
        return s.planeA * p.x + s.planeB * p.y + s.planeC * p.z + s.planeD;
    }

    // Plane 0 across the path at distance `at` from the start, normal facing
    // back towards the start.
    void PlaneAcross(const VECT &from, const VECT &dir, double at)
    {
        // Any axis not nearly parallel to the path will do for the cross product. For a path along
        // x, u = x would give v1 = 0 and the taught points would coincide; with u = y, v1 becomes
        // (0, 0, 1) and v2 (0, -1, 0).
        VECT u = {1, 0, 0};
        if (fabs(Dot(u, dir)) > 0.9) u = VECT{0, 1, 0};
        VECT v1 = {dir.y * u.z - dir.z * u.y, dir.z * u.x - dir.x * u.z, dir.x * u.y - dir.y * u.x};
        VECT v2 = {dir.y * v1.z - dir.z * v1.y, dir.z * v1.x - dir.x * v1.z, dir.x * v1.y - dir.y * v1.x};
        const VECT p1 = Along(from, dir, at);
        // Three points span the plane. The fourth, the start, lies off it and picks the side the
        // normal faces.
        TRSF pts[4] = {At(p1), At(Along(p1, v1, 100)), At(Along(p1, v2, 100)), At(from)};
        ASSERT_EQ(0, jmcSolveSafetyPlane(0, pts));
    }

    // The cabinet board's inputs are active low and rest high: a driven DI
    // clears its bit, and reads 1 under the shipped level 0.
    static void DriveDi(int di, bool on)
    {
        // Reads the present word first, so that the other inputs keep their state. DI 8, for
        // example, changes just the bit 1 << 8.
        const int64_t in = ecrtSimGetInput(0, 0x5F00, 0);
        ecrtSimSetInput(0, 0x5F00, 0, on ? (in & ~(1 << di)) : (in | (1 << di)));
    }

    // DI 8 driven; the cycles from the one in which the filtered input sets
    // the flag until joint 1's command rests.
    int PressEmergencyStopAndCountToRest()
    {
        // Returns -1 if the flag does not rise within 100 cycles, and 5000 if the command never
        // rests, which breaks the callers' upper bounds. Rest is judged by joint 1 alone, so the
        // move under test has to turn that joint; otherwise the first cycle would already count as
        // rest.
        DriveDi(8, true);
        for (int i = 0; i < 100 && mcb.emergencyStopFlag == 0; ++i) Millisecond();
        if (mcb.emergencyStopFlag != 1) return -1;
        double prev = mpb.jC.v[0];
        for (int cycles = 0; cycles < 5000; ++cycles) {
            Millisecond();
            // The count is the number of cycles that still moved: after 20 moving cycles the 21st
            // is the first at rest, and 20 is returned.
            if (fabs(mpb.jC.v[0] - prev) < 1e-9) return cycles;
            prev = mpb.jC.v[0];
        }
        return 5000;
    }

    double start[6] = {};
    const DYNAMIC dyn = {50, 50, 50, 50, 50, 50};
    const SPEED_ACC_SCALE ova = {100, 100};
    const EXAXIS_POS noAxes = {{0, 0, 0, 0}};
};

TEST_F(SafetyArmTest, LinearMoveStopsShortOfAnEnabledPlane)
{
    // The index counts from DO 8, so entry 1 belongs to DO 9 and shows up as output bit 9.
    mcb.doConfig[1] = 46;  // DO 9: SAFETYPLANEALARM
    const JNTS goal = Joints({start[0] + 20, start[1], start[2], start[3] + 5, start[4] - 5, start[5] + 20});
    const VECT from = CommandedTcp();
    TRSF end;
    unsigned long config = 0;
    // The linear move runs straight from the present TCP to the goal's TCP, so these two points
    // give the direction across which the plane is laid.
    newFwdKinematics(&end, &config, goal.v);
    VECT dir = {end.p.x - from.x, end.p.y - from.y, end.p.z - from.z};
    const double length = sqrt(Dot(dir, dir));
    // At 60 or more, the plane at 0.6 of the path is at least 36 from the start, well clear of the
    // margin of 10 set below.
    ASSERT_GT(length, 60);
    dir = VECT{dir.x / length, dir.y / length, dir.z / length};
    PlaneAcross(from, dir, length * 0.6);
    ASSERT_EQ(0, jmcSetSafetyPlanePara(0, 10));
    ASSERT_EQ(0, jmcSafetyPlaneOnOff(0, 1));

    uint8_t turns[4] = {0, 0, 0, 0};
    ASSERT_EQ(0, jmcLin(0, 1, RobPosAt(goal), noAxes, dyn, ova, 0, 0, 0, 0, 0, 0, turns, 2));
    double maxStep = 0, minMeasured = 1e9;
    VECT last = CommandedTcp();
    int alarmCycle = -1;
    for (int cycle = 0; cycle < 6000; ++cycle) {
        Millisecond();
        const VECT now = CommandedTcp();
        const VECT d = {now.x - last.x, now.y - last.y, now.z - last.z};
        // The longest commanded travel in one cycle is kept as the tolerance for where the arm may
        // be held.
        maxStep = std::max(maxStep, sqrt(Dot(d, d)));
        last = now;
        minMeasured = std::min(minMeasured, Signed(MeasuredTcp()));
        if (alarmCycle < 0 && mcb.safetyPlaneAlarm == kxCtlEnterSafetyPlaneAlarm) alarmCycle = cycle;
        // Runs 500 cycles past the alarm, so that a command creeping on after the stop would be
        // seen.
        if (alarmCycle >= 0 && cycle > alarmCycle + 500) break;
    }
    ASSERT_GE(alarmCycle, 0) << "the plane was never reached";
    EXPECT_TRUE((howOutputBuf.pioOutput[0] >> 9) & 1u);
    // The command is held in the first cycle that reaches the margin, so it may lie inside it by
    // one cycle's travel at most. With a longest step of 0.3, the held distance must be between
    // 9.7 and 10.
    const double held = Signed(CommandedTcp());
    EXPECT_LE(held, 10 + 1e-6);
    EXPECT_GE(held, 10 - maxStep - 1e-6) << "one cycle's travel is " << maxStep;
    EXPECT_GT(minMeasured, 0) << "the measured TCP crossed the plane";
    EXPECT_GT(Signed(MeasuredTcp()), 10 - maxStep - 0.01);

    // With the plane taught farther off the alarm clears and the arm moves on.
    PlaneAcross(from, dir, length + 50);
    // The path now ends 50 short of the plane, outside the margin of 10, so no point of it raises
    // the alarm.
    for (int i = 0; i < 5; ++i) Millisecond();
    EXPECT_EQ((uint32_t)kxCtlSafetyPlaneNoAlarm, mcb.safetyPlaneAlarm);
    EXPECT_FALSE((howOutputBuf.pioOutput[0] >> 9) & 1u);
}

TEST_F(SafetyArmTest, EmergencyStopInputStopsAMovingArmWithinItsLimits)
{
    mcb.diConfig[0] = 20;  // DI 8: EMERGENCYSTOPIN1
    mcb.diConfigLevel[0] = 0;  // the shipped level: active while the input is driven
    const JNTS goal = Joints({start[0] + 60, start[1], start[2], start[3], start[4], start[5]});
    ASSERT_EQ(0, jmcPtp(0, 1, RobPosAt(goal), noAxes, dyn, ova, 0, 1));
    for (int i = 0; i < 400; ++i) Millisecond();
    // The stop brakes from the commanded speed; the drive's lags it while the
    // move still speeds up.
    const double before = mpb.jC.v[0];
    Millisecond();
    // Degrees per one-millisecond cycle times 1000: a step of 0.06 is 60 deg/s.
    const double v = (mpb.jC.v[0] - before) * 1000.0;  // deg/s
    ASSERT_GT(fabs(v), 5.0) << "the arm should be moving";
    // slowDownStopDcc is a percentage of the joint's default acceleration: 200 at 150 percent
    // brakes with 300.
    const double a = mpb.defaultJointAccel.v[0] * mcb.slowDownStopDcc / 100.0;
    ASSERT_GT(a, 0);

    const double from = mpb.jC.v[0];
    const int cycles = PressEmergencyStopAndCountToRest();
    ASSERT_GE(cycles, 0) << "the input never raised the flag";
    // Braking from v at a takes v / a seconds and v * v / (2 * a) degrees, each with one cycle to
    // spare. For v = 60 and a = 300 that is 200 + 1 ms and 6 + 0.06 degrees.
    EXPECT_LE(cycles, fabs(v) / a * 1000.0 + 1) << "ms until the command rests";
    EXPECT_LE(fabs(mpb.jC.v[0] - from), v * v / (2 * a) + fabs(v) * 0.001) << "deg of travel";
    // The drive comes to rest where it was commanded.
    for (int i = 0; i < 200; ++i) Millisecond();
    EXPECT_NEAR(mpb.jC.v[0], how.ang[0], 0.01);
    DriveDi(8, false);
    // The flag follows the input back down through the filter; no error reset is called here.
    for (int i = 0; i < 20; ++i) Millisecond();
    EXPECT_EQ(0, mcb.emergencyStopFlag);
}

TEST_F(SafetyArmTest, JointZoneHoldsTheArmFromTheEnteringCycleOrOnlyAlarms)
{
    mcb.doConfig[2] = 15;  // DO 10: ATINTERFERE
    // The stopping round comes first; the second repeats the same move with the zone set to alarm
    // only.
    for (uint8_t stop : {1, 0}) {
        SCOPED_TRACE(stop ? "stop" : "alarm only");
        const double here = mpb.jC.v[0];
        const uint8_t enable[6] = {1, 0, 0, 0, 0, 0};
        // Only joint 1 is enabled, so the zero ranges of the other joints do not matter. The goal
        // at here + 20 lies between here + 5 and here + 40, so the arm enters the zone on the way
        // and, if not stopped, ends inside it.
        const double lo[6] = {here + 5}, hi[6] = {here + 40};
        ASSERT_EQ(0, jmcSetJointInterferePara(0, 0, enable, lo, hi));
        ASSERT_EQ(0, jmcSetInterfereStop(stop));
        ASSERT_EQ(0, jmcJointInterfereOnOff(1));
        const JNTS goal = Joints({here + 20, mpb.jC.v[1], mpb.jC.v[2], mpb.jC.v[3], mpb.jC.v[4], mpb.jC.v[5]});
        ASSERT_EQ(0, jmcPtp(0, 1, RobPosAt(goal), noAxes, dyn, ova, 0, 1));
        int entered = -1;
        double atEntry = 0;
        for (int cycle = 0; cycle < 4000; ++cycle) {
            Millisecond();
            if (entered < 0 && mcb.interfereAlarm == kxCtlEnterInterfereAlarm) {
                entered = cycle;
                atEntry = mpb.jC.v[0];
            }
            // While entered is still -1, the stopping round's condition turns true from cycle 300
            // on, and an idle generator can satisfy the other one early. The break therefore also
            // asks for an entry.
            const bool done = stop ? cycle > entered + 300 : mpb.state == TGEN_IDLE && jmcMqLength() == 0;
            if (entered >= 0 && done) break;
        }
        ASSERT_GE(entered, 0);
        EXPECT_TRUE((howOutputBuf.pioOutput[0] >> 10) & 1u);
        if (stop) {
            EXPECT_NEAR(atEntry, mpb.jC.v[0], 1e-9) << "the command moved on after the entering cycle";
        } else {
            EXPECT_NEAR(goal.v[0], mpb.jC.v[0], 0.01) << "the arm should reach its goal";
        }
        // Leave the zone for the next round.
        jmcJointInterfereOnOff(0);
        // The arm still stands inside the zone, so the alarm can clear only because the zone was
        // switched off first.
        for (int i = 0; i < 5; ++i) Millisecond();
        EXPECT_EQ((uint32_t)kxCtlInterfereNoAlarm, mcb.interfereAlarm);
        uint8_t errorFlag = 0;
        jmcResetAllError(&errorFlag);
        jmcStart();
        const JNTS back = Joints({here, mpb.jC.v[1], mpb.jC.v[2], mpb.jC.v[3], mpb.jC.v[4], mpb.jC.v[5]});
        ASSERT_EQ(0, jmcPtp(0, 1, RobPosAt(back), noAxes, dyn, ova, 0, 1));
        // Waits for an empty queue as well as an idle generator, so the next round starts from a
        // resting arm with its zone 5 degrees ahead again.
        for (int i = 0; i < 3000 && (mpb.state != TGEN_IDLE || jmcMqLength() != 0); ++i) Millisecond();
    }
}

TEST_F(SafetyArmTest, SoftLimitLoweredMidMoveStopsTheArm)
{
    mcb.mode = 0;  // the soft limits stop the arm in automatic mode
    const JNTS goal = Joints({start[0] + 40, start[1], start[2], start[3], start[4], start[5]});
    ASSERT_EQ(0, jmcPtp(0, 1, RobPosAt(goal), noAxes, dyn, ova, 0, 1));
    for (int i = 0; i < 300; ++i) Millisecond();
    double upper[6];
    for (int j = 0; j < 6; ++j) upper[j] = jlc.jmax[j];
    // The other joints keep their limits. Joint 1's drops to one degree ahead of the command,
    // which the running move soon passes on its way to start + 40.
    upper[0] = mpb.jC.v[0] + 1;
    ASSERT_EQ(0, jmcSetJointLimitMax(upper));
    for (int i = 0; i < 1500; ++i) Millisecond();
    EXPECT_EQ((uint32_t)kxCtlJ1SoftLimitError, mcb.softLimitError);
    // Asks for a stop well short of the goal rather than at an exact angle, since the arm needs
    // some distance to brake.
    EXPECT_LT(mpb.jC.v[0], goal.v[0] - 5) << "the arm went on";
}

TEST_F(SafetyArmTest, EmergencyStopKeepsTheConfiguredTimeAndDistanceLimits)
{
    mcb.diConfig[0] = 20;  // DI 8: EMERGENCYSTOPIN1
    mcb.diConfigLevel[0] = 0;
    mcb.slowDownStopDcc = 100;  // a long natural stop, so that the limits shorten it
    mcb.safetyPara.safetyStopEnable = 2;
    mcb.safetyPara.eStopMode = 1;
    mcb.safetyPara.eStopTimeLimit = 20;  // ms
    mcb.safetyPara.eStopDisLimit = 1.0;  // mm
    const JNTS goal = Joints({start[0] + 60, start[1], start[2], start[3], start[4], start[5]});
    ASSERT_EQ(0, jmcPtp(0, 1, RobPosAt(goal), noAxes, dyn, ova, 0, 1));
    for (int i = 0; i < 400; ++i) Millisecond();
    // Taken before the input is driven, whereas the cycles are counted from the flag. The travel
    // limit below thus also has to cover the movement while the input is being filtered.
    const VECT from = CommandedTcp();
    const int cycles = PressEmergencyStopAndCountToRest();
    const VECT to = CommandedTcp();
    const VECT d = {to.x - from.x, to.y - from.y, to.z - from.z};
    ASSERT_GE(cycles, 0) << "the input never raised the flag";
    EXPECT_LE(cycles, 20 + 1) << "ms until the command rests";
    EXPECT_LE(sqrt(Dot(d, d)), 1.0 + 0.05) << "mm of TCP travel";
    DriveDi(8, false);
}

TEST_F(SafetyArmTest, ReducedSpeedInputSlowsTheJointsToTheModeOneLimits)
{
    mcb.diConfig[1] = 22;  // DI 9: REDUCEMODE1
    mcb.diConfigLevel[1] = 0;
    mcb.doConfig[4] = 26;  // DO 12: REDUCEMODE
    mcb.doConfig[5] = 27;  // DO 13: NOTREDUCEMODE
    // Far below the speed of the move. The check for more than 10 deg/s further down makes sure
    // that there is something to slow.
    for (int j = 0; j < 6; ++j) mcb.reduceMode1JointVel[j] = 5;
    const JNTS goal = Joints({start[0] + 60, start[1], start[2], start[3], start[4], start[5]});
    ASSERT_EQ(0, jmcPtp(0, 1, RobPosAt(goal), noAxes, dyn, ova, 0, 1));
    for (int i = 0; i < 400; ++i) Millisecond();
    double before = how.ang[0];
    Millisecond();
    ASSERT_GT(fabs(how.ang[0] - before) * 1000.0, 10.0) << "the move should run faster than the limit";
    EXPECT_TRUE((howOutputBuf.pioOutput[0] >> 13) & 1u);

    DriveDi(9, true);
    // A full second for the input filter and the slowing down, so that the samples below see the
    // settled speed.
    for (int i = 0; i < 1000; ++i) Millisecond();
    EXPECT_EQ(1, mcb.reduceMode1Flag);
    EXPECT_TRUE((howOutputBuf.pioOutput[0] >> 12) & 1u);
    EXPECT_FALSE((howOutputBuf.pioOutput[0] >> 13) & 1u);
    double fastest = 0;
    for (int i = 0; i < 200; ++i) {
        before = how.ang[0];
        Millisecond();
        // The peak of 200 cycles, because one sample could miss a faster cycle. The lower bound is
        // needed too: an arm standing still would also keep the limit.
        fastest = std::max(fastest, fabs(how.ang[0] - before) * 1000.0);
    }
    EXPECT_LE(fastest, 5.0 + 0.05) << "deg/s once settled";
    EXPECT_GT(fastest, 0.5) << "the move goes on, slower";

    // A held Modbus request keeps the mode without the input.
    jmcSetModbusTCPReduceMode1State(1);
    // The request is set before the input is released, so the mode has a source throughout. It
    // ends once both are gone.
    DriveDi(9, false);
    for (int i = 0; i < 50; ++i) Millisecond();
    EXPECT_EQ(1, mcb.reduceMode1Flag);
    jmcSetModbusTCPReduceMode1State(0);
    for (int i = 0; i < 5; ++i) Millisecond();
    EXPECT_EQ(0, mcb.reduceMode1Flag);
}

TEST_F(SafetyArmTest, SafetyStopRaisedDuringABusFaultActsWhenTheBusRecovers)
{
    // Bits 0 and 1 are the two inputs, and a set bit means closed. Writing 0x0002 later opens
    // input 0 and leaves input 1 closed.
    ecrtSimSetInput(0, 0x5012, 0, 0x0003);  // both safety-stop inputs closed
    for (int i = 0; i < 20; ++i) Millisecond();
    ASSERT_EQ((uint32_t)kxSafetyDoorNoAlarm, mcb.safetyDoorAlarm);
    ecrtSimSetOnline(3, 0);
    // The fault takes some cycles to be noticed and may show in either field, so the loop waits
    // for whichever comes first.
    for (int i = 0; i < 2000 && mpb.slaveNumAbnormal == 0 && mpb.slaveStateAbnormal == 0; ++i) Millisecond();
    ASSERT_TRUE(mpb.slaveNumAbnormal != 0 || mpb.slaveStateAbnormal != 0);
    ecrtSimSetInput(0, 0x5012, 0, 0x0002);  // input 0 opened during the fault
    // Input 0 stays open for all of these cycles and for the recovery, so the condition is still
    // present when the bus returns.
    for (int i = 0; i < 50; ++i) Millisecond();
    EXPECT_EQ((uint32_t)kxSafetyDoorNoAlarm, mcb.safetyDoorAlarm) << "acted on while the bus was abnormal";
    ecrtSimSetOnline(3, 1);
    // The loop ends at the alarm itself, so the check after it shows that the bus was already back
    // to normal when the alarm was seen.
    for (int i = 0; i < 3000 && mcb.safetyDoorAlarm != kxSafetyDoorAlarm; ++i) Millisecond();
    EXPECT_EQ(0, mpb.slaveNumAbnormal);
    EXPECT_EQ((uint32_t)kxSafetyDoorAlarm, mcb.safetyDoorAlarm) << "the stop raised in the fault was lost";
    ecrtSimSetInput(0, 0x5012, 0, 0x0003);
    // Closing input 0 again clears the alarm without an error reset.
    for (int i = 0; i < 50; ++i) Millisecond();
    EXPECT_EQ((uint32_t)kxSafetyDoorNoAlarm, mcb.safetyDoorAlarm);
}

}  // namespace
