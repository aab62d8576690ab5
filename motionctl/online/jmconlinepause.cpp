// Record of a decelerated pause: where the running motion is when the pause
// is taken, how fast it moves, and the point of its plan, a short way ahead,
// at which the braking will bring it to rest.

#include <math.h>
#include <string.h>

#include "basetools/tools_log.h"
#include "basetools/sharedword.h"
#include "jubosmoothtrajectory.h"
#include "motionctl/controller/jmcmotionsolvercart.h"
#include "motionctl/controller/jmcpathjointspeed.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/kinematics/kinematics_internal.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/online/jmconline_internal.h"
#include "motionctl/online/jmconlinemodify.h"
#include "motionctl/online/jmconlinepathclock.h"
#include "motionctl/online/jmconlinequeue.h"
#include "trajplan/trajectory/kxmctrajectoryblock.h"
#include "motionctl/kinematics/jmcexaxisblock.h"


namespace {

// The coast the record's braking is walked and kept with.
double coastSet = 0;

void setCoast(double seconds) {
    coastSet = seconds > 0 ? seconds : 0;
    slowDownPauseSetArcBrakeCoast(coastSet);
}

void clearRecord() {
    memset(&mcb.slowDownPause, 0, sizeof(mcb.slowDownPause));
    setCoast(0);
}

// The override the paused move's limits belong to, noted with its record;
// 0 when none is known, and the resume then keeps the limits.
float overrideAtPause = 0;

// The override the queued requests stand at while a move is paused, 0 when
// they do not follow the override meanwhile. Each
// request was built at the override of its time: one queued during the
// pause after a change already has the new speed, and scaling the whole
// queue by the change at the resume would give it the change twice.
float queueOverride = 0;

void rescaleQueue(double r) {
    const double ratio[6] = {r, r, r, r, r, r};
    onlineRescaleQueuedMoves(ratio, 6, r);
}

// The override the queue stands at when a line's or arc's resume raises a
// change from the override of the pause (0: none raised): the queue has
// followed each change during the pause, and the change's own rewrite of
// the queue is left to do only what changed since.
float queueAtRaisedChange = 0;

// A change the resume raised for a line's rest, which starts from a stand
// at the old speed: the on-line engine ramps it within the joint limits;
// the path clock, which takes a change of a moving line, is not to take it.
bool changeForEngine = false;

// The override of the present mode; 0 while a change of it is still being
// taken (its engine follows that one) or in a mode with no override.
float settledOverride() {
    float scale = 0;
    jmcModeOverride(&scale, true);
    return scale;
}

bool collisionFree() { return SharedLoad(mcb.collisionError) == kxCtlCollisionOK; }

// Cycle count at which the braking ends. A collision freezes the motion
// where it is; lines and arcs just set off brake over half the distance
// already covered.
int endCount(bool path) {
    int c = mpb.ci.c, last = mpb.ci.sigma - 3;
    if (!collisionFree()) return c;
    // A line or arc just started from rest is slow enough to stand in half
    // its cycles so far: braked over the plan's next 100 cycles, its stop
    // would last as long as that way takes at its crawl (seconds, minutes).
    // One entered through a blend runs at the blend's speed.
    const bool fromRest = SharedLoad(mpb.ci.blend[0]) == 0;
    int ahead = path && fromRest && c < 100 ? c + c / 2 : c + SLOWDOWNPAUSENUM;
    return ahead < last ? ahead : last;
}

// Whether the plan's point at count n lies at least each joint's braking
// way v^2/2a ahead of start, in the joint's own direction of motion.
bool reachesEveryBrakingWay(const double *start, int n) {
    const SLOWDOWN_PAUSE &r = mcb.slowDownPause;
    const int joints = mpb.sysJntsNo < 6 ? mpb.sysJntsNo : 6;
    double at[6] = {0, 0, 0, 0, 0, 0};
    getMotionCmdAtAnyNum_PTP(n, at);
    for (int i = 0; i < joints; i++) {
        const double v = r.pauseVel_Joint[i], limit = mpb.defaultJointAccel.v[i];
        if (limit <= 0 || fabs(v) < 0.000001) continue;
        if ((at[i] - start[i]) * (v > 0 ? 1 : -1) < v * v * 0.5 / limit) return false;
    }
    return true;
}

// A joint move's braking ends on its plan, so it stays on the move's own
// joint path. The plan's point a fixed 100 cycles ahead is only about 0.1 s
// of way at the speed of the pause: a joint above a fifth of its limit's
// speed would have to brake over its limit to stop there. The end moves on
// to the first count where every joint has its braking way, the joint that
// needs the most time setting it; past the move's last count the plan's own
// braking to its end keeps within the limits, and the end stays there.
int jointBrakeEndCount(int ahead, int last) {
    if (ahead >= last || !collisionFree()) return ahead;
    double start[6] = {0, 0, 0, 0, 0, 0};
    getMotionCmdAtAnyNum_PTP(mpb.ci.c, start);
    if (reachesEveryBrakingWay(start, ahead)) return ahead;
    if (!reachesEveryBrakingWay(start, last)) return last;
    int lo = ahead, hi = last;  // lo short of the ways, hi reaching them
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        if (reachesEveryBrakingWay(start, mid))
            hi = mid;
        else
            lo = mid;
    }
    return hi;
}

