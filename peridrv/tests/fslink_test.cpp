// Safety-board link stepped one output and one input step at a time against
// two simulated boards, the frame setters through the device API, and the
// start and stop of the link's threads.

#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "exthal/kxexhalDrvapp.h"
#include "fsboard_fixture.h"
#include "peridrv/jdevfuncsafetydata.h"
#include "peridrv/serial.h"

namespace {

using fssim::Bytes;

// Steps the safety link by hand: a setter changes shared frame data, Output sends one frame to
// each board, the input step takes the answers, and the test compares what the simulated boards
// recorded with the globals. Those globals (pending count, error counters, alarm code, port
// descriptors) carry over between steps of a test, and tests also write them directly, so the
// order of statements matters. The SafetyLinkStart cases run the link's own threads instead and
// judge them from frames, return codes and the alarm code.
template <typename T, size_t N> Bytes Raw(const T (&v)[N])
{
    const uint8_t *p = reinterpret_cast<const uint8_t *>(v);
    return Bytes(p, p + sizeof v);
}
// Callers name T explicitly because it fixes the expected width: Raw1<uint8_t>(1) is one byte,
// Raw1<int32_t>(1) is four. The bytes are in the host's memory order.
template <typename T> Bytes Raw1(T v)
{
    const uint8_t *p = reinterpret_cast<const uint8_t *>(&v);
    return Bytes(p, p + sizeof v);
}
// The offset counts from the first byte of the frame, header included, so the payload starts at 6.
// There is no bounds check: offset + n must not exceed the frame size.
Bytes Slice(const fssim::Frame &f, size_t offset, size_t n)
{
    return Bytes(f.bytes.begin() + (long)offset, f.bytes.begin() + (long)(offset + n));
}

TEST(SafetyFrames, CrcCheckValueAndResetFrames)
{
    // The nine ASCII digits are the customary check input for CRC routines, so one comparison
    // covers polynomial, start value and bit order. The length 9 keeps the terminating NUL out.
    EXPECT_EQ(0x2189, GetCrcCheckValue(reinterpret_cast<const uint8_t *>("123456789"), 9));
    uint8_t frame[9];
    FuncSafetyEmptyFrame(1, 3, frame);
    // With an empty payload a frame is nine bytes: six of header, ending in the length 00 00, and
    // three of trailer. Changing the address from 1 to 2 also changes the CRC bytes, from 45 08 to
    // 89 15.
    EXPECT_EQ((Bytes{0x7D, 0x01, 0x01, 0x03, 0x00, 0x00, 0x45, 0x08, 0x0E}), Bytes(frame, frame + 9));
    FuncSafetyEmptyFrame(2, 3, frame);
    EXPECT_EQ((Bytes{0x7D, 0x02, 0x01, 0x03, 0x00, 0x00, 0x89, 0x15, 0x0E}), Bytes(frame, frame + 9));
}

struct SetterCase {
    const char *name;
    uint8_t cmd;  // the frame it goes out in
    size_t offset;
    // Call and expected value sit in one function, so a row cannot send one value and compare
    // against another.
    std::function<Bytes()> set;  // calls the forwarder, returns the bytes expected at offset
};

TEST_F(SafetyBoards, EverySetterLandsAtItsOffsetOnBothBoards)
{
    // Static storage lets the lambdas below name these arrays without capturing them.
    static float f6a[6] = {1.5f, -2.25f, 3, 4, 5, 6.5f}, f6b[6] = {-7, 8, -9, 10, 11, 12};
    static float posi[6] = {170, 120, 150, 170, 120, 360}, nega[6] = {-170, -120, -150, -170, -120, -360};
    static float f4[4] = {3.5f, 0.1f, 0.2f, 0.3f}, f5[5] = {1, 0, 0, -400, 25}, f2[2] = {90, 45};
    static int i6a[6] = {1, -2, 3, -4, 5, -6}, i6b[6] = {100000, 2, 3, 4, 5, 6}, i6c[6] = {-9, 9, -9, 9, -9, 9};
    static uint16_t ids[7] = {1, 2, 3, 4, 5, 6, 7}, crcs[7] = {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x0708};
    // Within each frame the rows follow one another without a gap, so a field of the wrong width
    // shows in its neighbours. ColliMethod is one byte at 102 and SafetyStatus starts at 103; the
    // last configuration row, 16 bytes at 230, ends at 246, exactly where a 240-byte payload after
    // a 6-byte header ends.
    const std::vector<SetterCase> cases = {
        {"TargetJointPos", 1, 6, [] { EXPECT_EQ(0, jfsSetTargetJointPos(f6a)); return Raw(f6a); }},
        {"ActualJointPos", 1, 30, [] { EXPECT_EQ(0, jfsSetActualJointPos(f6b)); return Raw(f6b); }},
        {"RobotMode", 1, 54, [] { EXPECT_EQ(0, jfsSetRobotMode(1)); return Raw1<int32_t>(1); }},
        {"RobotState", 1, 58, [] { EXPECT_EQ(0, jfsSetRobotState(-3)); return Raw1<int32_t>(-3); }},
        {"RobotToolNo", 1, 62, [] { EXPECT_EQ(0, jfsSetRobotToolNo(14)); return Raw1<int32_t>(14); }},
        {"TCPFramePose", 1, 66, [] { EXPECT_EQ(0, jfsSetRobotTCPFramePose(f6b)); return Raw(f6b); }},
        {"HighSpeedEncoder", 1, 90, [] { EXPECT_EQ(0, jfsSetHighSpeedEncoderValue(i6a)); return Raw(i6a); }},
        {"LowSpeedEncoder", 1, 114, [] { EXPECT_EQ(0, jfsSetLowSpeedEncoderValue(i6b)); return Raw(i6b); }},
        {"JointTorque", 1, 138, [] { EXPECT_EQ(0, jfsSetActualJointTorque(i6c)); return Raw(i6c); }},
        {"DigitalInput1", 1, 162, [] { EXPECT_EQ(0, jfsSetDigitalInput1(0x8001)); return Raw1<uint16_t>(0x8001); }},
        {"DigitalInput2", 1, 164, [] { EXPECT_EQ(0, jfsSetDigitalInput2(0x1234)); return Raw1<uint16_t>(0x1234); }},
        {"PdoCntID", 1, 166, [] { EXPECT_EQ(0, jfsSetEcatSlavePdoCntID(ids)); return Raw(ids); }},
        {"PdoCntCRC", 1, 180, [] { EXPECT_EQ(0, jfsSetEcatSlavePdoCntCRC(crcs)); return Raw(crcs); }},
        {"RobotType", 2, 6, [] { EXPECT_EQ(0, jfsSetRobotType(1203)); return Raw1<int32_t>(1203); }},
        {"DHCmpst", 2, 10, [] { EXPECT_EQ(0, jfsSetRobotDHCmpst(f6a)); return Raw(f6a); }},
        {"PayLoad", 2, 34, [] { EXPECT_EQ(0, jfsSetPayLoad(f4)); return Raw(f4); }},
        {"ColliLevel", 2, 50, [] { EXPECT_EQ(0, jfsSetJointColliDetectLevel(f6b)); return Raw(f6b); }},
        {"ColliFactor", 2, 74, [] { EXPECT_EQ(0, jfsSetJointColliDetectFactor(f6a)); return Raw(f6a); }},
        {"ColliTime", 2, 98, [] { EXPECT_EQ(0, jfsSetJointColliDetectTime(250)); return Raw1<int32_t>(250); }},
        {"ColliMethod", 2, 102, [] { EXPECT_EQ(0, jfsSetJointColliDetectMethod(2)); return Raw1<uint8_t>(2); }},
        {"SafetyStatus", 2, 103, [] { EXPECT_EQ(0, jfsSetRobotSafetyStatus(2)); return Raw1<int32_t>(2); }},
        {"PlaneOnOff", 2, 107, [] { EXPECT_EQ(0, jfsSetSafetyPlaneOnOff(1)); return Raw1<int32_t>(1); }},
        {"PlaneParam", 2, 111, [] { EXPECT_EQ(0, jfsSetSafetyPlaneParam(f5)); return Raw(f5); }},
        {"OverSpeedOnOff", 2, 131, [] { EXPECT_EQ(0, jfsSetTCPOverSpeedDetectOnOff(1)); return Raw1<int32_t>(1); }},
        {"SpeedLimit", 2, 135, [] { EXPECT_EQ(0, jfsSetTCPSafetySpeedLimit(250.5f)); return Raw1<float>(250.5f); }},
        {"InstallAngle", 2, 139, [] { EXPECT_EQ(0, jfsSetRobotInstallAngle(f2)); return Raw(f2); }},
        {"FrictionOnOff", 2, 147, [] { EXPECT_EQ(0, jfsSetRobotJointFrictionCmpstOnOff(1)); return Raw1<uint8_t>(1); }},
        {"FrictionLevel", 2, 148, [] { EXPECT_EQ(0, jfsSetRobotJointFrictionLevel(f6b)); return Raw(f6b); }},
        {"PosiSoftLimit", 2, 172, [] { EXPECT_EQ(0, jfsSetRobotJointPosiSoftLimit(posi)); return Raw(posi); }},
        {"NegaSoftLimit", 2, 196, [] { EXPECT_EQ(0, jfsSetRobotJointNegaSoftLimit(nega)); return Raw(nega); }},
        {"MomentumOnOff", 2, 220, [] { EXPECT_EQ(0, jfsSetMomentumPowerOnOff(1)); return Raw1<uint8_t>(1); }},
        {"MomentumPower", 2, 221, [] {
             // The setter takes two separate floats, which the frame holds side by side in
             // parameter order; the local array rebuilds that layout.
             EXPECT_EQ(0, jfsSetMomentumPowerParam(60.5f, 300));
             const float v[2] = {60.5f, 300};
             return Raw(v);
         }},
        {"ToolDirOnOff", 2, 229, [] { EXPECT_EQ(0, jfsSetToolDirectionOnOff(1)); return Raw1<uint8_t>(1); }},
        {"ToolDirParam", 2, 230, [] {
             EXPECT_EQ(0, jfsSetToolDirectionParam(0.5f, -0.5f, 1, 30));
             const float v[4] = {0.5f, -0.5f, 1, 30};
             return Raw(v);
         }},
    };
    // Kept for every row, because the check after the loop looks at all configuration values
    // again.
    std::vector<Bytes> expected;
    for (const SetterCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Emptying both records makes the frame counts below refer to this row alone.
        b1->clear();
        b2->clear();
        expected.push_back(c.set());
        // A real-time setter never asks for a configuration frame.
        EXPECT_EQ(c.cmd == 2 ? 1 : 0, (int)g_is_fs_frame);
        // Sends a configuration frame if one is pending, otherwise the real-time frame. The
        // pending count has to be used up here, or the next configuration row would find 2 instead
        // of 1.
        Output();
        const auto f1 = b1->frames(), f2 = b2->frames();
        ASSERT_EQ(1u, f1.size());
        ASSERT_EQ(1u, f2.size());
        EXPECT_EQ(c.cmd, f1[0].cmd());
        // Header and trailer add nine bytes to the payload: 236 + 9 = 245 and 240 + 9 = 249.
        EXPECT_EQ(c.cmd == 1 ? 245u : 249u, f1[0].bytes.size());
        EXPECT_EQ(c.cmd == 1 ? 236 : 240, f1[0].length());  // EC 00 / F0 00, low byte first
        EXPECT_EQ(expected.back(), Slice(f1[0], c.offset, expected.back().size()));
        // Board 2: its own address and CRC, board 1's payload.
        EXPECT_EQ(1, f1[0].bytes[1]);
        EXPECT_EQ(2, f2[0].bytes[1]);
        EXPECT_TRUE(f1[0].crcOk);
        EXPECT_TRUE(f2[0].crcOk);
        // Starting at 6 and taking length() bytes leaves out the header and the three trailer
        // bytes, where the two boards' frames differ.
        EXPECT_EQ(Slice(f1[0], 6, f1[0].length()), Slice(f2[0], 6, f2[0].length()));
        FuncSafetyFrameInputUpdate();  // takes the two answers (00 02 back)
        EXPECT_EQ(0, rErrCnt1);
        EXPECT_EQ(0, rErrCnt2);
    }
    // The last configuration frame carries every configuration value at once:
    // the negative soft limits at 196-219 left the positive ones at 172-195.
    const fssim::Frame last = b1->frames().back();
    // Index i pairs a row with its bytes because the loop above pushed exactly one entry per row,
    // and a failed ASSERT there leaves the test before this point.
    for (size_t i = 0; i < cases.size(); ++i)
        if (cases[i].cmd == 2) { EXPECT_EQ(expected[i], Slice(last, cases[i].offset, expected[i].size())) << cases[i].name; }
}

// The bus cycle stores its inputs into the real-time frame while the link
// opens its ports again, which clears the frame.
TEST_F(SafetyBoards, PortsReopenWhileTheBusCycleStoresItsInputs)
{
    // Written here and read by the other thread, hence atomic.
    std::atomic<bool> stop{false};
    std::thread bus([&stop] {
        for (uint16_t i = 1; !stop.load(); ++i) jdevSetDigitalInput1(i);
    });
    for (int i = 0; i < 20; ++i) ASSERT_EQ(0, UartDevInit());
    stop = true;
    bus.join();
    // With the writer joined, one more opening clears the frame for good. Without it, a value
    // stored after the twentieth opening could still be there and the check for 0 would depend on
    // timing.
    ASSERT_EQ(0, UartDevInit());
    // EXPECT_EQ takes its arguments by reference; the copy gives it an ordinary local to bind to.
    const uint16_t input = g_fs_rt_frame.digital_input1;
    EXPECT_EQ(0, input);
}

TEST_F(SafetyBoards, PendingConfigurationAndResetCycles)
{
    // Three setters: three configuration cycles, then real-time frames.
    float dh[6] = {1, 2, 3, 4, 5, 6};
    // Each call adds one pending frame, although a single configuration frame carries all values.
    // Three calls and four cycles therefore give the commands 2, 2, 2, 1.
    jfsSetRobotType(5);
    jfsSetRobotDHCmpst(dh);
    jfsSetTCPSafetySpeedLimit(100);
    for (int i = 0; i < 4; ++i) Cycle();
    auto cmds = [](fssim::Board &b) {
        std::vector<int> c;
        for (const auto &f : b.frames()) c.push_back(f.cmd());
        return c;
    };
    EXPECT_EQ((std::vector<int>{2, 2, 2, 1}), cmds(*b1));
    EXPECT_EQ((std::vector<int>{2, 2, 2, 1}), cmds(*b2));

    // Two speed-limit calls within one period: two frames, both with the second value.
    b1->clear();
    jfsSetTCPSafetySpeedLimit(111);
    jfsSetTCPSafetySpeedLimit(222);
    Cycle();
    Cycle();
    ASSERT_EQ(2u, b1->withCommand(2).size());
    for (const auto &f : b1->withCommand(2)) EXPECT_EQ(222.0f, f.at<float>(135));

    // Reset with nothing pending: the code reads 0 at once, the reset frames go
    // out in the next cycle, then real-time frames resume.
    g_fs_alarm_code = 15;
    b1->clear();
    b2->clear();
    EXPECT_EQ(0, jfsResetRobotSafetyAlarmCode());
    // Starts at 1 so that the 0 below must have been written by the getter.
    uint16_t code = 1;
    jfsGetRobotSafetyAlarmCode(&code);
    EXPECT_EQ(0, code);
    // Carries the reset frames; the Cycle after it sends the real-time frame, which makes the two
    // frames expected per board.
    Output();
    Cycle();
    ASSERT_EQ(2u, b1->frames().size());
    EXPECT_EQ((Bytes{0x7D, 0x01, 0x01, 0x03, 0x00, 0x00, 0x45, 0x08, 0x0E}), b1->frames()[0].bytes);
    EXPECT_EQ((Bytes{0x7D, 0x02, 0x01, 0x03, 0x00, 0x00, 0x89, 0x15, 0x0E}), b2->frames()[0].bytes);
    EXPECT_EQ(1, b1->frames()[1].cmd());
    EXPECT_EQ(0, (int)g_is_reset_alarm_code);
}

TEST_F(SafetyBoards, AnAnswerThatReachesTheControllerLateIsTaken)
{
    // Board 2 reports 0, so the 7 can come from board 1's delayed answer alone. The zero error
    // counters show that the input step waited 20 ms instead of counting a failure.
    b1->alarm = 7;
    b2->alarm = 0;
    b1->linkAnswerDelayMs = b2->linkAnswerDelayMs = 20;
    Cycle();
    EXPECT_EQ(0, rErrCnt1);
    EXPECT_EQ(0, rErrCnt2);
    EXPECT_EQ(7, (int)g_fs_alarm_code);
}

TEST_F(SafetyBoards, PendingCountSaturates)
{
    // No output step runs in between, so the count can only grow. Stopping at 255 matters: an
    // 8-bit count that wrapped would read 300 - 256 = 44 and lose most of the pending frames.
    for (int i = 0; i < 300; ++i) jfsSetRobotSafetyStatus(2);
    EXPECT_EQ(255, (int)g_is_fs_frame);
}

// The alarm code has no column because the expectation is the same for every row: it must stay as
// it was.
struct Injection {
    const char *name;
    fssim::Fault fault;
    int failures;  // answer counter of board 1 after the step
};

TEST_F(SafetyBoards, BadAnswersAreCountedAndLeaveTheCode)
{
    // Board 2 is left out so that board 1's answer alone decides.
    close(g_fd_uart2);
    g_fd_uart2 = -1;
    // An answer with the other slave address is the one row that expects 0: it is not counted as a
    // failure, yet its code is not taken either.
    const Injection rows[] = {
        {"length 00 03", fssim::Fault::Length3, 1},
        {"length low byte first", fssim::Fault::LengthLowFirst, 1},
        {"other slave address", fssim::Fault::OtherAddress, 0},
        {"silence", fssim::Fault::Silence, 1},
        {"garbage", fssim::Fault::Garbage, 1},
        {"half an answer", fssim::Fault::Half, 1},
        {"a flipped bit in the code", fssim::Fault::FlippedCodeBit, 1},
    };
    for (const Injection &r : rows) {
        SCOPED_TRACE(r.name);
        rErrCnt1 = 0;
        // 99 differs from the 7 the board reports, so a code taken from a bad answer would be
        // noticed.
        g_fs_alarm_code = 99;
        b1->alarm = 7;
        b1->fault = r.fault;
        Output();
        const auto start = std::chrono::steady_clock::now();
        FuncSafetyFrameInputUpdate();
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(ms, 1000);  // a silent or half answer ends with the time-out, not a hang
        EXPECT_EQ(r.failures, rErrCnt1);
        EXPECT_EQ(99, (int)g_fs_alarm_code);
        // Gives the rest of a bad answer time to reach the port before it is drained, so the next
        // row does not start on leftover bytes.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        uint8_t junk[256];
        struct pollfd p = {g_fd_uart1, POLLIN, 0};
        // poll with a zero time-out keeps read from blocking once the port is empty.
        while (poll(&p, 1, 0) == 1 && read(g_fd_uart1, junk, sizeof junk) > 0) {
        }
    }
    // A good answer after them is taken.
    b1->fault = fssim::Fault::None;
    // The last row left the counter at 1, so the 0 below also shows that an accepted answer clears
    // it.
    Cycle();
    EXPECT_EQ(7, (int)g_fs_alarm_code);
    EXPECT_EQ(0, rErrCnt1);

    // 126 silent or corrupted answers in a row raise 145 and start the count
    // again.
    for (fssim::Fault lasting : {fssim::Fault::Silence, fssim::Fault::FlippedCodeBit}) {
        SCOPED_TRACE((int)lasting);
        // Each round needs a good answer first: it sets the count to 0 and brings the code back to
        // 7, also after the 145 that ended the previous round.
        b1->fault = fssim::Fault::None;
        Cycle();
        ASSERT_EQ(7, (int)g_fs_alarm_code);
        b1->fault = lasting;
        // 125 bad answers are still tolerated; the next one crosses the limit, raises 145 and sets
        // the count back to 0.
        for (int i = 0; i < 125; ++i) Cycle();
        EXPECT_EQ(7, (int)g_fs_alarm_code);
        Cycle();
        EXPECT_EQ(145, (int)g_fs_alarm_code);
        EXPECT_EQ(0, rErrCnt1);
    }
}

TEST_F(SafetyBoards, FailedWritesRaise145UntilTheNextAcceptedAnswer)
{
    b2->Close();
    // Output steps alone, without input steps, so the 145 below comes from failed writes and not
    // from missing answers. wErrCnt6 follows board 2, while wErrCnt5 stays 0 because board 1's
    // line still works.
    for (int i = 0; i < 125; ++i) FuncSafetyFrameOutputUpdate();
    EXPECT_EQ(0, (int)g_fs_alarm_code);
    EXPECT_EQ(125, wErrCnt6);
    FuncSafetyFrameOutputUpdate();
    EXPECT_EQ(145, (int)g_fs_alarm_code);
    EXPECT_EQ(0, wErrCnt6);
    EXPECT_EQ(0, wErrCnt5);

    // Board 2 back on a new line: one good write and an accepted answer.
    b2 = std::make_unique<fssim::Board>(2, root.path("/dev/ttyS7"));
    // The old descriptor belongs to the closed line, so the port is opened and configured again,
    // after the new board has been set up at that path.
    close(g_fd_uart2);
    g_fd_uart2 = open_port(UART2_DEV_ADDR);
    ASSERT_GE(g_fd_uart2, 0);
    ASSERT_EQ(0, set_opt(g_fd_uart2, UART_BAUD_RATE, 8, 'N', 1));
    close(g_fd_uart1);
    g_fd_uart1 = -1;  // board 1's answers to the 126 frames are still queued
    b2->alarm = 0;
    // Board 2's answer with alarm 0 is enough to replace 145.
    Cycle();
    EXPECT_EQ(0, (int)g_fs_alarm_code);
}

TEST_F(SafetyBoards, OneBoardsAlarmIsNotHiddenByTheOther)
{
    // A non-zero code wins over 0 from either side, and with 15 and 21 board 1's 15 is seen. The
    // 0/0 row comes last so that it also shows an earlier code being cleared.
    struct {
        uint16_t a1, a2, seen;
    } rows[] = {{15, 0, 15}, {0, 15, 15}, {15, 21, 15}, {0, 0, 0}};
    for (const auto &r : rows) {
        b1->alarm = r.a1;
        b2->alarm = r.a2;
        Cycle();
        uint16_t code = 0xFFFF;
        jfsGetRobotSafetyAlarmCode(&code);
        EXPECT_EQ(r.seen, code) << r.a1 << "/" << r.a2;
    }
}

TEST_F(SafetyBoards, MonitorCountsRealtimeExchangesOnly)
{
    // Leaves one configuration frame pending, which the first cycle sends. The two real-time
    // cycles after it count one frame per board: 2 x 2 = 4.
    jfsSetRobotType(1);
    jexhSetSafetyComMonitorStart();
    Cycle();  // a configuration cycle counts nothing
    Cycle();
    Cycle();
    int sent = 0, received = 0;
    jexhGetSafetyComPkgCount(&sent, &received);
    EXPECT_EQ(4, sent);
    EXPECT_EQ(4, received);
    jexhSetSafetyComMonitorStop();
    // Runs after the stop, so the totals stay at 4 until they are cleared.
    Cycle();
    jexhGetSafetyComPkgCount(&sent, &received);
    EXPECT_EQ(4, sent);
    jexhSetSafetyComMonitorClear();
    jexhGetSafetyComPkgCount(&sent, &received);
    EXPECT_EQ(0, sent + received);
}

// ---- start and stop of the threads ----

class SafetyLinkStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSafetyLinkState();
        CloseSafetyPorts();
    }
    void TearDown() override
    {
        // The threads must end before the ports they use are closed. Tests that already destroyed
        // the link reach this too, so a second destroy has to return 0.
        StopLink();
        CloseSafetyPorts();
        ResetSafetyLinkState();
    }
    // Has to run before the link is created, so that the mode is in the file by then.
    void Mode(int mode)
    {
        root.writeFile("/usr/local/etc/controller/user.config",
                       "[SAFETY_PARAM]\nSAFETYSTOP_ENABLE = " + std::to_string(mode) + "\n");
    }
    static void StopLink() { EXPECT_EQ(0, jexhFuncSafetyCommThreadDestroy()); }
    TestRoot root;
};

