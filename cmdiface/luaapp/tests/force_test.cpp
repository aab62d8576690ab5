// The force-sensor, force-control, end-axle and spray built-ins as command
// lines on the stepped simulated arm, with the simulated flange sensor
// written before every millisecond.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>

#include "cmdiface/luamotion/kxcmdluamotion.h"
#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "ecathal/jhalgripper.h"
#include "ecathal/jhalgripper_testhooks.h"
#include "ecrtsimtool.h"
#include "forcectl/forcesensor/kxmcloadidentify.h"
#include "forcectl/forcesensor/tests/stepped_sensor_arm.h"
#include "motionctl/controller/tests/robpos_at.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmciobuffer.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/planning/jmcadvancemath.h"

namespace {

// The tests read this path through root, never directly.
const char kUserConfig[] = "/usr/local/etc/controller/user.config";

// An error text of a built-in carries the chunk's position in front.
bool endsWith(const std::string &text, const std::string &tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Runs Lua chunks in a fresh Lua state for each test while simulated time advances through Ms(). A
// chunk either returns an empty string and leaves its results on the stack for At(), or returns
// its error text. Whether a command waited for the arm is judged by position: QueueMove() leaves a
// move running, and Off() tells after the command how far the arm still is from the goal.
class ForceBuiltinsTest : public SteppedSensorArmTest {
protected:
    void SetUp() override
    {
        SteppedSensorArmTest::SetUp();
        kxHalGripperStateReset();
        ecrtSimToolAttach();
        // Set before the sleep hook below is installed, because the hook captures nothing and
        // reaches the fixture through this pointer.
        self = this;
        // Load identification sleeps by stepping the simulation, so its waits pass in simulated
        // milliseconds.
        kxmcSetLoadIdentifySleep([](int ms) { self->Ms(ms); });
        // The error record outlives a Lua state, so what an earlier test left there is wiped
        // before the new state is made.
        LuaCAPIErrorClear();
        L = InitLuaEnv(nullptr);
    }
    void TearDown() override
    {
        LuaClose(L);
        // The hook goes before self is cleared, since it dereferences self.
        kxmcSetLoadIdentifySleep(nullptr);
        // Ends a jog cycle that a test left running after a failed assertion; otherwise the next
        // test's moves would be refused.
        jmcJogCycleStartStop(0);
        self = nullptr;
        SteppedSensorArmTest::TearDown();
    }

    // "" (results left on the stack) or the error text.
    std::string Run(const std::string &chunk) { return RunChunk(L, chunk); }
    // Indexes count from 1. lua_tonumber gives 0 for nil and other values that aren't numbers, so
    // where nil matters a test has to ask lua_isnil.
    double At(int i) { return lua_tonumber(L, i); }
    // Error texts and the result texts of the built-ins come from the same record, so this must be
    // read before another command overwrites it.
    static std::string Text()
    {
        LUA_C_ERR_INFO info;
        memset(&info, 0, sizeof info);
        GetLuaCErrorInfo(&info);
        return info.msgcontent;
    }

    // A wrench given in the sensor's axes (N, N*m), as the simulation takes
    // it in base axes; the sensor sits on the flange unturned.
    void InjectInSensorAxes(const VECT &force, const VECT &torque)
    {
        const TRSF f = SimForceSensor::MeasuredFlange();
        auto toBase = [&f](const VECT &v) {
            return VECT{f.n.x * v.x + f.o.x * v.y + f.a.x * v.z, f.n.y * v.x + f.o.y * v.y + f.a.y * v.z,
                        f.n.z * v.x + f.o.z * v.y + f.a.z * v.z};
        };
        sensor.constForce = toBase(force);
        sensor.constTorque = toBase(torque);
    }

    // Sensor on in the flange frame and zeroed while unloaded.
    void ZeroedSensor()
    {
        ASSERT_EQ("", Run("FT_Activate(1) FT_SetRCS(0, {0, 0, 0, 0, 0, 0})"));
        Ms(40);
        ASSERT_EQ("", Run("FT_SetZero(1)"));
    }

    // A joint move queued without waiting; the goal it runs to.
    JNTS QueueMove()
    {
        EnableDrivesHere();
        JNTS goal = Measured();
        for (int j = 0; j < 6; ++j) goal.v[j] += j % 2 ? -8 : 8;
        const ROBPOS p = RobPosAt(goal);
        char chunk[512];
        snprintf(chunk, sizeof chunk,
                 "MoveJ(%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,0,0,50,50,100,0,0,0,0,0,0,0,0,0,0,0,0)", p.j1, p.j2,
                 p.j3, p.j4, p.j5, p.j6, p.a1, p.a2, p.a3, p.a4, p.a5, p.a6);
        EXPECT_EQ("", Run(chunk));
        // An empty queue together with an idle arm would mean that the move was already over or
        // never taken, and a waiting test after it would prove nothing.
        EXPECT_FALSE(jmcCmdQueueIsFree() && jmcIdelState()) << "the move was not left queued";
        return goal;
    }
    void EnableDrivesHere()
    {
        jmcEnable();
        // Drives come on only as simulated time passes, and the limit of 2000 steps turns a
        // failure into a failed assertion instead of an endless loop.
        for (int cycle = 0; cycle < 2000 && mcb.enabled != 1; ++cycle) Ms();
        ASSERT_EQ(1, mcb.enabled);
    }
    // The largest deviation of a single joint, in degrees, so one joint still on its way is enough
    // to count as not arrived.
    static double Off(const JNTS &goal)
    {
        const JNTS now = Measured();
        double d = 0;
        for (int j = 0; j < 6; ++j) d = fmax(d, fabs(now.v[j] - goal.v[j]));
        return d;
    }
    static JNTS Measured()
    {
        JNTS j = {};
        jmcGetActualJointPos_degree(j.v, 0);
        return j;
    }

    lua_State *L = nullptr;
    // Static because the sleep hook has no other way to the running fixture; null outside a test.
    static inline ForceBuiltinsTest *self = nullptr;
};

// The payload of 2 kg: weight from one sample, then the sample's refusals.
TEST_F(ForceBuiltinsTest, PayloadWeightFromOneSample)
{
    ZeroedSensor();
    // 19.6 N divided by 9.8 gives the 2 kg expected below.
    InjectInSensorAxes(VECT{0, 0, -19.6}, VECT{0, 0, 0});
    // Gives the new wrench time to reach the filtered reading before the sample is taken.
    Ms(60);
    ASSERT_EQ("", Run("FT_PdIdenRecord(0) return FT_PdIdenCompute()"));
    EXPECT_NEAR(2.0, At(1), 1e-6);
    EXPECT_EQ("2.000000", Text());

    // With a payload set the sample is refused and left cleared.
    EXPECT_EQ("", Run("return select('#', SetForceSensorPayload(1.5))"));
    EXPECT_EQ(0, At(1)) << "the payload setter answers nothing";
    EXPECT_TRUE(endsWith(Run("FT_PdIdenRecord(0)"), "robot errcode:62"));
    // The answer is 0 and no longer 2, so the refused record also dropped the sample taken before.
    ASSERT_EQ("", Run("return FT_PdIdenCompute()"));
    EXPECT_EQ(0, At(1));
    // The zero takes its own codes for the same refusal.
    EXPECT_TRUE(endsWith(Run("FT_SetZero(1)"), "robot errcode:62"));
    // The rows below expect no payload unless they set one themselves.
    ASSERT_EQ("", Run("SetForceSensorPayload(0)"));

    // The rows share one Lua state and build on each other. The frame row leaves frame 1 set,
    // which is why the following FT_SetZero(1) is refused with 60, and the row after that puts the
    // flange frame back. Moving a row can change the code of the next one.
    const struct {
        const char *name;
        const char *chunk;
        const char *error;
    } cases[] = {
        {"sensor number", "FT_PdIdenRecord(-1)", "robot errcode:4"},
        {"count", "FT_PdIdenRecord(0, 1)", "robot errcode:3"},
        {"frame not the flange", "FT_SetRCS(1, {0, 0, 0, 0, 0, 0}) FT_PdIdenRecord(0)", "robot errcode:60"},
        {"zero in the base frame", "FT_SetZero(1)", "robot errcode:60"},
        {"zero status", "FT_SetRCS(0, {0, 0, 0, 0, 0, 0}) FT_SetZero(2)", "robot errcode:4"},
        // The zero is checked before the frame and the payload.
        {"zero not set comes first", "FT_SetZero(0, 1) SetForceSensorPayload(1) FT_SetRCS(1, {0, 0, 0, 0, 0, 0}) "
                                     "FT_PdIdenRecord(0)",
         "robot errcode:61"},
        {"payload centre out of range", "SetForceSensorPayloadCog(0, 1001, 0)", "robot errcode:118"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        uint8_t flag = 0;
        // Clears the error raised by the previous row, so that each row starts without a pending
        // one.
        jmcResetAllError(&flag);
        const std::string error = Run(k.chunk);
        EXPECT_TRUE(endsWith(error, k.error)) << error;
    }
}

// Three samples of a centre of gravity at r: the moments M = r x F.
TEST_F(ForceBuiltinsTest, PayloadCentreFromThreeSamples)
{
    ZeroedSensor();
    // The moment r x F says nothing about the part of r along F, so the forces point along three
    // different axes. For the first one, (0, 0, -19.6), the moment is (0.392, 0.196, 0). The
    // results come in millimetres, so 0.010 m is expected as 10.
    const VECT r{0.010, -0.020, 0.080};  // m
    const VECT forces[3] = {{0, 0, -19.6}, {0, -19.6, 0}, {-19.6, 0, 0}};
    // Applies the force with its matching moment, lets the reading settle and records it, handing
    // back the error text of the command.
    auto record = [&](int sample, const VECT &f) {
        const VECT m{r.y * f.z - r.z * f.y, r.z * f.x - r.x * f.z, r.x * f.y - r.y * f.x};
        InjectInSensorAxes(f, m);
        Ms(60);
        return Run("FT_PdCogIdenRecord(0, " + std::to_string(sample) + ")");
    };
    for (int s = 1; s <= 3; ++s) ASSERT_EQ("", record(s, forces[s - 1]));
    ASSERT_EQ("", Run("return FT_PdCogIdenCompute()"));
    EXPECT_NEAR(10.0, At(1), 0.5);
    EXPECT_NEAR(-20.0, At(2), 0.5);
    EXPECT_NEAR(80.0, At(3), 0.5);

    // Sample 1 again clears samples 2 and 3: the set is then degenerate.
    ASSERT_EQ("", record(1, forces[0]));
    EXPECT_TRUE(endsWith(Run("FT_PdCogIdenCompute()"), "robot errcode:25"));
    // Three equal samples are degenerate too.
    for (int s = 1; s <= 3; ++s) ASSERT_EQ("", record(s, forces[0]));
    EXPECT_TRUE(endsWith(Run("FT_PdCogIdenCompute()"), "robot errcode:25"));
    EXPECT_TRUE(endsWith(Run("FT_PdCogIdenRecord(0, 4)"), "robot errcode:4"));
    EXPECT_TRUE(endsWith(Run("FT_PdCogIdenRecord(0, 0)"), "robot errcode:4"));
}

TEST_F(ForceBuiltinsTest, ForcesReadWithAndWithoutWaiting)
{
    ZeroedSensor();
    InjectInSensorAxes(VECT{1.5, -2.5, 3.0}, VECT{0, 0, 0});
    Ms(60);
    ASSERT_EQ("", Run("return FT_GetForceTorqueRCS()"));
    ASSERT_EQ(6, lua_gettop(L));
    EXPECT_NEAR(1.5, At(1), 0.06);
    EXPECT_NEAR(-2.5, At(2), 0.06);
    EXPECT_NEAR(3.0, At(3), 0.06);
    char text[256];
    // The text must hold the same six numbers as the results, whatever small deviation the
    // simulated sensor adds.
    snprintf(text, sizeof text, "%f,%f,%f,%f,%f,%f", At(1), At(2), At(3), At(4), At(5), At(6));
    EXPECT_EQ(text, Text());

    // One argument is the no-block flag; any other count waits, unrefused.
    const struct {
        const char *chunk;
        bool waits;
    } cases[] = {
        {"return FT_GetForceTorqueRCS(1)", false},
        {"return FT_GetForceTorqueRCS()", true},
        {"return FT_GetForceTorqueRCS(1, 1)", true},
        {"return FT_GetForceTorqueOrigin()", true},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.chunk);
        const JNTS goal = QueueMove();
        ASSERT_EQ("", Run(k.chunk));
        EXPECT_EQ(6, lua_gettop(L));
        // A command that waited returns with the arm at the goal, one that didn't returns while it
        // is still on its way.
        EXPECT_EQ(k.waits, Off(goal) < 0.2) << Off(goal);
        Run("WaitMs(1)");
        // The move of a row that didn't wait is allowed to finish here, so the next goal is
        // measured from an arm at rest. The step limit keeps a stuck move from hanging the test.
        for (int i = 0; i < 3000 && !(jmcCmdQueueIsFree() && jmcIdelState()); ++i) Ms();
    }
    // This command takes no argument at all, unlike the RCS one, which accepts any count.
    EXPECT_TRUE(endsWith(Run("FT_GetForceTorqueOrigin(1)"), "robot errcode:3"));
}

TEST_F(ForceBuiltinsTest, DeviceConfigurationAndPayloadTexts)
{
    // The first argument is stored one lower, 3 as 2, while the second is stored as given. The
    // text lists the stored bytes in hexadecimal, each followed by a blank.
    ASSERT_EQ("", Run("FT_SetConfig(3, 1, 0, 0) return FT_GetConfig()"));
    EXPECT_EQ("02 01 00 00 ", Text());
    EXPECT_EQ(2, At(2));
    EXPECT_EQ(2, mcb.fsCompanyID);
    EXPECT_EQ(1, mcb.fsDeviceID);
    EXPECT_TRUE(endsWith(Run("FT_SetConfig(3, 1, 0)"), "robot errcode:3"));

    ASSERT_EQ("", Run("GetForceSensorPayloadCog()"));
    EXPECT_EQ("0.000000, 0.000000, 0.000000", Text());
    ASSERT_EQ("", Run("SetForceSensorPayload(1.25) SetForceSensorPayloadCog(1, 2, 3) return GetForceSensorPayload()"));
    EXPECT_EQ("1.250000", Text());
    ASSERT_EQ("", Run("return GetForceSensorPayloadCog()"));
    EXPECT_EQ("1.000000, 2.000000, 3.000000", Text());
    EXPECT_EQ(3, At(3));
}

// ---- force control and force-guided motions ----

// FT_Control(flag, sensor, selects, targets, gains, signs, limits, ...):
// the first count arguments, the last of more than 24 being `last`.
std::string ConstForceCall(int flag, int count, int last)
{
    const char *values[24] = {"0", "0", "0", "0", "1", "0", "0", "0", "0",   "0", "-10", "0",
                              "0", "0", "0.01", "0", "0", "0", "0", "0", "0", "0", "100", "5"};
    std::string chunk = "FT_Control(" + std::to_string(flag);
    for (int i = 1; i < count && i < 24; ++i) chunk += std::string(", ") + values[i];
    for (int i = 25; i <= count; ++i) chunk += ", " + (i == count ? std::to_string(last) : std::string("0"));
    return chunk + ")";
}

TEST_F(ForceBuiltinsTest, ConstantForceSwitchLayouts)
{
    // Must run before the sensor is activated below, because only then is 59 the answer.
    EXPECT_TRUE(endsWith(Run(ConstForceCall(1, 25, 1)), "robot errcode:59")) << "sensor not active";
    ZeroedSensor();
    EXPECT_TRUE(endsWith(Run(ConstForceCall(1, 23, 0)), "robot errcode:3"));
    EXPECT_TRUE(endsWith(Run(ConstForceCall(1, 29, 0)), "robot errcode:3"));
    // The last argument of 25, 27 and 28 is the no-block flag; 26 has none.
    const struct {
        int count, last;
        // The row with 26 arguments ends in 1 and still waits, which shows that its last argument
        // isn't taken as the flag.
        bool waits;
    } cases[] = {{25, 1, false}, {25, 0, true}, {26, 1, true}, {27, 1, false}, {28, 1, false}, {24, 0, true}};
    for (const auto &k : cases) {
        // Count and last argument in one number: 25 arguments ending in 1 are traced as 251.
        SCOPED_TRACE(k.count * 10 + k.last);
        // Cleared so that the 1 found after the command was written by this row.
        mcb.forceControl.constForceFlag = 0;
        const JNTS goal = QueueMove();
        ASSERT_EQ("", Run(ConstForceCall(1, k.count, k.last)));
        EXPECT_EQ(1, mcb.forceControl.constForceFlag);
        // Measured before the switch-off, whose 24-argument form waits for the arm and would hide
        // the difference.
        EXPECT_EQ(k.waits, Off(goal) < 0.2) << Off(goal);
        ASSERT_EQ("", Run(ConstForceCall(0, 24, 0)));
        EXPECT_EQ(0, mcb.forceControl.constForceFlag);
        for (int i = 0; i < 3000 && !(jmcCmdQueueIsFree() && jmcIdelState()); ++i) Ms();
    }
}

TEST_F(ForceBuiltinsTest, SearchRequestsReachThePlannerInOrder)
{
    EnableDrivesHere();  // the force-guided motions pass the gates of every move
    MOTION_REQUEST mr;
    const struct {
        const char *chunk;
        std::function<void(const MOTION_REQUEST &)> check;
    } cases[] = {
        {"FT_SpiralSearch(1, 0.5, 20, 6000, 3)",
         [](const MOTION_REQUEST &m) {
             // The five arguments all differ, so two fields filled in the wrong order would fail.
             EXPECT_EQ(1, m.spiralSearch.forceSensorRcs);
             EXPECT_EQ(0.5, m.spiralSearch.dr);
             EXPECT_EQ(20, m.spiralSearch.fFinish);
             EXPECT_EQ(6000, m.spiralSearch.t);
             EXPECT_EQ(3, m.spiralSearch.vmax);
         }},
        {"FT_RotInsertion(1, 2, 3, 4, 1, 6, 2)",
         [](const MOTION_REQUEST &m) {
             EXPECT_EQ(1, m.rotInsert.forceSensorRcs);
             EXPECT_EQ(2, m.rotInsert.angVelRot);
             EXPECT_EQ(3, m.rotInsert.forceInsertion);
             EXPECT_EQ(4, m.rotInsert.angleMax);
             EXPECT_EQ(1, m.rotInsert.orn);
             EXPECT_EQ(6, m.rotInsert.angAccmax);
             EXPECT_EQ(2, m.rotInsert.rotorn);
         }},
        {"FT_LinInsertion(0, 10, 2, 3, 40, 2)",
         [](const MOTION_REQUEST &m) {
             EXPECT_EQ(0, m.linInsert.forceSensorRcs);
             EXPECT_EQ(10, m.linInsert.forceGoal);
             EXPECT_EQ(2, m.linInsert.lin_v);
             EXPECT_EQ(3, m.linInsert.lin_a);
             EXPECT_EQ(40, m.linInsert.distanceMax);
             EXPECT_EQ(2, m.linInsert.linorn);
         }},
        {"FT_FindSurface(1, 2, 3, 4, 5, 60, 7)",
         [](const MOTION_REQUEST &m) {
             EXPECT_EQ(1, m.findSurface.forceSensorRcs);
             EXPECT_EQ(2, m.findSurface.direction);
             EXPECT_EQ(3, m.findSurface.axis);
             EXPECT_EQ(4, m.findSurface.lin_v);
             EXPECT_EQ(5, m.findSurface.lin_a);
             EXPECT_EQ(60, m.findSurface.distanceMax);
             EXPECT_EQ(7, m.findSurface.forceGoal);
         }},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.chunk);
        ASSERT_EQ("", Run(std::string("\n") + k.chunk));
        ASSERT_EQ(1, jmcMqLength());
        // Taking the request also empties the queue, so the length checks below can expect 0 after
        // the refusals.
        ASSERT_EQ(0, jmcMqGetAtHead(&mr));
        EXPECT_EQ(2, mr.curLine);
        k.check(mr);
        // The drag state passes the wait, but the queue refuses.
        mpb.state = TGEN_DRAG;
        EXPECT_TRUE(endsWith(Run(k.chunk), "robot errcode:64"));
        // Back to idle, so that the next refusal comes from the jog cycle and not from the drag
        // state.
        mpb.state = TGEN_IDLE;
        // A running jog cycle refuses with 14 and queues nothing, whatever the count.
        jmcJogCycleStartStop(1);
        EXPECT_TRUE(endsWith(Run(k.chunk), "robot errcode:14"));
        EXPECT_TRUE(endsWith(Run("FT_SpiralSearch(1)"), "robot errcode:14"));
        EXPECT_EQ(0, jmcMqLength());
        jmcJogCycleStartStop(0);
        // So does the motion-issue block (a stop until the reset).
        SetLuaState(1);
        EXPECT_TRUE(endsWith(Run(k.chunk), "robot errcode:14"));
        SetLuaState(0);
        EXPECT_EQ(0, jmcMqLength());
    }
    // With no jog cycle or block in force, the argument count is what refuses these calls.
    EXPECT_TRUE(endsWith(Run("FT_SpiralSearch(1, 0.5, 20, 6000)"), "robot errcode:3"));
    EXPECT_TRUE(endsWith(Run("FT_RotInsertion(1, 2, 3, 4, 1, 6)"), "robot errcode:3"));
}

TEST_F(ForceBuiltinsTest, CentreDragJogAndCompliance)
{
    EnableDrivesHere();  // the force-guided motions pass the gates of every move
    // pairs counts the entries that exist, so 6 together with a nil seventh entry means exactly
    // the entries of one pose.
    ASSERT_EQ("", Run("FT_CalCenterStart() t = FT_CalCenterEnd() n = 0 for _ in pairs(t) do n = n + 1 end "
                      "return n, t[7], t[1]"));
    EXPECT_EQ(6, At(1));
    // At(2) would read 0 for nil, so the missing entry is checked by its type.
    EXPECT_TRUE(lua_isnil(L, 2));

    std::string args;
    // Adds 25 arguments to the four written out, 29 in all. The thirtieth is then missing and
    // Lua's own argument check reports it, without a robot code; one more argument makes the call
    // succeed.
    for (int i = 5; i <= 29; ++i) args += ", 1";
    const std::string error = Run("EndForceDragControl(0, 0, 0, 0" + args + ")");
    EXPECT_NE(std::string::npos, error.find("bad argument #30")) << error;
    EXPECT_EQ(std::string::npos, error.find("errcode")) << error;
    ASSERT_EQ("", Run("return EndForceDragControl(0, 0, 0, 0" + args + ", 1)"));
    EXPECT_EQ(1, At(1));

    ASSERT_EQ("", Run("FT_Jog(1, 3, 1.5, 2, 3, 4, 5, 6, 0.25)"));
    FT_JOG_PARAM jog;
    // Zeroed first, so that the values compared below come from the stored jog parameters.
    memset(&jog, 0, sizeof jog);
    jciGetFTJogParam(&jog);
    EXPECT_EQ(1, jog.act_flag);
    EXPECT_EQ(3, jog.sensor_num);
    const double expect[6] = {1.5, 2, 3, 4, 5, 6};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(expect[k], jog.ft_xyz[k]);
    // 0.25 is exact in single precision, so the comparison needs no tolerance.
    EXPECT_EQ(0.25f, jog.gain);
    EXPECT_TRUE(endsWith(Run("FT_Jog(1, 3, 1.5, 2, 3, 4, 5, 6)"), "robot errcode:3"));

    // The compliance switch answers 1 whatever the layer says.
    ASSERT_EQ("", Run("return FT_ComplianceStart(0.5, 10), FT_ComplianceStop()"));
    EXPECT_EQ(1, At(1));
    EXPECT_EQ(1, At(2));
    ASSERT_EQ("", Run("return GetForceAndTorqueDragState()"));
    EXPECT_EQ(2, lua_gettop(L));
    // The first table has one entry instead of six. Reading the next one gives nil, which ends the
    // call with a Lua type error and not with a robot code.
    EXPECT_TRUE(endsWith(Run("ForceAndJointImpedanceStartStop(1, 0, {1}, {1, 1, 1, 1, 1, 1}, "
                             "{1, 1, 1, 1, 1, 1}, 100, 30)"),
                         "number expected, got nil)"));
}

// ---- end axle and spray ----

TEST_F(ForceBuiltinsTest, EndAxleSensorAndIoExtension)
{
    // As with the force sensor, the first number is stored one lower, 4 as 3. The two sevens
    // aren't kept and read back as 00.
    ASSERT_EQ("", Run("AxleSensorConfig(4, 2, 7, 7) return AxleSensorConfigGet()"));
    EXPECT_EQ("03 02 00 00 ", Text());
    EXPECT_EQ(2, lua_gettop(L));
    EXPECT_EQ(3, At(1));
    EXPECT_EQ(2, At(2));

    const std::string before = root.readFile(kUserConfig);
    // The key has to be in the file already, so that the check after the change finds a rewritten
    // value.
    ASSERT_NE(std::string::npos, before.find("SMART_TOOL_DI_FILTERTIME"));
    // 200 is the highest filter time accepted. 201 and -1 are refused with 3, and the file must
    // stay the same byte for byte.
    EXPECT_TRUE(endsWith(Run("SetAxleExtDIFilterTime(201)"), "robot errcode:3"));
    EXPECT_TRUE(endsWith(Run("SetAxleExtDIFilterTime(-1)"), "robot errcode:3"));
    EXPECT_EQ(before, root.readFile(kUserConfig));
    ASSERT_EQ("", Run("return SetAxleExtDIFilterTime(200)"));
    EXPECT_EQ(1, At(1));
    EXPECT_NE(std::string::npos, root.readFile(kUserConfig).find("SMART_TOOL_DI_FILTERTIME = 200"));

    ASSERT_EQ("", Run("SetAxleExtIOConfig(5, 3, 0, 0) return GetAxleExtIOConfig()"));
    EXPECT_EQ("04 03 00 00 ", Text());
    // 4294967295 is 2^32 - 1, all 32 output bits set, and has to pass although it exceeds a signed
    // 32-bit integer.
    ASSERT_EQ("", Run("SetAxleExtDO(4294967295) return GetAxleExtDI()"));
    EXPECT_EQ(1, lua_gettop(L));

    // The register write: at once with the no-block argument, else after the move.
    for (int noBlock : {1, 0}) {
        SCOPED_TRACE(noBlock);
        // Without this the word written in the first round would satisfy the check of the second.
        how.gripperCtrl[1] = 0;
        const JNTS goal = QueueMove();
        ASSERT_EQ("", Run("AxleSensorRegWrite(1, 2, 3, 1, 0x1234, 0x5678" +
                          std::string(noBlock ? ", 1)" : ")")));
        // The two 16-bit values share one word, the first in the upper half: 0x1234 and 0x5678
        // give 0x12345678.
        EXPECT_EQ(0x12345678u, how.gripperCtrl[1]);
        EXPECT_EQ(noBlock == 0, Off(goal) < 0.2) << Off(goal);
        for (int i = 0; i < 3000 && !(jmcCmdQueueIsFree() && jmcIdelState()); ++i) Ms();
    }
    EXPECT_TRUE(endsWith(Run("AxleSensorRegWrite(1, 2, 3, 1, 5)"), "robot errcode:3"));
}

TEST_F(ForceBuiltinsTest, SprayOutputsSwitchOnceTheArmIsIdle)
{
    mcb.doConfig[0] = 3;  // spray
    mcb.doConfig[1] = 4;  // gun cleaning
    // The functions are assigned to the first two outputs, which appear as bits 8 and 9 of the
    // output word.
    const uint16_t spray = 1u << 8, clean = 1u << 9;
    const JNTS goal = QueueMove();
    ASSERT_EQ("", Run("return SprayStart()"));
    EXPECT_EQ(1, At(1));
    EXPECT_LT(Off(goal), 0.2) << "switched before the arm was idle";
    // The mask leaves out the other outputs, whose state doesn't matter here.
    EXPECT_EQ(spray, howOutputBuf.pioOutput[0] & (spray | clean));
    // Cleaning is started while the spray is still on. Only the cleaning bit may remain, so
    // stopping one output must not touch the other.
    ASSERT_EQ("", Run("PowerCleanStart() SprayStop()"));
    EXPECT_EQ(clean, howOutputBuf.pioOutput[0] & (spray | clean));
    ASSERT_EQ("", Run("PowerCleanStop()"));
    EXPECT_EQ(0, howOutputBuf.pioOutput[0] & (spray | clean));
}

}  // namespace
