// Names of command types, states, modes and transactions; code texts; the
// local date and time as a DTL, as text and as a telegram time stamp.

#include <string.h>

#include <gtest/gtest.h>

#include "fixed_clock.h"
#include "plcsrv/datasheet/command_names.h"
#include "plcsrv/datasheet/datasheet_access.h"

namespace {

TEST(CommandNames, CommandTypesFromTheCatalogue)
{
    // Type 0 has a message of its own, ending in a space. A catalogue entry alone is not enough
    // for a name: the fill gives 7001 to CallSubprogram, yet the unknown text is expected here.
    // 65535 is the largest 16-bit type.
    const struct {
        UInt type;
        const char *name;
    } cases[] = {
        {0, "INVALID CMD TYPE: 0 "},         {1000, "Enable Robot"},
        {1101, "RestartContoller"},          {6017, "ReadAnalogInput"},
        {6107, "unknown cmd type: 6107"},    {7000, "unknown cmd type: 7000"},
        {7001, "unknown cmd type: 7001"},    {5101, "unknown cmd type: 5101"},
        {2300, "unknown cmd type: 2300"},    {5100, "ReadActualPosition"},
        {9002, "ReadRobotData"},             {65535, "unknown cmd type: 65535"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RL_ServerCmdTypeToStringHelper(c.type), c.name) << c.type;
}

TEST(CommandNames, NamesComeFromTheLiveCatalogue)
{
    // This refers to the shared record that the helper reads, so the change takes effect at once
    // and has to be undone for the other tests.
    LRob_typeServerCMDParameter &entry = RL_getAxesGroupParameter()->CMD.General.EnableRobot;
    char saved[sizeof entry.Name];
    memcpy(saved, entry.Name, sizeof saved);
    memset(entry.Name, 'N', sizeof entry.Name);  // fills the field: read up to its length
    // All 25 characters are used and no terminator is left, so the helper must stop at the field
    // length.
    EXPECT_EQ(RL_ServerCmdTypeToStringHelper(1000), std::string(25, 'N'));
    // EXPECT doesn't leave the test on failure, so the name is restored even if the check above
    // fails.
    memcpy(entry.Name, saved, sizeof saved);
    EXPECT_EQ(RL_ServerCmdTypeToStringHelper(1000), "Enable Robot");
}

TEST(CommandNames, StatesModesAndTransactions)
{
    // Each helper is tried with known numbers and with one that has no name, which must appear in
    // the text. Transactions fall back to the same wording as RA states, so that message alone
    // doesn't tell which helper wrote it.
    EXPECT_EQ(RL_ServerCmdStateToStringHelper(10), "DONE");
    EXPECT_EQ(RL_ServerCmdStateToStringHelper(0), "EMPTY");
    EXPECT_EQ(RL_ServerCmdStateToStringHelper(7), "unknown state id: 7");
    EXPECT_EQ(RL_ServerExecutionModeToStringHelper(8), "SEC_SEQ_BUFF_ABORT");
    EXPECT_EQ(RL_ServerExecutionModeToStringHelper(4), "unknown ExecutionMode id: 4");
    EXPECT_EQ(RL_ServerRaStateToStringHelper(95), "INTERRUPTING");
    EXPECT_EQ(RL_ServerRaStateToStringHelper(3), "unknown RA state id: 3");
    EXPECT_EQ(RL_ServerRaTransactionToStringHelper(119), "RL_SERVER_TR_RA_SEQ_INTERRUPT_COMPLETED");
    EXPECT_EQ(RL_ServerRaTransactionToStringHelper(217), "RL_SERVER_TR_RA_POWER_DISABLE");
    EXPECT_EQ(RL_ServerRaTransactionToStringHelper(117), "unknown RA state id: 117");
    EXPECT_EQ(RL_ServerRiStateToStringHelper(72), "SYNCHRONIZED");
    EXPECT_EQ(RL_ServerRiStateToStringHelper(1), "unknown RI state id: 1");
}

TEST(CommandNames, HexadecimalCodes)
{
    // The digits are lower case without prefix or leading zeros, and zero still gives one digit.
    EXPECT_EQ(HTA(0x8C03), "8c03");
    EXPECT_EQ(HTA(0x00A5), "a5");
    EXPECT_EQ(HTA(0), "0");
    EXPECT_EQ(HTA(0xFFFF), "ffff");
}

TEST(CommandNames, DateAndTimeText)
{
    // A fresh DTL stands at 1 January 1970. The text runs day, month, year and time without
    // padding, so 9:05 reads 9-5.
    DTL d;
    EXPECT_EQ(LGF_DTLtoString_DE(d), "1-1-1970-0-0-0");
    d.YEAR = 2024;
    d.MONTH = 3;
    d.DAY = 7;
    d.HOUR = 9;
    d.MINUTE = 5;
    d.SECOND = 12;
    EXPECT_EQ(LGF_DTLtoString_DE(d), "7-3-2024-9-5-12");
}

TEST(CommandNames, LocalTimeKeepsWeekdayAndNanosecond)
{
    // The clock has to exist before the time is read and stay alive for both calls below.
    FixedClock clock;  // a Tuesday, 250 ms past the second
    const DTL now = RD_SYS_T();
    EXPECT_EQ(+now.YEAR, 2024);
    EXPECT_EQ(+now.MONTH, 3);
    EXPECT_EQ(+now.DAY, 5);
    EXPECT_EQ(+now.HOUR, 9);
    EXPECT_EQ(+now.MINUTE, 5);
    EXPECT_EQ(+now.SECOND, 12);
    // Weekday and nanosecond don't follow the clock: the 250 ms are absent, and 5 is not Tuesday
    // but Thursday counted from Sunday as 1, the weekday of 1 January 1970.
    EXPECT_EQ(+now.WEEKDAY, 5);
    EXPECT_EQ(+now.NANOSECOND, 0u);
    const LRob_typeServerTimeStamp stamp = RL_HelpRdLocTimestamp();
    // Days are counted from 1 January 1990: 34 years give 12418 with 8 leap days, and 5 March adds
    // 31 + 29 + 4, which makes 12482.
    EXPECT_EQ(+stamp.Datee, 12482);
    EXPECT_EQ(+stamp.Time, (9u * 3600 + 5 * 60 + 12) * 1000);
}

DTL dtl(int year, int month, int day, int hour, int minute, int second, unsigned nanosecond)
{
    // The weekday is not set and keeps the value of a fresh DTL.
    DTL d;
    d.YEAR = static_cast<UInt>(year);
    d.MONTH = static_cast<USInt>(month);
    d.DAY = static_cast<USInt>(day);
    d.HOUR = static_cast<USInt>(hour);
    d.MINUTE = static_cast<USInt>(minute);
    d.SECOND = static_cast<USInt>(second);
    d.NANOSECOND = nanosecond;
    return d;
}

TEST(CommandNames, TelegramTimeStampOfADtl)
{
    // Times before 1990 give zero for the days and also for the milliseconds, so 23:59:59 on the
    // last day of 1989 is dropped entirely. Nanoseconds are cut, not rounded: 500000000 adds 500
    // ms, 999999 adds nothing. 1 March 2000 is 3652 + 31 + 29 = 3712 days, and 86399999 is the
    // last millisecond of a day.
    const struct {
        DTL time;
        int days;
        unsigned ms;
    } cases[] = {
        {DTL(), 0, 0},
        {dtl(1989, 12, 31, 23, 59, 59, 0), 0, 0},
        {dtl(1990, 1, 1, 0, 0, 0, 0), 0, 0},
        {dtl(1990, 1, 2, 12, 0, 0, 500000000), 1, 43200500},
        {dtl(2000, 3, 1, 0, 0, 1, 999999), 3712, 1000},   // after a leap day of a century year
        {dtl(2024, 3, 7, 23, 59, 59, 999000000), 12484, 86399999},
    };
    for (const auto &c : cases) {
        const LRob_typeServerTimeStamp s = RL_DTLtoServerTimeStamp(c.time);
        EXPECT_EQ(+s.Datee, c.days) << LGF_DTLtoString_DE(c.time);
        EXPECT_EQ(+s.Time, c.ms) << LGF_DTLtoString_DE(c.time);
    }
}

}  // namespace
