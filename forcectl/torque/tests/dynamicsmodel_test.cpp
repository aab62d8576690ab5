// The rigid-body feed-forward: model selection by robot type, the wrappers
// against their blocks, the filtered measurements, the safety board's limit
// codes, the detector hook, and mode 2 of the joint-torque cycle with its
// sensor guiding bound.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include "ecathal_types.h"
#include "forcectl/dynamics/jmcGCkx10dynamicblock.h"
#include "forcectl/dynamics/jmckxHBdynamicblock.h"
#include "forcectl/dynamics/jmckxdynamicblock.h"
#include "forcectl/forcesensor/kxmcforcetorquedrag.h"
#include "forcectl/torque/jmcjointtorque.h"
#include "forcectl/torque/kxmcdynamicsmodel.h"
#include "forcectl/torque/kxmcdynfilter.h"
#include "forcectl/torque/kxmcgravitytorque.h"
#include "forcectl/torque/kxmctorquecontrol.h"
#include "forcectl/torque/kxmctorqueservices.h"
#include "motionctl/motiondata/tests/default_config_root.h"
#include "rated_torques.h"

namespace {

// Joint angles in degrees. The reference calls and the model use this same pose, and no angle is
// zero or repeated, so a swapped joint or a lost sign changes the torques.
const double kPose[6] = {10, -60, 75, -30, 45, 20};

// The fixture sets a neutral baseline: code 102, flat mounting, zero rates, no load and the
// collision method at 0. Each test then changes only the inputs it is about, and has to do so
// before it calls model().
class DynamicsModelTest : public configtest::DefaultConfigTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first so that the assignments below win over whatever it leaves in
        // the control data.
        DefaultConfigTest::SetUp();
        InstallDefaultRatedTorques();
        mcb.robotType = 102;
        mcb.newTeachEnable = 2;
        mcb.robotInstallPos = 0;
        mcb.robotInstallYangle = mcb.robotInstallZangle = 0;
        mpb.collisionMode = 0;
        mpb.state = TGEN_IDLE;
        // With the velocities and both acceleration records at zero only the gravity part of the
        // model remains. The tests that compare with a gravity model depend on this.
        memset(&mpb.jCvel, 0, sizeof mpb.jCvel);
        memset(&mpb.jCacc, 0, sizeof mpb.jCacc);
        memset(&mpb.jCaccRaw, 0, sizeof mpb.jCaccRaw);
        load.mass = 0;
        load.cmc = VECT{0, 0, 0};
    }
    // Runs the model at kPose with the fixture's load and passes on its return value. Without acc
    // the acceleration bounds go to a local array and are dropped. MM keeps the matrix of the
    // latest call.
    int model(double *tau, double *acc = nullptr)
    {
        double bound[6];
        // The fill turns every element into a huge non-zero double, so a later check for 0.0
        // passes only where the model itself wrote the zero.
        memset(MM, 0x7f, sizeof MM);
        return kxmcDynamicsModelTorque(kPose, load, tau, MM, acc != nullptr ? acc : bound);
    }
    EX_LOAD load;
    double MM[6][6];
};

// The link arrays of a set as the stated rule builds them: centres of the
// gravity model's table, cylinder inertias (radius L / 4, axis z).
void ruleArrays(int centreCode, const double *sdh, const double *mass, double *centre, double *inertia)
{
    // Eighteen values, x, y and z for each of six links. centreCode picks the table and need not
    // be the robot type under test: the code 801 case takes the centres of 701.
    memcpy(centre, kxmcGravityLinkCentres(centreCode), 18 * sizeof *centre);
    memset(inertia, 0, 36 * sizeof *inertia);
    for (int i = 0; i < 6; ++i) {
        // Lengths in a set carry signs, so the magnitude is taken first. A length of -425 gives L
        // = 425 and r = 106.25.
        const double L = fabs(sdh[i]), r = L / 4;
        // Each link has six values, the upper triangle of a symmetric matrix row by row, so
        // offsets 0, 3 and 5 are the diagonal and the products stay zero. With mass 10.08 and L =
        // 425, offsets 0 and 3 get 180173.4375 and offset 5 gets 56896.875.
        inertia[6 * i] = inertia[6 * i + 3] = mass[i] * (3 * r * r + L * L) / 12;
        inertia[6 * i + 5] = mass[i] * r * r / 2;
    }
}

