// Seam-sensor calibrations from taught points.

#include "motionctl/welding/jmcweldcalib.h"

#include <math.h>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "motionctl/controller/jmctoolblock.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/kinematics/jmcexaxisblock.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

// Computes where a seam sensor sits, from robot poses and the sensor's readings of taught points.
// Poses become TRSF frames and readings become vectors; the eight- and ten-point methods then fit
// a rotation in fitRotation and solve the translation in finishWithTranslation, in that order,
// because the translation equations contain the rotation. The five-point method solves whole
// frames from point triples and keeps the best, and the three-point method builds the axes
// directly. These results leave through writePose; the laser offset calibration instead compares
// two points in the frame of a sensor that is already calibrated.
constexpr double kRotTolerance = 0.1;
constexpr double kZeroReading = 0.000001;
// Compared with unscaled determinants, so what counts as singular depends on the units and the
// spread of the points.
constexpr double kSingular = 0.000001;
constexpr double kOffPlane = 1.0;

VECT vec(double x, double y, double z) { return VECT{x, y, z}; }
VECT sub(const VECT &a, const VECT &b) { return vec(a.x - b.x, a.y - b.y, a.z - b.z); }
VECT add(const VECT &a, const VECT &b) { return vec(a.x + b.x, a.y + b.y, a.z + b.z); }
VECT scale(const VECT &a, double s) { return vec(a.x * s, a.y * s, a.z * s); }
double dot(const VECT &a, const VECT &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(const VECT &a) { return sqrt(dot(a, a)); }
VECT cross(const VECT &a, const VECT &b)
{
    return vec(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
// Divides by the length also when it is 0: coincident taught points must
// show up as not-a-number results, not as a silent zero axis.
VECT unitOf(const VECT &a) { return scale(a, 1.0 / length(a)); }

double comp(const VECT &v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }
// A ROTRSF is stored by columns n, o, a; at and setAt take row first, so at(m, 0, 2) is m.a.x.
VECT &col(ROTRSF &m, int c) { return c == 0 ? m.n : (c == 1 ? m.o : m.a); }
const VECT &col(const ROTRSF &m, int c) { return c == 0 ? m.n : (c == 1 ? m.o : m.a); }
double at(const ROTRSF &m, int r, int c) { return comp(col(m, c), r); }
void setAt(ROTRSF &m, int r, int c, double v)
{
    VECT &k = col(m, c);
    (r == 0 ? k.x : (r == 1 ? k.y : k.z)) = v;
}

ROTRSF rotOf(const TRSF &t) { return ROTRSF{t.n, t.o, t.a}; }
VECT times(const ROTRSF &m, const VECT &v) { return add(add(scale(m.n, v.x), scale(m.o, v.y)), scale(m.a, v.z)); }
// For a rotation the transpose is the inverse, so this takes a base vector into the frame whose
// axes are the columns of m.
VECT transposeTimes(const ROTRSF &m, const VECT &v) { return vec(dot(m.n, v), dot(m.o, v), dot(m.a, v)); }
ROTRSF mult(const ROTRSF &a, const ROTRSF &b) { return ROTRSF{times(a, b.n), times(a, b.o), times(a, b.a)}; }
ROTRSF minus(const ROTRSF &a, const ROTRSF &b) { return ROTRSF{sub(a.n, b.n), sub(a.o, b.o), sub(a.a, b.a)}; }
// Triple product of the columns: +1 for a rotation, -1 for a reflection, which fitRotation uses to
// tell them apart.
double det(const ROTRSF &m) { return dot(m.n, cross(m.o, m.a)); }

TRSF frameOf(double x, double y, double z, double a, double b, double c)
{
    TRSF t;
    unitTrsf(&t);
    // The angles go in as c, b, a, the same rz, ry, rx order in which writePose gets them back
    // from trsfToRpyRt.
    rpyToTrsf(&t, c, b, a);
    t.p = vec(x, y, z);
    return t;
}
TRSF frameOfCart(const CARTPOS &c) { return frameOf(c.x, c.y, c.z, c.a, c.b, c.c); }
// The six values are read as x, y, z and three angles, so the position must be Cartesian, not
// joint angles.
TRSF frameOfPos(const ROBPOS &r) { return frameOf(r.a1, r.a2, r.a3, r.a4, r.a5, r.a6); }

VECT readingOf(const WELD_POS &w) { return vec(w.x, w.y, w.z); }
// All three coordinates must vanish; a single zero is a normal reading, as in the five-point
// method where one coordinate is zero by design.
bool zeroReading(const VECT &s)
{
    return fabs(s.x) < kZeroReading && fabs(s.y) < kZeroReading && fabs(s.z) < kZeroReading;
}

// The taught poses are used directly as flange poses in base, so an active tool or a configured
// external axis bars the calibration.
bool calibrationBlocked() { return mcb.exAxisControl.exAxisNum != 0 || SharedLoad(mpb.toolNum) != 0; }

void writePose(TOOL *out, const TRSF &t)
{
    double rz, ry, rx;
    trsfToRpyRt(&rz, &ry, &rx, &t, &mpb.rpyRef);
    *out = TOOL{(float)t.p.x, (float)t.p.y, (float)t.p.z, (float)rx, (float)ry, (float)rz};
}

// Sum of x_k y_k^T over n vector pairs.
ROTRSF outerSum(const VECT *x, const VECT *y, int n)
{
    // H must start at zero because pairs are added up: x = (1, 0, 0) with y = (0, 1, 0) adds 1 at
    // row 0, column 1.
    ROTRSF h{};
    for (int k = 0; k < n; k++)
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++) setAt(h, r, c, at(h, r, c) + comp(x[k], r) * comp(y[k], c));
    return h;
}

// Owns the row array that dsvd needs and releases it on whichever return leaves fitRotation. A
// copy would release the same rows twice, so keep it a local variable.
struct Float3x3 {
    float **m = Make2DArray(3, 3);
    ~Float3x3() { Free2DArray(m, 3); }
};

// Rotation R with y = R x from H = sum x y^T: H = U W V^T, R = V D U^T where
// D turns the column of the smallest singular value when V U^T would be a
// reflection (noisy or nearly planar data). 0, or the decomposition's code.
int fitRotation(const ROTRSF &h, ROTRSF *rot, float *w)
{
    Float3x3 a, v;
    if (a.m == nullptr || v.m == nullptr) return -1;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) a.m[r][c] = (float)at(h, r, c);
    // The decomposition replaces a.m with U, so the input matrix is gone afterwards and a.m is
    // read as U below.
    const int rc = dsvd(a.m, 3, 3, w, v.m);
    if (rc != 0) return rc;
    double sign[3] = {1, 1, 1};
    // The first pass uses D = identity. Only a reflection leads to a second pass, whose result is
    // final because one flipped column changes the sign of the determinant.
    for (int pass = 0; pass < 2; pass++) {
        ROTRSF r{};
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++) {
                double s = 0;
                for (int k = 0; k < 3; k++) s += (double)v.m[i][k] * sign[k] * (double)a.m[j][k];
                setAt(r, i, j, s);
            }
        *rot = r;
        if (pass == 1 || det(r) >= 0) break;
        // The singular values are searched, not assumed sorted: w = 2.9, 0.1, 1.0 flips column 1.
        // Flipping the weakest direction costs the fit least.
        int smallest = 0;
        for (int k = 1; k < 3; k++)
            if (w[k] < w[smallest]) smallest = k;
        sign[smallest] = -1;
    }
    return 0;
}

