// The data sheet's construction values, the simulated robot and the path
// planner, the cycle's working hours and the motion feedback.

#include <string.h>

#include <gtest/gtest.h>

#include "library_fixture.h"
#include "plcsrv/datasheet/datasheet_access.h"
#include "plcsrv/datasheet/robot_sim_data_testhooks.h"

namespace {

// Looks at raw bytes, so padding between members has to be zero as well. A length of 0 gives true.
bool allZero(const void *p, size_t n)
{
    const unsigned char *b = static_cast<const unsigned char *>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i] != 0)
            return false;
    return true;
}

// Sees the state right after SetUp, with no callback registered and no cycle run. The unary +
// hands the macro a promoted copy in place of the member itself, so a byte-sized field is compared
// and printed as a number.
TEST_F(LibraryTest, ConstructionValues)
{
    EXPECT_EQ(+sheet->statSystemState.operationMode, 4);
    EXPECT_EQ(+sheet->statPersistentData.srciVersion.major, 1);
    EXPECT_EQ(+sheet->statPersistentData.srciVersion.minor, 1);
    EXPECT_EQ(+sheet->statConfig.Calculated.Telegrammdata.ClientServer.Telegramm.COUNT, 256);
    EXPECT_EQ(+sheet->statConfig.Calculated.Telegrammdata.ServerClient.Telegramm.COUNT, 256);
    EXPECT_EQ(+sheet->statCyclic.ClientToServer.telegramLengthClientServer, 256);
    EXPECT_EQ(+sheet->statCyclic.ClientToServer.telegramLengthServerClient, 256);
    EXPECT_EQ(+sheet->rp_config_mode[0], 0x11);
    EXPECT_EQ(+sheet->rp_config_mode[1], 0x01);
    EXPECT_EQ(+sheet->rp_turn_mode, 2);
    EXPECT_EQ(+sheet->rp_ori_mode, 1);
    EXPECT_TRUE(sheet->m_switch_sequence_need_resend);
    EXPECT_FALSE(sheet->m_open_interface);
    EXPECT_TRUE(sheet->statRobotInitialized);
    EXPECT_TRUE(allZero(&sheet->statAcr, sizeof sheet->statAcr));
// The slot lists call the macro they are given once per entry with three arguments. Only the
// member name matters here, and #slot puts it in the failure text. The enable-with-parameters and
// sequence callbacks are not in either list, so they are checked by hand below.
#define EXPECT_NULL_SLOT(pvlName, setter, slot) EXPECT_EQ(+sheet->slot, nullptr) << #slot;
    RL_PLAIN_CALLBACK_SLOTS_A(EXPECT_NULL_SLOT)
    RL_PLAIN_CALLBACK_SLOTS_B(EXPECT_NULL_SLOT)
#undef EXPECT_NULL_SLOT
    EXPECT_EQ(+sheet->m_enable_robot_para, nullptr);
    EXPECT_EQ(+sheet->m_set_sequence, nullptr);
    // The parameter record is the sheet's own, with the catalogue filled.
    ASSERT_EQ(sheet->statParameter, RL_getAxesGroupParameter());
    EXPECT_STREQ(reinterpret_cast<const char *>(sheet->statParameter->CMD.General.EnableRobot.Name), "Enable Robot");
    // Sheet and planner have to share one simulated robot; with two, the planner would work on a
    // robot the sheet does not see.
    EXPECT_EQ(+sheet->instSimRobot, robot);
    EXPECT_EQ(+sheet->instPathPlanner, planner);
    EXPECT_EQ(+planner->instSim_Robot, robot);
}

TEST_F(LibraryTest, SimulatedRobotAndPlannerStartValues)
{
    EXPECT_FLOAT_EQ(+robot->override, 1.0f);
    EXPECT_FLOAT_EQ(+robot->statVelocityRate, 1.0f);
    EXPECT_TRUE(robot->statDone);
    EXPECT_FALSE(robot->statAborted);
    EXPECT_TRUE(allZero(&robot->currentPos, sizeof robot->currentPos));
    EXPECT_EQ(+robot->progress, 0);
    EXPECT_FALSE(planner->segmentDone);
    EXPECT_EQ(+planner->cmdID, 0);
    EXPECT_TRUE(allZero(planner->cmdID_motion, sizeof planner->cmdID_motion));
}