TEST_F(DynamicsModelTest, AtRestTheModelIsTheGravityModelOfTheSameSetAndMounting)
{
    // Codes whose set has the gravity model's lengths and masses; code 3
    // shifts its angles in both.
    const int codes[] = {0, 1, 3, 50, 102, 150, 201, 250, 301, 350, 450, 703, 901, 903, 1050, 600, -4};
    load.mass = 2.5;
    load.cmc = VECT{10, -20, 60};
    // The first pass is the flat mounting; the second tilts Y by 35 and Z by 40 degrees, so both
    // angles have to reach the two models in the same way.
    for (double y : {0.0, 35.0}) {
        mcb.robotInstallYangle = y;
        mcb.robotInstallZangle = y == 0 ? 0 : 40;
        for (int code : codes) {
            mcb.robotType = code;
            double tau[6];
            model(tau);
            JNTS q, g;
            memcpy(q.v, kPose, sizeof q.v);
            memset(&g, 0, sizeof g);
            // The gravity model takes its load by non-const pointer, so it gets a copy and the
            // fixture's load stays as set for the next code.
            EX_LOAD l = load;
            kxmcGravityTorque(&q, &l, &g);
            // The tolerance follows the largest torque of the pose, because joints with almost no
            // gravity torque would make a per-joint relative limit meaningless. A largest torque
            // of 50 allows 0.001. The assertion that it exceeds 1 stops two all-zero results from
            // passing as agreement.
            double scale = 0;
            for (double v : g.v) scale = fmax(scale, fabs(v));
            ASSERT_GT(scale, 1.0) << code;
            for (int j = 0; j < 6; ++j)
                EXPECT_NEAR(g.v[j], tau[j], 2e-5 * scale) << "code " << code << " Y " << y << " J" << j + 1;
        }
    }
}

TEST_F(DynamicsModelTest, CodeTwoIsUnshiftedWithItsOwnLinkTwoCentre)
{
    // B2: B4's centres with link 2's x at 139.49 mm, angles as commanded.
    mcb.robotType = 2;
    load.mass = 1;
    double tau[6];
    model(tau);
    const double sdh[6] = {140, -280, -240, 102, 102, 100}, m[6] = {2.24, 4.94, 2.29, 1.56, 1.56, 0.36};
    double c[18];
    memcpy(c, kxmcGravityLinkCentres(4), sizeof c);
    // Index 3 is the x of link 2, the first value of the second triple.
    c[3] = 139.49;
    // The load array starts with the mass, then the centre's x, y and z; the other six stay zero.
    // Gravity is written out for the flat mounting that the fixture sets.
    const double extload[10] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, g[3] = {0, 0, -9.8};
    double want[6];
    kxmcInvGravity(sdh, m, c, extload, g, kPose, want);
    for (int j = 0; j < 6; ++j) EXPECT_NEAR(want[j], tau[j], 2e-5 * fabs(want[1])) << "J" << j + 1;
    // The counter-check: moving this centre by 9 mm must shift joint 2 by more than 1e-3, which
    // shows that the comparison above can tell the two centres apart.
    c[3] = 130.49;
    double b4[6];
    kxmcInvGravity(sdh, m, c, extload, g, kPose, b4);
    EXPECT_GT(fabs(b4[1] - tau[1]), 1e-3) << "not B4";
}

