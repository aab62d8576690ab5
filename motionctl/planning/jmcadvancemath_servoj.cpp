// Streamed joint and torque set-points, runs of discrete Cartesian points
// at constant speed and the start of a look-ahead Cartesian trajectory: the
// builders that queue their requests (command threads) and the per-cycle
// interpolators of the set-point solve phase (motion thread).

#include <math.h>
#include <string.h>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "forcectl/torque/jmcjointtorque.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/kinematics/jmcexaxisblock.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/motiondata/jmcmoveledger.h"
#include "motionctl/online/jmconlinemodify.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "motionctl/planning/jmcmovebuild.h"
#include "motionctl/planning/jmcplanstate.h"

using namespace movebuild;

namespace {

// The queue number of the last streamed set-point appended: a stop ends the
// streaming mode, but the set-points a client sends after it still run.
uint64_t s_lastStreamedSeq = 0;

// Set once a stop has ended the streaming mode, until the next start or end;
// beside it the queue number the stream's way goes on from: its own last
// set-point, and at the stop at least the last request then queued (a stream
// that had sent none is drawn from where the arm stood at its start). A
// request queued after that one since the stop is another move: it takes
// the arm away from where the stream is drawn from.
uint8_t s_streamCutByStop = 0;
uint64_t s_streamOwnSeq = 0;

// A refusal without an error word keeps only the program line.
int refuseLine(int curLine, int result) {
    SharedStore(mpb.currentLine, curLine);
    return result;
}

// An empty request of a motion type with a fixed target, for the program line.
MOTION_REQUEST fixedTargetRequest(int interMode, int curLine) {
    MOTION_REQUEST mr = zeroRequest();
    mr.interMode = interMode;
    mr.targetType = 1;
    mr.targetFixed = 1;
    mr.mrType = MotionCmd;
    mr.curLine = curLine;
    return mr;
}

int queueRequest(const MOTION_REQUEST &mr) { return jmcMqAddToTail(&mr) < 0 ? -1 : 0; }

unsigned long configOf(const double *joints) {
    TRSF t;
    unitTrsf(&t);
    unsigned long config = 0;
    newFwdKinematics(&t, &config, joints);
    return config;
}

// Steps of a streamed interval: the nearest integer of interval * 1000 in
// single precision, halves away from zero.
long servoSteps(float interval) { return (long)roundf(interval * 1000.0f); }

// Share of the way at cycle n of steps; later cycles hold the target.
float servoShare(uint64_t n, long steps) {
    const float share = (float)(n + 1) / (float)steps;
    return share > 1.0f ? 1.0f : share;
}

// The goal pose of a streamed target: the TCP in the active work piece, or
// in the external tool for an external-TCP tool.
TRSF servoGoal(const double *joints, int toolNum, int workPieceNum) {
    TRSF flange;
    unitTrsf(&flange);
    unsigned long config = 0;
    newFwdKinematics(&flange, &config, joints);
    if (isEtcpTool(toolNum)) {
        double x = 0, y = 0, z = 0, roll = 0, pitch = 0, yaw = 0;
        trsfToEtcpInEtool(toolNum, flange, &x, &y, &z, &roll, &pitch, &yaw);
        return poseTrsf(x, y, z, yaw, pitch, roll);
    }
    TRSF tcp = flange;
    if (toolNum != 0) {
        const TRSF activeTool = jmcLoadFrame(mpb.TOOL);
        multTrsf(&tcp, &flange, &activeTool);
    }
    TRSF inExAxis = tcp, inWorkPiece = tcp;
    toolInBaseTrsfToToolInExAxis_RealTime(tcp, mcb.exAxisDHPara, mpb.externalAxisInBase_RT, &inExAxis);
    baseTrsfToWorkPiece(workPieceNum, inExAxis, &inWorkPiece);
    return inWorkPiece;
}

// The singular checks of a Cartesian start from the present joints; the
// program line is kept except for the wrist flip of types 901 and 902.
int refuseSingularStart(int curLine) {
    if (singularStart() == 0) return 0;
    const double j5 = mpb.j6.v[4];
    const bool flipped = (mcb.robotType == 901 || mcb.robotType == 902) && j5 > 179.99 && j5 < 180.01;
    if (!flipped) SharedStore(mpb.currentLine, curLine);
    return -2;
}

}  // namespace

int jmcServoJStartEnd(uint8_t status, int curLine) {
    SharedStore(mpb.currentLine, curLine);
    if (status > 1) return -1;
    SharedStore(mcb.servoJStatus, status);
    SharedStore(s_streamCutByStop, (uint8_t)0);
    SharedStore(s_streamOwnSeq, (uint64_t)0);
    return 0;
}

