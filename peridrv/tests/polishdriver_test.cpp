// Polishing head: the request and state blocks as a device script sees
// them, and the built-in Modbus driver against a pymodbus server standing in
// for the head (polishhead_server.py).

#include <gtest/gtest.h>
#include <modbus/modbus.h>
#include <string.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "basetools/tools_log.h"
#include "basetools/tools_log_testhooks.h"
#include "peridrv/jdevpolishdriver.h"
#include "peridrv/jdevpolishdriver_testhooks.h"
#include "pyserver_child.h"
#include "test_root.h"

namespace {

// Exercises the polishing head's request words and state record, first with no head at all and
// then over Modbus TCP against a Python server run as a child. Requests go in through the setters
// and come back as nine control words; state arrives either from a script's word block or from the
// head's registers and is read as one POLISHING_STATE. The driver's test reset runs on both sides
// of a test, because that data belongs to the process, not to the fixture. Once loaded, the driver
// works on its own, so the tests with a head poll for results instead of expecting them at once.
class PolishTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(root.path("/usr/local/etc/controller/rblog/"));
        LogModuleResetForTest(0);
        PolishDriverResetForTest();
    }
    void TearDown() override
    {
        PolishDriverResetForTest();
        LogModuleResetForTest(1);
    }
    // Fills words 0 to 8, so w needs room for nine; ScriptExchangeTouchesOnlyItsWords checks that
    // word 9 is left alone.
    static void CtrlWords(uint16_t *w) { jdevGetPolishCtrlState(w); }
    TestRoot root;
};

TEST_F(PolishTest, SetPointsCheckTheirUpperLimitOnly)
{
    // The rows run in order on the same control words, so their order matters. A refused request
    // must leave its word as it was: 12.01 is refused and word 4 still holds the 1200 from 12.0.
    // Torque 201 and touch force 201 come before any accepted value, so they expect the words'
    // initial 0xFFFF and 0.
    struct Case {
        const char *what;
        std::function<int()> set;
        int result;
        int word;  // control word the request lands in
        // Negative requests appear in two's complement, and positions in hundredths: -5.0 becomes
        // -500, which reads as 65036. Of mode 0x103 the low byte 3 remains.
        uint16_t value;
    } cases[] = {
        {"position 12.0", [] { return jdevPolishingSetTargetPosition(12.0f); }, 0, 4, 1200},
        {"position 12.01", [] { return jdevPolishingSetTargetPosition(12.01f); }, -1, 4, 1200},
        {"position -5.0", [] { return jdevPolishingSetTargetPosition(-5.0f); }, 0, 4, (uint16_t)-500},
        {"velocity 5500", [] { return jdevPolishingSetTargetVelocity(5500); }, 0, 2, 5500},
        {"velocity 5501", [] { return jdevPolishingSetTargetVelocity(5501); }, -1, 2, 5500},
        {"torque 201", [] { return jdevPolishingSetTargetTorque(201); }, -1, 3, 0xFFFF},
        {"torque -3", [] { return jdevPolishingSetTargetTorque(-3); }, 0, 3, (uint16_t)-3},
        {"touch force 201", [] { return jdevPolishingSetTargetTouchForce(201); }, -1, 6, 0},
        {"touch force 200", [] { return jdevPolishingSetTargetTouchForce(200); }, 0, 6, 200},
        {"touch time", [] { return jdevPolishingSetTargetTouchTime(1500); }, 0, 7, 1500},
        {"weight", [] { return jdevPolishingSetWorkPieceWeight(42); }, 0, 8, 42},
        {"mode 0x103", [] { return jdevPolishingSetOperationMode(0x103); }, 0, 5, 3},
        {"clear error", [] { return jdevPolishingClearError(); }, 0, 1, 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.result, c.set()) << c.what;
        uint16_t w[9];
        CtrlWords(w);
        EXPECT_EQ(c.value, w[c.word]) << c.what;
    }
}

