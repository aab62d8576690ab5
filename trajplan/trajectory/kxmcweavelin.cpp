// Weave over a linear weld, one 1 ms cycle at a time. All poses are in the
// weave frame: x along the weld, y lateral (+y left), z off the work-piece.

#include <cmath>

#include "kxmctrajinternal.h"
#include "basetools/tools_log.h"

namespace {

// Turns each cycle's nominal pose into a weaving pose. At cycle 0, or when a parameter change is
// accepted, initialise splits the remaining time into whole periods and stores the plan in lw;
// later cycles find their period and phase from numPoint and add the pattern's offset. Lateral
// patterns use the shared waveform, pattern 6 walks a triangle, and the circle patterns run along
// a planned track of their own. Stationary weaving adds its x step to the previous result, so
// calls must come once per cycle and in order, and lw can serve one motion at a time.
const double kPi = 3.141592653589793;
const double kTwoPi = 6.283185307179586;
// Keeps floor from losing a whole millisecond when the time in seconds, times 1000, lands just
// below an integer.
const double kWholeEps = 1e-6;

// State of the running weave, kept from cycle to cycle and between motions.
struct LinearWeave {
    // Changes only at the start of a motion or when a plan is accepted, so a change that could not
    // be planned is detected again on the next cycle.
    WEAVE_PARA lastWeaveParaP;  // set of the last (re-)initialisation
    WEAVE_PARA mweaveParaP;     // set the waveform is computed from
    // Last pose handed out without error. It is the answer on failure, the base of the stationary
    // x step and the starting point of a new plan.
    TRSF lastcPoint;
    unsigned long lastNumPoint;
    int periodNum;
    double remainTime;          // ms planned from the last (re-)initialisation
    double periodTime;          // P
    double periodTime0;         // T0 = (P - L - R) / 4
    double periodTime2;         // T2 = (P - L - R) / 8
    double xPeriod;
    double J1, J2;
    double xFinished, yFinished, zFinished;
    double dy0, dz0;
    // Weld advance per moving millisecond in stationary weaving: 9 mm per period with P = 1100 and
    // 200 ms of stays gives 9 / 900 = 0.01 mm.
    double deltaX;
    double deltaY;
};
LinearWeave lw;

bool isLateral(int type) { return type == 0 || type == 1 || type == 4 || type == 5; }
bool isCircle(int type) { return type == 2 || type == 3; }

void normalise(WEAVE_PARA &p)
{
    // Fields the pattern does not use are zeroed, so a leftover middle stay cannot lengthen
    // staySum and a leftover yaw cannot make two sets look incompatible.
    if (p.weaveType != 6) p.weaveAdditionalStayTime = 0;
    if (p.weaveType != 0 && p.weaveType != 4) p.weaveYawAngle = 0;
}

double staySum(const WEAVE_PARA &p)
{
    return static_cast<double>(p.weaveLeftStayTime) + p.weaveRightStayTime +
           p.weaveAdditionalStayTime;
}

// The range is not compared because it is the value a shift ramps.
bool shiftCompatible(const WEAVE_PARA &a, const WEAVE_PARA &b)
{
    return a.weaveType == b.weaveType && a.weaveFrequency == b.weaveFrequency &&
           a.weaveStationary == b.weaveStationary && a.weaveYawAngle == b.weaveYawAngle &&
           a.weaveLeftStayTime == b.weaveLeftStayTime &&
           a.weaveRightStayTime == b.weaveRightStayTime;
}

int fail(TRSF *cPoint)
{
    *cPoint = lw.lastcPoint;
    return -1;
}

// Steps 7 to 15 of a (re-)initialisation: plans the rest of the motion as whole
// periods from the previous result. 1: no whole period is left in a change
// during the motion (the old set goes on); -1: refused; 0: planned.
int initialise(const WEAVE_PARA &p, int code, const TRSF &endPoint, const JMC_TIMES &tTraj,
               unsigned long numPoint, WEAVE_STATUS *status)
{
    const double L = p.weaveLeftStayTime, R = p.weaveRightStayTime,
                 M = p.weaveAdditionalStayTime, S = staySum(p);
    const double freq = kxtraj::weaveEffectiveFrequency(p, S);
    // When the stays lie inside the period they may fill at most half of it: at 1 Hz, 500 ms
    // passes and 600 ms is refused.
    if (p.weaveIncStayTime != 0 && S > 0 && (1000.0 / p.weaveFrequency) / S < 2.0) {
        Write_Log(LOG_ERR, "Too much staytime! Freq:%f,L_staytime:%d,R_staytime:%d,M_staytime:%d",
                  p.weaveFrequency, p.weaveLeftStayTime, p.weaveRightStayTime,
                  p.weaveAdditionalStayTime);
        return -1;
    }
    const int count = kxtraj::weavePeriodsLeft(tTraj, numPoint, freq);
    // Nothing in lw has been written up to here, nor before the refusal below, so an early return
    // leaves the running plan intact.
    if (count == 0 && numPoint != 0) {
        Write_Log(LOG_WARN, "switch period count less than one! continue last parameter");
        return 1;
    }
    const double total = tTraj.tPs + tTraj.tCrs + tTraj.tNgt;
    double Tr = std::floor(total * 1000.0 - static_cast<double>(numPoint) + kWholeEps);
    if (Tr < 0) Tr = 0;
    // The period is stretched until whole periods fill the time: 3300 ms at an effective 1 Hz
    // holds 3 periods, so P becomes 1100 ms. With 100 ms of stay on each side, T0 is (1100 - 200)
    // / 4 = 225 ms.
    const double P = count > 0 ? Tr / count : 1000.0 / freq;
    const double T0 = (P - L - R) / 4;
    if (T0 < 0) {
        Write_Log(LOG_ERR, "staytime more than periodtime!");
        return -1;
    }
    lw.periodNum = count;
    status->TotalPeriods = count;
    status->AdjustedPeriodTime = P;
    lw.remainTime = Tr;
    lw.periodTime = P;
    lw.periodTime0 = T0;
    lw.periodTime2 = (P - L - R) / 8;
    // The new plan starts from the last pose handed out, not the nominal one, so only the distance
    // still to go is divided among the periods.
    lw.xFinished = lw.lastcPoint.p.x;
    lw.yFinished = lw.lastcPoint.p.y;
    lw.zFinished = lw.lastcPoint.p.z;

    // A motion shorter than one period has nothing to advance by: the weave
    // then follows the nominal pose (see the position step).
    lw.xPeriod = lw.J1 = lw.J2 = lw.dy0 = lw.dz0 = lw.deltaX = 0;
    if (count > 0) {
        lw.xPeriod = (endPoint.p.x - lw.xFinished) / count;
        double c = 1.5;
        if (isCircle(p.weaveType)) {
            // Sets how far the circle swings back. A ratio of 50 gives c = 1.5: one and a half
            // period advances forward, then half of one back. A ratio near zero, negative or above
            // 100 counts as 100, giving c = 2.
            c = p.weaveCircleRatio / 100.0;
            if (c < 1e-6 || c > 1.0) c = 1.0;
            c += 1;
        }
        const double T2cube = lw.periodTime2 * lw.periodTime2 * lw.periodTime2;
        // circleRun covers 2 * J * T2^3, so J1 yields c * xPeriod and J2 yields (c - 1) * xPeriod.
        // With xPeriod = 4 and c = 1.5 that is 6 forward and 2 back, 4 net.
        lw.J1 = (lw.xPeriod * c / 2) / T2cube;
        lw.J2 = ((c - 1) * lw.xPeriod / 2) / T2cube;
        lw.dy0 = (endPoint.p.y - lw.yFinished) / Tr;
        lw.dz0 = (endPoint.p.z - lw.zFinished) / Tr;
        lw.deltaX = lw.xPeriod / (P - S);
    }

    const double A = p.weaveRange;
    // The speeds from here on are only logged; the plan does not read them.
    const float vx = static_cast<float>((endPoint.p.x - lw.xFinished) /
                                        (Tr - p.weaveStationary * count * S) * 1000.0);
    float vy;
    if (p.weaveType == 6) {
        const double Lr = p.weaveLeftRange, Rr = p.weaveRightRange;
        vy = static_cast<float>((std::sqrt(Lr * Lr + Rr * Rr) + Lr + Rr) / (1.0 / freq - S / 1000.0));
    } else {
        vy = static_cast<float>(4 * A / (1.0 / freq - (L + R) / 1000.0));
    }
    const double yaw = p.weaveYawAngle * kPi / 180.0;
    const double along = vx + std::fabs(std::sin(yaw)) * vy, across = std::fabs(std::cos(yaw)) * vy;
    const float vmax = static_cast<float>(std::sqrt(along * along + across * across));
    Write_Log(LOG_INFO,
              "WeaveInitLIN numP:%d isEqual:%d Freq:%.3f Range:%.2f %.2f %.2f yawAng:%.2f StayT:%d "
              "%d %dms oriSpeed X Y:%.3f %.3fmm/s MaxSpeed:%.3fmm/s totalT:%.3fs period:%.3lfms",
              static_cast<int>(numPoint), code, p.weaveFrequency, p.weaveRange, p.weaveLeftRange,
              p.weaveRightRange, p.weaveYawAngle, static_cast<int>(M), static_cast<int>(L),
              static_cast<int>(R), vx, vy, vmax, Tr / 1000.0, P);
    lw.lastWeaveParaP = lw.mweaveParaP = p;
    lw.lastNumPoint = numPoint;
    return 0;
}

// Along-weld offset of the circle patterns: a jerk-limited run forward by
// J1's distance in the first 4 T2 and back by J2's in the next 4 T2.
double circleRun(double J, double T2, double t)
{
    // The jerk is J, then -J from T2 to 3 T2, then J again. The constants make position, speed and
    // acceleration meet at both joints: with J = 3 and T2 = 2, the first two formulas both give 4
    // at t = 2. Speed and acceleration are back to zero at 4 T2.
    const double T2sq = T2 * T2;
    if (t <= T2) return J * t * t * t / 6;
    if (t <= 3 * T2)
        return J * T2 * t * t - J * t * t * t / 6 - J * T2sq * t + J * T2sq * T2 / 3;
    return -2 * J * T2 * t * t + J * t * t * t / 6 + 8 * J * T2sq * t - 26 * J * T2sq * T2 / 3;
}

double circleAdvance(double t)
{
    const double T2 = lw.periodTime2;
    if (t <= 4 * T2) return circleRun(lw.J1, T2, t);
    // Once the run is over the torch holds the period's net advance through
    // the stays, so the next period starts where this one ended.
    if (t >= 8 * T2) return lw.xPeriod;
    // The first term is where the forward run ended; the backward run is subtracted from it.
    return 2 * lw.J1 * T2 * T2 * T2 - circleRun(lw.J2, T2, t - 4 * T2);
}

}  // namespace

