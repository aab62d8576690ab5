// Path mathematics shared by the planner and the per-cycle generators: the
// new spiral (builder, timing and pose per cycle), the two rotation helpers,
// the cubic B-spline of smoothed recordings and the spline-block marker.

#include <math.h>
#include <string.h>

#include "basetools/tools_log.h"
#include "basetools/sharedword.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "motionctl/planning/jmcmovebuild.h"

using namespace movebuild;

// The six curves are replaced as a set by bSplineCurveTakeNext, which copies from
// bSplineCurveNext, so a following path can be fitted there while this set is still being sampled.
BSPLINE_CURVE bSplineCurve[6];
BSPLINE_CURVE bSplineCurveNext[6];

namespace {

// State of the spiral being sampled, set by the initialising call.
struct SpiralState {
    ROTRSF startRot;
    double a;  // initial radius
    // For example, a radiusAdd of 36 over 2 turns gives 36 / 720 = 0.05 per degree.
    double b;  // radius growth per degree swept
    double hAdd;  // z advance per cycle
    double coneRad;  // tool tilt cone angle
    uint8_t direct;
};

// There is one instance, so one spiral can be sampled at a time, and a sampling call relies on an
// earlier initialising call for the same motion.
SpiralState spiral;

ROTRSF rotationOf(const TRSF &t) { return ROTRSF{t.n, t.o, t.a}; }

}  // namespace

// Builds the axis-angle rotation matrix column by column. The axis must already have unit length,
// as it is not normalised here, and the angle is in radians: axis (0, 0, 1) with a quarter turn
// gives n = (0, 1, 0) and o = (-1, 0, 0).
int rotAxisFSita(double fx, double fy, double fz, double sitarad, ROTRSF *rotrsf) {
    const double c = cos(sitarad), s = sin(sitarad), v = 1.0 - c;
    rotrsf->n = {fx * fx * v + c, fx * fy * v + fz * s, fx * fz * v - fy * s};
    rotrsf->o = {fx * fy * v - fz * s, fy * fy * v + c, fy * fz * v + fx * s};
    rotrsf->a = {fx * fz * v + fy * s, fy * fz * v - fx * s, fz * fz * v + c};
    return 0;
}

// Takes the rotation that leads from start to end as inverse(start) * end, so the axis is
// expressed in the start frame. The angle comes back in degrees, from 0 to 180.
int calRotAxisSita(TRSF startTrsf, TRSF endTrsf, double *sita, VECT *rotaxis) {
    const ROTRSF start = rotationOf(startTrsf), end = rotationOf(endTrsf);
    ROTRSF startInv, r;
    invRotrsf(&startInv, &start);
    multRotrsf(&r, &startInv, &end);
    // The differences of the off-diagonal elements are the axis times twice the sine, and the
    // trace less one is twice the cosine; atan2 needs just their ratio.
    const double ax = r.o.z - r.a.y, ay = r.a.x - r.n.z, az = r.n.y - r.o.x;
    *sita = atan2(sqrt(ax * ax + ay * ay + az * az), r.n.x + r.o.y + r.a.z - 1) * 180.0 / M_PI;
    // Without a measurable rotation there is no axis to divide out, so a zero vector is returned
    // and callers must not treat it as a direction.
    if (*sita >= 1e-6) {
        const double s = 2 * sin(*sita * M_PI / 180.0);
        *rotaxis = VECT{ax / s, ay / s, az / s};
    } else {
        *rotaxis = VECT{0, 0, 0};
    }
    return 0;
}

bool jmcNewSpiralParaAccepted(const NEWSPIRAL_PARA &para) {
    const double values[] = {para.circleNum, para.circleAngle, para.radiusInitial, para.radiusAdd, para.rotAxisAdd};
    for (double v : values)
        if (!isfinite(v)) return false;
    // The product with 360 is tested as well, because a finite turn count can still overflow
    // there. The radius may shrink to exactly zero but not below: 5 with an add of -5 passes, 5
    // with -6 does not.
    return para.circleNum > 0 && isfinite(para.circleNum * 360.0) && fabs(para.circleAngle) < 90 &&
           para.radiusInitial >= 0 && para.radiusInitial + para.radiusAdd >= 0;
}

