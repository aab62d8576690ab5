// Trapezoidal speed profiles (position, velocity, time) for a Cartesian move:
// one over the straight-line distance, one over the rotation angle, brought
// to a common duration, and the pose of each 1 ms cycle.

#include <cmath>

#include "kxmctrajinternal.h"
#include "basetools/tools_log.h"

namespace {

// Plans a move between two poses, then samples it cycle by cycle. kxmcPVTPlanning measures the
// distance and the rotation angle, has TrapSpeedPlanning build a three-phase profile for each,
// evens out their durations, and stores both with a status and a cycle count. kxmcPVTInterpolation
// takes that result with the same two poses and turns a cycle number into a pose through
// trapDistance, so planning has to come first. The status links the two: 0 interpolates position
// and orientation, 1 position alone, 2 orientation alone, and -1 marks a move too small to plan.
struct TdPvtParam {
    int status;
    double v0, v1, v2, r, h, tr;
    int allInterpNumber;
    double fh, t, L;
};

// Tracking-differentiator profiles: only the interpolation period is kept.
TdPvtParam TDPVTposi;
TdPvtParam TDPVTpose;

// Stretches profile p to s times its duration, keeping its distance and its
// start and end speeds; -2 when it has no ramp to stretch.
int stretchProfile(PVTparam &p, double s)
{
    // Both ramp times are divisors below, so a profile made of a single ramp is refused before
    // anything in p changes.
    if (p.t1 == 0.0 || p.t3 == 0.0) {
        Write_Log(LOG_INFO, "No Acc or Dec time, can't sync!");
        return -2;
    }
    // Solves 2L/s = vs*t1 + vc*(t1 + 2*t2 + t3) + ve*t3 for vc, with the old times. With vs = ve =
    // 0, times 1, 2, 1, L = 3 and s = 2, vc drops from 1 to 0.5, and over the doubled times the
    // distance is still 0.5 + 2 + 0.5 = 3.
    const double vc = ((2.0 * p.L / s) / p.t - (p.t1 / p.t) * p.vs - (p.t3 / p.t) * p.ve) /
                      ((p.t1 + 2.0 * p.t2 + p.t3) / p.t);
    p.vc = vc;
    p.t1 *= s;
    p.t2 *= s;
    p.t3 *= s;
    p.t = p.t1 + p.t2 + p.t3;
    // The rates follow from the new speeds and times, and turn negative when phase 1 slows down or
    // phase 3 speeds up.
    p.acc = (vc - p.vs) / p.t1;
    p.dec = (vc - p.ve) / p.t3;
    p.L1 = (vc + p.vs) / 2.0 * p.t1;
    p.L2 = vc * p.t2;
    p.L3 = (vc + p.ve) / 2.0 * p.t3;
    return 0;
}

// Profile with two ramps around a cruise at vc covering the rest of L.
PVTparam cruiseProfile(double vs, double vc, double ve, double acc, double dec, double t1,
                       double L1, double t3, double L3, double L)
{
    // Callers check that L exceeds both ramps together, which keeps the cruise distance and time
    // positive.
    const double L2 = L - L1 - L3, t2 = L2 / vc;
    return PVTparam{vs, vc, ve, acc, dec, t1, t2, t3, t1 + t2 + t3, L1, L2, L3, L};
}

// Distance covered after tau seconds; cruiseEnd is where phase 3 begins.
double trapDistance(const PVTparam &p, double tau, double cruiseEnd)
{
    if (tau < p.t1) return p.vs * tau + p.acc * tau * tau / 2.0;
    if (tau < cruiseEnd) return p.L1 + p.vc * (tau - p.t1);
    if (tau < p.t) {
        // Phase 3 is measured backwards from the end, so the curve meets L exactly at p.t. A
        // negative dec describes a final ramp that speeds up, and the same formula covers it.
        const double r = p.t - tau;
        return p.L - p.ve * r - p.dec * r * r / 2.0;
    }
    return p.L;
}

}  // namespace

