#include "trajplan/kinematicmodel/kxmckinematicblock.h"

#include <math.h>
#include <string.h>

#include "basetools/tools_log.h"
#include "jubomath.h"
#include "robotgeometry.h"

namespace {

const double kPi = 3.141592653589793;

double toRad(double deg)
{
    return deg * kPi / 180.0;
}

double toDeg(double rad)
{
    return 180.0 * rad / kPi;
}

// Product of two link transforms; out may be the left operand.
void compose(TRSF *out, const TRSF &left, const TRSF &right)
{
    multTrsf(out, &left, &right);
}

void scalePositionToMm(TRSF *pose)
{
    pose->p.x *= 1000.0;
    pose->p.y *= 1000.0;
    pose->p.z *= 1000.0;
}

SDHVALUE sdhRow(const KINESDHPARAM &dh, int joint, double linkAngle)
{
    SDHVALUE row;
    row.d = dh.d[joint];
    row.a = dh.a[joint];
    row.alpha = dh.alpha[joint];
    row.theta = linkAngle;
    return row;
}

// Shoulder, elbow and wrist bits of the arms with parallel joints 2 to 4:
// shoulder from the origin of frame 5 seen from frame 1 (m), elbow and wrist
// from joints 3 and 5 (degrees).
unsigned long parallelArmConfig(double frame5X, double joint3Deg, double joint5Deg)
{
    unsigned long config = 0;
    if (frame5X <= 0) {
        config += 1;
    }
    if (joint3Deg >= 0) {
        config += 2;
    }
    if (joint5Deg <= 0) {
        config += 4;
    }
    return config;
}

}  // namespace

// ---------------------------------------------------------------------------
// Nominal tables and link transforms

int kxmcHBrobotDHmodel(int robotType, KINESDHPARAM *DH)
{
    memset(DH, 0, sizeof *DH);
    ROBOT_NOMINAL_DH nominal;
    // Only codes with a row of their own have a table here; family fallbacks
    // of the shared geometry would silently pick another arm.
    if (mathcoreNominalDh(robotType, &nominal) != 1) {
        return 0;
    }
    for (int i = 0; i < 6; ++i) {
        DH->d[i] = nominal.d[i];
        DH->a[i] = nominal.a[i];
        DH->alpha[i] = nominal.alpha[i];
        DH->theta[i] = nominal.theta[i];
    }
    return 0;
}

int kxmcRobotImpDHmodel(int robotType, DIFFKINESDHPARAM *DH)
{
    memset(DH, 0, sizeof *DH);
    KINESDHPARAM plain;
    kxmcHBrobotDHmodel(robotType, &plain);
    for (int i = 0; i < 6; ++i) {
        DH->d[i] = plain.d[i];
        DH->a[i] = plain.a[i];
        DH->alpha[i] = plain.alpha[i];
        DH->theta[i] = plain.theta[i];
    }
    return 0;
}

int TransMatSDHTR(SDHVALUE paramSDH, TRSF *TR)
{
    const double ct = cos(paramSDH.theta);
    const double st = sin(paramSDH.theta);
    const double ca = cos(paramSDH.alpha);
    const double sa = sin(paramSDH.alpha);
    TR->n = {ct, st, 0.0};
    TR->o = {-st * ca, ct * ca, sa};
    TR->a = {st * sa, -ct * sa, ca};
    TR->p = {paramSDH.a * ct, paramSDH.a * st, paramSDH.d};
    return 0;
}

int DiffTransMatSDHTR(DIFFSDHVALUE paramSDH, TRSF *TR)
{
    const double ct = cos(paramSDH.theta);
    const double st = sin(paramSDH.theta);
    const double ca = cos(paramSDH.alpha);
    const double sa = sin(paramSDH.alpha);
    const double cb = cos(paramSDH.beta);
    const double sb = sin(paramSDH.beta);
    TR->n = {ct * cb - sa * st * sb, st * cb + sa * ct * sb, -ca * sb};
    TR->o = {-ca * st, ca * ct, sa};
    TR->a = {ct * sb + sa * st * cb, st * sb - sa * ct * cb, ca * cb};
    TR->p = {paramSDH.a * ct, paramSDH.a * st, paramSDH.d};
    return 0;
}

void TransMatSDH(const double *paramSDH, double theta, double *output)
{
    SDHVALUE row;
    row.d = paramSDH[0];
    row.a = paramSDH[1];
    row.alpha = paramSDH[2];
    row.theta = theta;
    TRSF tr;
    TransMatSDHTR(row, &tr);
    const double matrix[16] = {
        tr.n.x, tr.n.y, tr.n.z, 0.0,
        tr.o.x, tr.o.y, tr.o.z, 0.0,
        tr.a.x, tr.a.y, tr.a.z, 0.0,
        tr.p.x, tr.p.y, tr.p.z, 1.0,
    };
    memcpy(output, matrix, sizeof matrix);
}

// ---------------------------------------------------------------------------
// Forward kinematics