// Plans a trapezoidal speed profile over the swept angle in degrees. One turn at speed 100 and
// acceleration 200 gives ramps of 0.5 and a cruise of 3.6 - 0.5 = 3.1, which covers 25 + 310 + 25
// = 360.
int newSpiralMotion(TRSF start, NEWSPIRAL_PARA para, JMC_LIMITS_CART limits, JMC_TIMES *tTraj,
                    JMC_ACC_CART *accTraj) {
    (void)start;
    const double angle = para.circleNum * 360.0;
    memset(accTraj, 0, sizeof(*accTraj));
    // No angle to sweep (the builder refuses such a spiral; a request from
    // elsewhere must still end): a profile of no time, not the NaN times of
    // a square root of a negative angle.
    if (!(angle > 0 && isfinite(angle)) || !(limits.maxVelRot > 0) || !(limits.maxAccRot > 0)) {
        // The accelerations stay zero from the memset, so sampling this profile yields no sweep
        // and no height and holds the start position.
        tTraj->tPs = tTraj->tCrs = tTraj->tNgt = 0;
        accTraj->planned = 1;
        return 0;
    }
    tTraj->tPs = limits.maxVelRot / limits.maxAccRot;
    tTraj->tCrs = angle / limits.maxVelRot - tTraj->tPs;
    // Too few turns to reach the speed limit: accelerate over half the
    // angle and brake over the other half.
    if (tTraj->tCrs < 0) {
        tTraj->tCrs = 0;
        // Two equal ramps cover acceleration * tPs squared. With 36 degrees and limits of 100 and
        // 100 the cruise would be -0.64, so the ramps become sqrt(0.36) = 0.6.
        tTraj->tPs = sqrt(angle / limits.maxAccRot);
    }
    tTraj->tNgt = tTraj->tPs;
    accTraj->planned = 1;
    accTraj->aPs = accTraj->aCrs = accTraj->aNgt = limits.maxAccRot;
    return 0;
}

// Samples the pose at cycle numPoint. The position is taken from the start argument but the
// rotation from the stored state, so later calls must pass the same start as the initialising one.
int newSpiralComputeAccVelPos(uint8_t initFlag, TRSF start, NEWSPIRAL_PARA para, JMC_TIMES tTraj,
                              JMC_ACC_CART accTraj, unsigned long numPoint, TRSF *out) {
    if (numPoint == 0 || initFlag == 1) {
        spiral.startRot = rotationOf(start);
        spiral.a = para.radiusInitial;
        spiral.b = para.circleNum != 0 ? para.radiusAdd / (para.circleNum * 360.0) : 0.0;
        // Rounded to whole cycles so that numPoint * hAdd arrives at rotAxisAdd on the last one.
        const double n = floor((tTraj.tPs + tTraj.tCrs + tTraj.tNgt) / mpb.sampleTime + 0.5);
        spiral.hAdd = n > 0 ? para.rotAxisAdd / n : 0.0;
        spiral.coneRad = para.circleAngle * M_PI / 180.0;
        spiral.direct = para.rotDirection;
    }
    const double t = numPoint / 1000.0, A = accTraj.aPs;
    const double tPs = tTraj.tPs, tCrs = tTraj.tCrs;
    double s;
    if (t <= tPs) {
        s = A * t * t / 2;
    } else if (t <= tPs + tCrs) {
        s = A * tPs * tPs / 2 + A * tPs * (t - tPs);
    } else {
        const double d = t - tPs - tCrs;
        // Braking subtracts from the cruise speed. With ramps of 0.5, a cruise of 3.1 and A = 200,
        // t = 3.85 gives d = 0.25 and s = 25 + 310 + 25 - 6.25 = 353.75.
        s = A * tPs * tPs / 2 + A * tPs * tCrs + A * tPs * d - A * d * d / 2;
    }
    double theta = s * M_PI / 180.0;
    // Just the angle changes sign; radius and height follow the unsigned sweep s, so both
    // directions grow alike.
    if (spiral.direct == 0) theta = -theta;

    const double radius = spiral.a + spiral.b * s;
    // Subtracting the initial radius puts the centre beside the start point, so the path begins
    // exactly at start.p without a jump.
    out->p.x = start.p.x + radius * cos(theta) - spiral.a;
    out->p.y = start.p.y + radius * sin(theta);
    out->p.z = start.p.z + numPoint * spiral.hAdd;

    // The two axes below are perpendicular unit vectors in the start frame, tilted by the cone
    // angle. With a zero cone they are y and z, and the orientation stays that of the start.
    const double c = cos(spiral.coneRad), sn = sin(spiral.coneRad);
    ROTRSF r1, r2, o1, o2;
    rotAxisFSita(0, c, sn, -theta, &r1);
    multRotrsf(&o1, &spiral.startRot, &r1);
    rotAxisFSita(0, -sn, c, theta, &r2);
    multRotrsf(&o2, &spiral.startRot, &r2);
    out->o = o1.o;
    // The o column and the other rotation's a column need not be perpendicular once tilted, so n
    // is taken across both and a is rebuilt from n and o.
    crossVect(&out->n, &o1.o, &o2.a);
    crossVect(&out->a, &out->n, &out->o);
    return 0;
}

