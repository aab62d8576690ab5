// The streaming built-ins on the stepped arm: the argument forms and their
// refusals, the time stamps of numbered set-points, the Cartesian increments
// of ServoCart checked by the forward kinematics of the queued joints, and a
// stream that the joints follow.

#include <math.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cmdiface/clientlink/kxcmdfbkcnderegs.h"
#include "cmdiface/luamotion/kxcmdluamotion.h"
#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "motionctl/controller/tests/robpos_at.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "stepped_lua_arm.h"

namespace {

std::vector<SERVOJ_PARA> g_issued;
int g_issueResult = 0;

int RecordingIssue(SERVOJ_PARA para, int line)
{
    g_issued.push_back(para);
    return g_issueResult != 0 ? g_issueResult : jmcServoJ(para, line);
}

JNTS JointsOf(const ROBPOS &p)
{
    JNTS j = {};
    j.v[0] = p.j1, j.v[1] = p.j2, j.v[2] = p.j3, j.v[3] = p.j4, j.v[4] = p.j5, j.v[5] = p.j6;
    return j;
}

int JogCycleOn(uint8_t *flag)
{
    *flag = 1;
    return 0;
}

class ServoStreamTest : public SteppedCommandLineTest {
protected:
    void SetUp() override
    {
        SteppedCommandLineTest::SetUp();
        g_issued.clear();
        g_issueResult = 0;
        luaServoSetIssue(RecordingIssue);
        initServoJTimestampQueue();
        EnableDrives();
        start = Measured();
    }

    void TearDown() override
    {
        // A case cut short leaves no stream on for the cases after it.
        jmcServoJStartEnd(0, 0);
        luaServoSetIssue(nullptr);
        luaMotionSetServices(nullptr);
        SteppedCommandLineTest::TearDown();
    }

    // The joints as a Lua argument list, each shifted by delta.
    static std::string JointsText(const JNTS &q, double delta = 0)
    {
        std::string s;
        for (int i = 0; i < 6; ++i) s += (i ? "," : "") + std::to_string(q.v[i] + delta);
        return s;
    }
    std::string Joints(double delta = 0) const { return JointsText(start, delta); }

