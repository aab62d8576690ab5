// Dry run of queued simulated moves.

#include "motionctl/online/jmconlinesimplan.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "basetools/tools_log.h"
#include "jubosmoothtrajectory.h"
#include "motionctl/controller/jmcmotionplanner_internal.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/kinematics/kinematics_internal.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "trajplan/trajectory/kxmctrajectoryblock.h"

// Replays queued moves sample by sample and reports the first one that cannot be driven.
// jmcSimPlanErrorBack takes a request into curMotion, reads the one behind it into nextMotion and
// picks the joint, linear or arc replay by interMode. Each replay plans from lastMotion to
// curMotion and returns at the first bad sample; when it succeeds it copies curMotion to
// lastMotion, so the next move starts where this one ended. Linear moves also hand on a blend,
// which makes the order of the replays matter.
MOTION_REQUEST lastMotion;
MOTION_REQUEST curMotion;
MOTION_REQUEST nextMotion;

namespace {

using kin::inverse;
using kin::mult;

// Blend state of the linear replay, handed from move to move on success.
uint8_t blendingFlag, blendingFlag_0;
// Blend lengths in samples: blend is the blend into the move under test, blend_0 the one out of
// it. The linear replay reads element 0 only.
int blend[6], blend_0[6];
JMC_CARTESIAN_BLEND_PARAMS tfBlendPar, nextTfBlendPar;

// With everything zero the linear replay has no blend windows: blend[0] / 2 and nbPt2 are both 0,
// so sample i is simply index i of the line's own profile.
void clearBlendState() {
    blendingFlag = blendingFlag_0 = 0;
    memset(blend, 0, sizeof blend);
    memset(blend_0, 0, sizeof blend_0);
    memset(&tfBlendPar, 0, sizeof tfBlendPar);
    memset(&nextTfBlendPar, 0, sizeof nextTfBlendPar);
}

double totalTime(const JMC_TIMES &t) { return t.tPs + t.tCrs + t.tNgt; }

// The four scalar limits of a request; the per-axis ones as the pending-move
// set-up leaves them.
JMC_LIMITS_CART limitsOf(const MOTION_REQUEST &r) {
    JMC_LIMITS_CART l = mpb.limitsGoto;
    l.maxAcc = r.transAccel;
    l.maxVel = r.transVel;
    l.maxAccRot = r.rotAccel;
    l.maxVelRot = r.rotVel;
    return l;
}

// Velocities and accelerations shrink by the same factor. Times and accelerations planned from the
// old limits are stale afterwards, so the callers plan the move again.
void scale(JMC_LIMITS_CART &l, double k) {
    l.maxAcc *= k;
    l.maxVel *= k;
    l.maxAccRot *= k;
    l.maxVelRot *= k;
}

// The previous move's goal as the start of the move under test, in its tool
// and work-piece frame.
TRSF startPose() {
    // The goal was stored for the last move's tool. Taking that tool off first leaves a pose that
    // does not depend on it, to which the current tool can be applied. Tool 0 and numbers from
    // MAXTOOLNUM up have no frame to remove.
    TRSF s = lastMotion.goalPos;
    if (lastMotion.toolNum > 0 && lastMotion.toolNum < MAXTOOLNUM)
        s = mult(s, inverse(jmcLoadFrame(mpb.TOOLList[lastMotion.toolNum])));
    const int tool = curMotion.toolNum;
    // An external-tool move gets its start from trsfToEtcpInEtool and returns here, so neither the
    // tool frame nor the work-piece change below is applied to it.
    if (planner::isEtcpTool(tool)) {
        double x = 0, y = 0, z = 0, roll = 0, pitch = 0, yaw = 0;
        trsfToEtcpInEtool(tool, s, &x, &y, &z, &roll, &pitch, &yaw);
        return planner::poseToTrsf(x, y, z, yaw, pitch, roll);
    }
    if (tool > 0 && tool < MAXTOOLNUM) s = mult(s, jmcLoadFrame(mpb.TOOLList[tool]));
    TRSF inBase;
    // Goes through the base frame because the two moves may use different work pieces: out of the
    // last move's, then into the current one's.
    workPieceTrsfToBase(lastMotion.workPieceNum, s, &inBase);
    baseTrsfToWorkPiece(curMotion.workPieceNum, inBase, &s);
    return s;
}

// A joint standing exactly on a limit already counts as beyond it. With limits of -170 and 170,
// 170.0 fails and 169.9 passes. At most six joints are looked at, fewer if sysJntsNo is smaller.
bool beyondLimit(const double *q) {
    for (int j = 0; j < mpb.sysJntsNo && j < 6; j++)
        if (q[j] <= jlc.jmin[j] || q[j] >= jlc.jmax[j]) return true;
    return false;
}

void logSix(uint32_t level, const char *fmt, const double *v) {
    Write_Log(level, fmt, v[0], v[1], v[2], v[3], v[4], v[5]);
}

// Log texts that differ between the linear and the arc replay, so that both can share checkPose.
struct CartCheck {
    const char *prefix, *notReach, *singular;
};

// Sample i of N of a Cartesian replay: angles, inverse kinematics with the
// move's configuration and the joint limits. 0 or the replay's code.
int checkPose(const CartCheck &names, const TRSF &pose, long i, long n) {
    double v[6] = {pose.p.x, pose.p.y, pose.p.z, 0, 0, 0};
    // The angles come out as rz, ry, rx, hence the descending indexes: v ends up as x, y, z, rx,
    // ry, rz, the order ROBCARTPOS takes below.
    trsfToRpyRt(&v[5], &v[4], &v[3], &pose, &mpb.rpyRef);
    char fmt[96];
    if (i == 0 || i == n - 1) {
        // The text is formatted twice. This pass fills in the prefix and turns each %%f into %f;
        // logSix then fills in the six values.
        snprintf(fmt, sizeof fmt, "%s num(%s),temp %%f %%f %%f %%f %%f %%f", names.prefix, i == 0 ? "0" : "n-1");
        logSix(LOG_DEBUG, fmt, v);
    }
    const ROBCARTPOS cart{(float)v[0], (float)v[1], (float)v[2], (float)v[3], (float)v[4], (float)v[5],
                          (int)curMotion.configTarget};
    ROBPOS out;
    memset(&out, 0, sizeof out);
    const int r = jmcGetInverseKinematicNoLine(0, cart, &out);
    if (r == -1) {
        Write_Log(LOG_ERR, "%s", names.notReach);
        return SIMPLAN_NOT_REACHABLE;
    }
    if (r == -2) {
        Write_Log(LOG_ERR, "%s", names.singular);
        return SIMPLAN_SINGULAR;
    }
    const double q[6] = {out.j1, out.j2, out.j3, out.j4, out.j5, out.j6};
    // The limits are checked only once a joint solution exists; the two return codes above have
    // left before the joints in out are used.
    if (beyondLimit(q)) {
        snprintf(fmt, sizeof fmt, "%s num %%d,jointCmdTemp %%f %%f %%f %%f %%f %%f", names.prefix);
        Write_Log(LOG_ERR, fmt, (int)i, q[0], q[1], q[2], q[3], q[4], q[5]);
        return SIMPLAN_JOINT_LIMIT;
    }
    return 0;
}

// Every one of the three position and three angle differences must stay under 0.1; a single larger
// one makes the poses different.
bool nearlySame(const TRSF &a, const TRSF &b) {
    double ra[3], rb[3];
    trsfToRpyRt(&ra[0], &ra[1], &ra[2], &a, &mpb.rpyRef);
    trsfToRpyRt(&rb[0], &rb[1], &rb[2], &b, &mpb.rpyRef);
    const double d[6] = {a.p.x - b.p.x, a.p.y - b.p.y, a.p.z - b.p.z, ra[0] - rb[0], ra[1] - rb[1], ra[2] - rb[2]};
    for (double x : d)
        if (fabs(x) >= 0.1) return false;
    return true;
}

float distanceOf(const TRSF &a, const TRSF &b) {
    const float dx = (float)(a.p.x - b.p.x), dy = (float)(a.p.y - b.p.y), dz = (float)(a.p.z - b.p.z);
    return sqrtf(dx * dx + dy * dy + dz * dz);
}

// The blend out of the line start -> goal into the next line, as the motion
// controller plans it; the sample count N of the move under test.
void planBlendOut(const TRSF &start, const TRSF &goal, const JMC_TIMES &times, const JMC_ACC_CART &acc,
                  const JMC_LIMITS_CART &limits, long *n) {
    // Only a line followed by a line is blended. The tests below drop the blend again when the
    // next line returns to this one's start, when the radius is under 0.001, or when it exceeds
    // half the shorter line. With lines of 100 and 40, a radius of 20 is still blended and 20.5 is
    // not.
    blendingFlag_0 = curMotion.interMode == CARTESIANLIN && nextMotion.interMode == CARTESIANLIN;
    if (blendingFlag_0) {
        const TRSF &next = nextMotion.goalPos;
        Write_Log(LOG_DEBUG, "preEndTrsf :%f,%f,%f", start.p.x, start.p.y, start.p.z);
        Write_Log(LOG_DEBUG, "endTrsf    :%f,%f,%f", goal.p.x, goal.p.y, goal.p.z);
        Write_Log(LOG_DEBUG, "nextEndTrsf:%f,%f,%f", next.p.x, next.p.y, next.p.z);
        const float d1 = distanceOf(start, goal), d2 = distanceOf(goal, next);
        const float shorter = d1 < d2 ? d1 : d2;
        if (nearlySame(next, start) || curMotion.blendR < 0.001 || curMotion.blendR > shorter / 2)
            blendingFlag_0 = 0;
    }
    if (!blendingFlag_0) {
        // Without a blend out, the caller's sample count stays as it was, and zero parameters are
        // what the next line inherits.
        blend_0[0] = 0;
        memset(&nextTfBlendPar, 0, sizeof nextTfBlendPar);
        return;
    }
    JMC_TIMES nextTimes;
    JMC_ACC_CART nextAcc;
    kxmcComputeCartLinMotion(&nextTimes, &nextAcc, goal, nextMotion.goalPos, limitsOf(nextMotion));
    JMC_BLD_TRAJS_GEO geo;
    memset(&geo, 0, sizeof geo);
    geo.p1 = start;
    geo.p2 = goal;
    geo.p3 = nextMotion.goalPos;
    geo.tTrajS1 = times;
    geo.tTrajS2 = nextTimes;
    geo.accTrajS1 = acc;
    geo.accTrajS2 = nextAcc;
    kxmcComputeCartBlendingLinLin(&nextTfBlendPar, geo, limits, curMotion.blendR);
    Write_Log(LOG_DEBUG, "A:%ld", (long)nextTfBlendPar.nbPt1);
    Write_Log(LOG_DEBUG, "B:%ld", (long)nextTfBlendPar.nbPt2);
    // Truncated after adding one, so a blend of 25.4 sample times gives 26 samples. This move
    // replays the first half and the next line the second.
    blend_0[0] = (int)(nextTfBlendPar.blendtime / mpb.sampleTime + 1.0);
    Write_Log(LOG_DEBUG, "blend_0:%d", blend_0[0]);
    const double st = mpb.sampleTime;
    Write_Log(LOG_DEBUG, "curTrjTime:%f %f %f", times.tPs / st, times.tCrs / st, times.tNgt / st);
    Write_Log(LOG_DEBUG, "nextTrjTime:%f %f %f", nextTimes.tPs / st, nextTimes.tCrs / st, nextTimes.tNgt / st);
    // Replaces the caller's count: own samples between the two join points plus half of each
    // blend. With nbPt1 200, an incoming nbPt2 of 30 and blends of 20 and 26, that is 200 - 30 +
    // 10 + 13 + 1 = 194.
    Write_Log(LOG_DEBUG, "nextTfBlendPar:%f %f %f", nextTfBlendPar.Ta / st, nextTfBlendPar.Tv / st,
              nextTfBlendPar.Td / st);
    *n = (long)nextTfBlendPar.nbPt1 - (long)tfBlendPar.nbPt2 + blend[0] / 2 + blend_0[0] / 2 + 1;
}

}  // namespace

