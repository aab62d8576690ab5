// The laser seam sensor built-ins on the stepped simulated arm: driver and
// configuration, seam tracking, measured and recorded seam points, and the
// sensor frame teaching. A simulated sensor stands behind the device layer's
// laser calls; one test runs the real driver against a sensor on loopback.

#include <math.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "basetools/tools_config.h"
#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/luaapp/kxcmdluaapplication_laser.h"
#include "cmdiface/luamotion/kxcmdluamotion.h"
#include "cmdiface/luamotion/tests/stepped_lua_arm.h"
#include "cmdiface/luaruntime/tests/luaruntime_fixture.h"
#include "exthal/kxexhalDrvapp.h"
#include "jubomath.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/controller/tests/robpos_at.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "motionctl/welding/jmcweldtrackcmd.h"
#include "motionctl/welding/jmcweldtrackqueue.h"
#include "peridrv/jdevlaserdriver.h"
#include "peridrv/tests/tcppeer_sim.h"
#include "basetools/tests/test_paths.h"

namespace {

// The same path serves twice: below the source tree's config/root it names the default file, and
// in the test's root it names the working copy that Reset writes anew.
const char kDeviceConfig[] = "/usr/local/etc/controller/ex_device.config";
const char kUserConfig[] = "/usr/local/etc/controller/user.config";

// The simulated sensor: what it sees and every request it hears.
WELD_POS s_seen;
// Lets a row prove that a call was refused before the sensor was read.
int s_readings = 0;
// Kind and status of each request in the order heard. The rows below expect 'L' for the laser, 'T'
// for tracking and 'S' for the search, with 1 for on and 0 for off.
std::vector<std::pair<char, uint8_t>> s_requests;
// The reading itself succeeds in all cases. A missing seam is shown by idenify being 0 in s_seen,
// which is how Reset leaves it.
int SimReading(uint8_t, WELD_POS *out)
{
    ++s_readings;
    *out = s_seen;
    return 0;
}
void SimRequest(char kind, uint8_t status) { s_requests.emplace_back(kind, status); }
// Stands in for the sleeps of the laser and seam-point code, so their waits pass at once.
void NoWait(int) {}

// Programs the built-ins asked to run, instead of running them.
std::vector<std::vector<std::string>> s_commands;
// Makes RecordCommand report failure after it has noted the command.
bool s_commandFails = false;
// The argument list ends with a null pointer, as for exec. The words are copied into strings
// because the caller's pointers need not outlive the call.
int RecordCommand(const char *const *argv)
{
    std::vector<std::string> args;
    for (; *argv != nullptr; ++argv) args.push_back(*argv);
    s_commands.push_back(args);
    return s_commandFails ? -1 : 0;
}

int s_driverStarts = 0;
// Reports success without making a thread, so a row can tell whether a start was attempted at all.
int CountedStart(void)
{
    ++s_driverStarts;
    return 0;
}
// Any nonzero result means failure here. The attempt is still counted, so a row can tell a failed
// start from one that was never made.
int FailedStart(void)
{
    ++s_driverStarts;
    return 11;  // no thread could be made
}

// A reading that counts as a found seam: idenify is 1 and the fields not set here, the angles
// among them, are zero.
WELD_POS Seam(float x, float y, float z)
{
    WELD_POS p = {};
    p.idenify = 1;
    p.x = x, p.y = y, p.z = z;
    return p;
}

// Forward kinematics of the joints, used to make recorded seam points that the arm can reach.
TRSF FlangeAt(const JNTS &j)
{
    TRSF t;
    unsigned long config = 0;
    newFwdKinematics(&t, &config, j.v);
    return t;
}

// trsfToRpy hands back rz first, whereas the position structure takes rx, ry, rz, so the order is
// turned round here.
ROBCARTPOS CartOf(const TRSF &t)
{
    double rz = 0, ry = 0, rx = 0;
    trsfToRpy(&rz, &ry, &rx, &t);
    return ROBCARTPOS{(float)t.p.x, (float)t.p.y, (float)t.p.z, (float)rx, (float)ry, (float)rz, -1};
}

// Splits at commas. "1,2.5" gives {1, 2.5}, an empty text gives an empty list, and an item that is
// not a number counts as 0.
std::vector<double> Numbers(const std::string &text)
{
    std::vector<double> v;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) v.push_back(atof(item.c_str()));
    return v;
}

// One row of a table: state made before the chunk, its outcome, what it did.
struct Case {
    const char *name;
    // Runs after Reset and may be empty. It changes just what the row needs, for example the
    // driver flag or a queued move.
    std::function<void()> setUp;
    const char *chunk;
    // In the form that Outcome returns: "ok", the bare error code such as "19", or a whole error
    // text.
    const char *outcome;
    // Runs after the chunk and may be empty when the outcome says enough.
    std::function<void()> check;
};