int TrapSpeedPlanning(double vs, double vmax, double ve, double amax, double dmax, double L,
                      double ts, PVTparam *tp)
{
    (void)ts;
    if (vs < 0 || vmax < 0 || ve < 0 || amax < 0 || dmax < 0 || L < 0) {
        Write_Log(LOG_INFO, "Input Error! vs %lf vmax %lf ve %lf amax %lf dmax %lf L %lf", vs,
                  vmax, ve, amax, dmax, L);
        return -1;
    }
    // Such a short distance gets a placeholder with zero times. For it trapDistance returns L = 1
    // at once, so the position fraction s / L is 1, the target. Return value 1 tells the planner
    // that this part has no profile of its own.
    if (L <= 0.001) {
        Write_Log(LOG_INFO, "no need planning!");
        *tp = PVTparam{};
        tp->vs = tp->vc = tp->ve = vs;
        tp->L1 = 0.4;
        tp->L2 = 0.2;
        tp->L3 = 0.4;
        tp->L = 1.0;
        return 1;
    }

    const double a = amax, d = dmax;
    // Shapes that keep vmax as cruise speed; where the distance does not
    // suffice vmax is replaced and the general profile below is planned.
    if (vs >= vmax) {
        // Phase 1 slows from vs down to vmax, hence the negative acc passed to cruiseProfile. With
        // vs = 3, vmax = 1, ve = 0, d = 1 and L = 10, the ramps take 2 s over 4 and 1 s over 0.5,
        // leaving 5.5 s of cruise.
        const double tfd = (vs - vmax) / d;
        const double Lfd = tfd * (vs + vmax) / 2.0;
        if (Lfd > L) {
            vmax = vs;
        } else if (ve < vmax) {
            const double tbd = (vmax - ve) / d;
            const double Lbd = tbd * (vmax + ve) / 2.0;
            if (L > Lfd + Lbd) {
                *tp = cruiseProfile(vs, vmax, ve, -d, d, tfd, Lfd, tbd, Lbd, L);
                return 0;
            }
            vmax = vs;
        } else {
            // Here both ramps run against their usual direction: the first slows at d and the last
            // speeds up at a, so both stored rates are negative.
            const double tb = (ve - vmax) / a;
            const double Lb = tb * (vmax + ve) / 2.0;
            if (L > Lfd + Lb) {
                *tp = cruiseProfile(vs, vmax, ve, -d, -a, tfd, Lfd, tb, Lb, L);
                return 0;
            }
            vmax = (vs > ve) ? vs : ve;
        }
    } else if (ve > vmax) {
        // Two ramps at the same rate a, split at vmax, cover the same distance as one ramp from vs
        // to ve. Testing that single ramp is therefore enough to know whether a cruise fits
        // between them.
        const double ta = (ve - vs) / a;
        const double La = ta * (vs + ve) / 2.0;
        if (La < L) {
            // The end speed above vmax is honoured: cruise at vmax in between.
            const double t1 = (vmax - vs) / a, t3 = (ve - vmax) / a;
            *tp = cruiseProfile(vs, vmax, ve, a, -a, t1, t1 * (vmax + vs) / 2.0, t3,
                                t3 * (vmax + ve) / 2.0, L);
            return 0;
        }
        vmax = ve;
    }

    // General profile with the rates a (speeding up) and d (slowing down).
    double La = 0.0, Ld = 0.0;
    // These distances serve the log messages alone; the branches on vf below shorten the profile.
    if (ve >= vs)
        La = ((ve - vs) / a) * (vs + ve) / 2.0;
    else
        Ld = ((vs - ve) / d) * (vs + ve) / 2.0;
    if (La > L) Write_Log(LOG_INFO, "Acc Distance Over Limit! Can't Reach Ve!");
    if (Ld > L) Write_Log(LOG_INFO, "Dec Distance Over Limit! Can't Reach Ve!");

    // Peak speed at which a ramp up at a meets a ramp down at d within L, from (vf² - vs²)/2a +
    // (vf² - ve²)/2d = L. For vs = ve = 0, a = d = 1 and L = 4 it is 2; a vmax of 1 then caps it,
    // giving ramps of 1 s each and 3 s of cruise.
    const double vf = std::sqrt((2.0 * a * d * L + d * vs * vs + a * ve * ve) / (a + d));
    double vc, t1, t2, t3, L1, L2, L3, t;
    if (vf > vmax) {
        vc = vmax;
        t1 = (vc - vs) / a;
        t3 = (vc - ve) / d;
        L1 = vs * t1 + a * t1 * t1 / 2.0;
        L3 = vc * t3 - d * t3 * t3 / 2.0;
        L2 = L - L1 - L3;
        t2 = L2 / vc;
        t = t1 + t2 + t3;
    } else if (vs < vf && vf < ve) {
        // L is too short to reach ve, so ve becomes the speed that is reachable: vs = 0, a = 1, L
        // = 2 gives 2. The planner detects this by comparing the returned ve with the requested
        // one.
        ve = std::sqrt(vs * vs + 2.0 * a * L);
        vc = ve;
        t1 = (ve - vs) / a;
        t2 = t3 = 0.0;
        L1 = vs * t1 + a * t1 * t1 / 2.0;
        L2 = L3 = 0.0;
        t = t1;
    } else if (ve < vf && vf < vs) {
        ve = std::sqrt(vs * vs - 2.0 * d * L);
        vc = vs;
        t1 = t2 = 0.0;
        t3 = (vs - ve) / d;
        L1 = L2 = 0.0;
        L3 = vc * t3 - d * t3 * t3 / 2.0;
        t = t3;
    } else {
        vc = vf;
        t1 = (vc - vs) / a;
        t2 = 0.0;
        t3 = (vc - ve) / d;
        L1 = vs * t1 + a * t1 * t1 / 2.0;
        L2 = 0.0;
        L3 = vc * t3 - d * t3 * t3 / 2.0;
        t = t1 + t3;
    }
    *tp = PVTparam{vs, vc, ve, a, d, t1, t2, t3, t, L1, L2, L3, L};
    return 0;
}

