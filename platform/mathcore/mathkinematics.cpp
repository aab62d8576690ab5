// Forward and inverse kinematics of the six-joint arms, from the nominal
// standard-DH table of each robot-type code plus the six single corrections.
//
// Arms with the common layout (joints 2, 3 and 4 parallel, no offsets but d1,
// a2, a3, d4, d5, d6) get a closed-form forward and inverse solution. Both
// work in frame 1 (after joint 1), where the arm is a planar two-link chain
// plus the wrist:
//   frame 1 -> flange rotation = Rz(t234) Rx(90) Rz(t5) Rx(-90) Rz(t6)
//   origin of frame 5 in frame 1 = (a2 c2 + a3 c23 + d5 s234,
//                                   a2 s2 + a3 s23 - d5 c234, d4)
// Other layouts get the plain chain of link transforms and an iterative
// inverse.
#include "jubomath.h"
#include "mathfastangle.h"
#include "robotgeometry.h"

#include <math.h>
#include <string.h>

namespace {

constexpr double kDegToRad = M_PI / 180.0;
constexpr double kRadToDeg = 180.0 / M_PI;

// Below this |sin(t5)| the wrist axes 4 and 6 line up; joint 6 is then set to
// 0 and joint 4 takes the whole turn.
constexpr double kWristSingular = 1e-12;
// Rounding slack for a fully stretched or folded elbow.
constexpr double kElbowSlack = 1e-12;

constexpr unsigned long kShoulderBit = 1;
constexpr unsigned long kElbowBit = 2;
constexpr unsigned long kWristBit = 4;

struct ArmGeometry {
    double d[6];      // mm
    double a[6];      // mm
    double ca[6];     // cos(alpha)
    double sa[6];     // sin(alpha)
    double theta[6];  // constant offsets, radians
    bool commonLayout;
    bool pitchedUp;   // joints 2 and 4 wrap around +90 instead of -90
};

// Exact 0 and +-1 for the quarter turns of the table, so that the closed
// form and the chain agree to the last bit.
inline void twist(double alpha, double *c, double *s)
{
    if (alpha == 0.0) {
        *c = 1.0;
        *s = 0.0;
    } else if (alpha == M_PI / 2) {
        *c = 0.0;
        *s = 1.0;
    } else if (alpha == -M_PI / 2) {
        *c = 0.0;
        *s = -1.0;
    } else {
        *c = cos(alpha);
        *s = sin(alpha);
    }
}

void nominalGeometry(int robotType, ArmGeometry *g)
{
    ROBOT_NOMINAL_DH nominal;
    mathcoreNominalDh(robotType, &nominal);
    for (int i = 0; i < 6; ++i) {
        g->d[i] = nominal.d[i] * 1000.0;
        g->a[i] = nominal.a[i] * 1000.0;
        g->theta[i] = nominal.theta[i];
        twist(nominal.alpha[i], &g->ca[i], &g->sa[i]);
    }
    static const double kCommonAlpha[6] = {M_PI / 2, 0, 0, M_PI / 2, -M_PI / 2, 0};
    bool common = nominal.d[1] == 0.0 && nominal.d[2] == 0.0 && nominal.a[0] == 0.0 &&
                  nominal.a[3] == 0.0 && nominal.a[4] == 0.0 && nominal.a[5] == 0.0;
    for (int i = 0; i < 6 && common; ++i) {
        common = nominal.alpha[i] == kCommonAlpha[i];
    }
    g->commonLayout = common;
    g->pitchedUp = nominal.theta[1] != 0.0;
}

// Each thread keeps the geometry of the code it used last: the motion cycle
// and the configuration search call with one code over and over.
struct GeometryCache {
    bool valid;
    int code;
    ArmGeometry nominal;
};
// Initial-exec: the library is loaded with the program, and the accesses
// then cost no call in the 1 ms cycle.
__attribute__((tls_model("initial-exec"))) thread_local GeometryCache tCache;

void loadGeometry(int robotType, const JMC_DH_CMPST *dh, ArmGeometry *g)
{
    GeometryCache &cache = tCache;
    if (!cache.valid || cache.code != robotType) {
        nominalGeometry(robotType, &cache.nominal);
        cache.code = robotType;
        cache.valid = true;
    }
    *g = cache.nominal;
    if (dh != nullptr) {
        g->d[0] += dh->cmpstD1;
        g->a[1] += dh->cmpstA2;
        g->a[2] += dh->cmpstA3;
        g->d[3] += dh->cmpstD4;
        g->d[4] += dh->cmpstD5;
        g->d[5] += dh->cmpstD6;
    }
}

// The geometry with the corrections for the forward kinematics: each thread
// keeps that of the last code and corrections, which the cycle passes call
// after call.
struct CorrectedGeometry {
    bool valid;
    int code;
    bool corrected;
    JMC_DH_CMPST dh;
    ArmGeometry geometry;
};
__attribute__((tls_model("initial-exec"))) thread_local CorrectedGeometry tCorrected;

const ArmGeometry &correctedGeometry(int robotType, const JMC_DH_CMPST *dh)
{
    CorrectedGeometry &c = tCorrected;
    if (!c.valid || c.code != robotType || c.corrected != (dh != nullptr) ||
        (dh != nullptr && memcmp(dh, &c.dh, sizeof *dh) != 0)) {
        loadGeometry(robotType, dh, &c.geometry);
        c.valid = true;
        c.code = robotType;
        c.corrected = dh != nullptr;
        if (dh != nullptr) {
            c.dh = *dh;
        }
    }
    return c.geometry;
}

// round() without the library call: halves away from zero.
inline double roundHalfAway(double x)
{
    if (!(fabs(x) < 1e15)) {
        return round(x);
    }
    return (double)(long long)(x >= 0.0 ? x + 0.5 : x - 0.5);
}

// Well inside the range the rounded turn count is +0 and taking it off
// gives back the angle itself: no conversions needed.
constexpr double kInsideHalfTurn = 179.0;

// Degrees in [-180, 180].
inline double wrapJoint(double q)
{
    if (fabs(q) < kInsideHalfTurn) {
        return q;
    }
    return q - roundHalfAway(q * (1.0 / 360.0)) * 360.0;
}

// Degrees in [-270, 90], or [-90, 270] for arms whose joint 2 offset turns
// the arm over.
inline double wrapPitchJoint(double q, bool pitchedUp)
{
    const double shifted = pitchedUp ? q - 90.0 : q + 90.0;
    if (fabs(shifted) < kInsideHalfTurn) {
        return q;
    }
    return q - roundHalfAway(shifted * (1.0 / 360.0)) * 360.0;
}

// Frame 1 -> base: Rz(t1) Rx(90), origin raised by d1.
inline VECT frame1ToBase(double c1, double s1, double x, double y, double z)
{
    return VECT{c1 * x + s1 * z, s1 * x - c1 * z, y};
}

inline VECT baseToFrame1(double c1, double s1, const VECT &b)
{
    return VECT{c1 * b.x + s1 * b.y, b.z, s1 * b.x - c1 * b.y};
}

// x5: x of the origin of frame 5 seen from frame 1. Joints 3 and 5 count as
// given, not wrapped into one turn, as the kinematic model words the same
// arms: a joint past a half turn must not change the word with the
// compensation mode.
unsigned long configurationWord(double x5, const double *joints)
{
    unsigned long word = 0;
    if (x5 <= 0.0) {
        word |= kShoulderBit;
    }
    if (joints[2] >= 0.0) {
        word |= kElbowBit;
    }
    if (joints[4] <= 0.0) {
        word |= kWristBit;
    }
    return word;
}

int forwardCommon(TRSF *t, unsigned long *config, const double *joints, const ArmGeometry &g)
{
    double c[6], s[6];
    for (int i = 0; i < 6; ++i) {
        mathcore::fastSinCos(joints[i] * kDegToRad + g.theta[i], &s[i], &c[i]);
    }
    double c23 = c[1] * c[2] - s[1] * s[2];
    double s23 = s[1] * c[2] + c[1] * s[2];
    double c234 = c23 * c[3] - s23 * s[3];
    double s234 = s23 * c[3] + c23 * s[3];
    double c5 = c[4], s5 = s[4], c6 = c[5], s6 = s[5];

    // Flange rotation in frame 1.
    VECT n1{c234 * c5 * c6 - s234 * s6, s234 * c5 * c6 + c234 * s6, s5 * c6};
    VECT o1{-c234 * c5 * s6 - s234 * c6, -s234 * c5 * s6 + c234 * c6, -s5 * s6};
    VECT a1{-c234 * s5, -s234 * s5, c5};
    // Origin of frame 5, then the flange, in frame 1.
    double x5 = g.a[1] * c[1] + g.a[2] * c23 + g.d[4] * s234;
    double y5 = g.a[1] * s[1] + g.a[2] * s23 - g.d[4] * c234;
    double z5 = g.d[3];
    double x6 = x5 + g.d[5] * a1.x;
    double y6 = y5 + g.d[5] * a1.y;
    double z6 = z5 + g.d[5] * a1.z;

    double c1 = c[0], s1 = s[0];
    t->n = frame1ToBase(c1, s1, n1.x, n1.y, n1.z);
    t->o = frame1ToBase(c1, s1, o1.x, o1.y, o1.z);
    t->a = frame1ToBase(c1, s1, a1.x, a1.y, a1.z);
    t->p = frame1ToBase(c1, s1, x6, y6, z6);
    t->p.z += g.d[0];

    *config = configurationWord(x5, joints);
    return 0;
}

void chainFrames(const double *th, const ArmGeometry &g, VECT *origin, VECT *axis,
                 TRSF *flange, double *x5);

int forwardChain(TRSF *t, unsigned long *config, const double *joints, const ArmGeometry &g)
{
    double th[6];
    for (int i = 0; i < 6; ++i) {
        th[i] = joints[i] * kDegToRad + g.theta[i];
    }
    VECT origin[6], axis[6];
    double x5;
    chainFrames(th, g, origin, axis, t, &x5);
    *config = configurationWord(x5, joints);
    return 0;
}

int unreachable(double *joints)
{
    for (int i = 0; i < 6; ++i) {
        joints[i] = NAN;
    }
    return -1;
}

// ---- Numeric inverse for the layouts without a closed form ----

// Origins and z axes of the frames before each joint, the flange and the x
// of the origin of frame 5 in frame 1, for joint angles th (radians, with
// the offsets).
void chainFrames(const double *th, const ArmGeometry &g, VECT *origin, VECT *axis,
                 TRSF *flange, double *x5)
{
    TRSF chain;
    unitTrsf(&chain);
    TRSF toFrame5;
    for (int i = 0; i < 6; ++i) {
        origin[i] = chain.p;
        axis[i] = chain.a;
        double ct = cos(th[i]), st = sin(th[i]);
        TRSF link;
        link.n = VECT{ct, st, 0.0};
        link.o = VECT{-st * g.ca[i], ct * g.ca[i], g.sa[i]};
        link.a = VECT{st * g.sa[i], -ct * g.sa[i], g.ca[i]};
        link.p = VECT{g.a[i] * ct, g.a[i] * st, g.d[i]};
        if (i == 1) {
            toFrame5 = link;
        } else if (i >= 2 && i <= 4) {
            multTrsf(&toFrame5, &toFrame5, &link);
        }
        multTrsf(&chain, &chain, &link);
    }
    *flange = chain;
    *x5 = toFrame5.p.x;
}

// Solves the 6x6 system m x = b in place by elimination with pivoting.
bool solve6(double m[6][6], double b[6])
{
    for (int col = 0; col < 6; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 6; ++r) {
            if (fabs(m[r][col]) > fabs(m[pivot][col])) {
                pivot = r;
            }
        }
        if (!(fabs(m[pivot][col]) > 1e-300)) {
            return false;
        }
        for (int j = 0; j < 6; ++j) {
            double tmp = m[col][j];
            m[col][j] = m[pivot][j];
            m[pivot][j] = tmp;
        }
        double tb = b[col];
        b[col] = b[pivot];
        b[pivot] = tb;
        for (int r = col + 1; r < 6; ++r) {
            double f = m[r][col] / m[col][col];
            for (int j = col; j < 6; ++j) {
                m[r][j] -= f * m[col][j];
            }
            b[r] -= f * b[col];
        }
    }
    for (int r = 5; r >= 0; --r) {
        double sum = b[r];
        for (int j = r + 1; j < 6; ++j) {
            sum -= m[r][j] * b[j];
        }
        b[r] = sum / m[r][r];
    }
    return true;
}