// Checks a joint move directly in joint space, so no inverse kinematics is needed and only the
// joint limits can fail it. Both requests must already carry valid joint positions. A move lasting
// 100.5 sample times gets 101 samples, 0 to 100.
int jmcPtpSim(void) {
    JMC_LIMITS_JNTS limits;
    memset(&limits, 0, sizeof limits);
    for (int j = 0; j < mpb.sysJntsNo && j < 6; j++) {
        limits.maxAcc.v[j] = curMotion.jointAccel.v[j];
        limits.maxVel.v[j] = curMotion.jointVel.v[j];
    }
    JMC_TIMES times;
    JMC_ACC_JNTS acc;
    kxmcComputeJointsLinMotion(&times, &acc, lastMotion.jointPos, curMotion.jointPos, limits);
    const long n = (long)(totalTime(times) / mpb.sampleTime) + 1;
    Write_Log(LOG_DEBUG, "ptpsim nbPoints %ld", n);
    for (long i = 0; i < n; i++) {
        JNTS q;
        kxmcComputeJointsLinAccVelPos(&q, lastMotion.jointPos, curMotion.jointPos, times, acc, i);
        if (beyondLimit(q.v)) {
            Write_Log(LOG_ERR, "ptpsim num %d,jTemp %f %f %f %f %f %f", (int)i, q.v[0], q.v[1], q.v[2], q.v[3],
                      q.v[4], q.v[5]);
            return SIMPLAN_JOINT_LIMIT;
        }
        if (i == 0) logSix(LOG_DEBUG, "ptpsim num(0),jTemp %f %f %f %f %f %f", q.v);
        if (i == n - 1) logSix(LOG_DEBUG, "ptpsim num(n-1),jTemp %f %f %f %f %f %f", q.v);
    }
    lastMotion = curMotion;
    return 0;
}