void logRotation(const ROTRSF &r)
{
    Write_Log(LOG_DEBUG, "sensorInEndResult.n = %f %f %f", r.n.x, r.n.y, r.n.z);
    Write_Log(LOG_DEBUG, "sensorInEndResult.o = %f %f %f", r.o.x, r.o.y, r.o.z);
    Write_Log(LOG_DEBUG, "sensorInEndResult.a = %f %f %f", r.a.x, r.a.y, r.a.z);
}

// Normal equations of three A_i t = B_i.
void normalEquations(const ROTRSF *a, const VECT *b, ROTRSF *n, VECT *rhs)
{
    *n = ROTRSF{};
    *rhs = VECT{};
    // Adds up A^T A and A^T B. One A_i is a difference of two rotations and is singular by itself,
    // so the translation needs the sum over several.
    for (int i = 0; i < 3; i++) {
        *n = ROTRSF{add(n->n, transposeTimes(a[i], a[i].n)), add(n->o, transposeTimes(a[i], a[i].o)),
                    add(n->a, transposeTimes(a[i], a[i].a))};
        *rhs = add(*rhs, transposeTimes(a[i], b[i]));
    }
}

// Needs an invertible n; finishWithTranslation checks the determinant before calling.
VECT solve(const ROTRSF &n, const VECT &rhs)
{
    ROTRSF inv;
    invRotrsf(&inv, &n);
    return times(inv, rhs);
}

