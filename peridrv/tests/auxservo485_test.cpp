// RS-485 auxiliary servos through the cabinet board's Modbus tunnel on the
// stepped simulated bus: register values and write steps of each command,
// the emergency-stop slot, refusals, status reads, stop with several servos,
// and the settings file.

#include <math.h>
#include <string.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "basetools/tests/test_paths.h"
#include "ecathal/tests/bus_fixture.h"
#include "ecrtsimmodbus.h"
#include "peridrv/jdev485axisdriver.h"
#include "peridrv/jdev485axisdriver_testhooks.h"

namespace {

// Runs the auxiliary servo module against simulated Modbus servos on the stepped bus. A test
// stages a command, advances simulated time with WorkingStep and compares the servo's registers
// with the expected words. The module keeps its state between calls without a handle, so it is
// reset before and after each test.
class AuxServo485Test : public BusTest {
protected:
    void SetUp() override
    {
        BusTest::SetUp();
        InstallDefaultArm();
        BringUpOperational();
        ecrtSimModbusAttach();
        jdevAuxServoModuleReset();
    }
    void TearDown() override
    {
        // The module is reset while the bus still stands, the reverse of the order in SetUp.
        jdevAuxServoModuleReset();
        BusTest::TearDown();
    }

    // Slots as the settings file holds them: id, maker, resolution, ratio;
    // a simulated servo at each id; the module loaded and its first working
    // step (the emergency-acceleration broadcast) done.
    struct Slot {
        int id, maker;
        unsigned resolution;
        float ratio;
    };
    // Writes a settings file for the given slots, adds their simulated servos and starts the
    // module. The default pair 100 and 200 is what most expected times below are worked out from.
    void Load(const std::vector<Slot> &slots, double acc = 100, double dec = 200, double eAcc = 0, double eDec = 0)
    {
        std::string text = "[AUX_SERVO_485]\n";
        for (const Slot &s : slots) {
            // Keys count from 0 and ids from 1: id 3 is written as AUXSERVO2_COMPANY.
            const std::string n = std::to_string(s.id - 1);
            text += "AUXSERVO" + n + "_COMPANY = " + std::to_string(s.maker) + "\n";
            text += "AUXSERVO" + n + "_ENCODER_RESOLUTION = " + std::to_string(s.resolution) + "\n";
            text += "AUXSERVO" + n + "_AXIS_MECHTRANSRATIO = " + std::to_string(s.ratio) + "\n";
            ecrtSimModbusAddServo(s.id);
        }
        text += "SERVO_MOTION_ACC = " + std::to_string(acc) + "\nSERVO_MOTION_DEC = " + std::to_string(dec) + "\n";
        text += "SERVO_EMERGENCY_ACC = " + std::to_string(eAcc) + "\nSERVO_EMERGENCY_DEC = " + std::to_string(eDec) + "\n";
        WriteExDevice(text);
        Start();
    }
    // The module loaded from the settings file and its first working step
    // done.
    void Start()
    {
        ASSERT_EQ(0, jdevAuxServoModuleInit());
        for (int i = 0; i < 5; ++i) Call();  // the sixth call works
        WorkingStep();
    }

    // One 10 ms call of the poll step.
    void Call()
    {
        // The bus moves before the poll, so a request made by this poll waits for the next Step.
        Step(10);
        jdevAuxServoStatusUpdate();
    }
    // Five calls, the last of them working, and the bus cycles that carry
    // its request to the servo and the answer back.
    void WorkingStep(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            for (int c = 0; c < 4; ++c) Call();
            Call();
        }
        // Carries the request of the last poll; inside the loop the next Call does that.
        // WorkingStep(3) is thus 15 polls and 160 ms of simulated time.
        Step(10);
    }

