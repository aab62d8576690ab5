// Command lines cut while a built-in waits on an input or on the seam
// search, by the stops that the motion controller serves before the task
// manager raises its flags, and a line that shares its state with an
// auxiliary thread and fails by its own error.

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "basetools/sharedword.h"
#include "cmdiface/luaapp/kxcmdluacommunication.h"
#include "cmdiface/luamotion/kxcmdluamotion.h"
#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "cmdiface/luaruntime/kxcmdluathread.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/controller/tests/motioncycle_fixture.h"
#include "motionctl/iofault/jmciooperation.h"
#include "motionctl/iofault/jmcsafetysignal.h"
#include "motionctl/iofault/jmcsafetysignal_testhooks.h"
#include "peridrv/tests/tcppeer_sim.h"
#include "taskmanager_fixture.h"

namespace {

// The lines of these cases sleep only inside their waits: the first sleep
// tells that the wait has begun and noted the stop count it started at.
std::atomic<int> s_sleeps{0};
void notedSleep(unsigned int us)
{
    s_sleeps.fetch_add(1);
    usleep(us);
}

using Answers = std::vector<std::pair<int, std::string>>;

// DIs 8 and 9 carry the emergency-stop input and the input of reduced-speed
// mode 3; both low.
constexpr int kEStopDi = 8, kReduceMode3Di = 9;
constexpr int kEStopIn1 = 20, kReduceMode3 = 24;

// The input word is read whole by a waiting line's thread meanwhile.
void raiseDi(int no)
{
    SharedStore(howInputBuf.pioInput[0], (uint16_t)(SharedLoad(howInputBuf.pioInput[0]) | (1u << no)));
}

class InterpWaitStopTest : public TaskManagerTest {
protected:
    void SetUp() override
    {
        TaskManagerTest::SetUp();
        ResetMotionBlocks();
        mcb.enabled = 1;
        mpb.pioInNo = 16;
        mpb.axlePioInNo = 6;
        mpb.adcInNo = 2;
        mpb.axleAdcInNo = 1;
        mcb.diConfig[kEStopDi - 8] = kEStopIn1;
        mcb.diConfig[kReduceMode3Di - 8] = kReduceMode3;
        // The handlers take their first reading, both inputs low, as the
        // motion cycle did before the line began.
        safetySignalStateReset();
        emergencyStopInSignalHandle();
        reduceModeSignalHandle();
        s_sleeps = 0;
        luaSetSleepFunction(notedSleep);
    }

    void TearDown() override
    {
        luaSetSleepFunction(nullptr);
        SetLuaState(0);
        safetySignalStateReset();
        jmcForgetWaits();
        ResetMotionBlocks();
    }

    void fresh()
    {
        TearDown();
        SetUp();
    }

