// The robot programs' Modbus master and slave functions: the master against
// a simulated device, the slave read and written by a pymodbus client.

#include <stdio.h>

#include <chrono>
#include <string>
#include <thread>

#include "cmdiface/clientlink/kxcmdfbktcpipcom_luamodbus.h"
#include "cmdiface/clientlink/tests/modbus_device_sim.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "cmdiface/luaruntime/tests/luaruntime_fixture.h"

namespace {

// Each test starts with the stop flag cleared and both Modbus roles initialised, and ends with
// both closed while the Lua fixture is still up. The base class therefore goes up first and comes
// down last.
class LuaModbusFunctionsTest : public LuaRuntimeTest {
protected:
    void SetUp() override
    {
        LuaRuntimeTest::SetUp();
        jciSetLuaStopFlag(0);
        jcmModbusMasterInit();
        jcmModbusSlaveInit();
    }
    void TearDown() override
    {
        jcmModbusMasterClose(0);
        jcmModbusSlaveClose(0);
        LuaRuntimeTest::TearDown();
    }
};

TEST_F(LuaModbusFunctionsTest, MasterTypesCountsAndFailures)
{
    modbussim::Device device;
    // The chunk leaves its results in Lua globals. run() gives the error text, empty on success,
    // and global() then reads the numbers back.
    ASSERT_EQ(run("e, id = ModbusMasterCreate('127.0.0.1', " + std::to_string(device.port) + ", 7)"), "");
    EXPECT_EQ(global("e"), 0);
    EXPECT_EQ(global("id"), 7);

    // count is the number of Lua values, while registers holds the 16-bit words expected on the
    // device, which may be two or four per value.
    struct WriteCase {
        const char *values, *type;
        int addr, count;
        std::vector<uint16_t> registers;
        int function;
    };
    // Words go out lowest first: 65537 is 1 + 1 * 65536, so {1, 1}, and 3.5 as a float is
    // 0x40600000, so {0, 16480}. "U16" keeps the low 16 bits of 70000 (70000 - 65536 = 4464), but
    // negative values become 0 and 1e30 stops at the "U32" maximum. One register uses function 6,
    // several use 16. The address ranges do not overlap, because the reads further down rely on
    // these values.
    const WriteCase writes[] = {
        {"{65537}", "U32", 0, 1, {1, 1}, 16},
        {"{70000}", "U16", 2, 1, {4464}, 6},
        {"{-5, -1e300}", "U16", 3, 2, {0, 0}, 16},
        {"{-5}", "U32", 5, 1, {0, 0}, 16},
        {"{1e30}", "U32", 7, 1, {0xFFFF, 0xFFFF}, 16},
        {"{3.5}", "F32", 9, 1, {0, 16480}, 16},
        {"{1.0}", "F64", 11, 1, {0, 0, 0, 0x3FF0}, 16},
    };
    for (const auto &w : writes) {
        SCOPED_TRACE(std::string(w.values) + " " + w.type);
        ASSERT_EQ(run("r = ModbusMasterSetHoldRegs(1, " + std::to_string(w.addr) + ", " + std::to_string(w.count) + ", " +
                      w.values + ", '" + w.type + "')"),
                  "");
        EXPECT_EQ(global("r"), 1);
        EXPECT_EQ(device.lastFunction.load(), w.function);
        // The device's own registers are compared, so a word order swapped in both the write and
        // the read functions cannot cancel out unnoticed.
        for (size_t i = 0; i < w.registers.size(); ++i) EXPECT_EQ(device.map_->tab_registers[w.addr + i], w.registers[i]);
    }
    // Reads convert back.
    ASSERT_EQ(run("a = ModbusMasterGetHoldRegs(1, 0, 1, 'U32'); b = ModbusMasterGetHoldRegs(1, 9, 1, 'F32');"
                  "c = ModbusMasterGetHoldRegs(1, 11, 1, 'F64')"),
              "");
    EXPECT_EQ(global("a"), 65537);
    EXPECT_EQ(global("b"), 3.5);
    EXPECT_EQ(global("c"), 1.0);

    // 1025 values raise 4 before anything is sent.
    const int before = device.requests.load();
    EXPECT_TRUE(endsWith(run("ModbusMasterGetHoldRegs(1, 0, 1025, 'U16')"), "robot errcode:4"));
    EXPECT_EQ(device.requests.load(), before);
    // 100 "U32" values are 200 registers: refused by the library, retried.
    EXPECT_TRUE(endsWith(run("ModbusMasterGetInRegs(1, 0, 100, 'U32')"), "GetInRegs failed"));

    // An exception reply: "F32" keeps the connection, "U16" closes it.
    EXPECT_TRUE(endsWith(run("ModbusMasterGetHoldRegs(1, 300, 1, 'F32')"), "ModbusMasterGetHoldRegs failed"));
    // No new ModbusMasterCreate comes before this read, so its success shows that the connection
    // survived. 4464 is what the 70000 row left at address 2.
    ASSERT_EQ(run("a = ModbusMasterGetHoldRegs(1, 2, 1, 'U16')"), "");
    EXPECT_EQ(global("a"), 4464);
    EXPECT_TRUE(endsWith(run("ModbusMasterGetHoldRegs(1, 300, 1, 'U16')"), "ModbusMasterGetHoldRegs"));
    // Taken after the failing read, so the count already includes that request. The next read must
    // fail without adding to it, although address 2 was readable before.
    const int afterClose = device.requests.load();
    EXPECT_TRUE(endsWith(run("ModbusMasterGetHoldRegs(1, 2, 1, 'U16')"), "ModbusMasterGetHoldRegs"));
    EXPECT_EQ(device.requests.load(), afterClose);
}

TEST_F(LuaModbusFunctionsTest, SlaveServesAPymodbusClient)
{
    const int port = modbussim::freePort();
    // Written before any master connects, read by the master later.
    ASSERT_EQ(run("e = ModbusSlaveSetHoldRegs(1, 10, 1, {3.5}, 'F32')"), "");
    EXPECT_EQ(global("e"), 0);
    // A "U32" takes two registers, so one value at 1023 would also need register 1024.
    EXPECT_TRUE(endsWith(run("ModbusSlaveSetHoldRegs(1, 1023, 1, {1}, 'U32')"), "robot errcode:4"));
    EXPECT_TRUE(endsWith(run("ModbusSlaveGetCoils(1, 0, 1025)"), "robot errcode:4"));

    // The client tries to connect up to 50 times, 0.1 s apart, because it may start before the
    // slave listens. It holds the link for a second after writing, since the slave's reads give
    // zeros once the master has gone, and the polling loop needs time to see the value.
    const std::string script =
        "import time\n"
        "from pymodbus.client import ModbusTcpClient\n"
        "c = ModbusTcpClient('127.0.0.1', port=" + std::to_string(port) + ")\n"
        "for i in range(50):\n"
        "    if c.connect(): break\n"
        "    time.sleep(0.1)\n"
        "r = c.read_holding_registers(10, 2, slave=1)\n"
        "print(r.registers[0], r.registers[1])\n"
        "c.write_registers(20, [1, 1], slave=1)\n"
        "time.sleep(1.0)\n"
        "c.close()\n";
    const std::string path = "/tmp/luamodbus_client_" + std::to_string(getpid()) + ".py";
    FILE *f = fopen(path.c_str(), "w");
    fputs(script.c_str(), f);
    fclose(f);
    std::string output;
    // output is filled on this thread and must not be read before the join.
    std::thread client([&] {
        FILE *p = popen(("/usr/bin/python3 " + path + " 2>&1").c_str(), "r");
        char line[256];
        while (fgets(line, sizeof line, p) != nullptr) output += line;
        pclose(p);
    });
    ASSERT_EQ(run("e, id = ModbusSlaveCreate('0.0.0.0', " + std::to_string(port) + ", 1)"), "");
    EXPECT_EQ(global("e"), 0);
    // Creating the slave a second time on the same port is not an error and also gives 0.
    EXPECT_EQ(run("e2 = ModbusSlaveCreate('0.0.0.0', " + std::to_string(port) + ", 1)"), "");
    EXPECT_EQ(global("e2"), 0);
    double value = 0;
    // Up to 100 polls with 20 ms pauses, about two seconds, wait for the client's {1, 1}, which
    // reads as 1 + 65536 = 65537.
    for (int i = 0; i < 100 && value != 65537; ++i) {
        ASSERT_EQ(run("e, v = ModbusSlaveGetHoldRegs(1, 20, 1, 'U32')"), "");
        value = global("v");
        if (value != 65537) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(value, 65537);
    client.join();
    unlink(path.c_str());
    // The 3.5 stored before the slave existed, low word first.
    EXPECT_EQ(output, "0 16480\n");
    // The master has gone: flag 1 and zeros (a generous bound: the slave's
    // thread notices the closed link in its own time).
    for (int i = 0; i < 1000 && jcmModbusSlaveConnectError() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(run("e, v = ModbusSlaveGetHoldRegs(1, 20, 1, 'U32')"), "");
    EXPECT_EQ(global("e"), 1);
    EXPECT_EQ(global("v"), 0);
}

}  // namespace
