// Line-circle blend path: the window of way-points, the arc that replaces
// each corner and the timing of each segment (straight part, then arc; the
// final segment a braking line onto the last point), at a path speed that
// keeps the tool's turn within the angular limit.

#include <cmath>
#include <cstring>

#include "kxmccirclelin.h"
#include "kxmctrajinternal.h"
#include "basetools/tools_log.h"

Circleline circleline;

namespace {

constexpr double kPi = 3.141592653589793;

double lastav[4];  // reference for the sign alignment of av
int lastflag;      // a final segment has been planned

int signOf(double v) { return (v > 0) - (v < 0); }

}  // namespace

void circlelinArcPoint(const VECT &C, const VECT &n, double phi, const VECT &from, VECT *out)
{
    const double h = std::sin(phi / 2.0);
    const QTRN q = {std::cos(phi / 2.0), {h * n.x, h * n.y, h * n.z}};
    TRSF turn;
    zeroTrsf(&turn);
    qtrnToTrsf(&turn, &q);
    const ROTRSF R = {turn.n, turn.o, turn.a};
    ROTRSF Rt;
    trsposeRotrsf(&Rt, &R);
    VECT rel, turned;
    subtractVect(&rel, &from, &C);
    multRotrsfVect(&turned, &Rt, &rel);
    addVect(out, &C, &turned);
}

int kxmcinitcirclelin(Circlelin *circlelin)
{
    std::memset(circlelin, 0, sizeof(*circlelin));
    std::memset(&circleline, 0, sizeof(circleline));
    Write_Log(LOG_DEBUG, "circlelin0: %d", circlelin->index);
    return 0;
}

int kxmcaddpointcirclelin(Circlelin *circlelin, TRSF point, double r)
{
    Circlelin &c = *circlelin;
    Write_Log(LOG_DEBUG, "circlelin1: %d", c.index);
    if (c.index == 0) {
        c.initpoint = point;
        kxtraj::alignedQuaternion(point, nullptr, c.av);
        std::memcpy(lastav, c.av, sizeof(lastav));
    }
    if (c.index < 3) {
        c.point[c.index] = point;
    } else {
        // Shift the window: the new segment starts where the last one ended.
        c.initpoint = c.point[0];
        c.point[0] = c.point[1];
        c.point[0].p = c.p;
        c.point[1] = c.point[2];
        c.point[2] = point;
        // Sign-aligned to lastav, which follows only a flip.
        double q[4];
        kxtraj::alignedQuaternion(c.initpoint, nullptr, q);
        kxtraj::alignedQuaternion(c.initpoint, lastav, c.av);
        if (c.av[0] != q[0] || c.av[1] != q[1] || c.av[2] != q[2] || c.av[3] != q[3])
            std::memcpy(lastav, c.av, sizeof(lastav));
    }
    c.r = r;
    c.index += 1;
    return 0;
}

int PathSegmentTrans(Circlelin *circlelin)
{
    Circlelin &c = *circlelin;
    const VECT p0 = c.point[0].p, p1 = c.point[1].p, p2 = c.point[2].p;
    VECT u, v;
    subtractVect(&u, &p0, &p1);
    subtractVect(&v, &p2, &p1);
    const float d10 = normVect(&u);
    const float d12 = normVect(&v);
    const float lenProduct = d10 * d12;
    bool degenerate = lenProduct == 0.0f;
    bool straight = false;
    double alpha = 0.0;
    if (!degenerate) {
        const double cosine = dotVect(&u, &v) / lenProduct;
        straight = cosine > -1.0001 && cosine < -0.9999;
        degenerate = cosine > 0.9999 && cosine < 1.0001;
        if (!degenerate && !straight) alpha = std::acos(cosine);
    }
    if (straight) {
        // Three points on a line: the path runs straight through the middle
        // one, with no arc to turn.
        c.C = p1;
        c.n = {0.0, 0.0, 0.0};
        c.theta = 0.0;
        c.d1 = d10;
        return 0;
    }
    if (degenerate) {
        // No corner to round: nothing reads these, but they stay finite.
        c.C = p1;
        c.n = {0.0, 0.0, 0.0};
        c.theta = kPi;
        c.d1 = d10;
        return 1;
    }

    const double L = c.r / std::tan(alpha / 2.0);
    VECT pt1, pt2, step;
    scaleVect(&step, &u, L / d10);
    addVect(&pt1, &p1, &step);
    scaleVect(&step, &v, L / d12);
    addVect(&pt2, &p1, &step);

    VECT half, M, toM, toC;
    subtractVect(&half, &pt2, &pt1);
    scaleVect(&half, &half, 0.5);
    addVect(&M, &pt1, &half);
    subtractVect(&toM, &M, &p1);
    const float d1M = normVect(&toM);
    const float d1C = static_cast<float>(c.r / std::sin(alpha / 2.0));
    scaleVect(&toC, &toM, static_cast<float>(d1C / d1M));
    addVect(&c.C, &p1, &toC);

    VECT a1, a2, m;
    subtractVect(&a1, &pt1, &c.C);
    subtractVect(&a2, &pt2, &c.C);
    crossVect(&m, &a1, &a2);
    c.theta = kPi - alpha;
    if (c.theta > 0) {
        scaleVect(&m, &m, -1.0);
        unitVect(&c.n, &m);
    } else {
        c.n = m;
    }
    VECT leg, lead;
    subtractVect(&lead, &pt1, &p0);
    c.d1 = normVect(&lead);
    subtractVect(&leg, &p1, &p0);
    const bool ahead = signOf(lead.x) == signOf(leg.x) && signOf(lead.y) == signOf(leg.y) &&
                       signOf(lead.z) == signOf(leg.z);
    return ahead ? 0 : 1;
}