// Translation by least squares from three A_i t = B_i, then the pose out:
// 0, or singularCode with nothing written when the normal matrix is singular.
int finishWithTranslation(const char *who, int singularCode, const ROTRSF &rot, const ROTRSF *a, const VECT *b,
                          TOOL *sensorInEnd)
{
    ROTRSF n;
    VECT rhs;
    normalEquations(a, b, &n, &rhs);
    const double d = det(n);
    // Written as a negated comparison so that a not-a-number determinant is refused as well;
    // fabs(d) < kSingular would let it through.
    if (!(fabs(d) >= kSingular)) {
        Write_Log(LOG_ERR, "%s: data error detValue = %f", who, d);
        return singularCode;
    }
    TRSF result{rot.n, rot.o, rot.a, solve(n, rhs)};
    Write_Log(LOG_DEBUG, "sensorInEndResult.p = %f %f %f", result.p.x, result.p.y, result.p.z);
    writePose(sensorInEnd, result);
    return 0;
}

// Catches the not-a-number values that unitOf yields for coincident points before they reach a
// result.
bool anyNan(const ROTRSF &m)
{
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            if (isnan((float)at(m, r, c))) return true;
    return false;
}

// Selects the sensor plane of a five-point run. The coordinate named here is dropped, and the
// other of x and y becomes the first in-plane axis next to z.
struct FiveAxes {
    char plane;        // 'x' or 'y': the reading coordinate that is zero
    const char *diffLog;
};

