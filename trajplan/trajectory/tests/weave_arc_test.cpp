// Weave over an arc or a full circle in base coordinates.

#include <cmath>
#include <vector>

#include "traj_test_util.h"

#include "test_root.h"

namespace {

// The frequency is fixed at 1 Hz, so a period lasts 1000 ms before stays are added. One stay time
// serves both sides, and fields not set here are zero.
WEAVE_PARA weave(int type, float range, int stays = 0, int stationary = 0)
{
    WEAVE_PARA p = {};
    p.weaveType = static_cast<uint8_t>(type);
    p.weaveFrequency = 1;
    p.weaveRange = range;
    p.weaveLeftStayTime = p.weaveRightStayTime = stays;
    p.weaveStationary = static_cast<uint8_t>(stationary);
    return p;
}

// The arc through (100, 0, 0), (0, 100, 0) and (-100, 0, 0) about the origin,
// torch pointing down: the weave's y runs towards the centre, its z up.
struct ArcRun {
    explicit ArcRun(const WEAVE_PARA &p) : para(p) {}
    WEAVE_PARA para;
    double seconds = 2.0;
    uint8_t isCircle = 0;
    TRSF tool = rpyPose(0, 180, 0);
    TRSF middle = identityPose(0, 100, 0);
    // At -1 para is passed in each cycle; from 0 on, changed takes over at that cycle.
    int changeAt = -1;
    WEAVE_PARA changed = {};

    std::vector<TRSF> out, nominal;
    std::vector<WEAVE_STATUS> status;
    // A failedAt of -1 after run() means that each cycle returned 0.
    int failedAt = -1, failure = 0;

    TRSF at(double angle) const
    {
        TRSF t = tool;
        t.p = {100 * std::cos(angle), 100 * std::sin(angle), 0};
        return t;
    }
    void run()
    {
        // A circle is still described by the same three points; the flag makes the nominal pose go
        // on past the third one, back to the start.
        const double total = isCircle ? 2 * M_PI : M_PI;
        // For 2.0 s this gives cycles 0 to 2002; fmin holds the nominal pose on the end point from
        // cycle 2000 on.
        const int cycles = static_cast<int>(std::lround(seconds * 1000)) + 3;
        // One status object passes through all cycles of a run in order, and status keeps a copy
        // from each of them.
        WEAVE_STATUS st = {};
        for (int n = 0; n < cycles; ++n) {
            const TRSF cur = at(total * std::fmin(n / (seconds * 1000), 1.0));
            const WEAVE_PARA &p = (changeAt >= 0 && n >= changeAt) ? changed : para;
            TRSF c;
            const int r = kxmcitWeaveSineComputeAccVelPosARC(p, at(0), middle, at(M_PI), cur,
                                                             JMC_TIMES{0, seconds, 0},
                                                             static_cast<unsigned long>(n), &c, &st,
                                                             isCircle);
            // Stored before the result is checked, so out[failedAt] exists and shows what a
            // refused cycle put out.
            out.push_back(c);
            nominal.push_back(cur);
            status.push_back(st);
            if (r != 0) {
                failedAt = n;
                failure = r;
                return;
            }
        }
    }
    // Offsets of a result from the arc point at its own angle: inwards, up.
    double inward(int n) const { return 100 - std::hypot(out[n].p.x, out[n].p.y); }
    double up(int n) const { return out[n].p.z; }
    // Maps atan2 to the range of a full circle: -pi / 2 becomes 3 pi / 2. Values down to -1e-3 are
    // kept, so that rounding at the start does not turn an angle of about 0 into 2 pi.
    double angle(int n) const
    {
        const double a = std::atan2(out[n].p.y, out[n].p.x);
        return a < -1e-3 ? a + 2 * M_PI : a;
    }
};

class WeaveArc : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so each test gets its own root.
    TestRoot root;
};

}  // namespace

TEST_F(WeaveArc, ResultIsTheArcPointPlusThePatternOffsets)
{
    const double h = std::sqrt(0.5);
    struct Case {
        int type;
        int t;  // ms into the period (P = 1000, T0 = 250)
        double y, z;
    };
    // Patterns 0 and 4 weave sideways: 125 ms is half of T0, so the triangle is at 1 of 2 and the
    // sine at 2 * sin 45 degrees = 2h. Patterns 1 and 5 send the first half period upwards and the
    // second outwards, hence z at 125 and a negative y at 625.
    const Case cases[] = {
        {0, 125, 1, 0},  {0, 250, 2, 0},      {0, 500, 0, 0},  {0, 750, -2, 0},
        {4, 125, 2 * h, 0}, {4, 750, -2, 0},
        {1, 125, 0, 1},  {1, 250, 0, 2},      {1, 625, -1, 0}, {1, 750, -2, 0},
        {5, 125, 0, 2 * h}, {5, 625, -2 * h, 0},
    };
    for (const Case &c : cases) {
        ArcRun run{weave(c.type, 2)};
        run.run();
        ASSERT_EQ(run.failedAt, -1) << c.type;
        EXPECT_EQ(run.status[0].TotalPeriods, 2);
        // The same offsets must come back in the second period.
        for (int n : {c.t, 1000 + c.t}) {
            EXPECT_NEAR(run.inward(n), c.y, 1e-6) << c.type << " t " << n;
            EXPECT_NEAR(run.up(n), c.z, 1e-6) << c.type << " t " << n;
            // the arc point follows the nominal pose (angle from a single-precision cosine)
            EXPECT_NEAR(run.angle(n), M_PI * n / 2000, 1e-3) << c.type << " t " << n;
            expectRotationNear(run.out[n], run.nominal[n], 0);
        }
    }
}

