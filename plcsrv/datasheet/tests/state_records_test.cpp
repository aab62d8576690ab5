// State records: defaults of freshly constructed records. Sizes and offsets
// are pinned by the header's own static_asserts.

#include <string.h>

#include <memory>
#include <type_traits>

#include <gtest/gtest.h>

#include "datasheet_types.h"
#include "record_checks.h"

namespace {

// Checks what freshly constructed state, persistent, configuration and default-data records
// contain, and where certain flags land in their bytes. Default tests construct a record, in two
// cases over a buffer filled with 0xA5, and read chosen fields, with expectDefaultDtl covering the
// time stamps. Layout tests go the other way: they set flags and read raw bytes, or copy raw bytes
// in and read flags. The static_asserts pin further sizes and one offset at compile time, so a
// layout change there breaks the build rather than a test run.
TEST(StateRecords, NewSystemState)
{
    // Built over a dirty buffer: fields without a default come out zero.
    std::unique_ptr<unsigned char[]> raw(new unsigned char[sizeof(LRob_typeSystemState)]);
    memset(raw.get(), 0xA5, sizeof(LRob_typeSystemState));
    // Placement new builds the record inside raw, which goes on owning the memory. No destructor
    // call is needed, as the type is trivially copyable, which a test below confirms.
    auto *s = new (raw.get()) LRob_typeSystemState();
    // The unary plus yields a promoted copy, so the macro binds no reference to a field inside the
    // record, and a byte-sized field prints as a number.
    EXPECT_FLOAT_EQ(+s->commandedSpeedOverride, 0.1f);
    EXPECT_EQ(+s->actualSpeedOverride, 0.0f);
    EXPECT_EQ(+s->operationMode, 4);
    for (const auto &e : s->alarmMessageLog.messageEntries) {
        expectDefaultDtl(e.message.Timestamp);
        EXPECT_EQ(+e.message.MsgType, 0);
        EXPECT_EQ(+e.processed, 0);
    }
    // A tool's load number starts at 1 even this deep in the record, while its neighbour X starts
    // at zero.
    EXPECT_EQ(+s->taskManager.sequencing.path.leavingPosData.toolData.LoadNo, 1);
    EXPECT_EQ(+s->taskManager.sequencing.path.leavingPosData.toolData.X, 0.0f);
    EXPECT_EQ(s->state.riState + s->state.rcPowerState + s->state.rcSequenceState, 0);
    EXPECT_EQ(+s->cmdMemory.jog.lastAxesControl.J1_Pos, 0);
    EXPECT_EQ(+s->cmdMemory.returnToPrimary.cmdData.Header.Type, 0);
    EXPECT_EQ(+s->triggerSystem.eventBuffer[49].emitterID, 0);
    EXPECT_EQ(+s->mostRecentActiveToolNo, 0);
}

TEST(StateRecords, NewPersistentData)
{
    std::unique_ptr<LRob_typePersistentData> p(new LRob_typePersistentData());
    EXPECT_EQ(+p->srciVersion.major, 1);
    EXPECT_EQ(+p->srciVersion.minor, 2);
    for (const auto &t : p->tools) {
        EXPECT_EQ(+t.tool.Data.LoadNo, 1);
        EXPECT_EQ(+t.dataChanged, 0);
        // A new entry counts as available but unchanged; the frames, loads and work areas below
        // follow the same rule.
        EXPECT_EQ(+t.isAvailable, 1);
    }
    for (const auto &f : p->frames) {
        EXPECT_EQ(+f.dataChanged, 0);
        EXPECT_EQ(+f.isAvailable, 1);
        EXPECT_EQ(+f.isDynamicFrame, 0);
    }
    for (const auto &l : p->loads) {
        EXPECT_EQ(+l.dataChanged, 0);
        EXPECT_EQ(+l.isAvailable, 1);
    }
    for (const auto &w : p->workAreas) {
        EXPECT_EQ(+w.dataChanged, 0);
        EXPECT_EQ(+w.isAvailable, 1);
    }
    // 0x7E is binary 0111 1110: bits 1 to 6 are set, bits 0 and 7 are clear.
    EXPECT_EQ(+p->masterData.AxisJointUsed, 0x7E);
    EXPECT_EQ(+p->masterData.AxisExternalUsed, 0);
    EXPECT_EQ(+p->masterData.InterpreterCycleTime, 8);
    EXPECT_EQ(+p->generalConfiguration.SyncDelayTime, 0.0f);
    EXPECT_EQ(+p->workingHours, 0.0f);
    // This version stays zero, although srciVersion in the same record starts at 1.2.
    EXPECT_EQ(+p->debug.plcSrciVersion.major, 0);
}

TEST(StateRecords, TestConfigHasAnEmptyHostAndCopiesAsBytes)
{
    LRob_typeServerRLTestConfig c;
    EXPECT_STREQ(c.Syslog.hostAddress, "");
    // Being trivially copyable is what allows a record to be moved with memcpy. A member with its
    // own copy constructor or destructor, such as a std::string, would end that.
    EXPECT_TRUE(std::is_trivially_copyable<LRob_typeServerRLTestConfig>::value);
    EXPECT_TRUE(std::is_trivially_copyable<LRob_typeSystemState>::value);
    EXPECT_TRUE(std::is_trivially_copyable<LRob_typePersistentData>::value);
}

TEST(StateRecords, ReturnToPathFlagsFollowTheTime)
{
    LRob_typeServerCmdReturnToPath r;
    memset(&r, 0, sizeof r);
    r.Enable = 1;
    r.AllowDifferences = 1;
    // 0x0C is binary 0000 1100, so the two flags take bits 2 and 3 of byte 20. Comparing the whole
    // byte also shows that setting them leaves its other six bits clear.
    EXPECT_EQ(reinterpret_cast<const uint8_t *>(&r)[20], 0x0C);
}

}  // namespace

