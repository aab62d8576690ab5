// Frames of the external axes: positioner and turntable forward kinematics,
// the frame of a linear rail that carries the robot, the kinematic settings
// and the calibration of an axis's base frame from four touched points.

#include "motionctl/kinematics/jmcexaxisblock.h"

#include <cmath>

#include "basetools/tools_log.h"
#include "motionctl/kinematics/kinematics_internal.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

// Turns external-axis positions into frames and moves poses between the robot base and an axis
// frame. For a rail, the calibrated frame mpb.externalAxisInBase_Origin is shifted by the travel,
// and tool poses are multiplied by the result or its inverse; positioners and turntables get an
// end frame from their joint angles instead. The _Order functions compute the rail frame from a
// position passed in, while the _RealTime ones use a frame the caller supplies. Calibration fits a
// frame to touched points and stores it through storeAxisFrame, which later rail shifts start
// from. The settings functions update mcb or mpb first and then persist the same values.
constexpr int kAxes = 4;

// A rail moves the robot only once its frame in the base is calibrated.
bool calibratedRail(const EXTERNALAXIS_DH &dh) {
    // The configuration comes from the argument, but the axis count and the calibration flag come
    // from the shared mcb, so the answer can change between two calls with the same dh.
    return mcb.exAxisControl.exAxisNum != 0 && dh.exAxisConfigure == 0 &&
           mcb.exAxisControl.exAxisCalibFlag == 1;
}

bool axisEnabled(int i) { return mcb.exAxisControl.exAxisEnableState[i] == 1; }

}  // namespace

int exAxisFwdKinematics(TRSF *t, const double *ej, EXTERNALAXIS_DH DHPara) {
    // Both entries are read before any check, so ej needs at least two elements even for a
    // turntable, which uses only the first.
    const double q1 = ej[0] * M_PI / 180.0;
    const double q2 = ej[1] * M_PI / 180.0;
    if (mcb.exAxisControl.exAxisNum == 0) return 0;
    if (mcb.exAxisDHPara.exAxisConfigure == 0) {
        // A rail has no end frame to return here; its result goes to mpb.externalAxisInBase_RT,
        // computed from the shared axis positions and not from ej.
        if (mcb.exAxisControl.exAxisCalibFlag == 1) externalAxisInBaseRealTimeCalculate();
        return 0;
    }
    const double d1 = DHPara.exAxisDH_d1;
    const double d2 = DHPara.exAxisDH_d2;
    if (DHPara.exAxisConfigure == 1) {
        // q1 turns the whole unit about the vertical, q2 tilts the plate about a. With q1 = 0 and
        // q2 = 90 degrees, n = (0, 0, 1), o = (-1, 0, 0), a = (0, -1, 0) and p = (0, -d2, d1). The
        // origin lies on the tilt axis, so p does not depend on q2.
        t->n = {std::cos(q1) * std::cos(q2), std::sin(q1) * std::cos(q2), std::sin(q2)};
        t->o = {-std::cos(q1) * std::sin(q2), -std::sin(q1) * std::sin(q2), std::cos(q2)};
        t->a = {std::sin(q1), -std::cos(q1), 0};
        t->p = {d2 * std::sin(q1), -d2 * std::cos(q1), d1};
    } else if (DHPara.exAxisConfigure == 4) {
        // Equals the two-axis frame above with q2 = 0 and d2 = 0, so the rotation axis is o, not
        // a.
        t->n = {std::cos(q1), std::sin(q1), 0};
        t->o = {0, 0, 1};
        t->a = {std::sin(q1), -std::cos(q1), 0};
        t->p = {0, 0, d1};
    }
    return 0;
}

// Computes exAxisInBase^-1 * trsfInBase. Both frames are passed by value, so out may point at the
// caller's own input.
int baseTrsfToExternalAxis(TRSF trsfInBase, TRSF exAxisInBase, TRSF *out) {
    TRSF inv;
    invertTrsf(&inv, &exAxisInBase);
    multTrsf(out, &inv, &trsfInBase);
    return 0;
}

