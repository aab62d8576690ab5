// The log drain moves one library line per pass into the main log.

#include <string.h>

#include <regex>
#include <string>

#include "bridge_root.h"
#include "plcbridge/main/bridge_main.h"
#include "plcsrv/datasheet/library_log.h"
#include "plcsrv_interface.h"

using namespace plcbridge;

namespace {

// Runs each test with an emptied library log and the main log open on a file of its own.
class LogDrain : public BridgeRoot {
protected:
    void SetUp() override
    {
        BridgeRoot::SetUp();
        char line[257];
        // Lines left in the library log would be moved by the first pass and break the counts.
        // Clearing the buffer each time lets a call that writes nothing end the loop.
        do {
            memset(line, 0, sizeof line);
            pvl_get_log(line);
        } while (line[0] != '\0');
        memset(&logger, 0, sizeof logger);
        ASSERT_EQ(CLogInitLogger(&logger, "/tmp/test.log"), 0);
    }
    void TearDown() override
    {
        CLogUninitLogger(&logger);
        BridgeRoot::TearDown();
    }
};

TEST_F(LogDrain, OneLibraryLinePerPassWithTheTimePrefix)
{
    EXPECT_EQ(LogDrainPass(), 0);  // an empty library log writes nothing
    EXPECT_EQ(readFile("/tmp/test.log"), "");
    RL_Log("abc", "APPLOG", 5);
    RL_Log("def", "APPLOG", 5);
    EXPECT_EQ(LogDrainPass(), 1);
    // The pattern must match the whole file, so it also fails if the first pass has already moved
    // "def".
    std::string text = readFile("/tmp/test.log");
    EXPECT_TRUE(std::regex_match(text, std::regex("#\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d->[^\n]* APPLOG: abc\n")))
        << text;
    EXPECT_EQ(LogDrainPass(), 1);
    EXPECT_EQ(LogDrainPass(), 0);
    EXPECT_NE(readFile("/tmp/test.log").find("APPLOG: def\n"), std::string::npos);
}

}  // namespace
