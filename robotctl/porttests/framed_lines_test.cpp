// Command lines on 8080 as a real stream cuts them, end to end:
// framed_lines.py starts robotctl on a temporary root and writes frames in
// pieces, a byte at a time, in zero-padded records, with a text behind zero
// bytes (refused), 5000 at once before a stop, and 5000 in pieces with
// robotctl held (SIGSTOP) for 1.5 s among them, each line answered once;
// then a new client after a stop reads only its own answers.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace {

TEST(FramedLines, EveryLineOfACutStreamIsAnsweredOnce)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("framed_lines.py", root.dir(), ""), &text)) << text;
    printf("%s", text.c_str());
}

}  // namespace
