/*
 * Fits the geometry of a robot arm to measured positions, and finds or checks the frames around
 * it. The three iterative fits work alike: they model each point with a chain of frames, collect
 * the normal equations from Jacobian and residual, add damping, invert with Matrix_inver, try the
 * step and remember the best set. The DH fit and the base-frame fit keep their state in local
 * variables. The all-parameter fit shares the global allDHParam with its helpers, so it must be
 * filled before they are called and can serve one calibration at a time. The plane routines solve
 * small systems without iterating.
 */
#include "trajplan/kinematicmodel/kxmcdhcalibrationblock.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "basetools/tools_log.h"
#include "jubomath.h"
#include "robotgeometry.h"
#include "trajplan/kinematicmodel/kxmckinematicblock.h"
#include "trajplan/trajectory/kxmctrajectoryblock.h"

namespace {

const double kPi = 3.141592653589793;
const double kDeg = 180.0 / kPi;
const double kRad = kPi / 180.0;

// Largest matrix the inversion works on: the full error model of the
// all-parameter calibration.
const int kMaxInverse = 39;

// A pivot below this share of the largest entry means the matrix is singular
// as far as doubles can tell.
const double kSingularShare = 1e-12;

// C = A * B for homogeneous transforms (bottom rows 0, 0, 0, 1); C must not
// overlap A or B. The identification forms tens of thousands of these per
// iteration, so the fixed last row is not multiplied out.
void mul4(const double A[4][4], const double B[4][4], double C[4][4])
{
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            C[r][c] = A[r][0] * B[0][c] + A[r][1] * B[1][c] + A[r][2] * B[2][c];
        }
        // The last row of B is 0, 0, 0, 1, so column 3 alone receives the translation of A on top
        // of the three products.
        C[r][3] += A[r][3];
    }
    C[3][0] = 0.0;
    C[3][1] = 0.0;
    C[3][2] = 0.0;
    C[3][3] = 1.0;
}

double distance3(const double *a, const VECT &b)
{
    const double dx = a[0] - b.x;
    const double dy = a[1] - b.y;
    const double dz = a[2] - b.z;
    return sqrt(dx * dx + dy * dy + dz * dz);
}

double distanceVect(const VECT &a, const VECT &b)
{
    const double p[3] = {a.x, a.y, a.z};
    return distance3(p, b);
}

// A frame from position x, y, z and angles rx, ry, rz (degrees).
TRSF frameOf(const double *v)
{
    TRSF t;
    unitTrsf(&t);
    // The angles are passed as rz, ry, rx, the reverse of their storage order. They are degrees
    // here, whereas kxmccomrobotbase takes radians.
    rpyToTrsf(&t, v[5], v[4], v[3]);
    t.p = {v[0], v[1], v[2]};
    return t;
}

TRSF poseFrame(const CARTPOSE &pose)
{
    const double v[6] = {pose.x, pose.y, pose.z, pose.rx, pose.ry, pose.rz};
    return frameOf(v);
}

TRSF translation(VECT p)
{
    TRSF t;
    unitTrsf(&t);
    t.p = p;
    return t;
}

// Adds J^T J to left (n x n) and J^T r to right (n x 1) for one point's
// 3 x n Jacobian J and residual r (measured minus modelled).
void accumulateNormal(int n, const double *J, const double *residual, double *left, double *right)
{
    // The buffers hold 39 columns at most, so n must not exceed kMaxInverse. left and right are
    // added to, not set, so the caller has to clear them before the first point.
    double Jt[kMaxInverse * 3];
    double JtJ[kMaxInverse * kMaxInverse];
    double Jtr[kMaxInverse];
    kxmctransposematrix(3, n, J, Jt);
    matrix_mul(n, 3, n, Jt, J, JtJ);
    matrix_mul(n, 3, 1, Jt, residual, Jtr);
    kxmcsummatrix(n, n, left, JtJ, left);
    kxmcsummatrix(n, 1, right, Jtr, right);
}

}  // namespace

// ---------------------------------------------------------------------------
// Matrix toolkit

int Matrix_inver(int row, const double *src, double *out)
{
    // Gauss-Jordan elimination with an identity matrix set beside src: the steps that turn the
    // left half into the identity turn the right half into the inverse. Returns -1 for a size
    // outside 1 to 39 or a singular matrix. out is written at the very end, so it keeps its old
    // content on failure and may be the same array as src.
    if (row < 1 || row > kMaxInverse) {
        return -1;
    }
    const int n = row;
    const int w = 2 * n;
    double work[kMaxInverse * 2 * kMaxInverse];
    double largest = 0.0;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const double v = src[i * n + j];
            work[i * w + j] = v;
            work[i * w + n + j] = i == j ? 1.0 : 0.0;
            if (fabs(v) > largest) {
                largest = fabs(v);
            }
        }
    }
    // The limit scales with the matrix: a largest entry of 1000 gives 1e-9. For an all-zero matrix
    // the limit is 0 too, which is why a pivot of exactly 0 is tested separately below.
    const double tiny = kSingularShare * largest;
    for (int k = 0; k < n; ++k) {
        // The largest remaining entry of column k becomes the pivot. The factors for the rows
        // beneath it then stay at 1 or less in size, which limits the growth of rounding errors.
        int pivot = k;
        for (int i = k + 1; i < n; ++i) {
            if (fabs(work[i * w + k]) > fabs(work[pivot * w + k])) {
                pivot = i;
            }
        }
        const double p = fabs(work[pivot * w + k]);
        // Written so that a not-a-number pivot counts as singular too.
        if (!(p >= tiny) || p == 0.0) {
            return -1;
        }
        if (pivot != k) {
            for (int j = 0; j < w; ++j) {
                const double t = work[k * w + j];
                work[k * w + j] = work[pivot * w + j];
                work[pivot * w + j] = t;
            }
        }
        // Clears column k above the pivot as well as below it, so no back substitution is needed.
        // Row k is scaled to a pivot of 1 only after the other rows have used it.
        for (int i = 0; i < n; ++i) {
            if (i == k || work[i * w + k] == 0.0) {
                continue;
            }
            const double factor = work[i * w + k] / work[k * w + k];
            for (int j = 0; j < w; ++j) {
                work[i * w + j] -= factor * work[k * w + j];
            }
        }
        const double scale = 1.0 / work[k * w + k];
        for (int j = 0; j < w; ++j) {
            work[k * w + j] *= scale;
        }
    }
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            out[i * n + j] = work[i * w + n + j];
        }
    }
    return 0;
}

// Matrices are flat arrays stored row by row. With m 3 and n 33, the element in row 1, column 2
// moves from index 35 to index 7. T2 must not overlap T1, since entries would be overwritten
// before they are read.
int kxmctransposematrix(int m, int n, const double *T1, double *T2)
{
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j < n; ++j) {
            T2[j * m + i] = T1[i * n + j];
        }
    }
    return 0;
}

// Works entry by entry, so T3 may be T1 or T2. The fits rely on this to add up their sums and the
// damping in place.
int kxmcsummatrix(int m, int n, const double *T1, const double *T2, double *T3)
{
    for (int i = 0; i < m * n; ++i) {
        T3[i] = T1[i] + T2[i];
    }
    return 0;
}

int kxmcidentmatrix(int m, int n, double *T)
{
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j < n; ++j) {
            T[i * n + j] = i == j ? 1.0 : 0.0;
        }
    }
    return 0;
}

void urmcConvertArrayMat2C(const double *src, double *dest, int srcSize, int rows, int cols)
{
    // The size is checked before the copy, so on a mismatch dest keeps its old content.
    if (srcSize != rows * cols) {
        printf("Error: Source array size does not match the target dimensions.\n");
        return;
    }
    memcpy(dest, src, sizeof(double) * static_cast<size_t>(srcSize));
}

int printshow(int m, int n, const double *data)
{
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j < n; ++j) {
            printf("%f,", data[i * n + j]);
        }
        printf("\n");
    }
    printf("\n");
    return 0;
}

// ---------------------------------------------------------------------------
// DH identification

int kxmcselectrobotmodel(DHSPARAM *DH, int robotType)
{
    // Clearing the record also sets q, base and toolpos to 0, which the nominal table does not
    // supply. The identification therefore starts with a base frame that changes nothing.
    memset(DH, 0, sizeof *DH);
    ROBOT_NOMINAL_DH row;
    // The offset-wrist arm's layout does not fit this model; codes without a
    // row of their own would silently get another arm's table.
    if (robotType != ROB_KX5HB_V1_001 && mathcoreNominalDh(robotType, &row) == 1) {
        KINESDHPARAM nominal;
        kxmcHBrobotDHmodel(robotType, &nominal);
        memcpy(DH->d, nominal.d, sizeof DH->d);
        memcpy(DH->a, nominal.a, sizeof DH->a);
        memcpy(DH->alpha, nominal.alpha, sizeof DH->alpha);
        memcpy(DH->theta, nominal.theta, sizeof DH->theta);
        return 0;
    }
    // Fallback table with lengths of 1 mm or 0; theta stays 0 from the clearing above. The return
    // value is 0 on this path as well, so the log line is what tells the two apart.
    Write_Log(LOG_INFO, "Wrong Robot Type %d", robotType);
    const double d[6] = {0.001, 0, 0, 0.001, 0.001, 0.001};
    const double a[6] = {0, -0.001, -0.001, 0, 0, 0};
    const double alpha[6] = {kPi / 2, 0, 0, kPi / 2, -kPi / 2, 0};
    memcpy(DH->d, d, sizeof d);
    memcpy(DH->a, a, sizeof a);
    memcpy(DH->alpha, alpha, sizeof alpha);
    return 0;
}

