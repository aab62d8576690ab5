// Jogging: one joint, one Cartesian degree of freedom of the base, tool or
// work-piece frame, or one external axis, moved along a trapezoid of a
// single jog coordinate until a stop, the maximum distance or a failed
// check. The command side starts and stops; the motion thread runs one jog
// cycle per millisecond and writes the commanded joints directly, past the
// motion queue.

#include <math.h>
#include <string.h>

#include <atomic>
#include <mutex>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/kinematics/jmcexaxisblock.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/online/jmconlinemodify.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "motionctl/planning/jmcadvancemath_jog_testhooks.h"
#include "motionctl/planning/jmcmovebuild.h"

namespace {

enum JogMode { JOG_JOINT = 1, JOG_BASE = 2, JOG_TOOL = 4, JOG_EXAXIS = 5, JOG_WORKPIECE = 10 };
constexpr int kJogFilterLength = 4;

// Speed of the jog coordinate when braking began (or would begin).
float s_stopVel = 0;

// The rate the braking keeps, chosen in its first cycle; 0 before.
float s_brakeAcc = 0;

// The count of motion stops when the jog started, written by the starting
// command thread: a stop asked since then brakes the jog on its own profile.
uint32_t s_stopsBeforeJog = 0;

// The jog cycle is switched on or off under this lock, and what must not
// stand beside a running jog (a client's pause) is stored under it only once
// no jog was seen running: no jog begins between that check and the store.
std::mutex jogSwitchMutex;

// Runs between the check and the store; only tests set it.
std::atomic<NoJogSeamFn> s_noJogSeam{nullptr};

// Cycles run since the profile came to rest: the set-point filter still holds
// the last increments, and the jog ends only once it has given them out.
int s_settleCycles = 0;

// Set by the first step of the jog's profile. Until then a jog switched on
// while a stop still brakes waits for the braking to end: set off at once, it
// would step from the braking's speed to its own.
uint8_t s_profileSetOff = 0;

// The request, the mode and the cycle flag are read by other threads and are
// stored whole, the flag last; the rest belongs to the thread running the jog.
void clearJogState() {
    JOG_CONTROL &jc = mcb.jogControl;
    SharedStore(jc.motionCTL, 0);
    SharedStore(jc.modeCTL, 0);
    jc.jointNumCTL = 0;
    jc.directionCTL = 0;
    jc.velMax = jc.accMax = jc.distanceMax = 0;
    jc.velocityCTL = jc.timeCTL = jc.accTime = jc.constTime = 0;
    jc.positionCTL = jc.positionCTLLast = 0;
    jc.motionDone = 0;
    memset(&jc.average_filter_jog_joint, 0, sizeof jc.average_filter_jog_joint);
    memset(jc.average_filter_jog_cart, 0, sizeof jc.average_filter_jog_cart);
    memset(jc.average_filter_jog_tool, 0, sizeof jc.average_filter_jog_tool);
    memset(&jc.average_filter_jog_exaxis, 0, sizeof jc.average_filter_jog_exaxis);
    memset(jc.average_filter_jog_wp, 0, sizeof jc.average_filter_jog_wp);
    SharedStore(s_profileSetOff, 0);
    SharedStore(jc.jogCycleFlag, 0);
    s_stopVel = 0;
    s_brakeAcc = 0;
    SharedStore(s_settleCycles, 0);
}

// The set-point filters start full, of no increment for the joint and the
// external-axis jog and of the joints where the arm stands for the others: a
// window still filling hands its values out unfiltered and then steps back
// to their average.
void primeFilters() {
    JOG_CONTROL &jc = mcb.jogControl;
    jc.average_filter_jog_joint.count = kJogFilterLength - 1;
    jc.average_filter_jog_exaxis.count = kJogFilterLength - 1;
    AVERAGE_FILTER *const banks[] = {jc.average_filter_jog_cart, jc.average_filter_jog_tool, jc.average_filter_jog_wp};
    for (AVERAGE_FILTER *bank : banks) {
        for (int j = 0; j < 6; j++) {
            for (int i = 0; i <= kJogFilterLength; i++) bank[j].filterBuff[i] = mpb.jC.v[j];
            bank[j].count = kJogFilterLength - 1;
        }
    }
}

bool isStartCode(uint8_t c) { return c == 0 || c == 2 || c == 4 || c == 6 || c == 8; }
bool isStopCode(uint8_t c) { return c == 1 || c == 3 || c == 5 || c == 7 || c == 9; }

bool isEtcp(int toolNum) { return movebuild::isEtcpTool(toolNum); }
bool hasTool(int toolNum) { return toolNum != 0 && !isEtcp(toolNum); }

TRSF invert(const TRSF &t) {
    TRSF out;
    invertTrsf(&out, &t);
    return out;
}

TRSF mult(const TRSF &a, const TRSF &b) {
    TRSF out;
    multTrsf(&out, &a, &b);
    return out;
}

// The pose whose degree of freedom a base or work-piece jog moves: the TCP,
// or the flange for the bare flange and for an external-TCP tool.
TRSF jogPoseInBase() { return hasTool(SharedLoad(mpb.toolNum)) ? mult(mpb.tC, jmcLoadFrame(mpb.TOOL)) : mpb.tC; }

TRSF flangeOfJogPose(const TRSF &pose) { return hasTool(SharedLoad(mpb.toolNum)) ? mult(pose, invert(jmcLoadFrame(mpb.TOOL))) : pose; }

// Moves pose by delta along (j 0..2) or about (j 3..5) the axes of the frame
// the pose is given in; the angles are rebuilt near the continuity reference.
TRSF shiftInFrame(const TRSF &pose, int j, double delta) {
    double rz = 0, ry = 0, rx = 0;
    trsfToRpyRt(&rz, &ry, &rx, &pose, &mpb.rpyRef);
    VECT p = pose.p;
    TRSF rotated = pose;
    if (j < 3) {
        (j == 0 ? p.x : j == 1 ? p.y : p.z) += delta;
    } else {
        ROTRSF r, old = {pose.n, pose.o, pose.a}, out;
        rotAxisFSita(j == 3 ? 1 : 0, j == 4 ? 1 : 0, j == 5 ? 1 : 0, delta * M_PI / 180.0, &r);
        multRotrsf(&out, &r, &old);
        rotated.n = out.n;
        rotated.o = out.o;
        rotated.a = out.a;
        trsfToRpyRt(&rz, &ry, &rx, &rotated, &mpb.rpyRef);
    }
    TRSF t;
    unitTrsf(&t);
    rpyToTrsf(&t, rz, ry, rx);
    t.p = p;
    return t;
}

// Joints q for the flange target and the checks of a Cartesian jog; the
// filtered joints become the command.
int solveAndCheck(const TRSF &target, AVERAGE_FILTER *bank) {
    TRSF ref;
    unitTrsf(&ref);
    unsigned long config = 0;
    newFwdKinematics(&ref, &config, mpb.jC.v);
    double q[6] = {0, 0, 0, 0, 0, 0};
    int rc = newInvKinematics(1, mpb.jC.v, q, target, &config);
    bool singular = rc == 1 || fabs(q[4]) < 0.01;
    if ((mcb.robotType == 901 || mcb.robotType == 902) && fabs(q[4] - 180.0) < 0.01) singular = true;
    if (singular) {
        jmcStop();
        SharedStore(mpb.strangePos, 1);
        SharedStore(mcb.motionAlarm, kxCtlStrangPosAlarm);
        clearJogState();
        return -2;
    }
    SharedStore(mpb.strangePos, 0);
    for (int j = 0; j < 6; j++) {
        if (fabs(q[j] - mpb.jC.v[j]) * 1000.0 > 2.0 * mpb.defaultJointVel.v[j]) {
            SharedStore(mcb.cmdPointError, kxCtlJoint1CmdSpeedOver + j);
            const double *c = mpb.jC.v;
            Write_Log(LOG_ERR, "v %f %f %f %f %f %f", q[0], q[1], q[2], q[3], q[4], q[5]);
            Write_Log(LOG_ERR, "vLast %f %f %f %f %f %f", c[0], c[1], c[2], c[3], c[4], c[5]);
            Write_Log(LOG_ERR, "tC %f %f %f", mpb.tC.p.x, mpb.tC.p.y, mpb.tC.p.z);
            Write_Log(LOG_ERR, "tCnew %f %f %f", target.p.x, target.p.y, target.p.z);
            clearJogState();
            return -4;
        }
    }
    for (int j = 0; j < 6; j++) {
        if (q[j] < jlc.jmin[j] || q[j] > jlc.jmax[j]) {
            SharedStore(mcb.cmdPointError, kxCtlJogCmdOver);
            clearJogState();
            return -3;
        }
    }
    for (int j = 0; j < 6; j++) {
        double filtered = q[j];
        moveAverage(bank, q[j], j, kJogFilterLength, &filtered);
        SharedStore(mpb.jC.v[j], filtered);
    }
    SharedStoreFrame(mpb.tC, target);
    return 0;
}

int jogJoint(int j, double delta, bool positive) {
    JOG_CONTROL &jc = mcb.jogControl;
    const double next = mpb.jC.v[j] + delta;
    if ((!positive && next < jlc.jmin[j]) || (positive && next > jlc.jmax[j])) {
        SharedStore(mcb.cmdPointError, kxCtlJogCmdOver);
        clearJogState();
        return -3;
    }
    double filtered = delta;
    moveAverage(&jc.average_filter_jog_joint, delta, 0, kJogFilterLength, &filtered);
    SharedStore(mpb.jC.v[j], mpb.jC.v[j] + filtered);
    unsigned long config = 0;
    TRSF command = mpb.tC;
    newFwdKinematics(&command, &config, mpb.jC.v);
    SharedStoreFrame(mpb.tC, command);
    return 0;
}

int jogBase(int j, double delta) {
    const TRSF moved = shiftInFrame(jogPoseInBase(), j, delta);
    return solveAndCheck(flangeOfJogPose(moved), mcb.jogControl.average_filter_jog_cart);
}

int jogTool(int j, double delta) {
    TRSF target;
    if (!isEtcp(SharedLoad(mpb.toolNum))) {
        TRSF d;
        unitTrsf(&d);
        if (j < 3) {
            (j == 0 ? d.p.x : j == 1 ? d.p.y : d.p.z) = delta;
        } else {
            rpyToTrsf(&d, j == 5 ? delta : 0, j == 4 ? delta : 0, j == 3 ? delta : 0);
        }
        target = SharedLoad(mpb.toolNum) == 0 ? mult(mpb.tC, d) : mult(mult(mult(mpb.tC, jmcLoadFrame(mpb.TOOL)), d), invert(jmcLoadFrame(mpb.TOOL)));
    } else {
        // x, y, z, then the angles about x, y and z of the external tool.
        double v[6] = {0, 0, 0, 0, 0, 0};
        double roll = 0, pitch = 0, yaw = 0;
        trsfToEtcpInEtool(SharedLoad(mpb.toolNum), mpb.tC, &v[0], &v[1], &v[2], &roll, &pitch, &yaw);
        v[3] = yaw;
        v[4] = pitch;
        v[5] = roll;
        v[j] += delta;
        TRSF tcp = movebuild::poseTrsf(v[0], v[1], v[2], v[3], v[4], v[5]);
        target = mpb.tC;
        trsfToEndInBase(SharedLoad(mpb.toolNum), tcp, &target);
    }
    return solveAndCheck(target, mcb.jogControl.average_filter_jog_tool);
}

int jogWorkPiece(int j, double delta) {
    if (isEtcp(SharedLoad(mpb.toolNum))) return solveAndCheck(shiftInFrame(mpb.tC, j, delta), mcb.jogControl.average_filter_jog_wp);
    const TRSF inBase = jogPoseInBase();
    TRSF inExAxis = inBase, inWorkPiece = inBase;
    toolInBaseTrsfToToolInExAxis_RealTime(inBase, mcb.exAxisDHPara, mpb.externalAxisInBase_RT, &inExAxis);
    baseTrsfToWorkPiece(SharedLoad(mpb.workPieceNum), inExAxis, &inWorkPiece);
    const TRSF moved = flangeOfJogPose(shiftInFrame(inWorkPiece, j, delta));
    TRSF backInExAxis = moved, backInBase = moved;
    workPieceTrsfToBase(SharedLoad(mpb.workPieceNum), moved, &backInExAxis);
    toolInExAxisTrsfToToolInBase_RealTime(backInExAxis, mcb.exAxisDHPara, mpb.externalAxisInBase_RT, &backInBase);
    return solveAndCheck(backInBase, mcb.jogControl.average_filter_jog_wp);
}

int jogExAxis(int j, double delta, bool positive) {
    JOG_CONTROL &jc = mcb.jogControl;
    const double next = how.auxAngSet[j] + delta;
    if (next < mcb.exAxisJlc[j].exAxisMin || next > mcb.exAxisJlc[j].exAxisMax) {
        SharedStore(mcb.cmdPointError, kxCtlJogCmdOver);
        clearJogState();
        return -3;
    }
    if (mcb.exAxisControl.exAxisNum != 0) {
        const EXTERNALAXIS_STATUS &st = mpb.externalAxisStatus[j];
        if (st.exAxisALM || st.exAxisFLERR || (st.exAxisNLMT && !positive) || (st.exAxisPLMT && positive) ||
            st.exAxisOFLIN || st.exAxisAbsOFLN) {
            clearJogState();
            return -1;
        }
    }
    double filtered = delta;
    moveAverage(&jc.average_filter_jog_exaxis, delta, 0, kJogFilterLength, &filtered);
    how.auxAngSet[j] += (float)filtered;
    return 0;
}

bool gatesPass() {
    const JOG_CONTROL &jc = mcb.jogControl;
    const bool exAxis = jc.modeCTL == JOG_EXAXIS;
    const uint32_t cmdErr = SharedLoad(mcb.cmdPointError);
    if (SharedLoad(mcb.emergencyStopFlag) == 1 || SharedLoad(mcb.enabled) == 0) return false;
    if (SharedLoad(mcb.safetyDoorAlarm) == kxSafetyDoorAlarm && mcb.remoteMode == 0) return false;
    // The queue before the planner: a request leaving the queue is already pending.
    if (jmcCmdQueueIsFree() != 1 || jmcIdelState() != 1) return false;
    if (SharedLoad(mcb.fileError) != kxCtlFileOK) return false;
    if (exAxis && (cmdErr == kxCtlExAxisCmdDiffError || cmdErr == kxCtlExAxisComError ||
                   cmdErr == kxCtlExAxisComLossError))
        return false;
    if (jc.accMax < 1e-6f) return false;
    if (exAxis && mcb.exAxisControl.exAxisNum != 0 && SharedLoad(mpb.externalAxisStatus[jc.jointNumCTL].exAxisRDY) == 0)
        return false;
    return SharedLoad(mcb.collisionError) == kxCtlCollisionOK;
}

// One step of the trapezoid of the jog coordinate.
void profileStep() {
    JOG_CONTROL &jc = mcb.jogControl;
    const uint8_t code = SharedLoad(jc.motionCTL);
    const bool stopAsked = jmcStopCount() != SharedLoad(s_stopsBeforeJog);
    const float V = jc.velMax, A = jc.accMax, D = jc.distanceMax;
    const float Da = V * V / (2 * A);
    // Full speed is reached at V / A, between two samples: the cruise goes
    // on from there, not from the last accelerating sample, whose position
    // lies short of V^2 / 2A by up to a sample's travel at V.
    const float Tv = V / A;
    const float S = 2 * Da <= D ? D - Da : D / 2;
    const float t = jc.timeCTL;
    const float sign = jc.directionCTL == 1 ? 1.0f : -1.0f;
    const bool cruising = Tv <= t;
    const float driveSpeed = cruising ? sign * V : sign * A * t;
    const float drivePosition = cruising ? sign * (V * V / (2 * A) + V * (t - Tv)) : driveSpeed * t / 2;
    // No sample is driven past the braking point: braking from beyond it
    // would reach the distance still moving.
    if (isStartCode(code) && !stopAsked && fabsf(drivePosition) <= S) {
        if (cruising)
            jc.constTime = t;
        else
            jc.accTime = t;
        jc.velocityCTL = driveSpeed;
        jc.positionCTL = drivePosition;
        jc.timeCTL += mpb.sampleTime;
        s_stopVel = jc.velocityCTL;
    } else if (isStartCode(code) || isStopCode(code)) {
        const bool cruised = Tv <= jc.constTime;
        const float tau = cruised ? t - jc.constTime : t - jc.accTime;
        const float vs = s_stopVel, avs = fabsf(vs);
        const float from = cruised ? V * V / (2 * A) + V * (jc.constTime - Tv) : avs * avs / (2 * A);
        if (s_brakeAcc == 0) {
            // Braking for the distance takes exactly the way left, which is
            // at least what braking at A needs; a stop brakes at A.
            const float left = D - from;
            const bool forDistance = isStartCode(code) && !stopAsked && avs > 0 && left > 0;
            s_brakeAcc = forDistance && avs * avs / (2 * left) < A ? avs * avs / (2 * left) : A;
        }
        const float a = s_brakeAcc;
        float speed = vs - sign * a * tau;
        float travelled = from + avs * tau - a * tau * tau / 2;
        if (sign * speed < 1e-6f || travelled > D) {
            // The last step goes the rest of the way to where the braking
            // comes to rest, never past the distance.
            const float rest = fminf(from + avs * avs / (2 * a), D);
            travelled = fmaxf(sign * jc.positionCTL, rest);
            speed = 0;
            jc.motionDone = 1;
        }
        jc.velocityCTL = speed;
        jc.positionCTL = sign * travelled;
        jc.timeCTL += mpb.sampleTime;
    }
    if (code == 10) jc.motionDone = 1;
}

}  // namespace

