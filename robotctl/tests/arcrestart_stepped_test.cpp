// RESUME after a no-arc stop on the stepped simulated arm with a simulated
// welder that never answers: the resumed MoveL runs while the arc restart
// waits for arc done, and a STOP sent meanwhile is served at once and ends
// the wait within one poll.

#include <limits.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "basetools/sharedword.h"
#include "motionctl/controller/jmcmotionplanner.h"
#include "motionctl/controller/tests/lin_along.h"
#include "motionctl/welding/jmcweldblock.h"
#include "motionctl/welding/simwelder.h"
#include "robotctl/tm_accessors.h"
#include "taskcycle_fixture.h"

namespace {

constexpr int kDoArc = 8, kDoJob1 = 9, kDiArcDone = 8;

class ArcRestartSteppedTest : public TaskCycleTest {
protected:
    void SetUp() override
    {
        TaskCycleTest::SetUp();
        EnableDrives();
        jmcStart();
        memset(mcb.doConfig, 0, sizeof mcb.doConfig);
        memset(mcb.diConfig, 0, sizeof mcb.diConfig);
        mcb.doConfig[kDoArc - 8] = 6;
        for (int n = 0; n < 3; ++n) mcb.doConfig[kDoJob1 - 8 + n] = 9 + n;
        mcb.diConfig[kDiArcDone - 8] = 1;
        welder.neverOn = true;
        s_self = this;
        jmcSetArcWaitSleep(SteppedSleep);
    }
    void TearDown() override
    {
        tickLimit.store(LONG_MAX);
        jmcSetArcWaitSleep(nullptr);
        s_self = nullptr;
        TaskCycleTest::TearDown();
    }

    // One millisecond of the arm with the welder on the cabinet board; the
    // thread that steps holds the lock, so a command from the test thread
    // lands between two cycles as it would beside the motion thread.
    void Tick()
    {
        std::lock_guard<std::mutex> hold(cycleLock);
        welder.BoardCycle(kDoArc, kDoJob1, kDiArcDone);
        Millisecond();
        stepped.fetch_add(1);
    }

    // The arc wait's pause, on the restart worker: the arm runs meanwhile,
    // up to the cycle the test lets it reach. Unheld, the worker steps the
    // arm as fast as it can while the test thread waits, and on a loaded
    // machine the move was over before the test could send its STOP.
    static void SteppedSleep(int ms)
    {
        // Held at most 30 s a pause, should the test never let it go.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (int i = 0; i < ms; ++i) {
            while (s_self->stepped.load() >= s_self->tickLimit.load() && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            s_self->Tick();
        }
    }

    std::string Command(int type)
    {
        std::lock_guard<std::mutex> hold(cycleLock);
        HandleImdiCmd(TaskCycleTest::Command(type, "x"));
        std::vector<Sent> got = Replies();
        EXPECT_EQ(1u, got.size());
        return got.empty() ? "" : got[0].text;
    }

    template <typename F>
    static bool WaitFor(F done)
    {
        for (int i = 0; i < 5000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return done();
    }

    SimWelder welder;
    std::mutex cycleLock;
    std::atomic<long> stepped{0};
    std::atomic<long> tickLimit{LONG_MAX};
    static ArcRestartSteppedTest *s_self;
};
ArcRestartSteppedTest *ArcRestartSteppedTest::s_self = nullptr;

TEST_F(ArcRestartSteppedTest, StopDuringTheResumedArcRestartIsServedAtOnce)
{
    VECT start;
    ASSERT_EQ(0, LinAlongX(100, 5, 3, &start));
    for (int n = 0; n < 300; ++n) Tick();

    // The no-arc stop paused the move.
    tmb.welding_param.is_NoArcDetect = 1;
    tmb.welding_param.is_NoArcFlag = 1;
    EXPECT_EQ("1", Command(INST_CMD_PAUSE));
    for (int n = 0; n < 2000 && mpb.state != TGEN_PAUSE; ++n) Tick();
    ASSERT_EQ(TGEN_PAUSE, mpb.state);
    for (int n = 0; n < 50; ++n) Tick();
    const double pausedAt = mpb.tC.p.x;

    const long resumedAt = stepped.load();
    tickLimit.store(resumedAt + 400);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ("1", Command(INST_CMD_RESUME));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
    // The worker steps the arm through the arc wait; the move goes on.
    ASSERT_TRUE(WaitFor([this, resumedAt] { return stepped.load() > resumedAt + 300; }));
    EXPECT_EQ(1, SharedLoad(mcb.waitIOCounter.waitArcStartFlag));
    EXPECT_EQ(1, SharedLoad(tmb.welding_param.is_NoArcFlag));
    {
        std::lock_guard<std::mutex> hold(cycleLock);
        EXPECT_TRUE(SimWelder::boardDo(kDoArc));
        EXPECT_GT(mpb.tC.p.x, pausedAt + 0.1);
    }

    long atStop;
    const auto sent = std::chrono::steady_clock::now();
    {
        std::lock_guard<std::mutex> hold(cycleLock);
        atStop = stepped.load();
        HandleImdiCmd(TaskCycleTest::Command(INST_CMD_STOP, "x"));
        tickLimit.store(LONG_MAX);
    }
    std::vector<Sent> got = Replies();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ("1", got[0].text);
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(500));
    // The wait ends within one 10 ms poll of the stop.
    ASSERT_TRUE(WaitFor([] { return SharedLoad(tmb.welding_param.is_NoArcFlag) == 0; }));
    EXPECT_LE(stepped.load() - atStop, 11);
    EXPECT_EQ(0, SharedLoad(mcb.waitIOCounter.waitArcStartFlag));
    EXPECT_EQ((uint32_t)kxCtlIOOK, (uint32_t)mcb.ioError);  // ended by the stop, not by the time-out
    // Let the worker finish its resume before the arm is stepped here again.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

    // The stop dropped the arc and halts the arm short of the goal.
    for (int n = 0; n < 1000; ++n) Tick();
    EXPECT_FALSE(SimWelder::boardDo(kDoArc));
    const double stoppedAt = mpb.tC.p.x;
    for (int n = 0; n < 100; ++n) Tick();
    EXPECT_NEAR(stoppedAt, mpb.tC.p.x, 1e-6);
    EXPECT_LT(mpb.tC.p.x, start.x + 99);
}

}  // namespace
