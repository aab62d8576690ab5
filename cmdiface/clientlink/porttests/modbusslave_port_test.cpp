// The Modbus TCP server on a loopback port, spoken to by pymodbus and by a
// libmodbus client, with the stepped simulated arm behind the state image.

#include <gtest/gtest.h>
#include <modbus/modbus.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <map>
#include <string>

#include "cmdiface/clientlink/jcmmodbusdb.h"
#include "cmdiface/clientlink/jcmmodbusslave.h"
#include "cmdiface/clientlink/jcmmodbustcp.h"
#include "ecathal/tests/bus_fixture.h"
#include "exthal/kxexhaltcpcmdthread.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/iofault/jmcstatusfbk.h"
#include "basetools/tests/test_paths.h"

namespace {

// A port above 1023 needs no root privilege to bind, unlike the 502 of a fresh database. Each test
// writes it to row 0 before it calls jcmModbusTCPInit.
const int kPort = 15502;

// Returns what the command prints to stdout. The exit status is dropped, so a failed command shows
// only as empty or short text, and its stderr is included only if the command redirects it.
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

// Splits each line at its first '=', so "ao=6,-2,1.500" gives the key "ao" with the value
// "6,-2,1.500". Lines without '=' are skipped, and a repeated key keeps its last value.
std::map<std::string, std::string> Lines(const std::string &out)
{
    std::map<std::string, std::string> m;
    size_t pos = 0;
    while (pos < out.size()) {
        size_t end = out.find('\n', pos);
        // A last line without a newline ends at the end of the text; pos then passes out.size()
        // and the loop stops.
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(pos, end - pos);
        size_t eq = line.find('=');
        if (eq != std::string::npos) m[line.substr(0, eq)] = line.substr(eq + 1);
        pos = end + 1;
    }
    return m;
}

// The server's thread opens its listening socket shortly after the start:
// a first connection is tried for up to three seconds.
int ConnectWithin3s(modbus_t *ctx)
{
    for (int i = 0; i < 300; ++i) {
        if (modbus_connect(ctx) == 0) return 0;
        usleep(10 * 1000);
    }
    return -1;
}

// SetUp leaves the server stopped, so that a test can edit row 0 first and then start it with
// jcmModbusTCPInit.
class ModbusSlavePortTest : public BusTest {
protected:
    void SetUp() override
    {
        BusTest::SetUp();
        InstallDefaultArm();
        BringUpOperational();
        jmcInitMotionStruct();
        for (int i = 0; i < 5; ++i) {
            Step();
            jmctimeout();
        }
        // A fresh database, then the test port in the slave's row.
        ASSERT_EQ(0, jcmModbusTCPParamInit());
        ASSERT_EQ(0, jcmModbusMasterAddressInit());
        db = root.path(MODBUS_CONTROLLER_DB);
        // Must be set before a test starts the server, because the setting decides the address
        // that the server binds.
        setenv("ROBOT_BIND_LOOPBACK", "1", 1);
    }
    void TearDown() override
    {
        // Also runs when a test has already released the server, as the loopback test does after
        // each case, so a repeated release has to be harmless.
        jcmModbusTCPRelease();
        unsetenv("ROBOT_BIND_LOOPBACK");
        BusTest::TearDown();
    }
    // The statement stands in double quotes on a shell command line: it may hold single quotes,
    // but no double quotes, dollar signs or backquotes. Each result row comes back with '|'
    // between its columns and a newline at its end.
    std::string Sql(const std::string &sql) { return RunCommand("sqlite3 " + db + " \"" + sql + "\""); }
    std::string db;
};

TEST_F(ModbusSlavePortTest, FreshDatabaseHoldsTheRowsAndRowZeroBindsTheServer)
{
    EXPECT_EQ("9\n", Sql("SELECT count(*) FROM modbus_tcp_config"));
    EXPECT_EQ("1024\n", Sql("SELECT count(*) FROM modbus_tcp_master_address"));
    EXPECT_EQ("0.0.0.0|502|1\n", Sql("SELECT ip,port,slaveid FROM modbus_tcp_config WHERE modbusindex=0"));
    // The row changes after the database was created, so the values checked below show that
    // jcmModbusTCPInit reads the database again.
    Sql("UPDATE modbus_tcp_config SET port=" + std::to_string(kPort) + ", slaveid=3 WHERE modbusindex=0");
    ASSERT_EQ(0, jcmModbusTCPInit());
    char ip[20];
    uint16_t port = 0;
    uint8_t id = 0;
    jcmModbusSlaveGetParam(ip, &port, &id);
    EXPECT_EQ(kPort, port);
    EXPECT_EQ(3, id);
}

// The outputs are written first, then the script runs to its end, and only then are its printed
// values and the inputs it wrote checked. The arm is not stepped meanwhile, so the status read
// afterwards matches what the script saw.
TEST_F(ModbusSlavePortTest, PymodbusReadsTheImageAndExchangesPointsWithPrograms)
{
    Sql("UPDATE modbus_tcp_config SET port=" + std::to_string(kPort) + " WHERE modbusindex=0");
    ASSERT_EQ(0, jcmModbusTCPInit());
    // 16-bit points keep the low bits; 123456.0 is the float 0x47F12000.
    const int ao[4] = {65535 + 7, -2, 1500, 123456000};
    // Fills points 30 to 33. The first two are 16-bit: 65542 keeps its low bits and reads as 6.
    // From 32 on the points are floats given in thousandths: 1500 reads as 1.500 and 123456000 as
    // 123456.0.
    ASSERT_EQ(0, jcmModbusSlaveWriteAO(30, 4, ao));
    const uint8_t dout[3] = {1, 0, 1};
    ASSERT_EQ(0, jcmModbusSlaveWriteDO(0, 3, dout));

    // The space at the end of the script path separates it from the port argument.
    auto got = Lines(RunCommand((std::string("/usr/bin/python3 ") + SourcePath("/cmdiface/clientlink/porttests/modbusslaveclient.py ")) +
                         std::to_string(kPort) + " 2>&1"));
    STATUS_FBK st = {};
    jmcReadStatus(&st);
    char want[256];
    snprintf(want, sizeof want, "%.3f,%.3f,%.3f,%.3f,%.3f,%.3f", st.axisPos.a1, st.axisPos.a2, st.axisPos.a3,
             st.axisPos.a4, st.axisPos.a5, st.axisPos.a6);
    EXPECT_EQ(want, got["jpos"]);
    EXPECT_EQ("0.000,0.000,0.000,0.000,0.000,0.000", got["jspeed"]);
    EXPECT_EQ("0", got["unnamed"]);
    EXPECT_EQ("True", got["ir474"]);
    EXPECT_EQ("True", got["hr196"]);
    EXPECT_EQ("6,-2,1.500", got["ao"]);
    // Float pairs in DCBA order: the high half of the bits first.
    EXPECT_EQ("47f1,2000", got["ao33raw"]);
    // Narrowed to float before the bits are taken, because the register pair carries a 32-bit
    // float and not the double.
    const float j1 = (float)st.axisPos.a1;
    ASSERT_NE(0.0f, j1);  // a zero joint shows no order
    uint32_t j1bits;
    memcpy(&j1bits, &j1, sizeof j1bits);
    snprintf(want, sizeof want, "%04x,%04x", (unsigned)(j1bits >> 16), (unsigned)(j1bits & 0xFFFF));
    EXPECT_EQ(want, got["j1raw"]);
    EXPECT_EQ("10100000", got["do"]);
    ASSERT_EQ("1", got["written"]);

    uint8_t di[8];
    ASSERT_EQ(0, jcmModbusSlaveReadDI(0, 8, di));
    // Compared as strings of explicit length, because the zero bytes would end a C string.
    EXPECT_EQ((std::string{1, 0, 1, 1, 0, 0, 0, 1}), std::string(di, di + 8));
    int ai[2];
    ASSERT_EQ(0, jcmModbusSlaveReadAI(16, 1, ai));
    EXPECT_EQ(-2, ai[0]);
    ASSERT_EQ(0, jcmModbusSlaveReadAI(32, 1, ai));
    EXPECT_EQ(1500, ai[0]);
    ASSERT_EQ(0, jcmModbusSlaveReadAI(33, 1, ai));
    EXPECT_EQ(123456000, ai[0]);
    // Point 32 holds 1500, so the wait succeeds against 1499 but gives -2 against 1500.
    EXPECT_EQ(0, jcmModbusSlaveWaitAI(32, 0, 1499, 0));
    EXPECT_EQ(-2, jcmModbusSlaveWaitAI(32, 0, 1500, 0));  // equality never succeeds
    EXPECT_EQ(0, jcmModbusSlaveWaitDI(0, 1, 0));

    uint8_t connState;
    uint16_t diw[8], dow[8];
    int aiv[64], aov[64], ctrlDI;
    uint16_t func;
    jcmModbusSlaveGetCurValue(&connState, diw, dow, aiv, aov, &ctrlDI, &func);
    // Point 0 is the lowest bit: the inputs 1,0,1,1,0,0,0,1 give 1 + 4 + 8 + 128 = 0x8D, and
    // outputs 0 and 2 give 0x5.
    EXPECT_EQ(0x8D, diw[0]);
    EXPECT_EQ(0x5, dow[0]);
    EXPECT_EQ(1500, aiv[32]);
    EXPECT_EQ(1500, aov[32]);
}

// The server serves one client at a time. The second client's connect still succeeds, because the
// kernel completes it, but its request stays unanswered until the first client closes.
TEST_F(ModbusSlavePortTest, ASecondClientWaitsUntilTheFirstLeaves)
{
    Sql("UPDATE modbus_tcp_config SET port=" + std::to_string(kPort) + " WHERE modbusindex=0");
    ASSERT_EQ(0, jcmModbusTCPInit());
    modbus_t *first = modbus_new_tcp("127.0.0.1", kPort);
    modbus_t *second = modbus_new_tcp("127.0.0.1", kPort);
    modbus_set_slave(first, 1);
    modbus_set_slave(second, 1);
    // 300 ms keeps the expected timeout short; it is raised to 2 s once an answer is due.
    modbus_set_response_timeout(second, 0, 300000);
    uint16_t r[2];
    ASSERT_EQ(0, ConnectWithin3s(first));
    ASSERT_EQ(1, modbus_read_registers(first, 100, 1, r));
    ASSERT_EQ(0, modbus_connect(second));  // queued by the listen backlog
    EXPECT_EQ(-1, modbus_read_registers(second, 100, 1, r));
    modbus_close(first);
    modbus_free(first);
    modbus_set_response_timeout(second, 2, 0);
    // The server now answers the request that timed out: that late answer
    // is dropped once it has come, before the next request.
    struct pollfd late = {modbus_get_socket(second), POLLIN, 0};
    ASSERT_EQ(1, poll(&late, 1, 10000));
    // Left in the socket, the late answer would be read as the reply to the next request and fail
    // on its older transaction number.
    modbus_flush(second);
    EXPECT_EQ(1, modbus_read_registers(second, 100, 1, r));
    modbus_close(second);
    modbus_free(second);
}

// The loopback setting reads as for every other server: on for a value that
// is neither empty nor "0".
TEST_F(ModbusSlavePortTest, LoopbackSettingIsReadAsByTheOtherServers)
{
    Sql("UPDATE modbus_tcp_config SET port=" + std::to_string(kPort) + " WHERE modbusindex=0");
    const struct {
        const char *value;  // nullptr: not set
        bool loopback;
    } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value == nullptr ? "(not set)" : c.value);
        if (c.value == nullptr) unsetenv("ROBOT_BIND_LOOPBACK");
        else setenv("ROBOT_BIND_LOOPBACK", c.value, 1);
        EXPECT_EQ(c.loopback, exhalBindLoopback());
        ASSERT_EQ(0, jcmModbusTCPInit());
        struct sockaddr_in bound;
        socklen_t len = sizeof bound;
        // Asks the kernel for the address really bound, which is in network byte order like the
        // htonl values it is compared with.
        ASSERT_EQ(0, getsockname(modbusSlave.s, (struct sockaddr *)&bound, &len));
        EXPECT_EQ(c.loopback ? htonl(INADDR_LOOPBACK) : htonl(INADDR_ANY), bound.sin_addr.s_addr);
        EXPECT_EQ(exhalBindAddress(htonl(INADDR_ANY)), bound.sin_addr.s_addr);
        // Frees the port so that the next case can bind it again.
        jcmModbusTCPRelease();
    }
}

