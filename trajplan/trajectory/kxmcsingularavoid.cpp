// Protection mode 1, avoidance: over a recorded singular area the Cartesian
// set-point is pushed away from the singular configuration by an amount that
// rises from zero at the area's start to its most at the middle and falls
// back to zero at its end: a sideways shift of the TCP for the shoulder, a
// pull toward the base for the elbow, a bend of the orientation for the
// wrist.

#include <cmath>

#include "basetools/tools_log.h"
#include "kxmcsingular.h"
#include "kxmctrajinternal.h"

namespace {

// Sideways shift on the side of the chord away from the base axis.
VECT shoulderRepel(const SpaceSingAvoidParam &av, int c, double weight, float margin)
{
    VECT chord, toward;
    subtractVect(&chord, &av.endDesc[c], &av.startDesc[c]);
    const VECT base = {0.0, 0.0, singularRecord.curD1};
    subtractVect(&toward, &base, &av.startDesc[c]);
    const double alpha = std::atan2(chord.y, chord.x);
    double beta = std::atan2(toward.y, toward.x);
    if (alpha - beta > M_PI) beta += 2 * M_PI;
    if (alpha - beta < -M_PI) beta -= 2 * M_PI;
    const double gamma = alpha > beta ? alpha + M_PI / 2 : alpha - M_PI / 2;
    const VECT normal = {std::cos(gamma), std::sin(gamma), 0.0};
    VECT repel;
    scaleVect(&repel, &normal, weight * std::fabs(std::cos(alpha - beta)) * margin);
    return repel;
}

// Pull toward the base point by the depth the path's largest elbow length
// entered the margin.
VECT elbowRepel(const TRSF &tr, double weight, float margin)
{
    const SingularRecord &r = singularRecord;
    const VECT base = {0.0, 0.0, r.curD1};
    VECT toward, u, repel;
    subtractVect(&toward, &base, &tr.p);
    unitVect(&u, &toward);
    const float depth = (float)(r.maxDistTCP - r.curLengthElbow) + margin;
    scaleVect(&repel, &u, weight * depth);
    return repel;
}

// Bend of the orientation about the axis m x d of the area's quaternions.
void wristBend(const SpaceSingAvoidParam &av, int c, double h, float margin, TRSF *out)
{
    const QTRN &qs = av.startQuat[c], &qe = av.endQuat[c];
    VECT d, m, r;
    subtractVect(&d, &qe.v, &qs.v);
    addVect(&m, &qe.v, &qs.v);
    scaleVect(&m, &m, 0.5);
    const double mc = (qe.c + qs.c) / 2;
    crossVect(&r, &m, &d);
    // The margin enters as its plain number of degrees: 10 bends by h/2,
    // 5 not at all, 4 the other way.
    const double k = -h * std::cos(margin * M_PI / 2) / 2;
    QTRN q;
    trsfToQtrn(&q, out);
    if (q.c * mc + q.v.x * m.x + q.v.y * m.y + q.v.z * m.z < 0.0) {
        q.c = -q.c;
        q.v = {-q.v.x, -q.v.y, -q.v.z};
    }
    q.v = {q.v.x + k * r.x, q.v.y + k * r.y, q.v.z + k * r.z};
    unitQtrn(&q, &q);
    qtrnToTrsf(out, &q);
}

}  // namespace

int kxmcDescQuatSingularAvoid(unsigned long numPoint, TRSF tr, float minShoulderPos,
                              float minElbowPos, float minWristPos, TRSF *cPoint)
{
    SpaceSingAvoidParam &av = spaceAvoidParam;
    const unsigned long n = numPoint;
    const int c = av.curAreaCount;
    it_param[0] = 0.0f;
    it_param[2] = (float)n;
    const bool pending = kxtraj::singularAreaPending(av.shiftAreaCount, c);
    if (n == 0) {
        kxtraj::logSingularShiftArea(c, false);
        const int row = (c >= 0 && c < SINGULAR_ROWS) ? c : 0;
        Write_Log(LOG_INFO, "avoidType %d S %d E %d", av.avoidType[row], (int)av.repelStart[row],
                  (int)av.repelEnd[row]);
    }

    *cPoint = tr;
    if (!pending) return 0;
    const unsigned long AS = av.repelStart[c], AE = av.repelEnd[c];
    if (n < AS || n > AE) {
        if (n > shiftParam.shiftAreaEnd[c]) {
            av.curAreaCount = c + 1;
            it_param[0] = -50.0f;
        } else {
            it_param[0] = -20.0f;
        }
        return 0;
    }
    // Not clamped: slightly above 1 at AE.
    const double p = (double)(n - AS) / (double)(AE - AS - 1);
    const double h = 0.5 * std::sin((2 * p - 0.5) * M_PI) + 0.5;
    const double sp = std::sin(p * M_PI);
    const double w = h * (1 - sp) + sp * sp;
    switch (std::abs(av.avoidType[c])) {
    case 100:
        av.repelDesc = shoulderRepel(av, c, w, minShoulderPos);
        addVect(&cPoint->p, &tr.p, &av.repelDesc);
        it_param[0] = 100.0f;
        break;
    case 10:
        av.repelDesc = elbowRepel(tr, w, minElbowPos);
        addVect(&cPoint->p, &tr.p, &av.repelDesc);
        it_param[0] = 200.0f;
        break;
    case 1:
        wristBend(av, c, h, minWristPos, cPoint);
        it_param[0] = 300.0f;
        break;
    default:  // combined kinds are not avoided
        it_param[0] = -100.0f;
        break;
    }
    return 0;
}
