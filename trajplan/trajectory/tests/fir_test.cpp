// Moving-average (FIR) time-optimal planners: joint moves, straight lines
// and three-point arcs, checked on the samples they produce.

#include <cmath>
#include <vector>

#include "traj_test_util.h"

#include "test_root.h"
#include "trajplan/trajectory/kxmcfir.h"

namespace {

const double kDt = 0.001;

// Largest first, second and third backward difference of a sampled signal
// (the first sample is the motion's start, held before it).
struct Peaks {
    double vel = 0, acc = 0, jerk = 0;
};

Peaks peaksOf(const std::vector<double> &x)
{
    Peaks p;
    double prevV = 0, prevA = 0;
    for (size_t i = 1; i < x.size(); ++i) {
        const double v = (x[i] - x[i - 1]) / kDt;
        const double a = (v - prevV) / kDt;
        const double j = (a - prevA) / kDt;
        p.vel = std::fmax(p.vel, std::fabs(v));
        p.acc = std::fmax(p.acc, std::fabs(a));
        p.jerk = std::fmax(p.jerk, std::fabs(j));
        prevV = v;
        prevA = a;
    }
    return p;
}

// Speed of the last step of a sampled signal.
double endSpeed(const std::vector<double> &x)
{
    return (x[x.size() - 1] - x[x.size() - 2]) / kDt;
}

class Fir : public ::testing::Test {
protected:
    TestRoot root;

    void SetUp() override { kxmcInitFIROptimalPlanning(); }
    void TearDown() override { kxmcInitFIROptimalPlanning(); }

