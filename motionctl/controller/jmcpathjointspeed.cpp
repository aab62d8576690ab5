// Joint load of a planned Cartesian path. The path is sampled a few hundred
// times (every cycle for a short path), each pose solved near the joints of
// the sample before; the differences give each joint's speed and
// acceleration against the joint's configured limits. Between samples some
// cycles apart a narrow peak (near a singular pose) would be averaged away,
// so the stretches that came out the most loaded are sampled again cycle by
// cycle (and, for a check that asks only whether the joints keep their
// acceleration limits, every stretch that came out near them). Where a
// sample meets another configuration (the arm stretched, or
// another singular pose), the cycles up to it are solved as the motion
// cycle solves them, so that the walk goes on in the configuration the arm
// takes.

#include "motionctl/controller/jmcpathjointspeed.h"
#include "motionctl/controller/jmcpathjointspeed_testhooks.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "motionctl/kinematics/jmcadvancemath.h"

namespace {

// Each sample costs an inverse kinematics in the motion cycle that plans.
constexpr long kMostSamples = 500;
constexpr int kRefined = 4;
// A set point stepping along a planned path at another pace than the plan's
// bends a little more in the cycle that passes one planned pose more or less
// than the cycles around it: near the wrist's singular pose a joint's
// acceleration there stands up to nearly a tenth of its limit above its
// neighbours', a one-cycle peak a stride's mean spreads thin. Where the
// check asks whether the limits are kept, every stride that reads at least
// this share of a joint's limit is walked cycle by cycle.
constexpr double kNearAccelLimit = 0.85;
// The scaled path is aimed a little inside the limits.
constexpr double kMargin = 0.95;

int joints() { return mpb.sysJntsNo < 6 ? mpb.sysJntsNo : 6; }

TRSF flangeInBase(const TRSF &pose, int toolNum, int workPieceNum) {
    TRSF inBase = pose;
    workPieceTrsfToBase(workPieceNum, pose, &inBase);
    if (toolNum == 0) return inBase;
    TRSF toolInverse, flange;
    const TRSF tool = jmcLoadFrame(mpb.TOOLList[toolNum]);
    invertTrsf(&toolInverse, &tool);
    multTrsf(&flange, &inBase, &toolInverse);
    return flange;
}

// Each pose is solved first in the configuration of the sample before: one
// solution in place of the search of all eight, which is most of the
// check's time. The search runs where that one fails or moves a joint
// faster than its speed limit (a wrist or shoulder passing its singular
// pose changes configuration there), so a step at or over a limit is
// judged on the same joints as by the full search.
bool followsOn(const double *last, const double *now, double dt) {
    for (int i = 0; i < joints(); i++)
        if (!(fabs(now[i] - last[i]) <= mpb.defaultJointVel.v[i] * dt)) return false;
    return true;
}

// A joint's change of speed over two steps, dtBefore and dt long. A walk's
// last step is shorter where the stride does not divide the walk: its change
// is then over the mean of the two steps (over the square of one, the slow
// end of a long path read many times its acceleration).
double speedChange(double before, double last, double now, double dtBefore, double dt) {
    if (dtBefore == dt) return fabs(now - 2 * last + before) / (dt * dt);
    return fabs((now - last) / dt - (last - before) / dtBefore) / ((dt + dtBefore) / 2);
}

// No configuration yet: the first sample of a walk, or a search that names
// none (the compensated kinematics solve only the one of the joints before).
constexpr unsigned long kNoConfig = 8;

int solveNear(const double *last, double *now, const TRSF &flange, double dt, unsigned long *config) {
    if (*config != kNoConfig && newInvKinematicsInConfigUnlogged(*config, now, flange) == 0 &&
        followsOn(last, now, dt))
        return 0;
    *config = kNoConfig;
    return newInvKinematicsUnlogged(1, last, now, flange, config);
}

// Where the path passes a singular pose (the arm stretched, the wrist
// straight) two configurations meet, and the motion cycle's solve may go on
// in the other one. The solution in the configuration before is then its
// mirror (the mirrored elbow): it turns back where the arm goes on, by no
// more than the step, so followsOn passes it, and samples many cycles apart
// would go on reading a path the arm never takes. Such a turn shows as a
// step that differs from the one before by more than half of it, as at a
// joint's own turning point (told apart by the other configurations' lying
// far off there).
bool goesOn(const double *before, const double *last, const double *now, double stepRatio) {
    for (int i = 0; i < joints(); i++) {
        const double stepBefore = (last[i] - before[i]) * stepRatio;
        if (!(fabs(now[i] - last[i] - stepBefore) <= 0.5 * fabs(stepBefore) + 1e-9)) return false;
    }
    return true;
}

double largestDifference(const double *a, const double *b) {
    double d = 0;
    for (int i = 0; i < joints(); i++) d = fmax(d, fabs(a[i] - b[i]));
    return d;
}

// The configuration, other than config, whose solution of flange lies
// within reach of now (the solution in config), or kNoConfig: there the two
// meet, and which one the arm takes is decided cycle by cycle. Two
// configurations meet where the arm passes one singular pose, and they
// differ in that pose's choice alone (shoulder, elbow or wrist): the three
// that differ from config in one.
unsigned long configMeeting(const double *now, unsigned long config, const TRSF &flange, double reach) {
    for (unsigned long choice = 1; choice < 8; choice <<= 1) {
        double q[6];
        if (newInvKinematicsInConfigUnlogged(config ^ choice, q, flange) == 0 && largestDifference(q, now) <= reach)
            return config ^ choice;
    }
    return kNoConfig;
}

// Joints of the coarse samples, kept for the refinement's starting points.
double coarse[kMostSamples + 2][6];
long coarseSamples = 0;

struct Walk {
    const void *path;
    PathSampler sample;
    int toolNum, workPieceNum;
    PATH_JOINT_LOAD *load;
    // The joints a step before the path's start and that step's length (0:
    // the first step's own, the arm at rest there).
    const double *before;
    double dtBefore;
};

double summedDifference(const double *a, const double *b) {
    double d = 0;
    for (int i = 0; i < joints(); i++) d += fabs(a[i] - b[i]);
    return d;
}

// The joints at cycle to of a walk, reached from last at cycle from as the
// motion cycle reaches them: each cycle's solution the one nearest the
// cycle before, as its search weighs them. Between two samples where the
// configurations one and other meet, the others lie far off and never the
// nearest: the two are weighed alone, the search of all eight run only
// where neither solves.
int solveCycleByCycle(const Walk &w, long from, long to, const double *last, double *now, unsigned long one,
                      unsigned long other, unsigned long *config) {
    double at[6];
    memcpy(at, last, sizeof at);
    for (long n = from + 1; n <= to; n++) {
        TRSF pose;
        w.sample(w.path, n, &pose);
        const TRSF flange = flangeInBase(pose, w.toolNum, w.workPieceNum);
        double a[6], b[6];
        const bool aSolved = newInvKinematicsInConfigUnlogged(one, a, flange) == 0;
        const bool bSolved = newInvKinematicsInConfigUnlogged(other, b, flange) == 0;
        if (aSolved && (!bSolved || summedDifference(a, at) <= summedDifference(b, at))) {
            memcpy(now, a, sizeof a);
            *config = one;
        } else if (bSolved) {
            memcpy(now, b, sizeof b);
            *config = other;
        } else if (newInvKinematicsUnlogged(1, at, now, flange, config) == 1) {
            return 1;
        }
        memcpy(at, now, sizeof at);
    }
    return 0;
}

// Outcome of solveAcrossStride where another configuration meets the one
// solved in.
constexpr int kMeetsAnother = 2;

// A sample many cycles after the one before (at from), solved in that one's
// configuration where the steps go on from the steps before. Where they
// turn and another configuration's solution lies within the steps' reach,
// the two meet there and the arm may have passed into the other between
// the samples: kMeetsAnother (the other one in meeting), for the walk to
// solve the cycles between one by one, as the motion cycle solves them.
int solveAcrossStride(long from, long to, const double *before, const double *last, double *now,
                      const TRSF &flange, double dtBefore, unsigned long *config, unsigned long *meeting) {
    const double dt = (to - from) * (double)mpb.sampleTime, stepRatio = dt / dtBefore;
    if (*config == kNoConfig || newInvKinematicsInConfigUnlogged(*config, now, flange) != 0 ||
        !followsOn(last, now, dt)) {
        *config = kNoConfig;
        return newInvKinematicsUnlogged(1, last, now, flange, config);
    }
    if (goesOn(before, last, now, stepRatio)) return 0;
    double stepBefore = 0;
    for (int i = 0; i < joints(); i++) stepBefore = fmax(stepBefore, fabs(last[i] - before[i]) * stepRatio);
    // Past the meeting by up to a step on either side: up to four steps apart.
    const double reach = 4 * fmax(largestDifference(now, last), stepBefore) + 1e-9;
    *meeting = configMeeting(now, *config, flange, reach);
    return *meeting == kNoConfig ? 0 : kMeetsAnother;
}

// What a walk read at a sample: the step's score (the larger of its speed
// and the root of its acceleration against their limits, over the joints)
// and its largest acceleration against its joint's limit.
struct StepRead {
    double score, accel;
};

// The step from last to now, dt long after one dtBefore long from before,
// judged into the walk's record (its acceleration where accelKnown): what
// it read, its score -1 where now leaves its joint's range.
StepRead judgeStep(PATH_JOINT_LOAD &load, const double *before, const double *last, const double *now,
                   double dtBefore, double dt, bool accelKnown, long n) {
    StepRead read = {0, 0};
    for (int i = 0; i < joints(); i++) {
        if (now[i] < jlc.jmin[i] || now[i] > jlc.jmax[i]) {
            load.outside = 1;
            load.joint = i;
            load.cycle = n;
            return {-1, 0};
        }
        const double speed = fabs(now[i] - last[i]) / dt / mpb.defaultJointVel.v[i];
        const double accel =
            accelKnown ? speedChange(before[i], last[i], now[i], dtBefore, dt) / mpb.defaultJointAccel.v[i] : 0;
        if (speed > load.speedRatio || accel > load.accelRatio) {
            load.joint = i;
            load.cycle = n;
        }
        load.speedRatio = fmax(load.speedRatio, speed);
        load.accelRatio = fmax(load.accelRatio, accel);
        read.score = fmax(read.score, fmax(speed, sqrt(accel)));
        read.accel = fmax(read.accel, accel);
    }
    return read;
}

// Samples cycles from .. to every stride cycles from the joints last (at
// from); from the path's start (fromStart) the first step's acceleration is
// taken against the walk's joints before it, elsewhere it is unknown. The
// load of each step goes into the walk's record, each sample's joints into
// keep and what it read into reads when given. -1 when a sample is out of
// reach or out of range (the record then says which).
//
// Where a sample meets another configuration, the cycles from the sample
// two before are solved one by one: the arm may have passed into the other
// one just before the last sample, whose solution in the configuration
// before was then the mirror by a hair and turned back only after it. The
// last sample is then judged again on the joints the cycles reached, from
// the record as it stood before it.
int walk(const Walk &w, long from, long to, long stride, const double *last0, bool fromStart, double (*keep)[6],
         StepRead *reads) {
    double earlier[6], before[6], last[6], now[6];
    memcpy(before, fromStart ? w.before : last0, sizeof before);
    memcpy(earlier, before, sizeof earlier);
    memcpy(last, last0, sizeof last);
    bool accelKnown = fromStart, accelKnownBefore = false;
    PATH_JOINT_LOAD &load = *w.load;
    PATH_JOINT_LOAD loadBefore = load;
    long previous = from, previousBefore = from;
    double dtBefore = fromStart ? w.dtBefore : 0;  // 0: the first step's own length
    double dtEarlier = 0;
    int k = 0;
    unsigned long config = kNoConfig;
    for (long n = from + stride;; n += stride) {
        if (n > to) n = to;
        const double dt = (n - previous) * (double)mpb.sampleTime;
        if (dt <= 0) return 0;
        if (dtBefore == 0) dtBefore = dt;
        TRSF pose;
        w.sample(w.path, n, &pose);
        const TRSF flange = flangeInBase(pose, w.toolNum, w.workPieceNum);
        const unsigned long solvedIn = config;
        unsigned long meeting = kNoConfig;
        int unsolved = accelKnown && stride > 1
                           ? solveAcrossStride(previous, n, before, last, now, flange, dtBefore, &config, &meeting)
                           : solveNear(last, now, flange, dt, &config);
        if (unsolved == kMeetsAnother && k == 0) {
            unsolved = solveCycleByCycle(w, previous, n, last, now, solvedIn, meeting, &config);
        } else if (unsolved == kMeetsAnother) {
            double mid[6];
            unsolved = solveCycleByCycle(w, previousBefore, previous, before, mid, solvedIn, meeting, &config);
            if (unsolved == 0 && largestDifference(mid, last) > 1e-9) {
                load = loadBefore;
                const StepRead again =
                    judgeStep(load, earlier, before, mid, dtEarlier, dtBefore, accelKnownBefore, previous);
                if (again.score < 0) return -1;
                if (keep) memcpy(keep[k], mid, sizeof mid);
                if (reads) reads[k] = again;
                memcpy(last, mid, sizeof last);
            }
            if (unsolved == 0) unsolved = solveCycleByCycle(w, previous, n, last, now, solvedIn, meeting, &config);
        }
        if (unsolved == 1) {
            load.solved = 0;
            load.cycle = n;
            return -1;
        }
        loadBefore = load;
        const StepRead read = judgeStep(load, before, last, now, dtBefore, dt, accelKnown, n);
        if (read.score < 0) return -1;
        accelKnownBefore = accelKnown;
        accelKnown = true;
        ++k;
        if (keep) memcpy(keep[k], now, sizeof now);
        if (reads) reads[k] = read;
        memcpy(earlier, before, sizeof earlier);
        memcpy(before, last, sizeof before);
        memcpy(last, now, sizeof last);
        previousBefore = previous;
        previous = n;
        dtEarlier = dtBefore;
        dtBefore = dt;
        if (n == to) return 0;
    }
}

// A stretch of coarse samples to walk cycle by cycle, and the rank (0 the
// most loaded) of the latest sample that asked for it.
struct Stretch {
    long first, last, rank;
};

// Insertion sort: there are at most kRefined of them.
void sortStretches(Stretch *s, int count, long Stretch::*key) {
    for (int i = 1; i < count; i++)
        for (int j = i; j > 0 && s[j].*key < s[j - 1].*key; j--) {
            const Stretch swapped = s[j];
            s[j] = s[j - 1];
            s[j - 1] = swapped;
        }
}

// Merges the stretches that share cycles into merged, in one pass over them
// in path order, and returns their number. Touching ones stay apart, as each
// walk starts with its first step's acceleration unknown. The merged ones
// are walked in the order their latest sample was found, so that the joint
// and cycle the walks name do not change with the merge.
int mergeOverlapping(Stretch *found, int count, Stretch *merged) {
    sortStretches(found, count, &Stretch::first);
    int groups = 0;
    for (int i = 0; i < count; i++) {
        if (groups > 0 && found[i].first < merged[groups - 1].last) {
            Stretch &open = merged[groups - 1];
            open.last = std::max(open.last, found[i].last);
            open.rank = std::max(open.rank, found[i].rank);
        } else {
            merged[groups++] = found[i];
        }
    }
    sortStretches(merged, groups, &Stretch::rank);
    return groups;
}

// The check of cycles 0 .. cycles of the walk's path from the joints start
// (w.load unset: the check's own record). nearLimit: every stretch whose
// stride read an acceleration near a joint's limit is walked cycle by cycle
// too.
PATH_JOINT_LOAD checkPath(Walk w, long cycles, const JNTS &start, bool nearLimit) {
    PATH_JOINT_LOAD load = {0, 0, -1, 0, 1, 0};
    w.load = &load;
    const long stride = cycles > kMostSamples ? (cycles + kMostSamples - 1) / kMostSamples : 1;
    static StepRead reads[kMostSamples + 2];
    memset(reads, 0, sizeof reads);
    memcpy(coarse[0], start.v, sizeof coarse[0]);
    coarseSamples = 0;
    if (walk(w, 0, cycles, stride, start.v, true, coarse, reads) == -1 || stride == 1) return load;

    const long samples = (cycles + stride - 1) / stride;
    coarseSamples = samples;
    // Cycle by cycle over the most loaded stretches and their neighbours.
    // The worst samples lie side by side around a peak, and so do their
    // stretches: those that share cycles are walked once, as one, which
    // finds the same steps as walking each.
    Stretch found[kRefined];
    int stretches = 0;
    for (int r = 0; r < kRefined; r++) {
        long worst = 0;
        for (long k = 1; k <= samples; k++)
            if (reads[k].score > reads[worst].score) worst = k;
        if (worst == 0) break;
        reads[worst].score = 0;
        found[stretches++] = {worst >= 2 ? worst - 2 : 0, worst + 1 <= samples ? worst + 1 : samples, (long)r};
    }
    Stretch merged[kRefined];
    const int walks = mergeOverlapping(found, stretches, merged);
    for (int s = 0; s < walks; s++) {
        const long first = merged[s].first, last = merged[s].last;
        if (walk(w, first * stride, last * stride < cycles ? last * stride : cycles, 1, coarse[first], first == 0,
                 nullptr, nullptr) == -1)
            return load;
    }
    if (!nearLimit) return load;
    // Each sample near the limit with its neighbours, as above; a run of
    // them whose stretches share or touch a sample is walked as one, so that
    // no cycle between two is left with its acceleration unknown.
    for (long k = 1; k <= samples; k++) {
        if (reads[k].accel < kNearAccelLimit) continue;
        long end = k;  // the run's last sample near the limit
        for (long next = k + 1; next <= samples && next <= end + 3; next++)
            if (reads[next].accel >= kNearAccelLimit) end = next;
        const long first = k >= 2 ? k - 2 : 0, last = std::min(end + 1, samples);
        const long from = first * stride, to = std::min(last * stride, cycles);
        if (walk(w, from, to, 1, coarse[first], first == 0, nullptr, nullptr) == -1) return load;
        k = end;
    }
    return load;
}

}  // namespace

