// Sequences and fragments through the exported cycle entry with a simulated
// PLC: reassembly into the register, refused fragments and bounds, the reply
// fragments of a waiting response, repeated sequence numbers and the first
// slot with two sequences.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include "network_fixture.h"
#include "plcsrv/server/active_command_register.h"
#include "plcsrv/server/server_sequence.h"
#include "plcsrv/server/task_manager.h"

namespace {

// 256-byte telegrams without optional blocks: the PLC's sequence slot
// starts behind its 18-byte header, the reply's behind its 10 bytes.
const int kSeqIn = 18;
const int kSeqOut = 10;
const uint8_t kComplete = 1, kReset = 2, kClear = 4;

class TransportTest : public NetworkTest {
protected:
    // Initializes with the PLC's settings as they stand.
    bool start()
    {
        plc.control = 1;
        return plc.initialize();
    }
    bool hasAlarm(Word code) const
    {
        auto codes = alarmCodes();
        return std::find(codes.begin(), codes.end(), code) != codes.end();
    }
    // A new sequence of the given fragments (payload bytes of 0..n).
    struct Frag {
        uint16_t id;
        uint8_t action;
        uint16_t plPtr;
        std::vector<uint8_t> payload;
    };
    void sendSequence(const std::vector<Frag> &frags, int plLengthOverride = -1)
    {
        int at = kSeqIn + 4;
        for (const Frag &f : frags) {
            plc.putFragment(at, f.id, f.action, f.plPtr, f.payload);
            at += 8 + static_cast<int>(f.payload.size());
        }
        const int plLength = plLengthOverride >= 0 ? plLengthOverride : at - kSeqIn - 4;
        plc.putSeqHeader(kSeqIn, ++seq, static_cast<uint16_t>(plLength));
        plc.cycle();
    }
    static std::vector<uint8_t> bytes(int n, uint8_t first = 1)
    {
        std::vector<uint8_t> b(n);
        for (int i = 0; i < n; ++i)
            b[i] = static_cast<uint8_t>(first + i);
        return b;
    }
    LRob_typeServerACREntry &entry(int id) { return sheet->statAcr.acrEntries[id]; }

