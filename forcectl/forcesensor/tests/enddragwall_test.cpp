// Wall damping around the interference cube in the three drag frames, and
// the singularity constraint force: its potential law, its limits and gain,
// a singular Jacobian, and the direction of its gradient.

#include <gtest/gtest.h>
#include <math.h>

#include <limits>
#include <string>

#include "enddrag_fixture.h"
#include "forcectl/forcesensor/kxmcadmittance.h"
#include "forcectl/forcesensor/kxmcmatrixkit.h"

namespace {

struct WallCase {
    const char *name;
    int mode;             // cube mode
    VECT tcp;             // TCP position (base, mm)
    VECT vel;             // predicted velocity (base axes, m/s)
    double trans, rot;    // expected damping; -1: left as passed
    int refCoord = 0, interfereDrag = 0;
    double narrowX = 0;   // a cube this wide along x (keep-in)
};

double Ramp(double base, double dist) { return base * ((100.001) / (dist + 0.001) - 1); }

class EndDragWallTest : public EndDragCycleTest {
protected:
    // Cube [0, 200]^3 (or [0, narrowX] along x) and a TCP at c.tcp with a
    // turned flange and tool; the velocity handed over in the axes of frame.
    void Run(const WallCase &c, int frame)
    {
        INTERFERE_CUBE &cube = mcb.interfereCube;
        cube.setFlag_cube = 1;
        cube.refCoord_cube = (uint8_t)c.refCoord;
        cube.mode_cube = (uint8_t)c.mode;
        cube.calibMethod_cube = c.narrowX > 0 ? 1 : 0;
        cube.min_cube = {0, 0, 0};
        cube.max_cube = {200, 200, 200};
        cube.center_cube = {c.narrowX / 2, 100, 100};
        cube.length_cube = {c.narrowX, 200, 200};
        mcb.interfereDrag = (uint8_t)c.interfereDrag;
        mcb.forceControl.forceSensorRcs = (uint8_t)frame;

        mpb.TOOL = kintest::poseTrsf(5, -10, 120, 40, -30, 15);
        TRSF t6 = kintest::poseTrsf(0, 0, 0, 170, 20, -60);
        VECT offset;
        const ROTRSF r6 = {t6.n, t6.o, t6.a};
        multRotrsfVect(&offset, &r6, &mpb.TOOL.p);
        subtractVect(&t6.p, &c.tcp, &offset);
        mpb.t6 = t6;

        ROTRSF r = r6;
        if (frame == 2) {
            const ROTRSF tool = {mpb.TOOL.n, mpb.TOOL.o, mpb.TOOL.a};
            multRotrsf(&r, &r6, &tool);
        }
        if (frame == 1) r = ROTRSF{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        ROTRSF rt;
        trsposeRotrsf(&rt, &r);
        VECT local;
        multRotrsfVect(&local, &rt, &c.vel);
        float v[6] = {(float)local.x, (float)local.y, (float)local.z, 0, 0, 0};
        float B[6] = {7, 7, 7, 7, 7, 7};
        ASSERT_EQ(kxmcForceSensorVirtualWall(v, B), 0);
        EXPECT_NEAR(v[0], c.vel.x, 1e-6) << c.name << " frame " << frame;
        for (int k = 0; k < 6; ++k) {
            const double want = k < 3 ? c.trans : c.rot;
            EXPECT_NEAR(B[k], want < 0 ? 7 : want, 0.05) << c.name << " frame " << frame << " axis " << k;
        }
    }
};

TEST_F(EndDragWallTest, CubeWallsInEveryFrame)
{
    const VECT towardX = {0.01, 0, 0}, awayX = {-0.01, 0, 0};
    const WallCase cases[] = {
        {"keep-out 50 mm, closing", 0, {-50, 100, 100}, towardX, Ramp(800, 50), Ramp(80, 50)},
        {"keep-out 0.05 mm, closing", 0, {-0.05, 100, 100}, towardX, 15000, 1000},
        {"keep-out 50 mm, leaving", 0, {-50, 100, 100}, awayX, 0, 0},
        {"keep-out 150 mm", 0, {-150, 100, 100}, towardX, 0, 0},
        {"keep-out corner beyond 100 mm", 0, {-80, -80, 100}, {0.01, 0.01, 0}, 0, 0},
        {"keep-out inside", 0, {100, 100, 100}, towardX, 15000, 1000},
        {"keep-in outside", 1, {-50, 100, 100}, awayX, 1500, 150},
        {"keep-in 50 mm from a wall, closing", 1, {50, 100, 100}, awayX, Ramp(800, 50), Ramp(80, 50)},
        {"keep-in 50 mm from a wall, leaving", 1, {50, 100, 100}, towardX, -1, -1},
        {"keep-in far from the walls", 1, {100, 100, 100}, towardX, 0, 0},
        {"keep-in narrow, 25 mm from a wall", 1, {25, 100, 100}, awayX, Ramp(800, 50), Ramp(80, 50), 0, 0, 150},
        {"work-piece frame zone", 0, {-50, 100, 100}, towardX, -1, -1, 1},
        {"joint strategy", 0, {-50, 100, 100}, towardX, -1, -1, 0, 1},
    };
    for (int frame : {0, 1, 2})
        for (const WallCase &c : cases) Run(c, frame);
}

// Pushed at a keep-out wall 30 mm ahead with the lightest virtual mass: the
// wall's damping grows far above 2 M / dt near the face, and the TCP still
// creeps to it, every cycle a little closer and never back.
TEST_F(EndDragWallTest, FiveKilogramsCreepToTheFaceWithoutSwinging)
{
    EndForceDrag &d = mcb.forceControl.endforcedrag;
    ASSERT_EQ(5, d.M[0]);
    d.interfere_drag_sign = 1;
    TRSF tcp;
    multTrsf(&tcp, &mpb.t6, &mpb.TOOL);
    const float face = (float)(tcp.p.x + 30);
    INTERFERE_CUBE &cube = mcb.interfereCube;
    cube.setFlag_cube = 1;
    cube.mode_cube = 0;  // keep out
    cube.min_cube = {face, (float)tcp.p.y - 200, (float)tcp.p.z - 200};
    cube.max_cube = {face + 400, (float)tcp.p.y + 200, (float)tcp.p.z + 200};

    const uint32_t noError = mcb.cmdPointError;
    Wrench(20, 0, 0);
    double distance = 30, step = 0;
    int n = 0;
    for (; n < 30000 && distance > 0.05; ++n) {
        Cycles(1);
        ASSERT_GE(cur_vel[0], 0) << "cycle " << n;
        // The arm follows its command.
        mpb.t6 = mpb.tC;
        for (int i = 0; i < 6; ++i) mpb.j6.v[i] = mpb.jC.v[i];
        multTrsf(&tcp, &mpb.t6, &mpb.TOOL);
        const double now = face - tcp.p.x;
        ASSERT_LE(now, distance + 1e-9) << "cycle " << n;
        step = distance - now;
        distance = now;
    }
    EXPECT_LT(distance, 0.05) << "after " << n << " cycles, last step " << step << " mm";
    EXPECT_GT(distance, -0.05);
    EXPECT_EQ(noError, mcb.cmdPointError);
}

TEST(EndDragConstraintLawTest, PotentialHasNoPoleAndReachesTheLimit)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double m, w0, w1, expect;
    } cases[] = {
        {0.03, 0.038, 0.15, -2 * 1500 * (1 / -0.008 - 1 / 0.112)},
        {0.1, 0.038, 0.15, 1500 * (1 / 0.062 - 1 / 0.112)},
        {0.2, 0.038, 0.15, 0},
        {0.15, 0.038, 0.15, 0},
        {nan, 0.038, 0.15, 0},
    };
    for (const Case &c : cases) EXPECT_NEAR(kxmcConstraintPotential(c.m, c.w0, c.w1, 1500), c.expect, 1e-6) << c.m;
    // A gradient of 5e-5 already gives the 100 N limit near w0.
    EXPECT_GE(5 * kxmcConstraintPotential(0.03, 0.038, 0.15, 1500) * 5e-5, 100);
    for (double m : {0.038, 0.1}) {
        const double f = kxmcConstraintPotential(m, m, 0.5, 1500);
        EXPECT_TRUE(isfinite(f) && f > 1e9) << m;
    }
    EXPECT_EQ(kxmcConstraintPotential(std::numeric_limits<double>::infinity(), 0.038, 0.15, 1500), 0);
}

