/*
 * Writes event records with KELM_logging and reads the log file back to check the record layout,
 * the emptying above the size limit and the cases that must write nothing. The log path is
 * relative, so a WorkFolder has to exist before the first call and stay alive until the last read.
 * The expected process line is built from the running test program itself, through its link in
 * /proc and its process id.
 */
#include "plcsrv/framework/kelm.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "work_folder.h"

namespace {

const char kLog[] = "Log/EH/logging.dat";

// Returns the text from the first match of head up to the newline, or to the end if none follows.
// A missing head gives an empty string, so the caller's comparison fails with a readable message.
std::string line_of(const std::string &text, const char *head)
{
    size_t at = text.find(head);
    if (at == std::string::npos) return "";
    return text.substr(at, text.find('\n', at) - at);
}

std::string this_program()
{
    char target[4096];
    // readlink adds no terminator, so one byte is held back for it; a failed call returns -1 and
    // leaves an empty name.
    ssize_t n = readlink("/proc/self/exe", target, sizeof target - 1);
    target[n > 0 ? n : 0] = '\0';
    std::string p = target;
    return p.substr(p.rfind('/') + 1);
}

}  // namespace

TEST(PlcEventLog, RecordLines)
{
    const std::string longMessage(300, 'm');
    struct Case {
        int code;
        const char *path;
        const char *message;
        const char *errorLine;
        const char *fileName;
        std::string detail;
    } cases[] = {
        {0, "a/b/gftm.cpp", "all fine", "SYSTEM_EVENT                : OK", "gftm.cpp", "all fine"},
        {0x47460701, "gftm.cpp", "a\nb", "SYSTEM_ERROR                : GF-0701 ", "gftm.cpp", "ab"},
        {0x12345678, "dir/sub/", "x", "SYSTEM_ERROR                : XX-XXXX ", "sub", "x"},
        {7, "", longMessage.c_str(), "SYSTEM_ERROR                : XX-XXXX ", "",
         std::string(255, 'm')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.errorLine);
        WorkFolder work;
        // The table pins the edge cases: "dir/sub/" is logged as "sub", a newline in the message
        // is dropped, and 300 characters are cut to 255.
        KELM_logging(c.code, c.path, 514, "%s", c.message);
        const std::string text = WorkFolder::read(kLog);
        EXPECT_EQ(text.substr(0, 30), "TIME                        : ");
        EXPECT_EQ(line_of(text, "MACHINE"), "MACHINE                     : 2010    Rel : 1.0.0 ");
        EXPECT_EQ(line_of(text, "PROCESS"), "PROCESS                     : " + this_program() + "(" +
                                                std::to_string(getpid()) + ") --> " + c.fileName +
                                                " : 514 ");
        EXPECT_EQ(line_of(text, "SYSTEM_"), c.errorLine);
        EXPECT_EQ(line_of(text, "DETAIL"), "DETAIL                      : " + c.detail);
        EXPECT_EQ(text.substr(text.size() - 71), std::string(70, '-') + "\n");
    }
}

TEST(PlcEventLog, SizeLimitEmptiesOnlyAboveTwentyMebibytes)
{
    WorkFolder work;
    WorkFolder::sized(kLog, KELM_EVENT_LOG_LIMIT);
    // A log exactly at the limit is still appended to; one byte more, as set below, empties it
    // first.
    KELM_logging(0, "f", 1, "kept");
    EXPECT_GT(WorkFolder::size(kLog), KELM_EVENT_LOG_LIMIT);
    WorkFolder::sized(kLog, KELM_EVENT_LOG_LIMIT + 1);
    KELM_logging(0, "f", 1, "emptied");
    const off_t size = WorkFolder::size(kLog);
    EXPECT_GT(size, 0);
    EXPECT_LT(size, 1024);
    EXPECT_NE(WorkFolder::read(kLog).find("emptied"), std::string::npos);
}

TEST(PlcEventLog, SilentWithoutFolderOrThroughLink)
{
    {
        WorkFolder work(false);
        KELM_logging(0, "f", 1, "nowhere");
        EXPECT_EQ(WorkFolder::size(kLog), -1);
    }
    WorkFolder work;
    const std::string target = work.dir() + "/victim";
    WorkFolder::write(target, "precious");
    ASSERT_EQ(symlink(target.c_str(), kLog), 0);
    WorkFolder::sized(target, KELM_EVENT_LOG_LIMIT + 1);
    KELM_logging(0x47460701, "f", 1, "through the link");
    // An unchanged size shows that the oversized target was neither emptied nor appended to.
    EXPECT_EQ(WorkFolder::size(target), KELM_EVENT_LOG_LIMIT + 1);
    WorkFolder::write(target, "precious");
    KELM_logging(0x47460701, "f", 1, "through the link");
    EXPECT_EQ(WorkFolder::read(target), "precious");

    // Switched off, nothing is written.
    unlink(kLog);
    KELM_cn_print_log = 0;
    KELM_logging(0, "f", 1, "off");
    // The switch is global, so it goes back on for later tests.
    KELM_cn_print_log = 1;
    EXPECT_EQ(WorkFolder::size(kLog), -1);
}
