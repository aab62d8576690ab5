// The task threads started and joined in-process by the start-up thread body
// that does without the client link.

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "cmdiface/clientlink/kxcmdluamodbustcp.h"
#include "cmdiface/luamotion/kxcmdluamotion.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "cmdiface/taskmodules/jtccontroller.h"
#include "ecathal/jecatbasic/jecatio.h"
#include "exthal/kxexhalThread.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmciobuffer.h"
#include "taskmanager_fixture.h"
#include "robotctl/taskmanager_testhooks.h"
#include "robotctl/tm_services.h"

namespace {

// Polls done() every 2 ms for at most ms milliseconds.
template <typename Done>
bool WaitFor(Done done, int ms)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Whether the 10 ms cycle's clock moves on by ticks within ms milliseconds.
bool CycleAdvances(int ticks, int ms)
{
    const int from = GetClockCount();
    return WaitFor([&] { return GetClockCount() >= from + ticks; }, ms);
}

// Joins the start-up body within a generous bound; one that still waits
// then is asked once more to stop, so that no thread outlives the test.
bool JoinedInTime(pthread_t body)
{
    struct timespec limit;
    clock_gettime(CLOCK_REALTIME, &limit);
    limit.tv_sec += 20;
    if (pthread_timedjoin_np(body, nullptr, &limit) == 0) return true;
    TaskThreadsStopRequest();
    pthread_join(body, nullptr);
    return false;
}

class StartTest : public TaskManagerTest {
protected:
    void SetUp() override
    {
        savedTmb_ = tmb;
        savedMcb_ = mcb;
        savedInput_ = howInputBuf;
        savedOutput_ = howOutputBuf;
        savedTsOnOff_ = ts_on_off;
        savedIds_ = thread_id_ctrl;
        memcpy(savedJoints_, ecat_sysjoint_temp, sizeof savedJoints_);
        savedSysIO_ = ecat_sysio_temp;
        savedLuaState_ = GetLuaState();
        memset(&thread_id_ctrl, 0, sizeof thread_id_ctrl);
        TaskManagerTest::SetUp();
        InitMutex();
        // The input edges an earlier case left must not act at the first pass.
        TaskCycleStateReset();
    }
    void TearDown() override
    {
        // The client link's release destroyed the mutexes the queues use.
        InitMutex();
        tmb = savedTmb_;
        mcb = savedMcb_;
        howInputBuf = savedInput_;
        howOutputBuf = savedOutput_;
        ts_on_off = savedTsOnOff_;
        thread_id_ctrl = savedIds_;
        memcpy(ecat_sysjoint_temp, savedJoints_, sizeof savedJoints_);
        ecat_sysio_temp = savedSysIO_;
        TaskCycleStateReset();
        // The fault phase of the cycle the case ran latches the faults of this
        // bus-less fixture, and a latch holds the interpreter's block flag up
        // for whatever case runs next.
        jmcClearLatchedErrorCode();
        SetLuaState((uint8_t)savedLuaState_);
    }

    // No bus feeds the tool-box word here, but an earlier case may have left
    // its closed-circuit level in it. Both stop inputs are set inactive, or
    // the task cycle, when it passes before the dispatcher takes the command,
    // raises both safety stops: the dispatcher refuses the command with 99,
    // or the stop at the rise clears the queue and no reply comes. Nor may a
    // drive error or a safety-plane alarm an earlier case left abort the
    // lines the cycle lets run, nor its last published stop end their waits
    // before the cycle first runs.
    static void QuietInputs()
    {
        jciStopStateUpdate(0);
        jciSetLuaStopFlag(0);
        mcb.safetyPlaneAlarm = kxCtlSafetyPlaneNoAlarm;
        mcb.safetyStopCloseFlag = 1;
        howInputBuf.toolBoxInput[0] = 0;
        howOutputBuf.pioOutput[0] = 0;
        memset(ecat_sysjoint_temp, 0, sizeof ecat_sysjoint_temp);
        memset(&ecat_sysio_temp, 0, sizeof ecat_sysio_temp);
    }

