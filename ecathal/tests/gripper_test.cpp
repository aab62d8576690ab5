// Gripper protocols of the tool-end board against the simulated serial
// device: the command words, the per-maker sequences, retries and errors,
// the configuration over CoE and the activation mask.

#include <pthread.h>

#include <atomic>
#include <thread>
#include <vector>

#include "bus_fixture.h"
#include "ecathal/jhalgripper.h"
#include "ecathal/jhalgripper_testhooks.h"
#include "ecrtsimtool.h"

namespace {

class GripperTest : public BusTest {
protected:
    void SetUp() override
    {
        BusTest::SetUp();
        BringUpOperational();
        kxHalGripperStateReset();
        ecrtSimToolAttach();
        ecrtSimToolSetDelay(2);
        rec = GRIPPER_STATUS();
    }

    // A fresh protocol and device, with the previous case's command gone from the bus.
    void Restart()
    {
        kxHalGripperStateReset();
        how.gripperCtrl[0] = how.gripperCtrl[1] = 0;
        jecatSetGripperControl(how.gripperCtrl);
        Step(2);
        ecrtSimToolAttach();
        ecrtSimToolSetDelay(2);
    }

    // The board's read-back of the configured device.
    static void Board(int maker, int type)
    {
        gStatus.gripMufcter = gControl.gripMufcter = maker;
        gStatus.gripType = gControl.gripType = type;
    }

    void Millisecond(int n = 1, bool rotary = false)
    {
        for (int i = 0; i < n; ++i) {
            Step();
            if (rotary) kxHalGetRotateGripperStatus(&rec);
            else kxHalGetGripperStatus(&rec);
        }
    }

    // Function codes of the new commands the device saw on a word.
    static std::vector<int> Functions(int word = 0)
    {
        std::vector<uint32_t> seen(ecrtSimToolCommands(word, nullptr, 0));
        ecrtSimToolCommands(word, seen.data(), seen.size());
        std::vector<int> out;
        for (uint32_t c : seen) out.push_back(word == 0 ? (int)((c >> 12) & 0xF) : (int)((c >> 20) & 0xFF));
        return out;
    }

    static std::vector<int> Prefix(const std::vector<int> &v, size_t n)
    {
        return std::vector<int>(v.begin(), v.begin() + (long)std::min(n, v.size()));
    }

    static void Move(int pos, int speed = 50, int force = 30, int cmdNum = 7)
    {
        GRIPPER_CONTROL c = {};
        c.id_gripper = 1;
        c.pos = pos;
        c.speed = speed;
        c.force = force;
        c.cmdNum = cmdNum;
        kxHalSetGripperMove(c);
    }

    static void DefineOpenLua(uint32_t functions)
    {
        kxHalEnableAxleDeviceType(0x02);
        kxHalEnableGripperCommand(1, functions);
    }

    static uint32_t Bit(int index) { return 1u << index; }

