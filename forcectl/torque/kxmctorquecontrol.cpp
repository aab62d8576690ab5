// The joint-torque control cycle: model torque by the gravity-teach version,
// drag lock and interference drag, collision reaction, friction share, and
// the drive torque words, in per mille of each joint's rated basis.

#include "forcectl/torque/kxmctorquecontrol.h"
#include "forcectl/torque/kxmctorquecontrol_testhooks.h"

#include <math.h>
#include <string.h>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "ecathal_types.h"
#include "forcectl/forcesensor/kxmcforcetorquedrag.h"
#include "forcectl/forcesensor/kxmcmatrixkit.h"
#include "forcectl/torque/jmcjointtorque.h"
#include "forcectl/torque/kxmcdynfilter.h"
#include "forcectl/torque/kxmcfriction.h"
#include "forcectl/torque/kxmcgravitytorque.h"
#include "forcectl/torque/kxmctorqueservices.h"
#include "forcectl/torque/kxmcvibrateabate.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

// Computes a torque per joint each motion cycle and turns it into the drive words in
// how.currentSet. gravityTorqueControl picks one model by mcb.newTeachEnable, then passes the same
// torque array through the lock, interference and collision steps in turn, so each step works on
// the result of the one before. Friction is added last, the sum is divided by the rated basis, and
// torqueWord bounds what is written. Armed flags, controllers and counters persist between cycles
// in file-scope variables without a lock, so two cycles must not run at once.
int16_t torqueWord(double perMille)
{
    // Tested first because NaN fails both range comparisons and would reach the cast, where
    // converting it to an integer is undefined. The range tests guard the cast in the same way.
    if (isnan(perMille)) return 0;
    if (perMille >= 32767.0) return 32767;
    if (perMille <= -32768.0) return -32768;
    return (int16_t)perMille;
}