TEST_F(DynamicsModelTest, WrappersFeedTheirBlocksWithTheSetAndTheScaledRates)
{
    // The two acceleration records get opposite signs and opposite trends over the joints, so a
    // wrapper that reads the wrong one cannot match its block.
    for (int j = 0; j < 6; ++j) {
        mpb.jCvel.v[j] = 0.01 * (j + 1);       // degrees per cycle
        mpb.jCaccRaw.v[j] = 1e-5 * (6 - j);    // degrees per cycle squared
        mpb.jCacc.v[j] = -2e-5 * (j + 1);
    }
    load.mass = 1.5;
    load.cmc = VECT{5, 6, 70};
    mcb.robotInstallYangle = 20;
    mcb.robotInstallZangle = -30;
    double g[3];
    kxmcMountingGravity(g);
    const double extload[10] = {1.5, 5, 6, 70, 0, 0, 0, 0, 0, 0};
    double vel[6], accRaw[6], acc[6];
    for (int j = 0; j < 6; ++j) {
        // A cycle is one millisecond, so velocities scale by 1000 and accelerations by 1000
        // squared. Joint 1 gets 10 degrees per second, 60 degrees per second squared from jCaccRaw
        // and -20 from jCacc.
        vel[j] = mpb.jCvel.v[j] * 1000;
        accRaw[j] = mpb.jCaccRaw.v[j] * 1e6;
        acc[j] = mpb.jCacc.v[j] * 1e6;
    }

    // Float block, set A (code 102): single precision, jCaccRaw.
    {
        const double sdh[6] = {152, -425, -395, 102, 102, 100}, m[6] = {4.64, 10.08, 2.71, 1.56, 1.56, 0.36};
        double c[18], I[36];
        ruleArrays(0, sdh, m, c, I);
        // Link 1 of this set departs from the cylinder rule, so its six values replace those that
        // ruleArrays has just computed.
        const double firstLink[6] = {9383.91, -58.83, -33.05, 7742.2, 222.87, 9324.49};
        memcpy(I, firstLink, sizeof firstLink);
        // The checks below ask for exact equality, so the inputs must be rounded as the wrapper
        // rounds them: inertias are worked out in double first and only the finished values become
        // float.
        float sdhF[6], mF[6], cF[18], IF[36], angleF[6], velF[6], accF[6], loadF[10], gF[3];
        const float IjF[6] = {1615598, 1615598, 1615598, 425520, 425520, 425520};
        for (int i = 0; i < 6; ++i) {
            sdhF[i] = (float)sdh[i];
            mF[i] = (float)m[i];
            angleF[i] = (float)kPose[i];
            velF[i] = (float)vel[i];
            accF[i] = (float)accRaw[i];
        }
        for (int i = 0; i < 18; ++i) cF[i] = (float)c[i];
        for (int i = 0; i < 36; ++i) IF[i] = (float)I[i];
        for (int i = 0; i < 10; ++i) loadF[i] = (float)extload[i];
        for (int i = 0; i < 3; ++i) gF[i] = (float)g[i];
        float want[6], G[6], M[36], C[36];
        jmckxdynamicblock(sdhF, angleF, velF, accF, loadF, mF, cF, IF, IjF, gF, want, G, M, C);
        double tau[6], bound[6];
        EXPECT_EQ(1, model(tau, bound));
        for (int j = 0; j < 6; ++j) {
            EXPECT_EQ((double)want[j], tau[j]) << "J" << j + 1;
            // Diagonal elements have the same index in row and column order, so this holds
            // whichever way the block stores M.
            EXPECT_EQ((double)M[j + 6 * j], MM[j][j]);
            for (int k = 0; k < 6; ++k)
                if (k != j) {
                    EXPECT_EQ(0.0, MM[j][k]) << "only the diagonal";
                }
            EXPECT_NEAR(j < 5 ? 2 * M_PI : 3 * M_PI, bound[j], 1e-12);
        }
        EXPECT_GT(MM[0][0], 0.0);
    }
    // Hb block, set H (code 801): double precision, jCacc.
    {
        mcb.robotType = 801;
        const double sdh[6] = {140, -420, 12, 360, 102, 100}, m[6] = {2.26, 4.53, 1.56, 1.97, 1.56, 0.35};
        const double Ij[6] = {657160, 657160, 425520, 425520, 425520, 425520};
        double c[18], I[36], want[6], tau[6], bound[6];
        // The Hb block works in double, so the rule's arrays go in unrounded. The return value 0
        // goes with bounds that are written as zeros.
        ruleArrays(701, sdh, m, c, I);
        jmckxHBdynamicblock(sdh, kPose, vel, acc, extload, m, c, I, Ij, g, want);
        EXPECT_EQ(0, model(tau, bound));
        for (int j = 0; j < 6; ++j) {
            EXPECT_EQ(want[j], tau[j]) << "J" << j + 1;
            EXPECT_EQ(0.0, bound[j]);
        }
    }
    // Gc block (code 902): lengths and rotor inertias only.
    {
        mcb.robotType = 902;
        const double sdh[6] = {180, -700, -586, 211, 114, 106};
        const double Ij[6] = {17472660, 17472660, 1615598, 657160, 657160, 657160};
        double want[6], tau[6];
        jmcGCkx10dynamicblock(sdh, kPose, vel, acc, extload, Ij, g, want);
        EXPECT_EQ(0, model(tau));
        for (int j = 0; j < 6; ++j) EXPECT_EQ(want[j], tau[j]) << "J" << j + 1;
    }
    // No model for 704..800.
    for (int code : {704, 750, 800}) {
        mcb.robotType = code;
        double tau[6];
        EXPECT_EQ(0, model(tau));
        for (double v : tau) EXPECT_EQ(0.0, v) << code;
    }
}