// With braking the record is live; a collision pause needs no braking.
void setCollisionFlags() {
    if (collisionFree())
        mcb.slowDownPause.pauseRecordFlag = 1;
    else
        mcb.slowDownPause.pauseDoneFlag = 1.0;
}

// A blend not yet begun is given up, as a speed change does: the braking is
// planned on the line's or arc's own path, which a blend ahead cuts short
// and leaves within the braking's way (an arc's brake ended on its circle
// while its rest was planned from the blend's pose), so it then stays on
// the move's own path and count, and the next move starts from its point.
// A joint move's braking ends on its plan a fixed way ahead: where the blend
// begins within that way, the braking ran into the blend toward the next
// move, and the rest resumed from there into it from a stand, over the
// joints' limits. Each joint has its own blend; none may have begun.
void giveUpBlendNotBegun() {
    const bool joint = mpb.interMode == JOINT;
    const int n = !joint ? 1 : mpb.sysJntsNo < 6 ? mpb.sysJntsNo : 6;
    bool blended = false;
    for (int j = 0; j < n; j++) {
        const int out = SharedLoad(mpb.ci.blend_0[j]);
        if (out <= 0) continue;
        if (mpb.ci.c > SharedLoad(mpb.ci.count[0]) - out / 2) return;
        blended = true;
    }
    if (!collisionFree() || !blended) return;
    jmcBlendOutGiveUp();
    for (int j = 0; j < n; j++) SharedStore(mpb.ci.blend_0[j], 0);
    if (joint)
        memset(&mpb.nextJntBlendPar, 0, sizeof(mpb.nextJntBlendPar));
    else
        memset(&mpb.nextTfBlendPar, 0, sizeof(mpb.nextTfBlendPar));
    mpb.updateBlending = 0;
}

void recordJoint() {
    SLOWDOWN_PAUSE &r = mcb.slowDownPause;
    for (int i = 0; i < 6; i++)
        if (isnan(mpb.jC.v[i])) return;
    if (r.pauseRecordFlag != 0) return;
    if (SharedLoad(mpb.mpbType) == 2 || mpb.ci.c < 2) return clearRecord();
    giveUpBlendNotBegun();
    setCollisionFlags();
    int n = mpb.sysJntsNo < 6 ? mpb.sysJntsNo : 6;
    for (int i = 0; i < n; i++) r.pauseVel_Joint[i] = 1000.0 * mpb.jCvelRaw.v[i];
    r.pauseRecordNum = jointBrakeEndCount(endCount(false), mpb.ci.sigma - 3);
    getMotionCmdAtAnyNum_PTP(mpb.ci.c, r.pauseStartPos_Joint);
    getMotionCmdAtAnyNum_PTP(r.pauseRecordNum, r.pauseEndPos_Joint);
    exAxisSlowDownPauseRecord_Joint();
}

// The TCP's path and turn speeds over the last cycle sent. The reported
// command speeds are averages over a window of cycles, up to a window old:
// a braking started from them while the speed changes steps the joints.
// The poses are differenced unrounded: a float pose puts the speed a few
// parts in ten thousand off the path's, which the braking's first cycle
// takes up in one step of the joints.
void recordLastCycleTcpSpeeds(SLOWDOWN_PAUSE &r) {
    double before[6];
    for (int i = 0; i < 6; i++) before[i] = mpb.jCLast.v[i] - mpb.jCvelRaw.v[i];
    TRSF a, b;
    r.pauseVel_Cart = r.pauseVel_CartOri = 0;
    if (jointTrsfToToolTrsfTCF_RT(before, &a) != 0 || jointTrsfToToolTrsfTCF_RT(mpb.jCLast.v, &b) != 0) return;
    VECT d;
    subtractVect(&d, &b.p, &a.p);
    double theta = 0;
    VECT axis;
    calRotAxisSita(a, b, &theta, &axis);
    r.pauseVel_Cart = normVect(&d) * 1000.0;
    r.pauseVel_CartOri = theta * 1000.0;
}

// The way a pause brakes along: a line from s to e, or an arc through m
// (a full circle sampled at the count itself, a MoveC through its blend).
struct BrakeWay {
    enum { LINE, ARC, CIRCLE } kind;
    TRSF s, m, e;
};

TRSF brakeWayPoseAt(const BrakeWay &w, int n) {
    TRSF pose;
    if (w.kind == BrakeWay::LINE)
        getMotionCmdAtAnyNum_LIN(w.s, w.e, n, &pose);
    else if (w.kind == BrakeWay::CIRCLE)
        pose = online::arcPoseAt(w.s, w.m, w.e, n);
    else
        getMotionCmdAtAnyNum_ARC(w.s, w.m, w.e, n, &pose);
    return pose;
}

// The turn about the arc's centre and normal from the pause's start to p,
// in degrees, positive the arc's own way: the braking turns the short way,
// so its end must stay well within half a turn ahead.
double arcTurnAhead(const SLOWDOWN_PAUSE &r, const VECT &p) {
    VECT u, t, c;
    subtractVect(&u, &r.pauseStartPos_Cart.p, &r.pauseArcCenter);
    subtractVect(&t, &p, &r.pauseArcCenter);
    crossVect(&c, &u, &t);
    const double sine = dotVect(&c, &r.pauseArcNorm), cosine = dotVect(&u, &t);
    return atan2(sine, cosine) * 180.0 / M_PI;
}

