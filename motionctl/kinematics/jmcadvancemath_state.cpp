// Read side of the robot state for programs and clients, pose arithmetic for
// robot programs, and the per-cycle joint and TCP speed calculations. The
// getters run in command threads and read the motion blocks without a lock.

#include <cmath>

#include "basetools/sharedrecord.h"
#include "basetools/sharedword.h"
#include "ecathal/jhalintf.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/kinematics/jmcadvancemath_testhooks.h"
#include "motionctl/kinematics/kinematics_internal.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/planning/jmcadvancemath.h"

namespace {

constexpr double kDegToRad = M_PI / 180.0;
constexpr double kCyclesPerSecond = 1000.0;  // the motion cycle is 1 ms
// Used when the interval is 0; at 1 ms a cycle it averages over 50 ms.
constexpr int kDefaultVelInterval = 50;

// Keeps the configured number of joints between 0 and kJoints, so loops over the fixed joint
// arrays stay in bounds whatever sysJntsNo holds.
int jointCount() {
    if (mpb.sysJntsNo < 0) return 0;
    return mpb.sysJntsNo > kin::kJoints ? kin::kJoints : mpb.sysJntsNo;
}

// The record of one motion cycle (CYCLE_STATE), published whole once a
// cycle: the cycle rewrites the joints, the averaged speeds, the drive
// currents, the wrenches and the external-axis positions a word at a time
// (the command several times within a cycle), so that a getter reading them
// live could take words of two cycles.
using CycleState = CYCLE_STATE;
using CycleTcpSpeeds = CYCLE_TCP_SPEEDS;
static_assert(sizeof(CycleState{}.actual) / sizeof(double) == kin::kJoints, "one value a joint");
static_assert(sizeof(CycleState{}.exAxisPos) / sizeof(float) == HOW_AUX_AXES, "one value an axis");
SharedRecord<CycleState> g_cycleState;

// Returns a private copy. Values taken from one copy belong to one cycle, while two calls may
// return two different cycles.
CycleState cycleState() {
    CycleState s;
    SharedRecordRead(g_cycleState, &s);
    return s;
}

// Writes only the first jointCount() entries; the caller's remaining entries keep what they held.
void scaledJoints(const double *from, double scale, double *out) {
    for (int i = 0; i < jointCount(); i++) out[i] = from[i] * scale;
}

void stamp(int curLine) { SharedStore(mpb.currentLine, curLine); }

// A TRSF's angles in the order the TOOL and pose results carry them.
void anglesOf(const TRSF &t, float *a, float *b, float *c) {
    // trsfToRpy delivers the z angle first, while the results carry x, y, z in a, b, c, hence the
    // crossed assignment.
    double rz = 0, ry = 0, rx = 0;
    trsfToRpy(&rz, &ry, &rx, &t);
    *a = (float)rx;
    *b = (float)ry;
    *c = (float)rz;
}

TOOL frameOf(const TRSF &t) {
    TOOL out;
    out.x = (float)t.p.x;
    out.y = (float)t.p.y;
    out.z = (float)t.p.z;
    anglesOf(t, &out.a, &out.b, &out.c);
    return out;
}

TRSF trsfOf(const ROBCARTPOS &p) { return kin::poseToTrsf(p.x, p.y, p.z, p.a, p.b, p.c); }

ROBCARTPOS poseOf(const TRSF &t) {
    // Starts from an empty pose because a TRSF has no configuration to pass on; config keeps its
    // initial value.
    ROBCARTPOS out = {};
    out.x = (float)t.p.x;
    out.y = (float)t.p.y;
    out.z = (float)t.p.z;
    anglesOf(t, &out.a, &out.b, &out.c);
    return out;
}

// Brings the difference of two angles back to the short way round. From 179 to -179 the raw
// difference is -358, which becomes 2. One turn is added or taken off at most, enough for angles
// that each lie within -180 to 180.
double wrapAngle(double d) {
    if (d > 180.0) return d - 360.0;
    if (d < -180.0) return d + 360.0;
    return d;
}

// Window state of one TCP speed calculation.
struct TcpSpeedWindow {
    // False until the first pose has been taken as reference; without it the first window would
    // measure the distance from an all-zero pose.
    bool started = false;
    int counter = 0;
    ROBCARTPOS last = {};
};

struct TcpSpeedOut {
    double *path;
    VECT *pathXYZ;
    double *ori;
    VECT *oriXYZ;
};

// Averages the TCP speeds over mpb.velCalcuInterval cycles; the outputs keep
// their values between windows.
void tcpSpeedStep(TcpSpeedWindow &w, const JNTS &joints, const TcpSpeedOut &out) {
    ROBCARTPOS pose = {};
    jointTrsfToToolCartTCF_RT(0, joints.v, &pose);
    if (!w.started) {
        w.last = pose;
        w.started = true;
    }
    const int n = mpb.velCalcuInterval;
    // A window shortened at run time closes at once instead of never.
    if (n <= 0 || w.counter < n - 1) {
        w.counter++;
        return;
    }
    // Turns a change over the window into a change per second: n 50 gives 20, so a move of 5 over
    // the window reads as a speed of 100.
    const double perSecond = kCyclesPerSecond / n;
    const VECT d = {(double)pose.x - w.last.x, (double)pose.y - w.last.y, (double)pose.z - w.last.z};
    // The state threads read the outputs while the cycle writes them.
    SharedStore(*out.path, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) * perSecond);
    SharedStoreXyz(*out.pathXYZ, VECT{d.x * perSecond, d.y * perSecond, d.z * perSecond});
    // These are rates of the three pose angles, each wrapped on its own so that crossing 180 does
    // not show up as a jump of nearly a full turn.
    SharedStoreXyz(*out.oriXYZ, VECT{wrapAngle((double)pose.a - w.last.a) * perSecond,
                                     wrapAngle((double)pose.b - w.last.b) * perSecond,
                                     wrapAngle((double)pose.c - w.last.c) * perSecond});
    double theta = 0;
    VECT axis;
    // The single orientation speed comes from the one rotation that leads from the old pose to the
    // new one, not from the three angle rates. The axis is not used.
    calRotAxisSita(trsfOf(w.last), trsfOf(pose), &theta, &axis);
    SharedStore(*out.ori, theta * perSecond);
    // The reference moves only when a window closes, so each window starts where the one before
    // ended.
    w.last = pose;
    w.counter = 0;
}