// Returns 0 with the new pose, or -1 with the last good pose repeated in *cPoint. The sets arrive
// by value, so normalising them does not touch the caller's.
int kxmcitWeaveSineComputeAccVelPosLIN(WEAVE_PARA weaveParaP, WEAVE_PARA weaveParaN,
                                       uint8_t isShift, TRSF startPoint, TRSF endPoint,
                                       TRSF curTrsf, JMC_TIMES tTraj, unsigned long numPoint,
                                       TRSF *cPoint, WEAVE_STATUS *weaveStatus)
{
    normalise(weaveParaP);
    normalise(weaveParaN);  // so that a shift compares like with like
    if (numPoint == 0) {
        lw.lastWeaveParaP = lw.mweaveParaP = weaveParaP;
        lw.lastcPoint = startPoint;
    }
    const int code = kxtraj::weaveDifferenceCode(lw.lastWeaveParaP, weaveParaP);
    // The stationary flag is not part of the difference code, so it is checked on its own. The
    // stored set stays as it was, and each cycle fails until the old flag returns.
    if (numPoint != 0 && weaveParaP.weaveStationary != lw.lastWeaveParaP.weaveStationary) {
        Write_Log(LOG_ERR, "Stationary Type Changed!");
        return fail(cPoint);
    }
    bool reinit = (numPoint == 0);
    if (code != 0) {
        // Re-planning is allowed only within the lateral group or within the circle group. Any
        // other change, including a new parameter for pattern 6, is logged and the stored set goes
        // on.
        const int oldType = lw.lastWeaveParaP.weaveType, newType = weaveParaP.weaveType;
        if (isLateral(oldType) && isLateral(newType)) {
            Write_Log(LOG_WARN, "not circle, weave type%d change weave type%d", oldType, newType);
            reinit = true;
        } else if (isCircle(oldType) && isCircle(newType)) {
            Write_Log(LOG_WARN, "both circle, weave type%d change weave type%d", oldType, newType);
            reinit = true;
        } else if (numPoint != 0) {
            Write_Log(LOG_WARN, "Wrong type changes!, weave type%d change weave type%d", oldType,
                      newType);
        }
    }

    if (reinit) {
        // A result of 1 falls through on purpose: the previous plan is still in lw and carries on.
        const int r = initialise(weaveParaP, code, endPoint, tTraj, numPoint, weaveStatus);
        if (r == -1) return fail(cPoint);
        if (lw.periodNum == 0) {
            Write_Log(LOG_WARN, "period count less than one!");
            if (isShift != 0) {
                Write_Log(LOG_WARN, "can not shift param!");
                return fail(cPoint);
            }
        }
        lw.deltaY = 0;
        if (isShift != 0) {
            if (weaveParaP.weaveType == 2 || weaveParaP.weaveType == 3 || weaveParaP.weaveType == 6) {
                Write_Log(LOG_WARN, "Current Weave Type Can NOT Change !");
            } else if (shiftCompatible(weaveParaP, weaveParaN)) {
                const double diff = static_cast<double>(weaveParaN.weaveRange) - weaveParaP.weaveRange;
                // The range steps once per period and reaches the next set's value in the last
                // one: from 2 to 5 over 4 periods gives 2, 3, 4, 5. The steps fall where the
                // waveform crosses zero, so they cause no jump.
                lw.deltaY = lw.periodNum > 1 ? diff / (lw.periodNum - 1) : diff;
            } else {
                Write_Log(LOG_WARN,
                          "Wrong shift param !\ncurP type %d freq %f stay %d range %f styTime %d %d "
                          "yaw %f\nnxtP type %d freq %f stay %d range %f styTime %d %d yaw %f",
                          weaveParaP.weaveType, weaveParaP.weaveFrequency,
                          weaveParaP.weaveStationary, weaveParaP.weaveRange,
                          weaveParaP.weaveLeftStayTime, weaveParaP.weaveRightStayTime,
                          weaveParaP.weaveYawAngle, weaveParaN.weaveType, weaveParaN.weaveFrequency,
                          weaveParaN.weaveStationary, weaveParaN.weaveRange,
                          weaveParaN.weaveLeftStayTime, weaveParaN.weaveRightStayTime,
                          weaveParaN.weaveYawAngle);
            }
        }
    }

    // Progress in the current period. Past the planned periods (the solver's
    // last cycles) the weave rests at the end of its last period.
    const WEAVE_PARA &m = lw.mweaveParaP;
    const double P = lw.periodTime;
    const double elapsed = static_cast<double>(numPoint) - static_cast<double>(lw.lastNumPoint);
    const bool over = lw.periodNum > 0 && elapsed >= lw.remainTime;
    int k = over ? lw.periodNum : static_cast<int>(std::floor(elapsed / P));
    const double t = over ? 0.0 : elapsed - k * P;
    weaveStatus->CurrentPeriod = k;
    weaveStatus->RateOfPeriod = static_cast<float>(t / P * 100.0);
    const double A = m.weaveRange + k * lw.deltaY;

    const double X = curTrsf.p.x, Y = curTrsf.p.y, Z = curTrsf.p.z;
    // Without a whole period deltaX is 0 and x would stand still, so the nominal x is followed
    // instead.
    const bool stationary = m.weaveStationary != 0 && lw.periodNum > 0;
    TRSF out = curTrsf;
    if (isLateral(m.weaveType)) {
        kxtraj::WeaveWave w;
        kxtraj::weaveWaveform(m.weaveType, A, lw.periodTime0, m.weaveLeftStayTime,
                              m.weaveRightStayTime, t, &w);
        // At t = 0 the waveform reports moving time; without this reset x would keep advancing
        // past the planned end.
        if (over) w.s = 0;
        if (m.weaveType == 0 || m.weaveType == 4) {
            const double yaw = m.weaveYawAngle * kPi / 180.0;
            out.p.y = Y + std::cos(yaw) * w.y;
            out.p.z = Z;
            if (!stationary) {
                out.p.x = X + std::sin(yaw) * w.y;
            } else {
                // With a yaw angle the lateral stroke also moves x. As x is built up cycle by
                // cycle here, the stroke's slope is added, not its offset.
                double dX = std::sin(yaw) * w.v;
                if (m.weaveType == 4) {
                    const double q = 4 * lw.periodTime0;
                    // The slope in w.v belongs to the straight-line stroke, so the sine pattern
                    // uses the derivative of its own curve.
                    dX = kTwoPi * std::sin(yaw) * A * std::cos(kTwoPi * w.tau / q) / q;
                }
                out.p.x = lw.lastcPoint.p.x + (dX + lw.deltaX) * w.s;
            }
        } else {
            out.p.y = Y + w.y;
            out.p.z = Z + w.z;
            out.p.x = stationary ? lw.lastcPoint.p.x + lw.deltaX * w.s : X;
        }
    } else if (m.weaveType == 6) {
        const double Lr = m.weaveLeftRange, Rr = m.weaveRightRange;
        const double L = m.weaveLeftStayTime, R = m.weaveRightStayTime;
        const double D = std::sqrt(Lr * Lr + Rr * Rr), h = std::sqrt(0.5);
        // Milliseconds per unit of path, which keeps the speed equal on all three sides. Ranges 3
        // and 4 give D = 5 and a path of 12; with 1200 moving ms the sides take 300, 500 and 400
        // ms.
        const double kms = (P - staySum(m)) / (Lr + D + Rr);
        const double tA = kms * Lr, tB = tA + L, tC = tB + kms * D, tD = tC + R, tE = tD + kms * Rr;
        double dy = 0, dz = 0;
        int s = 0;
        // Past the plan all offsets and s stay zero. The same holds after tE, where the middle
        // stay is spent at the origin.
        if (over) {
        } else if (t < tA) {
            dy = dz = (t / tA) * Lr * h;
            s = 1;
        } else if (t < tB) {
            dy = dz = Lr * h;
        } else if (t < tC) {
            const double u = (t - tB) / (kms * D);
            dy = Lr * h * (1 - u) - Rr * h * u;
            dz = Lr * h * (1 - u) + Rr * h * u;
            s = 1;
        } else if (t < tD) {
            dy = -Rr * h;
            dz = Rr * h;
        } else if (t < tE) {
            const double u = (t - tD) / (kms * Rr);
            dy = -Rr * h * (1 - u);
            dz = Rr * h * (1 - u);
            s = 1;
        }
        out.p.y = Y + dy;
        // z points off the work-piece, so subtracting dz moves the tip towards it.
        out.p.z = Z - dz;
        out.p.x = stationary ? lw.lastcPoint.p.x + lw.deltaX * s : X;
    } else if (isCircle(m.weaveType)) {
        double lateral = A * std::sin(kTwoPi * t / P);
        if (m.weaveType == 3) lateral = -lateral;
        if (lw.periodNum > 0) {
            // Position comes from the plan alone, and only the orientation follows the nominal
            // pose. Past the last period this gives xFinished + periodNum * xPeriod, which is the
            // end point's x.
            out.p.x = lw.xFinished + (over ? 0.0 : circleAdvance(t)) + k * lw.xPeriod;
            const double drift = over ? lw.remainTime : elapsed;
            out.p.y = lw.yFinished + lateral + drift * lw.dy0;
            out.p.z = lw.zFinished + drift * lw.dz0;
        } else {
            out.p.y = Y + lateral;
        }
    } else {
        // An unknown pattern holds the last position while the orientation still follows the
        // nominal pose.
        out.p = lw.lastcPoint.p;
    }
    *cPoint = out;
    lw.lastcPoint = out;
    return 0;
}
