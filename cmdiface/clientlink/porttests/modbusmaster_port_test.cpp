// The configured masters and the stand-alone connections against simulated
// devices on loopback ports, with the settings in a temporary database.

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "cmdiface/clientlink/jcmmodbusdb.h"
#include "cmdiface/clientlink/jcmmodbusmaster.h"
#include "cmdiface/clientlink/jcmmodbusslave.h"
#include "cmdiface/clientlink/jcmmodbustcp.h"
#include "cmdiface/clientlink/kxcmdluamodbustcp.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "cmdiface/taskmodules/jtccontroller.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "robotctl/tm_services.h"
#include "modbus_device_fixture.h"
#include "test_root.h"

namespace {

const int kSlavePort = 15602;
const int kDeviceA = 15610;
const int kDeviceB = 15611;

std::string RunCommand(const std::string &cmd)
{
    FILE *p = popen(cmd.c_str(), "r");
    if (p == nullptr) return "";
    std::string out;
    char buf[512];
    while (fgets(buf, sizeof buf, p) != nullptr) out += buf;
    pclose(p);
    return out;
}

bool Within(int ms, const std::function<bool()> &cond)
{
    for (int t = 0; t < ms; t += 10) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return cond();
}

float Value(int master, int entry)
{
    static float values[8][128];
    uint8_t state = 0;
    jcmModbusMasterGetCurValue(&state, values);
    return values[master][entry];
}

bool Connected(int master)
{
    static float values[8][128];
    uint8_t state = 0;
    jcmModbusMasterGetCurValue(&state, values);
    return (state >> master) & 1;
}

class ModbusMasterPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("ROBOT_BIND_LOOPBACK", "1", 1);
        std::filesystem::create_directories(root.path("/usr/local/etc/controller"));
        ASSERT_EQ(0, jcmModbusTCPParamInit());
        ASSERT_EQ(0, jcmModbusMasterAddressInit());
        Sql("UPDATE modbus_tcp_config SET port=" + std::to_string(kSlavePort) + " WHERE modbusindex=0");
        ASSERT_EQ(0, jcmModbusTCPInit());
    }
    void TearDown() override
    {
        for (int i = 0; i < MDBSMASTERNUM; ++i) jcmModbusTCPMasterClose(i);
        jcmModbusTCPRelease();
        unsetenv("ROBOT_BIND_LOOPBACK");
    }
    std::string Sql(const std::string &sql)
    {
        return RunCommand("sqlite3 " + root.path(MODBUS_CONTROLLER_DB) + " \"" + sql + "\"");
    }
    void Restart()
    {
        jcmModbusTCPRelease();
        ASSERT_EQ(0, jcmModbusTCPInit());
    }
    TestRoot root;
};