// An arc's braking turns about the arc's centre and turns the tool about
// one axis, both braked evenly to its end: whatever the way, it runs along
// about the same curve, only braked over more of it. The joints are solved
// once along the longest way the braking may take, and each way judged from
// them: a joint's acceleration is its change along the curve times the
// turn's deceleration and its bend along the curve times the turn's speed
// squared, and in the first cycle the step from the arm's last one. The
// walk of the way aimed at still judges it as it runs.
constexpr int kCurveSamples = 160;
constexpr double kDegToRad = M_PI / 180.0;
constexpr double kCycle = 0.001;  // s, as the braking is sampled
// The turn of each sample: the first where the braking's first cycle ends,
// then further apart in an even ratio, so that the short ways, which end
// near the start, are judged on as many samples as the long ones.
double curveTurns[kCurveSamples + 1];
double curveJoints[kCurveSamples + 1][6];
// The turn speed the joints above were solved for, degrees a second; 0
// where the present arc's record has none.
double curveOmega = 0;

// Turns from 0 to turn, the first first; false where that many first steps
// would not reach the turn.
bool spaceCurveTurns(double turn, double first) {
    const double across = turn / first;
    if (!(across > kCurveSamples)) return false;
    // The ratio's exponent per sample: sum of the steps = across first steps.
    double low = 0, high = 1;
    for (int i = 0; i < 50; i++) {
        const double mid = (low + high) / 2;
        (expm1(mid * kCurveSamples) / expm1(mid) < across ? low : high) = mid;
    }
    for (int k = 0; k <= kCurveSamples; k++) curveTurns[k] = turn * expm1(high * k) / expm1(high * kCurveSamples);
    curveTurns[1] = first;
    return true;
}

struct ArcBrakeCurve {
    VECT centre, norm, fromCentre;  // the start's offset from the centre
    ROTRSF startRot;
    VECT axis;
    double turn, toolTurn;  // degrees over the curve
};

void arcBrakeCurveFlangeAt(const void *curve, long k, TRSF *pose) {
    const ArcBrakeCurve &c = *(const ArcBrakeCurve *)curve;
    const double share = curveTurns[k] / c.turn;
    ROTRSF turn, toolTurn, rot;
    rotAxisFSita(c.norm.x, c.norm.y, c.norm.z, curveTurns[k] * kDegToRad, &turn);
    rotAxisFSita(c.axis.x, c.axis.y, c.axis.z, c.toolTurn * share * kDegToRad, &toolTurn);
    VECT turned;
    multRotrsfVect(&turned, &turn, &c.fromCentre);
    multRotrsf(&rot, &c.startRot, &toolTurn);
    TRSF tcp;
    addVect(&tcp.p, &c.centre, &turned);
    tcp.n = rot.n;
    tcp.o = rot.o;
    tcp.a = rot.a;
    *pose = jmcTcpToFlangeInBase(tcp);
}

// The largest ratio of a joint's acceleration to its limit over a braking
// from the turn speed omega (degrees a second) to rest in way degrees along
// the curve, entered from the arm's last step; the first coast degrees of
// it run on at omega before it slows evenly over the rest. A search that
// asks only whether the load stays within enough has its answer at the
// first sample over it: the load found so far is then returned.
double curveBrakeLoad(double omega, double way, double coast = 0, double enough = INFINITY) {
    const double dcc = omega * omega / (2 * (way - coast));
    const int joints = mpb.sysJntsNo < 6 ? mpb.sysJntsNo : 6;
    double worst = 0;
    for (int k = 1; k < kCurveSamples && curveTurns[k] <= way; k++) {
        const bool slowing = curveTurns[k] > coast;
        const double braked = slowing ? curveTurns[k] - coast : 0;
        const double speed2 = omega * omega * std::max(0.0, 1 - braked / (way - coast));
        const double back = curveTurns[k] - curveTurns[k - 1], ahead = curveTurns[k + 1] - curveTurns[k];
        const double *q0 = curveJoints[k - 1], *q1 = curveJoints[k], *q2 = curveJoints[k + 1];
        for (int j = 0; j < joints; j++) {
            const double slopeBack = (q1[j] - q0[j]) / back, slopeAhead = (q2[j] - q1[j]) / ahead;
            const double change = (slopeAhead * back + slopeBack * ahead) / (back + ahead);
            const double bend = 2 * (slopeAhead - slopeBack) / (back + ahead);
            worst = std::max(worst, fabs(bend * speed2 - (slowing ? change * dcc : 0)) / mpb.defaultJointAccel.v[j]);
            // The first cycle ends short of sample 1 by the braking's part.
            if (k == 1) {
                const double first = q1[j] - (slowing ? change * dcc * kCycle * kCycle / 2 : 0);
                const double step = first - 2 * mpb.jCLast.v[j] + (mpb.jCLast.v[j] - mpb.jCvelRaw.v[j]);
                worst = std::max(worst, fabs(step) / (kCycle * kCycle) / mpb.defaultJointAccel.v[j]);
            }
        }
        if (worst > enough) return worst;
    }
    return worst;
}

