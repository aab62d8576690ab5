// The task threads started and joined in-process by the start-up thread body
// that does without the client link.

#include <pthread.h>
#include <time.h>

#include <chrono>
#include <thread>

#include "exthal/kxexhalThread.h"
#include "motionctl/iofault/jmciobuffer.h"
#include "taskmanager_fixture.h"
#include "robotctl/taskmanager_testhooks.h"

namespace {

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
        TaskCycleStateReset();
    }

    TASK_MANAGER_BLOCK savedTmb_;
    MOTION_CONTROL_BLOCK savedMcb_;
    HOW_INPUT_BUF savedInput_;
    HOW_OUTPUT_BUF savedOutput_;
    uint8_t savedTsOnOff_ = 0;
    THREAD_ID_CTRL savedIds_;
};

TEST_F(StartTest, TaskMainThreadRunsTheDispatchersUntilTheyAreJoined)
{
    const THREAD_ID_CTRL none{};
    mcb.doConfig[0] = 17;  // the first configurable output shows start-up done
    // No bus feeds the tool-box word here, but an earlier case may have left
    // its closed-circuit level in it. Both stop inputs are set inactive, or
    // the task cycle, when it passes before the dispatcher takes the command,
    // raises both safety stops: the dispatcher refuses the command with 99,
    // or the stop at the rise clears the queue and no reply comes.
    mcb.safetyStopCloseFlag = 1;
    howInputBuf.toolBoxInput[0] = 0;
    howOutputBuf.pioOutput[0] = 0;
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

}  // namespace