TEST_F(ModbusMasterPortTest, DeletedMasterMovesTheOthersDownAndARestartLoadsThem)
{
    ASSERT_EQ(0, jcmModbusMasterAdd(0, "127.0.0.1", kDeviceA, 1, 100));
    ASSERT_EQ(0, jcmModbusMasterAdd(1, "127.0.0.1", kDeviceA, 2, 200));
    ASSERT_EQ(0, jcmModbusMasterAdd(2, "127.0.0.1", kDeviceB, 3, 300));
    ASSERT_EQ(0, jcmModbusMasterApplyAddress(0, 0, 2, 1));
    ASSERT_EQ(0, jcmModbusMasterApplyAddress(1, 0, 0, 2));
    ASSERT_EQ(0, jcmModbusMasterApplyAddress(2, 5, 5, 7));
    EXPECT_EQ(4, jcmModbusMasterDelAddress(2, 4));  // not in use: the count stays
    EXPECT_EQ(1, modbusMaster[2].addressCount);
    EXPECT_EQ(4, jcmModbusMasterDel(3));
    ASSERT_EQ(0, jcmModbusMasterDel(1));
    Restart();  // the save after the deletion has ended

    EXPECT_EQ("1|15610|1|100|1\n2|15611|3|300|1\n3|502|1|0|0\n",
              Sql("SELECT modbusindex,port,slaveid,period,enable FROM modbus_tcp_config WHERE modbusindex BETWEEN 1 "
                  "AND 3"));
    EXPECT_EQ("1|5|5|7\n", Sql("SELECT modbusmasterindex,addressindex,addresstype,address FROM "
                               "modbus_tcp_master_address WHERE enable=1 AND modbusmasterindex>0"));
    EXPECT_EQ("9|1024\n", Sql("SELECT (SELECT count(*) FROM modbus_tcp_config),(SELECT count(*) FROM "
                              "modbus_tcp_master_address)"));

    uint8_t count = 0, ids[8], num[8];
    char ip[8][20];
    uint16_t port[8], period[8];
    static uint8_t types[8][128];
    static uint16_t addrs[8][128];
    jcmModbusMasterGetConfig(&count, ip, port, ids, period);
    ASSERT_EQ(2, count);
    EXPECT_EQ(kDeviceB, port[1]);
    EXPECT_EQ(300, period[1]);
    jcmModbusMasterGetAddressConfig(&count, num, types, addrs);
    ASSERT_EQ(2, count);
    EXPECT_EQ(1, num[0]);
    EXPECT_EQ(1, num[1]);
    EXPECT_EQ(5, types[1][0]);
    EXPECT_EQ(7, addrs[1][0]);
}

TEST_F(ModbusMasterPortTest, PollingReadsEveryEnabledAddressOncePerPeriod)
{
    SimModbusDevice a, b;
    ASSERT_TRUE(a.Start(kDeviceA));
    ASSERT_TRUE(b.Start(kDeviceB));
    a.With([](modbus_mapping_t *m) {
        m->tab_input_registers[1] = 1234;
        m->tab_input_registers[10] = 0x4020;  // 2.5 in DCBA order: the high half first
        m->tab_input_registers[11] = 0x0000;
    });
    b.With([](modbus_mapping_t *m) { m->tab_registers[2] = (uint16_t)-5; });
    ASSERT_EQ(0, jcmModbusMasterAdd(0, "127.0.0.1", kDeviceA, 1, 100));
    ASSERT_EQ(0, jcmModbusMasterApplyAddress(0, 0, MODBUS_REGISTER_TYPE_AIU16, 1));
    ASSERT_EQ(0, jcmModbusMasterApplyAddress(0, 1, MODBUS_REGISTER_TYPE_AIFLOAT, 10));
    ASSERT_TRUE(Within(3000, [] { return Value(0, 0) == 1234 && Value(0, 1) == 2.5f; }));

    // Two addresses, 100 ms before each read: about ten reads a second.
    const int before = a.requests.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    const int reads = a.requests.load() - before;
    EXPECT_GE(reads, 14);
    EXPECT_LE(reads, 22);

    // A master alone in slot 5 with only entry 5 in use is polled too.
    ASSERT_EQ(0, jcmModbusMasterAdd(5, "127.0.0.1", kDeviceB, 1, 10));
    ASSERT_EQ(0, jcmModbusMasterApplyAddress(5, 5, MODBUS_REGISTER_TYPE_AO16, 2));
    EXPECT_TRUE(Within(3000, [] { return Value(5, 5) == -5.0f; }));
    EXPECT_TRUE(Connected(5));
}