namespace {

// Composes the six links: returns the flange pose (m) and the origin of
// frame 5 seen from frame 1, which decides the shoulder bit.
void composeChain(const TRSF links[6], TRSF *pose, TRSF *frame15)
{
    TRSF tr13, tr14;
    compose(&tr13, links[1], links[2]);
    compose(&tr14, tr13, links[3]);
    compose(frame15, tr14, links[4]);
    TRSF tr16;
    compose(&tr16, *frame15, links[5]);
    compose(pose, links[0], tr16);
}

}  // namespace

int kxmcRobotfwdkine(int robotType, const double *theta, const double *DHcmpst, TRSF *pose,
                     unsigned long *config)
{
    KINESDHPARAM dh;
    kxmcHBrobotDHmodel(robotType, &dh);
    dh.d[0] += 0.001 * DHcmpst[0];
    dh.a[1] += 0.001 * DHcmpst[1];
    dh.a[2] += 0.001 * DHcmpst[2];
    dh.d[3] += 0.001 * DHcmpst[3];
    dh.d[4] += 0.001 * DHcmpst[4];
    dh.d[5] += 0.001 * DHcmpst[5];

    TRSF links[6];
    for (int i = 0; i < 6; ++i) {
        TransMatSDHTR(sdhRow(dh, i, toRad(theta[i]) + dh.theta[i]), &links[i]);
    }
    TRSF frame15;
    composeChain(links, pose, &frame15);
    scalePositionToMm(pose);
    *config = parallelArmConfig(frame15.p.x, theta[2], theta[4]);
    return 0;
}

int kxmcDiffRobotfwdkine(int robotType, const double *theta, DHCPALLPARAM DHallcmpst, TRSF *pose,
                         unsigned long *config)
{
    DIFFKINESDHPARAM dh;
    kxmcRobotImpDHmodel(robotType, &dh);

    TRSF links[6];
    for (int i = 0; i < 6; ++i) {
        DIFFSDHVALUE row;
        row.d = dh.d[i] + 0.001 * DHallcmpst.d[i];
        row.a = dh.a[i] + 0.001 * DHallcmpst.a[i];
        row.alpha = dh.alpha[i] + toRad(DHallcmpst.alpha[i]);
        row.beta = dh.beta[i] + toRad(DHallcmpst.beta[i]);
        // The identified model replaces the nominal offsets: joint angle alone.
        row.theta = toRad(theta[i]);
        DiffTransMatSDHTR(row, &links[i]);
    }
    TRSF frame15;
    composeChain(links, pose, &frame15);
    scalePositionToMm(pose);
    *config = parallelArmConfig(frame15.p.x, theta[2], theta[4]);
    return 0;
}

int kxmcHBrobotfwdkine(int robotType, const double *theta, TRSF *pose, unsigned long *config)
{
    KINESDHPARAM dh;
    kxmcHBrobotDHmodel(robotType, &dh);
    const double linkAngle[6] = {
        toRad(theta[0]),
        toRad(theta[1]),
        toRad(theta[2]) - kPi / 2,
        toRad(theta[3]) - kPi / 2,
        toRad(theta[4]) + kPi / 2,
        toRad(theta[5]),
    };
    TransMatSDHTR(sdhRow(dh, 0, linkAngle[0]), pose);
    for (int i = 1; i < 6; ++i) {
        TRSF link;
        TransMatSDHTR(sdhRow(dh, i, linkAngle[i]), &link);
        compose(pose, *pose, link);
    }
    scalePositionToMm(pose);

    const double j2 = theta[1];
    const double j3 = theta[2];
    const double j5 = theta[4];
    unsigned long word;
    if (j2 >= -90 && j2 <= 90) {
        word = (j3 > 0 ? 2 : 0) + (j5 >= 0 ? 4 : 0);
    } else {
        word = 1 + (j3 >= 0 ? 2 : 0) + (j5 > 0 ? 4 : 0);
    }
    *config = word;
    Write_Log(LOG_DEBUG, "calc config %f", (double)word);
    return 0;
}

// ---------------------------------------------------------------------------
// Closed-form inverse kinematics