    static uint16_t Reg(int id, int reg) { return ecrtSimModbusRegister(id, reg); }
    // Reads n consecutive registers from the simulator, not through the module. A 32-bit value
    // takes two of them, high word first: 10000 reads as {0, 0x2710}.
    static std::vector<uint16_t> Regs(int id, int reg, int n)
    {
        std::vector<uint16_t> v;
        for (int i = 0; i < n; ++i) v.push_back(Reg(id, reg + i));
        return v;
    }
    static void ExpectMotionPair(float acc, float dec)
    {
        float a = 0, d = 0;
        jdevAuxServoGetAcc(&a, &d);
        EXPECT_EQ(acc, a);
        EXPECT_EQ(dec, d);
    }
    using W = std::vector<uint16_t>;
};

// A move goes out as three writes, one per working step: the ramp times, the target with its
// speed, then the start flag. The flag comes last so that the servo starts with the new target in
// place.
TEST_F(AuxServo485Test, PositionMoveInThreePollSteps)
{
    Load({{1, 1, 10000, 10.0f}});
    ASSERT_EQ(0, jdevAuxServoSetTargetPos(1, 10.0, 5.0f, 50));
    WorkingStep();
    // Each time is 16666.67 / rate x ratio / percentage, cut to whole milliseconds: 16666.67 / 100
    // x 10 / 0.5 = 3333, and 1666 for the rate 200.
    EXPECT_EQ((W{0, 3333, 0, 1666}), Regs(1, 0x1448, 4));
    EXPECT_EQ((W{0, 0}), Regs(1, 0x150E, 2)) << "target not yet";
    WorkingStep();
    // 10 / 10 x 10000 = 10000 counts (0x2710), and the speed is 5 / 10 x 600 = 300.
    EXPECT_EQ((W{0x0000, 0x2710, 0, 300}), Regs(1, 0x150E, 4));
    EXPECT_EQ(0, ecrtSimModbusServoStarts(1));
    WorkingStep();
    EXPECT_EQ((W{0, 1}), Regs(1, 0x150A, 2));
    EXPECT_EQ(1, ecrtSimModbusServoStarts(1));
    EXPECT_EQ(0, jdevAuxServoMailboxBusy());

    // Three reads later the state shows the position the servo reached.
    WorkingStep(3);
    AUXSERVO_STATE st;
    ASSERT_EQ(0, jdevAuxServoGetStatus(&st));
    // The unary plus passes a value, where the macro would otherwise bind a reference to the
    // member itself.
    EXPECT_EQ(1, +st.servo_id);
    EXPECT_EQ(10000, ecrtSimModbusServoPosition(1));
    EXPECT_DOUBLE_EQ(10.0, +st.servo_actual_pos);

    // A negative position: two's complement, high word first.
    ASSERT_EQ(0, jdevAuxServoSetTargetPos(1, -10.0, 5.0f, 50));
    WorkingStep(2);
    // -10000 counts are 0xFFFFD8F0. Two steps are enough here, because the target goes out in the
    // second.
    EXPECT_EQ((W{0xFFFF, 0xD8F0}), Regs(1, 0x150E, 2));
}

