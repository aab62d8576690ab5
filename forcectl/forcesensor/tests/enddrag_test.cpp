// End-force drag building blocks: the setter's clamps, refusals and keys,
// the admittance step's speed limits, the set-point check and one step of
// the environment estimator against the same equations written out here.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <limits>
#include <string>

#include "basetools/tools_config.h"
#include "forcectl/forcesensor/kxmcconstforcestate.h"
#include "forcectl/forcesensor/kxmcenddrag.h"
#include "forcectl/forcesensor/kxmcforceblocks.h"
#include "forcectl/forcesensor/kxmcforcesensorprocess.h"
#include "logged_root.h"
#include "motionctl/kinematics/tests/kinematics_fixture.h"
#include "motionctl/motiondata/tests/default_config_root.h"

namespace {

using configtest::kUser;

// The drag parts are called directly here, without a whole drag cycle. The setter receives a
// DragArgs and is judged by its return value, the stored structure, the arrays it hands back and
// the keys in the user configuration. The admittance blocks and the set-point check are compared
// with values worked out by hand, and the estimator with referenceStep, which must be given the
// same noise. Much of the state is global (mcb, mpb, ft_cur_vel, xn_pre, p_pre), so the tests set
// the parts they depend on before the call.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The tests index this table by position: 0 to 5 forces, 6 to 11 inertias, 12 to 17 damping, 18 to
// 23 stiffness, then the adaptive, interference and singularity flags, Fmax and Vmax. Moving a
// name breaks those offsets.
const char *const kKeys[29] = {
    "FORCESENSOR_ENDDRAGFX",   "FORCESENSOR_ENDDRAGFY",    "FORCESENSOR_ENDDRAGFZ",
    "FORCESENSOR_ENDDRAGMX",   "FORCESENSOR_ENDDRAGMY",    "FORCESENSOR_ENDDRAGMZ",
    "FORCESENSOR_INERTIA_X",   "FORCESENSOR_INERTIA_Y",    "FORCESENSOR_INERTIA_Z",
    "FORCESENSOR_INERTIA_MX",  "FORCESENSOR_INERTIA_MY",   "FORCESENSOR_INERTIA_MZ",
    "FORCESENSOR_DAMP_X",      "FORCESENSOR_DAMP_Y",       "FORCESENSOR_DAMP_Z",
    "FORCESENSOR_DAMP_MX",     "FORCESENSOR_DAMP_MY",      "FORCESENSOR_DAMP_MZ",
    "FORCESENSOR_STIFFNESS_X", "FORCESENSOR_STIFFNESS_Y",  "FORCESENSOR_STIFFNESS_Z",
    "FORCESENSOR_STIFFNESS_MX", "FORCESENSOR_STIFFNESS_MY", "FORCESENSOR_STIFFNESS_MZ",
    "FORCESENSOR_ADAPTIVE_SIGN", "FORCESENSOR_INTERFERE_SIGN", "SINGULARITYCONSTRAINTSFLAG",
    "FORCESENSOR_ENDDRAGFMAX", "FORCESENSOR_ENDDRAGVMAX"};

// A set of arguments the setter accepts, although five of the six inertias lie outside their
// range. The setter writes the clamped inertias back into M, so an object that has been used no
// longer holds these defaults.
struct DragArgs {
    int status = 1, adaptive = 1, interfere = 0, singular = 1;
    double M[6] = {50, 1, 3, 20, 0.05, 5};
    double B[6] = {1000, 1000, 1000, 20, 20, 20};
    double K[6] = {0, 0, 0, 0, 0, 0};
    double F[6] = {5, 0, 0, 0.5, 0, 0};
    double Fmax = 100, Vmax = 180;
    int call() { return kxmcEndForceDragstartstop(status, adaptive, interfere, singular, M, B, K, F, Fmax, Vmax); }
};

class EndDragSetterTest : public configtest::DefaultConfigTest {
protected:
    double entry(const char *key)
    {
        char value[128] = {};
        int line = 0;
        // A missing key is reported by name and the test carries on with the remaining keys.
        EXPECT_EQ(0, ConfigFindEntry(kUser, "FORCE_SENSOR", key, &line, value)) << key;
        return atof(value);
    }
};

TEST_F(EndDragSetterTest, InertiasClampedStoredWrittenAndHandedBack)
{
    DragArgs a;
    ASSERT_EQ(a.call(), 0);
    // Linear inertias are held to 5..30 and rotational ones to 0.1..10, so 50 becomes 30, 1
    // becomes 5, 20 becomes 10 and 0.05 becomes 0.1. The last value, 5, is inside its range and
    // stays.
    const double clamped[6] = {30, 5, 5, 10, 0.1, 5};
    const EndForceDrag &d = mcb.forceControl.endforcedrag;
    for (int i = 0; i < 6; ++i) {
        EXPECT_DOUBLE_EQ(a.M[i], clamped[i]) << i;
        EXPECT_DOUBLE_EQ(d.M[i], clamped[i]) << i;
        // The value has been through text in the file, hence a tolerance wider than for the fields
        // in memory.
        EXPECT_NEAR(entry(kKeys[6 + i]), clamped[i], 1e-6) << i;
        EXPECT_DOUBLE_EQ(d.B[i], a.B[i]);
    }
    EXPECT_EQ(d.flag, 1);
    EXPECT_EQ(d.Fmax, 100);
    EXPECT_EQ(d.Vmax, 180);
    EXPECT_NEAR(entry("FORCESENSOR_ENDDRAGFX"), 5, 1e-6);
    EXPECT_NEAR(entry("FORCESENSOR_DAMP_MX"), 20, 1e-6);
    EXPECT_NEAR(entry("SINGULARITYCONSTRAINTSFLAG"), 1, 1e-6);
    EXPECT_NEAR(entry("FORCESENSOR_ENDDRAGVMAX"), 180, 1e-6);
}

// Distinct values show each key carries its own field.
TEST_F(EndDragSetterTest, EveryKeyHoldsItsField)
{
    DragArgs a;
    for (int i = 0; i < 6; ++i) {
        a.F[i] = 1 + i;
        // 10, 11, 12 and 2.5, 3, 3.5 lie inside the clamping ranges, so they reach the file
        // unchanged and stay distinct.
        a.M[i] = i < 3 ? 10 + i : 1 + 0.5 * i;
        a.B[i] = 100 + i;
        a.K[i] = 200 + i;
    }
    a.adaptive = 1;
    a.interfere = 0;
    a.singular = 1;
    a.Fmax = 77;
    a.Vmax = 99;
    ASSERT_EQ(a.call(), 0);
    double expect[29];
    for (int i = 0; i < 6; ++i) {
        expect[i] = a.F[i];
        expect[6 + i] = a.M[i];
        expect[12 + i] = a.B[i];
        expect[18 + i] = a.K[i];
    }
    // Same order as the last five names in kKeys: adaptive, interference, singularity, Fmax, Vmax.
    const double tail[5] = {1, 0, 1, 77, 99};
    for (int i = 0; i < 5; ++i) expect[24 + i] = tail[i];
    for (int i = 0; i < 29; ++i) EXPECT_NEAR(entry(kKeys[i]), expect[i], 1e-5) << kKeys[i];
}

TEST_F(EndDragSetterTest, RefusalsStoreAndWriteNothing)
{
    struct Case {
        const char *name;
        // Each case damages one argument of an otherwise accepted set, so the refusal can be
        // traced to that argument.
        void (*spoil)(DragArgs &);
    } cases[] = {
        {"status -1", [](DragArgs &a) { a.status = -1; }},
        {"zero B", [](DragArgs &a) { a.B[4] = 0; }},
        {"NaN M", [](DragArgs &a) { a.M[2] = kNaN; }},
        {"NaN Vmax", [](DragArgs &a) { a.Vmax = kNaN; }},
        {"infinite Vmax", [](DragArgs &a) { a.Vmax = kInf; }},
        {"negative Fmax", [](DragArgs &a) { a.Fmax = -1; }},
        {"NaN Fmax", [](DragArgs &a) { a.Fmax = kNaN; }},
        {"NaN K", [](DragArgs &a) { a.K[5] = kNaN; }},
        {"infinite F", [](DragArgs &a) { a.F[0] = kInf; }},
    };
    // File and structure are captured once before the loop; comparing with them after each case
    // also catches a refusal that comes after part of the data was stored.
    const std::string before = root.readFile(kUser);
    EndForceDrag saved = mcb.forceControl.endforcedrag;
    for (const Case &c : cases) {
        DragArgs a;
        c.spoil(a);
        // Cleared for each case, otherwise the code left by the previous refusal would satisfy the
        // check.
        mcb.ioError = 0;
        EXPECT_EQ(a.call(), -1) << c.name;
        EXPECT_EQ(mcb.ioError, (uint32_t)kxCtlIOVALUEError) << c.name;
        EXPECT_EQ(memcmp(&saved, &mcb.forceControl.endforcedrag, sizeof saved), 0) << c.name;
        EXPECT_EQ(root.readFile(kUser), before) << c.name;
    }
}

TEST_F(EndDragSetterTest, EdgeValuesAccepted)
{
    DragArgs a;
    // The accepted side of the refusals above: a status other than 1, a force limit of exactly
    // zero and a negative stiffness.
    a.status = 2;
    a.Fmax = 0;
    a.K[0] = -50;
    EXPECT_EQ(a.call(), 0);
    EXPECT_EQ(mcb.forceControl.endforcedrag.flag, 2);
    EXPECT_EQ(mcb.forceControl.endforcedrag.Fmax, 0);
    EXPECT_EQ(mcb.forceControl.endforcedrag.K[0], -50);
}

TEST(EndDragResetTest, ClearsDragStateAndLatch)
{
    // One element of each array is made non-zero, at differing indices, so a reset that clears
    // just the first element is noticed.
    cur_pos[2] = 4;
    cur_vel[5] = 0.1;
    lastF[0] = 9;
    Bmember[1] = 300;
    Bnum[1] = 2;
    DragToCartFlag = 1;
    mcb.forceControl.forceandtorquedrag.status = 1;
    EXPECT_EQ(kxmcEndForceDragParamReset(), 0);
    EXPECT_EQ(cur_pos[2], 0);
    EXPECT_EQ(cur_vel[5], 0);
    EXPECT_EQ(lastF[0], 0);
    EXPECT_EQ(Bmember[1], 0);
    EXPECT_EQ(Bnum[1], 0);
    EXPECT_EQ(DragToCartFlag, 0);
    EXPECT_EQ(kxmcInitEndForceDragParam(), 0);
    EXPECT_EQ(mcb.forceControl.forceandtorquedrag.status, 0);
    EXPECT_EQ(EndForceDragfilter[3].N, 3);
}

TEST(EndDragAdmittanceTest, SpeedLimitsAndSpring)
{
    struct Case {
        int axis;
        double b, force, k, pos, expect;
    } cases[] = {
        {0, 20000, 5000, 0, 0, 0.05},     // limited, then scaled by (10000/b)^2
        {1, 8000, 5000, 0, 0, 0.2},       // limited only
        {3, 100, -1000, 0, 0, -0.08725},  // rotation: (50/b)^2
        // The damping acts on the new velocity: the spring's pull over 1 + b dt.
        {2, 8000, 0, 1000, 10, -0.01 / 9},         // 10 mm against 1000 N/m
        {4, 10, 0, 1, 180, -M_PI * 0.001 / 1.01},  // 180 degrees against 1 N m/rad
    };
    for (const Case &c : cases) {
        double m[6] = {1, 1, 1, 1, 1, 1}, b[6], k[6], f[6] = {}, pos[6] = {}, vel[6] = {}, delta[6] = {};
        for (int i = 0; i < 6; ++i) b[i] = c.b, k[i] = c.k;
        f[c.axis] = c.force;
        pos[c.axis] = c.pos;
        EXPECT_EQ(kxmcAdmittanceControl(c.axis, m, b, k, f, 0.001, pos, vel, delta), 0);
        EXPECT_NEAR(vel[c.axis], c.expect, 1e-12) << c.axis;
        EXPECT_NEAR(delta[c.axis], c.expect * 0.001, 1e-15) << c.axis;
        // The step returns the increment in delta and leaves pos alone; adding it up is the
        // caller's task.
        EXPECT_EQ(pos[c.axis], c.pos);
    }
}

// Both admittance blocks from rest under a constant force: the velocity
// rises to F / b without overshoot or swing, also with damping far above
// 2 m / dt where a plain step alternates; where the plain step is stable the
// first step agrees with it but for a term of order dt^2.
TEST(AdmittanceStepTest, StableForAnyDampingAndFirstOrderLikeThePlainStep)
{
    struct Case {
        double m, b;
    } cases[] = {{5, 200}, {5, 9000}, {5, 15500}, {5, 1e6}, {0.5, 2}, {0.001, 50}};
    const double dt = 0.001;
    for (const Case &c : cases) {
        // Force in proportion to the damping gives a final speed of 0.1 in each case, below the
        // 0.2 speed limit, so the limit does not hide an overshoot.
        const double force = 0.1 * c.b, terminal = force / c.b;
        for (int block = 0; block < 2; ++block) {
            double m[6], b[6], k[6] = {}, f[6] = {force}, pos[6] = {}, vel[6] = {}, delta[6] = {};
            for (int i = 0; i < 6; ++i) m[i] = c.m, b[i] = c.b;
            // The second block keeps its velocity in this global array instead of an argument, so
            // it must be cleared to start from rest. It is cleared again at the end for the tests
            // that follow.
            for (double &v : ft_cur_vel) v = 0;
            double last = 0;
            for (int n = 0; n < 20000; ++n) {
                if (block == 0) kxmcAdmittanceControl(0, m, b, k, f, dt, pos, vel, delta);
                else kxmcFTControl_Admittance(0, m, b, k, f, dt, delta);
                const double v = block == 0 ? vel[0] : ft_cur_vel[0];
                // A plain step is stable below b = 2m/dt: for m = 5 that is 10000, so damping of
                // 9000 is compared and 15500 is not.
                if (n == 0 && c.b < 2 * c.m / dt) {
                    const double plain = force * dt / c.m;
                    // The bound is F b dt^2 / m^2. For m = 5, b = 200 and F = 20 the plain step
                    // gives 0.004 and the damped one 0.004 / 1.04 = 0.003846; the difference of
                    // 0.000154 is below the bound of 0.00016.
                    EXPECT_NEAR(plain, v, force / c.m * c.b / c.m * dt * dt) << c.m << " " << c.b;
                }
                ASSERT_GE(v, last) << "block " << block << " m " << c.m << " b " << c.b << " step " << n;
                ASSERT_LE(v, terminal * (1 + 1e-12)) << "block " << block << " m " << c.m << " b " << c.b;
                EXPECT_NEAR(v * dt, delta[0], 1e-18);
                last = v;
            }
            // The slowest case, m = 0.5 with b = 2, has a time constant of 0.25 s, so the 20 s
            // simulated are ample for settling.
            EXPECT_NEAR(terminal, last, 1e-6 * terminal) << "block " << block << " m " << c.m << " b " << c.b;
        }
    }
    for (double &v : ft_cur_vel) v = 0;
}

class SetpointCheckTest : public LoggedRootTest {
protected:
    void SetUp() override
    {
        LoggedRootTest::SetUp();
        memset(&mcb, 0, sizeof mcb);
        jmcmcbinit(&mcb);
        memset(&mpb, 0, sizeof mpb);
        kintest::setArmAtRest();
        // The commanded pose must belong to the commanded joints, otherwise the check would see a
        // jump before a joint is moved.
        mpb.tC = kintest::flangeOf(kintest::kStart);
        mcb.forceControl.endforcedrag.Vmax = 250;
    }
    // Flange pose of the start joints with one joint shifted by the given degrees. It works on a
    // copy, so the commanded joints in mpb stay where they are.
    TRSF moved(int joint, double by)
    {
        double j[6];
        memcpy(j, kintest::kStart, sizeof j);
        j[joint] += by;
        return kintest::flangeOf(j);
    }
};

TEST_F(SetpointCheckTest, FirstFastJointDecidesAndLogsOnce)
{
    EXPECT_EQ(kxmcIsOverJntvel(moved(1, 0.1)), 0);
    // With Vmax at 250 a change of 0.1 passes and 0.3 is refused. The return value is -2 where the
    // log line names index 1.
    EXPECT_EQ(kxmcIsOverJntvel(moved(1, 0.3)), -2);
    const std::string log = logText();
    EXPECT_NE(log.find("dv[1] = :0.3"), std::string::npos) << log;
    // First and last match being the same position means exactly one line was logged.
    EXPECT_EQ(log.find("dv["), log.rfind("dv[")) << log;
}

TEST_F(SetpointCheckTest, SingularNeighbourhoodBeforeSpeed)
{
    // Both signs near 0 and the side near 180. The move of 0.3 would return -2 by itself, so -7
    // shows that the singularity is tested before the speed.
    for (double j5 : {4.0, 176.0, -4.0}) {
        mpb.jC.v[4] = j5;
        EXPECT_EQ(kxmcIsOverJntvel(moved(1, 0.3)), -7) << j5;
    }
    // Each joint is put back before the next condition, so that one singular position at a time
    // causes the refusal.
    mpb.jC.v[4] = kintest::kStart[4];
    mpb.jC.v[2] = 161;
    EXPECT_EQ(kxmcIsOverJntvel(moved(1, 0.1)), -7);
    mpb.jC.v[2] = kintest::kStart[2];
    // The wrist centre over the base axis.
    mpb.tC.p.x = mpb.tC.a.x * 100;
    // With x and y set to 100 times those of the approach vector, going back 100 mm along it lands
    // on x = y = 0, the base axis.
    mpb.tC.p.y = mpb.tC.a.y * 100;
    EXPECT_EQ(kxmcIsOverJntvel(moved(1, 0.1)), -7);
    EXPECT_TRUE(logText().find("dv[") == std::string::npos);
}

// One estimator step written out with full matrices.
void referenceStep(const double x[3], const double P[3][3], const double Q[3], const double R[2],
                   const double y[2], const double u[5], double xOut[3], double POut[3][3])
{
    const double m = 200000, dt = 0.001;
    // The draws are used in this order, three for the states and two for the measurements, each
    // scaled by the root of its variance. The estimator has to draw in the same order for the
    // comparison to hold.
    const double w1 = sqrt(Q[0]) * u[0], w2 = sqrt(Q[1]) * u[1], w3 = sqrt(Q[2]) * u[2];
    const double e1 = sqrt(R[0]) * u[3], e2 = sqrt(R[1]) * u[4];
    const double xp[3] = {x[0] + dt * (-x[2] - x[1] * x[0] + w1) / m, x[1] + dt * w2, x[2] + dt * w3};
    // The state equation contains the product x[1] * x[0], so these are its partial derivatives at
    // the old state. For x = {0.02, 800, -3} the first row is -0.004, -1e-7, -5e-6.
    const double A[3][3] = {{-x[1] / m, -x[0] / m, -1 / m}, {0, 0, 0}, {0, 0, 0}};
    const double H[2][3] = {{-x[1] / m, -x[0] / m, -1 / m}, {0, 0, 1}};
    // The first noise acts through the division by m in the state equation, so its variance is
    // divided by m squared.
    const double GQG[3][3] = {{Q[0] / (m * m), 0, 0}, {0, Q[1], 0}, {0, 0, Q[2]}};
    double Pp[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double ap = 0, pa = 0, phrhp = 0;
            for (int k = 0; k < 3; ++k) ap += A[r][k] * P[k][c], pa += P[r][k] * A[c][k];
            for (int i = 0; i < 2; ++i) {
                double ph = 0, hp = 0;
                for (int k = 0; k < 3; ++k) ph += P[r][k] * H[i][k], hp += H[i][k] * P[k][c];
                phrhp += ph * hp / R[i];
            }
            // One Euler step of the covariance equation: AP + PA^T plus the process noise, less P
            // H^T R^-1 H P. R is diagonal, which is why its inverse is a division inside the sum.
            Pp[r][c] = P[r][c] + dt * (ap + pa + GQG[r][c] - phrhp);
        }
    // H is taken again at the predicted state; the gain and the correction below use this one, not
    // the H of the old state.
    const double Hn[2][3] = {{-xp[1] / m, -xp[0] / m, -1 / m}, {0, 0, 1}};
    double PHt[3][2] = {}, S[2][2] = {};
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 2; ++i)
            for (int k = 0; k < 3; ++k) PHt[r][i] += Pp[r][k] * Hn[i][k];
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            for (int k = 0; k < 3; ++k) S[i][j] += Hn[i][k] * PHt[k][j];
            if (i == j) S[i][j] += R[i];
        }
    const double det = S[0][0] * S[1][1] - S[0][1] * S[1][0];
    const double Si[2][2] = {{S[1][1] / det, -S[0][1] / det}, {-S[1][0] / det, S[0][0] / det}};
    double K[3][2];
    for (int r = 0; r < 3; ++r)
        for (int j = 0; j < 2; ++j) K[r][j] = PHt[r][0] * Si[0][j] + PHt[r][1] * Si[1][j];
    // The drawn measurement noise is part of the predicted measurement, so it shifts the
    // correction as well.
    const double h[2] = {(-xp[2] - xp[1] * xp[0]) / m + e1, xp[2] + e2};
    for (int r = 0; r < 3; ++r) xOut[r] = xp[r] + K[r][0] * (y[0] - h[0]) + K[r][1] * (y[1] - h[1]);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double v = 0;
            for (int k = 0; k < 3; ++k) {
                // One element of I - KH, which turns the predicted covariance into the corrected
                // one.
                const double ikh = (r == k ? 1.0 : 0.0) - (K[r][0] * Hn[0][k] + K[r][1] * Hn[1][k]);
                v += ikh * Pp[k][c];
            }
            POut[r][c] = v;
        }
}