namespace {

struct LinkValues {
    double d1, a2, a3, d4, d5, d6;
};

struct SolverSettings {
    double zeroThresh;
    bool guardOnSine;      // joint-5 guard on sin q5 rather than on q5 itself
    bool subtractOffsets;  // nominal theta offsets taken off the link angles
    bool code3Range;       // joints 2 and 4 wrapped into -90..270
};

// One accepted branch: its index (i, k, j) and its six joints in degrees.
struct Branch {
    int index;
    double joints[6];
};

struct BranchList {
    int count;
    Branch branch[8];
};

double wrapHalfTurn(double deg)
{
    return deg - round(deg / 360.0) * 360.0;
}

// The shoulder-type joints 2 and 4: -270..90, or -90..270 on code 3.
double wrapShoulder(double deg, bool code3Range)
{
    if (code3Range) {
        return deg - round((deg - 90.0) / 360.0) * 360.0;
    }
    return deg - round((deg + 90.0) / 360.0) * 360.0;
}

// Solves the arm with parallel joints 2 to 4 for every branch of joints 1,
// 5 and 2 (loops i, k, j). Branches whose intermediate values cannot be
// formed are left out, so NaN from an unreachable wrist fails every test.
void solveParallelArm(const TRSF &tr, const LinkValues &L, const KINESDHPARAM &nominal,
                      const SolverSettings &set, BranchList *out)
{
    out->count = 0;
    const double zt = set.zeroThresh;
    const double T00 = tr.n.x, T01 = tr.o.x, T02 = tr.a.x, T03 = 0.001 * tr.p.x;
    const double T10 = tr.n.y, T11 = tr.o.y, T12 = tr.a.y, T13 = 0.001 * tr.p.y;
    const double T22 = tr.a.z, T23 = 0.001 * tr.p.z;

    const double A = L.d6 * T12 - T13;
    const double B = T03 - L.d6 * T02;
    if (!(fabs(A) > zt || fabs(B) > zt)) {
        return;  // wrist centre on the joint-1 axis
    }
    const double R = A * A + B * B - L.d4 * L.d4;
    const double q1[2] = {atan2(L.d4, sqrt(R)) - atan2(A, B), atan2(L.d4, -sqrt(R)) - atan2(A, B)};

    for (int i = 0; i < 2; ++i) {
        const double s1 = sin(q1[i]);
        const double c1 = cos(q1[i]);
        const double nx = s1 * T00 - c1 * T10;
        const double ox = s1 * T01 - c1 * T11;
        const double C = nx * nx + ox * ox;
        const double D = s1 * T02 - c1 * T12;
        if (!(fabs(C) > zt || fabs(D) > zt)) {
            continue;
        }
        const double q5[2] = {atan2(sqrt(C), D), atan2(-sqrt(C), D)};

        for (int k = 0; k < 2; ++k) {
            const double s5 = sin(q5[k]);
            const double guard = set.guardOnSine ? s5 : q5[k];
            if (!(fabs(guard) > zt)) {
                continue;
            }
            const double q6 = atan2(-ox / s5, nx / s5);
            const double q234 = atan2(-T22 / s5, -(c1 * T02 + s1 * T12) / s5);
            const double s234 = sin(q234);
            const double c234 = cos(q234);

            const double E = c1 * T03 + s1 * T13 - s234 * L.d5 + s5 * L.d6 * c234;
            const double F = T23 - L.d1 + c234 * L.d5 + s5 * L.d6 * s234;
            const double G = E * E + F * F;
            const double H = L.a2 * L.a2 + G - L.a3 * L.a3;
            const double J = 4.0 * L.a2 * L.a2 * G - H * H;
            if (!((fabs(E) > zt || fabs(F) > zt) && (fabs(H) > zt || fabs(J) > zt))) {
                continue;
            }
            // The root of |J| keeps a target beyond the elbow's reach solvable
            // (inexactly), so the nearest reachable pose is still offered.
            const double rootJ = sqrt(fabs(J));
            const double q2[2] = {atan2(H, rootJ) - atan2(E, F) - kPi, atan2(H, -rootJ) - atan2(E, F) - kPi};

            for (int j = 0; j < 2; ++j) {
                const double M = T23 - L.d1 + c234 * L.d5 - sin(q2[j]) * L.a2 + s5 * L.d6 * s234;
                const double N = c1 * T03 + s1 * T13 - s234 * L.d5 - cos(q2[j]) * L.a2 + s5 * L.d6 * c234;
                if (!(fabs(M) > zt || fabs(N) > zt)) {
                    continue;
                }
                const double q23 = atan2(M, N) + kPi;
                double q[6] = {q1[i], q2[j], q23 - q2[j], q234 - q23, q5[k], q6};
                Branch &b = out->branch[out->count++];
                b.index = (i * 2 + k) * 2 + j;
                for (int n = 0; n < 6; ++n) {
                    double deg = toDeg(set.subtractOffsets ? q[n] - nominal.theta[n] : q[n]);
                    b.joints[n] = (n == 1 || n == 3) ? wrapShoulder(deg, set.code3Range) : wrapHalfTurn(deg);
                }
            }
        }
    }
}

// Link values of the solver from the nominal table and optional six deltas (mm).
LinkValues linkValues(const KINESDHPARAM &dh, const double *DHcmpst)
{
    LinkValues L = {dh.d[0], dh.a[1], dh.a[2], dh.d[3], dh.d[4], dh.d[5]};
    if (DHcmpst != nullptr) {
        L.d1 += 0.001 * DHcmpst[0];
        L.a2 += 0.001 * DHcmpst[1];
        L.a3 += 0.001 * DHcmpst[2];
        L.d4 += 0.001 * DHcmpst[3];
        L.d5 += 0.001 * DHcmpst[4];
        L.d6 += 0.001 * DHcmpst[5];
    }
    return L;
}

// Configuration word of one solution, as the forward kinematics computes it.
unsigned long solutionConfig(const KINESDHPARAM &dh, const LinkValues &L, const double *joints)
{
    const double d[4] = {dh.d[1], dh.d[2], L.d4, L.d5};
    const double a[4] = {L.a2, L.a3, dh.a[3], dh.a[4]};
    TRSF frame15;
    for (int n = 0; n < 4; ++n) {
        SDHVALUE row;
        row.d = d[n];
        row.a = a[n];
        row.alpha = dh.alpha[n + 1];
        row.theta = toRad(joints[n + 1]) + dh.theta[n + 1];
        TRSF link;
        TransMatSDHTR(row, &link);
        if (n == 0) {
            frame15 = link;
        } else {
            compose(&frame15, frame15, link);
        }
    }
    return parallelArmConfig(frame15.p.x, joints[2], joints[4]);
}

// Unfilled rows read as a value far outside any joint range.
void presetSentinel(double table[8][6])
{
    memset(table, 0xCF, sizeof(double) * 8 * 6);
}

void logNoSolution(unsigned long config, int count, const TRSF &tr)
{
    Write_Log(LOG_ERR, "No InvKin Solutions!");
    Write_Log(LOG_INFO, "config %d sols %d\n%lf %lf %lf %lf\n%lf %lf %lf %lf\n%lf %lf %lf %lf", (int)config,
              count, tr.n.x, tr.o.x, tr.a.x, tr.p.x, tr.n.y, tr.o.y, tr.a.y, tr.p.y, tr.n.z, tr.o.z, tr.a.z,
              tr.p.z);
}

// Row nearest the reference (sum of squared degree differences) among the
// rows a solution was written to; -1 when none was written. A row farther
// than 1000 degrees in root-sum-square still wins when it is the first one.
int nearestRow(const double table[8][6], const bool written[8], const double *ref)
{
    int bestRow = -1;
    double best = 1000000.0;
    for (int r = 0; r < 8; ++r) {
        if (!written[r]) {
            continue;
        }
        if (bestRow < 0) {
            bestRow = r;
        }
        double sum = 0;
        for (int n = 0; n < 6; ++n) {
            const double diff = table[r][n] - ref[n];
            sum += diff * diff;
        }
        if (sum < best) {
            best = sum;
            bestRow = r;
        }
    }
    return bestRow;
}

bool exceedsLimit(double value)
{
    return value > 1000.0;
}

// Copies the chosen row value by value; false when a value is out of range
// (the values before it stay written).
bool copyCheckedRow(const double *row, double *jointpost)
{
    for (int n = 0; n < 6; ++n) {
        jointpost[n] = row[n];
        if (exceedsLimit(row[n])) {
            return false;
        }
    }
    return true;
}

void storeByIndex(const BranchList &list, double table[8][6], bool written[8])
{
    for (int b = 0; b < list.count; ++b) {
        memcpy(table[list.branch[b].index], list.branch[b].joints, sizeof(double) * 6);
        written[list.branch[b].index] = true;
    }
}

}  // namespace

