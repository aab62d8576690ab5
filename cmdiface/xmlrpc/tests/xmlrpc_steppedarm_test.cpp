// Motion and state methods with their real built-ins on the simulated arm:
// the bus, the IO buffer and the motion cycle are stepped one millisecond
// per millisecond that a built-in sleeps. Each call runs on a thread with
// the stack that the server library gives its connection threads.

#include <math.h>
#include <pthread.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "basetools/myqueue_command.h"
#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "cmdiface/luamotion/tests/stepped_lua_arm.h"
#include "exthal/kxexhalThread.h"
#include "exthal/kxexhalexdevicebufpthread.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/controller/tests/robpos_at.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "xmlrpc_fixture.h"
#include "xmlrpc_stepped_arm.h"

int GetLuaState(void);
int SetLuaState(uint8_t state);

namespace {

// The stack of a connection thread of the server library.
constexpr size_t kServerThreadStack = 128 * 1024;

class XmlrpcSteppedArmTest : public XmlrpcArmTest {
protected:
    // Calls a handler on a thread with the server's stack; the reply as text.
    std::string Call(xmlrpc_method2 handler, xmlrpc_value *params)
    {
        struct Job {
            xmlrpc_method2 handler;
            xmlrpc_value *params;
            std::string reply;
        } job{handler, params, ""};
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, kServerThreadStack);
        pthread_t thread;
        auto body = [](void *arg) -> void * {
            Job *j = static_cast<Job *>(arg);
            xmlrpc_env env;
            xmlrpc_env_init(&env);
            xmlrpc_value *reply = j->handler(&env, j->params, nullptr, nullptr);
            j->reply = env.fault_occurred ? "fault" : ValueText(reply);
            if (reply != nullptr) xmlrpc_DECREF(reply);
            xmlrpc_env_clean(&env);
            return nullptr;
        };
        EXPECT_EQ(0, pthread_create(&thread, &attr, body, &job));
        pthread_join(thread, nullptr);
        pthread_attr_destroy(&attr);
        xmlrpc_DECREF(params);
        return job.reply;
    }