// Holds the hooks, the device configuration and the helpers that run a chunk and read back its
// result. Reset gives the state that a test or a table row starts from, and TearDown takes the
// hooks out again before the base fixture goes down.
class LaserSensorTest : public SteppedCommandLineTest {
protected:
    // Each row from the state Reset makes.
    template <size_t N>
    void RunCases(const Case (&cases)[N])
    {
        // A row that misses its expectation does not stop the ones after it, and the trace names
        // the row.
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            Reset();
            if (c.setUp) c.setUp();
            // Cleared after the row's set-up, so that the time a check sees is the time the chunk
            // itself took.
            elapsed = 0;
            EXPECT_EQ(c.outcome, Outcome(c.chunk));
            if (c.check) c.check();
        }
    }

    void SetUp() override
    {
        SteppedCommandLineTest::SetUp();
        Reset();
    }
    // The hooks are process-wide pointers, so they must not stay set for the next test. The socket
    // is closed before the driver is deleted, and the base fixture goes last because the calls
    // above still use what it provides.
    void TearDown() override
    {
        jexhSetLaserSensor(nullptr, nullptr);
        jexhSetLaserWaitSleep(nullptr);
        jmcSetSeamPointSleep(nullptr);
        luaAppSetCommandRunner(nullptr);
        luaAppSetLaserDriverStart(nullptr);
        jexhCloseTcpIpSocket();
        jexhTcpIpDriverDelete();
        ps_driver_load_flag = 0;
        jmcWtqClear();
        SteppedCommandLineTest::TearDown();
    }

    // Nothing loaded, no link, no seam, the default device configuration.
    void Reset()
    {
        // Comes first: a move queued by the row before must finish here, or it would go on running
        // into the next row.
        RunOut();
        ps_driver_load_flag = 0;
        s_lasersensor_coord = 0;
        jexhSetLTSConnectionState(0);
        s_seen = WELD_POS{};
        s_readings = 0;
        s_requests.clear();
        s_commands.clear();
        s_commandFails = false;
        s_driverStarts = 0;
        // Set again for each row, since a test may have put in other hooks or none.
        jexhSetLaserSensor(SimReading, SimRequest);
        jexhSetLaserWaitSleep(NoWait);
        jmcSetSeamPointSleep(NoWait);
        luaAppSetCommandRunner(RecordCommand);
        luaAppSetLaserDriverStart(nullptr);
        jmcWtqClear();
        // 1 stands for a seam found and 2 for a failed search, as the search rows below use it; 0
        // is neither.
        mcb.weldControl.searchDone = 0;
        mpb.toolNum = 0;
        // The default file is copied over the working one, so that an address, a period or a
        // removed key of an earlier row does not show up in a later one.
        std::ifstream in(std::string(SourcePath("/config/root")) + kDeviceConfig);
        root.writeFile(kDeviceConfig, std::string(std::istreambuf_iterator<char>(in), {}));
        elapsed = 0;
    }

    // "ok", the robot error code of the refusal, or the whole error text.
    std::string Outcome(const std::string &chunk)
    {
        // Run gives an empty text on success. From an error text that holds "robot errcode:19" the
        // 14 characters of the marker and what precedes them are dropped, which leaves "19". A Lua
        // error without the marker comes back whole, so it cannot be taken for a code.
        const std::string error = Run(chunk);
        if (error.empty()) return "ok";
        const size_t at = error.find("robot errcode:");
        return at == std::string::npos ? error : error.substr(at + 14);
    }

    // Chunks leave their results in the global r. Those with several return values wrap them in a
    // table, while the move-table calls return a table that is assigned directly.
    std::vector<double> Results() { return globalTableNumbers(L, "r"); }

    static std::string ResultText()
    {
        // The built-ins leave their text in the same record that carries error information. It is
        // cleared first, so a field that the call does not fill reads as empty.
        LUA_C_ERR_INFO info;
        memset(&info, 0, sizeof info);
        GetLuaCErrorInfo(&info);
        return info.msgcontent;
    }

    // Value of a [PosSensor] key as the file holds it; "-" when missing.
    static std::string Key(const char *key)
    {
        // The "-" keeps a missing key apart from a key with an empty value.
        char value[128];
        int line = 0;
        return ConfigFindEntry(kDeviceConfig, "PosSensor", key, &line, value) == 0 ? value : "-";
    }

    // Steps the arm until the queue is empty and the motion is idle. Both are asked, because the
    // last move can have left the queue while the arm is still on its way. After 20000 steps it
    // gives up without a failure, so a caller that needs the arm in place must check that itself.
    void RunOut()
    {
        for (int n = 0; n < 20000 && !(jmcCmdQueueIsFree() && jmcIdelState()); ++n) Millisecond();
    }

    // Queues a joint move to goal; the arm moves while built-ins sleep.
    void QueueMove(const JNTS &goal)
    {
        // The goal carries both the joints and the matching pose, as jmcPtp takes them together.
        ROBPOS p = RobPosAt(goal);
        EXAXIS_POS axes = {};
        DYNAMIC dyn = {100, 100, 100, 100, 100, 100};
        SPEED_ACC_SCALE ova = {100, 100};
        jmcStart();
        // Stops just this helper on failure. The calling test goes on, which is why MoveTo also
        // checks where the arm ended.
        ASSERT_EQ(0, jmcPtp(0, 0, p, axes, dyn, ova, 0, 1));
    }
    void MoveTo(const JNTS &goal)
    {
        QueueMove(goal);
        RunOut();
        // Tells an arm that arrived from one for which RunOut merely gave up.
        ASSERT_LT(Off(goal), 0.01);
    }
    // A goal 8 away on the first joint, counted from where the arm is now, so there is a real move
    // to wait for even after earlier rows have moved it.
    JNTS Away() { return Shifted(Measured(), {8, 0, 0, 0, 0, 0}); }
};