// Two resets of different depth: clear_all_param drops the segment flags but keeps the error code
// and progress, while a call of RL__PathPlanner puts those back to 0 too, along with distanceToGo
// and ppEmpty.
TEST_F(LibraryTest, PlannerResets)
{
    pvl_set_robot_motion_state(LRob_typeServerMotionStateDone, 0, 40);
    pvl_set_robot_motion_state(LRob_typeServerMotionStateError, 17, 50);
    // Nonzero marks, so that the zeros expected after the planner call cannot be mere start
    // values.
    planner->distanceToGo = 3.0f;
    planner->ppEmpty = 1;
    planner->clear_all_param();
    EXPECT_FALSE(planner->segmentDone || planner->segmentError || planner->segmentActive ||
                 planner->segmentAborted || planner->segmentInterrupt);
    // Both values come from the second report, which replaced progress 40 with 50; clear_all_param
    // leaves them alone.
    EXPECT_EQ(+planner->segmentErrorCode, 17u);
    EXPECT_EQ(+planner->progress, 50);

    // Raises segmentInterrupt and sets a new progress, so the planner call has something to clear
    // again.
    pvl_set_robot_motion_state(LRob_typeServerMotionStatePause, 0, 60);
    planner->RL__PathPlanner(1, 1, 1, 1, 1, robot, &sheet->statSystemState, &sheet->statLoggingDB);
    EXPECT_FALSE(planner->segmentInterrupt);
    EXPECT_EQ(+planner->progress, 0);
    EXPECT_EQ(+planner->segmentErrorCode, 0u);
    EXPECT_FLOAT_EQ(+planner->distanceToGo, 0.0f);
    EXPECT_FALSE(planner->ppEmpty);
}

TEST_F(LibraryTest, CycleTakesWholeWorkingHours)
{
    // The fraction tells cutting off from rounding: 12.9 has to give 12, where rounding would give
    // 13.
    sheet->statPersistentData.workingTime = 12.9;
    unsigned char input[256] = {}, output[256] = {};
    pvl_interpreter(input, output);
    EXPECT_FLOAT_EQ(+sheet->statPersistentData.workingHours, 12.0f);
}

TEST_F(LibraryTest, MotionStateFeedback)
{
    // One row per reported state, with the flags expected afterwards. A null line means that
    // nothing may be logged. The value 7 is no state handled here: it ends the movement but raises
    // no flag.
    const struct {
        LRob_typeServerMotionStateEnum state;
        int code;
        bool moving, done, error, aborted, interrupted;
        const char *line;
    } cases[] = {
        {LRob_typeServerMotionStateMove, 0, true, false, false, false, false, nullptr},
        {LRob_typeServerMotionStateStop, 0, false, false, false, true, false, "stop.$$state:0,"},
        {LRob_typeServerMotionStateDone, 0, false, true, false, false, false, "done.$$state:1,"},
        {LRob_typeServerMotionStatePause, 0, false, false, false, false, true, "pause.$$state:2,"},
        {LRob_typeServerMotionStateError, 17, false, false, true, false, false, "errror.$$state:4,"},
        {static_cast<LRob_typeServerMotionStateEnum>(7), 0, false, false, false, false, false, nullptr},
    };
    for (const auto &c : cases) {
        // Each row starts from a reset library, so no flag or log line carries over from the row
        // before.
        PlcLibraryResetForTest();
        pvl_set_robot_motion_state(LRob_typeServerMotionStateMove, 0);  // any state after Move clears it
        planner->segmentDone = planner->segmentAborted = 1;             // Stop clears the others first
        // For Stop the two flags stay set on purpose: segmentDone has to be 0 afterwards, which
        // shows that Stop cleared it itself. The other states do not clear old flags, so they
        // start from clean ones.
        if (c.state != LRob_typeServerMotionStateStop)
            planner->clear_all_param();
        // Throws away what the preparation logged; the count below then covers the tested report
        // alone.
        drainLog();
        pvl_set_robot_motion_state(c.state, c.code);
        EXPECT_EQ(isMoving(), c.moving) << c.state;
        EXPECT_EQ(+planner->segmentDone != 0, c.done) << c.state;
        EXPECT_EQ(+planner->segmentError != 0, c.error) << c.state;
        EXPECT_EQ(+planner->segmentAborted != 0, c.aborted) << c.state;
        EXPECT_EQ(+planner->segmentInterrupt != 0, c.interrupted) << c.state;
        EXPECT_EQ(+planner->segmentErrorCode, c.error ? 17u : 0u) << c.state;
        const std::vector<std::string> lines = drainLog();
        if (c.line != nullptr) {
            // Has to be an ASSERT, because lines[0] is read next. A failure ends the whole test,
            // not just this row.
            ASSERT_EQ(lines.size(), 1u) << c.state;
            EXPECT_NE(lines[0].find("APPLOG"), std::string::npos);
            // The text stops before the line number, so moving code about in the library does not
            // break the check.
            EXPECT_NE(lines[0].find("function: set_robot_motion_state, line:"), std::string::npos);
            EXPECT_NE(lines[0].find(c.line), std::string::npos) << lines[0];
        } else {
            EXPECT_TRUE(lines.empty()) << c.state;
        }
    }
}