namespace {

// A standard-DH link from the sines and cosines of its joint angle and twist.
void linkOfTrig(double d, double a, double s, double c, double sa, double ca, double m[4][4])
{
    // The link turns about z by the joint angle, moves d along z and a along the new x, then turns
    // about x by the twist. At joint angle 0 its origin is therefore at (a, 0, d).
    m[0][0] = c;
    m[0][1] = -s * ca;
    m[0][2] = s * sa;
    m[0][3] = a * c;
    m[1][0] = s;
    m[1][1] = c * ca;
    m[1][2] = -c * sa;
    m[1][3] = a * s;
    m[2][0] = 0;
    m[2][1] = sa;
    m[2][2] = ca;
    m[2][3] = d;
    m[3][0] = 0;
    m[3][1] = 0;
    m[3][2] = 0;
    m[3][3] = 1;
}

}  // namespace

int kxmcDHSingleCom(double d, double a, double alpha, double q, double matrix[4][4])
{
    double s, c, sa, ca;
    sincos(q, &s, &c);
    sincos(alpha, &sa, &ca);
    linkOfTrig(d, a, s, c, sa, ca, matrix);
    return 0;
}

// Multiplies the six links from first to last. q must already contain the offsets theta. Each
// product goes through next, because mul4 cannot write into one of its inputs.
int kxmcrobotfkine(const double *d, const double *a, const double *alpha, const double *q, double matrix[4][4])
{
    double chain[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    for (int i = 0; i < 6; ++i) {
        double link[4][4];
        double next[4][4];
        kxmcDHSingleCom(d[i], a[i], alpha[i], q[i], link);
        mul4(chain, link, next);
        memcpy(chain, next, sizeof chain);
    }
    memcpy(matrix, chain, sizeof chain);
    return 0;
}

// Builds Rz(base[5]) * Ry(base[4]) * Rx(base[3]) with base[0] to base[2] as translation. The
// angles are in radians.
int kxmccomrobotbase(const double *base, double T[4][4])
{
    double sa, ca, sb, cb, sc, cc;
    sincos(base[3], &sa, &ca);
    sincos(base[4], &sb, &cb);
    sincos(base[5], &sc, &cc);
    const double m[4][4] = {
        {cc * cb, cc * sb * sa - ca * sc, cc * sb * ca + sa * sc, base[0]},
        {sc * cb, sc * sb * sa + ca * cc, sc * sb * ca - cc * sa, base[1]},
        {-sb, cb * sa, cb * ca, base[2]},
        {0, 0, 0, 1},
    };
    memcpy(T, m, sizeof m);
    return 0;
}

// Models the measured point as base frame, six links and tool offset. It reads DH.q and not
// DH.theta, so setEvaluatedJoints has to be applied to the record first.
int kxmcbasetoolfkine(DHSPARAM DH, VECT *point)
{
    double base[4][4];
    double chain[4][4];
    double baseChain[4][4];
    kxmccomrobotbase(DH.base, base);
    kxmcrobotfkine(DH.d, DH.a, DH.alpha, DH.q, chain);
    mul4(base, chain, baseChain);
    // The tool has no rotation: its translation moved by base * chain.
    const double t[3] = {DH.toolpos.x, DH.toolpos.y, DH.toolpos.z};
    double p[3];
    for (int r = 0; r < 3; ++r) {
        p[r] = baseChain[r][0] * t[0] + baseChain[r][1] * t[1] + baseChain[r][2] * t[2] + baseChain[r][3];
    }
    *point = {p[0], p[1], p[2]};
    return 0;
}

// DH arrives with the parameter of column col already raised by step, and point is the position
// before that change. The function fills this one column with the difference quotient.
int kxmcDHSingleJacob(DHSPARAM DH, double step, int col, VECT point, double J[3][DH_CALIB_PARAMS])
{
    VECT moved;
    kxmcbasetoolfkine(DH, &moved);
    J[0][col] = (moved.x - point.x) / step;
    J[1][col] = (moved.y - point.y) / step;
    J[2][col] = (moved.z - point.z) / step;
    return 0;
}

namespace {

// The parameter behind Jacobian column col (0..32). A joint-angle offset is
// perturbed through the evaluated joint angle, which already holds it.
double *dhParameter(DHSPARAM *DH, int col)
{
    // Columns 0 to 5 are d, 6 to 11 a, 12 to 17 alpha, 18 to 23 joint angle, 24 to 29 base and 30
    // to 32 tool. Column 20, for example, is the angle of the third joint. kxmcDHJacob must keep
    // the same order, because the solved step is handed out by these numbers.
    if (col < 6) return &DH->d[col];
    if (col < 12) return &DH->a[col - 6];
    if (col < 18) return &DH->alpha[col - 12];
    if (col < 24) return &DH->q[col - 18];
    if (col < 30) return &DH->base[col - 24];
    if (col == 30) return &DH->toolpos.x;
    if (col == 31) return &DH->toolpos.y;
    return &DH->toolpos.z;
}

// q is a working value, formed anew for each point from the measured angle and the current offset,
// both in radians. What the fit identifies is theta.
void setEvaluatedJoints(DHSPARAM *DH, const CARLIBRATIONPARAM &param)
{
    for (int i = 0; i < 6; ++i) {
        DH->q[i] = param.jnt.q[i] + DH->theta[i];
    }
}

}  // namespace

namespace {

// The pieces of one modelled point: base frame, links and the sines and
// cosines behind them, so that a perturbed parameter rebuilds one piece only.
struct PointModel {
    double base[4][4];
    double link[6][4][4];
    double s[6], c[6], sa[6], ca[6];
};

// base * link 1 * ... * link 6 * tool translation.
VECT modelPoint(const PointModel &m, const VECT &tool)
{
    double chain[4][4];
    double next[4][4];
    memcpy(chain, m.base, sizeof chain);
    for (int i = 0; i < 6; ++i) {
        mul4(chain, m.link[i], next);
        memcpy(chain, next, sizeof chain);
    }
    const double t[3] = {tool.x, tool.y, tool.z};
    double p[3];
    for (int r = 0; r < 3; ++r) {
        p[r] = chain[r][0] * t[0] + chain[r][1] * t[1] + chain[r][2] * t[2] + chain[r][3];
    }
    return {p[0], p[1], p[2]};
}

void writeColumn(double J[3][DH_CALIB_PARAMS], int col, const VECT &moved, const VECT &point, double step)
{
    J[0][col] = (moved.x - point.x) / step;
    J[1][col] = (moved.y - point.y) / step;
    J[2][col] = (moved.z - point.z) / step;
}

}  // namespace

// Forward differences as kxmcDHSingleJacob forms them, but each perturbed
// point rebuilds only the piece its parameter enters: the identification
// forms 33 of them per point and iteration.
int kxmcDHJacob(DHSPARAM DH, double J[3][DH_CALIB_PARAMS])
{
    // With a step this small, point and the moved points have to come from the same modelPoint
    // calculation. A rounding difference of 1e-16 in a coordinate already changes the quotient by
    // 0.001.
    const double step = 1e-13;
    PointModel m;
    kxmccomrobotbase(DH.base, m.base);
    for (int i = 0; i < 6; ++i) {
        sincos(DH.q[i], &m.s[i], &m.c[i]);
        sincos(DH.alpha[i], &m.sa[i], &m.ca[i]);
        linkOfTrig(DH.d[i], DH.a[i], m.s[i], m.c[i], m.sa[i], m.ca[i], m.link[i]);
    }
    const VECT point = modelPoint(m, DH.toolpos);
    for (int col = 0; col < 24; ++col) {
        // The first four groups have six columns each, so the remainder is the link index: column
        // 20 belongs to link index 2.
        const int i = col % 6;
        double kept[4][4];
        memcpy(kept, m.link[i], sizeof kept);
        double d = DH.d[i], a = DH.a[i];
        double s = m.s[i], c = m.c[i], sa = m.sa[i], ca = m.ca[i];
        if (col < 6) {
            d += step;
        } else if (col < 12) {
            a += step;
        } else if (col < 18) {
            sincos(DH.alpha[i] + step, &sa, &ca);
        } else {
            sincos(DH.q[i] + step, &s, &c);  // the offset enters through q
        }
        linkOfTrig(d, a, s, c, sa, ca, m.link[i]);
        writeColumn(J, col, modelPoint(m, DH.toolpos), point, step);
        // Each column may differ from the unperturbed model in one parameter only, so the link is
        // put back before the next column.
        memcpy(m.link[i], kept, sizeof kept);
    }
    double keptBase[4][4];
    memcpy(keptBase, m.base, sizeof keptBase);
    for (int col = 24; col < 30; ++col) {
        double base[6];
        memcpy(base, DH.base, sizeof base);
        base[col - 24] += step;
        kxmccomrobotbase(base, m.base);
        writeColumn(J, col, modelPoint(m, DH.toolpos), point, step);
    }
    // The tool columns that follow need the unperturbed base frame again.
    memcpy(m.base, keptBase, sizeof keptBase);
    for (int col = 30; col < DH_CALIB_PARAMS; ++col) {
        VECT tool = DH.toolpos;
        *(col == 30 ? &tool.x : col == 31 ? &tool.y : &tool.z) += step;
        writeColumn(J, col, modelPoint(m, tool), point, step);
    }
    return 0;
}

// Adds the share of one point to the normal equations; left and right must have been cleared
// before the first point. DH is a copy, so the joint angles set here do not reach the caller.
int kxmccomputerlrmatrix(DHSPARAM DH, CARLIBRATIONPARAM param, double left[DH_CALIB_PARAMS][DH_CALIB_PARAMS],
                         double right[DH_CALIB_PARAMS][1])
{
    setEvaluatedJoints(&DH, param);
    double J[3][DH_CALIB_PARAMS];
    kxmcDHJacob(DH, J);
    VECT model;
    kxmcbasetoolfkine(DH, &model);
    // Measured minus modelled: with this sign the solved step is added to the parameters, not
    // subtracted.
    const double residual[3] = {param.POS.pos[0] - model.x, param.POS.pos[1] - model.y, param.POS.pos[2] - model.z};
    accumulateNormal(DH_CALIB_PARAMS, &J[0][0], residual, &left[0][0], &right[0][0]);
    return 0;
}

int kxmccomrobotDHerror(DHSPARAM DH, CARLIBRATIONPARAM param, double *error)
{
    setEvaluatedJoints(&DH, param);
    VECT model;
    kxmcbasetoolfkine(DH, &model);
    *error = distance3(param.POS.pos, model);
    return 0;
}

namespace {

// Distances of the 20 points under DH: their sum of squares and their sum.
void dhErrors(const DHSPARAM &DH, const CARLIBRATIONPARAM *param, double *errors, double *sumSquares, double *sum)
{
    *sumSquares = 0.0;
    *sum = 0.0;
    for (int i = 0; i < DH_CALIB_POINTS; ++i) {
        kxmccomrobotDHerror(DH, param[i], &errors[i]);
        *sumSquares += errors[i] * errors[i];
        *sum += errors[i];
    }
}

void copyJoint(DHSPARAM *to, const DHSPARAM &from, int joint)
{
    to->theta[joint] = from.theta[joint];
    to->d[joint] = from.d[joint];
    to->a[joint] = from.a[joint];
    to->alpha[joint] = from.alpha[joint];
}

// Puts the parameters that mode and coordinate keep back to nominal.
void keepNominal(DHSPARAM *DH, const DHSPARAM &DH0, uint8_t mode, uint8_t coordinate)
{
    copyJoint(DH, DH0, 0);  // the base frame absorbs the first link
    // With coordinate 0 the tool offset is taken as given. Otherwise it is identified and the last
    // link is held instead, because the tool offset lies directly behind that link and can take up
    // its errors.
    if (coordinate == 0) {
        DH->toolpos = DH0.toolpos;
    } else {
        copyJoint(DH, DH0, 5);
    }
    // Mode 1 holds the twists and frees the lengths, mode 2 does the reverse, mode 3 frees both,
    // and any other mode holds both.
    const bool twists = mode == 1 || (mode != 2 && mode != 3);
    const bool lengths = mode == 2 || (mode != 1 && mode != 3);
    if (twists) {
        memcpy(DH->alpha, DH0.alpha, sizeof DH->alpha);
    }
    if (lengths) {
        // These are the lengths that can be held. d[3], d[4], a[1] and a[2] stay free in every
        // mode, and so does d[5] unless the last link is held as a whole.
        DH->d[1] = DH0.d[1];
        DH->d[2] = DH0.d[2];
        DH->a[0] = DH0.a[0];
        DH->a[3] = DH0.a[3];
        DH->a[4] = DH0.a[4];
        DH->a[5] = DH0.a[5];
    }
}

void logDhSet(const DHSPARAM &s)
{
    Write_Log(LOG_INFO,
              "DH:\nd1 %lf d2 %lf d3 %lf d4 %lf d5 %lf d6 %lf\na1 %lf a2 %lf a3 %lf a4 %lf a5 %lf a6 %lf\n"
              "th1 %lf th2 %lf th3 %lf th4 %lf th5 %lf th6 %lf\nal1 %lf al2 %lf al3 %lf al4 %lf al5 %lf al6 %lf\n"
              "bx %lf by %lf bz %lf brx %lf bry %lf brz %lf\ntx %lf ty %lf tz %lf\n",
              s.d[0] * 1000, s.d[1] * 1000, s.d[2] * 1000, s.d[3] * 1000, s.d[4] * 1000, s.d[5] * 1000,
              s.a[0] * 1000, s.a[1] * 1000, s.a[2] * 1000, s.a[3] * 1000, s.a[4] * 1000, s.a[5] * 1000,
              s.theta[0] * kDeg, s.theta[1] * kDeg, s.theta[2] * kDeg, s.theta[3] * kDeg, s.theta[4] * kDeg,
              s.theta[5] * kDeg, s.alpha[0] * kDeg, s.alpha[1] * kDeg, s.alpha[2] * kDeg, s.alpha[3] * kDeg,
              s.alpha[4] * kDeg, s.alpha[5] * kDeg, s.base[0] * 1000, s.base[1] * 1000, s.base[2] * 1000,
              s.base[3] * kDeg, s.base[4] * kDeg, s.base[5] * kDeg, s.toolpos.x * 1000, s.toolpos.y * 1000,
              s.toolpos.z * 1000);
}

}  // namespace

// Starts from the nominal table, tries 1200 damped steps and reports the best set found. The input
// comes in degrees and millimetres and is converted to radians and metres inside the caller's
// array, so the same array must not be passed a second time. fdh receives the deviations from
// nominal; error and RMS are in millimetres.
int kxmcglobalcomputerdh(CARLIBRATIONPARAM *param, uint8_t mode, uint8_t coordinate, double *error,
                         double *RMS, DHCPARAM *fdh, int robotType)
{
    const int n = DH_CALIB_PARAMS;
    for (int i = 0; i < DH_CALIB_POINTS; ++i) {
        CARLIBRATIONPARAM &p = param[i];
        Write_Log(LOG_INFO, "input_param%d laser %lf %lf %lf jnt %lf %lf %lf %lf %lf %lf tool %lf %lf %lf", i,
                  p.POS.pos[0], p.POS.pos[1], p.POS.pos[2], p.jnt.q[0], p.jnt.q[1], p.jnt.q[2], p.jnt.q[3],
                  p.jnt.q[4], p.jnt.q[5], p.toolpos[0], p.toolpos[1], p.toolpos[2]);
        for (int j = 0; j < 6; ++j) {
            p.jnt.q[j] *= kRad;
        }
        for (int j = 0; j < 3; ++j) {
            p.POS.pos[j] *= 0.001;
            p.toolpos[j] *= 0.001;
        }
    }

    DHSPARAM DH0;
    kxmcselectrobotmodel(&DH0, robotType);
    // The tool offset of the first point serves for all points; those of the others are logged and
    // converted, but do not enter the fit.
    DH0.toolpos = {param[0].toolpos[0], param[0].toolpos[1], param[0].toolpos[2]};
    DHSPARAM DH = DH0;
    // Three sets are kept: DH0 is the nominal reference, DH the set at which the next step is
    // formed, and optDH the best one so far.
    DHSPARAM optDH = DH0;

    double keye[DH_CALIB_PARAMS][DH_CALIB_PARAMS];
    kxmcidentmatrix(n, n, &keye[0][0]);
    for (int i = 0; i < n; ++i) {
        // Added to the diagonal of J^T J, this keeps the matrix invertible even where several
        // parameters move the point in the same way, and it shortens the step in directions that
        // the measurements hardly determine.
        keye[i][i] *= 20.0;  // fixed damping
    }

    double err[DH_CALIB_POINTS];
    double sumSquares, sum;
    // The nominal set gives the first value to beat, so the reported RMS cannot be larger than
    // that of the nominal table.
    dhErrors(DH, param, err, &sumSquares, &sum);
    double optRMS = sqrt(sumSquares / DH_CALIB_POINTS);
    double optAVG = sum / DH_CALIB_POINTS;
    Write_Log(LOG_INFO, "Origin RMS:%lfmm AVG:%lfmm", optRMS * 1000, optAVG * 1000);

    int OptCount = 0;
    for (int iter = 0; iter < 1200; ++iter) {
        double left[DH_CALIB_PARAMS][DH_CALIB_PARAMS];
        double right[DH_CALIB_PARAMS][1];
        memset(left, 0, sizeof left);
        memset(right, 0, sizeof right);
        for (int i = 0; i < DH_CALIB_POINTS; ++i) {
            kxmccomputerlrmatrix(DH, param[i], left, right);
        }
        kxmcsummatrix(n, n, &left[0][0], &keye[0][0], &left[0][0]);
        double inverse[DH_CALIB_PARAMS][DH_CALIB_PARAMS];
        if (Matrix_inver(n, &left[0][0], &inverse[0][0]) != 0) {
            continue;  // no step: counts as a rejected trial
        }
        double step[DH_CALIB_PARAMS][1];
        matrix_mul(n, n, 1, &inverse[0][0], &right[0][0], &step[0][0]);

        DH = optDH;
        for (int col = 0; col < n; ++col) {
            // Offsets are stepped in theta here; q is set per point.
            double *target = col >= 18 && col < 24 ? &DH.theta[col - 18] : dhParameter(&DH, col);
            *target += step[col][0];
        }
        // The step is solved for all 33 columns and the held parameters are put back afterwards.
        // This has to happen before the errors are formed, so that the RMS belongs to the set that
        // may be kept.
        keepNominal(&DH, DH0, mode, coordinate);

        dhErrors(DH, param, err, &sumSquares, &sum);
        *RMS = sqrt(sumSquares / DH_CALIB_POINTS);
        // Only a strictly smaller RMS is accepted. A not-a-number RMS fails this comparison as
        // well and so cannot become the best set.
        if (optRMS > *RMS) {
            optRMS = *RMS;
            optAVG = sum / DH_CALIB_POINTS;
            optDH = DH;
            OptCount = iter;
        }
        // Otherwise DH keeps the rejected trial: the next step is formed
        // there and added to the best set.
    }

    for (int i = 0; i < 6; ++i) {
        fdh->d[i] = (optDH.d[i] - DH0.d[i]) * 1000;
        // theta and alpha are reported as nominal minus identified, the other groups as identified
        // minus nominal. An offset that grew by 0.01 rad gives -0.573 degrees, while a d that grew
        // by 0.0002 m gives +0.2 mm.
        fdh->theta[i] = (DH0.theta[i] - optDH.theta[i]) * kDeg;
        fdh->a[i] = (optDH.a[i] - DH0.a[i]) * 1000;
        fdh->alpha[i] = (DH0.alpha[i] - optDH.alpha[i]) * kDeg;
        fdh->base[i] = (optDH.base[i] - DH0.base[i]) * (i < 3 ? 1000 : kDeg);
    }
    // err still holds the distances of the last trial, which need not be the best one, so they are
    // formed again from optDH.
    dhErrors(optDH, param, err, &sumSquares, &sum);
    for (int i = 0; i < DH_CALIB_POINTS; ++i) {
        error[i] = err[i] * 1000;
    }
    *RMS = optRMS * 1000;

    Write_Log(LOG_INFO, "Optimize at iteration%d\tRMS: %lfmm AVG:%lfmm", OptCount, optRMS * 1000, optAVG * 1000);
    logDhSet(optDH);
    return 0;
}

// ---------------------------------------------------------------------------
// All-parameter calibration

ALLDHCPARAM allDHParam;

namespace {

// The seven parameter groups in the order tool, sensor, theta, d, a, alpha,
// beta; each of six values.
const int kGroups = 7;
// realGroup, nominalGroup and stepGroup list their arrays in this order, and the loops over
// kGroups pair them by index. A change here has to be made in all three tables.
enum { GROUP_TOOL, GROUP_SENSOR, GROUP_THETA, GROUP_D, GROUP_A, GROUP_ALPHA, GROUP_BETA };

double *realGroup(int g)
{
    ALLDHCPARAM &s = allDHParam;
    double *groups[kGroups] = {s.toolReal, s.sensorReal, s.thetaReal, s.dReal, s.aReal, s.alphaReal, s.betaReal};
    return groups[g];
}

const double *nominalGroup(int g)
{
    const ALLDHCPARAM &s = allDHParam;
    const double *groups[kGroups] = {s.toolNom, s.sensorNom, s.thetaNom, s.dNom, s.aNom, s.alphaNom, s.betaNom};
    return groups[g];
}

// The step arrays use other letters than the values they belong to: errT is tool, errM sensor,
// errS theta and errP alpha.
double *stepGroup(int g)
{
    ALLDHCPARAM &s = allDHParam;
    double *groups[kGroups] = {s.errT, s.errM, s.errS, s.errD, s.errA, s.errP, s.errB};
    return groups[g];
}

// Columns of the full error model that each model leaves out.
const int kModel1Removed[] = {0, 1, 4, 6, 11, 19, 24, 25, 26, 27, 28, 29};
// Both lists must ascend, because their readers compare a column with the next entry only. Model 1
// drops 12 of 39 columns and keeps 27, among them tool and sensor but nothing of link 6. Model 2
// drops 16 and keeps 23, all of them link parameters, so tool and sensor stay as given. In both,
// beta is free for the second and third link only.
const int kModel2Removed[] = {4, 6, 11, 19, 24, 25, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38};

// The step value behind full column col: link columns are theta, d, a,
// alpha, beta per link, then tool x, y, z and sensor x, y, z, rx, ry, rz.
double *stepOfColumn(int col)
{
    if (col < 30) {
        // Five columns per link: column 17 gives link index 3 and parameter 2, which is errA[3].
        const int link = col / 5;
        const int groupOfParam[5] = {GROUP_THETA, GROUP_D, GROUP_A, GROUP_ALPHA, GROUP_BETA};
        return &stepGroup(groupOfParam[col % 5])[link];
    }
    if (col < 33) {
        return &stepGroup(GROUP_TOOL)[col - 30];
    }
    return &stepGroup(GROUP_SENSOR)[col - 33];
}

// Forward chain of point k at the current values: T[0] = T0t ... T[5] = T5t.
void pointChain(int k, const TRSF &tool, TRSF T[6])
{
    kxmcCalImpSDHTransfMat(allDHParam.pCalib[k].jnt.q, tool, &T[0], &T[1], &T[2], &T[3], &T[4], &T[5]);
}

// Residuals of all points at the current values into the residual vector;
// also the model's Jacobian rows when jacobian is set. Returns the norm.
double evaluatePoints(int model, bool jacobian)
{
    // The residuals in allDHParam are overwritten on each call, so a trial evaluation replaces
    // those of the set before it. The Jacobian is stored for models 1 and 2 only.
    ALLDHCPARAM &s = allDHParam;
    const TRSF tool = frameOf(s.toolReal);
    const TRSF sensor = frameOf(s.sensorReal);
    for (int k = 0; k < ALLPARAM_POINTS; ++k) {
        TRSF T[6];
        pointChain(k, tool, T);
        kxmcCalCalPoseAbsPosErrMat(T[0], sensor, k);
        if (!jacobian) {
            continue;
        }
        double J[7][3][6];
        kxmcCalCoordErrTransfMat(T[0], J[0]);
        for (int i = 1; i < 6; ++i) {
            kxmcCalCoordErrTransfMat(T[i], J[i]);
        }
        // J[i] carries a small error behind link i on to the tool point, using the rest of the
        // chain, T[i]. Behind the sixth link only the tool is left. J[0] spans the whole chain and
        // serves the sensor frame.
        kxmcCalCoordErrTransfMat(tool, J[6]);
        double H[6][3][5];
        for (int link = 0; link < 6; ++link) {
            double G[6][5];
            kxmcCalParamErrTransfMat(s.aReal[link], s.alphaReal[link], s.betaReal[link], G);
            // A 3 x 6 matrix times a 6 x 5 one gives the tool point's movement per unit of each
            // link parameter. J[link + 1] belongs here because G describes the error in the frame
            // behind the link.
            kxmcMahMulMat(&J[link + 1][0][0], &G[0][0], &H[link][0][0], 3, 6, 5);
        }
        double S[6][6];
        kxmcCalSensorErrorTransfMat(s.sensorReal[3] * kRad, s.sensorReal[4] * kRad, s.sensorReal[5] * kRad, S);
        double sensorBlock[3][6];
        kxmcMahMulMat(&J[0][0][0], &S[0][0], &sensorBlock[0][0], 3, 6, 6);
        double toolBlock[3][3];
        kxmcCalToolErrorTransfMat(toolBlock);

        // The blocks stand in the column order that stepOfColumn expects: six links of 5, then
        // tool 3 and sensor 6, together 6 * 5 + 3 + 6 = 39.
        const double *mats[8] = {&H[0][0][0], &H[1][0][0], &H[2][0][0], &H[3][0][0],
                                 &H[4][0][0], &H[5][0][0], &toolBlock[0][0], &sensorBlock[0][0]};
        const int cols[8] = {5, 5, 5, 5, 5, 5, 3, 6};
        double full[3][ALLPARAM_COLS];
        kxmcCalErrorModelMat(&full[0][0], mats, 3, cols, 8);
        if (model == 1) {
            double rows[3][ALLPARAM_MODEL1_COLS];
            kxmcCalErrorModelOpenOrCloseExCoordinateMat(&full[0][0], &rows[0][0], 3, ALLPARAM_COLS,
                                                        ALLPARAM_MODEL1_COLS, kModel1Removed, 12);
            kxmcCalLMBaseJMat(&rows[0][0], &s.exJacbinModel1[0][0], 3, ALLPARAM_ROWS, ALLPARAM_MODEL1_COLS, k);
        } else if (model == 2) {
            double rows[3][ALLPARAM_MODEL2_COLS];
            kxmcCalErrorModelOpenOrCloseExCoordinateMat(&full[0][0], &rows[0][0], 3, ALLPARAM_COLS,
                                                        ALLPARAM_MODEL2_COLS, kModel2Removed, 16);
            kxmcCalLMBaseJMat(&rows[0][0], &s.exJacbinModel2[0][0], 3, ALLPARAM_ROWS, ALLPARAM_MODEL2_COLS, k);
        }
    }
    return kxmcCalLMargRes(&s.errPosPointXYZ[0][0], ALLPARAM_ROWS);
}

// Solves (J^T J + damp I) x = J^T r for the model's columns; -1 when the
// damped matrix cannot be inverted.
int solveStep(const double *J, int cols, double damp, double *solution)
{
    // The buffers are sized for model 1, which has more columns than model 2, so cols must not
    // exceed that number. The residuals are read from allDHParam, so evaluatePoints has to run
    // before this.
    double Jt[ALLPARAM_MODEL1_COLS * ALLPARAM_ROWS];
    double normal[ALLPARAM_MODEL1_COLS * ALLPARAM_MODEL1_COLS];
    double damping[ALLPARAM_MODEL1_COLS * ALLPARAM_MODEL1_COLS];
    double inverse[ALLPARAM_MODEL1_COLS * ALLPARAM_MODEL1_COLS];
    double inverseJt[ALLPARAM_MODEL1_COLS * ALLPARAM_ROWS];
    kxmctransposematrix(ALLPARAM_ROWS, cols, J, Jt);
    kxmcMahMulMat(Jt, J, normal, cols, ALLPARAM_ROWS, cols);
    kxmcidentmatrix(cols, cols, damping);
    for (int i = 0; i < cols * cols; ++i) {
        damping[i] *= damp;
    }
    kxmcsummatrix(cols, cols, normal, damping, normal);
    if (Matrix_inver(cols, normal, inverse) != 0) {
        return -1;
    }
    kxmcMahMulMat(inverse, Jt, inverseJt, cols, cols, ALLPARAM_ROWS);
    kxmcMahMulMat(inverseJt, &allDHParam.errPosPointXYZ[0][0], solution, cols, ALLPARAM_ROWS, 1);
    return 0;
}

// Writes the model's solution into the step groups.
void distributeSolution(int model, const double *solution)
{
    const int *removed = model == 1 ? kModel1Removed : kModel2Removed;
    const int removedCount = model == 1 ? 12 : 16;
    int element = 0;
    int r = 0;
    // The next solution element goes to the next column that was not removed: with model 1,
    // element 0 belongs to column 2, the a of the first link. Removed columns keep their step of 0
    // from the clearing at the start, so their parameters stay nominal.
    for (int col = 0; col < ALLPARAM_COLS; ++col) {
        if (r < removedCount && removed[r] == col) {
            ++r;
            continue;
        }
        double value = solution[element++];
        if (col >= 36) {
            value *= kDeg;  // sensor angles are held in degrees
        }
        *stepOfColumn(col) = value;
    }
}

void logSix(const char *label, const double *v)
{
    Write_Log(LOG_INFO, "%s %f %f %f %f %f %f", label, v[0], v[1], v[2], v[3], v[4], v[5]);
}

// Result record from the best set, now the current values.
void finishCalibration(ALLDHCPARAMERR *out)
{
    // The best set must already be in the real groups, since all deviations and point errors are
    // formed from them.
    ALLDHCPARAM &s = allDHParam;
    for (int i = 0; i < 6; ++i) {
        out->errS[i] = (s.thetaReal[i] - s.thetaNom[i]) * kDeg;
        out->errD[i] = (s.dReal[i] - s.dNom[i]) * 1000;
        out->errA[i] = (s.aReal[i] - s.aNom[i]) * 1000;
        out->errP[i] = (s.alphaReal[i] - s.alphaNom[i]) * kDeg;
        out->errB[i] = (s.betaReal[i] - s.betaNom[i]) * kDeg;
        const double scale = i < 3 ? 1000 : 1;  // angles held in degrees
        out->errM[i] = (s.sensorReal[i] - s.sensorNom[i]) * scale;
        out->errT[i] = (s.toolReal[i] - s.toolNom[i]) * scale;
    }
    const TRSF tool = frameOf(s.toolReal);
    const TRSF sensor = frameOf(s.sensorReal);
    double sumSquares = 0.0;
    for (int k = 0; k < ALLPARAM_POINTS; ++k) {
        TRSF T[6];
        pointChain(k, tool, T);
        TRSF seen;
        // This distance is taken in the measuring frame, while the residual vector is held in the
        // tool frame. A rigid motion keeps lengths, so both give the same error for a point.
        multTrsf(&seen, &sensor, &T[0]);
        out->errPosPoint[k] = distance3(s.pCalib[k].POS.pos, seen.p) * 1000;
        sumSquares += out->errPosPoint[k] * out->errPosPoint[k];
    }
    out->errRMS = sqrt(sumSquares / ALLPARAM_POINTS);
    Write_Log(LOG_INFO, "RMS(mm) %f", out->errRMS);
    for (int k = 0; k < ALLPARAM_POINTS; ++k) {
        Write_Log(LOG_INFO, "point %d abs pos err(mm): %f", k, out->errPosPoint[k]);
    }
    logSix("errS(deg un)", out->errS);
    logSix("errD(mm )", out->errD);
    logSix("errA(mm )", out->errA);
    logSix("errP(deg)", out->errP);
    logSix("errB(deg)", out->errB);
    logSix("errT(mm&deg)", out->errT);
    logSix("errM(mm&deg)", out->errM);
    // Reported as nominal minus identified; the log shows the other sign.
    for (int i = 0; i < 6; ++i) {
        out->errS[i] = -out->errS[i];
    }
}

}  // namespace

// Works from the last link back to the first, so that each product is itself one of the wanted
// results: *T5t is the sixth link times the tool, *T0t the whole chain. q is in radians without
// offsets; thetaReal is added here. The real groups must hold the set to be evaluated.
int kxmcCalImpSDHTransfMat(const double *q, TRSF tool, TRSF *T0t, TRSF *T1t, TRSF *T2t, TRSF *T3t, TRSF *T4t,
                           TRSF *T5t)
{
    const ALLDHCPARAM &s = allDHParam;
    TRSF *out[6] = {T0t, T1t, T2t, T3t, T4t, T5t};
    TRSF after = tool;  // links i+1..6 times the tool
    for (int i = 5; i >= 0; --i) {
        DIFFSDHVALUE row;
        row.d = s.dReal[i];
        row.a = s.aReal[i];
        row.alpha = s.alphaReal[i];
        row.theta = q[i] + s.thetaReal[i];
        row.beta = s.betaReal[i];
        TRSF link;
        DiffTransMatSDHTR(row, &link);
        TRSF chained;
        multTrsf(&chained, &link, &after);
        after = chained;
        *out[i] = after;
    }
    return 0;
}

// Expresses the measured point in the modelled tool frame, so a perfect model gives 0, 0, 0. The
// result goes to rows 3 * index to 3 * index + 2: index 4 fills rows 12 to 14.
int kxmcCalCalPoseAbsPosErrMat(TRSF T0t, TRSF Tm0, int index)
{
    TRSF modelled, inverse, seen;
    multTrsf(&modelled, &Tm0, &T0t);
    invertTrsf(&inverse, &modelled);
    const LASERDATA &m = allDHParam.pCalib[index].POS;
    const TRSF measured = translation({m.pos[0], m.pos[1], m.pos[2]});
    multTrsf(&seen, &inverse, &measured);
    allDHParam.errPosPointXYZ[3 * index][0] = seen.p.x;
    allDHParam.errPosPointXYZ[3 * index + 1][0] = seen.p.y;
    allDHParam.errPosPointXYZ[3 * index + 2][0] = seen.p.z;
    return 0;
}

// A small shift d and a small rotation r at the start of T move its end by d + r x p. Each row
// takes the part of this along one axis of T; since axis . (r x p) equals r . (p x axis), the row
// is the axis followed by p x axis.
int kxmcCalCoordErrTransfMat(TRSF T, double J[3][6])
{
    const VECT axes[3] = {T.n, T.o, T.a};
    for (int r = 0; r < 3; ++r) {
        VECT cross;
        crossVect(&cross, &T.p, &axes[r]);
        const double row[6] = {axes[r].x, axes[r].y, axes[r].z, cross.x, cross.y, cross.z};
        memcpy(J[r], row, sizeof row);
    }
    return 0;
}

// Columns are theta, d, a, alpha and beta; rows are the shift along and the rotation about x, y, z
// in the frame behind the link. With beta 0 this is easy to check: a shifts along x, alpha turns
// about x and beta turns about y.
int kxmcCalParamErrTransfMat(double a, double alpha, double beta, double G[6][5])
{
    const double sa = sin(alpha), ca = cos(alpha);
    const double sb = sin(beta), cb = cos(beta);
    const double g[6][5] = {
        {a * sa * sb, -ca * sb, cb, 0, 0},
        {a * ca, sa, 0, 0, 0},
        {-a * sa * cb, ca * cb, sb, 0, 0},
        {-ca * sb, 0, 0, cb, 0},
        {sa, 0, 0, 0, 1},
        {ca * cb, 0, 0, sb, 0},
    };
    memcpy(G, g, sizeof g);
    return 0;
}

int kxmcCalSensorErrorTransfMat(double rx, double ry, double rz, double mJacbs[6][6])
{
    const double sX = sin(rx), cX = cos(rx);
    const double sY = sin(ry), cY = cos(ry);
    const double sZ = sin(rz), cZ = cos(rz);
    const double m[6][6] = {
        {cY * cZ, cX * sZ + cZ * sX * sY, sX * sZ - cX * cZ * sY, 0, 0, 0},
        {-cY * sZ, cX * cZ - sX * sY * sZ, cZ * sX + cX * sY * sZ, 0, 0, 0},
        {sY, -cY * sX, cX * cY, 0, 0, 0},
        {0, 0, 0, cY * cZ, -cY * sZ, sY},
        {0, 0, 0, -cY * sZ, cZ, 0},
        {0, 0, 0, sY, 0, 1},
    };
    memcpy(mJacbs, m, sizeof m);
    return 0;
}

int kxmcCalToolErrorTransfMat(double mJacbt[3][3])
{
    return kxmcidentmatrix(3, 3, &mJacbt[0][0]);
}

// Multiplies m x n by n x p. The sizes follow the matrices here, while matrix_mul takes them
// first.
int kxmcMahMulMat(const double *A, const double *B, double *C, int m, int n, int p)
{
    matrix_mul(m, n, p, A, B, C);
    return 0;
}

// Sets the blocks side by side: with the link, tool and sensor blocks of evaluatePoints, the links
// start at columns 0, 5 and so on up to 25, the tool at 30 and the sensor at 33. The widths are
// added up before anything is written, so result is untouched when -1 is returned.
int kxmcCalErrorModelMat(double *result, const double *const *mats, int rows, const int *cols, int count)
{
    int total = 0;
    for (int i = 0; i < count; ++i) {
        total += cols[i];
    }
    if (total != ALLPARAM_COLS) {
        printf("Error: Total columns do not match the expected size.\n");
        return -1;
    }
    int offset = 0;
    for (int i = 0; i < count; ++i) {
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols[i]; ++c) {
                result[r * ALLPARAM_COLS + offset + c] = mats[i][r * cols[i] + c];
            }
        }
        offset += cols[i];
    }
    return 0;
}

