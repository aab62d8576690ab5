// Dynamic movement primitive: kernel set, weights and the replayed shape.

#include <algorithm>
#include <cmath>
#include <vector>

#include "traj_test_util.h"
#include "trajplan/trajectory/kxmcdmp.h"

namespace {

struct PrimitiveRun {
    double s;
    JMC_TIMES t;
    std::vector<TRSF> poses;
};

// Plans once, then plays each cycle from 0 to the end inclusive. tNgt is in seconds and a cycle is
// one millisecond: 3.329 s gives end = 3329 and 3330 poses. Rounding matters, since truncating a
// product just under a whole number would lose the last cycle.
PrimitiveRun runPrimitive(double maxVel, const TRSF &start, const TRSF &goal)
{
    JMC_LIMITS_CART l{};
    l.maxVel = maxVel;
    PrimitiveRun r{0, JMC_TIMES{}, {}};
    kxmcDMPmotion(l, &r.s, &r.t);
    const unsigned long end = static_cast<unsigned long>(std::lround(r.t.tNgt * 1000));
    for (unsigned long n = 0; n <= end; ++n) {
        TRSF c;
        // The goal goes before the start here, the reverse of this helper's own parameters. Both
        // have the same type, so the compiler would not notice a swap.
        EXPECT_EQ(kxmcDMPmotionvelacc(r.s, r.t, goal, start, n, &c), 0);
        r.poses.push_back(c);
    }
    return r;
}

double dist(const VECT &a, const VECT &b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

}  // namespace

TEST(Dmp, WeightTablesKeepTheirRowsAndRanges)
{
    struct Case {
        int axis;
        double row0, row99, lo, hi;
        int at_lo, at_hi;
    } cases[] = {
        {0, 0.0375265137670235, -2.19320629064215, -2.9716489751478, 3.54379342953537, 96, 84},
        {1, 0.0114613403988895, -0.583052918344146, -1.49489737058121, 1.74720725271882, 72, 89},
        {2, 0.00340961977317909, -0.168013109573513, -0.372369659183113, 0.457925003402004, 72,
         89},
    };
    for (const Case &k : cases) {
        const double *w = kxmcDMPweights(k.axis);
        EXPECT_EQ(w[0], k.row0);
        EXPECT_EQ(w[99], k.row99);
        const auto [lo, hi] = std::minmax_element(w, w + 100);
        EXPECT_EQ(*lo, k.lo);
        // Pointer difference gives the index of the extreme, so a table with the right values in a
        // shifted order still fails.
        EXPECT_EQ(lo - w, k.at_lo);
        EXPECT_EQ(*hi, k.hi);
        EXPECT_EQ(hi - w, k.at_hi);
        for (int i = 1; i < 100; ++i) EXPECT_LT(std::fabs(w[i] - w[i - 1]), 1.0) << i;  // smooth
    }
}

TEST(Dmp, KernelsAndDurations)
{
    const TRSF start = rpyPose(10, 20, 30, 100, 200, 300);
    const PrimitiveRun one = runPrimitive(1000, start, identityPose(150, 180, 320));
    EXPECT_DOUBLE_EQ(one.t.tNgt, 3.329);
    const DMP_Param *d = kxmcDMPkernels();
    EXPECT_EQ(d->N, 100);
    // Centres fall while widths rise, and both ends fit h = 100 / c: 100 / 100 = 1 and 100 / 1.976
    // = about 50.6.
    EXPECT_DOUBLE_EQ(d->c[0], 100);
    EXPECT_NEAR(d->c[99], 1.976, 1e-3);
    EXPECT_DOUBLE_EQ(d->h[0], 1);
    EXPECT_NEAR(d->h[99], 50.6, 0.05);

    JMC_LIMITS_CART l{};
    double s;
    JMC_TIMES t{};
    l.maxVel = 500;
    kxmcDMPmotion(l, &s, &t);
    // Duration goes inversely with maxVel: 3.329 * 1000 / 500 = 6.658.
    EXPECT_DOUBLE_EQ(t.tNgt, 6.658);
    // Zero speed must give a zero duration, not a division by zero. Any later cycle, here 5, then
    // succeeds and returns the start position.
    l.maxVel = 0;
    kxmcDMPmotion(l, &s, &t);
    EXPECT_EQ(t.tNgt, 0.0);
    TRSF c;
    EXPECT_EQ(kxmcDMPmotionvelacc(s, t, identityPose(), start, 5, &c), 0);
    expectVectNear(c.p, start.p, 0);
}

TEST(Dmp, ShapeStartGoalTimeScaleAndOrientation)
{
    const TRSF start = rpyPose(10, 20, 30, 100, 200, 300);
    const TRSF goal = rpyPose(-50, 5, 0, 150, 180, 320);
    const PrimitiveRun one = runPrimitive(1000, start, goal);
    const PrimitiveRun half = runPrimitive(500, start, goal);

    expectVectNear(one.poses[0].p, start.p, 0);
    // Only the position follows the primitive: the goal has another orientation, yet each pose
    // keeps the start's exactly.
    for (const TRSF &p : one.poses) expectRotationNear(p, start, 0);
    // Half the speed ratio: the same positions at twice the cycle index.
    double travel = 0, apart = 0;
    // The index 2 * k stays in range because the durations double exactly: the last k is 3329, and
    // 6658 is the last cycle of the slower run.
    for (size_t k = 0; k < one.poses.size(); ++k) {
        travel = std::max(travel, dist(one.poses[k].p, start.p));
        apart = std::max(apart, dist(one.poses[k].p, half.poses[2 * k].p));
    }
    EXPECT_LT(apart, 0.01 * travel);
    EXPECT_GT(travel, 50.0);

    // Equal start and goal: the stored shape swings out and comes back toward
    // the start. The response is linear in the goal: moving the goal moves
    // the end by nearly as much, the spring having pulled the offset in.
    const PrimitiveRun still = runPrimitive(1000, start, start);
    double swing = 0;
    for (const TRSF &p : still.poses) swing = std::max(swing, dist(p.p, start.p));
    // With start equal to goal, this end offset comes from the stored shape alone. Subtracting it
    // from the other run's end leaves the part due to the goal.
    const VECT endStill = still.poses.back().p;
    EXPECT_GT(swing, 10.0);
    EXPECT_LT(dist(endStill, start.p), 0.5 * swing);
    const VECT moved = {one.poses.back().p.x - endStill.x, one.poses.back().p.y - endStill.y,
                        one.poses.back().p.z - endStill.z};
    // Here wanted is (50, -20, 20), about 57.4 long, so each component of moved may be off by
    // about 5.7.
    const VECT wanted = {goal.p.x - start.p.x, goal.p.y - start.p.y, goal.p.z - start.p.z};
    expectVectNear(moved, wanted, 0.1 * dist(goal.p, start.p));
}