    JNTS start = {};
};

TEST_F(ServoStreamTest, ArgumentFormsAndRefusals)
{
    const std::string j = Joints(0.01);
    const std::string dyn = "0,0,0.008,0,0";
    struct Case {
        std::string chunk;
        std::string error;  // "" when the set-point is queued
        uint64_t number;
    } cases[] = {
        {"return ServoJ(" + j + "," + dyn + ")", "", 0},
        {"return ServoJ(" + j + "," + dyn + ",0)", "", 0},
        {"return ServoJ(" + j + "," + dyn + ",5)", "", 5},
        {"return ServoJ(" + j + ",0,0,0,0," + dyn + ",6)", "", 6},
        {"return ServoJ({" + j + "}," + dyn + ")", "", 0},
        {"return ServoJ({" + j + "},{0,0,0,0}," + dyn + ")", "", 0},
        {"return ServoJ({" + j + "}," + dyn + ",7)", "", 7},
        {"return ServoJ({" + j + "},{0,0,0,0}," + dyn + ",8)", "", 8},
        {"return ServoJ({" + j + "},'x'," + dyn + ")", "robot errcode:4", 0},
        {"return ServoJ(1," + dyn + ",1)", "robot errcode:4", 0},
        {"return ServoJ(1,2,3,4,5,6,7,8,9)", "robot errcode:3", 0},
        {"return ServoJ(1,2,3,4,5,6,7,8,9,10)", "robot errcode:3", 0},
        {"return ServoJ(1,2,3,4,5,6,7,8,9,10,11,12,13)", "robot errcode:3", 0},
        {"return ServoJ(" + Joints(500) + "," + dyn + ")", "robot errcode:29", 0},
    };
    for (const Case &c : cases) {
        g_issued.clear();
        if (c.number != 0) updateServoJTimestamp(c.number, 1000, 1);
        const std::string error = Run(c.chunk);
        if (c.error.empty()) {
            ASSERT_EQ("", error) << c.chunk;
            EXPECT_EQ(1, lua_tonumber(L, -1)) << c.chunk;
            ASSERT_EQ(1u, g_issued.size()) << c.chunk;
            EXPECT_EQ(c.number, g_issued[0].servoJCmdNum) << c.chunk;
            EXPECT_FLOAT_EQ((float)(start.v[5] + 0.01), g_issued[0].servoJCmd.j6) << c.chunk;
            ServoJTimestampNode node = {};
            EXPECT_EQ(c.number != 0 ? 0 : -1, readCompleteData(&node)) << c.chunk;
            if (c.number != 0) {
                EXPECT_EQ(c.number, node.servoJCmdNum);
                EXPECT_GT(node.servoJPutCmdTime, 1000u);
                updateReadPoint();
            }
        } else {
            EXPECT_NE(std::string::npos, error.find(c.error)) << c.chunk << ": " << error;
            EXPECT_LE(g_issued.size(), 1u) << c.chunk;
        }
    }
    // The joint limit refusal leaves the error word set.
    EXPECT_NE(0, jmcGetAllError());
}

TEST_F(ServoStreamTest, JogCycleAndARefusedAppend)
{
    LuaMotionServices jog = luaMotionServices();
    jog.jogCycleFlag = JogCycleOn;
    luaMotionSetServices(&jog);
    // Refused, as every move the jog cycle turns away: nothing moved.
    EXPECT_NE(std::string::npos, Run("return ServoJ(" + Joints() + ",0,0,0.008,0,0)").find("robot errcode:14"));
    EXPECT_NE(std::string::npos,
              Run("return ServoCart(1,{0,0,0,0,0,0},{1,1,1,1,1,1},0,0,0.008,0,0)").find("robot errcode:14"));
    EXPECT_TRUE(g_issued.empty());
    luaMotionSetServices(nullptr);

    // Another thread filled the queue between the room check and the append.
    g_issueResult = -1;
    EXPECT_NE(std::string::npos, Run("return ServoJ(" + Joints() + ",0,0,0.008,0,0)").find("robot errcode:64"));
    EXPECT_NE(std::string::npos,
              Run("return ServoCart(1,{0,0,0,0,0,0},{1,1,1,1,1,1},0,0,0.008,0,0)").find("robot errcode:64"));
}

TEST_F(ServoStreamTest, AMoveIsRefusedWhileAStreamIsOnAndRunsOnceItHasEnded)
{
    // A move among the stream's set-points would move the arm away from
    // where the stream's next set-point is drawn from.
    JNTS target = start;
    target.v[0] += 2.0;
    const std::string moves[] = {
        "return MoveJ(" + JointsAndPose(target) + ",0,0,50,100,100,0,0,0,0,-1,0,0,0,0,0,0,0)",
        "return MoveL(" + JointsAndPose(target) + ",0,0,50,100,100,-1,0,0,0,0,0,0,0,0,0,0,0,0)",
    };
    ASSERT_EQ("", Run("ServoMoveStart()"));
    for (const std::string &move : moves) {
        EXPECT_NE(std::string::npos, Run(move).find("robot errcode:14")) << move;
        EXPECT_NEAR(start.v[0], Measured().v[0], 1e-6) << move;
    }
    // The stream's own set-points are taken.
    ASSERT_EQ("", Run("return ServoJ(" + Joints(0.01) + ",0,0,0.008,0,0)"));
    ASSERT_EQ("", Run("ServoMoveEnd()"));
    ASSERT_EQ("", Run(moves[0]));
    EXPECT_NEAR(target.v[0], Measured().v[0], 0.01);
}

// A second client's ServoMoveStart, on its own thread, asked while this
// client's move is between its look for a stream and its append: the
// built-ins of the main thread step the arm, the start's polls really sleep.
class ServoStartBesideAMoveTest : public ServoStreamTest {
protected:
    void SetUp() override
    {
        ServoStreamTest::SetUp();
        self = this;
        mainThread = std::this_thread::get_id();
        real = luaMotionServices();
        LuaMotionServices hooked = real;
        hooked.ptp = PtpWithAStartBeforeItsAppend;
        services = hooked;
        luaMotionSetServices(&services);
        luaSetSleepFunction(Sleep);
        servoClient = InitLuaEnv(nullptr);
    }