int jmcStartJOG(JOG_CMD cmd) {
    if (!isStartCode(cmd.motionCmd)) return -1;
    // A joint or degree of freedom outside 1..6 would index past the tables.
    if (cmd.motionCmd != 6 && (cmd.jointNum < 1 || cmd.jointNum > 6)) return -1;
    clearJogState();
    SharedStore(s_stopsBeforeJog, jmcStopCount());
    JOG_CONTROL &jc = mcb.jogControl;
    // The idle motion thread reads the type and the mode every cycle.
    SharedStore(mpb.mpbType, JOGCmd);
    resetMoveAverage(mcb.average_filter_motion);
    jmcResetCmdPointError();
    SharedStore(mpb.interMode, JOINT);
    SharedStore(jc.motionCTL, cmd.motionCmd);
    const uint8_t modes[9] = {JOG_JOINT, 0, JOG_BASE, 0, JOG_TOOL, 0, JOG_EXAXIS, 0, JOG_WORKPIECE};
    SharedStore(jc.modeCTL, modes[cmd.motionCmd]);
    int j = cmd.jointNum - 1;
    if (jc.modeCTL == JOG_EXAXIS) {
        switch (cmd.jointNum) {
        case 1: j = 0; break;
        case 2: j = 1; break;
        case 4: j = 2; break;
        case 8: j = 3; break;
        default: SharedStore(mcb.paraError, kxCtlExAxisNumError); return -1;
        }
        jc.jointNumCTL = (uint8_t)j;
        if (SharedLoad(mpb.externalAxisStatus[j].exAxisRDY) == 0) return -2;
    }
    jc.jointNumCTL = (uint8_t)j;
    jc.directionCTL = cmd.direction;

    double vel = 0, acc = 0;
    switch (jc.modeCTL) {
    case JOG_JOINT:
        vel = mpb.defaultJointVel.v[j];
        acc = mpb.defaultJointAccel.v[j];
        break;
    case JOG_EXAXIS:
        vel = mcb.exAxisJlc[j].exAxisVel;
        acc = mcb.exAxisJlc[j].exAxisAcc;
        break;
    default:
        vel = j < 3 ? mpb.defaultTransVel : mpb.defaultRotVel;
        acc = j < 3 ? mpb.defaultTransAccel : mpb.defaultRotAccel;
        break;
    }
    vel *= movebuild::percentFactor(cmd.vel) * 0.3;
    acc *= movebuild::percentFactor(cmd.acc) * 0.3;
    // Under speed reduction every jog keeps to a quarter of the index's joint speed.
    if (movebuild::reducedSpeedActive() && vel > 0.25 * mpb.defaultJointVel.v[j]) vel = 0.25 * mpb.defaultJointVel.v[j];
    jc.velMax = (float)vel;
    jc.accMax = (float)acc;
    jc.distanceMax = cmd.maxDistance;
    return 0;
}

