// The log of the heaviest task manager cycle, line by line as recorded: 50
// absolute axes moves just decoded are admitted, checked, the first made
// active and the 49 behind it handed to the planner in one network cycle.
// Their lines (the decoded command and response records, the state changes
// and the planner hand-over) are what the bridge and its users read, so the
// texts and their order must stay exactly as they are.

#include <algorithm>
#include <string>
#include <vector>

#include "../../datasheet/tests/fixed_clock.h"
#include "../../datasheet/tests/record_checks.h"
#include "network_fixture.h"
#include "plcsrv/server/active_command_register.h"
#include "plcsrv/server/server_state.h"
#include "basetools/tests/test_paths.h"

namespace {

const std::string kRecorded = SourcePath("/plcsrv/server/tests/new_moves_log.txt");

// One log line per text line: a backslash and a line feed inside a log
// line are written as "\\" and "\n".
std::string escaped(const std::string &line)
{
    std::string out;
    for (char c : line) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::vector<std::string> textLines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

class TaskManagerLogTest : public NetworkTest {
protected:
    // The escaped lines queued by one cycle with the first count entries
    // holding a decoded move.
    std::vector<std::string> cycleLog(UInt count)
    {
        LRob_typeServerCmdMoveAxesAbs move = zeroRecord<LRob_typeServerCmdMoveAxesAbs>();
        move.Header.Type = 2101;
        move.DynamicParameter.VelocityRate = 5000;
        move.DynamicParameter.AccelerationRate = 10000;
        move.DynamicParameter.DecelerationRate = 10000;
        move.DynamicParameter.JerkRate = 65535;
        move.ToolNo = 1;
        move.BlendingParameter[0] = 2.5f;
        move.Joint.J1 = 10.125f;
        move.Joint.J3 = -20.0f;
        move.Joint.J6 = 90.0f;
        const std::vector<Byte> wire = wirePayload(move);
        for (UInt id = 1; id <= count; ++id) {
            LRob_typeServerACREntry &e = sheet->statAcr.acrEntries[id];
            memset(static_cast<void *>(&e), 0, sizeof e);
            e.cmds.cmdPayloadBuffer.orderNumber[1] = id;
            e.cmd.Type = 2101;
            e.cmds.cmdPayloadBuffer.state = RL_SERVER_STATE_MSG_CREATED;
            memcpy(e.cmds.cmdPayloadBuffer.data, wire.data(), sizeof move);
        }
        drainLog();
        plc.putSeqHeader(18, 1, 0);
        plc.cycle();
        EXPECT_EQ(sheet->statAcr.acrEntries[count].state, RL_SERVER_STATE_CMD_BUFFERED_IN_PLANNER);
        std::vector<std::string> log;
        for (const std::string &line : drainLog())
            log.push_back(escaped(line));
        return log;
    }

    // The cycle's lines against the recorded ones under "== <count> moves".
    void expectRecordedLog(UInt count)
    {
        FixedClock clock;
        plc.control = 1;
        ASSERT_TRUE(plc.initialize());
        sheet->statSystemState.mandatoryCMDs.exchangeConfig = 1;
        sheet->statSystemState.state.rcPowerState = RL_SERVER_STATE_RA_POWER_ENABLED;
        sheet->statPersistentData.tools[1].isAvailable = 1;
        sheet->statPersistentData.frames[0].isAvailable = 1;
        const std::vector<std::string> log = cycleLog(count);
        const std::vector<std::string> recorded = textLines(readFile(kRecorded));
        const std::string heading = "== " + std::to_string(count) + " moves";
        auto at = std::find(recorded.begin(), recorded.end(), heading);
        ASSERT_NE(at, recorded.end()) << heading;
        ++at;
        auto sectionEnd = std::find_if(at, recorded.end(), [](const std::string &l) { return l.rfind("== ", 0) == 0; });
        ASSERT_EQ(log.size(), static_cast<size_t>(sectionEnd - at)) << heading;
        for (size_t i = 0; i < log.size(); ++i, ++at)
            ASSERT_EQ(log[i], *at) << heading << ", line " << i + 1;
    }
};

// Ten moves fit the log queue whole, the active one's lines too.
TEST_F(TaskManagerLogTest, TenNewMovesLogTheirLinesAsRecorded)
{
    expectRecordedLog(10);
}

// Of fifty the queue keeps the newest lines, as the bridge reads them.
TEST_F(TaskManagerLogTest, FiftyNewMovesLogTheirLinesAsRecorded)
{
    expectRecordedLog(50);
}

}  // namespace