TEST_F(PolishTest, ScriptExchangeTouchesOnlyItsWords)
{
    // The script bindings pass 20 and 30 words.
    uint16_t out[20];
    // A word the call does not write keeps the pattern 0xABAB, which shows where its writing ends.
    memset(out, 0xAB, sizeof out);
    jdevGetPolishCtrlState(out);
    // With no request made yet, the block already carries a touch time of 2000 and mode 1.
    EXPECT_EQ(2000, out[7]);
    EXPECT_EQ(1, out[5]);
    EXPECT_EQ(0xABAB, out[9]);

    // Flag words come first and are packed into the status word: 0x0105 is bits 0, 2 and 8.
    // Measured values follow: velocity in word 8, position in hundredths in word 10 (1234 gives
    // 12.34), the error code in word 12 and the temperature in word 13. The words not listed are
    // zero.
    uint16_t in[30] = {1, 0, 1, 0, 0, 1, 1, 0, (uint16_t)-20, 7, 1234, 3, 0x81, (uint16_t)-5};
    jdevSetPolishRealtimeState(in);
    POLISHING_STATE s;
    jdevPolishingGetDeviceState(&s);
    EXPECT_EQ(0x0105, s.StatusWord);
    EXPECT_FLOAT_EQ(12.34f, s.ActualPos);
    EXPECT_EQ(-20, s.ActualVel);
    EXPECT_EQ(-5, s.Temperature);
    EXPECT_EQ(0x81, s.ErrorCode);
    EXPECT_EQ(1, s.Arrive);

    // Enabling under an emergency is refused; a reported emergency drops a
    // pending enable; disabling clears a clear-error request and asks velocity 0.
    ASSERT_EQ(0, jdevPolishingDeviceEnable(1));
    // Word 7 is the emergency flag. It stays in force after this call, so the enable further down
    // is refused while the disable is still accepted.
    in[7] = 1;
    jdevSetPolishRealtimeState(in);
    uint16_t w[9];
    CtrlWords(w);
    EXPECT_EQ(0, w[0]);
    EXPECT_EQ(-1, jdevPolishingDeviceEnable(1));
    // These two requests give the disable something to undo: without them words 1 and 2 could be 0
    // anyway.
    jdevPolishingClearError();
    jdevPolishingSetTargetVelocity(300);
    EXPECT_EQ(0, jdevPolishingDeviceEnable(0));
    CtrlWords(w);
    EXPECT_EQ(0, w[1]);
    EXPECT_EQ(0, w[2]);
}

