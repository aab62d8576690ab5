// The bridge's feedback: power state, alarms, position, sync items,
// operation mode and the small setters.

#include <string.h>

#include <gtest/gtest.h>

#include "library_fixture.h"
#include "plcsrv/datasheet/robot_sim_data_testhooks.h"

namespace {

TEST_F(LibraryTest, PowerStateTable)
{
    const struct {
        USInt from;
        USInt transaction;
        bool inSync;
        USInt to;
    } cases[] = {
        {0, 210, true, 1},  {0, 210, false, 0}, {1, 210, true, 1},  {1, 209, true, 2}, {1, 209, false, 1},
        {1, 211, false, 0}, {1, 217, true, 0},  {2, 217, false, 0}, {2, 211, true, 0}, {2, 209, true, 2},
        {0, 217, true, 0},  {3, 210, true, 3},
    };
    // Three ways of being in sync, and one of not being.
    enum { VIA_REACTION, VIA_RI, VIA_TIME, NOT_IN_SYNC };
    for (const auto &c : cases)
        for (int how : {VIA_REACTION, VIA_RI, VIA_TIME, NOT_IN_SYNC}) {
            if ((how == NOT_IN_SYNC) == c.inSync)
                continue;
            PlcLibraryResetForTest();
            LRob_typeSystemState &s = sheet->statSystemState;
            s.state.rcPowerState = c.from;
            s.syncReaction = how == VIA_REACTION ? 0 : 1;
            s.state.riState = how == VIA_RI ? 72 : 71;
            sheet->statPersistentData.generalConfiguration.SyncDelayTime = 5.0f;
            sheet->sync_during_time = how == VIA_TIME ? 4.0 : 5.0;
            pvl_set_ra_state(c.transaction);
            EXPECT_EQ(+s.state.rcPowerState, c.to) << int(c.from) << " " << int(c.transaction) << " " << how;
            const std::vector<std::string> lines = drainLog();
            EXPECT_EQ(countContaining(lines, "New RcPowerState: "), c.to != c.from ? 1 : 0);
            EXPECT_EQ(countContaining(lines, "invalid power state, number: 3"), c.from == 3 ? 1 : 0);
        }
}

TEST_F(LibraryTest, PowerLossInterruptsTheSequenceOnce)
{
    LRob_typeSystemState &s = sheet->statSystemState;
    s.state.rcPowerState = 2;
    s.state.rcSequenceState = 92;
    pvl_set_ra_state(217);
    EXPECT_EQ(+s.state.rcPowerState, 0);
    EXPECT_EQ(+s.state.rcSequenceState, 95);  // interrupting
    EXPECT_EQ(+s.state.lastSequenceState, 92);
    EXPECT_EQ(countContaining(drainLog(), "{STATE RC SEQ}"), 1);
}

TEST_F(LibraryTest, OperationModeOnlyFourToSix)
{
    for (USInt mode : {3, 7})
        pvl_robot_init_complete_set_operation_mode_to_mox(mode);
    EXPECT_EQ(+sheet->statSystemState.operationMode, 4);
    pvl_robot_init_complete_set_operation_mode_to_mox(5);
    EXPECT_EQ(+sheet->statSystemState.operationMode, 5);
}

TEST_F(LibraryTest, ControllerAlarmEnteredAndProcessed)
{
    const LRob_typeServerAlarmMessageLogEntry &e0 = sheet->statSystemState.alarmMessageLog.messageEntries[0];
    SInt index = 255;
    pvl_report_error_warning(&index, 0, 0x1234, 28, "abc");
    EXPECT_EQ(index, 0);
    EXPECT_EQ(+e0.message.MsgType, 2);
    EXPECT_EQ(+e0.message.Severity, 28);
    EXPECT_EQ(+e0.message.ErrorCode, 0x1234u);
    EXPECT_EQ(+e0.message.Textlength, 3);
    EXPECT_EQ(memcmp(e0.message.Text, "abc", 3), 0);
    EXPECT_EQ(+e0.message.AcrID, 0);
    EXPECT_EQ(+e0.message.CmdType, 0);
    EXPECT_FALSE(e0.processed);
    pvl_report_error_warning(&index, 1, 0x1234, 28, "abc");
    EXPECT_TRUE(e0.processed);
    EXPECT_EQ(+e0.message.Textlength, 3);

    SInt none = 255;
    pvl_report_error_warning(&none, 0, 0, 28, "x");
    EXPECT_EQ(none, 255);
    EXPECT_EQ(+sheet->statSystemState.alarmMessageLog.messageEntries[1].message.MsgType, 0);
    pvl_report_error_warning(nullptr, 0, 0x1234, 28, "x");
}

TEST_F(LibraryTest, StaleAlarmIndexLeavesTheNewAlarm)
{
    LRob_typeServerAlarmMessageLogEntry &e0 = sheet->statSystemState.alarmMessageLog.messageEntries[0];
    SInt oldIndex = 255;
    pvl_report_error_warning(&oldIndex, 0, 0x1234, 28, "old");
    memset(static_cast<void *>(&e0), 0, sizeof e0);  // the PLC reset the messages
    SInt newIndex = 255;
    pvl_report_error_warning(&newIndex, 0, 0x4321, 28, "new");
    ASSERT_EQ(newIndex, 0);
    drainLog();
    pvl_report_error_warning(&oldIndex, 1, 0x1234, 28, "old");
    EXPECT_FALSE(e0.processed);
    EXPECT_EQ(countContaining(drainLog(), "stale alarm index:0"), 1);
}

TEST_F(LibraryTest, AlarmLogFullAndLongText)
{
    LRob_typeAlarmMessageLog &log = sheet->statSystemState.alarmMessageLog;
    const std::string longText(300, 'T');
    SInt index = 255;
    pvl_report_error_warning(&index, 0, 0x8001, 28, longText);
    EXPECT_EQ(+log.messageEntries[0].message.Textlength, 256);
    EXPECT_EQ(+log.messageEntries[0].message.Text[255], 'T');
    for (int i = 1; i < 49; ++i) {
        SInt k = 255;
        pvl_report_error_warning(&k, 0, 0x8001, 28, "e");
        EXPECT_EQ(k, i);
    }
    drainLog();
    SInt full = 255;
    pvl_report_error_warning(&full, 0, 0x8002, 28, "e");
    EXPECT_EQ(full, 255);
    pvl_report_warning(3, 0x7001, "w");
    EXPECT_EQ(+log.messageEntries[49].message.MsgType, 0);
    EXPECT_EQ(countContaining(drainLog(), "alarm message log full"), 2);
}

TEST_F(LibraryTest, WarningCarriesItsCommand)
{
    sheet->statAcr.acrEntries[3].cmd.Type = 2101;
    pvl_report_warning(3, 0, "nothing");
    EXPECT_EQ(+sheet->statSystemState.alarmMessageLog.messageEntries[0].message.MsgType, 0);
    pvl_report_warning(3, 0x7001, "warn");
    const LRob_typeServerAlarmMessageLogEntry &e = sheet->statSystemState.alarmMessageLog.messageEntries[0];
    EXPECT_EQ(+e.message.MsgType, 2);
    EXPECT_EQ(+e.message.Severity, 20);
    EXPECT_EQ(+e.message.ErrorCode, 0x7001u);
    EXPECT_EQ(+e.message.AcrID, 3);
    EXPECT_EQ(+e.message.CmdType, 2101);
    EXPECT_EQ(countContaining(drainLog(), "pvl_report_warning:parma:cmdid:3warning_code:"), 2);
}

TEST_F(LibraryTest, CurrentPosition)
{
    LRob_typeServerRobotPosition pos;
    memset(static_cast<void *>(&pos), 0, sizeof pos);
    pos.Cartesian.Position.X = 100.0f;
    pos.Joint.Joint.J1 = 10.0f;
    pos.Joint.Joint.E1 = 7.0f;
    pos.CoordinateSystem.ToolNo = 2;
    pos.CoordinateSystem.FrameNo = 5;
    pvl_set_current_pos(&pos, 0.5f);
    pvl_set_current_pos(nullptr, 0.1f);
    EXPECT_EQ(+sheet->statSystemState.mostRecentActiveToolNo, 2);
    EXPECT_EQ(+sheet->statSystemState.mostRecentActiveFrameNo, 5);
    EXPECT_FLOAT_EQ(+robot->override, 0.5f);
    EXPECT_EQ(memcmp(&robot->currentPos, &pos, sizeof pos), 0);
    const auto &toClient = sheet->statOptionalCyclic.ServerToClient;
    EXPECT_FLOAT_EQ(+toClient.ReceiveJointPos.Data.Joint.J1, 10.0f);
    EXPECT_FLOAT_EQ(+toClient.ReceiveJointPos.Data.Joint.E1, 7.0f);
    EXPECT_FLOAT_EQ(+toClient.ReceiveCartesianPos.Data.Position.X, 100.0f);
    EXPECT_EQ(+toClient.ReceiveCartesianPos.Data.CurrentCoordinateSystem.FrameNo, 5);

    // An interrupt completed with a leaving position takes this position.
    sheet->statSystemState.taskManager.sequencing.path.hasLeavingPos = 1;
    pvl_set_interrupt_completed();
    EXPECT_FLOAT_EQ(+sheet->statSystemState.taskManager.sequencing.path.leavingPos.Position.X, 100.0f);
}

TEST_F(LibraryTest, SyncItemKeepsTheStoredTimeStamp)
{
    LRob_typeRobotServerToolData stored = sheet->statPersistentData.tools[3];
    memset(static_cast<void *>(&stored.tool.TimeStamp), 0x11, sizeof stored.tool.TimeStamp);
    sheet->statPersistentData.tools[3] = stored;
    LRob_typeRobotServerToolData incoming;
    memset(static_cast<void *>(&incoming), 0, sizeof incoming);
    memset(static_cast<void *>(&incoming.tool.TimeStamp), 0x22, sizeof incoming.tool.TimeStamp);
    incoming.tool.Data.X = 42.0f;
    unsigned char input[256] = {};
    memcpy(input, &incoming, sizeof incoming);

    const LRob_typePersistentData before = sheet->statPersistentData;
    for (int no : {0, 20}) {
        pvl_set_sync_item_parameters(LRob_typeSynItemTool, static_cast<USInt>(no), input);
        EXPECT_EQ(memcmp(&sheet->statPersistentData, &before, sizeof before), 0) << no;
    }
    pvl_set_sync_item_parameters(LRob_typeSynItemWorkArea, 11, input);
    pvl_set_sync_item_parameters(static_cast<LRob_typeSynItemEnum>(7), 1, input);
    pvl_set_sync_item_parameters(LRob_typeSynItemTool, 3, nullptr);
    EXPECT_EQ(memcmp(&sheet->statPersistentData, &before, sizeof before), 0);

    pvl_set_sync_item_parameters(LRob_typeSynItemTool, 3, input);
    const LRob_typeRobotServerToolData &now = sheet->statPersistentData.tools[3];
    EXPECT_FLOAT_EQ(+now.tool.Data.X, 42.0f);
    EXPECT_EQ(memcmp(&now.tool.TimeStamp, &stored.tool.TimeStamp, sizeof stored.tool.TimeStamp), 0);
    EXPECT_EQ(countContaining(drainLog(), "sync-item:"), 1);
}

TEST_F(LibraryTest, SmallSetters)
{
    pvl_set_jog_distance_togo(1);
    EXPECT_TRUE(sheet->statSystemState.cmdMemory.jog.distanceReached);
    pvl_set_switch_sequence_need_resend(0);
    EXPECT_FALSE(sheet->m_switch_sequence_need_resend);
    pvl_set_trigger_mechanism_supported(1);
    EXPECT_TRUE(sheet->m_trigger_mechanism_supported);
    Byte mode[2] = {0x22, 0x03};
    pvl_set_return_to_primary_behaviors(mode, 4, 5);
    EXPECT_EQ(+sheet->rp_config_mode[0], 0x22);
    EXPECT_EQ(+sheet->rp_config_mode[1], 0x03);
    EXPECT_EQ(+sheet->rp_ori_mode, 4);
    EXPECT_EQ(+sheet->rp_turn_mode, 5);
    Word error = 1;
    pvl_rl_server_state(217, &error);  // not enabled: refused
    EXPECT_EQ(error, 0x8F18);
    pvl_rl_server_state(217, nullptr);
}

TEST_F(LibraryTest, ServerStateRoutesToTheThreeMachines)
{
    LRob_typeHfsm &m = sheet->statSystemState.state;
    sheet->statSystemState.syncReaction = 1;
    sheet->statPersistentData.generalConfiguration.SyncDelayTime = 0.0f;
    Word error = 0;
    pvl_rl_server_state(210, &error);
    EXPECT_EQ(error, 0x8C06);
    EXPECT_EQ(+m.rcPowerState, 0);
    m.riState = 72;
    pvl_rl_server_state(210, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(+m.rcPowerState, 1);
    EXPECT_EQ(+m.lastRcPowerTransaction, 210);
    pvl_rl_server_state(5, &error);  // the RI machine never refuses
    EXPECT_EQ(error, 0);
    EXPECT_EQ(+m.lastRiTransaction, 5);
    EXPECT_EQ(+m.riState, 72);
    pvl_rl_server_state(114, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(+m.rcSequenceState, 94);
    EXPECT_EQ(+m.lastRcSequenceTransaction, 114);
    pvl_set_stop_completed();
    EXPECT_EQ(+m.rcSequenceState, 91);
    pvl_set_interrupt_completed();  // 119 needs INTERRUPTING: refused
    EXPECT_EQ(+m.rcSequenceState, 91);
}

}  // namespace