// Damped Newton steps from th towards the pose t; true when it converged.
bool newtonToPose(double *th, const TRSF &t, const ArmGeometry &g, double *x5)
{
    // Orientation error weighs like position error at this lever (mm/rad).
    constexpr double kLever = 500.0;
    constexpr int kIterations = 60;
    constexpr double kMaxStep = 0.3;  // rad per joint and step
    for (int iter = 0; iter < kIterations; ++iter) {
        VECT origin[6], axis[6];
        TRSF f;
        chainFrames(th, g, origin, axis, &f, x5);
        VECT dp{t.p.x - f.p.x, t.p.y - f.p.y, t.p.z - f.p.z};
        VECT cn, co, ca;
        crossVect(&cn, &f.n, &t.n);
        crossVect(&co, &f.o, &t.o);
        crossVect(&ca, &f.a, &t.a);
        VECT w{0.5 * (cn.x + co.x + ca.x), 0.5 * (cn.y + co.y + ca.y),
               0.5 * (cn.z + co.z + ca.z)};
        double posErr = sqrt(dp.x * dp.x + dp.y * dp.y + dp.z * dp.z);
        double rotErr = sqrt(w.x * w.x + w.y * w.y + w.z * w.z);
        // The rotation error of the columns also vanishes for a half turn:
        // accept only when the columns really agree.
        bool sameRotation = f.n.x * t.n.x + f.n.y * t.n.y + f.n.z * t.n.z > 0.0 &&
                            f.a.x * t.a.x + f.a.y * t.a.y + f.a.z * t.a.z > 0.0;
        if (posErr < 1e-9 && rotErr < 1e-13 && sameRotation) {
            return true;
        }
        double e[6] = {dp.x, dp.y, dp.z, kLever * w.x, kLever * w.y, kLever * w.z};
        double jac[6][6];
        for (int i = 0; i < 6; ++i) {
            VECT r{f.p.x - origin[i].x, f.p.y - origin[i].y, f.p.z - origin[i].z}, v;
            crossVect(&v, &axis[i], &r);
            jac[0][i] = v.x;
            jac[1][i] = v.y;
            jac[2][i] = v.z;
            jac[3][i] = kLever * axis[i].x;
            jac[4][i] = kLever * axis[i].y;
            jac[5][i] = kLever * axis[i].z;
        }
        // (J^T J + mu I) step = J^T e, with a slight damping that only
        // matters near a singular pose.
        double normal[6][6], rhs[6], trace = 0.0;
        for (int i = 0; i < 6; ++i) {
            for (int j = 0; j < 6; ++j) {
                double sum = 0.0;
                for (int k = 0; k < 6; ++k) {
                    sum += jac[k][i] * jac[k][j];
                }
                normal[i][j] = sum;
            }
            double sum = 0.0;
            for (int k = 0; k < 6; ++k) {
                sum += jac[k][i] * e[k];
            }
            rhs[i] = sum;
            trace += normal[i][i];
        }
        double mu = 1e-12 * trace + (posErr + kLever * rotErr) * 1e-6 * trace / 6.0;
        for (int i = 0; i < 6; ++i) {
            normal[i][i] += mu;
        }
        if (!solve6(normal, rhs)) {
            return false;
        }
        double largest = 0.0;
        for (double step : rhs) {
            largest = fmax(largest, fabs(step));
        }
        double scale = largest > kMaxStep ? kMaxStep / largest : 1.0;
        for (int i = 0; i < 6; ++i) {
            th[i] += scale * rhs[i];
        }
    }
    return false;
}