// Loading, unloading, reading and configuring the sensor. The codes expected here are 17 when
// neither driver nor link is there, 19 when the link does not come up, 23 when no seam is seen,
// and 3 for a wrong argument count.
TEST_F(LaserSensorTest, DriverAndConfigurationBuiltIns)
{
    EnableDrives();
    int closedPort = 0;
    // Binding finds a free port and closing gives it up at once, so nothing listens there and the
    // connection attempt fails.
    close(tcpsim::BoundLoopback(&closedPort));
    // The period and address are set in the same chunk as the load, so the row can show that they
    // stay stored although the load fails.
    const std::string unreachable = "LaserTrackingSensorIPConfig('127.0.0.1', " + std::to_string(closedPort) +
                                    ") SetLTSensorSamplePeriod(10) LoadPosSensorDriver(101)";
    const Case cases[] = {
        {"link already up: no second driver, flag stays 0",
         [] {
             // With the link reported as up, the start hook must not be called. The protocol
             // number is written all the same.
             jexhSetLTSConnectionState(1);
             luaAppSetLaserDriverStart(CountedStart);
         },
         "LoadPosSensorDriver(101)", "ok",
         [] {
             EXPECT_EQ(0, s_driverStarts);
             EXPECT_EQ(0, ps_driver_load_flag);
             EXPECT_EQ("101", Key("PS_PROTOCOL_ID"));
         }},
        {"sensor unreachable: 19 after the second, settings stored", nullptr, unreachable.c_str(), "19",
         [this, closedPort] {
             // The full second passes before the refusal. This is what tells this row from the
             // next, where the start itself fails and the refusal comes at once.
             EXPECT_GE(elapsed, 1000);
             EXPECT_EQ(0, ps_driver_load_flag);
             EXPECT_EQ("101", Key("PS_PROTOCOL_ID"));
             EXPECT_EQ(std::to_string(closedPort), Key("PS_PORT"));
             // The period reaches the running control block as well as the file.
             EXPECT_EQ(10, mcb.weldControl.laserSensorPeriod);
         }},
        {"driver thread cannot start: 19 at once", [] { luaAppSetLaserDriverStart(FailedStart); },
         "LoadPosSensorDriver(101)", "19",
         [this] {
             // One start was attempted, so the quick refusal comes from its result and not from an
             // earlier check.
             EXPECT_EQ(1, s_driverStarts);
             EXPECT_EQ(0, ps_driver_load_flag);
             EXPECT_LT(elapsed, 1000);
         }},
        {"unload with no driver and no link", nullptr, "UnloadPosSensorDriver()", "17", nullptr},
        {"unload of a loaded driver", [] { ps_driver_load_flag = 1; }, "UnloadPosSensorDriver()", "ok",
         [] { EXPECT_EQ(0, ps_driver_load_flag); }},
        {"raw read without a seam and no block: 23 at once",
         [this] {
             // The move is queued so that a call that waited would show in the elapsed time. The
             // argument 1 asks for no wait.
             ps_driver_load_flag = 1;
             QueueMove(Away());
         },
         "GetPosSensorRawData(1)", "23", [this] { EXPECT_LT(elapsed, 20); }},
        {"raw read without the flag waits for the queued move",
         [this] {
             ps_driver_load_flag = 1;
             // The three coordinates differ, so a mix-up of their order would show.
             s_seen = Seam(1.5f, -2, 95);
             QueueMove(Away());
         },
         "r = {GetPosSensorRawData()}", "ok",
         [this] {
             // The call returned after the arm had come to rest. The three zeros that follow the
             // position are the angles, which Seam leaves at zero.
             EXPECT_GT(elapsed, 100);
             EXPECT_TRUE(jmcCmdQueueIsFree() && jmcIdelState());
             EXPECT_EQ((std::vector<double>{1.5, -2, 95, 0, 0, 0}), Results());
         }},
        {"raw read with neither driver nor link", nullptr, "GetPosSensorRawData(1)", "17", nullptr},
        {"identify state does not wait",
         [this] {
             ps_driver_load_flag = 1;
             s_seen = Seam(0, 0, 90);
             QueueMove(Away());
         },
         "r = {GetPosSensorIdentifyState()}", "ok",
         [this] {
             // The bound leaves room for a short sleep but not for the queued move.
             EXPECT_LE(elapsed, 11);
             EXPECT_EQ(std::vector<double>{1}, Results());
         }},
        {"period 300 keeps its low byte", nullptr, "SetLTSensorSamplePeriod(300)", "ok",
         [] {
             // 300 is 256 + 44, so 44 is left in eight bits. The file and the control block must
             // agree on the reduced value.
             EXPECT_EQ("44", Key("PS_PERIOD"));
             EXPECT_EQ(44, mcb.weldControl.laserSensorPeriod);
         }},
        {"frame and the configuration read back", nullptr, "SetLaserSensorCoord(257) GetLaserSensorConfigInfo()", "ok",
         [] {
             // 257 is 256 + 1, so the frame is stored as 1.
             EXPECT_EQ(1, s_lasersensor_coord);
             EXPECT_EQ("127.0.0.1,0,0,0,1", ResultText());
         }},
        {"a missing key", [this] { root.writeFile(kDeviceConfig, "[PosSensor]\nPS_IP = 1.1.1.1\nPS_PORT = 1\n"
                                                                 "PS_PERIOD = 1\nPS_PROTOCOL_ID = 1\n"); },
         "GetLaserSensorConfigInfo()", "86", nullptr},
        {"count checked", nullptr, "LoadPosSensorDriver()", "3", nullptr},
    };
    RunCases(cases);
}

// The address goes into a line-based configuration file, so text that could break or overrun its
// line must be refused with 4 before anything is written.
TEST_F(LaserSensorTest, SensorAddressIsWrittenOnlyAsOneLineOfText)
{
    // The address is accepted together with a port above 65535, which is reduced and not refused:
    // 70000 - 65536 = 4464.
    EXPECT_EQ("ok", Outcome("LaserTrackingSensorIPConfig('10.0.0.5', 70000)"));
    EXPECT_EQ("10.0.0.5", Key("PS_IP"));
    EXPECT_EQ("4464", Key("PS_PORT"));  // 70000 in 16 bits
    const std::string before = root.readFile(kDeviceConfig);
    // In turn: a line break that would add a second PS_PORT line, a table in place of text, twenty
    // characters, which is more than a dotted address can have, and a text with a zero byte in the
    // middle.
    for (const char *args : {"'1.2.3.4\\nPS_PORT = 9', 1", "{}, 1", "'12345678901234567890', 1", "'1.2\\0003', 1"}) {
        SCOPED_TRACE(args);
        EXPECT_EQ("4", Outcome(std::string("LaserTrackingSensorIPConfig(") + args + ")"));
    }
    // The whole file is compared, so a partly written setting would show too, not just a changed
    // address.
    EXPECT_EQ(before, root.readFile(kDeviceConfig));
}

// The address must reach the program as one argument of its own. A call that went through a shell
// would be recorded with other words than these three.
TEST_F(LaserSensorTest, InterfaceAddressRunsIfconfigWithoutAShell)
{
    EXPECT_EQ("ok", Outcome("RobotIPConfig('192.168.1.10')"));
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"ifconfig", "rt0", "192.168.1.10"}}), s_commands);
    // The list covers shell text, an extra word, a number above 255, too few and too many parts, a
    // trailing line break, a leading zero, an empty text and an empty part.
    for (const char *address : {"1.2.3.4; reboot", "1.2.3.4 up", "256.1.1.1", "1.2.3", "1.2.3.4\\n", "01.2.3.4",
                                "1.2.3.4.5", "", "1..2.3"}) {
        SCOPED_TRACE(address);
        // Cleared for each address, so that a recorded command can come from this call alone.
        s_commands.clear();
        EXPECT_EQ("4", Outcome(std::string("RobotIPConfig('") + address + "')"));
        EXPECT_TRUE(s_commands.empty());
    }
    EXPECT_EQ("4", Outcome("RobotIPConfig({})"));
    s_commandFails = true;
    // A program that fails raises an error with code 0. That is not the same as "ok", which means
    // no error was raised.
    EXPECT_EQ("0", Outcome("RobotIPConfig('10.1.1.1')"));
}

