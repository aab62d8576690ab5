// Command speed supervision of the set-point phase: the step of the joint
// command (joint motion) or of the TCP (Cartesian motion) from one cycle to
// the next, the safety board's joint over-speed, and the filtered estimate
// of the command velocity and acceleration that the feed-forward reads.

#include <math.h>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/iofault/jmcsupervision.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

uint8_t overJointVelRecordFlag_safetyIsland = 0;
uint8_t overJointVelRecordFlag = 0;
uint8_t overTransVelRecordFlag = 0;
uint8_t overRotVelRecordFlag = 0;

constexpr int kVelocityWindow = 4;
// Largest change of the estimate per cycle: 3 deg/s and 3 deg/s^2.
constexpr double kVelSlew = 3.0;
constexpr double kAccSlew = 3.0;

int joints() { return mpb.sysJntsNo < 6 ? mpb.sysJntsNo : 6; }

bool jointMotion(int mode)
{
    return mode == JOINT || mode == SPTP || mode == SERVOJOINT || mode == JSPLINEPOINT;
}

bool cartesianMotion(int mode)
{
    switch (mode) {
    case CARTESIANLIN: case CARTESIANARC: case SLIN: case SARC: case CARTESIANCIRCLE:
    case CARTESIANSPIRAL: case NEWSPLINE: case LASERRECORD: case SPIRALSEARCH: case ROTINSERT:
    case LININSERT: case FINDSURFACE: case CARTESIANDMP: case CARTSSCIRCLE: case CARTDISCRETEP:
    case CARTTRAJECTORY:
        return true;
    default:
        return false;
    }
}

// A collision that is latched while the command stands: the cycle in which
// a collision froze it, and those after it while it stays frozen.
bool heldByCollision(void)
{
    if (SharedLoad(mcb.collisionError) == kxCtlCollisionOK) return false;
    for (int i = 0; i < joints(); i++) {
        if (mpb.jC.v[i] != mpb.jCLast.v[i]) return false;
    }
    return true;
}

// Velocity and acceleration estimate of one joint, stored per cycle; held
// as heldByCollision tells.
void estimateJoint(int i, bool held)
{
    const double L = mpb.jCvelLast.v[i];
    const double M = mpb.jCaccLast.v[i];
    const double A = mpb.defaultJointAccel.v[i];
    double vel = mpb.jC.v[i] - mpb.jCLast.v[i];
    // The unfiltered acceleration is the change of the unfiltered step, so the
    // torque models see the profile's own acceleration, not the slewed one.
    // A collision freezes the command where it is: that halt is no
    // acceleration to feed forward, so the raw pair restarts from rest. A
    // command that moves while the collision stays latched (a braking, hand
    // guiding) is estimated as ever: the feed-forward and the stop and pause
    // records read its real speed.
    mpb.jCaccRaw.v[i] = held ? 0 : vel - mpb.jCvelRaw.v[i];
    mpb.jCvelRaw.v[i] = held ? 0 : vel;
    if (vel * 1000 - L * 1000 > kVelSlew) vel = L + 0.003;
    else if (vel * 1000 - L * 1000 < -kVelSlew) vel = L - 0.003;
    if (vel * 1000 > mpb.ffMaxVel) vel = mpb.ffMaxVel / 1000;
    else if (vel * 1000 < -mpb.ffMaxVel) vel = -mpb.ffMaxVel / 1000;
    double averaged = vel;
    if (moveAverage(mcb.average_filter_jcvel, vel, i, kVelocityWindow, &averaged) == 0) vel = averaged;
    SharedStore(mpb.jCvel.v[i], vel);

    double acc = vel - L;
    if (acc * 1e6 - M * 1e6 > kAccSlew) acc = M + 0.000003;
    else if (acc * 1e6 - M * 1e6 < -kAccSlew) acc = M - 0.000003;
    // At the limit the sign is held: an acceleration that changed sign keeps
    // the previous value rather than jumping to the opposite bound.
    if (acc * 1e6 > A) acc = M * 1e6 >= 0 ? A / 1e6 : M;
    if (acc * 1e6 < -A) acc = M * 1e6 <= 0 ? -A / 1e6 : M;
    SharedStore(mpb.jCacc.v[i], acc);
    mpb.jCvelLast.v[i] = vel;
    mpb.jCaccLast.v[i] = acc;
}

