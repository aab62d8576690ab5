// Plate types, feature points from the seam's slope in the queue, the
// distance-based posture changes and the time profile of one change.

#include <math.h>

#include <vector>

#include "motionctl/kinematics/tests/kinematics_fixture.h"
#include "motionctl/welding/jmcweldposture.h"
#include "motionctl/welding/jmcweldtrackqueue.h"

namespace {

using kintest::poseTrsf;

class SeamPostureTest : public kintest::KinematicsTest {
protected:
    void SetUp() override
    {
        KinematicsTest::SetUp();
        jmcWtqClear();
        WELD_CONTROL &w = mcb.weldControl;
        // Each posture holds the angles about x, y and z in degrees. The three differ only in y:
        // 0, 20 and -20.
        w.postureAdjust_1 = VECT{150, 0, 10};
        w.postureAdjust_2 = VECT{150, 20, 10};
        w.postureAdjust_3 = VECT{150, -20, 10};
        // Counted in cycles, which the plan treats as 1 ms each, so 1000 is one second.
        w.postureAdjustTime = 1000;
        mpb.defaultRotAccel = 400;
    }
    void TearDown() override { jmcWtqClear(); }
    // Orientation, x and z are the same for all entries, so the slope found in the queue comes
    // from y alone.
    static void QueueY(const std::vector<double> &ys)
    {
        for (double y : ys) {
            WELDTRACK_REQUEST wr;
            unitTrsf(&wr.weldGoalPos);
            wr.weldGoalPos.p = VECT{0, y, 0};
            jmcWtqAddToTail(wr);
        }
    }
    static double Plan(double start, double end, int n)
    {
        // NaN fails every comparison, so a plan that returned 0 without writing its result would
        // be noticed.
        double v = NAN;
        EXPECT_EQ(0, postureAdjustPlan(start, end, n, &v));
        return v;
    }
};

TEST_F(SeamPostureTest, PlateTypes)
{
    for (uint8_t t = 0; t <= 4; ++t) EXPECT_EQ(0, jmcSetWeldPlateType(t));
    EXPECT_EQ(4, mcb.weldControl.weldPlateType);
    // A refused type leaves the last accepted one, 4, in place.
    EXPECT_EQ(-1, jmcSetWeldPlateType(5));
    EXPECT_EQ(4, mcb.weldControl.weldPlateType);
}

TEST_F(SeamPostureTest, NinetyDegreesInOneSecond)
{
    // v = (400 - sqrt(160000 - 144000)) / 2, ta = v / 400, tc = 1 - 2 ta.
    const double v = (400 - sqrt(16000.0)) / 2, ta = v / 400;
    // The speed solves v^2 - a T v + a D = 0 for a = 400, T = 1 and D = 90, which is where 144000
    // = 4 * 400 * 90 comes from. The smaller root is the one whose two ramps fit into the second:
    // 2 * 0.342 leaves 0.316 for the cruise.
    EXPECT_NEAR(136.754, v, 1e-3);
    EXPECT_NEAR(0.342, ta, 1e-3);
    EXPECT_NEAR(0.316, 1 - 2 * ta, 1e-3);
    EXPECT_NEAR(2.0, Plan(0, 90, 100), 1e-9);  // a t^2 / 2
    EXPECT_NEAR(v, (Plan(0, 90, 500) - Plan(0, 90, 499)) * 1000, 1e-6);  // cruise
    // The profile is symmetric, so half the way is done at half the time.
    EXPECT_NEAR(45, Plan(0, 90, 500), 1e-9);
    EXPECT_EQ(90, Plan(0, 90, 1000));
    EXPECT_NEAR(90, Plan(0, 90, 999), 1e-3);
    EXPECT_NEAR(-45, Plan(0, -90, 500), 1e-9);
    EXPECT_EQ(10, Plan(10, 10, 700));
    double out = 7;
    // Cycle 1001 lies past the end of the change: the call fails and leaves the output alone.
    EXPECT_EQ(-1, postureAdjustPlan(0, 90, 1001, &out));
    EXPECT_EQ(7, out);
}

TEST_F(SeamPostureTest, AnImpossibleChangeUsesTheLeastAccelerationThatCompletesIt)
{
    // 90 degrees in one second need at least 4 * 90 / 1 = 360 deg/s^2. Both 100 and 0 are below
    // that and would put a negative number under the square root, hence the NaN check on each
    // cycle.
    for (float accel : {100.0f, 0.0f}) {
        mpb.defaultRotAccel = accel;
        double last = 0, worstStep = 0;
        for (int n = 1; n <= 1000; ++n) {
            const double p = Plan(0, 90, n);
            ASSERT_FALSE(std::isnan(p)) << n;
            // The posture must never run backwards; the 1e-12 only allows for rounding.
            ASSERT_GE(p, last - 1e-12) << n;
            worstStep = fmax(worstStep, p - last);
            last = p;
        }
        EXPECT_EQ(90, last);
        EXPECT_NEAR(45, Plan(0, 90, 500), 1e-9);
        EXPECT_LT(worstStep, 0.2);  // 4|D|/T^2 = 360 deg/s^2: at most 0.18 deg a step
    }
    // A change time below 1 becomes 1000 cycles.
    mcb.weldControl.postureAdjustTime = 0;
    EXPECT_EQ(90, Plan(0, 90, 1000));
    // The replacement is written back to the setting, not just used for this one plan.
    EXPECT_EQ(1000, mcb.weldControl.postureAdjustTime);
}

// Last event, this slope and the average before it: the event that fires.
struct EventCase {
    uint8_t last;
    double s, before;
    uint8_t fired;
};

TEST_F(SeamPostureTest, EventsFollowTheirOrder)
{
    // A slope near 0 turning to -1 fires 1 and the way back fires 2; turning to +1 fires 3 and the
    // way back 4. Each event also needs a fitting predecessor: 1 follows 4, 2 follows 1, 3 follows
    // 2 and 4 follows 3, while 0 allows any of them. {3, -1, -0.01} therefore gives 0.
    const EventCase cases[] = {
        {0, -1, -0.01, 1},  {4, -1, -0.01, 1},  {3, -1, -0.01, 0}, {0, -0.01, -1, 2}, {1, -0.01, -1, 2},
        {3, -0.01, -1, 0},  {2, 1, 0.01, 3},    {1, 1, 0.01, 0},   {0, 1, 0.01, 3},   {3, 0.01, 1, 4},
        {0, 0.01, 1, 4},    {2, 0.01, 1, 0},    {0, -1, 0.01, 0},  {0, 0.0005, 0.0005, 0},
    };
    mcb.weldControl.laserSensorPeriod = 250;  // k = 2
    for (const EventCase &c : cases) {
        jmcWtqClear();
        // The slope is taken between entry 1 and entry 1 + k = 3: (1 + 2s - 1) / 2 = s.
        QueueY({0, 1, 0, 1 + 2 * c.s});
        WELD_CONTROL &w = mcb.weldControl;
        w.featurePointLast = c.last;
        // A sum of before * 99 over a count of 99 makes the earlier average exactly before.
        w.featurePointSum = c.before * 99;
        w.featurePointCount = 99;
        // 9 is no event code, so a result that was never written fails the check.
        uint8_t result = 9;
        EXPECT_EQ(0, featurePointIdentify(1, &result));
        EXPECT_EQ(c.fired, result) << (int)c.last << " " << c.s << " " << c.before;
        EXPECT_EQ(c.fired != 0 ? c.fired : c.last, w.featurePointLast);
        if (c.fired != 0) { EXPECT_EQ(0, w.featurePointCount); }
    }
    uint8_t result = 0;
    // Entry 2 + 2 = 4 is past the last index, 3. The result becomes 5 and the running average
    // starts over.
    EXPECT_EQ(-1, featurePointIdentify(2, &result));  // num + k is not queued
    EXPECT_EQ(5, result);
    EXPECT_EQ(0, mcb.weldControl.featurePointCount);
}

TEST_F(SeamPostureTest, PeriodZeroLooksAtTheHead)
{
    mcb.weldControl.laserSensorPeriod = 0;
    QueueY({0, 1, 2, 3});
    uint8_t result = 9;
    EXPECT_EQ(0, featurePointIdentify(1, &result));
    EXPECT_EQ(0, result);
    // A look-ahead of 500 / period has no value for period 0, so this checks that neither average
    // was spoilt by it.
    EXPECT_FALSE(std::isnan(mcb.weldControl.featurePointAverage));
    TRSF last = poseTrsf(0, 0, 0, 150, 0, 10), cur = poseTrsf(0, 5, 0, 150, 0, 10), out = last;
    EXPECT_EQ(0, postureAdjustCompute(last, cur, &out));
    EXPECT_FALSE(std::isnan(mcb.weldControl.postureAdjustAverage));
    // Period 10 looks 50 readings ahead.
    mcb.weldControl.laserSensorPeriod = 10;
    jmcWtqClear();
    std::vector<double> ys;
    // Each y equals its index, so the 50 read back names the entry: the last of the 51.
    for (int i = 0; i <= 50; ++i) ys.push_back(i);
    QueueY(ys);
    WELDTRACK_REQUEST wr;
    ASSERT_EQ(0, jmcWtqReadAtHead(&wr));
    EXPECT_EQ(50, wr.weldGoalPos.p.y);
}

TEST_F(SeamPostureTest, DistanceEventsAlongTheSeam)
{
    WELD_CONTROL &w = mcb.weldControl;
    w.pADistance = POSTURE_ADJUST_DISTANCE{100, 0, 50, 50, 50, 50};
    // A change takes 100 steps of 0.05 mm, or 5 mm, so it is finished well before the next event
    // 50 mm further on.
    w.postureAdjustTime = 100;
    const TRSF start = poseTrsf(0, 0, 0, 150, 0, 10);
    TRSF last = start;
    std::vector<std::pair<int, double>> fired;
    // 9200 steps reach 460 mm, just past the last expected event at 450.
    for (int n = 1; n <= 9200; ++n) {
        const double d = n * 0.05;
        TRSF cur = start;
        cur.p.x = d;
        const uint8_t before = w.postureAdjustStatus;
        TRSF out = last;
        postureAdjustComputeDistance(start, last, cur, &out);
        // Only the orientation is carried over to the next step, as the position comes from cur.
        last.n = out.n;
        last.o = out.o;
        last.a = out.a;
        // Records an event only where the status leaves 0, so a change in progress is not counted
        // again.
        if (before == 0 && w.postureAdjustStatus != 0) fired.push_back({w.postureAdjustStatus, d});
    }
    const double at[] = {100, 150, 200, 250, 300, 350, 400, 450};
    const int events[] = {1, 2, 3, 4, 1, 2, 3, 4};
    ASSERT_EQ(8u, fired.size());
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(events[i], fired[i].first) << i;
        EXPECT_NEAR(at[i], fired[i].second, 1.0) << i;
    }
}

