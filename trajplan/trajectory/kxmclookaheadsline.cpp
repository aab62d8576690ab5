// Jerk-limited seven-phase (double-S) profile of one straight look-ahead
// piece: planning between two end speeds, lowering the speeds and the
// acceleration where the piece cannot connect them, and evaluation.

#include <cmath>

#include "kxmclookahead.h"

KXMCSLINEPARAMS kxsparams;

namespace {

// The reduction loops have no proven end: bound them.
const int kMaxReductionRounds = 200;
const int kMaxHalvings = 64;

struct Plan {
    double Ta = 0, Tv = 0, Td = 0, Tj1 = 0, Tj2 = 0;
    double v0 = 0, v1 = 0, vlim = 0, alima = 0, alimd = 0;
};

double deltaOf(double amax, double jmax, double h, double v0, double v1)
{
    return amax * amax * amax * amax / (jmax * jmax) + 2.0 * (v0 * v0 + v1 * v1) +
           amax * (4.0 * h - 2.0 * (amax / jmax) * (v0 + v1));
}

// delta with the start speed moved halfway toward the end speed while it is
// negative; false when that does not settle.
bool settleDelta(double amax, double jmax, double h, Plan *p, double *delta)
{
    *delta = deltaOf(amax, jmax, h, p->v0, p->v1);
    for (int n = 0; *delta < 0; ++n) {
        if (n >= kMaxHalvings) return false;
        p->v0 = p->v0 + (p->v1 - p->v0) * 0.5;
        *delta = deltaOf(amax, jmax, h, p->v0, p->v1);
    }
    return true;
}

// No acceleration phase: the piece starts at its top speed.
bool noAcceleration(double jmax, double h, Plan *p)
{
    auto xOf = [&] { return jmax * (h * h * jmax + (p->v1 + p->v0) * (p->v1 + p->v0) * (p->v1 - p->v0)); };
    double x = xOf();
    for (int n = 0; x < 0; ++n) {
        if (n >= kMaxHalvings) return false;
        p->v0 = p->v0 + (p->v1 - p->v0) * 0.5;
        x = xOf();
    }
    p->Tj2 = (jmax * h - std::sqrt(x)) / ((p->v1 + p->v0) * jmax);
    p->alimd = -jmax * p->Tj2;
    p->Td = 2.0 * p->Tj2 + (p->v0 - p->v1 - p->Tj2 * p->Tj2 * jmax) / (jmax * p->Tj2);
    p->vlim = p->v0;
    p->Ta = 0;
    p->Tj1 = 0;
    p->alima = 0;
    return true;
}

// No deceleration phase: the piece ends at its top speed.
bool noDeceleration(double jmax, double h, Plan *p)
{
    auto xOf = [&] { return jmax * (h * h * jmax - (p->v1 + p->v0) * (p->v1 + p->v0) * (p->v1 - p->v0)); };
    double x = xOf();
    for (int n = 0; x < 0; ++n) {
        if (n >= kMaxHalvings) return false;
        p->v1 = p->v1 + (p->v0 - p->v1) * 0.5;
        x = xOf();
    }
    p->Tj1 = (jmax * h - std::sqrt(x)) / ((p->v1 + p->v0) * jmax);
    p->alima = jmax * p->Tj1;
    p->Ta = 2.0 * p->Tj1 + (p->v1 - p->v0 - p->Tj1 * p->Tj1 * jmax) / p->alima;
    p->vlim = p->v0 + (p->Ta - p->Tj1) * p->alima;
    p->Td = 0;
    p->Tj2 = 0;
    p->alimd = 0;
    return true;
}

void phasesOf(double amax, double jmax, double delta, Plan *p)
{
    const double sq = std::sqrt(delta);
    p->Ta = (amax * amax / jmax - 2.0 * p->v0 + sq) / (2.0 * amax);
    p->Td = (amax * amax / jmax - 2.0 * p->v1 + sq) / (2.0 * amax);
}

// Ramp from the speed v to w > v within amax and jmax, starting and ending
// without acceleration: its jerk time, its whole time and its peak
// acceleration (jmax times the jerk time).
void rampOf(double v, double w, double amax, double jmax, double *Tj, double *T)
{
    const double dv = w - v;
    if (!(dv > 0)) {
        *Tj = *T = 0;
    } else if (dv * jmax >= amax * amax) {
        *Tj = amax / jmax;
        *T = *Tj + dv / amax;
    } else {
        *Tj = std::sqrt(dv / jmax);
        *T = 2 * *Tj;
    }
}

// Profile without a constant-speed phase whose two ramps do not both reach
// amax: the highest peak speed vlim whose ramp up from v0 and down to v1
// fit the piece, each ramp at amax where its change of speed reaches it and
// at a lower peak acceleration where it does not. Lowering amax for both
// ramps by steps of 0.7 until each reached it gave a lower peak than the
// piece allows, and a piece planned under a higher top speed, which took
// that way, was slower than under a lower one that reached its top. The
// rounding left of the length runs at vlim (Tv). False when the ramps do
// not fit even at the higher end speed (a one-sided profile) or the piece
// has no length.
bool highestPeak(double amax, double jmax, double h, Plan *p, double vtop)
{
    auto lengthAt = [&](double w) {
        double tj, ta, td;
        rampOf(p->v0, w, amax, jmax, &tj, &ta);
        rampOf(p->v1, w, amax, jmax, &tj, &td);
        return (p->v0 + w) / 2 * ta + (w + p->v1) / 2 * td;
    };
    double lo = std::fmax(p->v0, p->v1), hi = vtop;
    if (!(h > 0) || !(lengthAt(lo) <= h) || !(hi > lo)) return false;
    if (lengthAt(hi) <= h) lo = hi;
    for (int i = 0; i < 100 && hi > lo; ++i) {
        const double mid = 0.5 * (lo + hi);
        if (!(mid > lo && mid < hi)) break;
        (lengthAt(mid) <= h ? lo : hi) = mid;
    }
    if (!(lo > 0)) return false;
    p->vlim = lo;
    rampOf(p->v0, lo, amax, jmax, &p->Tj1, &p->Ta);
    rampOf(p->v1, lo, amax, jmax, &p->Tj2, &p->Td);
    p->alima = jmax * p->Tj1;
    p->alimd = -jmax * p->Tj2;
    p->Tv = std::fmax(0.0, (h - lengthAt(lo)) / lo);
    return true;
}

// Profile without a constant-speed phase; amax may come back reduced.
bool withoutCruise(double *amax, double jmax, double h, Plan *p, double vtop)
{
    double Tj = *amax / jmax;
    p->Tv = 0;
    p->Tj1 = p->Tj2 = Tj;
    double delta;
    if (!settleDelta(*amax, jmax, h, p, &delta)) return false;
    phasesOf(*amax, jmax, delta, p);
    if (p->Ta < 0) return noAcceleration(jmax, h, p);
    if (p->Td < 0) return noDeceleration(jmax, h, p);
    if (!(p->Ta >= 2 * Tj && p->Td >= 2 * Tj) && highestPeak(*amax, jmax, h, p, vtop)) {
        *amax = std::fmax(p->alima, -p->alimd);
        return true;
    }
    for (int round = 0; !(p->Ta >= 2 * Tj && p->Td >= 2 * Tj); ++round) {
        if (round >= kMaxReductionRounds) return false;
        *amax *= 0.7;
        Tj = *amax / jmax;
        p->Tj1 = p->Tj2 = Tj;
        if (!settleDelta(*amax, jmax, h, p, &delta)) return false;
        phasesOf(*amax, jmax, delta, p);
        // A phase that vanishes leaves a one-sided profile, which is
        // complete: lowering amax further could never bring it back.
        if (p->Ta < 0) return noAcceleration(jmax, h, p);
        if (p->Td < 0) return noDeceleration(jmax, h, p);
    }
    p->alima = *amax;
    p->alimd = -*amax;
    p->vlim = p->v0 + (p->Ta - Tj) * p->alima;
    return true;
}

bool finite(const Plan &p)
{
    return std::isfinite(p.Ta) && std::isfinite(p.Tv) && std::isfinite(p.Td) &&
           std::isfinite(p.Tj1) && std::isfinite(p.Tj2) && std::isfinite(p.vlim) &&
           std::isfinite(p.alima) && std::isfinite(p.alimd) && std::isfinite(p.v0) &&
           std::isfinite(p.v1);
}

// One evaluation of the seven phases at t; false outside 0..T.
struct Eval {
    double q, qd, qdd, qddd;
};

bool evaluate(double t, double Ta, double Tv, double Td, double Tj1, double Tj2, double T,
              double q0, double q1, double v0, double v1, double vlim, double alima,
              double alimd, double jmax, double jmin, Eval *e)
{
    if (t >= 0 && t < Tj1) {
        e->q = q0 + v0 * t + jmax * t * t * t / 6.0;
        e->qd = v0 + jmax * t * t / 2.0;
        e->qdd = jmax * t;
        e->qddd = jmax;
    } else if (t >= Tj1 && t < Ta - Tj1) {
        e->q = q0 + v0 * t + (alima / 6.0) * (3.0 * t * t - 3.0 * Tj1 * t + Tj1 * Tj1);
        e->qd = v0 + alima * (t - Tj1 / 2.0);
        e->qdd = alima;
        e->qddd = 0;
    } else if (t >= Ta - Tj1 && t < Ta) {
        const double r = Ta - t;
        e->q = q0 + (vlim + v0) * Ta / 2.0 - vlim * r - jmin * r * r * r / 6.0;
        e->qd = vlim + jmin * r * r / 2.0;
        e->qdd = -jmin * r;
        e->qddd = jmin;
    } else if (t >= Ta && t < Ta + Tv) {
        e->q = q0 + (vlim + v0) * Ta / 2.0 + vlim * (t - Ta);
        e->qd = vlim;
        e->qdd = 0;
        e->qddd = 0;
    } else if (t >= Ta + Tv && t < T - Td + Tj2) {
        const double tau = t - T + Td;
        e->q = q1 - (vlim + v1) * Td / 2.0 + vlim * tau - jmax * tau * tau * tau / 6.0;
        e->qd = vlim - jmax * tau * tau / 2.0;
        e->qdd = -jmax * tau;
        e->qddd = -jmax;
    } else if (t >= T - Td + Tj2 && t < T - Tj2) {
        const double tau = t - T + Td;
        e->q = q1 - (vlim + v1) * Td / 2.0 + vlim * tau +
               (alimd / 6.0) * (3.0 * tau * tau - 3.0 * Tj2 * tau + Tj2 * Tj2);
        e->qd = vlim + alimd * (tau - Tj2 / 2.0);
        e->qdd = alimd;
        e->qddd = 0;
    } else if (t >= T - Tj2 && t <= T) {
        const double r = T - t;
        e->q = q1 - v1 * r - jmax * r * r * r / 6.0;
        e->qd = v1 + jmax * r * r / 2.0;
        e->qdd = -jmax * r;
        e->qddd = jmax;
    } else {
        return false;
    }
    return true;
}

void store(const Eval &e)
{
    kxsparams.q = e.q;
    kxsparams.qd = e.qd;
    kxsparams.qdd = e.qdd;
    kxsparams.qddd = e.qddd;
}

}  // namespace

