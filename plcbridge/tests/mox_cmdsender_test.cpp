// Motion command table sender: moves wait for the library's ACTIVE, aborting
// moves stop at once and go after their wait, blending looks one id ahead,
// the rate and jog-step conversions, and failures reported as Error.

#include <stdio.h>

#include <chrono>
#include <string>
#include <vector>

#include "plcbridge/glue/mox_cmdqueue.h"
#include "plcsrv/datasheet/library_lock.h"
#include "plcsrv/datasheet/robot_sim_data.h"
#include "rci_world.h"

using namespace plcbridge;

namespace {

// Command states as the library keeps them in its register; the tests write them there and expect
// them back in the table's cmdstate. Value 1, a created command, appears only as a literal in the
// jog test.
enum { BUFFERED = 2, IN_PLANNER = 3, ACTIVE = 4 };

// One command of the register: its id, its command type, and one of the states above.
struct AcrRow {
    int id, type, state;
};

// Fixture for the path from buffered command to sent frame. A test buffers entries through an
// executor or en_queue, sets the library's register with setAcr, runs pass(), then reads the
// frames that went out. The command table, the data reserve and the register are singletons that
// outlive a test, so both SetUp and TearDown clear them.
class Sender : public LinkWorld {
protected:
    void SetUp() override
    {
        LinkWorld::SetUp();
        table = cmdQueue::instance();
        table->reset();
        data_reserve::instance()->reset();
        setAcr({});
    }
    void TearDown() override
    {
        setAcr({});
        table->reset();
        data_reserve::instance()->reset();
        LinkWorld::TearDown();
    }
    // The library's active command register as its task manager leaves it:
    // the rows in execution order, each with its type and state.
    static void setAcr(const std::vector<AcrRow> &rows)
    {
        RL_DataLockScope lock;
        LRob_typeServerACR &acr = RobotSimData::instance()->statAcr;
        // Clearing the whole register makes each call replace the rows of the one before; an id
        // left out falls back to type 0 and state 0. The lock spans the clear and the refill.
        memset(static_cast<void *>(&acr), 0, sizeof acr);
        for (size_t i = 0; i < rows.size(); ++i) {
            // The order list is indexed by position and the entries by id. With rows for ids 4 and
            // 5, CMD[0] is 4 and CMD[1] is 5, while the states go to acrEntries[4] and
            // acrEntries[5].
            acr.executionOrderList.CMD[i] = static_cast<UInt>(rows[i].id);
            acr.acrEntries[rows[i].id].cmd.Type = static_cast<UInt>(rows[i].type);
            acr.acrEntries[rows[i].id].state = static_cast<USInt>(rows[i].state);
        }
    }
    // An axes move through its executor, with rates the controller link
    // takes (negative deceleration and jerk).
    static void bufferAxes(int id, int execMode = 0, int blending = 0, uint16_t vel = 5000, uint16_t acc = 5000)
    {
        LRob_typeServerCmdMoveAxesAbs cmd;
        memset(static_cast<void *>(&cmd), 0, sizeof cmd);
        cmd.Header.Type = MOX_CMD_MOTION_TYPE_MOVE_AXES_ABS;
        cmd.Header.Reserved_ExecutionMode = static_cast<USInt>(execMode);
        cmd.BlendingMode = static_cast<USInt>(blending);
        cmd.DynamicParameter.VelocityRate = vel;
        cmd.DynamicParameter.AccelerationRate = acc;
        cmd.DynamicParameter.DecelerationRate = 0xFFFF;
        cmd.DynamicParameter.JerkRate = 0xFFFF;
        cmd.ToolNo = 1;
        // The id travels as the joint 1 target, so a MoveAxes frame tells which command it came
        // from; sentMoves reads it back.
        cmd.Joint.J1 = static_cast<Real>(id);
        LRob_typeServerRspMoveAxesAbs rsp;
        mox_move_axes_absolute_funs(id, &cmd, &rsp);
    }
    // A jog record as the jog executor leaves it (X+ pressed).
    void bufferJog(int id, int mode, int tool, int frame, float translation, float rotation, uint8_t key0 = 0x01)
    {
        // The table entry queued below carries only id and type. Mode, step, tool, frame and keys
        // reach the sender through this record, which therefore has to be filled at the same id.
        LRob_typeServerCmdMoveJog &jog = data_reserve::instance()->m_jog[id];
        memset(static_cast<void *>(&jog), 0, sizeof jog);
        jog.Header.Type = MOX_CMD_MOTION_TYPE_MOVE_JOG;
        jog.Enable = 1;
        jog.CoordSystem.ToolNo = static_cast<USInt>(tool);
        jog.CoordSystem.FrameNo = static_cast<USInt>(frame);
        jog.Mode = static_cast<USInt>(mode);
        jog.IncrementalTranslation = translation;
        jog.IncrementalRotation = rotation;
        jog.JogOverride = 5000;
        // Only the first byte of the key bits is set: 0x01 is X+, and 0x08 is the key that the jog
        // test expects as axis 4.
        memcpy(&jog.JogControl, &key0, 1);
        MOXVAR_CMD_INFO_STRUCT entry;
        memset(&entry, 0, sizeof entry);
        entry.cmdid = static_cast<uint8_t>(id);
        entry.cmdtyp = MOX_CMD_MOTION_TYPE_MOVE_JOG;
        table->en_queue(id, entry);
    }
    void pass()
    {
        // The states must be copied before the send step looks at them. In the other order a
        // command would be judged by the states of the previous pass.
        table->update_cmdinfo();
        table->update_cmd_calling();
    }
    // The joint-1 values (the move's id) of the MoveAxes frames sent, and
    // the other frames' texts.
    std::vector<int> sentMoves(std::vector<std::string> *others = nullptr)
    {
        std::vector<int> ids;
        // The tests count on sent() handing over each frame once: after a check, the next call
        // shows only what was sent since.
        for (const SentFrame &f : sent()) {
            float j1;
            if (sscanf(f.text.c_str(), "MoveAxes(%f,", &j1) == 1)
                ids.push_back(static_cast<int>(j1));
            else if (others != nullptr)
                others->push_back(f.text);
        }
        return ids;
    }
    std::vector<std::string> texts()
    {
        std::vector<std::string> out;
        for (const SentFrame &f : sent()) out.push_back(f.text);
        return out;
    }

