// External-axis motion: starting the queued requests from the motion cycle,
// the asynchronous profile and its pause, the synchronous interpolation on
// the arm's phase durations, encoder conversions, status and speeds, and the
// end of a homing.

#include <cmath>
#include <cstring>

#include "basetools/tools_log.h"
#include "basetools/sharedword.h"
#include "jubosmoothtrajectory.h"
#include "motionctl/controller/jmcmotionplanner.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/kinematics/jmcexaxisblock.h"
#include "motionctl/kinematics/jmcexaxisblock_testhooks.h"
#include "motionctl/kinematics/kinematics_internal.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

constexpr int kAxes = 4;
constexpr double kCycle = 0.001;  // s
constexpr double kBrakeTime = 0.3;  // s, braking of an asynchronous pause
// Must stay equal to kBrakeTime divided by kCycle, since the braking curve is computed from the
// time and ended by the count.
constexpr int kBrakeCycles = 300;
constexpr int kSpeedBackCycles = 50;  // measured speed over 50 ms
// A final homing status is accepted only after 1 s, so that one left over from an earlier homing
// does not end the new one.
constexpr long kHomeSettleCycles = 1000;
constexpr long kHomeTimeoutCycles = 120000;

struct SpeedCalc {
    // False until the first call, which has no previous position to subtract and therefore reports
    // speed 0.
    bool started = false;
    float prev[kAxes] = {};
    float speed[kAxes] = {};
    int counter = 0;
};

struct MotionState {
    SpeedCalc cmd, back;
    long homingCount = 0;
    int brakeCount = 0;
    double brakeTime = kBrakeTime;
    // Coefficients of the braking cubic per axis, computed in the first cycle of an asynchronous
    // pause and kept until it ends.
    double a0[kAxes], a1[kAxes], a2[kAxes], a3[kAxes];
};
MotionState g_mo;

EXTERNALAXIS_CONTROL &ctl() { return mcb.exAxisControl; }
bool enabled(int i) { return ctl().exAxisEnableState[i] == 1; }
bool asynchronous() { return ctl().exAxisRequest.synFlag == 0; }
bool synchronousActive() { return ctl().exAxisRequest.synFlag == 1 && ctl().exAxisNum != 0; }

// Pads the four axes to the six joints of the trajectory functions. The two spare entries are 0 in
// start and target alike, so they add no travel.
JNTS vectorOf(const double *four) {
    JNTS v;
    memset(&v, 0, sizeof v);
    for (int i = 0; i < kAxes; i++) v.v[i] = four[i];
    v.num = 6;
    return v;
}

// Plans the current asynchronous request from its start positions; the
// label names the occasion in the three log lines.
void planAsynchronous(const char *label) {
    EXAXIS_REQUEST &r = ctl().exAxisRequest;
    JMC_LIMITS_JNTS limits;
    memset(&limits, 0, sizeof limits);
    for (int j = 0; j < mpb.sysJntsNo && j < 6; j++) {
        limits.maxAcc.v[j] = r.exAxisAcc;
        limits.maxVel.v[j] = r.exAxisVel;
    }
    limits.maxAcc.num = limits.maxVel.num = 6;
    kxmcComputeJointsLinMotion(&mpb.finalExAxisTime, &mpb.finalExAxisAcc, vectorOf(r.exAxisStartPos),
                               vectorOf(r.exAxisTargetPos), limits);
    const JMC_TIMES &t = mpb.finalExAxisTime;
    const double cycles = (t.tPs + t.tCrs + t.tNgt) / mpb.sampleTime;
    // A plan without usable limits or cycle time ends at once rather than
    // converting a non-number into a count.
    ctl().exAxisMotionTotalCount = std::isfinite(cycles) && cycles >= 0 && cycles < 1e12 ? (uint64_t)cycles + 1 : 1;
    const double *s = r.exAxisStartPos, *g = r.exAxisTargetPos;
    Write_Log(LOG_DEBUG, "exAxisStartPos%s %f %f %f %f", label, s[0], s[1], s[2], s[3]);
    Write_Log(LOG_DEBUG, "exAxisTargetPos%s %f %f %f %f", label, g[0], g[1], g[2], g[3]);
    Write_Log(LOG_DEBUG, "exAxisMotionTotalCount%s %ld", label, (long)ctl().exAxisMotionTotalCount);
}