// remove must ascend, because only its next entry is compared. Removing 0, 1 and 4 makes columns
// 2, 3 and 5 the first three of the new row. Columns beyond dstCols are dropped, so they cannot
// run into the next row.
int kxmcCalErrorModelOpenOrCloseExCoordinateMat(const double *src, double *dst, int rows, int srcCols, int dstCols,
                                                const int *remove, int removeCount)
{
    for (int r = 0; r < rows; ++r) {
        int next = 0;
        int out = 0;
        for (int c = 0; c < srcCols; ++c) {
            if (next < removeCount && remove[next] == c) {
                ++next;
                continue;
            }
            if (out < dstCols) {
                dst[r * dstCols + out] = src[r * srcCols + c];
            }
            ++out;
        }
    }
    return 0;
}

// Copies the rows of one point into the stacked matrix: with 3 rows per point, index 2 starts at
// row 6. cols is the row length of both matrices.
int kxmcCalLMBaseJMat(const double *src, double *dst, int srcRows, int dstRows, int cols, int index)
{
    const int first = index * srcRows;
    if (index < 0 || first + srcRows > dstRows) {
        return -1;  // the block would not fit
    }
    memcpy(dst + static_cast<size_t>(first) * cols, src, sizeof(double) * static_cast<size_t>(srcRows * cols));
    return 0;
}