// Waits up to 3 s for a condition.
bool Eventually(const std::function<bool()> &ok)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < until) {
        if (ok()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last try after the deadline, for a condition that came true during the final sleep. The
    // condition may run many times, so its side effects must bear repeating.
    return ok();
}

class PolishHeadTest : public PolishTest {
protected:
    void SetUp() override
    {
        PolishTest::SetUp();
        std::string python = PymodbusPython();
        ASSERT_NE("", python) << "no python3 imports pymodbus's server: install python3-pymodbus";
        std::string error;
        ASSERT_TRUE(head.Start(python, &error)) << error;
        // All four keys exist before the settings are stored. The real port is not known until the
        // server has printed it, so it comes from head.Port below.
        root.writeFile(POLISHING_CONFIG_FILE, "[POLISHING_DEV]\nPOLISHING_DEV_IP = 0\nPOLISHING_DEV_PORT = 0\n"
                                              "POLISHING_DEV_PERIOD = 0\nPOLISHING_DEV_PROTOCOL = 0\n");
        ASSERT_EQ(0, jdevPolishingSetComParam("127.0.0.1", (uint16_t)head.Port(1), 2, 101));
        peer = modbus_new_tcp("127.0.0.1", head.Port(1));
        ASSERT_NE(nullptr, peer);
        // The simulated head is a Python server: on a loaded machine under
        // the checkers its answers can take longer than the library's 0.5 s.
        modbus_set_response_timeout(peer, 5, 0);
        ASSERT_EQ(0, modbus_connect(peer));
    }
    void TearDown() override
    {
        // A fatal failure in SetUp skips the test body but still runs TearDown, possibly before
        // peer was created.
        if (peer != nullptr) {
            modbus_close(peer);
            modbus_free(peer);
        }
        // The driver is reset here while the server still runs; head is a member, so its
        // destructor stops the server afterwards.
        PolishTest::TearDown();
    }
    uint16_t Reg(int addr)
    {
        // A failed read returns this marker instead of an uninitialised value. The check is an
        // EXPECT because ASSERT cannot be used in a function that returns a value.
        uint16_t v = 0xDEAD;
        EXPECT_EQ(1, modbus_read_registers(peer, addr, 1, &v)) << "reading 0x" << std::hex << addr << ": "
                                                               << modbus_strerror(errno);
        return v;
    }
    // Loads the driver and waits for it to read the head's status word.
    void LoadAndReadTheStatus()
    {
        // Unloading sets the status word back to 0, so finding 0x0237 after a new load means it
        // was read again from the head.
        modbus_write_register(peer, 0x6041, 0x0237);
        ASSERT_EQ(0, jdevPolishingLoadComDriver());
        POLISHING_STATE s;
        ASSERT_TRUE(Eventually([&] {
            jdevPolishingGetDeviceState(&s);
            return s.StatusWord == 0x0237;
        }));
    }
    PyServerChild head{"polishhead_server.py"};
    modbus_t *peer = nullptr;
};

TEST_F(PolishHeadTest, DriverWritesPendingRequestsOnceAndReadsTheState)
{
    // The second client plays the head's part and sets the registers before the load. Register
    // 0x6064 holds the position in hundredths, so -1234 must show as -12.34.
    modbus_write_register(peer, 0x6041, 0x0237);
    modbus_write_register(peer, 0x6064, (uint16_t)-1234);
    modbus_write_register(peer, 0x6086, 35);
    modbus_write_register(peer, 0x6060, 7);
    // Mode 1 marks nothing pending: the head's register keeps 7.
    jdevPolishingSetOperationMode(1);
    ASSERT_EQ(0, jdevPolishingLoadComDriver());
    // Loading a loaded driver answers 0 as well, unlike a second unload, which answers -1.
    EXPECT_EQ(0, jdevPolishingLoadComDriver());
    POLISHING_STATE s;
    ASSERT_TRUE(Eventually([&] {
        jdevPolishingGetDeviceState(&s);
        return s.StatusWord == 0x0237 && s.Temperature == 35;
    }));
    EXPECT_FLOAT_EQ(-12.34f, s.ActualPos);
    EXPECT_EQ(7, Reg(0x6060));

    jdevPolishingSetOperationMode(3);
    jdevPolishingSetTargetPosition(11.5f);
    uint16_t w[9];
    // After writing a request the driver puts its word back to the value for nothing pending: 1
    // for the mode, 0xFFFF for the position. Waiting for both comes before reading the registers,
    // where 11.5 arrives as 1150.
    ASSERT_TRUE(Eventually([&] {
        CtrlWords(w);
        return w[5] == 1 && w[4] == 0xFFFF;
    }));
    EXPECT_EQ(3, Reg(0x6060));
    EXPECT_EQ(1150, Reg(0x607A));
    // Written once: the head's own change stays.
    modbus_write_register(peer, 0x6060, 4);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(4, Reg(0x6060));

    // Unloading stops the head: velocity 0 and the disable word.
    modbus_write_register(peer, 0x60FF, 99);
    ASSERT_EQ(0, jdevPolishingUnloadComDriver());
    EXPECT_EQ(0, Reg(0x60FF));
    EXPECT_EQ(2, Reg(0x6040));
    jdevPolishingGetDeviceState(&s);
    EXPECT_EQ(0, s.StatusWord);
    EXPECT_EQ(0, s.Temperature);
    EXPECT_EQ(-1, jdevPolishingUnloadComDriver());
}

// A refused settings read stores nothing: the driver still reaches the head
// with the settings stored before it.
TEST_F(PolishHeadTest, RefusedSettingsReadKeepsTheStoredSettings)
{
    const std::string section = "[POLISHING_DEV]\n";
    const char *const refused[] = {
        // An address longer than its field.
        "POLISHING_DEV_IP = not.an.address.of.this.head\nPOLISHING_DEV_PORT = 1\n"
        "POLISHING_DEV_PERIOD = 5000\nPOLISHING_DEV_PROTOCOL = 0\n",
        // The last key missing, after the others were found.
        "POLISHING_DEV_IP = not-an-address\nPOLISHING_DEV_PORT = 1\nPOLISHING_DEV_PERIOD = 5000\n",
    };
    for (const char *keys : refused) {
        SCOPED_TRACE(keys);
        root.writeFile(POLISHING_CONFIG_FILE, section + keys);
        char ip[20];
        // The outputs are preset to recognisable values, so a refused read that stores even one of
        // them is noticed. The comparison below covers all 20 bytes, as this buffer has no
        // terminator.
        memset(ip, 'x', sizeof ip);
        uint16_t port = 7;
        int period = 7, protocol = 7;
        EXPECT_EQ(-1, jdevPolishingGetComParam(ip, &port, &period, &protocol));
        EXPECT_EQ(std::string(sizeof ip, 'x'), std::string(ip, sizeof ip));
        EXPECT_EQ(7, port);
        EXPECT_EQ(7, period);
        EXPECT_EQ(7, protocol);

        // An ASSERT in the helper ends just the helper, so this wrapper is needed to end the test
        // too. The load succeeds only with the earlier address and port: the refused ones do not
        // lead to this head.
        ASSERT_NO_FATAL_FAILURE(LoadAndReadTheStatus());
        ASSERT_EQ(0, jdevPolishingUnloadComDriver());
    }

    // A whole read stores and answers all four.
    root.writeFile(POLISHING_CONFIG_FILE, section + "POLISHING_DEV_IP = 127.0.0.1\nPOLISHING_DEV_PORT = " +
                                              std::to_string(head.Port(1)) +
                                              "\nPOLISHING_DEV_PERIOD = 3\nPOLISHING_DEV_PROTOCOL = 101\n");
    char ip[20];
    uint16_t port = 0;
    int period = 0, protocol = 0;
    ASSERT_EQ(0, jdevPolishingGetComParam(ip, &port, &period, &protocol));
    EXPECT_STREQ("127.0.0.1", ip);
    EXPECT_EQ(head.Port(1), port);
    EXPECT_EQ(3, period);
    EXPECT_EQ(101, protocol);
}

TEST_F(PolishHeadTest, UnpluggedHeadEndsTheDriverWithTheWarning)
{
    ASSERT_NO_FATAL_FAILURE(LoadAndReadTheStatus());
    POLISHING_STATE s;
    // Stop returns after the child has exited or been killed, so the driver has lost its peer from
    // here on.
    head.Stop();
    ASSERT_TRUE(Eventually([&] {
        jdevPolishingGetDeviceState(&s);
        return s.WarningState == 1;
    }));
    // The condition itself calls unload, which answers -1 once no driver is loaded; any other
    // answer leads to another try 10 ms later.
    EXPECT_TRUE(Eventually([] { return jdevPolishingUnloadComDriver() == -1; }));
    jdevPolishingGetDeviceState(&s);
    EXPECT_EQ(0, s.StatusWord);
    // The warning outlives the driver and needs this call to clear it. Cleared here, it can show
    // below that a failed load raises it again.
    jdevPolishResetWarningState();
    jdevPolishingGetDeviceState(&s);
    EXPECT_EQ(0, s.WarningState);
    // No head at all: the load fails with the warning.
    EXPECT_EQ(-1, jdevPolishingLoadComDriver());
    jdevPolishingGetDeviceState(&s);
    EXPECT_EQ(1, s.WarningState);
}

}  // namespace