// Starts spread over the branch the configuration names; the first that
// converges into that configuration wins.
int inverseNumeric(double *joints, const TRSF *t, unsigned long config, const ArmGeometry &g)
{
    const double toward = atan2(t->p.y, t->p.x) * kRadToDeg;
    const double elbowStarts[2] = {60.0, 150.0};
    const double shoulderStarts[4] = {0.0, 180.0, 90.0, -90.0};
    const double pitchStarts[2] = {-90.0, -30.0};
    const double wristTurns[2] = {0.0, 180.0};
    const double elbowSign = (config & kElbowBit) ? 1.0 : -1.0;
    const double wristSign = (config & kWristBit) ? -1.0 : 1.0;
    for (double elbow : elbowStarts) {
        for (double shoulder : shoulderStarts) {
            for (double pitch : pitchStarts) {
                for (double turn : wristTurns) {
                    const double start[6] = {toward + shoulder, pitch, elbowSign * elbow,
                                             turn - 90.0, wristSign * 90.0, 0.0};
                    double th[6];
                    for (int i = 0; i < 6; ++i) {
                        th[i] = start[i] * kDegToRad + g.theta[i];
                    }
                    double x5;
                    if (!newtonToPose(th, *t, g, &x5)) {
                        continue;
                    }
                    double q[6];
                    for (int i = 0; i < 6; ++i) {
                        double deg = (th[i] - g.theta[i]) * kRadToDeg;
                        q[i] = (i == 1 || i == 3) ? wrapPitchJoint(deg, g.pitchedUp)
                                                  : wrapJoint(deg);
                    }
                    if (configurationWord(x5, q) == config) {
                        memcpy(joints, q, sizeof q);
                        return 0;
                    }
                }
            }
        }
    }
    return unreachable(joints);
}

