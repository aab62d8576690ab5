// The README's examples of driving the arm: readme_examples.py starts
// robotctl on a temporary root and runs each marked example of the section
// against it, in order; with --alone, each example on a fresh robotctl of
// its own, as a reader who tries only that one meets it; with --cell, the
// cell's examples against the cell as `make run-cell` starts it (alone: each
// against a fresh cell).

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <string>

#include "basetools/tests/test_paths.h"
#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace {

TEST(ReadmeExamples, EveryExampleRunsAgainstTheController)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("readme_examples.py", root.dir(), ""), &text)) << text;
    printf("%s", text.c_str());
}

TEST(ReadmeExamples, EachExampleRunsAloneOnAFreshController)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("readme_examples.py", root.dir(), " --alone"), &text)) << text;
    printf("%s", text.c_str());
}

TEST(ReadmeExamples, AnExampleThatNeedsTheSimulatedDevicesSaysSoAndChangesNothingWithout)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    TestRoot root;
    std::string text;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("readme_examples.py", root.dir(), " --no-devices"), &text)) << text;
    printf("%s", text.c_str());
}

// The cell's examples, in order against one cell or (alone) each against a
// fresh cell of its own.
void runCellExamples(const std::string &alone)
{
    ASSERT_TRUE(std::filesystem::exists(RobotctlPath()));
    ASSERT_TRUE(std::filesystem::exists(PLCBRIDGE_PATH));
    ASSERT_TRUE(std::filesystem::exists(CNCBRIDGE_PATH));
    ASSERT_TRUE(std::filesystem::exists(FOCASSIM_PATH));
    TestRoot root;
    std::string text;
    const std::string extra = std::string(" --cell --plcbridge '") + PLCBRIDGE_PATH + "' --cncbridge '" +
                              CNCBRIDGE_PATH + "' --focassim '" + FOCASSIM_PATH + "'" + alone;
    EXPECT_EQ(0, RunCapturing(PortScriptCommand("readme_examples.py", root.dir(), extra), &text)) << text;
    printf("%s", text.c_str());
}

TEST(ReadmeExamples, EveryCellExampleRunsAgainstTheCell) { runCellExamples(""); }

TEST(ReadmeExamples, EachCellExampleRunsAloneOnAFreshCell) { runCellExamples(" --alone"); }

}  // namespace
