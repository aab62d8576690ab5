// Per-cycle set-points of an acceleration-smooth plan: joint, linear, arc and
// circle moves.

#include <cmath>

#include "kxmctrajinternal.h"

namespace {

// Distance covered after tau seconds on the acceleration-smooth profile.
double smoothDistance(const PVTparam &p, double tau)
{
    if (tau < p.t1) {
        return p.vs * tau + (p.vc - p.vs) * std::pow(tau, 3) / std::pow(p.t1, 2) -
               (p.vc - p.vs) * std::pow(tau, 4) / (2.0 * std::pow(p.t1, 3));
    }
    if (tau < p.t1 + p.t2) return (p.vc - p.vs) * p.t1 / 2.0 + p.vs * p.t1 + p.vc * (tau - p.t1);
    if (tau < p.t) {
        const double sigma = tau - p.t1 - p.t2;
        return (p.vc - p.ve) * std::pow(sigma, 4) / (2.0 * std::pow(p.t3, 3)) -
               (p.vc - p.ve) * std::pow(sigma, 3) / std::pow(p.t3, 2) + p.vc * tau -
               (p.vc - p.vs) * p.t1 / 2.0;
    }
    return p.L;
}

// Share of the distance covered; a profile without distance stays at its start.
double ratioOf(double s, double L) { return (L != 0.0) ? s / L : 0.0; }

// 0: proceed; otherwise the result to return with the output untouched.
int entryCheck(uint8_t status, int num)
{
    const KXMCGETACCSMOOTHPLANNING &plan = kxGetAccSmoothPara;
    if (status == 0 && plan.status == 0) return 0;
    if (static_cast<uint64_t>(static_cast<int64_t>(num)) > plan.move.totalInterpNum) return 1;
    return -1;
}

void blendPosition(const VECT &a, const VECT &b, double ratio, VECT *out)
{
    out->x = a.x * (1 - ratio) + b.x * ratio;
    out->y = a.y * (1 - ratio) + b.y * ratio;
    out->z = a.z * (1 - ratio) + b.z * ratio;
}

// Position at arc length `position` along the plan's circle.
VECT circlePoint(const KXMCGETACCSMOOTHPLANNING &plan, double position)
{
    const double theta = position / plan.radius;
    VECT local = {plan.radius * std::cos(theta), plan.radius * std::sin(theta), 0.0};
    VECT p;
    kxmcMultTrsfVect(&p, plan.TR, local);
    return p;
}

}  // namespace

int kxmcMultTrsfVect(VECT *V1, TRSF TR, VECT V2)
{
    V1->x = TR.n.x * V2.x + TR.o.x * V2.y + TR.a.x * V2.z + TR.p.x;
    V1->y = TR.n.y * V2.x + TR.o.y * V2.y + TR.a.y * V2.z + TR.p.y;
    V1->z = TR.n.z * V2.x + TR.o.z * V2.y + TR.a.z * V2.z + TR.p.z;
    return 0;
}

int kxmcMultTrsf(TRSF *r, TRSF t1, TRSF t2)
{
    const VECT zero = {0.0, 0.0, 0.0};
    TRSF rot = t1;
    rot.p = zero;
    kxmcMultTrsfVect(&r->n, rot, t2.n);
    kxmcMultTrsfVect(&r->o, rot, t2.o);
    kxmcMultTrsfVect(&r->a, rot, t2.a);
    kxmcMultTrsfVect(&r->p, t1, t2.p);
    return 0;
}

int kxmcAccSmoothPTPInterpolation(uint8_t status, int num, double *cJoint)
{
    const int check = entryCheck(status, num);
    if (check >= 0) return check;
    const KXMCGETACCSMOOTHPLANNING &plan = kxGetAccSmoothPara;
    if (plan.move.totalInterpNum == 0) return 1;
    const double tau = num * 0.001;
    for (int i = 0; i < 6; ++i) {
        const double r = ratioOf(smoothDistance(plan.move.joint[i], tau), plan.move.joint[i].L);
        cJoint[i] = plan.move.Q0[i] * (1 - r) + plan.move.Q1[i] * r;
    }
    return 0;
}

int kxmcAccSmoothLINInterpolation(uint8_t status, int num, TRSF *cPoint)
{
    const int check = entryCheck(status, num);
    if (check >= 0) return check;
    const KXMCGETACCSMOOTHPLANNING &plan = kxGetAccSmoothPara;
    if (plan.move.LINARC.status == -1) {
        *cPoint = plan.move.T1;
        return 1;
    }
    double angvec[4];
    TRSFToAngvec(plan.move.T0, plan.move.T1, angvec);
    const double tau = num * 0.001;
    const PVTparam &lin = plan.move.LINARC.linearPVT;
    const double position = smoothDistance(lin, tau);
    const double pose = smoothDistance(plan.move.LINARC.angularPVT, tau);
    TRSF R;
    switch (plan.move.LINARC.status) {
    case 0:
        AngvecToTRSF(pose, &angvec[1], &R);
        kxmcMultTrsf(cPoint, plan.move.T0, R);
        blendPosition(plan.move.T0.p, plan.move.T1.p, ratioOf(position, lin.L), &cPoint->p);
        break;
    case 1:
        *cPoint = plan.move.T1;
        blendPosition(plan.move.T0.p, plan.move.T1.p, ratioOf(position, lin.L), &cPoint->p);
        break;
    case 2:
        AngvecToTRSF(pose, &angvec[1], &R);
        kxmcMultTrsf(cPoint, plan.move.T0, R);
        cPoint->p = plan.move.T1.p;
        break;
    default: break;
    }
    return 0;
}

int kxmcAccSmoothArcCircleInterpolation(uint8_t status, int num, TRSF *cPose)
{
    const int check = entryCheck(status, num);
    if (check >= 0) return check;
    const KXMCGETACCSMOOTHPLANNING &plan = kxGetAccSmoothPara;
    const int linStatus = plan.move.LINARC.status;
    if (linStatus < 0 || linStatus > 2) return 0;
    const double tau = num * 0.001;
    const double position = smoothDistance(plan.move.LINARC.linearPVT, tau);
    const double fraction = smoothDistance(plan.move.LINARC.angularPVT, tau);

    TRSF rotation;
    if (plan.move.mode == 3 || (plan.move.mode == 2 && plan.move.passT1Flag == 1)) {
        // Orientation from the fitted quaternion polynomials at fraction X.
        QTRN q;
        double v[4];
        for (int k = 0; k < 4; ++k) {
            const CubicCoeff &c = plan.cubicCoeff[k];
            v[k] = c.a * std::pow(fraction, 3) + c.b * fraction * fraction + c.c * fraction + c.d;
        }
        q.c = v[0];
        q.v = {v[1], v[2], v[3]};
        unitQtrn(&q, &q);
        rotation = plan.move.T0;
        qtrnToTrsf(&rotation, &q);
    } else {
        // One rotation about a fixed axis from T0 towards T2.
        double angvec[4];
        TRSFToAngvec(plan.move.T0, plan.move.T2, angvec);
        TRSF R;
        AngvecToTRSF(fraction, &angvec[1], &R);
        kxmcMultTrsf(&rotation, plan.move.T0, R);
    }
    switch (linStatus) {
    case 0:
        *cPose = rotation;
        cPose->p = circlePoint(plan, position);
        break;
    case 1:
        *cPose = plan.move.T0;
        cPose->p = circlePoint(plan, position);
        break;
    case 2:
        *cPose = rotation;
        cPose->p = plan.move.T0.p;
        break;
    }
    return 0;
}