TEST_F(DynamicsModelTest, MountingGravityAndTheFamiliesBounds)
{
    // A quarter turn about Y moves the whole of gravity from -z to +x, which pins both the axis
    // and the sign.
    mcb.robotInstallYangle = 90;
    mcb.robotInstallZangle = 0;
    double g[3];
    kxmcMountingGravity(g);
    EXPECT_NEAR(9.8, g[0], 1e-12);
    EXPECT_NEAR(0.0, g[1], 1e-12);
    EXPECT_NEAR(0.0, g[2], 1e-12);
    // Each row holds a code, the bounds expected for joints 1 and 3, and the return value. The
    // codes sit at family edges: 500 still has bounds and 501 has none, while -1 has none although
    // 0 has.
    const struct {
        int code;
        double acc0, acc2;
        int bounded;
    } rows[] = {{0, 2 * M_PI, 2 * M_PI, 1},       {50, 2 * M_PI, 2 * M_PI, 1}, {201, 2 * M_PI / 3, M_PI, 1},
                {399, 2 * M_PI / 3, M_PI, 1},     {500, M_PI / 4, M_PI / 3, 1}, {501, 0, 0, 0},
                {1050, 0, 0, 0},                  {-1, 0, 0, 0}};
    for (const auto &r : rows) {
        mcb.robotType = r.code;
        double tau[6], acc[6];
        EXPECT_EQ(r.bounded, model(tau, acc)) << r.code;
        EXPECT_NEAR(r.acc0, acc[0], 1e-12) << r.code;
        EXPECT_NEAR(r.acc2, acc[2], 1e-12) << r.code;
        EXPECT_NEAR(r.bounded ? 3 * M_PI : 0, acc[5], 1e-12) << r.code;
    }
}