namespace {

TEST(StateRecords, NewConfigurationHasDefaultTimesAndZeroFigures)
{
    // Declared without parentheses, so the values come from the record's own initialisation and
    // not from zeroing by the caller.
    LRobt_TEMPCONFIG c;
    expectDefaultDtl(c.Timing.DTL_Start);
    expectDefaultDtl(c.Timing.DTL_Ende);
    EXPECT_EQ(+c.Timing.Dauer, 0);
    EXPECT_EQ(+c.Calculated.Telegrammdata.ClientServer.Telegramm.COUNT, 0);
}

TEST(StateRecords, TelegramBitsFollowTheNumberBits)
{
    LRob_typeServerAxesGroupCyclic cyc;
    memset(&cyc, 0, sizeof cyc);
    cyc.ServerToClient.state.StatusDWord.isMoving = 1;
    cyc.ServerToClient.state.StatusDWord.res_31 = 1;
    const auto *bytes = reinterpret_cast<const uint8_t *>(&cyc);
    // Bytes 22 and 25 are the first and last of the four status bytes. isMoving is bit 0 of the
    // first; res_31 is bit 4 of the last, 28 bits further on, so the number in its name is not its
    // distance from isMoving.
    EXPECT_EQ(bytes[18 + 4], 0x01);
    EXPECT_EQ(bytes[18 + 7], 0x10);

    // Telegram number bit 8 (two sequences) is bit 0 of the second byte.
    const uint16_t number = 1u << 8 | 1u << 3;
    LRob_typeServerTelegramDataServerToClientStructureBit s;
    // The number is 0x0108, stored low byte first as 08 01: bit 3 of the first byte is
    // ReceiveForce and bit 0 of the second is TwoSEQ. Copying the bytes avoids reading the number
    // through a pointer of another type.
    memcpy(&s, &number, 2);
    EXPECT_EQ(+s.TwoSEQ, 1);
    EXPECT_EQ(+s.ReceiveForce, 1);
    EXPECT_EQ(+s.ReceiveJointCurrent, 0);

    LRob_typeServerFragmentHeaderAction a;
    // 0x06 sets bits 1 and 2 of the second byte, which reset and clear share out between them,
    // while complete has to stay 0.
    const uint8_t raw[2] = {0, 0x06};
    memcpy(&a, raw, 2);
    EXPECT_EQ(+a.complete, 0);
    EXPECT_EQ(+a.reset, 1);
    EXPECT_EQ(+a.clear, 1);
}

}  // namespace

namespace {

// Sizes of unnamed groups that the header asserts only through their record.
static_assert(sizeof(LRob_typeServerAxesGroupOptionalCyclic::ClientToServer) == 163, "");
static_assert(sizeof(LRob_typeServerAxesGroupOptionalCyclic::ServerToClient) == 241, "");
static_assert(sizeof(LRob_typeServerTelegramHeaderCyclicState::StatusDWord) == 4, "");
static_assert(sizeof(LRob_typeSystemState::cmdMemory) == 929, "");
static_assert(sizeof(LRob_typePersistentData::otherSystemVariables) == 108, "");
// The first term is the size of ClientToServer asserted above, so Joint starts 27 + 41 + 1 = 69
// bytes into ServerToClient and 232 bytes into the record.
static_assert(offsetof(LRob_typeServerAxesGroupOptionalCyclic, ServerToClient.ReceiveJointPos.Data.Joint) ==
                  163 + 27 + 41 + 1, "");

TEST(StateRecords, DefaultDataHoldsAZeroRegisterAndADefaultState)
{
    std::unique_ptr<unsigned char[]> raw(new unsigned char[sizeof(LRob_EmptyData_Struct)]);
    memset(raw.get(), 0xA5, sizeof(LRob_EmptyData_Struct));
    auto *d = new (raw.get()) LRob_EmptyData_Struct();
    const auto *acr = reinterpret_cast<const unsigned char *>(&d->emptyACR);
    size_t nonZero = 0;
    // Counts over the raw bytes, not the fields, so a single byte that the constructor skipped
    // would still hold 0xA5 and be counted.
    for (size_t i = 0; i < sizeof d->emptyACR; ++i) nonZero += acr[i] != 0;
    EXPECT_EQ(+nonZero, 0u);
    // The nested state has to carry the same defaults as a system state built on its own, not the
    // zeros of the register beside it.
    EXPECT_EQ(+d->emptySystemState.operationMode, 4);
    EXPECT_FLOAT_EQ(+d->emptySystemState.commandedSpeedOverride, 0.1f);
}

}  // namespace
