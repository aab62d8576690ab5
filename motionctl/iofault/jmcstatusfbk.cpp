// The robot state records and their cyclic fills.

#include "motionctl/iofault/jmcstatusfbk.h"

#include <math.h>
#include <string.h>

#include <initializer_list>

#include "basetools/sharedrecord.h"
#include "basetools/sharedword.h"
#include "forcectl/torque/jmcjointtorque.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmciobuffer.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/kinematics/jmckinematicsrt.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/planning/jmcplanstate.h"

// SampleWriter fills this record by stepping a float pointer through it, so each member has to be
// a plain float and a new one needs a put() at the matching place in fillSample. The size check
// stops the build when the record changes length without this number being updated.
static_assert(sizeof(STATUS_FBK_1MS) == 391 * sizeof(float), "the 1 ms record holds 391 floats");

namespace {

// The motion thread's own records, filled in place every cycle (a field it
// does not refresh keeps its last value), and their published copies, which
// every other thread reads.
STATUS_FBK g_statusFbk;
// Kept between cycles because readStatus_1MS counts countNum on from its previous value.
STATUS_FBK_1MS g_statusFbk1Ms;
SharedRecord<STATUS_FBK> g_statusFbkShared;
SharedRecord<STATUS_FBK_1MS> g_statusFbk1MsShared;
STATUS_FBK_1MS_CONTROL g_statusFbk1MsControl;

void cartPoseOf(const ROBCARTPOS &p, CARTPOS *out)
{
    out->x = p.x;
    out->y = p.y;
    out->z = p.z;
    out->a = p.a;
    out->b = p.b;
    out->c = p.c;
}

// The DO word with the output level inversion undone: the levels the
// program set, not the electrical ones.
uint16_t logicalDoWord(uint16_t raw)
{
    // XOR is its own inverse, so applying the level flags again removes the inversion. Bits 0..7
    // follow doCommonLevel and bits 8..15 follow doConfigLevel: raw 0x0101 with only
    // doCommonLevel[0] set gives 0x0100, and with only doConfigLevel[0] set gives 0x0001.
    uint16_t word = raw;
    for (int n = 0; n < 8; n++) {
        if (SharedLoad(mcb.doCommonLevel[n]) == 1) word ^= (uint16_t)(1u << n);
        if (SharedLoad(mcb.doConfigLevel[n]) == 1) word ^= (uint16_t)(1u << (8 + n));
    }
    return word;
}

// One joint's flag is enough for 1; the joints need not all be done. Only the exact value 1
// counts, so any other flag value reads as not finished.
uint8_t encoderZeroFinished(void)
{
    if (mpb.encoder_zero_flag == 1) return 1;
    for (int flag : mpb.encoderSingleZeroFlag) {
        if (flag == 1) return 1;
    }
    return 0;
}

}  // namespace

void statusCartPosFromPoses(const ROBCARTPOS *command, const ROBCARTPOS *measured, CARTPOS *commandOut,
                            CARTPOS *measuredOut)
{
    cartPoseOf(*command, commandOut);
    measuredOut->x = measured->x;
    measuredOut->y = measured->y;
    measuredOut->z = measured->z;
    // The measured pitch alone decides, within 0.01 degrees of either pole: 89.995 is 0.005 away
    // and takes the command angles, 89.98 is 0.02 away and keeps the measured ones. All three
    // angles come from the same pose, because mixing angles of two poses would describe an
    // orientation that neither has. The position above is the measured one in both cases.
    const ROBCARTPOS &angles = fabs(fabs(measured->b) - 90.0) < 0.01 ? *command : *measured;
    measuredOut->a = angles.a;
    measuredOut->b = angles.b;
    measuredOut->c = angles.c;
}

int jmcReadStatus(STATUS_FBK *statusFbk)
{
    // The caller gets its own copy, which stays as it is while the motion thread publishes later
    // cycles.
    SharedRecordRead(g_statusFbkShared, statusFbk);
    return 0;
}

int jmcReadStatus_1MS(STATUS_FBK_1MS *statusFbk_1ms)
{
    SharedRecordRead(g_statusFbk1MsShared, statusFbk_1ms);
    return 0;
}

int jmcSetReadStatusFlag_1MS(int readFlag)
{
    // Set by the client links, read by the motion thread's 1 ms sampling.
    SharedStore(g_statusFbk1MsControl.readFlag, readFlag);
    return 0;
}