// Returns -4 for refused parameters, -2 for a singular start or failed tool transfer and -3 when
// joints and pose disagree; otherwise the result of appending.
int jmcNewSpiral(ROBPOS pos1, EXAXIS_POS exAxis_Pos1, DYNAMIC dyn, SPEED_ACC_SCALE ova,
                 NEWSPIRAL_PARA newSpiralPara, int curLine) {
    if (!jmcNewSpiralParaAccepted(newSpiralPara)) {
        Write_Log(LOG_ERR, "newSpiral refused: %g turns, cone %g, radius %g + %g, advance %g", newSpiralPara.circleNum,
                  newSpiralPara.circleAngle, newSpiralPara.radiusInitial, newSpiralPara.radiusAdd,
                  newSpiralPara.rotAxisAdd);
        return -4;
    }
    MOTION_REQUEST mr = zeroRequest();
    const ScaleFactors f = scaleFactors(ova);
    mr.overrideAt = f.global;
    if (singularStart() != 0) return -2;

    mr.mrType = MotionCmd;
    mr.interMode = CARTESIANSPIRAL;
    mr.newSpiralFlag = 1;
    mr.curLine = curLine;
    countRequest(&mr);
    const double vel = percentFactor(dyn.velOri) * f.global * f.local;
    const double acc = percentFactor(dyn.accOri) * f.global * f.acc;
    mr.transVel = mpb.defaultTransVel * vel;
    mr.rotVel = mpb.defaultRotVel * vel;
    mr.transAccel = mpb.defaultTransAccel * acc;
    mr.rotAccel = mpb.defaultRotAccel * acc;

    // Must come before the goal, joints and tool number are read, since the transfer works on pos1
    // itself.
    if (toolTransfer(&pos1, curLine) != 0) return -2;
    mr.goalPos = givenTrsf(pos1);
    Write_Log(LOG_DEBUG, "newSpiral goalPos0 %f %f %f %f %f %f", pos1.a1, pos1.a2, pos1.a3, pos1.a4, pos1.a5,
              pos1.a6);
    mr.jointPos = jntsOf(pos1);
    mr.configTarget = targetConfig(pos1);
    mr.toolNum = pos1.toolNum;
    mr.workPieceNum = pos1.workPieceNum;
    const ComputedPose c = computedPose(pos1, exAxis_Pos1, true);
    if (!agrees(pos1, c)) {
        SharedStore(mcb.cmdPointError, kxCtlNewSpiralStartError);
        Write_Log(LOG_ERR, "newSpiral goalPosT %f %f %f %f %f %f", pos1.a1, pos1.a2, pos1.a3, pos1.a4, pos1.a5,
                  pos1.a6);
        Write_Log(LOG_ERR, "newSpiral goalPosC %f %f %f %f %f %f", c.x, c.y, c.z, c.a, c.b, c.c);
        SharedStore(mpb.currentLine, curLine);
        return -3;
    }
    mr.newSpiralOpt = newSpiralPara;
    return appendRequest(&mr);
}