// The commanded and the measured speeds count in separate windows, so neither calculation advances
// the other's counter or reference.
TcpSpeedWindow cmdWindow;
TcpSpeedWindow actualWindow;
int jointWindowCounter = 0;

}  // namespace

// ---- Joints ----

void jmcPublishCycleState(void) {
    // Gathers the record aside and publishes it in one step. It takes the speeds as they stand in
    // mpb, so a speed calculation that runs after this call reaches the getters only with the next
    // publication.
    CycleState s;
    // Clears the padding between members as well, which assigning the members one by one would not
    // set.
    memset(&s, 0, sizeof s);
    for (int i = 0; i < kin::kJoints; i++) {
        s.actual[i] = mpb.j6.v[i];
        s.command[i] = mpb.jC.v[i];
        s.jointVel[i] = mpb.j6vel.v[i];
        s.jointAcc[i] = mpb.j6acc.v[i];
        s.currentSet[i] = how.currentSet[i];
        s.currentFeedback[i] = how.currentFeedback[i];
    }
    s.commandTcp = CycleTcpSpeeds{mpb.tcpCmdVel, mpb.tcpCmdVelXYZ, mpb.tcpOriCmdVel, mpb.tcpOriCmdVelXYZ};
    s.actualTcp = CycleTcpSpeeds{mpb.tcpvel, mpb.tcpVelXYZ, mpb.tcpOriVel, mpb.tcpOriVelXYZ};
    s.forceOrigin = mpb.forceOrigin;
    s.forceRCS = mpb.forceRCS;
    for (int i = 0; i < HOW_AUX_AXES; i++) s.exAxisPos[i] = how.auxAng[i];
    SharedRecordPublish(g_cycleState, s);
}

// For callers that need several quantities of the same cycle: read the record once, then hand it
// to the jmcCycle functions.
void jmcReadCycleState(CYCLE_STATE *state) { SharedRecordRead(g_cycleState, state); }

// Either pointer may be null to skip that half. Both halves come from one copy, and each buffer
// must hold kJoints values, whatever the configured number of joints.
void jmcReadCycleJoints(double *actual, double *command) {
    const CycleState s = cycleState();
    if (actual) memcpy(actual, s.actual, sizeof s.actual);
    if (command) memcpy(command, s.command, sizeof s.command);
}

