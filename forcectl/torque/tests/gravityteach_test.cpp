// The gravity-test teach models and the payload's holding torques: history rows, parameter
// loading with the payload terms, the rotor inertia term, the model number,
// and the end-load torques against the gradient of the payload's potential
// energy under the controller's forward kinematics.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include "forcectl/dynamics/kxmcidentifydynamicblock.h"
#include "forcectl/forcesensor/kxmcjacobian.h"
#include "forcectl/torque/kxmcdynfilter.h"
#include "forcectl/torque/kxmcgravityteach.h"
#include "forcectl/torque/kxmcgravitytorque.h"
#include "forcectl/torque/kxmchandguiding.h"
#include "forcectl/torque/kxmctorqueservices.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/tests/default_config_root.h"

namespace {

const double kPose[6] = {10, -60, 75, -30, 45, 20};
// Full-precision factor. Some expectations below use 0.01745329238474369 instead, and the two are
// not interchangeable at the tolerances used there.
const double kRad = M_PI / 180.0;

// The teach models share this signature, so one table or loop can run them all: two mounting
// angles and the joints in degrees, torques out through the second pointer, the model number last.
typedef int (*Teach)(double, double, Gain, TRSF, double *, double *, int);

// The teach models keep their history and loaded parameters in globals that outlive a test, so
// SetUp clears rates, accelerations and payload and resets the filter. The next teach call is then
// a first call.
class GravityTeachTest : public configtest::DefaultConfigTest {
protected:
    void SetUp() override
    {
        DefaultConfigTest::SetUp();
        mcb.newTeachEnable = 1;
        // Payload terms are taken in at the first call after a reset, so a weight left over from
        // another test would end up in the parameters.
        mpb.loadWeight = 0;
        memset(&mpb.jCvel, 0, sizeof mpb.jCvel);
        memset(&mpb.jCaccRaw, 0, sizeof mpb.jCaccRaw);
        kxmcdynfiltresert();
        for (int j = 0; j < 6; ++j) {
            gain.kp[j] = 1.0;
            gain.kf[j] = 1.0;
        }
        memset(&pose, 0, sizeof pose);
        memcpy(q, kPose, sizeof q);
    }
    Gain gain;
    TRSF pose;
    double q[6], tau[6];
};

TEST_F(GravityTeachTest, FirstCallLoadsTheParametersAndTheHistoryFillsThenSlides)
{
    const struct {
        Teach teach;
        int number;
        double entry3, entry11;
    } rows[] = {{kxmcteachcontrol3_gravitytest, 1, -0.0088187, -0.0032415},
                {kxmcteachcontrol5_gravitytest, 102, -0.748809, 0.580511},
                {kxmcteachcontrol10_gravitytest, 201, 0.0101241, -0.00333936},
                {kxmcteachcontrol16_gravitytest, 301, 0.0331565, -0.0101449}};
    // Taken once and read across all the resets below; only the first joint's history is followed
    // beyond the first call.
    filter &f = *kxmcJointFilter(0);
    for (const auto &r : rows) {
        kxmcdynfiltresert();
        // Without this, parameters left by the previous row could hide a model that loads nothing.
        memset(gtau, 0, sizeof gtau);
        for (int n = 1; n <= 8; ++n) {
            // Each call moves every joint by 0.5 degrees, starting from kPose, so call n should
            // record an offset of 0.5 * (n - 1) degrees.
            for (int j = 0; j < 6; ++j) q[j] = kPose[j] + 0.5 * (n - 1);
            r.teach(-10, 20, gain, pose, q, tau, r.number);
            if (n == 1) {
                EXPECT_EQ(r.entry3, gtau[3]) << r.number;
                EXPECT_EQ(r.entry11, gtau[11]);
                EXPECT_EQ(0, fabs(gtau[0]) + fabs(gtau[1]) + fabs(gtau[2])) << "the leading zeros";
                EXPECT_EQ(0, memcmp(gtau, selftauHb_x, sizeof gtau));
                for (int j = 0; j < 6; ++j) EXPECT_EQ(kPose[j] * kRad, f.j_pos0[j]);
            }
            // Calls 1 to 6 fill rows 0 to 5. From call 7 the newest sample stays in row 5 and the
            // older ones move up: after call 8, row 5 holds 3.5 degrees and row 4 holds 3.0.
            const int row = n <= 6 ? n - 1 : 5;
            EXPECT_EQ(n <= 5 ? n : 6, f.index) << r.number << " call " << n;
            EXPECT_NEAR(0.5 * (n - 1) * kRad, f.j_pos[row][0], 1e-12) << r.number << " call " << n;
            EXPECT_EQ(f.j_pos0[0] + f.prej_pos[row][0], f.afterj_pos[row][0]);
            if (n >= 7) {
                EXPECT_NEAR(0.5 * (n - 2) * kRad, f.j_pos[4][0], 1e-12) << "shifted up";
            }
        }
        // This counter keeps running past the six rows, where index stops at 6.
        EXPECT_EQ(8, f.index1);
    }
}

TEST_F(GravityTeachTest, PayloadTermsAtTheNextResetOnly)
{
    double bare[54], bare3[54];
    kxmcteachcontrol5_gravitytest(0, 0, gain, pose, q, tau, 102);
    memcpy(bare, gtau, sizeof bare);
    mpb.loadWeight = 2;
    kxmcdynfiltresert();
    kxmcteachcontrol5_gravitytest(0, 0, gain, pose, q, tau, 102);
    // Each term is the weight times a fixed coefficient on top of the bare value; here -0.748809 -
    // 0.652492 = -1.401301.
    EXPECT_DOUBLE_EQ(-0.748809 + 2 * -0.326246, gtau[3]);
    EXPECT_DOUBLE_EQ(bare[42] + 2 * 0.1, gtau[42]);
    EXPECT_DOUBLE_EQ(1.1576 + 0, gtau[9] - 2 * 0.180625);
    EXPECT_EQ(bare[4], gtau[4]) << "entries without a term";
    EXPECT_EQ(bare[53], gtau[53]);
    EXPECT_EQ(gtau[42], selftauHb_x[42]);
    // The new weight must wait for a reset: entry 42 stays at bare + 2 * 0.1 through the next call
    // and becomes bare + 5 * 0.1 only after kxmcdynfiltresert.
    mpb.loadWeight = 5;
    kxmcteachcontrol5_gravitytest(0, 0, gain, pose, q, tau, 102);
    EXPECT_DOUBLE_EQ(bare[42] + 0.2, gtau[42]) << "not before the reset";
    kxmcdynfiltresert();
    kxmcteachcontrol5_gravitytest(0, 0, gain, pose, q, tau, 102);
    EXPECT_DOUBLE_EQ(bare[42] + 0.5, gtau[42]);
    // The x100 families take no payload terms.
    kxmcdynfiltresert();
    // Loaded once with weight 5 and once with 0; the whole table must come out identical.
    kxmcteachcontrol3_gravitytest(0, 0, gain, pose, q, tau, 1);
    memcpy(bare3, gtau, sizeof bare3);
    mpb.loadWeight = 0;
    kxmcdynfiltresert();
    kxmcteachcontrol3_gravitytest(0, 0, gain, pose, q, tau, 1);
    EXPECT_EQ(0, memcmp(bare3, gtau, sizeof bare3));
}

TEST_F(GravityTeachTest, RotorInertiaTermAndTheModelNumber)
{
    for (int j = 0; j < 6; ++j) {
        mpb.jCaccRaw.v[j] = 1e-5 * (j + 1);
        mpb.jCvel.v[j] = 0.02;
    }
    // Kept as float, like the gains, so that the product rounds in single precision. Joint 3 gives
    // 0.3 * 1615598 * 3e-5 * 0.0174533, about 0.254 N*m, and a product taken in double would be
    // off by about 1e-8, more than the 1e-9 allowed.
    const float inertia[6] = {1615598, 1615598, 1615598, 425520, 425520, 425520};
    const float g[6] = {0.1f, 0.1f, 0.3f, 0.2f, 0.0f, 0.2f};
    const JNTS acc = mpb.jCaccRaw;
    for (double &kf : gain.kf) kf = 0;  // the model's own acceleration response off
    for (int number : {102, 1, 0}) {
        // The rotor term on top of the regressor model's static torques.
        double model[6];
        // The first call runs without acceleration and yields the model alone; the second adds it,
        // so the difference is the rotor term. acc holds the values because this line wipes them.
        memset(&mpb.jCaccRaw, 0, sizeof mpb.jCaccRaw);
        kxmcteachcontrol5_gravitytest(0, 0, gain, pose, q, model, number);
        mpb.jCaccRaw = acc;
        kxmcteachcontrol5_gravitytest(0, 0, gain, pose, q, tau, number);
        for (int j = 0; j < 6; ++j) {
            const float product = g[j] * inertia[j];
            EXPECT_NEAR(product * 1e-6 * mpb.jCaccRaw.v[j] * 1e6 * 0.01745329238474369, tau[j] - model[j], 1e-9)
                << number << " J" << j + 1;
        }
    }
    // tau still holds the last pass, number 0: joint 1 carries its rotor term, and joint 5, with
    // gain 0, is exactly zero.
    EXPECT_NE(0, tau[0]);
    EXPECT_EQ(0, tau[4]) << "gain 0 on J5";
    for (Teach teach : {kxmcteachcontrol3_gravitytest, kxmcteachcontrol10_gravitytest,
                        kxmcteachcontrol16_gravitytest}) {
        // Starting from 9 shows that the zeros are written, not left over.
        for (double &t : tau) t = 9;
        teach(0, 0, gain, pose, q, tau, 102);
        for (double t : tau) EXPECT_EQ(0, t) << "wrong number";
    }
}

// With kf = 0 the blend is kp times the regressor's static torques, the
// commanded rates and accelerations having no say.
TEST_F(GravityTeachTest, ZeroDynamicGainGivesKpTimesTheStaticModel)
{
    for (int j = 0; j < 6; ++j) {
        gain.kp[j] = 0.25 * (j + 1);
        gain.kf[j] = 0;
        mpb.jCvel.v[j] = 0.03 * (j + 1);
    }
    kxmcteachcontrol5_gravitytest(12, -30, gain, pose, q, tau, 102);
    // Layout of the regressor input: a zero, the two mounting angles in radians, then the six
    // joints. The same zero array serves as rates and accelerations, which leaves only the static
    // torques.
    double qs[9] = {0, 12 * kRad, -30 * kRad}, zero[9] = {0}, model[6], *rows[6];
    for (int j = 0; j < 6; ++j) {
        // kRad would not do: it differs by 1.35e-10 per degree, about 1e-8 rad at 75 degrees,
        // enough to exceed 1e-9 N*m in the comparison.
        qs[j + 3] = q[j] * 0.01745329238474369;
        rows[j] = &model[j];
    }
    computeKx5_selftautest(qs, zero, zero, dmat{0, 5, 0, 0, model, rows});
    double spread = 0;
    for (int j = 0; j < 6; ++j) {
        EXPECT_NEAR(gain.kp[j] * model[j], tau[j], 1e-9) << "J" << j + 1;
        spread += fabs(model[j]);
    }
    // Guards against a model of all zeros, which would satisfy the loop above for any gain.
    EXPECT_GT(spread, 0.1) << "a pose the model loads";
}

// ---- end-load torque ----

class EndLoadTest : public GravityTeachTest {
protected:
    void SetUp() override
    {
        GravityTeachTest::SetUp();
        mcb.robotType = 102;
        load.mass = 3;
        load.cmc = VECT{20, -30, 80};
    }
    // The controller's Jacobian routines take radians and fill a dmat, so this converts the
    // degrees and copies the result into a plain array.
    void jacobian(int (*routine)(const double *, dmat), const double *deg, double J[6][6])
    {
        KxMatrix6 m;
        double theta[6];
        for (int j = 0; j < 6; ++j) theta[j] = deg[j] * kRad;
        routine(theta, m.m);
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 6; ++c) J[r][c] = m.m.el[r][c];
    }
    EX_LOAD load;
};