TEST_F(DynamicsModelTest, MeasurementsFillSixRowsThenSlideWithTheNewestInRowFive)
{
    // The record outlives a single call, so it is cleared to make the first measurement land in
    // row 0.
    filter &f = *kxmcJointFilter(5);
    memset(&f, 0, sizeof f);
    float rated[6];
    kxmcJointDefaultTorque(rated);
    double tau[6];
    for (int n = 1; n <= 9; ++n) {
        for (int j = 0; j < 6; ++j) {
            // Each call and joint gets its own number, so a row can be traced to its call: call 3
            // gives joint 2 a feedback of 31. Despite the names, j_pos takes the torque made from
            // this feedback and j_acc takes the mpb.j6 values.
            how.currentFeedback[j] = (int16_t)(10 * n + j);
            mpb.j6.v[j] = n + 0.1 * j;
        }
        model(tau);
        // Calls 1 to 6 fill rows 0 to 5. From call 7 on the rows move up by one, the oldest drops
        // out and the newest stays in row 5 while index remains 6.
        const int row = n <= 6 ? n - 1 : 5;
        EXPECT_EQ(n <= 5 ? n : 6, f.index) << n;
        for (int j = 0; j < 6; ++j) {
            EXPECT_DOUBLE_EQ((10 * n + j) * 0.001 * rated[j] * 101, f.j_pos[row][j]) << n;
            EXPECT_EQ(mpb.j6.v[j], f.j_acc[row][j]);
            // The prej arrays hold the filter's outputs, which the same call also leaves in torque
            // and joint_angle_load.
            EXPECT_EQ(f.prej_pos[row][j], torque[j]);
            EXPECT_EQ(f.prej_acc[row][j], joint_angle_load[j]);
        }
        // At call 7, row 4 must hold what call 6 wrote to row 5, a feedback of 60 for joint 1.
        if (n >= 7) {
            EXPECT_EQ(10 * (n - 1) * 0.001 * rated[0] * 101, f.j_pos[4][0]) << "the row before";
        }
    }
    // The torque-model filter reset leaves this history alone.
    kxmcdynfiltresert();
    EXPECT_EQ(6, f.index);
}

TEST_F(DynamicsModelTest, SafetyBoardLimitCodesOnlyWithTheBoardAndTheLimitsOn)
{
    // The codes 0x1a and 0x23 lie just outside the reported ones and must raise nothing.
    const struct {
        uint16_t code;
        uint32_t error;
    } rows[] = {{0x1b, kxCtlMomentumLimitError}, {0x1c, kxCtlPowerLimitError}, {0x1d, kxCtlCurrentCmdOver},
                {0x22, kxCtlCurrentCmdOver},    {0x1a, 0},                      {0x23, 0}};
    double tau[6];
    for (const auto &r : rows) {
        for (int enable = 1; enable <= 2; ++enable) {
            for (uint8_t flag : {0, 1}) {
                // Cleared before each call, so an error raised by the previous combination cannot
                // be taken for this one's.
                mcb.cmdPointError = 0;
                mcb.safetyPara.safetyStopEnable = (uint8_t)enable;
                mcb.momentumPowerEnableFlag = flag;
                mcb.safetyPara.safetyIslandErrorCode = r.code;
                model(tau);
                const uint32_t expect = enable == 2 && flag == 1 ? r.error : 0;
                EXPECT_EQ(expect, mcb.cmdPointError) << std::hex << r.code << " " << enable << " " << (int)flag;
            }
        }
    }
    mcb.safetyPara.safetyIslandErrorCode = 0;
}

TEST_F(DynamicsModelTest, DetectorRunsInServiceIsHeldInResetOtherwiseAndMethodZeroLeavesIt)
{
    filter &f = *kxmcJointFilter(4);
    double tau[6];
    // Non-zero starting values make all three outcomes visible: a run adds to index1, a reset
    // zeroes both counters, and doing nothing leaves 50.
    f.index1 = 50;
    f.index = 3;
    mpb.collisionMode = 0;
    for (int state : {TGEN_SERVICE, TGEN_IDLE}) {
        mpb.state = state;
        model(tau);
        EXPECT_EQ(50, f.index1) << "method 0 neither runs nor resets";
    }
    mpb.collisionMode = 1;
    mpb.state = TGEN_SERVICE;
    model(tau);
    EXPECT_EQ(56, f.index1) << "six calls a run";
    // Any detector method other than 0 needs the service state to run; here the pause state clears
    // both counters, so the next run counts from zero to 6.
    mpb.state = TGEN_PAUSE;
    model(tau);
    EXPECT_EQ(0, f.index1);
    EXPECT_EQ(0, f.index);
    mpb.collisionMode = 2;
    mpb.state = TGEN_SERVICE;
    model(tau);
    EXPECT_EQ(6, f.index1);
    // A float model of another family (code 1050) runs it too, the double
    // models never.
    mcb.robotType = 902;
    // State and method still allow a run, so an unchanged 6 shows that this model neither ran the
    // detector, which would give 12, nor reset it, which would give 0.
    model(tau);
    EXPECT_EQ(6, f.index1);
}

