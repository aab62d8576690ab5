// Texts of the alarm codes and the table generated from the text file.

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "plcsrv/datasheet/alarm_texts.h"
#include "record_checks.h"
#include "basetools/tests/test_paths.h"

namespace {

// Gives the expected fallback text, with the code in decimal: 0x8D47 appears as 36167.
std::string notDefined(unsigned code)
{
    return "Warning Code( " + std::to_string(code) + " ) Not Defined";
}

TEST(AlarmTexts, CodesSeveritiesAndDefaults)
{
    // Severities 1 and 32 are the accepted ends, 0 and 33 the first values outside. The severity
    // is judged before the code: 0x8C03 has a text, yet with severity 33 the severity message is
    // expected.
    const struct {
        DWord code;
        int severity;
        std::string text;
    } cases[] = {
        {0x8C03, 28, "Robot disabled"},
        {0x8C03, 32, "Robot disabled"},
        {0x8C03, 1, "Robot disabled"},
        {0x8C03, 0, "Severity (0) Not Defined"},
        {0x8C03, 33, "Severity (33) Not Defined"},
        {0x9999, 255, "Severity (255) Not Defined"},
        {0x8D47, 28, notDefined(36167)},
        {0, 28, notDefined(0)},
        {0x00A5, 28, "Lifesign timeout"},
        {0x8AA5, 28, "Lifesign timeout"},
        {0x00A3, 28, "Telegram length does not match the length provided in the communication interface."},
        {0x8AA3, 28,
         "Telegram length does not match the length provided in the communication interface, or the "
         "communication interface is to small."},
        {0x6C05, 5, "Abortion of this command was requested by a GroupStop "},
        {0x6C06, 5, "Abortion of this command was requested by another motion command "},
        {0x8C42, 28, "Changing the JobID in PM 3 during runtime of this CMD is not supported. "},
        {0x8F19, 28, "Cannot execute command because current operation mode is local. "},
        {0x7C09, 20, "A program with the same number is already running. Multiple instances are not supported"},
        {0x6014, 5,
         "Synchronization of tool data is disabled, and the data is different on the RC. Tool = NUMBER  "
         "(Please Enter a valid SyncMode)"},
        {0x00FF, 5, "Internal code used to reset warnings"},
        {0x9A14, 29, "Illegal Execution Mode change"},
        {0x10000 + 0x8C03, 28, notDefined(0x10000 + 0x8C03)},  // whole-code match, no masking
    };
    // Severity 255 passes through the narrower SInt and must still be printed as 255.
    for (const auto &c : cases)
        EXPECT_EQ(RL_ErrorCodeToText(c.code, static_cast<SInt>(c.severity)), c.text) << std::hex << c.code;
}

TEST(AlarmTexts, CodesRaisedWithoutATextOfTheirOwn)
{
    // Severity 28 is in range, so the lookup gets as far as the code and the fallback text comes
    // from the code alone.
    const unsigned codes[] = {0x8D48, 0x8D49, 0x8D50, 0x8D51, 0x6D51, 0x8E20, 0x8E21,
                              0x8D88, 0x8D69, 0x8C65, 0x8C66, 0x6C14, 0x6C15};
    for (unsigned code : codes)
        EXPECT_EQ(RL_ErrorCodeToText(code, 28), notDefined(code)) << std::hex << code;
}

TEST(AlarmTexts, TableHolds294DistinctCodesInOrder)
{
    ASSERT_EQ(ALARM_TEXT_ROW_COUNT, 294);
    // Strictly less than the predecessor proves order and distinctness in one pass, because a
    // repeated code would compare equal.
    for (int i = 1; i < ALARM_TEXT_ROW_COUNT; i++)
        EXPECT_LT(ALARM_TEXT_ROWS[i - 1].code, ALARM_TEXT_ROWS[i].code) << i;
    // Looking up each row through the public function also covers the first and last rows, where a
    // search is most easily off by one.
    for (int i = 0; i < ALARM_TEXT_ROW_COUNT; i++)
        EXPECT_EQ(RL_ErrorCodeToText(ALARM_TEXT_ROWS[i].code, 28), ALARM_TEXT_ROWS[i].text);
}

TEST(AlarmTexts, GeneratedTableMatchesTheTextFile)
{
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/alarmgen.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const std::string cmd = (std::string("python3 ") + SourcePath("/scripts/gen_alarm_texts.py --out ")) + dir;
    // A missing interpreter or a failing script gives a non-zero status and ends the test here,
    // before there is a file to compare.
    ASSERT_EQ(system(cmd.c_str()), 0);
    // The text is read into memory before the clean-up, and the file goes before its directory
    // because rmdir removes empty directories only.
    const std::string fresh = readFile(dir + "/alarm_texts_table.cpp");
    unlink((dir + "/alarm_texts_table.cpp").c_str());
    rmdir(dir.c_str());
    // Without this check two empty texts would count as a match.
    EXPECT_FALSE(fresh.empty());
    // Comparing inside EXPECT_TRUE keeps a failure down to the hint below; EXPECT_EQ would print
    // both files.
    EXPECT_TRUE(fresh == readFile(SourcePath("/plcsrv/datasheet/alarm_texts_table.cpp")))
        << "run scripts/gen_alarm_texts.py and commit its output";
}

}  // namespace
