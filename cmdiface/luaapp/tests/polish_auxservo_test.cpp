// The polishing-head and RS-485 auxiliary servo built-ins against their
// drivers' records.

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cell_fixture.h"
#include "peridrv/jdev485axisdriver.h"
#include "peridrv/jdev485axisdriver_testhooks.h"
#include "peridrv/jdevpolishdriver.h"
#include "peridrv/jdevpolishdriver_testhooks.h"

namespace {

// Both drivers are reset before and after each test, so that control words, servo parameters and
// resume states do not carry over into another test.
class LuaPolishServoTest : public LuaCellTest {
protected:
    void SetUp() override
    {
        LuaCellTest::SetUp();
        PolishDriverResetForTest();
        jdevAuxServoModuleReset();
    }
    void TearDown() override
    {
        PolishDriverResetForTest();
        jdevAuxServoModuleReset();
        LuaCellTest::TearDown();
    }
    // Copies the head's twenty control words and gives word k, which must lie in 0 to 19.
    static uint16_t ctrlWord(int k)
    {
        uint16_t w[20] = {0};
        jdevGetPolishCtrlState(w);
        return w[k];
    }
};

TEST_F(LuaPolishServoTest, PolishingHeadValues)
{
    struct Case {
        const char *chunk;
        int code;
        int word;        // control word that takes the value, -1 none
        uint16_t value;
    };
    // Velocities are cut to 16 bits before the range check: 70000 becomes 70000 - 65536 = 4464 and
    // is accepted, while 40000, which is -25536 as a signed 16-bit number, gets the same code as
    // -1. Positions are stored times 100, so 12 becomes 1200. A missing argument gives 3, not 4.
    const Case cases[] = {
        {"r = PolishingDeviceEnable(2)", 4, -1, 0},
        {"r = PolishingSetTargetVelocity(-1)", 4, -1, 0},
        {"r = PolishingSetTargetVelocity(40000)", 4, -1, 0},
        {"r = PolishingSetTargetVelocity(70000)", 0, 2, 4464},
        {"r = PolishingSetTargetVelocity(5501)", 14, -1, 0},  // above the head's maximum
        {"r = PolishingSetTargetTouchTime(1500)", 0, 7, 1500},
        {"r = PolishingSetOperationMode(5)", 4, -1, 0},
        {"r = PolishingSetOperationMode(-1)", 4, -1, 0},
        {"r = PolishingSetOperationMode(4)", 0, 5, 4},
        {"r = PolishingSetTargetPosition(12)", 0, 4, 1200},
        {"r = PolishingSetTargetPosition(-5)", 4, -1, 0},
        {"r = PolishingSetTargetVelocity()", 3, -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chunk);
        EXPECT_EQ(c.code, code(c.chunk));
        // Refused rows carry word -1, which must not reach ctrlWord as an index.
        if (c.code == 0) {
            EXPECT_EQ(0.0, global("r")) << "setters push the driver's result";
            EXPECT_EQ(c.value, ctrlWord(c.word));
        }
    }

    // The braces gather every returned value into the table r, from which results() takes them.
    ASSERT_EQ("", run("r = {PolishingGetCtrlState()}"));
    const std::vector<double> state = results();
    ASSERT_EQ(20u, state.size());
    // The word still holds the accepted 70000 row, so neither the later 5501 nor the call without
    // an argument changed it.
    EXPECT_EQ(4464.0, state[2]);
    for (int k = 9; k < 20; k++) EXPECT_EQ(0.0, state[k]) << k;

    // The head reports a fault (state word 8): enabling is refused.
    std::string words = "{";
    // Builds a Lua table of thirty numbers, all 0 except the eighth, with a comma after each but
    // the last, which gets the closing brace.
    for (int k = 1; k <= 30; k++) words += (k == 8 ? "1" : "0") + std::string(k < 30 ? "," : "}");
    ASSERT_EQ(0, code("PolishingSetRealtimeState(" + words + ")"));
    EXPECT_EQ(150, code("PolishingDeviceEnable(1)"));
    EXPECT_EQ(-1, code("PolishingSetRealtimeState({1, 2})")) << "thirty numbers";

    ASSERT_EQ("", run("r = PolishingSetComParam(1, 'x', 9)"));
    EXPECT_EQ(9.0, global("r")) << "the caller's last argument comes back";
    // The assignment replaces the 9 left in r, so nil afterwards shows that this call gives no
    // value back.
    ASSERT_EQ("", run("r = PolishingLoadComDriver()"));
    lua_getglobal(L, "r");
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
}

TEST_F(LuaPolishServoTest, AuxiliaryServoRequests)
{
    // Servo 2 is the only one configured here. The rows for servo 3 below depend on it staying
    // without parameters.
    ASSERT_EQ(0, code("AuxServoSetParam(2, 1, 7, 3, 131072, 10.5)"));
    ASSERT_EQ(0, code("AuxServoSetAcc(300, 400)"));

    // Resume state of a position move without an acceleration.
    ASSERT_EQ(0, code(std::string(299, '\n') + "AuxServoSetTargetPos(2, 100, 50)"));
    EXPECT_EQ(300, mpb.currentLine);
    float pos = 0, vel = 0, acc = 0;
    ASSERT_EQ(0, jdevAuxGetResumeState(2, &pos, &vel, &acc));
    EXPECT_EQ(100.0f, pos);
    EXPECT_EQ(50.0f, vel);
    // Without a fourth argument the acceleration is taken as 100.
    EXPECT_EQ(100.0f, acc);
    ASSERT_EQ(0, code("AuxServoSetTargetSpeed(2, 20, 40)"));
    ASSERT_EQ(0, jdevAuxGetResumeState(2, &pos, &vel, &acc));
    // A speed move has no target, so the 100 left by the position move is replaced by 0.
    EXPECT_EQ(0.0f, pos);
    EXPECT_EQ(40.0f, acc);

    struct Case {
        const char *chunk;
        int code;
    };
    // An acceleration of 0 or above 100 is a value error, 4, whereas one argument too many is a
    // count error, 3.
    const Case cases[] = {
        {"AuxServoSetTargetPos(2, 100, 50, 0)", 4},
        {"AuxServoSetTargetPos(2, 100, 50, 100.5)", 4},
        {"AuxServoSetTargetPos(2, 100, 50, 100, 1)", 3},
        {"AuxServoHoming(2, 1, 10, 5, 0)", 4},
        {"AuxServoHoming(2, 1, 10, 5, 50, 1)", 3},
        {"AuxServoEnable(3, 1)", 124},  // maker code 0
        {"AuxServoSetTargetTorque(3, 10)", 124},
        {"AuxServoGetParamWithId(0)", 124},
    };
    for (const Case &c : cases) EXPECT_EQ(c.code, code(c.chunk)) << c.chunk;
    // An id outside 1 to 15 is refused by every function of the family.
    for (const char *call : {"AuxServoSetParam(16, 1, 0, 0, 1, 1)", "AuxServoGetParamWithId(16)",
                             "AuxServoEnable(16, 1)", "AuxServoSetControlMode(16, 0)",
                             "AuxServoSetTargetPos(16, 1, 1)", "AuxServoSetTargetSpeed(16, 1)",
                             "AuxServoSetTargetTorque(16, 1)", "AuxServoHoming(16, 0, 1, 1)",
                             "AuxServoClearError(16)", "AuxServoSetStatusID(16)", "AuxServoGetStatus(16)"})
        EXPECT_EQ(124, code(call)) << call;
    // A motion acceleration of 0 is a parameter error of the move, not an
    // unknown servo.
    ASSERT_EQ(0, code("AuxServoSetAcc(0, 400)"));
    for (const char *call : {"AuxServoSetTargetPos(2, 100, 50)", "AuxServoSetTargetSpeed(2, 20)",
                             "AuxServoHoming(2, 1, 10, 5)"})
        EXPECT_EQ(4, code(call)) << call;
    // The 0 was stored without an error, so it has to be replaced here: the last checks of this
    // test expect 300 and 400.
    ASSERT_EQ(0, code("AuxServoSetAcc(300, 400)"));

    ASSERT_EQ("", run("r = {AuxServoGetParamWithId(2)}"));
    EXPECT_EQ((std::vector<double>{1, 7, 3, 131072, 10.5}), results());
    ASSERT_EQ("", run("r = AuxServoGetParam()"));
    EXPECT_EQ(1.0, global("r"));
    const std::string all = text();
    // Each servo contributes six fields, its id and five parameters. Fifteen servos make 90 fields
    // and so 89 commas.
    EXPECT_EQ(89, std::count(all.begin(), all.end(), ',')) << all;
    EXPECT_NE(std::string::npos, all.find(",2,1,7,3,131072,10.500000,")) << all;

    ASSERT_EQ("", run("r = {AuxServoGetAcc()}"));
    EXPECT_EQ((std::vector<double>{300, 400}), results());
    EXPECT_EQ("300.000000,400.000000", text());
}

}  // namespace
