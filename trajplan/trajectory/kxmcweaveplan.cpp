// Weave frame of a linear or circular weld, and the plans that check a weave
// against the motion's duration before it starts.

#include <cmath>

#include "kxmctrajinternal.h"
#include "basetools/tools_log.h"

namespace {

// Builds the weave frame and supplies the timing arithmetic and waveform that the cycle-by-cycle
// weave code also calls. The two plan functions work out the stay time, derive the effective
// frequency from it, refuse sets whose stays take too much of the period, count the whole periods
// and report a speed coefficient. Because planning and running share the frequency and period
// formulas, a change to either formula affects both. No state is kept between calls.
const double kTwoPi = 6.283185307179586;

// Times arrive in seconds as sums of doubles: 3.3 s must give 3300 ms and
// 3 whole periods at 1 Hz, not one less.
const double kWholeEps = 1e-6;

double totalSeconds(const JMC_TIMES &t) { return t.tPs + t.tCrs + t.tNgt; }

// Stay time of a linear weave: the middle stay counts only for pattern 6.
double linearStaySum(WEAVE_PARA &p)
{
    // Clears the field in the caller's set as well, since p is a reference.
    if (p.weaveType != 6) p.weaveAdditionalStayTime = 0;
    return static_cast<double>(p.weaveLeftStayTime) + p.weaveRightStayTime +
           p.weaveAdditionalStayTime;
}

double speedCoefficientOf(const WEAVE_PARA &p, double staySum, double freq)
{
    // The share of the period spent moving, as the weld advance stops during the stays. With 250
    // ms of stays in a 1250 ms period it is 1 - 250 / 1250 = 0.8. freq must already be the
    // effective frequency.
    if (p.weaveStationary != 1) return 1.0;
    return 1.0 - staySum / (1000.0 / freq);
}

}  // namespace

namespace kxtraj {

double weaveEffectiveFrequency(const WEAVE_PARA &p, double staySumMs)
{
    // Here the stays are added to the nominal period: 1 Hz with 250 ms of stays becomes 1 / 1.25 =
    // 0.8 Hz. Otherwise the nominal period already contains them.
    if (p.weaveIncStayTime == 0) return 1.0 / (1.0 / p.weaveFrequency + staySumMs / 1000.0);
    return p.weaveFrequency;
}

// Each differing field sets its own decimal digit, so the logged number tells which ones changed:
// 101 means frequency and range. 0 means none of the compared fields differ; the stationary flag
// is left to the callers.
int weaveDifferenceCode(const WEAVE_PARA &a, const WEAVE_PARA &b)
{
    int code = 0;
    if (a.weaveFrequency != b.weaveFrequency) code += 1;
    if (a.weaveIncStayTime != b.weaveIncStayTime) code += 10;
    if (a.weaveRange != b.weaveRange) code += 100;
    if (a.weaveLeftStayTime != b.weaveLeftStayTime) code += 1000;
    if (a.weaveRightStayTime != b.weaveRightStayTime) code += 10000;
    if (a.weaveType != b.weaveType) code += 100000;
    if (a.weaveCircleRatio != b.weaveCircleRatio) code += 1000000;
    return code;
}

int weavePeriodsLeft(const JMC_TIMES &tTraj, unsigned long numPoint, double freq)
{
    const double periods = (totalSeconds(tTraj) - numPoint * 0.001) * freq;
    // Written as a negation so that NaN also ends up as 0 periods. For 3.3 s at 1 Hz, cycle 1000
    // leaves 2.3 periods and the result is 2.
    if (!(periods > 0)) return 0;
    return static_cast<int>(std::floor(periods + kWholeEps));
}

void weaveWaveform(int type, double A, double T0, double L, double R, double t, WeaveWave *w)
{
    // Ends of the phases: out, left stay, across, right stay, back, with bm the midpoint of the
    // crossing. T0 = 200 with 100 ms stays gives b1 = 200, b2 = 300, bm = 500, b3 = 700, b4 = 800
    // and b5 = 1000.
    const double b1 = T0, b2 = T0 + L, bm = 2 * T0 + L, b3 = 3 * T0 + L, b4 = 3 * T0 + L + R,
                 b5 = 4 * T0 + L + R;
    const bool sine = (type == 4 || type == 5);
    const bool lShape = (type == 1 || type == 5);
    // One full sine turn takes 4 * T0 of moving time; the stays are not part of it.
    const double w4 = kTwoPi / (4 * T0);
    *w = WeaveWave{0, 0, 0, 0, 0};
    if (t >= b5) return;  // beyond the moving time: at the origin, no advance

    if (t <= b1) {
        w->tau = t;
        w->s = 1;
        const double rise = sine ? A * std::sin(w4 * t) : A * t / T0;
        if (lShape) {
            w->z = rise;
        } else {
            w->y = rise;
            w->v = A / T0;
        }
    } else if (t <= b2) {
        if (lShape) w->z = A;
        else w->y = A;
    } else if (t <= b3) {
        // tau is the time with the stays removed, so the sine resumes where it stopped. In the
        // example above, t = 300 gives tau = 200, still at the peak.
        w->tau = t - L;
        w->s = 1;
        if (!lShape) {
            w->y = sine ? A * std::sin(w4 * w->tau) : A - A * (t - b2) / T0;
            w->v = -A / T0;
        } else if (t <= bm) {
            w->z = sine ? A * std::sin(w4 * w->tau) : A - A * (t - b2) / T0;
        } else {
            w->y = sine ? A * std::sin(w4 * w->tau) : -A * (t - bm) / T0;
        }
    } else if (t <= b4) {
        w->y = -A;
    } else {
        w->tau = t - L - R;
        w->s = 1;
        w->y = sine ? A * std::sin(w4 * w->tau) : -A + A * (t - b4) / T0;
        w->v = A / T0;
    }
}

}  // namespace kxtraj