namespace {

constexpr double kStillLength = 1e-6;  // mm: a segment shorter than this does not move
constexpr double kStillTurn = 1e-6;    // degrees: a turn smaller than this does not count

// The path speed of a segment of the given length that turns by the given
// angle in proportion to its length: the speed limit, or less where the
// angular limit needs it, as a line move shares its profile.
double turnSpeedCap(double length, double turn, const JMC_LIMITS_CART &limits)
{
    double v = limits.maxVel;
    if (turn > kStillTurn && limits.maxVelRot > 0) v = std::fmin(v, limits.maxVelRot * length / turn);
    return v;
}

// What a segment's speeds are planned from: the straight part's length,
// the tool's turn per mm along this leg and the next, and the corner arc's
// length and the tangent length it cuts off the next leg (an arc with a
// sweep caps its own speed).
struct SegmentShape {
    double s, rateIn, rateOut, arcLength, tangent;
    bool arc, arcCap;
};
struct SegmentSpeeds {
    double T1, T2, T3;  // change of speed, straight part, arc (the final line: braking, cruise, change)
    double vm, vArc, Tb;
};

// A segment's speeds and times at the limits, entered at vs: flag 1 a
// segment with more behind it, 0 the final line.
void planSpeeds(const SegmentShape &g, double vs, const JMC_LIMITS_CART &limits, int flag, SegmentSpeeds *out)
{
    const double a = 2.0 * limits.maxVel;  // numerically twice the speed limit
    const double s = g.s, rateIn = g.rateIn, rateOut = g.rateOut;
    double T1 = 0, T2 = 0, T3 = 0;
    if (flag != 0) {
        // Cruise at the speed limit, or slower where the angular limit needs
        // it: along this leg and along the next leg, which begins at the
        // speed the arc runs at. The arc, where the turn passes from this
        // leg's rate to the next's, may need less: the straight part then
        // brakes into it at its end rather than running all its length at
        // the arc's speed.
        double vm = std::fmax(turnSpeedCap(1.0, std::max(rateIn, rateOut), limits), 1e-6);
        double vArc = vm;
        if (g.arcCap) {
            vArc = std::fmin(vm, turnSpeedCap(g.arcLength, 2.5 * g.tangent * (rateIn + rateOut), limits));
            vArc = std::fmax(vArc, 1e-6);
        }
        double Tb = 0;
        if (vArc < vm - 0.001 && vs <= vm + 0.001) {
            // Up to the cruise (or as near as the length allows), then down.
            // Each change from a moving speed runs on a smooth step, which
            // takes longer than an even one at the same top acceleration.
            const double kIn = circlelinChangeStretch(vs), kOut = circlelinChangeStretch(vm);
            T1 = kIn * std::fmax(vm - vs, 0.0) / a;
            Tb = kOut * (vm - vArc) / a;
            const double s1 = (vs + vm) / 2.0 * T1, sb = (vm + vArc) / 2.0 * Tb;
            T2 = (s - s1 - sb) / vm;
            if (T2 < 0) {
                const double peak = std::sqrt((2.0 * a * s + kIn * vs * vs + kOut * vArc * vArc) / (kIn + kOut));
                if (peak > std::fmax(vs, vArc) + 0.001) {
                    vm = peak;
                    T1 = kIn * (vm - vs) / a;
                    Tb = kOut * (vm - vArc) / a;
                    T2 = 0.0;
                } else {
                    Tb = 0.0;  // too short to gain anything: the arc's speed throughout
                }
            }
        }
        if (Tb > 0) {
            T2 += Tb;  // the braking is the end of the straight part's time
        } else if (vs < vArc - 0.001) {
            vm = vArc;
            const double k = circlelinChangeStretch(vs);
            T1 = k * (vm - vs) / a;
            const double s1 = (vs + vm) / 2.0 * T1;
            T2 = (s - s1) / vm;
            if (T2 <= 0) {
                // Too short to reach the cruise speed: accelerate all the way.
                vm = std::sqrt(vs * vs + 2.0 * a * s / k);
                T1 = k * (vm - vs) / a;
                T2 = 0.0;
            }
            vArc = vm;
        } else if (vs > vArc + 0.001) {
            // Entered faster than this segment may run: slow down on the
            // straight part, more steeply where it is too short.
            vm = vArc;
            T1 = circlelinChangeStretch(vs) * (vs - vm) / a;
            const double s1 = (vs + vm) / 2.0 * T1;
            if (s1 <= s) {
                T2 = (s - s1) / vm;
            } else {
                T1 = 2.0 * s / (vs + vm);
                T2 = 0.0;
            }
        } else {
            vm = vArc;
            T2 = s / vm;
        }
        // The arc runs at the speed the straight part ends with.
        if (g.arc) T3 = g.arcLength / vArc;
        *out = SegmentSpeeds{T1, T2, T3, vm, vArc, Tb};
        return;
    }
    // The final line, stopping at its end: a change of speed (T3), the
    // cruise (T2) and the braking (T1).
    const double cap = turnSpeedCap(1.0, rateIn, limits);
    double v = vs, Tc = 0;
    if (vs <= 0.0) {
        // A block of two way-points: the line starts at rest.
        v = std::fmin(cap, std::sqrt(a * s));
        Tc = v / a;
    } else if (vs > cap + 0.001) {
        // Entered faster than its turn allows: slow down first where the
        // line is long enough for it.
        const double t = circlelinChangeStretch(vs) * (vs - cap) / a;
        if ((vs + cap) / 2.0 * t + cap * cap / (2.0 * a) <= s) {
            v = cap;
            Tc = t;
        }
    } else if (vs < cap - 0.001) {
        // Entered slower than it may run (braked into the last arc):
        // speed up to the cap, or as far as the line leaves room to
        // brake to rest after.
        const double k = circlelinChangeStretch(vs);
        v = std::fmin(cap, std::sqrt((2.0 * a * s + k * vs * vs) / (k + 1.0)));
        if (v > vs) Tc = k * (v - vs) / a;
        else v = vs;
    }
    const double sc = (vs + v) / 2.0 * Tc;
    const double Tdec = v / a;
    const double Sdec = v * Tdec - a / 2.0 * Tdec * Tdec;
    if (v <= 0.0) {
        T1 = T2 = 0.0;  // no length to run
    } else if (sc + Sdec < s) {
        T1 = Tdec;
        T2 = (s - sc - Sdec) / v;
    } else {
        T1 = 2.0 * (s - sc) / v;
        T2 = 0.0;
    }
    *out = SegmentSpeeds{T1, T2, Tc, v, v, 0.0};
}

// The shape of a planned segment (its way-points, arc and the tangent
// lengths in pose[0] and pose[1]).
SegmentShape shapeOf(const Circlelin &c, int flag)
{
    VECT D;
    subtractVect(&D, &c.point[1].p, &c.point[0].p);
    const double leg = normVect(&D);
    SegmentShape g{};
    g.s = c.r > 0.05 && flag != 0 && c.theta != 0 ? c.d1 : leg;
    const double legIn = c.pose[0] + leg;
    g.rateIn = legIn > kStillLength ? circlelinTurnAngle(c.point[0], c.point[1]) / legIn : 0.0;  // degrees per mm
    if (flag == 0) return g;
    VECT next;
    subtractVect(&next, &c.point[2].p, &c.point[1].p);
    const double legOut = normVect(&next);
    g.rateOut = legOut > kStillLength ? circlelinTurnAngle(c.point[1], c.point[2]) / legOut : 0.0;
    g.arc = c.r > 0.1;
    g.arcCap = g.arc && c.theta > 0;
    g.arcLength = g.arc ? c.r * c.theta : 0.0;
    g.tangent = g.arcCap ? c.pose[1] : 0.0;
    return g;
}

}  // namespace