int jmcStopJOG(JOG_CMD cmd) {
    if (!isStopCode(cmd.motionCmd)) return -1;
    SharedStore(mcb.jogControl.motionCTL, cmd.motionCmd);
    return 0;
}

int jmcImmStopJOG(JOG_CMD cmd) {
    if (cmd.motionCmd != 10) return -1;
    SharedStore(mcb.jogControl.motionCTL, cmd.motionCmd);
    return 0;
}

int jmcJogCycleStartStop(uint8_t flag) {
    std::lock_guard<std::mutex> hold(jogSwitchMutex);
    SharedStore(mcb.jogControl.jogCycleFlag, flag);
    if (flag == 0) SharedStore(mcb.jogCycleStatus, 1);
    return 0;
}

int jmcGetJogCycleFlag(uint8_t *flag) {
    *flag = SharedLoad(mcb.jogControl.jogCycleFlag);
    return 0;
}

bool jmcJogCycleRuns(void) { return SharedLoad(mcb.jogControl.jogCycleFlag) == 1; }

bool jmcJogWaitsForStopBraking(void) { return jmcJogCycleRuns() && SharedLoad(s_profileSetOff) == 0; }

bool jmcUnlessJogRuns(int (*store)(void)) {
    std::lock_guard<std::mutex> hold(jogSwitchMutex);
    if (jmcJogCycleRuns()) return false;
    if (NoJogSeamFn seam = s_noJogSeam.load(std::memory_order_relaxed)) seam();
    store();
    return true;
}

