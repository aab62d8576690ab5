/*
 * Exercises the trace log and its per-component modes against real files in a work folder. The
 * fixture writes a known mode file and leaves a new read pending, so the first query in a test
 * takes its values from disk. Failures are checked twice, by the return code and by the report
 * that last_detail fetches from the exception store. Trace tests compare the text after a
 * 31-character prefix, whose content is left unchecked.
 */
#include "plcsrv/framework/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "plcsrv/framework/eh4a.h"
#include "work_folder.h"

namespace {

const char kModes[] = "Log/LOG.cfg";
const char kTrace[] = "Log/defaultLOG.log";

// Only RO varies; six other components get mode 1, and HT is left out on purpose because a test
// relies on its absence.
std::string mode_file(int roTrace, int roSim)
{
    std::string t = "Tr_mode RO = " + std::to_string(roTrace) + "\nSim_mode RO = " +
                    std::to_string(roSim) + "\n";
    for (const char *c : {"IP", "RE", "TA", "FA", "MG", "RH"})
        t += std::string("Tr_mode ") + c + " = 1\nSim_mode " + c + " = 1\n";
    return t;
}

// Joins code and text into one string, so a single comparison covers both.
std::string last_detail()
{
    int code = 0;
    char text[512] = "";
    EH4A_get_exception(&code, text);
    return std::to_string(code) + " " + text;
}

// Each case starts from a mode file to be read again.
class PlcTrace : public ::testing::Test {
protected:
    void SetUp() override
    {
        WorkFolder::write(kModes, mode_file(3, 2));
        ASSERT_EQ(LOG_set_mode("TA", 1, 1), 0);  // rewrites the file and forces a new read
        // The set call changed the file, so the known content is put back for the pending read to
        // find.
        WorkFolder::write(kModes, mode_file(3, 2));
    }
    WorkFolder work_;
};

}  // namespace

TEST_F(PlcTrace, QueryTable)
{
    struct Case {
        const char *comp;
        int result;
        const char *detail;  // the report it leaves, or null for none
    } cases[] = {
        {"RO", 0, nullptr},
        {"ro", LOG_INVALID, "16102 DETAIL      : invalid component name."},
        {"R1", LOG_INVALID, "16102 DETAIL      : invalid component name."},
        {"ROB", LOG_INVALID, "16102 DETAIL      : comp_id is null or some mode is null."},
        {nullptr, LOG_INVALID, "16102 DETAIL      : comp_id is null or some mode is null."},
        {"ZZ", LOG_INVALID, "16102 DETAIL      : invalid component name."},
        {"HT", 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.comp != nullptr ? c.comp : "null");
        // Plants a known report first: a query that reports nothing leaves the marker in place,
        // while a refused one replaces it.
        EH4A_show_exception(0, nullptr, "t", 1, "marker");
        int sim = -1, trace = -1;
        EXPECT_EQ(LOG_get_mode(c.comp, &sim, &trace), c.result);
        EXPECT_EQ(last_detail(), c.detail != nullptr ? c.detail : "0 DETAIL      : marker");
    }
    int sim = -1, trace = -1;
    EXPECT_EQ(LOG_get_mode("RO", &sim, &trace), 0);
    EXPECT_EQ(sim, 2);
    EXPECT_EQ(trace, 3);
    EXPECT_EQ(LOG_check_sim_mode("RO", 2), 1);
    EXPECT_EQ(LOG_check_sim_mode("RO", 1), 0);
    // A bad name yields 0, the same as a mode that differs, so only the report tells them apart.
    EXPECT_EQ(LOG_check_sim_mode("ROB", 2), 0);
    EXPECT_EQ(last_detail(), "16102 DETAIL      : comp_id = ROB is null or some mode is null.");
    EXPECT_EQ(LOG_get_mode("RO", nullptr, &trace), LOG_INVALID);
}