void jmcServoJStreamCutByStop(void) {
    // Everything queued up to now was cut by this stop or had ended before it.
    const uint64_t issued = jmcMoveLastIssued();
    if (SharedLoad(s_streamOwnSeq) < issued) SharedStore(s_streamOwnSeq, issued);
    SharedStore(s_streamCutByStop, (uint8_t)1);
}

std::mutex servoStreamSwitchMutex;

int jmcServoJStartIfIdle(int curLine) {
    std::lock_guard<std::mutex> hold(servoStreamSwitchMutex);
    if (!(jmcCmdQueueIsFree() && (jmcIdelState() || jmcDragState()) && jmcExAxisIdelState())) return 0;
    // A stop's braking goes on after the planner idles: a stream opened then
    // is drawn where the arm no longer stands once it does.
    if (jmcStopBrakingRuns()) return 0;
    jmcServoJStartEnd(1, curLine);
    return 1;
}

int jmcServoJStreaming(void) {
    if (SharedLoad(mcb.servoJStatus) == 1) return 1;
    // A streamed set-point still queued or running counts as a stream on:
    // a move run among them would step the arm from where they lead.
    const uint64_t seq = SharedLoad(s_lastStreamedSeq);
    if (seq == 0) return 0;
    // A ledger begun afresh since (its numbers start again) or a queue and
    // arm at rest leave no streamed set-point behind: the mark is forgotten,
    // unless a client has streamed another meanwhile.
    if (seq > jmcMoveLastIssued() || (jmcCmdQueueIsFree() && jmcIdelState())) {
        SharedCompareExchange(s_lastStreamedSeq, seq, (uint64_t)0);
        return 0;
    }
    return jmcMoveFate(seq) == MOVE_UNDECIDED ? 1 : 0;
}

int jmcServoJTStartEnd(uint8_t status, int curLine) {
    SharedStore(mpb.currentLine, curLine);
    if (status > 1) return -1;
    SharedStore(mcb.servoJTStatus, status);
    if (status == 0) SharedStore(mpb.interMode, JOINT);
    return 0;
}

int jmcServoJ(SERVOJ_PARA para, int curLine) {
    MOTION_REQUEST mr = fixedTargetRequest(SERVOJOINT, curLine);
    float global = 0, local = 0;
    speedScaleCalculate(&global, &local, para.vel);
    const double vel = percentFactor(para.vel) * global * local;
    const double acc = percentFactor(para.acc) * global * local;
    for (int j = 0; j < 6; j++) {
        mr.jointVel.v[j] = mpb.defaultJointVel.v[j] * vel;
        mr.jointAccel.v[j] = mpb.defaultJointAccel.v[j] * acc;
    }
    double q[6];
    jointsOf(para.servoJCmd, q);
    for (int j = 0; j < 6; j++) {
        if (q[j] <= jlc.jmin[j] || q[j] >= jlc.jmax[j]) {
            SharedStore(mcb.cmdPointError, kxCtlPtpCmdOver);
            SharedStore(mpb.currentLine, curLine);
            return -2;
        }
    }
    for (int j = 0; j < 6; j++) {
        if (isnan(q[j])) {
            Write_Log(LOG_ERR, "servoJ joint:%f %f %f %f %f %f", q[0], q[1], q[2], q[3], q[4], q[5]);
            SharedStore(mpb.currentLine, curLine);
            return -2;
        }
    }
    mr.interval = para.interval;
    mr.filterTime = para.filterTime;
    mr.jointPos = jntsOf(para.servoJCmd);
    mr.configTarget = configOf(q);
    // The motion thread sets tool and work piece as it takes up each streamed point.
    mr.toolNum = SharedLoad(mpb.toolNum);
    mr.workPieceNum = SharedLoad(mpb.workPieceNum);
    memcpy(mr.servoJExAxisPos, para.exAxisPos, sizeof(mr.servoJExAxisPos));
    mr.servoJCmdNum = para.servoJCmdNum;
    mr.goalPos = servoGoal(q, mr.toolNum, mr.workPieceNum);
    // Queued behind (or after) a move taken since the stop, the set-point
    // would step the arm from that move's end to the stream's way.
    const uint64_t own = SharedLoad(s_streamOwnSeq);
    if (SharedLoad(s_streamCutByStop) == 1 && jmcMoveLastIssued() > own) {
        Write_Log(LOG_ERR, "a servo set-point is refused: another move was taken since the stop");
        SharedStore(mpb.currentLine, curLine);
        return -3;
    }
    if (queueRequest(mr) != 0) return -1;
    const uint64_t seq = jmcMoveLastIssuedHere();
    SharedStore(s_lastStreamedSeq, seq);
    SharedStore(s_streamOwnSeq, seq);
    return 0;
}

