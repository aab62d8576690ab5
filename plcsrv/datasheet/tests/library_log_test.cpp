// Lines of the library log, their queue, the command and state lines, and
// the alarm functions with the alarm message log.

#include <string.h>

#include <memory>
#include <regex>
#include <vector>

#include <gtest/gtest.h>

#include "fixed_clock.h"
#include "plcsrv/datasheet/command_names.h"
#include "plcsrv/datasheet/library_log.h"

namespace {

const std::string NOW = "5-3-2024-9-5-12";  // the fixed clock's local time

std::vector<std::string> popAll()
{
    std::vector<std::string> lines;
    while (!RL_charLogData.is_empty())
        lines.push_back(RL_LogPop());
    return lines;
}

class LibraryLog : public ::testing::Test {
protected:
    FixedClock clock;
    LRob_typeLogging logging;
    void SetUp() override { memset(static_cast<void *>(&logging), 0, sizeof logging); }
};

TEST(LibraryLogLine, InfoLineOfTheRealClock)
{
    FixedClock::drainLog();
    RL_Log("x", "APPLOG");
    const std::string line = RL_LogPop();
    EXPECT_TRUE(std::regex_match(line, std::regex("INFO [1-9][0-9]?-[1-9][0-9]?-[0-9]{4}(-[0-9]{1,2}){3} APPLOG: x")))
        << line;
    EXPECT_EQ(RL_LogPop(), "");
}

TEST_F(LibraryLog, SeverityNames)
{
    const struct {
        int severity;
        const char *name;
    } cases[] = {
        {4, "DEBUG"},  {5, "INFO"},  {20, "WARN"},  {28, "ERROR"}, {29, "FATAL"},
        {0, "UNKNOWN SEVERITY ID: 0"}, {7, "UNKNOWN SEVERITY ID: 7"},
        {-28, "ERROR - leaving"},      {-5, "INFO - leaving"},    {-3, "UNKNOWN SEVERITY ID: 3 - leaving"},
    };
    for (const auto &c : cases) {
        RL_Log("m", "Data", static_cast<Int>(c.severity), &logging);
        EXPECT_EQ(RL_LogPop(), std::string(c.name) + " " + NOW + " Data: m") << c.severity;
    }
    EXPECT_EQ(+logging.syslogSentIndex, 10);
}

TEST_F(LibraryLog, LineLengthsWithAndWithoutARecord)
{
    const std::string prefix = "INFO " + NOW + " M: ";
    const struct {
        size_t length;
        bool withRecord;
        std::vector<size_t> entries;
    } cases[] = {
        {255, true, {255}}, {256, true, {}},       {300, true, {}},      {255, false, {255}},
        {256, false, {255, 1}}, {300, false, {255, 45}}, {511, false, {255, 256}},
        {512, false, {}},   {600, false, {}},
    };
    for (const auto &c : cases) {
        const std::string message(c.length - prefix.size(), 'a');
        const UInt before = logging.syslogSentIndex;
        if (c.withRecord)
            RL_Log(message, "M", 5, &logging);
        else
            RL_Log(message, "M", 5);
        EXPECT_EQ(+logging.syslogSentIndex, before + (c.withRecord ? 1 : 0)) << c.length;
        const std::vector<std::string> lines = popAll();
        ASSERT_EQ(lines.size(), c.entries.size()) << c.length;
        std::string joined;
        for (size_t i = 0; i < lines.size(); i++) {
            EXPECT_EQ(lines[i].size(), c.entries[i]) << c.length;
            joined += lines[i];
        }
        if (!lines.empty()) {
            EXPECT_EQ(joined, prefix + message);
        }
    }
    EXPECT_EQ(logging.combinedLog[0][0], 0) << "client log level 0 writes no row";
}

TEST_F(LibraryLog, SentIndexCountsModulo65536)
{
    logging.syslogSentIndex = 65535;
    RL_Log("m", "M", 5, &logging);
    EXPECT_EQ(+logging.syslogSentIndex, 0);
}

TEST_F(LibraryLog, FullQueueLosesItsOldestLine)
{
    EXPECT_EQ(RL_LogPop(), "");
    for (int i = 0; i < 257; i++)
        RL_Log(std::to_string(i), "M");
    const std::vector<std::string> lines = popAll();
    ASSERT_EQ(lines.size(), 256u);
    EXPECT_EQ(lines.front(), "INFO " + NOW + " M: 1");
    EXPECT_EQ(lines.back(), "INFO " + NOW + " M: 256");
    EXPECT_EQ(RL_LogPop(), "");
}

TEST_F(LibraryLog, CommandLines)
{
    const std::string head = " " + NOW + " {CMD}: m{Enable Robot}";
    RL_LogCmd("m", 3, 1000, 1, 4, 0x8C03, 0, 0, &logging);
    EXPECT_EQ(popAll(), (std::vector<std::string>{"ERROR" + head + "[3] error:8c03 - Robot disabled",
                                                  "INFO" + head + "[3] state:CREATED > ACTIVE"}));
    RL_LogCmd("m", 3, 1000, 4, 10, 0, 0x7C03, 0x6C08, &logging);
    EXPECT_EQ(popAll(),
              (std::vector<std::string>{"WARN" + head + " [3] warning: 7c03 - The Frame is currently used in the sequence",
                                        "INFO" + head + " [3] warning: 6c08 - The first motion is executed with reduced velocity.",
                                        "INFO" + head + "[3] state:ACTIVE > DONE6c08"}));
    RL_LogCmd("m", 3, 1000, 0, 7, 0, 0, 0, &logging);
    EXPECT_EQ(popAll(), (std::vector<std::string>{"INFO" + head + "[3] state:EMPTY > unknown state id: 7"}));
    RL_LogCmd("", 9, 5100, 0, 1, 0, 0, 0, &logging);
    EXPECT_TRUE(popAll().empty()) << "no state line for ReadActualPosition";
    RL_LogCmd("", 9, 5100, 0, 15, 0x8D47, 0, 0, &logging);
    EXPECT_EQ(popAll(), (std::vector<std::string>{"ERROR " + NOW +
                                                  " {CMD}: {ReadActualPosition}[9] error:8d47 - Warning Code( 36167 ) Not Defined"}));
    EXPECT_EQ(+logging.syslogSentIndex, 7);
}

TEST_F(LibraryLog, StateChangeLines)
{
    RL_LogRiState(0, &logging);
    RL_LogRiState(72, &logging);
    RL_LogRcSequenceState(91, &logging);
    RL_LogRcPowerState(0, 217, &logging);
    RL_LogRcPowerState(2, 209, &logging);
    EXPECT_EQ(popAll(), (std::vector<std::string>{
                            "WARN " + NOW + " {STATE RI}:  NOT_INITIALIZED",
                            "INFO " + NOW + " {STATE RI}:  SYNCHRONIZED",
                            "INFO " + NOW + " {STATE RC SEQ}:  IDLE",
                            "WARN " + NOW + " {STATE RC POWER}:  NOT_ENABLED transaction: RL_SERVER_TR_RA_POWER_DISABLE",
                            "INFO " + NOW + " {STATE RC POWER}:  ENABLED transaction: RL_SERVER_TR_RA_POWER_ENABLE_COMPLETE",
                        }));
}

class AlarmLog : public LibraryLog {
protected:
    std::unique_ptr<LRob_typeAlarmMessageLog> log{new LRob_typeAlarmMessageLog()};
    void SetUp() override
    {
        LibraryLog::SetUp();
        memset(static_cast<void *>(log.get()), 0, sizeof *log);
    }
    // An entry held since the given second of the day.
    void occupy(int i, int severity, int second)
    {
        LRob_typeServerAlarmMessage &m = log->messageEntries[i].message;
        m.MsgType = 2;
        m.Severity = static_cast<SInt>(severity);
        m.ErrorCode = static_cast<DWord>(0x1000 + i);
        m.Timestamp.YEAR = 2024;
        m.Timestamp.MONTH = 3;
        m.Timestamp.DAY = 5;
        m.Timestamp.HOUR = static_cast<USInt>(second / 3600);
        m.Timestamp.MINUTE = static_cast<USInt>(second / 60 % 60);
        m.Timestamp.SECOND = static_cast<USInt>(second % 60);
    }
    std::string text(int i) const
    {
        const LRob_typeServerAlarmMessage &m = log->messageEntries[i].message;
        return std::string(m.Text, m.Textlength);
    }
};

TEST_F(AlarmLog, AnAlarmTakesTheFirstFreeSlot)
{
    occupy(0, 20, 10);
    occupy(1, 28, 11);
    log->messageEntries[2].processed = 1;
    RL_AlarmMessageCMDError("lost", 0x8C03, 17, &logging, log.get());
    const LRob_typeServerAlarmMessageLogEntry &e = log->messageEntries[2];
    EXPECT_EQ(+e.message.MsgType, 4);
    EXPECT_EQ(+e.message.Severity, 28);
    EXPECT_EQ(+e.message.ErrorCode, 0x8C03u);
    EXPECT_EQ(+e.message.AcrID, 17);
    EXPECT_EQ(+e.message.CmdType, 0);
    EXPECT_EQ(text(2), "lost");
    EXPECT_EQ(e.message.Text[4], 0);
    EXPECT_EQ(LGF_DTLtoString_DE(e.message.Timestamp), NOW);
    EXPECT_EQ(+e.processed, 0);
    EXPECT_EQ(+log->messageEntries[3].message.MsgType, 0);
    EXPECT_EQ(popAll(), (std::vector<std::string>{"ERROR " + NOW + " {CMD}: lost"}));
    EXPECT_EQ(+logging.syslogSentIndex, 1);
}

TEST_F(AlarmLog, FullLogGivesUpTheOldestOfTheLowestSeverity)
{
    for (int i = 0; i < RL_ALARM_LOG_ENTRIES_USED; i++)
        occupy(i, i % 3 == 0 ? 20 : 28, 100 + i);
    occupy(10, 5, 500);
    occupy(30, 5, 200);  // the oldest of the lowest severity
    occupy(40, 4, 0);    // the lowest of all: the first to go
    // Entry 49 is free but lies beyond the bound the alarm functions use.
    RL_AlarmMessageRaWarning("warned", 0x7C03, &logging, log.get());
    EXPECT_EQ(text(40), "!!MSG_BUFFER_OVERFLOW!! - warned");
    EXPECT_EQ(+log->messageEntries[40].message.MsgType, 3);
    EXPECT_EQ(+log->messageEntries[49].message.MsgType, 0);
    RL_AlarmMessageRiError("failed", 0x8AA5, &logging, log.get());
    EXPECT_EQ(text(30), "!!MSG_BUFFER_OVERFLOW!! - failed");
    EXPECT_EQ(+log->messageEntries[30].message.MsgType, 1);
    EXPECT_EQ(+log->messageEntries[30].message.ErrorCode, 0x8AA5u);
    EXPECT_EQ(+log->messageEntries[10].message.ErrorCode, 0x1000u + 10);
    RL_AlarmMessageRaInfo("noted", 0x6A02, &logging, log.get());  // nothing below severity 5 is left
    EXPECT_EQ(text(0), "!!MERR_IN_MSG_HANDLING!! - noted");
    EXPECT_EQ(popAll(), (std::vector<std::string>{"WARN " + NOW + " {RA}: warned", "ERROR " + NOW + " {RI}: failed",
                                                  "INFO " + NOW + " {RA}: noted"}));
}

TEST_F(AlarmLog, FullLogOfErrorsGivesEntryZero)
{
    for (int i = 0; i < RL_ALARM_LOG_ENTRIES_USED; i++)
        occupy(i, 28, i);
    RL_AlarmMessageCMDError("again", 0x8F11, 4, &logging, log.get());
    EXPECT_EQ(text(0), "!!MERR_IN_MSG_HANDLING!! - again");
    EXPECT_EQ(+log->messageEntries[0].message.AcrID, 4);
    EXPECT_EQ(+log->messageEntries[0].message.MsgType, 4);
    EXPECT_EQ(+log->messageEntries[1].message.ErrorCode, 0x1001u);
}

TEST_F(AlarmLog, LongTextIsCutTo256Bytes)
{
    const std::string longText(300, 'x');
    RL_AlarmMessageRiWarning(longText, 0x00A5, &logging, log.get());
    EXPECT_EQ(+log->messageEntries[0].message.Textlength, 256);
    EXPECT_EQ(text(0), std::string(256, 'x'));
    EXPECT_TRUE(popAll().empty()) << "a line over 255 characters with a record is dropped";
    EXPECT_EQ(+logging.syslogSentIndex, 1);
}

TEST_F(AlarmLog, FatalErrorAndUnknownGroup)
{
    std::unique_ptr<LRob_typeSystemState> state(new LRob_typeSystemState());
    memset(static_cast<void *>(state.get()), 0, sizeof *state);
    RL_AlarmMessageRiFatalError("fatal", 0x9001, &logging, log.get(), state.get());
    EXPECT_EQ(+state->resetAllState, 1);
    EXPECT_EQ(+log->messageEntries[0].message.Severity, 29);
    RL__AlarmMessageHelper("odd", 0x8601, 5, 28, 7, &logging, log->messageEntries, RL_ALARM_LOG_ENTRIES_USED);
    EXPECT_EQ(+log->messageEntries[1].message.MsgType, 7);
    RL__AlarmMessageHelper("no log", 0x8601, 5, 28, 2, &logging, nullptr, 0);
    EXPECT_EQ(popAll(), (std::vector<std::string>{"FATAL " + NOW + " {RI}: fatal", "ERROR " + NOW + " {UNKNOWN}: odd",
                                                  "ERROR " + NOW + " {RC}: no log"}));
}

}  // namespace
