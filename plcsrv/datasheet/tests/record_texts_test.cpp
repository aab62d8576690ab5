// Log texts of records (value texts, separators, nested texts, lists) and of
// command and response payloads (labels, header sub-texts).

#include <string.h>

#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

#include "plcsrv/datasheet/record_texts.h"
#include "plcsrv/datasheet/state_texts.h"

namespace {

// Pins the exact log texts that Rl_StrDataEx builds from records and RL_CmdStr_Ex builds from
// command and response payloads. The tests zero a record, set a few fields to telling values and
// compare the whole text, or its start, end or a piece of it, so a moved comma, a changed field
// order or another rounding shows up. Small records live on the stack, while zeroed puts others on
// the heap, and header12 supplies the header that several payload tests share. The irregular
// separators in the expected strings belong to the format being pinned.
template <typename T>
std::unique_ptr<T> zeroed()
{
    std::unique_ptr<T> r(new T());
    // Wipes the defaults that the constructor has just set, so a test sees non-zero values only
    // where it sets them. The cast to void * marks the overwrite of a type with constructors as
    // intended.
    memset(static_cast<void *>(r.get()), 0, sizeof *r);
    return r;
}

std::string lastChars(const std::string &s, size_t n)
{
    // The size test comes first because s.size() - n is unsigned: for a shorter text it would wrap
    // to a huge position and substr would throw.
    return s.size() < n ? s : s.substr(s.size() - n);
}

TEST(RecordTexts, ValuesAndSeparators)
{
    DTL d;
    memset(static_cast<void *>(&d), 0, sizeof d);
    EXPECT_EQ(Rl_StrDataEx(d), "0,0,0,0,0,0,0,0,");
    EXPECT_EQ(Rl_StrDataEx(DTL()), "1970,1,1,5,0,0,0,0,");

    LRob_typeServerRobotFrameDataValues frame;
    memset(static_cast<void *>(&frame), 0, sizeof frame);
    frame.X = 12.9f;
    frame.Y = -12.9f;
    // The frame's floats are cut towards zero, not rounded or floored: 12.9 gives 12 and -12.9
    // gives -12.
    EXPECT_EQ(Rl_StrDataEx(frame), "0,0,12,-12,0,0,0,0,");
    LRob_typeServerRobotToolDataValues toolValues;
    memset(static_cast<void *>(&toolValues), 0, sizeof toolValues);
    toolValues.X = 12.9f;
    toolValues.Y = -12.9f;
    // The same two inputs keep three decimals in the tool values, so the two record types must not
    // share one number format.
    EXPECT_EQ(Rl_StrDataEx(toolValues), "12.900,-12.900,0.000,0.000,0.000,0.000,0,0,0,0,");

    LRob_typeServerRobotToolData tool;
    memset(static_cast<void *>(&tool), 0, sizeof tool);
    tool.Data.X = 100;
    tool.Data.Z = 50.25f;
    tool.Data.ID = 1;
    EXPECT_EQ(Rl_StrDataEx(tool), "0,0,100.000,0.000,50.250,0.000,0.000,0.000,1,0,0,0,");

    LRob_typeRobotServerLoadData load;
    memset(static_cast<void *>(&load), 0, sizeof load);
    load.isAvailable = 1;
    // The load text ends without a comma after its last value, unlike the texts above.
    EXPECT_EQ(lastChars(Rl_StrDataEx(load), 4), ",0,1");
    LRob_typeServerSyncStateRC sync;
    memset(static_cast<void *>(&sync), 0, sizeof sync);
    sync.InSync.Tool = 1;
    sync.InSync.Spare_1_7 = 1;
    sync.NoUnSync.WorkArea = 7;
    // Three groups on three lines, without a comma at a line's end. Tool is the first flag of the
    // first group and Spare_1_7 its last; WorkArea in the third group prints as a number, here 7.
    EXPECT_EQ(Rl_StrDataEx(sync), "1,0,0,0,0,0,0,0\n0,0,0,0,0,0,0,1\n0,0,0,7");

    LRob_typeServerRobotShortCartesianPosition pose;
    memset(static_cast<void *>(&pose), 0, sizeof pose);
    pose.X = 1.23456f;
    pose.Y = -0.0004f;
    pose.Config.Elbow = 1;
    pose.TurnNumber[3] = 2;
    // 1.23456 rounds up to 1.235, and -0.0004 keeps its sign although its printed digits are all
    // zero. The line break falls between the eight posture flags and the turn numbers.
    EXPECT_EQ(Rl_StrDataEx(pose), "1.235,-0.000,0.000,0.000,0.000,0.000,0,1,0,0,0,0,0,0\n0,0,0,2,0.000,");

    LRob_typeServerAlarmMessage message;
    memset(static_cast<void *>(&message), 0, sizeof message);
    // The largest unsigned code prints as -1, because the text shows it as a signed number.
    message.ErrorCode = 4294967295u;
    memset(message.Text, 'T', sizeof message.Text);  // no zero byte: exactly the array
    EXPECT_EQ(Rl_StrDataEx(message), "0,0,0,0,0,0,0,0,0,0,-1,0,0\n" + std::string(256, 'T') + "\n");

    LRob_typeMcdInterface mcd;
    memset(static_cast<void *>(&mcd), 0, sizeof mcd);
    EXPECT_EQ(lastChars(Rl_StrDataEx(mcd), 13), "0.000,0.000,,");
}

TEST(RecordTexts, EdgeRunsAndLists)
{
    LRob_typeServerAcrCmdMemory memory;
    memset(static_cast<void *>(&memory), 0, sizeof memory);
    memory.toolNo = 3;
    memory.cmdSpecificData.edge_1[3] = 1;
    memory.cmdSpecificData.edge_2[0] = 1;
    memory.cmdSpecificData.edge_2[3] = 1;
    memory.cmdSpecificData.code_1 = 9;
    // The two edge runs and the values after them join without a separator. edge_1 ends in 1 and
    // edge_2 starts with 1, which reads as 11; the last 1 of edge_2 meets the following 0 and
    // reads as 10.
    EXPECT_EQ(Rl_StrDataEx(memory), "3,0\n0,0,0,0\n0,0,0,11,0,0,10,0,0,0,0,0,0,0,9\n");

    auto buffer = zeroed<LRob_typeServerACREntryBuffer>();
    // The length decides how many data bytes are printed, ten to a row: 221 bytes make 22 full
    // rows of zeros and a last row holding just data[220].
    buffer->plLen = 221;
    buffer->data[220] = 5;
    const std::string b = Rl_StrDataEx(*buffer);
    const std::string row = "0,0,0,0,0,0,0,0,0,0,\n";
    std::string expected = "0,0,0,0,221\n";
    for (int i = 0; i < 22; i++)
        expected += row;
    EXPECT_EQ(b, expected + "5,\n");

    auto logging = zeroed<LRob_typeLogging>();
    strcpy(logging->combinedLog[5], "row five");
    logging->syslogSentIndex = 12;
    // A log row is printed with its index, and the empty rows leave no trace: row 5 is directly
    // followed by the sent index 12.
    EXPECT_EQ(Rl_StrDataEx(*logging), "5,row five\n12,");

    LRob_typeSystemVariableSubindexUbound bounds;
    memset(static_cast<void *>(&bounds), 0, sizeof bounds);
    const std::string u = Rl_StrDataEx(bounds);
    EXPECT_EQ(u.substr(0, 3), "0,\n");
    // A break follows each index divisible by nine, so index 0 stands alone on the first line and
    // the last seven values end without a break.
    EXPECT_EQ(std::count(u.begin(), u.end(), '\n'), 4);  // after 0, 9, 18 and 27
    EXPECT_EQ(lastChars(u, 15), "\n0,0,0,0,0,0,0,");        // 28 to 34 stay open
}

TEST(RecordTexts, ActiveCommandRegisterRuns)
{
    auto acr = zeroed<LRob_typeServerACR>();
    for (int i = 0; i < 51; i++) {
        // The different bases tell the two runs apart: 109 can only be CMD[9], and 209 only
        // RSP[9].
        acr->executionOrderList.CMD[i] = static_cast<UInt>(100 + i);
        acr->executionOrderList.RSP[i] = static_cast<UInt>(200 + i);
    }
    acr->orderNumbers.cmd[1] = 7;
    acr->acrEntries[49].state = 4;
    const std::string s = Rl_StrDataEx(*acr);
    EXPECT_EQ(s.substr(0, 7), "0:100,\n");
    EXPECT_NE(s.find("9:109,\n10:110,"), std::string::npos);
    // The break rule starts again with the second run. Index 50 is not divisible by nine, so 0:200
    // follows 50:150 on the same line and the break comes after it.
    EXPECT_NE(s.find("45:145,\n46:146,47:147,48:148,49:149,50:150,0:200,\n"), std::string::npos);
    const std::string orders = "49:249,50:250,0,7,0,0,";
    const size_t at = s.find(orders);
    // Must stop the test here: with npos, at + orders.size() would wrap round to a small position
    // and the comparison below would fail with a misleading text.
    ASSERT_NE(at, std::string::npos);
    const std::string entry0 = Rl_StrDataEx(acr->acrEntries[0]);
    const std::string entry49 = Rl_StrDataEx(acr->acrEntries[49]);
    EXPECT_EQ(entry49.substr(0, 4), "4,0\n");
    // Of the register entries, the text shows the first three and the last one set here. Entries 0
    // to 2 are all zero, so the text of entry 0 stands for each of them.
    EXPECT_EQ(s.substr(at + orders.size()), entry0 + entry0 + entry0 + entry49);  // entries 0, 1, 2, 49
}

TEST(RecordTexts, SystemStateLabelsAndEnd)
{
    auto state = zeroed<LRob_typeSystemState>();
    state->operationMode = 4;
    // This overload takes a pointer, where the other records here are passed by reference.
    const std::string s = Rl_StrDataEx(state.get());
    EXPECT_EQ(s.substr(0, 2), "0\n");
    EXPECT_NE(s.find("\noperatemode:4\ntaskManager.sequencing:"), std::string::npos);
    EXPECT_NE(s.find("taskManager.magic:0,0,0,0,0\nstate:0,0,0,0,0,0,0,jog.distanceReached:0\n"), std::string::npos);
    EXPECT_NE(s.find(",networkLayer:0,0\n0,0,0,0,0,0\n"), std::string::npos);
    // The closing marker is compared letter by letter, with its repeated d, so it has to stay as
    // it is spelled.
    EXPECT_EQ(lastChars(s, 12), "0\nenddddddd\n");
}

LRob_typeServerCmdHeader header12()
{
    // Both set fields differ from zero and from each other, so swapped header fields would show.
    // The execution mode stays zero and appears as Reserved_ExecutionMode:0.
    LRob_typeServerCmdHeader h;
    memset(static_cast<void *>(&h), 0, sizeof h);
    h.Type = 12;
    h.ParSeq_Priority = 1;
    return h;
}

TEST(PayloadTexts, HeadersAndLabels)
{
    LRob_typeServerCmdChangeSpeedOverride speed;
    memset(static_cast<void *>(&speed), 0, sizeof speed);
    speed.Header = header12();
    speed.Override = 50;
    EXPECT_EQ(RL_CmdStr_Ex("RL_Server_V1_ChangeSpeedOverride", &speed),
              "RL_Server_V1_ChangeSpeedOverride::Type:12,Reserved_ExecutionMode:0,ParSeq_Priority:1,Override:50,");
    LRob_typeServerCmdGroupStop stop;
    memset(static_cast<void *>(&stop), 0, sizeof stop);
    stop.Header = header12();
    EXPECT_EQ(RL_CmdStr_Ex("", &stop), "::Type:12,Reserved_ExecutionMode:0,ParSeq_Priority:1,");

    LRob_typeServerRspReadRobotReferenceDynamics ref;
    memset(static_cast<void *>(&ref), 0, sizeof ref);
    // SInt holds an unsigned byte, so -1 is stored and printed as 255.
    ref.Header.AlarmMessageSeverity = static_cast<SInt>(-1);
    ref.DataChanged = 1;
    const std::string r = RL_CmdStr_Ex("n", &ref);
    EXPECT_EQ(r.substr(0, 60), "n::ParSeq_State:0,AlarmMessageSeverity:255,AlarmMessageCode:");
    // This payload ends without a comma, while the jog response below ends with one.
    EXPECT_EQ(lastChars(r, 14), ",DataChanged:1");

    auto messages = zeroed<LRob_typeServerRspReadMessages>();
    messages->Message.ErrorWarnCode = 0xFFFFFFFFu;
    messages->Message.Severity = 200;
    // Fills the text without a zero byte, so the 190 characters expected below show that printing
    // stops at the end of the array.
    memset(messages->Message.Text, 'x', sizeof messages->Message.Text);
    const std::string tail = "Severity:200,ErrorWarnCode:-1,Text:" + std::string(190, 'x') + ",";
    EXPECT_EQ(lastChars(RL_CmdStr_Ex("m", messages.get()), tail.size()), tail);

    LRob_typeServerRspMoveJog jog;
    memset(static_cast<void *>(&jog), 0, sizeof jog);
    jog.Enabled = 1;
    EXPECT_EQ(lastChars(RL_CmdStr_Ex("j", &jog), 43), "MotionActive:0,DistanceReached:0,Enabled:1,");

    LRob_typeServerRspWriteWorkArea written;
    memset(static_cast<void *>(&written), 0, sizeof written);
    // Here the header is a labelled sub-text: it opens with Header: and is closed by a comma of
    // its own, hence the two commas at the end.
    EXPECT_EQ(RL_CmdStr_Ex("w", &written), "w::Header:ParSeq_State:0,AlarmMessageSeverity:0,AlarmMessageCode:0,,");
}

TEST(PayloadTexts, MotionPayloads)
{
    auto move = zeroed<LRob_typeServerCmdMoveAxesAbs>();
    move->Header = header12();
    move->TriggerHeader.EmitterID[0] = static_cast<SInt>(-1);
    move->DynamicParameter.VelocityRate = 50;
    move->BlendingParameter[1] = 2.5f;
    move->Manipulation = 1;
    move->Time = 3;
    // Arrays print under one label, such as four emitter values and seven joints. The five numbers
    // after Time carry no label, so a reader of the log can tell them apart only by position.
    EXPECT_EQ(RL_CmdStr_Ex("RL_Server_V1_MoveAxesAbsolute", move.get()),
              "RL_Server_V1_MoveAxesAbsolute::Type:12,Reserved_ExecutionMode:0,ParSeq_Priority:1,"
              "EmitterID:255,0,0,0,ListenerID:0,DynamicParameter:50,0,0,0,ToolNo:0,BlendingMode:0,"
              "BlendingParameter:0.000,2.500,Joint:0.000,0.000,0.000,0.000,0.000,0.000,0.000,"
              "Manipulation:1,Time:3,0.000,0.000,0.000,0.000,0.000,");

    auto position = zeroed<LRob_typeServerCmdReadActualPosition>();
    position->coordinateSystem.ToolNo = 2;
    // The nested coordinate system prints without labels, and its line break comes before the
    // comma, so the next line starts with a comma and then the tool number 2.
    EXPECT_EQ(RL_CmdStr_Ex("p", position.get()),
              "p::Type:0,Reserved_ExecutionMode:0,ParSeq_Priority:0,0,0,0,0,0,0\n,2,0,,");
}

}  // namespace