void logJoints(const char *fmt, const JNTS &j)
{
    Write_Log(LOG_FATAL, fmt, j.v[0], j.v[1], j.v[2], j.v[3], j.v[4], j.v[5]);
}

void logAxes(const char *fmt, const float *a)
{
    Write_Log(LOG_FATAL, fmt, a[0], a[1], a[2], a[3]);
}

void logAxes(const char *fmt, const double *a)
{
    Write_Log(LOG_FATAL, fmt, a[0], a[1], a[2], a[3]);
}

void logContextHead(void)
{
    Write_Log(LOG_FATAL, "line: %d", SharedLoad(mpb.currentLine));
    Write_Log(LOG_FATAL, "c %d sigma %d", mpb.ci.c, mpb.ci.sigma);
    Write_Log(LOG_FATAL, "state: %d", mpb.state);
    Write_Log(LOG_FATAL, "conveyorTrack: %d", (int)mcb.conveyorPara.conveyorTrack);
}

void logExAxisTail(void)
{
    logAxes("auxAngSet:%f %f %f %f", how.auxAngSet);
    logAxes("auxAng:%f %f %f %f", how.auxAng);
    logAxes("exAxisStartPos:%f %f %f %f", mcb.exAxisControl.exAxisRequest.exAxisStartPos);
    logAxes("exAxisTargetPos:%f %f %f %f", mcb.exAxisControl.exAxisRequest.exAxisTargetPos);
}

void logJointBlock(void)
{
    logContextHead();
    logJoints("overJointVel: jC %f %f %f %f %f %f", mpb.jC);
    logJoints("preJntPos:%f %f %f %f %f %f", mpb.preJntPos);
    logJoints("jointPos:%f %f %f %f %f %f", mpb.jointPos);
    logJoints("overJointVel: jCLast %f %f %f %f %f %f", mpb.jCLast);
    logJoints("overJointVel: j6 %f %f %f %f %f %f", mpb.j6);
    logExAxisTail();
}

void logTransBlock(void)
{
    logContextHead();
    Write_Log(LOG_FATAL, "overTransVel: tC %f %f %f", mpb.tC.p.x, mpb.tC.p.y, mpb.tC.p.z);
    Write_Log(LOG_FATAL, "overTransVel: tCLast %f %f %f", mpb.tCLast.p.x, mpb.tCLast.p.y, mpb.tCLast.p.z);
    Write_Log(LOG_FATAL, "overTransVel: t6 %f %f %f", mpb.t6.p.x, mpb.t6.p.y, mpb.t6.p.z);
    logExAxisTail();
}

bool speedOver(int i)
{
    return SharedLoad(mpb.strangePos) == 0 && fabs(mpb.jC.v[i] - mpb.jCLast.v[i]) * 1000 > 2 * mpb.defaultJointVel.v[i];
}

void putCommandBack(void)
{
    SharedStoreJoints(mpb.jC, mpb.jCLast);
    SharedStoreFrame(mpb.tC, mpb.tCLast);
}

void safetyBoardOverSpeed(void)
{
    bool matched = false;
    for (int i = 0; i < joints(); i++) {
        if (mcb.safetyPara.safetyStopEnable != 2 || mcb.safetyPara.safetyIslandErrorCode != i + 15) continue;
        matched = true;
        jmcStop();
        SharedStore(mcb.cmdPointError, kxCtlJoint1CmdSpeedOver + i);
        if (overJointVelRecordFlag_safetyIsland == 0) {
            Write_Log(LOG_FATAL, "safetyIslandErrorCode:%d", (int)mcb.safetyPara.safetyIslandErrorCode);
            overJointVelRecordFlag_safetyIsland = 1;
        }
    }
    if (!matched) overJointVelRecordFlag_safetyIsland = 0;
}

