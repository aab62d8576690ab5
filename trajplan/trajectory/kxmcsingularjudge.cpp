// How close one pose is to the shoulder, elbow and wrist singularities of a
// six-axis arm with the shoulder-offset geometry: the closed-form inverse
// kinematics gives up to eight candidates, the one nearest the reference
// joints is chosen and its code returned. The velocity history of the
// recorded path advances on every call.

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "kxmcsingular.h"
#include "kxmctrajinternal.h"
#include "trajplan/kinematicmodel/kxmckinematicblock.h"

SingularRecord singularRecord;

namespace {

const double kDegPerRad = 180.0 / M_PI;
const double kRadPerDeg = 0.01745329252;

// A pair of terms that gives no angle: both exactly zero.
bool bothZero(double u, double v) { return u == 0.0 && v == 0.0; }

// std::round (halves away from zero, the sign of a zero kept) without the
// library call: the integer part and the rest of x are both exact.
double roundHalfAway(double x)
{
    if (!(std::fabs(x) < 4503599627370496.0)) return std::round(x);  // 2^52: whole already, or NaN
    const double whole = std::copysign(static_cast<double>(static_cast<long long>(x)), x);
    const double rest = x - whole;
    if (rest >= 0.5) return whole + 1.0;
    if (rest <= -0.5) return whole - 1.0;
    return whole;
}

// Joints 1, 3, 5 and 6 into -180..180, joints 2 and 4 (indices 1 and 3)
// into -270..90. Inside the range the quotient rounds to a zero of the
// sign of the shifted angle, and subtracting it gives back the angle; only
// -0 of joints 1, 3, 5 and 6 turns into +0, which adding 0 reproduces.
double wrapJoint(int index, double deg)
{
    if (index == 1 || index == 3) {
        const double shifted = deg + 90.0;
        if (std::fabs(shifted) < 180.0) return deg;
        return deg - roundHalfAway(shifted / 360.0) * 360.0;
    }
    if (std::fabs(deg) < 180.0) return deg + 0.0;
    return deg - roundHalfAway(deg / 360.0) * 360.0;
}

// The nominal lengths the judgement uses, mm/1000. The tables are constant,
// so each thread keeps those of the code it judged last.
struct NominalLengths {
    bool valid;
    int code;
    double d1, a2, a3, d4, d5, d6;
};
__attribute__((tls_model("initial-exec"))) thread_local NominalLengths tLengths;

const NominalLengths &nominalLengths(int robotType)
{
    NominalLengths &n = tLengths;
    if (!n.valid || n.code != robotType) {
        KINESDHPARAM dh;
        kxmcHBrobotDHmodel(robotType, &dh);
        n = NominalLengths{true, robotType, dh.d[0], dh.a[1], dh.a[2], dh.d[3], dh.d[4], dh.d[5]};
    }
    return n;
}

// Flag of a distance test: 1 inside the margin, -1 inside half of it.
int marginFlag(bool inside, bool insideHalf) { return inside ? (insideHalf ? -1 : 1) : 0; }

// A link of the wrist chain: TransMatSDHTR's transform with a = 0, built
// from the sine and cosine of its twist and joint angles that the caller
// already has.
TRSF link(double d, double ca, double sa, double ct, double st)
{
    const double a = 0.0;
    TRSF t;
    t.n = {ct, st, 0.0};
    t.o = {-st * ca, ct * ca, sa};
    t.a = {st * sa, -ct * sa, ca};
    t.p = {a * ct, a * st, d};
    return t;
}

int candidateCode(int shoulder, int elbow, int wrist)
{
    if (shoulder == -1 || elbow == -1 || wrist == -1)
        return (shoulder == -1 ? -100 : 0) + (elbow == -1 ? -10 : 0) + (wrist == -1 ? -1 : 0);
    return 100 * shoulder + 10 * elbow + wrist;
}

}  // namespace