// ---- mode 2 of the joint-torque cycle ----

class DynamicsCycleTest : public DynamicsModelTest {
protected:
    void SetUp() override
    {
        DynamicsModelTest::SetUp();
        memcpy(q.v, kPose, sizeof q.v);
        // With these switches off, the drive word is made of the model torque and the guiding
        // share alone, which is what the expected values below assume.
        mcb.fricCompensationFlag = 0;
        mcb.dragLockEnable = 0;
        mcb.interfereDrag = 0;
        mcb.servoJTStatus = 0;
        ForceAndTorqueDrag &drag = mcb.forceControl.forceandtorquedrag;
        drag.status = 1;
        // Limits far above the zero tool speeds keep the speed limiting out of the result.
        drag.DragMaxTcpVel = 1e9;
        drag.DragMaxTcpOriVel = 1e9;
        for (int j = 0; j < 6; ++j) drag.LamdaGain[j] = 0.5;
        mpb.tcpvel = mpb.tcpOriVel = 0;
        mpb.state = TGEN_DRAG;
        // These ratings belong to the robot type set at this moment. A test that changes the type
        // has to read them again before it uses word().
        kxmcJointDefaultTorque(rated);
    }
    void sensor(double fx, double fy, double fz)
    {
        FORCESENSOR_DATA &w = mcb.forceControl.forceOriginEnd;
        memset(&w, 0, sizeof w);
        w.fx = fx;
        w.fy = fy;
        w.fz = fz;
    }
    // The drive word of a torque (N*m) of joint j for the codes with k = 100.
    int16_t word(int j, double nm) { return (int16_t)(nm / (rated[j] * 100.0f) * 1000); }
    JNTS q;
    float rated[6];
};

TEST_F(DynamicsCycleTest, GuidingTorqueBoundedByTheDiagonalMassTimesTheAcceleration)
{
    mcb.robotType = 102;
    double jt[6], acc[6];
    // Supplies the model torque, the mass diagonal and the accelerations from which the expected
    // words are built, independently of the cycle call below.
    model(jt, acc);
    double bound[6];
    for (int j = 0; j < 6; ++j) bound[j] = MM[j][j] * acc[j];
    // The two force scales lie a factor of 100000 apart, to aim at both the unclamped and the
    // clamped branch.
    for (double scale : {0.01, 1000.0}) {
        sensor(3 * scale, -2 * scale, 5 * scale);
        double s[6];
        kxmcForceDataToTorque(q.v, s);
        gravityTorqueControl(&q);
        for (int j = 0; j < 6; ++j) {
            const double share = 0.5 * s[j];
            // The sensor share is subtracted, and when too large it is cut to the bound but keeps
            // its own sign. With a model torque of 20 and a bound of 6, a share of 4 gives 16 and
            // a share of -9 gives 26.
            const double want = fabs(share) <= fabs(bound[j]) ? jt[j] - share : jt[j] - copysign(bound[j], share);
            EXPECT_EQ(word(j, want), how.currentSet[j]) << "scale " << scale << " J" << j + 1;
        }
    }
    // Above 500 there is no bound: the sensor is ignored.
    for (int code : {701, 902, 1050}) {
        mcb.robotType = code;
        kxmcJointDefaultTorque(rated);
        model(jt);
        // A clearly non-zero force, so that a share wrongly let through would change the words.
        sensor(30, 20, 50);
        gravityTorqueControl(&q);
        for (int j = 0; j < 6; ++j) EXPECT_EQ(word(j, jt[j]), how.currentSet[j]) << code << " J" << j + 1;
    }
    // No model, no torque.
    mcb.robotType = 750;
    // The sensor still carries the force from the loop above, so zero words show that guiding adds
    // nothing by itself when the model gives no torque.
    gravityTorqueControl(&q);
    for (int j = 0; j < 6; ++j) EXPECT_EQ(0, how.currentSet[j]);
}

}  // namespace