// The root of the sum of squares without a division by n, so the value grows with the number of
// points.
double kxmcCalLMargRes(const double *array, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        sum += array[i] * array[i];
    }
    return sqrt(sum);
}

// Copies the last column of src into dest, one value per row, and stops at the shorter of the two.
// No mean or root is formed.
int kxmcCalResRMS(const double *src, double *dest, int srcRows, int srcCols, int destRows, int destCols)
{
    (void)destCols;
    for (int i = 0; i < srcRows && i < destRows; ++i) {
        dest[i] = src[i * srcCols + srcCols - 1];
    }
    return 0;
}

// Levenberg-Marquardt fit that works in allDHParam and clears it first. Joint angles and positions
// in pCalib and the positions in tool and sensor are converted in the caller's arrays, which still
// hold radians and metres on return.
int kxmcAllParamCalibration(const int robotType, int model, double *tool, double *sensor,
                            ALLPARAMCALIBPOINTDATA *pCalib, ALLDHCPARAMERR *errAllParam)
{
    for (int k = 0; k < ALLPARAM_POINTS; ++k) {
        const double *p = pCalib[k].POS.pos;
        Write_Log(LOG_INFO, "p %d px %f py %f pz %f", k, p[0], p[1], p[2]);
    }
    for (int k = 0; k < ALLPARAM_POINTS; ++k) {
        const double *j = pCalib[k].jnt.q;
        Write_Log(LOG_INFO, "j %d j1 %f j2 %f j3 %f j4 %f j5 %f j6 %f", k, j[0], j[1], j[2], j[3], j[4], j[5]);
    }
    for (int k = 0; k < ALLPARAM_POINTS; ++k) {
        for (int i = 0; i < 6; ++i) {
            pCalib[k].jnt.q[i] *= kRad;
        }
        for (int i = 0; i < 3; ++i) {
            pCalib[k].POS.pos[i] *= 0.001;
        }
    }
    // Tool and sensor angles stay in degrees, as the frame builder takes them.
    for (int i = 0; i < 3; ++i) {
        tool[i] *= 0.001;
        sensor[i] *= 0.001;
    }
    Write_Log(LOG_INFO, "tool data(m): px %f py %f pz %f rx %f ry %f rz %f", tool[0], tool[1], tool[2], tool[3],
              tool[4], tool[5]);
    Write_Log(LOG_INFO, "sensor data(m): px %f py %f pz %f rx %f ry %f rz %f", sensor[0], sensor[1], sensor[2],
              sensor[3], sensor[4], sensor[5]);
    Write_Log(LOG_INFO, "error model: %d \n", model);
    Write_Log(LOG_INFO, "robot type: %d \n", robotType);

    ALLDHCPARAM &s = allDHParam;
    memset(&s, 0, sizeof s);
    memcpy(s.pCalib, pCalib, sizeof s.pCalib);
    s.dampLM = 1e-4;
    s.iterMaxLM = 500;
    s.upJFlag = 1;
    // Compared with the norm over all residuals in metres, not with a mean: the fit ends early
    // only when all points together come below 1 mm.
    s.posTolerance = 0.001;
    double bestNorm = 999999.0;
    double best[kGroups][6];
    memset(best, 0, sizeof best);

    DIFFKINESDHPARAM nominal;
    kxmcRobotImpDHmodel(robotType, &nominal);
    memcpy(s.thetaNom, nominal.theta, sizeof s.thetaNom);
    memcpy(s.dNom, nominal.d, sizeof s.dNom);
    memcpy(s.aNom, nominal.a, sizeof s.aNom);
    memcpy(s.alphaNom, nominal.alpha, sizeof s.alphaNom);
    memcpy(s.betaNom, nominal.beta, sizeof s.betaNom);
    memcpy(s.toolNom, tool, sizeof s.toolNom);
    memcpy(s.sensorNom, sensor, sizeof s.sensorNom);
    for (int g = 0; g < kGroups; ++g) {
        memcpy(realGroup(g), nominalGroup(g), 6 * sizeof(double));
    }

    // Any other model forms no step. tempFitness then stays 0 from the clearing above, so the loop
    // ends after its first pass and reports the errors of the nominal parameters.
    const bool identifying = model == 1 || model == 2;
    for (int iter = 0; iter < s.iterMaxLM; ++iter) {
        // Once frozen, the Jacobian and the residuals of the last evaluation
        // are used as they are.
        if (s.upJFlag == 1) {
            const double norm = evaluatePoints(model, true);
            // The norm of the nominal set is the first value to beat; from then on errFitness
            // follows the trials.
            if (iter == 0) {
                s.errFitness = norm;
                Write_Log(LOG_INFO, "ini fitness %f", s.errFitness);
            }
        }

        bool solved = true;
        if (model == 1) {
            solved = solveStep(&s.exJacbinModel1[0][0], ALLPARAM_MODEL1_COLS, s.dampLM, s.resErrModel1) == 0;
        } else if (model == 2) {
            solved = solveStep(&s.exJacbinModel2[0][0], ALLPARAM_MODEL2_COLS, s.dampLM, s.resErrModel2) == 0;
        }

        if (solved) {
            // Taken before the step is written, so that a rejected trial can be undone in the
            // parameters and in the step values.
            double stepCopy[kGroups][6];
            double realCopy[kGroups][6];
            for (int g = 0; g < kGroups; ++g) {
                memcpy(stepCopy[g], stepGroup(g), sizeof stepCopy[g]);
                memcpy(realCopy[g], realGroup(g), sizeof realCopy[g]);
            }
            if (identifying) {
                distributeSolution(model, model == 1 ? s.resErrModel1 : s.resErrModel2);
            }
            for (int g = 0; g < kGroups; ++g) {
                for (int i = 0; i < 6; ++i) {
                    realGroup(g)[i] += stepGroup(g)[i];
                }
            }
            if (identifying) {
                // The trial needs the norm only. Leaving the stored Jacobian alone matters after a
                // rejection, because it then stays in use for the following steps.
                s.tempFitness = evaluatePoints(model, false);
            }
            // errFitness also takes over the norm of rejected trials, so the smallest norm and its
            // parameters are kept apart from it.
            if (s.tempFitness < bestNorm) {
                bestNorm = s.tempFitness;
                for (int g = 0; g < kGroups; ++g) {
                    memcpy(best[g], realGroup(g), sizeof best[g]);
                }
            }
            if (s.tempFitness < s.errFitness) {
                s.errFitness = s.tempFitness;
                // Less damping brings the next step closer to a full Gauss-Newton step, more
                // damping makes it shorter. Two accepted trials in a row take 1e-4 to 1e-6.
                s.dampLM /= 10;
            } else {
                // Rejected: the Jacobian stays frozen from now on; the residual
                // vector keeps the rejected trial's values.
                s.upJFlag = 0;
                s.errFitness = s.tempFitness;
                s.dampLM *= 10;
                for (int g = 0; g < kGroups; ++g) {
                    memcpy(stepGroup(g), stepCopy[g], sizeof stepCopy[g]);
                    memcpy(realGroup(g), realCopy[g], sizeof realCopy[g]);
                }
            }
        } else {
            // No step could be formed: a rejected trial that changes nothing.
            s.upJFlag = 0;
            s.dampLM *= 10;
        }

        const bool last = iter == static_cast<int>(s.iterMaxLM) - 1;
        if (s.errFitness < s.posTolerance || last) {
            Write_Log(LOG_INFO, last ? "LMarg exit! iter=iterMax cp after param:"
                                     : "LMarg exit! fitness<std cp after param:");
            // The real groups may hold a set other than the best one at this point, and
            // finishCalibration reads them, so the best set is copied back first.
            for (int g = 0; g < kGroups; ++g) {
                memcpy(realGroup(g), best[g], sizeof best[g]);
            }
            finishCalibration(errAllParam);
            break;
        }
    }

    Write_Log(LOG_INFO, "user input web tool coord(mm deg) px %f py %f pz %f rx %f ry %f rz %f", tool[0] * 1000,
              tool[1] * 1000, tool[2] * 1000, tool[3], tool[4], tool[5]);
    Write_Log(LOG_INFO, "user input web base coord(mm deg) px %f py %f pz %f rx %f ry %f rz %f", sensor[0] * 1000,
              sensor[1] * 1000, sensor[2] * 1000, sensor[3], sensor[4], sensor[5]);
    return 0;
}