    uint16_t seq = 0;
};

// A handler that keeps any command running, so that the task manager
// leaves a reassembled test payload in its entry.
void stayActive(USInt, Byte *, UInt, Bool, Bool, Bool, Bool, Bool, Bool, USInt, Bool, Byte *, UInt *rspDataLength,
                Bool *active, Bool *done, Bool *error, Bool *aborted, Bool *interrupted, Word *, Word *, Word *,
                Sim_Robot *, LRob_typeSystemState *, RL_PathPlanner *, LRob_typePersistentData *, LRob_typeLogging *,
                LRob_typeSequencing *, LRob_typeAlarmMessageLog *, LRob_typeServerAcrCmdMemory *, LRob_typeServerACR *,
                LRob_typeServerAxesGroupOptionalCyclic *)
{
    *active = 1;
    *done = *error = *aborted = *interrupted = 0;
    *rspDataLength = 0;
}

TEST_F(TransportTest, FragmentsReassembleInAnyOrderAcrossSequences)
{
    RL_TaskManagerHandler = stayActive;
    ASSERT_TRUE(start());
    // Second half first, with reset; the first half completes the message.
    sendSequence({{4, kReset, 10, bytes(5, 11)}});
    EXPECT_EQ(entry(4).cmds.networkRxBuffer.state, RL_SERVER_STATE_MSG_RECEIVING);
    EXPECT_EQ(+UInt(entry(4).cmds.networkRxBuffer.plPtr), 15);
    sendSequence({{4, kComplete, 0, bytes(10, 1)}});
    EXPECT_TRUE(alarmCodes().empty());
    const auto &payload = entry(4).cmds.cmdPayloadBuffer.data;
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(payload[i], i + 1) << i;
    RL_TaskManagerHandler = RL_Server_Task;
}

TEST_F(TransportTest, UpdateForIdleEmptySlotIsSkippedAndNextFragmentDecodes)
{
    ASSERT_TRUE(start());
    sendSequence({{7, 0, 0, bytes(6)}, {8, kReset | kClear, 0, bytes(3, 40)}});
    EXPECT_TRUE(alarmCodes().empty());
    EXPECT_EQ(entry(7).cmds.networkRxBuffer.state, 0);
    EXPECT_EQ(entry(8).cmds.networkRxBuffer.data[2], 42);
}

TEST_F(TransportTest, RefusedFragmentsRaiseFatalAlarmsAndResetTheServer)
{
    struct Row {
        const char *name;
        std::vector<Frag> frags;
        int plLength;  // -1: the fragments' own length
        Word code;
        bool decodeFailed;  // 0x9A01 follows
    } rows[] = {
        {"ID 0", {{0, kReset, 0, bytes(2)}}, -1, RL_SERVER_FATAL_INVALID_CMD_ID, true},
        {"ID 51", {{51, kReset, 0, bytes(2)}}, -1, RL_SERVER_FATAL_INVALID_CMD_ID, true},
        {"300-byte command", {{2, kReset, 200, bytes(30)}}, -1, RL_SERVER_FATAL_INVALID_PAYLOAD_LENGTH, true},
        {"pointer past buffer", {{2, kReset, 222, {}}}, -1, RL_SERVER_FATAL_INVALID_PAYLOAD_POINTER, true},
        {"reserved action bit", {{2, kReset | 0x08, 0, bytes(2)}}, -1, RL_SERVER_FATAL_INVALID_ACTION_BYTE, true},
        {"header cut off", {{2, kReset, 0, bytes(2)}}, 5, RL_SERVER_FATAL_INVALID_FRAGMENT_LENGTH, true},
        {"piece past payload", {{2, kReset, 0, bytes(6)}}, 10, RL_SERVER_FATAL_INVALID_FRAGMENT_LENGTH, true},
        {"skipped piece past payload", {{9, 0, 0, bytes(6)}}, 10, RL_SERVER_FATAL_INVALID_FRAGMENT_LENGTH, true},
        {"payload past telegram", {{2, kReset, 0, bytes(2)}}, 256 - kSeqIn - 4, RL_SERVER_FATAL_INVALID_SEQUENCE_LENGTH,
         false},
    };
    for (const Row &r : rows) {
        TearDown();
        SetUp();
        plc = PlcSim();
        seq = 0;
        ASSERT_TRUE(start()) << r.name;
        sendSequence(r.frags, r.plLength);
        EXPECT_TRUE(hasAlarm(r.code)) << r.name;
        EXPECT_EQ(hasAlarm(RL_SERVER_FATAL_INTERNAL_ERROR), r.decodeFailed) << r.name;
        EXPECT_TRUE(sheet->statSystemState.resetAllState) << r.name;
        // Nothing of the refused piece landed in the register.
        EXPECT_EQ(entry(2).cmds.networkRxBuffer.data[0], 0) << r.name;
    }
}

// The PLC's image as the last 256 bytes of a page followed by an
// inaccessible one: any read past the telegram ends the test.
class GuardedImage {
public:
    GuardedImage()
    {
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        map_ = static_cast<uint8_t *>(mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (map_ != MAP_FAILED)
            mprotect(map_ + page_, page_, PROT_NONE);
    }
    ~GuardedImage()
    {
        if (map_ != MAP_FAILED)
            munmap(map_, 2 * page_);
    }
    bool ok() const { return map_ != MAP_FAILED; }
    void cycle(PlcSim &plc)
    {
        plc.lifesign = static_cast<uint8_t>(plc.lifesign % 15 + 1);
        plc.writeHeader();
        uint8_t *image = map_ + page_ - 256;
        memcpy(image, plc.in, 256);
        pvl_interpreter(image, plc.out);
    }

private:
    size_t page_ = 0;
    uint8_t *map_ = static_cast<uint8_t *>(MAP_FAILED);
};

TEST_F(TransportTest, NothingIsReadPastTheTelegram)
{
    GuardedImage guard;
    ASSERT_TRUE(guard.ok());
    // Skipped updates (idle empty slot, zero length) fill the payload up to
    // `room` bytes before the footer, where the last fragment starts.
    struct Row {
        const char *name;
        int room;
        uint16_t lastLen;  // PLLen written into the last fragment header
        bool payloadPastTelegram;
        Word code;
    } rows[] = {
        {"piece past payload", 20, 100, false, RL_SERVER_FATAL_INVALID_FRAGMENT_LENGTH},
        {"header past payload", 5, 0, false, RL_SERVER_FATAL_INVALID_FRAGMENT_LENGTH},
        {"payload past telegram", 20, 100, true, RL_SERVER_FATAL_INVALID_SEQUENCE_LENGTH},
    };
    for (const Row &r : rows) {
        TearDown();
        SetUp();
        plc = PlcSim();
        ASSERT_TRUE(start()) << r.name;
        memset(plc.in + kSeqIn, 0, 256 - kSeqIn);
        const int footer = 255;
        int at = kSeqIn + 4;
        while (at + 8 <= footer - r.room) {
            plc.putFragment(at, 9, 0, 0, {});
            at += 8;
        }
        if (footer - at >= 8) {
            plc.putFragment(at, 2, kReset, 0, {});
            PlcSim::put16(plc.in + at + 6, r.lastLen);
        }
        const int toFooter = footer - kSeqIn - 4;
        plc.putSeqHeader(kSeqIn, 1, static_cast<uint16_t>(r.payloadPastTelegram ? toFooter + 40 : toFooter));
        guard.cycle(plc);
        EXPECT_TRUE(hasAlarm(r.code)) << r.name;
        // The next cycle resets the server.
        guard.cycle(plc);
        EXPECT_FALSE(sheet->statSystemState.resetAllState) << r.name;
    }
}

TEST_F(TransportTest, ZeroLengthPiecesAtTheEndOfTheBufferAreAccepted)
{
    ASSERT_TRUE(start());
    sendSequence({{3, kReset, 221, {}}});
    EXPECT_TRUE(alarmCodes().empty());
    EXPECT_EQ(+UInt(entry(3).cmds.networkRxBuffer.plPtr), 221);
}

TEST_F(TransportTest, ResetOfBusySlotIsRefused)
{
    ASSERT_TRUE(start());
    entry(5).state = RL_SERVER_STATE_CMD_ACTIVE;
    sendSequence({{5, kReset, 0, bytes(2)}});
    EXPECT_TRUE(hasAlarm(RL_SERVER_FATAL_RESET_NON_EMPTY_ENTRY));
}

// A final response of 221 bytes through a reply slot with 100 free payload
// bytes: 8 + 92 with clear, then from 92, then the rest with complete; the
// entry is emptied once the last piece is out.
TEST_F(TransportTest, ResponseGoesOutInFragmentsAndFinalEntryEmpties)
{
    plc.lengthServerClient = static_cast<uint16_t>(kSeqOut + 4 + 100 + 1);
    ASSERT_TRUE(start());
    {
        RL_DataLockScope lock;
        entry(6).state = RL_SERVER_STATE_CMD_ACTIVE;
        Byte body[221];
        for (int i = 0; i < 221; ++i)
            body[i] = static_cast<Byte>(i);
        RL_ServerUpdateCmd("test", 6, RL_SERVER_STATE_CMD_DONE, 0, 0, 0, body, 221 - 8, &sheet->statAcr,
                           &sheet->statLoggingDB);
    }
    struct Piece {
        uint16_t plPtr, plLen;
        uint8_t action;
    } expected[] = {{0, 92, kClear}, {92, 92, 0}, {184, 37, kComplete}};
    for (const Piece &p : expected) {
        sendSequence({});
        const uint8_t *f = plc.out + kSeqOut;
        EXPECT_EQ(PlcSim::get16(f), seq);
        EXPECT_EQ(PlcSim::get16(f + 2), 8 + p.plLen);
        EXPECT_EQ(PlcSim::get16(f + 4), 6);
        EXPECT_EQ(f[7], p.action) << p.plPtr;
        EXPECT_EQ(PlcSim::get16(f + 8), p.plPtr);
        EXPECT_EQ(PlcSim::get16(f + 10), p.plLen);
    }
    EXPECT_EQ(entry(6).state, RL_SERVER_STATE_CMD_EMPTY);
    // The ID may be used again.
    sendSequence({{6, kReset, 0, bytes(2)}});
    EXPECT_TRUE(alarmCodes().empty());
    // Nothing left to send: an empty reply payload.
    EXPECT_EQ(PlcSim::get16(plc.out + kSeqOut + 2), 0);
}

TEST_F(TransportTest, RepeatedSequenceNumberLeavesTheReplyAsItWas)
{
    ASSERT_TRUE(start());
    sendSequence({});
    EXPECT_EQ(PlcSim::get16(plc.out + kSeqOut), seq);
    memset(plc.out + kSeqOut, 0xEE, 40);
    plc.putFragment(kSeqIn + 4, 3, kReset, 0, bytes(2));
    plc.putSeqHeader(kSeqIn, seq, 10);
    plc.cycle();
    EXPECT_EQ(plc.out[kSeqOut], 0xEE);
    EXPECT_EQ(plc.out[kSeqOut + 39], 0xEE);
    EXPECT_EQ(entry(3).cmds.networkRxBuffer.state, 0);
}

TEST_F(TransportTest, FirstSequenceNumberedZeroIsIgnored)
{
    ASSERT_TRUE(start());
    plc.putFragment(kSeqIn + 4, 3, kReset, 0, bytes(2));
    plc.putSeqHeader(kSeqIn, 0, 10);
    plc.cycle();
    EXPECT_EQ(entry(3).cmds.networkRxBuffer.state, 0);
}

TEST_F(TransportTest, TwoSequencesServeTheLowerInitialNumberFirst)
{
    // TwoSEQ both ways: the acyclic area splits into two slots.
    plc.telegramNoClientServer = 0x0100;
    plc.telegramNoServerClient = 0x0100;
    const int acyclicIn = 256 - kSeqIn - 1;
    const int slot1In = kSeqIn + acyclicIn / 2;
    const int slot1Out = kSeqOut + (256 - kSeqOut - 1) / 2;
    plc.putSeqHeader(kSeqIn, 7, 0);
    plc.putSeqHeader(slot1In, 3, 0);
    ASSERT_TRUE(start());
    // Slot 1 is served first, then slot 0.
    EXPECT_EQ(PlcSim::get16(plc.out + slot1Out), 3);
    EXPECT_NE(PlcSim::get16(plc.out + kSeqOut), 7);
    plc.cycle();
    EXPECT_EQ(PlcSim::get16(plc.out + kSeqOut), 7);
}

}  // namespace

namespace {

// The one-slot form at positions of its own: a new number decodes and
// answers, the same number again leaves the reply, and a payload running
// past the largest telegram is refused without being read.
TEST_F(TransportTest, OneSlotFormServesItsSlotOnly)
{
    ASSERT_TRUE(start());
    static uint8_t in[256], out[256];
    UInt seqNumber = 0, memory = 0;
    auto serve = [&] {
        RL_DataLockScope lock;
        LRob_typeSystemState &ss = sheet->statSystemState;
        RL_ServerHandleSeq(in, 100, out, 50, 60, &seqNumber, &memory, &sheet->statAcr, &sheet->statLoggingDB,
                           &ss.alarmMessageLog, &sheet->statCyclic.ServerToClient.state, &sheet->statOptionalCyclic,
                           robot, planner, &ss, &sheet->statPersistentData);
    };
    memset(in, 0, sizeof in);
    memset(out, 0xEE, sizeof out);
    PlcSim::put16(in + 100, 9);
    PlcSim::put16(in + 102, 12);
    PlcSim::put16(in + 104, 4);
    in[107] = kReset;
    PlcSim::put16(in + 110, 4);
    serve();
    EXPECT_EQ(memory, 9u);
    EXPECT_EQ(UInt(entry(4).cmds.networkRxBuffer.plPtr), 4);
    EXPECT_EQ(PlcSim::get16(out + 50), 9);
    EXPECT_EQ(out[49], 0xEE);
    EXPECT_EQ(out[110], 0xEE) << "nothing written past the slot";
    memset(out + 50, 0xEE, 60);
    serve();
    EXPECT_EQ(out[50], 0xEE);
    PlcSim::put16(in + 100, 10);
    PlcSim::put16(in + 102, 200);
    serve();
    EXPECT_TRUE(hasAlarm(RL_SERVER_FATAL_INVALID_SEQUENCE_LENGTH));
}

}  // namespace
