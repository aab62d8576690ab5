// The digital IO commands through the dispatcher with the fake bridge, the
// analog ones and the wait called as the library functions they are.

#include <string.h>

#include "plcsrv/framework/gftm.h"
#include "plcsrv/server/io_handlers.h"
#include "plcsrv/server/task_manager.h"
#include "server_fixture.h"

namespace {

// The byte 0x5A twice, which is what a response length reads when the fill of 0x5A handed to run()
// was left alone. Comparing against it tells "no length written" from "length 0 written".
const UInt UNTOUCHED = 0x5A5A;

// Parallel arrays: element n of all three describes slot n of one command. The reads use the
// indices alone.
struct Slots {
    USInt index[5];
    Byte enable[5];
    Byte values[5];
};

// Fills the record in host order and leaves the conversion to telegram order to wirePayload. Types
// 6100 and 6101 share the input record, as they differ here in nothing but Header.Type, and
// s.enable and s.values are dropped for them.
std::vector<Byte> digitalPayload(UInt type, const Slots &s)
{
    if (type == 6104) {
        auto cmd = zeroRecord<LRob_typeServerCmdWriteDigitalOutputs>();
        cmd.Header.Type = type;
        memcpy(cmd.Index, s.index, 5);
        memcpy(cmd.EnableOutput, s.enable, 5);
        memcpy(cmd.Values, s.values, 5);
        return wirePayload(cmd);
    }
    auto cmd = zeroRecord<LRob_typeServerCmdReadDigitalInputs>();
    cmd.Header.Type = type;
    memcpy(cmd.Index, s.index, 5);
    return wirePayload(cmd);
}

// Any type other than 6100 and 6101 lands on the write slot, so a new command type needs its own
// case here.
int slotOf(UInt type)
{
    return type == 6100 ? SLOT_READ_DIGITAL_INPUT : type == 6101 ? SLOT_READ_DIGITAL_OUTPUT : SLOT_WRITE_DIGITAL_OUTPUT;
}

class IoTest : public ServerTest {
protected:
    // The 9 is the command id that the tests find again in byte 255 of the bridge input. The fill
    // 0x5A has to match UNTOUCHED.
    Outcome runDigital(UInt type, const Slots &s, Flags f) { return run(type, digitalPayload(type, s), f, 9, 0x5A); }
    LRob_typeSystemState &ss() { return sheet->statSystemState; }
};

}  // namespace

