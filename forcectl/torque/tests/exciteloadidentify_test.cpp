// Payload identification from the excitation motion: wrist torques made
// from the weighted regressor and a known parameter set, along the Fourier
// excitation, give that set back with the payload's mass and centre; the
// sample count of the solve, the filter reset while armed, and the result
// calls without a usable solution.

#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "forcectl/dynamics/tests/rnea_oracle.h"
#include "forcectl/torque/kxmcdynfilter.h"
#include "forcectl/torque/kxmcexciteloadidentify.h"
#include "motionctl/motiondata/tests/default_config_root.h"
#include "fresh_torque_records.h"

namespace {

const double kMass = 1.5;
const double kCentre[3] = {0.010, -0.020, 0.060};  // m, flange frame

struct Sample {
    double q[6];  // degrees, as handed over
    double tau[6];
};

// The unloaded reference plus the payload's grouped first moments, at a
// hundredth: link 4's MZ takes d5 m, link 5's MZ m (rz + d6), link 6's MX
// and MY m rx and m ry.
std::vector<double> loadedSet(void)
{
    kxmcselectvalue(1);
    std::vector<double> theta(selftauHb_x0 + 21, selftauHb_x0 + 48);
    theta[27 - 21] += 0.102 * kMass / 100;
    theta[36 - 21] += kMass * (kCentre[2] + 0.1) / 100;
    theta[44 - 21] += kMass * kCentre[0] / 100;
    theta[45 - 21] += kMass * kCentre[1] / 100;
    return theta;
}

// The weighted wrist regressor into rows.
void wristRegressor(double *q, double *dq, double *ddq, double rows[3][27])
{
    double *rowPtr[3] = {rows[0], rows[1], rows[2]};
    dmat Hb = {0, 2, 0, 26, &rows[0][0], rowPtr};
    solve_Hb5(q, dq, ddq, Hb);
}

// The wrist torques of parameter set theta at a filtered state.
void wristTorques(const std::vector<double> &theta, double *q, double *dq, double *ddq, double *tau)
{
    double rows[3][27];
    wristRegressor(q, dq, ddq, rows);
    for (int r = 0; r < 3; r++) {
        tau[3 + r] = 0;
        for (int c = 0; c < 27; c++) tau[3 + r] += rows[r][c] * theta[c];
    }
}

// count samples of the excitation at maxVel (125 is the nominal speed: one
// sample a millisecond of the 12 s period), with the torques of theta at
// the state that the identification pairs with each sample: the angles run
// through the third-order 5 Hz low-pass from zero, relative to the first
// sample, and sample k's torque goes with the central differences around
// sample k + 1.
std::vector<Sample> excitation(int count, double maxVel, const std::vector<double> &theta)
{
    JMC_LIMITS_CART limits;
    memset(&limits, 0, sizeof limits);
    limits.maxVel = maxVel;
    JMC_TIMES times;
    memset(&times, 0, sizeof times);
    EXPECT_EQ(0, kxmcComputefourierMotion(limits, &times));
    EXPECT_EQ(12.0, times.tNgt);

    const double b[4] = {3.75592813463277e-06, 1.12677844038983e-05, 1.12677844038983e-05, 3.75592813463277e-06};
    const double a[4] = {1, -2.93717585357136, 2.87630965551717, -0.939103754520731};
    std::vector<Sample> s(count + 1);
    std::vector<std::vector<double>> x(count + 1, std::vector<double>(6)), y = x, p = x;
    double q0[6];
    for (int k = 0; k <= count; k++) {
        memset(s[k].tau, 0, sizeof s[k].tau);
        kxmcComputefourierAccVelPos(times, k, s[k].q);
        for (int j = 0; j < 6; j++) {
            if (k == 0) q0[j] = s[0].q[j] * M_PI / 180;
            x[k][j] = s[k].q[j] * M_PI / 180 - q0[j];
            double v = 0;
            for (int i = 0; i <= 3 && i <= k; i++) {
                v += b[i] * x[k - i][j];
                if (i > 0) v -= a[i] * y[k - i][j];
            }
            y[k][j] = v;
            p[k][j] = q0[j] + v;
        }
    }
    for (int k = 0; k + 2 <= count; k++) {
        double q[6], dq[6], ddq[6];
        for (int j = 0; j < 6; j++) {
            q[j] = p[k + 1][j];
            dq[j] = (p[k + 2][j] - p[k][j]) / 0.002;
            ddq[j] = (p[k + 2][j] + p[k][j] - 2 * p[k + 1][j]) / 0.000001;
        }
        wristTorques(theta, q, dq, ddq, s[k].tau);
    }
    return s;
}

class ExciteLoadIdentifyTest : public configtest::DefaultConfigTest {
protected:
    void SetUp() override
    {
        DefaultConfigTest::SetUp();
        memset(&solveX, 0, sizeof solveX);
        memset(selftauHb_x0, 0, sizeof selftauHb_x0);
        kxmcdynfiltresert();
    }
    void TearDown() override
    {
        Store_free();
        FreshTorqueRecords();
        DefaultConfigTest::TearDown();
    }