void jmcReadCycleExAxisPos(double *exAxisPos) {
    const CycleState s = cycleState();
    // Widens float to double, one entry for each of the HOW_AUX_AXES axes, so the caller's array
    // must be that long.
    for (int i = 0; i < HOW_AUX_AXES; i++) exAxisPos[i] = s.exAxisPos[i];
}

int jmcGetActualJointPos_radian(double *joints, int curLine) {
    scaledJoints(cycleState().actual, kDegToRad, joints);
    stamp(curLine);
    return 0;
}

int jmcGetActualJointPos_degree(double *joints, int curLine) {
    scaledJoints(cycleState().actual, 1.0, joints);
    stamp(curLine);
    return 0;
}

int jmcGetCmdJointPos_degreeNoLine(double *joints) {
    scaledJoints(cycleState().command, 1.0, joints);
    return 0;
}

int jmcGetActualJointSpeeds_radianNoLine(double *speeds) {
    // The record holds degrees per cycle. A value of 0.01 is 10 degrees per second, or about
    // 0.1745 radians per second.
    scaledJoints(cycleState().jointVel, kDegToRad * kCyclesPerSecond, speeds);
    return 0;
}

int jmcGetActualJointSpeeds_radian(double *speeds, int curLine) {
    jmcGetActualJointSpeeds_radianNoLine(speeds);
    stamp(curLine);
    return 0;
}

// Takes the record from the caller instead of reading it, so speeds, accelerations and torques can
// be worked out from one and the same cycle.
void jmcCycleJointSpeeds_degree(const CYCLE_STATE *state, double *speeds) {
    scaledJoints(state->jointVel, kCyclesPerSecond, speeds);
}

int jmcGetActualJointSpeeds_degreeNoLine(double *speeds) {
    const CycleState s = cycleState();
    jmcCycleJointSpeeds_degree(&s, speeds);
    return 0;
}

int jmcGetActualJointSpeeds_degree(double *speeds, int curLine) {
    jmcGetActualJointSpeeds_degreeNoLine(speeds);
    stamp(curLine);
    return 0;
}

int jmcGetActualJointAcc_radian(double *acc) {
    // Acceleration is kept per cycle squared, so the cycle rate enters twice: 0.00001 degrees
    // becomes 10 degrees per second squared before the change to radians.
    scaledJoints(cycleState().jointAcc, kDegToRad * kCyclesPerSecond * kCyclesPerSecond, acc);
    return 0;
}

void jmcCycleJointAcc_degree(const CYCLE_STATE *state, double *acc) {
    scaledJoints(state->jointAcc, kCyclesPerSecond * kCyclesPerSecond, acc);
}

int jmcGetActualJointAcc_degree(double *acc) {
    const CycleState s = cycleState();
    jmcCycleJointAcc_degree(&s, acc);
    return 0;
}

void jmcCycleJointTorques(const CYCLE_STATE *state, double *torques) {
    float rated[kin::kJoints] = {};
    kxmcJointDefaultTorque(rated);
    // The feedback counts thousandths of the joint's rated torque: 500 with a rated torque of 20
    // gives 10. Since rated starts at zero, a joint without a rating reads 0.
    for (int i = 0; i < jointCount(); i++) torques[i] = state->currentFeedback[i] * 0.001 * rated[i];
}

int jmcGetActualJointTorqueValue(double *torques) {
    const CycleState s = cycleState();
    jmcCycleJointTorques(&s, torques);
    return 0;
}

int jmcGetActualJointTorques(double *torques, int curLine) {
    jmcGetActualJointTorqueValue(torques);
    stamp(curLine);
    return 0;
}

int jmcGetActualJointTemperature(double *temperatures) {
    int16_t tenths[kin::kJoints] = {};
    // Asked from the drive layer directly, not from the cycle record. The values come in tenths of
    // a degree, so 365 becomes 36.5.
    kxHalGetSysServoTemperature(tenths);
    for (int i = 0; i < jointCount(); i++) temperatures[i] = tenths[i] / 10.0;
    return 0;
}

// Despite the name these are the default velocity and acceleration, and the first joint's values
// stand for all joints.
int jmcGetJointMaxVelAcc(double *vel, double *acc) {
    *vel = mpb.defaultJointVel.v[0];
    *acc = mpb.defaultJointAccel.v[0];
    return 0;
}