TEST_F(SafetyLinkStart, ModeOneOpensNothingAndSettersStillWork)
{
    Mode(1);
    // A board is listening although none should be contacted, so that stray frames would be
    // recorded.
    fssim::Board b1(1, root.path("/dev/ttyS4"));
    EXPECT_EQ(0, jexhFuncSafetyCommThreadCreate());
    EXPECT_EQ(-1, g_fd_uart1);
    EXPECT_EQ(-1, g_fd_uart2);
    float pos[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(0, jfsSetTargetJointPos(pos));
    EXPECT_EQ(0, jfsSetTCPSafetySpeedLimit(10));
    // Leaves time for a frame to arrive before the count is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(0u, b1.count());
}

TEST_F(SafetyLinkStart, MissingPortsRaise145WithTheThreadsRunning)
{
    // No board is set up, so neither port can be opened. Creation still returns 0, and the alarm
    // code is already 145 when it returns.
    Mode(2);
    EXPECT_EQ(0, jexhFuncSafetyCommThreadCreate());
    uint16_t code = 0;
    jfsGetRobotSafetyAlarmCode(&code);
    EXPECT_EQ(145, code);
    EXPECT_EQ(0, jexhFuncSafetyCommThreadDestroy());
}

TEST_F(SafetyLinkStart, CreateAndDestroyTwice)
{
    Mode(2);
    fssim::Board b1(1, root.path("/dev/ttyS4")), b2(2, root.path("/dev/ttyS7"));
    b1.setVersion("V1.2");
    b2.setVersion("V1.3");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Drops frames left from the previous round, so that f[0] is the first frame of this one.
        b1.clearOnceQuiet();
        b2.clearOnceQuiet();
        ASSERT_EQ(0, jexhFuncSafetyCommThreadCreate());
        ASSERT_TRUE(b1.waitFrames(6));
        ASSERT_TRUE(b2.waitFrames(6));
        EXPECT_EQ(0, jexhFuncSafetyCommThreadDestroy());
        // Taken after the threads have ended, so the record holds the whole run.
        const auto f = b1.frames();
        EXPECT_EQ(0x12, f[0].cmd());  // the version query comes first
        // No setter was called, so no configuration frame may appear among them.
        for (size_t i = 1; i < f.size(); ++i) EXPECT_EQ(1, f[i].cmd());
        char version[1024];
        ASSERT_EQ(0, jexhGetSafetyFirmVersion(version));
        EXPECT_STREQ("A: V1.2-B:V1.3", version);
        EXPECT_EQ(0, (int)g_fs_alarm_code);
    }
}

}  // namespace