    TASK_MANAGER_BLOCK savedTmb_;
    MOTION_CONTROL_BLOCK savedMcb_;
    HOW_INPUT_BUF savedInput_;
    HOW_OUTPUT_BUF savedOutput_;
    uint8_t savedTsOnOff_ = 0;
    THREAD_ID_CTRL savedIds_;
    EcatMasterViewServoSlave savedJoints_[JECAT_JOINTS];
    decltype(ecat_sysio_temp) savedSysIO_;
    int savedLuaState_ = 0;
};

TEST_F(StartTest, TaskMainThreadRunsTheDispatchersUntilTheyAreJoined)
{
    const THREAD_ID_CTRL none{};
    mcb.doConfig[0] = 17;  // the first configurable output shows start-up done
    QuietInputs();
    queue(&g_Qseqcmd, 300, "x = 1");

    pthread_t body;
    ASSERT_EQ(0, pthread_create(&body, nullptr, TaskMainThread, nullptr));
    // The sequential dispatcher answering the queued command shows the
    // threads running; the body meanwhile waits in its join.
    std::vector<Reply> got;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (got.empty() && std::chrono::steady_clock::now() < limit) {
        got = replies();
        if (got.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    TaskThreadsStopRequest();
    ASSERT_TRUE(JoinedInTime(body));
    ReleaseInitThreads();

    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(300, got[0].type);
    EXPECT_EQ("1", got[0].text);
    EXPECT_EQ(0, getNumQueue_Command(&g_Qseqcmd));
    EXPECT_NE(0, howOutputBuf.pioOutput[0] & (1u << 8));
    // Every thread it started is joined and its slot cleared; the one-shot
    // interpreter thread of the command was joined by its dispatcher.
    THREAD_ID_CTRL after = thread_id_ctrl;
    after.id_luaCmd = 0;
    EXPECT_EQ(0, memcmp(&none, &after, sizeof none));
    thread_id_ctrl.id_luaCmd = 0;

    // A stop asked before the threads start still ends them: the loops see it
    // at their first test and the join returns.
    InitMutex();
    TaskThreadsStopRequest();
    ASSERT_EQ(0, pthread_create(&body, nullptr, TaskMainThread, nullptr));
    EXPECT_TRUE(JoinedInTime(body));
    ReleaseInitThreads();
    EXPECT_EQ(0, memcmp(&none, &thread_id_ctrl, sizeof none));
}

// The release of the task threads joins the dispatchers while the 10 ms cycle
// still runs: a command line that waits in a built-in on the cycle's clock
// and its published stop, where no hook reaches it, ends when a stop comes
// during the release, and answers as stopped.
TEST_F(StartTest, AStopDuringTheReleaseEndsALineWaitingOnTheTaskCyclesClock)
{
    const int savedLuaState = GetLuaState();
    QuietInputs();
    ASSERT_EQ(0, TaskManagerInit());
    // A master that is not connected is read again every tenth cycle until
    // the published stop; with no time-out the wait has no end of its own.
    // Queued before the dispatchers start, which take it under the link's lock.
    queue(&g_Qseqcmd, 300, "ModbusMasterWaitDI(0, 0, 1, 0)");
    const bool started = GenTaskThreadCreate() == 0 && AppTaskThreadCreate() == 0;
    const bool lineRuns = WaitFor([] { return LuaCmd_state.load() != 0; }, 20000);
    // Some cycles on, the line is inside the built-in's wait.
    const bool waiting = lineRuns && CycleAdvances(5, 20000);

    // The cycles the release spans are counted by the release itself: a
    // count this thread read once the release had begun could come after
    // the release's own stop had ended the line and the cycle with it.
    std::atomic<bool> releasing{false}, released{false};
    std::atomic<int> releaseFrom{0}, releaseTo{0};
    std::thread release([&] {
        releaseFrom = GetClockCount();
        releasing = true;
        TaskThreadsStop();
        releaseTo = GetClockCount();
        released = true;
    });
    WaitFor([&] { return releasing.load(); }, 20000);
    jtmProgramStop();
    const bool ended = WaitFor([&] { return released.load(); }, 10000);
    // A line that the ended cycles left waiting is freed, so that the release
    // and the test end.
    while (!released.load()) {
        jciStopStateUpdate(1);
        SetClockCount(GetClockCount() + 1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    release.join();
    ReleaseInitThreads();
    const std::vector<Reply> got = replies();
    jciStopStateUpdate(0);
    jciSetLuaStopFlag(0);
    s_isStop = s_isExternalStop = 0;
    SetLuaState((uint8_t)savedLuaState);

    ASSERT_TRUE(started);
    ASSERT_TRUE(waiting);
    EXPECT_GT(releaseTo.load(), releaseFrom.load()) << "no task cycle ran while the release joined the line";
    EXPECT_TRUE(ended) << "the line still waited 10 s after the stop";
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(300, got[0].type);
    EXPECT_EQ("14,1", got[0].text);
}

// The task threads stopped and started again: the second start runs the 10 ms
// cycle as the first did.
TEST_F(StartTest, ASecondStartRunsTheTaskCycleAgain)
{
    QuietInputs();
    ASSERT_EQ(0, TaskManagerInit());
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        const bool started = GenTaskThreadCreate() == 0 && AppTaskThreadCreate() == 0;
        const bool cycleRuns = CycleAdvances(3, 10000);
        TaskThreadsStop();
        EXPECT_TRUE(started);
        EXPECT_TRUE(cycleRuns);
    }
    ReleaseInitThreads();
}

}  // namespace
