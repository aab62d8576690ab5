// Seam reading of the motion cycle: the sampling period, rejected and
// smoothed readings, data usage and sensitivities, the jump limit, the
// placing of the queued point, and the seam-search supervision.

#include <vector>

#include "motionctl/kinematics/tests/kinematics_fixture.h"
#include "motionctl/welding/jmcweldseamread.h"
#include "motionctl/welding/jmcweldtrackqueue.h"
#include "simseamsensor.h"

namespace {

using kintest::mult;
using kintest::poseTrsf;

// A sensor that answers a script of readings, the last one repeated.
std::vector<WELD_POS> s_script;
int s_reads = 0;
int s_result = 0;
// A non-zero s_result returns before the copy and the count, so a failed read leaves out untouched
// and s_reads unchanged. An empty script also leaves out alone, but still counts as a read.
int Scripted(uint8_t, WELD_POS *out)
{
    if (s_result != 0) return s_result;
    if (!s_script.empty()) *out = s_script[(size_t)s_reads < s_script.size() ? s_reads : s_script.size() - 1];
    ++s_reads;
    return 0;
}

WELD_POS Seen(float x, float y, float z) { return WELD_POS{1, x, y, z, 0, 0, 0}; }

class SeamReadTest : public kintest::KinematicsTest {
protected:
    void SetUp() override
    {
        KinematicsTest::SetUp();
        mpb.t6 = kintest::flangeOf(mpb.j6.v);
        // The commanded flange starts equal to t6, so a test that needs the two to differ has to
        // set tC itself.
        mpb.tC = mpb.t6;
        mpb.posSensorCtl.posSensorInstall = 0;
        mpb.posSensorCtl.posSensorInEnd = poseTrsf(0, 30, -100, 0, 0, 0);
        WELD_CONTROL &w = mcb.weldControl;
        w.posSensorMaxDiff = 4;
        w.posSensorSensitiveX = w.posSensorSensitiveY = w.posSensorSensitiveZ = 1;
        w.laserSensorPeriod = 0;
        s_script.clear();
        s_reads = 0;
        s_result = 0;
        jexhSetLaserSensor(Scripted, nullptr);
        jmcWtqClear();
        Stop();
    }
    void TearDown() override
    {
        Stop();
        jexhSetLaserSensor(nullptr, nullptr);
        jmcWtqClear();
    }
    // Reading off: the run's history starts afresh.
    static void Stop()
    {
        // Both flags must be 0 for the cycle below to end the run; otherwise the smoothing window
        // and the jump count of one run would reach into the next.
        mcb.weldControl.weldTrack = 0;
        mcb.weldControl.weldRecord = 0;
        weldTrackProcess();
    }
    // Goes on after a failed cycle, so a result of 0 means that all n cycles returned 0.
    static int Cycles(int n)
    {
        int failed = 0;
        for (int i = 0; i < n; ++i)
            if (weldTrackProcess() != 0) ++failed;
        return failed;
    }
};

TEST_F(SeamReadTest, SamplingPeriodAndSkippedReadings)
{
    s_script = {Seen(1, 0, 100)};
    mcb.weldControl.laserSensorPeriod = 20;
    mcb.weldControl.weldTrack = 1;
    // Period 20 gives one read in 21 cycles: 210 / 21 = 10 reads, and as many queued points.
    Cycles(210);
    EXPECT_EQ(10, s_reads);
    EXPECT_EQ(10, jmcWtqLength());

    Stop();
    jmcWtqClear();
    s_reads = 0;
    // Two readings that must be skipped: first field 1 with zero coordinates, then first field 0
    // with usable ones. The second repeats, and 63 / 21 gives three reads.
    s_script = {WELD_POS{1, 0, 0, 0, 0, 0, 0}, WELD_POS{0, 1, 0, 100, 0, 0, 0}};
    mcb.weldControl.weldRecord = 2;
    Cycles(63);
    EXPECT_EQ(3, s_reads);  // the next read follows after the full period again
    EXPECT_EQ(0, jmcWtqLength());

    // A driver that copies nothing queues nothing.
    Stop();
    // Scripted now returns 1 before it copies, so the good reading in the script must not reach
    // the queue.
    s_result = 1;
    s_script = {Seen(1, 0, 100)};
    mcb.weldControl.weldTrack = 1;
    Cycles(100);
    EXPECT_EQ(0, jmcWtqLength());
}

TEST_F(SeamReadTest, EveryCycleAtPeriodZeroWithAWindowOfEight)
{
    for (int k = 1; k <= 20; ++k) s_script.push_back(Seen((float)k, 0, 100));
    // Neighbouring readings differ by 1, well under this limit, so none counts as a jump and the
    // mean is taken over plain values: 132 / 8 = 16.5.
    mcb.weldControl.posSensorMaxDiff = 10;
    mcb.weldControl.weldTrack = 1;
    Cycles(20);
    EXPECT_EQ(20, s_reads);
    EXPECT_EQ(20, jmcWtqLength());
    EXPECT_FLOAT_EQ(16.5f, mpb.weldPosDeal.x);  // mean of 13..20
    EXPECT_FLOAT_EQ(20.0f, mpb.weldPosRaw.x);
}

TEST_F(SeamReadTest, UsageAndSensitivitiesHoldTheFirstReading)
{
    // The steps of 0.5, 0.3 and 0.2 stay below the limit of 4, so a held value comes from the
    // usage or the sensitivity and not from jump rejection.
    for (int k = 0; k < 10; ++k) s_script.push_back(Seen(5.0f + k * 0.5f, 1.0f + k * 0.3f, 100.0f + k * 0.2f));
    WELD_CONTROL &w = mcb.weldControl;
    w.posSensorUsage = 1;
    w.weldTrack = 1;
    Cycles(10);
    EXPECT_FLOAT_EQ(5.0f, mpb.weldPosDeal.x);
    EXPECT_NE(1.0f, mpb.weldPosDeal.y);

    Stop();
    s_reads = 0;
    w.posSensorUsage = 0;
    w.posSensorSensitiveX = w.posSensorSensitiveY = w.posSensorSensitiveZ = 0;
    w.weldTrack = 1;
    Cycles(10);
    EXPECT_FLOAT_EQ(5.0f, mpb.weldPosDeal.x);
    EXPECT_FLOAT_EQ(1.0f, mpb.weldPosDeal.y);
    EXPECT_FLOAT_EQ(100.0f, mpb.weldPosDeal.z);
}

TEST_F(SeamReadTest, ThirtyJumpsInARowRaiseTheError)
{
    // The readings of 30 lie 20 away, against a limit of 4. The 10.5 between the two rows is
    // within the limit and restarts the count, so only the second row gets to 30.
    s_script.push_back(Seen(10, 0, 100));
    for (int k = 0; k < 29; ++k) s_script.push_back(Seen(30, 0, 100));
    s_script.push_back(Seen(10.5f, 0, 100));
    for (int k = 0; k < 30; ++k) s_script.push_back(Seen(30, 0, 100));
    mcb.weldControl.posSensorMaxDiff = 0;
    mcb.weldControl.weldTrack = 1;
    EXPECT_EQ(0, Cycles(1));
    // The limit of 0 set above has been replaced by 4 in the settings themselves, not just for the
    // comparison.
    EXPECT_EQ(4.0, mcb.weldControl.posSensorMaxDiff);
    EXPECT_EQ(0, Cycles(29));
    EXPECT_FLOAT_EQ(10.0f, mpb.weldPosLast.x);  // jumps were extrapolated, not taken
    EXPECT_EQ(0, Cycles(1));
    EXPECT_EQ(kxCtlCmdPointOK, mcb.cmdPointError);
    EXPECT_EQ(0, Cycles(29));
    EXPECT_EQ(-1, weldTrackProcess());
    EXPECT_EQ(0x10000041u, mcb.cmdPointError);
    // Extrapolated jumps are queued as well: 1 + 29 + 1 + 29 = 60.
    EXPECT_EQ(60, jmcWtqLength());  // the 30th jump is not queued
}

TEST_F(SeamReadTest, QueuedPointIsPlacedFromTheCommandedFlange)
{
    s_script = {Seen(2, 0, 110)};
    // Differs from t6, so a point placed from t6 would miss. Turned by 180 about x, the mount
    // offset (0, 30, -100) puts the sensor at (400, 20, 400), and the reading (2, 0, 110) lands at
    // (402, 20, 290).
    mpb.tC = poseTrsf(400, 50, 300, 180, 0, 0);
    mcb.weldControl.weldTrack = 1;
    Cycles(1);
    WELDTRACK_REQUEST wr;
    ASSERT_EQ(0, jmcWtqReadAtN(&wr, 0));
    VECT local = {2, 0, 110}, expect;
    const TRSF sensor = mult(mpb.tC, mpb.posSensorCtl.posSensorInEnd);
    multTrsfVect(&expect, &sensor, &local);
    EXPECT_NEAR(expect.x, wr.weldGoalPos.p.x, 1e-6);
    EXPECT_NEAR(expect.y, wr.weldGoalPos.p.y, 1e-6);
    EXPECT_NEAR(expect.z, wr.weldGoalPos.p.z, 1e-6);
    EXPECT_NEAR(mpb.tC.a.z, wr.weldGoalPos.a.z, 1e-9);  // tool orientation
}

TEST_F(SeamReadTest, SearchGivesUpAtTheHundredAndFirstReading)
{
    s_script = {WELD_POS{0, 0, 0, 0, 0, 0, 0}};
    WELD_CONTROL &w = mcb.weldControl;
    w.laserSensorPeriod = 10;
    // 1000 / 10 lets 100 readings pass without a seam. With one read in 11 cycles the 101st comes
    // at cycle 101 * 11 = 1111.
    mcb.searchPara.maxTime = 1000;
    w.searchStart = 1;
    int cycles = 0;
    while (w.searchStart == 1 && cycles < 5000) {
        weldSearchProcess();
        ++cycles;
    }
    EXPECT_EQ(101, s_reads);
    EXPECT_EQ(1111, cycles);
    EXPECT_EQ(2, w.searchDone);
    EXPECT_EQ(0x1600000Au, mcb.ioError);

    s_reads = 0;
    s_script = {WELD_POS{0, 0, 0, 0, 0, 0, 0}, WELD_POS{0, 0, 0, 0, 0, 0, 0}, Seen(3, 0, 90)};
    mcb.stopReq = 0;
    w.searchStart = 1;
    // Enough for the reads at cycles 11, 22 and 33; the third one finds the seam.
    for (int i = 0; i < 40; ++i) weldSearchProcess();
    EXPECT_EQ(3, s_reads);
    EXPECT_EQ(1, w.searchDone);
    EXPECT_EQ(1, mcb.stopReq);
    EXPECT_FLOAT_EQ(3.0f, mpb.searchWeldPos.x);
}

}  // namespace