int kxmcMySlinePara(double Q0, double Q1, double V0, double V1)
{
    return kxmcPlanSlinePiece(Q0, Q1, V0, V1, kxlookaheadTraj.vmax);
}

int kxmcPlanSlinePiece(double Q0, double Q1, double V0, double V1, double vtop)
{
    const double vmax = vtop;
    const double jmax = kxlookaheadTraj.jmax;
    double amax = kxlookaheadTraj.amax;
    const double sigma = (Q1 - Q0 >= 0) ? 1.0 : -1.0;
    const double q0 = sigma * Q0, q1 = sigma * Q1, h = q1 - q0;
    Plan p;
    // End speeds above the top speed (a corner speed kept in single
    // precision lies up to half an ulp above it) would take the square root
    // of a negative number below and leave the profile without its top.
    p.v0 = std::fmax(0.0, std::fmin(V0, vmax));
    p.v1 = std::fmax(0.0, std::fmin(V1, vmax));

    // First assume the piece reaches vmax.
    if ((vmax - p.v0) * jmax < amax * amax) {
        p.Tj1 = std::sqrt((vmax - p.v0) / jmax);
        p.Ta = 2.0 * p.Tj1;
        p.alima = jmax * p.Tj1;
    } else {
        p.Tj1 = amax / jmax;
        p.Ta = p.Tj1 + (vmax - p.v0) / amax;
        p.alima = amax;
    }
    if ((vmax - p.v1) * jmax < amax * amax) {
        p.Tj2 = std::sqrt((vmax - p.v1) / jmax);
        p.Td = 2.0 * p.Tj2;
        p.alimd = -jmax * p.Tj2;
    } else {
        p.Tj2 = amax / jmax;
        p.Td = p.Tj2 + (vmax - p.v1) / amax;
        p.alimd = -amax;
    }
    p.Tv = h / vmax - (p.Ta / 2.0) * (1.0 + p.v0 / vmax) - (p.Td / 2.0) * (1.0 + p.v1 / vmax);
    if (p.Tv > 0) {
        p.vlim = vmax;
    } else if (!withoutCruise(&amax, jmax, h, &p, vmax)) {
        return -1;
    }
    if (!finite(p)) return -1;

    kxsparams.Ta = p.Ta;
    kxsparams.Tv = p.Tv;
    kxsparams.Td = p.Td;
    kxsparams.Tj1 = p.Tj1;
    kxsparams.Tj2 = p.Tj2;
    kxsparams.q0 = q0;
    kxsparams.q1 = q1;
    kxsparams.v0 = p.v0;
    kxsparams.v1 = p.v1;
    kxsparams.vlim = p.vlim;
    kxsparams.amax = amax;
    kxsparams.amin = -amax;
    kxsparams.alima = p.alima;
    kxsparams.alimd = p.alimd;
    kxsparams.jmax = jmax;
    kxsparams.jmin = -jmax;
    kxsparams.T = p.Ta + p.Tv + p.Td;
    return 0;
}