int jmcLinSim(void) {
    // A line is replayed in one arm configuration, since checkPose solves every sample with
    // curMotion.configTarget. A start in another configuration is therefore refused before any
    // planning.
    if (lastMotion.configTarget != curMotion.configTarget) {
        Write_Log(LOG_ERR, "linsim lastconfig %ld curconfig %ld", (long)lastMotion.configTarget,
                  (long)curMotion.configTarget);
        return SIMPLAN_CONFIG_CHANGE;
    }
    JMC_LIMITS_CART limits = limitsOf(curMotion);
    const TRSF start = startPose(), goal = curMotion.goalPos;
    JMC_TIMES times;
    JMC_ACC_CART acc;
    kxmcComputeCartLinMotion(&times, &acc, start, goal, limits);

    // The replay weaves into a status of its own: the live one belongs to
    // the motion thread, which may be welding meanwhile.
    const bool weaving = mcb.weldControl.weaveStart == 1;
    const WELD_CONTROL &weld = mcb.weldControl;
    TRSF weaveInBase, weaveInv, startW, goalW;
    WEAVE_STATUS weaveStatus;
    memset(&weaveStatus, 0, sizeof weaveStatus);
    if (weaving) {
        // The weave is computed in a frame of its own, built from the start's a vector and the
        // line. Start, goal and each sample are moved into it, and the woven pose is moved back to
        // the base before it is checked.
        if (kxmcitSolveWeaveTcfAuto(&weaveInBase, start.a, start, goal) == -1) {
            Write_Log(LOG_ERR, "linsim weaveCmdPointNear");
            return SIMPLAN_WEAVE_FRAME;
        }
        weaveInv = inverse(weaveInBase);
        startW = mult(weaveInv, start);
        goalW = mult(weaveInv, goal);
        double ratio = 1.0;
        if (kxmcitWeaveSineMotionLIN(mcb.weavePara, weld.weaveChangePara, weld.weaveChangeFlag, times, &ratio) ==
            -1) {
            Write_Log(LOG_ERR, "linsim weaveParaError");
            return SIMPLAN_WEAVE_PARA;
        }
        // Only a ratio below 1 changes the plan. At 0.5 all four limits are halved and the line is
        // planned again, so times, the sample count and the blend out must be computed after this
        // point.
        if (ratio < 1.0) {
            scale(limits, ratio);
            kxmcComputeCartLinMotion(&times, &acc, start, goal, limits);
        }
    }

    long n = (long)(totalTime(times) / mpb.sampleTime) + 3;
    // The incoming blend covers the profile up to nbPt2, so those samples are dropped and the half
    // blend replayed here is added.
    if (blendingFlag == 1 && blend[0] > 0) n = n - (long)tfBlendPar.nbPt2 + blend[0] / 2;
    planBlendOut(start, goal, times, acc, limits, &n);

    Write_Log(LOG_DEBUG, "linsim nbPoints %ld", n);
    const CartCheck names{"linsim", "linsim NotReachError", "linsim StrangeError"};
    for (long i = 0; i < n; i++) {
        TRSF pose = start;
        // Three windows. With n 194 and blends of 20 and 26, samples 0 to 9 read the incoming
        // blend at 10 to 19, samples 10 to 181 read the line's profile from nbPt2 on, and samples
        // 182 to 193 read the outgoing blend at 1 to 12. The next line then continues that blend
        // at 13.
        if (i < blend[0] / 2) {
            kxmcComputeCartBlendingLinLinAccVelPos(&pose, tfBlendPar, i + blend[0] / 2);
            blendingFlag = 0;
        } else if (i > n - blend_0[0] / 2) {
            kxmcComputeCartBlendingLinLinAccVelPos(&pose, nextTfBlendPar, i - n + blend_0[0] / 2);
        } else {
            kxmcComputeCartLinAccVelPos(&pose, start, goal, times, acc, i - blend[0] / 2 + (long)tfBlendPar.nbPt2);
        }
        if (weaving) {
            const TRSF cur = mult(weaveInv, pose);
            TRSF woven = cur;
            if (kxmcitWeaveSineComputeAccVelPosLIN(mcb.weavePara, weld.weaveChangePara, weld.weaveChangeFlag, startW,
                                                   goalW, cur, times, (unsigned long)i, &woven, &weaveStatus) == -1) {
                Write_Log(LOG_ERR, "linsim weaveParaError");
                return SIMPLAN_WEAVE_PARA;
            }
            pose = mult(weaveInBase, woven);
        }
        const int r = checkPose(names, pose, i, n);
        if (r != 0) return r;
    }

    lastMotion = curMotion;
    // The blend out of this line becomes the blend into the next. It must wait until the loop is
    // done, because the loop still reads the incoming values.
    tfBlendPar = nextTfBlendPar;
    blendingFlag = blendingFlag_0;
    blendingFlag_0 = 0;
    for (int j = 0; j < 6; j++) blend[j] = blend_0[j];
    return 0;
}

