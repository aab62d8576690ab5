// Feedback to the library: motion reports that end a buffered move, the
// report for the current move, the disable on a dropped remote interface,
// and the cyclic position handed to the library.

#include <pthread.h>

#include <string>
#include <vector>

#include "plcbridge/glue/mox_cmdqueue.h"
#include "plcsrv_interface.h"
#include "rci_world.h"

using namespace plcbridge;

namespace {

// Fixture for the way back, from controller to library. Tests place entries and the current id
// directly in the table, call the feedback functions, and read what reached the library from the
// recorded reports.
class Feedback : public LinkWorld {
protected:
    void SetUp() override
    {
        LinkWorld::SetUp();
        table = cmdQueue::instance();
        table->reset();
    }
    void TearDown() override
    {
        table->reset();
        setRiState(0);
        // The observer remembers the last interface state it saw. Running it once more at 0 lets
        // it take the drop now, so that the next test does not start with a disable still due.
        kx_get_system_state();
        LinkWorld::TearDown();
    }
    void buffer(int id)
    {
        MOXVAR_CMD_INFO_STRUCT entry;
        memset(&entry, 0, sizeof entry);
        entry.cmdid = static_cast<uint8_t>(id);
        entry.cmdtyp = MOX_CMD_MOTION_TYPE_MOVE_AXES_ABS;
        // Marked as sent, like a move the controller is already running.
        entry.isTransefered = true;
        table->en_queue(id, entry);
    }
    void setCurrent(int id)
    {
        // The current id is shared with the table's own methods, so it is written under the
        // table's lock.
        pthread_mutex_lock(&table->m_lock);
        table->m_current_motionid = static_cast<uint8_t>(id);
        pthread_mutex_unlock(&table->m_lock);
    }
    static void setRiState(int ri)
    {
        static LRob_typeSystemState st;
        // The whole record is read, changed in one field and written back, so the rest of the
        // system state survives.
        pvl_get_system_state(&st);
        st.state.riState = static_cast<USInt>(ri);
        pvl_set_system_state(&st);
    }
    // Counts over all reports since the last clearReports, so the number grows through a test.
    static int disables()
    {
        int n = 0;
        for (const Report &r : reports())
            if (r.what == "mox_disable_robot_funs") ++n;
        return n;
    }