// The inverse solution comes in three stages: joint 1 (shoulder choice),
// joints 5, 6 and the sum of joints 2..4 plus the elbow's opening (wrist
// choice), and joints 2, 3, 4 (elbow choice).
struct ShoulderBranch {
    bool reachable;
    double c1, s1, t1;
    double q1;       // joint 1 as returned, degrees
    double x5, pz;   // wrist centre: x in frame 1, height in the base
    VECT n1, o1, a1;  // flange rotation in frame 1
};

struct WristBranch {
    bool reachable;
    double t5, t6, t234;
    double c234, s234;
    double q5, q6;   // joints 5 and 6 as returned, degrees
    double x, y;     // origin of frame 4 in the plane of joints 2..4
    double c3, s3abs, t3abs;
};

ShoulderBranch solveShoulder(const TRSF &t, const ArmGeometry &g, bool behind)
{
    ShoulderBranch b{};
    const double d4 = g.d[3], d6 = g.d[5];
    // The wrist centre (origin of frame 5) lies d4 off the plane of the arm;
    // its x in frame 1 is +-sqrt(r^2 - d4^2), the shoulder choice.
    double px = t.p.x - d6 * t.a.x;
    double py = t.p.y - d6 * t.a.y;
    double r2 = px * px + py * py;
    double h2 = r2 - d4 * d4;
    if (!(h2 >= 0.0) || r2 == 0.0) {
        b.reachable = false;
        return b;
    }
    b.reachable = true;
    b.x5 = behind ? -sqrt(h2) : sqrt(h2);
    b.pz = t.p.z - d6 * t.a.z;
    b.s1 = (px * d4 + py * b.x5) / r2;
    b.c1 = (px * b.x5 - py * d4) / r2;
    b.t1 = mathcore::fastAtan2(b.s1, b.c1);
    b.q1 = wrapJoint((b.t1 - g.theta[0]) * kRadToDeg);
    b.n1 = baseToFrame1(b.c1, b.s1, t.n);
    b.o1 = baseToFrame1(b.c1, b.s1, t.o);
    b.a1 = baseToFrame1(b.c1, b.s1, t.a);
    return b;
}