PATH_JOINT_LOAD pathJointLoad(const void *path, PathSampler sample, long cycles, const JNTS &start, int toolNum,
                              int workPieceNum) {
    return pathJointLoadAtSpeed(path, sample, cycles, start, 0, start, toolNum, workPieceNum);
}

PATH_JOINT_LOAD pathJointLoadAtSpeed(const void *path, PathSampler sample, long cycles, const JNTS &before,
                                     double dtBefore, const JNTS &start, int toolNum, int workPieceNum) {
    return checkPath({path, sample, toolNum, workPieceNum, nullptr, before.v, dtBefore}, cycles, start, false);
}

PATH_JOINT_LOAD pathJointLoadAtSpeedNearLimit(const void *path, PathSampler sample, long cycles, const JNTS &before,
                                              double dtBefore, const JNTS &start, int toolNum, int workPieceNum) {
    return checkPath({path, sample, toolNum, workPieceNum, nullptr, before.v, dtBefore}, cycles, start, true);
}

PATH_JOINT_LOAD movingPathJointLoad(const void *path, PathSampler sample, long cycles, const JNTS &near, int toolNum,
                                    int workPieceNum) {
    PATH_JOINT_LOAD load = {0, 0, -1, 0, 1, 0};
    const Walk w = {path, sample, toolNum, workPieceNum, &load, nullptr, 0};
    TRSF pose;
    sample(path, 0, &pose);
    double start[6];
    memcpy(start, near.v, sizeof start);
    unsigned long config = kNoConfig;
    if (newInvKinematicsUnlogged(1, near.v, start, flangeInBase(pose, toolNum, workPieceNum), &config) == 1) {
        load.solved = 0;
        return load;
    }
    walk(w, 0, cycles, 1, start, false, nullptr, nullptr);
    return load;
}