double circlelinPlannedTimeAt(const Circlelin &c, const JMC_LIMITS_CART &limits, double entry)
{
    SegmentSpeeds sp;
    planSpeeds(shapeOf(c, c.flag), entry, limits, c.flag, &sp);
    return sp.T1 + sp.T2 + sp.T3;
}

double circlelinChangeStretch(double from) { return from > 0 ? 1.5 : 1.0; }

double circlelinChangeWay(double T, double from, double to, double duration)
{
    if (!(duration > 0)) return from * T;
    const double u = std::min(std::max(T / duration, 0.0), 1.0);
    if (circlelinChangeStretch(from) == 1.0) return from * T + (to - from) / duration / 2.0 * T * T;
    return from * T + (to - from) * duration * (u * u * u - u * u * u * u / 2.0);
}

void circlelinTurn(const TRSF &from, const TRSF &to, double f, TRSF *out)
{
    double angvec[4];
    TRSFToAngvec(from, to, angvec);
    TRSF turn, turned;
    AngvecToTRSF(f * angvec[0], &angvec[1], &turn);
    turn.p = {0.0, 0.0, 0.0};
    multTrsf(&turned, &from, &turn);
    out->n = turned.n;
    out->o = turned.o;
    out->a = turned.a;
}

double circlelinTurnAngle(const TRSF &from, const TRSF &to)
{
    double angvec[4];
    TRSFToAngvec(from, to, angvec);
    return angvec[0];
}

