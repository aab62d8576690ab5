// The float model on the stepped simulated arm: at rest its torques are the
// holding torques of the arm's static gravity load.

#include <math.h>

#include "ecathal/tests/bus_fixture.h"
#include "forcectl/dynamics/jmckxdynamicblock.h"
#include "jubomath.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

class HoldingTorqueTest : public BusTest {};

TEST_F(HoldingTorqueTest, FloatModelAtRestGivesTheStaticGravityLoadOfTheDefaultArm)
{
    InstallDefaultArm();
    BringUpOperational();
    jmcInitMotionStruct();
    Step();
    jmctimeout();
    ASSERT_EQ(mcb.robotType, 102);
    JNTS q = {};
    jmcGetActualJointPos_degree(q.v, 0);
    double spread = 0;
    for (double v : q.v) spread = fmax(spread, fabs(v));
    ASSERT_GT(spread, 1.0);  // a pose that loads the joints

    // The default arm's link set: lengths, masses and centres. At rest the
    // inertias and drive inertias play no part.
    const float sdh[6] = {152, -425, -395, 102, 102, 100};
    const float m[6] = {4.64f, 10.08f, 2.71f, 1.56f, 1.56f, 0.36f};
    const float c[18] = {-0.19f, -18.28f, 2.26f, 212.47f, 0, 121.2f,  122.62f, 0.17f, 12.59f,
                         0.05f,  -2.33f,  14.68f, -0.05f, 2.33f, 14.68f, 0.93f, 0.81f, -20.05f};
    float I[36] = {9383.91f, -58.83f, -33.05f, 7742.2f, 222.87f, 9324.49f};
    const float Ij[6] = {1615598, 1615598, 1615598, 425520, 425520, 425520};
    const float g[3] = {0, 0, -9.8f}, zero[6] = {};
    float joints[6];
    for (int i = 0; i < 6; ++i) joints[i] = (float)q.v[i];

    for (const EX_LOAD &load : {EX_LOAD{{0, 0, 0}, 0.0}, EX_LOAD{{10, -20, 60}, 3.0}}) {
        const float extload[10] = {(float)load.mass, (float)load.cmc.x, (float)load.cmc.y, (float)load.cmc.z};
        float tau[6], G[6], M[36], C[36];
        jmckxdynamicblock(sdh, joints, zero, zero, extload, m, c, I, Ij, g, tau, G, M, C);
        JNTS want;
        ASSERT_EQ(jmcDynComGravityExload(&q, &load, &want, 102), 0);
        double scale = 0;
        for (double v : want.v) scale = fmax(scale, fabs(v));
        for (int i = 0; i < 6; ++i) {
            EXPECT_NEAR(tau[i], want.v[i], 1e-5 * scale) << "payload " << load.mass << " joint " << i + 1;
            EXPECT_EQ(tau[i], G[i]);
        }
    }
}

}  // namespace