int kxmcRobotinvkine(int robotType, unsigned long config, TRSF tr, const double *DHcmpst,
                     const double *refjointpost, double *jointpost)
{
    if (config > 7) {
        return -1;
    }
    double table[8][6];
    bool filled[8] = {};
    presetSentinel(table);

    KINESDHPARAM dh;
    kxmcHBrobotDHmodel(robotType, &dh);
    const LinkValues L = linkValues(dh, DHcmpst);
    const SolverSettings set = {1e-9, true, true, robotType == ROB_KX3_V1_002};
    BranchList list;
    solveParallelArm(tr, L, dh, set, &list);

    // Later branches of the same configuration replace earlier ones.
    for (int b = 0; b < list.count; ++b) {
        const unsigned long word = solutionConfig(dh, L, list.branch[b].joints);
        memcpy(table[word], list.branch[b].joints, sizeof(double) * 6);
        filled[word] = true;
    }
    memcpy(jointpost, table[config], sizeof(double) * 6);

    if (list.count == 0) {
        logNoSolution(config, list.count, tr);
        return -1;
    }
    if (!filled[config]) {
        return -1;
    }
    if (robotType == ROB_KX3HB_V1_001 || robotType == ROB_KX3HB_V1_002) {
        // Joint 6 turns without limit on these arms: take the turn nearest the reference.
        const double s = jointpost[5];
        jointpost[5] = s + round((refjointpost[5] - s) / 360.0) * 360.0;
    }
    return list.count;
}

