// What the callers rely on, planner by planner: the three phase times a
// planner returns are the phases of the profile its sampler follows. Checked
// against the distance of a symmetric rest-to-rest profile, written out
// here: cruise speed times (tPs / 2 + tCrs + tNgt / 2).
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <type_traits>
#include <vector>

#include "jubosmoothtrajectory.h"

namespace {

// Plans joint, line and arc moves through the public C functions and samples them cycle by cycle
// until two cycles past the end. Each set-point is reduced to one coordinate: a joint angle, the
// distance along the line or the arc length. CheckPhases then takes differences of that series and
// compares speed and change of speed with the planned phase times. The planner has to run first,
// since its times and profile record feed the sampler and also fix how many samples are taken.
// kCycle repeats the 1 ms cycle of the public header and must stay equal to it.
constexpr double kCycle = 0.001;

// The fields the motion blocks and planners' callers name, with their types.
static_assert(std::is_same<decltype(JMC_TIMES::tPs), double>::value &&
                  std::is_same<decltype(JMC_TIMES::tCrs), double>::value &&
                  std::is_same<decltype(JMC_TIMES::tNgt), double>::value,
              "phase times");
static_assert(std::is_same<decltype(JMC_ACC_JNTS::aPs), JNTS>::value &&
                  std::is_same<decltype(JMC_ACC_JNTS::aCrs), JNTS>::value &&
                  std::is_same<decltype(JMC_ACC_JNTS::aNgt), JNTS>::value,
              "joint profile");
static_assert(std::is_same<decltype(JMC_ACC_CART::mToBase), TRSF>::value, "Cartesian profile frame");
static_assert(std::is_same<decltype(JMC_ARC_OPTION::nbCircle), double>::value &&
                  std::is_same<decltype(JMC_ARC_OPTION::fTilt), int>::value &&
                  std::is_same<decltype(JMC_ARC_OPTION::tiltPoint), TRSF>::value &&
                  std::is_same<decltype(JMC_ARC_OPTION::viaPoint3), TRSF>::value &&
                  std::is_same<decltype(JMC_ARC_OPTION::rx), double>::value &&
                  std::is_same<decltype(JMC_ARC_OPTION::spiralAddon), double>::value &&
                  std::is_same<decltype(JMC_ARC_OPTION::helixAddon), double>::value,
              "arc option");
static_assert(std::is_same<decltype(JMC_LIMITS_CART::maxAccRot), double>::value &&
                  std::is_same<decltype(JMC_LIMITS_CART::maxVelXyz), VECT>::value &&
                  std::is_same<decltype(JMC_LIMITS_JNTS::maxAcc), JNTS>::value,
              "limits");
// decltype of an array member keeps its extent, so a change of the joint count fails here as well
// as a change of the element type.
static_assert(std::is_same<decltype(JMC_JOINT_BLEND_PARAMS::nbjPt1), uint64_t[6]>::value &&
                  std::is_same<decltype(JMC_JOINT_BLEND_PARAMS::nbjPt2), uint64_t[6]>::value &&
                  std::is_same<decltype(JMC_JOINT_BLEND_PARAMS::jbldTime), JNTS>::value,
              "joint blend");
static_assert(std::is_same<decltype(JMC_CARTESIAN_BLEND_PARAMS::nbPt1), uint64_t>::value &&
                  std::is_same<decltype(JMC_CARTESIAN_BLEND_PARAMS::nbPt2), uint64_t>::value &&
                  std::is_same<decltype(JMC_CARTESIAN_BLEND_PARAMS::blendtime), double>::value,
              "Cartesian blend");

// Phases of 0.334, 0.867 and 0.334 s give 1.201 s, so a joint travelling 120 deg must cruise at
// 120 / 1.201, about 99.9 deg/s.
double ProfileSpan(const JMC_TIMES &t)
{
    return 0.5 * t.tPs + t.tCrs + 0.5 * t.tNgt;
}

// Rounds to the nearest cycle because the stored times carry a tiny surplus and the division is
// inexact; truncating could lose a cycle when the quotient lands just below a whole number.
long CycleOf(double seconds)
{
    return lround(seconds / kCycle);
}

// Checks one sampled coordinate of a plan: speeding up through tPs, the
// cruise speed of the distance formula through tCrs, slowing down through
// tNgt, still after.
void CheckPhases(const std::vector<double> &s, const JMC_TIMES &t, const char *what)
{
    const double distance = s.back() - s.front();
    const double cruise = distance / ProfileSpan(t);
    const long acc = CycleOf(t.tPs), cruiseEnd = CycleOf(t.tPs + t.tCrs), end = CycleOf(t.tPs + t.tCrs + t.tNgt);
    // An ASSERT failure leaves only this function, so the calling test carries on with its next
    // series. The count is cycles 0 to end plus the two extra ones read at the bottom.
    ASSERT_EQ((long)s.size(), end + 3) << what;
    // Mirrors moves towards smaller values, such as 0 to -45 deg, so that speeding up gives a
    // positive difference in either direction.
    const double sign = distance < 0 ? -1.0 : 1.0;
    double peak = 0.0;
    for (long i = 1; i <= end; ++i) {
        // This is the mean speed over one cycle, so without a cruise it stays slightly below the
        // true peak: about 0.013 % for two 82 ms phases.
        const double v = sign * (s[i] - s[i - 1]) / kCycle;
        peak = fmax(peak, v);
        if (i >= 2) {
            // The second difference spans samples i-2 to i. The bounds below keep all three inside
            // one phase, which is why the cycle just after cruiseEnd is left out.
            const double dv = sign * (s[i] - 2 * s[i - 1] + s[i - 2]);
            const double slack = 1e-9 * fabs(distance);
            if (i <= acc) {
                ASSERT_GE(dv, -slack) << what << ": slows down in the accelerating phase at " << i;
            } else if (i > cruiseEnd + 1) {
                ASSERT_LE(dv, slack) << what << ": speeds up in the decelerating phase at " << i;
            }
        }
        if (i > acc && i <= cruiseEnd) {
            ASSERT_NEAR(v, fabs(cruise), 1e-6 * fabs(cruise) + 1e-9) << what << ": cruise at " << i;
        }
    }
    // Without a cruise the peak falls between two samples.
    EXPECT_NEAR(peak, fabs(cruise), (t.tCrs > 0 ? 1e-6 : 2e-3) * fabs(cruise)) << what;
    // Exact equality is intended: from the last cycle on the sampler returns the goal itself, not
    // an interpolated value.
    EXPECT_EQ(s[end], s[end + 2]) << what << ": still after the end";
}

JNTS Joints(const double (&v)[6])
{
    JNTS j;
    memset(&j, 0, sizeof j);
    // v is a reference to an array, so sizeof covers all six values and not just a pointer.
    memcpy(j.v, v, sizeof v);
    j.num = 6;
    return j;
}

TRSF At(double x, double y, double z)
{
    // Each pose has the same identity orientation, so the moves built from them are pure
    // translations.
    return TRSF{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {x, y, z}};
}

JMC_LIMITS_CART PathLimits(double vel, double acc)
{
    JMC_LIMITS_CART l;
    memset(&l, 0, sizeof l);
    l.maxVel = vel;
    l.maxAcc = acc;
    l.maxVelRot = 180;
    l.maxAccRot = 720;
    return l;
}

TEST(PlannerContract, kxmcComputeJointsLinMotionTimesAreThePhasesOfItsSampler)
{
    struct Case {
        double start[6], goal[6];
        double vel, acc;
    };
    // The longest joint distance sets the pace. In the first case 120 deg gives phases of 334, 867
    // and 334 cycles; in the second 2 deg gives 82, 0 and 82.
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0}, {90, -45, 30, 0, 120, -10}, 100, 400},  // with a cruise
        {{10, 20, 30, 40, 50, 60}, {12, 19, 30, 41, 50, 60}, 100, 400},  // too short for one
    };
    for (const Case &c : cases) {
        JMC_LIMITS_JNTS lim;
        memset(&lim, 0, sizeof lim);
        for (int j = 0; j < 6; ++j) {
            lim.maxVel.v[j] = c.vel;
            lim.maxAcc.v[j] = c.acc;
        }
        const JNTS start = Joints(c.start), goal = Joints(c.goal);
        JMC_TIMES t;
        JMC_ACC_JNTS acc;
        ASSERT_EQ(0, kxmcComputeJointsLinMotion(&t, &acc, start, goal, lim));
        const long end = CycleOf(t.tPs + t.tCrs + t.tNgt);
        std::vector<std::vector<double>> joint(6);
        for (long i = 0; i <= end + 2; ++i) {
            JNTS q;
            kxmcComputeJointsLinAccVelPos(&q, start, goal, t, acc, i);
            for (int j = 0; j < 6; ++j) joint[j].push_back(q.v[j]);
        }
        for (int j = 0; j < 6; ++j) {
            // A joint that stays put has zero distance and would meet the checks trivially.
            if (c.goal[j] != c.start[j]) CheckPhases(joint[j], t, "joint");
        }
    }
}

