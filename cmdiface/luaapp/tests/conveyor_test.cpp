// The conveyor tracking built-ins against the motion planner's conveyor:
// refusals, the saved settings, the communication-detect wait in 30 ms steps
// and its trigger from another state, and the line handed on as a byte.

#include <string>
#include <thread>

#include "cell_fixture.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/planning/jmcconveyor.h"

namespace {

class LuaConveyorTest : public LuaCellTest {
protected:
    void SetUp() override
    {
        LuaCellTest::SetUp();
        std::string text = root.readFile(userConfig) + "[CONVEYOR_TRACKING]\n";
        for (const char *key : {"ENCODER_CHANNEL", "ENCODER_RESOLUTION", "ENCODER_LEAD", "ENCODER_WPAXIS",
                                "ENCODER_VISION", "ENCODER_SPEEDRATIO", "FOLLOW_TYPE", "FOLLOW_STARTDIS",
                                "FOLLOW_ENDDIS"})
            text += std::string(key) + " = 7.000000\n";
        root.writeFile(userConfig, text);
    }
};

TEST_F(LuaConveyorTest, SettingsAndRefusals)
{
    ASSERT_EQ(0, code("ConveyorSetParam(1, 1000, 10, 2, 1, 50)"));
    EXPECT_EQ("0.000000", savedValue("FOLLOW_TYPE"));
    EXPECT_EQ("0.000000", savedValue("FOLLOW_STARTDIS"));
    EXPECT_EQ("1000.000000", savedValue("FOLLOW_ENDDIS"));
    EXPECT_EQ("50.000000", savedValue("ENCODER_SPEEDRATIO"));

    struct Case {
        const char *chunk;
        int code;  // -1: the runtime's argument error
    };
    const Case cases[] = {
        {"ConveyorSetParam(1, 1000, 10, 2, 1, 0.5)", 4},
        {"ConveyorSetParam(1, 1000, 10, 2, 1, 50, 1, 0, 3001)", 4},
        {"ConveyorSetParam(1, 1000, 10, 2, 1, 50, 1, 500, 400)", 4},
        {"ConveyorSetParam(1, 1000, 10, 2, 1, 50, 1)", 3},
        {"ConveyorSetParam(1, 1000, 10, 2, 1)", -1},
        {"ConveyorIODetect(100)", 138},      // no input has the object-detect function
        {"ConveyorGetTrackData(2)", 170},    // work piece 0
        {"ConveyorTrackStart(2)", 170},
        {"ConveyorStartEnd(2)", 4},
        {"ConveyorTrackEnd(1)", 3},
    };
    for (const Case &c : cases) EXPECT_EQ(c.code, code(c.chunk)) << c.chunk;
    EXPECT_EQ("50.000000", savedValue("ENCODER_SPEEDRATIO")) << "refused settings save nothing";

    // The compensation is checked by the planner, after the idle wait
    // (the refusals above left their error word).
    TearDown();
    SetUp();
    mpb.state = TGEN_SERVICE;
    onCycle() = [](long n) {
        if (n == 40) mpb.state = TGEN_IDLE;
    };
    EXPECT_EQ(4, code("ConveyorCatchPointComp(0, 0, 101)"));
    EXPECT_GE(cycles(), 40);

    // Line 300 reaches the controller as 300 mod 256.
    ASSERT_EQ(0, code(std::string(299, '\n') + "ConveyorStartEnd(1)"));
    EXPECT_EQ(44, mpb.currentLine);
}

TEST_F(LuaConveyorTest, CommunicationDetectWait)
{
    // No trigger: 76 after the fourth 30 ms step.
    EXPECT_EQ(76, code("ConveyorComDetect(100)"));
    EXPECT_EQ(120, cycles());

    // A program stop ends the wait with 14: the trigger never came.
    cycles() = 0;
    onCycle() = [](long n) {
        if (n == 45) jciSetLuaStopFlag(1);
    };
    EXPECT_EQ(14, code("r = ConveyorComDetect(1000)"));
    EXPECT_EQ(60, cycles());
    onCycle() = nullptr;
    jciSetLuaStopFlag(0);

    // The trigger from a second state on another thread.
    cycles() = 0;
    onCycle() = [](long n) {
        if (n != 90) return;
        std::thread other([] {
            lua_State *L2 = InitLuaEnv(nullptr);
            luaL_loadstring(L2, "t = ConveyorComDetectTrigger()");
            lua_pcall(L2, 0, 0, 0);
            LuaClose(L2);
        });
        other.join();
    };
    EXPECT_EQ(0, code("r = ConveyorComDetect(1000)"));
    EXPECT_EQ(90, cycles());
    EXPECT_EQ(1.0, global("r"));
}

TEST_F(LuaConveyorTest, AStopWhileWaitingForAnObjectFailsTheWait)
{
    CONVEYOR_PARA &belt = mcb.conveyorPara;
    const CONVEYOR_PARA saved = belt;
    belt.resolution = 10000;
    belt.encoderLead = 100;
    belt.pointAEncoder = 100000;  // the window lies far down the belt
    belt.pointBEncoder = 200000;
    jmcCtqAddToTail(CONVEYOR_REQUEST{(int32_t)belt.encoderPos, 0});
    // The stop comes once the wait holds the object, so it is a stop of this
    // wait; the wait took no object, and the line must not go on as if it had.
    std::thread stopper([] {
        for (int i = 0; i < 10000 && !jmcCtqIsEmpty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        jmcStop();
    });
    EXPECT_EQ(14, code("ConveyorGetTrackData(0)"));
    stopper.join();
    mcb.stopReq = 0;
    belt = saved;
}

}  // namespace