int kxmcComputeSline1(int numpoint, float Ta, float Tv, float Td, float Tj1, float Tj2, float T,
                      float q0, float q1, float v0, float v1, float vlim, float alima,
                      float alimd, float jmax, float jmin)
{
    const float t = static_cast<float>(numpoint) / 1000.0f;
    Eval e;
    if (evaluate(t, Ta, Tv, Td, Tj1, Tj2, T, q0, q1, v0, v1, vlim, alima, alimd, jmax, jmin, &e))
        store(e);
    return 0;
}

int kxmcComputeSline(int numpoint) { return kxmcComputeSlineAt(numpoint / 1000.0); }

int kxmcComputeSlineAt(double t)
{
    const KXMCSLINEPARAMS &s = kxsparams;
    Eval e;
    if (evaluate(t, s.Ta, s.Tv, s.Td, s.Tj1, s.Tj2, s.T, s.q0, s.q1, s.v0, s.v1, s.vlim, s.alima,
                 s.alimd, s.jmax, s.jmin, &e))
        store(e);
    return 0;
}

double kxmcReachableSpeed(double v, double h, double vtop)
{
    const double amax = kxlookaheadTraj.amax, jmax = kxlookaheadTraj.jmax;
    if (!(h > 0)) return std::fmin(v, vtop);
    // Distance a change of speed from v to w takes, starting and ending
    // without acceleration; it grows with w.
    auto needs = [&](double w) {
        const double dv = w - v;
        const double T = (dv * jmax >= amax * amax) ? dv / amax + amax / jmax : 2.0 * std::sqrt(dv / jmax);
        return (v + w) / 2.0 * T;
    };
    // A hair below the exact limits, so that the planner's own rounding
    // finds the pair connectable.
    const double room = h * (1.0 - 1e-6);
    if (v >= vtop) return vtop;
    if (needs(vtop) <= room) return vtop;
    double lo = v, hi = vtop;
    for (int i = 0; i < 60; ++i) {
        const double mid = 0.5 * (lo + hi);
        (needs(mid) <= room ? lo : hi) = mid;
    }
    return lo;
}
