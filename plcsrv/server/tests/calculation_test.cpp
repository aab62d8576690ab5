// The undispatched calculations, teaching, free drive and activate-next:
// called directly, as a library user would.

#include "data_fixture.h"
#include "plcsrv/server/calculation_handlers.h"

namespace {

// Each helper builds a command in host form, turns it into wire bytes, calls the handler directly
// and leaves the results in o and code, where the tests check them.
class CalculationTest : public DataTest {
protected:
    // Both hold the result of the latest call only. The helpers refill o before each call but not
    // code, so the checks on code rely on the handler writing it.
    Outcome o;
    UInt code = 0;
    // The handlers get this same state, so the tests can look at the teaching memory between
    // calls.
    LRob_typeSystemState &ss() { return sheet->statSystemState; }

    // The joint values all differ, so an answer with two axes exchanged would fail the checks.
    void forward(USInt tool, USInt frame, Flags f = first())
    {
        LRob_typeServerCmdCalculateForwardKinematic cmd = zeroRecord<LRob_typeServerCmdCalculateForwardKinematic>();
        cmd.CoordinateSystem.ToolNo = tool;
        cmd.CoordinateSystem.FrameNo = frame;
        cmd.JointPosition.Joint = {10, 20, 30, 40, 50, 60, 7};
        cmd.JointPosition.ExtendedJoint.E4 = 3;
        std::vector<Byte> bytes = wirePayload(cmd);
        // Filled with a non-zero pattern, so that a flag the handler forgets to clear reads as
        // true and fails an EXPECT_FALSE.
        memset(&o, 0xEE, sizeof o);
        RL_Server_CalculateForwardKinematics(7, bytes.data(), f.validate, f.abort, 1, f.interrupt, 7, &o.active,
                                             &o.done, &o.error, &o.aborted, o.rsp, &o.rspLength, &code,
                                             &o.infoCode, &o.interrupted, &pd());
    }
    // The owner is passed as both command ids and is what usedByCmdID is compared with. Z is twice
    // X, so the two axes can be told apart in the result.
    void teachFrame(USInt owner, SInt mode, USInt index, bool complete, Real x, USInt frame = 1)
    {
        LRob_typeServerCmdCalculateFrame cmd = zeroRecord<LRob_typeServerCmdCalculateFrame>();
        cmd.Mode = mode;
        cmd.DataIndex = index;
        cmd.DataComplete = complete;
        cmd.FrameNo = frame;
        cmd.Position.Position.X = x;
        cmd.Position.Position.Z = 2 * x;
        std::vector<Byte> bytes = wirePayload(cmd);
        memset(&o, 0, sizeof o);
        RL_Server_CalculateFrame(owner, bytes.data(), 0, 0, 1, 0, owner, &o.active, &o.done, &o.error, &o.aborted,
                                 o.rsp, &o.rspLength, &code, &o.infoCode, &o.interrupted, &pd(), &ss());
    }
    // Each point carries the same Y of 1.5, so the Y of the result shows how many points were
    // added up.
    void teachTool(SInt mode, USInt index, bool complete, USInt tool = 1)
    {
        LRob_typeServerCmdCalculateTool cmd = zeroRecord<LRob_typeServerCmdCalculateTool>();
        cmd.Mode = mode;
        cmd.DataIndex = index;
        cmd.DataComplete = complete;
        cmd.CoordinateSystem.ToolNo = tool;
        cmd.Position.Position.Y = 1.5f;
        std::vector<Byte> bytes = wirePayload(cmd);
        memset(&o, 0, sizeof o);
        RL_Server_CalculateTool(9, bytes.data(), 0, 0, 1, 0, 9, &o.active, &o.done, &o.error, &o.aborted, o.rsp,
                                &o.rspLength, &code, &o.infoCode, &o.interrupted, &pd(), &ss());
    }
};

TEST_F(CalculationTest, ForwardKinematicsAnswersTheJoints)
{
    forward(3, 2);
    ASSERT_EQ(code, 0u);
    EXPECT_TRUE(o.done);
    EXPECT_FALSE(o.active);
    ASSERT_EQ(o.rspLength, 60u);
    const auto rsp = hostResponse<LRob_typeServerRspCalculateForwardKinematic>(o.rsp);
    const LRob_typeServerRobotShortCartesianPosition &p = rsp.CartesianPosition.Position;
    // The expected position repeats the joints: the first joint appears as X, the sixth as RZ and
    // the seventh as E1.
    EXPECT_FLOAT_EQ(p.X, 10);
    EXPECT_FLOAT_EQ(p.RZ, 60);
    EXPECT_FLOAT_EQ(p.E1, 7);
    EXPECT_FLOAT_EQ(rsp.CartesianPosition.ExtendedPosition.E4, 3);
    EXPECT_EQ(rsp.CoordinateSystem.ToolNo, 3);
    EXPECT_EQ(rsp.CoordinateSystem.FrameNo, 2);

    struct Case {
        USInt tool, frame;
        UInt code;
    };
    // Number 25 is refused for tools and frames alike. The last case has both wrong and expects
    // the tool's code, which fixes the order of the checks.
    for (const Case &c : {Case{3, 25, 0x8D08}, Case{25, 0, 0x8D35}, Case{25, 25, 0x8D35}}) {
        forward(c.tool, c.frame);
        EXPECT_EQ(code, c.code) << int(c.tool) << " " << int(c.frame);
        EXPECT_TRUE(o.error);
    }
    forward(3, 2, validation());
    EXPECT_TRUE(o.done);
    // An interrupt request has to end the command as interrupted and not also as done.
    Flags interrupt = first();
    interrupt.interrupt = true;
    forward(3, 2, interrupt);
    EXPECT_TRUE(o.interrupted);
    EXPECT_FALSE(o.done);
}

TEST_F(CalculationTest, FrameTeaching)
{
    // Mode 2 is complete with a single point, so the result equals that point and the memory is
    // free again afterwards.
    teachFrame(5, 2, 0, true, 4.0f);
    EXPECT_TRUE(o.done);
    ASSERT_EQ(o.rspLength, 36u);
    auto rsp = hostResponse<LRob_typeServerRspCalculateFrame>(o.rsp);
    EXPECT_FLOAT_EQ(rsp.FrameData.Data.X, 4.0f);
    EXPECT_FLOAT_EQ(rsp.FrameData.Data.Z, 8.0f);
    EXPECT_EQ(ss().cmdMemory.calculateFrame.usedByCmdID, 0);

    // Three refusals with a code each: completing mode 0 at index 1, before the index 2 at which
    // the run below completes, then index 4, then mode 3.
    teachFrame(5, 0, 1, true, 1.0f);
    EXPECT_EQ(code, 0x8C66u);
    teachFrame(5, 0, 4, false, 1.0f);
    EXPECT_EQ(code, 0x8C65u);
    teachFrame(5, 3, 0, false, 1.0f);
    EXPECT_EQ(code, 0x8D69u);

    // Mode 0 over three commands of owner 5; owner 6 is refused meanwhile.
    teachFrame(5, 0, 0, false, 1.0f);
    EXPECT_TRUE(o.active);
    EXPECT_EQ(ss().cmdMemory.calculateFrame.usedByCmdID, 5);
    // The refused call of owner 6 must leave the collected points alone; owner 5 carries on with
    // index 1 right after it.
    teachFrame(6, 0, 0, false, 1.0f);
    EXPECT_EQ(code, 0x8FFFu);
    teachFrame(5, 0, 1, false, 2.0f);
    teachFrame(5, 0, 2, true, 3.0f);
    EXPECT_TRUE(o.done);
    // The result is the sum of the points, 1 + 2 + 3 = 6, which proves that all three commands
    // were counted once.
    EXPECT_FLOAT_EQ(hostResponse<LRob_typeServerRspCalculateFrame>(o.rsp).FrameData.Data.X, 6.0f);

    // The owner's own refused call frees the memory.
    teachFrame(5, 0, 0, false, 1.0f);
    // Frame 25 is refused, and the check on usedByCmdID shows that this failure releases the
    // memory although the teaching was not complete.
    teachFrame(5, 0, 1, false, 1.0f, 25);
    EXPECT_EQ(code, 0x8D08u);
    EXPECT_EQ(ss().cmdMemory.calculateFrame.usedByCmdID, 0);
}

TEST_F(CalculationTest, ToolTeachingErrorFigures)
{
    // Mode 4 takes six points, indices 0 to 4 here and the completing index 5 below.
    for (USInt i = 0; i < 5; i++)
        teachTool(4, i, false);
    teachTool(4, 5, true);
    EXPECT_TRUE(o.done);
    ASSERT_EQ(o.rspLength, 46u);
    const auto rsp = hostResponse<LRob_typeServerRspCalculateTool>(o.rsp);
    // The error figures grow with the number of points, here six. They are compared exactly, so
    // the handler's arithmetic must round to the same Real.
    EXPECT_EQ(rsp.TCPMaxError, static_cast<Real>(6 * 0.00001));
    EXPECT_EQ(rsp.TCPMeanError, static_cast<Real>(6 * 0.000001));
    EXPECT_EQ(rsp.ToolData.Data.LoadNo, 1);
    // Six points with Y 1.5 add up to 9.
    EXPECT_FLOAT_EQ(rsp.ToolData.Data.Y, 9.0f);
    // Index 6 lies one past the last index of mode 4, and mode 7 is refused with the code for an
    // unknown mode.
    teachTool(4, 6, false);
    EXPECT_EQ(code, 0x8C65u);
    teachTool(7, 0, false);
    EXPECT_EQ(code, 0x8D69u);
}

TEST_F(CalculationTest, FreeDriveAndActivateNext)
{
    // Switching off finishes at once, while switching on keeps the command active. The last of the
    // five response bytes echoes the enable flag.
    for (Bool enable : {Bool(0), Bool(1)}) {
        LRob_typeServerCmdFreeDrive cmd = zeroRecord<LRob_typeServerCmdFreeDrive>();
        cmd.Enable = enable;
        std::vector<Byte> bytes = wirePayload(cmd);
        RL_Server_FreeDrive(7, bytes.data(), 0, 1, 7, &o.active, &o.done, &o.error, &o.aborted, o.rsp, &o.rspLength,
                            &code, &o.warningCode, &o.infoCode, nullptr, nullptr);
        EXPECT_EQ(o.done, !enable);
        EXPECT_EQ(o.active, enable);
        EXPECT_EQ(o.rspLength, 5u);
        EXPECT_EQ(o.rsp[4], enable);
    }

    auto activate = [&] {
        std::vector<Byte> bytes(221, 0);
        RL_Server_ActivateNextCommand(7, bytes.data(), 0, 0, 1, 7, 0, &o.active, &o.done, &o.error, &o.aborted,
                                      o.rsp, &o.rspLength, &code, &o.interrupted, &o.warningCode, &ss(), nullptr,
                                      &sheet->statAcr, &sheet->statLoggingDB);
    };
    auto &sequence = ss().taskManager.sequencing.sequence;
    // Entry 12 is the command that will be marked. It starts in state 4, so a change to 6 can only
    // come from the handler.
    LRob_typeServerACREntry &target = sheet->statAcr.acrEntries[12];
    target.state = 4;
    activate();  // nothing active
    EXPECT_TRUE(o.done && o.active);
    EXPECT_EQ(target.state, 4);
    // The handler finds its target in two steps: sequence 1 is active, its active command is entry
    // 12, and that entry moves to state 6 with an info code.
    sequence.activeSequence = 1;
    sequence.activeCMD[1] = 12;
    activate();
    EXPECT_EQ(target.state, 6);
    EXPECT_EQ(target.alarming.infoID, 0x6C06);
    EXPECT_EQ(o.rspLength, 8u);
    // An active sequence or command beyond the tables marks nothing.
    target.state = 4;
    // First a sequence number beyond activeCMD, then a valid sequence 0 whose command 60 lies
    // beyond the register. Each index needs its own bounds check, and entry 12 must still be in
    // state 4 after both.
    sequence.activeSequence = 5;
    activate();
    EXPECT_TRUE(o.done);
    sequence.activeSequence = 0;
    sequence.activeCMD[0] = 60;
    activate();
    EXPECT_TRUE(o.done);
    EXPECT_EQ(target.state, 4);
}

}  // namespace