TEST_F(ModbusMasterPortTest, ExceptionAnswerDropsTheConnectionAndTheNextTurnReconnects)
{
    SimModbusDevice a;
    ASSERT_TRUE(a.Start(kDeviceA));
    ASSERT_EQ(0, jcmModbusMasterAdd(0, "127.0.0.1", kDeviceA, 1, 20));
    // Registers 99 and 100: the second lies beyond the device's table.
    ASSERT_EQ(0, jcmModbusMasterApplyAddress(0, 0, MODBUS_REGISTER_TYPE_AIFLOAT, 99));
    EXPECT_TRUE(Within(3000, [&] { return a.accepts.load() >= 3; }));
    ASSERT_EQ(0, jcmModbusMasterApplyAddress(0, 0, MODBUS_REGISTER_TYPE_AIFLOAT, 98));
    a.With([](modbus_mapping_t *m) {
        m->tab_input_registers[98] = 0xC0F0;  // -7.5
        m->tab_input_registers[99] = 0x0000;
    });
    EXPECT_TRUE(Within(3000, [] { return Value(0, 0) == -7.5f && Connected(0); }));
}

TEST_F(ModbusMasterPortTest, ProgramExchangesAndAGoneDevice)
{
    SimModbusDevice a;
    ASSERT_TRUE(a.Start(kDeviceA));
    ASSERT_EQ(0, jcmModbusMasterAdd(0, "127.0.0.1", kDeviceA, 1, 100));
    ASSERT_EQ(0, jcmModbusMasterApplyAddress(0, 0, MODBUS_REGISTER_TYPE_DO, 3));
    ASSERT_EQ(0, jcmModbusMasterApplyAddress(0, 1, MODBUS_REGISTER_TYPE_AOFLOAT, 20));
    ASSERT_EQ(0, jcmModbusMasterApplyAddress(0, 2, MODBUS_REGISTER_TYPE_AO16, 30));
    ASSERT_TRUE(Within(3000, [] { return Connected(0); }));

    const uint8_t coils[4] = {1, 0, 1, 1};
    EXPECT_EQ(0, jcmModbusMasterWriteDO(0, 0, 4, coils));
    uint8_t got[4] = {};
    EXPECT_EQ(0, jcmModbusMasterReadDO(0, 0, 4, got));
    EXPECT_EQ(0, memcmp(coils, got, 4));
    const float f[2] = {1.5f, -2.25f};
    EXPECT_EQ(0, jcmModbusMasterWriteAO(0, 1, 2, f));
    float back[2] = {};
    EXPECT_EQ(0, jcmModbusMasterReadAO(0, 1, 2, back));
    EXPECT_EQ(1.5f, back[0]);
    EXPECT_EQ(-2.25f, back[1]);
    const float ints[2] = {-3.9f, 70000.0f};  // truncated, low 16 bits
    EXPECT_EQ(0, jcmModbusMasterWriteAO(0, 2, 2, ints));
    a.With([](modbus_mapping_t *m) {
        EXPECT_EQ((uint16_t)-3, m->tab_registers[30]);
        EXPECT_EQ((uint16_t)70000, m->tab_registers[31]);
        EXPECT_EQ(0x3FC0, m->tab_registers[20]);  // 1.5, the high half first
        EXPECT_EQ(0x0000, m->tab_registers[21]);
    });
    EXPECT_EQ(0, jcmModbusMasterReadAI(0, 0, 1, back));  // a coil entry: nothing is read
    EXPECT_EQ(4, jcmModbusMasterWriteDO(8, 0, 1, coils));
    EXPECT_EQ(4, jcmModbusMasterReadDO(0, 128, 1, got));
    EXPECT_EQ(4, jcmModbusMasterReadDO(0, 0, 9, got));

    a.Stop();
    EXPECT_EQ(-1, jcmModbusMasterWriteDO(0, 0, 4, coils));
    EXPECT_EQ(-1, jcmModbusMasterWaitDI(0, 0, 1, 0));
    EXPECT_FALSE(Connected(0));
    ASSERT_TRUE(a.Start(kDeviceA));
    EXPECT_TRUE(Within(3000, [] { return Connected(0); }));
    EXPECT_EQ(0, jcmModbusMasterWriteDO(0, 0, 4, coils));
}