// A port another program holds: both failure lines name it.
TEST_F(ModbusSlavePortTest, BindFailureNamesThePort)
{
    Sql("UPDATE modbus_tcp_config SET port=" + std::to_string(kPort) + " WHERE modbusindex=0");
    const int holder = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(kPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(holder, (struct sockaddr *)&address, sizeof address));
    ASSERT_EQ(0, listen(holder, 1));
    // Capture starts before the server does, so that the failure line cannot be missed.
    CaptureLog();
    // The start returns 0 although the port is taken; the bind failure shows only in the log,
    // which is therefore polled for about 3 s.
    ASSERT_EQ(0, jcmModbusTCPInit());
    const std::string bindFailed = "modbus slave bind to 127.0.0.1 port " + std::to_string(kPort) + " failed";
    std::string log;
    for (int i = 0; i < 3000 && log.find(bindFailed) == std::string::npos; ++i) {
        usleep(1000);
        log = CapturedLog();
    }
    EXPECT_NE(std::string::npos, log.find(bindFailed)) << log;
    close(holder);
}

TEST_F(ModbusSlavePortTest, CoreFunctionsRefuseRangesPastTheLastPoint)
{
    Sql("UPDATE modbus_tcp_config SET port=" + std::to_string(kPort) + " WHERE modbusindex=0");
    ASSERT_EQ(0, jcmModbusTCPInit());
    // Nine elements, so that the refused count of 9 would still fit the buffers.
    uint8_t bits[9] = {0};
    int values[9] = {0};
    // The last digital point is 127 and the last analog point 63, and one call takes 1 to 8
    // points. So 63+2 passes for digital but gives 4 for analog, while counts 0 and 9 give 4 for
    // both.
    struct {
        int start, count, digitalRc, analogRc;
    } cases[] = {
        {127, 1, 0, 4}, {127, 2, 4, 4}, {63, 1, 0, 0}, {63, 2, 0, 4}, {0, 8, 0, 0}, {0, 9, 4, 4}, {0, 0, 4, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + "+" + std::to_string(c.count));
        EXPECT_EQ(c.digitalRc, jcmModbusSlaveWriteDO(c.start, c.count, bits));
        EXPECT_EQ(c.digitalRc, jcmModbusSlaveReadDI(c.start, c.count, bits));
        EXPECT_EQ(c.analogRc, jcmModbusSlaveWriteAO(c.start, c.count, values));
        EXPECT_EQ(c.analogRc, jcmModbusSlaveReadAI(c.start, c.count, values));
    }
    // A bad status stops the write with the points before it written.
    const uint8_t status[3] = {1, 2, 1};
    EXPECT_EQ(4, jcmModbusSlaveWriteDO(0, 3, status));
    EXPECT_EQ(0, jcmModbusSlaveReadDO(0, 3, bits));
    // Point 0 took its 1 before the 2 was refused; points 1 and 2 keep the zeros written by the
    // cases above.
    EXPECT_EQ((std::string{1, 0, 0}), std::string(bits, bits + 3));
    // waitMs 0 checks once, then gives up after one step.
    struct timespec a, b;
    clock_gettime(CLOCK_MONOTONIC, &a);
    // No client is connected, so input 5 stays 0 and the wait has to run out.
    EXPECT_EQ(-2, jcmModbusSlaveWaitDI(5, 1, 0));
    clock_gettime(CLOCK_MONOTONIC, &b);
    const double ms = (b.tv_sec - a.tv_sec) * 1e3 + (b.tv_nsec - a.tv_nsec) / 1e6;
    EXPECT_GE(ms, 90.0);
    EXPECT_LT(ms, 1000.0);
    uint8_t coils[11];
    EXPECT_EQ(0, jcmGetModbusSlaveDIStatus(500, 11, coils));
    EXPECT_EQ(-2, jcmGetModbusSlaveDIStatus(590, 10, coils));
    // The count has to be refused before anything is stored, since coils holds only 11 bytes.
    EXPECT_EQ(-3, jcmGetModbusSlaveDIStatus(0, 51, coils));
}

}  // namespace
