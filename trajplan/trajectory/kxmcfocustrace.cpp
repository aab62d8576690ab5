// Tool aim and automatic focus tracing: the orientation whose z axis points
// at the focus point, and a PID controller with prediction and speed and
// acceleration limits that turns the tool towards it about a single axis.

#include <cmath>
#include <cstring>

#include "kxmctrajinternal.h"
#include "basetools/tools_log.h"

namespace {

constexpr double kRadToDeg = 57.29577951308232;
constexpr double kCycle = 0.001;
constexpr double kSpeedLimit = 180.0;   // degree/s, reached one second after a reset
constexpr double kAccLimit = 1440.0;    // degree/s^2

// Shared by all calls: one tracing run at a time.
TRSF invcurPoint;   // inverse of the pose captured at the reset
TRSF lastcPoint;    // the last traced pose
int rampCount;      // cycles since the reset, for the speed ramp

void logRows(const char *fmt, const TRSF &t)
{
    Write_Log(LOG_DEBUG, fmt, t.n.x, t.o.x, t.a.x, t.p.x, t.n.y, t.o.y, t.a.y, t.p.y, t.n.z, t.o.z,
              t.a.z, t.p.z);
}

double signOf(double v) { return v < 0 ? -1.0 : 1.0; }

}  // namespace

int kxmcToolZAimToFocus(TRSF inputTR, VECT focusPoint, uint8_t type, TRSF *outputTR)
{
    logRows("input %lf %lf %lf %lf\n %lf %lf %lf %lf\n %lf %lf %lf %lf", inputTR);
    Write_Log(LOG_DEBUG, "focus %lf %lf %lf type %d", focusPoint.x, focusPoint.y, focusPoint.z,
              type);
    VECT toFocus, z, r;
    subtractVect(&toFocus, &focusPoint, &inputTR.p);
    unitVect(&z, &toFocus);
    if (type == 1 || type == 2)
        r = {0.0, 0.0, 1.0};
    else
        unitVect(&r, &inputTR.n);
    const float f = dotVect(&r, &z) / dotVect(&r, &r);
    if (static_cast<int>(f) != 0) return -1;  // reference parallel to the aim

    VECT along, rest, axis, x, y;
    scaleVect(&along, &z, f);
    subtractVect(&rest, &r, &along);
    unitVect(&axis, &rest);
    if (type == 1) {
        y = axis;
        crossVect(&rest, &y, &z);
        unitVect(&x, &rest);
    } else {
        x = axis;
        crossVect(&rest, &z, &x);
        unitVect(&y, &rest);
    }
    outputTR->n = x;
    outputTR->o = y;
    outputTR->a = z;
    outputTR->p = inputTR.p;
    logRows("aimoutput %lf %lf %lf %lf\n %lf %lf %lf %lf\n %lf %lf %lf %lf", *outputTR);
    return 0;
}

int kxmcAutoFocusTraceInit(AutoTraceParam *ATparam)
{
    std::memset(ATparam, 0, sizeof(*ATparam));
    ATparam->initFlag = 1;
    return 0;
}

int kxmcAutoFocusTraceBlock(VECT focusAim, AutoTraceCoeff ATcoeff, AutoTraceParam *ATparam,
                            TRSF curPoint, TRSF *cPoint)
{
    AutoTraceParam &P = *ATparam;
    const bool first = P.initFlag == 1;
    if (first) {
        Write_Log(LOG_INFO, "come init !");
        lastcPoint = P.initPoint = curPoint;
        invertTrsf(&invcurPoint, &P.initPoint);
        P.initFlag = 0;
        rampCount = 0;
    }
    it_param[5] = P.initFlag;

    TRSF aim;
    if (kxmcToolZAimToFocus(curPoint, focusAim, ATcoeff.type, &aim) != 0) {
        *cPoint = lastcPoint;
        return -1;
    }
    TRSF rel;
    multTrsf(&rel, &invcurPoint, &aim);
    DSPL D;
    trsfToDspl(&D, &rel);
    D.a *= kRadToDeg;
    if (first) P.preAngVec[0] = P.preAngVec[1] = D;
    if (dotVect(&D.u, &P.preAngVec[0].u) < 0) {
        // Keep the axis of the previous cycle so that the angle does not jump.
        D.a = 360.0 - D.a;
        scaleVect(&D.u, &D.u, -1.0);
    }
    it_param[0] = static_cast<float>(D.a);

    double target = D.a;
    if (P.numP > 1) {
        const double d1 = D.a - P.preAngVec[0].a;
        const double d2 = P.preAngVec[0].a - P.preAngVec[1].a;
        target = D.a + (d1 + (d1 - d2)) * ATcoeff.Kpredict;
    }
    it_param[1] = static_cast<float>(target);

    P.Error = target - P.preOutput;
    P.interError += P.Error * kCycle;
    P.diffError = (P.Error - P.preError) / kCycle;
    P.Increase = ATcoeff.Kp * P.Error + ATcoeff.Ki * P.interError + ATcoeff.Kd * P.diffError;

    if (P.vLimit < kSpeedLimit) {
        ++rampCount;
        P.vLimit = rampCount * kSpeedLimit * kCycle;
        if (P.vLimit > kSpeedLimit) P.vLimit = kSpeedLimit;
    }
    it_param[3] = static_cast<float>(P.vLimit);
    it_param[4] = static_cast<float>(rampCount);

    if (std::fabs(P.Increase) > P.vLimit) P.Increase = signOf(P.Increase) * P.vLimit;
    const double change = P.Increase - P.preIncrease;
    if (std::fabs(change) / kCycle > kAccLimit)
        P.Increase = P.preIncrease + signOf(change) * kAccLimit * kCycle;

    P.Output = P.preOutput + P.Increase * kCycle;
    P.preError = P.Error;
    P.preIncrease = P.Increase;
    P.preOutput = P.Output;
    it_param[2] = static_cast<float>(P.Output);

    P.preAngVec[1] = P.preAngVec[0];
    P.preAngVec[0] = D;

    DSPL turn = D;
    turn.a = P.Output / kRadToDeg;
    turn.p = {0.0, 0.0, 0.0};
    TRSF step;
    dsplToTrsf(&step, &turn);
    multTrsf(cPoint, &P.initPoint, &step);
    cPoint->p = curPoint.p;
    lastcPoint = *cPoint;
    logRows("traceoutput %lf %lf %lf %lf\n %lf %lf %lf %lf\n %lf %lf %lf %lf", *cPoint);
    return 0;
}