    cmdQueue *table = nullptr;
};

TEST_F(Sender, AMoveIsSentWhenTheLibraryMakesItActiveAndOnlyOnce)
{
    bufferAxes(1);
    bufferAxes(2);
    EXPECT_TRUE(sentMoves().empty()) << "the callback only buffers";
    EXPECT_EQ(table->get_data(1).sendFlag, 1);

    // Both moves are buffered in the table, but only id 1 is ACTIVE in the register, so one pass
    // sends id 1 and merely copies the state of id 2.
    setAcr({{1, MOX_CMD_MOTION_TYPE_MOVE_AXES_ABS, ACTIVE}, {2, MOX_CMD_MOTION_TYPE_MOVE_AXES_ABS, BUFFERED}});
    pass();
    EXPECT_EQ(sentMoves(), std::vector<int>{1});
    EXPECT_EQ(table->current_motion_id(), 1);
    EXPECT_STREQ(table->get_data(2).stateStr, "BUFFERED");
    EXPECT_FALSE(table->get_data(2).isTransefered);

    pass();
    EXPECT_TRUE(sentMoves().empty()) << "a sent entry is not sent again";

    // Id 1 is still ACTIVE here. It meets the condition again without being sent again, and the
    // current id moves on to 2.
    setAcr({{1, MOX_CMD_MOTION_TYPE_MOVE_AXES_ABS, ACTIVE}, {2, MOX_CMD_MOTION_TYPE_MOVE_AXES_ABS, ACTIVE}});
    pass();
    EXPECT_EQ(sentMoves(), std::vector<int>{2});
    EXPECT_EQ(table->current_motion_id(), 2) << "the highest id that met the condition";
}

TEST_F(Sender, TheScanCopiesMotionStatesInExecutionOrderUpToTheFirstFreePosition)
{
    for (int id = 1; id <= 4; ++id) bufferAxes(id);
    // Return to primary keeps the buffered type; a non-motion command is
    // not copied; id 4 stands after a 0 and is never looked at.
    setAcr({{1, MOX_CMD_MOTION_TYPE_MOVE_AXES_ABS, BUFFERED},
            {2, MOX_CMD_MOTION_TYPE_MOVE_RETURN_TOPRIMARY, IN_PLANNER},
            {3, 1200, ACTIVE}});
    {
        RL_DataLockScope lock;
        LRob_typeServerACR &acr = RobotSimData::instance()->statAcr;
        // setAcr fills positions without gaps, so the gap is made by hand: positions 0 to 2 hold
        // ids 1 to 3, position 3 stays 0, and id 4 stands at position 4.
        acr.executionOrderList.CMD[4] = 4;
        acr.acrEntries[4].cmd.Type = MOX_CMD_MOTION_TYPE_MOVE_AXES_ABS;
        acr.acrEntries[4].state = ACTIVE;
    }
    table->update_cmdinfo();
    // Id 2 takes over the state but keeps its own type. Ids 3 and 4 keep state 0 and an empty text
    // although the register calls both ACTIVE.
    const struct {
        int id, state, type;
        const char *text;
    } expected[] = {
        {1, BUFFERED, MOX_CMD_MOTION_TYPE_MOVE_AXES_ABS, "BUFFERED"},
        {2, IN_PLANNER, MOX_CMD_MOTION_TYPE_MOVE_AXES_ABS, "IN_PLANNER"},
        {3, 0, MOX_CMD_MOTION_TYPE_MOVE_AXES_ABS, ""},
        {4, 0, MOX_CMD_MOTION_TYPE_MOVE_AXES_ABS, ""},
    };
    for (const auto &e : expected) {
        SCOPED_TRACE(e.id);
        MOXVAR_CMD_INFO_STRUCT got = table->get_data(e.id);
        EXPECT_EQ(got.cmdstate, e.state);
        EXPECT_EQ(got.cmdtyp, e.type);
        EXPECT_STREQ(got.stateStr, e.text);
    }
    // Ids 3 and 4 would be sent if their ACTIVE had been copied; the send step goes by the table,
    // not by the register.
    table->update_cmd_calling();
    EXPECT_TRUE(sentMoves().empty());
}

TEST_F(Sender, AnAbortingMoveDropsTheOthersStopsAtOnceAndIsSentAfterItsWait)
{
    for (int mode : {MOX_EXECMODE_PRIM_SEQ_BUFFER_ABORT, MOX_EXECMODE_SEC_SEQ_BUFFER_ABORT}) {
        SCOPED_TRACE(mode);
        // Both modes use the same ids, so the entry left by the first round has to go.
        table->reset();
        bufferAxes(1);
        bufferAxes(2);
        bufferAxes(3, mode);
        // A cmdid of 0 marks a free entry: buffering the aborting move freed ids 1 and 2 before
        // any pass ran.
        EXPECT_EQ(table->get_data(1).cmdid, 0);
        EXPECT_EQ(table->get_data(2).cmdid, 0);
        EXPECT_EQ(table->get_data(3).cmdid, 3);
        std::vector<std::string> others;
        EXPECT_TRUE(sentMoves(&others).empty());
        EXPECT_EQ(others, std::vector<std::string>{"STOP"}) << "the stop goes out when the move is buffered";

        // Sent at the next pass whatever its library state, after the wait.
        setAcr({{3, MOX_CMD_MOTION_TYPE_MOVE_AXES_ABS, BUFFERED}});
        auto start = std::chrono::steady_clock::now();
        pass();
        auto waited = std::chrono::steady_clock::now() - start;
        // Only the lower bound is checked, since a loaded machine can stretch the pass by any
        // amount.
        EXPECT_GE(waited, std::chrono::milliseconds(MOX_ABORT_SEND_WAIT_MS));
        EXPECT_EQ(sentMoves(), std::vector<int>{3});
        EXPECT_EQ(table->current_motion_id(), 3);
    }
}

// When the move that became ACTIVE has a blending mode, the entry at its id plus one is sent in
// the same pass. With 7 ACTIVE and 8 buffered, both go out; with 7 and 9 only 7 does, because
// entry 8 is free even though 9 is next in execution order.
TEST_F(Sender, BlendingSendsTheNextCommandIdAhead)
{
    struct Case {
        const char *name;
        int active, blending;
        std::vector<int> buffered;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"next id buffered", 7, 3, {7, 8}, {7, 8}},
        {"no blending", 7, 0, {7, 8}, {7}},
        {"the next id, not the next in order", 7, 3, {7, 9}, {7}},
        {"id 50 looks at the free 51", 50, 3, {50}, {50}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        table->reset();
        // Only the active move gets the blending mode under test. The follower has none, so it
        // cannot pull a further id along.
        for (int id : c.buffered) bufferAxes(id, 0, id == c.active ? c.blending : 0);
        std::vector<AcrRow> rows = {{c.active, MOX_CMD_MOTION_TYPE_MOVE_AXES_ABS, ACTIVE}};
        for (int id : c.buffered)
            if (id != c.active) rows.push_back({id, MOX_CMD_MOTION_TYPE_MOVE_AXES_ABS, BUFFERED});
        setAcr(rows);
        pass();
        EXPECT_EQ(sentMoves(), c.expected);
        // A move sent ahead does not become the current one: after 7 and 8 have gone out, the
        // current id is still 7.
        EXPECT_EQ(table->current_motion_id(), c.active);
        // Looking one past id 50 must neither send nor fill entry 51.
        EXPECT_EQ(table->get_data(51).cmdid, 0);
        pass();
        EXPECT_TRUE(sentMoves().empty()) << "a move sent ahead is not sent again when ACTIVE";
    }
}

TEST_F(Sender, RatesAreSentInPercentOrAsTheStoredDefault)
{
    // Two different defaults, neither equal to a rate in the cases, so a swapped pair or a default
    // used in the wrong place shows up.
    data_reserve::instance()->p1.defaultDynamics.data.Data.VelocityRate = 42.5f;
    data_reserve::instance()->p1.defaultDynamics.data.Data.AccelerationRate = 17.25f;
    struct Case {
        uint16_t vel, acc;
        float velPercent, accPercent;
    };
    // Rates count in hundredths of a percent: 5000 becomes 50.0 and 1 becomes 0.01. Both 0x8000
    // and 0xFFFF select the stored default, while 0 is a real rate and is sent as 0.
    const Case cases[] = {
        {0, 0, 0.0f, 0.0f},
        {0x8000, 0xFFFF, 42.5f, 17.25f},
        {5000, 1, 50.0f, 0.01f},
    };
    int id = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.vel);
        bufferAxes(id, 0, 0, c.vel, c.acc);
        setAcr({{id, MOX_CMD_MOTION_TYPE_MOVE_AXES_ABS, ACTIVE}});
        pass();
        std::vector<std::string> got = texts();
        ASSERT_EQ(got.size(), 1u);
        float j[6], vel = -1, acc = -1;
        int tool;
        ASSERT_EQ(sscanf(got[0].c_str(), "MoveAxes(%f,%f,%f,%f,%f,%f,%d,%f,%f,", &j[0], &j[1], &j[2], &j[3], &j[4],
                         &j[5], &tool, &vel, &acc),
                  9)
            << got[0];
        EXPECT_FLOAT_EQ(vel, c.velPercent);
        EXPECT_FLOAT_EQ(acc, c.accPercent);
        // The table is not reset between cases, so each one takes a fresh id instead of an entry
        // already marked as sent.
        ++id;
    }
}