// The count, past the braking's end and up to last, of the shortest way
// whose braking the curve judges a little under each joint's limit, the
// walk having found load on the present way; *longest the count of the
// longest way. 0 where the curve cannot judge (the joints out of reach, no
// turn to follow).
int arcBrakeCountAlongItsCurve(const BrakeWay &w, const SLOWDOWN_PAUSE &r, int last, double mostTurn, double load,
                               int *longest) {
    auto turnAt = [&](int count) { return arcTurnAhead(r, brakeWayPoseAt(w, count).p); };
    const int from = r.pauseRecordNum;
    const double turnFrom = arcTurnAhead(r, r.pauseEndPos_Cart.p);
    if (from >= last || turnFrom <= 0) return 0;
    // The longest way: to last, or as far as the turn stays within its most.
    *longest = last;
    double turn = turnAt(last);
    if (!(turn > turnFrom && turn <= mostTurn)) {
        int ok = from, over = last;
        while (over - ok > 1) {
            const int mid = ok + (over - ok) / 2;
            const double t = turnAt(mid);
            (t > turnFrom && t <= mostTurn ? ok : over) = mid;
        }
        *longest = ok;
        turn = turnAt(ok);
        if (ok == from) return 0;
    }
    ArcBrakeCurve curve = {};
    curve.centre = r.pauseArcCenter;
    curve.norm = r.pauseArcNorm;
    subtractVect(&curve.fromCentre, &r.pauseStartPos_Cart.p, &r.pauseArcCenter);
    curve.startRot = {r.pauseStartPos_Cart.n, r.pauseStartPos_Cart.o, r.pauseStartPos_Cart.a};
    curve.turn = turn;
    calRotAxisSita(r.pauseStartPos_Cart, brakeWayPoseAt(w, *longest), &curve.toolTurn, &curve.axis);
    const double radius = normVect(&curve.fromCentre);
    const double omega = radius > 0 ? r.pauseVel_Cart / radius / kDegToRad : 0;
    if (omega <= 0) return 0;
    if (!spaceCurveTurns(turn, omega * kCycle)) return 0;
    // The samples lie further apart along the curve: judged on the widest.
    const double stepTime = (curveTurns[kCurveSamples] - curveTurns[kCurveSamples - 1]) / omega;
    if (!pathJointsAlong(&curve, arcBrakeCurveFlangeAt, kCurveSamples, mpb.jCLast, stepTime, curveJoints)) return 0;
    curveOmega = omega;
    // The walk's load of the present way over the curve's: the curve
    // misses a part of it in the same ratio on the longer ways.
    const double judged = curveBrakeLoad(omega, turnFrom);
    if (judged <= 0) return 0;
    const double aim = 0.99 * judged / load;
    auto fits = [&](int count) { return curveBrakeLoad(omega, turnAt(count), 0, aim) <= aim; };
    // The ways ahead grow evenly in ratio from the present one to the
    // longest; the shortest that fits is found between the last two.
    const int ahead = from - mpb.ci.c, most = *longest - mpb.ci.c;
    const int kSteps = 10;
    int over = from, fit = 0;
    for (int i = 1; i <= kSteps && fit == 0; i++) {
        const int count = mpb.ci.c + (int)ceil(ahead * pow((double)most / ahead, (double)i / kSteps));
        if (count <= over) continue;
        if (fits(count))
            fit = count;
        else
            over = count;
    }
    // No shorter way keeps the joints within their limits: the longest.
    if (fit == 0) return *longest;
    while (fit - over > 1) {
        const int mid = over + (fit - over) / 2;
        (fits(mid) ? fit : over) = mid;
    }
    return fit;
}

// The shortest coast found (doubled from 0.04 s up to 0.64 s, then halved
// twice between the last miss and the first fit) that fits; 0 where none.
template <typename Fits>
double shortestCoastThatFits(Fits fits) {
    const double kFirstCoast = 0.04, kMostCoast = 0.64;  // s
    double over = 0, fit = 0;
    for (double coast = kFirstCoast; coast <= kMostCoast && fit == 0; coast *= 2)
        (fits(coast) ? fit : over) = coast;
    if (fit == 0) return 0;
    for (int i = 0; i < 2; i++) {
        const double mid = (over + fit) / 2;
        (fits(mid) ? fit : over) = mid;
    }
    return fit;
}

// The record is found in the one cycle that takes the pause, and a walk of
// its braking through the joints takes a good part of that cycle: the way's
// lengthening and the coast searches share kPauseRecordWalks walks. A way
// walked again (the same end and coast) is not walked twice. The gentlest
// braking judged within each joint's limit (the least load) is kept for a
// search the walks end before it has found its own.
struct WalkedBraking {
    int num;
    TRSF end;
    double coast, load;
};
WalkedBraking walked[kPauseRecordWalks];
int walksTaken = 0;

void startWalks() { walksTaken = 0; }

// The walk of the braking the record asks, where one was taken; null where
// none was.
const WalkedBraking *walkOfRecord() {
    const SLOWDOWN_PAUSE &r = mcb.slowDownPause;
    for (int k = 0; k < walksTaken; k++)
        if (walked[k].num == r.pauseRecordNum && walked[k].coast == coastSet &&
            memcmp(&walked[k].end, &r.pauseEndPos_Cart, sizeof(TRSF)) == 0)
            return &walked[k];
    return nullptr;
}

