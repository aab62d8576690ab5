// Weave over an arc or a full circle, one 1 ms cycle at a time, in a frame
// that moves with the arc point. Poses are in base coordinates.

#include <cmath>

#include "kxmctrajinternal.h"
#include "basetools/tools_log.h"

namespace {

const double kTwoPi = 6.283185307179586;
const double kWholeEps = 1e-6;

struct ArcWeave {
    WEAVE_PARA lastWeavePara;
    WEAVE_PARA mweavePara;
    TRSF lastcPoint;
    unsigned long lastNumPoint;
    int periodNum;
    double remainTime;  // ms planned from the last (re-)initialisation
    double periodTime;
    double periodTime0;
    VECT center;
    VECT centerX, centerY, centerZ;  // tangent at the start, plane normal, towards the start
    double radius;
    double lastArcTheta;  // radians from the start
    double dTheta;        // radians per moving millisecond, stationary weaving
};
ArcWeave aw;

int fail(TRSF *cPoint, int code)
{
    *cPoint = aw.lastcPoint;
    return code;
}

// a * u + b * v
VECT combine(double a, const VECT &u, double b, const VECT &v)
{
    return VECT{a * u.x + b * v.x, a * u.y + b * v.y, a * u.z + b * v.z};
}

// Angle from the start to the direction v (from the centre), growing in the
// sense start -> middle -> end. The cosine comes in single precision and is
// kept within [-1, 1] so that acos stays finite.
double angleFromStart(VECT v)
{
    double c = static_cast<double>(dotVect(&aw.centerZ, &v)) / static_cast<double>(normVect(&aw.centerZ));
    c /= static_cast<double>(normVect(&v));
    if (c > 1.0) c = 1.0;
    if (c < -1.0) c = -1.0;
    VECT cross;
    crossVect(&cross, &aw.centerZ, &v);
    const double a = std::acos(c);
    return (cross.x * aw.centerY.x + cross.y * aw.centerY.y + cross.z * aw.centerY.z > 0) ? a
                                                                                          : kTwoPi - a;
}

double angleOfPoint(const VECT &p)
{
    VECT v;
    subtractVect(&v, &p, &aw.center);
    return angleFromStart(v);
}

// Steps 5 to 14: the circle and the rest of the motion as whole periods.
// 1: no whole period is left in a change during the motion.
int initialise(const WEAVE_PARA &p, int code, const TRSF &startPoint, const TRSF &middlePoint,
               const TRSF &endPoint, const TRSF &curTrsf, const JMC_TIMES &tTraj,
               unsigned long numPoint, uint8_t isCircle, WEAVE_STATUS *status)
{
    const double L = p.weaveLeftStayTime, R = p.weaveRightStayTime, S = L + R;
    const double freq = kxtraj::weaveEffectiveFrequency(p, S);
    if (p.weaveIncStayTime != 0 && S > 0 &&
        static_cast<float>(1000.0 / p.weaveFrequency) / static_cast<float>(S) < 3.0f) {
        Write_Log(LOG_ERR, "Too much staytime! Freq:%f,L_staytime:%d,R_staytime:%d",
                  p.weaveFrequency, p.weaveLeftStayTime, p.weaveRightStayTime);
        return -1;
    }
    const int count = kxtraj::weavePeriodsLeft(tTraj, numPoint, freq);
    if (count == 0 && numPoint != 0) {
        Write_Log(LOG_WARN, "switch period count less than one! continue last parameter");
        return 1;
    }
    aw.periodNum = count;
    status->TotalPeriods = count;
    if (count == 0) {
        Write_Log(LOG_ERR, "period count less than one!");
        return -4;
    }
    const double total = tTraj.tPs + tTraj.tCrs + tTraj.tNgt;
    const double Tr = std::floor(total * 1000.0 - static_cast<double>(numPoint) + kWholeEps);
    const double P = Tr / count;
    status->AdjustedPeriodTime = P;
    const double T0 = (P - L - R) / 4;
    if (T0 < 0) {
        Write_Log(LOG_ERR, "staytime more than periodtime!");
        return -1;
    }
    aw.remainTime = Tr;
    aw.periodTime = P;
    aw.periodTime0 = T0;

    KINROBCARTPOS point[3] = {};
    const TRSF *T[3] = {&startPoint, &middlePoint, &endPoint};
    for (int i = 0; i < 3; ++i) {
        point[i].x = static_cast<float>(T[i]->p.x);
        point[i].y = static_cast<float>(T[i]->p.y);
        point[i].z = static_cast<float>(T[i]->p.z);
    }
    if (kxmcitSolveCircleCenter(&aw.center, point) == -1) {
        Write_Log(LOG_ERR, "3 points collinear!");
        return -3;
    }
    if (kxmcitSolveNorm_3D(&aw.centerY, point) == -1) {
        Write_Log(LOG_ERR, "can't get normal line!");
        return -3;
    }
    VECT toStart;
    subtractVect(&toStart, &startPoint.p, &aw.center);
    aw.radius = std::sqrt(toStart.x * toStart.x + toStart.y * toStart.y + toStart.z * toStart.z);
    scaleVect(&aw.centerZ, &toStart, 1.0 / aw.radius);
    crossVect(&aw.centerX, &aw.centerY, &aw.centerZ);

    const double totalAngle = isCircle ? kTwoPi : angleOfPoint(endPoint.p);
    const double current = numPoint == 0 ? 0.0 : angleOfPoint(curTrsf.p);
    Write_Log(LOG_DEBUG, "totalAngle %lf ArcAngle %lf", totalAngle, totalAngle - current);
    // The weave itself has reached lastArcTheta; what is left of the arc is
    // spread over the moving time of the remaining periods, so stationary
    // weaving ends on the arc's end with the last period.
    const double left = totalAngle - aw.lastArcTheta;
    aw.dTheta = (left / count) / (P - L - R);
    if (!(aw.dTheta > 0)) return -4;

    const float vx = static_cast<float>(aw.radius * left / (Tr - p.weaveStationary * count * S) * 1000.0);
    const float vy = static_cast<float>(4 * p.weaveRange / (1.0 / freq - S / 1000.0));
    const float vmax = std::sqrt(vx * vx + vy * vy);
    Write_Log(LOG_INFO,
              "WeaveInitARC numP:%d isEqual:%d Freq:%.3f Range:%.3f StayT:%d %d oriSpeed X "
              "Y:%.3f %.3fmm/s MaxSpeed:%.3fmm/s totalT:%.3fs period:%.3lfms",
              static_cast<int>(numPoint), code, p.weaveFrequency, p.weaveRange,
              p.weaveLeftStayTime, p.weaveRightStayTime, vx, vy, vmax, Tr / 1000.0, P);
    aw.lastWeavePara = aw.mweavePara = p;
    aw.lastNumPoint = numPoint;
    return 0;
}

}  // namespace