int jointMotionCheck(void)
{
    const bool held = heldByCollision();
    for (int i = 0; i < joints(); i++) {
        estimateJoint(i, held);
        if (!speedOver(i)) continue;
        jmcStop();
        SharedStore(mcb.cmdPointError, kxCtlJoint1CmdSpeedOver + i);
        if (overJointVelRecordFlag == 0) {
            logJointBlock();
            overJointVelRecordFlag = 1;
        }
        putCommandBack();
        return -1;
    }
    mpb.jCLast = mpb.jC;
    mpb.tCLast = mpb.tC;
    if (SharedLoad(mcb.cmdPointError) == kxCtlCmdPointOK) overJointVelRecordFlag = 0;
    return 0;
}

int cartesianMotionCheck(void)
{
    const bool held = heldByCollision();
    for (int i = 0; i < joints(); i++) {
        estimateJoint(i, held);
        // Joint speeds of a Cartesian path are judged by the plausibility check.
        if (speedOver(i)) logJointBlock();
    }
    const double dx = mpb.tC.p.x - mpb.tCLast.p.x;
    const double dy = mpb.tC.p.y - mpb.tCLast.p.y;
    const double dz = mpb.tC.p.z - mpb.tCLast.p.z;
    const double transVel = sqrt(dx * dx + dy * dy + dz * dz) * 1000;
    if (SharedLoad(mpb.strangePos) == 0 && transVel > 4 * mpb.defaultTransVel) {
        jmcStop();
        SharedStore(mcb.cmdPointError, kxCtlCartCmdSpeedOver);
        if (overTransVelRecordFlag == 0) {
            logTransBlock();
            overTransVelRecordFlag = 1;
        }
        putCommandBack();
        return -1;
    }
    const JNTS keptJ = mpb.jCLast;
    const TRSF keptT = mpb.tCLast;
    mpb.jCLast = mpb.jC;
    mpb.tCLast = mpb.tC;
    // A point on the z axis that moves gives an infinite angular speed and
    // trips; one that stands still gives no number and does not.
    const double r = sqrt(mpb.tC.p.x * mpb.tC.p.x + mpb.tC.p.y * mpb.tC.p.y);
    const double rotVel = transVel / r / M_PI * 180;
    if (SharedLoad(mpb.strangePos) == 0 && rotVel > 4 * mpb.defaultRotVel) {
        jmcStop();
        SharedStore(mcb.cmdPointError, kxCtlCartCmdSpeedOver);
        if (overRotVelRecordFlag == 0) {
            double rz = 0, ry = 0, rx = 0;
            trsfToRpyRt(&rz, &ry, &rx, &mpb.tC, &mpb.rpyRef);
            Write_Log(LOG_FATAL, "line: %d", SharedLoad(mpb.currentLine));
            Write_Log(LOG_FATAL, "overRotVel: mpb.tC %f %f %f %f %f %f", mpb.tC.p.x, mpb.tC.p.y, mpb.tC.p.z, rx, ry,
                      rz);
            overRotVelRecordFlag = 1;
        }
        mpb.jCLast = keptJ;
        mpb.tCLast = keptT;
        putCommandBack();
        return -1;
    }
    // A reset clears the trip once the arm stands: the next trip of the run
    // logs its reason again, as a joint's does.
    if (SharedLoad(mcb.cmdPointError) == kxCtlCmdPointOK) overTransVelRecordFlag = overRotVelRecordFlag = 0;
    return 0;
}

}  // namespace

int checkForPosCmdSpeedOverError(void)
{
    safetyBoardOverSpeed();
    const int mode = SharedLoad(mpb.interMode);
    if (jointMotion(mode)) return jointMotionCheck();
    if (cartesianMotion(mode)) return cartesianMotionCheck();
    return 0;
}