int jmcGetCartMaxVelAcc(double *vel, double *acc) {
    *vel = mpb.defaultTransVel;
    *acc = mpb.defaultTransAccel;
    return 0;
}

int jmcGetJointLimit(double *jMin, double *jMax, int curLine) {
    for (int i = 0; i < jointCount(); i++) {
        // The same limits solveTarget tests against, where a joint exactly on a limit is already
        // refused.
        jMin[i] = jlc.jmin[i];
        jMax[i] = jlc.jmax[i];
    }
    stamp(curLine);
    return 0;
}

// ---- Poses ----

// The poses are worked out from one cycle's copy of the joints.
int jmcGetActualTCPPoseNoLine(ROBCARTPOS *pose) {
    jointTrsfToToolCartTCF_RT(0, cycleState().actual, pose);
    return 0;
}

int jmcGetActualTCPPose(ROBCARTPOS *pose, int curLine) {
    jmcGetActualTCPPoseNoLine(pose);
    stamp(curLine);
    return 0;
}

int jmcGetTargetTCPPose(ROBCARTPOS *pose, int curLine) {
    // Same path as the measured pose, but starting from the commanded joints of the cycle.
    jointTrsfToToolCartTCF_RT(0, cycleState().command, pose);
    stamp(curLine);
    return 0;
}

int jmcGetForwardKinematic(const double *joints, ROBCARTPOS *pose, int curLine) {
    // The caller's joints go through the same transform as the robot's own, so the result compares
    // directly with the TCP pose getters.
    jointTrsfToToolCartTCF_RT(0, joints, pose);
    stamp(curLine);
    return 0;
}

void jmcCycleCOFPose(const CYCLE_STATE *state, ROBCARTPOS *pose) {
    // Uses the end transform where the TCP getters use the tool one, which is the only difference
    // between the two families.
    jointTrsfToEndCartTCF_RT(0, state->actual, pose);
}

int jmcGetActualCOFPoseNoLine(ROBCARTPOS *pose) {
    const CycleState s = cycleState();
    jmcCycleCOFPose(&s, pose);
    return 0;
}

int jmcGetActualCOFPose(ROBCARTPOS *pose, int curLine) {
    jmcGetActualCOFPoseNoLine(pose);
    stamp(curLine);
    return 0;
}

int jmcGetActualCOFPoseBaseNoLine(ROBCARTPOS *pose) {
    TRSF flange;
    unsigned long config = 0;
    newFwdKinematics(&flange, &config, cycleState().actual);
    // The frame comes straight from the forward kinematics, with no work piece or external-axis
    // conversion in between. rpyRef is loaded here as the reference for its angles, and the
    // configuration is dropped.
    kin::trsfToCart(flange, SharedLoadXyz(mpb.rpyRef), pose);
    return 0;
}

// ---- Payloads, tools, work pieces, external axes ----

int jmcGetTargetPayload(double *weight, int curLine) {
    *weight = mpb.loadWeight;
    stamp(curLine);
    return 0;
}

int jmcGetTargetPayloadCog(VECT *cog, int curLine) {
    *cog = mpb.loadCoord;
    stamp(curLine);
    return 0;
}

// Read directly from mpb, not from the cycle record, and without touching the current line.
int jmcGetTargetPayloadNoLine(uint8_t *loadNum, double *weight, VECT *cog) {
    *loadNum = mpb.loadNum;
    *weight = mpb.loadWeight;
    *cog = mpb.loadCoord;
    return 0;
}

int jmcGetForceSensorPayload(double *weight, int curLine) {
    *weight = mpb.forceSensorLoadWeight;
    stamp(curLine);
    return 0;
}

int jmcGetForceSensorPayloadCog(VECT *cog, int curLine) {
    *cog = mpb.forceSensorLoadCoord;
    stamp(curLine);
    return 0;
}

int jmcGetTCPNumNoLine(int *toolNum) {
    *toolNum = SharedLoad(mpb.toolNum);
    return 0;
}

int jmcGetTCPNum(int *toolNum, int curLine) {
    jmcGetTCPNumNoLine(toolNum);
    stamp(curLine);
    return 0;
}

