// A trajectory taught in drag mode end to end: drag_recording.py starts
// robotctl on a temporary root, holds the foot-switch input, records over
// 8080, waits for the save announced on 8060 and replays the file.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace {

TEST(DragRecording, AFootSwitchDragIsRecordedSavedAnnouncedAndReplayed)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("drag_recording.py", root.dir(), ""), &text)) << text;
    printf("%s", text.c_str());
}

}  // namespace