TEST_F(SeamPostureTest, PendingChangeWaitsForItsStartPosture)
{
    mcb.weldControl.postureAdjustTime = 10;
    // 5 degrees about y away from posture 1, so the pending change may not start yet.
    mcb.weldTrackControl.lastTrsf = poseTrsf(0, 0, 0, 150, 5, 10);
    uint8_t pending = 1;
    TRSF out = poseTrsf(0, 0, 0, 0, 0, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(-1, featurePointPostureAdjust(mcb.weldTrackControl.lastTrsf, &pending, &out));
        EXPECT_EQ(1, pending);
        // While waiting, the output is the last posture and not the identity that out started
        // with.
        EXPECT_NEAR(mcb.weldTrackControl.lastTrsf.a.x, out.a.x, 1e-12);
    }
    mcb.weldTrackControl.lastTrsf = poseTrsf(0, 0, 0, 150, 0.9, 10);  // within 1 degree
    // Ten calls are exactly the change time set above. The call writes lastTrsf itself, so each
    // step continues from the one before, and the last one clears pending.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(0, featurePointPostureAdjust(mcb.weldTrackControl.lastTrsf, &pending, &out));
    EXPECT_EQ(0, pending);
    double rz, ry, rx;
    trsfToRpyRt(&rz, &ry, &rx, &mcb.weldTrackControl.lastTrsf, &mpb.rpyRef);
    EXPECT_NEAR(20, ry, 1e-6);  // posture 2 reached and kept
}

}  // namespace