int jmcGetTCPOffset(TOOL *tool, int curLine) {
    *tool = frameOf(jmcLoadFrame(mpb.TOOL));
    stamp(curLine);
    return 0;
}

int jmcGetWObjNumNoLine(int *workPieceNum) {
    *workPieceNum = SharedLoad(mpb.workPieceNum);
    return 0;
}

int jmcGetWObjNum(int *workPieceNum, int curLine) {
    jmcGetWObjNumNoLine(workPieceNum);
    stamp(curLine);
    return 0;
}

int jmcGetWObjOffset(TOOL *workPiece, int curLine) {
    *workPiece = frameOf(jmcLoadFrame(mpb.wpInBase));
    stamp(curLine);
    return 0;
}

int jmcGetExAxisNumNoLine(int *exAxisNum) {
    *exAxisNum = mpb.exAxisCoordNum;
    return 0;
}

int jmcGetExAxisNum(int *exAxisNum, int curLine) {
    jmcGetExAxisNumNoLine(exAxisNum);
    stamp(curLine);
    return 0;
}

// ---- TCP speeds and forces ----

int jmcGetTargetTCPSpeed(double *tcpSpeed, double *oriSpeed) {
    // One copy serves both results, so path and orientation speed belong to the same cycle. They
    // change only when a speed window closes, not at every publication.
    const CycleTcpSpeeds v = cycleState().commandTcp;
    *tcpSpeed = v.path;
    *oriSpeed = v.ori;
    return 0;
}

int jmcGetTargetTCPSpeedXYZRXRYRZ(VECT *tcpSpeed, VECT *oriSpeed) {
    const CycleTcpSpeeds v = cycleState().commandTcp;
    *tcpSpeed = v.pathXYZ;
    *oriSpeed = v.oriXYZ;
    return 0;
}

int jmcGetActualTCPSpeed(double *tcpSpeed, double *oriSpeed) {
    const CycleTcpSpeeds v = cycleState().actualTcp;
    *tcpSpeed = v.path;
    *oriSpeed = v.ori;
    return 0;
}

int jmcGetActualTCPSpeedXYZRXRYRZ(VECT *tcpSpeed, VECT *oriSpeed) {
    const CycleTcpSpeeds v = cycleState().actualTcp;
    *tcpSpeed = v.pathXYZ;
    *oriSpeed = v.oriXYZ;
    return 0;
}

int jmcGetTCPForceOriginNoLine(FORCESENSOR_DATA *force) {
    *force = cycleState().forceOrigin;
    return 0;
}

int jmcGetTCPForceOrigin(FORCESENSOR_DATA *force, int curLine) {
    jmcGetTCPForceOriginNoLine(force);
    stamp(curLine);
    return 0;
}

int jmcGetTCPForceRCSNoLine(FORCESENSOR_DATA *force) {
    *force = cycleState().forceRCS;
    return 0;
}

int jmcGetTCPForceRCS(FORCESENSOR_DATA *force, int curLine) {
    jmcGetTCPForceRCSNoLine(force);
    stamp(curLine);
    return 0;
}

// ---- Pose arithmetic ----

int jmcCalPointDist(ROBCARTPOS from, ROBCARTPOS to, double *dist, int curLine) {
    // The coordinates are widened before subtracting, so the difference is not rounded to float.
    const double dx = (double)to.x - from.x, dy = (double)to.y - from.y, dz = (double)to.z - from.z;
    *dist = std::sqrt(dx * dx + dy * dy + dz * dz);
    stamp(curLine);
    return 0;
}

// Measures position only: two poses at one point with different angles have distance 0.
int jmcCalPoseDist(ROBCARTPOS from, ROBCARTPOS to, double *dist, int curLine) {
    return jmcCalPointDist(from, to, dist, curLine);
}

// Only the rotations are multiplied; the positions are added axis by axis. With p1 at x 100 turned
// 90 degrees about z and p2 at x 10, the result is x 110, whereas jmcCalPoseTrans gives x 100, y
// 10.
int jmcCalPoseAdd(ROBCARTPOS p1, ROBCARTPOS p2, ROBCARTPOS *out, int curLine) {
    const TRSF r = kin::mult(trsfOf(p1), trsfOf(p2));
    *out = poseOf(r);
    out->x = p1.x + p2.x;
    out->y = p1.y + p2.y;
    out->z = p1.z + p2.z;
    stamp(curLine);
    return 0;
}