// Commands that fit one write free the mailbox after a single working step; a speed command takes
// two steps and homing three.
TEST_F(AuxServo485Test, OneStepCommandsAndTheirRegisters)
{
    Load({{1, 1, 10000, 10.0f}});
    struct Row {
        const char *name;
        // Lambdas without captures convert to plain function pointers, so each row carries its
        // whole call, arguments included.
        int (*stage)();
        int reg;
        W values;
    } rows[] = {
        {"enable", [] { return jdevAuxServoEnable(1, 1); }, 0x1902, {0, 1}},
        {"control mode", [] { return jdevAuxServoSetControlMode(1, 1); }, 0x1500, {0, 1}},
        {"clear error", [] { return jdevAuxServoClearError(1); }, 0x1610, {0, 1}},
        {"torque x 10", [] { return jdevAuxServoSetTargetTorque(1, -2.5f); }, 0x1532, {0xFFFF, 0xFFE7}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(0, r.stage());
        WorkingStep();
        // The torque row shows the scaling and the sign: -2.5 x 10 = -25, which is 0xFFFFFFE7 over
        // two registers.
        EXPECT_EQ(r.values, Regs(1, r.reg, (int)r.values.size()));
        EXPECT_EQ(0, jdevAuxServoMailboxBusy());
    }
    // Speed: times, then the speed; homing: times, mode with speeds, start.
    ASSERT_EQ(0, jdevAuxServoSetTargetSpeed(1, -5.0f, 50));
    WorkingStep(2);
    // -5 / 10 x 600 = -300, with the sign extended into the high word.
    EXPECT_EQ((W{0xFFFF, (uint16_t)-300}), Regs(1, 0x151C, 2));
    ASSERT_EQ(0, jdevAuxServoHoming(1, 3, 5.0f, 1.0f, 100));
    WorkingStep(2);
    // Mode 3, then the two speeds: 5 / 10 x 600 = 300 and 1 / 10 x 600 = 60. The start flag at
    // 0x1526 must still be 0 at this point.
    EXPECT_EQ((W{0, 3, 0, 300, 0, 60}), Regs(1, 0x1528, 6));
    EXPECT_EQ((W{0, 0}), Regs(1, 0x1526, 2));
    WorkingStep();
    EXPECT_EQ((W{0, 1}), Regs(1, 0x1526, 2));
}

// The mailbox holds one command, so staging a second before a poll has taken up the first replaces
// it whole: not even the move's ramp times go out.
TEST_F(AuxServo485Test, TwoCommandsOnlyTheSecondIsWritten)
{
    Load({{1, 1, 10000, 10.0f}});
    ASSERT_EQ(0, jdevAuxServoSetTargetPos(1, 10.0, 5.0f, 50));
    ASSERT_EQ(0, jdevAuxServoClearError(1));
    // Three steps are as many as the replaced move would have needed, so any remainder of it would
    // show.
    WorkingStep(3);
    EXPECT_EQ((W{0, 1}), Regs(1, 0x1610, 2));
    EXPECT_EQ((W{0, 0, 0, 0}), Regs(1, 0x1448, 4));
    EXPECT_EQ(0, ecrtSimModbusServoStarts(1));
}

// Until a command names another servo, the module addresses slot 1. With only slot 2 configured
// there is no traffic, and the first accepted command, to id 2, starts it.
TEST_F(AuxServo485Test, SlotTwoAloneWaitsForACommand)
{
    Load({{2, 1, 10000, 10.0f}});
    const int answers = ecrtSimModbusAnswers();
    WorkingStep(4);
    EXPECT_EQ(answers, ecrtSimModbusAnswers()) << "the write target is still the empty slot 1";
    EXPECT_EQ(0, jdevAuxServoMailboxBusy()) << "nothing that can go out is pending";
    ASSERT_EQ(-1, jdevAuxServoEnable(1, 1));
    ASSERT_EQ(0, jdevAuxServoEnable(2, 1));
    WorkingStep();
    EXPECT_EQ((W{0, 1}), Regs(2, 0x1902, 2));
    jdevAuxServoSetStatusID(2);
    ecrtSimModbusSetRegister(2, 0x1304, 0x0001);
    ecrtSimModbusSetRegister(2, 0x1305, 0x0002);
    WorkingStep(2);
    AUXSERVO_STATE st;
    jdevAuxServoGetStatus(&st);
    EXPECT_EQ(2, +st.servo_id);
    // 0x1304 holds the high word and 0x1305 the low one, so 1 and 2 make 0x10002.
    EXPECT_EQ(0x10002, +st.servo_errcode);
}

// The stop reaches one servo per working step, in id order, and empty slots cost no step: servo 1
// has it after the first, servo 3 after the second and servo 15 after the third.
TEST_F(AuxServo485Test, EmergencyStopBroadcast)
{
    Load({{1, 1, 10000, 10.0f}, {3, 1, 10000, 10.0f}, {15, 1, 10000, 10.0f}});
    ASSERT_EQ(0, jdevAuxServoSetEmergencyStop(1));
    const int ids[] = {1, 3, 15};
    for (int k = 0; k < 3; ++k) {
        WorkingStep();
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(j <= k ? 1 : 0, Reg(ids[j], 0x1723)) << "step " << k << " servo " << ids[j];
    }
    EXPECT_EQ(0, jdevAuxServoMailboxBusy());
}

// The emergency stop is held apart from the ordinary command, so a later enable does not replace
// it the way a second command would. The enable goes out in the third step, once both servos have
// the stop.
TEST_F(AuxServo485Test, EmergencyStopWithSlotOneEmptySurvivesALaterCommand)
{
    Load({{2, 1, 10000, 10.0f}, {3, 1, 10000, 10.0f}});
    ASSERT_EQ(0, jdevAuxServoSetEmergencyStop(1));
    ASSERT_EQ(0, jdevAuxServoEnable(3, 1));
    WorkingStep();
    EXPECT_EQ(1, Reg(2, 0x1723));
    EXPECT_EQ(0, Reg(3, 0x1723));
    WorkingStep();
    EXPECT_EQ(1, Reg(3, 0x1723));
    EXPECT_EQ(0, Reg(3, 0x1903)) << "the command waits for the broadcast";
    WorkingStep();
    EXPECT_EQ(1, Reg(3, 0x1903));
}

TEST_F(AuxServo485Test, EmergencyAccelerationBroadcastAndItsSkips)
{
    // Emergency rate 1000 and ratio 10: 16666.67 / 100 = 166 ms. Slot 2's
    // ratio 0 is skipped with a log line.
    CaptureLog();
    // The log is captured before this call because Load already runs the first step of the
    // broadcast.
    Load({{1, 1, 10000, 10.0f}, {2, 1, 10000, 0.0f}, {4, 1, 10000, 10.0f}}, 100, 200, 1000, 500);
    // The deceleration time follows the same rule: 16666.67 / 500 x 10 = 333 ms.
    EXPECT_EQ((W{0, 166, 0, 333}), Regs(1, 0x1724, 4));
    // One step is enough to get from servo 1 to servo 4, since neither the skipped slot 2 nor the
    // empty slot 3 uses one up.
    WorkingStep();
    EXPECT_EQ((W{0, 0, 0, 0}), Regs(2, 0x1724, 4));
    EXPECT_EQ((W{0, 166, 0, 333}), Regs(4, 0x1724, 4));
    EXPECT_EQ(0, jdevAuxServoMailboxBusy());
    EXPECT_NE(std::string::npos, CapturedLog().find("aux servo 2 emergency acceleration not set"));
}

// A value or setting that cannot be converted gives AUXSERVO_BAD_VALUE; an id or slot that cannot
// be addressed gives -1. In both cases nothing may be staged, which the mailbox check after each
// call confirms.
TEST_F(AuxServo485Test, ZeroSettingsAndOutOfRangeValuesAreRefused)
{
    Load({{1, 1, 10000, 10.0f}, {2, 1, 10000, 0.0f}, {3, 1, 0, 10.0f}});
    struct Row {
        const char *name;
        int (*stage)();
        int result;
        const char *logged;  // the refusal's log line, or null
    } rows[] = {
        {"ratio 0 position", [] { return jdevAuxServoSetTargetPos(2, 1.0, 1.0f, 50); }, AUXSERVO_BAD_VALUE,
         "aux servo 2 target position refused: transmission ratio is 0"},
        {"ratio 0 speed", [] { return jdevAuxServoSetTargetSpeed(2, 1.0f, 50); }, AUXSERVO_BAD_VALUE,
         "aux servo 2 target speed refused: transmission ratio is 0"},
        {"ratio 0 homing", [] { return jdevAuxServoHoming(2, 1, 1.0f, 1.0f, 50); }, AUXSERVO_BAD_VALUE,
         "aux servo 2 homing refused: transmission ratio is 0"},
        {"percentage 0", [] { return jdevAuxServoSetTargetPos(1, 1.0, 1.0f, 0); }, AUXSERVO_BAD_VALUE,
         "aux servo 1 target position refused: acceleration percentage"},
        {"position beyond 32 bits", [] { return jdevAuxServoSetTargetPos(1, 1e7, 1.0f, 50); }, AUXSERVO_BAD_VALUE,
         "aux servo 1 target position refused: position outside"},
        {"position NaN", [] { return jdevAuxServoSetTargetPos(1, NAN, 1.0f, 50); }, AUXSERVO_BAD_VALUE, nullptr},
        {"speed infinite", [] { return jdevAuxServoSetTargetSpeed(1, INFINITY, 50); }, AUXSERVO_BAD_VALUE,
         "aux servo 1 target speed refused: speed outside"},
        {"torque beyond 32 bits", [] { return jdevAuxServoSetTargetTorque(1, 1e9f); }, AUXSERVO_BAD_VALUE,
         "aux servo 1 target torque refused: torque outside"},
        {"negative percentage", [] { return jdevAuxServoSetTargetSpeed(1, 1.0f, -50); }, AUXSERVO_BAD_VALUE,
         nullptr},
        {"slot not configured", [] { return jdevAuxServoEnable(4, 1); }, -1, nullptr},
        {"id 0", [] { return jdevAuxServoClearError(0); }, -1, nullptr},
        {"id 16", [] { return jdevAuxServoClearError(16); }, -1, nullptr},
    };
    // The limits apply to the scaled value: position 1e7 / 10 x 10000 and torque 1e9 x 10 both
    // come to 1e10, beyond a signed 32-bit register pair.
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        CaptureLog();
        EXPECT_EQ(r.result, r.stage());
        EXPECT_EQ(0, jdevAuxServoMailboxBusy());
        if (r.logged != nullptr) { EXPECT_NE(std::string::npos, CapturedLog().find(r.logged)); }
    }
    // A motion acceleration or deceleration of 0 refuses every move, naming it.
    const struct {
        double acc, dec;
        const char *logged;
    } pairs[] = {{0, 200, "aux servo 1 homing refused: motion acceleration SERVO_MOTION_ACC is 0"},
                 {100, 0, "aux servo 1 homing refused: motion deceleration SERVO_MOTION_DEC is 0"}};
    // Both rates are divisors of the ramp times, so a 0 in either one has to stop all three kinds
    // of move.
    for (const auto &p : pairs) {
        jdevAuxServoSetAcc((float)p.acc, (float)p.dec);
        CaptureLog();
        EXPECT_EQ(AUXSERVO_BAD_VALUE, jdevAuxServoSetTargetPos(1, 1.0, 1.0f, 50));
        EXPECT_EQ(AUXSERVO_BAD_VALUE, jdevAuxServoSetTargetSpeed(1, 1.0f, 50));
        EXPECT_EQ(AUXSERVO_BAD_VALUE, jdevAuxServoHoming(1, 1, 1.0f, 1.0f, 50));
        EXPECT_NE(std::string::npos, CapturedLog().find(p.logged)) << p.logged;
        EXPECT_EQ(0, jdevAuxServoMailboxBusy());
    }
    // Back to usable rates; otherwise the next move would be refused for them before its
    // resolution mattered.
    jdevAuxServoSetAcc(100, 200);

    // Resolution 0: the move is 0 counts, the read position 0.
    ASSERT_EQ(0, jdevAuxServoSetTargetPos(3, 1.0, 1.0f, 50));
    WorkingStep(3);
    EXPECT_EQ((W{0, 0}), Regs(3, 0x150E, 2));
    jdevAuxServoSetStatusID(3);
    // Turning 500 counts back into a position would divide by the resolution 0; the expected
    // result is 0.0, not infinity.
    ecrtSimModbusSetRegister(3, 0x130D, 500);
    WorkingStep(3);
    AUXSERVO_STATE st;
    jdevAuxServoGetStatusWithId(3, &st);
    EXPECT_EQ(0.0, +st.servo_actual_pos);
}