int readStatus(void)
{
    STATUS_FBK &s = g_statusFbk;
    s.enabled = mcb.enabled;
    // A state outside this range is not reported; runMode then keeps the value of the last cycle
    // that had a valid one.
    if (mpb.state >= TGEN_IDLE && mpb.state <= TGEN_DRAG) s.runMode = (uint8_t)mpb.state;
    s.mode = (uint8_t)SharedLoad(mcb.mode);
    s.speedScaleAuto = SharedLoad(mcb.speedScaleAuto);
    s.speedScaleManual = SharedLoad(mcb.speedScaleManual);
    s.interMode = SharedLoad(mpb.interMode);
    // The length of this and the following memcpy calls is taken from the destination, so the
    // source array must have the same element type and at least as many elements.
    memcpy(s.servoComError, mcb.servoComError, sizeof s.servoComError);
    s.servoError = (KX_CTL_SERVO_ERROR)mcb.servoError;
    s.servoAlarm = (KX_SERVO_ALARM)mcb.servoAlarm;
    memcpy(s.errorCode, how.errorCode, sizeof s.errorCode);
    s.softLimitError = (KX_CTL_SOFTLIMIT_ERROR)SharedLoad(mcb.softLimitError);
    s.collisionError = (KX_CTL_COLLISION_ERROR)SharedLoad(mcb.collisionError);
    s.cmdPointError = (KX_CTL_CMDPOINT_ERROR)SharedLoad(mcb.cmdPointError);
    s.slaveNumError = (KX_CTL_SLAVE_NUM_ERROR)SharedLoad(mcb.slaveNumError);
    s.aliveSlaveNumFeedback = mpb.aliveSlaveNum;
    for (int i = 0; i < 8; i++) s.slaveError[i] = (KX_CTL_SLAVE_ERROR)SharedLoad(mcb.slaveError[i]);
    s.ioError = (KX_CTL_IO_ERROR)SharedLoad(mcb.ioError);
    s.gripperError = (KX_CTL_GRIPPER_ERROR)SharedLoad(mcb.gripperError);
    s.fileError = (KX_CTL_FILE_ERROR)SharedLoad(mcb.fileError);
    s.paraError = (KX_CTL_PARA_ERROR)SharedLoad(mcb.paraError);
    s.exAxisSoftLimitError = (KX_CTL_EXAXIS_SOFTLIMIT_ERROR)SharedLoad(mcb.exAxisSoftLimitError);
    s.alarm = (KX_CTL_ALARM)SharedLoad(mcb.alarm);
    s.safetyDoorAlarm = (KX_SAFETYDOOR_ALARM)SharedLoad(mcb.safetyDoorAlarm);
    s.motionAlarm = (KX_MOTION_ALARM)SharedLoad(mcb.motionAlarm);
    s.interfereAlarm = (KX_INTERFERE_ALARM)SharedLoad(mcb.interfereAlarm);
    s.safetyPlaneAlarm = (KX_SAFETYPLANE_ALARM)SharedLoad(mcb.safetyPlaneAlarm);
    // The cast drops the fraction: 57.9 is reported as 57.
    s.motionScale = (int)mpb.ci.s;

    // The axis positions are separately named members, so these pointer tables let one loop fill
    // them by joint index without relying on their layout.
    float *cmdJoints[6] = {&s.axisPosCMD.a1, &s.axisPosCMD.a2, &s.axisPosCMD.a3,
                           &s.axisPosCMD.a4, &s.axisPosCMD.a5, &s.axisPosCMD.a6};
    float *joints[6] = {&s.axisPos.a1, &s.axisPos.a2, &s.axisPos.a3,
                        &s.axisPos.a4, &s.axisPos.a5, &s.axisPos.a6};
    for (int i = 0; i < 6; i++) {
        *cmdJoints[i] = (float)mpb.jC.v[i];
        *joints[i] = (float)mpb.j6.v[i];
    }

    // Two joint sets, command jC and measured j6, are each turned into a tool pose with first
    // argument 0 and again with 1; the second pair feeds the _Base fields. Each call to
    // statusCartPosFromPoses needs both poses in the same frame, since near the pole it puts
    // command angles beside a measured position.
    ROBCARTPOS cmd = {}, meas = {}, cmdBase = {}, measBase = {};
    jointTrsfToToolCartTCF_RT(0, mpb.jC.v, &cmd);
    jointTrsfToToolCartTCF_RT(0, mpb.j6.v, &meas);
    jointTrsfToToolCartTCF_RT(1, mpb.jC.v, &cmdBase);
    jointTrsfToToolCartTCF_RT(1, mpb.j6.v, &measBase);
    statusCartPosFromPoses(&cmd, &meas, &s.cartPosCMD, &s.cartPos);
    statusCartPosFromPoses(&cmdBase, &measBase, &s.cartPosCMD_Base, &s.cartPos_Base);

    s.toolNum = SharedLoad(mpb.toolNum);
    s.workPieceNum = SharedLoad(mpb.workPieceNum);
    s.exAxisNum = mpb.exAxisCoordNum;
    s.encoder_zero_flag = encoderZeroFinished();
    s.encoder_type_flag = (uint8_t)mpb.encoder_type_flag;
    // Bounded by the configured joint count and by the six joints handled here. With fewer joints
    // the remaining entries keep their earlier value.
    for (int i = 0; i < mpb.sysJntsNo && i < 6; i++) s.curEncoderType[i] = mpb.curEncoderType[i];
    s.currentLine = SharedLoad(mpb.currentLine);  // the command threads set it
    s.discretePNum = SharedLoad(mpb.curDiscretePNum);  // playback loads reset it
    s.strangePosFlag = SharedLoad(mpb.strangePos);
    s.configStatus = SharedLoad(mpb.configStatus);

    s.pioInput[0] = howInputBuf.pioInput[0];
    // The control-box output word is the one that gets its level inversion undone; the tool
    // outputs below are copied as they stand.
    s.pioOutput[0] = logicalDoWord(how.pioOutput);
    memcpy(s.adcInput, howInputBuf.adcInput, sizeof s.adcInput);
    memcpy(s.dacOutput, how.dacOutput, sizeof s.dacOutput);
    s.axlePioInput[0] = howInputBuf.axlePioInput[0];
    s.axlePioOutput[0] = how.axlePioOutput;
    s.axle_adcInput[0] = howInputBuf.axleAdcInput[0];
    s.axle_dacOutput[0] = how.axleDacOutput;
    memcpy(s.extPioInput, howInputBuf.extPioInput, sizeof s.extPioInput);
    memcpy(s.extPioOutput, mcb.extPioOutputOrigin, sizeof s.extPioOutput);
    memcpy(s.extAdcInput, howInputBuf.extAdcInput, sizeof s.extAdcInput);
    memcpy(s.extDacOutput, mcb.extDacOutputOrigin, sizeof s.extDacOutput);
    s.extWelderActualVoltage = mcb.extWelderVoltageBack;
    s.extWelderActualCurrent = mcb.extWelderCurrentBack;
    s.virtualPioInput[0] = how.virtualDIGet;
    s.virtualAxlePioInput[0] = how.virtualToolDIGet;
    memcpy(s.virtualAdcInput, how.virtualAIGet, sizeof s.virtualAdcInput);
    s.virtualAxleAdcInput[0] = how.virtualToolAIGet;
    s.axleExtInput = howInputBuf.axleExtInput;
    s.axleExtOutput = mcb.axleExtOutputOrigin;
    memcpy(s.currentCMD, how.currentSet, sizeof s.currentCMD);
    memcpy(s.currentFeedback, how.currentFeedback, sizeof s.currentFeedback);
    // The factor 1000 takes a velocity per millisecond to one per second: 0.05 becomes 50. The 1
    // ms record scales its joint velocities the same way.
    for (int i = 0; i < 6; i++) s.jointVelFeedback[i] = mpb.j6vel.v[i] * 1000;

    s.gripperFaultId = mcb.gripperControl.faultGripperId;
    s.gripperFaultNum = mcb.gripperControl.faultStatus;
    s.gripperMotionDone = mcb.gripperControl.motionDone;
    // Any nonzero axis number is reduced to 1, so the field tells whether an axis is active but
    // not which one.
    s.exAxisActiveFlag = mcb.exAxisControl.exAxisNum != 0 ? 1 : 0;
    memcpy(s.exAxisStatusBack, mpb.externalAxisStatus, sizeof s.exAxisStatusBack);
    s.exAxisMotionStatus = mcb.exAxisControl.exAxisMotionStatus;
    s.weldTrackSpeed = mpb.weldTrackSpeed;
    s.conveyorEncoderPos = mcb.conveyorPara.encoderPos;
    conveyorSpeedCalculate_mmps(&s.conveyorSpeed);
    s.conveyorWorkPiecePos = mcb.conveyorPara.workPiecePos;
    s.forceFeedback = mpb.forceRCS;
    s.safetyComState = mcb.safetyPara.safetyComState;
    // Must stay the last step: readers see only the published copy, so a field set after this call
    // would reach them a cycle late.
    SharedRecordPublish(g_statusFbkShared, s);
    return 0;
}