// Both wrist choices of one shoulder branch: flipping the wrist negates
// sin(t5), which negates both arguments of the arc tangents of joint 6 and
// of joints 2..4, so each pair comes from one arc tangent.
void solveWrists(const ShoulderBranch &sh, WristBranch *wrists)
{
    const VECT &n1 = sh.n1, &o1 = sh.o1, &a1 = sh.a1;

    // Joint 5 from the approach vector; its sign is the wrist choice.
    double s5abs = sqrt(a1.x * a1.x + a1.y * a1.y);
    double c5 = a1.z;
    double t5 = mathcore::fastAtan2(s5abs, c5);

    double t6[2], c234[2], s234[2], t234[2];
    if (s5abs > kWristSingular) {
        double k = 1.0 / s5abs;
        mathcore::fastAtan2AndOpposite(-o1.z * k, n1.z * k, &t6[0], &t6[1]);
        c234[0] = -a1.x * k;
        s234[0] = -a1.y * k;
        double len = sqrt(c234[0] * c234[0] + s234[0] * s234[0]);
        c234[0] /= len;
        s234[0] /= len;
        c234[1] = -c234[0];
        s234[1] = -s234[0];
        mathcore::fastAtan2AndOpposite(s234[0], c234[0], &t234[0], &t234[1]);
    } else {
        // Axes 4 and 6 coincide: joint 6 at 0, joints 2..4 take the turn,
        // the same for both choices.
        double sign = c5 < 0.0 ? -1.0 : 1.0;
        double c = n1.x * sign, s = n1.y * sign;
        double len = sqrt(c * c + s * s);
        c /= len;
        s /= len;
        double t = mathcore::fastAtan2(s, c);
        for (int f = 0; f < 2; ++f) {
            t6[f] = 0.0;
            c234[f] = c;
            s234[f] = s;
            t234[f] = t;
        }
    }

    for (int f = 0; f < 2; ++f) {
        WristBranch &w = wrists[f];
        w = WristBranch{};
        w.t5 = f == 1 ? -t5 : t5;
        w.t6 = t6[f];
        w.t234 = t234[f];
        w.c234 = c234[f];
        w.s234 = s234[f];
    }
}