// Records move under the poller's exchanges; run under the address
// sanitizer this shows any use of a freed context.
TEST_F(ModbusMasterPortTest, AddAndDeleteWhileThePollerExchanges)
{
    SimModbusDevice a;
    ASSERT_TRUE(a.Start(kDeviceA));
    std::atomic<bool> stop{false};
    std::thread program([&] {
        uint8_t v[2];
        while (!stop) jcmModbusMasterReadDO(0, 0, 2, v);
    });
    // A failed assertion leaves the test early: the program thread still ends.
    struct JoinAtExit {
        std::atomic<bool> &stop;
        std::thread &thread;
        ~JoinAtExit()
        {
            stop = true;
            if (thread.joinable()) thread.join();
        }
    } joinAtExit{stop, program};
    for (int round = 0; round < 10; ++round) {
        const int before = a.requests.load();
        for (int m = 0; m < 3; ++m) {
            ASSERT_EQ(0, jcmModbusMasterAdd(m, "127.0.0.1", kDeviceA, 1, 0));
            ASSERT_EQ(0, jcmModbusMasterApplyAddress(m, 0, MODBUS_REGISTER_TYPE_DO, 1));
            ASSERT_EQ(0, jcmModbusMasterApplyAddress(m, 1, MODBUS_REGISTER_TYPE_AIU16, 2));
        }
        // The deletions below must meet exchanges under way: wait until this
        // round's masters are talking to the device.
        ASSERT_TRUE(Within(10000, [&] { return a.requests.load() > before; })) << "round " << round;
        ASSERT_EQ(0, jcmModbusMasterDel(1));
        ASSERT_EQ(0, jcmModbusMasterDel(0));
        ASSERT_EQ(0, jcmModbusMasterDel(0));
        ASSERT_EQ(0, modbusMasterCount);
    }
    stop = true;
    program.join();
    EXPECT_GT(a.requests.load(), 0);
}

TEST_F(ModbusMasterPortTest, StandAloneConnections)
{
    SimModbusDevice a;
    ASSERT_TRUE(a.Start(kDeviceA));
    EXPECT_EQ(-3, jcmModbusTCPMasterCreate("127.0.0.1", kDeviceA, 1, 4));
    EXPECT_EQ(-2, jcmModbusTCPMasterCreate("127.0.0.1", kDeviceB, 1, 1));
    ASSERT_EQ(0, jcmModbusTCPMasterCreate("127.0.0.1", kDeviceA, 1, 2));
    EXPECT_EQ(-4, jcmModbusTCPMasterCreate("127.0.0.1", kDeviceA, 1, 2));

    const uint16_t regs[3] = {7, 8, 9};
    uint16_t back[3] = {};
    EXPECT_EQ(1, jcmModbusTCPMasterWriteRegister(2, 5, 42));
    EXPECT_EQ(3, jcmModbusTCPMasterWriteRegisters(2, 6, 3, regs));
    EXPECT_EQ(3, jcmModbusTCPMasterReadRegisters(2, 6, 3, back));
    EXPECT_EQ(0, memcmp(regs, back, sizeof regs));
    EXPECT_EQ(1, jcmModbusTCPMasterWriteBit(2, 4, 1));
    uint8_t bits[2] = {};
    EXPECT_EQ(2, jcmModbusTCPMasterReadBits(2, 4, 2, bits));
    EXPECT_EQ(1, bits[0]);
    EXPECT_EQ(-1, jcmModbusTCPMasterReadBits(2, 99, 2, bits));  // exception, reconnected, exception again
    EXPECT_EQ(-1, jcmModbusTCPMasterReadBits(1, 0, 1, bits));   // never created
    EXPECT_EQ(-3, jcmModbusTCPMasterReadBits(7, 0, 1, bits));

    // The device goes: the reconnect fails and the index stays dead until
    // it is closed and created again.
    a.Stop();
    EXPECT_EQ(-1, jcmModbusTCPMasterReadInputRegisters(2, 0, 1, back));
    ASSERT_TRUE(a.Start(kDeviceA));
    EXPECT_EQ(-1, jcmModbusTCPMasterReadInputRegisters(2, 0, 1, back));
    EXPECT_EQ(-4, jcmModbusTCPMasterCreate("127.0.0.1", kDeviceA, 1, 2));
    jcmModbusTCPMasterClose(2);
    ASSERT_EQ(0, jcmModbusTCPMasterCreate("127.0.0.1", kDeviceA, 1, 2));
    EXPECT_EQ(1, jcmModbusTCPMasterReadInputRegisters(2, 0, 1, back));
}