// The planned asynchronous profile at cycle n.
void sampleAsynchronous(long n, double *out) {
    const EXAXIS_REQUEST &r = ctl().exAxisRequest;
    JNTS pos;
    JMC_ACC_JNTS acc = mpb.finalExAxisAcc;
    kxmcComputeJointsLinAccVelPos(&pos, vectorOf(r.exAxisStartPos), vectorOf(r.exAxisTargetPos),
                                  mpb.finalExAxisTime, acc, n);
    for (int i = 0; i < kAxes; i++) out[i] = pos.v[i];
}

// Synchronous interpolation of the current request at count n; axes after a
// failing one keep the values out holds on entry.
void interpolateCurrent(long n, const JMC_TIMES &t, double *out) {
    // Starting from the present set-points makes an axis skipped after an over-speed hold its
    // position. The return value is dropped here because the error already stands in
    // mcb.cmdPointError.
    for (int i = 0; i < kAxes; i++) out[i] = how.auxAngSet[i];
    EXAXIS_REQUEST &r = ctl().exAxisRequest;
    exAxisInterpolation_Syn(r.exAxisStartPos, r.exAxisTargetPos, (int)n, t, out);
}

void writeEnabled(const double *pos) {
    for (int i = 0; i < kAxes; i++) {
        if (enabled(i)) how.auxAngSet[i] = (float)pos[i];
    }
}

void synchronousSetPoints(long n, const JMC_TIMES &t) {
    if (!synchronousActive()) return;
    double out[kAxes];
    interpolateCurrent(n, t, out);
    writeEnabled(out);
}

void recordSynchronousPause(const JMC_TIMES &t) {
    if (!synchronousActive()) return;
    SLOWDOWN_PAUSE &p = mcb.slowDownPause;
    for (int i = 0; i < kAxes; i++) p.pauseVel_ExAxis[i] = ctl().exAxisSpeedCmd[i];
    // The start is taken at the arm's present count, the end at the count recorded for the arm's
    // own pause. exAxisSlowDownPauseResume later continues from that end.
    interpolateCurrent((long)mpb.ci.c, t, p.pauseStartPos_ExAxis);
    interpolateCurrent(p.pauseRecordNum, t, p.pauseEndPos_ExAxis);
}

// A lead of 0 or a resolution of 0 or less would divide by zero: such an
// axis keeps its previous values.
bool convertible(const EXTERNALAXIS_JLC &j) { return std::fabs(j.exAxisLead) > 1e-6f && j.encResolution > 0; }

void speedCommand(double *speed) {
    SpeedCalc &c = g_mo.cmd;
    for (int i = 0; i < kAxes; i++) {
        // The step of one 1 ms cycle times 1000 gives units per second: 0.02 becomes 20. Call this
        // once per cycle, because a second call finds no change and returns 0.
        if (c.started) c.speed[i] = (how.auxAngSet[i] - c.prev[i]) * 1000.0f;
        c.prev[i] = how.auxAngSet[i];
        speed[i] = c.speed[i];
    }
    c.started = true;
}

void speedBack(double *speed) {
    SpeedCalc &c = g_mo.back;
    if (!c.started) {
        for (int i = 0; i < kAxes; i++) c.prev[i] = how.auxAng[i];
        c.started = true;
    } else if (c.counter == kSpeedBackCycles - 1) {
        for (int i = 0; i < kAxes; i++) {
            // The change over 50 calls times 20 gives units per second, and the value is held in
            // between. A difference over one cycle would jump with single encoder counts.
            c.speed[i] = (how.auxAng[i] - c.prev[i]) * (1000.0f / kSpeedBackCycles);
            c.prev[i] = how.auxAng[i];
        }
        c.counter = 0;
    } else {
        c.counter++;
    }
    for (int i = 0; i < kAxes; i++) speed[i] = c.speed[i];
}