// The rest of one wrist choice: its joints 5 and 6 and the elbow's opening.
// Apart from the shared arc tangents, a single configuration needs only its
// own choice.
void solveWristElbow(const ShoulderBranch &sh, const ArmGeometry &g, WristBranch *w)
{
    const double d1 = g.d[0], a2 = g.a[1], a3 = g.a[2], d5 = g.d[4];
    w->q5 = wrapJoint((w->t5 - g.theta[4]) * kRadToDeg);
    w->q6 = wrapJoint((w->t6 - g.theta[5]) * kRadToDeg);

    // Planar two-link chain to the origin of frame 4.
    w->x = sh.x5 - d5 * w->s234;
    w->y = (sh.pz - d1) + d5 * w->c234;
    double c3 = (w->x * w->x + w->y * w->y - a2 * a2 - a3 * a3) / (2.0 * a2 * a3);
    if (!(fabs(c3) <= 1.0 + kElbowSlack)) {
        w->reachable = false;
        return;
    }
    w->reachable = true;
    w->c3 = c3 > 1.0 ? 1.0 : (c3 < -1.0 ? -1.0 : c3);
    w->s3abs = sqrt(1.0 - w->c3 * w->c3);
    w->t3abs = mathcore::fastAtan2(w->s3abs, w->c3);
}

void solveElbow(double *joints, const ShoulderBranch &sh, const WristBranch &w,
                const ArmGeometry &g, bool up)
{
    const double a2 = g.a[1], a3 = g.a[2];
    double s3 = up ? w.s3abs : -w.s3abs;
    double t3 = up ? w.t3abs : -w.t3abs;
    double k1 = a2 + a3 * w.c3;
    double k2 = a3 * s3;
    double t2 = mathcore::fastAtan2(k1 * w.y - k2 * w.x, k1 * w.x + k2 * w.y);
    double t4 = w.t234 - t2 - t3;

    joints[0] = sh.q1;
    joints[1] = wrapPitchJoint((t2 - g.theta[1]) * kRadToDeg, g.pitchedUp);
    joints[2] = wrapJoint((t3 - g.theta[2]) * kRadToDeg);
    joints[3] = wrapPitchJoint((t4 - g.theta[3]) * kRadToDeg, g.pitchedUp);
    joints[4] = w.q5;
    joints[5] = w.q6;
}

