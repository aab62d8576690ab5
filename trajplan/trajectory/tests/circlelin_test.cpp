// Line-circle blend path: way-point window, corner arcs, segment timing and
// the per-cycle pose.

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "traj_test_util.h"

#include "test_root.h"
#include "trajplan/trajectory/kxmccirclelin.h"

namespace {

constexpr double kPi = 3.141592653589793;

JMC_LIMITS_CART limits(double vmax, double vmaxRot = 0)
{
    JMC_LIMITS_CART l{};
    l.maxVel = vmax;
    l.maxVelRot = vmaxRot;
    return l;
}

// The angle between two rotations, in degrees.
double turnDegrees(const TRSF &a, const TRSF &b)
{
    const double trace = a.n.x * b.n.x + a.n.y * b.n.y + a.n.z * b.n.z + a.o.x * b.o.x + a.o.y * b.o.y +
                         a.o.z * b.o.z + a.a.x * b.a.x + a.a.y * b.a.y + a.a.z * b.a.z;
    return std::acos(std::max(-1.0, std::min(1.0, (trace - 1) / 2))) * 180 / kPi;
}

double dist(const VECT &a, const VECT &b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

struct Plan {
    int ret;
    int flagr;
    JMC_TIMES t;
};

// Adds a way-point and plans with flag 1, as the set-up does for each request.
Plan addAndPlan(Circlelin *c, const TRSF &p, double r, int flag = 1, double vmax = 100)
{
    kxmcaddpointcirclelin(c, p, r);
    Plan out{0, 0, JMC_TIMES{}};
    out.ret = kxmccomcirclelinmotion(c, limits(vmax), flag, &out.t, &out.flagr);
    return out;
}

// A path of three way-points with the corner at the second, planned up to
// the segment into that corner.
Plan threePoints(Circlelin *c, VECT p0, VECT p1, VECT p2, double r)
{
    kxmcinitcirclelin(c);
    addAndPlan(c, identityPose(p0.x, p0.y, p0.z), r);
    addAndPlan(c, identityPose(p1.x, p1.y, p1.z), r);
    return addAndPlan(c, identityPose(p2.x, p2.y, p2.z), r);
}

// Planning and stepping log: each test under its own temporary root.
class CircleLinPlan : public ::testing::Test {
protected:
    TestRoot root;
};
class CircleLinInterp : public CircleLinPlan {
protected:
    // Plans and steps the path through pts as the set-up and the motion cycle
    // do; eachCycle sees every pose; corners: the path has arcs to run.
    void PathThrough(int averageT, const std::vector<TRSF> &pts, bool corners,
                     const std::function<void(const TRSF &)> &eachCycle = nullptr, double r = 10);
    bool onArc = false;  // the pose eachCycle sees lies on a corner arc
    // The path through four way-points whose legs each turn the tool by
    // legTurn degrees, its turn rate judged where each arc begins and ends.
    void ExpectGentleTurnWhereArcsBeginAndEnd(double legTurn);
};

}  // namespace

TEST_F(CircleLinPlan, RightAngleCornerWithBlend)
{
    Circlelin c;
    const Plan pl = threePoints(&c, {0, 0, 0}, {100, 0, 0}, {100, 100, 0}, 10);
    ASSERT_EQ(pl.ret, 0);
    expectVectNear(c.C, VECT{90, 10, 0}, 1e-4);
    EXPECT_NEAR(dist(c.C, c.point[1].p), 10 * std::sqrt(2.0), 1e-4);
    EXPECT_NEAR(c.theta, kPi / 2, 1e-6);
    EXPECT_NEAR(c.d1, 90, 1e-4);
    expectVectNear(c.p, VECT{100, 10, 0}, 1e-4);  // the second tangent point
    // From rest at vm 100 (a 200): 0.5 s to 25 mm, cruise the other 65 mm, arc at 100 mm/s.
    EXPECT_NEAR(pl.t.tCrs, 0.5, 1e-9);
    EXPECT_NEAR(pl.t.tNgt, 0.65, 1e-6);
    EXPECT_NEAR(pl.t.tPs, (kPi / 2) / 10, 1e-6);
    EXPECT_DOUBLE_EQ(c.vc, 100);
    EXPECT_EQ(c.flag, 1);
}

TEST_F(CircleLinPlan, SmallRadiiAndRefusedCorners)
{
    struct Case {
        VECT p1, p2;
        double r;
        int ret, flagr;
        double cruise;  // expected tNgt
        bool endsOnCorner;
    } cases[] = {
        {{100, 0, 0}, {100, 100, 0}, 0.1, 0, 0, (99.9 - 25) / 100, true},  // shortened, no arc
        {{100, 0, 0}, {100, 100, 0}, 0.05, 0, 0, 0.75, true},              // neither
        {{100, 0, 0}, {100, 100, 0}, 150, -1, 1, 0, false},                // longer than the leg
        {{100, 0, 0}, {200, 0, 0}, 10, 0, 0, 0.75, true},                  // straight on, the whole leg
        {{100, 0, 0}, {50, 0, 0}, 10, -1, 1, 0, false},                    // back along the line
        {{100, 0, 0}, {50, 0, 0}, 0.05, 0, 0, 0.75, true},                 // back, with no blend: to the point
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.r);
        Circlelin c;
        const Plan pl = threePoints(&c, {0, 0, 0}, k.p1, k.p2, k.r);
        EXPECT_EQ(pl.ret, k.ret);
        EXPECT_EQ(pl.flagr, k.flagr);
        if (k.ret == 0) {
            EXPECT_NEAR(pl.t.tNgt, k.cruise, 1e-5);
            EXPECT_EQ(pl.t.tPs, 0.0);
            if (k.endsOnCorner) expectVectNear(c.p, k.p1, 0);
        }
        EXPECT_TRUE(std::isfinite(c.C.x) && std::isfinite(c.n.x) && std::isfinite(c.d1));
    }
}

