// Function coils written by a pymodbus master over loopback into the
// controller's Modbus slave, sampled by stepped task cycles.

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "basetools/sharedword.h"
#include "basetools/tests/test_paths.h"
#include "cmdiface/clientlink/jcmmodbusdb.h"
#include "cmdiface/clientlink/jcmmodbustcp.h"
#include "cmdiface/taskmodules/tests/detectors_fixture.h"
#include "motionctl/iofault/jmcerror.h"

namespace {

const int kPort = 15503;

class FuncInputPortTest : public DetectorTest {
protected:
    void SetUp() override
    {
        DetectorTest::SetUp();
        // The slave's own table replaces the fixture's.
        modbusSlave.mb_mapping = nullptr;
        ASSERT_EQ(0, jcmModbusTCPParamInit());
        ASSERT_EQ(0, jcmModbusMasterAddressInit());
        std::string sql = "sqlite3 " + root.path(MODBUS_CONTROLLER_DB) + " \"UPDATE modbus_tcp_config SET port=" +
                          std::to_string(kPort) + " WHERE modbusindex=0\"";
        ASSERT_EQ(0, system(sql.c_str()));
        setenv("ROBOT_BIND_LOOPBACK", "1", 1);
        ASSERT_EQ(0, jcmModbusTCPInit());
    }
    void TearDown() override
    {
        jcmModbusTCPRelease();
        unsetenv("ROBOT_BIND_LOOPBACK");
        modbusSlave.mb_mapping = mapping;  // freed by the fixture
        DetectorTest::TearDown();
    }
    static std::string NextLine(FILE *p)
    {
        char line[128];
        return fgets(line, sizeof line, p) != nullptr ? std::string(line) : std::string();
    }
};

TEST_F(FuncInputPortTest, CoilsFromAModbusMasterStartResetAndSwitchOutputs)
{
    Cycle();  // first sample
    SharedStore(mcb.paraError, kxCtlToolNumError);  // the Modbus state thread reads it
    // The writer holds each step until the cycles have sampled it.
    const std::string folder = root.path("/coilsteps");
    std::filesystem::create_directories(folder);
    auto taken = [&folder](int step) { std::ofstream(folder + "/taken" + std::to_string(step)); };
    std::string cmd = (std::string("/usr/bin/python3 ") + SourcePath("/cmdiface/taskmodules/porttests/coilwriter.py ")) +
                      std::to_string(kPort) + " " + folder + " 502=1,300=1,510=1 502=0 502=1 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(NextLine(p), "step 0\n");
    Cycle(2);
    taken(0);
    EXPECT_EQ(Drain(&g_Qinstcmd), std::vector<std::string>{"101:START"});
    EXPECT_EQ(ControlBoxDO(0), 1);
    EXPECT_EQ(jmcGetAllError(), 0);
    ASSERT_EQ(NextLine(p), "step 1\n");
    Cycle(2);
    taken(1);
    ASSERT_EQ(NextLine(p), "step 2\n");
    Cycle(2);
    taken(2);
    EXPECT_EQ(Drain(&g_Qinstcmd), std::vector<std::string>{"101:START"});
    pclose(p);
}

}  // namespace