TEST_F(Sender, JogsGoFromBufferedOnWithTheirStepFallbacks)
{
    struct Case {
        const char *name;
        int mode;
        uint8_t key0;
        float translation, rotation;
        int state;
        const char *startJog;
    };
    // The pressed key picks the step: 0x01 uses the translation, 0x08 the rotation. In the base
    // and tool frames a step of 0.0 or 0.005 is replaced, by 10000 for translation and 1000 for
    // rotation. The joint jog takes its step from the rotation, so 3.0 is sent and the translation
    // of 0.0 plays no part. The three states show that a jog need not wait for ACTIVE.
    const Case cases[] = {
        {"translation 0.0 in the base frame", 0, 0x01, 0.0f, 5.0f, BUFFERED,
         "StartJOG(2,1,1,50.000000,100.000000,10000.000000)"},
        {"rotation 0.005 in the tool frame", 1, 0x08, 2.0f, 0.005f, IN_PLANNER,
         "StartJOG(4,4,1,50.000000,100.000000,1000.000000)"},
        {"joint jog keeps its step", 2, 0x01, 0.0f, 3.0f, ACTIVE,
         "StartJOG(0,1,1,50.000000,100.000000,3.000000)"},
    };
    int id = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bufferJog(id, c.mode, 1, 0, c.translation, c.rotation, c.key0);
        setAcr({{id, MOX_CMD_MOTION_TYPE_MOVE_JOG, c.state}});
        pass();
        std::vector<std::string> got = texts();
        ASSERT_FALSE(got.empty());
        // Only the last frame is compared, which leaves room for other frames ahead of StartJOG.
        EXPECT_EQ(got.back(), c.startJog);
        EXPECT_EQ(table->current_motion_id(), id);
        pass();
        EXPECT_TRUE(texts().empty()) << "a jog is sent once";
        ++id;
    }
    // A created jog, not yet buffered by the library, waits.
    bufferJog(id, 0, 1, 0, 1.0f, 1.0f);
    setAcr({{id, MOX_CMD_MOTION_TYPE_MOVE_JOG, 1}});
    pass();
    EXPECT_TRUE(texts().empty());
}