int kxmcSingularJudgement(int robotType, double *DHcmpst, double *refJntPos, TRSF tr,
                          float minShoulderPos, float minElbowPos, float minWristPos)
{
    double q[8][6];
    // The fill value (about -2.9e76 per entry) keeps unsolved candidates from
    // ever being the nearest.
    std::memset(q, 0xCF, sizeof q);
    int wristFlag[2] = {0, 0};
    // What the elbow length of a shoulder and wrist solution is built from;
    // only the chosen candidate's is needed, so it is built at the end.
    double th1[2] = {0.0, 0.0};
    double th5[2][2] = {{0.0, 0.0}, {0.0, 0.0}};
    double th6[2][2] = {{0.0, 0.0}, {0.0, 0.0}};

    const NominalLengths &dh = nominalLengths(robotType);
    const double d1 = dh.d1 + DHcmpst[0] / 1000.0;
    const double a2 = dh.a2 + DHcmpst[1] / 1000.0;
    const double a3 = dh.a3 + DHcmpst[2] / 1000.0;
    const double d4 = dh.d4 + DHcmpst[3] / 1000.0;
    const double d5 = dh.d5 + DHcmpst[4] / 1000.0;
    const double d6 = dh.d6 + DHcmpst[5] / 1000.0;
    const double stretched = -a2 - a3;

    const VECT &n = tr.n, &o = tr.o, &a = tr.a;
    const VECT P = {tr.p.x / 1000.0, tr.p.y / 1000.0, tr.p.z / 1000.0};
    TRSF T06 = tr;
    T06.p = P;

    // Shoulder: the squared tangent length from the wrist point to the
    // cylinder of radius d4 about the base axis.
    const double A = d6 * a.y - P.y;
    const double B = P.x - d6 * a.x;
    const double R = A * A + B * B - d4 * d4;
    const double shoulderMargin = minShoulderPos / 1000.0, shoulderHalf = minShoulderPos / 2000.0;
    const int shoulderFlag =
        marginFlag(R < shoulderMargin * shoulderMargin, R < shoulderHalf * shoulderHalf);

    // Inside the cylinder (R < 0) the pose is unreachable: nothing is solved.
    bool solvedGroup[2][2] = {{false, false}, {false, false}};
    bool solvedShoulder[2] = {false, false};
    double s1[2] = {0.0, 0.0}, c1[2] = {0.0, 0.0}, nx[2] = {0.0, 0.0}, ox[2] = {0.0, 0.0};
    double sin5[2] = {0.0, 0.0};
    const bool reachable = !bothZero(A, B) && R >= 0.0;
    if (reachable) {
        const double baseAngle = std::atan2(A, B);
        th1[0] = std::atan2(d4, std::sqrt(R)) - baseAngle;
        th1[1] = std::atan2(d4, -std::sqrt(R)) - baseAngle;
    }
    // Joint 5 of shoulder solution i, both wrist solutions; solved when one
    // of its candidates may be the nearest.
    auto solveShoulder = [&](int i) {
        solvedShoulder[i] = true;
        s1[i] = std::sin(th1[i]);
        c1[i] = std::cos(th1[i]);
        nx[i] = s1[i] * n.x - c1[i] * n.y;
        ox[i] = s1[i] * o.x - c1[i] * o.y;
        const double C = nx[i] * nx[i] + ox[i] * ox[i];
        const double D = s1[i] * a.x - c1[i] * a.y;
        if (!bothZero(C, D)) {
            // atan2 is odd in its first argument.
            th5[i][0] = std::atan2(std::sqrt(C), D);
            th5[i][1] = -th5[i][0];
            wristFlag[i] = marginFlag(std::fabs(th5[i][0]) < minWristPos * kRadPerDeg,
                                      std::fabs(th5[i][0]) < 0.5 * minWristPos * kRadPerDeg);
        }
        sin5[i] = std::sin(th5[i][0]);
    };
    auto distance = [&](const double *cand) {
        double dist = 0.0;
        for (int m = 0; m < 6; ++m) dist += (cand[m] - refJntPos[m]) * (cand[m] - refJntPos[m]);
        return dist;
    };
    double unsolved[6];
    std::memset(unsolved, 0xCF, sizeof unsolved);
    const double unsolvedDist = distance(unsolved);
    // The distance of a candidate is a rounded sum of squares, added joint by
    // joint: the sum never drops when more squares are added, so the squares
    // of a few joints, added in the same order, bound it from below. A
    // solution or candidate whose bound lies beyond the nearest candidate
    // found (and beyond an unsolved one) cannot be the nearest and is not
    // solved any further.
    double nearest = 1e6;
    auto beyondNearest = [&](double bound) { return bound > nearest && unsolvedDist > nearest; };

    // The rest of a candidate: joints 2, 3, 4 and 6 of shoulder solution i
    // and wrist solution j, both elbow solutions.
    auto solveGroup = [&](int i, int j) {
        if (!solvedShoulder[i]) solveShoulder(i);
        solvedGroup[i][j] = true;
        if (th5[i][j] == 0.0) return;
        const double s5 = (j == 0) ? sin5[i] : -sin5[i];  // sin is odd
        th6[i][j] = std::atan2(-ox[i] / s5, nx[i] / s5);

        const double th234 = std::atan2(-a.z / s5, -(c1[i] * a.x + s1[i] * a.y) / s5);
        const double s234 = std::sin(th234), c234 = std::cos(th234);
        const double E = c1[i] * P.x + s1[i] * P.y - s234 * d5 + s5 * d6 * c234;
        const double F = (P.z - d1) + c234 * d5 + s5 * d6 * s234;
        const double G = E * E + F * F;
        const double H = a2 * a2 + G - a3 * a3;
        const double J = 4.0 * a2 * a2 * G - H * H;
        if (bothZero(E, F) || bothZero(H, J)) return;
        const double armAngle = std::atan2(E, F);
        const double th2[2] = {std::atan2(H, std::sqrt(std::fabs(J))) - armAngle - M_PI,
                               std::atan2(H, -std::sqrt(std::fabs(J))) - armAngle - M_PI};
        const double joint1 = wrapJoint(0, th1[i] * kDegPerRad);
        const double joint5 = wrapJoint(4, th5[i][j] * kDegPerRad);
        for (int k = 0; k < 2; ++k) {
            const double joint2 = wrapJoint(1, th2[k] * kDegPerRad);
            // Joints 1, 2 and 5 bound the candidate's distance. Only once a
            // candidate is near enough to be chosen: the first one must
            // stand solved when none is.
            if (nearest < 1e6) {
                const double d1Joint = joint1 - refJntPos[0], d2Joint = joint2 - refJntPos[1];
                const double d5Joint = joint5 - refJntPos[4];
                if (beyondNearest(d1Joint * d1Joint + d2Joint * d2Joint + d5Joint * d5Joint)) continue;
            }
            const double M = (P.z - d1) + c234 * d5 - std::sin(th2[k]) * a2 + s5 * d6 * s234;
            const double N = c1[i] * P.x + s1[i] * P.y - s234 * d5 - std::cos(th2[k]) * a2 + s5 * d6 * c234;
            if (bothZero(M, N)) continue;
            const double th23 = std::atan2(M, N) + M_PI;
            double *cand = q[4 * i + 2 * j + k];
            cand[0] = joint1;
            cand[1] = joint2;
            cand[2] = wrapJoint(2, (th23 - th2[k]) * kDegPerRad);
            cand[3] = wrapJoint(3, (th234 - th23) * kDegPerRad);
            cand[4] = joint5;
            cand[5] = wrapJoint(5, th6[i][j] * kDegPerRad);
        }
    };

    // The shoulder solution nearer in joint 1 first, within it the wrist
    // solution nearer in joints 1 and 5; joint 1 alone bounds every
    // candidate of a shoulder solution.
    if (reachable) {
        double d1Joint[2];
        for (int i = 0; i < 2; ++i) d1Joint[i] = wrapJoint(0, th1[i] * kDegPerRad) - refJntPos[0];
        const int nearerShoulder = d1Joint[1] * d1Joint[1] < d1Joint[0] * d1Joint[0] ? 1 : 0;
        for (int i : {nearerShoulder, 1 - nearerShoulder}) {
            if (beyondNearest(d1Joint[i] * d1Joint[i])) continue;
            solveShoulder(i);
            double bound[2];
            for (int j = 0; j < 2; ++j) {
                const double d5Joint = wrapJoint(4, th5[i][j] * kDegPerRad) - refJntPos[4];
                bound[j] = d1Joint[i] * d1Joint[i] + d5Joint * d5Joint;
            }
            const int nearerWrist = bound[1] < bound[0] ? 1 : 0;
            for (int j : {nearerWrist, 1 - nearerWrist}) {
                if (beyondNearest(bound[j])) continue;
                solveGroup(i, j);
                for (int k = 0; k < 2; ++k) {
                    const double dist = distance(q[4 * i + 2 * j + k]);
                    if (dist < nearest) nearest = dist;
                }
            }
        }
    }

    int best = 0;
    double minDist = 1e6;
    for (int c = 0; c < 8; ++c) {
        const double dist = distance(q[c]);
        if (dist < minDist) {
            minDist = dist;
            best = c;
        }
    }
    // With no candidate near enough the first one stands, solved or not.
    if (reachable && !solvedGroup[best / 4][(best / 2) % 2]) solveGroup(best / 4, (best / 2) % 2);

    // Elbow length of the chosen shoulder and wrist solution: the span of
    // upper and lower arm in frame 1; its flag, with the shoulder's and the
    // wrist's, makes the code.
    const int bi = best / 4, bj = (best / 2) % 2;
    double elbowLen = 0.0;
    int elbowFlag = 0;
    if (th5[bi][bj] != 0.0) {
        // The twists of links 1, 5 and 6 are fixed.
        static const double cosUp = std::cos(M_PI / 2), sinUp = std::sin(M_PI / 2);
        static const double cosDown = std::cos(-M_PI / 2), sinDown = std::sin(-M_PI / 2);
        const double s5 = bj == 0 ? sin5[bi] : -sin5[bi];  // sin is odd
        const TRSF T01 = link(d1, cosUp, sinUp, c1[bi], s1[bi]);
        const TRSF T45 = link(d5, cosDown, sinDown, std::cos(th5[bi][bj]), s5);
        const TRSF T56 = link(d6, 1.0, 0.0, std::cos(th6[bi][bj]), std::sin(th6[bi][bj]));
        TRSF inv01, inv45, inv56, T14;
        invertTrsf(&inv01, &T01);
        invertTrsf(&inv45, &T45);
        invertTrsf(&inv56, &T56);
        multTrsf(&T14, &inv01, &T06);
        multTrsf(&T14, &T14, &inv56);
        multTrsf(&T14, &T14, &inv45);
        elbowLen = std::sqrt(T14.p.x * T14.p.x + T14.p.y * T14.p.y);
        elbowFlag = marginFlag(elbowLen > stretched - minElbowPos / 1000.0,
                               elbowLen > stretched - minElbowPos / 2000.0);
    }
    const int code = candidateCode(shoulderFlag, elbowFlag, wristFlag[bi]);

    SingularRecord &r = singularRecord;
    for (int m = 0; m < 6; ++m) {
        r.curJntPos[m] = q[best][m];
        r.lastJntV[m] = r.curJntV[m];
        r.lastJntA[m] = r.curJntA[m];
        r.curJntV[m] = (q[best][m] - refJntPos[m]) * 1000.0;
        r.curJntA[m] = (r.curJntV[m] - r.lastJntV[m]) * 1000.0;
    }
    r.curLengthElbow = stretched * 1000.0;
    r.calcLengthElbow = elbowLen * 1000.0;
    r.curD1 = d1 * 1000.0;
    it_param[3] = static_cast<float>(code);
    return code;
}