namespace {

// mpb.state as the previous cycle saw it, needed to notice the change from pause to idle.
uint32_t lastState;
uint8_t initFlag;  // teach model initialised, once per process
uint8_t gainFlag;  // gain.kf holds the drag set
Gain gain;
uint8_t initFlag_new;  // dynamics model initialised, once per process
// 1 while dragLockPid is armed; cleared when dragLock runs outside hand guiding.
uint8_t dragLockInitFlag;
PID dragLockPid[6];
uint8_t interfereDragInitFlag;
PID interfereDragPid[6];
// Consecutive cycles above a TCP speed limit in sensor guiding; one cycle within the limits sets
// it back to 0.
int velCount;

typedef int (*TeachModel)(double, double, Gain, TRSF, double *, double *, int);

// Gravity-test teach model and, for most families, the payload torque.
void teachModelTorque(JNTS *q, const EX_LOAD &exLoad, double *gtorque)
{
    // The gains are copied from mcb on the first call only. A later change of newTeachGain does
    // not reach gain.kp, while gain.kf is read again whenever hand guiding starts or ends.
    if (initFlag == 0) {
        initFlag = 1;
        kxmcdynfiltresert();
        for (int i = 0; i < 6; i++) {
            gain.kp[i] = mcb.newTeachGain[i];
            gain.kf[i] = mcb.newTeachGainKf[i];
        }
    }
    // gainFlag makes the copy happen only on entering or leaving hand guiding. If the very first
    // call is already in hand guiding, the normal set loaded above is replaced at once.
    if (mpb.state == TGEN_DRAG) {
        if (gainFlag == 0) {
            memcpy(gain.kf, mcb.newTeachGainKfAdj, sizeof gain.kf);
            gainFlag = 1;
        }
    } else if (gainFlag == 1) {
        memcpy(gain.kf, mcb.newTeachGainKf, sizeof gain.kf);
        gainFlag = 0;
    }
    // Codes outside every range below, such as 0 or 901, keep the defaults: the control5 model
    // with number 102 and a payload torque. Codes 101 to 200 use the same model without the
    // separate payload torque, and 401 to 500 get neither, so their torque is zero.
    const int code = mcb.robotType;
    TeachModel model = kxmcteachcontrol5_gravitytest;
    int number = 102;
    bool payload = true;
    if (code >= 1 && code <= 100) {
        model = kxmcteachcontrol3_gravitytest;
        number = 1;
    } else if (code >= 101 && code <= 200) {
        payload = false;
    } else if (code >= 201 && code <= 300) {
        model = kxmcteachcontrol10_gravitytest;
        number = 201;
    } else if (code >= 301 && code <= 400) {
        model = kxmcteachcontrol16_gravitytest;
        number = 301;
    } else if (code >= 401 && code <= 500) {
        model = nullptr;
        payload = false;
    }
    double torqueResult[6] = {0, 0, 0, 0, 0, 0}, tauLoad[6] = {0, 0, 0, 0, 0, 0};
    TRSF unsetPose;  // the teach models get a pose this cycle does not track
    memset(&unsetPose, 0, sizeof unsetPose);
    const double y = -SharedLoad(mcb.robotInstallYangle), z = SharedLoad(mcb.robotInstallZangle);
    if (model != nullptr) model(y, z, gain, unsetPose, q->v, torqueResult, number);
    if (payload) kxmcendload(y, z, q->v, exLoad, tauLoad, number);
    // Both arrays start at zero, so a skipped model or payload contributes nothing to the sum.
    for (int i = 0; i < 6; i++) gtorque[i] = torqueResult[i] + tauLoad[i];
}

// Rigid-body model with the force-sensor guiding torque, bounded by the
// family's guiding acceleration, and the TCP speed supervision.
void dynamicsModelTorque(JNTS *q, const EX_LOAD &exLoad, double *gtorque)
{
    if (initFlag_new == 0) {
        initFlag_new = 1;
        kxmcdynfiltresert();
    }
    double jointTorque[6] = {0, 0, 0, 0, 0, 0}, sensorTorque[6] = {0, 0, 0, 0, 0, 0};
    double dragForceMAX[6] = {0, 0, 0, 0, 0, 0}, acc[6] = {0, 0, 0, 0, 0, 0};
    double MM[6][6];
    memset(MM, 0, sizeof MM);
    // The bound is the mass matrix times the guiding acceleration. On any other return it stays
    // zero, and the loop below then yields the plain model torque whatever the sensor reports.
    if (kxmcDynamicsModelTorque(q->v, exLoad, jointTorque, MM, acc) == 1)
        MatrixMulDimenSingle(6, 6, 1, &MM[0][0], acc, dragForceMAX);

    const ForceAndTorqueDrag &drag = mcb.forceControl.forceandtorquedrag;
    // Without sensor guiding the model torque passes through unchanged and the over-speed count is
    // held at 0.
    const bool sensorGuiding = drag.status == 1 && mpb.state == TGEN_DRAG;
    if (sensorGuiding && (fabs(mpb.tcpvel) > drag.DragMaxTcpVel || fabs(mpb.tcpOriVel) > drag.DragMaxTcpOriVel)) {
        // The sixth cycle in a row above a limit raises the alarm and ends hand guiding; five or
        // fewer are tolerated, so a short spike does not stop the operator.
        if (++velCount > 5) {
            mcb.motionAlarm = kxCtlTCPSpeedOver;
            kxmcLeaveDrag(0);
        }
    } else {
        velCount = 0;
    }
    for (int i = 0; i < 6; i++) {
        if (!sensorGuiding) {
            gtorque[i] = jointTorque[i];
            continue;
        }
        kxmcForceDataToTorque(q->v, sensorTorque);
        // LamdaGain is the part of the sensor torque held back: with 0.25 a sensor torque of 8
        // gives s = 6, and with 1 the sensor has no effect. s is subtracted from the model torque,
        // not added.
        const double s = (1.0 - drag.LamdaGain[i]) * sensorTorque[i];
        if (fabs(s) <= fabs(dragForceMAX[i])) gtorque[i] = jointTorque[i] - s;
        else gtorque[i] = jointTorque[i] - (s > 0 ? 1.0 : s < 0 ? -1.0 : 0.0) * dragForceMAX[i];
    }
}

// The TCP pose at q as a transform (mm).
TRSF toolPose(const JNTS *q)
{
    ROBCARTPOS pos;
    memset(&pos, 0, sizeof pos);
    jointTrsfToEndCartTCF_RT(1, q->v, &pos);
    TRSF t;
    memset(&t, 0, sizeof t);
    rpyToTrsf(&t, pos.c, pos.b, pos.a);
    t.p = VECT{pos.x, pos.y, pos.z};
    return t;
}

// Runs once per arming, so edited dragLockP, dragLockI and dragLockD values take effect at the
// next arming and not in the middle of a drag. Both controller sets take the same gains but keep
// their own flag and state.
void armPids(uint8_t *armed, PID *pids)
{
    if (*armed != 0) return;
    *armed = 1;
    kxmcdynfiltresert();
    for (int i = 0; i < 6; i++) PIDInit(&pids[i], mcb.dragLockP[i], mcb.dragLockI[i], mcb.dragLockD[i]);
}

// The controller reads a copy of the torque and writes to another array, so it never sees its own
// partial output. Codes 401 to 500 have no controller here and keep their input; codes outside
// every range use teachcontrol5.
void dragLock(JNTS *q, double *gtorque)
{
    if (mpb.state != TGEN_DRAG) {
        dragLockInitFlag = 0;  // armed afresh at the next drag
        return;
    }
    const TRSF pose = toolPose(q);
    armPids(&dragLockInitFlag, dragLockPid);
    double input[6], torqueResult[6];
    memcpy(input, gtorque, sizeof input);
    memcpy(torqueResult, input, sizeof torqueResult);  // a family without a controller keeps its torque
    const int code = mcb.robotType;
    if (code >= 1 && code <= 100) teachcontrol3(dragLockPid, pose, q->v, input, torqueResult);
    else if (code >= 201 && code <= 300) teachcontrol10(dragLockPid, pose, q->v, input, torqueResult);
    else if (code >= 301 && code <= 400) teachcontrol16(dragLockPid, pose, q->v, input, torqueResult);
    else if (!(code >= 401 && code <= 500)) teachcontrol5(dragLockPid, pose, q->v, input, torqueResult);
    memcpy(gtorque, torqueResult, sizeof torqueResult);
}

// Uses the same code ranges as the model selection, with 1 as the fallback: 102 gives 1, 250 gives
// 2 and 901 gives 1.
int familyIndex(int code)
{
    if (code >= 1 && code <= 100) return 0;
    if (code >= 201 && code <= 300) return 2;
    if (code >= 301 && code <= 400) return 3;
    if (code >= 401 && code <= 500) return 4;
    return 1;
}

// Mode 1 lets a controller change the torque near the zone. Mode 2 leaves the torque alone and
// ends hand guiding when the zone flag is 1 or 2. Any other mode does nothing.
void interfereDrag(JNTS *q, double *gtorque)
{
    if (mcb.interfereDrag == 1) {
        if (mpb.state != TGEN_DRAG) {
            interfereDragInitFlag = 0;
            return;
        }
        const TRSF pose = toolPose(q);
        armPids(&interfereDragInitFlag, interfereDragPid);
        double input[6], torqueResult[6];
        memcpy(input, gtorque, sizeof input);
        memcpy(torqueResult, input, sizeof torqueResult);
        Interfere interfere;
        memset(&interfere, 0, sizeof interfere);
        interfere.flag = mpb.interfereJointCubeFlag;
        interfere.flag1 = familyIndex(mcb.robotType);
        kxmcteachcontrolinterfere(interfereDragPid, interfere, pose, q->v, input, torqueResult);
        memcpy(gtorque, torqueResult, sizeof torqueResult);
    } else if (mcb.interfereDrag == 2) {
        const uint8_t zone = mpb.interfereJointCubeFlag;
        if ((zone == 1 || zone == 2) && mpb.state == TGEN_DRAG) kxmcLeaveDrag(1);
    }
}

}  // namespace

