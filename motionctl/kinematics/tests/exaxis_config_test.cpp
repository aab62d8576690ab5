// Configuration, drive commands, idle rule, point-to-point requests and the
// Modbus pass-through of the external axes.

#include <vector>

#include "ecathal/jecatbasic/jecatintf.h"
#include "ecathal/jecatbasic/jecatio.h"
#include "exaxis_fixture.h"
#include "motionctl/controller/jmcmotionctl.h"

namespace kintest {
namespace {

// The configuration words as the control card would answer them: a hook on
// the read-back pause plays the card.
std::vector<unsigned> g_waits;
// The two words the simulated card answers with; they stay out of ecat_sysio_temp until cardWait
// copies them there.
uint32_t g_answerH = 0, g_answerL = 0;
// The running pause counts as well, since cardWait records it before comparing: 3 delivers the
// answer during the third pause.
int g_answerAfter = -1;  // pauses before the card answers; -1 never

// Stands in for the real pause, so no time passes. The recorded lengths let a test count the
// pauses and see how long each was meant to be.
void cardWait(unsigned ms) {
    g_waits.push_back(ms);
    if (g_answerAfter >= 0 && (int)g_waits.size() >= g_answerAfter) {
        ecat_sysio_temp.ctrlcardbackinfoh = g_answerH;
        ecat_sysio_temp.ctrlcardbackinfol = g_answerL;
    }
}

// Adds the simulated control card to the one-rail fixture.
class ExAxisConfigTest : public ExAxisTest {
protected:
    // The globals outlive a test, so waits, answer delay and both answer words are cleared here;
    // otherwise an answer from an earlier test could match a counter in this one.
    void SetUp() override {
        ExAxisTest::SetUp();
        g_waits.clear();
        g_answerAfter = -1;
        ecat_sysio_temp.ctrlcardbackinfoh = ecat_sysio_temp.ctrlcardbackinfol = 0;
        jecatSetWaitHook(cardWait);
    }
    // The hook is set through a free function and does not go away with the test object, so it is
    // taken out by hand.
    void TearDown() override { jecatSetWaitHook(nullptr); }