int jmcServoJT(double *torque, float interval, int curLine) {
    MOTION_REQUEST mr = fixedTargetRequest(SERVOJTORQUE, curLine);
    mr.jtInterval = interval;
    float rated[6] = {0, 0, 0, 0, 0, 0};
    kxmcJointDefaultTorque(rated);
    for (int j = 0; j < 6; j++) {
        // A torque that is not a number fails the comparison too.
        if (!(fabs(torque[j]) < 3.0 * rated[j])) {
            const double *t = torque;
            Write_Log(LOG_ERR, "servoJT torque:%f %f %f %f %f %f", t[0], t[1], t[2], t[3], t[4], t[5]);
            SharedStore(mpb.currentLine, curLine);
            return -2;
        }
    }
    memcpy(mr.jTorque, torque, sizeof(mr.jTorque));
    if (SharedLoad(mpb.state) == TGEN_DRAG) {
        SharedStore(mcb.servoJTStatus, 1);
        memcpy(mpb.jTorque, torque, sizeof(mpb.jTorque));
    }
    return queueRequest(mr);
}

int jmcComputeServoJPos(JNTS startJoints, JNTS endJoints, float interval, uint64_t numPoint, JNTS *cPoint) {
    const long steps = servoSteps(interval);
    if (steps < 1) {
        *cPoint = endJoints;
        return 0;
    }
    const double share = servoShare(numPoint, steps);
    const int n = mpb.sysJntsNo < 6 ? mpb.sysJntsNo : 6;
    for (int j = 0; j < n; j++)
        cPoint->v[j] = startJoints.v[j] + (endJoints.v[j] - startJoints.v[j]) * share;
    return 0;
}

int jmcComputeServoJExAxisPos(float *startPos, float *endPos, float interval, uint64_t numPoint, float *resultpos) {
    // Set-points of the four axes sent last, for the speed check.
    static float last[4] = {0, 0, 0, 0};
    const long steps = servoSteps(interval);
    for (int i = 0; i < 4; i++)
        resultpos[i] = steps < 1 ? endPos[i] : startPos[i] + (endPos[i] - startPos[i]) * servoShare(numPoint, steps);
    if (numPoint == 0)
        for (int i = 0; i < 4; i++) last[i] = how.auxAngSet[i];
    if (mcb.exAxisControl.exAxisNum == 0) return 0;
    for (int i = 0; i < 4; i++) {
        if (mcb.exAxisControl.exAxisEnableState[i] != 1) continue;
        how.auxAngSet[i] = resultpos[i];
        const double speed = fabs(how.auxAngSet[i] - last[i]) * 1000.0;
        if (speed > mcb.exAxisJlc[i].exAxisVel) {
            SharedStore(mcb.cmdPointError, kxCtlExAxisCmdSpeedOver);
            Write_Log(LOG_ERR, "exAxisNum(1-4):%d over vel %f auxAngSet %f auxAngSetLast %f", i + 1, speed,
                      how.auxAngSet[i], last[i]);
            how.auxAngSet[i] = last[i];
            return -1;
        }
        last[i] = how.auxAngSet[i];
    }
    return 0;
}

int jmcMoveDiscreteP(ROBPOS pos, EXAXIS_POS exAxis_Pos, DYNAMIC dyn, SPEED_ACC_SCALE ova, int curLine,
                     int pointNum) {
    (void)exAxis_Pos;
    const ScaleFactors f = scaleFactors(ova);
    if (refuseSingularStart(curLine) != 0) return -2;
    MOTION_REQUEST mr = fixedTargetRequest(CARTDISCRETEP, curLine);
    mr.discretePNum = pointNum;
    const double vel = percentFactor(dyn.vel) * f.global * f.local;
    const double acc = percentFactor(dyn.acc) * f.global * f.acc;
    mr.transVel = (float)(mpb.defaultTransVel * vel);
    mr.rotVel = (float)(mpb.defaultRotVel * vel);
    mr.transAccel = (float)(mpb.defaultTransAccel * acc);
    mr.rotAccel = (float)(mpb.defaultRotAccel * acc);

    ROBCARTPOS cart = {};
    cart.x = pos.a1, cart.y = pos.a2, cart.z = pos.a3, cart.a = pos.a4, cart.b = pos.a5, cart.c = pos.a6;
    cart.config = pos.config;
    ROBPOS joints = pos;
    const int rc = jmcGetInverseKinematicNoLine(0, cart, &joints);
    if (rc == -1) return refuseLine(curLine, -4);
    if (rc == -2) return refuseLine(curLine, -2);
    double q[6];
    jointsOf(joints, q);
    for (int j = 0; j < 6; j++)
        if (!(q[j] > jlc.jmin[j] && q[j] < jlc.jmax[j])) return refuseLine(curLine, -3);
    mr.jointPos = jntsOf(joints);
    mr.configTarget = configOf(q);
    mr.toolNum = SharedLoad(mpb.toolNum);
    mr.workPieceNum = SharedLoad(mpb.workPieceNum);
    mr.goalPos = givenTrsf(pos);
    return queueRequest(mr) != 0 ? refuseLine(curLine, -1) : 0;
}