TEST_F(CircleLinPlan, ShortLegEndsOnTheSecondTangentPoint)
{
    // Only 10 mm to the tangent point: no cruise, the arc entered at the
    // speed reached, and the planned end on the tangent point of the corner.
    Circlelin c;
    const Plan pl = threePoints(&c, {0, 0, 0}, {20, 0, 0}, {20, 100, 0}, 10);
    ASSERT_EQ(pl.ret, 0);
    const double Tc = std::sqrt(2 * 10.0 / 200);
    EXPECT_NEAR(pl.t.tCrs, Tc, 1e-6);
    EXPECT_EQ(pl.t.tNgt, 0.0);
    EXPECT_NEAR(c.vc, 200 * Tc, 1e-6);
    EXPECT_NEAR(pl.t.tPs, (kPi / 2) / (200 * Tc / 10), 1e-6);
    expectVectNear(c.p, VECT{20, 10, 0}, 1e-4);
}

TEST_F(CircleLinPlan, FinalLineClosedPathAndTwoPointBlock)
{
    struct Case {
        VECT last;
        double brake, cruise;
    } cases[] = {
        {{100, 100, 0}, 0.5, 0.65},  // 90 mm: cruise then brake over 25 mm
        {{100, 20, 0}, 0.2, 0.0},    // 10 mm < 25 mm: brake at once over 2s/vs
    };
    for (const Case &k : cases) {
        Circlelin c;
        ASSERT_EQ(threePoints(&c, {0, 0, 0}, {100, 0, 0}, k.last, 10).ret, 0);
        const Plan fin = addAndPlan(&c, identityPose(k.last.x, k.last.y, k.last.z), 10, 0);
        EXPECT_EQ(fin.ret, 0);  // the last point twice: the corner is not used
        EXPECT_NEAR(fin.t.tCrs, k.brake, 1e-6);
        EXPECT_NEAR(fin.t.tNgt, k.cruise, 1e-6);
        EXPECT_EQ(fin.t.tPs, 0.0);
        EXPECT_EQ(addAndPlan(&c, identityPose(1, 2, 3), 10, 0).ret, -1);  // closed
    }

    // Two way-points: the final line starts at rest and runs as a line,
    // 25 mm up to 100 mm/s and 25 mm braking (a 200).
    Circlelin c;
    kxmcinitcirclelin(&c);
    addAndPlan(&c, identityPose(0, 0, 0), 10);
    addAndPlan(&c, identityPose(50, 0, 0), 10);
    const Plan two = addAndPlan(&c, identityPose(50, 0, 0), 10, 0);
    ASSERT_EQ(two.ret, 0);
    EXPECT_NEAR(two.t.tPs, 0.5, 1e-9);
    EXPECT_NEAR(two.t.tNgt, 0.0, 1e-9);
    EXPECT_NEAR(two.t.tCrs, 0.5, 1e-9);
    // Stepped, it ends on its point, no step beyond the speed limit.
    TRSF last = c.point[0], pose;
    const long endnum = static_cast<long>(std::ceil((two.t.tPs + two.t.tNgt + two.t.tCrs) * 1000) - 1);
    for (long k = 1; k <= endnum + 2; ++k) {
        ASSERT_EQ(kxmccomcirclelinmotionvelacc(c, two.t, k, 10, &pose), 0);
        EXPECT_LT(dist(pose.p, last.p), 100 * 0.001 * 1.01) << k;
        last = pose;
    }
    expectVectNear(last.p, VECT{50, 0, 0}, 1e-9);
}

