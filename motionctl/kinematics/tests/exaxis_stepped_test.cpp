// The simulated arm with one rail on the first auxiliary channel of the
// cabinet board, bus and motion cycle stepped one millisecond at a time: the
// rail is enabled and homed, moves on its own, moves with a linear move of the
// arm, pauses and resumes, and an axis alarm stops the arm.

#include <math.h>
#include <string.h>

#include <algorithm>

#include "ecathal/jecatbasic/jecatio.h"
#include "ecathal/tests/bus_fixture.h"
#include "ecrtsim.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/controller/tests/robpos_at.h"
#include "motionctl/kinematics/jmcexaxisblock.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/planning/jmcadvancemath.h"

namespace {

// Used both to configure the axis and to convert the simulated counts, so the two cannot drift
// apart.
constexpr double kLead = 10, kVel = 100;  // mm per turn, mm/s
constexpr int64_t kResolution = 131072;

class ExAxisSteppedTest : public BusTest {
protected:
    // The bus must be operational before the motion data is set up. The rail is configured before
    // any move, while it stands at zero, because lead and resolution may change only there.
    void SetUp() override
    {
        BusTest::SetUp();
        InstallDefaultArm();
        BringUpOperational();
        jmcInitMotionStruct();
        Millisecond();
        ASSERT_EQ(0, jmcSetExternalAxisComType(1));
        EXTERNALAXIS_JLC rail = {};
        rail.exAxisMax = 1000;
        rail.exAxisMin = -1000;
        rail.exAxisVel = kVel;
        rail.exAxisAcc = 500;
        rail.exAxisLead = kLead;
        rail.encResolution = kResolution;
        ASSERT_EQ(0, jmcSetExternalAxisConfig(1, rail));
        ASSERT_EQ(0, jmcSetExternalAxisNum(1, 0, 1, TOOL{}));  // a calibrated rail at the base
        mpb.exAxisCmdDoneRange = 0.01;
        mpb.exAxisCmdDoneTime = 100;
    }

    // One millisecond: the bus cycle, then the motion cycle; the rail's
    // measured speed is tracked.
    void Millisecond()
    {
        Step();
        jmctimeout();
        const double pos = RailMm();
        // Travel in one millisecond as a speed: 0.1 mm gives 100 mm/s. Only the largest value is
        // kept.
        maxRailSpeed = std::max(maxRailSpeed, fabs(pos - lastRail) / 0.001);
        lastRail = pos;
        ++elapsed;
    }

    // Reads the simulated drive itself and not the controller's own position, so it shows where
    // the rail really is. The cast comes first, as an integer division would leave whole turns
    // only.
    static double RailMm() { return (double)ecrtSimAuxPosition(1) / kResolution * kLead; }

    // The steps depend on each other: the arm is enabled first, and the rail's drive must report
    // enabled before homing may start.
    void EnableAndHome()
    {
        jmcEnable();
        for (int cycle = 0; cycle < 2000 && mcb.enabled != 1; ++cycle) Millisecond();
        ASSERT_EQ(1, mcb.enabled);
        jmcStart();
        ASSERT_EQ(0, jmcExternalAxisEnableDisable(1, 1));
        for (int cycle = 0; cycle < 100 && jmcExAxisEnableDone(1) != 1; ++cycle) Millisecond();
        ASSERT_EQ(1, jmcExAxisEnableDone(1));
        ASSERT_EQ(0, jmcExternalAxisOriginSet(1, 0, 0, 0));
        int cycles = 0;
        for (; cycles < 5000 && jmcExAxisHomeDone(1) != 1; ++cycles) Millisecond();
        ASSERT_EQ(1, jmcExAxisHomeDone(1));
        // Homing includes a settle time of 1000 cycles, so a shorter run would mean that it was
        // skipped.
        EXPECT_GT(cycles, 1000);
        for (int i = 0; i < 20; ++i) Millisecond();
        EXPECT_EQ(0, how.auxAngSet[0]);
        EXPECT_NEAR(0, RailMm(), 1e-3);
        // Movement during homing must not count towards the speed that a test measures afterwards.
        maxRailSpeed = 0;
    }

    // Gives up after 20000 cycles without failing by itself; the callers notice through their
    // position checks.
    int RunUntilAxesIdle()
    {
        int n = 0;
        while (n < 20000 && jmcExAxisIdelState() != 1) {
            Millisecond();
            ++n;
        }
        return n;
    }