// The error code and the state block are read in alternate working steps, so a complete refresh of
// the state takes two.
TEST_F(AuxServo485Test, StateReadsAlternateDecodeAndSurviveExceptions)
{
    Load({{1, 1, 10000, 10.0f}});
    ecrtSimModbusSetRegister(1, 0x1304, 0);
    ecrtSimModbusSetRegister(1, 0x1305, 42);
    ecrtSimModbusSetRegister(1, 0x1310, 0xFFFF);
    ecrtSimModbusSetRegister(1, 0x1311, (uint16_t)-50);
    // At 5 units per second, 500 units take about 100 s, so the servo is still moving during all
    // the later reads.
    ASSERT_EQ(0, jdevAuxServoSetTargetPos(1, 500.0, 5.0f, 100));  // 500000 counts: a long move
    WorkingStep(3);
    WorkingStep(3);  // error code, then the state block
    AUXSERVO_STATE st;
    jdevAuxServoGetStatus(&st);
    EXPECT_EQ(42, +st.servo_errcode);
    EXPECT_EQ(2, +st.servo_state);                  // moving, not enabled
    EXPECT_FLOAT_EQ(5.0f, +st.servo_actual_speed);  // 300 x 0.1 x 10 / 60
    // The raw torque is -50 in steps of 0.1.
    EXPECT_FLOAT_EQ(-5.0f, +st.servo_actual_torque);
    EXPECT_GT(+st.servo_actual_pos, 0.0);

    // Exception answers (0x83, code 2) leave the state as it was.
    const double before = st.servo_actual_pos;
    ecrtSimModbusSetRegister(1, 0x1305, 43);
    // Two failures cover one read of each kind, so the old error code and the old position must
    // both survive.
    ecrtSimModbusFailRequests(2);
    WorkingStep(2);
    jdevAuxServoGetStatus(&st);
    EXPECT_EQ(42, +st.servo_errcode);
    EXPECT_EQ(before, +st.servo_actual_pos);
    WorkingStep(3);  // the error-code answer of the second exception is refused, then both reads come
    jdevAuxServoGetStatus(&st);
    EXPECT_EQ(43, +st.servo_errcode);
    // The move went on during the failed reads, so the first good answer shows a larger position.
    EXPECT_GT(+st.servo_actual_pos, before);
}