// The configuration search asks for all eight solutions of one pose in a
// row; each thread keeps the shoulder and wrist stages of its last pose so
// that those calls share them.
struct InverseMemo {
    bool valid;
    int code;
    bool corrected;  // the geometry was loaded with corrections
    double key[18];  // pose, then the six corrections
    ArmGeometry geometry;
    bool shoulderDone[2];
    bool wristDone[2];
    bool wristElbowDone[2][2];
    ShoulderBranch shoulder[2];
    WristBranch wrist[2][2];
};
__attribute__((tls_model("initial-exec"))) thread_local InverseMemo tMemo;

// The memo of this thread, set up for the pose, code and corrections.
InverseMemo &memoFor(const TRSF *t, int robotType, const JMC_DH_CMPST *dh)
{
    // No corrections key the memo as six zero corrections. Compared in
    // place: the eight calls of one pose hit, and a hit copies nothing.
    static const JMC_DH_CMPST kNoCorrection{};
    const JMC_DH_CMPST *corrections = dh != nullptr ? dh : &kNoCorrection;
    InverseMemo &memo = tMemo;
    // A new pose of the same arm keeps the geometry.
    const bool sameArm = memo.valid && memo.code == robotType && memo.corrected == (dh != nullptr) &&
                         memcmp(corrections, memo.key + 12, sizeof(JMC_DH_CMPST)) == 0;
    if (!sameArm || memcmp(t, memo.key, sizeof(TRSF)) != 0) {
        if (!sameArm) {
            loadGeometry(robotType, dh, &memo.geometry);
        }
        memo.valid = true;
        memo.code = robotType;
        memo.corrected = dh != nullptr;
        memcpy(memo.key, t, sizeof(TRSF));
        memcpy(memo.key + 12, corrections, sizeof(JMC_DH_CMPST));
        memset(memo.shoulderDone, 0, sizeof memo.shoulderDone);
        memset(memo.wristDone, 0, sizeof memo.wristDone);
        memset(memo.wristElbowDone, 0, sizeof memo.wristElbowDone);
    }
    return memo;
}

int inverseCommon(double *joints, const TRSF *t, unsigned long config, InverseMemo &memo)
{
    const ArmGeometry &g = memo.geometry;
    const int s = (config & kShoulderBit) ? 1 : 0;
    const int w = (config & kWristBit) ? 1 : 0;
    if (!memo.shoulderDone[s]) {
        memo.shoulder[s] = solveShoulder(*t, g, s == 1);
        memo.shoulderDone[s] = true;
    }
    const ShoulderBranch &sh = memo.shoulder[s];
    if (!sh.reachable) {
        return unreachable(joints);
    }
    if (!memo.wristDone[s]) {
        solveWrists(sh, memo.wrist[s]);
        memo.wristDone[s] = true;
    }
    if (!memo.wristElbowDone[s][w]) {
        solveWristElbow(sh, g, &memo.wrist[s][w]);
        memo.wristElbowDone[s][w] = true;
    }
    const WristBranch &wr = memo.wrist[s][w];
    if (!wr.reachable) {
        return unreachable(joints);
    }
    solveElbow(joints, sh, wr, g, (config & kElbowBit) != 0);
    return 0;
}

}  // namespace

int jmcFwdKinematics(TRSF *t, unsigned long *config, const double *joints, int robotType,
                     const JMC_DH_CMPST *dh)
{
    const ArmGeometry &g = correctedGeometry(robotType, dh);
    return g.commonLayout ? forwardCommon(t, config, joints, g)
                          : forwardChain(t, config, joints, g);
}

int jmcInvKinematics(double *joints, const TRSF *t, unsigned long config, int robotType,
                     const JMC_DH_CMPST *dh)
{
    if (config > 7) {
        return unreachable(joints);
    }
    InverseMemo &memo = memoFor(t, robotType, dh);
    if (!memo.geometry.commonLayout) {
        return inverseNumeric(joints, t, config, memo.geometry);
    }
    return inverseCommon(joints, t, config, memo);
}
