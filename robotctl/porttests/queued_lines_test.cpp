// Command lines queued on 8080 when a stop comes, end to end: queued_lines.py
// starts robotctl on a temporary root, queues lines, stops them by each
// route the simulated cell offers and checks that every line is answered
// once; then 200 back-to-back Mode pairs, every line answered.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace {

TEST(QueuedLines, EveryQueuedLineIsAnsweredOnAStop)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("queued_lines.py", root.dir(), ""), &text)) << text;
    printf("%s", text.c_str());
}

}  // namespace