TEST(EndDragEstimatorTest, OneSeededStepMatchesTheEquations)
{
    double Q[3] = {0.002, 100, 10}, R[2] = {0.002, 1.0}, y[2] = {0.01, -8};
    const double x0[3] = {0.02, 800, -3};
    const double P0[3][3] = {{0.01, 0.001, 0}, {0.001, 100, 0.5}, {0, 0.5, 10}};
    kxmcEndDragNoiseSeed(12345);
    double u[5];
    for (double &v : u) {
        v = kxmcEndDragNoiseNext();
        ASSERT_TRUE(v >= -1 && v <= 1);
    }
    // Drawing u has advanced the generator. Seeding it again makes the estimator draw the same
    // five numbers that go to referenceStep.
    kxmcEndDragNoiseSeed(12345);
    // The estimator continues from these two globals and writes its result back to them, so they
    // have to be set before the call.
    memcpy(xn_pre, x0, sizeof xn_pre);
    memcpy(p_pre, P0, sizeof p_pre);
    double x[3];
    ASSERT_EQ(kxmcKalmanEnvironmenModelEvaluate(Q, R, y, x), 0);

    double xRef[3], PRef[3][3];
    referenceStep(x0, P0, Q, R, y, u, xRef, PRef);
    for (int r = 0; r < 3; ++r) {
        // The tolerance grows with the value, as the elements range from small fractions to
        // several hundred.
        EXPECT_NEAR(x[r], xRef[r], 1e-5 * (1 + fabs(xRef[r]))) << r;
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(p_pre[r][c], PRef[r][c], 1e-5 * (1 + fabs(PRef[r][c]))) << r << c;
    }
    EXPECT_NE(x[1], x0[1]);
    // At a stiffness near 800 the stored state equals the returned one; the next test covers the
    // values where they differ.
    EXPECT_EQ(xn_pre[1], x[1]);
}