int kxmcDiffRobotinvkine(int robotType, unsigned long config, TRSF tr, DHCPALLPARAM DHallcmpst,
                         const double *refjointpost, double *jointpost)
{
    (void)config;  // the nearest solution is chosen, whatever its word
    double table[8][6] = {};
    bool written[8] = {};

    KINESDHPARAM dh;
    kxmcHBrobotDHmodel(robotType, &dh);
    const LinkValues L = linkValues(dh, nullptr);
    const SolverSettings set = {0.0, false, false, false};

    // First pass on the nominal model.
    BranchList list;
    solveParallelArm(tr, L, dh, set, &list);
    storeByIndex(list, table, written);
    int row = nearestRow(table, written, refjointpost);
    if (row < 0) {
        Write_Log(LOG_ERR, "No InvKin Solutions!");
        return -1;
    }
    for (int n = 0; n < 6; ++n) {
        if (exceedsLimit(toRad(table[row][n]))) {
            Write_Log(LOG_ERR, "No InvKin Solutions!");
            return -1;
        }
    }

    // One correction step: solve the nominal model for the target moved by
    // the error that the compensated model shows at the first solution.
    TRSF reached;
    unsigned long reachedConfig;
    kxmcDiffRobotfwdkine(robotType, table[row], DHallcmpst, &reached, &reachedConfig);
    TRSF corrected;
    const VECT *target[4] = {&tr.n, &tr.o, &tr.a, &tr.p};
    const VECT *got[4] = {&reached.n, &reached.o, &reached.a, &reached.p};
    VECT *fixed[4] = {&corrected.n, &corrected.o, &corrected.a, &corrected.p};
    for (int c = 0; c < 4; ++c) {
        fixed[c]->x = target[c]->x - (got[c]->x - target[c]->x);
        fixed[c]->y = target[c]->y - (got[c]->y - target[c]->y);
        fixed[c]->z = target[c]->z - (got[c]->z - target[c]->z);
    }

    // Second pass into the same table: rows it does not reach keep the first pass.
    solveParallelArm(corrected, L, dh, set, &list);
    storeByIndex(list, table, written);
    row = nearestRow(table, written, refjointpost);
    if (!copyCheckedRow(table[row], jointpost)) {
        Write_Log(LOG_ERR, "No InvKin Solutions!");
        return -1;
    }
    return 8;
}