int kxmcitWeaveSineComputeAccVelPosARC(WEAVE_PARA weavePara, TRSF startPoint, TRSF middlePoint,
                                       TRSF endPoint, TRSF curTrsf, JMC_TIMES tTraj,
                                       unsigned long numPoint, TRSF *cPoint,
                                       WEAVE_STATUS *weaveStatus, uint8_t isCircle)
{
    if (numPoint == 0) {
        aw.lastWeavePara = aw.mweavePara = weavePara;
        aw.lastArcTheta = 0;
        aw.lastcPoint = startPoint;
    }
    const int code = kxtraj::weaveDifferenceCode(aw.lastWeavePara, weavePara);
    if (numPoint != 0 && weavePara.weaveStationary != aw.lastWeavePara.weaveStationary) {
        Write_Log(LOG_ERR, "Stationary Type Changed!");
        return fail(cPoint, -1);
    }
    if (numPoint == 0 || code != 0) {
        const int r = initialise(weavePara, code, startPoint, middlePoint, endPoint, curTrsf, tTraj,
                                 numPoint, isCircle, weaveStatus);
        if (r < 0) return fail(cPoint, r);
    }
    if (aw.periodNum == 0) {
        Write_Log(LOG_ERR, "period count less than one!");
        return fail(cPoint, -1);
    }

    // Progress; past the planned periods the weave rests at the end of its
    // last period.
    const WEAVE_PARA &m = aw.mweavePara;
    const double P = aw.periodTime;
    const double elapsed = static_cast<double>(numPoint) - static_cast<double>(aw.lastNumPoint);
    const bool over = elapsed >= aw.remainTime;
    const int k = over ? aw.periodNum : static_cast<int>(std::floor(elapsed / P));
    const double t = over ? 0.0 : elapsed - k * P;
    weaveStatus->CurrentPeriod = k;
    weaveStatus->RateOfPeriod = static_cast<float>(t / P * 100.0);

    if (m.weaveType == 2 || m.weaveType == 3) {
        *cPoint = curTrsf;
        return 0;
    }
    if (m.weaveType > 5) {
        Write_Log(LOG_ERR, "Wrong Weave Type! current type %d", m.weaveType);
        return fail(cPoint, -1);
    }
    kxtraj::WeaveWave w;
    kxtraj::weaveWaveform(m.weaveType, m.weaveRange, aw.periodTime0, m.weaveLeftStayTime,
                          m.weaveRightStayTime, t, &w);
    if (over) w.s = 0;

    const double theta =
        m.weaveStationary == 0 ? angleOfPoint(curTrsf.p) : aw.lastArcTheta + aw.dTheta * w.s;
    aw.lastArcTheta = theta;

    // Arc point: the start direction turned by theta about the plane normal;
    // its tangent x points the way the angle grows.
    const double st = std::sin(theta), ct = std::cos(theta);
    const VECT radial = combine(st, aw.centerX, ct, aw.centerZ);
    const VECT arcPoint = combine(1.0, aw.center, aw.radius, radial);
    const VECT x = combine(ct, aw.centerX, -st, aw.centerZ);

    // Weave frame at the arc point: z the reversed tool axis made
    // perpendicular to the tangent, y = z x x.
    VECT z;
    scaleVect(&z, &curTrsf.a, -1.0);
    double c = static_cast<double>(dotVect(&z, &x)) /
               (static_cast<double>(normVect(&z)) * static_cast<double>(normVect(&x)));
    if (c > 1.0) c = 1.0;
    if (c < -1.0) c = -1.0;
    if (static_cast<int>(std::acos(c)) == 0) {
        Write_Log(LOG_ERR, "XZ Vector Parallel!");
        return fail(cPoint, -2);
    }
    const double along = static_cast<double>(dotVect(&z, &x)) / static_cast<double>(dotVect(&z, &z));
    VECT proj;
    scaleVect(&proj, &x, along);
    subtractVect(&z, &z, &proj);
    unitVect(&z, &z);
    VECT y;
    crossVect(&y, &z, &x);

    TRSF out = curTrsf;
    out.p = combine(1.0, combine(1.0, arcPoint, w.y, y), w.z, z);
    *cPoint = out;
    aw.lastcPoint = out;
    return 0;
}
