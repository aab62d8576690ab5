// The fitted parameter tables of the teach models against the Newton-Euler
// torques of the link data they were fitted to: on the arm at rest through
// the teach functions with kp = 1, and in motion through the regressors,
// each within the fit's largest error.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include "forcectl/dynamics/kxmcidentifydynamicblock.h"
#include "forcectl/torque/kxmcdynfilter.h"
#include "forcectl/torque/kxmcgravityteach.h"
#include "forcectl/torque/kxmctorqueservices.h"
#include "gravityteach_reference.h"
#include "motionctl/motiondata/tests/default_config_root.h"
#include "fresh_torque_records.h"

namespace {

// Compares the teach models with reference torques for four robot types, each model paired by
// index with a family of reference states. Resting states go through the teach function, which
// takes degrees; then all states go through the regressor, which takes the reference values
// unchanged. The regressor depends on a table that the teach function loads, so a teach call must
// come first. The filter is reset before teach calls so that earlier angles do not leak in.
typedef int (*Teach)(double, double, Gain, TRSF, double *, double *, int);
typedef int (*Regressor)(double *, double *, double *, dmat);

// The order must match teachref::kFamilies, as the tests use one index for both.
const struct {
    int robotType;
    Teach teach;
    Regressor regressor;
    // Brings the regressor's rows to the unit of the reference torques; for 102 they are in it
    // already.
    double scale;
} kModels[] = {{1, kxmcteachcontrol3_gravitytest, computeKx3_selftautest, 100},
               {102, kxmcteachcontrol5_gravitytest, computeKx5_selftautest, 1},
               {201, kxmcteachcontrol10_gravitytest, computeKx10_selftautest, 100},
               {301, kxmcteachcontrol16_gravitytest, computeKx16_selftautest, 100}};

const double kDeg = 180 / M_PI;

// Looks at velocities only, and exactly: the slightest motion rules a state out.
bool AtRest(const teachref::State &s)
{
    for (double v : s.dq)
        if (v != 0) return false;
    return true;
}

class TeachParamsTest : public configtest::DefaultConfigTest {
protected:
    void SetUp() override
    {
        DefaultConfigTest::SetUp();
        FreshTorqueRecords();
        // With no payload weight, the torques are those of the arm alone, like the reference.
        mpb.loadWeight = 0;
        for (int j = 0; j < 6; ++j) {
            gain.kp[j] = 1;
            gain.kf[j] = 0;
        }
        memset(&pose, 0, sizeof pose);
    }
    Gain gain;
    TRSF pose;
};

TEST_F(TeachParamsTest, RestingArmGetsTheNewtonEulerTorquesWithKpOne)
{
    for (int f = 0; f < 4; ++f) {
        const teachref::Family &fam = teachref::kFamilies[f];
        const auto &m = kModels[f];
        ASSERT_EQ(m.robotType, fam.robotType);
        int checked = 0;
        for (const teachref::State &s : fam.states) {
            if (!AtRest(s)) continue;
            // The first call after a reset sees exactly the angles handed in.
            kxmcdynfiltresert();
            double joints[6], tau[6];
            // The state vectors have nine slots, with the joints from index 3 on; slots 1 and 2
            // are the two angles passed first to the teach function. The reference is in radians:
            // 0.5 becomes about 28.65 degrees.
            for (int j = 0; j < 6; ++j) joints[j] = s.q[j + 3] * kDeg;
            m.teach(s.q[1] * kDeg, s.q[2] * kDeg, gain, pose, joints, tau, m.robotType);
            // The small extra term absorbs rounding and grows with the torque: at 50 it adds
            // 5.1e-5 to the fit's own error.
            for (int j = 0; j < 6; ++j)
                EXPECT_NEAR(s.tau[j], tau[j], fam.residualAtRest[j] + 1e-6 * (1 + fabs(s.tau[j])))
                    << m.robotType << " J" << j + 1;
            ++checked;
        }
        // Without this, a family with no resting state would pass with nothing compared.
        EXPECT_GT(checked, 0) << m.robotType;
    }
}

TEST_F(TeachParamsTest, RegressorTimesTablesFollowsTheNewtonEulerTorquesInMotion)
{
    for (int f = 0; f < 4; ++f) {
        const teachref::Family &fam = teachref::kFamilies[f];
        const auto &m = kModels[f];
        kxmcdynfiltresert();
        double joints[6] = {0}, tau[6];
        m.teach(0, 0, gain, pose, joints, tau, m.robotType);  // loads the table
        for (const teachref::State &s : fam.states) {
            double q[9], dq[9], ddq[9], rows[6], *el[6];
            // The regressor takes non-const pointers, so it gets copies and the reference states
            // stay constant.
            memcpy(q, s.q, sizeof q);
            memcpy(dq, s.dq, sizeof dq);
            memcpy(ddq, s.ddq, sizeof ddq);
            // The matrix is six rows by one column. Each row pointer leads to one element of rows,
            // so the result for joint j + 1 lands in rows[j].
            for (int i = 0; i < 6; ++i) el[i] = &rows[i];
            m.regressor(q, dq, ddq, dmat{0, 5, 0, 0, nullptr, el});
            for (int j = 0; j < 6; ++j)
                EXPECT_NEAR(s.tau[j], rows[j] * m.scale, fam.residual[j] + 1e-9 * (1 + fabs(s.tau[j])))
                    << m.robotType << " J" << j + 1;
        }
    }
}

}  // namespace