    // Runs a command line on a thread of its own, waits until it sleeps in
    // its wait, stops it and gives the answers.
    static Answers cutInItsWait(const char *line, void (*stop)(void))
    {
        std::thread runner([&] { EXPECT_EQ(0, LuaCmdInptrThreadCreate(command(300, line))); });
        for (int i = 0; i < 5000 && s_sleeps.load() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_NE(0, s_sleeps.load()) << "the line never waited";
        stop();
        runner.join();
        Answers got;
        for (const Reply &r : replies()) got.push_back({r.type, r.text});
        return got;
    }
};

// A stop that ends a wait before the flags of the stop are up cut the line
// all the same: the line answers 14 and the line it waited on, for every
// wait of the input layer and for the seam search, whichever input asked
// for the stop.
TEST_F(InterpWaitStopTest, AWaitEndedByAStopBeforeItsFlagsAnswers14AndItsLine)
{
    const struct {
        const char *name, *line;
        void (*waiting)(void);  // a state in which the wait goes on
    } waits[] = {
        {"WaitDI", "x = 1\nWaitDI(1, 1, 60000, 0)", nullptr},
        {"WaitDI without a time limit", "x = 1\nWaitDI(1, 1, 0, 2)", nullptr},
        {"WaitToolDI", "x = 1\nWaitToolDI(1, 1, 60000, 0)", nullptr},
        {"WaitAI", "x = 1\nWaitAI(0, 0, 4095, 60000, 0)", nullptr},
        {"WaitToolAI", "x = 1\nWaitToolAI(0, 0, 4095, 60000, 0)", nullptr},
        {"WaitMultiDI", "x = 1\nWaitMultiDI(1, 12, 12, 60000, 0)", nullptr},
        {"LTSearchStop", "x = 1\nLTSearchStop()", [] { mcb.weldControl.searchStart = 1; }},
    };
    const struct {
        const char *name;
        void (*stop)(void);
    } routes[] = {
        {"a stop the motion controller serves first", [] { jmcStop(); }},
        {"the emergency-stop input", [] {
             raiseDi(kEStopDi);
             emergencyStopInSignalHandle();
         }},
        {"the input of reduced-speed mode 3", [] {
             raiseDi(kReduceMode3Di);
             reduceModeSignalHandle();
         }},
    };
    for (const auto &route : routes) {
        for (const auto &w : waits) {
            SCOPED_TRACE(std::string(route.name) + ": " + w.name);
            fresh();
            if (w.waiting) w.waiting();
            const uint32_t stops = jmcStopCount();
            EXPECT_EQ((Answers{{300, "14,2"}}), cutInItsWait(w.line, route.stop));
            EXPECT_NE(stops, jmcStopCount());
            EXPECT_EQ(0, s_isStop);
        }
    }
}

// A drive that left the bus stops the arm but sets no stop hook on a command
// line: a wait that the line begins while its fault stands ends at once as
// one a stop ended, 14 and its line, never by the input or the time.
TEST_F(InterpWaitStopTest, AWaitBegunUnderAStandingDriveFaultAnswers14AndItsLine)
{
    const char *const lines[] = {
        "x = 1\nWaitDI(1, 1, 60000, 0)",    "x = 1\nWaitToolDI(1, 1, 60000, 0)",
        "x = 1\nWaitAI(0, 0, 4095, 60000, 0)", "x = 1\nWaitToolAI(0, 0, 4095, 60000, 0)",
        "x = 1\nWaitMultiDI(1, 12, 12, 60000, 0)", "x = 1\nWaitMs(60000)",
    };
    for (const char *line : lines) {
        SCOPED_TRACE(line);
        fresh();
        SharedStore(mcb.servoComError[2], 1);
        ASSERT_EQ(0, LuaCmdInptrThreadCreate(command(300, line)));
        Answers got;
        for (const Reply &r : replies()) got.push_back({r.type, r.text});
        EXPECT_EQ((Answers{{300, "14,2"}}), got);
        SharedStore(mcb.servoComError[2], 0);
    }
}

// The auxiliary thread hands the shared state over through a count hook on
// the line's own thread. That hook is no stop: a line that started such a
// thread and then fails by its own error answers that error.
TEST_F(InterpWaitStopTest, ALineBesideAnAuxiliaryThreadAnswersItsOwnError)
{
    const struct {
        const char *line, *text;
    } cases[] = {
        {"NewAuxThread(function() end, {}) error('b')",
         "[string \"NewAuxThread(function() end, {}) error('b')\"]:1: b"},
        {"NewAuxThread(function() end, {}) Foo()",
         "[string \"NewAuxThread(function() end, {}) Foo()\"]:1: attempt to call global 'Foo' (a nil value)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        fresh();
        ASSERT_EQ(0, LuaCmdInptrThreadCreate(command(300, c.line)));
        Answers got;
        for (const Reply &r : replies()) got.push_back({r.type, r.text});
        EXPECT_EQ((Answers{{FBK_CMD_LUAERROR, c.text}}), got);
        EXPECT_EQ(0, GetAuxThreadState());
    }
}

// A stop closes the sockets of the command line it cut between two of the
// line's socket calls (here while the line waits on an input that then
// comes): the call after it ends with 14, as a stop's cut, never working on
// a socket the stop closed. The line counts the closes from its own start.
TEST_F(InterpWaitStopTest, ASocketCallAfterAStopClosedTheLinesSocketsAnswers14)
{
    tcpsim::Peer peer;
    const std::string line = "SocketOpen('127.0.0.1', " + std::to_string(peer.port()) +
                             ", 'socket_0')\nWaitDI(1, 1, 60000, 0)\nSocketSendString('x', 'socket_0', 1)";
    std::thread runner([&] { EXPECT_EQ(0, LuaCmdInptrThreadCreate(command(300, line.c_str()))); });
    for (int i = 0; i < 5000 && s_sleeps.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_NE(0, s_sleeps.load()) << "the line never waited";
    // The sockets closed as a stop closes them, the input the line waits on
    // raised: the wait ends on its input, not on a stop.
    SetLuaState(1);
    TCP_SocketClose();
    SetLuaState(0);
    raiseDi(1);
    runner.join();
    Answers got;
    for (const Reply &r : replies()) got.push_back({r.type, r.text});
    EXPECT_EQ((Answers{{300, "14,3"}}), got);
}

}  // namespace