TEST_F(IoTest, ChecksRequestsAndOutcomeFlags)
{
    // error also decides the expected error and done flags. executes stands for two things at
    // once: one bridge call and a written response length.
    struct Case {
        const char *what;
        UInt type;
        Slots slots;
        Flags flags;
        Word error;
        Word info;
        bool executes;
    };
    // Filled by position, so reordering the members of Flags would turn this into a different
    // request without a compiler error.
    const Flags abort{false, true, false, true, false, false};
    // Indices {3, 3, 25} break two rules and expect 0x8D47, not the duplicate's 0x8D48, which pins
    // the order of the checks. For writes a pair counts as a duplicate when both slots are
    // enabled: {3, 3} with {1, 0} runs. The aborted read has all indices zero and still expects no
    // error, so an abort is not held up by the index checks. A disabled slot with an index gives
    // info 0x6D52, an enabled slot with index 0 gives 0x6D51.
    const Case cases[] = {
        {"all indices zero", 6100, {{0, 0, 0, 0, 0}, {}, {}}, first(), 0x8D50, 0, false},
        {"duplicate", 6101, {{3, 3, 0, 0, 0}, {}, {}}, first(), 0x8D48, 0, false},
        {"out of bounds checked after the duplicate", 6100, {{3, 3, 25, 0, 0}, {}, {}}, first(), 0x8D47, 0, false},
        {"abort of a read", 6100, {{0, 0, 0, 0, 0}, {}, {}}, abort, 0, 0, false},
        {"abort of a write", 6104, {{3, 0, 0, 0, 0}, {1}, {1}}, abort, 0, 0, false},
        {"validation", 6101, {{4, 0, 0, 0, 0}, {}, {}}, validation(), 0, 0, false},
        {"write duplicate, both enabled", 6104, {{3, 3, 0, 0, 0}, {1, 1}, {1, 1}}, first(), 0x8D48, 0, false},
        {"write duplicate, one disabled", 6104, {{3, 3, 0, 0, 0}, {1, 0}, {1, 1}}, first(), 0, 0x6D52, true},
        {"write without any enabled slot", 6104, {{3, 4, 0, 0, 0}, {0, 0}, {1, 1}}, first(), 0x8D50, 0x6D52, false},
        {"write validation keeps the info", 6104, {{0, 2, 0, 0, 0}, {1, 1}, {}}, validation(), 0, 0x6D51, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The calls are compared as exact counts. Without the reset, the one call of the row with
        // a disabled duplicate would be counted again in the write rows after it, which expect
        // none.
        FakeBridgeReset();
        const Outcome o = runDigital(c.type, c.slots, c.flags);
        EXPECT_EQ(o.error, c.error != 0);
        EXPECT_EQ(o.errorCode, c.error);
        EXPECT_EQ(o.aborted, c.flags.abort);
        // A validation that finds nothing wrong ends as done too, although the bridge was not
        // called and no response length was written.
        EXPECT_EQ(o.done, c.error == 0 && !c.flags.abort);
        EXPECT_FALSE(o.active);
        EXPECT_FALSE(o.interrupted);
        // The info column of the read rows is not compared, so their 0 there says nothing about
        // the reads.
        if (c.type == 6104) {
            EXPECT_EQ(o.infoCode, c.info);
        }
        // The 8 is the length of a write response. A read row that executes would need 13 here.
        EXPECT_EQ(o.rspLength, c.executes ? 8u : UNTOUCHED);
        EXPECT_EQ(fakeBridgeSlots[slotOf(c.type)].calls, c.executes ? 1 : 0);
    }
}

TEST_F(IoTest, ReadsRefreshTheImageFromTheBridgeAndAnswerFromIt)
{
    // result is what the fake bridge returns. With open false the bridge must not be called at
    // all, and the answer then comes from the image as it stood.
    struct Case {
        UInt type;
        bool open;
        int result;
    };
    const Case cases[] = {{6100, true, 0}, {6101, true, 0}, {6100, true, 5}, {6101, false, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " open " << c.open << " result " << c.result);
        FakeBridgeReset();
        pvl_set_open_callback_funs(c.open);
        Byte *image = c.type == 6100 ? ss().io.digitalInputs : ss().io.digitalOutputs;
        memset(image, 0, 21);
        // These two marks differ from the bridge's reply, so the response shows which of the two
        // sources it was taken from.
        image[2] = 0x11;
        image[20] = 0x22;
        auto reply = zeroRecord<LRob_typeServerRspReadDigitalInputs>();
        reply.Values[0] = 0x33;  // for Index[0] = 2
        reply.Values[1] = 0x44;  // for the slot with Index 0, not taken
        // Copied as it lies in memory, in host order, since the bridge side exchanges records
        // without the telegram conversion.
        memcpy(fakeBridgeSlots[slotOf(c.type)].output, &reply, sizeof reply);
        fakeBridgeSlots[slotOf(c.type)].result = c.result;
        const Outcome o = runDigital(c.type, {{2, 0, 20, 0, 0}, {}, {}}, first());
        const bool refreshed = c.open && c.result == 0;
        // The bridge's result comes out unchanged as the error code, and the 13-byte response is
        // still delivered with it, filled from the old image.
        EXPECT_EQ(o.errorCode, c.result);
        EXPECT_EQ(o.error, c.result != 0);
        EXPECT_EQ(o.rspLength, 13u);
        const auto rsp = hostResponse<LRob_typeServerRspReadDigitalInputs>(o.rsp);
        // Indices are {2, 0, 20}. After a refresh slot 0 reads 0x33 and slot 2 reads 0, because
        // the reply's Values[2] replaced the 0x22. Without one they read the old 0x11 and 0x22.
        // Slot 1 has index 0 and reads 0 either way.
        const Byte expected[5] = {static_cast<Byte>(refreshed ? 0x33 : 0x11), 0, static_cast<Byte>(refreshed ? 0 : 0x22),
                                  0, 0};
        EXPECT_EQ(memcmp(rsp.Values, expected, 5), 0);
        // The 0x44 belonged to a slot with index 0 and must not end up in entry 0 of the image.
        EXPECT_EQ(image[0], 0);
        if (c.open) {
            EXPECT_EQ(fakeBridgeSlots[slotOf(c.type)].calls, 1);
            const auto in = slotInput<LRob_typeServerCmdReadDigitalInputs>(slotOf(c.type));
            EXPECT_EQ(in.Header.Type, c.type);  // host order
            EXPECT_EQ(in.Index[2], 20);
            EXPECT_EQ(fakeBridgeSlots[slotOf(c.type)].input[255], 9);
        } else {
            EXPECT_EQ(fakeBridgeSlots[slotOf(c.type)].calls, 0);
        }
    }
}

TEST_F(IoTest, WriteSetsTheImageBeforeTheBridgeAndKeepsItWhenTheBridgeFails)
{
    for (int result : {0, 7}) {
        SCOPED_TRACE(result);
        FakeBridgeReset();
        memset(ss().io.digitalOutputs, 0, 21);
        // Neither 0 nor 1, so that the change to 1 in a disabled slot can be seen.
        ss().io.digitalOutputs[4] = 0x05;
        ss().io.digitalOutputs[6] = 1;
        Byte seenAtCall[21] = {};
        fakeBridgeSlots[SLOT_WRITE_DIGITAL_OUTPUT].result = result;
        // Runs inside the fake bridge call and copies the image at that moment. Comparing the
        // image after the command alone could not tell whether it was set before or after the
        // call.
        fakeBridgeSlots[SLOT_WRITE_DIGITAL_OUTPUT].hook = [&] { memcpy(seenAtCall, ss().io.digitalOutputs, 21); };
        // Slot 0 sets 3, slot 1 keeps 4 (normalised to 1), slot 2 clears 6,
        // slot 3 writes entry 0 through its zero index.
        const Outcome o = runDigital(6104, {{3, 4, 6, 0, 0}, {1, 0, 1, 1, 0}, {1, 0, 0, 9, 0}}, first());
        EXPECT_EQ(o.errorCode, result);
        EXPECT_EQ(o.infoCode, 0x6D51);  // the last info case stands
        EXPECT_EQ(o.rspLength, 8u);
        // Entry 0 is 1 because slot 3 is enabled with index 0 and its value 9 is stored as 1.
        // Entry 3 is set, 4 goes from 5 to 1, and 6 is cleared. The same bytes are expected for
        // bridge result 7, so a failed write is not rolled back.
        const Byte expected[7] = {1, 0, 0, 1, 1, 0, 0};
        EXPECT_EQ(memcmp(ss().io.digitalOutputs, expected, 7), 0);
        EXPECT_EQ(memcmp(seenAtCall, expected, 7), 0);
        const auto in = slotInput<LRob_typeServerCmdWriteDigitalOutputs>(SLOT_WRITE_DIGITAL_OUTPUT);
        EXPECT_EQ(in.Header.Type, 6104u);
        EXPECT_EQ(in.EnableOutput[3], 1);
        // The bridge receives the 9 as sent; the reduction to 0 or 1 applies to the image.
        EXPECT_EQ(in.Values[3], 9);
        EXPECT_EQ(fakeBridgeSlots[SLOT_WRITE_DIGITAL_OUTPUT].input[255], 9);
    }
}

namespace {

// Receives the outputs of a handler called without the dispatcher. Everything but rsp starts at a
// value the tests don't expect from a handler, so an output left unwritten shows.
struct Direct {
    Bool active = 0x5A, done = 0x5A, error = 0x5A, aborted = 0x5A, interrupted = 0x5A;
    UInt errorCode = 0x5A, infoCode = 0x5A, rspLen = UNTOUCHED;
    // Zero rather than a fill, because the rows that are refused or aborted expect to read a Value
    // of 0 from it.
    Byte rsp[220] = {};
};

}  // namespace

TEST_F(IoTest, AnalogIndexBoundsAndImage)
{
    LRob_typeSystemState &s = ss();
    // Index 32 is the highest output accepted and 33 is refused. For the inputs 0 is refused and 1
    // is the lowest accepted.
    s.io.analogOutputs[32] = 12.5f;
    s.io.analogInputs[1] = -3.0f;
    // One pointer type for the whole table, so it compiles as long as the three handlers share the
    // same parameter list.
    typedef decltype(&RL_Server_ReadAnalogInputs) Handler;
    struct Case {
        Handler handler;
        USInt index;
        bool abort;
        Word error;
        Real value;
    };
    const Case cases[] = {
        {RL_Server_ReadAnalogOutputs, 33, false, 0x8D47, 0}, {RL_Server_ReadAnalogOutputs, 32, false, 0, 12.5f},
        {RL_Server_ReadAnalogInputs, 0, false, 0x8D47, 0},   {RL_Server_ReadAnalogInputs, 1, false, 0, -3.0f},
        {RL_Server_ReadAnalogInputs, 0, true, 0, 0},         {RL_Server_WriteAnalogOutputs, 33, false, 0x8D47, 0},
        {RL_Server_WriteAnalogOutputs, 5, true, 0, 0},       {RL_Server_WriteAnalogOutputs, 5, false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.index) << " abort " << c.abort);
        auto cmd = zeroRecord<LRob_typeServerCmdWriteAnalogOutput>();  // the reads' fields are its first ones
        cmd.Index = c.index;
        cmd.Unit = 3;
        cmd.Value = 7.25f;
        std::vector<Byte> payload = wirePayload(cmd);
        // Entry 5 is the target of the write rows. Clearing it makes a row independent of the rows
        // before it.
        s.io.analogOutputs[5] = 0;
        Direct d;
        c.handler(9, payload.data(), 0, c.abort, 1, 0, &d.active, &d.done, &d.error, &d.aborted, d.rsp, &d.rspLen,
                  &d.errorCode, &d.infoCode, &d.interrupted, &s);
        EXPECT_EQ(d.errorCode, c.error);
        EXPECT_EQ(d.aborted, c.abort);
        EXPECT_EQ(d.done, c.error == 0 && !c.abort);
        // The analog handlers leave the info code alone, so the start value must survive.
        EXPECT_EQ(d.infoCode, 0x5Au);
        const bool executed = c.error == 0 && !c.abort;
        if (c.handler == RL_Server_WriteAnalogOutputs) {
            EXPECT_EQ(d.rspLen, executed ? 8u : UNTOUCHED);
            EXPECT_EQ(Real(s.io.analogOutputs[5]), executed ? 7.25f : 0.0f);
        } else {
            EXPECT_EQ(d.rspLen, executed ? 13u : UNTOUCHED);
            const auto rsp = hostResponse<LRob_typeServerRspReadAnalogInput>(d.rsp);
            EXPECT_EQ(rsp.Value, c.value);
            // The command carries unit 3, so a 0 here shows that the unit is not echoed.
            EXPECT_EQ(rsp.Unit, 0);
        }
    }
}

