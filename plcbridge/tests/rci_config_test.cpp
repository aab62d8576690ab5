// Configuration loading at start-up: robot type, soft limits, dynamics, DH
// set and the tool, work-object and payload databases.

#include <string.h>

#include <string>

#include "bridge_root.h"
#include "plcbridge/rcihal/rci_config.h"
#include "plcbridge/rcihal/rci_utils.h"
#include "basetools/tests/test_paths.h"

using namespace plcbridge;

namespace {

// The tests insert rows by position, so the column order here must match their values. The ID of
// an entry is read from tool_id_no, not from id, which only sets the order.
const char kToolTable[] =
    "create table coordinate_system(id integer, name text, x real, y real, z real, rx real, ry real, rz real,"
    " type integer, installation_site integer, tool_id_no integer, load_id integer);";
// The last column, reference, ends up in referenceFrame.
const char kFrameTable[] =
    "create table wobj_coordinate_system(id integer, name text, x real, y real, z real, rx real, ry real,"
    " rz real, reference integer);";
const char kLoadTable[] = "create table load(id integer, name text, x real, y real, z real, weight real);";

// Runs the loaders on files and databases that each test writes under its own root, then compares
// the global parameter records and the console text. The output has to be captured before the
// loader is called.
class BridgeConfig : public BridgeRoot {
protected:
    // Console output is captured from here until out().
    void capture()
    {
        testing::internal::CaptureStdout();
        capturing_ = true;
    }
    void TearDown() override
    {
        // Ends a capture that a test left open, for instance after a failed assertion; the test
        // framework allows only one at a time.
        out();
        BridgeRoot::TearDown();
    }
    // Console output so far (capturing stops).
    std::string out()
    {
        // Later calls return the text kept by the first, so out() may be called again, as TearDown
        // does.
        if (!capturing_) return captured_;
        capturing_ = false;
        captured_ = testing::internal::GetCapturedStdout();
        return captured_;
    }
    // Builds a section whose values show where they belong: the tens count the parameter group,
    // the units the joint. D of joint 4 is 1 * 10 + 4 and reads 14.5, ALPHA of joint 5 reads 35.5.
    // skip leaves out the one key of that name.
    std::string dhSection(const char *section, const char *prefix, const char *skip = "") const
    {
        std::string text = std::string("[") + section + "]\n";
        const char *names[] = {"THETA", "D", "A", "ALPHA"};
        for (int n = 0; n < 4; ++n)
            for (int j = 1; j <= 6; ++j) {
                std::string key = std::string(prefix) + "_DH_PARAM_" + names[n] + std::to_string(j);
                if (key != skip) text += key + " = " + std::to_string(n * 10 + j) + ".5\n";
            }
        return text;
    }
    bool capturing_ = false;
    std::string captured_;
};

TEST_F(BridgeConfig, WithoutFilesTheDefaultsHold)
{
    // Filled with a pattern, so that the defaults and zeros checked below must have been written
    // by the loader and were not there before.
    memset(&m_robot_ctrl_param, 0x55, sizeof m_robot_ctrl_param);
    memset(&m_robotDHParam, 0x55, sizeof m_robotDHParam);
    capture();
    EXPECT_EQ(kxRCIHALInit(), 0);
    EXPECT_NE(out().find("read Robot Type :1\n"), std::string::npos);
    EXPECT_EQ(m_robot_ctrl_param.robotType, 1);
    const float dyn[8] = {2000, -1, -1, 1000, 100, -1, -1, 10};
    // Compares raw bytes, so the eight dynamics values must stay the first members of the record,
    // in this order.
    EXPECT_EQ(memcmp(&m_robot_ctrl_param, dyn, sizeof dyn), 0);
    ROBOT_COORDINATE_SYSTEM zero;
    // memcmp also looks at padding bytes, which memset clears for certain.
    memset(&zero, 0, sizeof zero);
    EXPECT_EQ(memcmp(&m_robot_ctrl_param.robot_coordinate_system, &zero, sizeof zero), 0);
    ROBOT_DH_PARAMETER dhZero;
    memset(&dhZero, 0, sizeof dhZero);
    EXPECT_EQ(memcmp(&m_robotDHParam, &dhZero, sizeof dhZero), 0);
}

TEST_F(BridgeConfig, KeysOfUserAndSpeedFiles)
{
    // J1 has both limits and J6 only the lower one, to show found and missing keys side by side.
    writeFile(USER_CFG, "[OTHER]\nROBOT_TYPE = 7\n[USER_PARAM]\nJ1_MAX_JOINT_LIMIT = 175.5\n"
                        "J1_MIN_JOINT_LIMIT = -175.5\nJ6_MIN_JOINT_LIMIT = -10\n");
    writeFile(SPEED_CFG, "[SPEED_PARAM]\nMAX_CART_VELOCITY = 1500\nDEFAULT_ACCELERATION = 55.5\n");
    capture();
    kxRCIHALInit();
    std::string text = out();
    EXPECT_EQ(m_robot_ctrl_param.robotType, 1);  // ROBOT_TYPE of another section is not read
    EXPECT_FLOAT_EQ(m_robot_swlimit.jointUpperLimit[0], 175.5f);
    EXPECT_FLOAT_EQ(m_robot_swlimit.jointLowerLimit[0], -175.5f);
    EXPECT_FLOAT_EQ(m_robot_swlimit.jointLowerLimit[5], -10.0f);
    EXPECT_FLOAT_EQ(m_robot_swlimit.jointUpperLimit[5], 0.0f);  // missing keys leave 0
    EXPECT_FLOAT_EQ(m_robot_ctrl_param.VelocityReference, 1500.0f);
    // Not in the speed file, so the built-in 2000 holds, as does the 10 of VelocityRate below. A
    // missing soft limit, by contrast, becomes 0.
    EXPECT_FLOAT_EQ(m_robot_ctrl_param.AccelerationReference, 2000.0f);
    EXPECT_FLOAT_EQ(m_robot_ctrl_param.VelocityRate, 10.0f);
    EXPECT_FLOAT_EQ(m_robot_ctrl_param.AccelerationRate, 55.5f);
    EXPECT_NE(text.find("J1_MAX_JOINT_LIMIT :175.500000\n"), std::string::npos);
    // This line is printed with two blanks before the line end, unlike the limit lines.
    EXPECT_NE(text.find("MAX_CART_VELOCITY :1500.000000  \n"), std::string::npos);
}

TEST_F(BridgeConfig, DhSetOfTheRobotType)
{
    struct Case {
        int code;
        std::string file;
        float d4;   // expected D of joint 4
        float a6;   // expected A of joint 6
    };
    // Section name and key prefix both depend on the type code. A missing key costs only its own
    // value: in the third row D of joint 4 is 0 while A of joint 6 still reads 26.5.
    const Case cases[] = {
        {102, dhSection("102", "KX5_2"), 14.5f, 26.5f},
        {102, dhSection("101", "KX5_2"), 0, 0},                              // keys under another section
        {201, dhSection("201", "KX10_1", "KX10_1_DH_PARAM_D4"), 0, 26.5f},  // one key missing
        {3, dhSection("003", "KX3_3"), 0, 0},                                // not a known type
    };
    // The rows share one global record. The second follows a row that filled it, and so does the
    // last, so their zeros show that old values are cleared and not kept.
    for (const Case &c : cases) {
        writeFile(DHPARA_CFG, c.file);
        kxRCIHALInitDHConfig(DHPARA_CFG, c.code);
        EXPECT_FLOAT_EQ(m_robotDHParam.D[3], c.d4) << c.code;
        EXPECT_FLOAT_EQ(m_robotDHParam.A[5], c.a6) << c.code;
    }
    // Loads the full set once more, now with the output captured, to check the first and last
    // joints and the printed text.
    writeFile(DHPARA_CFG, dhSection("102", "KX5_2"));
    capture();
    kxRCIHALInitDHConfig(DHPARA_CFG, 102);
    std::string text = out();
    EXPECT_FLOAT_EQ(m_robotDHParam.Theta[0], 1.5f);
    EXPECT_FLOAT_EQ(m_robotDHParam.D[0], 11.5f);
    EXPECT_FLOAT_EQ(m_robotDHParam.A[0], 21.5f);
    EXPECT_FLOAT_EQ(m_robotDHParam.Alpha[5], 36.5f);
    // Printed names count joints from 1, so ALPHA5 is the value in Alpha[4].
    EXPECT_NE(text.find("ALPHA5 :35.500000\n"), std::string::npos);
}

TEST_F(BridgeConfig, DefaultConfigurationCarriesTheSetOfType102)
{
    std::string src = std::string(ROBOT_SOURCE_DIR) + "/config/root";
    // Points the loaders at the configuration in the source tree, replacing the root set before.
    setenv("ROBOT_ROOT", src.c_str(), 1);
    kxRCIHALInitDHConfig(DHPARA_CFG, 102);
    EXPECT_FLOAT_EQ(m_robotDHParam.D[0], 0.152f);
    EXPECT_FLOAT_EQ(m_robotDHParam.A[1], -0.425f);
    // A quarter turn in radians.
    EXPECT_FLOAT_EQ(m_robotDHParam.Alpha[0], 1.5707963f);
    char value[255];
    // Returns 0 when the key is found and gives the value as text.
    EXPECT_EQ(ConfigFindEntry(EX_DEVICE_CFG, "ROBOT_CTRL", "REMOTE_CTRL_INF_PF_PERIOD", nullptr, value), 0);
    EXPECT_STREQ(value, "8");
}

TEST_F(BridgeConfig, DatabaseRowsFillEntriesInIdOrder)
{
    std::string tools = kToolTable;
    // Id 7 goes in before id 3, so that reading in insertion order would fail the checks below.
    tools += "insert into coordinate_system values(7,'t7',1,2,3,4,5,6,0,0,300,2);"
             "insert into coordinate_system values(3,'t3',NULL,0.5,0,0,0,0,0,0,9,NULL);";
    // Ids 10 to 31 are 22 rows; with 3 and 7 that makes 24, four more than the 20 entries hold.
    for (int i = 10; i < 32; ++i)
        tools += "insert into coordinate_system values(" + std::to_string(i) + ",'x',0,0,0,0,0,0,0,0,1,1);";
    makeDatabase(DB_TOOL_COORDINATE_SYSTEM, tools);
    makeDatabase(DB_FRAME_COORDINATE_SYSTEM,
                 std::string(kFrameTable) + "insert into wobj_coordinate_system values(1,'f',9,8,7,6,5,4,2);");
    makeDatabase(DB_LOAD_CONFIG, std::string(kLoadTable) + "insert into load values(1,'l',0.1,0.2,0.3,4.5);");
    memset(&m_robot_ctrl_param, 0, sizeof m_robot_ctrl_param);
    capture();
    EXPECT_EQ(kxRCIHALInitCoordinateSystem(), 0);
    EXPECT_EQ(kxRCIHALInitLoad(), 0);
    std::string text = out();
    const ROBOT_COORDINATE_SYSTEM &cs = m_robot_ctrl_param.robot_coordinate_system;
    EXPECT_FLOAT_EQ(cs.tool_coordinate_system[0].y, 0.5f);  // id 3 first
    EXPECT_FLOAT_EQ(cs.tool_coordinate_system[0].x, 0.0f);  // a NULL cell reads 0
    EXPECT_EQ(cs.tool_coordinate_system[0].loadNo, 0);
    // The second entry is the row with id 7.
    EXPECT_FLOAT_EQ(cs.tool_coordinate_system[1].rz, 6.0f);
    EXPECT_EQ(cs.tool_coordinate_system[1].ID, 44);  // low 8 bits of 300
    EXPECT_EQ(cs.tool_coordinate_system[1].loadNo, 2);
    // The last entry holds id 27: after ids 3 and 7 there is room for 18 more, 10 to 27, and 28 to
    // 31 are left out.
    EXPECT_EQ(cs.tool_coordinate_system[19].ID, 1);
    EXPECT_FLOAT_EQ(cs.frame_coordinate_system[0].x, 9.0f);
    EXPECT_EQ(cs.frame_coordinate_system[0].referenceFrame, 2);
    EXPECT_FLOAT_EQ(cs.load_config[0].weight, 4.5f);
    EXPECT_NE(text.find("coordinate_system: 24 rows, only the first 20 are read"), std::string::npos);
}

TEST_F(BridgeConfig, EmptyToolTableSkipsFramesButNotLoads)
{
    // The table exists but has no rows, which the loader reports as an error.
    makeDatabase(DB_TOOL_COORDINATE_SYSTEM, kToolTable);
    makeDatabase(DB_FRAME_COORDINATE_SYSTEM,
                 std::string(kFrameTable) + "insert into wobj_coordinate_system values(1,'f',9,8,7,6,5,4,2);");
    makeDatabase(DB_LOAD_CONFIG, std::string(kLoadTable) + "insert into load values(1,'l',0.1,0.2,0.3,4.5);");
    capture();
    // The failed tool table does not change the result of the whole start-up.
    EXPECT_EQ(kxRCIHALInit(), 0);
    std::string text = out();
    const ROBOT_COORDINATE_SYSTEM &cs = m_robot_ctrl_param.robot_coordinate_system;
    // The frame table does hold a row with x = 9, so 0 shows that it was not read after the tools
    // failed. The loads have a loader of their own and are still read.
    EXPECT_FLOAT_EQ(cs.frame_coordinate_system[0].x, 0.0f);
    EXPECT_FLOAT_EQ(cs.load_config[0].weight, 4.5f);
    EXPECT_NE(text.find("There is no data!"), std::string::npos);
    EXPECT_NE(text.find("select_info_sqlite3 err"), std::string::npos);
}

}  // namespace
