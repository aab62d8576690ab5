// Blends between two planned moves.
//
// A blend overlaps the end of the first move with the start of the second:
// over the blend, the set-point is the first move's profile plus the second
// move's displacement from its own start (for the orientation, the first
// move's rotation followed by the second move's rotation change). The second
// move starts from rest and the first ends at rest, so position, speed and
// acceleration run on without a step at both hand-overs. The overlap is kept
// within the first move's decelerating and the second move's accelerating
// phase, where the sum of the two speeds stays below the larger of them.

#include <math.h>
#include <string.h>

#include <algorithm>

#include "cartpath.h"
#include "jubosmoothtrajectory.h"
#include "smoothprofile.h"
#include "trajgeometry.h"

using namespace smoothtraj;

namespace {

struct Segment {
    TRSF start;
    TRSF goal;
    JMC_TIMES times;
    JMC_ACC_CART acc;
};

Segment FirstSegment(const JMC_BLD_TRAJS_GEO &geo)
{
    return Segment{geo.p1, geo.p2, geo.tTrajS1, geo.accTrajS1};
}

Segment SecondSegment(const JMC_BLD_TRAJS_GEO &geo)
{
    return Segment{geo.p2, geo.p3, geo.tTrajS2, geo.accTrajS2};
}

TRSF SegmentAt(const Segment &seg, long n)
{
    return PathSample(seg.acc, seg.times, seg.start, seg.goal, n);
}

long PhaseCycles(double t)
{
    return t > 0.0 ? (long)(t / kCycle) : 0;
}

// Even, so that the callers' halves of the blend add up to the whole blend.
long EvenDown(long cycles)
{
    return cycles > 0 ? cycles & ~1L : 0;
}

// Longest overlap (cycles, at most limit) over which the first move's
// remaining path and the second move's travelled path both stay within
// radius mm.
long OverlapWithin(const Segment &first, const Segment &second, double radius, long limit)
{
    const long n1 = PlanCycles(first.times);
    long lo = 0, hi = limit;
    while (lo < hi) {
        const long mid = (lo + hi + 1) / 2;
        const double left = first.acc.pathLength * (1.0 - PathParameterAt(first.acc, first.times, n1 - mid));
        const double gone = second.acc.pathLength * PathParameterAt(second.acc, second.times, mid);
        if (left <= radius && gone <= radius)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

int PlanCartesianBlend(JMC_CARTESIAN_BLEND_PARAMS *out, const JMC_BLD_TRAJS_GEO &geo, double blendR)
{
    memset(out, 0, sizeof *out);
    out->geo = geo;
    const Segment first = FirstSegment(geo);
    const Segment second = SecondSegment(geo);
    const long n1 = PlanCycles(first.times);
    int ret = 0;
    long overlap = 0;
    if (first.acc.planned != 1 || second.acc.planned != 1) {
        ret = -1;
    } else if (blendR > 0.0) {
        const long limit = std::min(PhaseCycles(first.times.tNgt), PhaseCycles(second.times.tPs));
        overlap = EvenDown(OverlapWithin(first, second, blendR, limit));
    }
    out->nbPt1 = (uint64_t)(n1 - overlap);
    out->nbPt2 = (uint64_t)overlap;
    out->blendtime = overlap * kCycle;
    out->Ta = 0.5 * out->blendtime;
    out->Tv = 0.0;
    out->Td = 0.5 * out->blendtime;
    out->pT1 = SegmentAt(first, n1 - overlap);
    out->pT2 = SegmentAt(second, overlap);
    out->qT1 = QuaternionOf(RotOf(out->pT1));
    out->qT2 = QuaternionOf(RotOf(out->pT2));
    return ret;
}

void SampleCartesianBlend(TRSF *out, const JMC_CARTESIAN_BLEND_PARAMS &par, long n)
{
    const Segment first = FirstSegment(par.geo);
    const Segment second = SecondSegment(par.geo);
    const long overlap = lround(par.blendtime / kCycle);
    const long at1 = (long)par.nbPt1 + n;
    const long at2 = (long)par.nbPt2 - overlap + n;
    if (n <= 0) {
        *out = SegmentAt(first, at1);
        return;
    }
    if (n >= overlap) {
        *out = SegmentAt(second, at2);
        return;
    }
    const TRSF a = SegmentAt(first, at1);
    const TRSF b = SegmentAt(second, at2);
    const TRSF &base = second.start;
    *out = a;
    out->p = Add(a.p, Sub(b.p, base.p));
    SetRot(out, Mul(RotOf(a), TransposeMul(RotOf(base), RotOf(b))));
}

}  // namespace

extern "C" int kxmcComputeCartBlendingLinLin(JMC_CARTESIAN_BLEND_PARAMS *out, JMC_BLD_TRAJS_GEO geo,
                                             JMC_LIMITS_CART limits, double blendR)
{
    (void)limits;
    return PlanCartesianBlend(out, geo, blendR);
}

extern "C" int kxmcComputeCartBlendingLinArc(JMC_CARTESIAN_BLEND_PARAMS *out, JMC_BLD_TRAJS_GEO geo,
                                             JMC_LIMITS_CART limits, double blendR)
{
    (void)limits;
    return PlanCartesianBlend(out, geo, blendR);
}

extern "C" int kxmcComputeCartBlendingArcLin(JMC_CARTESIAN_BLEND_PARAMS *out, JMC_BLD_TRAJS_GEO geo,
                                             JMC_LIMITS_CART limits, double blendR)
{
    (void)limits;
    return PlanCartesianBlend(out, geo, blendR);
}

extern "C" int kxmcComputeCartBlendingArcArc(JMC_CARTESIAN_BLEND_PARAMS *out, JMC_BLD_TRAJS_GEO geo,
                                             JMC_LIMITS_CART limits, double blendR)
{
    (void)limits;
    return PlanCartesianBlend(out, geo, blendR);
}

extern "C" int kxmcComputeCartBlendingLinLinAccVelPos(TRSF *out, JMC_CARTESIAN_BLEND_PARAMS par, long n)
{
    SampleCartesianBlend(out, par, n);
    return 0;
}

extern "C" int kxmcComputeCartBlendingLinArcAccVelPos(TRSF *out, JMC_CARTESIAN_BLEND_PARAMS par, long n)
{
    SampleCartesianBlend(out, par, n);
    return 0;
}

extern "C" int kxmcComputeCartBlendingArcLinAccVelPos(TRSF *out, JMC_CARTESIAN_BLEND_PARAMS par, long n)
{
    SampleCartesianBlend(out, par, n);
    return 0;
}

extern "C" int kxmcComputeCartBlendingArcArcAccVelPos(TRSF *out, JMC_CARTESIAN_BLEND_PARAMS par, long n)
{
    SampleCartesianBlend(out, par, n);
    return 0;
}

namespace {

// The blend of overlap cycles keeps every joint within its acceleration
// limit: over the overlap the two moves' accelerations add, and where a
// joint turns back they add up to twice either. A move's own profile counts
// as within its limit; joints without a limit are not held.
bool JointBlendWithinLimits(JMC_JOINT_BLEND_PARAMS par, long n1, long overlap, const JMC_LIMITS_JNTS &limits)
{
    for (int j = 0; j < 6; ++j) {
        par.jbldTime.v[j] = overlap * kCycle;
        par.nbjPt1[j] = (uint64_t)(n1 - overlap);
        par.nbjPt2[j] = (uint64_t)overlap;
    }
    double peak[6] = {0, 0, 0, 0, 0, 0}, own[6] = {0, 0, 0, 0, 0, 0};
    JNTS q[3], a[3], b[3];
    for (long n = -1; n <= overlap + 1; ++n) {
        q[0] = q[1], q[1] = q[2], a[0] = a[1], a[1] = a[2], b[0] = b[1], b[1] = b[2];
        kxmcComputeJointsBlendingAccVelPos(&q[2], par, n);
        kxmcComputeJointsLinAccVelPos(&a[2], par.q1, par.q2, par.t1, par.acc1, n1 - overlap + n);
        kxmcComputeJointsLinAccVelPos(&b[2], par.q2, par.q3, par.t2, par.acc2, n);
        if (n < 1) continue;
        for (int j = 0; j < 6; ++j) {
            peak[j] = fmax(peak[j], fabs(q[2].v[j] - 2 * q[1].v[j] + q[0].v[j]));
            own[j] = fmax(own[j], fabs(a[2].v[j] - 2 * a[1].v[j] + a[0].v[j]));
            own[j] = fmax(own[j], fabs(b[2].v[j] - 2 * b[1].v[j] + b[0].v[j]));
        }
    }
    for (int j = 0; j < 6; ++j) {
        if (!(limits.maxAcc.v[j] > 0.0)) continue;
        const double allowed = fmax(limits.maxAcc.v[j] * kCycle * kCycle, own[j]) * (1.0 + 1e-9);
        if (peak[j] > allowed) return false;
    }
    return true;
}

}  // namespace

extern "C" int kxmcComputeJointsBlending(JMC_JOINT_BLEND_PARAMS *out, JMC_TIMES t1, JMC_TIMES t2, JNTS q1, JNTS q2,
                                         JNTS q3, JMC_ACC_JNTS acc1, JMC_ACC_JNTS acc2, JNTS blend,
                                         JMC_LIMITS_JNTS limits)
{
    memset(out, 0, sizeof *out);
    out->q1 = q1;
    out->q2 = q2;
    out->q3 = q3;
    out->t1 = t1;
    out->t2 = t2;
    out->acc1 = acc1;
    out->acc2 = acc2;
    // One blend time for all joints keeps them synchronised through the blend;
    // entries left empty (callers with fewer joints) do not count.
    double blendTime = INFINITY;
    for (int j = 0; j < 6; ++j)
        if (blend.v[j] > 0.0)
            blendTime = fmin(blendTime, blend.v[j]);
    const long n1 = PlanCycles(t1);
    long overlap = 0;
    int ret = -1;
    if (acc1.planned == 1 && acc2.planned == 1 && blendTime > 0.0 && isfinite(blendTime)) {
        const long limit = std::min(PhaseCycles(t1.tNgt), PhaseCycles(t2.tPs));
        overlap = EvenDown(std::min((long)(blendTime / kCycle + 1e-9), limit));
        // Narrowed to the longest even overlap that keeps the joints within
        // their acceleration limits, as a Cartesian blend narrows its radius.
        if (!JointBlendWithinLimits(*out, n1, overlap, limits)) {
            long lo = 0, hi = overlap / 2 - 1;
            while (lo < hi) {
                const long mid = (lo + hi + 1) / 2;
                if (JointBlendWithinLimits(*out, n1, 2 * mid, limits))
                    lo = mid;
                else
                    hi = mid - 1;
            }
            overlap = 2 * lo;
        }
        ret = 0;
        out->tBldFlag = 1;
    }
    for (int j = 0; j < 6; ++j) {
        out->jbldTime.v[j] = overlap * kCycle;
        out->nbjPt1[j] = (uint64_t)(n1 - overlap);
        out->nbjPt2[j] = (uint64_t)overlap;
    }
    return ret;
}

extern "C" int kxmcComputeJointsBlendingAccVelPos(JNTS *out, JMC_JOINT_BLEND_PARAMS par, long n)
{
    JNTS a, b;
    long sampled1 = -1, sampled2 = -1;
    *out = par.q2;
    for (int j = 0; j < 6; ++j) {
        const long overlap = lround(par.jbldTime.v[j] / kCycle);
        const long at1 = (long)par.nbjPt1[j] + n;
        const long at2 = (long)par.nbjPt2[j] - overlap + n;
        // The joints normally share their blend, so each move is sampled once.
        if (j == 0 || at1 != sampled1)
            kxmcComputeJointsLinAccVelPos(&a, par.q1, par.q2, par.t1, par.acc1, sampled1 = at1);
        if (j == 0 || at2 != sampled2)
            kxmcComputeJointsLinAccVelPos(&b, par.q2, par.q3, par.t2, par.acc2, sampled2 = at2);
        if (n <= 0)
            out->v[j] = a.v[j];
        else if (n >= overlap)
            out->v[j] = b.v[j];
        else
            out->v[j] = a.v[j] + (b.v[j] - par.q2.v[j]);
    }
    return 0;
}