void jmcSetNoJogSeamForTest(NoJogSeamFn fn) { s_noJogSeam.store(fn); }

int jmcJogCycleStatus(void) { return SharedLoad(mcb.jogCycleStatus); }

int jmcJogCycle(void) {
    if (!gatesPass()) {
        clearJogState();
        return -1;
    }
    if (SharedLoad(s_profileSetOff) == 0) {
        // This cycle's braking has run already: the jog sets off from where
        // it left the arm, once it has slowed every joint down.
        if (jmcStopBrakingRuns()) return 0;
        primeFilters();
        SharedStore(s_profileSetOff, 1);
    }
    JOG_CONTROL &jc = mcb.jogControl;
    const bool restedBefore = jc.motionDone == 1;
    if (!restedBefore) profileStep();
    // An immediate stop ends at once; a profile at rest first lets the filter
    // run out, or the set-point would stop from the speed it still held.
    const bool immediate = SharedLoad(jc.motionCTL) == 10;
    if (jc.motionDone == 1 && (immediate || SharedLoad(s_settleCycles) >= kJogFilterLength)) {
        Write_Log(LOG_DEBUG, "positionCTL %f", jc.positionCTL);
        SharedStore(mpb.mpbType, 0);
        clearJogState();
        return 1;
    }
    // The cycle the profile comes to rest in still takes its last step.
    double delta = 0;
    if (restedBefore) {
        SharedStore(s_settleCycles, SharedLoad(s_settleCycles) + 1);
    } else {
        delta = (double)jc.positionCTL - (double)jc.positionCTLLast;
        jc.positionCTLLast = jc.positionCTL;
    }
    const int j = jc.jointNumCTL;
    const bool positive = jc.directionCTL == 1;
    switch (jc.modeCTL) {
    case JOG_JOINT: return jogJoint(j, delta, positive);
    case JOG_BASE: return jogBase(j, delta);
    case JOG_TOOL: return jogTool(j, delta);
    case JOG_EXAXIS: return jogExAxis(j, delta, positive);
    case JOG_WORKPIECE: return jogWorkPiece(j, delta);
    default: return 0;
    }
}
