// Through-arc seam tracking: corrects the torch path from the welding current
// alone. The current is higher on the side nearer the wall, so the sums over
// the two halves of each weave period give a left-right correction and the
// mean of each period against a reference gives an up-down correction.

#include "kxmcarctrace.h"

#include <cmath>
#include <cstring>

#include "kxmctrajinternal.h"
#include "basetools/tools_log.h"

ForceParamBlock fpb;
ArcWeldTraceAdjustRecord AWTRecord;

namespace {

// Sums of the reference samplings, kept from cycle to cycle.
struct TraceSampling {
    double sampleSum;
    uint8_t isLRSample;
    double sampleL, sampleR;
};
TraceSampling ts;

double limit(double v, double max)
{
    if (v > max) return max;
    if (v < -max) return -max;
    return v;
}

// Up-down sampling of the reference current (sampled reference only).
void sampleReference(const ArcWeldTraceParam &p, ArcWeldTraceControlParam &c, double n, double P,
                     double current)
{
    if (p.reference_type != 0) {
        c.sumud00 = p.reference_current;
        return;
    }
    if (p.isuplow != 1 || n < p.referSampleStartud * P || std::fabs(c.udsign0) >= 0.5) return;
    // Exactly referSampleCountud periods of samples make up the mean.
    if (n >= (p.referSampleStartud + p.referSampleCountud) * P) {
        c.udsign0 = 1;
        c.sumud00 = ts.sampleSum / (p.referSampleCountud * P);
        ts.sampleSum = 0;
        Write_Log(LOG_INFO, "sample currentUD %f", c.sumud00);
    } else {
        ts.sampleSum += current;
    }
}

void trackUpDown(const ArcWeldTraceParam &p, ArcWeldTraceControlParam &c, double n, double phase,
                 double P, double current)
{
    // Strictly after the start, so that the first evaluated period holds a
    // whole period of samples, as the left-right sums do.
    if (p.isuplow != 1 || !(n > p.tstartud * P)) return;
    c.sumud0 += current;
    if (phase < c.lastperiodpoint) {
        const double deviation = c.sumud0 / P - c.sumud00;
        const double step = limit(-p.kud * deviation, p.stepmaxud);
        c.lastdz = c.sumud;
        c.sumud = limit(c.sumud + step, p.summaxud);
        c.sumud0 = 0;
    }
}

void trackLeftRight(const ArcWeldTraceParam &p, ArcWeldTraceControlParam &c, double n,
                    double phase, double P, double current)
{
    if (p.offsetType == 1 && ts.isLRSample == 0) {
        const double s = p.offsetSampleCount;
        if (n >= (s + 1) * P) {
            c.suml00 = ts.sampleL;
            c.sumr00 = ts.sampleR;
            ts.sampleL = ts.sampleR = 0;
            ts.isLRSample = 1;
            Write_Log(LOG_INFO, "sample currentLR %lf %lf", c.suml00, c.sumr00);
        } else if (n >= (s + 0.5) * P) {
            ts.sampleR += current;
        } else if (n >= s * P) {
            ts.sampleL += current;
        }
    }
    if (p.isleftright != 1 || !(n > p.tstartlr * P)) return;
    if (phase < P / 2) c.suml += current;
    else c.sumr += current;
    if (!(phase < c.lastperiodpoint)) return;

    // A percentage bias raises one side's sum: the left for a positive
    // value, the right for a negative one.
    if (p.offsetType == 2 && p.offsetPcnt > 0) c.suml *= 1 + p.offsetPcnt * 0.005;
    if (p.offsetType == 2 && p.offsetPcnt < 0) c.sumr *= 1 - p.offsetPcnt * 0.005;
    double bias = 0;
    if (p.offsetType == 1) {
        if (c.suml00 + c.sumr00 <= 0) c.suml00 = c.sumr00 = 100.0;
        bias = (c.suml00 - c.sumr00) * (c.suml + c.sumr) / (c.suml00 + c.sumr00);
    }
    const double step = limit(-p.klr * ((c.suml - c.sumr) - bias) / (P / 2), p.stepmaxlr);
    c.lastdx = c.sumlr;
    c.sumlr = limit(c.sumlr + step, p.summaxlr);
    c.suml = c.sumr = 0;
}

}  // namespace

int kxmcInitForceParamBlock(void)
{
    std::memset(&fpb, 0, sizeof(fpb));
    std::memset(&AWTRecord, 0, sizeof(AWTRecord));
    return 0;
}

