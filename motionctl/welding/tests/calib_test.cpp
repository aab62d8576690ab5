// Seam-sensor and external-axis calibrations on synthetic taught points: a
// known sensor frame, readings generated from it.

#include <math.h>
#include <string.h>

#include <string>

#include "basetools/tools_config.h"
#include "forcectl/forcesensor/tests/logged_root.h"
#include "motionctl/controller/tests/motioncycle_fixture.h"
#include "motionctl/welding/jmcweldcalib.h"
#include "motionctl/welding/jmcweldexaxiscalib.h"

namespace {

// Checks the calibrations by working backwards from a known answer. A sensor frame is fixed in
// kSensor, flange poses are computed from which that sensor would read chosen values for known
// base points, and the calibration is expected to return the frame it was never given. The refusal
// tests start from the same good data, spoil one condition at a time, and look at the return code,
// the log text and the output left behind. Tool number, axis count and sensor mounting are passed
// through the global mpb and mcb, so a test that changes them has to restore them before its next
// call. The external-axis tests also follow the result into user.config.
constexpr const char *kUser = "/usr/local/etc/controller/user.config";

TRSF frameOf(double x, double y, double z, double a, double b, double c)
{
    TRSF t;
    unitTrsf(&t);
    // The angles are in degrees, a about x, b about y and c about z, and rpyToTrsf takes them in
    // the reverse order, c first.
    rpyToTrsf(&t, c, b, a);
    t.p = VECT{x, y, z};
    return t;
}

VECT transform(const TRSF &t, const VECT &v)
{
    VECT out;
    multTrsfVect(&out, &t, &v);
    return out;
}

// The true sensor frame in the flange.
const double kTruth[6] = {12.5, -40.0, 85.0, 10.0, -20.0, 30.0};
// The expected values and the generated readings both come from kTruth, so changing it moves the
// two together.
const TRSF kSensor = frameOf(kTruth[0], kTruth[1], kTruth[2], kTruth[3], kTruth[4], kTruth[5]);

// Flange pose of orientation (a, b, c) from which the sensor reads s for the
// base point q.
CARTPOS flangeSeeing(double a, double b, double c, const VECT &s, const VECT &q)
{
    // The flange is first placed at the origin with its orientation only, so rel below is the
    // vector from flange to seen point in base axes. Setting the position to q - rel then makes
    // flange * kSensor * s equal q.
    TRSF f = frameOf(0, 0, 0, a, b, c);
    TRSF fx;
    multTrsf(&fx, &f, &kSensor);
    const VECT rel = transform(fx, s);
    CARTPOS p{};
    // The pose is stored in float, so the generated data is rounded here. The 2e-3 tolerance on
    // recovered frames has to leave room for that.
    p.x = (float)(q.x - rel.x);
    p.y = (float)(q.y - rel.y);
    p.z = (float)(q.z - rel.z);
    p.a = (float)a;
    p.b = (float)b;
    p.c = (float)c;
    return p;
}

WELD_POS reading(double x, double y, double z)
{
    WELD_POS w{};
    // Set even for an all-zero reading, so a refusal of reading(0, 0, 0) comes from its
    // coordinates and not from this field.
    w.idenify = 1;
    w.x = (float)x;
    w.y = (float)y;
    w.z = (float)z;
    return w;
}

VECT readingOfTest(const WELD_POS &w) { return VECT{w.x, w.y, w.z}; }

// Copies the orientation and leaves the position alone. Tests use it to take away the change of
// orientation that the translation is solved from.
void turnLike(CARTPOS *p, const CARTPOS &like)
{
    p->a = like.a;
    p->b = like.b;
    p->c = like.c;
}

void expectPose(const TOOL &got, const double *want, double tol)
{
    // Position and angles share one tolerance, and angles are compared without wrapping: 180 and
    // -180 would count as 360 apart, so expected angles should stay clear of that limit.
    const double g[6] = {got.x, got.y, got.z, got.a, got.b, got.c};
    for (int k = 0; k < 6; k++) EXPECT_NEAR(want[k], g[k], tol) << "component " << k;
}

class CalibrationTest : public LoggedRootTest {
protected:
    void SetUp() override
    {
        LoggedRootTest::SetUp();
        ResetMotionBlocks();
    }