TEST_F(Sender, JogsTheMirrorCannotDescribeAreRefused)
{
    struct Case {
        const char *name;
        int mode, tool, frame, code;
    };
    // The cases sit on the edges: tool and frame 19 pass and 20 is refused, and mode 3 lies just
    // past the joint mode 2. A code of 0 means the jog is accepted.
    const Case cases[] = {
        {"tool 20", 0, 20, 0, 0x8D35}, {"tool 255", 2, 255, 0, 0x8D35}, {"frame 20", 0, 1, 20, 0x8D08},
        {"mode 3", 3, 1, 0, 0x8D21},   {"tool 19 and frame 19 pass", 2, 19, 19, 0},
    };
    int id = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clearReports();
        bufferJog(id, c.mode, c.tool, c.frame, 1.0f, 1.0f);
        setAcr({{id, MOX_CMD_MOTION_TYPE_MOVE_JOG, BUFFERED}});
        pass();
        std::vector<std::string> got = texts();
        if (c.code != 0) {
            EXPECT_TRUE(got.empty());
            // The refusal is reported under the jog's own id with state 4, Error, and no frame
            // goes out.
            EXPECT_EQ(motions(), std::vector<Report>{Motion(id, 4, c.code)});
            EXPECT_EQ(table->get_data(id).cmdid, 0) << "the refused jog's entry is freed";
        } else {
            EXPECT_FALSE(got.empty());
            EXPECT_TRUE(motions().empty());
        }
        ++id;
    }
}