    void TearDown() override
    {
        if (servoThread.joinable()) servoThread.join();
        LuaClose(servoClient);
        self = nullptr;
        ServoStreamTest::TearDown();
    }

    static void Sleep(unsigned int us)
    {
        if (std::this_thread::get_id() != self->mainThread) {
            std::this_thread::sleep_for(std::chrono::microseconds(us));
            return;
        }
        for (unsigned int ms = 0; ms < us / 1000; ++ms) self->Millisecond();
    }

    static int PtpWithAStartBeforeItsAppend(uint8_t simFlag, int jointMode, ROBPOS pos, EXAXIS_POS exAxis,
                                            DYNAMIC dyn, SPEED_ACC_SCALE ova, float blend, int curLine)
    {
        self->servoThread = std::thread([] {
            self->startAnswer = RunChunk(self->servoClient, "ServoMoveStart()");
            self->startMeasured = self->Measured();
            self->startAnswered = true;
        });
        // Long enough for a start that takes no notice of the move to answer.
        for (int ms = 0; ms < 200 && !self->startAnswered; ++ms)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return self->real.ptp(simFlag, jointMode, pos, exAxis, dyn, ova, blend, curLine);
    }

    static inline ServoStartBesideAMoveTest *self = nullptr;
    std::thread::id mainThread;
    LuaMotionServices real = {}, services = {};
    lua_State *servoClient = nullptr;
    std::thread servoThread;
    std::atomic<bool> startAnswered{false};
    std::string startAnswer;
    JNTS startMeasured = {};
};

TEST_F(ServoStartBesideAMoveTest, AStreamOpensOnlyOnceAMoveThatLookedBeforeItHasRun)
{
    // The move looked for a stream before the start and is queued after
    // the start's first look at the queue: the start answers once it has
    // run, and the stream drawn from there takes the arm on without a step.
    JNTS target = start;
    target.v[0] += 2.0;
    const std::string queued = "return MoveJ(" + JointsAndPose(target) + ",0,0,50,100,100,0,0,0,0,0,0,0,0,0,0,0,0)";
    ASSERT_EQ("", Run(queued));
    // The arm is stepped here while the start's thread polls on its own
    // clock: the wait is bounded in real time, so a loaded machine that
    // holds that thread back cannot run the steps out first.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!startAnswered && std::chrono::steady_clock::now() < deadline) {
        Millisecond();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    ASSERT_TRUE(startAnswered) << "the start answered within 30 s";
    servoThread.join();
    EXPECT_EQ("", startAnswer);
    EXPECT_NEAR(target.v[0], startMeasured.v[0], 0.01);
    JNTS next = startMeasured;
    next.v[0] += 0.04;
    ASSERT_EQ("", Run("ServoJ(" + JointsText(next) + ",0,0,0.008,0,0)"));
    for (int ms = 0; ms < 3000; ++ms) Millisecond();
    EXPECT_EQ(0, jmcGetAllError());
    EXPECT_NEAR(next.v[0], Measured().v[0], 0.01);
}

TEST_F(ServoStreamTest, AMoveIsRefusedWhileSetPointsSentAfterAStopStillRun)
{
    // A stop ends the streaming mode, but the client's stream goes on: a
    // move run among its set-points would step the arm from where they lead.
    ASSERT_EQ("", Run("ServoMoveStart()"));
    jmcStop();
    for (int ms = 0; ms < 50 && mcb.servoJStatus != 0; ++ms) Millisecond();
    ASSERT_EQ(0, mcb.servoJStatus);
    JNTS target = start;
    target.v[0] += 2.0;
    const std::string move = "return MoveJ(" + JointsAndPose(target) + ",0,0,50,100,100,0,0,0,0,-1,0,0,0,0,0,0,0)";
    // Each set-point takes 100 cycles: the second is queued behind the first.
    EXPECT_NE(std::string::npos, Run("ServoJ(" + Joints(0.2) + ",0,0,0.1,0,0) ServoJ(" + Joints(0.4) +
                                     ",0,0,0.1,0,0) " + move).find("robot errcode:14"));
    for (int ms = 0; ms < 400; ++ms) Millisecond();
    EXPECT_NEAR(start.v[0] + 0.4, Measured().v[0], 0.01);
    EXPECT_EQ(0, jmcGetAllError());
    // Once the stream's set-points have run the move is taken.
    ASSERT_EQ("", Run(move));
    EXPECT_NEAR(target.v[0], Measured().v[0], 0.01);
    EXPECT_EQ(0, jmcGetAllError());
}

TEST_F(ServoStreamTest, SetPointsSentAfterAStopAreRefusedOnceAnotherMoveWasTakenSince)
{
    // A move taken between the stop and the stream's next set-point moves
    // the arm away from where the stream is drawn from (its last set-point,
    // or where the arm stood at its start): queued behind it, the set-point
    // would step the arm from the move's end. The stream's own reads and
    // outputs move nothing: they neither end that refusal nor begin one.
    struct Row {
        const char *name;
        bool setPointBeforeTheStop;
        int mover;  // 0 no move, 1 this client, 2 another client
    } rows[] = {
        {"a set-point before the stop, this client's move", true, 1},
        {"no set-point before the stop, another client's move", false, 2},
        {"a set-point before the stop, no move", true, 0},
    };
    const std::unique_ptr<lua_State, void (*)(lua_State *)> other(InitLuaEnv(nullptr), LuaClose);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const JNTS from = Measured();
        ASSERT_EQ("", Run("ServoMoveStart()"));
        if (row.setPointBeforeTheStop) {
            ASSERT_EQ("", Run("ServoJ(" + JointsText(from, 0.04) + ",0,0,0.008,0,0)"));
        }
        for (int ms = 0; ms < 4; ++ms) Millisecond();
        jmcStop();
        for (int ms = 0; ms < 50 && mcb.servoJStatus != 0; ++ms) Millisecond();
        ASSERT_EQ(0, mcb.servoJStatus);
        JNTS target = Measured();
        if (row.mover != 0) {
            target = from;
            target.v[0] -= 3.0;
            // Queued (no blocking wait): it runs while the client streams on.
            const std::string move =
                "return MoveJ(" + JointsAndPose(target) + ",0,0,50,100,100,0,0,0,0,0,0,0,0,0,0,0,0)";
            ASSERT_EQ("", RunChunk(row.mover == 1 ? L : other.get(), move));
        }
        for (int ms = 0; ms < 5; ++ms) Millisecond();
        ASSERT_EQ("", Run("SetDO(0,1,0,0) GetActualJointPosDegree(0)"));
        const std::string next = "return ServoJ(" + JointsText(from, 0.08) + ",0,0,0.008,0,0)";
        if (row.mover == 0) {
            ASSERT_EQ("", Run(next));
            for (int ms = 0; ms < 50; ++ms) Millisecond();
            EXPECT_NEAR(from.v[0] + 0.08, Measured().v[0], 0.01);
            EXPECT_EQ(0, jmcGetAllError());
            ASSERT_EQ("", Run("ServoMoveEnd()"));
            continue;
        }
        EXPECT_NE(std::string::npos, Run(next).find("robot errcode:14"));
        for (int ms = 0; ms < 3000; ++ms) Millisecond();
        EXPECT_NEAR(target.v[0], Measured().v[0], 0.01);
        EXPECT_EQ(0, jmcGetAllError());
        // The stream's later set-points are refused as well, the arm standing
        // where the move left it; a new stream is taken.
        ASSERT_EQ("", Run("SetDO(0,0,0,0) GetActualJointPosDegree(0)"));
        EXPECT_NE(std::string::npos, Run(next).find("robot errcode:14"));
        for (int ms = 0; ms < 50; ++ms) Millisecond();
        EXPECT_NEAR(target.v[0], Measured().v[0], 0.01);
        EXPECT_EQ(0, jmcGetAllError());
        ASSERT_EQ("", Run("ServoMoveStart()"));
        ASSERT_EQ("", Run("return ServoJ(" + JointsText(target, 0.04) + ",0,0,0.008,0,0)"));
        for (int ms = 0; ms < 50; ++ms) Millisecond();
        EXPECT_NEAR(target.v[0] + 0.04, Measured().v[0], 0.01);
        EXPECT_EQ(0, jmcGetAllError());
        ASSERT_EQ("", Run("ServoMoveEnd()"));
    }
}