// Four flange poses view one known point P. With readings confined to a plane, three of them
// determine two sensor axes and the origin; the four possible triples are tried and the best frame
// is checked against all four readings. Returns -3 when blocked, -1 for a reading off the plane,
// and -2 for a zero reading or when no triple is usable; the outputs are written only on success.
int fitFivePoint(const FiveAxes &ax, TOOL *sensorInEnd, VECT *calibDiffXYZ, double *calibDiff,
              const WELDTRACK_FIVEPOINT &fp)
{
    if (calibrationBlocked()) return -3;
    const TRSF f[4] = {fp.refPoint1EndInBase, fp.refPoint2EndInBase, fp.refPoint3EndInBase, fp.refPoint4EndInBase};
    const VECT s[4] = {readingOf(fp.refPoint1PointInSensor), readingOf(fp.refPoint2PointInSensor),
                       readingOf(fp.refPoint3PointInSensor), readingOf(fp.refPoint4PointInSensor)};
    for (int k = 0; k < 4; k++) {
        if (fabs(ax.plane == 'x' ? s[k].x : s[k].y) > kOffPlane) {
            Write_Log(LOG_ERR, "fivePointCalibration: sensorPos%d %c not zero", k + 1, ax.plane);
            return -1;
        }
    }
    for (int k = 0; k < 4; k++) {
        if (zeroReading(s[k])) {
            Write_Log(LOG_ERR, "fivePointCalibration: sensorPos%d zero", k + 1);
            return -2;
        }
    }
    const VECT &P = fp.refPointInBase;
    VECT r[4];
    for (int k = 0; k < 4; k++) {
        TRSF inv;
        // P as seen from flange pose k; this is what the sensor frame must map reading k onto.
        invertTrsf(&inv, &f[k]);
        multTrsfVect(&r[k], &inv, &P);
    }
    static const int kTriples[4][3] = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
    bool found = false;
    TRSF best{};
    double bestErr = 0;
    for (const auto &tr : kTriples) {
        ROTRSF p3{r[tr[0]], r[tr[1]], r[tr[2]]};
        ROTRSF s3;
        for (int c = 0; c < 3; c++) {
            const VECT &sk = s[tr[c]];
            // The constant 1 carries the origin: for plane x a reading (0, 12, 80) becomes the
            // column (12, 80, 1), so that axis1 * 12 + axis2 * 80 + origin gives the point in the
            // flange frame.
            col(s3, c) = vec(ax.plane == 'x' ? sk.y : sk.x, sk.z, 1.0);
        }
        const double d = det(s3);
        // Three readings on one line do not fix a plane. Another triple may still do, so this one
        // is skipped without failing the run.
        if (fabs(d) < kSingular) {
            Write_Log(LOG_ERR, "fivePointCalibration: data error detValue = %f", d);
            continue;
        }
        ROTRSF s3inv;
        invRotrsf(&s3inv, &s3);
        // From p3 = m * s3: the columns of m are the first in-plane axis, the z axis and the
        // origin.
        const ROTRSF m = mult(p3, s3inv);
        if (anyNan(m)) {
            Write_Log(LOG_ERR, "fivePointCalibration: o %f %f %f", m.n.x, m.n.y, m.n.z);
            Write_Log(LOG_ERR, "fivePointCalibration: a %f %f %f", m.o.x, m.o.y, m.o.z);
            Write_Log(LOG_ERR, "fivePointCalibration: p %f %f %f", m.a.x, m.a.y, m.a.z);
            continue;
        }
        TRSF x;
        const VECT first = unitOf(m.n);
        // Measured axes are neither exactly unit length nor perpendicular. The first keeps its
        // direction and z loses its share along it, so the error of the angle between them goes
        // into z.
        x.a = unitOf(sub(m.o, scale(first, dot(m.o, first))));
        if (ax.plane == 'x') {
            x.o = first;
            // Operand order keeps the frame right-handed: x = y cross z here, y = z cross x in the
            // other branch.
            x.n = cross(x.o, x.a);
        } else {
            x.n = first;
            x.o = cross(x.a, x.n);
        }
        x.p = m.a;
        TRSF fx;
        multTrsf(&fx, &f[0], &x);
        VECT seen;
        multTrsfVect(&seen, &fx, &s[0]);
        // Candidates are ranked by their miss at point 1 alone, also the one whose triple leaves
        // point 1 out.
        const VECT e = sub(P, seen);
        const double err = fabs(e.x) + fabs(e.y) + fabs(e.z);
        Write_Log(LOG_DEBUG, "sensorInEndResult.n = %f %f %f", x.n.x, x.n.y, x.n.z);
        Write_Log(LOG_DEBUG, "sensorInEndResult.o = %f %f %f", x.o.x, x.o.y, x.o.z);
        Write_Log(LOG_DEBUG, "sensorInEndResult.a = %f %f %f", x.a.x, x.a.y, x.a.z);
        Write_Log(LOG_DEBUG, "sensorInEndResult.p = %f %f %f", x.p.x, x.p.y, x.p.z);
        if (!found || err < bestErr) {
            best = x;
            bestErr = err;
            found = true;
        }
    }
    if (!found) {
        Write_Log(LOG_ERR, "fivePointCalibration: no point triple gives a frame");
        return -2;
    }
    writePose(sensorInEnd, best);
    VECT mean{};
    for (int k = 0; k < 4; k++) {
        TRSF fx;
        multTrsf(&fx, &f[k], &best);
        VECT seen;
        multTrsfVect(&seen, &fx, &s[k]);
        const VECT d = sub(P, seen);
        Write_Log(LOG_DEBUG, "point%dDiffXYZ = %f %f %f", k + 1, d.x, d.y, d.z);
        // Absolute values keep opposite errors from cancelling: 0.2, -0.2, 0.4 and 0 average to
        // 0.2, not 0.1.
        mean = add(mean, vec(fabs(d.x), fabs(d.y), fabs(d.z)));
    }
    *calibDiffXYZ = scale(mean, 0.25);
    *calibDiff = length(*calibDiffXYZ);
    Write_Log(LOG_DEBUG, ax.diffLog, *calibDiff);
    return 0;
}

}  // namespace

// Compares the matrices element by element, not by angle. Turned about z from the identity, 5
// degrees changes an element by 0.087 and passes, while 6 degrees changes it by 0.105 and fails.
int tenPointCalibrationRotChange(ROTRSF rot1, ROTRSF rot2)
{
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            if (fabs(at(rot1, r, c) - at(rot2, r, c)) > kRotTolerance) return -1;
    return 0;
}