// ---- Lua functions ----

// A state with the Modbus functions; Run gives "value,value..." or "err "
// and the error text.
class ModbusLuaPortTest : public ModbusMasterPortTest {
protected:
    void SetUp() override
    {
        ModbusMasterPortTest::SetUp();
        L = luaL_newstate();
        luaL_openlibs(L);
        for (const LuaBuiltinEntry &e : g_luaBuiltinTable)
            if (strcmp(e.module, "kxcmdluamodbustcp") == 0) lua_register(L, e.luaName, e.native);
    }
    void TearDown() override
    {
        lua_close(L);
        jciStopStateUpdate(0);
        jcmModbusLuaSetRetryPauseUs(1000000);
        ModbusMasterPortTest::TearDown();
    }
    static std::string Run(lua_State *L, const std::string &code)
    {
        std::string out;
        if (luaL_dostring(L, code.c_str()) != 0) {
            out = std::string("err ") + lua_tostring(L, -1);
        } else {
            for (int i = 1; i <= lua_gettop(L); ++i) {
                if (i > 1) out += ",";
                out += luaL_tolstring(L, i, nullptr);
                lua_pop(L, 1);
            }
        }
        lua_settop(L, 0);
        return out;
    }
    struct Case {
        const char *code;
        const char *want;
    };
    void RunTable(const Case *cases, size_t n)
    {
        for (size_t i = 0; i < n; ++i) {
            SCOPED_TRACE(cases[i].code);
            const std::string got = Run(L, cases[i].code);
            if (strncmp(cases[i].want, "err ", 4) == 0)
                EXPECT_TRUE(got.rfind("err ", 0) == 0 && got.find(cases[i].want + 4) != std::string::npos) << got;
            else
                EXPECT_EQ(cases[i].want, got);
        }
    }
    lua_State *L = nullptr;
};