// ---------------------------------------------------------------------------
// Calibration check

int kxmcAllParamCheck(const int robotType, int model, int stdValue, const CARTPOSE *robotPos, const VECT *measurePos,
                      const double *tool, const double *sensor, ALLDHCPARAMCHECKERR *errAllParamCheck)
{
    const int n = ALLPARAM_CHECK_POINTS;
    for (int i = 0; i < n; ++i) {
        Write_Log(LOG_INFO, "input(mm) %d measure: px %f py %f pz %f", i, measurePos[i].x, measurePos[i].y,
                  measurePos[i].z);
    }
    for (int i = 0; i < n; ++i) {
        const CARTPOSE &r = robotPos[i];
        Write_Log(LOG_INFO, "input(mm&deg) %d robot: px %f py %f pz %f rx %f ry %f rz %f", i, r.x, r.y, r.z, r.rx,
                  r.ry, r.rz);
    }
    Write_Log(LOG_INFO, "input coord tool(mm&deg) px %f py %f pz %f rx %f ry %f rz %f", tool[0], tool[1], tool[2],
              tool[3], tool[4], tool[5]);
    Write_Log(LOG_INFO, "input coord sensor(mm&deg) px %f py %f pz %f rx %f ry %f rz %f", sensor[0], sensor[1],
              sensor[2], sensor[3], sensor[4], sensor[5]);
    Write_Log(LOG_INFO, "input std var %d cal model %d robot type %d", stdValue, model, robotType);

    // This check stays in millimetres and degrees throughout. tool, model and robotType go to the
    // log only; robotPos is used as the pose of the point just as it is given.
    const TRSF Tm0 = frameOf(sensor);
    TRSF inverse;
    invertTrsf(&inverse, &Tm0);
    ALLDHCPARAMCHECKERR &out = *errAllParamCheck;
    double sum[3] = {0, 0, 0};
    for (int i = 0; i < n; ++i) {
        const TRSF robot = poseFrame(robotPos[i]);
        TRSF seen;
        multTrsf(&seen, &Tm0, &robot);
        // The error is formed in the frame of the measurement. For the output, the measured point
        // is also taken the other way, through the inverse, into the robot's base.
        subtractVect(&out.errCoord[i], &seen.p, &measurePos[i]);
        const TRSF measured = translation(measurePos[i]);
        TRSF inBase;
        multTrsf(&inBase, &inverse, &measured);
        out.measurePosReal[i] = inBase.p;
        out.robotPosReal[i] = {robotPos[i].x, robotPos[i].y, robotPos[i].z};
        // Absolute values are summed, so errors of +2 and -2 cannot cancel each other.
        sum[0] += fabs(out.errCoord[i].x);
        sum[1] += fabs(out.errCoord[i].y);
        sum[2] += fabs(out.errCoord[i].z);
    }
    for (int a = 0; a < 3; ++a) {
        out.errMeanCoord[a] = sum[a] * 0.1;
        out.result[a] = 1;
        // Each axis is judged by itself, and a mean equal to the limit passes: with stdValue 1, a
        // mean of 1.0 gives 1 and a mean of 1.2 gives 0.
        if (static_cast<double>(stdValue) < out.errMeanCoord[a]) {
            out.result[a] = 0;
        }
    }

    const char *pointLine = "point %d pos(mm): px %f py %f pz %f";
    Write_Log(LOG_INFO, "transf after sensor pos:");
    for (int i = 0; i < n; ++i) {
        const VECT &p = out.measurePosReal[i];
        Write_Log(LOG_INFO, pointLine, i, p.x, p.y, p.z);
    }
    Write_Log(LOG_INFO, "web robot pos:");
    for (int i = 0; i < n; ++i) {
        const VECT &p = out.robotPosReal[i];
        Write_Log(LOG_INFO, pointLine, i, p.x, p.y, p.z);
    }
    Write_Log(LOG_INFO, "all point pos err:");
    for (int i = 0; i < n; ++i) {
        const VECT &e = out.errCoord[i];
        Write_Log(LOG_INFO, "point %d err(mm): dpx %f dpy %f dpz %f", i, e.x, e.y, e.z);
    }
    Write_Log(LOG_INFO, "check mean pos err(mm): dpx %f dpy %f dpz %f", out.errMeanCoord[0], out.errMeanCoord[1],
              out.errMeanCoord[2]);
    Write_Log(LOG_INFO, "check craft res: exis-x %d exis-y %d exis-z %d", out.result[0], out.result[1],
              out.result[2]);
    return 0;
}