void statusFlags(EXTERNALAXIS_STATUS &s, uint16_t word) {
    s.exAxisRDY = (word >> 0) & 1;
    s.exAxisINPOS = (word >> 1) & 1;
    s.exAxisALM = (word >> 2) & 1;
    s.exAxisFLERR = (word >> 3) & 1;
    s.exAxisNLMT = (word >> 4) & 1;
    s.exAxisPLMT = (word >> 5) & 1;
    s.exAxisAbsOFLN = (word >> 6) & 1;
    s.exAxisOFLIN = (word >> 7) & 1;
}

void endHoming(int idx, bool homed) {
    EXTERNALAXIS_CONTROL &c = ctl();
    // The word 0x0010 marks success and 0 a failure. Clearing exAxisHoming below lets the encoder
    // conversions run again, so a caller that wants the axis at 0 has to zero the set-points
    // first.
    c.exAxisHomeControlWord[idx] = homed ? 0x0010 : 0;
    c.exAxisHoming = 0;
    c.exAxisHomeState[idx] = homed ? 1 : 0;
    g_mo.homingCount = 0;
}

}  // namespace

int exAxisRequestControl(void) {
    EXTERNALAXIS_CONTROL &c = ctl();
    EXAXIS_REQUEST r;
    // A request starts only when the previous one has ended and no further arm motion is flagged.
    // Its count is advanced below in the same call, so an asynchronous move begins with count 1.
    if (c.exAxisMotionStatus == 0 && mpb.hasNextMotionOn == 0 && jmcExqGetAtHead(&r) == 0) {
        c.exAxisRequest = r;
        c.exAxisMotionStatus = 1;
        c.exAxisMotionCount = 0;
        if (SharedLoad(mpb.toolNum) == 0) {
            mcb.weldTrackControl.lastTrsf = mpb.tC;
        } else {
            const TRSF activeTool = jmcLoadFrame(mpb.TOOL);
            multTrsf(&mcb.weldTrackControl.lastTrsf, &mpb.tC, &activeTool);
        }
        mcb.weldTrackControl.firstCmdFlag = 0;
        // A synchronous request gets no plan of its own, since it is interpolated on the arm's
        // phase durations.
        if (asynchronous()) planAsynchronous("");
    }
    if (c.exAxisMotionStatus == 1 && asynchronous()) {
        // During a reconnection the count stands still, and with it the set-point, so the move
        // later continues where it stopped.
        if (mcb.exAxisReconnectState == 0) c.exAxisMotionCount++;
        if (c.exAxisMotionCount >= c.exAxisMotionTotalCount) {
            c.exAxisMotionCount = 0;
            c.exAxisMotionStatus = 0;
            // Brings the servo position up to the place where this move ended.
            for (int i = 0; i < kAxes; i++) mpb.servoJExAxisPos[i] = (float)mpb.externalAxisPos[i];
        }
    }
    if (SharedLoad(mcb.pauseReq) == 1 && c.exAxisMotionStatus == 1 && asynchronous()) {
        // Status 2 is taken back when the move is too close to its start or end to brake. The
        // attempt is repeated in the next cycle while the pause is requested, and near the end the
        // move simply finishes.
        c.exAxisMotionStatus = 2;
        if (exAxisSlowDownPauseRecordProcess() == -1) c.exAxisMotionStatus = 1;
    }
    // Resuming starts from status 3, so a pause released during braking first brakes to rest.
    if (SharedLoad(mcb.pauseReq) == 0 && c.exAxisMotionStatus == 3 && asynchronous()) {
        c.exAxisMotionStatus = 1;
        c.exAxisMotionCount = 0;
        exAxisSlowDownPauseResumeProcess();
    }
    return 0;
}