// Makes clamped cubic knots and repeats the end points, so the curve starts and ends on the
// recording but just passes near the inner points. The caller provides m + 6 knots and m + 2
// control points, or 8 and 4 for a single point. Four points give knots 0 0 0 0 1/3 2/3 1 1 1 1.
int bSplineFitting(double *pointRange, int m, double *u, double *controlPoint) {
    if (m < 1) return 0;
    // A single point is fitted as two equal points: the curve then holds it
    // instead of dividing by a zero knot span.
    const double only[2] = {pointRange[0], pointRange[0]};
    if (m == 1) {
        pointRange = const_cast<double *>(only);
        m = 2;
    }
    for (int i = 0; i <= 3; i++) u[i] = 0;
    for (int i = 3; i <= m + 1; i++) u[i + 1] = u[i] + 1;
    // The divisor u[m + 2] is itself divided last, so it keeps its value for the knots before it.
    for (int i = 3; i <= m + 2; i++) u[i] = u[i] / u[m + 2];
    for (int i = m + 3; i <= m + 5; i++) u[i] = 1;
    controlPoint[0] = pointRange[0];
    for (int i = 0; i < m; i++) controlPoint[i + 1] = pointRange[i];
    controlPoint[m + 1] = pointRange[m - 1];
    return 0;
}

// Cox-de Boor recursion. Repeated knots give zero spans, whose terms are dropped instead of
// divided. The spans are half open, so at t = 1 the result is zero; the caller handles the end
// separately.
double bSplineBaseFunction(int i, int k, double *u, double t) {
    if (k == 0) return (u[i] <= t && t < u[i + 1]) ? 1.0 : 0.0;
    const double d1 = u[i + k] - u[i], d2 = u[i + k + 1] - u[i + 1];
    const double alpha = fabs(d1) < 1e-6 ? 0.0 : (t - u[i]) / d1;
    const double beta = fabs(d2) < 1e-6 ? 0.0 : (u[i + k + 1] - t) / d2;
    return alpha * bSplineBaseFunction(i, k - 1, u, t) + beta * bSplineBaseFunction(i + 1, k - 1, u, t);
}

int bSplineComputeAccVelPos(int axis, int num, int m, double *u, double *controlPoint, double *pos) {
    if (axis < 0 || axis > 5 || m < 1) return -1;
    const int fitted = m < 2 ? 2 : m;  // a single point was fitted as two
    double t = mpb.ci.sigma != 0 ? (double)num / mpb.ci.sigma : 1.0;
    if (t < 0) t = 0;
    // The span search covers [0, 1): from the end on the curve is its last
    // control point.
    if (t >= 1.0) {
        *pos = controlPoint[fitted + 1];
        return 0;
    }
    int k = 3;
    while (k < fitted + 2 && !(u[k] <= t && t < u[k + 1])) k++;
    // On a span just four cubic basis functions are nonzero. With four points and t = 0.5 the
    // search stops at k = 4, so control points 1 to 4 are summed.
    const int i = k - 3;
    double sum = 0;
    for (int j = 0; j <= 3; j++) sum += controlPoint[i + j] * bSplineBaseFunction(i + j, 3, u, t);
    *pos = sum;
    return 0;
}

void bSplineCurveTakeNext(void) {
    for (int i = 0; i < 6; i++) {
        const BSPLINE_CURVE &from = bSplineCurveNext[i];
        BSPLINE_CURVE &to = bSplineCurve[i];
        // Bounds the copy by the array capacity. Ten points copy 16 knots and 12 control points;
        // none or one copies the 8 and 4 of a two-point fit.
        const int m = from.m < 0 ? 0 : (from.m > POINTRANGEMAXNUM ? POINTRANGEMAXNUM : from.m);
        const int fitted = m < 2 ? 2 : m;
        to.m = from.m;
        memcpy(to.u, from.u, (size_t)(fitted + 6) * sizeof(double));
        memcpy(to.controlPoint, from.controlPoint, (size_t)(fitted + 2) * sizeof(double));
    }
}

// Queues no motion: it sets the marker to 1 to open a block or 0 to close it, and a refused status
// leaves everything unchanged.
int jmcSplineStartEnd(uint8_t status, int curLine) {
    if (status > 1) return -1;
    SharedStore(mcb.splineControl, status);  // the motion thread clears it when it goes idle
    SharedStore(mpb.currentLine, curLine);
    return 0;
}