class EndDragConstraintTest : public EndDragCycleTest {
protected:
    // The constraint force with the elbow (joint 3) at j3 and the flange
    // axes along the base, so the force is in base axes.
    int ForceAt(double j3, double *Fv, double j5 = kintest::kStart[4])
    {
        double j[6];
        memcpy(j, kintest::kStart, sizeof j);
        j[2] = j3;
        j[4] = j5;
        ArmAt(j);
        unitTrsf(&mpb.tC);
        for (int k = 0; k < 6; ++k) Fv[k] = 7;
        return kxmcConstraintsAdmittance(Fv, 0);
    }
};

TEST_F(EndDragConstraintTest, CappedNearTheElbowSingularity)
{
    double Fv[6];
    ASSERT_EQ(ForceAt(5, Fv), 0);
    EXPECT_DOUBLE_EQ(fabs(Fv[2]), 100);
    EXPECT_DOUBLE_EQ(fabs(Fv[3]), 6);
    for (int k = 0; k < 6; ++k) EXPECT_LE(fabs(Fv[k]), k < 3 ? 100 : 6);
}

TEST_F(EndDragConstraintTest, MediumArmGainDoublesWithTheElbowAtThirtyOrLess)
{
    double high[6], low[6];
    ASSERT_EQ(ForceAt(30, high), 0);
    ASSERT_EQ(ForceAt(30.01, low), 0);
    EXPECT_NEAR(high[2] / low[2], 2, 0.05);
    EXPECT_NEAR(high[0] / low[0], 2, 0.05);
    mcb.robotType = 201;  // other families keep 1500
    ASSERT_EQ(ForceAt(30, high), 0);
    ASSERT_EQ(ForceAt(30.01, low), 0);
    EXPECT_NEAR(high[2] / low[2], 1, 0.05);
}