// The load of the braking the record asks (slowDownPauseCartBrakeJointLoad);
// -1, unjudged, once the record's walks are spent.
double walkedLoad() {
    const SLOWDOWN_PAUSE &r = mcb.slowDownPause;
    if (const WalkedBraking *known = walkOfRecord()) return known->load;
    if (walksTaken >= kPauseRecordWalks) return -1;
    const double load = slowDownPauseCartBrakeJointLoad();
    walked[walksTaken++] = {r.pauseRecordNum, r.pauseEndPos_Cart, coastSet, load};
    return load;
}

// The walked braking of least load within each joint's limit; null where
// none was.
const WalkedBraking *gentlestWalked() {
    const WalkedBraking *found = nullptr;
    for (int k = 0; k < walksTaken; k++)
        if (walked[k].load > 0 && walked[k].load <= 1 && (!found || walked[k].load < found->load)) found = &walked[k];
    return found;
}

bool walkedWithinLimits() {
    const double load = walkedLoad();
    return load > 0 && load <= 1;
}

// Once the searches end: a braking they left over a joint's limit, or not
// judged, gives way to the gentlest one judged within, else to the longest
// way the path allows (longest, 0 where none is known), braked evenly,
// where the walks were spent before the searches ended.
void keepGentlestOrLongest(const BrakeWay &w, int longest) {
    SLOWDOWN_PAUSE &r = mcb.slowDownPause;
    if (walkedWithinLimits()) return;
    if (const WalkedBraking *gentlest = gentlestWalked()) {
        r.pauseRecordNum = gentlest->num;
        r.pauseEndPos_Cart = gentlest->end;
        return setCoast(gentlest->coast);
    }
    // With walks left the searches found none within: their end stands.
    if (walksTaken >= kPauseRecordWalks && longest > r.pauseRecordNum) {
        setCoast(0);
        r.pauseRecordNum = longest;
        r.pauseEndPos_Cart = brakeWayPoseAt(w, longest);
    }
}

// Whether the arc's braking with this coast, walked cycle by cycle, keeps
// each joint within its limit; the coast is left set.
bool walkedCoastFits(double coast) {
    setCoast(coast);
    return walkedWithinLimits();
}

// The shortest coast up to longest (one that fits) that fits, halved three
// times between the two; the walks left may end it sooner.
double shortestCoastUpTo(double longest) {
    double over = 0, fit = longest;
    for (int i = 0; i < 3 && walksTaken < kPauseRecordWalks; i++) {
        const double mid = (over + fit) / 2;
        (walkedCoastFits(mid) ? fit : over) = mid;
    }
    return fit;
}

// The longest coast a line's braking keeps: a little under half its turn
// at the pause's turning speed.
double longestLineCoast(const SLOWDOWN_PAUSE &r) {
    double turn = 0;
    VECT axis;
    calRotAxisSita(r.pauseStartPos_Cart, r.pauseEndPos_Cart, &turn, &axis);
    const double w = fabs(r.pauseVel_CartOri);
    return w > 1e-9 ? 0.999 * turn / (2 * w) : 0;
}