namespace {

// Appends the members of the 1 ms record in their order.
class SampleWriter {
public:
    // Starts at the float behind countNum and leaves countNum itself to readStatus_1MS. The writer
    // has no end check, so the number of put() calls has to match the record exactly; one too many
    // writes past it.
    explicit SampleWriter(STATUS_FBK_1MS &record) : next_(&record.countNum + 1) {}
    // Values are narrowed to float, which holds whole numbers exactly only up to 16777216. A
    // larger encoder count loses its low digits: 16777217 is stored as 16777216.
    void put(double v) { *next_++ = (float)v; }
    void pose(const ROBCARTPOS &p)
    {
        put(p.x);
        put(p.y);
        put(p.z);
        put(p.a);
        put(p.b);
        put(p.c);
    }
    // One float for each bit, lowest bit first: word 0x5 with count 3 appends 1, 0, 1.
    void bits(uint32_t word, int count)
    {
        for (int n = 0; n < count; n++) put((word >> n) & 1u);
    }
    // Multiplying by 100.0 first makes the whole calculation floating point; with integer division
    // a raw value below full scale would lose its fraction. Half of AIAOMAXVALUE gives 50.
    void percent(uint32_t raw) { put(raw * 100.0 / AIAOMAXVALUE); }

private:
    float *next_;
};

// Drive velocity units per degree/s: the first three joints of robot types
// 702 and 703 have another gear.
double driveVelocityRatio(int joint)
{
    return ((mcb.robotType == 702 || mcb.robotType == 703) && joint < 3) ? 120.0 : 100.0;
}

// The order of the calls is the layout of the record. Moving, adding or dropping one shifts the
// meaning of every later float without any error, so a change here has to go together with the
// structure and whoever reads it.
void fillSample(STATUS_FBK_1MS &r)
{
    SampleWriter w(r);
    for (double v : mpb.jC.v) w.put(v);
    for (double v : mpb.j6.v) w.put(v);

    ROBCARTPOS cmdEnd = {}, cmdTool = {}, measEnd = {}, measTool = {};
    jointTrsfToEndCartTCF_RT(0, mpb.jC.v, &cmdEnd);
    jointTrsfToToolCartTCF_RT(0, mpb.jC.v, &cmdTool);
    jointTrsfToEndCartTCF_RT(0, mpb.j6.v, &measEnd);
    jointTrsfToToolCartTCF_RT(0, mpb.j6.v, &measTool);
    w.pose(cmdEnd);
    w.pose(cmdTool);
    w.pose(measEnd);
    w.pose(measTool);

    for (int64_t d : mpb.cmdDiff) w.put((double)d);
    w.put(SharedLoad(mpb.toolNum));
    w.put(mpb.ci.c);
    w.put(mpb.ci.sigma);
    for (double v : mpb.jCvel.v) w.put(v * 1000);
    // The joint's ratio is a divisor here: a raw velocity of 1000 gives 6 at ratio 100 and 5 at
    // ratio 120.
    for (int i = 0; i < 6; i++) w.put(mcb.servoVelActualValue[i] * 360.0 / driveVelocityRatio(i) / 60.0 / 10.0);
    // Four zeros hold the places of four members, so that the TCP speeds after them land in their
    // own.
    for (int i = 0; i < 4; i++) w.put(0.0);
    w.put(mpb.tcpCmdVel);
    w.put(mpb.tcpOriCmdVel);
    w.put(mpb.tcpvel);
    w.put(mpb.tcpOriVel);

    float rated[6] = {};
    kxmcJointDefaultTorque(rated);
    // The raw values are thousandths of the joint's rated torque. With a rating of 100, a
    // feed-forward of 500 is recorded as 35 because of the extra factor 0.7, while a feedback of
    // 500 in the next line is recorded as 50.
    for (int i = 0; i < 6; i++) w.put(mpb.currentSetFF[i] * 0.001 * rated[i] * 0.7);
    for (int i = 0; i < 6; i++) w.put(how.currentFeedback[i] * 0.001 * rated[i]);
    for (int64_t e : how.encSet) w.put((double)e);
    for (int64_t e : how.enc) w.put((double)e);

    w.bits(howInputBuf.pioInput[0], 16);
    // Taken from the output buffer without logicalDoWord, so for an output whose level flag is 1
    // this bit can differ from the one readStatus reports.
    w.bits(SharedLoad(howOutputBuf.pioOutput[0]), 16);
    w.percent(how.adcInput[0]);
    w.percent(how.adcInput[1]);
    w.percent(how.dacOutput[0]);
    w.percent(how.dacOutput[1]);
    w.bits(how.axlePioInput, 3);
    w.bits(how.axlePioOutput, 2);
    w.percent(how.axleAdcInput);
    w.percent(how.axleDacOutput);
    for (uint16_t v : howInputBuf.extPioInput) w.put(v);
    for (uint16_t v : mcb.extPioOutputOrigin) w.put(v);
    for (uint16_t v : howInputBuf.extAdcInput) w.percent(v);
    for (uint16_t v : mcb.extDacOutputOrigin) w.percent(v);

    const CTL_GRIPPER_CONTROL &g = mcb.gripperControl;
    // Grouped by gripper: id, request and command number of one, then those of the next. Three
    // separate loops would give a different layout.
    for (int n = 0; n < 8; n++) {
        w.put(SharedLoad(g.id[n]));
        w.put(SharedLoad(g.motionReq[n]));
        w.put(SharedLoad(g.cmdNum[n]));
    }
    w.put(g.idBack);
    w.put(g.motionDone);
    w.put(g.cmdNumBack);
    w.put(g.faultGripperId);
    w.put(g.faultStatus);
    w.put((double)how.encoder[0]);
    w.put((double)how.encoder[1]);

    for (float v : how.auxAngSet) w.put(v);
    for (float v : how.auxAng) w.put(v);
    for (double v : mcb.exAxisControl.exAxisSpeedCmd) w.put(v);
    for (const EXTERNALAXIS_STATUS &a : mpb.externalAxisStatus) w.put(a.exAxisSpeedBack);
    for (int64_t v : how.auxEncSet) w.put((double)v);
    for (int64_t v : how.auxEnc) w.put((double)v);
    for (uint16_t v : how.auxControlWord) w.put(v);
    for (uint16_t v : how.auxStatusWord) w.put(v);

    for (float v : mpb.jTorqueTheory) w.put(v);
    for (float v : mpb.jActualTheory) w.put(v);
    for (float v : mpb.frictionValue) w.put(v);
    for (float v : mpb.gravityValue) w.put(v);
    for (const FORCESENSOR_DATA *f : {&mpb.forceOrigin, &mpb.forceRCS}) {
        w.put(f->fx);
        w.put(f->fy);
        w.put(f->fz);
        w.put(f->mx);
        w.put(f->my);
        w.put(f->mz);
    }
    // Stored as the distance from the OK code, so 0 means no command point error.
    w.put((double)(SharedLoad(mcb.cmdPointError) - kxCtlCmdPointOK));
    for (int32_t v : how.posdiff) w.put(v);
    for (int32_t v : how.posdiffMax) w.put(v);
    for (uint16_t v : how.controlWord) w.put(v);
    for (uint16_t v : how.errorCode) w.put(v);
    for (uint16_t v : how.statusWord) w.put(v);

    // With the safety-stop circuit open the first two tool-box inputs are
    // reported by their active-low meaning.
    uint16_t toolBox = howInputBuf.toolBoxInput[0];
    // Flips bits 0 and 1 only: 0x1 becomes 0x2, and the other nine of the eleven bits written
    // below are left alone.
    if (mcb.safetyStopCloseFlag == 0) toolBox ^= 0x3;
    w.bits(toolBox, 11);

    w.put(SharedLoad(mcb.stopReq));
    w.put(SharedLoad(mcb.pauseReq));
    w.put(mcb.enableReq);
    w.put(mpb.state);
    w.put(jmcMqLength());
    w.put(mcb.powerOffFlag);
    for (float v : mpb.msChangeTest) w.put(v);
    w.bits(howInputBuf.axleExtInput, 16);

    w.put(mpb.weldPosRaw.x);
    w.put(mpb.weldPosRaw.y);
    w.put(mpb.weldPosRaw.z);
    w.put(mpb.weldPosDeal.x);
    w.put(mpb.weldPosDeal.y);
    w.put(mpb.weldPosDeal.z);
    TRSF preEnd, end;
    // The call delivers both transforms, but only the position of the second goes into the record.
    getMotionPreEndTrsfEndTrsf(&preEnd, &end);
    w.put(end.p.x);
    w.put(end.p.y);
    w.put(end.p.z);
    w.put(SharedLoad(mpb.currentLine));
    // A fixed zero that keeps the place of one member between the current line and the point
    // number.
    w.put(0.0);
    int pointNum = 0;
    jmcGetDiscretePNum(&pointNum);
    w.put(pointNum);

    for (double v : mpb.j6vel.v) w.put(v * 1000);
    w.put((double)mcb.exAxisControl.exAxisMotionCount);
    w.put((double)mcb.exAxisControl.exAxisMotionTotalCount);
    w.put(mcb.exAxisControl.exAxisMotionStatus);
    uint8_t motionDone = 0;
    jmcMotionDoneState(&motionDone, nullptr);
    w.put(motionDone);
    for (float v : mpb.msITTest) w.put(v);

    // One pair of variables serves both queries, so the error codes have to be written out before
    // the alarm query overwrites them.
    int mainCode = 0, subCode = 0;
    jmcGetMCErrorCode(&mainCode, &subCode);
    w.put(mainCode);
    w.put(subCode);
    jmcGetMCAlarmCode(&mainCode, &subCode);
    w.put(mainCode);
    w.put(subCode);
    w.put(SharedLoad(mcb.speedScaleAutoLast));
    w.put(SharedLoad(mcb.speedScaleAuto));
    w.put(SharedLoad(mpb.interMode));
    w.put(mcb.speedChangeRefreshFlagR1J);
    w.put(mcb.emergencyStopFlag);
    w.put(mcb.halDataAbnormalFlag);
    w.put(SharedLoad(mcb.mode));
    w.put(SharedLoad(mpb.configStatus));

    // Loaded once, so the three bits belong to the same output word. They are written from bit 4
    // down to bit 2, the reverse of what bits() would do: 0x10 gives 1, 0, 0.
    const uint16_t toolDo = SharedLoad(howOutputBuf.axlePioOutput[0]);
    w.put((toolDo >> 4) & 1u);
    w.put((toolDo >> 3) & 1u);
    w.put((toolDo >> 2) & 1u);
    for (int32_t v : how.HSEnc) w.put(v);
    for (double v : mpb.HSEncVel) w.put(v);
    // Subtracted as integers before the narrowing to float, which keeps small differences exact.
    // Counts of 100000003 and 100000001 give 2, whereas both would round to 100000000 as floats
    // and their difference would vanish.
    for (int i = 0; i < 6; i++) w.put((double)(how.HSEnc[i] - how.enc[i]));
}

}  // namespace

int readStatus_1MS(void)
{
    // The flag is read once, so both comparisons test the same value even if a client link changes
    // it meanwhile. 0 and 1 both let sampling go on; with any other value the last published
    // record stays in place, whole and with its count unchanged.
    const int flag = SharedLoad(g_statusFbk1MsControl.readFlag);
    if (flag != 0 && flag != 1) return 0;
    fillSample(g_statusFbk1Ms);
    // Advances only with a published sample, so a reader can tell a new record from one it has
    // already seen. After 255 the sum 256 is set to 0, giving the cycle 0..255, all of which a
    // float holds exactly.
    g_statusFbk1Ms.countNum += 1.0f;
    if (g_statusFbk1Ms.countNum > 255.0f) g_statusFbk1Ms.countNum = 0.0f;
    SharedRecordPublish(g_statusFbk1MsShared, g_statusFbk1Ms);
    return 0;
}
