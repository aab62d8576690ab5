// Every built-in that waits, against a stop: one served before the wait
// began (the idle arm still holds its request word) does not end it, and
// one that comes while it waits ends it within a few polls, whether a
// program runs (the program stop flag is up while the stop is carried out)
// or nothing runs (the stop is served within one task cycle and only
// counted).

#include <functional>
#include <string>

#include "cell_fixture.h"
#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "motionctl/controller/jmcmotionctl.h"

namespace {

struct WaitCase {
    const char *name;
    const char *chunk;
    std::function<void()> holds;    // the condition the wait waits for, met at its start
    std::function<void()> waiting;  // a state in which it waits
    int stopCode;                   // the answer when a stop ends it
    long minCycles;                 // the least a wait whose condition holds takes
};

constexpr long kStopAt = 30;
// Within this many cycles of the stop the wait ends: the longest poll step
// of these waits is 30 ms.
constexpr long kStopCycles = 30;

ROBCARTPOS touchedPose(void)
{
    ROBCARTPOS p = {};
    p.x = 4;
    return p;
}

const WaitCase kWaits[] = {
    {"WaitDI", "r = WaitDI(1, 1, 1000, 0)", [] { howInputBuf.pioInput[0] = 1u << 1; }, nullptr, 14, 0},
    {"WaitDI without a time limit", "r = WaitDI(1, 1, 0, 2)", [] { howInputBuf.pioInput[0] = 1u << 1; }, nullptr, 14,
     0},
    {"WaitMultiDI", "r = WaitMultiDI(1, 12, 12, 1000, 0)", [] { howInputBuf.pioInput[0] = 1u << 3; }, nullptr, 14, 0},
    {"WaitAI", "r = WaitAI(0, 0, 2000, 1000, 0)", [] { howInputBuf.adcInput[0] = 3000; }, nullptr, 14, 0},
    {"WaitToolDI", "r = WaitToolDI(1, 1, 1000, 0)", [] { howInputBuf.axlePioInput[0] = 1u << 1; }, nullptr, 14, 0},
    {"WaitToolAI", "r = WaitToolAI(0, 0, 2000, 1000, 0)", [] { howInputBuf.axleAdcInput[0] = 3000; }, nullptr, 14,
     0},
    // A timed wait runs its whole time; a stop ends it early with 14.
    {"WaitMs", "r = WaitMs(100)", [] {}, nullptr, 14, 100},
    {"WaitAuxDI", "r = WaitAuxDI(5, 1, 1000, 0)", [] { howInputBuf.extPioInput[0] = 1u << 5; }, nullptr, 14, 0},
    {"WaitAuxAI", "r = WaitAuxAI(2, 0, 2000, 1000, 0)", [] { howInputBuf.extAdcInput[2] = 3000; }, nullptr, 14, 0},
    // The wire search's stop ends the wait quietly, with no point stored.
    {"WireSearchWait", "WireSearchStart(1, 10, 100, 0, 10, 10, 1) r = WireSearchWait('REF3')",
     [] {
         const ROBCARTPOS p = touchedPose();
         jciSetWireSearchState(1, 0, &p);
     },
     nullptr, 0, 0},
    {"LTSearchStop, seam found", "r = LTSearchStop()", [] { mcb.weldControl.searchDone = 1; },
     [] { mcb.weldControl.searchStart = 1; }, 14, 0},
    {"LTSearchStop, no search under way", "r = LTSearchStop()", [] { mcb.weldControl.searchStart = 0; },
     [] { mcb.weldControl.searchStart = 1; }, 14, 0},
    // The detection waits for a trigger from another state: its time limit
    // is what a served stop leaves it.
    {"ConveyorComDetect", "r = ConveyorComDetect(1000)", nullptr, nullptr, 14, 1000},
};

}  // namespace

class LuaStopWaitsTest : public LuaCellTest {
protected:
    void TearDown() override
    {
        mcb.stopReq = 0;
        mcb.weldControl.searchStart = 0;
        mcb.weldControl.searchDone = 0;
        ROBCARTPOS none = {};
        jciSetWireSearchState(0, 0, &none);
        // The wire search's start leaves its offset on for the moves after it.
        s_WireSearchOffsetFlag = 0;
        s_WireSearchRefPos = 0;
        for (double &v : s_WireSearchOffset) v = 0;
        LuaCellTest::TearDown();
    }

    void fresh()
    {
        TearDown();
        SetUp();
    }
};

TEST_F(LuaStopWaitsTest, AServedStopLeavesAWaitWhoseConditionHolds)
{
    for (const WaitCase &w : kWaits) {
        SCOPED_TRACE(w.name);
        fresh();
        // The stop came and went while nothing ran: the arm is idle, its
        // request word still set, the program stop flag already down.
        jmcStop();
        jciNoteLuaStop();
        ASSERT_EQ(1, mcb.stopReq);
        if (w.holds) w.holds();
        const int rc = code(w.chunk);
        if (w.holds) {
            EXPECT_EQ(0, rc);
            EXPECT_EQ(1.0, global("r"));
            EXPECT_GE(cycles(), w.minCycles);
            EXPECT_LE(cycles(), w.minCycles + 20);
        } else {
            EXPECT_EQ(76, rc) << "the wait runs to its time limit";
            EXPECT_GE(cycles(), w.minCycles);
        }
    }
}

TEST_F(LuaStopWaitsTest, AStopWhileItWaitsEndsEveryWait)
{
    struct Route {
        const char *name;
        std::function<void()> stop;
    };
    const Route routes[] = {
        // StopMotion with nothing running: the task manager serves the
        // program stop in the cycle it sees it.
        {"nothing runs", [] {
             jmcStop();
             jciNoteLuaStop();
         }},
        // A stop that a running program carries out over several cycles.
        {"a program runs", [] {
             jmcStop();
             jciSetLuaStopFlag(1);
         }},
        // The stop of an arm that an earlier stop left with its request word set.
        {"after an earlier stop", [] {
             jmcStop();
             jciNoteLuaStop();
         }},
    };
    for (const Route &route : routes) {
        for (const WaitCase &w : kWaits) {
            SCOPED_TRACE(std::string(route.name) + ": " + w.name);
            fresh();
            if (std::string(route.name) == "after an earlier stop") {
                jmcStop();
                jciNoteLuaStop();
            }
            if (w.waiting) w.waiting();
            const std::function<void()> stop = route.stop;
            onCycle() = [stop](long n) {
                if (n == kStopAt) stop();
            };
            const int rc = code(w.chunk);
            onCycle() = nullptr;
            EXPECT_EQ(w.stopCode, rc);
            EXPECT_GE(cycles(), kStopAt);
            EXPECT_LE(cycles(), kStopAt + kStopCycles);
            jciSetLuaStopFlag(0);
        }
    }
}