    xmlrpc_value *MoveJParams(const JNTS &goal, double blend)
    {
        const ROBPOS p = RobPosAt(goal);
        xmlrpc_env env;
        xmlrpc_env_init(&env);
        xmlrpc_value *v = xmlrpc_build_value(&env, "((dddddd)(dddddd)iiddd(dddd)di(dddddd))", p.j1, p.j2, p.j3, p.j4,
                                             p.j5, p.j6, p.a1, p.a2, p.a3, p.a4, p.a5, p.a6, 0, 0, 50.0, 50.0, 100.0,
                                             0.0, 0.0, 0.0, 0.0, blend, 0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
        xmlrpc_env_clean(&env);
        return v;
    }
};


TEST_F(XmlrpcSteppedArmTest, MoveJWaitsForArrivalRefusesBadBlendAndStopMotionStopsIt)
{
    EnableDrives();
    const JNTS start = Measured();
    const JNTS goal = Shifted(start, {10, -5, 5, 5, -5, 10});

    elapsed = 0;
    EXPECT_EQ("0", Call(xmlrpc_MoveJ, MoveJParams(goal, -1)));
    EXPECT_GT(elapsed, 100) << "ms: the call waited for the motion";
    EXPECT_LT(Off(goal), 0.2);

    EXPECT_EQ("4", Call(xmlrpc_MoveJ, MoveJParams(start, -2)));
    EXPECT_EQ(0, jmcMqLength());

    // A queued move, read at once while it runs, then stopped.
    elapsed = 0;
    EXPECT_EQ("0", Call(xmlrpc_MoveJ, MoveJParams(start, 0)));
    for (int i = 0; i < 150; ++i) Millisecond();
    const long before = elapsed;
    const std::string moving = Call(xmlrpc_GetActualJointPosDegree, Build("(i)", 1));
    EXPECT_EQ(before, elapsed) << "a no-wait read does not wait";
    EXPECT_EQ("[0,", moving.substr(0, 3));
    EXPECT_GT(Off(start), 1.0);

    // No task cycle runs here to take the program-stop requests, so the
    // answer is -1; the motion stops all the same.
    EXPECT_EQ("-1", Call(xmlrpc_StopMotion, Build("(i)", 1)));
    EXPECT_EQ(1, GetLuaState());
    for (int i = 0; i < 1000; ++i) Millisecond();
    const JNTS halted = Measured();
    for (int i = 0; i < 100; ++i) Millisecond();
    EXPECT_LT(Off(halted), 1e-6) << "the arm stands";
    EXPECT_GT(Off(start), 0.5) << "the stop came before the target";
    EXPECT_EQ("14", Call(xmlrpc_MoveJ, MoveJParams(start, -1))) << "motion issue stays blocked";
}

// An override change is applied on line over half a second; a second one
// meanwhile is taken at once, and the move runs at the newest: 60 % within
// the next 0.7 s, then 100 %, each against the joint speed at 100 %.
TEST_F(XmlrpcSteppedArmTest, SetSpeedWhileAChangeIsAppliedIsTakenAndTheMoveRunsAtIt)
{
    EnableDrives();
    const JNTS start = Measured();
    const JNTS goal = Shifted(start, {120, 0, 0, 0, 0, 0});
    EXPECT_EQ("0", Call(xmlrpc_MoveJ, MoveJParams(goal, 0)));
    for (int i = 0; i < 200; ++i) Millisecond();
    EXPECT_EQ("0", Call(xmlrpc_SetSpeed, Build("(i)", 40)));
    for (int i = 0; i < 5; ++i) Millisecond();
    // The override of the mode the arm is in.
    const float &scale = mcb.mode == 0 ? mcb.speedScaleAuto : mcb.speedScaleManual;
    EXPECT_EQ("0", Call(xmlrpc_SetSpeed, Build("(i)", 60)));
    EXPECT_FLOAT_EQ(0.6f, scale);
    // A percent that is no number is refused and changes nothing.
    auto built = [](const char *format, auto value) {
        xmlrpc_env env;
        xmlrpc_env_init(&env);
        xmlrpc_value *v = xmlrpc_build_value(&env, format, value);
        xmlrpc_env_clean(&env);
        return v;
    };
    EXPECT_EQ("4", Call(xmlrpc_SetSpeed, built("(s)", "fast")));
    EXPECT_EQ("4", Call(xmlrpc_SetSpeed, built("(d)", (double)NAN)));
    EXPECT_EQ("4", Call(xmlrpc_SetSpeed, built("(d)", (double)INFINITY)));
    EXPECT_FLOAT_EQ(0.6f, scale);
    auto speed = [this] {
        const double before = Measured().v[0];
        for (int i = 0; i < 10; ++i) Millisecond();
        return fabs(Measured().v[0] - before) * 100;
    };
    for (int i = 0; i < 700; ++i) Millisecond();
    const double at60 = speed();
    EXPECT_EQ("0", Call(xmlrpc_SetSpeed, Build("(i)", 100)));
    EXPECT_FLOAT_EQ(1.0f, scale);
    for (int i = 0; i < 700; ++i) Millisecond();
    const double at100 = speed();
    EXPECT_NEAR(0.6, at60 / at100, 0.01) << at60 << " and " << at100 << " deg/s";
    for (int n = 0; n < 20000 && !(jmcCmdQueueIsFree() && jmcIdelState()); ++n) Millisecond();
    EXPECT_LT(Off(goal), 0.01);
}

TEST_F(XmlrpcSteppedArmTest, StateQueriesWithTheirBuiltIns)
{
    EnableDrives();
    const JNTS start = Measured();
    const JNTS goal = Shifted(start, {8, 0, 0, 0, 0, 0});
    EXPECT_EQ("0", Call(xmlrpc_MoveJ, MoveJParams(goal, 0)));

    // Flag 0 waits for the motion's end.
    elapsed = 0;
    const std::string after = Call(xmlrpc_GetActualJointPosDegree, Build("(i)", 0));
    EXPECT_GT(elapsed, 50);
    EXPECT_LT(Off(goal), 0.01) << after;

    xmlrpc_env env;
    xmlrpc_env_init(&env);
    auto build = [&](const char *format, auto... args) { return xmlrpc_build_value(&env, format, args...); };
    // An unreachable pose: no solution, and the solver's code with zeros.
    EXPECT_EQ("[0,false]", Call(xmlrpc_GetInverseKinHasSolution,
                                build("(i(dddddd)(dddddd))", 0, 5000.0, 0.0, 0.0, 180.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0,
                                      0.0, 0.0)));
    // The code is the solver's (38 or 112); every joint place holds 0.
    const std::string inverse = Call(xmlrpc_GetInverseKin, build("(i(dddd)i)", 0, 5000.0, 0.0, 0.0, 180.0, -1));
    EXPECT_TRUE(inverse == "[112,0d,0d,0d,0d,0d,0d]" || inverse == "[38,0d,0d,0d,0d,0d,0d]") << inverse;
    const std::string missing = Call(xmlrpc_GetRobotTeachingPoint, build("(s)", "NoSuchPoint"));
    std::string zeros = "0.000000";
    for (int k = 1; k < 20; ++k) zeros += ",0.000000";
    EXPECT_EQ("[143,\"" + zeros + "\"]", missing);
    xmlrpc_env_clean(&env);
}

// The motion-mode switches wait until the queued motion has been carried
// out; their checks answer 4 at once.
TEST_F(XmlrpcSteppedArmTest, MotionModesWaitForIdleAndCheckTheirValues)
{
    EnableDrives();
    const JNTS goal = Shifted(Measured(), {8, 0, 0, 0, 0, 0});
    xmlrpc_env env;
    xmlrpc_env_init(&env);
    auto build = [&](const char *format, auto... args) { return xmlrpc_build_value(&env, format, args...); };

    EXPECT_EQ("0", Call(xmlrpc_MoveJ, MoveJParams(goal, 0)));
    EXPECT_GT(Off(goal), 1.0) << "queued, not yet carried out";
    elapsed = 0;
    EXPECT_EQ("0", Call(xmlrpc_MoveAOStart, build("(iiii)", 0, 1000, 100, 0)));
    EXPECT_GT(elapsed, 50) << "ms: the switch waited";
    EXPECT_EQ(0, jmcMqLength());
    EXPECT_LT(Off(goal), 0.05);
    EXPECT_EQ("4", Call(xmlrpc_MoveAOStart, build("(iiii)", 0, 1000, 101, 0)));
    EXPECT_EQ("0", Call(xmlrpc_MoveAOStop, build("()")));

    SetLogLevel(LOG_DEBUG);
    CaptureLog();
    EXPECT_EQ("0", Call(xmlrpc_JointOverSpeedProtectStart, build("(ii)", 3, 100)));
    const std::string log = CapturedLog();
    EXPECT_NE(std::string::npos, log.find("xmlrpc_JointOverSpeedProtectStart(3,100):0 --- Consumption time")) << log;
    EXPECT_EQ(log.find("Consumption time"), log.rfind("Consumption time")) << "one line";
    EXPECT_EQ("0", Call(xmlrpc_JointOverSpeedProtectEnd, build("()")));
    SetLogLevel(LOG_INFO);
    for (auto *handler : {xmlrpc_AngularSpeedEnd, xmlrpc_SingularAvoidEnd}) EXPECT_EQ("0", Call(handler, build("()")));
    EXPECT_EQ("0", Call(xmlrpc_AngularSpeedStart, build("(i)", 100)));
    EXPECT_EQ("4", Call(xmlrpc_AngularSpeedStart, build("(i)", 301)));
    EXPECT_EQ("0", Call(xmlrpc_SingularAvoidStart, build("(iddd)", 0, 10.0, 10.0, 10.0)));
    xmlrpc_env_clean(&env);
}

TEST_F(XmlrpcSteppedArmTest, ExtAxisMoveJInASafetyStopAnswers99AndQueuesNothing)
{
    EnableDrives();
    ecrtSimSetInput(0, 0x5012, 0, 0x0002);  // safety-stop input 0 opened
    for (int i = 0; i < 5; ++i) Millisecond();
    xmlrpc_env env;
    xmlrpc_env_init(&env);
    EXPECT_EQ("99", Call(xmlrpc_ExtAxisMoveJ, xmlrpc_build_value(&env, "(iddddd)", 0, 10.0, 0.0, 0.0, 0.0, 50.0)));
    xmlrpc_env_clean(&env);
    EXPECT_EQ(0, jmcMqLength());
}

TEST_F(XmlrpcSteppedArmTest, ConveyorTrackMoveLRefusesOtherPointNamesWithoutMoving)
{
    EnableDrives();
    const JNTS start = Measured();
    xmlrpc_env env;
    xmlrpc_env_init(&env);
    xmlrpc_value *p = xmlrpc_build_value(&env, "(siiddddii)", "x", 0, 0, 30.0, 30.0, 100.0, -1.0, 0, 0);
    xmlrpc_env_clean(&env);
    EXPECT_EQ("4", Call(xmlrpc_ConveyorTrackMoveL, p));
    for (int i = 0; i < 200; ++i) Millisecond();
    EXPECT_EQ(0, jmcMqLength());
    EXPECT_LT(Off(start), 1e-6);
}

// IO methods with their real built-ins: waits end by their policies, values
// out of range are refused, a no-wait read does not wait for the motion.
TEST_F(XmlrpcSteppedArmTest, IoMethodsWithTheirBuiltIns)
{
    EnableDrives();
    xmlrpc_env env;
    xmlrpc_env_init(&env);
    auto build = [&](const char *format, auto... args) { return xmlrpc_build_value(&env, format, args...); };

    // A read without waiting answers during a move; with waiting after it.
    const JNTS start = Measured();
    EXPECT_EQ("0", Call(xmlrpc_MoveJ, MoveJParams(Shifted(start, {8, 0, 0, 0, 0, 0}), 0)));
    for (int i = 0; i < 50; ++i) Millisecond();
    elapsed = 0;
    const std::string level = Call(xmlrpc_GetDI, build("(ii)", 2, 1));
    EXPECT_TRUE(level == "[0,0]" || level == "[0,1]") << level;
    EXPECT_LE(elapsed, 20) << "only the one poll";
    EXPECT_EQ(level, Call(xmlrpc_GetDI, build("(ii)", 2, 0)));
    EXPECT_GT(elapsed, 50) << "waited for the motion's end";

    // Wait for the level input 1 does not have.
    const int other = Call(xmlrpc_GetDI, build("(ii)", 1, 1)) == "[0,1]" ? 0 : 1;
    elapsed = 0;
    EXPECT_EQ("0", Call(xmlrpc_WaitDI, build("(iiii)", 1, other, 1000, 1))) << "time-out alarm, then on";
    EXPECT_GE(elapsed, 1000);
    EXPECT_LT(elapsed, 1100);
    EXPECT_EQ("4", Call(xmlrpc_WaitMs, build("(i)", 0)));
    elapsed = 0;
    EXPECT_EQ("0", Call(xmlrpc_WaitMs, build("(i)", 30)));
    EXPECT_GE(elapsed, 30);
    EXPECT_EQ("4", Call(xmlrpc_SetOutputResetCtlBoxDO, build("(i)", 2)));
    EXPECT_EQ("0", Call(xmlrpc_SetOutputResetCtlBoxDO, build("(i)", 1)));
    EXPECT_EQ("0", Call(xmlrpc_SetAO, build("(idi)", 0, 100.0, 1)));
    EXPECT_EQ("fault", Call(xmlrpc_SetAO, build("(iii)", 0, 100, 1)));
    EXPECT_EQ("0", Call(xmlrpc_SetDO, build("(iiii)", 3, 1, 0, 0)));
    // A time-out under policy 0 sets an IO error: last.
    EXPECT_EQ("76", Call(xmlrpc_WaitDI, build("(iiii)", 1, other, 200, 0)));
    EXPECT_EQ("75", Call(xmlrpc_SetDO, build("(iiii)", 16, 1, 0, 1)));

    xmlrpc_env_clean(&env);
}

// Four flange poses taught through the methods give a tool centre point;
// a computing method that fails answers its code and six zeros.
TEST_F(XmlrpcSteppedArmTest, FrameTeachingWithTheirBuiltIns)
{
    EnableDrives();
    xmlrpc_env env;
    xmlrpc_env_init(&env);
    auto build = [&](const char *format, auto... args) { return xmlrpc_build_value(&env, format, args...); };
    EXPECT_EQ("0", Call(xmlrpc_SetCollisionDetectionMethod, build("(i)", 1)));
    EXPECT_EQ("4", Call(xmlrpc_SetTcp4RefPoint, build("(i)", 5)));
    const JNTS start = Measured();
    const double moves[4][6] = {{0, 0, 0, 0, 0, 0}, {10, 0, 0, 20, 0, 0}, {0, 10, 0, 0, 20, 0}, {-10, 0, 10, 0, 0, 30}};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ("0", Call(xmlrpc_MoveJ, MoveJParams(Shifted(start, moves[k]), -1)));
        EXPECT_EQ("0", Call(xmlrpc_SetTcp4RefPoint, build("(i)", k + 1)));
    }
    const std::string tcp = Call(xmlrpc_ComputeTcp4, build("()"));
    EXPECT_EQ("[0,", tcp.substr(0, 3)) << tcp;
    EXPECT_EQ(",0d,0d,0d]", tcp.substr(tcp.size() - 10)) << "position only: " << tcp;
    const std::string failed = Call(xmlrpc_ComputeWObjCoord, build("(ii)", 7, 0));
    EXPECT_NE("[0,", failed.substr(0, 3)) << failed;
    EXPECT_EQ(",0d,0d,0d,0d,0d,0d]", failed.substr(failed.find(','))) << failed;
    xmlrpc_env_clean(&env);
}

}  // namespace