// A protocol-101 sensor that acknowledges every command and reports a seam
// at x = 1.00 to the position queries.
tcpsim::Answer Sensor101(const std::string &r)
{
    // The command number is the third byte of a request. Requests of fewer than four bytes get no
    // answer.
    if (r.size() < 4) return {};
    const int cmd = (unsigned char)r[2];
    std::string reply = "RRT" + tcpsim::Bytes({cmd, 1});
    // The position is sent in hundredths with the high byte first: 0x0064 is 100, which reads as
    // 1.00.
    if (cmd == 9 || cmd == 10) reply += tcpsim::Bytes({0x00, 0x64});
    return {reply};
}

// Polls in real time for about three seconds, then asks once more. It suits the driver thread,
// which does not run on the stepped clock.
bool WaitFor(const std::function<bool()> &done)
{
    for (int i = 0; i < 3000 && !done(); ++i) usleep(1000);
    return done();
}

// Covers what the simulated readings leave out: the connection, the polling thread and the bytes
// sent to the sensor.
TEST_F(LaserSensorTest, LoadedDriverReadsTheSeamAndForwardsTheLaserRequest)
{
    // Taking the hooks out lets the device layer use the real driver and its real waits.
    jexhSetLaserSensor(nullptr, nullptr);
    jexhSetLaserWaitSleep(nullptr);
    tcpsim::Peer sensor(Sensor101);
    StopSteppedSleep();  // the driver thread keeps real time
    ASSERT_EQ("ok", Outcome("LaserTrackingSensorIPConfig('127.0.0.1', " + std::to_string(sensor.port()) +
                            ") SetLTSensorSamplePeriod(10)"));
    EXPECT_EQ("ok", Outcome("r = {LoadPosSensorDriver(101)}"));
    EXPECT_EQ(std::vector<double>{1}, Results());
    EXPECT_EQ(1, ps_driver_load_flag);
    // The driver thread fetches readings on its own time, so the first seam may arrive after the
    // load has returned. Without this wait the raw read below, which does not wait, could find no
    // seam and end with 23.
    ASSERT_TRUE(WaitFor([] {
        WELD_POS p = {};
        jexhGetWeldPos(0, &p);
        return p.idenify == 1;
    }));
    EXPECT_EQ("ok", Outcome("r = {GetPosSensorRawData(1)}"));
    const std::vector<double> seam = Results();
    ASSERT_EQ(6u, seam.size());
    EXPECT_FLOAT_EQ(1.0, seam[0]);
    EXPECT_EQ("ok", Outcome("LTLaserOn(0)"));
    // The request is sent by the driver thread among its position queries, so the whole list is
    // searched for command 2 and not just the last entry.
    EXPECT_TRUE(WaitFor([&] {
        for (const std::string &r : sensor.requests())
            if (r.size() > 2 && r[2] == 2) return true;
        return false;
    })) << "no laser-on request reached the sensor";
    // Unloaded while the simulated sensor still exists, as it goes out of scope at the end of the
    // test.
    EXPECT_EQ("ok", Outcome("UnloadPosSensorDriver()"));
    EXPECT_EQ(0, ps_driver_load_flag);
}

// Two conditions are kept apart here. Switching the laser passes with a loaded driver even if the
// link is down, while tracking, recording and replay need the link and answer 19 without it.
TEST_F(LaserSensorTest, SeamTrackingBuiltIns)
{
    EnableDrives();
    // Range limits are tried just outside: 256 for a frame, 0 and 11 for the deviation, 3 for the
    // usage. The argument of LTLaserOn is not passed on as the status, since LTLaserOn(3) gives
    // the request {'L', 1}.
    const Case cases[] = {
        {"driver loaded, link dropped: laser passes", [] { ps_driver_load_flag = 1; }, "LTLaserOn(3)", "ok",
         [] { EXPECT_EQ((std::vector<std::pair<char, uint8_t>>{{'L', 1}}), s_requests); }},
        {"driver loaded, link dropped: tracking refused", [] { ps_driver_load_flag = 1; }, "LTTrackOn(0)", "19",
         nullptr},
        {"neither: laser refused once the arm is idle", [this] { QueueMove(Away()); }, "LTLaserOn(1)", "19",
         [this] {
             // The refusal comes after the queued move has ended, and no request was sent to the
             // sensor.
             EXPECT_GT(elapsed, 100);
             EXPECT_TRUE(s_requests.empty());
         }},
        {"laser off", [] { jexhSetLTSConnectionState(1); }, "LTLaserOff()", "ok",
         [] { EXPECT_EQ((std::vector<std::pair<char, uint8_t>>{{'L', 0}}), s_requests); }},
        {"sensor frame 256", [] { jexhSetLTSConnectionState(1); }, "LTTrackOn(256)", "4", nullptr},
        {"search failed", [] { mcb.weldControl.searchDone = 2; }, "LTSearchStop()", "84", nullptr},
        {"seam found ends the search", [] { mcb.weldControl.searchDone = 1; }, "LTSearchStop()", "ok",
         [] { EXPECT_EQ((std::vector<std::pair<char, uint8_t>>{{'S', 0}}), s_requests); }},
        {"search start counts its arguments", [] { jexhSetLTSConnectionState(1); }, "LTSearchStart(0, 0, 0, 0, 10)",
         "3", nullptr},
        {"deviation 0", nullptr, "LaserTrackMaxDiffSet(0)", "4", nullptr},
        {"deviation 11", nullptr, "LaserTrackMaxDiffSet(11)", "4", nullptr},
        {"posture adjustment off hands over 1000", [] { mcb.weldControl.postureAdjustTime = 5; },
         "PostureAdjustOff(0)", "ok", [] { EXPECT_EQ(1000, mcb.weldControl.postureAdjustTime); }},
        {"posture adjustment with no time", nullptr,
         "PostureAdjustOn(0, 1,0,0, 0,1,0, 0,0,1, 0, 10, 1, 10, 10, 10, 10)", "4", nullptr},
        {"replay with no recorded seam", [] { jexhSetLTSConnectionState(1); }, "MoveLTR()", "97", nullptr},
        {"replay with the link down", [] { ps_driver_load_flag = 1; }, "MoveLTR()", "19", nullptr},
        {"usage 3", nullptr, "SetLaserSensorUsage(3)", "4", nullptr},
        {"recording with external axis number 3", [] { jexhSetLTSConnectionState(1); },
         "LaserSensorRecord(1, 0, 0, 3, 0, 0.5, 10)", "4", nullptr},
        {"recording with the link down", [] { ps_driver_load_flag = 1; }, "LaserSensorRecord(1, 0, 0, 1, 0, 0.5, 10)",
         "19", nullptr},
        {"laser functions go by their short names only", nullptr,
         "assert(LaserTrackingLaserOn == nil and LaserTrackingSearchStop == nil and type(LTSearchStop) == 'function')",
         "ok", nullptr},
    };
    RunCases(cases);
    // The checks below are not table rows, so the state left by the last row is cleared by hand.
    Reset();
    const std::string before = root.readFile(kUserConfig);
    // Two values are in range and the third is not. The file must stay as it was, so no value may
    // be stored before all three are checked.
    EXPECT_EQ("4", Outcome("SeamTrackingSetSensitivity(0.5, 0.5, 1.5)"));
    EXPECT_EQ(before, root.readFile(kUserConfig));
    EXPECT_EQ("ok", Outcome("r = {SeamTrackingSetSensitivity(0.5, 0.5, 0.5)}"));
    // Success is shown by the lack of an error, as the call returns no value.
    EXPECT_TRUE(Results().empty());
}

