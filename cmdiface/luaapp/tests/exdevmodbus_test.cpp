// The external device's protocol and Modbus register built-ins over the
// stepped arm, with a simulated Modbus slave behind the cabinet board.

#include <string>

#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "ecathal/jecatbasic/jecatio.h"
#include "ecathal/jhalgripper.h"
#include "ecathal/jhalgripper_testhooks.h"
#include "ecathal/tests/bus_fixture.h"
#include "ecrtsimmodbus.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/kinematics/jmcexaxisblock.h"

namespace {

// Drives the Modbus register calls from Lua through a simulated bus to a simulated slave. A
// request and its result are separate steps: ModbusRegRead starts the transfer, Millisecond runs
// the cycles that carry it, and ModbusRegGetData then collects the values. Writes are checked in
// the slave's own registers after the same kind of pause. Without those cycles nothing has
// travelled yet, so the tests step the bus between starting a transfer and looking at its effect.
constexpr int kSlave = 3;

class LuaExDevModbusTest : public BusTest {
protected:
    // The bus and motion state come up first and run one cycle before the simulated slave is
    // attached; the Lua state is created last, when all that its calls use is ready.
    void SetUp() override
    {
        BusTest::SetUp();
        InstallDefaultArm();
        BringUpOperational();
        kxHalGripperStateReset();
        jmcInitMotionStruct();
        Millisecond();
        ecrtSimModbusAttach();
        ecrtSimModbusAddSlave(kSlave);
        LuaCAPIErrorClear();
        L = InitLuaEnv(nullptr);
    }
    void TearDown() override
    {
        LuaClose(L);
        BusTest::TearDown();
    }
    // One pass is a bus step followed by the controller's timeout routine, so the two advance
    // together.
    void Millisecond(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            Step();
            jmctimeout();
        }
    }
    std::string run(const std::string &chunk)
    {
        if (luaL_loadstring(L, chunk.c_str()) != LUA_OK || lua_pcall(L, 0, LUA_MULTRET, 0) != LUA_OK) {
            std::string message = lua_tostring(L, -1);
            lua_settop(L, 0);
            return message;
        }
        return "";
    }
    bool fails(const std::string &chunk, int code)
    {
        const std::string error = run(chunk), tail = "robot errcode:" + std::to_string(code);
        // The size test comes first: for a message shorter than the tail, an empty one included,
        // the subtraction would wrap round.
        return error.size() >= tail.size() && error.compare(error.size() - tail.size(), tail.size(), tail) == 0;
    }
    // The global table t as numbers; a single -1 when t is no table.
    std::vector<double> table()
    {
        std::vector<double> out;
        lua_getglobal(L, "t");
        if (!lua_istable(L, -1)) out.push_back(-1);
        // The pop at the end of each pass puts the table back on top, which both conditions rely
        // on.
        for (int i = 1; lua_istable(L, -1) && i <= (int)lua_rawlen(L, -1); i++) {
            lua_rawgeti(L, -1, i);
            out.push_back(lua_tonumber(L, -1));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        return out;
    }
    lua_State *L = nullptr;
};

TEST_F(LuaExDevModbusTest, ReadCollectAndWriteRegisters)
{
    // Registers 40 to 51 hold 100 to 111, so a shifted or swapped register would show in the
    // result.
    for (int r = 0; r < 12; ++r) ecrtSimModbusSetRegister(kSlave, 40 + r, (uint16_t)(100 + r));
    // Without the no-block argument the call waits for the idle arm: at rest
    // it goes on at once.
    ASSERT_EQ("", run("r = ModbusRegRead(3, 40, 12, 3)"));
    Millisecond(10);
    ASSERT_EQ("", run("t = ModbusRegGetData(12, 1)"));
    EXPECT_EQ((std::vector<double>{100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111}), table());
    ASSERT_EQ("", run("t = ModbusRegGetData(0)"));
    EXPECT_EQ(std::vector<double>{}, table());

    // Table elements are read leniently: a text that is no number writes 0.
    ecrtSimModbusSetRegister(kSlave, 102, 55);
    ASSERT_EQ("", run("r = ModbusRegWrite(16, 100, 3, {7, 65536 + 8, 'x'}, 3, 1)"));
    Millisecond(10);
    EXPECT_EQ(7, ecrtSimModbusRegister(kSlave, 100));
    // The value is cut to 16 bits: 65536 + 8 leaves 8.
    EXPECT_EQ(8, ecrtSimModbusRegister(kSlave, 101));
    EXPECT_EQ(0, ecrtSimModbusRegister(kSlave, 102));
}

TEST_F(LuaExDevModbusTest, CountsAndTablesOutsideTheLimits)
{
    // Register 10 holds 9 as a marker that the refused writes, which aim at it, must leave
    // unchanged.
    ecrtSimModbusSetRegister(kSlave, 10, 9);
    const struct {
        const char *chunk;
        int code;
    } cases[] = {
        {"ModbusRegRead(3, 10, 13, 3, 1)", 4},
        {"ModbusRegRead(1, 0, 193, 3, 1)", 4},
        {"ModbusRegRead(3, 10, 1, 3, 1, 0)", 3},
        {"ModbusRegRead(3, 10, 1)", 3},
        {"ModbusRegWrite(16, 10, 3, {1, 2}, 3, 1)", 4},
        {"ModbusRegWrite(16, 10, 1, {1, 2}, 3, 1)", 4},
        {"local v = {} for i = 1, 193 do v[i] = 1 end ModbusRegWrite(5, 10, 193, v, 3, 1)", 4},
        {"local v = {} for i = 1, 256 do v[i] = 1 end ModbusRegWrite(15, 10, 256, v, 3, 1)", 4},
        {"ModbusRegWrite(16, 10, 1, {1}, 3, 1, 1)", 3},
        {"ModbusRegGetData(193, 1)", 4},
        {"ModbusRegGetData()", 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.chunk);
        // The streamed run is evaluated only if the check fails, so a passing case executes its
        // chunk once.
        EXPECT_TRUE(fails(c.chunk, c.code)) << run(c.chunk);
        // Gives a write that was sent in spite of the refusal time to reach the slave before the
        // register is read.
        Millisecond(10);
        EXPECT_EQ(9, ecrtSimModbusRegister(kSlave, 10));
    }
    // Twelve registers are within the limit of code 3.
    ASSERT_EQ("", run("ModbusRegRead(3, 10, 12, 3, 1)"));
    Millisecond(10);
    ASSERT_EQ("", run("t = ModbusRegGetData(1, 1)"));
    EXPECT_EQ(std::vector<double>{9}, table());
}

TEST_F(LuaExDevModbusTest, ReadStatusesBecomeCodes)
{
    ASSERT_EQ("", run("ModbusRegRead(3, 10, 2, 3, 1)"));
    const struct {
        uint32_t status;
        int code;
    } cases[] = {{1, 102}, {2, 103}, {3, 104}, {4, 105}, {5, 14}, {15, 14}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        // Puts an error answer straight into the input word: 0x83 is function 3 with the Modbus
        // error bit 0x80, and the status sits in the byte below, so status 2 gives 0x830200.
        // Statuses 1 to 4 become 102 to 105, while 5 and 15 fall to the general 14.
        ecat_sysio_temp.ctrlcardbackinfoh = 0x83u << 16 | c.status << 8;
        EXPECT_TRUE(fails("t = ModbusRegGetData(2, 1)", c.code));
    }
}

TEST_F(LuaExDevModbusTest, ProtocolReadBackAsSet)
{
    // 4660 is 0x1234, two different bytes, so a swapped pair would show. The value is read back
    // three ways: as the Lua result, as the record's text and from the value shared in the
    // process.
    ASSERT_EQ("", run("r = SetExDevProtocol(4660) p = GetExDevProtocol()"));
    lua_getglobal(L, "p");
    EXPECT_EQ(4660, lua_tonumber(L, -1));
    lua_pop(L, 1);
    LUA_C_ERR_INFO info;
    GetLuaCErrorInfo(&info);
    EXPECT_STREQ("4660", info.msgcontent);
    uint16_t shared = 0;
    jciGetExDevProtocol(&shared);
    EXPECT_EQ(4660, shared);
    EXPECT_TRUE(fails("SetExDevProtocol()", 3));
    EXPECT_TRUE(fails("GetExDevProtocol(1)", 3));
}

}  // namespace