    // Arms as the program does (filter reset, then the storage) and hands
    // over the samples from first to last.
    void run(std::vector<Sample> &samples, double T, size_t last)
    {
        ASSERT_EQ(0, kxmcdynfiltresert());
        ASSERT_EQ(0, kxmcdynstoreresert());
        for (size_t k = 0; k <= last && k < samples.size(); k++)
            kxmcloadidentifymain(samples[k].tau, samples[k].q, T);
    }

    static Gain unitGain(void)
    {
        Gain g;
        for (int i = 0; i < 6; i++) g.kp[i] = g.kf[i] = 1;
        return g;
    }
};

TEST_F(ExciteLoadIdentifyTest, ExcitationGivesParametersAndPayload)
{
    const std::vector<double> theta = loadedSet();
    std::vector<Sample> samples = excitation(12001, 125, theta);
    run(samples, 12, 12000);
    ASSERT_EQ(0, solveX.flag);
    double scale = 0;
    for (double v : theta) scale = fmax(scale, fabs(v));
    for (int i = 0; i < 27; i++) EXPECT_NEAR(theta[i], solveX.X[i], 1e-9 * scale) << "parameter " << 21 + i;

    double m = 0;
    VECT r;
    ASSERT_EQ(0, kxmcgetloadidentifyresult(unitGain(), &m, &r));
    EXPECT_NEAR(kMass, m, 1e-6);
    EXPECT_NEAR(1000 * kCentre[0], r.x, 1e-6);
    EXPECT_NEAR(1000 * kCentre[1], r.y, 1e-6);
    EXPECT_NEAR(1000 * kCentre[2], r.z, 1e-6);
}

TEST_F(ExciteLoadIdentifyTest, OneSecondSolvesAtSample1001WithSamples2To1000)
{
    // The whole period in one second; one torque off the model at a time.
    const std::vector<double> theta = loadedSet();
    const std::vector<Sample> clean = excitation(1001, 1500, theta);
    double scale = 0;
    for (double v : theta) scale = fmax(scale, fabs(v));
    const struct {
        int spoiled;  // sample whose torque is off, -1 none
        bool kept;  // its torque enters the sums
    } cases[] = {{-1, false}, {999, false}, {1000, false}, {998, true}, {0, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.spoiled);
        std::vector<Sample> samples = clean;
        if (c.spoiled >= 0)
            for (int j = 3; j < 6; j++) samples[c.spoiled].tau[j] += 0.5;
        memset(&solveX, 0, sizeof solveX);
        run(samples, 1, 999);
        EXPECT_EQ(1, solveX.flag) << "armed after 1000 samples";
        kxmcloadidentifymain(samples[1000].tau, samples[1000].q, 1);
        EXPECT_EQ(0, solveX.flag);
        double worst = 0;
        for (int i = 0; i < 27; i++) worst = fmax(worst, fabs(solveX.X[i] - theta[i]));
        if (c.kept) {
            EXPECT_GT(worst, 1e-4 * scale);
        } else {
            EXPECT_LT(worst, 1e-9 * scale);
        }
        // Unarmed: later samples change nothing.
        const Minimum_Inertial_Set solved = solveX;
        kxmcloadidentifymain(samples[0].tau, samples[0].q, 1);
        EXPECT_EQ(0, memcmp(solved.X, solveX.X, sizeof solved.X));
    }
}

TEST_F(ExciteLoadIdentifyTest, SamplesAndFilterResetWhileArmedOrNot)
{
    const std::vector<double> theta = loadedSet();
    std::vector<Sample> samples = excitation(20, 125, theta);
    const filter &f = *kxmcJointFilter(1);

    // Unarmed: a sample is dropped.
    const filter untouched = f;
    kxmcloadidentifymain(samples[0].tau, samples[0].q, 1);
    EXPECT_EQ(0, memcmp(&untouched, &f, sizeof f));

    // Armed: the reset leaves counters and histories alone.
    run(samples, 1, 9);
    EXPECT_EQ(10, f.index1);
    EXPECT_EQ(6, f.index);
    const filter armed = f;
    EXPECT_EQ(0, kxmcdynfiltresert());
    EXPECT_EQ(0, memcmp(&armed, &f, sizeof f));

    // Arming again drops the storage held (the sanitizer build sees a leak
    // otherwise) and restarts the sums.
    EXPECT_EQ(0, kxmcdynstoreresert());
    EXPECT_EQ(0, store.index);
    EXPECT_EQ(0.0, store.left_sum.el[0][0]);
    EXPECT_EQ(0, Store_free());
    EXPECT_EQ(nullptr, store.left_sum.el);

    // Arming while unarmed leaves the filter records to the filter reset.
    solveX.flag = 0;
    kxmcJointFilter(0)->index1 = 77;
    EXPECT_EQ(0, kxmcdynstoreresert());
    EXPECT_EQ(77, kxmcJointFilter(0)->index1);
}

TEST_F(ExciteLoadIdentifyTest, ResultWithoutUsableSolution)
{
    // Before any solve: all-zero parameters against the reference.
    kxmcselectvalue(1);
    const double x27 = selftauHb_x0[27];
    double m = 0;
    VECT r;
    ASSERT_EQ(0, kxmcgetloadidentifyresult(unitGain(), &m, &r));
    const double mp = -x27 / 51 * 500;
    EXPECT_DOUBLE_EQ(fabs(mp) * 100, m);
    EXPECT_DOUBLE_EQ(-selftauHb_x0[44] / mp * 1000, r.x);
    EXPECT_DOUBLE_EQ((-selftauHb_x0[36] - mp / 10) / mp * 1000, r.z);

    // No mass difference: no centre either.
    solveX.X[27 - 21] = x27;
    ASSERT_EQ(0, kxmcgetloadidentifyresult(unitGain(), &m, &r));
    EXPECT_EQ(0, m);
    EXPECT_EQ(0, r.x);
    EXPECT_EQ(0, r.y);
    EXPECT_EQ(0, r.z);

    // A solve over no sample cannot invert: the previous solution stays.
    for (int i = 0; i < 48; i++) solveX.X[i] = i + 0.5;
    const Minimum_Inertial_Set before = solveX;
    std::vector<Sample> samples = excitation(3, 125, loadedSet());
    run(samples, 0, 0);
    EXPECT_EQ(0, solveX.flag);
    EXPECT_EQ(0, memcmp(before.X, solveX.X, sizeof before.X));
    EXPECT_NE(std::string::npos, logText().find("normal equations singular after 0 samples"));
    EXPECT_EQ(nullptr, store.left_sum.el);
}

TEST_F(ExciteLoadIdentifyTest, IdentifiedSetBecomesTheReference)
{
    for (int i = 0; i < 48; i++) solveX.X[i] = 100 + i;
    kxmcselectvalue(1);
    EXPECT_EQ(0, kxmcloadidentifyvalue(0));
    EXPECT_EQ(0.00183825144894316, selftauHb_x0[27]);
    EXPECT_EQ(0, kxmcloadidentifyvalue(1));
    for (int i = 0; i < 21; i++) EXPECT_EQ(0, selftauHb_x0[i]);
    for (int i = 21; i < 48; i++) EXPECT_EQ(100 + i - 21, selftauHb_x0[i]);
    // The payload of an unchanged arm is then nothing.
    double m = 1;
    VECT r;
    kxmcgetloadidentifyresult(Gain{{1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}}, &m, &r);
    EXPECT_EQ(0, m);
}

TEST(ExciteRegressor, PayloadWeightActsThroughTheFourGroupedMoments)
{
    // A second method: Newton-Euler of the 101..200 arm carrying only the
    // payload. At rest the wrist torques are the regressor's columns at
    // positions 27, 36, 44 and 45 times d5 m, m (rz + d6), m rx and m ry.
    OracleArm arm;
    memset(&arm, 0, sizeof arm);
    const double sdh[6] = {152, 425, 395, 102, 102, 100};
    OracleParallelGeometry(sdh, &arm);
    arm.loadMass = kMass;
    memcpy(arm.loadCentre, kCentre, sizeof kCentre);
    const double g[3] = {0, 0, -9.81}, weight[3] = {0.8151, 0.8407, 1.0};
    const double moments[4] = {0.102 * kMass, kMass * (kCentre[2] + 0.1), kMass * kCentre[0], kMass * kCentre[1]};
    const int places[4] = {27, 36, 44, 45};
    srand(7);
    for (int trial = 0; trial < 20; trial++) {
        double q[6], zero[6] = {}, tau[6];
        for (double &v : q) v = (rand() / (double)RAND_MAX - 0.5) * 2 * M_PI;
        OracleTorque(arm, q, zero, zero, g, tau);
        double rows[3][27];
        wristRegressor(q, zero, zero, rows);
        for (int r = 0; r < 3; r++) {
            double model = 0;
            for (int k = 0; k < 4; k++) model += rows[r][places[k] - 21] * moments[k];
            EXPECT_NEAR(tau[3 + r], model / weight[r], 1e-12) << "joint " << 4 + r;
        }
    }
}

TEST(ExcitationTrajectory, FourierAnglesAndTiming)
{
    JMC_LIMITS_CART limits;
    memset(&limits, 0, sizeof limits);
    limits.maxVel = 250;
    JMC_TIMES times;
    memset(&times, 0, sizeof times);
    kxmcComputefourierMotion(limits, &times);
    EXPECT_EQ(12.0, times.tNgt);
    EXPECT_EQ(48.0, times.tCrs);
    // Joint 1 from its given coefficients; t = point x 0.008 x 12 / 48.
    const double a[5] = {0.659117, -0.888235, -0.227611, 0.261866, -0.882555};
    const double b[5] = {0.211265, 0.417053, 0.781222, -0.376524, -0.468362};
    for (unsigned long point : {0ul, 250ul, 3001ul}) {
        const double t = point * 0.002, w = 2 * M_PI / 12;
        double q1 = 0.0184362;
        for (int k = 1; k <= 5; k++) q1 += a[k - 1] / (k * w) * sin(k * w * t) - b[k - 1] / (k * w) * cos(k * w * t);
        double q[6], later[6];
        kxmcComputefourierAccVelPos(times, point, q);
        EXPECT_NEAR(q1 * 180 / M_PI, q[0], 1e-9) << point;
        // One period on, the same angles.
        kxmcComputefourierAccVelPos(times, point + 6000, later);
        for (int j = 0; j < 6; j++) EXPECT_NEAR(q[j], later[j], 1e-9);
    }
}

}  // namespace