// jdevAuxServoStop pauses between servos and needs polls from elsewhere to send its writes, so it
// gets a thread of its own while the test drives the poll.
TEST_F(AuxServo485Test, StopWritesTheStartFlagOfEveryServo)
{
    Load({{1, 1, 10000, 10.0f}, {2, 1, 10000, 10.0f}});
    std::atomic<bool> done{false};
    std::thread stop([&] {
        jdevAuxServoStop();
        done = true;
    });
    // The poll runs beside the stopping thread, slower than real time, so
    // that a move takes longer than the 100 ms pause between the servos.
    for (int i = 0; i < 2000 && !done; ++i) {
        Call();
        std::this_thread::sleep_for(std::chrono::milliseconds(8));
    }
    // The thread holds a reference to done, so it has to end before this function returns.
    stop.join();
    // The last servo's write can still be pending when the stop call returns. Up to 20 more polls
    // let it out, and the Step after them carries it to the servo.
    for (int i = 0; i < 20 && jdevAuxServoMailboxBusy(); ++i) Call();
    Step(10);
    EXPECT_EQ(1, ecrtSimModbusServoStarts(1));
    EXPECT_EQ(1, ecrtSimModbusServoStarts(2));
    EXPECT_EQ((W{0, 1}), Regs(2, 0x150A, 2));
}