// ---------------------------------------------------------------------------
// Base frame and TCP identification

namespace {

const int kCoordParams = 9;

// Modelled point of a pose: base frame * robot frame * tool translation.
VECT coordModel(const DHSPARAM &DH, const TRSF &robot)
{
    // In this part the angles in DH.base are degrees, because frameOf takes degrees. The DH
    // identification keeps the same field in radians, so a record cannot be passed from one to the
    // other.
    const TRSF base = frameOf(DH.base);
    const TRSF tool = translation(DH.toolpos);
    TRSF baseRobot, full;
    multTrsf(&baseRobot, &base, &robot);
    multTrsf(&full, &baseRobot, &tool);
    return full.p;
}

void coordErrors(const DHSPARAM &DH, const TRSF *robot, const VECT *measurePos, double *sumSquares, double *sum)
{
    *sumSquares = 0.0;
    *sum = 0.0;
    for (int i = 0; i < COORD_TRANS_POINTS; ++i) {
        const double e = distanceVect(coordModel(DH, robot[i]), measurePos[i]);
        *sumSquares += e * e;
        *sum += e;
    }
}

// Columns 0 to 5 are the base frame and 6 to 8 the tool offset; the solved step is read back by
// the same numbers.
double *coordParameter(DHSPARAM *DH, int col)
{
    if (col < 6) return &DH->base[col];
    if (col == 6) return &DH->toolpos.x;
    if (col == 7) return &DH->toolpos.y;
    return &DH->toolpos.z;
}

}  // namespace

