// The Modbus tunnel through the cabinet board: request words and payload of
// each function, the answer decoder, and the stepped simulated arm reading
// and writing a simulated slave through it.

#include <string.h>

#include <vector>

#include "bus_fixture.h"
#include "ecathal/jhalgripper.h"
#include "ecathal/jhalgripper_testhooks.h"
#include "ecathal/jhalmodbus.h"
#include "ecrtsimmodbus.h"
#include "ecrtsimtool.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/iofault/jmcgripper.h"
#include "motionctl/kinematics/jmcexaxisblock.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

// Checks the tunnel in two stages. The first fixture works on the board's process image alone: a
// request is packed into two 32-bit words plus control words and target positions, and an answer
// is decoded from the back word, status words and actual positions. The second fixture steps the
// simulated bus and the controller's timeouts together, so requests travel to a simulated tool or
// slave and back. Both share global request state, including a counter that is part of each
// request word, so each SetUp resets it.
class ModbusTunnelTest : public BusTest {
protected:
    void SetUp() override
    {
        BusTest::SetUp();
        kxHalGripperStateReset();
    }
    static EcatMasterViewIOSlave &io() { return ecat_sysio_temp; }
};

TEST_F(ModbusTunnelTest, ReadRequestAndCoilAnswer)
{
    // Arguments are function, count, address and slave. In 0x31010010 the top digit is slave 3,
    // the next is the request counter at 1, then come function 01 and address 0x0010. The count 10
    // sits in the upper half of the low word.
    kxHalSetModbusRead(1, 10, 0x0010, 3);
    EXPECT_EQ(0x31010010u, io().ctrlcardrecvinfoh);
    EXPECT_EQ(0x000A0000u, io().ctrlcardrecvinfol);
    io().ctrlcardbackinfoh = 0x31010000u;
    // Coils are unpacked from the lowest bit up: 0x0305 has bits 0, 2, 8 and 9 set, so these four
    // of the ten entries become 1.
    io().statusword[0] = 0x0305;
    uint16_t data[12];
    uint8_t err = 9;
    kxHalGetModbusData(data, &err);
    EXPECT_EQ(0, err);
    EXPECT_EQ((std::vector<uint16_t>{1, 0, 1, 0, 0, 0, 0, 0, 1, 1}), std::vector<uint16_t>(data, data + 10));
}

TEST_F(ModbusTunnelTest, RegisterAnswersExceptionsAndTheCarrierBound)
{
    kxHalSetModbusRead(3, 6, 0x0100, 1);
    io().ctrlcardbackinfoh = 0x03u << 16;
    const uint16_t words[4] = {11, 12, 13, 14};
    memcpy(io().statusword, words, sizeof words);
    // Registers five and six share one 32-bit position, low half first: 0x00160015 gives 0x15,
    // then 0x16. The 0xEEEE behind them shows that the decoder stops at the requested count of 6.
    io().positionactual[0] = 0x00160015;
    uint16_t data[200];
    for (uint16_t &d : data) d = 0xEEEE;
    uint8_t err = 9;
    kxHalGetModbusData(data, &err);
    EXPECT_EQ(0, err);
    EXPECT_EQ((std::vector<uint16_t>{11, 12, 13, 14, 0x15, 0x16, 0xEEEE}), std::vector<uint16_t>(data, data + 7));

    // An exception leaves the data; a count beyond the carriers is cut to them.
    io().ctrlcardbackinfoh = 0x83u << 16 | 2u << 8;
    // 0x83 is function 3 with the exception bit 0x80 set, and the code 2 sits in the byte below.
    // The refilled buffer shows that no data is written.
    for (uint16_t &d : data) d = 0xEEEE;
    kxHalGetModbusData(data, &err);
    EXPECT_EQ(2, err);
    EXPECT_EQ(0xEEEE, data[0]);
    // Forces a count that no answer can hold. Registers must stop before index 12, and coils, 16
    // to a word, before index 192.
    cControl.act = 200;
    io().ctrlcardbackinfoh = 0x04u << 16;
    kxHalGetModbusData(data, &err);
    EXPECT_EQ(0xEEEE, data[12]);
    io().ctrlcardbackinfoh = 0x02u << 16;
    kxHalGetModbusData(data, &err);
    EXPECT_EQ(0xEEEE, data[192]);
    // No answer yet: nothing is written.
    io().ctrlcardbackinfoh = 0;
    // A back word of 0 means no answer, so the caller's 7 has to survive.
    err = 7;
    kxHalGetModbusData(data, &err);
    EXPECT_EQ(7, err);
}