void CircleLinInterp::PathThrough(int averageT, const std::vector<TRSF> &pts, bool corners,
                                  const std::function<void(const TRSF &)> &eachCycle, double r)
{
    const double vm = 100, vmRot = 25;
    Circlelin plan;
    kxmcinitcirclelin(&plan);
    // Each way-point, then the last one again to close the path.
    struct Request {
        int point, flag;
    };
    std::vector<Request> reqs;
    for (int i = 0; i < (int)pts.size(); ++i) reqs.push_back({i, 1});
    reqs.push_back({(int)pts.size() - 1, 0});
    TRSF last = pts[0];
    bool started = false;
    int segments = 0, arcCycles = 0;
    float lastIndex = -1, lastU = 0;
    for (const Request &q : reqs) {
        kxmcaddpointcirclelin(&plan, pts[q.point], r);
        JMC_TIMES t{};
        int flagr = 0;
        ASSERT_EQ(kxmccomcirclelinmotion(&plan, limits(vm, vmRot), q.flag, &t, &flagr), 0);
        const double Tend = t.tCrs + t.tNgt + t.tPs;
        if (Tend == 0) continue;
        ++segments;
        const Circlelin seg = plan;
        // The running offset: where the last segment ended minus this one's
        // planned start; it fades out along the segment.
        const VECT e0 = {last.p.x - seg.point[0].p.x, last.p.y - seg.point[0].p.y,
                         last.p.z - seg.point[0].p.z};
        const long endnum = static_cast<long>(std::ceil(Tend * 1000) - 1);
        const long t2 = static_cast<long>(static_cast<long>(t.tCrs * 1000) + t.tNgt * 1000);
        for (long k = 1; k <= endnum + 2; ++k) {
            TRSF c;
            ASSERT_EQ(kxmccomcirclelinmotionvelacc(seg, t, k, averageT, &c), 0);
            onArc = seg.flag == 1 && t.tPs > 0 && k > t2 && k <= endnum;
            if (eachCycle) eachCycle(c);
            if (started) {
                EXPECT_LT(dist(c.p, last.p), vm * 0.001 * 1.05 + 1e-6) << segments << " " << k;
                // The tool turns within the angular limit in every cycle.
                EXPECT_LT(turnDegrees(c, last), vmRot * 0.001 * 1.02 + 1e-9) << segments << " " << k;
            }
            if (seg.flag == 1 && t.tPs > 0 && k > t2 && k <= endnum) {
                ++arcCycles;
                const double left = 1.0 - static_cast<double>(k) / endnum;
                const VECT planned = {c.p.x - e0.x * left, c.p.y - e0.y * left, c.p.z - e0.z * left};
                EXPECT_NEAR(dist(planned, seg.C), r, 1e-3) << segments << " " << k;
            }
            float diag[10];
            jmcGetITmsBack(diag);
            if (diag[0] != lastIndex) {
                EXPECT_EQ(diag[3], 0.0f) << segments;
            }
            EXPECT_GE(diag[1], lastU - 1e-6f) << segments << " " << k;
            lastU = diag[1];
            lastIndex = diag[0];
            last = c;
            started = true;
        }
    }
    EXPECT_EQ(segments, (int)pts.size() - 1);
    if (corners)
        EXPECT_GT(arcCycles, 100);
    else
        EXPECT_EQ(arcCycles, 0);
    expectVectNear(last.p, pts.back().p, 1e-9);
    expectRotationNear(last, pts.back(), 0.02);
}