int kxmcPVTPlanning(TRSF T0, TRSF T1, double tInterp, PVTinputParam pp, PVTplanningResult *pvt)
{
    const double dx = T1.p.x - T0.p.x, dy = T1.p.y - T0.p.y, dz = T1.p.z - T0.p.z;
    const double L = std::sqrt(dx * dx + dy * dy + dz * dz);
    double angvec[4];
    TRSFToAngvec(T0, T1, angvec);
    const double angle = angvec[0];
    int status = 0;
    Write_Log(LOG_INFO,
              "input:\nlvs %lf lvmax %lf lve %lf lamax %lf ldmax %lf L %lf \navs %lf avmax %lf "
              "ave %lf aamax %lf admax %lf angle %lf",
              pp.lvs, pp.lvmax, pp.lve, pp.lamax, pp.ldmax, L, pp.avs, pp.avmax, pp.ave, pp.aamax,
              pp.admax, angle);

    // Success is returned with status -1, and the two profiles in pvt are left unset;
    // interpolation checks the status before using them.
    if (L < 1e-6 && angle < 1e-6) {
        Write_Log(LOG_INFO, "no need planning");
        pvt->status = -1;
        pvt->totalInterpNum = 1;
        return 0;
    }

    PVTparam lin{}, ang{};
    if (L < 1e-6) {
        TrapSpeedPlanning(pp.avs, pp.avmax, pp.ave, pp.aamax, pp.admax, angle, tInterp, &ang);
        // Copying the profile gives both slots the same duration, so the cycle count below follows
        // the one real motion.
        lin = ang;
        status = 2;
    } else if (angle < 1e-6) {
        TrapSpeedPlanning(pp.lvs, pp.lvmax, pp.lve, pp.lamax, pp.ldmax, L, tInterp, &lin);
        ang = lin;
        status = 1;
    } else {
        int r = TrapSpeedPlanning(pp.lvs, pp.lvmax, pp.lve, pp.lamax, pp.ldmax, L, tInterp, &lin);
        if (r == -1) return -1;
        // Status names the part that still moves. If both are too short, 2 set here is kept by the
        // test below.
        if (r == 1) status = 2;
        r = TrapSpeedPlanning(pp.avs, pp.avmax, pp.ave, pp.aamax, pp.admax, angle, tInterp, &ang);
        if (r == -1) return -1;
        if (r == 1 && status != 2) status = 1;
    }

    if (status == 0) {
        const PVTparam linFirst = lin, angFirst = ang;
        // Bring both profiles to one duration: first by replanning the faster
        // one with scaled limits, then by stretching the shorter one.
        double k = lin.t / ang.t;
        // The rotation finishes first, so its speed limit is divided by k. Should that plan miss
        // the requested end speed, it is repeated with rates k times higher, which shortens the
        // ramps. The exact comparison works because ve is copied through unchanged unless it had
        // to be replaced.
        if (k > 1) {
            Write_Log(LOG_INFO, "sync pose");
            TrapSpeedPlanning(pp.avs, pp.avmax / k, pp.ave, pp.aamax, pp.admax, angle, tInterp,
                              &ang);
            if (ang.ve != pp.ave)
                TrapSpeedPlanning(pp.avs, pp.avmax / k, pp.ave, pp.aamax * k, pp.admax * k, angle,
                                  tInterp, &ang);
        } else if (k < 1) {
            Write_Log(LOG_INFO, "sync position");
            TrapSpeedPlanning(pp.lvs, pp.lvmax * k, pp.lve, pp.lamax, pp.ldmax, L, tInterp, &lin);
            if (lin.ve != pp.lve)
                TrapSpeedPlanning(pp.lvs, pp.lvmax * k, pp.lve, pp.lamax / k, pp.ldmax / k, L,
                                  tInterp, &lin);
        }
        // Lower speed limits rarely match the durations exactly. With zero end speeds, rates of 1
        // and L = 3, halving vmax from 1 to 0.5 lengthens the profile from 4 s to 6.5 s, not 8 s;
        // stretching by 8 / 6.5 closes the gap.
        k = lin.t / ang.t;
        if (k > 1) {
            // A failed stretch returns before pvt is written, unlike the rate check at the end.
            if (stretchProfile(ang, k) != 0) return -2;
            ang.vs = angFirst.vs;
            ang.ve = angFirst.ve;
            ang.L = angFirst.L;
        } else if (k < 1) {
            if (stretchProfile(lin, 1.0 / k) != 0) return -2;
            lin.vs = linFirst.vs;
            lin.ve = linFirst.ve;
            lin.L = linFirst.L;
        }
    }
    if (status == 1) Write_Log(LOG_INFO, "only linearplanning");
    if (status == 2) Write_Log(LOG_INFO, "only angularplanning");

    pvt->status = status;
    pvt->linearPVT = lin;
    pvt->angularPVT = ang;
    const double tMax = (lin.t > ang.t) ? lin.t : ang.t;
    // Rounding up lets the last cycle reach the end of the longer profile: 2.0004 s at 0.001 s
    // gives 2001 cycles.
    pvt->totalInterpNum = static_cast<int>(std::ceil(tMax / tInterp));
    TDPVTposi.h = tInterp;
    TDPVTpose.h = tInterp;
    Write_Log(LOG_INFO, "totalInterpNum %d", pvt->totalInterpNum);

    const double lMean = (pp.lamax + pp.ldmax) / 2.0;
    const double aMean = (pp.aamax + pp.admax) / 2.0;
    // Synchronising may raise the rates, so up to twice the mean of the two configured limits is
    // accepted: limits 2 and 4 allow 6. On -2 from here pvt is already filled in, so the return
    // value has to be checked.
    if (std::fabs(lin.acc) / lMean > 2 || std::fabs(ang.acc) / aMean > 2 ||
        std::fabs(lin.dec) / lMean > 2 || std::fabs(ang.dec) / aMean > 2) {
        Write_Log(LOG_INFO, "Adjust Acc/Dec Over Limit! lacc %lf ldec %lf aacc %lf adec %lf",
                  lin.acc, lin.dec, ang.acc, ang.dec);
        return -2;
    }
    return 0;
}