TEST_F(ModbusTunnelTest, WriteRequestLayouts)
{
    // Coils 0, 1, 7 and 9 are set, which packs to 0x0283. Ten coils need two bytes, hence count
    // 0x000A and byte count 02 in the low word.
    uint16_t ten[10] = {1, 1, 0, 0, 0, 0, 0, 1, 0, 1};
    uint16_t hundred[100] = {};
    // Coil 64 is the first one past the four control words and lands in bit 0 of the first target
    // position. Coil 99 is 35 further on, so it becomes bit 3 of the second one, 0x08.
    hundred[64] = hundred[99] = 1;
    uint16_t regs[6] = {1, 2, 3, 4, 5, 6};
    uint16_t one = 1, zero = 0, value = 0x1234;
    const struct {
        uint8_t fun, count;
        uint16_t *data;
        uint32_t low;
        std::vector<uint16_t> control;
        std::vector<int32_t> target;
    } cases[] = {
        {5, 1, &one, 0xFF000000u, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {5, 1, &zero, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {6, 1, &value, 0x12340000u, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {15, 10, ten, 0x000A0200u, {0x0283, 0, 0, 0}, {0, 0, 0, 0}},
        // Coils above 64 go on in the target positions, low byte first.
        {15, 100, hundred, 0x00640D00u, {0, 0, 0, 0}, {0x01, 0x08, 0, 0}},
        {16, 6, regs, 0x00060C00u, {1, 2, 3, 4}, {0x00060005, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((int)c.fun);
        // Stale ones in the control words show that each request also clears the words it does not
        // use.
        memset(io().controlword, 0xFF, sizeof io().controlword);
        kxHalSetModbusWrite(c.fun, c.count, 0x0020, c.data, 2);
        // The mask removes the request counter, which differs from case to case.
        EXPECT_EQ(0x20000020u | (uint32_t)c.fun << 16, io().ctrlcardrecvinfoh & 0xF0FFFFFFu);
        EXPECT_EQ(c.low, io().ctrlcardrecvinfol);
        EXPECT_EQ(c.control, std::vector<uint16_t>(io().controlword, io().controlword + 4));
        EXPECT_EQ(c.target, std::vector<int32_t>(io().tragetposition, io().tragetposition + 4));
    }
    // The request counter runs 1 to 15 and wraps to 0.
    EXPECT_EQ(6, cControl.cmdNum);
    cControl.cmdNum = 15;
    kxHalSetModbusRead(3, 1, 0, 1);
    EXPECT_EQ(0x10030000u, io().ctrlcardrecvinfoh);
}

// ---- the stepped simulated arm ----

class SteppedToolTest : public BusTest {
protected:
    // The arm has to be installed and operational before the tool state is cleared. The closing
    // millisecond runs one cycle on the fresh state before the test body.
    void SetUp() override
    {
        BusTest::SetUp();
        InstallDefaultArm();
        BringUpOperational();
        kxHalGripperStateReset();
        memset(&gripperStatus, 0, sizeof gripperStatus);  // the cycle's record outlives a test
        jmcInitMotionStruct();
        Millisecond();
    }

    // Each pass does one bus step and one timeout tick, so the controller's time limits advance
    // with the simulated bus.
    void Millisecond(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            Step();
            jmctimeout();
        }
    }
};

TEST_F(SteppedToolTest, GripperMovesToItsTargetAndReportsDone)
{
    // The start-up names no device until the read-back of the board.
    gStatus.gripMufcter = gControl.gripMufcter = 3;
    ASSERT_EQ(0, jhalinit(6, &how, &jlc));
    EXPECT_EQ(GRIPPER_MAKER_NONE, gStatus.gripMufcter);
    EXPECT_EQ(GRIPPER_MAKER_NONE, gControl.gripMufcter);
    ecrtSimToolAttach();
    ecrtSimToolSetModel(ECRTSIM_TOOL_MODEL_MAKER0);
    ASSERT_EQ(0, kxHalSetGripperConfig(1, 1, 0, 0, 0, 0));
    int id, maker, type, a, b, c;
    ASSERT_EQ(0, kxHalGetGripperSetting(&id, &maker, &type, &a, &b, &c));
    ASSERT_EQ(0, maker);
    kxHalSetGripperAct(1, 1);
    Millisecond(1000);
    EXPECT_EQ(0x01, kxHalGetGripperAct());

    ASSERT_EQ(0, jmcMoveGripper(1, 70, 50, 30, 20000, 0, 0, 0, 0, 12));
    // The status is blank while the new request settles.
    Millisecond(300);
    EXPECT_EQ(0, mcb.gripperControl.idBack);
    uint8_t done = 0;
    // The loop gives up after 20000 passes, the time limit passed to the move, and the check after
    // it then reports a gripper that never became idle.
    for (int i = 0; i < 20000 && jmcCurGripperIdelState(1) != 1; ++i) Millisecond();
    EXPECT_EQ(1, jmcCurGripperIdelState(1));
    EXPECT_EQ(kxCtlGripperOK, (int)mcb.gripperError);
    jmcGetGripperMotionDone(&done);
    EXPECT_EQ(1, done);
    Millisecond(1500);  // the poll goes on and reports the position
    uint8_t position = 0;
    jmcGetGripperPosition(&position);
    EXPECT_EQ(70, position);
    // The controller's reported position is compared with the simulated tool's own, so both ends
    // agree on 70.
    EXPECT_EQ(70, ecrtSimToolPosition());
}

TEST_F(SteppedToolTest, SilentGripperTimesOut)
{
    ecrtSimToolAttach();
    ecrtSimToolInject(0, ECRTSIM_TOOL_SILENT, -1);
    // No configuration or read-back happens in this test, so maker and type are set by hand.
    gStatus.gripMufcter = 0;
    gStatus.gripType = 0;
    ASSERT_EQ(0, jmcMoveGripper(1, 70, 50, 30, 500, 0, 0, 0, 0, 12));
    // The move has a limit of 500: after 400 passes there must be no error yet, after 3400 there
    // must be one.
    Millisecond(400);
    EXPECT_EQ(kxCtlGripperOK, (int)mcb.gripperError);
    Millisecond(3000);
    EXPECT_EQ(kxCtlGripperOverTimeError, (int)mcb.gripperError);
}

TEST_F(SteppedToolTest, ModbusRegistersOfASimulatedSlave)
{
    ecrtSimModbusAttach();
    ecrtSimModbusAddSlave(3);
    for (int r = 0; r < 8; ++r) ecrtSimModbusSetRegister(3, 40 + r, (uint16_t)(0x100 + r));
    // Eight registers exceed the four status words, so the answer also uses the actual positions.
    ASSERT_EQ(0, jmcModbusRegRead(3, 40, 8, 3, 5));
    uint16_t data[12] = {};
    uint8_t err = 9;
    Millisecond(1);
    jmcGetModbusReg(&err, data, 5);
    // A single cycle is too short for the round trip, and the 9 shows that the getter leaves the
    // error alone meanwhile.
    EXPECT_EQ(9, err);  // not answered yet
    Millisecond(10);
    jmcGetModbusReg(&err, data, 5);
    EXPECT_EQ(0, err);
    for (int r = 0; r < 8; ++r) EXPECT_EQ(0x100 + r, data[r]);

    uint16_t values[6] = {7, 8, 9, 10, 11, 12};
    ASSERT_EQ(0, jmcModbusRegWrite(16, 100, 6, values, 3, 5));
    Millisecond(10);
    for (int r = 0; r < 6; ++r) EXPECT_EQ(values[r], ecrtSimModbusRegister(3, 100 + r));
    uint16_t coils[100] = {};
    // Coil 3 travels in the control words, 70 and 99 in the target positions. Comparing all 100
    // also catches a neighbour set by mistake.
    coils[3] = coils[70] = coils[99] = 1;
    ASSERT_EQ(0, jmcModbusRegWrite(15, 0, 100, coils, 3, 5));
    Millisecond(10);
    for (int k = 0; k < 100; ++k) EXPECT_EQ(coils[k], ecrtSimModbusCoil(3, k)) << k;

    // An address beyond the slave's table gives exception 2.
    ASSERT_EQ(0, jmcModbusRegRead(3, 250, 10, 3, 5));
    Millisecond(10);
    jmcGetModbusReg(&err, data, 5);
    // The previous answer left 0 here, so the 2 belongs to this request.
    EXPECT_EQ(2, err);
}

}  // namespace
