// Acceleration-smooth re-planning: keeps the phase durations the motion
// controller planned and replaces the ramps by cubic speed blends, so that the
// acceleration starts and ends every ramp at zero. The distance fixes the
// cruise speed.

#include <cmath>
#include <cstring>

#include "kxmctrajinternal.h"
#include "basetools/tools_log.h"

using namespace kxtraj;

KXMCGETACCSMOOTHPLANNING kxGetAccSmoothPara;

namespace {

const double kTwoPi = 6.283185307179586;

// Solves profile p for its distance L with its own vs, ve and durations. The
// ramps cover (vs + vc) * t1 / 2 and (vc + ve) * t3 / 2, so the cruise speed
// follows from L = vs*t1/2 + vc*(t1/2 + t2 + t3/2) + ve*t3/2 and the profile
// ends exactly at L whatever the two ramp durations are.
void solveProfile(PVTparam &p)
{
    const double span = p.t1 / 2.0 + p.t2 + p.t3 / 2.0;
    p.vc = (span > 0.0) ? (p.L - p.vs * p.t1 / 2.0 - p.ve * p.t3 / 2.0) / span : 0.0;
    p.acc = (p.t1 > 0.0) ? (p.vc - p.vs) / p.t1 : 0.0;
    p.dec = (p.t3 > 0.0) ? (p.vc - p.ve) / p.t3 : 0.0;
    p.L1 = (p.vs + p.vc) * p.t1 / 2.0;
    p.L2 = p.vc * p.t2;
    p.L3 = (p.vc + p.ve) * p.t3 / 2.0;
    p.t = p.t1 + p.t2 + p.t3;
}

void planJoint(KXMCGETACCSMOOTHPLANNING &plan)
{
    for (int i = 0; i < 6; ++i) {
        plan.move.joint[i].L = std::fabs(plan.move.Q1[i] - plan.move.Q0[i]);
        solveProfile(plan.move.joint[i]);
    }
}

double distance(const VECT &a, const VECT &b)
{
    const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Solves the angular profile for the rotation from T0 to Tend and gives it
// the duration of the linear profile.
void solveRotation(KXMCGETACCSMOOTHPLANNING &plan, const TRSF &Tend)
{
    double angvec[4];
    TRSFToAngvec(plan.move.T0, Tend, angvec);
    PVTparam &ang = plan.move.LINARC.angularPVT;
    ang.L = angvec[0];
    solveProfile(ang);
    ang.t = plan.move.LINARC.linearPVT.t;
}

void planLinear(KXMCGETACCSMOOTHPLANNING &plan)
{
    PVTparam &lin = plan.move.LINARC.linearPVT;
    lin.L = distance(plan.move.T0.p, plan.move.T1.p);
    solveProfile(lin);
    solveRotation(plan, plan.move.T1);
}

// Circle frame and radius: n from the centre towards the start, a the normal
// by the right-hand rule along P0 -> P1 -> P2, o = a x n.
void circleFrame(KXMCGETACCSMOOTHPLANNING &plan, const VECT &center)
{
    // The centre was found from the single-precision positions; measure the
    // radius from the same start position.
    const double rx = static_cast<float>(plan.move.T0.p.x) - center.x;
    const double ry = static_cast<float>(plan.move.T0.p.y) - center.y;
    const double rz = static_cast<float>(plan.move.T0.p.z) - center.z;
    plan.radius = std::sqrt(rx * rx + ry * ry + rz * rz);

    VECT P10, P21, tempa, Va, Vo;
    subtractVect(&P10, &plan.move.T1.p, &plan.move.T0.p);
    subtractVect(&P21, &plan.move.T2.p, &plan.move.T1.p);
    crossVect(&tempa, &P10, &P21);
    unitVect(&Va, &tempa);
    VECT Vn = {(plan.move.T0.p.x - center.x) / plan.radius, (plan.move.T0.p.y - center.y) / plan.radius,
               (plan.move.T0.p.z - center.z) / plan.radius};
    crossVect(&Vo, &Va, &Vn);
    plan.TR.n = Vn;
    plan.TR.o = Vo;
    plan.TR.a = Va;
    plan.TR.p = center;
}

int planArcCircle(KXMCGETACCSMOOTHPLANNING &plan)
{
    ArcGeometry geo;
    if (arcGeometry(plan.move.T0, plan.move.T1, plan.move.T2, &geo) != 0) return -1;
    circleFrame(plan, geo.center);

    PVTparam &lin = plan.move.LINARC.linearPVT;
    const bool circle = (plan.move.mode == 3);
    double Q[4][4];
    alignedQuaternion(plan.move.T0, nullptr, Q[0]);
    if (plan.move.passT1Flag == 1) {
        alignedQuaternion(plan.move.T1, Q[0], Q[1]);
        alignedQuaternion(plan.move.T2, Q[1], Q[2]);
        if (circle) {
            const double fucX[4] = {0.0, geo.ang01 / kTwoPi, (geo.ang01 + geo.ang12) / kTwoPi,
                                    1.0};
            alignedQuaternion(plan.move.T0, Q[2], Q[3]);
            if (fitOrientation(4, fucX, Q, plan.cubicCoeff) != 0) return -1;
        } else {
            const double fucX[3] = {0.0, geo.ang01 / (geo.ang01 + geo.ang12), 1.0};
            if (fitOrientation(3, fucX, Q, plan.cubicCoeff) != 0) return -1;
        }
    } else if (circle) {
        // Through T2's orientation at the angle between the radii of P0 and
        // P2, and back to T0's at the end of the turn.
        const double fucX[3] = {0.0, geo.ang02 / kTwoPi, 1.0};
        alignedQuaternion(plan.move.T2, Q[0], Q[1]);
        alignedQuaternion(plan.move.T0, Q[1], Q[2]);
        if (fitOrientation(3, fucX, Q, plan.cubicCoeff) != 0) return -1;
    } else {
        // One rotation from T0 to T2 about a fixed axis.
        lin.L = (geo.ang01 + geo.ang12) * plan.radius;
        solveProfile(lin);
        solveRotation(plan, plan.move.T2);
        return 0;
    }
    fractionProfile(lin.t1, lin.t2, lin.t3, &plan.move.LINARC.angularPVT);
    lin.L = circle ? plan.radius * kTwoPi : (geo.ang01 + geo.ang12) * plan.radius;
    solveProfile(lin);
    return 0;
}

}  // namespace

int kxmcInitAccSmooth(void)
{
    std::memset(&kxGetAccSmoothPara, 0, sizeof(kxGetAccSmoothPara));
    return 0;
}

int kxmcAccSmoothStartEnd(uint8_t status)
{
    kxmcInitAccSmooth();
    kxGetAccSmoothPara.status = status;
    return 0;
}

int kxmcAccSmoothPlanning(void)
{
    KXMCGETACCSMOOTHPLANNING &plan = kxGetAccSmoothPara;
    switch (plan.move.mode) {
    case 0: planJoint(plan); return 0;
    case 1: planLinear(plan); return 0;
    case 2:
    case 3:
        if (plan.move.passT1Flag > 1) return 0;
        return planArcCircle(plan);
    default: return 0;
    }
}

int kxmcGetAccSmoothPlanningPara(uint8_t status, KXMCACCSMOOTHPLANNING accsmooth)
{
    KXMCGETACCSMOOTHPLANNING &plan = kxGetAccSmoothPara;
    if (status == 0 && plan.status == 0) return 0;
    // The plan computes its own cycle count; a mode without durations keeps
    // the previous one.
    const uint64_t previousCount = plan.move.totalInterpNum;
    plan.move = accsmooth;
    plan.move.totalInterpNum = previousCount;

    const PVTparam *durations = nullptr;
    if (plan.move.mode == 0)
        durations = &plan.move.joint[0];
    else if (plan.move.mode >= 1 && plan.move.mode <= 3)
        durations = &plan.move.LINARC.linearPVT;
    if (durations) {
        const double total = (durations->t1 + durations->t2) + durations->t3;
        plan.move.totalInterpNum = static_cast<uint64_t>(std::ceil(total * 1000.0));
    }
    return kxmcAccSmoothPlanning();
}