// A report for one command reaches the planner depending on the type and state of its entry in the
// command table. The rows with type 2000, or with entry state 10 or 15, leave the planner
// untouched.
TEST_F(LibraryTest, MotionStateOfOneCommand)
{
    const struct {
        USInt index;
        UInt type;
        USInt entryState;
        LRob_typeServerMotionStateEnum state;
        bool reaches;  // the planner takes the report
        bool motion;   // cmdID_motion[index] is set
    } cases[] = {
        {5, 2101, 4, LRob_typeServerMotionStateDone, true, true},
        {6, 2101, 1, LRob_typeServerMotionStateDone, true, false},   // only created
        {7, 2101, 3, LRob_typeServerMotionStatePause, true, false},  // not an ending state
        {8, 2000, 4, LRob_typeServerMotionStateDone, false, false},
        {9, 2101, 10, LRob_typeServerMotionStateDone, false, false},
        {10, 2101, 15, LRob_typeServerMotionStateError, false, false},
    };
    for (const auto &c : cases) {
        PlcLibraryResetForTest();
        sheet->statAcr.acrEntries[c.index].cmd.Type = c.type;
        sheet->statAcr.acrEntries[c.index].state = c.entryState;
        // Sets the moving bit first. The report then has to clear it in every row, including those
        // the planner does not take.
        pvl_set_robot_motion_state(LRob_typeServerMotionStateMove, 0);
        drainLog();
        pvl_set_robot_motion_state_1(c.index, c.state, 3, 70);
        EXPECT_FALSE(isMoving()) << int(c.index);
        EXPECT_EQ(+planner->progress, c.reaches ? 70 : 0) << int(c.index);
        EXPECT_EQ(+planner->cmdID, c.reaches ? c.index : 0) << int(c.index);
        // The array element holds the command's own index, not a plain 1: after the first row
        // cmdID_motion[5] is 5.
        EXPECT_EQ(+planner->cmdID_motion[c.index], c.motion ? c.index : 0) << int(c.index);
        // Done, Pause and Error raise different flags, so any of the three counts as the report
        // having arrived.
        const bool flag = planner->segmentDone || planner->segmentInterrupt || planner->segmentError;
        EXPECT_EQ(flag, c.reaches) << int(c.index);
        const std::vector<std::string> lines = drainLog();
        // The interface line is written exactly once whether or not the planner takes the report.
        // It shows the entry as prepared above, for the first row "cmd-type:2101,cmd-state:4".
        EXPECT_EQ(countContaining(lines, "InterfaceLog"), 1);
        EXPECT_EQ(countContaining(lines, "cmd-type:" + std::to_string(c.type) + ",cmd-state:" +
                                             std::to_string(c.entryState)),
                  1);
    }
}

// The moving bit follows the reported state whatever the index is, but the planner keeps its start
// values.
TEST_F(LibraryTest, MotionStateWithIndexOutOfRangeOnlySetsMoving)
{
    for (int index : {51, 255}) {
        PlcLibraryResetForTest();
        pvl_set_robot_motion_state_1(static_cast<USInt>(index), LRob_typeServerMotionStateMove, 0, 10);
        EXPECT_TRUE(isMoving());
        pvl_set_robot_motion_state_1(static_cast<USInt>(index), LRob_typeServerMotionStateDone, 0, 20);
        EXPECT_FALSE(isMoving());
        EXPECT_FALSE(planner->segmentDone);
        EXPECT_EQ(+planner->progress, 0);
        EXPECT_EQ(+planner->cmdID, 0);
        // Both calls of a round complain, hence 2.
        EXPECT_EQ(countContaining(drainLog(), "ACR index out of range:" + std::to_string(index)), 2);
    }
}

}  // namespace
