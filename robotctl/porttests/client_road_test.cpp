// The client road end to end: client_road.py starts robotctl on a temporary
// root and drives it through its ports with raw and XML-RPC clients. Here it
// runs under the fixed-ports lock like every test of this folder.

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "test_root.h"

namespace fs = std::filesystem;

namespace {

std::string Quoted(const std::string &s) { return "'" + s + "'"; }

TEST(ClientRoad, RobotctlAnswersItsClientsEndToEnd)
{
    const std::string program = (fs::read_symlink("/proc/self/exe").parent_path() / "robotctl").string();
    ASSERT_TRUE(fs::exists(program));
    TestRoot root;
    const std::string script = std::string(ROBOT_SOURCE_DIR) + "/robotctl/porttests/client_road.py";
    const std::string command = "python3 " + Quoted(script) + " --program " + Quoted(program) + " --source " +
                                Quoted(ROBOT_SOURCE_DIR) + " --root " + Quoted(root.dir()) + " 2>&1";
    FILE *out = popen(command.c_str(), "r");
    ASSERT_NE(nullptr, out);
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, out)) > 0) text.append(buf, n);
    int status = pclose(out);
    ASSERT_TRUE(WIFEXITED(status)) << text;
    EXPECT_EQ(0, WEXITSTATUS(status)) << text;
    printf("%s", text.c_str());
}

}  // namespace