// A stop over the plan's next cycles brakes in twice the time the way takes
// at the speed of the pause: where the plan itself slows there, or the
// path bends in joint space (an arc near the wrist's turn), a joint can
// brake past its acceleration limit. The way then runs on along the path,
// a longer and gentler stop, until each joint keeps its limit or the
// path's end is reached; an arc's way at most 150 degrees of its turn,
// its braking turning the short way to its end. A line's way grows by the
// share its load is over; an arc's is aimed at once from its curve, and
// from the last two tries where that way still asks too much, a line's
// too once it has two. A line that only turns the tool may coast at each
// way, up to its line's end (the shortest coast that fits is kept): braked
// at once over the wrist's bend, its load stays over on every way up to
// its end, while a coast past the bend lets it stand well short of it. The
// tries end where the record's walks are spent. True where the way found
// was judged within each joint's limit; *longestWay: the longest way the
// path allows, 0 where an arc's is not known.
bool lengthenBrakeForJoints(const BrakeWay &w, SLOWDOWN_PAUSE &r, bool coasts, int *longestWay) {
    const int last = mpb.ci.sigma - 3;
    const double kMostArcTurn = 150;  // degrees
    const bool arc = w.kind != BrakeWay::LINE;
    const double turnWay = arc ? arcTurnAhead(r, r.pauseEndPos_Cart.p) : 1;
    double wayBefore = 0, loadBefore = 0;
    int longest = 0;  // the arc's longest way, once aimed from its curve
    *longestWay = arc ? 0 : last;
    for (int tries = 0; tries < 16 && r.pauseRecordNum <= last; tries++) {
        const double load = walkedLoad();
        if (load < 0) return false;
        if (load <= 1) return true;
        // The longest coast the way keeps (half of its turn) is walked
        // first: where even that leaves a joint over, no shorter one fits.
        if (coasts && walkedCoastFits(longestLineCoast(r))) {
            setCoast(shortestCoastUpTo(coastSet));
            return true;
        }
        // A coast that eases the braking, if not yet enough, is what will
        // fit on a longer way: the way then grows as before by its share.
        const bool coastEases = coasts && walkedLoad() > 0 && walkedLoad() < load;
        setCoast(0);
        if (r.pauseRecordNum == last) return false;
        const int ahead = r.pauseRecordNum - mpb.ci.c;
        // Each try walks the braking in the pause's one cycle: where the
        // way aimed from the curve and two more still ask too much, the
        // longest way, the gentlest the arc allows.
        if (longest > r.pauseRecordNum && tries >= 3) {
            *longestWay = longest;
            r.pauseRecordNum = longest;
            r.pauseEndPos_Cart = brakeWayPoseAt(w, longest);
            return false;
        }
        // The first try's way aimed from the joints along the arc's curve.
        if (arc && tries == 0) {
            const int count = arcBrakeCountAlongItsCurve(w, r, last, kMostArcTurn, load, &longest);
            *longestWay = longest;
            if (count > r.pauseRecordNum) {
                wayBefore = ahead;
                loadBefore = load;
                r.pauseRecordNum = count;
                r.pauseEndPos_Cart = brakeWayPoseAt(w, count);
                continue;
            }
        }
        // The braking's part of a joint's acceleration falls as its way
        // grows: the way grows by the share the load is over, and a tenth.
        int more = (int)ceil(ahead * (load - 1) * 1.1) + 1;
        // Near the wrist's turn the path's own bend keeps a part of the
        // load whatever the way: from the last two ways, taken as that
        // part and one falling with the way, the way that leaves a little
        // under the limit; at most doubled a try so that an arc's turn is
        // followed. A line aimed so needs fewer walks than grown by its
        // share over, which falls short a little each try; one that may
        // coast grows by at most half a try, as a longer way with no coast
        // may fit where a shorter one with a coast stands sooner.
        if (wayBefore > 0 && loadBefore > load && !coastEases) {
            const double falling = (loadBefore - load) / (1 / wayBefore - 1 / (double)ahead);
            const double kept = load - falling / ahead;
            const double wanted = kept < 0.97 ? ceil(falling / (0.97 - kept)) - ahead : 0;
            const int most = coasts ? ahead / 2 : ahead;
            if (wanted > more) more = wanted < most ? (int)wanted : most;
        }
        if (arc && more > ahead) more = ahead;
        wayBefore = ahead;
        loadBefore = load;
        const int count = r.pauseRecordNum + more < last ? r.pauseRecordNum + more : last;
        const TRSF end = brakeWayPoseAt(w, count);
        if (arc) {
            const double turn = arcTurnAhead(r, end.p);
            if (turnWay <= 0 || turn <= 0 || turn > kMostArcTurn) return false;
        }
        r.pauseRecordNum = count;
        r.pauseEndPos_Cart = end;
    }
    return false;
}

// Where the arc's own bend loads a joint nearly to its limit at the pause's
// speed, any braking from there adds to that load, however long its way:
// the arm then runs on at its speed, as the plan would, past that stretch
// and brakes over the rest of the way; none where no coast up to the
// longest keeps the joints within their limits. A walk of a long braking
// takes a good part of the cycle: where the way lies on the curve its aim
// solved, the coast is found on the curve, its even braking's load scaled
// to the walk's, and walked once; none where the curve finds none (the
// load then lies where no coast reaches, as in the braking's first cycle);
// the coasts are walked only where that walk still finds a joint over.
void coastPastTheBend() {
    // The way found may end the tries unjudged: kept where it fits.
    const double braked = walkedLoad();
    if (braked > 0 && braked <= 1) return;
    const SLOWDOWN_PAUSE &r = mcb.slowDownPause;
    const double way = arcTurnAhead(r, r.pauseEndPos_Cart.p), omega = curveOmega;
    if (omega > 0 && braked > 0 && way > 0 && way <= curveTurns[kCurveSamples] + 1e-6) {
        const double judged = curveBrakeLoad(omega, way);
        const double scale = judged > 0 ? braked / judged : 0;
        // A coast over half the way is dropped by the braking. The curve's
        // search stops a hair past the scaled limit, never short of it.
        const double enough = (1 + 1e-9) / scale;
        auto fitsOnCurve = [&](double coast) {
            return coast * omega <= way / 2 && curveBrakeLoad(omega, way, coast * omega, enough) * scale <= 1;
        };
        if (scale > 0) {
            const double coast = shortestCoastThatFits(fitsOnCurve);
            if (coast == 0 || walkedCoastFits(coast)) return setCoast(coast);
        }
    }
    setCoast(shortestCoastThatFits(walkedCoastFits));
}

// Whether each joint, stopped in one cycle from its speed over the last
// cycle sent, keeps its acceleration limit (as it does setting off again).
bool jointsStopWithinOneCycle() {
    const int n = mpb.sysJntsNo < 6 ? mpb.sysJntsNo : 6;
    for (int i = 0; i < n; i++)
        if (fabs(mpb.jCvelRaw.v[i]) * 1e6 > mpb.defaultJointAccel.v[i]) return false;
    return true;
}

// The move that runs on to its end instead of braking: its plan's count of
// cycles and the count the pause came at; sigma 0 none. Set here, ended
// only by slowDownPauseRunOnEnded. Motion thread.
struct RunOn {
    int sigma, from;
} runOn = {0, 0};

