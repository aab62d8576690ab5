// The state-query, kinematics and pose-arithmetic built-ins over the stepped
// arm at rest (robot type 101, identity frames, joints clear of
// singularities).

#include <math.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "luaruntime_fixture.h"
#include "motionctl/kinematics/tests/kinematics_fixture.h"
#include "motionctl/iofault/jmcstatusfbk.h"

namespace {

using kintest::kStart;

// Each test starts from the same joint angles, those of kStart, so the tables below can spell out
// expected values as plain numbers.
class LuaQueryTest : public LuaRuntimeTest {
protected:
    void SetUp() override
    {
        LuaRuntimeTest::SetUp();
        kintest::setArmAtRest();
        readStatus();  // the state record of the arm at rest, not what an earlier case left in it
    }

    // Flag 2 marks a record that holds a result text. The "<no text>" marker keeps a query that
    // left no text apart from one that left an empty text.
    std::string text() { return resultRecord().flag == 2 ? resultRecord().msgcontent : "<no text>"; }
};

// One wait scenario: the chunk runs while event changes the motion state from inside the stepped
// sleeps, and the number of cycles used must lie between minCycles and maxCycles, both included.
struct WaitCase {
    const char *name;
    const char *chunk;
    std::function<void(long)> event;  // called before each stepped cycle
    const char *error;                 // tail of the error text, or "" for success
    long minCycles, maxCycles;
};

// Every case starts in TGEN_SERVICE, which is not idle, so the cycle count shows whether the
// built-in waited. With idleAt(40) the wait must last through cycle 40 and end by cycle 50; a call
// that does not wait uses 0 cycles.
TEST_F(LuaQueryTest, NoBlockArgumentDecidesTheWaitForIdle)
{
    // Builds the event that turns the state idle in exactly one cycle. The cycle number is
    // captured by value because the inner lambda outlives this call.
    auto idleAt = [](long cycle) {
        return [cycle](long n) {
            if (n == cycle) mpb.state = TGEN_IDLE;
        };
    };
    const WaitCase cases[] = {
        {"1 reads at once during a motion", "r = {GetActualJointPosDegree(1)}", nullptr, "", 0, 0},
        {"no argument waits for idle", "r = {GetActualJointPosDegree()}", idleAt(40), "", 40, 50},
        {"0 waits for idle", "r = {GetTCPOffset(0)}", idleAt(40), "", 40, 50},
        {"two arguments are not a no-block flag", "r = {GetActualTCPNum(1, 1)}", idleAt(40), "", 40, 50},
        {"the clock always waits", "r = {GetSystemClock(1)}", idleAt(30), "", 30, 40},
        {"an error while waiting", "r = {GetJointSoftLimitDeg()}",
         [](long n) {
             // The motion state stays TGEN_SERVICE here, so the error is the one thing that can
             // end the wait. It must do so within ten cycles.
             if (n == 20) mcb.ioError = kxCtlIONOError;
         },
         ": robot errcode:14", 20, 30},
    };
    for (const WaitCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each case, since the previous one left the state idle and its cycles
        // counted.
        mpb.state = TGEN_SERVICE;
        mcb.ioError = kxCtlIOOK;
        cycles() = 0;
        onCycle() = c.event;
        const std::string error = run(c.chunk);
        if (*c.error == '\0') {
            EXPECT_EQ(error, "");
            EXPECT_FALSE(results().empty());
        } else {
            EXPECT_TRUE(endsWith(error, c.error)) << error;
        }
        EXPECT_GE(cycles(), c.minCycles);
        EXPECT_LE(cycles(), c.maxCycles);
    }
    // The callback is static and outlives this test, so it is cleared to keep later stepped sleeps
    // from changing the motion state.
    onCycle() = nullptr;
}

// Checks a query's two outputs side by side: the numbers returned to Lua and the text left in the
// result record.
TEST_F(LuaQueryTest, ResultsAndTheirTexts)
{
    // Gives each joint its own uneven limits, -10 and 15 for the first up to -60 and 65 for the
    // last, so a swapped pair or a wrong joint order shows in the result.
    for (int i = 0; i < 6; i++) {
        jlc.jmin[i] = -10 * (i + 1);
        jlc.jmax[i] = 10 * (i + 1) + 5;
    }
    mpb.toolNum = 3;
    mpb.workPieceNum = 2;
    struct Case {
        const char *chunk;
        std::vector<double> values;
        const char *text;
    };
    // The text need not look like the values: joint angles get six decimals, tool numbers none,
    // and a missing solution is 0 in Lua but "False" in the text. For CalPointDist the points
    // differ by 3 and 4, so the distance is 5; CalPoseSub gives 10 - 1 = 9, 20 - 2 = 18 and 30 - 3
    // = 27.
    const Case cases[] = {
        {"r = {GetActualJointPosDegree(1)}", {10, -80, 90, -100, -70, 30},
         "10.000000,-80.000000,90.000000,-100.000000,-70.000000,30.000000"},
        {"r = {GetJointSoftLimitDeg(1)}", {-10, 15, -20, 25, -30, 35, -40, 45, -50, 55, -60, 65},
         "-10.000000,15.000000,-20.000000,25.000000,-30.000000,35.000000,-40.000000,45.000000,-50.000000,"
         "55.000000,-60.000000,65.000000"},
        {"r = {GetActualTCPNum(1)}", {3}, "3"},
        {"r = {GetActualWObjNum(1)}", {2}, "2"},
        {"r = {GetMotionQueueLength()}", {0}, "0"},
        {"r = {GetRobotErrorCode()}", {0, 0}, "0,0"},
        {"r = {GetInverseKinHasSolution(0, {5000, 0, 0, 0, 0, 0})}", {0}, "False"},
        // Results without a text.
        {"r = {CalPointDist(0, 0, 0, 0, 0, 0, 3, 4, 0, 0, 0, 0)}", {5}, "<no text>"},
        {"r = {CalPoseSub(10, 20, 30, 0, 0, 0, 1, 2, 3, 0, 0, 0)}", {9, 18, 27, 0, 0, 0}, "<no text>"},
        {"r = {GetActualTCPCompositeSpeed()}", {0, 0}, "<no text>"},
        {"r = {IsInDragTeach()}", {0}, "<no text>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chunk);
        // Without this, a query that leaves no text would show the text of the case before it.
        LuaCAPIErrorClear();
        ASSERT_EQ(run(c.chunk), "");
        const std::vector<double> values = results();
        // The size must match before the loop below indexes the expected values.
        ASSERT_EQ(values.size(), c.values.size());
        for (size_t i = 0; i < values.size(); i++) EXPECT_NEAR(values[i], c.values[i], 1e-4) << i;
        EXPECT_EQ(text(), c.text);
    }
}

TEST_F(LuaQueryTest, StateRecordsBehindTheQueries)
{
    mpb.state = TGEN_DRAG;
    // IsInDragTeach() is expected to see the new state after the status record has been read
    // again.
    readStatus();
    ASSERT_EQ(run("r = {IsInDragTeach()}"), "");
    EXPECT_EQ(results(), std::vector<double>{1});

    mpb.state = TGEN_IDLE;
    mcb.ioError = kxCtlIONOError;
    ASSERT_EQ(run("r = {GetRobotMotionStatus()}"), "");
    const std::vector<double> status = results();
    ASSERT_EQ(status.size(), 2u);
    EXPECT_NE(status[0], 0);
    // The expected text is built from the returned numbers, so the two outputs must agree while
    // the exact codes stay open; the check above asks just for a first number other than zero.
    EXPECT_EQ(text(), std::to_string((int)status[0]) + "," + std::to_string((int)status[1]));
    mcb.ioError = kxCtlIOOK;

    // -1 for tool and workpiece: the active ones; five integers close it.
    ASSERT_EQ(run("r = {GetRobotPos_PVL(-1, -1)}"), "");
    // Lua receives a bare 1 here; the data itself is in the text.
    EXPECT_EQ(results(), std::vector<double>{1});
    const std::string pvl = text();
    EXPECT_EQ(pvl.rfind("0,0,", 0), 0u) << pvl;
    // 18 commas separate 19 fields. The joint search below has a comma at both ends, so it matches
    // six whole fields and not part of a longer number.
    EXPECT_EQ(std::count(pvl.begin(), pvl.end(), ','), 18) << pvl;
    EXPECT_NE(pvl.find(",10.000000,-80.000000,90.000000,-100.000000,-70.000000,30.000000,"), std::string::npos)
        << pvl;
}

TEST_F(LuaQueryTest, KinematicsRoundTrip)
{
    // p is a global of the state, so the later chunks of this test reuse the pose computed here.
    ASSERT_EQ(run("p = {GetForwardKin(10, -80, 90, -100, -70, 30)}"
                  " r = {GetInverseKin(0, p[1], p[2], p[3], p[4], p[5], p[6], -1)}"),
              "");
    std::vector<double> joints = results();
    ASSERT_EQ(joints.size(), 6u);
    for (int i = 0; i < 6; i++) EXPECT_NEAR(joints[i], kStart[i], 1e-2) << i;

    // The reference form: a table of joints, from a given reference or the
    // actual joints.
    for (const char *chunk : {"r = GetInverseKinRef(0, p, {10, -80, 90, -100, -70, 30})",
                              "r = GetInverseKinRef(0, p)"}) {
        SCOPED_TRACE(chunk);
        LuaCAPIErrorClear();
        ASSERT_EQ(run(chunk), "");
        // The built-in returns the table itself, so these chunks assign r without braces.
        joints = results();
        ASSERT_EQ(joints.size(), 6u);
        for (int i = 0; i < 6; i++) EXPECT_NEAR(joints[i], kStart[i], 1e-2) << i;
        const std::string joinedText = text();
        EXPECT_EQ(std::count(joinedText.begin(), joinedText.end(), ','), 5) << joinedText;
    }
    ASSERT_EQ(run("r = {GetInverseKinHasSolution(0, p)}"), "");
    EXPECT_EQ(results(), std::vector<double>{1});
    EXPECT_EQ(text(), "True");

    // A pose moved by its own inverse is the identity.
    ASSERT_EQ(run("q = {CalPoseInv(p[1], p[2], p[3], p[4], p[5], p[6])}"
                  " r = {CalPoseTrans(p[1], p[2], p[3], p[4], p[5], p[6], q[1], q[2], q[3], q[4], q[5], q[6])}"),
              "");
    // All six numbers must come back as zero, the angles as well as the position.
    const std::vector<double> identity = results();
    ASSERT_EQ(identity.size(), 6u);
    for (int i = 0; i < 6; i++) EXPECT_NEAR(identity[i], 0, 1e-2) << i;
}

// The cases fall into three groups: a wrong number of arguments gives code 3, a wrong argument
// type gives Lua's own message, and a pose that cannot be used gives 38 when out of reach or 112
// when a joint passes its limit.
TEST_F(LuaQueryTest, ArgumentCountsAndKinematicErrors)
{
    const std::pair<const char *, const char *> cases[] = {
        {"GetInverseKin(0, 400, 0, 300, 180, 0, 0)", ": robot errcode:3"},
        // Out of reach: no solution.
        {"GetInverseKin(0, 5000, 0, 0, 0, 0, 0, -1)", ": robot errcode:38"},
        {"GetInverseKinRef(0, {5000, 0, 0, 0, 0, 0})", ": robot errcode:38"},
        // Joint 1 beyond its limit (set below).
        {"p = {GetForwardKin(10, -80, 90, -100, -70, 30)} GetInverseKin(0, p[1], p[2], p[3], p[4], p[5], p[6], -1)",
         ": robot errcode:112"},
        {"p = {GetForwardKin(10, -80, 90, -100, -70, 30)} GetInverseKinRef(0, p)", ": robot errcode:112"},
        {"GetInverseKinRef(0, 5)", "table expected, got number)"},
        {"GetForwardKin(1, 2, 3, 4, 5)", ": robot errcode:3"},
        {"CalPoseInv(1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6)", ": robot errcode:3"},
        {"CalPoseAdd(1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5)", ": robot errcode:3"},
        {"CalPointDist(1, 2, 3, 4, 5, 6)", ": robot errcode:3"},
        {"GetRobotPos_PVL(-1)", ": robot errcode:3"},
        {"GetRobotPos_PVL('a', -1)", "number expected, got string)"},
    };
    // The pose used below comes from joint 1 at 10 degrees, so an upper limit of 5 puts its
    // solution out of range.
    jlc.jmax[0] = 5;
    for (const auto &c : cases) {
        const std::string error = run(c.first);
        EXPECT_TRUE(endsWith(error, c.second)) << c.first << ": " << error;
    }
}

TEST_F(LuaQueryTest, SystemClockInMilliseconds)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const double expected = (now.tv_sec + now.tv_nsec / 1e9) * 1000.0;
    ASSERT_EQ(run("a = GetSystemClock()"), "");
    // A real sleep, because the stepped sleep of the fixture moves cycle counters and not the
    // system clock.
    const struct timespec pause = {0, 50 * 1000 * 1000};
    nanosleep(&pause, nullptr);
    ASSERT_EQ(run("b = GetSystemClock()"), "");
    EXPECT_NEAR(global("a"), expected, 1000);
    EXPECT_GE(global("b") - global("a"), 50);
    // The upper bound also catches a wrong unit: a pause of 50 ms counted in microseconds would
    // give at least 50000.
    EXPECT_LT(global("b") - global("a"), 5000);
    // The record holds the text of the latest query, so it is compared with b and not with a.
    EXPECT_NEAR(std::stod(text()), global("b"), 1e-3);
}

}  // namespace