int exAxisMotion_Asyn(void) {
    if (!asynchronous()) return 0;
    if (ctl().exAxisMotionStatus == 1) {
        double out[kAxes];
        sampleAsynchronous((long)ctl().exAxisMotionCount, out);
        // The four set-points are written whether in use or not; externalAxisPosToEncoder still
        // gives an unused axis an encoder target of 0.
        for (int i = 0; i < kAxes; i++) how.auxAngSet[i] = (float)out[i];
    } else if (ctl().exAxisMotionStatus == 2) {
        exAxisSlowDownPauseComputePos_Asyn();
    }
    return 0;
}

int exAxisInterpolation_Syn(const double *startPoint, const double *endPoint, int numPoint, JMC_TIMES tTraj,
                            double *exPoint) {
    const double t = numPoint / 1000.0;
    const double tPs = tTraj.tPs, tCrs = tTraj.tCrs, tNgt = tTraj.tNgt;
    // The distance equals vmax times this span, as each ramp covers half of what full speed would.
    // With phases of 0.5, 1 and 0.5 s and a distance of 150, the span is 1.5 s, vmax 100 and the
    // acceleration 200.
    const double span = tPs / 2 + tCrs + tNgt / 2;
    for (int i = 0; i < kAxes; i++) {
        const double d = endPoint[i] - startPoint[i];
        const double dist = std::fabs(d);
        // An axis without travel, or an arm move without an acceleration phase, stays at the
        // start; the divisions by dist, span and tPs below would fail otherwise.
        if (dist < 1e-6 || span < 1e-6 || tPs < 1e-6) {
            exPoint[i] = startPoint[i];
            continue;
        }
        const double vmax = dist / span;
        // The limit is the configured maximum, not the reduced speed of the request. The axis must
        // cover its distance in the arm's time, so a short arm move with long axis travel ends
        // here.
        if (vmax > (double)mcb.exAxisJlc[i].exAxisVel) {
            SharedStore(mcb.cmdPointError, kxCtlExAxisCmdSpeedOver);
            Write_Log(LOG_ERR, "exAxisNum(1-4):%d over vel %f time %f %f %f", i + 1, vmax, tPs, tCrs, tNgt);
            exPoint[i] = startPoint[i];
            return -1;
        }
        // Accelerate over tPs and decelerate over tNgt, each at its own rate,
        // so that the axis arrives with zero speed when the arm does.
        const double acc = vmax / tPs;
        double s;
        if (t < tPs) {
            s = acc * t * t / 2;
        } else if (t < tPs + tCrs) {
            s = vmax * tPs / 2 + vmax * (t - tPs);
        } else if (tNgt >= 1e-6 && t < tPs + tCrs + tNgt) {
            const double t3 = t - tPs - tCrs;
            s = vmax * tPs / 2 + vmax * tCrs + vmax * t3 - (vmax / tNgt) * t3 * t3 / 2;
        } else {
            s = dist;
        }
        // The path length s is unsigned; d / dist restores the direction as +1 or -1.
        exPoint[i] = startPoint[i] + s * d / dist;
    }
    return 0;
}

int exAxisComputePos_Syn_Joint(int n) {
    synchronousSetPoints(n, mpb.finalJntTime);
    return 0;
}

int exAxisComputePos_Syn_Cart(long blendTime) {
    synchronousSetPoints(blendTime, mpb.finalTrjTime);
    return 0;
}

int exAxisSlowDownPauseRecord_Joint(void) {
    recordSynchronousPause(mpb.finalJntTime);
    return 0;
}

int exAxisSlowDownPauseRecord_Cart(void) {
    recordSynchronousPause(mpb.finalTrjTime);
    return 0;
}

