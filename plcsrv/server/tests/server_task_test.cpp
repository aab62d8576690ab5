// The dispatcher: every row reaches its handler, a type without one takes the
// not-implemented outcome, and the settings are mirrored after every call.

#include <math.h>

#include "plcsrv/datasheet/datasheet_access.h"
#include "data_fixture.h"
#include "server_fixture.h"

namespace {

// A payload whose header names the type (the stand-ins read it back).
std::vector<Byte> headerOnly(UInt type)
{
    LRob_typeServerCmdHeader header = zeroRecord<LRob_typeServerCmdHeader>();
    header.Type = type;
    return wirePayload(header);
}

class DispatcherTest : public ServerTest {};

TEST_F(DispatcherTest, TypesWithoutARowAreNotImplemented)
{
    for (UInt type : {1101, 2502, 4242}) {
        const Outcome o = run(type, headerOnly(type), first(), 7, 0x5A);
        EXPECT_FALSE(o.active) << type;
        EXPECT_FALSE(o.done) << type;
        EXPECT_TRUE(o.error) << type;
        EXPECT_TRUE(o.aborted) << type;
        EXPECT_EQ(o.errorCode, 0x8F11) << type;
        EXPECT_EQ(o.rspLength, 0u) << type;
        const std::vector<std::string> lines = drainLog();
        const std::string ending = "CMD type not implemented:" + std::to_string(type);
        ASSERT_EQ(countContaining(lines, ending), 1) << type;
        for (const std::string &l : lines)
            if (l.find(ending) != std::string::npos) {
                EXPECT_EQ(l.compare(l.size() - ending.size(), ending.size(), ending), 0) << l;
                EXPECT_EQ(l.rfind("ERROR", 0), 0u) << l;
                EXPECT_NE(l.find("{TASK}"), std::string::npos) << l;
                EXPECT_NE(l.find("RL_Server_Task"), std::string::npos) << l;
            }
    }
}

// Row by row: the built handlers hand their record to their own slot with
// the ACR index in byte 255; the ones still to come answer as not
// implemented from the stand-in of their own name.
struct Row {
    UInt type;
    const char *standIn;  // null for a built handler
    int slot;             // the slot a first execution call uses, or 0
    Word code = 0;        // the code a built handler refuses the payload with
    bool silent = false;  // a built handler that writes no output
};

const Row kRows[] = {
    {9002, nullptr, SLOT_ROBOT_READ_DATA},
    {1000, nullptr, SLOT_ENABLE_ROBOT},
    {1001, nullptr, SLOT_GROUP_RESET},
    {5100, nullptr, SLOT_READ_ACTUAL_POS},
    {9000, nullptr, SLOT_EXCHANGE_CONFIGURE},
    {1004, nullptr, SLOT_SET_SEQUENCE},
    {2000, nullptr, SLOT_CHANGE_SP_OV},
    {9001, nullptr, 0},
    {5105, nullptr, SLOT_READ_RF_DY},
    {5200, nullptr, SLOT_WRITE_FRAME},
    {5205, nullptr, SLOT_WRITE_TOOL},
    {5201, nullptr, SLOT_WRITE_LOAD},
    {5203, nullptr, SLOT_WRITE_RF_DY},
    {5202, nullptr, SLOT_WRITE_DF_DY},
    {5104, nullptr, SLOT_READ_DF_DY},
    {5102, nullptr, SLOT_READ_FRAME},
    {5107, nullptr, SLOT_READ_TOOL},
    {5103, nullptr, SLOT_READ_LOAD},
    {5106, nullptr, SLOT_READ_SW_LI},
    {2100, nullptr, 0},
    {2103, nullptr, SLOT_MOVE_LINEAR_ABS},
    {2102, nullptr, SLOT_MOVE_DIR_ABS},
    {2101, nullptr, SLOT_MOVE_AXES_ABS},
    {2003, nullptr, SLOT_GROUP_STOP},
    {2002, nullptr, SLOT_GROUP_PAUSE},
    {2001, nullptr, 0, 0x8C10},
    {2104, nullptr, 0},
    {6100, nullptr, SLOT_READ_DIGITAL_INPUT},
    {6101, nullptr, SLOT_READ_DIGITAL_OUTPUT},
    {6104, nullptr, SLOT_WRITE_DIGITAL_OUTPUT},
    {6102, nullptr, 0},
    {6103, nullptr, 0},
    {6105, nullptr, 0},
    {6106, nullptr, 0},
    {5101, nullptr, 0},
    {5204, nullptr, SLOT_WRITE_SW_LI},
    {1003, nullptr, SLOT_SET_OP_MODE},
    {7001, nullptr, 0, 0, true},
    {7008, nullptr, 0},
    {5555, nullptr, 0},
    {5556, nullptr, 0},
};

// A payload each built handler accepts and acts on in its first execution
// call: move options in range on tool and frame 0, an enable, mode T1, 50 %.
std::vector<Byte> acceptedPayload(UInt type)
{
    std::vector<Byte> p = headerOnly(type);
    switch (type) {
    case 1000:
        p[4] = 1;  // Enable
        break;
    case 1003:
        p[4] = 5;  // OperationMode
        break;
    case 1004:
        p[4] = 1;  // TargetSequence
        break;
    case 2000:
        p[4] = 0x13;  // Override 5000
        p[5] = 0x88;
        break;
    case 9000:
        p[11] = 10;  // LifeSignTimeOut
        break;
    case 9001:
        p[5] = 1;  // Enable
        break;
    case 2103:
        p[21] = 1;  // OriMode
        break;
    case 5103:
        p[4] = 1;  // LoadNo
        break;
    case 6100:
    case 6101:
    case 6102:
    case 6103:
        p[10] = 1;  // Index[0]
        break;
    case 6104:
        p[10] = 1;  // Index[0]
        p[16] = 1;  // EnableOutput[0]
        break;
    case 5200:
        p[36] = 1;  // FrameNo, referencing frame 0
        break;
    case 5205:
        p[35] = 1;  // LoadNo of the tool
        p[38] = 1;  // ToolNo
        break;
    case 5201:
        p[50] = 1;  // LoadNo
        break;
    case 5204:
        p[10] = 0xC1;  // JointLowerLimit.J1 -10.0
        p[11] = 0x20;
        break;
    case 6105:
        p[24] = 1;  // Index[0]
        break;
    case 6106:
        p[38] = 1;  // Index[0]
        break;
    default:
        break;
    }
    return p;
}

TEST_F(DispatcherTest, EachRowReachesItsOwnHandler)
{
    sheet->statPersistentData.tools[0].isAvailable = 1;
    sheet->statPersistentData.frames[0].isAvailable = 1;
    sheet->statPersistentData.loads[1].isAvailable = 1;
    sheet->statPersistentData.tools[1].isAvailable = 1;
    sheet->statPersistentData.frames[1].isAvailable = 1;
    sheet->statPersistentData.hardwareLimits.J1_Neg = -100;
    sheet->statSystemState.mandatoryCMDs.exchangeConfig = 1;
    sheet->statSystemState.operationMode = 5;
    USInt index = 1;
    for (const Row &row : kRows) {
        SCOPED_TRACE(row.type);
        FakeBridgeReset();
        drainLog();
        // Each row from the sequence state the library starts in.
        sheet->statSystemState.state.rcSequenceState = 0;
        if (row.standIn == nullptr && row.slot != 0) {
            // The validation call reaches the handler as one: no action.
            run(row.type, acceptedPayload(row.type), validation(), index);
            EXPECT_EQ(fakeBridgeSlots[row.slot].calls, 0);
        }
        const Outcome o = run(row.type, acceptedPayload(row.type), first(), index, row.silent ? 0x5A : 0);
        const std::vector<std::string> lines = drainLog();
        const std::string notImplemented = "CMD type not implemented:" + std::to_string(row.type);
        if (row.standIn != nullptr) {
            EXPECT_TRUE(o.error);
            EXPECT_TRUE(o.aborted);
            EXPECT_FALSE(o.active || o.done);
            if (row.type != 5555) {
                EXPECT_EQ(o.errorCode, 0x8F11);
            }
            EXPECT_EQ(o.rspLength, 0u);
            EXPECT_EQ(countContaining(lines, std::string("function: ") + row.standIn + ","), 1);
            EXPECT_EQ(countContaining(lines, notImplemented), 1);
        } else if (row.silent) {
            EXPECT_EQ(countContaining(lines, notImplemented), 0);
            EXPECT_EQ(o.active, 0x5A);
            EXPECT_EQ(o.error, 0x5A);
            EXPECT_EQ(o.rspLength, 0x5A5Au);
        } else {
            EXPECT_EQ(countContaining(lines, notImplemented), 0);
            EXPECT_EQ(o.error, row.code != 0);
            EXPECT_EQ(o.errorCode, row.code);
            EXPECT_GT(o.rspLength, 0u);
            if (row.slot != 0) {
                EXPECT_EQ(fakeBridgeSlots[row.slot].calls, 1);
                EXPECT_EQ(fakeBridgeSlots[row.slot].input[255], index);
            }
        }
        ++index;
        if (index > 50)
            index = 1;
    }
}

TEST_F(DispatcherTest, HandlersTakingTheAbortFlagFirstGetEachFlagRight)
{
    // An abort request alone is an execution call for them, a validation
    // call alone is not.
    const Flags abortOnly{false, true, false, true, true, false};
    for (UInt type : {9001u, 1001u, 1003u}) {
        SCOPED_TRACE(type);
        std::vector<Byte> payload = acceptedPayload(type);
        Outcome o = run(type, payload, validation(), 7, 0x11);
        EXPECT_EQ(o.rspLength, 0x1111u);
        o = run(type, payload, abortOnly, 7, 0x11);
        EXPECT_NE(o.rspLength, 0x1111u);
        EXPECT_FALSE(o.error);
    }
    EXPECT_EQ(fakeBridgeSlots[SLOT_GROUP_RESET].calls, 1);
    EXPECT_EQ(fakeBridgeSlots[SLOT_SET_OP_MODE].calls, 1);
}

TEST_F(DispatcherTest, TheCatalogueDecidesTheRow)
{
    // A catalogue entry moved to another code takes its handler with it.
    RL_getAxesGroupParameter()->CMD.Internal.ReadMessages.Type = 4242;
    LRob_typeServerCmdReadMessages cmd = zeroRecord<LRob_typeServerCmdReadMessages>();
    cmd.Header.Type = 4242;
    const Outcome moved = run(4242, cmd, first());
    EXPECT_FALSE(moved.error);
    EXPECT_EQ(moved.rspLength, 210u);
    const Outcome old = run(9001, cmd, first());
    EXPECT_EQ(old.errorCode, 0x8F11);
}

TEST_F(DispatcherTest, SettingsAreMirroredAfterEveryCall)
{
    struct Case {
        USInt mode;
        Real expected;
    };
    sheet->statPersistentData.monitoringSpeed = 250.0f;
    for (const Case c : {Case{4, 100000.0f}, Case{5, 250.0f}, Case{6, 250.0f}, Case{0, 77.0f}}) {
        robot->monitoringSpeed = 77.0f;
        sheet->statSystemState.operationMode = c.mode;
        run(4242, headerOnly(4242), later());
        EXPECT_EQ(robot->monitoringSpeed, c.expected) << +c.mode;
    }
    // Software limits, dynamics and override, and the planner's flags.
    sheet->statPersistentData.swLimits.data.Data.JointLowerLimit.J3 = -12.5f;
    sheet->statPersistentData.swLimits.dataChanged = 1;
    sheet->statPersistentData.defaultDynamics.data.Data.JerkRate = 33.0f;
    sheet->statPersistentData.referenceDynamics.data.Data.VelocityReference = 1500.0f;
    robot->override = 0.25f;
    planner->add = planner->ackState = planner->abort = planner->clear = planner->interruptRequest = 1;
    run(4242, headerOnly(4242), later());
    EXPECT_EQ(+robot->swLimit.Data.JointLowerLimit.J3, +-12.5f);
    EXPECT_EQ(+robot->defaultDynamics.JerkRate, 33.0f);
    EXPECT_EQ(planner->referenceDynamics.Data.VelocityReference, 1500.0f);
    EXPECT_EQ(planner->actualOverride, 0.25f);
    EXPECT_EQ(+sheet->statSystemState.actualSpeedOverride, 0.25f);
    EXPECT_EQ(+sheet->statSystemState.commandedSpeedOverride, 0.25f);
    EXPECT_FALSE(planner->add || planner->ackState || planner->abort || planner->clear);
    EXPECT_TRUE(planner->interruptRequest);
}

TEST_F(DispatcherTest, OverrideWrittenByTheHandlerIsReplaced)
{
    LRob_typeServerCmdChangeSpeedOverride cmd = zeroRecord<LRob_typeServerCmdChangeSpeedOverride>();
    cmd.Header.Type = 2000;
    cmd.Override = 5000;
    const Outcome o = run(2000, cmd, first());
    EXPECT_TRUE(o.done);
    EXPECT_EQ(slotInput<LRob_typeServerCmdChangeSpeedOverride>(SLOT_CHANGE_SP_OV).Override, 5000);
    // The handler sets 0.5 after the callback; the dispatcher mirrors the
    // simulated robot's override over it.
    EXPECT_EQ(+sheet->statSystemState.commandedSpeedOverride, +robot->override);
}

TEST_F(DispatcherTest, CallbackContract)
{
    // Host-order record, index in byte 255, low 16 bits of the result as the
    // alarm code, and nothing read back from the output buffer.
    LRob_typeServerCmdSetOperationMode cmd = zeroRecord<LRob_typeServerCmdSetOperationMode>();
    cmd.Header.Type = 1003;
    cmd.Header.ParSeq_Priority = 0x21;
    cmd.OperationMode = 5;
    FakeBridgeSlot &slot = fakeBridgeSlots[SLOT_SET_OP_MODE];
    slot.result = 0x12345;
    memset(slot.output, 0xEE, sizeof slot.output);
    const Outcome o = run(1003, cmd, first(), 42);
    const LRob_typeServerCmdSetOperationMode seen = slotInput<LRob_typeServerCmdSetOperationMode>(SLOT_SET_OP_MODE);
    EXPECT_EQ(seen.Header.Type, 1003);
    EXPECT_EQ(seen.OperationMode, 5);
    EXPECT_EQ(slot.input[255], 42);
    for (int i = sizeof cmd; i < 255; ++i)
        EXPECT_EQ(slot.input[i], 0) << i;
    EXPECT_TRUE(o.error);
    EXPECT_EQ(o.errorCode, 0x2345);
    EXPECT_EQ(sheet->statSystemState.operationMode, 4);
    for (int i = 4; i < 220; ++i)
        ASSERT_EQ(o.rsp[i], 0) << i;
}

TEST_F(DispatcherTest, InterfaceSwitchedOffActsAsAccepted)
{
    pvl_set_open_callback_funs(false);
    LRob_typeServerCmdSetOperationMode cmd = zeroRecord<LRob_typeServerCmdSetOperationMode>();
    cmd.Header.Type = 1003;
    cmd.OperationMode = 5;
    fakeBridgeSlots[SLOT_SET_OP_MODE].result = 7;
    const Outcome o = run(1003, cmd, first());
    EXPECT_FALSE(o.error);
    EXPECT_TRUE(o.done);
    EXPECT_EQ(fakeBridgeSlots[SLOT_SET_OP_MODE].calls, 0);
    EXPECT_EQ(sheet->statSystemState.operationMode, 5);
}

TEST(DispatcherHelpers, ErrorCodeCompositionAndHexDump)
{
    EXPECT_EQ(RL_CmdErrorCodeHelper(1, 2, 3), 1203);
    EXPECT_EQ(RL_CmdErrorCodeHelper(70, 0, 0), 4464);
    unsigned char two[] = {0x05, 0xAB};
    testing::internal::CaptureStdout();
    printf_data("x", two, 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "x\n05 ab \n");
    unsigned char seventeen[17] = {};
    testing::internal::CaptureStdout();
    printf_data("y", seventeen, 17);
    std::string sixteen;
    for (int i = 0; i < 16; ++i)
        sixteen += "00 ";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "y\n" + sixteen + "\n00 \n");
}

}  // namespace