TEST_F(Sender, ALinkErrorEndsTheCommandWithItsCode)
{
    bufferAxes(4);
    bufferJog(5, 0, 1, 0, 1.0f, 1.0f);
    // Both commands are due in this pass, the move as ACTIVE and the jog as BUFFERED, so each send
    // meets the closed link and each command gets its own report.
    socket_set_connect_status(&socket_cmd, 0);
    setAcr({{4, MOX_CMD_MOTION_TYPE_MOVE_AXES_ABS, ACTIVE}, {5, MOX_CMD_MOTION_TYPE_MOVE_JOG, BUFFERED}});
    pass();
    EXPECT_EQ(motions(), (std::vector<Report>{Motion(4, 4, SOCKET_CMD_DISCONNECT), Motion(5, 4, SOCKET_CMD_DISCONNECT)}));
    EXPECT_EQ(table->get_data(4).cmdid, 0);
    EXPECT_EQ(table->get_data(5).cmdid, 0);
    // A failed send must not leave its id as the current one, or a later report for the current
    // move would name a command that has ended.
    EXPECT_EQ(table->current_motion_id(), 0);
    // The register still shows both commands as due. Nothing goes out after the link returns
    // because their table entries are free.
    socket_set_connect_status(&socket_cmd, 1);
    pass();
    EXPECT_TRUE(texts().empty()) << "not retried";
}