int kxmcitSolveWeaveTcfAuto(TRSF *tcfTrsf, VECT toolZ, TRSF trsfOrigin, TRSF trsfX)
{
    VECT d;
    subtractVect(&d, &trsfX.p, &trsfOrigin.p);
    const double len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Two points this close give no dependable weld direction. The frame is left untouched on this
    // return.
    if (len < 1.0) {
        Write_Log(LOG_ERR, "Weave origin %lf %lf %lf Aim %lf %lf %lf", trsfOrigin.p.x,
                  trsfOrigin.p.y, trsfOrigin.p.z, trsfX.p.x, trsfX.p.y, trsfX.p.z);
        return -1;
    }
    tcfTrsf->p = trsfOrigin.p;
    scaleVect(&tcfTrsf->n, &d, 1.0 / len);
    Write_Log(LOG_DEBUG, "n:%f %f %f", tcfTrsf->n.x, tcfTrsf->n.y, tcfTrsf->n.z);
    // Only a first guess at a, used to find o. A tilted tool makes it lean along the weld, so it
    // is rebuilt from n and o below.
    scaleVect(&tcfTrsf->a, &toolZ, -1.0);
    Write_Log(LOG_DEBUG, "a:%f %f %f", tcfTrsf->a.x, tcfTrsf->a.y, tcfTrsf->a.z);
    crossVect(&tcfTrsf->o, &tcfTrsf->a, &tcfTrsf->n);
    if (std::fabs(static_cast<double>(dotVect(&tcfTrsf->a, &tcfTrsf->n))) > 1e-6)
        Write_Log(LOG_DEBUG, "a n not vert");
    // A tool axis along the weld leaves o without a direction; it stays as it is.
    if (static_cast<double>(normVect(&tcfTrsf->o)) > 1e-6) unitVect(&tcfTrsf->o, &tcfTrsf->o);
    Write_Log(LOG_DEBUG, "o:%f %f %f", tcfTrsf->o.x, tcfTrsf->o.y, tcfTrsf->o.z);
    // Makes the frame right-angled whatever the tilt. With n = (1, 0, 0) and toolZ = (0.6, 0,
    // -0.8), o becomes (0, 1, 0) and a becomes (0, 0, 1).
    crossVect(&tcfTrsf->a, &tcfTrsf->n, &tcfTrsf->o);
    Write_Log(LOG_DEBUG, "a:%f %f %f", tcfTrsf->a.x, tcfTrsf->a.y, tcfTrsf->a.z);
    return 0;
}

int kxmcitSolveWeaveTcfAutoARC(TRSF *tcfTrsf, TRSF trsfOrigin, TRSF trsfMiddle, TRSF trsfX)
{
    tcfTrsf->p = trsfOrigin.p;
    VECT d;
    subtractVect(&d, &trsfX.p, &trsfOrigin.p);
    // x follows the chord from the first to the last point, not the arc's tangent.
    unitVect(&tcfTrsf->n, &d);
    KINROBCARTPOS point[3] = {};
    const TRSF *T[3] = {&trsfOrigin, &trsfMiddle, &trsfX};
    for (int i = 0; i < 3; ++i) {
        point[i].x = static_cast<float>(T[i]->p.x);
        point[i].y = static_cast<float>(T[i]->p.y);
        point[i].z = static_cast<float>(T[i]->p.z);
    }
    VECT normal;
    // p and n are already filled in when this fails, so the frame must not be used after -1.
    if (kxmcitSolveNorm_3D(&normal, point) == -1) {
        Write_Log(LOG_ERR, "norm vector == 0");
        return -1;
    }
    // The chord lies in the circle's plane, so o does too, at right angles to it, and a ends up
    // along the plane normal.
    crossVect(&tcfTrsf->o, &normal, &tcfTrsf->n);
    crossVect(&tcfTrsf->a, &tcfTrsf->n, &tcfTrsf->o);
    return 0;
}