int jmcArcSim(void) {
    // The middle point has a configuration of its own, and all three must agree.
    if (lastMotion.configTarget != curMotion.configTarget || lastMotion.configTarget != curMotion.configTargetMiddle) {
        Write_Log(LOG_ERR, "arcsim lastconfig %ld middleconfig %ld curconfig %ld", (long)lastMotion.configTarget,
                  (long)curMotion.configTargetMiddle, (long)curMotion.configTarget);
        return SIMPLAN_CONFIG_CHANGE;
    }
    JMC_LIMITS_CART limits = limitsOf(curMotion);
    const TRSF a = startPose(), b = curMotion.middlePos, c = curMotion.goalPos;
    auto dist = [](const TRSF &p, const TRSF &q) {
        const double dx = p.p.x - q.p.x, dy = p.p.y - q.p.y, dz = p.p.z - q.p.z;
        return sqrt(dx * dx + dy * dy + dz * dz);
    };
    const double ab = dist(a, b), bc = dist(b, c), ac = dist(a, c);
    // Three points that nearly coincide do not define a usable circle, so each pair must be at
    // least 1.0 apart. The -5 is local to this replay; jmcSimPlanErrorBack turns it into
    // SIMPLAN_ARC_POINTS_NEAR.
    if (ab < 1.0 || bc < 1.0 || ac < 1.0) {
        Write_Log(LOG_ERR, "pointA:%f %f %f", a.p.x, a.p.y, a.p.z);
        Write_Log(LOG_ERR, "pointB:%f %f %f", b.p.x, b.p.y, b.p.z);
        Write_Log(LOG_ERR, "pointC:%f %f %f", c.p.x, c.p.y, c.p.z);
        Write_Log(LOG_ERR, "distance:%f %f %f", ab, bc, ac);
        return -5;
    }
    JMC_TIMES times;
    JMC_ACC_CART acc;
    kxmcComputeCartArcMotion(&times, &acc, a, b, c, curMotion.arcOpt, limits);
    const bool weaving = mcb.weldControl.weaveStart == 1;
    WEAVE_STATUS weaveStatus;
    memset(&weaveStatus, 0, sizeof weaveStatus);
    if (weaving) {
        double ratio = 1.0;
        if (kxmcitWeaveSineMotionARC(mcb.weavePara, times, &ratio) == -1) {
            Write_Log(LOG_ERR, "arcsim weaveParaError");
            return SIMPLAN_WEAVE_PARA;
        }
        if (ratio < 1.0) {
            scale(limits, ratio);
            kxmcComputeCartArcMotion(&times, &acc, a, b, c, curMotion.arcOpt, limits);
        }
    }
    const long n = (long)(totalTime(times) / mpb.sampleTime) + 3;
    Write_Log(LOG_DEBUG, "arcsim nbPoints %ld", n);
    const CartCheck names{"arcsim", "arcsim notReachError", "arcsim strangeError"};
    // Arcs are replayed without blends, so i indexes the profile directly. Samples must run in
    // order when weaving, as weaveStatus is passed on from one to the next.
    for (long i = 0; i < n; i++) {
        TRSF pose = a;
        kxmcComputeCartArcAccVelPos(&pose, a, b, c, curMotion.arcOpt, times, acc, i);
        if (weaving) {
            TRSF woven = pose;
            if (kxmcitWeaveSineComputeAccVelPosARC(mcb.weavePara, a, b, c, pose, times, (unsigned long)i, &woven,
                                                   &weaveStatus, 0) == -1) {
                Write_Log(LOG_ERR, "arcsim weaveParaError");
                return SIMPLAN_WEAVE_PARA;
            }
            pose = woven;
        }
        const int r = checkPose(names, pose, i, n);
        if (r != 0) return r;
    }
    lastMotion = curMotion;
    return 0;
}