    cmdQueue *table = nullptr;
};

TEST_F(Feedback, StopDoneAndErrorEndTheMovePauseAndMoveKeepIt)
{
    struct Case {
        LRob_typeServerMotionStateEnum state;
        bool ends;
    };
    const Case cases[] = {
        {LRob_typeServerMotionStateStop, true},  {LRob_typeServerMotionStateDone, true},
        {LRob_typeServerMotionStateError, true}, {LRob_typeServerMotionStatePause, false},
        {LRob_typeServerMotionStateMove, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        clearReports();
        buffer(9);
        // A second entry shows that ending move 9 frees that entry alone.
        buffer(10);
        setCurrent(9);
        mox_set_robot_motion_state_1(9, c.state, 77, 0);
        EXPECT_EQ(motions(), std::vector<Report>{Motion(9, c.state, 77)});
        EXPECT_EQ(table->get_data(9).cmdid, c.ends ? 0 : 9);
        EXPECT_EQ(table->current_motion_id(), c.ends ? 0 : 9);
        EXPECT_EQ(table->get_data(10).cmdid, 10) << "other entries stay";
    }
    // A report for a free entry reaches the library and changes nothing.
    clearReports();
    // The current id differs from the reported one, so the check below would notice a report for
    // id 20 touching move 10.
    setCurrent(10);
    mox_set_robot_motion_state_1(20, LRob_typeServerMotionStateMove, 0, 0);
    EXPECT_EQ(motions(), std::vector<Report>{Motion(20, 3, 0)});
    EXPECT_EQ(table->get_data(20).cmdid, 0);
    EXPECT_EQ(table->current_motion_id(), 10);
}

TEST_F(Feedback, TheCurrentMoveReportGoesToTheCurrentIdOnly)
{
    // The table was reset, so the current id is 0, which stands for no move.
    mox_set_robot_motion_state_2(LRob_typeServerMotionStateError, 4147, 0);
    EXPECT_TRUE(motions().empty()) << "no current move: nothing for the library";

    buffer(12);
    setCurrent(12);
    // The caller gives no id; the function takes 12 from the table, reports the error under it and
    // frees the entry.
    mox_set_robot_motion_state_2(LRob_typeServerMotionStateError, 4147, 0);
    EXPECT_EQ(motions(), std::vector<Report>{Motion(12, 4, 4147)});
    EXPECT_EQ(table->get_data(12).cmdid, 0);
}

TEST_F(Feedback, ADroppedRemoteInterfaceDisablesOnce)
{
    // The disable itself belongs to the power executors; the observer sees
    // each time the position pass asks for it.
    setRiState(72);
    // The observer has to see 72 first, as only a change from there to 0 counts as a drop; the
    // reports are cleared after that.
    kx_get_system_state();
    clearReports();
    const struct {
        int ri, disables;
    } steps[] = {{72, 0}, {0, 1}, {0, 1}, {71, 1}, {0, 2}};
    for (const auto &s : steps) {
        SCOPED_TRACE(s.ri);
        setRiState(s.ri);
        kx_get_system_state();
        EXPECT_EQ(disables(), s.disables);
    }
}

TEST_F(Feedback, ThePositionPassHandsTheControllerStateToTheLibrary)
{
    for (int i = 0; i < 6; ++i) {
        // Each axis gets its own value, so a shifted index shows: RZ, at index 5, is 100.25 + 5 =
        // 105.25, and J6 is -10.5 * 6 = -63.
        state_.tl_cur_pos[i] = 100.25 + i;
        state_.jt_cur_pos[i] = -10.5 * (i + 1);
    }
    state_.toolNum = 3;
    state_.workPieceNum = 0x102;  // low byte only
    state_.vel_ratio = 35;
    applyState();
    kx_set_pos_cyc();

    static LRob_typeSystemState st;
    pvl_get_system_state(&st);
    EXPECT_EQ(st.mostRecentActiveToolNo, 3);
    // 0x102 cut to its low byte is 2.
    EXPECT_EQ(st.mostRecentActiveFrameNo, 2);
    static LRob_typeServerAxesGroupOptionalCyclic cyc;
    pvl_get_optional_cyclic_parameter(&cyc);
    const LRob_typeServerRobotShortCartesianPosition &cart = cyc.ServerToClient.ReceiveCartesianPos.Data.Position;
    EXPECT_FLOAT_EQ(cart.X, 100.25f);
    EXPECT_FLOAT_EQ(cart.RZ, 105.25f);
    const LRob_typeServerRobotShortJointPosition &joint = cyc.ServerToClient.ReceiveJointPos.Data.Joint;
    EXPECT_FLOAT_EQ(joint.J1, -10.5f);
    EXPECT_FLOAT_EQ(joint.J6, -63.0f);
    EXPECT_FLOAT_EQ(joint.E1, 0.0f);
}

TEST_F(Feedback, TheUpdateThreadsRunUntilStopped)
{
    state_.toolNum = 5;
    applyState();
    // Set before the threads start, as they run only while the flag is nonzero.
    moxUpdateThreadsRun = 1;
    pthread_t sender, position;
    ASSERT_EQ(pthread_create(&sender, nullptr, thread_update_cmd_calling, nullptr), 0);
    ASSERT_EQ(pthread_create(&position, nullptr, thread_update_pos_cyc, nullptr), 0);
    static LRob_typeSystemState st;
    // Waits at most 200 times 5 ms, about one second, for the position thread to carry tool 5 into
    // the system state.
    for (int i = 0; i < 200; ++i) {
        pvl_get_system_state(&st);
        if (st.mostRecentActiveToolNo == 5) break;
        link_sleep_ms(5);
    }
    EXPECT_EQ(st.mostRecentActiveToolNo, 5);
    // Both threads read this flag while it changes, hence the atomic store. The joins return only
    // if each loop notices it.
    __atomic_store_n(&moxUpdateThreadsRun, 0, __ATOMIC_SEQ_CST);
    pthread_join(sender, nullptr);
    pthread_join(position, nullptr);
    // The flag is global, so it goes back to 1 for whatever runs next in the process.
    moxUpdateThreadsRun = 1;
}

}  // namespace
