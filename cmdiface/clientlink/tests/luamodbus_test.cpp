// The robot programs' Modbus TCP link against simulated loopback peers built
// on libmodbus: a device for the master, a remote master for the slave.

#include <gtest/gtest.h>
#include <modbus/modbus.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "cmdiface/clientlink/kxcmdfbktcpipcom_luamodbus.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "cmdiface/clientlink/tests/modbus_device_sim.h"
#include "peridrv/tests/tcppeer_sim.h"
#include "test_root.h"

namespace {

using modbussim::Device;
using modbussim::freePort;

class LuaModbusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        jciSetLuaStopFlag(0);
        jcmModbusMasterInit();
        ASSERT_EQ(jcmModbusSlaveInit(), 0);
    }
    void TearDown() override
    {
        jcmModbusMasterClose(0);
        jcmModbusSlaveClose(0);
        jciSetLuaStopFlag(0);
    }
    TestRoot root;
};

TEST_F(LuaModbusTest, MasterRequestsRetryAndReconnect)
{
    Device device(1);  // every connection serves one request, then drops
    ASSERT_EQ(jcmModbusMasterCreate("127.0.0.1", device.port, 1), 0);
    // A second create keeps the first connection, whatever the address.
    EXPECT_EQ(jcmModbusMasterCreate("127.0.0.1", 1, 1), 0);

    const uint16_t words[2] = {1, 1};
    EXPECT_EQ(jcmModbusMasterWriteRegisters(1, 10, 2, words), 2);
    // The dropped connection fails once; the reconnect's retry is the answer.
    uint16_t got[2] = {0, 0};
    EXPECT_EQ(jcmModbusMasterReadRegisters(1, 10, 2, got), 2);
    EXPECT_EQ(got[0], 1);
    EXPECT_EQ(got[1], 1);
    EXPECT_EQ(device.connections.load(), 2);

    // A count the library refuses is retried once, and fails.
    uint16_t many[200];
    EXPECT_EQ(jcmModbusMasterReadRegisters(1, 0, 200, many), -1);

    // A device that is gone: the reconnect fails, later requests fail
    // without any network attempt.
    device.stop();
    EXPECT_EQ(jcmModbusMasterReadRegisters(1, 10, 2, got), -1);
    const int before = device.requests.load();
    EXPECT_EQ(jcmModbusMasterWriteRegister(1, 10, 5), -1);
    EXPECT_EQ(device.requests.load(), before);
}

TEST_F(LuaModbusTest, SlaveServesTablesAndClosesCleanly)
{
    const int port = freePort();
    // Values written before any master connects are served later.
    const uint16_t f32[2] = {0, 16480};
    ASSERT_EQ(jcmModbusSlaveWriteRegisters(0, 10, 2, f32), 0);
    // A range past the table is refused and touches nothing.
    EXPECT_EQ(jcmModbusSlaveWriteRegisters(0, 1023, 2, f32), -1);

    std::atomic<int> created{99};
    std::thread slave([&] { created = jcmModbusSlaveCreate("127.0.0.1", (uint16_t)port, 1); });
    modbus_t *master = modbus_new_tcp("127.0.0.1", port);
    int connected = -1;
    for (int i = 0; i < 50 && connected != 0; ++i) {
        connected = modbus_connect(master);
        if (connected != 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(connected, 0);
    slave.join();
    ASSERT_EQ(created.load(), 0);
    EXPECT_EQ(jcmModbusSlaveCreate("127.0.0.1", (uint16_t)port, 1), -2);

    uint16_t regs[2] = {9, 9};
    ASSERT_EQ(modbus_read_registers(master, 10, 2, regs), 2);
    EXPECT_EQ(regs[0], 0);
    EXPECT_EQ(regs[1], 16480);
    const uint16_t written[2] = {1, 1};
    ASSERT_EQ(modbus_write_registers(master, 20, 2, written), 2);
    uint16_t back[2] = {0, 0};
    EXPECT_EQ(jcmModbusSlaveReadRegisters(0, 20, 2, back), 0);
    EXPECT_EQ(back[0], 1);
    EXPECT_EQ(back[1], 1);

    // The remote master leaves: the accessors fail until the next create,
    // the tables keep their values.
    modbus_close(master);
    for (int i = 0; i < 100 && jcmModbusSlaveConnectError() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(jcmModbusSlaveConnectError(), 1);
    EXPECT_EQ(jcmModbusSlaveReadRegisters(0, 20, 2, back), -1);
    jcmModbusSlaveClose(0);
    EXPECT_EQ(jcmModbusSlaveReadRegisters(0, 20, 2, back), 0);
    EXPECT_EQ(back[0], 1);

    // Closing while a master is connected ends the receive thread.
    std::thread again([&] { created = jcmModbusSlaveCreate("127.0.0.1", (uint16_t)port, 1); });
    connected = -1;
    for (int i = 0; i < 50 && connected != 0; ++i) {
        connected = modbus_connect(master);
        if (connected != 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    again.join();
    ASSERT_EQ(created.load(), 0);
    jcmModbusSlaveClose(0);
    EXPECT_EQ(modbus_read_registers(master, 10, 2, regs), -1);
    modbus_close(master);
    modbus_free(master);
}

TEST_F(LuaModbusTest, StopFlagEndsWaitingSlaveCreate)
{
    const int port = freePort();
    std::thread stopper([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        jciSetLuaStopFlag(1);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(jcmModbusSlaveCreate("127.0.0.1", (uint16_t)port, 1), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1800));
    stopper.join();
}

}  // namespace