TEST_F(ServoStreamTest, CartIncrementsScaleByTheGains)
{
    const ROBPOS here = RobPosAt(start);
    // Mode 1: 1 mm along base x times gain 0.5.
    ASSERT_EQ("", Run("return ServoCart(1,1,0,0,0,0,0,0.5,0.5,0.5,0.5,0.5,0.5,0,0,0.008,0,0)"));
    ASSERT_EQ(1u, g_issued.size());
    const ROBPOS &q = g_issued[0].servoJCmd;
    const ROBPOS moved = RobPosAt(JointsOf(q));
    EXPECT_NEAR(here.a1 + 0.5, moved.a1, 1e-3);
    EXPECT_NEAR(here.a2, moved.a2, 1e-3);
    EXPECT_NEAR(here.a3, moved.a3, 1e-3);

    // Mode 0: the gains are not used; the absolute pose is the target.
    g_issued.clear();
    char chunk[256];
    snprintf(chunk, sizeof chunk, "return ServoCart(0,{%f,%f,%f,%f,%f,%f},{0.5,0.5,0.5,0.5,0.5,0.5},0,0,0.008,0,0)",
             here.a1 + 1, here.a2, here.a3, here.a4, here.a5, here.a6);
    ASSERT_EQ("", Run(chunk));
    ASSERT_EQ(1u, g_issued.size());
    const ROBPOS &r = g_issued[0].servoJCmd;
    EXPECT_NEAR(here.a1 + 1, RobPosAt(JointsOf(r)).a1, 1e-2);
    EXPECT_NE(std::string::npos, Run("return ServoCart(1,2,3)").find("robot errcode:3"));
    EXPECT_NE(std::string::npos, Run("return ServoCart(1,2,3,4,5,6,7,8)").find("robot errcode:4"));
}