// After a line's or arc's braking was sought: where its way reaches the
// move's last count and still takes a joint over its limit, the move runs
// on along its plan, whose own stop on the goal keeps within the limits,
// and no braking record is kept.
void runOnWhereNoBrakeFits() {
    const SLOWDOWN_PAUSE &r = mcb.slowDownPause;
    if (r.pauseRecordFlag != 1 || !collisionFree() || r.pauseRecordNum < mpb.ci.sigma - 3) return;
    // The braking kept was most often walked by the search that found it.
    const WalkedBraking *known = walkOfRecord();
    if (!((known ? known->load : slowDownPauseCartBrakeJointLoad()) > 1)) return;
    runOn = {mpb.ci.sigma, mpb.ci.c};
    Write_Log(LOG_INFO, "pause at %d runs on to the end %d", mpb.ci.c, r.pauseRecordNum);
    clearRecord();
}

void recordLinear() {
    SLOWDOWN_PAUSE &r = mcb.slowDownPause;
    giveUpBlendNotBegun();
    setCoast(0);
    setCollisionFlags();
    recordLastCycleTcpSpeeds(r);
    TRSF s, e;
    unitTrsf(&s);
    unitTrsf(&e);
    getMotionPreEndTrsfEndTrsf(&s, &e);
    // The braking starts where the arm was last sent: while an override
    // change is phased in, that pose is not the plan's at the present count.
    r.pauseStartPos_Cart = jmcLastAcceptedTcp();
    r.pauseRecordNum = endCount(true);
    getMotionCmdAtAnyNum_LIN(s, e, r.pauseRecordNum, &r.pauseEndPos_Cart);
    if (collisionFree()) {
        VECT d;
        // A line that only turns the tool, braking over the wrist's bend
        // past a joint's limit, coasts past it first.
        subtractVect(&d, &e.p, &s.p);
        const bool turnOnly = normVect(&d) < kTurnOnlyLength;
        const BrakeWay way = {BrakeWay::LINE, s, s, e};
        int longest = 0;
        startWalks();
        if (!lengthenBrakeForJoints(way, r, turnOnly, &longest)) keepGentlestOrLongest(way, longest);
        subtractVect(&d, &r.pauseEndPos_Cart.p, &r.pauseStartPos_Cart.p);
        // No way left ahead, or too slow for a stop in one cycle to pass a
        // joint's limit: an ordinary pause. The tool's speed alone does not
        // tell: setting off and near its end a line may crawl while a joint
        // turns a few degrees a second (the wrist about a line near it).
        const bool slow = fabs(r.pauseVel_Cart) < 10 && jointsStopWithinOneCycle();
        // A line that only turns the tool has its way left in the turn.
        double turnLeft = 0;
        VECT axis;
        calRotAxisSita(r.pauseStartPos_Cart, r.pauseEndPos_Cart, &turnLeft, &axis);
        if ((normVect(&d) < 0.000001 && turnLeft < 0.000001) || slow) return clearRecord();
    }
    exAxisSlowDownPauseRecord_Cart();
    Write_Log(LOG_DEBUG, "ci.c %d pauseRecordNum %d", mpb.ci.c, r.pauseRecordNum);
    runOnWhereNoBrakeFits();
}


void recordArc(bool circle) {
    SLOWDOWN_PAUSE &r = mcb.slowDownPause;
    if (!circle) giveUpBlendNotBegun();
    setCoast(0);
    curveOmega = 0;
    setCollisionFlags();
    recordLastCycleTcpSpeeds(r);
    TRSF s = online::startToolPoseOf(mpb.preGoalPos);
    TRSF m = online::toolPoseOf(mpb.middlePos);
    TRSF e = online::toolPoseOf(circle && mpb.circleResumeFlag != 1 ? mpb.middlePos2 : mpb.goalPos);
    // As for a line, the braking starts where the arm was last sent: while
    // an override change re-times the arc, the plan at the present count
    // lags or leads that pose.
    r.pauseStartPos_Cart = jmcLastAcceptedTcp();
    KINROBCARTPOS pts[3];
    memset(pts, 0, sizeof pts);
    const TRSF *frames[3] = {&s, &m, &e};
    for (int i = 0; i < 3; i++) {
        pts[i].x = (float)frames[i]->p.x;
        pts[i].y = (float)frames[i]->p.y;
        pts[i].z = (float)frames[i]->p.z;
    }
    bool usable = kxmcitSolveCircleCenter(&r.pauseArcCenter, pts) != -1;
    usable = kxmcitSolveNorm_3D(&r.pauseArcNorm, pts) != -1 && usable;
    // A full circle is never blended: its plan is sampled at the count itself.
    const BrakeWay way = {circle ? BrakeWay::CIRCLE : BrakeWay::ARC, s, m, e};
    r.pauseRecordNum = endCount(true);
    r.pauseEndPos_Cart = brakeWayPoseAt(way, r.pauseRecordNum);
    if (usable) {
        VECT u, v;
        subtractVect(&u, &r.pauseStartPos_Cart.p, &r.pauseArcCenter);
        subtractVect(&v, &r.pauseEndPos_Cart.p, &r.pauseArcCenter);
        // Braking on the centre has no direction to turn in.
        if (normVect(&u) < 0.000001 || normVect(&v) < 0.000001) usable = false;
    }
    if (!usable) {
        clearRecord();
    } else {
        int longest = 0;
        startWalks();
        if (collisionFree() && !lengthenBrakeForJoints(way, r, false, &longest)) {
            coastPastTheBend();
            keepGentlestOrLongest(way, longest);
        }
        int middle = (r.pauseRecordNum + mpb.ci.sigma - 3) / 2;
        r.pauseNewMiddlePos_Cart = brakeWayPoseAt(way, middle);
    }
    exAxisSlowDownPauseRecord_Cart();
    if (!circle) runOnWhereNoBrakeFits();
}