int kxmcPVTInterpolation(TRSF T0, TRSF T1, PVTplanningResult pvt, int num, TRSF *cPoint)
{
    // Returning 1 means there is nothing left to interpolate. Past the last cycle cPoint stays
    // untouched, while for status -1 it receives the target.
    if (num > pvt.totalInterpNum) return 1;
    if (pvt.status == -1) {
        *cPoint = T1;
        return 1;
    }
    double angvec[4];
    TRSFToAngvec(T0, T1, angvec);
    // Cycles count milliseconds here, so totalInterpNum matches only when planning used a tInterp
    // of 0.001.
    const double tau = num * 0.001;
    const PVTparam &lp = pvt.linearPVT, &ap = pvt.angularPVT;
    const double s = trapDistance(lp, tau, lp.t1 + lp.t2);
    const double theta = trapDistance(ap, tau, ap.t - ap.t3);

    TRSF R;
    AngvecToTRSF(theta, &angvec[1], &R);
    if (pvt.status == 0) {
        const double i = s / lp.L;
        // The product supplies the orientation; its position is then overwritten by the
        // straight-line blend, which at i = 0.25 lies a quarter of the way from T0 to T1.
        multTrsf(cPoint, &T0, &R);
        cPoint->p.x = (1 - i) * T0.p.x + i * T1.p.x;
        cPoint->p.y = (1 - i) * T0.p.y + i * T1.p.y;
        cPoint->p.z = (1 - i) * T0.p.z + i * T1.p.z;
    } else if (pvt.status == 1) {
        const double i = s / lp.L;
        *cPoint = T1;
        cPoint->p.x = (1 - i) * T0.p.x + i * T1.p.x;
        cPoint->p.y = (1 - i) * T0.p.y + i * T1.p.y;
        cPoint->p.z = (1 - i) * T0.p.z + i * T1.p.z;
    } else if (pvt.status == 2) {
        multTrsf(cPoint, &T0, &R);
        // The position goes straight to the target, because status 2 means the distance was too
        // short to plan.
        cPoint->p = T1.p;
    }
    return 0;
}

int kxmcPVTTrakerDifferentiatorInterpolation(TRSF, TRSF, PVTplanningResult, int, TRSF *)
{
    return -1;
}

int TrakerdiffSpeedPlanning(double) { return -1; }

int FastestControlSynthesisFunction(double, double, double, double) { return -1; }