int exAxisSlowDownPauseComputePos_Syn_Joint(double *dccExAxis) {
    if (!synchronousActive()) return 0;
    SLOWDOWN_PAUSE &p = mcb.slowDownPause;
    const double r = mpb.posCmdDoneRange;
    for (int i = 0; i < kAxes; i++) {
        double v = p.pauseVel_ExAxis[i];
        if (v > r) {
            // Position and speed are carried from call to call in the pause record. At speed 10
            // and deceleration 100, one cycle adds 0.01 - 0.00005 = 0.00995 and leaves a speed of
            // 9.9.
            p.pauseStartPos_ExAxis[i] += v * kCycle - dccExAxis[i] * kCycle * kCycle / 2;
            v -= dccExAxis[i] * kCycle;
        } else if (v < -r) {
            p.pauseStartPos_ExAxis[i] += v * kCycle + dccExAxis[i] * kCycle * kCycle / 2;
            v += dccExAxis[i] * kCycle;
        } else {
            // Below the threshold the axis holds its last set-point. Without this band the speed
            // would flip its sign from cycle to cycle instead of reaching 0.
            v = 0;
            p.pauseStartPos_ExAxis[i] = how.auxAngSet[i];
        }
        p.pauseVel_ExAxis[i] = v;
        if (enabled(i)) how.auxAngSet[i] = (float)p.pauseStartPos_ExAxis[i];
    }
    return 0;
}

int exAxisSlowDownPauseResume(void) {
    if (!synchronousActive()) return 0;
    // The target stays as it was, so the next interpolation covers just the remaining distance
    // from the recorded end.
    for (int i = 0; i < kAxes; i++) ctl().exAxisRequest.exAxisStartPos[i] = mcb.slowDownPause.pauseEndPos_ExAxis[i];
    return 0;
}

int exAxisSlowDownPauseRecordProcess(void) {
    EXTERNALAXIS_CONTROL &c = ctl();
    if (c.exAxisNum == 0) return 0;
    const int64_t count = (int64_t)c.exAxisMotionCount, total = (int64_t)c.exAxisMotionTotalCount;
    // Leaves room for the samples on either side: with a total of 2001, counts 2 to 1997 can be
    // paused.
    if (count < 2 || count >= total - 3) return -1;
    SLOWDOWN_PAUSE &p = mcb.slowDownPause;
    for (int i = 0; i < kAxes; i++) p.pauseVel_ExAxis[i] = c.exAxisSpeedCmd[i];
    // The caller has usually advanced the count in this cycle, so count - 1 is the point before
    // it. The braking curve gives its first output 1 ms after this start.
    sampleAsynchronous((long)(count - 1), p.pauseStartPos_ExAxis);
    // The braking end lies 100 cycles ahead, or half the count early in the move: 40 gives 60, 500
    // gives 600. Near the end it is held at total - 3. At constant speed v this is about 0.1 v, a
    // third of v times the braking time, for which the cubic slows to 0 without turning back.
    int64_t m = count < 100 ? count + count / 2 : count + 100;
    if (count + 100 >= total - 3) m = total - 3;
    sampleAsynchronous((long)m, p.pauseEndPos_ExAxis);
    const double *v = p.pauseVel_ExAxis, *s = p.pauseStartPos_ExAxis, *e = p.pauseEndPos_ExAxis;
    Write_Log(LOG_DEBUG, "pauseVel_ExAxis:%f %f %f %f", v[0], v[1], v[2], v[3]);
    Write_Log(LOG_DEBUG, "pauseStartPos_ExAxis:%f %f %f %f", s[0], s[1], s[2], s[3]);
    Write_Log(LOG_DEBUG, "pauseEndPos_ExAxis:%f %f %f %f", e[0], e[1], e[2], e[3]);
    return 0;
}