namespace {

// Time in milliseconds, at file scope because RL_WaitTimeClock is a plain function pointer and
// testClock can't carry state of its own.
long long clockMs = 0;
// Splits the milliseconds into seconds and microseconds: 1700000000123 becomes 1700000000 s and
// 123000 us.
int testClock(KELM_timestamp *stamp)
{
    stamp->tm_sec = clockMs / 1000;
    stamp->tm_usec = (clockMs % 1000) * 1000;
    return 0;
}

}  // namespace

class WaitTimeTest : public IoTest {
protected:
    void SetUp() override
    {
        IoTest::SetUp();
        RL_WaitTimeClock = testClock;
        // The odd 123 ms matter: 1999 ms later the stamp is 2 s and minus 1000 us away, so the
        // elapsed time is right only if the microsecond difference is taken with its sign.
        clockMs = 1700000000123LL;
    }
    void TearDown() override
    {
        // The clock pointer outlives the fixture, so without this later tests would run on the
        // standing test clock.
        RL_WaitTimeClock = GFTM_get_timestamp;
        IoTest::TearDown();
    }
    // Starts from a fresh Direct on each call, so what a wait remembers between two calls is
    // carried by memory and the sheet, not by the outputs.
    Direct call(UDInt seconds, bool abort)
    {
        auto cmd = zeroRecord<LRob_typeServerCmdWaitTime>();
        cmd.Header.Type = 7005;
        cmd.Time = seconds;
        std::vector<Byte> payload = wirePayload(cmd);
        Direct d;
        RL_Server_WaitTime(9, payload.data(), 0, 0, abort, 0, 0, 0, &d.active, &d.done, &d.error, &d.aborted,
                           &d.interrupted, &d.errorCode, d.rsp, &d.rspLen, &sheet->statLoggingDB, robot, planner,
                           &ss(), &memory, &sheet->statPersistentData);
        return d;
    }
    // Has to be the same object for all calls of one test, as the running timer is kept in it.
    LRob_typeServerAcrCmdMemory memory = zeroRecord<LRob_typeServerAcrCmdMemory>();
};