int jmcCalPoseInv(ROBCARTPOS from, ROBCARTPOS *out, int curLine) {
    *out = poseOf(kin::inverse(trsfOf(from)));
    stamp(curLine);
    return 0;
}

// A full frame product: the offset fromTo is taken along the axes of from, so swapping the two
// poses generally changes the result.
int jmcCalPoseTrans(ROBCARTPOS from, ROBCARTPOS fromTo, ROBCARTPOS *out, int curLine) {
    *out = poseOf(kin::mult(trsfOf(from), trsfOf(fromTo)));
    stamp(curLine);
    return 0;
}

// Counterpart of jmcCalPoseAdd: adding this result to from, with from as the first operand, leads
// back to to. The rotation is seen from the frame of from, while the position is a plain
// difference.
int jmcCalPoseSub(ROBCARTPOS to, ROBCARTPOS from, ROBCARTPOS *out, int curLine) {
    *out = poseOf(kin::mult(kin::inverse(trsfOf(from)), trsfOf(to)));
    out->x = to.x - from.x;
    out->y = to.y - from.y;
    out->z = to.z - from.z;
    stamp(curLine);
    return 0;
}

// ---- Per-cycle speed calculations ----

int jointSpeedAccCalculate(void) {
    // The default is written back to mpb, so the TCP speed calculations, which read the same
    // interval, use it from then on too.
    if (mpb.velCalcuInterval == 0) mpb.velCalcuInterval = kDefaultVelInterval;
    const int n = mpb.velCalcuInterval;
    if (jointWindowCounter >= n - 1) {
        const int joints = jointCount();
        // Worked out aside and stored word by word: the state threads read them.
        JNTS vel = mpb.j6vel, acc = mpb.j6acc;
        // Dividing by n leaves degrees per cycle, the unit the getters expect: 1 degree over 50
        // cycles is 0.02, which they report as 20 degrees per second.
        subtractJnts(&vel, &mpb.j6, &mpb.oldJ6, joints);
        for (int i = 0; i < joints; i++) vel.v[i] /= n;
        mpb.oldJ6 = mpb.j6;
        // Needs the new velocity already divided by n, since oldj6vel is per cycle as well. A
        // change of 0.02 over 50 cycles gives 0.0004 per cycle squared.
        subtractJnts(&acc, &vel, &mpb.oldj6vel, joints);
        for (int i = 0; i < joints; i++) acc.v[i] /= n;
        SharedStoreArray(mpb.j6vel.v, vel.v, joints);
        SharedStoreArray(mpb.j6acc.v, acc.v, joints);
        // Must follow the subtraction above; taken earlier, the old velocity would equal the new
        // one and the acceleration would be 0.
        mpb.oldj6vel = mpb.j6vel;
        jointWindowCounter = 0;
    } else {
        jointWindowCounter++;
    }
    for (int i = 0; i < kin::kJoints; i++) {
        // Encoder speeds are renewed every cycle from the last two readings, without the averaging
        // window; the factor makes them counts per second.
        mpb.HSEncVel[i] = ((double)how.HSEnc[i] - mpb.oldHSEnc[i]) * 1000.0;
        mpb.oldHSEnc[i] = how.HSEnc[i];
    }
    return 0;
}

int tcpSpeedCalculate_cmd(void) {
    tcpSpeedStep(cmdWindow, mpb.jC,
                 TcpSpeedOut{&mpb.tcpCmdVel, &mpb.tcpCmdVelXYZ, &mpb.tcpOriCmdVel, &mpb.tcpOriCmdVelXYZ});
    return 0;
}

// With started cleared, the next TCP step takes its own pose as reference, so no speed is measured
// across the gap. The speeds already stored in mpb are not cleared.
void jmcSpeedWindowReset(void) {
    cmdWindow = TcpSpeedWindow{};
    actualWindow = TcpSpeedWindow{};
    jointWindowCounter = 0;
}

// Has to run once per motion cycle, because the window counts calls and takes each for one cycle.
int tcpSpeedCalculate_actual(void) {
    tcpSpeedStep(actualWindow, mpb.j6, TcpSpeedOut{&mpb.tcpvel, &mpb.tcpVelXYZ, &mpb.tcpOriVel, &mpb.tcpOriVelXYZ});
    return 0;
}