    // Cartesian limits: position acceleration and jerk, orientation
    // acceleration and jerk.
    static void cartesianOn(float posAcc, float posJerk, float oriAcc, float oriJerk)
    {
        float acc[2] = {posAcc, posJerk};
        float jerk[2] = {oriAcc, oriJerk};
        kxmcLinArcFIRPlanningStartEnd(1, acc, jerk);
    }
};

// ---- Joint moves ------------------------------------------------------------------

struct JointRun {
    unsigned long count = 0;
    std::vector<std::vector<double>> joints = std::vector<std::vector<double>>(6);
};

JointRun runJointMove(const double *Q0, const double *Q1, const double *maxVEL, int *rc)
{
    JointRun run;
    double q0[6], q1[6], vel[6];
    for (int j = 0; j < 6; ++j) {
        q0[j] = Q0[j];
        q1[j] = Q1[j];
        vel[j] = maxVEL[j];
    }
    *rc = kxmcFIROptimalParameter(q0, q1, vel, &run.count);
    if (*rc != 0) return run;
    for (int j = 0; j < 6; ++j) run.joints[j].push_back(Q0[j]);
    for (unsigned long n = 0; n <= run.count; ++n) {
        double c[6];
        EXPECT_EQ(kxmcFIROptimalInterpolation(static_cast<int>(n), c), 0) << n;
        for (int j = 0; j < 6; ++j) run.joints[j].push_back(c[j]);
    }
    return run;
}

// Each joint moves its share of the profile: held to the joints' own
// limits, the joint whose limit is the smallest share of its distance sets
// the acceleration.
TEST_F(Fir, AJointLimitedMoveKeepsEachJointWithinItsAccelerationLimit)
{
    struct Case {
        const char *what;
        double dist[6], acc[6];
    } cases[] = {
        {"the farthest joint sets it", {60, -30, 30, 90, 60, 150}, {360, 360, 360, 360, 360, 360}},
        {"a nearer joint of a lower limit sets it", {150, 100, 0, 0, 0, 0}, {360, 100, 360, 360, 360, 360}},
        {"one joint alone", {90, 0, 0, 0, 0, 0}, {360, 10, 10, 10, 10, 10}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        kxmcPtpFIRPlanningStartEnd(1, 1000.0f);
        double q0[6] = {}, q1[6], vel[6] = {180, 180, 180, 180, 180, 180}, acc[6];
        for (int j = 0; j < 6; ++j) {
            q1[j] = k.dist[j];
            acc[j] = k.acc[j];
        }
        unsigned long count = 0;
        ASSERT_EQ(kxmcFIRJointLimitedParameter(q0, q1, vel, acc, &count), 0);
        std::vector<std::vector<double>> joints(6, std::vector<double>(1, 0.0));
        for (unsigned long n = 0; n <= count; ++n) {
            double c[6];
            ASSERT_EQ(kxmcFIROptimalInterpolation(static_cast<int>(n), c), 0) << n;
            for (int j = 0; j < 6; ++j) joints[j].push_back(c[j]);
        }
        double worstShare = 0;
        for (int j = 0; j < 6; ++j) {
            const double peak = peaksOf(joints[j]).acc;
            EXPECT_LE(peak, k.acc[j] * 1.001) << "joint " << j + 1 << ", deg/s^2";
            worstShare = std::fmax(worstShare, peak / k.acc[j]);
            EXPECT_NEAR(k.dist[j], joints[j].back(), 1e-6) << "joint " << j + 1;
        }
        EXPECT_GT(worstShare, 0.9) << "of the binding joint's limit: the move is not slowed further";
    }
}

TEST_F(Fir, JointPlannerOffLeavesTheMoveToTheSolver)
{
    double q0[6] = {}, q1[6] = {10, 0, 0, 0, 0, 0}, vel[6] = {100, 100, 100, 100, 100, 100};
    unsigned long count = 77;
    EXPECT_EQ(kxmcFIROptimalParameter(q0, q1, vel, &count), 1);
    EXPECT_EQ(count, 77u);
    double c[6] = {5, 5, 5, 5, 5, 5};
    EXPECT_EQ(kxmcFIROptimalInterpolation(0, c), 1);
    EXPECT_EQ(c[0], 5.0);

    kxmcPtpFIRPlanningStartEnd(1, 100.0f);
    kxmcPtpFIRPlanningStartEnd(0, 100.0f);
    EXPECT_EQ(kxmcFIROptimalParameter(q0, q1, vel, &count), 1);
}

TEST_F(Fir, JointMoveEndsAtTheTargetWithinItsLimits)
{
    struct Case {
        double maxACC;
        double dist;      // largest joint distance
        double velLimit;  // every joint
    };
    // Acceleration-bound; velocity-bound; a jerk below the coarse grid
    // (even 10 gives too high a peak); a window of several seconds.
    const Case cases[] = {{100, 30, 200}, {100, 30, 20}, {10, 30, 200}, {1, 100, 200}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.maxACC);
        kxmcPtpFIRPlanningStartEnd(1, static_cast<float>(k.maxACC));
        const double Q0[6] = {10, 20, -5, 0, 1, 2};
        const double Q1[6] = {10 + k.dist, 20 - k.dist / 3, -5 + k.dist / 2, 0, 1, 2 - k.dist};
        const double vel[6] = {k.velLimit, k.velLimit, k.velLimit, k.velLimit, k.velLimit,
                               k.velLimit};
        int rc = -2;
        JointRun run = runJointMove(Q0, Q1, vel, &rc);
        ASSERT_EQ(rc, 0);
        ASSERT_GT(run.count, 0u);
        EXPECT_EQ(run.count % 4, 0u);  // four equal windows of whole cycles

        for (int j = 0; j < 6; ++j) {
            EXPECT_NEAR(run.joints[j].back(), Q1[j], 1e-9) << j;
            EXPECT_LE(std::fabs(endSpeed(run.joints[j])), 1e-4 * k.velLimit) << j;
            const Peaks p = peaksOf(run.joints[j]);
            EXPECT_LE(p.acc, k.maxACC * (1 + 1e-6)) << j;
            EXPECT_LE(p.vel, k.velLimit * (1 + 1e-6)) << j;
        }
        // All joints share the progress: the one with a third of the
        // distance is a third of the way at mid-move.
        const size_t mid = run.joints[0].size() / 2;
        EXPECT_NEAR(run.joints[1][mid] - Q0[1], -(run.joints[0][mid] - Q0[0]) / 3, 1e-9);

        // The last cycle reset every FIR switch.
        double c[6];
        EXPECT_EQ(kxmcFIROptimalInterpolation(static_cast<int>(run.count) + 1, c), 1);
    }
}

TEST_F(Fir, JointMoveLastCycleSwitchesBothPlannersOff)
{
    kxmcPtpFIRPlanningStartEnd(1, 100.0f);
    cartesianOn(1000, 1e5f, 900, 9e4f);  // resets the joint switch
    double q0[6] = {}, q1[6] = {10, 0, 0, 0, 0, 0}, vel[6] = {100, 100, 100, 100, 100, 100};
    unsigned long count = 0;
    EXPECT_EQ(kxmcFIROptimalParameter(q0, q1, vel, &count), 1);

    kxmcPtpFIRPlanningStartEnd(1, 100.0f);
    ASSERT_EQ(kxmcFIROptimalParameter(q0, q1, vel, &count), 0);
    double c[6];
    for (unsigned long n = 0; n < count; ++n) kxmcFIROptimalInterpolation(static_cast<int>(n), c);
    EXPECT_EQ(kxmcFIROptimalInterpolation(static_cast<int>(count), c), 0);
    EXPECT_NEAR(c[0], 10.0, 1e-9);
    EXPECT_EQ(kxmcFIROptimalParameter(q0, q1, vel, &count), 1);
    float maxVEL[2] = {100, 90};
    EXPECT_EQ(kxmcFIRCarteLinPlanning(identityPose(), identityPose(10), maxVEL, &count), 1);
}

TEST_F(Fir, JointPlanRefusalsAndMovesTooShortToPlan)
{
    struct Case {
        const char *name;
        float maxACC;
        double dist;
        double vel0;  // limit of joint 1
        double vel5;  // limit of joint 6
        int rc;
    };
    const Case cases[] = {
        {"no distance", 100, 0.0, 100, 100, 1},
        {"no distance, no acceleration", 0, 0.0, 100, 100, 1},
        {"too short for the limit", 1000, 0.0015, 100, 100, -1},
        {"negative first velocity limit", 100, 10, -1, 100, -1},
        {"negative sixth velocity limit", 100, 10, 100, -1, -1},
        {"negative acceleration limit", -5, 10, 100, 100, -1},
        {"no acceleration", 0, 10, 100, 100, -1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        kxmcPtpFIRPlanningStartEnd(1, k.maxACC);
        double q0[6] = {1, 2, 3, 4, 5, 6};
        double q1[6] = {1 + k.dist, 2, 3, 4, 5, 6};
        double vel[6] = {k.vel0, 100, 100, 100, 100, k.vel5};
        unsigned long count = 55;
        EXPECT_EQ(kxmcFIROptimalParameter(q0, q1, vel, &count), k.rc);
        EXPECT_EQ(count, 55u);
        double c[6] = {};
        if (k.rc == 1) {
            // Too short: the target at once, on every call.
            for (int n = 0; n < 3; ++n) {
                EXPECT_EQ(kxmcFIROptimalInterpolation(n, c), 0);
                EXPECT_EQ(c[0], q1[0]);
                EXPECT_EQ(c[5], q1[5]);
            }
        }
    }
}

// ---- Cartesian profiles ---------------------------------------------------------------

struct Limits {
    float posVel, posAcc, posJerk;
    float oriVel, oriAcc, oriJerk;
};

// Samples of a linear move from the identity at the origin along x with a
// turn about z: path length and angle per cycle, starting with the start.
struct LineRun {
    int rc = -2;
    unsigned long count = 0;
    std::vector<double> pos, ori;
    std::vector<TRSF> poses;
};

LineRun runLine(const TRSF &P0, const TRSF &P1, const Limits &l)
{
    LineRun run;
    float acc[2] = {l.posAcc, l.posJerk}, jerk[2] = {l.oriAcc, l.oriJerk};
    kxmcLinArcFIRPlanningStartEnd(1, acc, jerk);
    float maxVEL[2] = {l.posVel, l.oriVel};
    run.rc = kxmcFIRCarteLinPlanning(P0, P1, maxVEL, &run.count);
    if (run.rc != 0) return run;
    run.poses.push_back(P0);
    for (unsigned long n = 0; n <= run.count; ++n) {
        TRSF c;
        EXPECT_EQ(kxmcFIRCarteLinInterpolation(static_cast<int>(n), &c), 0) << n;
        run.poses.push_back(c);
    }
    for (const TRSF &c : run.poses) {
        VECT d = {c.p.x - P0.p.x, c.p.y - P0.p.y, c.p.z - P0.p.z};
        run.pos.push_back(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
        run.ori.push_back(std::atan2(c.n.y, c.n.x) * 180 / M_PI);
    }
    return run;
}

TEST_F(Fir, LinearProfilesEndAtTheGoalWithinTheirLimits)
{
    struct Case {
        const char *shape;
        double length;  // mm along x
        double turn;    // degrees about z
        Limits l;
        double jerkFactor;     // a direct change from acceleration to
                               // deceleration doubles the window's jerk
        unsigned long count;   // 0: not checked
    };
    const Case cases[] = {
        // Constant speed reached, every phase longer than its window; the
        // turn becomes four windows of a quarter of the path's 2.11 s.
        {"seven phases", 200, 10, {100, 1000, 1e5f, 90, 900, 9e4f}, 1, 2112},
        {"acceleration within one window", 200, 10, {100, 1000, 1e4f, 90, 900, 9e4f}, 1, 0},
        {"windows of half cycles", 200, 10, {100, 1000, 8e4f, 90, 900, 9e4f}, 1, 0},
        {"short constant phase", 10.5, 5, {100, 1000, 1e5f, 90, 900, 9e4f}, 1, 0},
        {"no constant phase", 5, 2, {100, 1000, 1e5f, 90, 900, 9e4f}, 2, 0},
        {"no constant phase within one window", 5, 2, {100, 1000, 1e4f, 90, 900, 9e4f}, 1, 0},
        // Nearly equal totals: the turn cannot be stretched into four
        // windows of the path's duration without passing its speed limit.
        {"near-equal durations", 200, 19.9, {100, 1000, 1e5f, 10, 100, 1e4f}, 1, 0},
        {"orientation leads", 20, 90, {100, 1000, 1e5f, 30, 300, 3e4f}, 1, 0},
        // A total whose product with 1000 lies just below a whole number.
        {"total just below a whole cycle", 885.42, 0, {55.5, 777, 12345, 90, 900, 9e4f}, 1, 16092},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.shape);
        const TRSF P0 = identityPose();
        const TRSF P1 = rpyPose(k.turn, 0, 0, k.length, 0, 0);
        LineRun run = runLine(P0, P1, k.l);
        ASSERT_EQ(run.rc, 0);
        if (k.count != 0) {
            EXPECT_EQ(run.count, k.count);
        }

        const TRSF &last = run.poses.back();
        expectVectNear(last.p, P1.p, 1e-6);
        expectRotationNear(last, P1, 1e-7);
        // The last step still carries the tail of the final jerk ramp.
        EXPECT_LE(std::fabs(endSpeed(run.pos)), k.l.posJerk * kDt * kDt);
        EXPECT_LE(std::fabs(endSpeed(run.ori)), k.l.oriJerk * kDt * kDt);

        const Peaks pos = peaksOf(run.pos), ori = peaksOf(run.ori);
        EXPECT_LE(pos.vel, k.l.posVel * (1 + 1e-6));
        EXPECT_LE(pos.acc, k.l.posAcc * (1 + 1e-6));
        EXPECT_LE(pos.jerk, k.jerkFactor * k.l.posJerk * (1 + 1e-4));
        EXPECT_LE(ori.vel, k.l.oriVel * (1 + 1e-6));
        EXPECT_LE(ori.acc, k.l.oriAcc * (1 + 1e-6));
        EXPECT_LE(ori.jerk, k.l.oriJerk * (1 + 1e-4));
    }
}

TEST_F(Fir, LinearMoveModesAndItsEnd)
{
    const Limits l = {100, 1000, 1e5f, 90, 900, 9e4f};
    const TRSF P0 = rpyPose(10, 20, 30, 100, 200, 300);

    // Pure rotation: the position stays at the end pose's, the orientation
    // turns about one axis fixed in the start frame.
    const TRSF turned = rpyPose(40, 20, 30, 100, 200, 300.0005);
    LineRun run = runLine(P0, turned, l);
    ASSERT_EQ(run.rc, 0);
    double axis[4];
    TRSFToAngvec(P0, turned, axis);
    for (size_t i = 2; i + 1 < run.poses.size(); i += 50) {
        expectVectNear(run.poses[i].p, turned.p, 1e-12);
        double step[4];
        TRSFToAngvec(P0, run.poses[i], step);
        if (step[0] > 1e-3) {
            EXPECT_NEAR(step[1], axis[1], 1e-6);
            EXPECT_NEAR(step[2], axis[2], 1e-6);
            EXPECT_NEAR(step[3], axis[3], 1e-6);
        }
    }
    expectRotationNear(run.poses.back(), turned, 1e-7);

    // Pure translation: the end pose's orientation from the first cycle on.
    const TRSF moved = rpyPose(10, 20, 30.0000001, 150, 200, 300);
    run = runLine(P0, moved, l);
    ASSERT_EQ(run.rc, 0);
    expectRotationNear(run.poses[1], moved, 0);
    expectVectNear(run.poses.back().p, moved.p, 1e-6);

    // The last cycle gives a pose; beyond it, or before the start, nothing.
    TRSF c = identityPose(-1, -1, -1);
    EXPECT_EQ(kxmcFIRCarteLinInterpolation(static_cast<int>(run.count) + 1, &c), 1);
    EXPECT_EQ(kxmcFIRCarteLinInterpolation(-1, &c), 1);
    EXPECT_EQ(c.p.x, -1.0);

    // Nothing to move: the end pose at once, then nothing.
    float maxVEL[2] = {100, 90};
    unsigned long count = 9;
    EXPECT_EQ(kxmcFIRCarteLinPlanning(P0, P0, maxVEL, &count), 1);
    EXPECT_EQ(count, 9u);
    EXPECT_EQ(kxmcFIRCarteLinInterpolation(0, &c), 1);
    expectVectNear(c.p, P0.p, 0);
    c = identityPose(-1, -1, -1);
    EXPECT_EQ(kxmcFIRCarteLinInterpolation(1, &c), 1);
    EXPECT_EQ(c.p.x, -1.0);
}

TEST_F(Fir, CartesianSwitchAndLimits)
{
    float maxVEL[2] = {100, 90};
    unsigned long count = 3;
    EXPECT_EQ(kxmcFIRCarteLinPlanning(identityPose(), identityPose(10), maxVEL, &count), 1);
    TRSF c;
    EXPECT_EQ(kxmcFIRCarteLinInterpolation(0, &c), 1);

    float acc[2] = {1000, 1e5f}, jerk[2] = {900, 9e4f};
    kxmcLinArcFIRPlanningStartEnd(2, acc, jerk);
    EXPECT_EQ(kxmcFIRCarteLinPlanning(identityPose(), identityPose(10), maxVEL, &count), 1);

    // A limit that is not positive gives no profile.
    jerk[1] = 0;
    kxmcLinArcFIRPlanningStartEnd(1, acc, jerk);
    EXPECT_EQ(kxmcFIRCarteLinPlanning(identityPose(), identityPose(10), maxVEL, &count), -1);
    jerk[1] = 9e4f;
    kxmcLinArcFIRPlanningStartEnd(1, acc, jerk);
    maxVEL[1] = 0;
    EXPECT_EQ(kxmcFIRCarteLinPlanning(identityPose(), identityPose(10), maxVEL, &count), -1);
    EXPECT_EQ(count, 3u);

    // The switch stays on after a move.
    maxVEL[1] = 90;
    ASSERT_EQ(kxmcFIRCarteLinPlanning(identityPose(), identityPose(10), maxVEL, &count), 0);
    for (unsigned long n = 0; n <= count; ++n) kxmcFIRCarteLinInterpolation(static_cast<int>(n), &c);
    EXPECT_EQ(kxmcFIRCarteLinPlanning(identityPose(10), identityPose(), maxVEL, &count), 0);
}

// ---- Three-point arcs -------------------------------------------------------------------

struct ArcRun {
    int rc = -2;
    unsigned long count = 0;
    std::vector<TRSF> poses;
};

ArcRun runArc(const TRSF &A0, const TRSF &A1, const TRSF &A2, const Limits &l)
{
    ArcRun run;
    float acc[2] = {l.posAcc, l.posJerk}, jerk[2] = {l.oriAcc, l.oriJerk};
    kxmcLinArcFIRPlanningStartEnd(1, acc, jerk);
    float maxVEL[2] = {l.posVel, l.oriVel};
    run.rc = kxmcFIRCarteArcTrajectorOptimalPlanning(A0, A1, A2, maxVEL, &run.count);
    if (run.rc != 0) return run;
    run.poses.push_back(A0);
    for (unsigned long n = 0; n <= run.count; ++n) {
        TRSF c;
        EXPECT_EQ(kxmcFIRCarteArcInterpolation(static_cast<int>(n), &c), 0) << n;
        run.poses.push_back(c);
    }
    return run;
}

double distance(const VECT &a, const VECT &b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                     (a.z - b.z) * (a.z - b.z));
}

TEST_F(Fir, ArcRunsThroughTheMiddlePointToTheEnd)
{
    struct Case {
        const char *name;
        VECT start, middle, end;
        double centralDeg;
    };
    const double r = 100, h = r * std::sqrt(0.5);
    // The quarter arc ends at a smaller circle angle than it starts at, the
    // first three-quarter arc runs across angle zero.
    const Case cases[] = {
        {"quarter", {r, 0, 50}, {h, h, 50}, {0, r, 50}, 90},
        {"three quarters", {r, 0, 50}, {-r, 0, 50}, {0, -r, 50}, 270},
        {"half", {r, 0, 50}, {0, r, 50}, {-r, 0, 50}, 180},
        {"three quarters the other way", {0, -r, 50}, {-r, 0, 50}, {r, 0, 50}, 270},
    };
    const Limits l = {100, 1000, 1e5f, 90, 900, 9e4f};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        TRSF A0 = rpyPose(0, 0, 0), A1 = rpyPose(10, 0, 0), A2 = rpyPose(30, 0, 0);
        A0.p = k.start;
        A1.p = k.middle;
        A2.p = k.end;
        ArcRun run = runArc(A0, A1, A2, l);
        ASSERT_EQ(run.rc, 0);

        double length = 0, nearMiddle = 1e9;
        std::vector<double> path = {0};
        for (size_t i = 1; i < run.poses.size(); ++i) {
            const VECT &p = run.poses[i].p;
            EXPECT_NEAR(std::hypot(p.x, p.y), r, 1e-3);
            EXPECT_NEAR(p.z, 50, 1e-3);
            length += distance(p, run.poses[i - 1].p);
            path.push_back(length);
            nearMiddle = std::fmin(nearMiddle, distance(p, k.middle));
        }
        EXPECT_NEAR(length, r * k.centralDeg * M_PI / 180, 1e-2);
        EXPECT_LT(nearMiddle, 0.1);  // within one cycle's travel
        expectVectNear(run.poses.back().p, k.end, 1e-3);
        expectRotationNear(run.poses.back(), A2, 1e-7);
        EXPECT_LE(std::fabs(endSpeed(path)), l.posJerk * kDt * kDt);
        const Peaks p = peaksOf(path);
        EXPECT_LE(p.vel, l.posVel * (1 + 1e-4));
        EXPECT_LE(p.acc, l.posAcc * (1 + 1e-3));
    }
}

