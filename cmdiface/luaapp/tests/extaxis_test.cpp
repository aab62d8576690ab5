// The external-axis, axis-frame calibration and tractor built-ins against the
// external-axis layer of the motion controller, run as command lines run
// them on the stepped arm.

#include <math.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "cell_fixture.h"
#include "ecathal/jecatbasic/jecatintf.h"
#include "motionctl/iofault/jmcstatusfbk.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/kinematics/jmcexaxisblock.h"

namespace {

// A test starts from a cell whose gates are open: axes ready, both stop inputs closed, drives on.
// It then breaks one condition, so the code it gets back belongs to that condition. activate()
// chooses the axes in use by bit mask: 1 is the first axis, 2 the second, 3 both.
class LuaExAxisTest : public LuaCellTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, so that the values written below are the ones the test
        // starts with.
        LuaCellTest::SetUp();
        for (EXTERNALAXIS_STATUS &s : mpb.externalAxisStatus) s.exAxisRDY = 1;
        howInputBuf.toolBoxInput[0] = 0x3;  // both safety-stop inputs closed
        mcb.enabled = 1;
    }
    // A failed ASSERT_EQ leaves only this helper; the test that called it runs on.
    static void activate(uint8_t mask) { ASSERT_EQ(0, jmcSetExternalAxisNum(mask, 0, 0, TOOL{})); }
    // The TCP pose the state record reports, made by the tool frame.
    static void placeTcp(const TRSF &tcp)
    {
        mpb.toolNum = 1;
        // Solves flange * TOOL = tcp for TOOL, so the arm stays at kStart and the tool frame alone
        // carries the TCP to the wanted pose.
        mpb.TOOL = kintest::mult(kintest::inverse(kintest::flangeOf(kintest::kStart)), tcp);
        readStatus();
    }
};

// The card answers a drive-configuration request at once: maker 5, model 8,
// encoder type 2.
void answerDriverConfig(unsigned)
{
    // The top byte of the request is echoed in the reply. The low word 0x0508 holds maker 5 in its
    // upper byte and model 8 in its lower one.
    ecat_sysio_temp.ctrlcardbackinfoh = (ecat_sysio_temp.ctrlcardrecvinfoh & 0xFF000000u) | 0x020000u | 0x0508u;
    ecat_sysio_temp.ctrlcardbackinfol = 0x02000000u;
}