int discretePMotion(TRSF startPoint, TRSF endPoint, JMC_LIMITS_CART limitsGoto, JMC_TIMES *tTraj,
                    JMC_ACC_CART *accTraj) {
    (void)accTraj;
    const double dx = endPoint.p.x - startPoint.p.x, dy = endPoint.p.y - startPoint.p.y,
                 dz = endPoint.p.z - startPoint.p.z;
    const double length = sqrt(dx * dx + dy * dy + dz * dz);
    double angle = 0;
    VECT axis = {0, 0, 0};
    calRotAxisSita(startPoint, endPoint, &angle, &axis);
    double t = 0;
    if (limitsGoto.maxVel > 0) t = length / limitsGoto.maxVel;
    if (limitsGoto.maxVelRot > 0 && angle / limitsGoto.maxVelRot > t) t = angle / limitsGoto.maxVelRot;
    // A point that neither moves nor turns still takes one cycle.
    if (t < 0.001) t = 0.001;
    tTraj->tPs = 0;
    tTraj->tCrs = t;
    tTraj->tNgt = 0;
    return 0;
}

int discretePMotionComputeAccVelPos(TRSF startPoint, TRSF endPoint, JMC_TIMES tTraj, JMC_ACC_CART accTraj,
                                    uint64_t numPoint, TRSF *cPoint) {
    (void)accTraj;
    const VECT d = {endPoint.p.x - startPoint.p.x, endPoint.p.y - startPoint.p.y, endPoint.p.z - startPoint.p.z};
    const double length = sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    double angle = 0;
    VECT axis = {0, 0, 0};
    calRotAxisSita(startPoint, endPoint, &angle, &axis);
    const double t = numPoint / 1000.0;
    double s = length, phi = angle;
    if (t < tTraj.tCrs) {
        s = fmin(t * length / tTraj.tCrs, length);
        phi = fmin(t * angle / tTraj.tCrs, angle);
    }
    *cPoint = startPoint;
    // A point that only turns keeps its start position.
    if (length > 1e-9) {
        cPoint->p.x = startPoint.p.x + d.x * s / length;
        cPoint->p.y = startPoint.p.y + d.y * s / length;
        cPoint->p.z = startPoint.p.z + d.z * s / length;
    }
    if (angle >= 1e-6) {
        ROTRSF r, start = {startPoint.n, startPoint.o, startPoint.a}, out;
        rotAxisFSita(axis.x, axis.y, axis.z, phi * M_PI / 180.0, &r);
        multRotrsf(&out, &start, &r);
        cPoint->n = out.n;
        cPoint->o = out.o;
        cPoint->a = out.a;
    }
    return 0;
}

int jmcGetDiscretePNum(int *pNum) {
    const uint8_t flag = SharedLoad(mpb.jSplinePSpeed.speedFlag);
    *pNum = SharedLoad(mpb.curDiscretePNum);
    if (flag == 1 || flag == 3 || flag == 4) *pNum += jSplinePointNum - mpb.jSplinePPara.pointNum;
    return 0;
}

int jmcMoveCartTrajectory(int curLine) {
    if (refuseSingularStart(curLine) != 0) return -2;
    MOTION_REQUEST mr = fixedTargetRequest(CARTTRAJECTORY, curLine);
    mr.jointPos = mpb.j6;
    ROBCARTPOS tcp = {};
    jointTrsfToToolCartTCF_RT(0, mpb.j6.v, &tcp);
    mr.goalPos = poseTrsf(tcp.x, tcp.y, tcp.z, tcp.a, tcp.b, tcp.c);
    mr.configTarget = configOf(mpb.j6.v);
    mr.toolNum = SharedLoad(mpb.toolNum);
    mr.workPieceNum = SharedLoad(mpb.workPieceNum);
    return queueRequest(mr) != 0 ? refuseLine(curLine, -1) : 0;
}