TEST_F(EndLoadTest, MassZeroAndTheWeightOnTheFlangeOrigin)
{
    load.mass = 0;
    for (double &t : tau) t = 5;
    kxmcendload(-20, 30, q, load, tau, 102);
    for (double t : tau) EXPECT_EQ(0, t);

    load.mass = 3;
    // With the centre on the flange origin the weight has no lever about it, so each torque is
    // 29.4 N times the vertical row J[2] of the Jacobian.
    load.cmc = VECT{0, 0, 0};
    const struct {
        int model;
        int (*routine)(const double *, dmat);
    } rows[] = {{1, kx3_jacob}, {102, kx5_jacob}, {201, kx10_jacob}, {301, kx16_jacob}};
    for (const auto &r : rows) {
        // Model 1 runs under type 2, not type 3, which has a Jacobian of its own in the next test.
        mcb.robotType = r.model == 102 ? 102 : r.model == 1 ? 2 : r.model;
        double J[6][6];
        jacobian(r.routine, q, J);
        kxmcendload(0, 0, q, load, tau, r.model);
        for (int j = 0; j < 6; ++j) EXPECT_NEAR(9.8 * 3 * J[2][j], tau[j], 1e-12) << r.model << " J" << j + 1;
    }
}

TEST_F(EndLoadTest, TypeThreeUsesTheShiftedDhJacobian)
{
    mcb.robotType = 3;
    load.cmc = VECT{0, 0, 0};
    const double alpha[6] = {M_PI / 2, 0, 0, M_PI / 2, -M_PI / 2, 0};
    const double a[6] = {0, -0.28, -0.24, 0, 0, 0};
    const double d[6] = {0.14, 0, 0, 0.102, 0.102, 0.1};
    double shifted[6], J[6][6];
    // Joints 1, 2, 4 and 6 are turned back by 180 degrees, so the pose becomes -170, -240, 75,
    // -210, 45, -160 before conversion to radians.
    for (int j = 0; j < 6; ++j) shifted[j] = (q[j] - (j == 0 || j == 1 || j == 3 || j == 5 ? 180 : 0)) * kRad;
    Jacobian_com(alpha, a, d, shifted, J);
    kxmcendload(0, 0, q, load, tau, 1);
    for (int j = 0; j < 6; ++j) EXPECT_NEAR(9.8 * 3 * J[2][j], tau[j], 1e-12) << "J" << j + 1;
    double unshifted[6][6];
    jacobian(kx3_jacob, q, unshifted);
    // Makes sure the two Jacobians really differ at this pose; otherwise the loop above could pass
    // with the wrong one.
    EXPECT_GT(fabs(9.8 * 3 * unshifted[2][1] - tau[1]), 1e-3) << "not the unshifted Jacobian";
}

