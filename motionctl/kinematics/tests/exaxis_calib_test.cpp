// Four-point calibration of an external axis's base frame and the kinematic
// settings of the axes.

#include "exaxis_fixture.h"

namespace kintest {
namespace {

// The tests build their touch points from a known frame, so the calibration has a known answer to
// recover.
class ExAxisCalibTest : public ExAxisTest {
protected:
    // Points touched on the axis (its own frame) and the same points in the
    // base seen through the axis frame `frame`.
    EXAXIS_FOURPOINT pointsOf(const TRSF &frame, const VECT *e) {
        // e must hold four points. Each is carried through the frame in double and then rounded to
        // float, which limits how closely a calibration can recover the frame.
        CARTPOS b[4], ex[4];
        for (int k = 0; k < 4; k++) {
            VECT inBase;
            multTrsfVect(&inBase, &frame, &e[k]);
            b[k] = CARTPOS{(float)inBase.x, (float)inBase.y, (float)inBase.z, 0, 0, 0, 0, 0, 0, 0};
            ex[k] = CARTPOS{(float)e[k].x, (float)e[k].y, (float)e[k].z, 0, 0, 0, 0, 0, 0, 0};
        }
        // The record alternates base point and axis point for each touch; grouping the four base
        // points first would pair the wrong readings.
        return EXAXIS_FOURPOINT{b[0], ex[0], b[1], ex[1], b[2], ex[2], b[3], ex[3]};
    }

    // The columns n, o and a must have unit length and be at right angles: a dot product of 1 for
    // a column with itself and 0 for two different ones.
    static void expectOrthonormal(const TRSF &t) {
        const VECT c[3] = {t.n, t.o, t.a};
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++) {
                const double d = c[i].x * c[j].x + c[i].y * c[j].y + c[i].z * c[j].z;
                EXPECT_NEAR(i == j ? 1.0 : 0.0, d, 1e-12) << i << j;
            }
        // Dot products cannot tell a rotation from a mirror image. The cross product of n and o
        // must point along a, which a reflection would reverse.
        const VECT x = {t.n.y * t.o.z - t.n.z * t.o.y, t.n.z * t.o.x - t.n.x * t.o.z, t.n.x * t.o.y - t.n.y * t.o.x};
        EXPECT_GT(x.x * t.a.x + x.y * t.a.y + x.z * t.a.z, 0) << "a proper rotation";
    }