// Undoes baseTrsfToExternalAxis when given the same axis frame.
int externalAxisTrsfToBase(TRSF trsfInExAxis, TRSF exAxisInBase, TRSF *out) {
    multTrsf(out, &exAxisInBase, &trsfInExAxis);
    return 0;
}

int externalAxisInBaseCalculate(double exAxisPos, TRSF *out) {
    // The carriage travels along x of the rail frame: shift the base seen
    // from the rail by the travel.
    TRSF baseInRail;
    // The travel is added after the inversion so that it runs along the rail's x and not the
    // base's x. With parallel axes and an origin at x = 1000, the base sits at -1000 in the rail;
    // a travel of 200 makes that -800, and inverting back gives a rail frame at x = 800. The
    // rotation is unchanged, and zero travel returns the calibrated frame up to rounding.
    invertTrsf(&baseInRail, &mpb.externalAxisInBase_Origin);
    baseInRail.p.x += exAxisPos;
    invertTrsf(out, &baseInRail);
    return 0;
}

// Without a calibrated rail or an enabled axis x stays 0, so the real-time frame falls back to the
// calibrated origin and is still rewritten.
int externalAxisInBaseRealTimeCalculate(void) {
    double x = 0;
    if (calibratedRail(mcb.exAxisDHPara)) {
        for (int i = 0; i < kAxes; i++) {
            if (axisEnabled(i)) {
                // The first enabled axis is taken as the rail; later ones are ignored.
                x = mpb.externalAxisPos[i];
                break;
            }
        }
    }
    return externalAxisInBaseCalculate(x, &mpb.externalAxisInBase_RT);
}

// Uses the rail position given in exAxis_Pos, so a pose can be converted for a position the rail
// has not reached yet. Without a calibrated rail the pose passes through unchanged.
int toolInBaseTrsfToToolInExAxis_Order(TRSF toolInBase, EXTERNALAXIS_DH DHPara, EXAXIS_POS exAxis_Pos,
                                       TRSF *toolInExAxis) {
    if (!calibratedRail(DHPara)) {
        *toolInExAxis = toolInBase;
        return 0;
    }
    // With no enabled axis the rail stands at its calibration position.
    double x = 0;
    for (int i = 0; i < kAxes; i++) {
        if (axisEnabled(i)) x = exAxis_Pos.exAxisPos[i];
    }
    TRSF rail;
    externalAxisInBaseCalculate(x, &rail);
    return baseTrsfToExternalAxis(toolInBase, rail, toolInExAxis);
}

// Computes rail * toolInExAxis, with the rail frame built from auxAng instead of the shared axis
// positions.
int toolInExAxisTrsfToToolInBase_Order(TRSF toolInExAxis, EXTERNALAXIS_DH DHPara, const float *auxAng,
                                       TRSF *toolInBase) {
    if (!calibratedRail(DHPara)) {
        *toolInBase = toolInExAxis;
        return 0;
    }
    double x = 0;
    for (int i = 0; i < kAxes; i++) {
        if (axisEnabled(i)) {
            x = auxAng[i];
            break;
        }
    }
    TRSF rail;
    externalAxisInBaseCalculate(x, &rail);
    return externalAxisTrsfToBase(toolInExAxis, rail, toolInBase);
}

// The caller provides the rail frame, so nothing is recomputed here; the pose and exAxisInBase_RT
// must belong to the same moment, or the rail's motion between them appears as a tool error.
int toolInBaseTrsfToToolInExAxis_RealTime(TRSF toolInBase, EXTERNALAXIS_DH DHPara, TRSF exAxisInBase_RT,
                                          TRSF *toolInExAxis) {
    if (!calibratedRail(DHPara)) {
        *toolInExAxis = toolInBase;
        return 0;
    }
    return baseTrsfToExternalAxis(toolInBase, exAxisInBase_RT, toolInExAxis);
}

// Passing the same exAxisInBase_RT as in the opposite conversion gives back the original pose, up
// to rounding.
int toolInExAxisTrsfToToolInBase_RealTime(TRSF toolInExAxis, EXTERNALAXIS_DH DHPara, TRSF exAxisInBase_RT,
                                          TRSF *toolInBase) {
    if (!calibratedRail(DHPara)) {
        *toolInBase = toolInExAxis;
        return 0;
    }
    return externalAxisTrsfToBase(toolInExAxis, exAxisInBase_RT, toolInBase);
}