    GRIPPER_STATUS rec;
};

TEST_F(GripperTest, ActivationWordPacksDataFunctionCounterAndId)
{
    Board(0, 0);
    kxHalSetGripperAct(1, 1);
    EXPECT_EQ(0x11101u, how.gripperCtrl[0]);
    EXPECT_EQ(0x11101u, ecat_axleio.ecat_gripper_control[0]);
    kxHalSetGripperAct(1, 0);
    EXPECT_EQ(0x11200u, how.gripperCtrl[0]);  // reset: data 0, counter 2
    // A maker the protocol does not know gets nothing on the bus.
    Board(0x20, 0);
    kxHalSetGripperAct(1, 1);
    EXPECT_EQ(0x11200u, ecat_axleio.ecat_gripper_control[0]);
}

// One table of scripted runs: maker, type, the device's answers, the move →
// the functions seen on the bus and the record at the end.
TEST_F(GripperTest, MakerSequencesRunToDone)
{
    struct Answers {
        int function;
        std::vector<int> data;
    };
    const struct {
        const char *name;
        int maker, type, model, target;
        std::vector<Answers> script;
        std::vector<int> functions;  // prefix of what the device sees
        bool whole;                  // the device sees nothing more
        int done, curPos, error;
    } cases[] = {
        {"maker 0 moves and polls", 0, 0, ECRTSIM_TOOL_MODEL_MAKER0, 60, {},
         {4, 3, 2, 1, 5, 6, 7, 8, 9, 5, 6, 7, 8, 9, 5}, false, 1, 60, 0},
        {"maker 1 type 0 near the target", 1, 0, ECRTSIM_TOOL_MODEL_NONE, 100, {{8, {90, 97, 98}}},
         {2, 8, 8, 8}, true, 1, 98, 0},
        {"maker 1 type 0 standing still", 1, 0, ECRTSIM_TOOL_MODEL_NONE, 100, {{8, {50, 50, 50}}},
         {2, 8, 8, 8}, true, 1, 50, 0},
        {"maker 5 alarm", 5, 0, ECRTSIM_TOOL_MODEL_NONE, 40, {{6, {0x18}}},
         {4, 3, 2, 1, 5, 6, 7}, false, 0, 0, 10},
        {"maker 6 window", 6, 0, ECRTSIM_TOOL_MODEL_NONE, 50, {{7, {40, 48}}},
         {3, 2, 6, 7, 8, 9, 11, 12, 6, 7, 8}, false, 1, 48, 0},
        {"maker 7 second equal position", 7, 0, ECRTSIM_TOOL_MODEL_NONE, 60, {{7, {30, 60, 60}}},
         {4, 3, 2, 6, 7, 8, 9, 6, 7, 8, 9, 6, 7}, true, 1, 60, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        ecrtSimToolSetModel(c.model);
        for (const auto &a : c.script) ecrtSimToolScript(0, a.function, a.data.data(), (int)a.data.size());
        rec = GRIPPER_STATUS();
        Board(c.maker, c.type);
        kxHalSetGripperTargetPosDetectionThreshold(3);
        gControl.act = 1;
        Move(c.target);
        Millisecond(3000);
        const std::vector<int> seen = Functions();
        if (c.whole) EXPECT_EQ(c.functions, seen);
        else EXPECT_EQ(c.functions, Prefix(seen, c.functions.size()));
        EXPECT_EQ(c.done, rec.done);
        EXPECT_EQ(c.curPos, rec.curPos);
        EXPECT_EQ(c.error, rec.error);
        if (c.done != 0) { EXPECT_EQ(7, rec.cmdNum); }
    }
}

TEST_F(GripperTest, OpenLuaGripperSendsOnlyDefinedFunctions)
{
    Board(OPENLUAGRIPMUF, 0);
    // Position (3) and polling (7, 9) defined: the move starts with 3, its
    // answer ends the command since 1 is not defined, and 7 starts the poll.
    DefineOpenLua(Bit(2) | Bit(6) | Bit(8));
    Move(40);
    Millisecond(400);
    EXPECT_EQ((std::vector<int>{3, 7, 9}), Prefix(Functions(), 3));

    // None of 3, 4 and 5 defined: nothing is sent and the mutex stays free.
    ecrtSimToolClearCommands();
    const uint32_t before = how.gripperCtrl[0];
    DefineOpenLua(Bit(6));
    Move(60);
    EXPECT_EQ(before, how.gripperCtrl[0]);
    ASSERT_EQ(0, pthread_mutex_trylock(&mutexControl));
    pthread_mutex_unlock(&mutexControl);
    Millisecond(300);
    EXPECT_TRUE(Functions().empty());
}

TEST_F(GripperTest, StatusLooksAgainAfterItsPacingAndIgnoresARepeatedKey)
{
    // Answers written straight into the status word, without the device.
    ecrtSimSetCycleHook(7, nullptr, nullptr);
    for (int maker : {0, OPENLUAGRIPMUF}) {
        SCOPED_TRACE(maker);
        kxHalGripperStateReset();
        Board(maker, 0);
        DefineOpenLua(0xFFF);
        gControl.id_gripper = 1;
        gControl.act = 1;
        auto answer = [&](uint32_t word) {
            ecat_axleio.ecat_gripper_status[0] = word;
            const uint32_t sent = how.gripperCtrl[0];
            int calls = 0;
            while (how.gripperCtrl[0] == sent && calls < 1000) {
                kxHalGetGripperStatus(&rec);
                ++calls;
            }
            return calls;
        };
        EXPECT_EQ(101, answer(0x11100));  // answer 1, counter 1: after the start-up pacing
        EXPECT_EQ(maker == 0 ? 101 : 17, answer(0x18200));  // answer 8, counter 2: the next command
        // The same key with new data is consumed already: nothing more is sent.
        ecat_axleio.ecat_gripper_status[0] = 0x18205;
        const uint32_t sent = how.gripperCtrl[0];
        for (int i = 0; i < 300; ++i) kxHalGetGripperStatus(&rec);
        EXPECT_EQ(sent, how.gripperCtrl[0]);
    }
}

TEST_F(GripperTest, SilentAndRejectedCommands)
{
    Board(0, 0);
    gControl.act = 1;
    // Fifty-one silent answers in a row give error 1; each is answered by the
    // same command with a fresh counter.
    ecrtSimToolInject(0, ECRTSIM_TOOL_TIMEOUT, -1);
    Move(50);
    Millisecond(51 * 110);
    EXPECT_EQ(1, rec.error);
    EXPECT_EQ(1, kxHalGetGripperError());
    const std::vector<int> seen = Functions();
    ASSERT_EQ(51u, seen.size());
    for (int f : seen) EXPECT_EQ(4, f);

    // Another answer after 50 silent ones restarts the count.
    Restart();
    Board(0, 0);
    rec = GRIPPER_STATUS();
    ecrtSimToolInject(0, ECRTSIM_TOOL_TIMEOUT, 50);
    Move(50);
    Millisecond(50 * 110);
    ecrtSimToolInject(0, ECRTSIM_TOOL_TIMEOUT, -1);
    Millisecond(45 * 110);
    EXPECT_EQ(0, rec.error);
    EXPECT_LT(errnum, 51);

    // A rejected command gives error 2.
    ecrtSimToolInject(0, ECRTSIM_TOOL_REJECTED, -1);
    Move(20);
    Millisecond(300);
    EXPECT_EQ(2, rec.error);
}

TEST_F(GripperTest, ErrorClearGoesThroughTheBoard)
{
    gStatus.error = 1;
    ecrtSimSdoTraceClear();
    RecordedWaits().clear();
    EXPECT_EQ(0, kxHalSetGripperErrorZero());
    EXPECT_EQ(1, setGripperErrorZeroFlag);
    std::vector<EcrtSimSdo> trace(ecrtSimSdoTrace(nullptr, 0));
    ecrtSimSdoTrace(trace.data(), trace.size());
    ASSERT_EQ(2u, trace.size());
    EXPECT_EQ(0x2009, trace[0].index);
    EXPECT_EQ(1, trace[0].value);
    EXPECT_EQ(std::vector<unsigned>{15}, RecordedWaits());
    // The next status call clears the error.
    rec.error = 1;
    for (int i = 0; i < 101; ++i) kxHalGetGripperStatus(&rec);
    EXPECT_EQ(0, rec.error);
    EXPECT_EQ(0, gStatus.error);

    // A board that does not confirm: -1 and no flag.
    setGripperErrorZeroFlag = 0;
    gStatus.error = 2;
    ecrtSimPinObject(7, 0x2009, 0, 1, 2);
    EXPECT_EQ(-1, kxHalSetGripperErrorZero());
    EXPECT_EQ(0, setGripperErrorZeroFlag);
    ecrtSimUnpinObject(7, 0x2009, 0);
    ecrtSimFailSdo(7, 0x2009, -1, 1);
    EXPECT_EQ(-1, kxHalSetGripperErrorZero());
    EXPECT_EQ(0, setGripperErrorZeroFlag);
    // No board error to clear: only the flag.
    gStatus.error = 6;
    EXPECT_EQ(0, kxHalSetGripperErrorZero());
    EXPECT_EQ(1, setGripperErrorZeroFlag);
}

TEST_F(GripperTest, ConfigurationAndReadBackOverCoe)
{
    ecrtSimSdoTraceClear();
    RecordedWaits().clear();
    ASSERT_EQ(0, kxHalSetGripperConfig(2, 0x41, 0, 9, 9, 9));  // company 0x41: the axle IO tool
    EXPECT_EQ(0x40, gControl.gripMufcter);
    EXPECT_EQ(1, isAxleToolFlag);
    EXPECT_EQ(0, gripperCtrlConfigFlag);
    EXPECT_EQ((std::vector<unsigned>{100, 100, 100}), RecordedWaits());
    std::vector<EcrtSimSdo> trace(ecrtSimSdoTrace(nullptr, 0));
    ecrtSimSdoTrace(trace.data(), trace.size());
    ASSERT_EQ(4u, trace.size());
    EXPECT_EQ(2, trace[0].subindex);
    EXPECT_EQ(0x40, trace[0].value);
    EXPECT_EQ(1, trace[2].subindex);
    EXPECT_EQ(1, trace[2].value);

    int id = 0, maker = 0, type = 0, a = 1, b = 1, c = 1;
    ASSERT_EQ(0, kxHalGetGripperSetting(&id, &maker, &type, &a, &b, &c));
    EXPECT_EQ(2, id);
    EXPECT_EQ(0x40, maker);
    EXPECT_EQ(0, type);
    EXPECT_EQ(0, a + b + c);
    EXPECT_EQ(0x40, gStatus.gripMufcter);

    ASSERT_EQ(0, kxHalSetAxleSensorConfig(6, 3));
    ASSERT_EQ(0, kxHalGetAxleSensorConfig(&maker, &type));
    EXPECT_EQ(5, maker);
    EXPECT_EQ(3, type);

    // A board that never finishes the store, and a failed transfer.
    ecrtSimPinObject(7, 0x2004, 1, 1, 2);
    EXPECT_EQ(-1, kxHalSetGripperConfig(1, 1, 0, 0, 0, 0));
    EXPECT_EQ(-1, kxHalGetGripperSetting(&id, &maker, &type, &a, &b, &c));
    ecrtSimUnpinObject(7, 0x2004, 1);
    ecrtSimFailSdo(7, 0x2004, 3, 1);
    EXPECT_EQ(-1, kxHalSetAxleSensorConfig(1, 0));
    EXPECT_EQ(0, gControl.gripMufcter);  // step 1 stands
}

TEST_F(GripperTest, ActivationMaskFollowsTheMakerGroup)
{
    const struct {
        int maker, type;
        int statusAct, controlAct, bit;
    } cases[] = {
        {0, 0, 1, 0, 1},   {0, 0, 0, 1, 0},  {1, 2, 1, 0, 1},  {7, 0, 1, 0, 1},            // status
        {1, 0, 0, 1, 1},   {2, 0, 1, 0, 0},  {4, 0, 0, 1, 1},  {6, 0, 1, 0, 0},            // command
        {1, 1, 1, 1, 1},   {3, 0, 1, 0, 0},  {5, 1, 0, 1, 0},  {OPENLUAGRIPMUF, 0, 1, 1, 1},  // both
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.maker);
        Board(c.maker, c.type);
        gStatus.id_gripper = 3;
        gPreStatus.act = 0x01;
        gStatus.act = c.statusAct;
        gControl.act = c.controlAct;
        EXPECT_EQ(0x01 | (c.bit << 2), kxHalGetGripperAct());
    }
    // Makers outside the groups leave the bit.
    Board(0x20, 0);
    gPreStatus.act = 0x04;
    EXPECT_EQ(0x04, kxHalGetGripperAct());
}

TEST_F(GripperTest, SensorWritesAndGripperMovesKeepTheirWordPairs)
{
    Board(0, 0);
    kxHalSetAxleSensorData(1, 0x12, 0x34, 2, 0xABCD, 0x0102);
    EXPECT_EQ(0x34u + 0xB000u + 0x10000u + 0x200000u + 0x12000000u, ecat_axleio.ecat_gripper_control[0]);
    EXPECT_EQ(0xABCD0102u, ecat_axleio.ecat_gripper_control[1]);

    // Two sensor writers and a gripper mover: every pair of words seen holds a
    // sensor word 0 only with the word 1 of the same call.
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    auto writer = [&](uint8_t tag) {
        for (int i = 0; i < 20000; ++i)
            kxHalSetAxleSensorData(1, tag, (uint8_t)i, 1, tag, (uint16_t)(i & 0xFF));
    };
    std::thread checker([&] {
        while (!stop) {
            pthread_mutex_lock(&mutexControl);
            const uint32_t w0 = ecat_axleio.ecat_gripper_control[0], w1 = ecat_axleio.ecat_gripper_control[1];
            pthread_mutex_unlock(&mutexControl);
            const bool sensor = ((w0 >> 12) & 0xF) == 10;
            if (sensor && ((w1 >> 16) != (w0 >> 24) || (w1 & 0xFF) != (w0 & 0xFF))) ++bad;
        }
    });
    std::thread a(writer, 1), b(writer, 2);
    std::thread mover([&] {
        for (int i = 0; i < 20000; ++i) Move(i % 100);
    });
    a.join();
    b.join();
    mover.join();
    stop = true;
    checker.join();
    EXPECT_EQ(0, bad.load());
}

// ---- rotary gripper (command word 1) ----

GRIPPER_CONTROL RotaryMove()
{
    GRIPPER_CONTROL c = {};
    c.id_gripper = 1;
    c.pos = 40;
    c.speed = 50;
    c.force = 30;
    c.cmdNum = 4;
    c.rotNum = 0.5f;
    c.rotSpd = -100;
    c.rotTor = 20;
    return c;
}

TEST_F(GripperTest, RotaryClampAndTurnRunsInOrder)
{
    Board(OPENLUAGRIPMUF, 0);
    DefineOpenLua(0xFFFFF);
    gControl.act = 1;
    const int clamp[] = {1}, turns[] = {0xFE98};
    ecrtSimToolScript(1, 0x80, clamp, 1);
    ecrtSimToolScript(1, 0x88, turns, 1);
    kxHalSetRotateGripperMove(RotaryMove());
    Millisecond(1500, true);
    const std::vector<int> order = {0x04, 0x03, 0x02, 0x05, 0x08, 0x07, 0x06, 0x09, 0x80,
                                    0x84, 0x85, 0x86, 0x87, 0x81, 0x88, 0x89, 0x8A, 0x80};
    EXPECT_EQ(order, Prefix(Functions(1), order.size()));
    EXPECT_EQ(1, rec.gripFlag);
    EXPECT_EQ(1, rec.done);
    EXPECT_EQ(4, rec.cmdNum);
    EXPECT_FLOAT_EQ(-1.0f, rec.curRotNum);
    // The rotary speed -100 goes out as 0xFF9C with function and id intact.
    std::vector<uint32_t> words(ecrtSimToolCommands(1, nullptr, 0));
    ecrtSimToolCommands(1, words.data(), words.size());
    ASSERT_GE(words.size(), 6u);
    EXPECT_EQ(0xFF9Cu, words[5] & 0xFFFF);
    EXPECT_EQ(0x07u, (words[5] >> 20) & 0xFF);
    EXPECT_EQ(1u, words[5] >> 28);
    EXPECT_EQ(180u, words[6] & 0xFFFF);  // half a turn in degrees
}

TEST_F(GripperTest, RotaryMoveWithRotaryValuesOnlyStartsWithTheTorque)
{
    Board(OPENLUAGRIPMUF, 0);
    DefineOpenLua(Bit(12) | Bit(13) | Bit(14));
    kxHalSetRotateGripperMove(RotaryMove());
    Millisecond(200, true);
    EXPECT_EQ((std::vector<int>{0x08, 0x07, 0x06}), Prefix(Functions(1), 3));

    // The axle IO tool: word 1 is written as 0 and the status function stays out.
    Restart();
    Board(GRIPPER_MAKER_AXLE_TOOL, 0);
    how.gripperCtrl[1] = 0x12345678;
    kxHalSetRotateGripperMove(RotaryMove());
    EXPECT_EQ(0u, ecat_axleio.ecat_gripper_control[1]);
    rec = GRIPPER_STATUS();
    Millisecond(200, true);
    EXPECT_EQ(0, rec.gripFlag);
}

TEST_F(GripperTest, RotarySilentAnswersAndCounterWrap)
{
    Board(OPENLUAGRIPMUF, 0);
    DefineOpenLua(0xFFFFF);
    ecrtSimToolInject(1, ECRTSIM_TOOL_TIMEOUT, -1);
    kxHalSetRotateGripperMove(RotaryMove());
    // The command and 50 repeats, then the 51st silent answer sets error 1.
    for (int i = 0; i < 10000 && rec.error == 0; ++i) Millisecond(1, true);
    EXPECT_EQ(1, rec.error);
    EXPECT_EQ(51u, Functions(1).size());

    // From counter 15 the activation wraps to 0, so the function bits stay intact.
    gControl.cmdNum = 15;
    kxHalSetRotateGripperAct(1, 1);
    EXPECT_EQ(1, gControl.cmdNum);  // wrapped, then the send's own advance
    EXPECT_EQ(0x01u, (how.gripperCtrl[1] >> 20) & 0xFF);
    EXPECT_EQ(0x10110001u, (uint32_t)how.gripperCtrl[1]);
}

}  // namespace