bool pathJointsAlong(const void *path, PathSampler sample, long count, const JNTS &start, double dt,
                     double (*solved)[6]) {
    memcpy(solved[0], start.v, sizeof solved[0]);
    const double *last = start.v;
    unsigned long config = kNoConfig;
    for (long k = 1; k <= count; k++) {
        TRSF pose;
        sample(path, k, &pose);
        if (solveNear(last, solved[k], pose, dt, &config) == 1) return false;
        for (int i = 0; i < joints(); i++)
            if (solved[k][i] < jlc.jmin[i] || solved[k][i] > jlc.jmax[i]) return false;
        last = solved[k];
    }
    return true;
}

double pathTimeScale(const PATH_JOINT_LOAD &load) {
    double k = 1;
    if (load.speedRatio > kMargin) k = fmin(k, kMargin / load.speedRatio);
    if (load.accelRatio > kMargin) k = fmin(k, sqrt(kMargin / load.accelRatio));
    return k;
}

void cartLimitsScaled(JMC_LIMITS_CART *limits, double speedFactor, double accFactor) {
    limits->maxVel *= speedFactor;
    limits->maxVelRot *= speedFactor;
    limits->maxAcc *= accFactor;
    limits->maxAccRot *= accFactor;
    limits->maxVelXyz.x *= speedFactor;
    limits->maxVelXyz.y *= speedFactor;
    limits->maxVelXyz.z *= speedFactor;
    limits->maxAccXyz.x *= accFactor;
    limits->maxAccXyz.y *= accFactor;
    limits->maxAccXyz.z *= accFactor;
}

long pathJointLoadStrideSamplesForTest(const double (**joints)[6]) {
    *joints = coarse;
    return coarseSamples;
}