int kxmcUniqueResRobotinvkine(int robotType, TRSF tr, const double *DHcmpst, const double *refJntPos,
                              double *jointpost)
{
    double table[8][6] = {};
    bool written[8] = {};

    KINESDHPARAM dh;
    kxmcHBrobotDHmodel(robotType, &dh);
    const LinkValues L = linkValues(dh, DHcmpst);
    const SolverSettings set = {0.0, false, false, false};
    BranchList list;
    solveParallelArm(tr, L, dh, set, &list);
    storeByIndex(list, table, written);

    const int row = nearestRow(table, written, refJntPos);
    if (row < 0 || !copyCheckedRow(table[row], jointpost)) {
        Write_Log(LOG_ERR, "No InvKin Solutions!");
        return -1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Iterative inverse kinematics of the offset-wrist arm
//
// Lengths in mm, angles in rad. paramDH holds d1, a2, d3, d4, d5, d6; T06 is
// the target as a 4x4 matrix in column order (n, o, a, p).

namespace {

const double kRadToDeg = 57.29577951308232;

struct Vec3 {
    double x, y, z;
};

Vec3 operator+(Vec3 l, Vec3 r) { return {l.x + r.x, l.y + r.y, l.z + r.z}; }
Vec3 operator-(Vec3 l, Vec3 r) { return {l.x - r.x, l.y - r.y, l.z - r.z}; }
Vec3 operator*(double k, Vec3 v) { return {k * v.x, k * v.y, k * v.z}; }
double dot(Vec3 l, Vec3 r) { return l.x * r.x + l.y * r.y + l.z * r.z; }
Vec3 cross(Vec3 l, Vec3 r) { return {l.y * r.z - l.z * r.y, l.z * r.x - l.x * r.z, l.x * r.y - l.y * r.x}; }

struct WristTarget {
    Vec3 n, o, a, p;
    Vec3 r5;  // wrist point: flange minus d6 along the approach vector
};

WristTarget wristTarget(const double *T06, const double *paramDH)
{
    WristTarget t;
    t.n = {T06[0], T06[1], T06[2]};
    t.o = {T06[4], T06[5], T06[6]};
    t.a = {T06[8], T06[9], T06[10]};
    t.p = {T06[12], T06[13], T06[14]};
    t.r5 = t.p - paramDH[5] * t.a;
    return t;
}

// Shoulder-elbow geometry for a joint-6 angle and the branch signs b1, b2.
struct ArmGeometry {
    Vec3 r4;         // origin of the joint-5 frame
    double h;        // horizontal tangent length from the shoulder to r4
    double phi, psi;
    Vec3 s;          // shoulder point
    double cb, sb;   // elevation of r4 seen from the shoulder
    double cg, sg;   // elbow angle of the shoulder-elbow-r4 triangle
    double th1;
};

// When exactDistance is set L is the distance from s to r4; otherwise it is
// formed from h and the height, which agrees whenever r4 lies outside d3.
ArmGeometry armGeometry(double x, const WristTarget &t, const double *paramDH, double b1, bool exactDistance)
{
    const double d1 = paramDH[0], a2 = paramDH[1], d3 = paramDH[2], d4 = paramDH[3], d5 = paramDH[4];
    ArmGeometry g;
    g.r4 = t.r5 + d5 * (cos(x) * t.o + sin(x) * t.n);
    const double l = sqrt(g.r4.x * g.r4.x + g.r4.y * g.r4.y);
    g.h = sqrt(fabs(l * l - d3 * d3));
    g.phi = atan2(g.r4.y, g.r4.x);
    g.psi = atan2(g.h, d3);
    g.s = {d3 * cos(g.phi + b1 * g.psi), d3 * sin(g.phi + b1 * g.psi), d1};
    const double rise = g.r4.z - d1;
    double L;
    if (exactDistance) {
        const Vec3 span = g.r4 - g.s;
        L = sqrt(dot(span, span));
    } else {
        L = sqrt(g.h * g.h + rise * rise);
    }
    g.cb = g.h / L;
    g.sb = rise / L;
    g.cg = (a2 * a2 + L * L - d4 * d4) / (2.0 * a2 * L);
    g.sg = fabs(sqrt(1.0 - g.cg * g.cg));
    g.th1 = g.phi + kPi / 2 + b1 * g.psi;
    return g;
}

Vec3 elbowPoint(const ArmGeometry &g, const double *paramDH, double sigma)
{
    const double d1 = paramDH[0], a2 = paramDH[1];
    const double k = a2 * (g.cb * g.cg - sigma * g.sb * g.sg) / g.h;
    const Vec3 along = g.s + k * (g.r4 - g.s);
    return {along.x, along.y, d1 + a2 * (g.sb * g.cg + sigma * g.cb * g.sg)};
}

double det3(const double *J)
{
    return J[0] * (J[4] * J[8] - J[7] * J[5]) - J[3] * (J[1] * J[8] - J[7] * J[2]) +
           J[6] * (J[1] * J[5] - J[4] * J[2]);
}

double distance(const double *a, const double *b, const int *joints, int count)
{
    double sum = 0;
    for (int i = 0; i < count; ++i) {
        const double d = a[joints[i]] - b[joints[i]];
        sum += d * d;
    }
    return sqrt(sum);
}

// Joint 5 from the approach vector and the joint-4 and joint-5 axes.
double wristJoint5(const WristTarget &t, Vec3 y4, Vec3 z5)
{
    return AngleRangeSet(rt_atan2d_snf(dot(t.a, y4), dot(t.a, cross(y4, z5))) - kPi, 1.5 * kPi, -kPi / 2);
}

struct Root {
    double angle;
    double b1;
    double b2;
};

}  // namespace

void funEq(const double *T06, const double *paramDH, const double *thj, double *Fval, double *Jval)
{
    const double d1 = paramDH[0], a2 = paramDH[1], d3 = paramDH[2], d4 = paramDH[3], d5 = paramDH[4];
    const WristTarget t = wristTarget(T06, paramDH);
    const Vec3 r5 = t.r5;
    const double s1 = sin(thj[0]), c1 = cos(thj[0]);
    const double s23 = sin(thj[1]), c23 = cos(thj[1]);
    const double s4 = sin(thj[2]), c4 = cos(thj[2]);
    const double w = c1 * r5.x + s1 * r5.y;
    const double wd = -s1 * r5.x + c1 * r5.y;  // dw/dth1
    const double z = d1 - r5.z;
    const double ap = t.a.x * c1 + t.a.y * s1;   // a along the joint-1 radial direction
    const double aq = t.a.x * s1 - t.a.y * c1;   // a across it
    const double P = 2.0 * d4 * w + 2.0 * d5 * s4 * z;
    const double Q = 2.0 * d4 * z - 2.0 * d5 * s4 * w;

    Fval[0] = s1 * r5.x - c1 * r5.y - d3 - d5 * c4;
    Fval[1] = w * w + z * z - a2 * a2 + d4 * d4 + d5 * d5 * s4 * s4 - P * s23 - Q * c23;
    Fval[2] = t.a.z * s4 * s23 + ap * s4 * c23 - aq * c4;

    // d/dth1
    Jval[0] = w;
    Jval[1] = wd * (2.0 * w - 2.0 * d4 * s23 + 2.0 * d5 * s4 * c23);
    Jval[2] = -aq * s4 * c23 - ap * c4;
    // d/dth23
    Jval[3] = 0.0;
    Jval[4] = -P * c23 + Q * s23;
    Jval[5] = t.a.z * s4 * c23 - ap * s4 * s23;
    // d/dth4
    Jval[6] = d5 * s4;
    Jval[7] = 2.0 * d5 * d5 * s4 * c4 - 2.0 * d5 * c4 * z * s23 + 2.0 * d5 * c4 * w * c23;
    Jval[8] = t.a.z * c4 * s23 + ap * c4 * c23 + aq * s4;
}

void mldivide(const double *A, const double *B, double *Y)
{
    // Row-major working copy of [A | B].
    double m[3][4];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            m[r][c] = A[r + 3 * c];
        }
        m[r][3] = B[r];
    }
    for (int col = 0; col < 3; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 3; ++r) {
            if (fabs(m[r][col]) > fabs(m[pivot][col])) {
                pivot = r;
            }
        }
        if (pivot != col) {
            for (int c = 0; c < 4; ++c) {
                const double tmp = m[col][c];
                m[col][c] = m[pivot][c];
                m[pivot][c] = tmp;
            }
        }
        for (int r = col + 1; r < 3; ++r) {
            const double f = m[r][col] / m[col][col];
            for (int c = col; c < 4; ++c) {
                m[r][c] -= f * m[col][c];
            }
        }
    }
    for (int r = 2; r >= 0; --r) {
        double v = m[r][3];
        for (int c = r + 1; c < 3; ++c) {
            v -= m[r][c] * Y[c];
        }
        Y[r] = v / m[r][r];
    }
}