TEST_F(LuaExAxisTest, ServoHomingJogAndStatus)
{
    struct Case {
        const char *name;
        uint8_t active;
        const char *chunk;
        int code;
        std::function<void(long)> event;
        long minCycles, maxCycles;
    };
    // Builds a cycle hook that reports axis 1 as homed in the given cycle. The cycle number is
    // captured by value, because the hook outlives the call that made it.
    auto homedAt = [](long cycle) {
        return [cycle](long n) {
            if (n == cycle) mcb.exAxisControl.exAxisHomeState[0] = 1;
        };
    };
    // Bounds of 0 and 0 mean that the command must answer without letting a single cycle pass. The
    // homing row gets its done flag in cycle 50 and has ten more cycles to notice it.
    const Case cases[] = {
        {"mask outside the active axes, before any wait", 1, "ExtAxisServoOn(2, 1)", 140, nullptr, 0, 0},
        {"mask 3 refused by the layer", 3, "ExtAxisServoOn(3, 1)", 4, nullptr, 0, 0},
        {"index 4", 1, "r = {ExtAxisGetStatus(4)}", 4, nullptr, 0, 0},
        {"homing waits for done", 1, "ExtAxisSetHoming(1, 0, 10, 10)", 0, homedAt(50), 50, 60},
        {"homing an axis not in use", 1, "ExtAxisSetHoming(2, 0, 10, 10)", 45, nullptr, 0, 0},
        {"homing method 3", 1, "ExtAxisSetHoming(1, 3, 10, 10)", 4, nullptr, 0, 0},
        {"count", 1, "ExtAxisServoOn(1)", 3, nullptr, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every row gets a fresh cell. TearDown closes the one that is open, first the one the
        // framework set up, and the last SetUp is closed by the framework.
        TearDown();
        SetUp();
        activate(c.active);
        onCycle() = c.event;
        EXPECT_EQ(c.code, code(c.chunk));
        onCycle() = nullptr;
        EXPECT_GE(cycles(), c.minCycles);
        EXPECT_LE(cycles(), c.maxCycles);
    }
    TearDown();
    SetUp();
    activate(1);
    ASSERT_EQ(0, code("ExtAxisServoOn(1, 1)"));
    EXPECT_EQ(1, how.auxControlWord[0]) << "the drive word of axis 1";

    // Status of axis 1: twelve numbers from the state record.
    EXTERNALAXIS_STATUS &s = mpb.externalAxisStatus[0];
    // The status call counts axes from 0, while the servo call above names the same axis by mask
    // 1. Position, speed and error code get different values, so an exchanged order would show.
    s.exAxisPosBack = 12.5;
    s.exAxisSpeedBack = -3;
    s.exAxisErrorCode = 7;
    s.exAxisALM = 1;
    s.exAxisHomeStatus = 1;
    readStatus();
    ASSERT_EQ("", run("r = {ExtAxisGetStatus(0)}"));
    EXPECT_EQ((std::vector<double>{12.5, -3, 7, 1, 0, 1, 0, 0, 0, 0, 0, 1}), results());

    // Drive identification: three numbers and their text.
    jecatSetWaitHook(answerDriverConfig);
    ASSERT_EQ("", run("r = {GetExAxisDriverConfig(2)}"));
    EXPECT_EQ((std::vector<double>{5, 8, 2}), results());
    EXPECT_EQ("5,8,2", text());

    // A jog cycle started here makes the guarded moves refuse with 14 at once.
    activate(3);
    ASSERT_EQ("", run("ExtAxisStartJog(6, 1, 1, 10, 10, 30)"));
    EXPECT_EQ(14, code("r = TractorMoveL(10, 50)"));
    EXPECT_TRUE(jmcExqIsEmpty());
}

TEST_F(LuaExAxisTest, AxisMovesPassTheMoveGatesAndNeedAnAxis)
{
    const struct {
        const char *name;
        std::function<void()> setUp;
        int code;
    } gates[] = {
        {"the e-stop input held", [] { howInputBuf.toolBoxInput[0] = 0x2; }, 99},
        {"drives off", [] { mcb.enabled = 0; }, 101},
        {"motion issue blocked", [] { SetLuaState(1); }, 14},
        {"no external axis", [] { activate(0); }, 106},
    };
    for (const char *chunk : {"ExtAxisStartJog(6, 1, 1, 10, 10, 30)", "ExtAxisMoveJ(0, 1, 2, 3, 4, 50)"}) {
        // Each gate is tried with each command on a rebuilt cell, so a refusal can't be left over
        // from the round before.
        for (const auto &g : gates) {
            SCOPED_TRACE(std::string(chunk) + ", " + g.name);
            TearDown();
            SetUp();
            activate(3);
            g.setUp();
            EXPECT_EQ(g.code, code(chunk));
            // Lifts the block that the third gate sets, so that it doesn't reach the next round.
            SetLuaState(0);
            // Starting from 9 makes the check fail if the getter writes nothing; 0 has to come
            // from the controller.
            uint8_t jog = 9;
            jmcGetJogCycleFlag(&jog);
            EXPECT_EQ(0, jog);
            EXPECT_TRUE(jmcExqIsEmpty());
        }
    }
}

// Four TCP positions around a known frame: origin, +x, -x and +z of it.
void touchAround(const TRSF &frame, std::vector<TRSF> *tcps)
{
    const double offsets[4][3] = {{0, 0, 0}, {100, 0, 0}, {-100, 0, 0}, {0, 0, 100}};
    const double angles[4][3] = {{0, 0, 0}, {30, -20, 45}, {170, 10, -60}, {-90, 5, 5}};
    tcps->clear();
    for (int i = 0; i < 4; i++) {
        TRSF t = kintest::poseTrsf(0, 0, 0, angles[i][0], angles[i][1], angles[i][2]);
        const double *d = offsets[i];
        t.p.x = frame.p.x + frame.n.x * d[0] + frame.a.x * d[2];
        t.p.y = frame.p.y + frame.n.y * d[0] + frame.a.y * d[2];
        t.p.z = frame.p.z + frame.n.z * d[0] + frame.a.z * d[2];
        tcps->push_back(t);
    }
}

TEST_F(LuaExAxisTest, FourPointFrameAndItsAngleCheck)
{
    // The points are global, so they are zeroed before the refused numbers 0 and 5 are tried. Any
    // recorded pose with a position or a turned frame would then show up in the sums below.
    memset(TExAxisFourPoint, 0, sizeof TExAxisFourPoint);
    EXPECT_EQ(4, code("ExtAxisSetRefPoint(0)"));
    EXPECT_EQ(4, code("ExtAxisSetRefPoint(5)"));
    for (const TRSF &t : TExAxisFourPoint) EXPECT_EQ(0.0, t.p.x + t.n.x) << "nothing recorded";

    struct Case {
        double a;
        int code;
    };
    // Angle a passes up to 179.9 on either side, and exactly 180 or -180 is refused with 4.
    const Case cases[] = {{10, 0}, {179.9, 0}, {-179.9, 0}, {180, 4}, {-180, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.a);
        const TRSF frame = kintest::poseTrsf(500, -200, 300, c.a, 20, 30);
        std::vector<TRSF> tcps;
        touchAround(frame, &tcps);
        for (int n = 1; n <= 4; n++) {
            placeTcp(tcps[n - 1]);
            ASSERT_EQ(0, code("ExtAxisSetRefPoint(" + std::to_string(n) + ")"));
        }
        // The second round must give the same answer, which shows that computing doesn't use up
        // the recorded points.
        for (int round = 0; round < 2; round++) {  // a second compute without new points
            EXPECT_EQ(c.code, code("r = {ExtAxisComputeECoordSys()}"));
            EXPECT_NEAR(500, T_ExAxis_fourPoint.x, 1e-2) << "kept also when the angles fail";
            // Compares the distance from 180 degrees without the sign, because 180 and -180 are
            // the same rotation and either may come back.
            EXPECT_NEAR(180 - fabs(c.a), 180 - fabs(T_ExAxis_fourPoint.a), 1e-2);
            // A refused compute has no six numbers to compare.
            if (c.code != 0) continue;
            const std::vector<double> r = results();
            ASSERT_EQ(6u, r.size());
            const double want[6] = {500, -200, 300, c.a, 20, 30};
            for (int i = 0; i < 6; i++) EXPECT_NEAR(want[i], r[i], 1e-2) << i;
        }
    }
}

TEST_F(LuaExAxisTest, PositionerPointsAreLoggedByNumber)
{
    EXPECT_EQ(4, code("PositionorSetRefPoint(5)"));
    for (int n = 1; n <= 4; n++) {
        // Point n lies at x = 400 + n and y = 10 * n, so a point stored or logged under another
        // number is recognised.
        placeTcp(kintest::poseTrsf(400 + n, 10 * n, 300, 0, 0, 0));
        ASSERT_EQ(0, code("PositionorSetRefPoint(" + std::to_string(n) + ")"));
    }
    EXPECT_NEAR(403, fourPoint.point3ToolInBase.x, 1e-3);
    const std::string log = loggedText();
    for (const char *prefix : {"1:401.0", "2:402.0", "3:403.0", "4:404.0"})
        EXPECT_NE(std::string::npos, log.find(prefix)) << prefix;
}

TEST_F(LuaExAxisTest, TractorWheelTargets)
{
    const double pi = 3.141592653589793;
    struct Case {
        const char *name;
        const char *chunk;
        int code;
        double left, right;  // wheel travel queued; NAN when nothing is queued
        std::function<void()> setUp;
    };
    // The arc rows use travel = angle in radians * (radius ± 138). For radius 500 and 90 degrees
    // that is 0.5 * pi * 638, about 1002.2, on the left and 0.5 * pi * 362, about 568.6, on the
    // right; -90 exchanges the two. An angle of 0.9 is cut to 0 degrees, yet a request is still
    // queued, with no travel.
    const Case cases[] = {
        {"arc of 90 degrees", "TractorMoveC(500, 90, 50)", 0, 0.5 * pi * 638, 0.5 * pi * 362, nullptr},
        {"arc to the other side", "TractorMoveC(500, -90, 50)", 0, 0.5 * pi * 362, 0.5 * pi * 638, nullptr},
        {"whole degrees only", "TractorMoveC(500, 0.9, 50)", 0, 0, 0, nullptr},
        {"straight", "TractorMoveL(25, 100)", 0, 25, 25, nullptr},
        {"ovl 0", "TractorMoveL(25, 0)", 4, NAN, NAN, nullptr},
        {"ovl 101", "TractorMoveL(25, 101)", 4, NAN, NAN, nullptr},
        {"radius 0", "TractorMoveC(0, 90, 50)", 4, NAN, NAN, nullptr},
        {"paused program", "TractorMoveL(25, 50)", 14, NAN, NAN, [] { SetLuaState(1); }},
        {"e-stop input held", "TractorMoveC(500, 90, 50)", 99, NAN, NAN, [] { howInputBuf.toolBoxInput[0] = 0x2; }},
        {"drives off", "TractorMoveL(25, 50)", 101, NAN, NAN, [] { mcb.enabled = 0; }},
        {"drives off, arc", "TractorMoveC(500, 90, 50)", 101, NAN, NAN, [] { mcb.enabled = 0; }},
        {"no wheels", "TractorMoveL(25, 50)", 140, NAN, NAN, [] { activate(0); }},
        {"drive not ready", "TractorMoveL(25, 50)", 106, NAN, NAN,
         [] { mpb.externalAxisStatus[1].exAxisRDY = 0; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        activate(3);
        mcb.exAxisControl.exAxisHomeState[0] = mcb.exAxisControl.exAxisHomeState[1] = 1;
        // Unequal starting positions show that the queued targets are absolute: the straight move
        // of 25 must ask for 35 and 20.
        how.auxAng[0] = 10;
        how.auxAng[1] = -5;
        // Has to follow the writes to auxAng, or the getters would still hand out the earlier
        // positions.
        jmcPublishCycleState();  // as the motion cycle leaves the axes for the getters
        // The row's own change comes last, on a cell that is otherwise ready to drive.
        if (c.setUp) c.setUp();
        EXPECT_EQ(c.code, code("r = " + std::string(c.chunk)));
        EXAXIS_REQUEST r;
        // NAN is unequal even to itself, so the marker needs isnan.
        if (isnan(c.left)) {
            EXPECT_TRUE(jmcExqIsEmpty());
            continue;
        }
        EXPECT_EQ(1.0, global("r"));
        ASSERT_EQ(0, jmcExqGetAtHead(&r));
        EXPECT_NEAR(10 + c.left, r.exAxisTargetPos[0], 1e-9);
        EXPECT_NEAR(-5 + c.right, r.exAxisTargetPos[1], 1e-9);
    }

    TearDown();
    SetUp();
    activate(1);
    // In this state a wait for the idle arm would use up cycles. Zero cycles therefore prove that
    // the check for two wheels comes first.
    mpb.state = TGEN_SERVICE;
    EXPECT_EQ(140, code("TractorEnable(1)"));
    EXPECT_EQ(0, cycles()) << "refused before the wait";
    activate(3);
    mpb.state = TGEN_IDLE;
    EXPECT_EQ(0, code("TractorEnable(1)"));
    EXPECT_EQ(1, how.auxControlWord[0]);
    EXPECT_EQ(1, how.auxControlWord[1]);

    // A program stop ends the wait of the left wheel; the right one is homed next.
    onCycle() = [](long n) {
        if (n == 30) jciSetLuaStopFlag(1);
    };
    // Restarted so that the 40 cycles checked below are those of the homing command alone.
    cycles() = 0;
    EXPECT_EQ(0, code("TractorHoming()"));
    EXPECT_EQ(40, cycles());
    EXPECT_EQ(0x100F, how.auxControlWord[0]);
    // The same word on the second axis shows that the right wheel was still commanded after the
    // stop.
    EXPECT_EQ(0x100F, how.auxControlWord[1]);
}

}  // namespace