TEST_F(WeaveArc, TotalAngleOfArcAndCircle)
{
    // Stationary weaving advances by the planned angle step alone, so its
    // last cycle shows the total angle: pi for the arc, 2 pi for the circle.
    for (int circle = 0; circle < 2; ++circle) {
        // No stay times here, so the angle advances in each moving cycle of the run.
        ArcRun run{weave(0, 2, 0, 1)};
        run.isCircle = static_cast<uint8_t>(circle);
        run.run();
        ASSERT_EQ(run.failedAt, -1);
        expectVectNear(run.out.back().p, circle ? VECT{100, 0, 0} : VECT{-100, 0, 0}, 1e-6);
        // A step is pi / 2000 on the arc and 2 pi / 2000 on the circle. Near pi the sign of y may
        // flip through rounding, which angle() absorbs.
        EXPECT_NEAR(run.angle(999), circle ? M_PI : M_PI / 2, 1e-6);  // after 1000 moving cycles
    }
}

TEST_F(WeaveArc, Refusals)
{
    struct Case {
        const char *name;
        WEAVE_PARA p;
        double seconds;
        TRSF tool;
        TRSF middle;
        int result;
    };
    // Each case breaks one condition: a middle point on the line from start to end, a tool axis
    // (0, -1, 0) parallel to the tangent at the start, 400 ms against a period of 1000 ms, and a
    // pattern that the arc does not take.
    const Case cases[] = {
        {"collinear", weave(0, 2), 2, rpyPose(0, 180, 0), identityPose(0, 0, 0), -3},
        {"tool axis along the tangent", weave(0, 2), 2, rpyPose(0, 0, 90), identityPose(0, 100, 0), -2},
        {"shorter than a period", weave(0, 2), 0.4, rpyPose(0, 180, 0), identityPose(0, 100, 0), -4},
        {"pattern 6", weave(6, 2), 2, rpyPose(0, 180, 0), identityPose(0, 100, 0), -1},
    };
    for (const Case &c : cases) {
        ArcRun run{c.p};
        run.seconds = c.seconds;
        run.tool = c.tool;
        run.middle = c.middle;
        run.run();
        // The refusal has to come in the first cycle, before the robot would have moved.
        EXPECT_EQ(run.failedAt, 0) << c.name;
        EXPECT_EQ(run.failure, c.result) << c.name;
        expectVectNear(run.out[0].p, VECT{100, 0, 0}, 0);  // the start pose
    }
    // A torch tilted 60 degrees towards the tangent still weaves.
    ArcRun tilted{weave(0, 2)};
    tilted.tool = rpyPose(0, 0, 150);
    tilted.run();
    EXPECT_EQ(tilted.failedAt, -1);
}

TEST_F(WeaveArc, CirclePatternsPassTheNominalPose)
{
    for (int type : {2, 3}) {
        ArcRun run{weave(type, 2)};
        run.run();
        ASSERT_EQ(run.failedAt, -1);
        for (int n : {0, 300, 1250, 1999}) {
            // On an arc patterns 2 and 3 add no offset, yet the status below still counts through
            // the period: cycle 1250 gives 25 percent.
            expectVectNear(run.out[n].p, run.nominal[n].p, 0);
            EXPECT_NEAR(run.status[n].RateOfPeriod, (n % 1000) / 10.0, 1e-4);
        }
    }
}

TEST_F(WeaveArc, StationaryWeavingHoldsDuringStaysAndEndsOnTheArcEnd)
{
    // 1 Hz with stays of 100 ms added: 2 periods of 1200 ms in 2.4 s.
    for (int change = 0; change < 2; ++change) {
        ArcRun run{weave(0, 2, 100, 1)};
        run.seconds = 2.4;
        if (change) {
            // Cycle 1200 is the start of the second period, so the new range of 3 applies to a
            // whole period.
            run.changeAt = 1200;
            run.changed = weave(0, 3, 100, 1);
        }
        run.run();
        ASSERT_EQ(run.failedAt, -1);
        EXPECT_DOUBLE_EQ(run.status[0].AdjustedPeriodTime, 1200);
        for (int n = 1; n < 2400; ++n) {
            const double t = std::fmod(n, 1200.0);
            // The rise takes (1200 - 200) / 4 = 250 ms, which puts the stays at 250 to 350 and 850
            // to 950. The check starts after 251 so that the previous set-point lies within the
            // stay too.
            const bool stay = (t > 251 && t <= 350) || (t > 851 && t <= 950);
            if (stay) expectVectNear(run.out[n].p, run.out[n - 1].p, 1e-9);
        }
        // Cycle 1450 is the left extreme of the second period and shows which range is in force.
        EXPECT_NEAR(run.inward(1200 + 250), change ? 3.0 : 2.0, 1e-6);
        expectVectNear(run.out.back().p, VECT{-100, 0, 0}, 1e-6);
    }
}