double funth6(double x, const double *T06, const double *paramDH, const double *b_index)
{
    const WristTarget t = wristTarget(T06, paramDH);
    const ArmGeometry g = armGeometry(x, t, paramDH, b_index[0], false);
    const Vec3 elbow = elbowPoint(g, paramDH, b_index[1]);
    return dot(g.r4 - elbow, t.r5 - g.r4);
}

double AngleRangeSet(double thita, double th_up, double th_low)
{
    if (thita > th_up) {
        for (int step = 0; step < 100 && thita > th_up; ++step) {
            thita -= 2.0 * kPi;
        }
    } else if (thita < th_low) {
        for (int step = 0; step < 100 && thita < th_low; ++step) {
            thita += 2.0 * kPi;
        }
    }
    return thita;
}

double rt_atan2d_snf(double u0, double u1)
{
    if (isnan(u0) || isnan(u1)) {
        return NAN;
    }
    if (isinf(u0) && isinf(u1)) {
        return atan2(u0 > 0 ? 1.0 : -1.0, u1 > 0 ? 1.0 : -1.0);
    }
    if (u1 == 0.0) {
        if (u0 > 0) {
            return kPi / 2;
        }
        if (u0 < 0) {
            return -kPi / 2;
        }
        return 0.0;
    }
    return atan2(u0, u1);
}