// Finds the base frame that brings the robot poses onto the measured points and, when coordinate
// is not 0, the tool offset as well. It uses the same damped iteration as the DH identification,
// but works in millimetres and degrees without conversion and leaves its inputs unchanged.
int kxmcCoordTrans(const CARTPOSE *robotPos, const VECT *measurePos, uint8_t coordinate, VECT toolPos, VECT *transPos,
                   CARTPOSE *baseTrans, VECT *TCP)
{
    const int n = kCoordParams;
    const int points = COORD_TRANS_POINTS;
    for (int i = 0; i < points; ++i) {
        const CARTPOSE &r = robotPos[i];
        Write_Log(LOG_INFO, "input_param%d measure %lf %lf %lf robot %lf %lf %lf %lf %lf %lf", i, measurePos[i].x,
                  measurePos[i].y, measurePos[i].z, r.x, r.y, r.z, r.rx, r.ry, r.rz);
    }
    Write_Log(LOG_INFO, "coord %d tool %lf %lf %lf", coordinate, toolPos.x, toolPos.y, toolPos.z);

    TRSF robot[COORD_TRANS_POINTS];
    for (int i = 0; i < points; ++i) {
        // The robot poses do not change during the fit, so their frames are built once and reused
        // by each model evaluation.
        robot[i] = poseFrame(robotPos[i]);
    }
    DHSPARAM DH;
    memset(&DH, 0, sizeof DH);
    // With coordinate 0 the given tool offset is fixed. Otherwise the search for it starts at 0
    // and toolPos does not enter the fit.
    if (coordinate == 0) {
        DH.toolpos = toolPos;
    }
    DHSPARAM optDH = DH;
    double keye[kCoordParams][kCoordParams];
    kxmcidentmatrix(n, n, &keye[0][0]);
    for (int i = 0; i < n; ++i) {
        keye[i][i] *= 20.0;
    }

    // The first value to beat is the plain distance between robot and measured positions, without
    // base frame or tool. If no trial gets below it, the result is a base of 0 and the tool offset
    // at its starting value.
    double sumSquares = 0.0, sum = 0.0;
    for (int i = 0; i < points; ++i) {
        const VECT position = {robotPos[i].x, robotPos[i].y, robotPos[i].z};
        const double e = distanceVect(position, measurePos[i]);
        sumSquares += e * e;
        sum += e;
    }
    double optRMS = sqrt(sumSquares / points);
    double optAVG = sum / points;
    Write_Log(LOG_INFO, "Origin RMS:%lfmm AVG:%lfmm", optRMS, optAVG);

    // This is 0.001 mm for the position columns and 0.001 degrees for the angle columns. The
    // quotients of the angle columns are thus per degree, and their solved steps come out in
    // degrees.
    const double delta = 0.001;
    for (int iter = 0; iter < 1200; ++iter) {
        double left[kCoordParams][kCoordParams];
        double right[kCoordParams][1];
        memset(left, 0, sizeof left);
        memset(right, 0, sizeof right);
        for (int i = 0; i < points; ++i) {
            const VECT model = coordModel(DH, robot[i]);
            double J[3][kCoordParams];
            for (int col = 0; col < n; ++col) {
                DHSPARAM moved = DH;
                *coordParameter(&moved, col) += delta;
                const VECT m = coordModel(moved, robot[i]);
                J[0][col] = (m.x - model.x) / delta;
                J[1][col] = (m.y - model.y) / delta;
                J[2][col] = (m.z - model.z) / delta;
            }
            const double residual[3] = {measurePos[i].x - model.x, measurePos[i].y - model.y,
                                        measurePos[i].z - model.z};
            accumulateNormal(n, &J[0][0], residual, &left[0][0], &right[0][0]);
        }
        kxmcsummatrix(n, n, &left[0][0], &keye[0][0], &left[0][0]);
        double inverse[kCoordParams][kCoordParams];
        if (Matrix_inver(n, &left[0][0], &inverse[0][0]) != 0) {
            continue;  // no step: counts as a rejected trial
        }
        double step[kCoordParams][1];
        matrix_mul(n, n, 1, &inverse[0][0], &right[0][0], &step[0][0]);

        // The step is added to the best set, although it was formed at DH. After a rejected trial
        // the two differ, because DH keeps that trial.
        for (int i = 0; i < 6; ++i) {
            DH.base[i] = optDH.base[i] + step[i][0];
        }
        // Columns 6 to 8 are solved in either case; with coordinate 0 their step is dropped and
        // the tool stays as given.
        DH.toolpos = toolPos;
        if (coordinate != 0) {
            DH.toolpos = {optDH.toolpos.x + step[6][0], optDH.toolpos.y + step[7][0], optDH.toolpos.z + step[8][0]};
        }
        coordErrors(DH, robot, measurePos, &sumSquares, &sum);
        const double rms = sqrt(sumSquares / points);
        if (rms < optRMS) {
            optRMS = rms;
            optAVG = sum / points;
            optDH = DH;
        }
    }

    Write_Log(LOG_INFO, "optERROR RMS: %lfmm Average: %lfmm", optRMS, optAVG);
    for (int i = 0; i < points; ++i) {
        // Formed from optDH, because DH may hold a rejected last trial.
        transPos[i] = coordModel(optDH, robot[i]);
        Write_Log(LOG_INFO, "newPose%d %lf %lf %lf", i, transPos[i].x, transPos[i].y, transPos[i].z);
    }
    baseTrans->x = optDH.base[0];
    baseTrans->y = optDH.base[1];
    baseTrans->z = optDH.base[2];
    baseTrans->rx = optDH.base[3];
    baseTrans->ry = optDH.base[4];
    baseTrans->rz = optDH.base[5];
    *TCP = optDH.toolpos;
    Write_Log(LOG_INFO, "base %lf %lf %lf %lf %lf %lf TCP %lf %lf %lf opt %lf", baseTrans->x, baseTrans->y,
              baseTrans->z, baseTrans->rx, baseTrans->ry, baseTrans->rz, TCP->x, TCP->y, TCP->z, optRMS);
    return 0;
}