TEST_F(ModbusLuaPortTest, ConfigurationTextsAndArgumentErrors)
{
    const Case cases[] = {
        {"return GetBitWithIndex(5, 2)", "1"},
        {"return GetBitWithIndex(5, 33)", "0"},
        {"return GetBitWithIndex(5)", "err robot errorcode:3"},
        {"return ModbusMasterGetConfig()", "0,0,0,0"},
        {"return ModbusMasterGetAddressConfig()", "0,0"},
        {"return ModbusMasterAdd(0, '127.0.0.1', 15610, 1, 100)", "1"},
        {"return ModbusMasterApplyAddress(0, 0, 0, 10)", "1"},
        {"return ModbusMasterApplyAddress(0, 1, 4, 20)", "1"},
        {"return ModbusMasterGetAddressConfig()", "1,2,0,4,10,20"},
        {"return ModbusMasterGetConfig()", "1,127.0.0.1,15610,1,100"},
        {"return ModbusMasterAdd(1, 2)", "err robot errorcode:3"},
        {"return ModbusMasterAdd(9, 'x', 1, 1, 1)", "err robot errcode:4"},
        {"return ModbusMasterApplyAddress(0, 128, 1, 1)", "err robot errcode:4"},
        {"return ModbusMasterDelAddress(0, 7)", "1"},
        {"return ModbusMasterDel(3)", "err robot errcode:4"},
        {"return ModbusMasterGetConfig(1)", "err robot errorcode:3"},
        {"return ModbusMasterReadDI(0, 0)", "err robot errorcode:3"},
        {"return ModbusMasterReadDI(0, 0, 9)", "err robot errcode:4"},
        {"return ModbusMasterWriteDO(0, 0, 2)", "err robot errorcode:3"},
        {"return ModbusSlaveWriteAO(30, 4, {7, -2, 1500, 2500})", "1"},
        {"return ModbusSlaveReadAO(30, 4)", "7,-2,1500,2500"},
        {"return ModbusSlaveReadAO(32, 2)", "1.5,2.5"},
        {"return ModbusSlaveReadAO(0, 9)", "err robot errcode:4"},
        {"return ModbusSlaveReadDI(0)", "err robot errorcode:3"},
        {"return ModbusSlaveWriteDO(126, 3, {1, 1, 1})", "err robot errcode:4"},
        {"return ModbusSlaveGetParam()", "0.0.0.0,15602,1"},
        {"return ModbusSlaveSetParam('10.9.9.9', 1, 1)", "err robot errcode:142"},
        {"return ModbusTCPMasterCreate('127.0.0.1', 15610, 1, 4)", "err robot errcode:146"},
        {"return ModbusTCPMasterCreate('127.0.0.1', 15611, 1, 0)", "err robot errcode:131"},
        {"return ModbusTCPMasterGetInRegs(0, 0, 8193, 'U16')", "err robot errcode:4"},
        {"return ModbusTCPMasterGetInRegs(0, 0, 1, 'U8')", "err robot errcode:4"},
        {"return ModbusTCPMasterGetCoils(5, 0, 1)", "err robot errcode:146"},
        {"return ModbusTCPMasterGetInBits(1, 0, 1)", "err robot errcode:131"},
    };
    RunTable(cases, sizeof cases / sizeof cases[0]);
    Run(L, "return ModbusMasterGetAddressConfig()");
    EXPECT_STREQ("1,2,0,4,10,20", lua_c_err_info.msgcontent);
    EXPECT_EQ(2, lua_c_err_info.flag);
}

TEST_F(ModbusLuaPortTest, ExchangesThroughMastersAndStandAloneConnections)
{
    SimModbusDevice a;
    ASSERT_TRUE(a.Start(kDeviceA));
    a.With([](modbus_mapping_t *m) {
        m->tab_input_registers[20] = 0x4020;  // 2.5 in DCBA order for the master's AIFLOAT
        m->tab_input_registers[21] = 0x0000;
        // 1.5 and -3.0 as "F32" of a stand-alone connection: the low half first.
        const uint16_t lowFirst[4] = {0x0000, 0x3FC0, 0x0000, 0xC040};
        memcpy(&m->tab_input_registers[0], lowFirst, sizeof lowFirst);
    });
    ASSERT_EQ("1", Run(L, "return ModbusMasterAdd(0, '127.0.0.1', 15610, 1, 100)"));
    Run(L, "ModbusMasterApplyAddress(0, 0, 1, 10) ModbusMasterApplyAddress(0, 1, 4, 20) "
           "ModbusMasterApplyAddress(0, 2, 7, 20)");
    ASSERT_TRUE(Within(3000, [] { return Connected(0); }));
    const Case cases[] = {
        {"return ModbusMasterWriteDO(0, 0, 4, {1, 0, 1, 1})", "1"},
        {"return ModbusMasterReadDO(0, 0, 4)", "1,0,1,1"},
        {"return ModbusMasterReadAI(0, 1, 1)", "2.5"},
        {"return ModbusMasterWriteAO(0, 2, 1, {-0.75})", "1"},
        {"return ModbusMasterReadAO(0, 2, 1)", "-0.75"},
        {"return ModbusMasterReadAO(0, 1, 1)", "0"},  // an input type: nothing read
        {"return ModbusTCPMasterCreate('127.0.0.1', 15610, 1, 0)", "0"},
        {"return ModbusTCPMasterCreate('127.0.0.1', 15610, 1, 0)", "err robot errcode:149"},
        {"return ModbusTCPMasterSetHoldRegs(0, 30, 2, {70000, 5}, 'U32')", "1"},
        {"return ModbusTCPMasterGetHoldRegs(0, 30, 2, 'U32')", "70000,5"},
        {"return ModbusTCPMasterSetHoldRegs(0, 40, 1, {-1.25}, 'F64')", "1"},
        {"return ModbusTCPMasterGetHoldRegs(0, 40, 1, 'F64')", "-1.25"},
        {"return ModbusTCPMasterSetHoldRegs(0, 50, 1, {65535}, 'U16')", "1"},
        {"return ModbusTCPMasterGetHoldRegs(0, 50, 1, 'U16')", "65535"},
        {"return ModbusTCPMasterGetInRegs(0, 0, 2, 'F32')", "1.5,-3"},
        {"return ModbusTCPMasterSetCoils(0, 50, 3, {1, 1, 0})", ""},
        {"return ModbusTCPMasterGetCoils(0, 50, 3)", "1,1,0"},
        {"return ModbusTCPMasterGetCoils(0, 99, 5)", "err robot errcode:131"},
        {"return ModbusTCPMasterGetCoils(0, 50, 1)", "err robot errcode:131"},  // closed by the failure
    };
    RunTable(cases, sizeof cases / sizeof cases[0]);
    a.With([](modbus_mapping_t *m) {
        EXPECT_EQ(70000u, m->tab_registers[30] + 65536u * m->tab_registers[31]);  // low half first
        EXPECT_EQ(0xBF40, m->tab_registers[20]);  // -0.75, the high half first
        EXPECT_EQ(0x0000, m->tab_registers[21]);
    });
}