int kxmcHBrobotinvkine(int robotType, unsigned long config, TRSF tr, const double *jointpost_prev,
                       double *jointpost)
{
    (void)config;  // the solution nearest the previous joints is taken
    KINESDHPARAM dh;
    kxmcHBrobotDHmodel(robotType, &dh);
    const double paramDH[6] = {1000.0 * dh.d[0], 1000.0 * fabs(dh.a[1]), 1000.0 * dh.d[2],
                               1000.0 * dh.d[3], 1000.0 * dh.d[4],       1000.0 * dh.d[5]};
    const double d1 = paramDH[0], a2 = paramDH[1], d4 = paramDH[3], d5 = paramDH[4];
    const double T06[16] = {tr.n.x, tr.n.y, tr.n.z, 0.0, tr.o.x, tr.o.y, tr.o.z, 0.0,
                            tr.a.x, tr.a.y, tr.a.z, 0.0, tr.p.x, tr.p.y, tr.p.z, 1.0};
    const WristTarget t = wristTarget(T06, paramDH);
    // Copy first: the caller may pass the same array for both.
    double previous[6];
    memcpy(previous, jointpost_prev, sizeof previous);
    memcpy(jointpost, previous, sizeof previous);
    double best = 100000.0;
    bool singular = false;

    // Stage A: Newton iteration on th1, th23 and th4.
    double thj[3] = {previous[0] / kRadToDeg, (previous[1] + previous[2] - 90.0) / kRadToDeg,
                     (previous[3] - 90.0) / kRadToDeg};
    double err = 100.0;
    for (int iter = 0; iter < 9 && err > 1e-9; ++iter) {
        double F[3], J[9];
        funEq(T06, paramDH, thj, F, J);
        err = sqrt(F[0] * F[0] + F[1] * F[1] + F[2] * F[2]);
        if (fabs(det3(J)) > 0.1) {
            double dx[3];
            mldivide(J, F, dx);
            for (int i = 0; i < 3; ++i) {
                thj[i] -= dx[i];
            }
        } else {
            singular = true;
        }
    }

    // Stage B: complete the wrist for both signs of joint 6.
    if (err <= 1e-6) {
        const double th1 = AngleRangeSet(thj[0], kPi, -kPi);
        const double th23 = AngleRangeSet(thj[1], 2.0 * kPi, -2.0 * kPi);
        const double th4 = AngleRangeSet(thj[2], kPi, -kPi);
        const double s1 = sin(th1), c1 = cos(th1);
        const Vec3 u = {c1 * sin(th23), s1 * sin(th23), -cos(th23)};
        const double sy = dot(t.o, u);
        const double sx = dot(t.n, u);
        static const int kCompared[4] = {1, 2, 4, 5};  // joints 1 and 4 agree for both signs
        for (double g = 1.0; g >= -1.0; g -= 2.0) {
            const double th6 = rt_atan2d_snf(g * sy, -g * sx);
            const Vec3 r4 = t.r5 + d5 * (cos(th6) * t.o + sin(th6) * t.n);
            const Vec3 r3 = r4 - d4 * u;
            const double th2 = rt_atan2d_snf((d1 - r3.z) / a2, -(c1 * r3.x + s1 * r3.y) / a2);
            const Vec3 z5 = (1.0 / d5) * (t.r5 - r4);
            const Vec3 y4 = (1.0 / d4) * (r3 - r4);
            const double cand[6] = {
                th1 * kRadToDeg,
                AngleRangeSet(th2, kPi / 2, -1.5 * kPi) * kRadToDeg,
                AngleRangeSet(th23 - th2 + kPi / 2, kPi, -kPi) * kRadToDeg,
                AngleRangeSet(th4 + kPi / 2, kPi, -kPi) * kRadToDeg,
                wristJoint5(t, y4, z5) * kRadToDeg,
                AngleRangeSet(th6, kPi, -kPi) * kRadToDeg,
            };
            const double d = distance(cand, previous, kCompared, 4);
            if (d <= best) {
                memcpy(jointpost, cand, sizeof cand);
                best = d;
            }
        }
    } else {
        singular = true;
    }

    if (!singular) {
        return 0;
    }

    // Stage C: search the joint-6 angle at which the forearm stands square to
    // the joint-5 offset, for each shoulder and elbow branch.
    static const double kBranches[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
    Root roots[16] = {};
    int rootCount = 0;
    const double prev6 = previous[5] / kRadToDeg;
    const double tolerance = 0.1 / kRadToDeg;
    for (const auto &branch : kBranches) {
        for (int start = -1; start <= 1; ++start) {
            double x = (previous[5] + 5.0 * start) / kRadToDeg;
            double f = funth6(x, T06, paramDH, branch);
            double slope = (funth6(x + 1e-5, T06, paramDH, branch) - f) / 1e-5;
            for (int step = 0; step < 10 && fabs(f) > 1e-6; ++step) {
                x -= f / slope;
                f = funth6(x, T06, paramDH, branch);
                slope = (funth6(x + 1e-5, T06, paramDH, branch) - f) / 1e-5;
            }
            if (!(fabs(f) <= 1e-4 && fabs(x) < 157.07963267948966)) {
                continue;
            }
            const double angle = AngleRangeSet(x, kPi, -kPi);
            bool duplicate = false;
            for (int r = 0; r < rootCount; ++r) {
                if (fabs(roots[r].angle - angle) < tolerance) {
                    duplicate = true;
                    break;
                }
            }
            if (!duplicate) {
                roots[rootCount++] = {angle, branch[0], branch[1]};
            }
        }
    }
    if (rootCount == 0) {
        return 0;  // nothing to solve from: keep what stages A and B left
    }
    int chosen = 0;
    for (int r = 1; r < rootCount; ++r) {
        if (fabs(roots[r].angle - prev6) < fabs(roots[chosen].angle - prev6)) {
            chosen = r;
        }
    }

    const double th6 = roots[chosen].angle;
    const double b2 = roots[chosen].b2;
    const ArmGeometry g = armGeometry(th6, t, paramDH, roots[chosen].b1, true);
    const double c1 = cos(g.th1), s1 = sin(g.th1);
    static const int kAll[6] = {0, 1, 2, 3, 4, 5};
    for (int e = 0; e < 2; ++e) {
        const double sigma = e == 0 ? b2 : -b2;
        const Vec3 r3 = elbowPoint(g, paramDH, sigma);
        const Vec3 z5 = (1.0 / d5) * (t.r5 - g.r4);
        const Vec3 y4 = (1.0 / d4) * (r3 - g.r4);
        const double th2 = rt_atan2d_snf((d1 - r3.z) / a2, -(r3.x * c1 + r3.y * s1) / a2);
        const double th23 = rt_atan2d_snf(-y4.x * c1 - y4.y * s1, y4.z);
        const Vec3 across = {s1, -c1, 0.0};
        const Vec3 forearm = {c1 * cos(th23), s1 * cos(th23), sin(th23)};
        const double cand[6] = {
            AngleRangeSet(g.th1, kPi, -kPi) * kRadToDeg,
            AngleRangeSet(th2, kPi / 2, -1.5 * kPi) * kRadToDeg,
            AngleRangeSet(th23 - th2 + kPi / 2, kPi, -kPi) * kRadToDeg,
            AngleRangeSet(rt_atan2d_snf(dot(z5, across), dot(z5, forearm)), kPi, -kPi) * kRadToDeg,
            wristJoint5(t, y4, z5) * kRadToDeg,
            th6 * kRadToDeg,
        };
        const double d = distance(cand, previous, kAll, 6);
        if (d <= best) {
            memcpy(jointpost, cand, sizeof cand);
            best = d;
        }
    }
    return 0;
}