TEST_F(PlcTrace, SettingTable)
{
    // HT is kept in memory only: the file has no lines for it.
    int sim = -1, trace = -1;
    ASSERT_EQ(LOG_get_mode("RO", &sim, &trace), 0);
    EXPECT_EQ(LOG_set_mode("HT", 1, 1), 0);
    EXPECT_EQ(WorkFolder::read(kModes), mode_file(3, 2));
    // The set call forced a new read, and as the file has no HT lines the stored 1 is gone and
    // both modes are 0.
    EXPECT_EQ(LOG_get_mode("HT", &sim, &trace), 0);
    EXPECT_EQ(sim, 0);
    EXPECT_EQ(trace, 0);

    // Stored without a range test, refused by the next query (values kept).
    EXPECT_EQ(LOG_set_mode("IP", 0, 4), 0);
    EXPECT_EQ(LOG_get_mode("IP", &sim, &trace), LOG_INVALID);
    EXPECT_EQ(trace, 4);
    EXPECT_EQ(LOG_set_mode("XX", 0, 0), LOG_FAILURE);
    EXPECT_EQ(last_detail(), "16100 DETAIL      : XX component ID invalid.");

    // Setting works without a mode file, but it leaves a read pending; removing the file again
    // makes the query below fail.
    unlink(kModes);
    EXPECT_EQ(LOG_set_mode("RO", 1, 1), 0);
    unlink(kModes);
    EXPECT_EQ(LOG_get_mode("RO", &sim, &trace), LOG_FAILURE);
    EXPECT_EQ(last_detail(), "16100 DETAIL      : ./Log/LOG.cfg file not exist.");
}

TEST_F(PlcTrace, ModeFileThroughLinkIsNotUsed)
{
    const std::string target = work_.dir() + "/victim";
    WorkFolder::write(target, mode_file(1, 1));
    // symlink fails on an existing name, so the regular file has to go first.
    unlink(kModes);
    ASSERT_EQ(symlink(target.c_str(), kModes), 0);
    EXPECT_EQ(LOG_set_mode("RO", 2, 2), LOG_FAILURE);
    EXPECT_EQ(WorkFolder::read(target), mode_file(1, 1));
    int sim, trace;
    // The read left pending by SetUp makes this query open the file, where it meets the link.
    EXPECT_EQ(LOG_get_mode("RO", &sim, &trace), LOG_FAILURE);
}

TEST_F(PlcTrace, OddModeFileLinesReadAsZero)
{
    // Covers a number too large for an int, a value that is no number, and a 600-character line.
    // The IP line after it must still be read as 2.
    WorkFolder::write(kModes, "Tr_mode RO = 99999999999\nSim_mode RO = x\n" + std::string(600, 'z') +
                                  "\nSim_mode IP = 2\n");
    int sim = -1, trace = -1;
    EXPECT_EQ(LOG_get_mode("RO", &sim, &trace), 0);
    EXPECT_EQ(sim, 0);
    EXPECT_EQ(trace, 0);
    EXPECT_EQ(LOG_get_mode("IP", &sim, &trace), 0);
    EXPECT_EQ(sim, 2);
}

TEST_F(PlcTrace, TraceLines)
{
    LOG_trace("RO", LOG_TRACE_DISABLED, "Init", "started %d", 1);
    std::string text = WorkFolder::read(kTrace);
    ASSERT_EQ(text.size(), 31u + strlen(" <RO> Init started 1\n"));
    EXPECT_EQ(text.substr(31), " <RO> Init started 1\n");

    // Removing the file leaves the next read with one line only.
    EXPECT_EQ(unlink(kTrace), 0);
    LOG_trace("MG", LOG_TRACE_INT, "", "lost %d", 2);
    // The line is still written, but without the message text, and the problem goes to the
    // exception store.
    EXPECT_EQ(WorkFolder::read(kTrace).substr(31), " <MG>  \n");
    EXPECT_EQ(last_detail(), "16102 DETAIL      : Parameter error");

    EXPECT_EQ(unlink(kTrace), 0);
    LOG_trace("RO", 0, std::string(100, 'f').c_str(), "m");
    // A function name of 100 characters is cut to 79.
    EXPECT_EQ(WorkFolder::read(kTrace).substr(31), " <RO> " + std::string(79, 'f') + " m\n");

    WorkFolder::sized(kTrace, LOG_TRACE_LIMIT);
    LOG_trace("RO", 0, "F", "m");
    EXPECT_GT(WorkFolder::size(kTrace), LOG_TRACE_LIMIT);
    WorkFolder::sized(kTrace, LOG_TRACE_LIMIT + 1);
    LOG_trace("RO", 0, "F", "m");
    // One byte above the limit empties the file first, so just the new line remains: 31 + 10 = 41
    // bytes.
    EXPECT_EQ(WorkFolder::size(kTrace), 31 + (off_t)strlen(" <RO> F m\n"));
}