TEST_F(EndDragConstraintTest, SingularJacobianGivesNoForceAndSevenLinesEachTime)
{
    double Fv[6];
    EXPECT_EQ(ForceAt(90, Fv, 0), -1);
    EXPECT_EQ(kxmcConstraintsAdmittance(Fv, 0), -1);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(Fv[k], 7);
    const std::string log = logText();
    EXPECT_EQ(Count(log, "detValue = "), 2u);
    for (const char *row : {"JJ1: = ", "JJ2: = ", "JJ3: = ", "JJ4: = ", "JJ5: = ", "JJ6: = "})
        EXPECT_EQ(Count(log, row), 2u) << row;
}

// Each component points the way the measure grows along its Cartesian
// direction, by a central difference taken here.
TEST_F(EndDragConstraintTest, ForcePointsUpTheDexterityGradient)
{
    double Fv[6];
    ASSERT_EQ(ForceAt(40, Fv), 0);
    const float geometry[6] = {152, -425, -395, 102, 102, 100};
    float q[6], J[36];
    for (int i = 0; i < 6; ++i) q[i] = (float)(mpb.jC.v[i] * M_PI / 180);
    velocityJacob(geometry, q, J);
    double JJ[6][6], inverse[6][6];
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c) JJ[r][c] = J[r + 6 * c];
    inverseJacobi(JJ, inverse);
    int checked = 0;
    for (int k = 0; k < 6; ++k) {
        float qp[6], qm[6], Jp[36], Jm[36];
        for (int i = 0; i < 6; ++i) {
            qp[i] = (float)(q[i] + inverse[i][k] * 0.02 * M_PI / 180);
            qm[i] = (float)(q[i] - inverse[i][k] * 0.02 * M_PI / 180);
        }
        velocityJacob(geometry, qp, Jp);
        velocityJacob(geometry, qm, Jm);
        const double diff = k < 3 ? testOutTrans(Jp) - testOutTrans(Jm) : testOutRot(Jp) - testOutRot(Jm);
        if (fabs(Fv[k]) < 1e-3) continue;
        EXPECT_GT(diff * Fv[k], 0) << k << ": " << diff << " " << Fv[k];
        ++checked;
    }
    EXPECT_GE(checked, 4);
}

}  // namespace
