// The button box, the open-Lua slots, the power-on output levels, the smart
// tool, the teach tool and the exception routine, run as command lines run
// them, over the default device configuration.

#include <string.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "basetools/tools_log.h"
#include "basetools/tools_log_testhooks.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "cmdiface/luaruntime/tests/luaruntime_fixture.h"
#include "cmdiface/taskmodules/jtcdevice.h"
#include "ecathal/tests/bus_fixture.h"
#include "ecrtsim.h"
#include "peridrv/jdevopenlua.h"
#include "basetools/tests/test_paths.h"

namespace {

// Runs the device-setting Lua calls and checks each result in several places: the returned values,
// the text in the result record, the line saved in the device configuration and, for some, the
// state kept in the process. The first fixture writes a fresh copy of the default configuration
// for every test, so saved lines start from known values. The second brings up a simulated bus
// instead, because the power-on levels are also sent to a board. Refused calls are followed by a
// look at the saved values, which must not have moved.
const char kDeviceConfig[] = "/usr/local/etc/controller/ex_device.config";

// Reads the configuration from the source tree. The tests change only the copy that SetUp writes
// under root.
std::string defaultDeviceConfig()
{
    std::ifstream in(std::string(SourcePath("/config/root")) + kDeviceConfig, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returns the whole "KEY = value" line without its newline, or an empty string if the key is
// absent. The leading newline in the search keeps a key from matching the tail of a longer one,
// but it also means that a key on the very first line is not found. A last line without a newline
// still works, because substr stops at the end of the text.
std::string savedLine(const std::string &text, const std::string &key)
{
    const size_t at = text.find("\n" + key + " = ");
    return at == std::string::npos ? "" : text.substr(at + 1, text.find('\n', at + 1) - at - 1);
}

// Compares the end of the message, since Lua puts the chunk position in front. The words before
// the number keep code 4 from matching 14.
bool refusedWith(const std::string &error, int code)
{
    return endsWith(error, "robot errcode:" + std::to_string(code));
}

class LuaDeviceSettingsTest : public LuaRuntimeTest {
protected:
    void SetUp() override
    {
        LuaRuntimeTest::SetUp();
        // The log directory has to exist before the log module is reset, and the configuration is
        // in place before the open-Lua slots are initialised.
        std::filesystem::create_directories(root.path("/usr/local/etc/controller/rblog/"));
        LogModuleResetForTest(0);
        root.writeFile(kDeviceConfig, defaultDeviceConfig());
        std::filesystem::create_directories(root.path("/usr/local/etc/web/file/user/"));
        ASSERT_EQ(0, jdevCtrlOpenLuaInit());
    }
    void TearDown() override
    {
        // Giving a slot the empty name unloads it, so a script that a test left running ends
        // before the base fixture is torn down.
        for (int i = 0; i < CTRL_OPEN_LUA_SLOTS; ++i) jdevSetCtrlOpenLUAName(i, "");
        LuaRuntimeTest::TearDown();
        LogModuleResetForTest(1);
    }
    std::string config() const { return root.readFile(kDeviceConfig); }
    std::string line(const std::string &key) const { return savedLine(config(), key); }
    std::string text() const { return resultRecord().msgcontent; }
    void script(const std::string &name, const std::string &body)
    {
        root.writeFile(std::string(CTRL_OPEN_LUA_DIR) + name, body);
    }
    // A chunk that fails never assigns r, and results() would then read the table of an earlier
    // chunk.
    void clearR()
    {
        lua_pushnil(L);
        lua_setglobal(L, "r");
    }
};

TEST_F(LuaDeviceSettingsTest, ButtonBox)
{
    ASSERT_EQ(run("r = {SetBtnBoxVersion(2.5), GetBtnBoxVersion()}"), "");
    EXPECT_EQ(results(), (std::vector<double>{0, 2.5}));
    EXPECT_EQ(text(), "2.500000");

    ASSERT_EQ(run("r = {SetBtnBoxDragConfig(1, 2, 3, 300), GetBtnBoxDragConfig()}"), "");
    // In a Lua table constructor a call in the middle gives one value and the last call gives all
    // of its values: the first 1 is the setter's answer, the other four come from the getter.
    EXPECT_EQ(results(), (std::vector<double>{1, 1, 2, 3, 300}));
    EXPECT_EQ(text(), "1,2,3,300");
    EXPECT_EQ(line("DRAGBTNBOX_DRAGSTATE_TIMEOUT"), "DRAGBTNBOX_DRAGSTATE_TIMEOUT = 300.000000");
    EXPECT_TRUE(refusedWith(run("SetBtnBoxDragConfig(1, 2, 3)"), 3));
    EXPECT_TRUE(refusedWith(run("GetBtnBoxDragConfig(1)"), 3));

    // Five steps: eight values, the steps themselves never shown.
    ASSERT_EQ(run("r = {SetBtnBoxResetIPPassword(1, 5, {1, 0, 1, 1, 0}, 3)}"), "");
    EXPECT_EQ(results(), std::vector<double>{1});
    ASSERT_EQ(run("r = {GetBtnBoxResetIPPassword()}"), "");
    EXPECT_EQ(results(), (std::vector<double>{1, 5, 0, 0, 0, 0, 0, 3}));
    EXPECT_EQ(text(), "1,5,0,0,0,0,0,3");
    // A length of 3 reads three elements only; a table too short for its
    // length fails in the read; more than ten steps is refused before the
    // table is looked at.
    ASSERT_EQ(run("SetBtnBoxResetIPPassword(1, 3, {1, 0, 1}, 4)"), "");
    EXPECT_EQ(line("RESETIP_PASSWORD_LENGTH"), "RESETIP_PASSWORD_LENGTH = 3.000000");
    // The steps are packed as bits: 1, 0, 1 gives binary 101, which is 5.
    EXPECT_EQ(line("RESETIP_PASSWORD_WORDS"), "RESETIP_PASSWORD_WORDS = 5.000000");
    EXPECT_TRUE(endsWith(run("SetBtnBoxResetIPPassword(1, 4, {1, 0, 1}, 4)"), "number expected, got nil)"));
    EXPECT_TRUE(refusedWith(run("SetBtnBoxResetIPPassword(1, 11, 'not a table', 4)"), 4));
    // A step has to be 0 or 1, so the 2 is refused. The line read next still holds 3, so neither
    // this call nor the two before it saved its length.
    EXPECT_TRUE(refusedWith(run("SetBtnBoxResetIPPassword(1, 2, {1, 2}, 4)"), 4));
    EXPECT_EQ(line("RESETIP_PASSWORD_LENGTH"), "RESETIP_PASSWORD_LENGTH = 3.000000");

    for (int val : {0, 1, 2}) {
        clearR();
        ASSERT_EQ(run("r = {BtnBoxResetIP(" + std::to_string(val) + ")}"), "") << val;
        EXPECT_EQ(results(), std::vector<double>{0}) << val;
    }
}

TEST_F(LuaDeviceSettingsTest, OpenLuaSlots)
{
    script("a.lua", "");
    script("c.lua", "");
    script("poll.lua", "while GetOpenLUAStopFlag(1) == 0 do sleep_ms(10) end");
    // This script exists, so the refusal of '../other/x.lua' is not due to a missing file.
    root.writeFile("/usr/local/etc/web/file/other/x.lua", "");
    struct Case {
        const char *chunk;
        int code;  // 0: answers 1; -1: the runtime's argument error
    } cases[] = {
        {"SetCtrlOpenLUAName(4, 'a.lua')", 4},
        {"SetCtrlOpenLUAName(-1, 'a.lua')", 4},
        {"SetCtrlOpenLUAName(0, '../other/x.lua')", 144},
        {"SetCtrlOpenLUAName(0, '../../other/x.lua')", 144},
        {"SetCtrlOpenLUAName(0, 'sub/a.lua')", 144},
        {"SetCtrlOpenLUAName(0, '..')", 144},
        {"SetCtrlOpenLUAName(0, '.')", 144},
        {"SetCtrlOpenLUAName(0, 'a.lua\\nOPEN_LUA_LOAD0 = 1')", 144},
        {"SetCtrlOpenLUAName(0, 'missing.lua')", 144},
        {"SetCtrlOpenLUAName(0, string.rep('n', 127))", 144},
        {"SetCtrlOpenLUAName(0, string.rep('n', 128))", 4},
        {"SetCtrlOpenLUAName(0, {})", 4},
        {"SetCtrlOpenLUAName(0)", 3},
        {"SetCtrlOpenLUAName('x', 'a.lua')", -1},
        {"SetCtrlOpenLUAName(0, 'a.lua')", 0},
        {"SetCtrlOpenLUAName(2, 'c.lua')", 0},
        {"SetCtrlOpenLUAErrCode(0, 7)", 0},
        {"SetCtrlOpenLUAErrCode(5, 7)", 4},
        {"UnloadCtrlOpenLUA(4)", 4},
        {"LoadCtrlOpenLUA(-1)", 4},
        {"GetCtrlOpenLUAName(1)", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chunk);
        clearR();
        const std::string e = run(std::string("r = {") + c.chunk + "}");
        if (c.code == 0) {
            EXPECT_EQ(e, "");
            EXPECT_EQ(results(), std::vector<double>{1});
        } else if (c.code < 0) {
            EXPECT_TRUE(endsWith(e, "number expected, got string)")) << e;
        } else {
            EXPECT_TRUE(refusedWith(e, c.code)) << e;
        }
    }
    EXPECT_EQ(line("OPEN_LUA_LOAD0"), "OPEN_LUA_LOAD0 = 0");

    ASSERT_EQ(run("r = GetCtrlOpenLUAName()"), "");
    lua_getglobal(L, "r");
    // The four slots are joined by commas, and an empty slot leaves nothing between them: here
    // slots 1 and 3 have no name.
    EXPECT_STREQ(lua_tostring(L, -1), "a.lua,,c.lua,");
    lua_pop(L, 1);
    EXPECT_EQ(text(), "a.lua,,c.lua,");

    // The script loops until its stop flag is raised, so the slot is still busy when the second
    // load is refused with 148.
    ASSERT_EQ(run("SetCtrlOpenLUAName(1, 'poll.lua') LoadCtrlOpenLUA(1)"), "");
    EXPECT_TRUE(refusedWith(run("LoadCtrlOpenLUA(1)"), 148));
    ASSERT_EQ(run("r = {UnloadCtrlOpenLUA(1)}"), "");
    EXPECT_EQ(results(), std::vector<double>{1});
    // Loaded once more, so that the empty name below meets a running script.
    ASSERT_EQ(run("LoadCtrlOpenLUA(1)"), "");
    // The empty name unloads the slot.
    ASSERT_EQ(run("r = {SetCtrlOpenLUAName(1, '')}"), "");
    EXPECT_EQ(results(), std::vector<double>{1});
    // Starts as 0xff so that a call which wrote nothing would not pass for "no slot running".
    uint8_t running = 0xff;
    jdevGetCtrlOpenLUARunState(&running);
    EXPECT_EQ(running, 0);
    EXPECT_TRUE(refusedWith(run("LoadCtrlOpenLUA(3)"), 147));
}

TEST_F(LuaDeviceSettingsTest, SmartToolAndTeachTool)
{
    ASSERT_EQ(run("r = {SmartToolSetConfig(12, 0, 13, 1, 14, 7, 15, 0, 16, 2)}"), "");
    EXPECT_EQ(results(), std::vector<double>{1});
    EXPECT_EQ(line("CPARAM"), "CPARAM = 7.000000");
    const std::string before = config();
    // The sixth value may be 7 but not 8. The refusal comes before anything is stored, so both the
    // file and smartToolParam keep the earlier set.
    EXPECT_TRUE(refusedWith(run("SmartToolSetConfig(0, 0, 0, 0, 14, 8, 0, 0, 0, 0)"), 4));
    EXPECT_EQ(config(), before);
    EXPECT_EQ(smartToolParam[4], 14);
    EXPECT_EQ(smartToolParam[5], 7);
    EXPECT_TRUE(refusedWith(run("SmartToolSetConfig(0, 0, 0, 0, 14, 8, 0, 0, 0)"), 3));

    ASSERT_EQ(run("r = {AxleIOToolSetIOIndex(5)}"), "");
    EXPECT_EQ(results(), std::vector<double>{1});
    EXPECT_EQ(line("AXLE_IO_TOOL_IO_INDEX"), "AXLE_IO_TOOL_IO_INDEX = 5.000000");
    for (const char *chunk : {"AxleIOToolLUAOperate(0)", "AxleIOToolLUAOperate(-1)", "AxleIOToolLUAOperate(1)",
                              "AxleIOToolLUACommandAdd(0)"}) {
        clearR();
        ASSERT_EQ(run(std::string("r = {") + chunk + "}"), "") << chunk;
        // These calls return no value, so r is an empty table.
        EXPECT_TRUE(results().empty()) << chunk;
    }
    EXPECT_TRUE(refusedWith(run("AxleIOToolLUACommandAdd()"), 3));
}

TEST_F(LuaDeviceSettingsTest, ExceptionRoutine)
{
    ASSERT_EQ(run("r = {ExceptionsSetParam(1, 'errhandle.lua'), ExceptionsHandleRoutineOnOff(1)}"), "");
    EXPECT_TRUE(results().empty());
    ASSERT_EQ(run("ExceptionsGetParam()"), "");
    // The text holds the on/off switch, the id and the name, in that order; the next read shows
    // 1,2 because only the id has changed.
    EXPECT_EQ(text(), "1,1,errhandle.lua");
    uint8_t on = 0;
    jciGetExceptionsRoutineOnOff(&on);
    EXPECT_EQ(on, 1);

    // What is stored must come back whole from the saved line.
    const std::string fits(70, 'e');
    ASSERT_EQ(run("ExceptionsSetParam(2, '" + fits + "') ExceptionsGetParam()"), "");
    EXPECT_EQ(text(), "1,2," + fits);
    const std::string before = config();
    for (const std::string &name : {std::string(71, 'e'), std::string(256, 'e')})
        EXPECT_TRUE(refusedWith(run("ExceptionsSetParam(3, '" + name + "')"), 36)) << name.size();
    EXPECT_TRUE(refusedWith(run("ExceptionsSetParam(3, 'a.lua\\nEXCEPTIONS_IS_ENABLE = 1')"), 4));
    EXPECT_EQ(config(), before);
    uint16_t id = 0;
    char name[256] = "";
    jciGetExceptionsParam(&id, name);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(std::string(name), fits);
    EXPECT_TRUE(refusedWith(run("ExceptionsSetParam(3)"), 3));

    // Without their keys the setters keep the values in the process only.
    root.writeFile(kDeviceConfig, "[EXCEPTIONS]\n");
    EXPECT_TRUE(refusedWith(run("ExceptionsGetParam()"), 14));
    ASSERT_EQ(run("ExceptionsSetParam(4, 'other.lua') ExceptionsHandleRoutineOnOff(0)"), "");
    EXPECT_EQ(config(), "[EXCEPTIONS]\n");
    memset(name, 0, sizeof name);
    jciGetExceptionsParam(&id, name);
    EXPECT_EQ(id, 4);
    EXPECT_STREQ(name, "other.lua");
}

// The power-on levels against the cabinet board on the simulated bus.
class LuaPowerOnLevelTest : public BusTest {
protected:
    // The bus has to be operational before a chunk runs, because setting the levels also writes to
    // the board. Clearing the error record keeps an earlier test's error out of this one.
    void SetUp() override
    {
        BusTest::SetUp();
        InstallDefaultArm();
        BringUpOperational();
        LuaCAPIErrorClear();
        L = InitLuaEnv(nullptr);
    }
    void TearDown() override
    {
        LuaClose(L);
        BusTest::TearDown();
    }
    // The message is copied into a string before the stack is cleared, since the pointer belongs
    // to a value on that stack. After success nothing is popped: the chunks used here hand over
    // results in globals and return none.
    std::string run(const std::string &chunk)
    {
        if (luaL_loadstring(L, chunk.c_str()) != LUA_OK || lua_pcall(L, 0, LUA_MULTRET, 0) != LUA_OK) {
            std::string message = lua_tostring(L, -1);
            lua_settop(L, 0);
            return message;
        }
        return "";
    }
    static uint16_t boardMask()
    {
        uint8_t data[8] = {0};
        size_t size = sizeof data;
        // The mask arrives low byte first. A failed read gives 0xffff, which differs from the mask
        // the test expects.
        if (ecrtSimGetObject(0, 0x2009, 2, data, &size) != 0) return 0xffff;
        return (uint16_t)(data[0] | (data[1] << 8));
    }
    lua_State *L = nullptr;
};

TEST_F(LuaPowerOnLevelTest, MaskSavedAndSentToTheCabinetBoard)
{
    const std::string zeros = ", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0";
    ASSERT_EQ(run("r = SetPowerOnDOLevel({1, 0, 3" + zeros + "})"), "");
    // Only the lowest bit of an element counts: 1 sets bit 0 and 3 sets bit 2, so the mask is 1 +
    // 4 = 5.
    EXPECT_EQ(boardMask(), 5);
    EXPECT_EQ(savedLine(root.readFile(kDeviceConfig), "POWER_ON_DO_LEVEL"), "POWER_ON_DO_LEVEL = 5");
    ASSERT_EQ(run("t = GetPowerOnDOLevel()"), "");
    lua_getglobal(L, "t");
    ASSERT_TRUE(lua_istable(L, -1));
    EXPECT_EQ(luaL_len(L, -1), 16);
    std::vector<double> levels;
    for (int i = 1; i <= 16; ++i) {
        // Each element is pushed above the table and popped again, so that index -1 is the table
        // on the next pass.
        lua_rawgeti(L, -1, i);
        levels.push_back(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    std::vector<double> expected(16, 0);
    expected[0] = expected[2] = 1;
    EXPECT_EQ(levels, expected);
    LUA_C_ERR_INFO info;
    memset(&info, 0, sizeof info);
    GetLuaCErrorInfo(&info);
    EXPECT_STREQ(info.msgcontent, "1,0,1,0,0,0,0,0,0,0,0,0,0,0,0,0");

    // A refusing board: 14, and the new mask stays saved.
    ecrtSimFailSdo(0, 0x2009, -1, 1);
    EXPECT_TRUE(refusedWith(run("SetPowerOnDOLevel({0, 2, 0, 1" + zeros + "})"), 14));
    // The 2 has its lowest bit clear and adds nothing; the 1 in fourth place is bit 3, which gives
    // 8.
    EXPECT_EQ(savedLine(root.readFile(kDeviceConfig), "POWER_ON_DO_LEVEL"), "POWER_ON_DO_LEVEL = 8");
    EXPECT_TRUE(refusedWith(run("GetPowerOnDOLevel()"), 14));
    // The board accepts transfers again, so the refusal below comes from the surplus argument.
    ecrtSimFailSdo(0, 0x2009, -1, 0);
    EXPECT_TRUE(refusedWith(run("SetPowerOnDOLevel({}, 1)"), 3));
}

}  // namespace