// The first four points, taken at one flange orientation, give the rotation; the second four,
// taken at differing orientations, give the translation. Returns -3 when blocked, -1 when the
// orientation changed within the first set, and -2 for a zero reading or data that cannot be
// solved.
int jmcEyeInHandCalibration_EightPoint(TOOL *sensorInEnd, WELDTRACK_EIGHTPOINT eightPoint)
{
    if (calibrationBlocked()) return -3;
    const WELDTRACK_EIGHTPOINT &e = eightPoint;
    const TRSF f1[4] = {frameOfCart(e.refPair1Point1EndInBase), frameOfCart(e.refPair1Point2EndInBase),
                        frameOfCart(e.refPair1Point3EndInBase), frameOfCart(e.refPair1Point4EndInBase)};
    for (int k = 1; k < 4; k++) {
        if (tenPointCalibrationRotChange(rotOf(f1[k]), rotOf(f1[0])) != 0) {
            Write_Log(LOG_ERR, "eightPointCalibration: point1/%d rot change", k + 1);
            return -1;
        }
    }
    const VECT s1[4] = {readingOf(e.refPair1Point1PointInSensor), readingOf(e.refPair1Point2PointInSensor),
                        readingOf(e.refPair1Point3PointInSensor), readingOf(e.refPair1Point4PointInSensor)};
    for (int k = 0; k < 4; k++) {
        if (zeroReading(s1[k])) {
            Write_Log(LOG_ERR, "eightPointCalibration: sensorPos%d zero", k + 1);
            return -2;
        }
    }
    const TRSF f2[4] = {frameOfCart(e.refPair2Point1EndInBase), frameOfCart(e.refPair2Point2EndInBase),
                        frameOfCart(e.refPair2Point3EndInBase), frameOfCart(e.refPair2Point4EndInBase)};
    const VECT s2[4] = {readingOf(e.refPair2Point1PointInSensor), readingOf(e.refPair2Point2PointInSensor),
                        readingOf(e.refPair2Point3PointInSensor), readingOf(e.refPair2Point4PointInSensor)};
    for (int k = 0; k < 4; k++) {
        if (zeroReading(s2[k])) {
            // The second set continues the numbering, so its points are logged as 5 to 8.
            Write_Log(LOG_ERR, "eightPointCalibration: sensorPos%d zero", k + 5);
            return -2;
        }
    }
    // Pure translations of the flange: the reading differences are the
    // flange moves seen, reversed, in the sensor frame.
    const ROTRSF r1 = rotOf(f1[0]);
    VECT u[3], g[3];
    // With sensor and flange axes parallel, a flange move of +10 in x lowers the reading's x by
    // 10. First minus second reading is then +10, the same direction as second minus first flange
    // position in w1.
    u[0] = unitOf(sub(s1[0], s1[1]));
    u[2] = unitOf(sub(s1[0], s1[3]));
    u[1] = cross(u[0], u[2]);
    const VECT w1 = unitOf(sub(f1[1].p, f1[0].p)), w3 = unitOf(sub(f1[3].p, f1[0].p));
    // Turned into the flange frame, so that the fit maps sensor directions to flange directions.
    // The cross products in u[1] and g[1] use the same operand order, which keeps the handedness
    // equal on both sides.
    g[0] = transposeTimes(r1, w1);
    g[2] = transposeTimes(r1, w3);
    g[1] = transposeTimes(r1, cross(w1, w3));
    const ROTRSF h = outerSum(u, g, 3);
    if (anyNan(h)) {
        for (int r = 0; r < 3; r++)
            Write_Log(LOG_ERR, "eightPointCalibration: u%d %f %f %f", r, (float)at(h, r, 0), (float)at(h, r, 1),
                      (float)at(h, r, 2));
        return -2;
    }
    ROTRSF rot;
    float w[3];
    if (fitRotation(h, &rot, w) != 0) {
        Write_Log(LOG_ERR, "eightPointCalibration: data error");
        return -2;
    }
    logRotation(rot);
    Write_Log(LOG_DEBUG, "w = %f %f %f", w[0], w[1], w[2]);

    ROTRSF a[3];
    VECT b[3];
    // The second set views one fixed point, so R_k (rot s_k + t) + p_k is the same for each k.
    // Subtracting pose 0 leaves (R_k - R_0) t = q1 - qk + p_0 - p_k, the rows built below; equal
    // orientations would make the left side vanish.
    const VECT q1 = times(rotOf(f2[0]), times(rot, s2[0]));
    for (int k = 1; k < 4; k++) {
        const VECT qk = times(rotOf(f2[k]), times(rot, s2[k]));
        a[k - 1] = minus(rotOf(f2[k]), rotOf(f2[0]));
        b[k - 1] = add(sub(q1, qk), sub(f2[0].p, f2[k].p));
    }
    return finishWithTranslation("eightPointCalibration", -2, rot, a, b, sensorInEnd);
}