// Returns -1 for too much stay time and -2 for an incompatible shift; *speedCoefficient is written
// only on success.
int kxmcitWeaveSineMotionLIN(WEAVE_PARA weaveParaP, WEAVE_PARA weaveParaN, uint8_t isShift,
                             JMC_TIMES tTraj, double *speedCoefficient)
{
    const double S = linearStaySum(weaveParaP);
    const double freq = kxtraj::weaveEffectiveFrequency(weaveParaP, S);
    if (weaveParaP.weaveIncStayTime != 0 && S > 0 && (1000.0 / weaveParaP.weaveFrequency) / S < 2.0) {
        Write_Log(LOG_ERR, "Freq:%f,L_staytime:%f,R_staytime:%f,M_staytime:%f",
                  weaveParaP.weaveFrequency, static_cast<double>(weaveParaP.weaveLeftStayTime),
                  static_cast<double>(weaveParaP.weaveRightStayTime),
                  static_cast<double>(weaveParaP.weaveAdditionalStayTime));
        return -1;
    }
    if (isShift != 0 &&
        (weaveParaP.weaveType != weaveParaN.weaveType ||
         weaveParaP.weaveFrequency != weaveParaN.weaveFrequency ||
         weaveParaP.weaveStationary != weaveParaN.weaveStationary ||
         weaveParaP.weaveYawAngle != weaveParaN.weaveYawAngle ||
         weaveParaP.weaveLeftStayTime != weaveParaN.weaveLeftStayTime ||
         weaveParaP.weaveRightStayTime != weaveParaN.weaveRightStayTime)) {
        Write_Log(LOG_ERR,
                  "Wrong shift param !\ncurP type %d freq %f stay %d range %f yaw %f\nnxtP type %d "
                  "freq %f stay %d range %f yaw %f",
                  weaveParaP.weaveType, weaveParaP.weaveFrequency, weaveParaP.weaveStationary,
                  weaveParaP.weaveRange, weaveParaP.weaveYawAngle, weaveParaN.weaveType,
                  weaveParaN.weaveFrequency, weaveParaN.weaveStationary, weaveParaN.weaveRange,
                  weaveParaN.weaveYawAngle);
        return -2;
    }
    // Only a warning, because the linear weave can run without a whole period by following the
    // nominal pose. The arc plan below refuses this case.
    if (kxtraj::weavePeriodsLeft(tTraj, 0, freq) == 0)
        Write_Log(LOG_WARN, "period count less than one!");
    *speedCoefficient = speedCoefficientOf(weaveParaP, S, freq);
    return 0;
}

int kxmcitWeaveSineMotionARC(WEAVE_PARA weavePara, JMC_TIMES tTraj, double *speedCoefficient)
{
    const double S = static_cast<double>(weavePara.weaveLeftStayTime) + weavePara.weaveRightStayTime;
    const double freq = kxtraj::weaveEffectiveFrequency(weavePara, S);
    // The arc limit is stricter: the period must be at least three times the stays, so at 1 Hz 400
    // ms is refused. The ratio is taken in single precision, as in the arc's own initialisation,
    // so both decide alike at the limit.
    if (weavePara.weaveIncStayTime != 0 && S > 0 &&
        static_cast<float>(1000.0 / weavePara.weaveFrequency) / static_cast<float>(S) < 3.0f) {
        Write_Log(LOG_ERR, "Freq:%f,L_staytime:%f,R_staytime:%f", weavePara.weaveFrequency,
                  static_cast<double>(weavePara.weaveLeftStayTime),
                  static_cast<double>(weavePara.weaveRightStayTime));
        return -1;
    }
    if (kxtraj::weavePeriodsLeft(tTraj, 0, freq) == 0) {
        Write_Log(LOG_ERR, "period count less than one!");
        return -1;
    }
    *speedCoefficient = speedCoefficientOf(weavePara, S, freq);
    return 0;
}