// Returns 0 when the queue is empty or all its moves pass, otherwise the code of the first failing
// move. The length is read once, so requests added during the run are not counted in.
int jmcSimPlanErrorBack(void) {
    const int n = jmcSimqLength();
    Write_Log(LOG_DEBUG, "simplan length %d", n);
    if (n < 1) return 0;
    // A replay stopped early leaves the blends around its failed move; every
    // replay starts without them.
    clearBlendState();
    for (int k = 0; k < n; k++) {
        MOTION_REQUEST r;
        if (jmcSimqGetAtHead(&r) != 0) return 0;
        // A request with simFlag 1 is not replayed; it only sets the pose and joints from which
        // the next move starts.
        if (r.simFlag == 1) lastMotion = r;
        curMotion = r;
        // Cleared when there is nothing behind the current move, so that planBlendOut does not
        // blend towards a request left from an earlier pass.
        if (jmcSimqReadAtN(&nextMotion, 0) != 0) memset(&nextMotion, 0, sizeof nextMotion);
        if (r.simFlag == 1) continue;
        int ret = 0;
        if (r.interMode == JOINT) {
            ret = jmcPtpSim();
            Write_Log(LOG_INFO, "simplanptp ret %d", ret);
        } else if (r.interMode == CARTESIANLIN) {
            ret = jmcLinSim();
            Write_Log(LOG_INFO, "simplanlin ret %d", ret);
        } else if (r.interMode == CARTESIANARC) {
            ret = jmcArcSim();
            Write_Log(LOG_INFO, "simplanarc ret %d", ret);
            if (ret == -5) ret = SIMPLAN_ARC_POINTS_NEAR;
        }
        if (ret != 0) return ret;
    }
    return 0;
}