int exAxisSlowDownPauseComputePos_Asyn(void) {
    EXTERNALAXIS_CONTROL &c = ctl();
    const SLOWDOWN_PAUSE &p = mcb.slowDownPause;
    if (c.exAxisPauseCalcuFlag == 0) {
        c.exAxisPauseCalcuFlag = 1;
        g_mo.brakeCount = 0;
        g_mo.brakeTime = kBrakeTime;
        const double T = g_mo.brakeTime;
        // Cubic from the recorded position and speed to the braking end at rest.
        for (int i = 0; i < kAxes; i++) {
            const double ps = p.pauseStartPos_ExAxis[i], vs = p.pauseVel_ExAxis[i], pe = p.pauseEndPos_ExAxis[i];
            g_mo.a0[i] = ps;
            g_mo.a1[i] = vs;
            // From 0 at speed 30 to position 3 in 0.3 s, a2 is -100 and a3 about 111.1; at 0.3 s
            // the position is 9 - 9 + 3 = 3 and the speed 30 - 60 + 30 = 0.
            g_mo.a2[i] = 3 * (pe - ps) / (T * T) - 2 * vs / T;
            g_mo.a3[i] = vs / (T * T) - 2 * (pe - ps) / (T * T * T);
        }
        const double *k[4] = {g_mo.a0, g_mo.a1, g_mo.a2, g_mo.a3};
        for (int n = 0; n < 4; n++)
            Write_Log(LOG_DEBUG, "a%d:%f %f %f %f", n, k[n][0], k[n][1], k[n][2], k[n][3]);
    }
    const double tau = g_mo.brakeCount / 1000.0 + kCycle;
    for (int i = 0; i < kAxes; i++) {
        const double pos = g_mo.a0[i] + g_mo.a1[i] * tau + g_mo.a2[i] * tau * tau + g_mo.a3[i] * tau * tau * tau;
        if (enabled(i)) how.auxAngSet[i] = (float)pos;
    }
    g_mo.brakeCount++;
    if (g_mo.brakeCount > kBrakeCycles) {
        // Status 3 is what exAxisRequestControl waits for before resuming, and clearing the flag
        // makes the next pause compute new coefficients.
        c.exAxisMotionStatus = 3;
        c.exAxisPauseCalcuFlag = 0;
    }
    return 0;
}

int exAxisSlowDownPauseResumeProcess(void) {
    if (ctl().exAxisNum == 0) return 0;
    for (int i = 0; i < kAxes; i++) ctl().exAxisRequest.exAxisStartPos[i] = mcb.slowDownPause.pauseEndPos_ExAxis[i];
    // Plans a complete new profile from rest at the braking end to the old target. The caller has
    // set the count back to 0 to match it.
    planAsynchronous("Resume");
    return 0;
}

int exAxisRePlanningProcess(const double *exAxisStartPos) {
    // Target and limits stay those of the request. The count is not reset here, although it now
    // refers to the new profile.
    for (int i = 0; i < kAxes; i++) ctl().exAxisRequest.exAxisStartPos[i] = exAxisStartPos[i];
    planAsynchronous("RePlanning");
    return 0;
}

int externalAxisPosToEncoder(int auxJntsNo, HOW *h, EXTERNALAXIS_JLC *jlc) {
    // During a homing auxEncSet may carry the search speeds, so neither conversion touches its
    // values until endHoming clears the flag.
    if (ctl().exAxisHoming != 0) return 0;
    for (int i = 0; i < auxJntsNo && i < kAxes; i++) {
        if (!enabled(i)) {
            h->auxEncSet[i] = 0;
        } else if (convertible(jlc[i])) {
            // Position 25 with a lead of 10 and 1000 counts per turn gives 2500; fractions of a
            // count are cut off toward 0.
            h->auxEncSet[i] = (int64_t)(h->auxAngSet[i] / jlc[i].exAxisLead * (float)jlc[i].encResolution);
        }
    }
    return 0;
}

int externalAxisEncoderToPos(int auxJntsNo, HOW *h, EXTERNALAXIS_JLC *jlc) {
    if (ctl().exAxisHoming != 0) return 0;
    for (int i = 0; i < auxJntsNo && i < kAxes; i++) {
        if (!enabled(i)) {
            h->auxAng[i] = 0;
        } else if (convertible(jlc[i])) {
            h->auxAng[i] = (float)h->auxEnc[i] / (float)jlc[i].encResolution * jlc[i].exAxisLead;
        }
    }
    return 0;
}

int externalAxisSpeedCalculateCMD(double *speed) {
    speedCommand(speed);
    return 0;
}

int externalAxisSpeedCalculateBack(double *speed) {
    speedBack(speed);
    return 0;
}

