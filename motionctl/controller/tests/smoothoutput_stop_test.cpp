// Outputs asked to switch at the end of a motion that a stop cuts, running
// or paused: every kind of output a setter can leave pending is dropped with
// the cut motion, neither switched where the arm was stopped nor at the end
// of a later motion.

#include "planner_fixture.h"

#include <ctype.h>

#include <functional>
#include <string>
#include <tuple>

#include "basetools/sharedword.h"
#include "motionctl/iofault/jmciooperation.h"

namespace {

constexpr int kLine = 77;
constexpr uint16_t kAnalog = 2000;

struct OutputKind {
    const char *name;
    std::function<int()> ask;       // the setter with its smooth flag
    std::function<bool()> switched;  // the output buffer shows the asked value
    int MOTION_PARAMETER_BLOCK::*pending;
};

const OutputKind kKinds[] = {
    {"control-box DO", [] { return jmcDout(0, 5, 1, kLine, 1); },
     [] { return (SharedLoad(howOutputBuf.pioOutput[0]) & (1u << 5)) != 0; }, &MOTION_PARAMETER_BLOCK::setDOBlend},
    {"tool DO", [] { return jmcAxleDout(0, 1, 1, kLine, 1); },
     [] { return (SharedLoad(howOutputBuf.axlePioOutput[0]) & (1u << 1)) != 0; },
     &MOTION_PARAMETER_BLOCK::setToolDOBlend},
    {"control-box AO", [] { return jmcAout(0, 1, kAnalog, kLine, 1); },
     [] { return SharedLoad(howOutputBuf.dacOutput[1]) == kAnalog; }, &MOTION_PARAMETER_BLOCK::setAOBlend},
    {"tool AO", [] { return jmcAxleAout(0, 0, kAnalog, kLine, 1); },
     [] { return SharedLoad(howOutputBuf.axleDacOutput[0]) == kAnalog; }, &MOTION_PARAMETER_BLOCK::setToolAOBlend},
    {"extended DO", [] { return jmcExtDout(20, 1, kLine, 1); },
     [] { return (SharedLoad(howOutputBuf.extPioOutput[1]) & (1u << 4)) != 0; },
     &MOTION_PARAMETER_BLOCK::setExtDOBlend},
    {"extended AO", [] { return jmcExtAout(2, kAnalog, kLine, 1); },
     [] { return SharedLoad(howOutputBuf.extDacOutput[2]) == kAnalog; }, &MOTION_PARAMETER_BLOCK::setExtAOBlend},
};

enum class StopWhile { Running, Paused };

class SmoothOutputStopTest : public PlannerTest,
                             public ::testing::WithParamInterface<std::tuple<int, StopWhile>> {
protected:
    void SetUp() override {
        PlannerTest::SetUp();
        mpb.pioOutNo = 16;
        mpb.axlePioOutNo = 2;
        mpb.dacOutNo = 2;
        mpb.axleDacOutNo = 1;
        mcb.exAxisComType = 1;   // the extension outputs answer through their own link
        mpb.expiringCycles = 1;  // as the end of an earlier motion leaves it
    }
    static bool nothingLeft() { return mpb.state == TGEN_IDLE && mpb.hasNextMotionOn == 0 && jmcMqLength() == 0; }
};

TEST_P(SmoothOutputStopTest, DroppedWithTheMotionTheStopCut) {
    const OutputKind &kind = kKinds[std::get<0>(GetParam())];
    const bool paused = std::get<1>(GetParam()) == StopWhile::Paused;
    const std::string what = std::string(kind.name) + (paused ? ", stopped while paused" : ", stopped while running");

    queue(jointRequest(joints(40, -30, 60, 0, 45, 0)));
    for (int i = 0; i < 100; i++) step();
    ASSERT_EQ(TGEN_SERVICE, mpb.state) << what;
    ASSERT_EQ(0, kind.ask()) << what;
    ASSERT_EQ(1, mpb.*kind.pending) << what;
    for (int i = 0; i < 50; i++) step();
    if (paused) {
        mcb.pauseReq = 1;
        for (int i = 0; i < 100 && mpb.state != TGEN_PAUSE; i++) step();
        ASSERT_EQ(TGEN_PAUSE, mpb.state) << what;
        for (int i = 0; i < 20; i++) step();
    }
    ASSERT_FALSE(kind.switched()) << what << ": switched before the motion ended";

    jmcStop();
    for (int i = 0; i < 20 && !nothingLeft(); i++) step();
    ASSERT_TRUE(nothingLeft()) << what;
    for (int i = 0; i < 5; i++) step();
    EXPECT_FALSE(kind.switched()) << what << ": switched where the arm was stopped";
    EXPECT_EQ(0, mpb.*kind.pending) << what << ": still waiting for an end";

    // A later motion's end is not the cut one's.
    mcb.pauseReq = 0;
    jmcStart();
    queue(jointRequest(joints(0, -30, 60, 0, 45, 0)));
    runToIdle();
    EXPECT_FALSE(kind.switched()) << what << ": switched at the end of the next motion";
    EXPECT_EQ(0, mpb.*kind.pending) << what;
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, SmoothOutputStopTest,
    ::testing::Combine(::testing::Range(0, (int)(sizeof kKinds / sizeof kKinds[0])),
                       ::testing::Values(StopWhile::Running, StopWhile::Paused)),
    [](const ::testing::TestParamInfo<std::tuple<int, StopWhile>> &info) {
        std::string n;
        for (const char *p = kKinds[std::get<0>(info.param)].name; *p; p++)
            if (isalnum((unsigned char)*p)) n += *p;
        return n + (std::get<1>(info.param) == StopWhile::Paused ? "StoppedWhilePaused" : "StoppedWhileRunning");
    });

}  // namespace