// Potential energy of the payload: 9.8 m times the height of its centre in
// the mounted frame, from the controller's forward kinematics.
double payloadEnergy(const double *deg, const EX_LOAD &load)
{
    TRSF flange;
    unsigned long config = 0;
    newFwdKinematics(&flange, &config, deg);
    const VECT &c = load.cmc;
    // The centre is carried from the flange frame to the base frame along the axes n, o and a,
    // then from mm to m so that the energy is in joules.
    const double p[3] = {(flange.p.x + flange.n.x * c.x + flange.o.x * c.y + flange.a.x * c.z) / 1000,
                         (flange.p.y + flange.n.y * c.x + flange.o.y * c.y + flange.a.y * c.z) / 1000,
                         (flange.p.z + flange.n.z * c.x + flange.o.z * c.y + flange.a.z * c.z) / 1000};
    double g[3];
    // The mounting angles in mcb must be set before this is called, as the test below does for
    // each mount.
    kxmcMountingGravity(g);
    return -load.mass * (g[0] * p[0] + g[1] * p[1] + g[2] * p[2]);
}

TEST_F(EndLoadTest, TorquesAreTheGradientOfThePayloadsPotentialEnergy)
{
    const double mounts[4][2] = {{0, 0}, {30, 40}, {90, 0}, {180, 0}};
    for (const double *mount : mounts) {
        mcb.robotInstallYangle = mount[0];
        mcb.robotInstallZangle = mount[1];
        // The Y angle goes in with the opposite sign to the one stored in mcb; Z keeps its sign.
        kxmcendload(-mount[0], mount[1], q, load, tau, 102);
        double scale = 0;
        for (double t : tau) scale = fmax(scale, fabs(t));
        // The tolerance below scales with the largest torque, so a result near zero must stop the
        // test here.
        ASSERT_GT(scale, 1.0);
        for (int j = 0; j < 6; ++j) {
            const double h = 1e-4;  // rad
            double up[6], down[6];
            memcpy(up, q, sizeof up);
            memcpy(down, q, sizeof down);
            // The step is in radians but the kinematics take degrees, so h / kRad is about 0.0057
            // degrees; dividing by 2 * h then gives N*m directly.
            up[j] += h / kRad;
            down[j] -= h / kRad;
            const double dV = (payloadEnergy(up, load) - payloadEnergy(down, load)) / (2 * h);
            EXPECT_NEAR(dV, tau[j], 1e-6 * scale) << "Y " << mount[0] << " Z " << mount[1] << " J" << j + 1;
        }
    }
}

}  // namespace