TEST_F(CircleLinInterp, FourPointPathRoundsCornersAndEndsOnTheLastPoint)
{
    // 10 ms is far shorter than the segments: the orientation must still run
    // forward along the path, never back toward a key it has passed.
    for (int averageT : {100, 10}) {
        SCOPED_TRACE(averageT);
        const std::vector<TRSF> pts = {rpyPose(0, 0, 180, 0, 0, 0), rpyPose(30, 0, 180, 100, 0, 0),
                                       rpyPose(60, 10, 180, 100, 100, 0), rpyPose(90, 0, 170, 200, 100, 40)};
        PathThrough(averageT, pts, true);
        if (HasFatalFailure()) return;
    }
}

// Way-points on one line run as a straight path through them: no arc, no
// pose off the line, no step beyond the speed, the end on the last point.
TEST_F(CircleLinInterp, CollinearPathRunsStraightThroughItsPoints)
{
    const std::vector<TRSF> pts = {rpyPose(0, 0, 180, 0, 0, 0), rpyPose(10, 0, 180, 100, 0, 0),
                                   rpyPose(20, 0, 180, 150, 0, 0), rpyPose(30, 0, 180, 300, 0, 0)};
    double offLine = 0;
    PathThrough(100, pts, false, [&](const TRSF &c) { offLine = std::max(offLine, std::hypot(c.p.y, c.p.z)); });
    EXPECT_LT(offLine, 1e-9) << "mm off the line";
}

// Where the tool turns fast along a leg, the speed keeps its turn within the
// angular limit: on the leg itself, on the leg after a straight one (entered
// at the speed the straight one reached), with corner arcs and without, and
// on a final line from rest.
TEST_F(CircleLinInterp, TheToolTurnsWithinItsLimitOnEveryLegOfThePath)
{
    const struct {
        const char *name;
        std::vector<TRSF> pts;
    } cases[] = {
        {"a turning leg after a straight one",
         {rpyPose(0, 0, 180, 0, 0, 0), rpyPose(0, 0, 180, 100, 0, 0), rpyPose(60, 0, 180, 100, 100, 0),
          rpyPose(60, 0, 180, 200, 100, 0)}},
        {"a turning first leg", {rpyPose(0, 0, 180, 0, 0, 0), rpyPose(60, 0, 180, 100, 0, 0),
                                 rpyPose(60, 0, 180, 100, 100, 0), rpyPose(60, 0, 180, 200, 100, 0)}},
        {"a two-point block turning 90 degrees over 50 mm",
         {rpyPose(0, 0, 180, 0, 0, 0), rpyPose(90, 0, 180, 50, 0, 0)}},
    };
    for (const auto &k : cases) {
        for (double r : {10.0, 0.05}) {
            SCOPED_TRACE(std::string(k.name) + ", blend radius " + std::to_string(r));
            PathThrough(100, k.pts, k.pts.size() > 2 && r > 1, nullptr, r);
            if (HasFatalFailure()) return;
        }
    }
}

// A way-point that only turns the tool over a still position has no length
// to spread its turn over: refused, never turned in one cycle.
TEST_F(CircleLinPlan, ATurnOverNoLengthIsRefused)
{
    Circlelin c;
    kxmcinitcirclelin(&c);
    addAndPlan(&c, rpyPose(0, 0, 180, 0, 0, 0), 0);
    addAndPlan(&c, rpyPose(30, 0, 180, 0, 0, 0), 0);
    EXPECT_EQ(addAndPlan(&c, rpyPose(30, 0, 180, 100, 0, 0), 0).ret, -1);
}

TEST_F(CircleLinInterp, ShortAveragingTimeRefused)
{
    Circlelin c;
    ASSERT_EQ(threePoints(&c, {0, 0, 0}, {100, 0, 0}, {100, 100, 0}, 10).ret, 0);
    JMC_TIMES t{};
    t.tCrs = 0.5;
    t.tNgt = 0.65;
    t.tPs = 0.157;
    TRSF out = identityPose(7, 7, 7);
    EXPECT_EQ(kxmccomcirclelinmotionvelacc(c, t, 1, 9, &out), -1);
    expectVectNear(out.p, c.point[0].p, 0);  // the segment's start, nothing computed
}