void recordCartesian() {
    if (!online::isPausableCartesian(mpb.interMode)) return clearRecord();
    if (mcb.slowDownPause.pauseRecordFlag != 0) return;
    bool reshaped = online::pathFollowsOutsideInput() || mcb.forceControl.constForceFlag == 1;
    if (reshaped || SharedLoad(mpb.mpbType) == 2 || mpb.ci.c < 2) return clearRecord();
    switch (mpb.interMode) {
        case CARTESIANLIN: return recordLinear();
        case CARTESIANARC: return recordArc(false);
        case CARTESIANCIRCLE: return recordArc(true);
        default: return clearRecord();
    }
}

}  // namespace

bool slowDownPauseRunsOnToItsEnd(void) {
    return runOn.sigma != 0 && runOn.sigma == mpb.ci.sigma && mpb.ci.c >= runOn.from;
}

void slowDownPauseRunOnEnded(void) { runOn = {0, 0}; }

int slowDownPauseRecordProcess(void) {
    queueAtRaisedChange = 0;
    // A new record: an earlier pause's run-on is over.
    slowDownPauseRunOnEnded();
    // The paths on the clock brake along themselves.
    if (jmcPathClockServes(SharedLoad(mpb.mpbType), mpb.interMode)) {
        clearRecord();
        // The requests queued behind a block are the rest of the block: they
        // keep their speed as the block does.
        const bool block = SharedLoad(mpb.mpbType) == SplineCmd || mpb.interMode == NEWSPLINE;
        queueOverride = block ? 0 : settledOverride();
        jmcPathClockPause();
        return 0;
    }
    overrideAtPause = settledOverride();
    queueOverride = overrideAtPause;
    if (mpb.interMode == JOINT)
        recordJoint();
    else
        recordCartesian();
    return 0;
}

void slowDownPauseQueueFollowsOverride(void) {
    if (queueOverride < 1e-6f) return;
    const float now = settledOverride();
    if (now < 1e-6f || now == queueOverride) return;
    rescaleQueue((double)now / queueOverride);
    queueOverride = now;
}

void slowDownPauseQueueFollowEnd(void) {
    slowDownPauseQueueFollowsOverride();
    queueOverride = 0;
}

void slowDownPauseRaiseChange(void) {
    slowDownPauseQueueFollowEnd();
    double r = 1;
    if (!slowDownPauseOverrideRatio(&r)) return;
    queueAtRaisedChange = settledOverride();
    jmcModeOverrideRaiseFrom(overrideAtPause);
    // Only a line could take it on the clock; an arc's engine takes it anyway.
    changeForEngine = mpb.interMode == CARTESIANLIN;
}

bool slowDownPauseChangeForEngine(void) {
    const bool raised = changeForEngine;
    changeForEngine = false;
    return raised;
}

bool slowDownPauseQueueTakesRaisedChange(void) {
    const float at = queueAtRaisedChange;
    queueAtRaisedChange = 0;
    if (at < 1e-6f) return false;
    // A speed asked since the resume (the change stays raised) is the one
    // the rewrite is for.
    float now = 0;
    if (jmcModeOverride(&now, false) && now != at) rescaleQueue((double)now / at);
    return true;
}

void slowDownPauseRaisedChangeOver(void) { queueAtRaisedChange = 0; }

void slowDownPauseRaisedChangeEndsWithItsMove(void) {
    changeForEngine = false;
    const float at = queueAtRaisedChange;
    const int mode = SharedLoad(mcb.mode);
    if (at < 1e-6f || (mode != 0 && mode != 1)) return;
    const bool automatic = mode == 0;
    uint8_t &flag = automatic ? mcb.speedAutoChangeFlag : mcb.speedManualChangeFlag;
    if (SharedLoad(flag) != 1) {
        queueAtRaisedChange = 0;
        return;
    }
    // The next move stands at that speed already: nothing is left to change.
    // A speed asked since the resume is a change from the queue's speed; the
    // queue's first rewrite for it still brings the queue on from there.
    if (jmcModeOverrideChangeTaken(&flag, at)) {
        queueAtRaisedChange = 0;
        SharedStore(mcb.speedChangeStatus, (uint8_t)0);
    }
}

bool slowDownPauseOverrideRatio(double *ratio) {
    const float now = settledOverride();
    if (overrideAtPause < 1e-6f || now < 1e-6f || now == overrideAtPause) return false;
    *ratio = (double)now / overrideAtPause;
    return true;
}

void slowDownPauseEnd(void) {
    clearRecord();
    changeForEngine = false;
    queueAtRaisedChange = 0;
    queueOverride = 0;
}

int slowDownPauseWalksOfRecord(void) { return walksTaken; }

int slowDownPauseRecordNum(int *num) {
    *num = mcb.slowDownPause.pauseRecordFlag == 1 ? mcb.slowDownPause.pauseRecordNum : mpb.ci.c;
    return 0;
}
