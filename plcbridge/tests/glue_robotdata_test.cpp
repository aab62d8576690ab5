// Robot data and setting executors: the checks in their order, what reaches
// the controller, and the mirror of the persistent data they keep.

#include <functional>

#include "glue_world.h"

using namespace plcbridge;

namespace {

// Each helper fills a command record with the fields its tests vary, runs one executor with 5 as
// first argument and returns the code the executor wrote. The code starts at -1, so an executor
// that leaves it alone matches neither success (0) nor an expected error. Helpers with an rsp
// parameter hand the response back for inspection; the others drop it.
class DataExecutors : public GlueWorld {
protected:
    // X is fixed at 10 so that an accepted write can be recognised, both as 10.000000 in the text
    // sent to the controller and in the stored tool. A nonzero execMode is used where the write
    // should also act on queued moves.
    static int writeTool(int toolNo, int execMode = 0, bool externalTcp = false)
    {
        LRob_typeServerCmdWriteToolData cmd = Zeroed<LRob_typeServerCmdWriteToolData>();
        cmd.Header.Reserved_ExecutionMode = static_cast<USInt>(execMode);
        cmd.ToolNo = static_cast<USInt>(toolNo);
        cmd.ToolData.Data.X = 10;
        cmd.ToolData.Data.ExternalTCP = externalTcp;
        LRob_typeServerRspWriteToolData rsp = Zeroed<LRob_typeServerRspWriteToolData>();
        int code = -1;
        mox_write_tool_data_funs(5, &cmd, &rsp, &code);
        return code;
    }
    // The caller's response is zeroed before the call, so one response variable can serve several
    // reads without values of an earlier read showing through.
    static int readTool(int toolNo, LRob_typeServerRspReadToolData *rsp)
    {
        LRob_typeServerCmdReadToolData cmd = Zeroed<LRob_typeServerCmdReadToolData>();
        cmd.ToolNo = static_cast<USInt>(toolNo);
        *rsp = Zeroed<LRob_typeServerRspReadToolData>();
        int code = -1;
        mox_read_tool_data_funs(5, &cmd, rsp, &code);
        return code;
    }
    // Z is fixed at 3 and appears as the third coordinate in RCIWriteFrameInfo; the reference
    // frame is the last number there. The executor has two frame numbers to check, the target and
    // the reference, and both fail with FRAMENO_ERROR.
    static int writeFrame(int frameNo, int referenceFrame)
    {
        LRob_typeServerCmdWriteFrameData cmd = Zeroed<LRob_typeServerCmdWriteFrameData>();
        cmd.FrameNo = static_cast<USInt>(frameNo);
        cmd.FrameData.Data.ReferenceFrame = static_cast<USInt>(referenceFrame);
        cmd.FrameData.Data.Z = 3;
        LRob_typeServerRspWriteFrameData rsp = Zeroed<LRob_typeServerRspWriteFrameData>();
        int code = -1;
        mox_write_frame_data_funs(5, &cmd, &rsp, &code);
        return code;
    }
    // The accepted mass depends on the robot type, which the executor takes from the global
    // m_robot_ctrl_param and not from the command, so it must be set before the call. It stays set
    // afterwards; a later test step that depends on the type has to set its own.
    static int writeLoad(int robotType, float mass, float ix = 0)
    {
        m_robot_ctrl_param.robotType = robotType;
        LRob_typeServerCmdWriteLoadData cmd = Zeroed<LRob_typeServerCmdWriteLoadData>();
        cmd.LoadNo = 2;
        cmd.LoadData.Data.Mass = mass;
        cmd.LoadData.Data.IX = ix;
        LRob_typeServerRspWriteLoad_Data rsp = Zeroed<LRob_typeServerRspWriteLoad_Data>();
        int code = -1;
        mox_write_load_data_funs(5, &cmd, &rsp, &code);
        return code;
    }
    // A velocity of -1 asks for the stored value, while the acceleration is always given as 500.
    // Deceleration has no value of its own to set: it must be -1 within a small tolerance, so
    // -1.0000005 passes and -0.99 is refused.
    static int writeReference(float vel, float dece, LRob_typeServerRspWriteRobotReferenceDynamics *rsp)
    {
        LRob_typeServerCmdWriteRobotReferenceDynamics cmd = Zeroed<LRob_typeServerCmdWriteRobotReferenceDynamics>();
        cmd.ReferenceDynamics.Data = {vel, 500, dece, -1};
        *rsp = Zeroed<LRob_typeServerRspWriteRobotReferenceDynamics>();
        int code = -1;
        mox_write_robot_reference_dynamic_funs(5, &cmd, rsp, &code);
        return code;
    }
    // Rates travel in hundredths of a percent: 2500 goes out as 25.000000. 0x8000 stands for the
    // stored rate, and the second field uses it in every call, which gives the 0.000000 in the
    // expected texts.
    static int writeDefault(UInt velRate, LRob_typeServerRspWriteRobotDefaultDynamics *rsp)
    {
        LRob_typeServerCmdWriteRobotDefaultDynamics cmd = Zeroed<LRob_typeServerCmdWriteRobotDefaultDynamics>();
        cmd.DefaultDynamics.Data = {velRate, 0x8000, 0xFFFF, 0xFFFF};
        *rsp = Zeroed<LRob_typeServerRspWriteRobotDefaultDynamics>();
        int code = -1;
        mox_write_robot_defualt_dynamic_funs(5, &cmd, rsp, &code);
        return code;
    }
    // The override is in hundredths of a percent and the remainder is dropped: 10099 becomes
    // SetSpeed(100), whereas 10100 would be 101 and is refused.
    static int override(int value)
    {
        LRob_typeServerCmdChangeSpeedOverride cmd = Zeroed<LRob_typeServerCmdChangeSpeedOverride>();
        cmd.Override = static_cast<UInt>(value);
        LRob_typeServerRspChangeSpeedOverride rsp = Zeroed<LRob_typeServerRspChangeSpeedOverride>();
        int code = -1;
        mox_change_speed_override_funs(5, &cmd, &rsp, &code);
        return code;
    }
    // 255 as tool or frame number means the one currently active; other numbers must pass the
    // range check, so 20 and 254 are refused.
    static int readPosition(int tool, int frame, LRob_typeServerAxesGroupOptionalCyclicServerClientCartesianPos_Data *rsp)
    {
        LRob_typeServerRobotCoordinateSystemParameters cmd = {static_cast<USInt>(tool), static_cast<USInt>(frame)};
        *rsp = Zeroed<LRob_typeServerAxesGroupOptionalCyclicServerClientCartesianPos_Data>();
        int code = -1;
        mox_read_actual_position_cyclic_funs(5, &cmd, rsp, &code);
        return code;
    }
};

// One row of the table test: a call, the code it must return and the exact list of texts it may
// send. An empty list demands that a refused call sends nothing at all.
struct Case {
    const char *name;
    std::function<int()> run;
    int code;
    std::vector<std::string> texts;  // sent to the controller
};

TEST_F(DataExecutors, ChecksAndWhatReachesTheController)
{
    // The lambdas below capture these by reference, so they must live until the loop has run.
    LRob_typeServerRspWriteRobotReferenceDynamics ref;
    LRob_typeServerRspWriteRobotDefaultDynamics def;
    LRob_typeServerAxesGroupOptionalCyclicServerClientCartesianPos_Data pos;
    // Frame 3 refers to frame 1; frame 4 to the base.
    store()->p1.frames[3].frame.Data.ReferenceFrame = 1;
    // These two values are what the "keeps the stored" rows must send, 321 and 40. The rows share
    // one store, so a row that relies on a stored value has to stand before a row that overwrites
    // it: the 2500 row replaces the 40.
    store()->p1.referenceDynamics.data.Data.VelocityReference = 321;
    store()->p1.defaultDynamics.data.Data.VelocityRate = 40;
    // The position row with 255, 255 must resolve to these numbers and send (7,2). Both are set
    // before applyState() so that the executor sees them.
    state_.toolNum = 7;
    state_.workPieceNum = 2;
    applyState();
    // Many rows come in pairs around a limit, such as tool 19 and 20, 5.0 and 5.01 kg, or override
    // 10099 and 10100, so a shifted comparison fails one of them. Type 99 refuses 3.5 kg although
    // type 150 takes 5.0, which shows that the limit follows the robot type.
    const Case cases[] = {
        {"tool 19", [] { return writeTool(19); },
         0, {"RCIWriteToolInfo(19,10.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0,0,0,0)"}},
        {"tool 20", [] { return writeTool(20); }, TOOLNO_ERROR, {}},
        {"tool with external TCP", [] { return writeTool(1, 0, true); }, ERROR_CMD_NOT_SUPPORTED_EXTERNALTCP, {}},
        {"frame on a nested frame", [] { return writeFrame(6, 3); },
         ERROR_CMD_SPECIFIC_WRITE_FRAME_NESTED_REFERENCE_NOT_ALLOWED, {}},
        {"frame on a base frame", [] { return writeFrame(6, 4); },
         0, {"RCIWriteFrameInfo(6,0.000000,0.000000,3.000000,0.000000,0.000000,0.000000,4)"}},
        {"frame 20", [] { return writeFrame(20, 0); }, FRAMENO_ERROR, {}},
        {"reference frame 25", [] { return writeFrame(6, 25); }, FRAMENO_ERROR, {}},
        {"5.0 kg on type 150", [] { return writeLoad(150, 5.0f); },
         0, {"RCIWriteLoadInfo(2,5.000000,0.000000,0.000000,0.000000)"}},
        {"5.01 kg on type 150", [] { return writeLoad(150, 5.01f); }, LOAD_MASS_ERROR, {}},
        {"3.5 kg on type 99", [] { return writeLoad(99, 3.5f); }, LOAD_MASS_ERROR, {}},
        {"900 kg on type 600", [] { return writeLoad(600, 900); },
         0, {"RCIWriteLoadInfo(2,900.000000,0.000000,0.000000,0.000000)"}},
        {"inertia IX 0.1", [] { return writeLoad(600, 1, 0.1f); }, ERROR_CMD_INVALID_EXECUTION_MODE, {}},
        {"velocity -1 keeps the stored", [&] { return writeReference(-1, -1, &ref); },
         0, {"SetMaxCartVelAcc(321.000000,500.000000)"}},
        {"velocity 1000.5", [&] { return writeReference(1000.5f, -1, &ref); }, INVALID_PARAM_VELOCITY, {}},
        {"deceleration -1.0000005", [&] { return writeReference(800, -1.0000005f, &ref); },
         0, {"SetMaxCartVelAcc(800.000000,500.000000)"}},
        {"deceleration -0.99", [&] { return writeReference(800, -0.99f, &ref); },
         ERROR_CMD_PARAMETER_NOT_SUPORTED_DEC_RATE, {}},
        {"velocity rate 0x8000 keeps the stored", [&] { return writeDefault(0x8000, &def); },
         0, {"SetDefaultVelAccRatio(40.000000,0.000000)"}},
        {"velocity rate 2500", [&] { return writeDefault(2500, &def); },
         0, {"SetDefaultVelAccRatio(25.000000,0.000000)"}},
        {"override 10099", [] { return override(10099); }, 0, {"SetSpeed(100)"}},
        {"override 10100", [] { return override(10100); }, SPEED_OVERRIDE_RANGE_ERR, {}},
        {"position at current tool", [&] { return readPosition(255, 255, &pos); },
         0, {"RCISetToolFrameNoForPos(7,2)"}},
        {"position tool 20", [&] { return readPosition(20, 0, &pos); }, TOOLNO_ERROR, {}},
        {"position frame 254", [&] { return readPosition(0, 254, &pos); }, FRAMENO_ERROR, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.run(), c.code);
        // Reading the texts also empties the list, so this must run for each row, even a refused
        // one; otherwise its texts would count against the next row.
        EXPECT_EQ(sentTexts(), c.texts);
    }
}

TEST_F(DataExecutors, MirrorAndResponsesFollowTheWrites)
{
    LRob_typeServerRspWriteRobotReferenceDynamics ref;
    store()->p1.referenceDynamics.data.Data.VelocityReference = 321;
    ASSERT_EQ(writeReference(-1, -1, &ref), 0);
    // The response carries the value actually used, 321, in place of the requested -1, but
    // deceleration comes back as the -1 that was sent. The unary plus makes a temporary copy, so
    // the macro's reference parameters need not bind to the record's member itself.
    EXPECT_EQ(+ref.ReferenceDynamicValues.VelocityReference, 321.0f);
    EXPECT_EQ(+ref.ReferenceDynamicValues.AccelerationReference, 500.0f);
    EXPECT_EQ(+ref.ReferenceDynamicValues.DecelerationReference, -1.0f);
    EXPECT_EQ(+m_robot_ctrl_param.VelocityReference, 321.0f);
    EXPECT_EQ(+m_robot_ctrl_param.AccelerationReference, 500.0f);

    LRob_typeServerRspWriteRobotDefaultDynamics def;
    ASSERT_EQ(writeDefault(2500, &def), 0);
    // The mirror holds percent while the response repeats the wire unit: 2500 is stored as 25.0
    // and answered as 2500.
    EXPECT_EQ(+store()->p1.defaultDynamics.data.Data.VelocityRate, 25.0f);
    EXPECT_EQ(+def.DefaultDynamicValues.VelocityRate, 2500);
    EXPECT_EQ(+def.DefaultDynamicValues.DecelerationRate, 0xFFFF);

    // A refused write leaves the mirror; a write that passes the checks
    // lands in it.
    ASSERT_EQ(writeTool(20), TOOLNO_ERROR);
    ASSERT_EQ(writeTool(19), 0);
    EXPECT_EQ(+store()->p1.tools[19].tool.Data.X, 10.0f);
}

TEST_F(DataExecutors, AbortingWriteStopsAndDropsOtherMovesEvenWhenRefused)
{
    MOXVAR_CMD_INFO_STRUCT e = Zeroed<MOXVAR_CMD_INFO_STRUCT>();
    e.cmdid = 4;
    table()->en_queue(4, e);
    e.cmdid = 5;
    table()->en_queue(5, e);
    // Execution mode 1 makes the write abort other moves. Tool 20 is out of range, yet STOP is
    // sent and entry 4 is cleared to cmdid 0, so the abort runs before the number check. Entry 5
    // survives because the write itself runs as 5.
    EXPECT_EQ(writeTool(20, 1), TOOLNO_ERROR);
    EXPECT_EQ(+table()->get_data(4).cmdid, 0);
    EXPECT_EQ(+table()->get_data(5).cmdid, 5);
    EXPECT_EQ(sentTexts(), std::vector<std::string>{"STOP"});
    // Outside operation mode 4 the write ends before anything else.
    rci_ctrl_param.OPMode = 3;
    // e still carries cmdid 5 from above, so slot 4 now holds an entry with cmdid 5. Finding that
    // 5 again after the refused write proves that the entry was not dropped.
    table()->en_queue(4, e);
    EXPECT_EQ(writeTool(1, 8), OPERATIONAL_MODE_NOT_4);
    EXPECT_EQ(+table()->get_data(4).cmdid, 5);
    EXPECT_TRUE(sent().empty());
}

TEST_F(DataExecutors, ToolReadFillsMirrorFromTheDatabaseAndAFailedReadAnswersZero)
{
    LRob_typeServerRspReadToolData rsp;
    // A stale value is planted in the mirror. With no database yet the read fails, and it must
    // clear the 99 while still answering the requested tool number.
    store()->p1.tools[3].tool.Data.X = 99;
    EXPECT_EQ(readTool(3, &rsp), READ_TOOL_DATA_FALSE);
    EXPECT_EQ(+rsp.ToolNo, 3);
    EXPECT_EQ(+rsp.ToolData.Data.X, 0.0f);
    EXPECT_EQ(+store()->p1.tools[3].tool.Data.X, 0.0f);

    makeDatabase("/usr/local/etc/web/file/cdsystem/coordinate_system.db",
                 "create table coordinate_system(id, name, x, y, z, rx, ry, rz, a, b, toolid, loadno);"
                 "insert into coordinate_system values('3', 't3', 1.5, 2, 3, 4, 5, 6.5, 0, 0, 8, 2);");
    // The table has no column for this flag, so the 1 must not pass from the mirror into the
    // response.
    store()->p1.tools[3].tool.Data.ExternalTCP = 1;
    EXPECT_EQ(readTool(3, &rsp), 0);
    EXPECT_EQ(+rsp.ToolData.Data.X, 1.5f);
    EXPECT_EQ(+rsp.ToolData.Data.RZ, 6.5f);
    EXPECT_EQ(+rsp.ToolData.Data.ID, 8);
    EXPECT_EQ(+rsp.ToolData.Data.LoadNo, 2);
    EXPECT_EQ(+rsp.ToolData.Data.ExternalTCP, 0);
    EXPECT_EQ(+store()->p1.tools[3].tool.Data.RZ, 6.5f);
    EXPECT_EQ(readTool(20, &rsp), TOOLNO_ERROR);
    // Tool 19 is in range but has no row in the table; with the command link down, the link error
    // is what must come back.
    socket_set_connect_status(&socket_cmd, 0);
    EXPECT_EQ(readTool(19, &rsp), SOCKET_CMD_DISCONNECT);
}

TEST_F(DataExecutors, CyclicPositionReportsTheCurrentNumbersAndConfigBits)
{
    // The active numbers and the SRL pair agree at 3 and 2, so the position read has nothing to
    // switch and sends no text. In the table test only the active pair is set, and there
    // RCISetToolFrameNoForPos goes out.
    state_.toolNum = 3;
    state_.workPieceNum = 2;
    state_.toolNoSRL = 3;
    state_.frameNOSRL = 2;
    state_.robposCartTF[0] = 400;
    // 0x5 is 101 in binary: the middle bit is clear, giving Elbow 0, and the bits on either side
    // give Shoulder 1 and Wrist 1.
    state_.robot_config = 0x5;
    applyState();
    LRob_typeServerAxesGroupOptionalCyclicServerClientCartesianPos_Data pos;
    ASSERT_EQ(readPosition(255, 255, &pos), 0);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(+pos.CoordinateSystem.ToolNo, 3);
    EXPECT_EQ(+pos.CoordinateSystem.FrameNo, 2);
    EXPECT_EQ(+pos.CurrentCoordinateSystem.ToolNo, 3);
    EXPECT_EQ(+pos.Position.X, 400.0f);
    EXPECT_EQ(+pos.Position.Config.Shoulder, 1);
    EXPECT_EQ(+pos.Position.Config.Elbow, 0);
    EXPECT_EQ(+pos.Position.Config.Wrist, 1);
    // The numbers are checked before the state link.
    socket_set_connect_status(&socket_status, 0);
    EXPECT_EQ(readPosition(20, 0, &pos), TOOLNO_ERROR);
    EXPECT_EQ(readPosition(0, 0, &pos), SOCKET_STATUS_DISCONNECT);
}

}  // namespace