// Closed forms the corner built-ins must agree with.
VECT Foot(VECT p1, VECT p2, VECT p3)
{
    // Foot of the perpendicular from p3 on the line through p1 and p2, which must differ or the
    // division has no result. For (0,0,0), (10,0,0) and (5,3,0) the direction is (10,0,0) and t =
    // 50 / 100 = 0.5, which gives (5,0,0).
    const VECT d = {p2.x - p1.x, p2.y - p1.y, p2.z - p1.z};
    const double t = ((p3.x - p1.x) * d.x + (p3.y - p1.y) * d.y + (p3.z - p1.z) * d.z) / (d.x * d.x + d.y * d.y + d.z * d.z);
    return VECT{p1.x + t * d.x, p1.y + t * d.y, p1.z + t * d.z};
}
double Dot(VECT a, VECT b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The point halfway between two lines where they come closest, for lines that need not meet.
VECT ClosestMidpoint(VECT p1, VECT p2, VECT p3, VECT p4)
{
    const VECT u = {p2.x - p1.x, p2.y - p1.y, p2.z - p1.z}, v = {p4.x - p3.x, p4.y - p3.y, p4.z - p3.z};
    const VECT w = {p1.x - p3.x, p1.y - p3.y, p1.z - p3.z};
    // For the third corner below, u = (2,0,0), v = (0,-2,0) and w = (-1,-1,-1), so a = 4, b = 0, c
    // = 4, d = -2, e = 2. Then s = 8 / 16 and t = 8 / 16, the closest points are (0,0,0) and
    // (0,0,1), and the middle is (0,0,0.5). For parallel lines a * c - b * b is 0, so these
    // formulas do not apply.
    const double a = Dot(u, u), b = Dot(u, v), c = Dot(v, v), d = Dot(u, w), e = Dot(v, w);
    const double s = (b * e - c * d) / (a * c - b * b), t = (a * e - b * d) / (a * c - b * b);
    return VECT{(p1.x + s * u.x + p3.x + t * v.x) / 2, (p1.y + s * u.y + p3.y + t * v.y) / 2,
                (p1.z + s * u.z + p3.z + t * v.z) / 2};
}

// Writes a pose as a Lua table. The %g format keeps six significant digits, so 1234.567 would be
// passed as 1234.57, and checks on the result must allow for that.
std::string Table(VECT p, double a = 0, double b = 0, double c = 0)
{
    char text[160];
    snprintf(text, sizeof text, "{%g,%g,%g,%g,%g,%g}", p.x, p.y, p.z, a, b, c);
    return text;
}

// Each corner is worked out twice, by the built-in and by the formulas above. Where a worked
// number is given, the formula is checked against it first, so both cannot share one mistake
// unseen.
TEST_F(LaserSensorTest, SeamCornersAgreeWithTheClosedForms)
{
    struct Corner {
        std::vector<VECT> points;
        VECT worked;  // NaN x: no worked number
    };
    const double nan = NAN;
    const Corner corners[] = {
        {{{0, 0, 0}, {10, 0, 0}, {5, 3, 0}}, {5, 0, 0}},
        {{{1, 2, 3}, {4, -2, 8}, {-3, 7, 1}}, {nan, 0, 0}},
        {{{-1, 0, 0}, {1, 0, 0}, {0, 1, 1}, {0, -1, 1}}, {0, 0, 0.5}},
        {{{0, 0, 0}, {1, 1, 0}, {0, 1, 2}, {1, 0, 3}}, {nan, 0, 0}},
    };
    for (const Corner &c : corners) {
        const size_t n = c.points.size();
        std::string chunk = "r = {GetIntersectionThrough" + std::to_string(n) + "Point(";
        // Each point gets other angles: point i has 10 * i, 20 and 30 + i. The angles of the
        // result therefore tell which point they were taken from; for three points they must be
        // 20, 20, 32.
        for (size_t i = 0; i < n; i++) chunk += (i ? "," : "") + Table(c.points[i], 10 * i, 20, 30 + i);
        chunk += ")}";
        SCOPED_TRACE(chunk);
        ASSERT_EQ("ok", Outcome(chunk));
        const VECT want = n == 3 ? Foot(c.points[0], c.points[1], c.points[2])
                                 : ClosestMidpoint(c.points[0], c.points[1], c.points[2], c.points[3]);
        // NaN in x marks a corner that has no worked number, and isnan is needed because NaN
        // compares unequal to itself.
        if (!isnan(c.worked.x)) {
            EXPECT_NEAR(c.worked.x, want.x, 1e-9);
            EXPECT_NEAR(c.worked.y, want.y, 1e-9);
            EXPECT_NEAR(c.worked.z, want.z, 1e-9);
        }
        const std::vector<double> r = Results();
        ASSERT_EQ(6u, r.size());
        EXPECT_NEAR(want.x, r[0], 1e-4);
        EXPECT_NEAR(want.y, r[1], 1e-4);
        EXPECT_NEAR(want.z, r[2], 1e-4);
        // The angles of the last point.
        EXPECT_EQ((std::vector<double>{10.0 * (n - 1), 20, 30.0 + n - 1}), std::vector<double>(r.begin() + 3, r.end()));
    }
    // An orientation table after the points gives the angles.
    ASSERT_EQ("ok", Outcome("r = {GetIntersectionThrough3Point({0,0,0,0,0,0},{10,0,0,0,0,0},{5,3,0,1,2,3},{0,0,0,7,8,9})}"));
    const std::vector<double> oriented = Results();
    ASSERT_EQ(6u, oriented.size());
    // The first three values are still the foot (5,0,0). The angles come from the fourth table and
    // no longer from the third point's 1, 2, 3.
    for (int i = 0; i < 6; i++) EXPECT_NEAR((std::vector<double>{5, 0, 0, 7, 8, 9})[i], oriented[i], 1e-4);
    // The text record holds the same six values with six decimals.
    EXPECT_EQ("5.000000,0.000000,0.000000,7.000000,8.000000,9.000000", ResultText());
    // With a point missing, the call is refused for its argument count.
    EXPECT_EQ("3", Outcome("GetIntersectionThrough3Point({0,0,0,0,0,0},{10,0,0,0,0,0})"));
    EXPECT_EQ("3", Outcome("GetIntersectionThrough4Point({0,0,0,0,0,0},{1,0,0,0,0,0},{0,1,0,0,0,0})"));
    // The corner library refuses parallel lines.
    EXPECT_EQ("137", Outcome("GetIntersectionThrough4Point({0,0,0,0,0,0},{1,0,0,0,0,0},{0,1,0,0,0,0},{1,1,0,0,0,0})"));
}

// The built-ins can hand a point back as a table ready for a move call. The points are chosen at
// or near the flange, so the expected joints and positions are known from where the arm stands.
TEST_F(LaserSensorTest, MeasuredAndRecordedPointsAsMoveTables)
{
    const JNTS here = Measured();
    const ROBPOS pose = RobPosAt(here);
    const VECT at = {pose.a1, pose.a2, pose.a3};
    char orientation[96];
    // The current orientation is passed along so that the inverse kinematics can lead back to the
    // present joints.
    snprintf(orientation, sizeof orientation, "{0,0,0,%f,%f,%f}", pose.a4, pose.a5, pose.a6);

    // The corner at the flange, handed back as a joint-move table.
    const std::string corner = "r = GetIntersectionThrough3Point(" + Table({at.x - 10, at.y, at.z}) + "," +
                               Table({at.x + 10, at.y, at.z}) + "," + Table({at.x, at.y + 5, at.z}) + "," +
                               orientation + ", 0, 30)";
    ASSERT_EQ("ok", Outcome(corner));
    std::vector<double> t = Results();
    ASSERT_EQ(29u, t.size());
    // The table starts with the six joints, followed by the position and angles from index 6 on,
    // so index 8 is z.
    for (int j = 0; j < 6; j++) EXPECT_NEAR(here.v[j], t[j], 0.01) << "joint " << j + 1;
    EXPECT_NEAR(at.z, t[8], 1e-3);
    // The 30 passed to the call appears at index 16.
    EXPECT_EQ((std::vector<double>{0, 0, 100, 50, 30, 0}), std::vector<double>(t.begin() + 12, t.begin() + 18));
    // In table form the result is not also written as text.
    EXPECT_EQ("", ResultText());
    EXPECT_EQ("4", Outcome("r = GetIntersectionThrough3Point(" + Table(at) + "," + Table({at.x + 1, at.y, at.z}) +
                           "," + Table({at.x, at.y + 5, at.z}) + ", 7, 30)"));

    // A measured point: the sensor tracks, is read and switched off again.
    ps_driver_load_flag = 1;
    // With the seam at the sensor's origin, the measured point is expected at the flange position.
    s_seen = Seam(0, 0, 0);
    ASSERT_EQ("ok", Outcome("r = LaserRecordPoint(0, 2, 50)"));
    t = Results();
    ASSERT_EQ(20u, t.size());
    EXPECT_NEAR(at.x, t[6], 1e-3);
    EXPECT_EQ((std::vector<double>{0, 0, 100, 50, 0, 0, 0, 0}), std::vector<double>(t.begin() + 12, t.end()));
    // Tracking is switched on for the reading and off again, in that order and once each.
    EXPECT_EQ((std::vector<std::pair<char, uint8_t>>{{'T', 1}, {'T', 0}}), s_requests);
    EXPECT_EQ(16u, Numbers(ResultText()).size());
    s_requests.clear();
    EXPECT_EQ("4", Outcome("LaserRecordPoint(0, 5, 50)"));
    EXPECT_EQ(2u, s_requests.size()) << "measured before the move flag is refused";
    EXPECT_EQ("3", Outcome("LaserRecordPoint(0, 0, 50, 1, 2)"));
    // Just the seam flag is cleared; the driver stays loaded, so the refusal is for the missing
    // seam and not for a missing sensor.
    s_seen.idenify = 0;
    EXPECT_EQ("23", Outcome("LaserRecordPoint(0, 0, 50)"));

    // The recorded seam's start as a linear-move table.
    EXPECT_EQ("97", Outcome("GetWeldTrackingRecordEndPos(0, 30)"));
    WELDTRACK_REQUEST wr;
    wr.weldGoalPos = FlangeAt(here);
    // Recorded 10 below the flange, so the result cannot be mistaken for the current position.
    wr.weldGoalPos.p.z -= 10;
    jmcWtqAddToTail(wr);
    // Flags 0 and 1 are accepted in this test and 2 is refused. The refusal leaves the recorded
    // point in place for the next call.
    EXPECT_EQ("4", Outcome("GetWeldTrackingRecordStartPos(2, 30)"));
    ASSERT_EQ("ok", Outcome("r = GetWeldTrackingRecordStartPos(1, 30)"));
    t = Results();
    // The linear-move table has 30 values, one more than the joint-move table above, so the two
    // must not be read with the same layout.
    ASSERT_EQ(30u, t.size());
    EXPECT_NEAR(at.z - 10, t[8], 1e-3);
    EXPECT_EQ((std::vector<double>{0, 0, 100, 50, 30, 0, 0, 0, 0, 0}),
              std::vector<double>(t.begin() + 12, t.begin() + 22));
    EXPECT_NEAR(at.z - 10, Numbers(ResultText()).at(8), 1e-3);

    // A point seen from a sensor frame that is stored first.
    s_seen = Seam(0, 0, 0);
    ps_driver_load_flag = 0;
    // Neither driver nor link is there, so the call is refused before a point is worked out.
    EXPECT_EQ("17", Outcome("PosSensorPointRecord(0, 0, 0, 0, 0, 0, 0, 0)"));
    ps_driver_load_flag = 1;
    // Stores an all-zero sensor frame under number 5 and then records. With no offset, the point
    // in the text must again be the flange position.
    ASSERT_EQ("ok", Outcome("PosSensorPointRecord(5, 0, 0, 0, 0, 0, 0, 0)"));
    const std::vector<double> text = Numbers(ResultText());
    ASSERT_EQ(16u, text.size());
    EXPECT_NEAR(at.x, text[6], 1e-2);
    EXPECT_NEAR(at.z, text[8], 1e-2);
    // Last: the refused frame number leaves the parameter error word set.
    EXPECT_EQ("4", Outcome("PosSensorPointRecord(256, 0, 0, 0, 0, 0, 0, 0)"));
}

// The recorded point is the flange pose at a known joint goal, so arriving can be checked in
// joints.
TEST_F(LaserSensorTest, MoveToTheRecordedStart)
{
    EnableDrives();
    jexhSetLTSConnectionState(1);
    const JNTS goal = Away();
    WELDTRACK_REQUEST wr;
    wr.weldGoalPos = FlangeAt(goal);
    jmcWtqAddToTail(wr);
    // In the drag state the call ends without an error but must not queue a move. The state is set
    // back by hand before the next call.
    mpb.state = TGEN_DRAG;
    EXPECT_EQ("ok", Outcome("MoveToLaserRecordStart(0, 50)"));
    EXPECT_TRUE(jmcCmdQueueIsFree()) << "nothing is queued in the drag state";
    mpb.state = TGEN_IDLE;
    EXPECT_EQ("4", Outcome("MoveToLaserRecordStart(2, 50)"));
    // Puts a point in again, so that this move has one whatever the two calls before it did with
    // theirs.
    jmcWtqAddToTail(wr);
    EXPECT_EQ("ok", Outcome("MoveToLaserRecordStart(0, 50)"));
    RunOut();
    EXPECT_LT(Off(goal), 0.05);
    // The same code as for a seam that was never recorded: after the move to the start, no point
    // is left to go to.
    EXPECT_EQ("97", Outcome("MoveToLaserRecordEnd(1, 50)"));
    jexhSetLTSConnectionState(0);
    // A loaded driver does not make up for a missing link, and 19 comes ahead of the 97 for the
    // missing seam.
    ps_driver_load_flag = 1;
    EXPECT_EQ("19", Outcome("MoveToLaserRecordEnd(1, 50)"));
}

// The moves along or to the recorded seam pass the gates of every move
// before they take a point or queue anything: a seam is recorded and the
// link is up, so each would run.
TEST_F(LaserSensorTest, LaserRecordMovesPassTheMoveGates)
{
    // Each gate sets up one obstacle and names the code that it must give. Three of them enable
    // the drives first, so that the refusal is not the 101 of the first gate.
    const struct {
        const char *name;
        std::function<void()> setUp;
        const char *outcome;
    } gates[] = {
        {"drives off", [] { jmcDisable(); }, "101"},  // the start's enable withdrawn
        {"the safety-stop input open", [this] {
             EnableDrives();
             // The input change has to be picked up by the control cycle, so a few steps are run
             // before the move is tried.
             ecrtSimSetInput(0, 0x5012, 0, 0x0002);
             for (int i = 0; i < 5; ++i) Millisecond();
         },
         "99"},
        {"motion issue blocked", [this] {
             EnableDrives();
             SetLuaState(1);
         },
         "14"},
        {"jog cycle running", [this] {
             EnableDrives();
             jmcJogCycleStartStop(1);
         },
         "14"},
    };
    // Three moves against four gates give twelve runs.
    for (const char *chunk : {"MoveToLaserRecordStart(0, 50)", "MoveToLaserRecordEnd(1, 50)", "MoveLTR()"}) {
        for (const auto &g : gates) {
            SCOPED_TRACE(std::string(chunk) + ", " + g.name);
            // The fixture is rebuilt for each run, because Reset does not bring back disabled
            // drives or an opened input.
            TearDown();
            SetUp();
            jexhSetLTSConnectionState(1);
            g.setUp();
            // Cleared and filled with a single point after the gate is set, so that a length of 1
            // at the end means nothing was taken.
            jmcWtqClear();
            WELDTRACK_REQUEST wr;
            wr.weldGoalPos = FlangeAt(Away());
            jmcWtqAddToTail(wr);
            EXPECT_EQ(g.outcome, Outcome(chunk));
            // Both blocks are lifted whichever gate was used, so that neither is carried into the
            // next run.
            SetLuaState(0);
            jmcJogCycleStartStop(0);
            EXPECT_TRUE(jmcCmdQueueIsFree());
            // A refused move must leave the seam as it was, or a second try after clearing the
            // obstacle would start from the wrong point.
            EXPECT_EQ(1, jmcWtqLength()) << "the recorded point was taken";
        }
    }
    jmcWtqClear();
}

// The rows also fix the order of the checks. With a tool active, the eight-point method ends with
// 26 and no reading taken, although the sensor is missing as well, which alone would give 17.
TEST_F(LaserSensorTest, CalibrationRecordsAndRefusals)
{
    // The five-point method treats its points differently: point 1 is the reference and is taken
    // without a seam, while point 2 is refused with 23 when none is seen.
    const Case cases[] = {
        {"six-point method has six points", nullptr, "SetLaserTrackingPoint(7)", "4", nullptr},
        {"ten-point method has ten points", nullptr, "SetLaserSensorPoint_TenPoint(0)", "4", nullptr},
        {"eight points with a tool: refused before the sensor is asked", [] { mpb.toolNum = 1; },
         "SetLaserSensorPoint_EightPoint(1)", "26", [] { EXPECT_EQ(0, s_readings); }},
        {"eight points without a seam", [] { ps_driver_load_flag = 1; }, "SetLaserSensorPoint_EightPoint(2)", "23",
         nullptr},
        {"eight points with no sensor", nullptr, "SetLaserSensorPoint_EightPoint(2)", "17", nullptr},
        {"five-point reference needs no seam", [] { ps_driver_load_flag = 1; }, "SetLaserSensorPoint_FivePoint(1)",
         "ok", nullptr},
        {"five-point seam points need one", [] { ps_driver_load_flag = 1; }, "SetLaserSensorPoint_FivePoint(2)",
         "23", nullptr},
        {"five-point with an unknown protocol reports the stored result",
         [] { ltsb.protocol_id = 300; },
         "ComputeLaserSensorTCP_FivePoint()", "ok",
         [] { EXPECT_EQ(std::vector<double>(10, 0), Numbers(ResultText())); }},
        {"three-point method with no tool", nullptr, "ComputeLaserSensorTCP_ThreePoint()", "22", nullptr},
    };
    // A fresh five-point record first, so that the stored result is zero.
    ps_driver_load_flag = 1;
    ASSERT_EQ("ok", Outcome("SetLaserSensorPoint_FivePoint(1)"));
    // Reset does not touch the taught points, so the record made above is still there when the
    // rows run.
    RunCases(cases);
}

// The first five points are taught in one place and the sixth with another orientation, which the
// computation must refuse.
TEST_F(LaserSensorTest, TenPointPairTaughtAtTwoOrientationsIsRefusedWithItsOwnCode)
{
    EnableDrives();
    ps_driver_load_flag = 1;
    // The reading stays the same for all points, so the turned flange is the one thing that
    // differs.
    s_seen = Seam(0, 0, 100);
    for (int point = 1; point <= 5; point++) ASSERT_EQ("ok", Outcome("SetLaserSensorPoint_TenPoint(" + std::to_string(point) + ")"));
    // Turning the last joint by 10 changes the orientation of the flange.
    MoveTo(Shifted(Measured(), {0, 0, 0, 0, 0, 10}));
    ASSERT_EQ("ok", Outcome("SetLaserSensorPoint_TenPoint(6)"));
    // The code is negative, and Outcome keeps its sign.
    EXPECT_EQ("-2", Outcome("ComputeLaserSensorTCP_TenPoint()"));
}

// The limit itself is out of range: 179.999 passes in either direction, while 180 and -180 are
// refused. Each of the three angles is tried on its own.
TEST_F(LaserSensorTest, AnglesAtTheLimitAreRefused)
{
    const struct {
        TOOL frame;
        bool inRange;
    } cases[] = {
        {{0, 0, 0, 179.999f, -179.999f, 0}, true},
        {{0, 0, 0, 180, 0, 0}, false},
        {{0, 0, 0, 0, -180, 0}, false},
        {{0, 0, 0, 0, 0, 180}, false},
        {{0, 0, 0, 0, 0, 200}, false},
    };
    for (const auto &c : cases) EXPECT_EQ(c.inRange, luaAppLaserAnglesInRange(c.frame)) << c.frame.a << c.frame.b << c.frame.c;
}

// Six flange poses made from a known sensor frame: four orientations about
// one point, then that point moved along the sensor's x and z.
TEST_F(LaserSensorTest, SixFlangePosesRecoverTheSensorFrame)
{
    EnableDrives();
    TRSF sensor;
    // The angles are given as rz, ry, rx. The result text lists rx first, which is why the
    // expected values further down read 10, -15, 40.
    rpyToTrsf(&sensor, 40, -15, 10);
    sensor.p = VECT{30, -20, 120};
    TRSF sensorInv;
    invertTrsf(&sensorInv, &sensor);
    TRSF w0;
    const TRSF f0 = FlangeAt(Measured());
    // The sensor frame as it stands in the base at the starting pose: flange times sensor. Its
    // origin is the point that the first four poses share.
    multTrsf(&w0, &f0, &sensor);
    const VECT point = w0.p;
    // One pose without a turn, then 15 about z, 12 about x and -12 about y, again in the order rz,
    // ry, rx.
    const double turns[4][3] = {{0, 0, 0}, {15, 0, 0}, {0, 0, 12}, {0, -12, 0}};
    TRSF tcp[6];
    for (int k = 0; k < 4; k++) {
        TRSF turn;
        unitTrsf(&turn);
        rpyToTrsf(&turn, turns[k][0], turns[k][1], turns[k][2]);
        multTrsf(&tcp[k], &turn, &w0);
        // The turn is applied from the left and so swings the origin about the base as well.
        // Setting it back keeps the tip on the common point while the orientation changes.
        tcp[k].p = point;
    }
    // The last two poses keep the orientation of the fourth and differ from it in position alone.
    tcp[4] = tcp[5] = tcp[3];
    // The column n is the x axis of the frame and a is its z axis, so the fifth pose lies 20 along
    // x and the sixth 20 along z.
    tcp[4].p = VECT{point.x + 20 * tcp[3].n.x, point.y + 20 * tcp[3].n.y, point.z + 20 * tcp[3].n.z};
    tcp[5].p = VECT{point.x + 20 * tcp[3].a.x, point.y + 20 * tcp[3].a.y, point.z + 20 * tcp[3].a.z};
    for (int k = 0; k < 6; k++) {
        SCOPED_TRACE(k);
        TRSF flange;
        // Since tcp = flange * sensor, the flange is tcp times the inverse of the sensor frame.
        multTrsf(&flange, &tcp[k], &sensorInv);
        ROBPOS target = {};
        ASSERT_EQ(0, jmcGetInverseKinematicNoLine(0, CartOf(flange), &target));
        JNTS goal = Measured();
        const float joints[6] = {target.j1, target.j2, target.j3, target.j4, target.j5, target.j6};
        for (int j = 0; j < 6; j++) goal.v[j] = joints[j];
        // The arm really moves there, because the built-in records the pose the arm has and takes
        // nothing but the point number.
        MoveTo(goal);
        ASSERT_EQ("ok", Outcome("SetLaserTrackingPoint(" + std::to_string(k + 1) + ")"));
    }
    ASSERT_EQ("ok", Outcome("ComputeLaserTracking()"));
    const std::vector<double> got = Numbers(ResultText());
    ASSERT_EQ(6u, got.size());
    // The chosen position followed by rx, ry, rz.
    const double want[6] = {30, -20, 120, 10, -15, 40};
    for (int i = 0; i < 6; i++) EXPECT_NEAR(want[i], got[i], i < 3 ? 0.5 : 0.5) << "value " << i;
}

}  // namespace
