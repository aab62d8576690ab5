// Reply dispatch: what each reply does to the pending entries and the
// reports.

#include <functional>

#include "rci_world.h"

using namespace plcbridge;

namespace {

// Runs in one world with the fixture's globals; replies go straight into the dispatcher through
// reply(), so no receive thread is needed and each outcome can be read right after the call.
class ReplyDispatch : public LinkWorld {
protected:
    // Queues one entry under the queue's mutex. msghead is what a reply's head number is compared
    // with, and cmdid is the number that comes back in the reports, so a test gives every entry
    // its own pair.
    static void pend(LinkQuene *q, pthread_mutex_t *m, int id, int head, int cmdid)
    {
        COMMAND_INTERACTION e;
        createnode(&e, id, "x");
        e.msghead = head;
        e.cmdid = cmdid;
        // A nonzero override marks a jog that can move; one case below sets it to 0 to get the
        // other outcome of a stop reply.
        e.JogOverride = 100;
        pthread_mutex_lock(m);
        enquene(q, &e);
        pthread_mutex_unlock(m);
    }
    void pendMove(int id, int head, int cmdid) { pend(&socket_cmd.move_quene, &socket_cmd.move_mute, id, head, cmdid); }
    void pendJog(int head, int cmdid) { pend(&socket_cmd.jog_quene, &socket_cmd.jog_mute, 232, head, cmdid); }
};

// One reply and its expected outcome. before() prepares the queues and flags, result is the
// dispatcher's return value, and reports must match in full and in order, so an empty list means
// the reply reports nothing.
struct ReplyCase {
    const char *name;
    std::function<void()> before;
    int head, id;
    const char *content;
    int result;
    std::vector<Report> reports;
    int moves, jogs;  // entries left
};

TEST_F(ReplyDispatch, Table)
{
    // Entries are matched by head as well as id: with heads 4 and 5 pending, a refusal for head 5
    // reports only cmdid 21 and leaves one move. Replies to a jog stop differ: they arrive with
    // head 9 and still act on the jog queued with head 6.
    const ReplyCase cases[] = {
        {"858 accepted", [this] { pendMove(858, 4, 20); }, 4, 858, "1", 0, {}, 1, 0},
        {"858 refused fails that entry only",
         [this] {
             pendMove(858, 4, 20);
             pendMove(858, 5, 21);
         },
         5, 858, "0", 0, {Motion(21, 4, 4141)}, 1, 0},
        {"857 refused", [this] { pendMove(857, 4, 20); }, 4, 857, "0", 0, {Motion(20, 4, 4143)}, 0, 0},
        {"856 refused", [this] { pendMove(856, 4, 20); }, 4, 856, "0", 0, {Motion(20, 4, 4145)}, 0, 0},
        {"move reply without entry", [] {}, 4, 858, "1", -1, {}, 0, 0},
        {"201 accepted", [this] { pendMove(201, 4, 22); }, 4, 201, "1", 0, {Motion(22, 3, 0)}, 1, 0},
        {"jog started", [this] { pendJog(6, 23); }, 6, 232, "1", 0,
         {Motion(23, 3, 0), {"mox_set_jog_distance_togo", -1, 0, 0}}, 0 + 0, 1},
        {"jog refused", [this] { pendJog(6, 23); }, 6, 232, "0", 0, {Motion(23, 4, 4163)}, 0, 0},
        {"jog reply without entry", [] {}, 6, 232, "1", -1, {}, 0, 0},
        {"stop jog failed", [this] { pendJog(6, 24); }, 9, 233, "0", 0, {Motion(24, 1, 4164)}, 0, 0},
        {"stop jog accepted: the state ends it", [this] { pendJog(6, 24); }, 9, 234, "1", 0, {}, 0, 1},
        {"stop jog of a jog that could not move",
         [this] {
             pendJog(6, 24);
             // front is a node without an entry, so the first jog is front->next. With an override
             // of 0 the accepted stop itself completes and removes the jog; with 100 the jog stays
             // queued until a state ends it.
             socket_cmd.jog_quene.front->next->data.JogOverride = 0;
         },
         9, 241, "1", 0, {Motion(24, 1, 0)}, 0, 0},
        {"stop with a move", [this] { pendMove(858, 4, 25); }, 7, 102, "1", 0, {}, 1, 0},
        {"stop without a move", [] {}, 7, 102, "1", 0, {{"mox_set_stop_completed", -1, 0, 0}}, 0, 0},
        {"interrupt without a move", [] { m_robot_ctrl_param.interruptCMDFlag = 1; }, 7, 102, "1", 0,
         {{"mox_set_interrupt_completed", -1, 0, 0}}, 0, 0},
        {"stop refused", [] {}, 7, 102, "0", 0, {{"mox_set_robot_motion_state_2", -1, 4, 4147}}, 0, 0},
        {"resume refused", [] {}, 7, 104, "0", 0, {{"mox_set_robot_motion_state", -1, 4, -1}}, 0, 0},
        {"refusal of a pending move clears the move queue only",
         [this] {
             // Head 5 matches the second move, yet both moves fail with 27651, while the jog with
             // head 6 stays. In the next case head 11 matches nothing and the move survives.
             pendMove(858, 4, 26);
             pendMove(858, 5, 27);
             pendJog(6, 28);
         },
         5, 500, "cmd:0:robot errcode:101", 0, {Motion(26, 4, 27651), Motion(27, 4, 27651)}, 0, 1},
        {"refusal of something else leaves the moves",
         [this] { pendMove(858, 4, 26); }, 11, 500, "cmd:0:robot errcode:18", 0, {}, 1, 0},
        {"refusal of a pending jog", [this] { pendJog(6, 29); }, 6, 500, "x", 0, {Motion(29, 4, 27651)}, 0, 0},
        {"377 without entry", [] {}, 3, 377, "1,2,3,4,5,6", -1, {}, 0, 0},
        {"position with too few values", [] {}, 3, 855, "1,2,3", -1, {}, 0, 0},
        {"position refused", [] {}, 3, 855, "0", -1, {}, 0, 0},
        {"tool read back", [] { m_robot_ctrl_param.toolNo = 2; }, 3, 817, "1,2,3,4,5,6", 0, {}, 0, 0},
        {"load with a wrong count", [] {}, 3, 819, "1,2,3", -1, {}, 0, 0},
        {"unnamed id", [] {}, 3, 316, "1", 0, {}, 0, 0},
    };
    for (const ReplyCase &c : cases) {
        // Cases such as an accepted 858 leave their entry queued, so both queues are emptied
        // before the next case counts its own.
        clearquene(&socket_cmd.move_quene);
        clearquene(&socket_cmd.jog_quene);
        // Reset ahead of before(), since the interrupt case sets the flag there and the other stop
        // cases rely on 0.
        m_robot_ctrl_param.interruptCMDFlag = 0;
        c.before();
        // Cleared after before(), so that only reports caused by the reply itself are compared.
        clearReports();
        EXPECT_EQ(reply(c.head, c.id, c.content), c.result) << c.name;
        EXPECT_EQ(reports(), c.reports) << c.name;
        EXPECT_EQ(count(&socket_cmd.move_quene), c.moves) << c.name;
        EXPECT_EQ(count(&socket_cmd.jog_quene), c.jogs) << c.name;
    }
    // Checked after the loop because the parameters are not reset between cases: toolNo 2 selected
    // slot 2, and the sixth value of "1,2,3,4,5,6" is its rz. The unary plus passes a copy instead
    // of a reference to the field.
    EXPECT_FLOAT_EQ(+m_robot_ctrl_param.robot_coordinate_system.tool_coordinate_system[2].rz, 6);
}

// An accepted stop does not remove a current move; it only notes in stopType how the move is to
// end, 2 for an interrupt and 1 for a stop, and uses up the flag that asked for it. Both replies
// act on the same entry, so the second overwrites 2 with 1.
TEST_F(ReplyDispatch, StopMarksTheCurrentMoveForTheState)
{
    pendMove(858, 4, 30);
    m_robot_ctrl_param.interruptCMDFlag = 1;
    EXPECT_EQ(reply(7, 102, "1"), 0);
    EXPECT_EQ(socket_cmd.move_quene.front->next->data.stopType, 2);
    EXPECT_EQ(m_robot_ctrl_param.interruptCMDFlag, 0);
    m_robot_ctrl_param.stopCMDFlag = 1;
    EXPECT_EQ(reply(8, 102, "1"), 0);
    EXPECT_EQ(socket_cmd.move_quene.front->next->data.stopType, 1);
    EXPECT_EQ(m_robot_ctrl_param.stopCMDFlag, 0);
}

TEST_F(ReplyDispatch, EnableReplyEndsTheRequest)
{
    // The fixture's current state is already enabled, but pre_ctrl_state is still zero. The first
    // reply leaves the request open, so it is the last handled state that decides.
    m_robot_ctrl_param.enableFlag = 1;
    EXPECT_EQ(reply(3, 632, "1"), 0);
    EXPECT_EQ(m_robot_ctrl_param.enableFlag, 1) << "not enabled yet: the state edge will end it";
    pre_ctrl_state.rbtEnableState = 1;
    EXPECT_EQ(reply(3, 632, "1"), 0);
    EXPECT_EQ(m_robot_ctrl_param.enableFlag, 0);
    m_robot_ctrl_param.enableFlag = 1;
    EXPECT_EQ(reply(3, 632, "0"), 0);
    EXPECT_EQ(m_robot_ctrl_param.enableFlag, 0);
}

}  // namespace