// Two reference points are known from the tool. In each of four pairs the flange keeps its
// orientation while its first pose views point 1 and its second views point 2. Returns -1 to -4
// for the pair whose orientation changed, and -5 when the rotation or the translation cannot be
// solved.
int jmcEyeInHandCalibration_TenPoint(TOOL *sensorInEnd, WELDTRACK_TENPOINT tenPoint)
{
    const WELDTRACK_TENPOINT &t = tenPoint;
    const VECT T1 = vec(t.refPoint1ToolInBase.x, t.refPoint1ToolInBase.y, t.refPoint1ToolInBase.z);
    const VECT T2 = vec(t.refPoint2ToolInBase.x, t.refPoint2ToolInBase.y, t.refPoint2ToolInBase.z);
    const CARTPOS *ends[4][2] = {{&t.refPair1Point1EndInBase, &t.refPair1Point2EndInBase},
                                 {&t.refPair2Point1EndInBase, &t.refPair2Point2EndInBase},
                                 {&t.refPair3Point1EndInBase, &t.refPair3Point2EndInBase},
                                 {&t.refPair4Point1EndInBase, &t.refPair4Point2EndInBase}};
    const WELD_POS *seen[4][2] = {{&t.refPair1Point1PointInSensor, &t.refPair1Point2PointInSensor},
                                  {&t.refPair2Point1PointInSensor, &t.refPair2Point2PointInSensor},
                                  {&t.refPair3Point1PointInSensor, &t.refPair3Point2PointInSensor},
                                  {&t.refPair4Point1PointInSensor, &t.refPair4Point2PointInSensor}};
    TRSF f[4][2];
    VECT s[4][2];
    for (int k = 0; k < 4; k++) {
        f[k][0] = frameOfCart(*ends[k][0]);
        f[k][1] = frameOfCart(*ends[k][1]);
        s[k][0] = readingOf(*seen[k][0]);
        s[k][1] = readingOf(*seen[k][1]);
        if (tenPointCalibrationRotChange(rotOf(f[k][0]), rotOf(f[k][1])) != 0) {
            // Points 1 and 2 are the tool's reference points, so the pairs are numbered 3/4 to
            // 9/10.
            Write_Log(LOG_ERR, "tenPointCalibration: point%d/%d rot change", 2 * k + 3, 2 * k + 4);
            return -(k + 1);
        }
    }
    VECT x[4], y[4];
    for (int k = 0; k < 4; k++) {
        x[k] = sub(s[k][0], s[k][1]);
        // Subtracting the two views of a pair cancels the unknown translation: rot (s0 - s1) = R^T
        // ((T1 - T2) - (p0 - p1)). That is why the pair must share one orientation.
        y[k] = transposeTimes(rotOf(f[k][0]), sub(sub(T1, T2), sub(f[k][0].p, f[k][1].p)));
    }
    ROTRSF rot;
    float w[3];
    if (fitRotation(outerSum(x, y, 4), &rot, w) != 0) return -5;
    logRotation(rot);

    ROTRSF a[3];
    VECT b[3];
    for (int k = 0; k < 3; k++) {
        const VECT qk = times(rotOf(f[k][0]), times(rot, s[k][0]));
        const VECT qn = times(rotOf(f[k + 1][0]), times(rot, s[k + 1][0]));
        // Neighbouring pairs view the same point 1, so equating the two views gives (R_k - R_k+1)
        // t = qn - qk + p_k+1 - p_k, without T1 itself.
        a[k] = minus(rotOf(f[k][0]), rotOf(f[k + 1][0]));
        b[k] = add(sub(qn, qk), sub(f[k + 1][0].p, f[k][0].p));
    }
    for (int k = 0; k < 3; k++) {
        const ROTRSF &m = a[k];
        Write_Log(LOG_DEBUG, "A%d_TRANS = %f %f %f %f %f %f %f %f %f", k + 1, m.n.x, m.n.y, m.n.z, m.o.x, m.o.y,
                  m.o.z, m.a.x, m.a.y, m.a.z);
    }
    for (int k = 0; k < 3; k++) Write_Log(LOG_DEBUG, "B%d_TRANS = %f %f %f", k + 1, b[k].x, b[k].y, b[k].z);
    // One flange orientation for all pairs leaves the translation open.
    return finishWithTranslation("tenPointCalibration", -5, rot, a, b, sensorInEnd);
}