TEST_F(Sender, CartesianMovesCarryTheirConfigurationDigitsToolAndFrame)
{
    LRob_typeServerCmdMoveDirectAbs cmd;
    memset(static_cast<void *>(&cmd), 0, sizeof cmd);
    cmd.Header.Type = MOX_CMD_MOTION_TYPE_MOVE_DIRECT_ABS;
    cmd.ConfigMode[0] = 0x10;  // shoulder 0 (low nibble), elbow 1 (high nibble)
    cmd.ConfigMode[1] = 0x21;  // wrist 1 (low nibble)
    cmd.CoordSystem.ToolNo = 2;
    cmd.CoordSystem.FrameNo = 3;
    cmd.TurnMode = 2;
    cmd.DynamicParameter.DecelerationRate = 0xFFFF;
    cmd.DynamicParameter.JerkRate = 0xFFFF;
    LRob_typeServerRspMoveDirectAbs rsp;
    // The executor splits the configuration bytes into digits when it buffers the move, so they
    // can be checked before any pass.
    mox_move_direct_absolute_funs(6, &cmd, &rsp);
    MOXVAR_CMD_INFO_STRUCT e = table->get_data(6);
    EXPECT_EQ(e.cmdtyp, MOX_CMD_MOTION_TYPE_MOVE_DIRECT_ABS);
    EXPECT_EQ(e.shoulderConfig, 0);
    EXPECT_EQ(e.elbowConfig, 1);
    EXPECT_EQ(e.wristConfig, 1);

    setAcr({{6, MOX_CMD_MOTION_TYPE_MOVE_DIRECT_ABS, ACTIVE}});
    pass();
    EXPECT_TRUE(motions().empty());
    // Sending the move makes its tool and frame the table's current ones; the different values 2
    // and 3 would reveal a mix-up.
    EXPECT_EQ(table->m_current_toolNO, 2);
    EXPECT_EQ(table->m_current_frameNO, 3);
    EXPECT_EQ(table->current_motion_id(), 6);
    std::vector<std::string> got = texts();
    ASSERT_EQ(got.size(), 1u);
    // rfind with start position 0 can match only at the beginning, so this tests the prefix alone.
    EXPECT_EQ(got[0].rfind("MoveDirect(", 0), 0u) << got[0];
}

}  // namespace