    // Speed 200 and acceleration 800 differ from the fixture's 100 and 500, so a stored record can
    // be told from the defaults. Lead and resolution are the two values that the conversions
    // depend on.
    EXTERNALAXIS_JLC config(float lead, int64_t resolution = 131072) {
        EXTERNALAXIS_JLC j{};
        j.exAxisMax = 1000;
        j.exAxisMin = -1000;
        j.exAxisVel = 200;
        j.exAxisAcc = 800;
        j.exAxisLead = lead;
        j.encResolution = resolution;
        j.exAxisCompany = 3;
        j.exAxisModel = 7;
        j.exAxisEncType = 1;
        return j;
    }
};

TEST_F(ExAxisConfigTest, SingleAxisOperationsRefuseMasksOfSeveralAxes) {
    // Mask 3 has two bits set (axes 1 and 2). Mask 16 is a single bit, but it would be a fifth
    // axis where only four exist.
    for (uint8_t mask : {3, 16}) {
        const struct {
            const char *what;
            int want;
            // Lambdas without captures convert to plain function pointers, so operations with
            // different argument lists fit one table.
            int (*call)(uint8_t);
        } ops[] = {
            {"config", -3, [](uint8_t m) { return jmcSetExternalAxisConfig(m, EXTERNALAXIS_JLC{}); }},
            {"driver config", -3,
             [](uint8_t m) {
                 uint8_t a, b, c;
                 return jmcGetExAxisDriverConfig(m, &a, &b, &c);
             }},
            {"enable", -1, [](uint8_t m) { return jmcExternalAxisEnableDisable(m, 1); }},
            {"alarm clear", -1, [](uint8_t m) { return jmcExternalAxisAlarmClear(m, 1); }},
            {"homing", -1, [](uint8_t m) { return jmcExternalAxisOriginSet(m, 0, 0, 0); }},
            {"home done", -1, [](uint8_t m) { return jmcExAxisHomeDone(m); }},
            {"enable done", -1, [](uint8_t m) { return jmcExAxisEnableDone(m); }},
        };
        for (const auto &op : ops) {
            // Cleared before each call, so the error code found afterwards comes from this
            // operation and not from the one before.
            mcb.paraError = 0;
            EXPECT_EQ(op.want, op.call(mask)) << op.what << " mask " << (int)mask;
            EXPECT_EQ((uint32_t)kxCtlExAxisNumError, mcb.paraError) << op.what << " mask " << (int)mask;
        }
    }
    EXPECT_TRUE(g_waits.empty()) << "nothing was sent or awaited";
    mcb.paraError = 0;
    // Here the mask names the whole set of axes in use, so 3 is valid and enables axes 1 and 2.
    // The 90 in the last TOOL field comes back as EXTERNALAXIS_C.
    EXPECT_EQ(0, jmcSetExternalAxisNum(3, 2, 1, TOOL{10, 0, 0, 0, 0, 90}));
    EXPECT_EQ(0u, mcb.paraError);
    EXPECT_EQ(1, mcb.exAxisControl.exAxisEnableState[0]);
    EXPECT_EQ(1, mcb.exAxisControl.exAxisEnableState[1]);
    EXPECT_EQ(0, mcb.exAxisControl.exAxisEnableState[2]);
    EXPECT_EQ(3, key(kUser, "EXTERNALAXIS_NUM"));
    EXPECT_EQ(90, key(kUser, "EXTERNALAXIS_C"));
    EXPECT_EQ(-1, jmcSetExternalAxisNum(16, 0, 0, TOOL{}));
    EXPECT_EQ((uint32_t)kxCtlExAxisNumError, mcb.paraError);
    mcb.paraError = 0;
    // A bad third argument is refused with the same -1 as a bad mask, but leaves paraError alone;
    // a caller can tell the two apart only by paraError.
    EXPECT_EQ(-1, jmcSetExternalAxisNum(1, 0, 2, TOOL{}));
    EXPECT_EQ(0u, mcb.paraError);
}

TEST_F(ExAxisConfigTest, LeadIsCorrectedInMemoryAndMayOnlyChangeAtZero) {
    mpb.externalAxisPos[0] = 0;
    // 4.444 is taken as a rounded 40/9 and kept in memory as 4.4444447, while the settings file
    // keeps the value as entered.
    ASSERT_EQ(0, jmcSetExternalAxisConfig(1, config(4.444f)));
    EXPECT_EQ(4.4444447f, mcb.exAxisJlc[0].exAxisLead);
    EXPECT_NEAR(4.444, key(kExaxis, "EXTERNALAXIS1_LEAD"), 1e-6);
    EXPECT_EQ(200, key(kExaxis, "EXTERNALAXIS1_VEL"));
    EXPECT_EQ(3, key(kExaxis, "EXTERNALAXIS1_COMPANY"));

    // The rows build on each other: the fifth one stores lead 8, and the later ones are refused. A
    // changed lead or resolution away from zero gives -4. A position of 1e-7 still counts as zero.
    // A zero lead or a resolution of zero or less gives -3 even at zero.
    const struct {
        double position;
        EXTERNALAXIS_JLC jlc;
        int want;
    } cases[] = {
        {0.5, config(4.444f), -4},      // the stored lead is now 40/9
        {0.5, config(4.4444447f), 0},   // unchanged
        {0.5, config(8), -4},
        {0.5, config(4.4444447f, 1000), -4},
        {1e-7, config(8), 0},
        {0, config(0), -3},             // divides the conversions
        {0, config(8, 0), -3},
        {0, config(8, -5), -3},
    };
    for (const auto &c : cases) {
        mpb.externalAxisPos[0] = c.position;
        mcb.paraError = 0;
        EXPECT_EQ(c.want, jmcSetExternalAxisConfig(1, c.jlc)) << c.position << " " << c.jlc.exAxisLead;
        EXPECT_EQ(0u, mcb.paraError);
    }
    // The refused rows left no trace: the lead is still the 8 of the fifth row, and the resolution
    // was not replaced by 0 or -5.
    EXPECT_EQ(8, mcb.exAxisJlc[0].exAxisLead);
    EXPECT_EQ(131072, mcb.exAxisJlc[0].encResolution);
}

TEST_F(ExAxisConfigTest, ConfigurationWordsCarryAddressCounterAndDriveData) {
    // Mask 4 is axis 3, whose counter has index 2. Starting at 12 brings the wrap within four
    // writes.
    mcb.exAxisDriver.cmdNum[2] = 12;
    std::vector<int> counters;
    for (int n = 0; n < 4; n++) {
        ASSERT_EQ(0, jmcSetExternalAxisConfig(4, config(10)));
        // Top down, the word holds the card in bits 28 to 31, the counter in bits 24 to 27, and
        // company and model in the low 16 bits: company 3 and model 7 give 0x0307. The encoder
        // type travels in the top byte of the other word.
        const uint32_t h = ecat_sysio_temp.ctrlcardrecvinfoh;
        EXPECT_EQ(2u, h >> 28) << "card 2 serves axes 3 and 4";
        EXPECT_EQ(1u, (h >> 16) & 0xFF);
        EXPECT_EQ(0x0307u, h & 0xFFFF);
        EXPECT_EQ(1u, ecat_sysio_temp.ctrlcardrecvinfol >> 24);
        counters.push_back((h >> 24) & 0xF);
    }
    // The counter goes from 14 back to 0, so the four-bit field never shows 15 here.
    EXPECT_EQ((std::vector<int>{13, 14, 0, 1}), counters);
    EXPECT_TRUE(g_waits.empty()) << "a configuration write awaits no answer";
}

TEST_F(ExAxisConfigTest, DriverConfigReadBackAnswerFailureAndSilence) {
    // Preset to 9, a value no answer contains, so each output seen later was really written by the
    // call.
    uint8_t company = 9, model = 9, enc = 9;
    // Counter of axis 2 goes to 1: the answer carries card 1, counter 1.
    g_answerH = 0x11020000u | 0x0508u;
    g_answerL = 0x02000000u;
    // The first two pauses pass without an answer, so the call has to keep polling and succeeds
    // after the third.
    g_answerAfter = 3;
    EXPECT_EQ(0, jmcGetExAxisDriverConfig(2, &company, &model, &enc));
    EXPECT_EQ(5, company);
    EXPECT_EQ(8, model);
    EXPECT_EQ(2, enc);
    EXPECT_EQ(3u, g_waits.size());
    EXPECT_EQ(0x11020000u, ecat_sysio_temp.ctrlcardrecvinfoh);

    g_waits.clear();
    // Put in place before the call, so it is found without a pause. Card 1 and counter 2 match the
    // request, but the byte below them is 0 where the good answer had 2, and that makes it a
    // failure.
    ecat_sysio_temp.ctrlcardbackinfoh = 0x12000000u | 0x0508u;  // failure answer to counter 2
    g_answerAfter = -1;
    EXPECT_EQ(-1, jmcGetExAxisDriverConfig(2, &company, &model, &enc));
    // The three values are unsigned, so a sum of 0 means each was cleared; the 5, 8 and 2 of the
    // earlier answer do not survive a failure.
    EXPECT_EQ(0, company + model + enc);
    EXPECT_TRUE(g_waits.empty()) << "the first poll comes at once";

    g_waits.clear();  // the old answer stays: counter 2, not 3
    // The request now carries counter 3, so the answer left from counter 2 is not taken for a
    // reply. The call gives up with -2 after 50 pauses of 100 ms, which would be 5 s in real time.
    EXPECT_EQ(-2, jmcGetExAxisDriverConfig(2, &company, &model, &enc));
    EXPECT_EQ(50u, g_waits.size()) << "51 polls";
    EXPECT_EQ(100u, g_waits[0]);
}

TEST_F(ExAxisConfigTest, DriveCommandsWriteTheControlWord) {
    // The second argument may only be 0 or 1; 2 is refused before anything else is set up here.
    EXPECT_EQ(-2, jmcExternalAxisEnableDisable(1, 2));
    mpb.externalAxisStatus[0].exAxisAbsOFLN = 1;
    // Enabling is refused while the absolute encoder is reported off line. The disable below
    // passes with the same flag still set.
    EXPECT_EQ(-3, jmcExternalAxisEnableDisable(1, 1));
    EXPECT_EQ(0, jmcExternalAxisEnableDisable(1, 0)) << "disabling needs no encoder";
    mpb.externalAxisStatus[0].exAxisAbsOFLN = 0;
    EXPECT_EQ(0, jmcExternalAxisEnableDisable(1, 1));
    EXPECT_EQ(0x0001, how.auxControlWord[0]);
    EXPECT_EQ(0, jmcExternalAxisAlarmClear(1, 1));
    // The whole word is compared: clearing an alarm writes 2 in place of the earlier 1, so the
    // enable bit is not carried along.
    EXPECT_EQ(0x0002, how.auxControlWord[0]);
    mcb.exAxisComType = 0;  // UDP auxiliary controller, not loaded
    EXPECT_EQ(-4, jmcExternalAxisEnableDisable(1, 1));
    EXPECT_EQ(-4, jmcExternalAxisOriginSet(1, 0, 0, 0));
}

TEST_F(ExAxisConfigTest, HomingWordsAndSpeeds) {
    mpb.externalAxisStatus[0].exAxisRDY = 0;
    EXPECT_EQ(-3, jmcExternalAxisOriginSet(1, 1, 50, 5));
    // The drive is still not ready, yet the answer is -2 and not -3: the homing mode is checked
    // before readiness.
    EXPECT_EQ(-2, jmcExternalAxisOriginSet(1, 3, 50, 5));
    mpb.externalAxisStatus[0].exAxisRDY = 1;
    // The refused requests must not leave the homing flag set, since the set-point conversion
    // stands still while it is 1.
    EXPECT_EQ(0, mcb.exAxisControl.exAxisHoming);
    // Speed 0 uses the maximum 100 mm/s: 100 / 10 * 60 = 600 rev/min.
    EXPECT_EQ(0, jmcExternalAxisOriginSet(1, 2, 0, 5));
    // The upper half holds the first speed and the lower half the second: 5 mm/s on a lead of 10
    // mm is 5 / 10 * 60 = 30 rev/min.
    EXPECT_EQ(600 * 65536 + 30, how.auxEncSet[0]);
    EXPECT_EQ(0x100F, how.auxControlWord[0]);
    EXPECT_EQ(1, mcb.exAxisControl.exAxisHoming);
    EXPECT_EQ(1, mcb.exAxisControl.exAxisHomeNum);
    // One pause of 1000 ms in all: the accepted request waits once, the two refused ones not at
    // all.
    EXPECT_EQ((std::vector<unsigned>{1000}), g_waits);
}

TEST_F(ExAxisConfigTest, IdleRuleWaitsForTheAxesOrTheDoneTime) {
    mcb.exAxisControl.exAxisNum = 0;
    EXPECT_EQ(1, jmcExAxisIdelState()) << "no axis in use";
    mcb.exAxisControl.exAxisNum = 1;
    ASSERT_EQ(0, jmcSetExAxisCmdDoneRange(0.1));
    ASSERT_EQ(0, jmcSetExAxisCmdDoneTime(200));
    // Both refusals must leave the accepted settings alone; the file still holds 200 below.
    EXPECT_EQ(-1, jmcSetExAxisCmdDoneRange(1.5));
    EXPECT_EQ(-1, jmcSetExAxisCmdDoneTime(0));
    EXPECT_EQ(200, key(kExaxis, "EXTERNALAXIS_CMDDONETIME"));
    // Set-point and position are 0.5 apart, outside the range of 0.1, so only the done time can
    // end the wait.
    how.auxAngSet[0] = 10.5f;
    how.auxAng[0] = 10;
    int firstIdle = -1;
    for (int ms = 0; ms < 400 && firstIdle < 0; ms++) {
        if (jmcExAxisIdelState() == 1) firstIdle = ms;
        // The cyclic wait counter of the fault supervision.
        if (mcb.waitIOCounter.exAxisDoneFlag == 1) mcb.waitIOCounter.exAxisDoneCount++;
    }
    // The first call raises the flag and the loop then counts 1. At ms 200 the count is 200, which
    // is not yet enough; it has to exceed the done time, so 201 is the first idle cycle.
    EXPECT_EQ(201, firstIdle);
    EXPECT_EQ(0, mcb.waitIOCounter.exAxisDoneFlag);

    EXAXIS_REQUEST r{};
    jmcExqAddToTail(r);
    EXPECT_EQ(0, jmcExAxisIdelState()) << "a queued move";
    jmcExqClear();
    // The queue is empty again, so the motion status alone keeps the axes busy here.
    mcb.exAxisControl.exAxisMotionStatus = 3;
    EXPECT_EQ(0, jmcExAxisIdelState()) << "paused";
}

TEST_F(ExAxisConfigTest, PointToPointChecksInOrderAndQueues) {
    const double pos[4] = {100, 0, 0, 0};
    // The fixture gives each axis encoder type 1; the home state row below is run with type 0.
    mcb.exAxisJlc[0].exAxisEncType = 0;
    // Setups accumulate except for mode and weldTrack, which the loop resets. The third row
    // therefore sets the calibration flag back to 1, and the last row restores the home state, so
    // that each row meets one obstacle only.
    const struct {
        uint8_t syn;
        void (*setup)();
        int want;
    } cases[] = {
        {2, [] {}, -2},
        {1, [] { mcb.exAxisControl.exAxisCalibFlag = 0; }, -4},
        {1, [] { mcb.exAxisControl.exAxisCalibFlag = 1; mcb.mode = 1; }, -5},
        {0, [] { mcb.weldControl.weldTrack = 1; }, -7},
        {0, [] { mcb.exAxisControl.exAxisHomeState[0] = 0; }, -3},
        {0, [] { mcb.exAxisControl.exAxisHomeState[0] = 1; mpb.externalAxisStatus[0].exAxisRDY = 0; }, -6},
    };
    for (const auto &c : cases) {
        mcb.mode = 0;
        mcb.weldControl.weldTrack = 0;
        c.setup();
        EXPECT_EQ(c.want, jmcExternalAxisPTP(c.syn, pos, 50, 9));
    }
    // No refused request may reach the queue, or it would start moving once the obstacle is gone.
    EXPECT_EQ(1, jmcExqIsEmpty());
    mpb.externalAxisStatus[0].exAxisRDY = 1;
    mpb.externalAxisPos[0] = 20;
    ASSERT_EQ(0, jmcExternalAxisPTP(0, pos, 50, 9));
    EXPECT_EQ(9, mpb.currentLine);
    EXAXIS_REQUEST r;
    ASSERT_EQ(0, jmcExqGetAtHead(&r));
    EXPECT_EQ(100, r.exAxisTargetPos[0]);
    // The start is the axis position at the time of the request, here 20.
    EXPECT_EQ(20, r.exAxisStartPos[0]);
    float g = 0, l = 0;
    speedScaleCalculate(&g, &l, 50);
    // The speed is the axis maximum of 100 scaled by both factors that speedScaleCalculate returns
    // for 50 percent.
    EXPECT_DOUBLE_EQ(100.0f * g * l, r.exAxisVel);
}

TEST_F(ExAxisConfigTest, ModbusRequestsWithinWhatTheTunnelCarries) {
    uint16_t data[192] = {};  // one value per coil: a 192-coil write reads them all
    // Twelve registers are the limit, and coils are counted by the same space: 12 * 16 = 192.
    // Function codes outside the supported read or write set are refused even for a count of 1.
    const struct {
        bool write;
        uint8_t fun;
        uint16_t count;
        int want;
    } cases[] = {
        {false, 3, 13, -1}, {false, 3, 12, 0},  {false, 2, 192, 0}, {false, 1, 193, -1},
        {false, 5, 1, -1},  {false, 7, 1, -1},  {false, 0, 1, -1},  {true, 16, 12, 0},
        {true, 16, 13, -1}, {true, 15, 192, 0}, {true, 15, 193, -1}, {true, 6, 1, 0},
        {true, 3, 1, -1},   {true, 17, 1, -1},
    };
    for (const auto &c : cases) {
        // Reset for each row, so that 5 proves an accepted call stored its line and 0 proves a
        // refused one did not.
        mpb.currentLine = 0;
        const int got = c.write ? jmcModbusRegWrite(c.fun, 40, c.count, data, 1, 5)
                                : jmcModbusRegRead(c.fun, 40, c.count, 1, 5);
        EXPECT_EQ(c.want, got) << (c.write ? "write " : "read ") << (int)c.fun << " x" << c.count;
        EXPECT_EQ(c.want == 0 ? 5 : 0, mpb.currentLine);
    }
    uint8_t err = 0;
    EXPECT_EQ(0, jmcGetModbusReg(&err, data, 6));
    EXPECT_EQ(6, mpb.currentLine);
}

}  // namespace
}  // namespace kintest