TEST_F(WaitTimeTest, ActiveUntilThePresetThenDoneWithTheElapsedTime)
{
    Direct d = call(2, false);
    EXPECT_TRUE(d.active);
    EXPECT_TRUE(memory.cmdSpecificData.bool_1);
    // The command gives seconds and the timer's preset is in milliseconds: 2 becomes 2000.
    EXPECT_EQ(Time(memory.cmdSpecificData.tonrTime.PT), 2000u);
    // One millisecond short of the preset the wait is still active. The next step reaches exactly
    // 2000, which already counts as done.
    clockMs += 1999;
    d = call(2, false);
    EXPECT_TRUE(d.active);
    EXPECT_FALSE(d.done);
    // The elapsed time is filled in while the wait is still running, not just at its end.
    EXPECT_EQ(hostResponse<LRob_typeServerRspWaitTime>(d.rsp).ElapsedTime, 1999u);
    clockMs += 1;
    d = call(2, false);
    EXPECT_FALSE(d.active);
    EXPECT_TRUE(d.done);
    EXPECT_FALSE(d.error);
    EXPECT_EQ(d.rspLen, 8u);
    EXPECT_EQ(hostResponse<LRob_typeServerRspWaitTime>(d.rsp).ElapsedTime, 2000u);
}

TEST_F(WaitTimeTest, AbortDuringTheWait)
{
    call(5, false);
    clockMs += 1000;
    // One second into a wait of five, so the abort and not the timer ends it. No response length
    // is written.
    const Direct d = call(5, true);
    EXPECT_TRUE(d.aborted);
    EXPECT_FALSE(d.active || d.done || d.error);
    EXPECT_EQ(d.rspLen, UNTOUCHED);
}