TEST_F(ModbusLuaPortTest, RetriesGiveUpAfterFiftyTriesOrOnAStop)
{
    jcmModbusLuaSetRetryPauseUs(1000);
    ASSERT_EQ("1", Run(L, "return ModbusMasterAdd(1, '127.0.0.1', 15611, 1, 10)"));
    EXPECT_NE(std::string::npos, Run(L, "return ModbusMasterReadDI(1, 0, 1)").find("robot errcode:131"));
    jciStopStateUpdate(1);
    EXPECT_EQ("0,0", Run(L, "return ModbusMasterReadDI(1, 0, 2)"));
    EXPECT_EQ("1", Run(L, "return ModbusMasterWriteDO(1, 0, 1, {1})"));
}

// Waits read 100 ms apart on the task-cycle clock, each from its own start.
TEST_F(ModbusLuaPortTest, WaitsCountTheirOwnRetries)
{
    SimModbusDevice b;
    ASSERT_TRUE(b.Start(kDeviceB));
    b.With([](modbus_mapping_t *m) { m->tab_input_registers[0] = 10; });
    ASSERT_EQ("1", Run(L, "return ModbusMasterAdd(1, '127.0.0.1', 15611, 1, 10)"));
    ASSERT_TRUE(Within(10000, [] { return Connected(1); }));  // no address: nothing polled
    // The cycle clock starts once nothing above can leave it running.
    std::atomic<bool> stop{false};
    std::thread clock([&] {
        while (!stop) {
            jtcFuncDIDetect();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });

    int before = b.requests.load();
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_NE(std::string::npos, Run(L, "return ModbusMasterWaitDI(1, 0, 1, 50)").find("robot errcode:132"));
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(2, b.requests.load() - before);
    EXPECT_GE(ms, 90);


    // Two waits at once, 250 ms each: three reads over 20 cycles apiece. The
    // span is counted on the cycle clock the waits run on, since a loaded
    // machine stretches the test's clock thread in wall time.
    before = b.requests.load();
    int took[2] = {0, 0};
    std::thread waits[2];
    for (int k = 0; k < 2; ++k)
        waits[k] = std::thread([&, k] {
            std::this_thread::sleep_for(std::chrono::milliseconds(k * 50));
            lua_State *S = luaL_newstate();
            lua_register(S, "ModbusMasterWaitDI", ModbusMasterWaitDI);
            const int c0 = GetClockCount();
            Run(S, "return ModbusMasterWaitDI(1, 0, 1, 250)");
            took[k] = GetClockCount() - c0;
            lua_close(S);
        });
    for (auto &w : waits) w.join();
    EXPECT_EQ(6, b.requests.load() - before);
    for (int t : took) {
        EXPECT_GE(t, 20);
        EXPECT_LE(t, 32);  // a wait held up by the other one would take 35 and more
    }

    // Without a limit the wait ends when the input comes.
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        b.With([](modbus_mapping_t *m) { m->tab_input_bits[0] = 1; });
    });
    EXPECT_EQ("1", Run(L, "return ModbusMasterWaitDI(1, 0, 1, 0)"));
    later.join();

    ASSERT_EQ("1", Run(L, "return ModbusMasterApplyAddress(1, 1, 2, 0)"));
    EXPECT_EQ("1", Run(L, "return ModbusMasterWaitAI(1, 1, 0, 5, 100)"));  // 10 > 5
    EXPECT_NE(std::string::npos, Run(L, "return ModbusMasterWaitAI(1, 1, 1, 5, 100)").find("robot errcode:132"));
    stop = true;
    clock.join();
}