    // The read-back pauses step the simulation for their length.
    static void SteppedWait(unsigned ms)
    {
        ++waits;
        for (unsigned i = 0; i < ms; ++i) current->Millisecond();
    }

    double lastRail = 0, maxRailSpeed = 0;
    long elapsed = 0;
    static inline ExAxisSteppedTest *current = nullptr;
    static inline int waits = 0;
};

TEST_F(ExAxisSteppedTest, DriveConfigurationReachesTheControlCardAndReadsBack)
{
    // Set before the hook is installed, because SteppedWait steps the simulation through this
    // pointer.
    current = this;
    jecatSetWaitHook(SteppedWait);
    EXTERNALAXIS_JLC rail = mcb.exAxisJlc[0];
    rail.exAxisCompany = 3;
    rail.exAxisModel = 7;
    rail.exAxisEncType = 1;
    ASSERT_EQ(0, jmcSetExternalAxisConfig(1, rail));
    // Gives the written configuration a few bus cycles to reach the simulated card before it is
    // read back.
    for (int i = 0; i < 10; ++i) Millisecond();
    // Mode 0 answers, mode 1 reports a failure and mode 2 stays silent. The first two are settled
    // after one pause; silence uses up all 50.
    const struct {
        int cardMode;
        int want;
        uint8_t company, model, enc;
        int waits;
    } cases[] = {{0, 0, 3, 7, 1, 1}, {1, -1, 0, 0, 0, 1}, {2, -2, 0, 0, 0, 50}};
    for (const auto &c : cases) {
        ecrtSimSetAuxCardReply(c.cardMode);
        uint8_t company = 9, model = 9, enc = 9;
        waits = 0;
        EXPECT_EQ(c.want, jmcGetExAxisDriverConfig(1, &company, &model, &enc)) << c.cardMode;
        EXPECT_EQ(c.waits, waits) << c.cardMode;
        // After silence only the return code and the number of pauses are checked, not the
        // outputs.
        if (c.want != -2) {
            EXPECT_EQ(c.company, company);
            EXPECT_EQ(c.model, model);
            EXPECT_EQ(c.enc, enc);
        }
    }
    current = nullptr;
}

TEST_F(ExAxisSteppedTest, HomedRailMovesOnItsOwnWithinItsSpeed)
{
    EnableAndHome();
    const double target[4] = {120, 0, 0, 0};
    ASSERT_EQ(0, jmcExternalAxisPTP(0, target, 100, 3));
    // The request counts as busy at once, before any cycle has run; otherwise the wait below could
    // end immediately.
    EXPECT_EQ(0, jmcExAxisIdelState());
    RunUntilAxesIdle();
    // Idle may be reported up to 0.01 mm from the set-point, while the check asks for 0.001 mm, so
    // the drive gets 50 ms more to close in.
    for (int i = 0; i < 50; ++i) Millisecond();
    EXPECT_NEAR(120, RailMm(), 1e-3);
    EXPECT_LE(maxRailSpeed, kVel * 1.01) << "measured through the drive's lag";
    EXPECT_EQ(0u, mcb.cmdPointError & 0x00FFFFFFu);
}

TEST_F(ExAxisSteppedTest, LinearMoveCarriesASynchronousRailMoveAndBothArriveTogether)
{
    EnableAndHome();
    JNTS goal = {};
    for (int j = 0; j < 6; ++j) goal.v[j] = how.ang[j];
    goal.v[0] += 20;
    goal.v[3] += 5;
    const double target[4] = {60, 0, 0, 0};
    mcb.mode = 0;  // synchronous moves only in automatic mode
    // The synchronous request comes before the linear move that carries it, and both name the same
    // rail target of 60 mm.
    ASSERT_EQ(0, jmcExternalAxisPTP(1, target, 100, 4));
    const DYNAMIC dyn = {50, 50, 50, 50, 50, 50};
    const SPEED_ACC_SCALE ova = {100, 100};
    EXAXIS_POS axes = {{60, 0, 0, 0}};
    uint8_t turns[4] = {0, 0, 0, 0};
    // The pose of a target is given in the rail frame, here shifted by the
    // rail's travel along x.
    ROBPOS pos = RobPosAt(goal);
    pos.a1 += 60;
    ASSERT_EQ(0, jmcLin(0, 1, pos, axes, dyn, ova, 0, 0, 0, 0, 0, 0, turns, 5));
    int armDone = -1, axisDone = -1;
    for (int n = 0; n < 20000 && (armDone < 0 || axisDone < 0); ++n) {
        Millisecond();
        // In the first cycles the arm can still look idle because the move has not begun, so these
        // are not taken as its end.
        if (n > 5 && armDone < 0 && mpb.state == TGEN_IDLE && jmcMqLength() == 0) armDone = n;
        if (axisDone < 0 && fabs(how.auxAngSet[0] - 60) < 1e-4) axisDone = n;
    }
    // Rules out an arm that never started, for which the comparison below would mean little.
    ASSERT_GT(armDone, 100);
    EXPECT_LE(abs(armDone - axisDone), 1) << "arm at " << armDone << ", rail at " << axisDone;
    for (int i = 0; i < 50; ++i) Millisecond();
    for (int j = 0; j < 6; ++j) EXPECT_NEAR(goal.v[j], how.ang[j], 0.01) << "joint " << j;
    EXPECT_NEAR(60, RailMm(), 1e-3);
    // The rail was driven by the arm's interpolation, so no asynchronous move may be left open.
    EXPECT_EQ(0, mcb.exAxisControl.exAxisMotionStatus);
    EXPECT_EQ(0u, mcb.cmdPointError & 0x00FFFFFFu);
}

TEST_F(ExAxisSteppedTest, PauseBrakesTheRailAndResumeTakesItToTheTarget)
{
    EnableAndHome();
    const double target[4] = {300, 0, 0, 0};
    ASSERT_EQ(0, jmcExternalAxisPTP(0, target, 100, 3));
    // At 100 mm/s the 300 mm take at least 3 s, so after 1 s the rail is still well under way.
    for (int i = 0; i < 1000; ++i) Millisecond();
    mcb.pauseReq = 1;
    int braking = 0;
    while (braking < 1000 && mcb.exAxisControl.exAxisMotionStatus != 3) {
        Millisecond();
        ++braking;
    }
    EXPECT_NEAR(301, braking, 1) << "0.3 s of braking";
    const double stopped = how.auxAngSet[0];
    for (int i = 0; i < 100; ++i) Millisecond();
    // Compared exactly: a paused rail must keep the same set-point and not creep.
    EXPECT_EQ(stopped, how.auxAngSet[0]);
    EXPECT_LT(stopped, 300);
    mcb.pauseReq = 0;
    RunUntilAxesIdle();
    for (int i = 0; i < 50; ++i) Millisecond();
    EXPECT_NEAR(300, RailMm(), 1e-3);
}

TEST_F(ExAxisSteppedTest, AxisAlarmStopsTheArm)
{
    EnableAndHome();
    JNTS goal = {};
    for (int j = 0; j < 6; ++j) goal.v[j] = how.ang[j];
    goal.v[0] += 30;
    const DYNAMIC dyn = {30, 30, 30, 30, 30, 30};
    const SPEED_ACC_SCALE ova = {100, 100};
    const EXAXIS_POS axes = {{0, 0, 0, 0}};
    ASSERT_EQ(0, jmcPtp(0, 1, RobPosAt(goal), axes, dyn, ova, 0, 1));
    for (int i = 0; i < 300; ++i) Millisecond();
    // Makes sure the arm is really moving before the alarm comes; an idle arm would pass the
    // checks below without being stopped.
    ASSERT_EQ(TGEN_SERVICE, mpb.state);
    // 0x0004 is the alarm bit of the axis status word.
    ecrtSimSetAuxFaults(1, 0x0004);
    for (int i = 0; i < 1500 && mpb.state != TGEN_IDLE; ++i) Millisecond();
    EXPECT_EQ(1, mpb.externalAxisStatus[0].exAxisALM);
    EXPECT_EQ(TGEN_IDLE, mpb.state);
    // The goal is 30 away on joint 1, so a remaining distance above 1 shows that the alarm ended
    // the move and not its normal completion.
    EXPECT_GT(fabs(how.ang[0] - goal.v[0]), 1.0) << "stopped short of the goal";
}

}  // namespace