// ---------------------------------------------------------------- settings

namespace {

// The order x, y, z, a, b, c must match the pose array in jmcSetRefPointInExAxisEnd, since keys
// and values are paired by index.
const char *const kRefPointKeys[6] = {"EXTERNALAXIS_REFPOINT_X", "EXTERNALAXIS_REFPOINT_Y",
                                      "EXTERNALAXIS_REFPOINT_Z", "EXTERNALAXIS_REFPOINT_A",
                                      "EXTERNALAXIS_REFPOINT_B", "EXTERNALAXIS_REFPOINT_C"};
// Paired by index with the pose array in storeAxisFrame.
const char *const kAxisFrameKeys[6] = {"EXTERNALAXIS_X", "EXTERNALAXIS_Y", "EXTERNALAXIS_Z",
                                       "EXTERNALAXIS_A", "EXTERNALAXIS_B", "EXTERNALAXIS_C"};

// Indexed m[row][column], unlike the working arrays in svd3, which hold one column per row.
struct Mat3 {
    double m[3][3];
};

double dot3(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Singular value decomposition H = U diag(w) V^T of a 3 x 3 matrix by
// one-sided Jacobi rotations, in double precision: the small singular values
// come out accurate to the rounding of the largest, which the rank tests need.
// Columns of U with a zero singular value are 0.
void svd3(const Mat3 &h, Mat3 *u, double *w, Mat3 *v) {
    double a[3][3];  // a[j] is column j
    double vc[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) a[c][r] = h.m[r][c];
    // Turning one pair of columns disturbs the others, so sweeps repeat until no pair needs
    // turning. The limit of 60 ends the loop when rounding keeps some pair just above the
    // threshold.
    for (int sweep = 0; sweep < 60; sweep++) {
        bool rotated = false;
        for (int p = 0; p < 2; p++) {
            for (int q = p + 1; q < 3; q++) {
                const double alpha = dot3(a[p], a[p]), beta = dot3(a[q], a[q]), gamma = dot3(a[p], a[q]);
                // The absolute limit keeps the division by gamma below from overflowing on a
                // vanishing product; the relative one skips columns that are already orthogonal
                // for their lengths.
                if (std::fabs(gamma) <= 1e-300 || std::fabs(gamma) <= 1e-17 * std::sqrt(alpha * beta)) continue;
                rotated = true;
                const double zeta = (beta - alpha) / (2 * gamma);
                // The smaller root of t^2 + 2 * zeta * t - 1 = 0, which keeps the turn within 45
                // degrees. For alpha = 1, beta = 4, gamma = 1, zeta is 1.5 and t about 0.303;
                // equal lengths give zeta = 0 and t = 1, exactly 45 degrees.
                const double t = (zeta >= 0 ? 1.0 : -1.0) / (std::fabs(zeta) + std::sqrt(1 + zeta * zeta));
                const double c = 1 / std::sqrt(1 + t * t), s = c * t;
                for (int k = 0; k < 3; k++) {
                    // Both old values are saved first because each new one needs them. V receives
                    // the same turns, so the columns in a stay equal to H * V.
                    const double ap = a[p][k], aq = a[q][k];
                    a[p][k] = c * ap - s * aq;
                    a[q][k] = s * ap + c * aq;
                    const double vp = vc[p][k], vq = vc[q][k];
                    vc[p][k] = c * vp - s * vq;
                    vc[q][k] = s * vp + c * vq;
                }
            }
        }
        if (!rotated) break;
    }
    for (int j = 0; j < 3; j++) {
        // The column lengths are the singular values. They are not sorted, so a caller has to look
        // for the largest and smallest itself.
        w[j] = std::sqrt(dot3(a[j], a[j]));
        for (int k = 0; k < 3; k++) {
            u->m[k][j] = w[j] > 0 ? a[j][k] / w[j] : 0;
            v->m[k][j] = vc[j][k];
        }
    }
}

// Expands along the first row. For the orthogonal matrix tested below only the sign matters:
// positive for a rotation, negative for a reflection.
double det3(const Mat3 &a) {
    const double(*m)[3] = a.m;
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// Completes U where the smallest singular value vanishes against the largest
// (coplanar points): that column is the cross product of the other two.
void completeU(Mat3 *u, const double *w, int smallest, int largest) {
    if (w[smallest] >= 1e-9 * w[largest]) return;
    // Cyclic indices keep the completed U right-handed: column 0 becomes 1 x 2, column 1 becomes 2
    // x 0 and column 2 becomes 0 x 1.
    const int a = (smallest + 1) % 3, b = (smallest + 2) % 3;
    const double x[3] = {u->m[0][a], u->m[1][a], u->m[2][a]}, y[3] = {u->m[0][b], u->m[1][b], u->m[2][b]};
    u->m[0][smallest] = x[1] * y[2] - x[2] * y[1];
    u->m[1][smallest] = x[2] * y[0] - x[0] * y[2];
    u->m[2][smallest] = x[0] * y[1] - x[1] * y[0];
}

VECT xyzOf(const CARTPOS &c) { return VECT{c.x, c.y, c.z}; }

VECT sub(const VECT &a, const VECT &b) { return VECT{a.x - b.x, a.y - b.y, a.z - b.z}; }

// A zero vector comes back unchanged instead of causing a division by zero.
VECT unit(const VECT &a) {
    const double n = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return n > 0 ? VECT{a.x / n, a.y / n, a.z / n} : a;
}

VECT cross(const VECT &a, const VECT &b) {
    return VECT{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Pose of a calibrated axis frame: out, and on success the frame and its keys.
int storeAxisFrame(const TRSF &frame, TOOL *out) {
    *out = kin::trsfToTool(frame, mpb.rpyRef);
    // On this failure out has already been overwritten, but the shared frame and the stored keys
    // keep their previous values.
    if (std::isnan(out->a) || std::isnan(out->b) || std::isnan(out->c)) return -1;
    mpb.externalAxisInBase_Origin = frame;
    const double pose[6] = {out->x, out->y, out->z, out->a, out->b, out->c};
    for (int k = 0; k < 6; k++) kin::persist(USER_CONFIG, "EXTERNAL_AXIS", kAxisFrameKeys[k], pose[k]);
    return 0;
}

}  // namespace

int jmcSetExAxisDHPara(EXTERNALAXIS_DH DHPara) {
    mcb.exAxisDHPara = DHPara;
    // Pairs each key with its value so that one loop persists them all. The integer configuration
    // is cast because brace initialisation rejects an implicit conversion from a non-constant
    // integer to double.
    const struct {
        const char *key;
        double value;
    } keys[] = {{"EXTERNALAXIS_CONFIGURE", (double)DHPara.exAxisConfigure},
                {"EXTERNALAXIS_DH_D1", DHPara.exAxisDH_d1},
                {"EXTERNALAXIS_DH_D2", DHPara.exAxisDH_d2},
                {"EXTERNALAXIS_DH_D3", DHPara.exAxisDH_d3},
                {"EXTERNALAXIS_DH_D4", DHPara.exAxisDH_d4},
                {"EXTERNALAXIS_DH_A1", DHPara.exAxisDH_a1},
                {"EXTERNALAXIS_DH_A2", DHPara.exAxisDH_a2},
                {"EXTERNALAXIS_DH_A3", DHPara.exAxisDH_a3},
                {"EXTERNALAXIS_DH_A4", DHPara.exAxisDH_a4}};
    for (const auto &k : keys) kin::persist(EXAXIS_CONFIG, "DH_PARA", k.key, k.value);
    return 0;
}

int jmcSetExAxisInstall(uint8_t install) {
    // Only 0 and 1 are accepted; a rejected value changes neither mcb nor the configuration.
    if (install >= 2) return -1;
    mcb.exAxisInstall = install;
    kin::persist(EXAXIS_CONFIG, "EXTERNAL_AXIS", "EXTERNALAXIS_INSTALL", install);
    return 0;
}

// The point is given relative to the axis end, so it moves with the axis;
// jmcGetRefPointInExAxisBase combines it with the end frame.
int jmcSetRefPointInExAxisEnd(TOOL refPoint) {
    mpb.refPointInExAxisEnd = kin::toolToTrsf(refPoint);
    const double pose[6] = {refPoint.x, refPoint.y, refPoint.z, refPoint.a, refPoint.b, refPoint.c};
    for (int k = 0; k < 6; k++) kin::persist(EXAXIS_CONFIG, "EXTERNAL_AXIS", kRefPointKeys[k], pose[k]);
    return 0;
}

int jmcGetRefPointInExAxisBase(CARTPOS *pointInExAxis) {
    // Depends on the current mpb.exAxisT6, so the same reference point gives a different result
    // after the axis has turned.
    const TRSF t = kin::mult(mpb.exAxisT6, mpb.refPointInExAxisEnd);
    double rz = 0, ry = 0, rx = 0;
    trsfToRpy(&rz, &ry, &rx, &t);
    pointInExAxis->x = (float)t.p.x;
    pointInExAxis->y = (float)t.p.y;
    pointInExAxis->z = (float)t.p.z;
    // trsfToRpy delivers rz first, while the pose stores rx in a and rz in c; the order is
    // reversed here on purpose.
    pointInExAxis->a = (float)rx;
    pointInExAxis->b = (float)ry;
    pointInExAxis->c = (float)rz;
    return 0;
}

int exAxisInvKinematics(double *ej, TRSF t, EXTERNALAXIS_DH DHPara) {
    if (DHPara.exAxisConfigure == 1) {
        ej[0] = std::atan(t.n.y / t.n.x);
        ej[1] = std::atan(t.n.z / t.o.z);
    } else if (DHPara.exAxisConfigure == 4) {
        ej[0] = std::atan(t.n.y / t.n.x);
    }
    return 0;
}

// Finds R and p with b = R * e + p from four pairs, where b is a point in the base and e the same
// point in the axis frame. Differences from point 1 remove p, so R is solved first. On -1 tcfTrsf
// is not written.
int exAxisCalibration_FourPoint_Seperate_Config1(TRSF *tcfTrsf, EXAXIS_FOURPOINT fourPoint) {
    const VECT b[4] = {xyzOf(fourPoint.point1ToolInBase), xyzOf(fourPoint.point2ToolInBase),
                       xyzOf(fourPoint.point3ToolInBase), xyzOf(fourPoint.point4ToolInBase)};
    const VECT e[4] = {xyzOf(fourPoint.point1PointInExAxis), xyzOf(fourPoint.point2PointInExAxis),
                       xyzOf(fourPoint.point3PointInExAxis), xyzOf(fourPoint.point4PointInExAxis)};
    Mat3 h = {};
    for (int k = 1; k < 4; k++) {
        const VECT d = sub(e[0], e[k]);
        if (std::fabs(d.x) < 1e-6 && std::fabs(d.y) < 1e-6 && std::fabs(d.z) < 1e-6) {
            Write_Log(LOG_ERR, "fourPointCalibration: exAxisPos1,%d same", k + 1);
            return -1;
        }
        // Scaling a base difference only changes the weight of its pair: for exact data h remains
        // a symmetric matrix times R transposed, so the rotation found is the same.
        const VECT g = unit(sub(b[0], b[k]));
        const double dv[3] = {d.x, d.y, d.z}, gv[3] = {g.x, g.y, g.z};
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++) h.m[r][c] += dv[r] * gv[c];
    }
    Mat3 u, v;
    double w[3];
    svd3(h, &u, w, &v);
    int largest = 0, smallest = 0;
    for (int j = 1; j < 3; j++) {
        if (w[j] > w[largest]) largest = j;
        if (w[j] < w[smallest]) smallest = j;
    }
    const int middle = 3 - largest - smallest;
    // Collinear differences leave the rotation about their line open.
    if (!(w[largest] > 0) || (w[middle] < 1e-9 * w[largest] && w[smallest] < 1e-9 * w[largest])) {
        Write_Log(LOG_ERR, "fourPointCalibration: data error");
        return -1;
    }
    // Must precede the product below: with coplanar points one column of u may be zero or mostly
    // rounding noise, and r would not be a rotation.
    completeU(&u, w, smallest, largest);
    // With h = U * diag(w) * V^T, the rotation from the axis frame to the base is V * U^T.
    Mat3 r = {};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            for (int k = 0; k < 3; k++) r.m[i][j] += v.m[i][k] * u.m[j][k];
    // A reflection (coplanar points, or noise) becomes the nearest rotation.
    if (det3(r) < 0) {
        // The direction with the smallest singular value carries the least weight in the fit, so
        // reversing it costs the least accuracy. r then has to be rebuilt from the changed v.
        for (int i = 0; i < 3; i++) v.m[i][smallest] = -v.m[i][smallest];
        r = Mat3{};
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                for (int k = 0; k < 3; k++) r.m[i][j] += v.m[i][k] * u.m[j][k];
    }
    TRSF out;
    // The columns of r are the axis directions expressed in the base.
    out.n = {r.m[0][0], r.m[1][0], r.m[2][0]};
    out.o = {r.m[0][1], r.m[1][1], r.m[2][1]};
    out.a = {r.m[0][2], r.m[1][2], r.m[2][2]};
    Write_Log(LOG_DEBUG, "exAxisInBaseResult.n = %f %f %f", out.n.x, out.n.y, out.n.z);
    Write_Log(LOG_DEBUG, "exAxisInBaseResult.o = %f %f %f", out.o.x, out.o.y, out.o.z);
    Write_Log(LOG_DEBUG, "exAxisInBaseResult.a = %f %f %f", out.a.x, out.a.y, out.a.z);
    Write_Log(LOG_DEBUG, "w = %f %f %f", w[0], w[1], w[2]);
    const double e1[3] = {e[0].x, e[0].y, e[0].z};
    // Point 1 is matched exactly, so measuring errors show up at the other three. With r the
    // identity, b[0] = (500, 0, 300) and e[0] = (100, 0, 50) give p = (400, 0, 250).
    out.p = {b[0].x - dot3(r.m[0], e1), b[0].y - dot3(r.m[1], e1), b[0].z - dot3(r.m[2], e1)};
    Write_Log(LOG_DEBUG, "exAxisInBaseResult.p = %f %f %f", out.p.x, out.p.y, out.p.z);
    *tcfTrsf = out;
    return 0;
}

int jmcExAxisCalibration_FourPoint_Seperate_Config1(TOOL *exAxisBaseInBase, EXAXIS_FOURPOINT fourPoint) {
    TRSF frame;
    // A failed solution returns before anything is stored, leaving exAxisBaseInBase and the
    // earlier calibration as they were.
    if (exAxisCalibration_FourPoint_Seperate_Config1(&frame, fourPoint) == -1) return -1;
    return storeAxisFrame(frame, exAxisBaseInBase);
}

// Point 1 gives the origin, the line from point 3 to point 2 gives x, and point 4 lies on the z
// side of point 1.
int exAxisCalibration_FourPoint_Combine_Config0(TRSF *tcfTrsf, const TRSF *trsfTtoB) {
    TRSF out = kin::identity();
    out.p = trsfTtoB[0].p;
    out.n = unit(sub(trsfTtoB[1].p, trsfTtoB[2].p));
    VECT a = unit(sub(trsfTtoB[3].p, trsfTtoB[0].p));
    // y is formed first, square to both directions, and z is then recomputed from x and y because
    // the touched z need not be square to x. For n = (1, 0, 0) and a = (0, 0, 1), o is (0, 1, 0)
    // and a stays (0, 0, 1).
    out.o = cross(a, out.n);
    out.a = cross(out.n, out.o);
    *tcfTrsf = out;
    return 0;
}

int jmcExAxisCalibration_FourPoint_Combine_Config0(TOOL *exAxisBaseInBase, const TRSF *trsfTtoB) {
    TRSF frame;
    // This solver returns 0 for any input, so the outcome depends on the angle check in
    // storeAxisFrame.
    exAxisCalibration_FourPoint_Combine_Config0(&frame, trsfTtoB);
    return storeAxisFrame(frame, exAxisBaseInBase);
}

int jmcExAxisCalibration_FourPoint_Combine_Config1(TOOL *exAxisBaseInBase, const TRSF *trsfTtoB) {
    (void)exAxisBaseInBase;
    (void)trsfTtoB;
    return 0;
}