// A stop ends a master wait as it ends the other waits: 14, noted as a wait
// the stop ended, whether the stop state was up before the wait began or
// rose while it waited; the input it waited for never came.
TEST_F(ModbusLuaPortTest, AStopEndsAWaitWith14)
{
    SimModbusDevice b;
    ASSERT_TRUE(b.Start(kDeviceB));
    ASSERT_EQ("1", Run(L, "return ModbusMasterAdd(1, '127.0.0.1', 15611, 1, 10)"));
    ASSERT_TRUE(Within(10000, [] { return Connected(1); }));
    ASSERT_EQ("1", Run(L, "return ModbusMasterApplyAddress(1, 1, 2, 0)"));
    std::atomic<bool> stop{false};
    std::thread clock([&] {
        while (!stop) {
            jtcFuncDIDetect();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    // Neither input comes: DI 0 stays 0, AI 1 stays 0, not above 5. Each
    // wait has a time limit far beyond its stop, so that a stop it misses
    // answers that limit's error rather than holding the test.
    enum StopKind { kStopStateBefore, kStopStateWhile, kArmStopWhile };
    for (const char *wait :
         {"return ModbusMasterWaitDI(1, 0, 1, 10000)", "return ModbusMasterWaitAI(1, 1, 0, 5, 10000)"}) {
        for (const StopKind kind : {kStopStateBefore, kStopStateWhile, kArmStopWhile}) {
            SCOPED_TRACE(std::string(wait) + (kind == kStopStateBefore  ? ", the task stop before it"
                                              : kind == kStopStateWhile ? ", the task stop while it waits"
                                                                        : ", an arm stop while it waits"));
            const uint32_t waitsBefore = luaWaitsBegun();
            std::thread stopper;
            if (kind == kStopStateBefore) {
                jciStopStateUpdate(1);
            } else {
                stopper = std::thread([kind, waitsBefore] {
                    // Raised once the wait has taken its start.
                    Within(10000, [&] { return luaWaitsBegun() != waitsBefore; });
                    if (kind == kArmStopWhile)
                        jmcStop();
                    else
                        jciStopStateUpdate(1);
                });
            }
            luaTakeStoppedWait();
            const std::string got = Run(L, wait);
            EXPECT_TRUE(luaTakeStoppedWait());
            if (stopper.joinable()) stopper.join();
            jciStopStateUpdate(0);
            jmcStopNoteTaken(jmcStopCount());
            jmcStopLowerServed();
            EXPECT_NE(std::string::npos, got.find("robot errcode:14")) << got;
        }
    }
    stop = true;
    clock.join();
}

}  // namespace