TEST_F(ServoStreamTest, JointsFollowAStreamAndEndWaitsForIt)
{
    // The last joint follows the loop variable; the end waits for the stream.
    const std::string chunk = "ServoMoveStart() for i = 1, 50 do ServoJ(" + Joints() +
                              " + i * 0.02, 0, 0, 0.008, 0, 0) end ServoMoveEnd()";
    ASSERT_EQ("", Run(chunk));
    EXPECT_EQ(50u, g_issued.size());
    EXPECT_NEAR(start.v[5] + 1.0, Measured().v[5], 0.01);
    EXPECT_NEAR(start.v[0], Measured().v[0], 0.01);

    // Torque streaming: a torque of three times the rated one is dropped.
    ASSERT_EQ("", Run("ServoJTStart() ServoJT({1000000,0,0,0,0,0}, 0.001) ServoJTEnd()"));
}

TEST_F(ServoStreamTest, AStartAfterAStopAnswersOnceTheArmHasBrakedToAStand)
{
    // The planner idles as soon as the stop is taken while the set-point
    // brakes on: a stream drawn from the arm at an earlier answer would step
    // it back from where the braking ends.
    JNTS target = start;
    target.v[0] += 10.0;
    ASSERT_EQ("", Run("return MoveJ(" + JointsAndPose(target) + ",0,0,50,100,100,0,0,0,0,0,0,0,0,0,0,0,0)"));
    for (int ms = 0; ms < 400; ++ms) Millisecond();
    jmcStop();
    Millisecond();
    ASSERT_EQ("", Run("ServoMoveStart()"));
    const double commanded = mpb.jC.v[0];
    for (int ms = 0; ms < 300; ++ms) Millisecond();
    EXPECT_NEAR(commanded, mpb.jC.v[0], 1e-9) << "the set-point moved on after the start's answer";
    JNTS next = Measured();
    next.v[0] += 0.04;
    ASSERT_EQ("", Run("ServoJ(" + JointsText(next) + ",0,0,0.008,0,0)"));
    for (int ms = 0; ms < 100; ++ms) Millisecond();
    EXPECT_EQ(0, jmcGetAllError());
    EXPECT_NEAR(next.v[0], Measured().v[0], 0.01);
}

}  // namespace
