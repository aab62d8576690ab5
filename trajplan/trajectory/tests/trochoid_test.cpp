// Horizontal trochoid overlay on a running motion.

#include <cmath>
#include <vector>

#include "traj_test_util.h"

namespace {

TrochoidParam trochoid(double radius, double revPerSec = 2, double direction = 0, double dip = 0)
{
    return TrochoidParam{radius, revPerSec, direction, dip};
}

// Results of a whole motion over a fixed nominal pose.
std::vector<TRSF> overlay(const TrochoidParam &p, double seconds, const TRSF &nominal)
{
    std::vector<TRSF> out;
    // One cycle is 1 ms and both ends count: 2.0 s gives entries 0 to 2000, so back() is the end
    // of the motion, and 0 s still gives one entry.
    const int cycles = static_cast<int>(std::lround(seconds * 1000)) + 1;
    for (int n = 0; n < cycles; ++n) {
        TRSF c;
        EXPECT_EQ(kxmcHorizonTrochoidMotion(p, nominal, static_cast<unsigned long>(n),
                                            JMC_TIMES{0, seconds, 0}, &c),
                  0);
        out.push_back(c);
    }
    return out;
}

double distance(const VECT &a, const VECT &b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

}  // namespace

TEST(Trochoid, RadiusEnvelopeOfLongAndShortMotions)
{
    const TRSF nominal = rpyPose(20, 30, 40, 100, 50, 300);
    struct Case {
        double seconds;
        double rTime;    // cycles of the rise
        double peak;
        int peakAt;
    };
    // In 0.15 s there are 150 cycles, too few for a rise and a fall of 100 each. Both are then
    // expected to take half the motion, 75 cycles, and the peak drops to half the radius, 2.5.
    const Case cases[] = {{2.0, 100, 5.0, 100}, {0.15, 75, 2.5, 75}};
    for (const Case &c : cases) {
        const std::vector<TRSF> out = overlay(trochoid(5), c.seconds, nominal);
        const double total = c.seconds * 1000;
        for (size_t n = 0; n < out.size(); ++n) {
            double r;
            // Half a cosine wave from 0 to the peak with no step in speed at either end; in the
            // long case cycle 50 gives 2.5 * (1 - cos 90 degrees) = 2.5. The fall mirrors it from
            // the end of the motion.
            if (n <= c.rTime) r = c.peak / 2 * (1 - std::cos(M_PI * n / c.rTime));
            else if (n <= total - c.rTime) r = c.peak;
            else r = c.peak / 2 * (1 - std::cos(M_PI * (total - n) / c.rTime));
            ASSERT_NEAR(distance(out[n].p, nominal.p), r, 1e-9) << c.seconds << " cycle " << n;
        }
        EXPECT_NEAR(distance(out[c.peakAt].p, nominal.p), c.peak, 1e-9);
        EXPECT_NEAR(distance(out[0].p, nominal.p), 0.0, 1e-12);
        EXPECT_NEAR(distance(out.back().p, nominal.p), 0.0, 1e-9);
    }
}

TEST(Trochoid, RevolutionsAndSenseOfRotation)
{
    const TRSF nominal = identityPose(10, 20, 30);
    struct Case {
        double direction;
        double sense;
    };
    // The values 0.4 and 0.6 pin the change of sense between them, and -0.4 shows that a negative
    // direction still turns the positive way.
    const Case cases[] = {{0.4, 1}, {-0.4, 1}, {0.6, -1}, {1, -1}};
    for (const Case &c : cases) {
        const std::vector<TRSF> out = overlay(trochoid(5, 2, c.direction), 2.0, nominal);
        // At full radius a quarter turn (125 cycles) after cycle 499 the
        // point has swung to +y for the positive sense.
        const double x0 = out[499].p.x - 10, y0 = out[499].p.y - 20;
        EXPECT_NEAR(x0, 5, 1e-9);  // whole revolutions after 500 cycles
        EXPECT_NEAR(y0, 0, 1e-9);
        EXPECT_NEAR(out[999].p.x - 10, 5, 1e-9);
        // Cycle 624 ends 625 steps of 1 ms, which at 2 revolutions per second make 1.25 turns.
        EXPECT_NEAR(out[624].p.y - 20, c.sense * 5, 1e-9) << c.direction;
        EXPECT_NEAR(out[624].p.z, 30, 1e-12);
    }
}

TEST(Trochoid, TiltFollowsTheCircleAndDegenerateCasesStayNominal)
{
    const TRSF nominal = identityPose(0, 0, 0);
    const std::vector<TRSF> dipped = overlay(trochoid(5, 2, 0, 4), 2.0, nominal);
    // All three cycles lie between 100 and 1900, where the radius is full and the whole dip is
    // expected.
    for (int n : {300, 777, 1500}) {
        // The nominal a axis is (0, 0, 1), so a.z of the result is the cosine of the tilt.
        const double tilt = std::acos(dipped[n].a.z) * 180 / M_PI;
        EXPECT_NEAR(tilt, 4.0, 0.01) << n;
    }
    EXPECT_NEAR(std::acos(dipped[0].a.z), 0.0, 1e-9);  // no radius yet, no tilt

    // Radius 0: no circle and no tilt; a motion without duration: nominal.
    const TRSF tilted = rpyPose(10, 20, 30, 1, 2, 3);
    // The dip stays at 4 in both runs, so a tilt that ignored the missing radius or duration would
    // show up. The run of 0 s holds a single cycle.
    for (const std::vector<TRSF> &run :
         {overlay(trochoid(0, 2, 0, 4), 2.0, tilted), overlay(trochoid(5, 2, 0, 4), 0.0, tilted)}) {
        for (const TRSF &c : run) {
            expectVectNear(c.p, tilted.p, 1e-12);
            expectRotationNear(c, tilted, 1e-12);
        }
    }
}