int kxmccomcirclelinmotion(Circlelin *circlelin, JMC_LIMITS_CART limitsGoto, int flag,
                           JMC_TIMES *tTraj, int *flagr)
{
    Circlelin &c = *circlelin;
    if (c.index == 1) lastflag = 0;
    if (lastflag == 1) return -1;  // the path is closed
    if (flag == 0) lastflag = 1;
    if (c.index < 3) {
        tTraj->tPs = tTraj->tCrs = tTraj->tNgt = 0.0;
        return 0;
    }

    const double vs = c.vc;
    c.vc0 = c.vc;
    const int rc = PathSegmentTrans(circlelin);
    const double theta = c.theta;
    const VECT P0 = c.point[0].p, P1 = c.point[1].p;
    VECT D;
    subtractVect(&D, &P1, &P0);
    double s = normVect(&D);
    // The tool turns from this segment's first way-point to its second.
    const double turn = circlelinTurnAngle(c.point[0], c.point[1]);

    if (c.r > 0.05 && flag != 0 && theta != 0) {
        Write_Log(LOG_DEBUG, "linsplend:%d", rc);
        s = c.d1;
        if (rc != 0) {
            *flagr = 1;
            Write_Log(LOG_ERR, "linsplendfailwarn: %d", rc);
            return -1;
        }
    }
    if (s < kStillLength && turn > kStillTurn) {
        Write_Log(LOG_ERR, "line-circle segment turns the tool %f degrees over no length", turn);
        return -1;
    }

    // The tool turns along each leg as a line move between its way-points
    // turns; pose[0] is the way from this segment's first way-point to
    // where the segment begins (the previous corner's tangent length),
    // pose[1] the same for the next segment.
    const double lead = c.pose[1];
    c.pose[0] = lead;
    c.pose[1] = flag != 0 && c.r > 0.1 && theta > 0 ? normVect(&D) - s : 0.0;
    SegmentSpeeds sp;
    planSpeeds(shapeOf(c, flag), vs, limitsGoto, flag, &sp);
    tTraj->tCrs = sp.T1;
    tTraj->tNgt = sp.T2;
    tTraj->tPs = sp.T3;
    c.vc = sp.vArc;
    c.pose[2] = sp.vm;
    c.pose[3] = sp.Tb;
    if (flag != 0) {
        // The straight part ends after the whole length s in every branch;
        // the arc turns its end about C into the second tangent point.
        VECT dir, Q, end = P1;
        unitVect(&dir, &D);
        scaleVect(&dir, &dir, s);
        addVect(&Q, &P0, &dir);
        if (c.r > 0.1) circlelinArcPoint(c.C, c.n, theta, Q, &end);
        c.p = end;
    } else {
        if (vs <= 0.0) Write_Log(LOG_DEBUG, "line-circle final line from rest at %f", sp.vm);
        Write_Log(LOG_DEBUG, "finaltime:%f", sp.T1);
    }

    const double tm = tTraj->tCrs + tTraj->tNgt + tTraj->tPs;
    Write_Log(LOG_DEBUG, "time:%f", tm);
    if (tm < 0) return -1;
    c.limitsGoto = limitsGoto;
    c.flag = flag;
    return 0;
}