    const TRSF frame = poseTrsf(400, -200, 300, 50, -20, 30);
};

// Coordinates are kept to values a float holds exactly in both frames' use.
TEST_F(ExAxisCalibTest, FourPointsGiveTheGeneratingFrameAlsoWhenCoplanar) {
    const VECT spread[4] = {{100, 0, 50}, {0, 120, 60}, {-80, -40, 20}, {10, 20, 150}};
    // All four points share z = 50, so the fourth adds no depth, and the orientation has to follow
    // from points within one plane.
    const VECT coplanar[4] = {{100, 0, 50}, {0, 120, 50}, {-80, -40, 50}, {30, -90, 50}};
    for (const VECT *e : {spread, coplanar}) {
        EXAXIS_FOURPOINT fp = pointsOf(frame, e);
        TRSF t;
        ASSERT_EQ(0, exAxisCalibration_FourPoint_Seperate_Config1(&t, fp));
        expectOrthonormal(t);
        // The base points are floats: the rotation follows them within their rounding.
        TRSF rotOnly = t, want = frame;
        // Zeroing both positions leaves the rotation alone in the comparison; the position is
        // checked through point 1 below.
        rotOnly.p = want.p = VECT{0, 0, 0};
        EXPECT_TRUE(sameTrsf(want, rotOnly, 1e-6));
        VECT e1 = {fp.point1PointInExAxis.x, fp.point1PointInExAxis.y, fp.point1PointInExAxis.z}, b1;
        multTrsfVect(&b1, &t, &e1);
        // The 1e-9 bound is far tighter than float rounding at these sizes. The frame must
        // therefore carry point 1 onto its stored base reading itself, leaving the rounding
        // differences to the other points.
        EXPECT_NEAR(fp.point1ToolInBase.x, b1.x, 1e-9);
        EXPECT_NEAR(fp.point1ToolInBase.y, b1.y, 1e-9);
        EXPECT_NEAR(fp.point1ToolInBase.z, b1.z, 1e-9);
    }
}

TEST_F(ExAxisCalibTest, ExactPointsGiveTheRotationWithinRounding) {
    // A rotation of quarter turns keeps every coordinate exact in float.
    const TRSF quarter = poseTrsf(400, -200, 300, 90, 0, 90);
    const VECT e[4] = {{100, 0, 50}, {0, 120, 60}, {-80, -40, 20}, {10, 20, 150}};
    TRSF t;
    ASSERT_EQ(0, exAxisCalibration_FourPoint_Seperate_Config1(&t, pointsOf(quarter, e)));
    // Quarter turns merely permute coordinates and change signs, so whole numbers stay whole and
    // the bound can be 1e-9 instead of the 1e-6 used for the general frame.
    EXPECT_TRUE(sameTrsf(quarter, t, 1e-9));
}

TEST_F(ExAxisCalibTest, DegeneratePointSetsAreRefusedWithTheirMessage) {
    // The points are 0, 1, 2 and -1 times (10, 20, 30), so they lie on one line and leave the turn
    // about it undetermined.
    const VECT collinear[4] = {{0, 0, 0}, {10, 20, 30}, {20, 40, 60}, {-10, -20, -30}};
    EXAXIS_FOURPOINT same13 = pointsOf(frame, collinear);
    // Just the axis-side reading is duplicated; the base-side points stay distinct.
    same13.point3PointInExAxis = same13.point1PointInExAxis;
    EXAXIS_FOURPOINT same12and13 = same13;
    same12and13.point2PointInExAxis = same13.point1PointInExAxis;
    // Point 1 has x = 0 here, so a float can hold the added 5e-7. At x = 100 the step would vanish
    // in rounding.
    same12and13.point2PointInExAxis.x += 5e-7f;  // within 1e-6 counts as the same
    const struct {
        EXAXIS_FOURPOINT points;
        const char *why;
    } cases[] = {{same13, "points 1 and 3"}, {same12and13, "points 1 and 2 first"},
                 {pointsOf(frame, collinear), "collinear"}};
    for (const auto &c : cases) {
        TRSF t = frame;
        TOOL out{};
        // A recognisable frame is stored before each call, so an overwrite by a refused
        // calibration would show in p.x.
        mpb.externalAxisInBase_Origin = kintest::poseTrsf(1, 2, 3, 0, 0, 0);
        EXPECT_EQ(-1, exAxisCalibration_FourPoint_Seperate_Config1(&t, c.points)) << c.why;
        EXPECT_EQ(-1, jmcExAxisCalibration_FourPoint_Seperate_Config1(&out, c.points)) << c.why;
        EXPECT_EQ(1, mpb.externalAxisInBase_Origin.p.x) << "nothing stored: " << c.why;
    }
}

TEST_F(ExAxisCalibTest, CalibrationStoresAndPersistsTheFrame) {
    const VECT e[4] = {{100, 0, 50}, {0, 120, 60}, {-80, -40, 20}, {10, 20, 150}};
    TOOL out{};
    ASSERT_EQ(0, jmcExAxisCalibration_FourPoint_Seperate_Config1(&out, pointsOf(frame, e)));
    EXPECT_NEAR(400, out.x, 1e-3);
    EXPECT_NEAR(50, out.a, 1e-3);
    EXPECT_NEAR(-20, out.b, 1e-3);
    EXPECT_NEAR(30, out.c, 1e-3);
    // The result has to arrive in three places: the returned TOOL, the live frame in mpb and the
    // settings file, whose keys are read back below.
    EXPECT_TRUE(sameTrsf(frame, mpb.externalAxisInBase_Origin, 1e-3));
    const char *keys[6] = {"EXTERNALAXIS_X", "EXTERNALAXIS_Y", "EXTERNALAXIS_Z",
                           "EXTERNALAXIS_A", "EXTERNALAXIS_B", "EXTERNALAXIS_C"};
    const double want[6] = {400, -200, 300, 50, -20, 30};
    for (int k = 0; k < 6; k++) EXPECT_NEAR(want[k], key(kUser, keys[k]), 1e-3) << keys[k];
}

TEST_F(ExAxisCalibTest, SettersStoreAndPersist) {
    EXTERNALAXIS_DH dh{4, 120, 30, 0, 0, 1.5f, 0, 0, 0};
    EXPECT_EQ(0, jmcSetExAxisDHPara(dh));
    EXPECT_EQ(4, mcb.exAxisDHPara.exAxisConfigure);
    EXPECT_EQ(4, key(kExaxis, "EXTERNALAXIS_CONFIGURE"));
    EXPECT_EQ(120, key(kExaxis, "EXTERNALAXIS_DH_D1"));
    // 1.5 is exact in binary, so the value read back can be compared without a tolerance.
    EXPECT_EQ(1.5, key(kExaxis, "EXTERNALAXIS_DH_A1"));

    // Install value 2 is refused and the stored 0 stays; 1 is then accepted.
    EXPECT_EQ(-1, jmcSetExAxisInstall(2));
    EXPECT_EQ(0, mcb.exAxisInstall);
    EXPECT_EQ(0, jmcSetExAxisInstall(1));
    EXPECT_EQ(1, mcb.exAxisInstall);

    // Reference point on a turntable at 90 degrees.
    EXPECT_EQ(0, jmcSetRefPointInExAxisEnd(TOOL{100, 0, 10, 0, 0, 0}));
    EXPECT_EQ(100, key(kExaxis, "EXTERNALAXIS_REFPOINT_X"));
    const double at90[4] = {90, 0, 0, 0};
    // The getter takes no axis angles, so the axis transform in mpb must be brought to 90 degrees
    // before it is called.
    exAxisFwdKinematics(&mpb.exAxisT6, at90, mcb.exAxisDHPara);
    CARTPOS p{};
    // aux1 is preset to 7 to show that the getter fills in the position and leaves this field
    // alone.
    p.aux1 = 7;
    EXPECT_EQ(0, jmcGetRefPointInExAxisBase(&p));
    // At 90 degrees the point's x of 100 comes out along base y and its z of 10 along base x,
    // while the height of 120 equals the D1 set above.
    EXPECT_NEAR(10, p.x, 1e-4);
    EXPECT_NEAR(100, p.y, 1e-4);
    EXPECT_NEAR(120, p.z, 1e-4);
    EXPECT_EQ(7, p.aux1);
}

}  // namespace
}  // namespace kintest