TEST_F(Fir, ArcRefusalsAndModes)
{
    const Limits l = {100, 1000, 1e5f, 90, 900, 9e4f};
    const TRSF A = identityPose(100, 0, 0), B = identityPose(0, 100, 0);
    float acc[2] = {l.posAcc, l.posJerk}, jerk[2] = {l.oriAcc, l.oriJerk};
    kxmcLinArcFIRPlanningStartEnd(1, acc, jerk);
    float maxVEL[2] = {l.posVel, l.oriVel};
    unsigned long count = 4;
    // Start equal to end, start equal to middle, three on one line, one point.
    EXPECT_EQ(kxmcFIRCarteArcTrajectorOptimalPlanning(A, B, A, maxVEL, &count), -1);
    EXPECT_EQ(kxmcFIRCarteArcTrajectorOptimalPlanning(A, A, B, maxVEL, &count), -1);
    EXPECT_EQ(kxmcFIRCarteArcTrajectorOptimalPlanning(A, identityPose(50, 50, 0), B, maxVEL,
                                                      &count),
              -1);
    EXPECT_EQ(kxmcFIRCarteArcTrajectorOptimalPlanning(A, A, A, maxVEL, &count), -1);
    EXPECT_EQ(count, 4u);

    // A pure rotation given as an arc: the position of the end pose, the
    // orientation turning from start to end.
    const TRSF R0 = rpyPose(0, 0, 0, 100, 0, 0), R1 = rpyPose(20, 0, 0, 100.0001, 0.0001, 0),
               R2 = rpyPose(40, 0, 0, 100, 0.0002, 0);
    ArcRun run = runArc(R0, R1, R2, l);
    ASSERT_EQ(run.rc, 0);
    expectVectNear(run.poses[1].p, R2.p, 0);
    expectRotationNear(run.poses.back(), R2, 1e-7);

    // No rotation: the end pose's orientation from the first cycle on.
    const TRSF C0 = rpyPose(5, 0, 0, 100, 0, 0), C2 = rpyPose(5, 0, 0.0000001, 0, 100, 0);
    run = runArc(C0, identityPose(70.7106781, 70.7106781, 0), C2, l);
    ASSERT_EQ(run.rc, 0);
    expectRotationNear(run.poses[1], C2, 0);

    // Nothing to move.
    const TRSF N1 = identityPose(100.0001, 0.0001, 0), N2 = identityPose(100, 0.0002, 0);
    EXPECT_EQ(kxmcFIRCarteArcTrajectorOptimalPlanning(A, N1, N2, maxVEL, &count), 1);
    TRSF c;
    EXPECT_EQ(kxmcFIRCarteArcInterpolation(0, &c), 1);
    expectVectNear(c.p, N2.p, 0);
}

TEST_F(Fir, TwoArgumentArcTangent)
{
    struct Case {
        double y, x, expected;
    };
    const double inf = INFINITY;
    const Case cases[] = {
        {1, 0, M_PI / 2},       {-1, 0, -M_PI / 2},      {0, 0, 0},
        {inf, inf, M_PI / 4},   {-inf, inf, -M_PI / 4},  {inf, -inf, 3 * M_PI / 4},
        {1, -1, 3 * M_PI / 4},  {-1, -1, -3 * M_PI / 4}, {0.5, 2, std::atan2(0.5, 2)},
    };
    for (const Case &k : cases) EXPECT_DOUBLE_EQ(kxmcAngleAtanTwoSnf(k.y, k.x), k.expected);
    EXPECT_TRUE(std::isnan(kxmcAngleAtanTwoSnf(NAN, 1)));
    EXPECT_TRUE(std::isnan(kxmcAngleAtanTwoSnf(1, NAN)));
}

}  // namespace