    // Searches the whole log text, so a match does not tell which call wrote it. Use a different
    // text for each refusal checked within a test.
    bool logged(const char *text) { return logText().find(text) != std::string::npos; }
};

const VECT kQ{600, 100, 300};
// Orientation offsets in degrees, added to a flange turned 180 about x. The four must differ: for
// two poses seeing one point, the sensor's translation enters only through the difference of their
// rotations.
const double kGroup2[4][3] = {{0, 0, 0}, {25, 0, 10}, {0, 30, -15}, {-20, 15, 35}};

WELDTRACK_EIGHTPOINT eightPointData()
{
    // The first four poses share one orientation, so the sensor's translation cancels between them
    // and the flange moves depend on its rotation alone. The second four turn by kGroup2 and bring
    // the translation in. The fourth reading of s1 has x = 3 while the others have 0, which keeps
    // the reading differences out of a single plane.
    WELDTRACK_EIGHTPOINT e{};
    const double s1[4][3] = {{0, 5, 150}, {0, -15, 160}, {0, 10, 140}, {3, 4, 175}};
    CARTPOS *ends[8] = {&e.refPair1Point1EndInBase, &e.refPair1Point2EndInBase, &e.refPair1Point3EndInBase,
                        &e.refPair1Point4EndInBase, &e.refPair2Point1EndInBase, &e.refPair2Point2EndInBase,
                        &e.refPair2Point3EndInBase, &e.refPair2Point4EndInBase};
    WELD_POS *seen[8] = {&e.refPair1Point1PointInSensor, &e.refPair1Point2PointInSensor,
                         &e.refPair1Point3PointInSensor, &e.refPair1Point4PointInSensor,
                         &e.refPair2Point1PointInSensor, &e.refPair2Point2PointInSensor,
                         &e.refPair2Point3PointInSensor, &e.refPair2Point4PointInSensor};
    for (int k = 0; k < 4; k++) {
        *seen[k] = reading(s1[k][0], s1[k][1], s1[k][2]);
        *ends[k] = flangeSeeing(180, 0, 0, readingOfTest(*seen[k]), kQ);
        *seen[k + 4] = reading(2 * k, 4 - k, 150 + 5 * k);
        *ends[k + 4] = flangeSeeing(180 + kGroup2[k][0], kGroup2[k][1], kGroup2[k][2],
                                    readingOfTest(*seen[k + 4]), kQ);
    }
    return e;
}

TEST_F(CalibrationTest, RotationChangeTolerance)
{
    ROTRSF a{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    ROTRSF b = a;
    // Only one element differs, by exactly the amount tested: 0.1 is still accepted in both
    // directions and 0.1001 is not.
    b.o.z = 0.1;
    EXPECT_EQ(0, tenPointCalibrationRotChange(a, b));
    b.o.z = -0.1;
    EXPECT_EQ(0, tenPointCalibrationRotChange(a, b));
    b.o.z = 0.1001;
    EXPECT_EQ(-1, tenPointCalibrationRotChange(a, b));
}

TEST_F(CalibrationTest, EightPointRefusals)
{
    const TOOL untouched{1, 2, 3, 4, 5, 6};
    TOOL out = untouched;
    mpb.toolNum = 1;
    // The data is all zero here and the answer is still -3, not the -2 of a zero reading, so the
    // tool number is judged before the points.
    EXPECT_EQ(-3, jmcEyeInHandCalibration_EightPoint(&out, WELDTRACK_EIGHTPOINT{}));
    mpb.toolNum = 0;
    mcb.exAxisControl.exAxisNum = 1;
    EXPECT_EQ(-3, jmcEyeInHandCalibration_EightPoint(&out, eightPointData()));
    mcb.exAxisControl.exAxisNum = 0;

    WELDTRACK_EIGHTPOINT e = eightPointData();
    // Six degrees about y changes a matrix element by sin 6 = 0.105, more than the 0.1
    // tenPointCalibrationRotChange accepts.
    e.refPair1Point3EndInBase.b += 6;
    EXPECT_EQ(-1, jmcEyeInHandCalibration_EightPoint(&out, e));
    EXPECT_TRUE(logged("eightPointCalibration: point1/3 rot change"));

    e = eightPointData();
    e.refPair2Point3PointInSensor = reading(0, 0, 0);
    EXPECT_EQ(-2, jmcEyeInHandCalibration_EightPoint(&out, e));
    EXPECT_TRUE(logged("eightPointCalibration: sensorPos7 zero"));

    e = eightPointData();
    // Two equal readings have a zero difference, which gives no direction. Both vectors built on
    // it are expected in the log.
    e.refPair1Point2PointInSensor = e.refPair1Point1PointInSensor;
    EXPECT_EQ(-2, jmcEyeInHandCalibration_EightPoint(&out, e));
    EXPECT_TRUE(logged("eightPointCalibration: u0 "));
    EXPECT_TRUE(logged("eightPointCalibration: u2 "));

    e = eightPointData();
    CARTPOS *g2[3] = {&e.refPair2Point2EndInBase, &e.refPair2Point3EndInBase, &e.refPair2Point4EndInBase};
    // With one orientation in the second group the rotation differences are all zero, so the
    // equations for the translation have a zero determinant.
    for (CARTPOS *p : g2) turnLike(p, e.refPair2Point1EndInBase);
    EXPECT_EQ(-2, jmcEyeInHandCalibration_EightPoint(&out, e));
    EXPECT_TRUE(logged("eightPointCalibration: data error detValue = "));
    // Checked once at the end, this covers all the refusals above: none may write to the output.
    EXPECT_EQ(0, memcmp(&untouched, &out, sizeof out));
}

const VECT kT1{600, 100, 300}, kT2{640, 130, 290};

WELDTRACK_TENPOINT tenPointData()
{
    WELDTRACK_TENPOINT t{};
    t.refPoint1ToolInBase.x = (float)kT1.x;
    t.refPoint1ToolInBase.y = (float)kT1.y;
    t.refPoint1ToolInBase.z = (float)kT1.z;
    t.refPoint2ToolInBase.x = (float)kT2.x;
    t.refPoint2ToolInBase.y = (float)kT2.y;
    t.refPoint2ToolInBase.z = (float)kT2.z;
    CARTPOS *ends[8] = {&t.refPair1Point1EndInBase, &t.refPair1Point2EndInBase, &t.refPair2Point1EndInBase,
                        &t.refPair2Point2EndInBase, &t.refPair3Point1EndInBase, &t.refPair3Point2EndInBase,
                        &t.refPair4Point1EndInBase, &t.refPair4Point2EndInBase};
    WELD_POS *seen[8] = {&t.refPair1Point1PointInSensor, &t.refPair1Point2PointInSensor,
                         &t.refPair2Point1PointInSensor, &t.refPair2Point2PointInSensor,
                         &t.refPair3Point1PointInSensor, &t.refPair3Point2PointInSensor,
                         &t.refPair4Point1PointInSensor, &t.refPair4Point2PointInSensor};
    const double s[8][3] = {{0, 5, 150},  {0, -20, 160}, {1, 8, 145},  {2, 12, 170},
                            {0, -6, 155}, {-3, 15, 150}, {4, 0, 165}, {0, -10, 140}};
    for (int k = 0; k < 8; k++) {
        // k / 2 picks the orientation and k % 2 the target, so both poses of a pair are turned
        // alike while the first sees kT1 and the second kT2. For k = 5 that is orientation (180,
        // 30, -15), target kT2 and reading (-3, 15, 150).
        const double *o = kGroup2[k / 2];
        *seen[k] = reading(s[k][0], s[k][1], s[k][2]);
        *ends[k] = flangeSeeing(180 + o[0], o[1], o[2], readingOfTest(*seen[k]), k % 2 == 0 ? kT1 : kT2);
    }
    return t;
}

TEST_F(CalibrationTest, PointPairsRecoverTheSensorFrame)
{
    TOOL eight{}, ten{};
    ASSERT_EQ(0, jmcEyeInHandCalibration_EightPoint(&eight, eightPointData()));
    expectPose(eight, kTruth, 2e-3);
    ASSERT_EQ(0, jmcEyeInHandCalibration_TenPoint(&ten, tenPointData()));
    expectPose(ten, kTruth, 2e-3);
}

TEST_F(CalibrationTest, TenPointRefusals)
{
    const TOOL untouched{1, 2, 3, 4, 5, 6};
    TOOL out = untouched;
    WELDTRACK_TENPOINT t = tenPointData();
    // The log counts the two reference points first, so the poses of pair 3 are points 7 and 8.
    // The same kind of refusal is -3 here but -1 in the eight-point calibration.
    t.refPair3Point2EndInBase.a += 6;
    EXPECT_EQ(-3, jmcEyeInHandCalibration_TenPoint(&out, t));
    EXPECT_TRUE(logged("tenPointCalibration: point7/8 rot change"));

    // One flange orientation throughout: the translation has no solution.
    t = tenPointData();
    CARTPOS *ends[6] = {&t.refPair2Point1EndInBase, &t.refPair2Point2EndInBase, &t.refPair3Point1EndInBase,
                        &t.refPair3Point2EndInBase, &t.refPair4Point1EndInBase, &t.refPair4Point2EndInBase};
    // The poses within a pair still agree, so the rotation check passes and the call gets as far
    // as the determinant.
    for (CARTPOS *p : ends) turnLike(p, t.refPair1Point1EndInBase);
    EXPECT_EQ(-5, jmcEyeInHandCalibration_TenPoint(&out, t));
    EXPECT_TRUE(logged("tenPointCalibration: data error detValue = "));
    EXPECT_EQ(0, memcmp(&untouched, &out, sizeof out));
}

// Reading differences nearly in one plane whose small normal parts the
// flange data mirror: the best orthogonal fit is a reflection, and the
// calibration must still return the nearby rotation.
TEST_F(CalibrationTest, TenPointNeverReturnsAReflection)
{
    WELDTRACK_TENPOINT t = tenPointData();
    WELD_POS *first[4] = {&t.refPair1Point1PointInSensor, &t.refPair2Point1PointInSensor,
                          &t.refPair3Point1PointInSensor, &t.refPair4Point1PointInSensor};
    WELD_POS *second[4] = {&t.refPair1Point2PointInSensor, &t.refPair2Point2PointInSensor,
                           &t.refPair3Point2PointInSensor, &t.refPair4Point2PointInSensor};
    CARTPOS *firstEnd[4] = {&t.refPair1Point1EndInBase, &t.refPair2Point1EndInBase, &t.refPair3Point1EndInBase,
                            &t.refPair4Point1EndInBase};
    CARTPOS *secondEnd[4] = {&t.refPair1Point2EndInBase, &t.refPair2Point2EndInBase, &t.refPair3Point2EndInBase,
                             &t.refPair4Point2EndInBase};
    // Reading differences in the sensor's x and y; the z difference is 0.2 for all four pairs.
    // Mirroring z would fit the flange data exactly, while a true rotation has to leave a z error
    // of about 0.4.
    const double d[4][2] = {{20, 0}, {0, 20}, {14, -14}, {-10, 5}};
    for (int k = 0; k < 4; k++) {
        const WELD_POS s1 = *first[k];
        *second[k] = reading(s1.x - d[k][0], s1.y - d[k][1], s1.z - 0.2);
        // The flange offset that matches the difference with its small part
        // along z mirrored.
        const VECT mirrored{d[k][0], d[k][1], -0.2};
        TRSF f = frameOf(0, 0, 0, firstEnd[k]->a, firstEnd[k]->b, firstEnd[k]->c);
        TRSF fx;
        multTrsf(&fx, &f, &kSensor);
        // A difference of two readings is a direction, so the sensor's offset must not be added to
        // it.
        fx.p = VECT{0, 0, 0};
        const VECT seenMove = transform(fx, mirrored);
        *secondEnd[k] = *firstEnd[k];
        // From p1 + R*s1 = T1 and p2 + R*s2 = T2 follows p2 = p1 - (T1 - T2) + R*(s1 - s2). The
        // mirrored difference takes the place of s1 - s2. The orientation copied from the first
        // pose stays, so the pair still passes the rotation check.
        secondEnd[k]->x = (float)(firstEnd[k]->x - (kT1.x - kT2.x) + seenMove.x);
        secondEnd[k]->y = (float)(firstEnd[k]->y - (kT1.y - kT2.y) + seenMove.y);
        secondEnd[k]->z = (float)(firstEnd[k]->z - (kT1.z - kT2.z) + seenMove.z);
    }
    TOOL out{};
    ASSERT_EQ(0, jmcEyeInHandCalibration_TenPoint(&out, t));
    const TRSF got = frameOf(out.x, out.y, out.z, out.a, out.b, out.c);
    const double want[9] = {kSensor.n.x, kSensor.n.y, kSensor.n.z, kSensor.o.x, kSensor.o.y,
                            kSensor.o.z, kSensor.a.x, kSensor.a.y, kSensor.a.z};
    const double have[9] = {got.n.x, got.n.y, got.n.z, got.o.x, got.o.y, got.o.z, got.a.x, got.a.y, got.a.z};
    // A reflection would turn the signs of a whole axis, far outside 0.05, while the small tilt of
    // the best rotation stays inside. The position is not compared.
    for (int k = 0; k < 9; k++) EXPECT_NEAR(want[k], have[k], 0.05) << "element " << k;
}

// Readings in the sensor's y-z plane (x zero) or x-z plane (y zero).
WELDTRACK_FIVEPOINT fivePointData(bool xZero)
{
    WELDTRACK_FIVEPOINT f{};
    f.refPointInBase = kQ;
    TRSF *ends[4] = {&f.refPoint1EndInBase, &f.refPoint2EndInBase, &f.refPoint3EndInBase, &f.refPoint4EndInBase};
    WELD_POS *seen[4] = {&f.refPoint1PointInSensor, &f.refPoint2PointInSensor, &f.refPoint3PointInSensor,
                         &f.refPoint4PointInSensor};
    const double in[4][2] = {{5, 150}, {-15, 160}, {10, 140}, {0, 175}};
    for (int k = 0; k < 4; k++) {
        *seen[k] = xZero ? reading(0, in[k][0], in[k][1]) : reading(in[k][0], 0, in[k][1]);
        // All four poses see kQ under different orientations, and each reading has one zero
        // coordinate. The pose passes through CARTPOS, so it carries the same float rounding as
        // the other data.
        const CARTPOS c =
            flangeSeeing(180 + kGroup2[k][0], kGroup2[k][1], kGroup2[k][2], readingOfTest(*seen[k]), kQ);
        *ends[k] = frameOf(c.x, c.y, c.z, c.a, c.b, c.c);
    }
    return f;
}

TEST_F(CalibrationTest, FivePointRecoversTheSensorFrame)
{
    for (bool xZero : {true, false}) {
        SCOPED_TRACE(xZero ? "x zero" : "y zero");
        TOOL out{};
        // Starting at 1 lets the check on len show that the residual was really written.
        VECT diff{1, 1, 1};
        double len = 1;
        const WELDTRACK_FIVEPOINT f = fivePointData(xZero);
        ASSERT_EQ(0, xZero ? jmcEyeInHandCalibration_FivePoint_XZero(&out, &diff, &len, f)
                           : jmcEyeInHandCalibration_FivePoint_YZero(&out, &diff, &len, f));
        expectPose(out, kTruth, 2e-3);
        EXPECT_LT(len, 1e-3);
        EXPECT_TRUE(logged(xZero ? "fivePointCalibrationXDiff = " : "fivePointCalibrationYDiff = "));
    }
}

TEST_F(CalibrationTest, FivePointRefusalsAndSkippedTriples)
{
    const TOOL untouched{1, 2, 3, 4, 5, 6};
    TOOL out = untouched;
    VECT diff{7, 8, 9};
    double len = 10;
    WELDTRACK_FIVEPOINT f = fivePointData(true);
    // Two conditions are broken at once. The x of point 1 is reported first with -1, and the zero
    // reading of point 2 shows up as -2 only after x is set back.
    f.refPoint1PointInSensor.x = 1.2f;
    f.refPoint2PointInSensor = reading(0, 0, 0);
    EXPECT_EQ(-1, jmcEyeInHandCalibration_FivePoint_XZero(&out, &diff, &len, f));
    EXPECT_TRUE(logged("fivePointCalibration: sensorPos1 x not zero"));
    f.refPoint1PointInSensor.x = 0;
    EXPECT_EQ(-2, jmcEyeInHandCalibration_FivePoint_XZero(&out, &diff, &len, f));
    EXPECT_TRUE(logged("fivePointCalibration: sensorPos2 zero"));
    mpb.toolNum = 2;
    EXPECT_EQ(-3, jmcEyeInHandCalibration_FivePoint_YZero(&out, &diff, &len, fivePointData(false)));
    mpb.toolNum = 0;

    // Every reading the same: no triple gives a frame.
    f = fivePointData(true);
    f.refPoint2PointInSensor = f.refPoint3PointInSensor = f.refPoint4PointInSensor = f.refPoint1PointInSensor;
    EXPECT_EQ(-2, jmcEyeInHandCalibration_FivePoint_XZero(&out, &diff, &len, f));
    EXPECT_EQ(0, memcmp(&untouched, &out, sizeof out));
    // The refused call must leave diff and len at their starting values as well as the frame.
    EXPECT_EQ(7, diff.x);
    EXPECT_EQ(10, len);

    // Readings 1, 2 and 3 on one line: that triple is skipped, the others
    // still fit.
    f = fivePointData(true);
    // (5, 150), (-15, 160) and (25, 140) lie on one line, 20 across for every 10 down. The flange
    // pose is recomputed for the new reading, so the data stays consistent and the remaining three
    // triples still give the true frame.
    f.refPoint3PointInSensor = reading(0, 25, 140);
    const CARTPOS c = flangeSeeing(180 + kGroup2[2][0], kGroup2[2][1], kGroup2[2][2], VECT{0, 25, 140}, kQ);
    f.refPoint3EndInBase = frameOf(c.x, c.y, c.z, c.a, c.b, c.c);
    EXPECT_EQ(0, jmcEyeInHandCalibration_FivePoint_XZero(&out, &diff, &len, f));
    EXPECT_TRUE(logged("fivePointCalibration: data error detValue = "));
    expectPose(out, kTruth, 2e-3);
}

TEST_F(CalibrationTest, ThreePointFrame)
{
    // Point 1 is the origin, point 2 lies along x and point 3 along z. The distances of 50 and 80
    // must drop out, leaving unit axes.
    TRSF pts[3] = {frameOf(100, 200, 300, 0, 0, 0), frameOf(150, 200, 300, 0, 0, 0),
                   frameOf(100, 200, 380, 0, 0, 0)};
    TRSF t;
    EXPECT_EQ(0, threePointCalibration(&t, pts));
    EXPECT_NEAR(1, t.n.x, 1e-12);
    EXPECT_NEAR(1, t.o.y, 1e-12);
    EXPECT_NEAR(1, t.a.z, 1e-12);
    EXPECT_EQ(100, t.p.x);

    TOOL out{};
    EXPECT_EQ(-2, jmcEyeInHandCalibration_ThreePoint_External(&out, pts));
    // Unlike the in-hand calibrations, which refuse tool number 1, the external one needs it. An
    // active external axis is refused by both.
    mpb.toolNum = 1;
    mcb.exAxisControl.exAxisNum = 1;
    EXPECT_EQ(-1, jmcEyeInHandCalibration_ThreePoint_External(&out, pts));
    mcb.exAxisControl.exAxisNum = 0;
    // Rotated about x by 90 degrees: z points to -y.
    pts[2] = frameOf(100, 120, 300, 0, 0, 0);
    EXPECT_EQ(0, jmcEyeInHandCalibration_ThreePoint_External(&out, pts));
    // z is now (0, -1, 0) and x is unchanged, so y = z cross x = (0, 0, 1), a turn of +90 about x.
    const double want[6] = {100, 200, 300, 90, 0, 0};
    expectPose(out, want, 1e-4);
}

TEST_F(CalibrationTest, LaserOffsetWithAFixedSensor)
{
    mpb.posSensorCtl.posSensorInstall = 1;
    mpb.posSensorCtl.posSensorInBase = frameOf(0, 0, 500, 0, 0, 90);
    ROBPOS laser{}, tool{};
    laser.a1 = 100;
    laser.a2 = 50;
    laser.a4 = 180;
    tool = laser;
    tool.a1 = 102;
    tool.a2 = 49;
    tool.a3 = 0.5f;
    double x = 9, y = 9, z = 9;
    // The flange frame moves between the two passes and the result must not: with a fixed sensor
    // only its own orientation counts. The laser minus tool difference (-2, 1, -0.5) has x' = y =
    // 1 and y' = -x = 2 in the turned frame.
    for (double shift : {0.0, 300.0}) {
        const TRSF end = frameOf(shift, shift, 0, 0, 30, 0);
        EXPECT_EQ(0, jmcLaserSensorOffsetCalibration(end, laser, tool, &x, &y, &z));
        // Tool-to-laser (-2, 1, -0.5) in the base seen in a frame turned
        // 90 degrees about z.
        EXPECT_NEAR(1, x, 1e-4);
        EXPECT_NEAR(2, y, 1e-4);
        EXPECT_NEAR(-0.5, z, 1e-4);
    }
    // The two poses must share their orientation; 6 degrees apart is refused and x keeps its
    // value.
    tool.a5 = 6;
    x = 9;
    EXPECT_EQ(-1, jmcLaserSensorOffsetCalibration(TRSF{}, laser, tool, &x, &y, &z));
    EXPECT_EQ(9, x);
}

class ExAxisCalibrationTest : public CalibrationTest {
protected:
    double key(const char *name)
    {
        char value[128] = {};
        int line = 0;
        // NAN compares unequal to everything, so an absent key fails the expectation instead of
        // passing as 0.
        if (ConfigFindEntry(kUser, nullptr, name, &line, value) != 0) return NAN;
        return atof(value);
    }
    static void points(TRSF *p, const VECT (&v)[4])
    {
        for (int k = 0; k < 4; k++) p[k] = frameOf(v[k].x, v[k].y, v[k].z, 0, 0, 0);
    }
};

TEST_F(ExAxisCalibrationTest, FourPointFrames)
{
    // The keys start at 7 because the expected result is zero in all six; a key that was not
    // written would show.
    root.writeFile(kUser, "[EXTERNAL_AXIS]\nEXTERNALAXIS_X = 7\nEXTERNALAXIS_Y = 7\nEXTERNALAXIS_Z = 7\n"
                          "EXTERNALAXIS_A = 7\nEXTERNALAXIS_B = 7\nEXTERNALAXIS_C = 7\n");
    TRSF p[4];
    TOOL out{};
    // P2 - P3 gives x and P4 - P1 gives z, with P1 as the origin. This set yields the base frame
    // itself.
    points(p, {{0, 0, 0}, {100, 0, 0}, {-100, 0, 0}, {0, 0, 50}});
    EXPECT_EQ(0, jmcExternalAxisCalibration_FourPoint(&out, p));
    const double zero[6] = {0, 0, 0, 0, 0, 0};
    expectPose(out, zero, 1e-9);
    for (const char *k : {"EXTERNALAXIS_X", "EXTERNALAXIS_Y", "EXTERNALAXIS_Z", "EXTERNALAXIS_A",
                          "EXTERNALAXIS_B", "EXTERNALAXIS_C"})
        EXPECT_EQ(0, key(k)) << k;
    EXPECT_NEAR(1, mpb.externalAxisInBase_Origin.a.z, 1e-12);

    mpb.externalAxisInBase_Origin.p.x = 7;
    ConfigWriteEntry(kUser, "EXTERNAL_AXIS", "EXTERNALAXIS_X", 7);
    // P2 equals P3, so there is no x direction. The output already holds P1's position on this
    // failure, but neither the stored frame nor the configuration may change.
    points(p, {{10, 0, 0}, {100, 0, 0}, {100, 0, 0}, {0, 0, 50}});
    EXPECT_EQ(-1, jmcExternalAxisCalibration_FourPoint(&out, p));
    EXPECT_EQ(10, out.x);
    EXPECT_EQ(7, mpb.externalAxisInBase_Origin.p.x);
    EXPECT_EQ(7, key("EXTERNALAXIS_X"));

    // P4 - P1 at 60 degrees to P2 - P3: the stored frame keeps o and a of
    // length sin 60.
    points(p, {{0, 0, 0}, {100, 0, 0}, {0, 0, 0}, {50 * 0.5, 0, 50 * sqrt(3.0) / 2}});
    EXPECT_EQ(0, jmcExternalAxisCalibration_FourPoint(&out, p));
    const TRSF &o = mpb.externalAxisInBase_Origin;
    // With unit z = (0.5, 0, 0.866) and x = (1, 0, 0), o = z cross x = (0, 0.866, 0) and a = x
    // cross o = (0, 0, 0.866). Neither is normalised, so code using this frame cannot count on
    // unit axes unless the taught directions are square.
    EXPECT_NEAR(sqrt(3.0) / 2, sqrt(o.o.x * o.o.x + o.o.y * o.o.y + o.o.z * o.o.z), 1e-9);
    EXPECT_NEAR(sqrt(3.0) / 2, sqrt(o.a.x * o.a.x + o.a.y * o.a.y + o.a.z * o.a.z), 1e-9);
}

}  // namespace