TEST(EndDragEstimatorTest, LowStiffnessStoredAsZeroButHandedOut)
{
    double Q[3] = {0.002, 100, 10}, R[2] = {0.002, 1.0}, y[2] = {0, 0};
    const double x0[3] = {0.9, 0.2, 0};
    const double P0[3][3] = {{0.01, 0, 0}, {0, 0.01, 0}, {0, 0, 0.01}};
    memcpy(xn_pre, x0, sizeof xn_pre);
    memcpy(p_pre, P0, sizeof p_pre);
    kxmcEndDragNoiseSeed(7);
    double x[3];
    kxmcKalmanEnvironmenModelEvaluate(Q, R, y, x);
    // Guards the premise of the test: the noise can move the stiffness by at most 10 * 0.001 =
    // 0.01 before the correction, so 0.2 should stay below 0.5.
    ASSERT_LT(x[1], 0.5);
    EXPECT_NE(x[1], 0);
    EXPECT_EQ(xn_pre[1], 0);
    EXPECT_GT(x[0], 0.5);
    // The stored first state is capped at 0.5 while the caller receives the uncapped value.
    EXPECT_EQ(xn_pre[0], 0.5);
}

TEST(EndDragDexterityTest, MeasuresOfADecoupledJacobian)
{
    // Translation driven by joints 1..3 only, rotation by 4..6 scaled by 2:
    // nothing couples, so each measure is the other block's volume.
    double J[6][6] = {};
    // The factor 2 keeps the two results apart: 2 * 2 * 2 = 8 against 1 * 1 * 1 = 1.
    for (int i = 0; i < 3; ++i) J[i][i] = 1, J[3 + i][3 + i] = 2;
    EXPECT_NEAR(kxmcInputJJOutROT(J), 8, 1e-12);
    EXPECT_NEAR(kxmcInputJJOutTrans(J), 1, 1e-12);
    // Expanded along the first row: 2 * (3 * 4 - 0) - 0 + 1 * (1 * 1 - 0) = 25.
    double m[3][3] = {{2, 0, 1}, {1, 3, 0}, {0, 1, 4}}, d = 0;
    det3(m, &d);
    EXPECT_DOUBLE_EQ(d, 25);
}

}  // namespace