int jmcEyeInHandCalibration_FivePoint_XZero(TOOL *sensorInEnd, VECT *calibDiffXYZ, double *calibDiff,
                                            WELDTRACK_FIVEPOINT fivePoint)
{
    // With x at zero the fit uses the y and z coordinates of the readings.
    return fitFivePoint({'x', "fivePointCalibrationXDiff = %f"}, sensorInEnd, calibDiffXYZ, calibDiff, fivePoint);
}

int jmcEyeInHandCalibration_FivePoint_YZero(TOOL *sensorInEnd, VECT *calibDiffXYZ, double *calibDiff,
                                            WELDTRACK_FIVEPOINT fivePoint)
{
    return fitFivePoint({'y', "fivePointCalibrationYDiff = %f"}, sensorInEnd, calibDiffXYZ, calibDiff, fivePoint);
}

// Needs three frames, of which only the positions are used: the origin, a point along x and a
// point towards z. With x = (1, 0, 0) and towardsZ = (0, 0, 1) the cross products give y = (0, 1,
// 0) and z = (0, 0, 1).
int threePointCalibration(TRSF *tcfTrsf, TRSF *trsfTtoB)
{
    TRSF t;
    t.p = trsfTtoB[0].p;
    t.n = unitOf(sub(trsfTtoB[1].p, trsfTtoB[0].p));
    const VECT towardsZ = unitOf(sub(trsfTtoB[2].p, trsfTtoB[0].p));
    t.o = cross(towardsZ, t.n);
    t.a = cross(t.n, t.o);
    *tcfTrsf = t;
    return 0;
}

// For a sensor fixed in the cell: the result is its pose in base. Unlike the flange-mounted
// methods this one requires an active tool, returning -2 for tool 0 and -1 when an external axis
// is configured.
int jmcEyeInHandCalibration_ThreePoint_External(TOOL *sensorInBase, TRSF *trsfTtoB)
{
    if (mcb.exAxisControl.exAxisNum != 0) return -1;
    if (SharedLoad(mpb.toolNum) == 0) return -2;
    TRSF t;
    threePointCalibration(&t, trsfTtoB);
    writePose(sensorInBase, t);
    return 0;
}

int jmcLaserSensorOffsetCalibration(TRSF endInBase, ROBPOS laserPoint, ROBPOS toolPoint, double *xOffset,
                                    double *yOffset, double *zOffset)
{
    const TRSF laser = frameOfPos(laserPoint), tool = frameOfPos(toolPoint);
    // Both points must be taken at nearly one orientation; otherwise the outputs are left
    // untouched.
    if (tenPointCalibrationRotChange(rotOf(laser), rotOf(tool)) != 0) return -1;
    *xOffset = *yOffset = *zOffset = 0;
    TRSF sensor;
    const POS_SENSOR_CTL &ctl = mpb.posSensorCtl;
    // Install 0 takes the sensor pose relative to the flange and needs endInBase, install 1 takes
    // it directly in base. With another value the offsets stay 0 and the call still succeeds.
    if (ctl.posSensorInstall == 0)
        multTrsf(&sensor, &endInBase, &ctl.posSensorInEnd);
    else if (ctl.posSensorInstall == 1)
        sensor = ctl.posSensorInBase;
    else
        return 0;
    // The sensor frame passes through the external axis and then the work piece, in that order, so
    // that it can be combined with the two taught points.
    toolInBaseTrsfToToolInExAxis_RealTime(sensor, mcb.exAxisDHPara, mpb.externalAxisInBase_RT, &sensor);
    baseTrsfToWorkPiece(SharedLoad(mpb.workPieceNum), sensor, &sensor);
    // Expressed along the sensor's axes and then negated: with parallel axes, a tool point 2
    // further in x than the laser point gives an xOffset of -2.
    const VECT off = transposeTimes(rotOf(sensor), sub(tool.p, laser.p));
    *xOffset = -off.x;
    *yOffset = -off.y;
    *zOffset = -off.z;
    return 0;
}