// ---------------------------------------------------------------------------
// Plane normal and plane TCP

int kxmcCalcPlaneNormal(const CARTPOSE *TouchPoint, VECT *normal)
{
    // Each touch gives one row x, y, 1 with the height z on the right. Four touches for three
    // unknowns leave one to spare, so the fit spreads touching errors instead of following one
    // point.
    double M[4][3];
    double z[4][1];
    for (int i = 0; i < 4; ++i) {
        const CARTPOSE &t = TouchPoint[i];
        Write_Log(LOG_INFO, "touch %d x %lf y %lf z %lf", i, t.x, t.y, t.z);
        M[i][0] = t.x;
        M[i][1] = t.y;
        M[i][2] = 1.0;
        z[i][0] = t.z;
    }
    // Least-squares plane z = A x + B y + C.
    double Mt[3][4], MtM[3][3], inverse[3][3], inverseMt[3][4], abc[3][1];
    kxmctransposematrix(4, 3, &M[0][0], &Mt[0][0]);
    matrix_mul(3, 4, 3, &Mt[0][0], &M[0][0], &MtM[0][0]);
    if (Matrix_inver(3, &MtM[0][0], &inverse[0][0]) != 0) {
        return -1;  // a vertical plane: z is no function of x and y
    }
    matrix_mul(3, 3, 4, &inverse[0][0], &Mt[0][0], &inverseMt[0][0]);
    matrix_mul(3, 4, 1, &inverseMt[0][0], &z[0][0], &abc[0][0]);

    // For z = A x + B y + C the vector (A, B, -1) is perpendicular to the plane. It is turned
    // upwards below: a level plane gives (0, 0, -1), which becomes (0, 0, 1).
    const VECT up = {abc[0][0], abc[1][0], -1.0};
    TRSF frame;
    unitVect(&frame.a, &up);
    if (frame.a.z < 0) {
        frame.a = {-frame.a.x, -frame.a.y, -frame.a.z};
    }
    // The normal has a z part other than 0, so it is not parallel to this y axis and the cross
    // product has a direction. The two cross products complete a right-handed frame; for a level
    // plane it is the unit frame.
    const VECT y = {0.0, 1.0, 0.0};
    VECT cross;
    crossVect(&cross, &y, &frame.a);
    unitVect(&frame.n, &cross);
    crossVect(&frame.o, &frame.a, &frame.n);
    frame.p = {0.0, 0.0, 0.0};
    // normal receives the angles of the frame, not a direction vector.
    trsfToRpy(&normal->x, &normal->y, &normal->z, &frame);
    Write_Log(LOG_INFO, "normal out rx %lf ry %lf rz %lf", normal->x, normal->y, normal->z);
    return 0;
}

int kxmcCalcPlaneTCP(VECT normal, const CARTPOSE *TouchPoint, VECT *TCP)
{
    // The angles are 20, 30 and 20 degrees: the tilts of the second, third and fourth touch
    // against the first. The touches must come in this order and with these tilts, since the
    // equations below have them built in.
    const double theta[3] = {0.3490658503988659, 0.5235987755982988, 0.3490658503988659};
    TRSF tool = translation(normal);
    TRSF toolInverse;
    invertTrsf(&toolInverse, &tool);
    double flangeZ[4];
    for (int i = 0; i < 4; ++i) {
        const TRSF touch = poseFrame(TouchPoint[i]);
        TRSF flange;
        multTrsf(&flange, &touch, &toolInverse);
        flangeZ[i] = flange.p.z;
    }
    // The first touch is the reference. Tilting by t about a resting tip lowers the flange by u *
    // (1 - cos t) + v * sin t, with u along the tool and v across it: u 100, v 0 and 20 degrees
    // give about 6.03.
    const double dz[3] = {flangeZ[0] - flangeZ[1], flangeZ[0] - flangeZ[2], flangeZ[0] - flangeZ[3]};
    const double A[2][2] = {{1 - cos(theta[0]), sin(theta[0])}, {1 - cos(theta[1]), sin(theta[1])}};
    double inverse[2][2];
    Matrix_inver(2, &A[0][0], &inverse[0][0]);  // a fixed regular matrix
    // Two tilts in the same direction give two equations for u and v. The angles have to differ,
    // or the rows of A would be equal and have no inverse.
    const double rhs[2][1] = {{dz[0]}, {dz[1]}};
    double uv[2][1];
    matrix_mul(2, 2, 1, &inverse[0][0], &rhs[0][0], &uv[0][0]);
    const double u = uv[0][0];
    const double v = uv[1][0];
    TCP->z = u;
    TCP->x = v;
    // The last touch tilts in the other direction, with dz[2] = u * (1 - cos t) - y * sin t. It is
    // solved for y, which needs u from the system above.
    TCP->y = (u * (1 - cos(theta[2])) - dz[2]) / sin(theta[2]);
    Write_Log(LOG_INFO, "TCP out x %lf y %lf z %lf", TCP->x, TCP->y, TCP->z);
    return 0;
}