// Where a leg meets its corner arc the tool's turn rate goes on from the
// leg's: the turn per cycle changes smoothly over the arc, never by a share
// of itself in one cycle (a step the wrist joints would take in one cycle).
TEST_F(CircleLinInterp, TheToolsTurnRateHasNoStepWhereALegMeetsItsArc)
{
    const std::vector<TRSF> pts = {rpyPose(0, 0, 180, 0, 0, 0), rpyPose(20, 0, 180, 100, 0, 0),
                                   rpyPose(20, 20, 180, 100, 100, 0), rpyPose(40, 20, 180, 200, 100, 0)};
    std::vector<double> turn;
    bool first = true;
    TRSF last{};
    PathThrough(100, pts, true, [&](const TRSF &c) {
        // The harness holds each segment's end for two cycles: not the path's.
        if (!first && dist(c.p, last.p) < 1e-9) return;
        if (!first) turn.push_back(turnDegrees(c, last));
        first = false;
        last = c;
    });
    double fastest = 0, largestChange = 0;
    for (size_t k = 1; k < turn.size(); ++k) {
        fastest = std::max(fastest, turn[k]);
        largestChange = std::max(largestChange, std::fabs(turn[k] - turn[k - 1]));
    }
    ASSERT_GT(fastest, 0);
    printf("turn per cycle at most %.6f degrees, its largest change in a cycle %.6f\n", fastest, largestChange);
    EXPECT_LT(largestChange / fastest, 0.05) << "of the turn rate changed in one cycle";
}

namespace {

// The tool's turn from a to b as a vector along its axis, in radians.
VECT turnVector(const TRSF &a, const TRSF &b)
{
    VECT w = {0, 0, 0}, c;
    crossVect(&c, &a.n, &b.n);
    addVect(&w, &w, &c);
    crossVect(&c, &a.o, &b.o);
    addVect(&w, &w, &c);
    crossVect(&c, &a.a, &b.a);
    addVect(&w, &w, &c);
    scaleVect(&w, &w, 0.5);
    return w;
}

}  // namespace

// Where a leg meets its corner arc and where the arc meets the next leg, the
// tool's turn rate starts and stops changing gently: the change of the turn
// per cycle does not step there (the wrist's acceleration would), against
// the largest change the arc makes; so whether the legs brake into arcs
// their turn holds slower or run on into them at their own speed.
TEST_F(CircleLinInterp, TheToolsTurnRateChangesGentlyWhereAnArcBeginsAndEnds)
{
    const struct {
        const char *name;
        double legTurn;  // degrees each leg turns over its 100 mm
    } cases[] = {{"arcs slower than their legs", 20}, {"arcs at their legs' speed", 5}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        ExpectGentleTurnWhereArcsBeginAndEnd(k.legTurn);
    }
}

void CircleLinInterp::ExpectGentleTurnWhereArcsBeginAndEnd(double legTurn)
{
    const double d = legTurn;
    const std::vector<TRSF> pts = {rpyPose(0, 0, 180, 0, 0, 0), rpyPose(d, 0, 180, 100, 0, 0),
                                   rpyPose(d, d, 180, 100, 100, 0), rpyPose(2 * d, d, 180, 200, 100, 0)};
    std::vector<VECT> turn;
    std::vector<bool> arc;
    bool first = true;
    TRSF last{};
    PathThrough(100, pts, true, [&](const TRSF &c) {
        // The harness holds each segment's end for two cycles: not the path's.
        if (!first && dist(c.p, last.p) < 1e-9) return;
        if (!first) {
            turn.push_back(turnVector(last, c));
            arc.push_back(onArc);
        }
        first = false;
        last = c;
    });
    // The change of the turn per cycle, and where the arcs begin and end.
    std::vector<VECT> change(turn.size(), VECT{0, 0, 0});
    for (size_t k = 1; k < turn.size(); ++k) subtractVect(&change[k], &turn[k], &turn[k - 1]);
    double largest = 0, largestStep = 0;
    int ends = 0;
    for (size_t k = 2; k < turn.size(); ++k) {
        if (arc[k]) largest = std::max(largest, static_cast<double>(normVect(&change[k])));
        if (arc[k] == arc[k - 1]) continue;
        ++ends;
        VECT step;
        subtractVect(&step, &change[k], &change[k - 1]);
        largestStep = std::max(largestStep, static_cast<double>(normVect(&step)));
    }
    ASSERT_EQ(ends, 4) << "two arcs, each begun and ended";
    ASSERT_GT(largest, 0);
    printf("the turn's change per cycle on the arcs at most %.3g rad, its step where an arc begins or ends %.3g\n",
           largest, largestStep);
    EXPECT_LT(largestStep / largest, 0.1) << "of the arc's largest change stepped in one cycle";
}