// The log text is the same for every path, so the number at its end is what tells the causes
// apart.
void kxmcLeaveDrag(int path)
{
    jmcDragSwitch(0);
    Write_Log(LOG_INFO, "kxCtlTCPSpeedOver After to DragMode mcb.collisionPauseFlag = : %d", path);
}

void gravityTorqueControl(JNTS *q)
{
    // 1. Leaving a pause for idle ends custom detection in threshold mode 1.
    if (lastState == TGEN_PAUSE && mpb.state == TGEN_IDLE && mcb.collisionDetection.CustomCollisionFlag != 0 &&
        mpb.collisionThresholdMode == 1)
        mcb.collisionDetection.CustomCollisionFlag = 0;
    // Updated after the test above; storing it earlier would make the pause-to-idle change
    // invisible.
    lastState = (uint32_t)mpb.state;

    // 2. Vibration abatement hands its words to the drives itself.
    float abatementGain[6] = {0, 0, 0, 0, 0, 0};
    kxmcVibrateAbateControl(abatementGain);

    // 3. Payload, and the selected slot of the payload table for display.
    EX_LOAD exLoad;
    exLoad.cmc = mpb.loadCoord;
    exLoad.mass = mpb.loadWeight;
    // The bound keeps the index inside the payload table. With a slot number beyond it, the four
    // display values keep what they last held.
    if (mpb.loadNum < MAXLOADNUM) {
        mpb.frictionValue[0] = (float)mpb.loadWeightList[mpb.loadNum];
        mpb.frictionValue[1] = (float)mpb.loadCoordList[mpb.loadNum].x;
        mpb.frictionValue[2] = (float)mpb.loadCoordList[mpb.loadNum].y;
        mpb.frictionValue[3] = (float)mpb.loadCoordList[mpb.loadNum].z;
    }

    // 4. Rated basis of each joint.
    float jointTorque[6] = {0, 0, 0, 0, 0, 0};
    kxmcJointDefaultTorque(jointTorque);

    // 5. Model torque; every cycle starts from zero, so a model that writes
    // nothing leaves no stale torque.
    JNTS gtorque;
    memset(&gtorque, 0, sizeof gtorque);
    switch (mcb.newTeachEnable) {
    case 0: kxmcNewGravityTorque(q, &exLoad, &gtorque); break;
    case 1: teachModelTorque(q, exLoad, gtorque.v); break;
    case 2: dynamicsModelTorque(q, exLoad, gtorque.v); break;
    default: break;  // no model
    }

    // 6. Online friction sampling.
    if (singleJointIdentify.jointFrictionOnlineFlag == 1) kxmcSingleJointFrictionSaveData(&gtorque);

    // 7. and 8. Hand-guiding lock controllers.
    if (mcb.dragLockEnable == 1) dragLock(q, gtorque.v);
    // Called in every cycle, whatever the mode, so that mode 1 can disarm its controllers once
    // hand guiding has ended.
    interfereDrag(q, gtorque.v);

    // 9. Collision reaction in hand guiding.
    kxmcCollisionDragReaction(q, gtorque.v);

    // 10. Friction torque.
    double friction[6] = {0, 0, 0, 0, 0, 0};
    // Hand guiding uses the measured joint velocity, other states the commanded one. With the
    // force sensor guiding, no friction is added.
    if (mcb.fricCompensationFlag == 1) {
        if (mpb.state == TGEN_DRAG) {
            if (mcb.forceControl.forceandtorquedrag.status != 1) frictionCompensation(&mpb.j6vel, friction);
        } else {
            frictionCompensation(&mpb.jCvel, friction);
        }
    }

    // 11. Drive words with the joint factor of the family.
    const int code = mcb.robotType;
    const bool geared = code == 901 || code == 702 || code == 703;
    // With a larger install position this step writes nothing, and the drive words stay as they
    // were unless step 12 writes them.
    if (SharedLoad(mcb.robotInstallPos) <= 3) {
        for (int i = 0; i < 6; i++) {
            // A reference, so the replacement value is stored back into mpb and stays for later
            // cycles. The range test is negated because NaN fails every comparison.
            float &share = mpb.friction_Free[i];
            if (!(share >= -1e-6f && share <= 1.0f)) share = 0.5f;  // NaN too
            const float k = geared ? (i < 3 ? 121.0f : 101.0f) : 100.0f;
            // Rated torque times the joint factor, on the joint side. With a rated value of 2 and
            // a factor of 100 the basis is 200, and a joint torque of 50 becomes 250 per mille.
            const float basis = jointTorque[i] * k;
            SharedStore(how.currentSet[i], torqueWord((gtorque.v[i] + friction[i] * share) / basis * 1000));
        }
    }

    // 12. Servo joint-torque mode: streamed torques, with the power limit.
    if (mcb.servoJTStatus == 1) {
        if (mcb.collisionDetection.powerFlag == 1) {
            double power = 0.0;
            jmcPowerReal(gtorque.v, &power);
            // Exceeding the limit reports the error, ends hand guiding and clears the power
            // history, but does not return: the words below are still written in this cycle.
            if (fabs(power) > mcb.collisionDetection.powerLimit) {
                SharedStore(mcb.cmdPointError, kxCtlCurrentCmdOver);
                kxmcLeaveDrag(5);
                powerCount = 0;
                memset(powerIntegral, 0, sizeof powerIntegral);
            }
        }
        for (int i = 0; i < 6; i++) {
            // A streamed torque of practically zero, or NaN, selects the model torque with
            // friction, so an idle stream still holds the arm up. A streamed 1.4 on a rated 2
            // gives a word of about 1000.
            if (fabs(mpb.jTorque[i]) >= 1e-6) {
                SharedStore(how.currentSet[i], torqueWord(mpb.jTorque[i] / jointTorque[i] * 1000 / 0.7));
            } else {
                const float basis = jointTorque[i] * 100.0f;
                SharedStore(how.currentSet[i], torqueWord((gtorque.v[i] + friction[i] * mpb.friction_Free[i]) / basis * 1000));
            }
        }
    }
}

void kxmcTorqueControlResetForTest(void)
{
    lastState = 0;
    initFlag = 0;
    gainFlag = 0;
    memset(&gain, 0, sizeof gain);
    initFlag_new = 0;
    dragLockInitFlag = 0;
    memset(dragLockPid, 0, sizeof dragLockPid);
    interfereDragInitFlag = 0;
    memset(interfereDragPid, 0, sizeof interfereDragPid);
    velCount = 0;
}