int kxmcArcWeldTraceStartStop(ArcWeldTraceParam arcweldtrace)
{
    if (arcweldtrace.flag < 0) return -1;
    std::memset(&fpb.arctracecontrol, 0, sizeof(fpb.arctracecontrol));
    fpb.arctrace = arcweldtrace;
    kxtraj::kxmcFiltInit(&fpb.arctracecontrol.filtcurrent, 0);
    ArcWeldTraceParam &p = fpb.arctrace;
    if (p.reference_type == 0) {
        p.reference_current = 0;
        // A sampled reference needs at least one period of samples.
        if (p.referSampleCountud < 1.0) p.referSampleCountud = 1.0;
    }
    fpb.arctracecontrol.udsign0 = 0;
    if (p.referSampleStartud < 3.0) p.referSampleStartud = 3.0;
    if (p.tstartud < p.referSampleStartud + p.referSampleCountud)
        p.tstartud = p.referSampleStartud + p.referSampleCountud;
    if (p.tstartlr < 3.0) p.tstartlr = 3.0;
    if (p.offsetType == 1) {
        if (p.offsetSampleCount < 3) p.offsetSampleCount = 3;
        if (p.tstartlr <= p.offsetSampleCount) p.tstartlr = p.offsetSampleCount + 1;
    }
    return 0;
}

int kxmcArcWeldTraceCom(int numpoint, double current, double periodtime, int iswave,
                        TRSF weaveToBase, TRSF curpos, TRSF *cpoint)
{
    *cpoint = curpos;
    const ArcWeldTraceParam &p = fpb.arctrace;
    ArcWeldTraceControlParam &c = fpb.arctracecontrol;
    if (p.flag != 1) return 0;
    const double P = iswave == 0 ? 1000.0 : periodtime;
    // Without a period there is nothing to divide the corrections over.
    if (!(P > 1.0) || !std::isfinite(P)) return 0;

    if (numpoint <= 0) {
        ts = TraceSampling{};
        c.lastperiodpoint = c.lastdz = c.sumud0 = c.sumud00 = c.sumud = 0;
        c.lastdx = c.suml = c.sumr = c.suml00 = c.sumr00 = c.sumlr = 0;
        c.udsign0 = 0;  // every tracked motion samples its own reference
        Write_Log(LOG_INFO, "offset type %d sampT %d Pcnt %d periodT %lf", p.offsetType,
                  p.offsetSampleCount, p.offsetPcnt, P);
    }
    const double n = numpoint < p.delayTime ? 0.0 : numpoint - p.delayTime;
    const double phase = std::fmod(n, P);

    sampleReference(p, c, n, P, current);
    trackUpDown(p, c, n, phase, P, current);
    if (iswave == 1) trackLeftRight(p, c, n, phase, P, current);
    c.lastperiodpoint = phase;

    // Each new total is ramped in over the period after it was computed.
    const double ramp = phase / (P - 1);
    VECT corr = {0.0, c.lastdx + (c.sumlr - c.lastdx) * ramp, c.lastdz + (c.sumud - c.lastdz) * ramp};
    addVect(&cpoint->p, &curpos.p, &corr);

    VECT inBase;
    ROTRSF rot = {weaveToBase.n, weaveToBase.o, weaveToBase.a};
    multRotrsfVect(&inBase, &rot, &corr);
    AWTRecord.sumX = inBase.x;
    AWTRecord.sumY = inBase.y;
    AWTRecord.sumZ = inBase.z;
    if (phase == 0 && numpoint > 0) {
        AWTRecord.avgdX = inBase.x / numpoint;
        AWTRecord.avgdY = inBase.y / numpoint;
        AWTRecord.avgdZ = inBase.z / numpoint;
    }

    it_param[0] = static_cast<float>(phase / P * 300);
    it_param[1] = static_cast<float>(current);
    it_param[2] = static_cast<float>(c.suml - c.sumr);
    it_param[4] = static_cast<float>(c.suml00);
    it_param[5] = static_cast<float>(c.sumr00);
    it_param[6] = static_cast<float>(c.sumlr);
    it_param[7] = static_cast<float>(c.sumud00);
    it_param[8] = static_cast<float>(c.sumud0);
    it_param[9] = static_cast<float>(c.sumud);
    return 0;
}

int kxmcArcWeldCmpstReplay(int numpoint, JMC_TIMES tTraj, TRSF curpos, TRSF *cpoint)
{
    const double T = (tTraj.tPs + tTraj.tCrs + tTraj.tNgt) * 1000.0;
    // A motion without duration is at its end: the whole correction.
    const double share = T > 0 ? numpoint / T : 1.0;
    const VECT corr = {AWTRecord.sumX * share, AWTRecord.sumY * share, AWTRecord.sumZ * share};
    *cpoint = curpos;
    addVect(&cpoint->p, &curpos.p, &corr);
    it_param[1] = static_cast<float>(corr.x);
    it_param[6] = static_cast<float>(corr.y);
    it_param[9] = static_cast<float>(corr.z);
    return 0;
}
