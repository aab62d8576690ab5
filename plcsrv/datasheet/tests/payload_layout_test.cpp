// Payload layouts the telegram pins beyond the generated size and offset
// checks: the rows its edge cases name.

#include <stddef.h>
#include <string.h>

#include <gtest/gtest.h>

#include "datasheet_types.h"

namespace {

TEST(PayloadLayout, ReadMessagesResponse)
{
    EXPECT_EQ(sizeof(LRob_typeServerRspReadMessages), 210u);
    EXPECT_EQ(offsetof(LRob_typeServerRspReadMessages, Message.Timestamp), 8u);
    EXPECT_EQ(offsetof(LRob_typeServerRspReadMessages, Message.ErrorWarnCode), 16u);
    EXPECT_EQ(offsetof(LRob_typeServerRspReadMessages, Message.Text), 20u);
    EXPECT_EQ(sizeof(LRob_typeServerRspReadMessages::Message.Text), 190u);
}

TEST(PayloadLayout, MoveOffsetsThatDifferBetweenSimilarCommands)
{
    struct Row {
        const char *what;
        size_t got, want;
    } rows[] = {
        {"MoveLinRel size", sizeof(LRob_typeServerCmdMoveLinRel), 91},
        {"MoveLinRel ConfigMode", offsetof(LRob_typeServerCmdMoveLinRel, ConfigMode), 65},
        {"MoveLinRel ExtendedPos", offsetof(LRob_typeServerCmdMoveLinRel, ExtendedPos), 71},
        {"MoveDirectRel size", sizeof(LRob_typeServerCmdMoveDirectRel), 92},
        {"MoveDirectRel ConfigMode", offsetof(LRob_typeServerCmdMoveDirectRel, ConfigMode), 66},
        {"MoveDirectRel ExtendedPos", offsetof(LRob_typeServerCmdMoveDirectRel, ExtendedPos), 72},
        {"MoveLinTrigger dynamics", offsetof(LRob_typeServerCmdMoveLinTrigger, DynamicParameter), 4},
        {"MoveLinTrigger target", offsetof(LRob_typeServerCmdMoveLinTrigger, Position), 24},
        {"MoveLinAbs dynamics", offsetof(LRob_typeServerCmdMoveLinAbs, DynamicParameter), 10},
        {"MoveLinAbs target", offsetof(LRob_typeServerCmdMoveLinAbs, Position), 30},
        {"MoveLinAbs size", sizeof(LRob_typeServerCmdMoveLinAbs), 92},
        {"MoveLinAbs TurnMode", offsetof(LRob_typeServerCmdMoveLinAbs, TurnMode), 65},
        {"MoveLinRel Manipulation", offsetof(LRob_typeServerCmdMoveLinRel, Manipulation), 64},
        {"SetTriggerError size", sizeof(LRob_typeServerCmdSetTriggerError), 76},
        {"SetTriggerError codes", offsetof(LRob_typeServerCmdSetTriggerError, MessageCodes), 12},
        {"SetTriggerError code count", sizeof(LRob_typeServerCmdSetTriggerError::MessageCodes) / sizeof(DWord), 16},
        {"Superimposed Progress", sizeof(LRob_typeServerRspMoveSuperimposed::Progress), sizeof(Real)},
        {"SuperimposedDynamic Progress", sizeof(LRob_typeServerRspMoveSuperimposedDynamic::Progress), sizeof(Real)},
        {"MoveLinAbs response Progress", sizeof(LRob_typeServerRspMoveLinAbs::Progress), sizeof(UInt)},
    };
    for (const Row &r : rows)
        EXPECT_EQ(r.got, r.want) << r.what;
}

// Byte 64 of MoveLinAbs is a flag byte with manipulation in bit 0; in
// MoveLinRel the same meaning is a whole Bool.
TEST(PayloadLayout, ManipulationFlagByteAgainstWholeBool)
{
    unsigned char wire[92] = {};
    wire[64] = 0x01;
    LRob_typeServerCmdMoveLinAbs abs;
    memcpy(&abs, wire, sizeof abs);
    EXPECT_EQ(abs.Manipulation, 1);
    EXPECT_EQ(abs.res1 + abs.res7, 0);
    LRob_typeServerCmdMoveLinRel rel;
    memcpy(&rel, wire, sizeof rel);
    EXPECT_EQ(+rel.Manipulation, 1);
}

// The 151 supported-function flags fill bytes 96 to 114 in table order,
// bit 0 of byte 96 first; bit 7 of byte 114 is spare.
TEST(PayloadLayout, SupportedFunctionFlagsOfTheRobotData)
{
    EXPECT_EQ(sizeof(LRob_typeServerRspReadRobotData), 134u);
    EXPECT_EQ(offsetof(LRob_typeServerRspReadRobotData, RCSupportedFunctions), 96u);
    EXPECT_EQ(offsetof(LRob_typeServerRspReadRobotData, RobotID), 116u);
    EXPECT_EQ(offsetof(LRob_typeServerRspReadRobotData, InterpreterCycleTime), 132u);

    struct Flag {
        int byte, bit;
        void (*set)(LRob_typeServerRspReadRobotData &);
    } flags[] = {
        {96, 0, [](LRob_typeServerRspReadRobotData &d) { d.RCSupportedFunctions.res11 = 1; }},
        {96, 1, [](LRob_typeServerRspReadRobotData &d) { d.RCSupportedFunctions.ReadRobotData = 1; }},
        {96, 7, [](LRob_typeServerRspReadRobotData &d) { d.RCSupportedFunctions.SetSequence = 1; }},
        {97, 0, [](LRob_typeServerRspReadRobotData &d) { d.RCSupportedFunctions.ChangeSpeedOverride = 1; }},
        {101, 4, [](LRob_typeServerRspReadRobotData &d) { d.RCSupportedFunctions.MoveLinearTrigger = 1; }},
        {104, 7, [](LRob_typeServerRspReadRobotData &d) { d.RCSupportedFunctions.SwitchLanguage = 1; }},
        {109, 7, [](LRob_typeServerRspReadRobotData &d) { d.RCSupportedFunctions.LoadMeasurementSequential = 1; }},
        {110, 2, [](LRob_typeServerRspReadRobotData &d) { d.RCSupportedFunctions.UnitMeasurement = 1; }},
        {110, 3, [](LRob_typeServerRspReadRobotData &d) { d.RCSupportedFunctions.Reserved_1 = 1; }},
        {111, 0, [](LRob_typeServerRspReadRobotData &d) { d.RCSupportedFunctions.Reserved_6 = 1; }},
        {114, 6, [](LRob_typeServerRspReadRobotData &d) { d.RCSupportedFunctions.Reserved_36 = 1; }},
    };
    for (const Flag &f : flags) {
        LRob_typeServerRspReadRobotData d;
        memset(static_cast<void *>(&d), 0, sizeof d);
        f.set(d);
        unsigned char bytes[sizeof d];
        memcpy(bytes, &d, sizeof d);
        for (size_t i = 0; i < sizeof d; ++i)
            EXPECT_EQ(bytes[i], i == static_cast<size_t>(f.byte) ? 1u << f.bit : 0u)
                << "flag at " << f.byte << "." << f.bit << ", byte " << i;
    }
}

}  // namespace