TEST(PlannerContract, kxmcComputeCartLinMotionTimesAreThePhasesOfItsSampler)
{
    const TRSF start = At(100, -200, 300), goal = At(400, 200, 300);  // 500 mm
    // Reaching 2000 mm/s at 1000 mm/s^2 and stopping again needs at least 4000 mm, so on 500 mm
    // only the slower speed has a cruise.
    for (double vel : {250.0, 2000.0}) {
        JMC_TIMES t;
        JMC_ACC_CART acc;
        ASSERT_EQ(0, kxmcComputeCartLinMotion(&t, &acc, start, goal, PathLimits(vel, 1000)));
        const long end = CycleOf(t.tPs + t.tCrs + t.tNgt);
        std::vector<double> along;
        for (long i = 0; i <= end + 2; ++i) {
            TRSF p;
            kxmcComputeCartLinAccVelPos(&p, start, goal, t, acc, i);
            // Distance from the start along the line (3, 4, 0) / 5.
            along.push_back(((p.p.x - start.p.x) * 3 + (p.p.y - start.p.y) * 4) / 5);
        }
        EXPECT_NEAR(along.back(), 500, 1e-9);
        CheckPhases(along, t, "line");
    }
}

TEST(PlannerContract, kxmcComputeCartArcMotionTimesAreThePhasesOfItsSampler)
{
    // A quarter of the circle of radius 100 about (0, 0, 50) in z = 50, and
    // the whole circle through the same points.
    const TRSF start = At(100, 0, 50), via = At(100 * M_SQRT1_2, 100 * M_SQRT1_2, 50), goal = At(0, 100, 50);
    struct Case {
        double nbCircle;
        double angle;  // swept, rad
    };
    for (const Case c : {Case{0, M_PI / 2}, Case{1, 2 * M_PI}}) {
        JMC_ARC_OPTION opt;
        // Zeroing leaves fTilt at 0, so no spiral is requested.
        memset(&opt, 0, sizeof opt);
        opt.nbCircle = c.nbCircle;
        JMC_TIMES t;
        JMC_ACC_CART acc;
        ASSERT_EQ(0, kxmcComputeCartArcMotion(&t, &acc, start, via, goal, opt, PathLimits(200, 800)));
        const long end = CycleOf(t.tPs + t.tCrs + t.tNgt);
        std::vector<double> arc;
        double turned = 0.0, last = 0.0;
        for (long i = 0; i <= end + 2; ++i) {
            TRSF p;
            kxmcComputeCartArcAccVelPos(&p, start, via, goal, opt, t, acc, i);
            ASSERT_NEAR(hypot(p.p.x, p.p.y), 100, 1e-9);
            // Arc length from the start: radius times the angle turned.
            const double a = atan2(p.p.y, p.p.x);
            // atan2 jumps from pi to -pi halfway round the circle. remainder folds each step back
            // into that range, so turned keeps growing to 2 pi; this needs steps below half a
            // turn, and 200 mm/s at radius 100 is only 0.002 rad per cycle.
            turned += remainder(a - last, 2 * M_PI);
            last = a;
            arc.push_back(100 * turned);
        }
        EXPECT_NEAR(arc.back(), 100 * c.angle, 1e-9);
        CheckPhases(arc, t, c.nbCircle > 0 ? "circle" : "arc");
    }
}

}  // namespace
