// Tool teaching and static gravity loads.
#include "jubomath.h"

#include <gtest/gtest.h>
#include <math.h>

namespace {

TRSF pose(double rz, double ry, double rx, VECT p)
{
    TRSF t;
    rpyToTrsf(&t, rz, ry, rx);
    t.p = p;
    return t;
}

// A flange pose that puts the tool centre tcp (flange frame) at point.
TRSF touching(double rz, double ry, double rx, const VECT &tcp, const VECT &point)
{
    TRSF t = pose(rz, ry, rx, VECT{0, 0, 0});
    VECT moved;
    const ROTRSF r{t.n, t.o, t.a};
    multRotrsfVect(&moved, &r, &tcp);
    t.p = VECT{point.x - moved.x, point.y - moved.y, point.z - moved.z};
    return t;
}

TEST(ToolTeaching, SixPosesGiveTheToolFrame)
{
    const VECT tcp{12, -30, 150};
    const TRSF tool = pose(20, -35, 10, tcp);
    const VECT point{400, -100, 250};
    TRSF flanges[6];
    flanges[0] = touching(0, 180, 0, tcp, point);
    flanges[1] = touching(30, 160, 10, tcp, point);
    flanges[2] = touching(-40, 150, -20, tcp, point);
    flanges[3] = touching(10, 170, 30, tcp, point);
    // Tool axes in the base at pose 3: flange rotation times tool rotation.
    TRSF toolInBase;
    multTrsf(&toolInBase, &flanges[3], &tool);
    flanges[4] = flanges[3];
    flanges[5] = flanges[3];
    for (int k = 0; k < 3; ++k) {
        (&flanges[4].p.x)[k] += 60 * (&toolInBase.n.x)[k] + 5 * (&toolInBase.a.x)[k];
        (&flanges[5].p.x)[k] += 45 * (&toolInBase.a.x)[k];
    }
    TRSF solved;
    ASSERT_EQ(solveTcfZX(&solved, flanges), 0);
    const double *got = &solved.n.x;
    const double *want = &tool.n.x;
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(got[i], want[i], 1e-9) << i;
    }
    EXPECT_NEAR(solved.p.x, tcp.x, 1e-7);
    EXPECT_NEAR(solved.p.y, tcp.y, 1e-7);
    EXPECT_NEAR(solved.p.z, tcp.z, 1e-7);
}

TEST(ToolTeaching, PosesThatFixNothingFail)
{
    TRSF same = pose(0, 180, 0, VECT{100, 0, 300});
    TRSF flanges[6] = {same, same, same, same, same, same};
    TRSF solved;
    EXPECT_EQ(solveTcfZX(&solved, flanges), -1);
    EXPECT_TRUE(isnan(solved.p.x));
}

// Holding torque of a point payload: the derivative of its potential energy
// m * (-g) . p over each joint, from the forward kinematics of the same arm.
void expectPayloadTorque(int (*model)(const JNTS *, const EX_LOAD *, JNTS *, int), VECT g)
{
    const double q0[6] = {20, -70, 60, -40, 50, 10};
    JNTS q{};
    for (int i = 0; i < 6; ++i) {
        q.v[i] = q0[i];
    }
    EX_LOAD none{{0, 0, 0}, 0.0}, load{{0, 0, 0}, 3.0};
    JNTS bare, loaded;
    ASSERT_EQ(model(&q, &none, &bare, 1), 0);
    ASSERT_EQ(model(&q, &load, &loaded, 1), 0);
    const double h = 1e-6;
    for (int j = 0; j < 6; ++j) {
        double plus[6], minus[6];
        for (int i = 0; i < 6; ++i) {
            plus[i] = minus[i] = q0[i];
        }
        plus[j] += h;
        minus[j] -= h;
        TRSF tp, tm;
        unsigned long c;
        jmcFwdKinematics(&tp, &c, plus, 1, nullptr);
        jmcFwdKinematics(&tm, &c, minus, 1, nullptr);
        auto energy = [&](const TRSF &t) {
            return -3.0 * (g.x * t.p.x + g.y * t.p.y + g.z * t.p.z) * 1e-3;
        };
        double want = (energy(tp) - energy(tm)) / (2 * h * M_PI / 180);
        EXPECT_NEAR(loaded.v[j] - bare.v[j], want, 1e-5) << "joint " << j + 1;
    }
}

TEST(GravityLoad, PayloadTorqueIsTheSlopeOfItsPotential)
{
    expectPayloadTorque(jmcDynComGravityExload, VECT{0, 0, -9.8});
    expectPayloadTorque(jmcDynComGravityExloadWall, VECT{9.8, 0, 0});
    expectPayloadTorque(jmcDynComGravityExloadCeiling, VECT{0, 0, 9.8});
}

TEST(GravityLoad, MountingAndVariants)
{
    JNTS q{};
    q.v[1] = -90;
    q.v[3] = -90;
    EX_LOAD load{{0, 0, 50}, 2.0};
    JNTS floor, wall, ceiling;
    jmcDynComGravityExload(&q, &load, &floor, 201);
    jmcDynComGravityExloadWall(&q, &load, &wall, 201);
    jmcDynComGravityExloadCeiling(&q, &load, &ceiling, 201);
    // Joint 1 turns about the vertical on the floor: gravity gives it nothing.
    EXPECT_NEAR(floor.v[0], 0.0, 1e-9);
    EXPECT_GT(fabs(wall.v[0]), 1e-3);
    // Upside down every holding torque changes sign.
    for (int j = 0; j < 6; ++j) {
        EXPECT_NEAR(ceiling.v[j], -floor.v[j], 1e-9);
    }
    // Variants that share a link set agree; others differ.
    JNTS a, b;
    jmcDynComGravityExload(&q, &load, &a, 101);
    jmcDynComGravityExload(&q, &load, &b, 102);
    EXPECT_EQ(a.v[1], b.v[1]);
    jmcDynComGravityExload(&q, &load, &b, 202);
    EXPECT_NE(floor.v[1], b.v[1]);
    // An unknown variant holds nothing.
    JNTS unknown;
    unknown.v[1] = 5;
    EXPECT_EQ(jmcDynComGravityExload(&q, &load, &unknown, 999), -1);
    EXPECT_EQ(unknown.v[1], 0.0);
}

}  // namespace