// The shipped settings file's motion pair (100 and 200) moves a servo
// configured later: with ratio 10.5, 16666.67 / 100 x 10.5 = 1750 ms to
// 1000 rpm and half that down.
TEST_F(AuxServo485Test, TheShippedAccelerationsMoveAServoConfiguredLater)
{
    std::ifstream in(SourcePath("/config/root/usr/local/etc/controller/ex_device.config"), std::ios::binary);
    WriteExDevice(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    Start();
    ExpectMotionPair(100, 200);
    AUXSERVO_PARAM p = {2, 1, 10, 1, 131072, 10.5f};
    // The slot is configured after the init and accepts commands at once, without another init.
    ASSERT_EQ(0, jdevAuxServoSetParam(p));
    ecrtSimModbusAddServo(2);
    ASSERT_EQ(0, jdevAuxServoEnable(2, 1));
    WorkingStep();
    EXPECT_EQ((W{0, 1}), Regs(2, 0x1902, 2));
    ASSERT_EQ(0, jdevAuxServoSetTargetPos(2, 100, 50, 100));
    WorkingStep(3);
    EXPECT_EQ((W{0, 1750, 0, 875}), Regs(2, 0x1448, 4));
    EXPECT_EQ(1, ecrtSimModbusServoStarts(2));
    ASSERT_EQ(0, jdevAuxServoSetTargetSpeed(2, 20, 100));
    WorkingStep(2);
    // 1142.86 is cut, not rounded.
    EXPECT_EQ((W{0, 1142}), Regs(2, 0x151C, 2));  // 20 / 10.5 x 600
    ASSERT_EQ(0, jdevAuxServoHoming(2, 1, 10, 5, 100));
    WorkingStep(3);
    EXPECT_EQ((W{0, 1}), Regs(2, 0x1526, 2));
}

// Parameters and rates reach the settings file as they are set, and a new init reads them back.
TEST_F(AuxServo485Test, SettingsPersistAndReadBack)
{
    ASSERT_EQ(0, jdevAuxServoModuleInit());  // the default configuration: nothing configured
    AUXSERVO_PARAM all[AUXSERVO_MAX_NUM];
    jdevAuxServoGetParam(all);
    // Maker 0 marks a slot as not configured.
    for (const AUXSERVO_PARAM &p : all) EXPECT_EQ(0, p.servo_company);

    AUXSERVO_PARAM p = {3, 1, 7, 2, 131072, 2.5f};
    ASSERT_EQ(0, jdevAuxServoSetParam(p));
    // Ids end at 15, so 16 has no slot.
    AUXSERVO_PARAM bad = {16, 1, 0, 0, 0, 0};
    EXPECT_EQ(-1, jdevAuxServoSetParam(bad));
    ASSERT_EQ(0, jdevAuxServoSetAcc(120, 240));
    const std::string text = root.readFile("/usr/local/etc/controller/ex_device.config");
    // Id 3 is stored under AUXSERVO2, and whole numbers too are written with six decimals.
    EXPECT_NE(std::string::npos, text.find("AUXSERVO2_COMPANY = 1.000000"));
    EXPECT_NE(std::string::npos, text.find("AUXSERVO2_ENCODER_RESOLUTION = 131072.000000"));
    EXPECT_NE(std::string::npos, text.find("SERVO_MOTION_DEC = 240.000000"));

    // The reset clears what the module holds in memory, so the values checked after the next init
    // come from the file.
    jdevAuxServoModuleReset();  // a restart
    ASSERT_EQ(0, jdevAuxServoModuleInit());
    jdevAuxServoGetParam(all);
    // The array is indexed by id - 1.
    EXPECT_EQ(3, all[2].servo_id);
    EXPECT_EQ(1, all[2].servo_company);
    EXPECT_EQ(7, all[2].servo_model);
    EXPECT_EQ(131072u, all[2].servo_resolution);
    EXPECT_FLOAT_EQ(2.5f, all[2].axis_mechTransRatio);
    ExpectMotionPair(120, 240);

    // Maker 2: configured, but its register map is all zero.
    AUXSERVO_PARAM other = {4, 2, 0, 0, 10000, 1.0f};
    ASSERT_EQ(0, jdevAuxServoSetParam(other));
    EXPECT_EQ(0, jdevAuxServoEnable(4, 1));
    ecrtSimModbusAddServo(4);
    WorkingStep(2);
    EXPECT_EQ((W{0, 1}), Regs(4, 0x0000, 2));
}

}  // namespace