namespace {

// One axis's status from its drive words; a disabled axis reads all zero.
void updateAxisStatus(int i, EXTERNALAXIS_STATUS &s, double speedCmd, double speedBack) {
    EXTERNALAXIS_CONTROL &c = ctl();
    if (!enabled(i)) {
        memset(&s, 0, sizeof s);
        return;
    }
    s.exAxisPosBack = how.auxAng[i];
    s.exAxisSpeedBack = speedBack;
    // A pause takes this speed as the start of its braking, so the status update has to run in the
    // cycle for the braking to begin at the true speed.
    c.exAxisSpeedCmd[i] = speedCmd;
    const uint16_t word = how.auxStatusWord[i];
    if (mcb.exAxisComType != 1) {
        s.exAxisErrorCode = c.exAxisErrorCode[i];
        s.exAxisHomeStatus = (uint8_t)(c.exAxisHomeStatusWord[i] & 0xFF);
        statusFlags(s, word);
        return;
    }
    // Axis 1's error slot carries the control box's own code.
    if (i > 0) s.exAxisErrorCode = how.auxErrorCode[i];
    // With bit 12 set the low byte is the homing status, otherwise it holds the flags: 0x1002
    // gives homing status 2, 0x0003 sets ready and in position. The part not sent keeps its last
    // value.
    if (word & 0x1000) {
        s.exAxisHomeStatus = (uint8_t)(word & 0xFF);
    } else {
        statusFlags(s, word);
    }
}

}  // namespace

int externalAxisStatusUpdate(void) {
    double cmd[kAxes], back[kAxes];
    speedCommand(cmd);
    speedBack(back);
    for (int i = 0; i < kAxes; i++) {
        // The record is built aside and stored whole: the command threads
        // read it meanwhile. The motion thread is its only writer.
        EXTERNALAXIS_STATUS s = mpb.externalAxisStatus[i];
        updateAxisStatus(i, s, cmd[i], back[i]);
        SharedStoreBytes(&mpb.externalAxisStatus[i], &s, sizeof s);
    }
    return 0;
}

int externalAxisHomingDoneProcess(void) {
    EXTERNALAXIS_CONTROL &c = ctl();
    if (c.exAxisNum == 0) return 0;
    if (c.exAxisHoming != 1) {
        g_mo.homingCount = 0;
        return 0;
    }
    g_mo.homingCount++;
    // The axis number counts from 1; a value outside 1 to 4 falls back to the first entry, so the
    // index stays inside the arrays.
    const int idx = c.exAxisHomeNum >= 1 && c.exAxisHomeNum <= kAxes ? c.exAxisHomeNum - 1 : 0;
    const uint8_t status = mpb.externalAxisStatus[idx].exAxisHomeStatus;
    if (status == 0x01) {
        // The homing has been taken up, so the start word is withdrawn while the wait for a final
        // status goes on.
        c.exAxisHomeControlWord[idx] = 0;
    } else if (status == 0x02 && g_mo.homingCount > kHomeSettleCycles) {
        // Both set-points become 0 before endHoming releases the conversions, so the first target
        // after the homing is the new zero. The word 0x0001 keeps the drive enabled.
        how.auxAngSet[idx] = 0;
        how.auxEncSet[idx] = 0;
        how.auxControlWord[idx] = 0x0001;
        endHoming(idx, true);
        // The new zero removes the cause of a command difference error, so that error is cleared
        // here; a different one stays.
        if (SharedLoad(mcb.cmdPointError) == kxCtlExAxisCmdDiffError) {
            SharedStore(mcb.cmdPointError, kxCtlCmdPointOK);
            doConfigHandle(1, 0);
        }
        return 0;
    } else if ((status == 0x03 || status == 0x80) && g_mo.homingCount > kHomeSettleCycles) {
        endHoming(idx, false);
        return 0;
    }
    // After 120 s without a final status the axis counts as not homed, and with encoder type 0
    // jmcExternalAxisPTP then refuses it.
    if (g_mo.homingCount > kHomeTimeoutCycles) endHoming(idx, false);
    return 0;
}

// Returns the speed history, homing time and braking curve to their start values; the current
// request and its status in mcb are not touched.
void exAxisMotionStateReset(void) { g_mo = MotionState(); }
