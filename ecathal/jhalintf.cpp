// Hardware image and HAL interface: `how` and `jlc`, the semaphores, the bus
// thread's creation and release, the seeding of the image at motion start, the
// joint constants with the encoder conversion, and the kxHal members, which
// forward to their bus-layer twins.

#include "ecathal/jhalintf.h"

#include <cmath>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "basetools/sharedword.h"
#include "basetools/systhread.h"
#include "basetools/tools_config.h"
#include "basetools/tools_log.h"
#include "ecathal/jecatbasic/jecatintf.h"
#include "ecathal/jecatbasic/jecatio.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

// Carries joint motion between degrees and drive counts, and gives the controller one C-style
// layer over the jecat bus calls. At start-up jhalinit loads the joint constants, reads the drive
// positions, converts them to angles and seeds each target from them. For a motion command,
// loadJointPosCmd puts angles into the image, angleToEncoder turns them into counts, and
// kxHalSetSysServoPos hands the counts to the bus layer. The control-word helpers only edit an
// array of the caller, which goes out through kxHalSetSysServoControl. Nearly all other kxHal
// functions pass their arguments on unchanged and return the bus layer's result, so argument
// checks are left to that layer.
HOW how;
// Several functions below take parameters that are also named how and jlc; inside them the
// parameter hides this global. updateIoOutput has no such parameter and writes the global image.
JLC jlc;

// 0 means that there is no thread to join. kxHalThreadCreate and kxHalThreadRelease both keep to
// this.
pthread_t hal_thread_id;
sem_t hal_sem, motion_sem;

int kxHalSemCreate(uint8_t halSemValue, uint8_t motionSemValue)
{
    // The middle argument 0 makes the semaphore usable among the threads of this process only.
    sem_init(&hal_sem, 0, halSemValue);
    sem_init(&motion_sem, 0, motionSemValue);
    return 0;
}

// No thread may still be blocked on either semaphore at this point, because POSIX leaves
// destroying a semaphore with waiters undefined. Threads that use them have to be finished first.
int kxHalSemDestroy(void)
{
    sem_destroy(&hal_sem);
    sem_destroy(&motion_sem);
    return 0;
}

int kxHalThreadCreate(void)
{
    // Withdraws the stop request that kxHalThreadRelease makes with 1. It comes before the thread
    // is created, so that a restart does not begin with the old request still standing.
    jecatStopEcatLoop(0);
    if (jecatActiveMaster() != 0) {
        printf("ActiveMaster failed\n");
        return -1;
    }
    // The master is already active here, so the routine never starts on an inactive one.
    if (SysThreadCreate(&hal_thread_id, "jecat", 2, 80, 0, jecatThreadRoutine, nullptr) != 0) {
        // POSIX leaves the id undefined when thread creation fails. Setting it to 0 keeps a later
        // kxHalThreadRelease from joining a thread that never existed.
        hal_thread_id = 0;
        printf("pthread_create failed\n");
        return -1;
    }
    return 0;
}

int kxHalThreadRelease(void)
{
    // The stop request has to come before the join: in the other order the join would wait for a
    // loop that nobody has told to end.
    jecatStopEcatLoop(1);
    if (hal_thread_id != 0) {
        // Blocks until the bus thread has returned, so this must not be called from the bus thread
        // itself.
        pthread_join(hal_thread_id, nullptr);
        // Makes a second release skip the join; joining the same thread twice is undefined.
        hal_thread_id = 0;
    }
    Write_Log(LOG_INFO, "HAL real-time bus terminated.");
    printf("HAL real-time bus terminated.\n");
    return 0;
}

int kxHalInOperation(void) { return jecatInOperation(); }

// Seeds the image in a fixed order: constants, actual counts, angles, then targets. Each step uses
// the result of the one before, so an angle computed before the constants are loaded would be
// meaningless. Joints at or above sysJntsNo keep the targets they had.
int jhalinit(int sysJntsNo, HOW *how, JLC *jlc)
{
    // The count indexes the fixed joint arrays, so it is forced into 0 to HOW_JOINTS: -1 becomes 0
    // and seeds no joint, 7 becomes 6.
    if (sysJntsNo < 0) sysJntsNo = 0;
    if (sysJntsNo > HOW_JOINTS) sysJntsNo = HOW_JOINTS;
    if (jmcHalConfigLoad(VQRCFG, jlc) != 0) {
        printf("Can't load the SYS configure file.\n");
        return -1;
    }
    printf("Successfully load the SYS configure file.\n");
    // Fills the actual counts that both the angle conversion and the count targets below start
    // from.
    kxHalGetSysServoPos(how->enc);
    encoderToAngle(sysJntsNo, how, jlc);
    for (int i = 0; i < sysJntsNo; ++i) {
        how->controlWord[i] = 0;
        // Target and last target start equal, so the first difference between them is zero. The
        // count is copied directly and not computed back from the angle, which would bring in
        // rounding.
        how->encSet[i] = how->enc[i];
        how->lastEncSet[i] = how->enc[i];
        how->angSet[i] = (float)how->ang[i];
        how->lastAngSet[i] = (float)how->ang[i];
    }
    // The first targets equal the actual positions, so enabling does not move the arm.
    kxHalSetSysServoPos(how->encSet);
    // The output fields start from the input values the image holds at this moment; no input is
    // read from the bus layer here. These lines change only the image and send nothing.
    how->pioOutput = how->pioInput;
    how->dacOutput[0] = how->adcInput[0];
    how->dacOutput[1] = how->adcInput[1];
    // No tool-end device until a configuration or a read-back names one.
    gControl.gripMufcter = GRIPPER_MAKER_NONE;
    gStatus.gripMufcter = GRIPPER_MAKER_NONE;
    return 0;
}

// Copies only the first word, so with a count of 3 the words 1 and 2 are ignored. A count of 0 or
// less, or a null pointer, leaves the output as it was, and the result is still 0.
int updateIoOutput(int pioOutputNo, uint16_t *pioOutput)
{
    // The image holds one cabinet output word.
    if (pioOutputNo > 0 && pioOutput != nullptr) how.pioOutput = pioOutput[0];
    return 0;
}

// ------------------------------------------------------------------ joint constants

namespace {

// Builds the key from a joint number counted from 0, so the gear ratio of the first joint is
// looked up as J0_GEAR_RATIO in section JOINTS. The kxHal calls that take a joint number count
// from 1 instead.
bool FindJointKey(const char *filename, const char *stem, int joint, char *value)
{
    char key[64];
    snprintf(key, sizeof key, "J%d_%s", joint, stem);
    int lineno = 0;
    return ConfigFindEntry(filename, "JOINTS", key, &lineno, value) == 0;
}

// Reals for limits, ratios and resolutions; a resolution is truncated toward zero.
void LoadReals(const char *filename, const char *stem, float *field)
{
    for (int i = 0; i < HOW_JOINTS; ++i) {
        char value[256] = {0};
        // Text that is not a number converts to 0. For a gear ratio jmcHalConfigCheck then reports
        // it; for a position limit the 0 simply becomes the limit.
        if (FindJointKey(filename, stem, i, value)) field[i] = (float)strtod(value, nullptr);
    }
}

// Reads through double, so a resolution may be written with a fraction or an exponent: 131072.9 is
// stored as 131072, and 1e5 as 100000.
void LoadResolutions(const char *filename, int64_t *field)
{
    for (int i = 0; i < HOW_JOINTS; ++i) {
        char value[256] = {0};
        // A missing key keeps the earlier value, whereas a key with an unusable value stores 0
        // below. The two cases therefore end differently after a reload.
        if (!FindJointKey(filename, "ENCODER_RESOLUTION", i, value)) continue;
        double v = strtod(value, nullptr);
        // The bound lies just under the int64_t maximum of about 9.22e18, because converting a
        // larger double, an infinity or a NaN is undefined. Such values become 0, which
        // jmcHalConfigCheck treats as missing.
        field[i] = isfinite(v) && fabs(v) < 9.0e18 ? (int64_t)v : 0;
    }
}

void LoadOffsets(const char *filename, int64_t *field)
{
    for (int i = 0; i < HOW_JOINTS; ++i) {
        char value[256] = {0};
        // Parsed as a decimal integer and not through double, which is exact only up to 2^53, so
        // large offsets keep every count. Parsing stops at the first non-digit: 12.7 gives 12 and
        // 1e5 gives 1.
        if (FindJointKey(filename, "ENCODER_OFFSET", i, value)) field[i] = strtoll(value, nullptr, 10);
    }
}

// Arms whose first drive reports one of these types have fixed gear ratios.
bool FixedGearArm(int type) { return type == 901 || type == 702 || type == 703; }

}  // namespace

// Tests all HOW_JOINTS joints, whatever number of joints the caller drives, since both values act
// as divisors in encoderToAngle. Position limits and offsets are not tested, as 0 is a usable
// value there.
int jmcHalConfigCheck(const JLC *jlc)
{
    for (int i = 0; i < HOW_JOINTS; ++i)
        if (jlc->encResolution[i] == 0 || jlc->gearRatio[i] == 0) return -1;
    return 0;
}

int jmcHalConfigLoad(const char *filename, JLC *jlc)
{
    printf("Loading JLC configuration......\n");
    LoadReals(filename, "MAX_PHY_POS_LIMIT", jlc->jmax);
    LoadReals(filename, "MIN_PHY_POS_LIMIT", jlc->jmin);
    LoadResolutions(filename, jlc->encResolution);
    LoadReals(filename, "GEAR_RATIO", jlc->gearRatio);
    // Starts at zero, which matches no fixed-gear type, so an entry that stays unwritten leaves
    // the ratios from the file in force.
    int types[HOW_JOINTS] = {};
    jecatGetRobotType(types);
    // Has to follow the loading of GEAR_RATIO: for these arms the fixed ratios replace whatever
    // the file says.
    if (FixedGearArm(types[0])) {
        // Joints 0 to 2 get 121 and the remaining ones 101.
        for (int i = 0; i < 3; ++i) jlc->gearRatio[i] = 121.0f;
        for (int i = 3; i < HOW_JOINTS; ++i) jlc->gearRatio[i] = 101.0f;
    }
    LoadOffsets(filename, jlc->encOffset);
    // Without a resolution or a ratio every angle of that joint would be inf
    // or NaN: raise the file error, which the command gate refuses motion on.
    if (jmcHalConfigCheck(jlc) != 0) {
        Write_Log(LOG_ERR, "JLC configuration incomplete: encoder resolution or gear ratio is 0");
        // This function only raises the error. A later load that finds all constants does not
        // lower it again.
        SharedStore(mcb.fileError, kxCtlVqrConfigLoadError);
    }
    return 0;
}

// Computes (enc - offset) / resolution * 360 / ratio. With offset 1000, resolution 131072 and
// ratio 121, a count of 3965928 gives 3964928 / 131072 = 30.25 motor turns, which is 10890 motor
// degrees and 90 joint degrees.
void encoderToAngle(int sysJntsNo, HOW *how, JLC *jlc)
{
    static bool logged = false;
    if (sysJntsNo > HOW_JOINTS) sysJntsNo = HOW_JOINTS;
    for (int i = 0; i < sysJntsNo; ++i) {
        // Subtracted as integers, so the difference is exact before it is rounded to float.
        int64_t d = how->enc[i] - jlc->encOffset[i];
        // The quotient is a float, so the angle carries about seven significant digits although it
        // is stored as a double.
        float r = (float)d / (float)jlc->encResolution[i];
        how->ang[i] = (double)r * 360.0 / (double)jlc->gearRatio[i];
    }
    // The ratios are logged once per process, after the first conversion. Ratios loaded later do
    // not show up in the log.
    if (!logged) {
        logged = true;
        for (int i = 0; i < HOW_JOINTS; ++i) Write_Log(LOG_INFO, "gearRatio[%d]:%lf", i, (double)jlc->gearRatio[i]);
    }
}

// The inverse of encoderToAngle: 90 degrees at ratio 121 are 10890 motor degrees or 30.25 turns,
// times resolution 131072 gives 3964928, and offset 1000 makes the target 3965928.
void angleToEncoder(int sysJntsNo, HOW *how, JLC *jlc)
{
    if (sysJntsNo > HOW_JOINTS) sysJntsNo = HOW_JOINTS;
    for (int i = 0; i < sysJntsNo; ++i) {
        // Saved before the range check below, so a joint whose angle is rejected ends with last
        // target equal to target, which is a step of zero.
        how->lastEncSet[i] = how->encSet[i];
        float p = how->angSet[i] * jlc->gearRatio[i];
        double c = (double)p / 360.0 * (double)(float)jlc->encResolution[i];
        // A non-finite or out-of-range angle has no count: the drive keeps its
        // last target rather than an undefined conversion.
        if (!std::isfinite(c) || std::fabs(c) > 9.0e18) continue;
        // The cast drops the fraction toward zero before the offset is added, so 2.7 counts become
        // 2 and -2.7 become -2.
        how->encSet[i] = (int64_t)c + jlc->encOffset[i];
    }
}

// Narrows the commanded angles to float. It overwrites angSet, so saveLastJointPosCmd has to run
// first if lastAngSet is to hold the previous command.
void loadJointPosCmd(int sysJntsNo, HOW *how, double *jCmd)
{
    for (int i = 0; i < sysJntsNo && i < HOW_JOINTS; ++i) how->angSet[i] = (float)jCmd[i];
}

// angleToEncoder already saves the old target itself. Called after it, this makes both fields
// equal: with a target going from 100 to 140, lastEncSet is 100 after the conversion and 140 after
// this call.
void saveLastEncCmd(int sysJntsNo, HOW *how)
{
    for (int i = 0; i < sysJntsNo && i < HOW_JOINTS; ++i) how->lastEncSet[i] = how->encSet[i];
}

// Nothing in the angle conversion does this step for lastAngSet, so the caller has to place it in
// the cycle.
void saveLastJointPosCmd(int sysJntsNo, HOW *how)
{
    for (int i = 0; i < sysJntsNo && i < HOW_JOINTS; ++i) how->lastAngSet[i] = how->angSet[i];
}

// ------------------------------------------------------------------ control-word bits

namespace {

// Each mask is one separate bit, so the helpers below can be combined on the same words without
// disturbing one another.
constexpr uint16_t kFaultResetBit = 0x0080;
constexpr uint16_t kTeachModeBit = 0x1000;
constexpr uint16_t kEncoderZeroBit = 0x2000;
constexpr uint16_t kEncoderTypeBit = 0x4000;

void SetBits(uint16_t *controlWord, uint16_t bits)
{
    // ORs the bits into every joint's word and keeps the others, so the array must have HOW_JOINTS
    // entries even on an arm with fewer joints.
    for (int i = 0; i < HOW_JOINTS; ++i) controlWord[i] |= bits;
}

void ClearBits(uint16_t *controlWord, uint16_t bits)
{
    // The inversion is done in int, and the cast brings it back to 16 bits: for 0x0080 the mask is
    // 0xFF7F, which clears that bit alone.
    for (int i = 0; i < HOW_JOINTS; ++i) controlWord[i] &= (uint16_t)~bits;
}

}  // namespace

// Mode 2 sets the teach bit and modes 0 and 1 clear it. Any other mode leaves the words as they
// are and still returns 0.
int kxHalSetSysModeOfTeaching(int tech_mode, uint16_t *controlWord)
{
    if (tech_mode == 2) SetBits(controlWord, kTeachModeBit);
    else if (tech_mode == 0 || tech_mode == 1) ClearBits(controlWord, kTeachModeBit);
    return 0;
}

// The bit stays set in the caller's array until kxHalEncoderZeroFinished clears it, so the two
// calls belong together.
int kxHalSetEncoderZero(uint16_t *controlWord)
{
    SetBits(controlWord, kEncoderZeroBit);
    return 0;
}

// Clears the bit for all joints, including one that was set through kxHalSetSingleAxisEncoderZero.
int kxHalEncoderZeroFinished(uint16_t *controlWord)
{
    ClearBits(controlWord, kEncoderZeroBit);
    return 0;
}

// JNum counts from 1, so joint 1 is word 0. A number outside 1 to HOW_JOINTS changes nothing and
// also returns 0, so the result does not show whether a bit was set.
int kxHalSetSingleAxisEncoderZero(int JNum, uint16_t *controlWord)
{
    if (JNum >= 1 && JNum <= HOW_JOINTS) controlWord[JNum - 1] |= kEncoderZeroBit;
    return 0;
}

// Touches only this joint's word, so a zeroing request standing for another joint survives.
int kxHalSingleAxisEncoderZeroFinished(int JNum, uint16_t *controlWord)
{
    if (JNum >= 1 && JNum <= HOW_JOINTS) controlWord[JNum - 1] &= (uint16_t)~kEncoderZeroBit;
    return 0;
}

// Raises the reset request for all joints at once. It remains in the words until
// kxHalServoErrResetFinished takes it out.
int kxHalSetServoErrReset(uint16_t *controlWord)
{
    SetBits(controlWord, kFaultResetBit);
    return 0;
}

int kxHalServoErrResetFinished(uint16_t *controlWord)
{
    ClearBits(controlWord, kFaultResetBit);
    return 0;
}

// Type 1 sets the bit and type 0 clears it; other values keep the present choice.
int kxHalSetEncoderType(int type, uint16_t *controlWord)
{
    if (type == 1) SetBits(controlWord, kEncoderTypeBit);
    else if (type == 0) ClearBits(controlWord, kEncoderTypeBit);
    return 0;
}

// ------------------------------------------------------------------ accessors

int kxHalGetSysServoPos(int64_t *sys_servo) { return jecatGetSysServoPos(sys_servo); }
int kxHalGetSysServoStatus(uint16_t *sys_servo) { return jecatGetSysServoStatus(sys_servo); }
int kxHalGetSysServoErrorCode(uint16_t *error_code) { return jecatGetSysServoErrorCode(error_code); }
int kxHalGetSysServoCurrentFeedback(int16_t *current_feedback) { return jecatGetSysServoCurrentFeedback(current_feedback); }
int kxHalGetVelActualValue(int32_t *velActualValue) { return jecatGetVelActualValue(velActualValue); }
int kxHalGetHSEActualPosValue(int32_t *HSEActualPosValue) { return jecatGetHSEActualPosValue(HSEActualPosValue); }
// Use this where position, second encoder and status are compared with one another: three separate
// reads could straddle a bus cycle and mix old values with new ones.
int kxHalGetJointFeedback(int64_t *sys_servo, int32_t *HSEActualPosValue, uint16_t *status)
{
    return jecatGetJointFeedback(sys_servo, HSEActualPosValue, status);
}
int kxHalGetSysServoTemperature(int16_t *temp) { return jecatGetSysServoTemperature(temp); }
int kxHalGetJointIdentificationData(int32_t *temp) { return jecatGetJointIdentificationData(temp); }
int kxHalGetPosDiff(int32_t *diff, int32_t *diffMax) { return jecatGetPosDiff(diff, diffMax); }
int kxHalGetActPosDiff(int32_t *actdiff, int32_t *actdiffMax) { return jecatGetActPosDiff(actdiff, actdiffMax); }
// The state array must outlive the call and be passed in again each time, since the stall marking
// builds on what earlier calls left there.
int kxHalGetServoFaultTolerant(uint16_t *faultTolerant, int *faultTolerantState)
{
    return jecatGetServoFaultTolerant(faultTolerant, faultTolerantState);
}
int kxHalSetSysServoPos(int64_t *servo_pos_cmd) { return jecatSetSysServoPos(servo_pos_cmd); }
int kxHalSetSysServoControl(uint16_t *contro_word) { return jecatSetSysServoControl(contro_word); }
int kxHalSetSysServoTargetTorque(int16_t *target_torque) { return jecatSetSysServoTargetTorque(target_torque); }
int kxHalSetSysServoFaultTolerant(uint16_t fault_tolerant) { return jecatSetSysServoFaultTolerant(fault_tolerant); }
int kxHalSetServoStatus(uint16_t mode, uint8_t enable, uint8_t safemode, uint8_t status)
{
    return jecatSetServoStatus(mode, enable, safemode, status);
}
int kxHalSetVelOffset(int32_t *velOffset) { return jecatSetVelOffset(velOffset); }
int kxHalSetJointTCPDecSpeed(int32_t *speed) { return jecatSetJointTCPDecSpeed(speed); }
int kxHalSetDualEncCollThreshold(int32_t *value) { return jecatSetDualEncCollThreshold(value); }
int kxHalSetCollDetAndMomObs(int32_t *value) { return jecatSetCollDetAndMomObs(value); }
int kxHalSetVarGainFactor(int32_t *value) { return jecatSetVarGainFactor(value); }

int kxHalGetAuxServoPos(int64_t *aux_servo) { return jecatGetAuxServoPos(aux_servo); }
int kxHalGetAuxServoStatus(uint16_t *aux_servo) { return jecatGetAuxServoStatus(aux_servo); }
int kxHalGetAuxErrorCode(uint16_t *error_code) { return jecatGetAuxErrorCode(error_code); }
int kxHalSetAuxServoPos(int64_t *servo_pos_cmd) { return jecatSetAuxServoPos(servo_pos_cmd); }
int kxHalSetAuxServoControl(uint16_t *contro_word) { return jecatSetAuxServoControl(contro_word); }
int kxHalGetAuxConfigH(uint64_t *value) { return jecatGetAuxConfigH(value); }
int kxHalGetAuxConfigL(uint64_t *value) { return jecatGetAuxConfigL(value); }
int kxHalSetAuxConfigH(uint64_t value) { return jecatSetAuxConfigH(value); }
int kxHalSetAuxConfigL(uint64_t value) { return jecatSetAuxConfigL(value); }
int kxHalSetControlStatus(uint16_t mode, uint8_t enable, uint8_t safemode, uint8_t status)
{
    return jecatSetControlStatus(mode, enable, safemode, status);
}
int kxHalGetControlStatus(uint16_t *mode, uint8_t *enable, uint8_t *safemode, uint8_t *status)
{
    return jecatGetControlStatus(mode, enable, safemode, status);
}

int kxHalGetSysDin(uint16_t *digital_input) { return jecatGetSysDin(digital_input); }
int kxHalGetSysAin(uint16_t *ana_input) { return jecatGetSysAin(ana_input); }
int kxHalGetSysEncoder(int64_t *sys_encoder) { return jecatGetSysEncoder(sys_encoder); }
int kxHalSetSysDout(uint16_t *digital_output) { return jecatSetSysDout(digital_output); }
int kxHalSetSysAout(uint16_t *ana_output) { return jecatSetSysAout(ana_output); }
int kxHalGetSysSafein(uint16_t *safe_input) { return jecatGetSysSafein(safe_input); }
int kxHalGetToolBoxin(uint16_t *safe_input) { return jecatGetSysSafein(safe_input); }
int kxHalGetToolBox1Status(void) { return jecatGetToolBox1Status(); }
int kxHalGetToolBox2Status(void) { return jecatGetToolBox2Status(); }
int kxHalGetToolBox3Status(void) { return jecatGetToolBox3Status(); }
int kxHalGetPowerFailDete(uint8_t *value) { return jecatGetPowerFailDete(value); }

int kxHalGetAxleDin(uint16_t *axle_digital_input) { return jecatGetAxleDin(axle_digital_input); }
int kxHalGetAxleAin(uint16_t *axle_ana_input) { return jecatGetAxleAin(axle_ana_input); }
int kxHalGetAxleData(int32_t *axle_data) { return jecatGetAxleData(axle_data); }
int kxHalSetAxleDout(uint16_t *axle_digital_output) { return jecatSetAxleDout(axle_digital_output); }
int kxHalSetAxleAout(uint16_t *axle_ana_output) { return jecatSetAxleAout(axle_ana_output); }
int kxHalGetAxleExtIOValue(uint32_t *axleExtIOValue) { return jecatGetAxleExtIOValue(axleExtIOValue); }
int kxHalGetAxleToolIOValue(uint32_t *value) { return jecatGetAxleToolIOValue(value); }
int kxHalSetAxleExtIOValue(uint32_t value) { return jecatSetAxleExtIOValue(value); }
int kxHalSetAxleToolIOValue(uint32_t value) { return jecatSetAxleExtIOValue(value); }
int kxHalGetDisableDragFlag(uint8_t *disableDragFlag) { return jecatGetDisableDragFlag(disableDragFlag); }
int kxHalGetAxleSensorData(uint32_t *sensor_data) { return jecatGetAxleSensorData(sensor_data); }
int kxHalGetAxleSensorDataMontior(int32_t *tessolmTest) { return jecatGetAxleSensorDataMontior(tessolmTest); }

int kxHalSetVirtualDI(uint16_t *value) { return jecatSetVirtualDI(value); }
int kxHalGetVirtualDI(uint16_t *value) { return jecatGetVirtualDI(value); }
int kxHalSetVirtualToolDI(uint16_t *value) { return jecatSetVirtualToolDI(value); }
int kxHalGetVirtualToolDI(uint16_t *value) { return jecatGetVirtualToolDI(value); }
int kxHalSetVirtualAI(float *value) { return jecatSetVirtualAI(value); }
int kxHalGetVirtualAI(float *value) { return jecatGetVirtualAI(value); }
int kxHalSetVirtualToolAI(float *value) { return jecatSetVirtualToolAI(value); }
int kxHalGetVirtualToolAI(float *value) { return jecatGetVirtualToolAI(value); }

int kxHalGetNumbAliveSlave(int *numbSlaves) { return jecatGetNumbAliveSlave(numbSlaves); }
unsigned kxHalBusCyclesOfLastRead(void) { return jecatBusCyclesOfLastRead(); }
int kxHalGetSlaveErrors(uint64_t *slave_state) { return jecatGetSlaveErrors(slave_state); }
// Answers from the local flag without asking the bus layer, so it tells that boot mode was
// requested here and not what state the drives are in.
int kxHalGetSysServoBootMode(void) { return kxHalEnterBootFlag; }
int kxHalSetSysServoBootMode(void)
{
    // The flag is set before the bus layer is told. Nothing in these functions sets it back, and
    // the result is 0 whatever the bus layer does.
    kxHalEnterBootFlag = 1;
    jecatSetSysServoBootMode();
    return 0;
}
int kxHalGetSafetyCommState(uint8_t *state) { return jecatGetSafetyCommState(state); }
int kxHalGetRobotType(int *type) { return jecatGetRobotType(type); }
int kxHalSetRobotType(int robotType) { return jecatSetRobotType(robotType); }
// C++ passes such an array as a pointer to its first row, so the compiler checks the row length of
// 100 but not the number of rows. The caller has to provide all 8.
int kxHalGetFirmVersion(char version[8][100]) { return jecatGetFirmVer(version); }
int kxHalGetHardVersion(char version[8][22]) { return jecatGetHardVer(version); }
int kxHalGetEncoderVersion(char version[6][100]) { return jecatGetEncoderVersion(version); }
int kxHalSetEncoderUpgrade(void) { return jecatSetEncoderUpgrade(); }
int kxHalGetSlaveConfig(int slave, uint32_t *vendorId, uint32_t *productCode, uint32_t *revision)
{
    return jecatGetSlaveConfig(slave, vendorId, productCode, revision);
}
int kxHalGetSlaveChipType(int slave, int *type) { return jecatGetSlaveChipType(slave, type); }
int kxHalFOERead(int slaveId, const char *fileName) { return jecatFOERead(slaveId, fileName); }
int kxHalFOEWrite(int slaveId, const char *fileName)
{
    // The name is printed before it is passed on, so it must be a valid terminated string; a null
    // pointer is undefined for %s.
    printf("slaveId = %d, fileName = %s\n", slaveId, fileName);
    return jecatFOEWrite(slaveId, fileName);
}
int kxHalWriteEEPROM(int slaveId, const char *fileName) { return jecatWriteEEPROM(slaveId, fileName); }
int kxHalGetSlavePortErrCounter(uint8_t portIn[8][4], uint8_t portOut[8][4])
{
    return jecatGetSlavePortErrCounter(portIn, portOut);
}
int kxHalSetSlavePortErrCounterZero(int slave) { return jecatSetSlavePortErrCounterZero(slave); }
int kxHalSetSemFlag(uint8_t semFlag) { return jecatSetSemFlag(semFlag); }

// ------------------------------------------------------------------ parameter services

int kxHalGetCtrlModbusType(uint16_t *type) { return jecatGetCtrlModbusType(type); }
int kxHalSetCtrlModbusType(uint16_t type) { return jecatSetCtrlModbusType(type); }
int kxHalGetTeachPendantType(uint16_t *type) { return jecatGetTeachPendantType(type); }
int kxHalSetTeachPendantType(uint16_t type) { return jecatSetTeachPendantType(type); }
int kxHalGetEStopCtrlIOState(uint16_t *type) { return jecatGetEStopCtrlIOState(type); }
int kxHalSetEStopCtrlIOState(uint16_t type) { return jecatSetEStopCtrlIOState(type); }
int kxHalGetEmergencyStopPara(uint8_t *estopMode, int32_t *eStopTimeLimit, int32_t *estopDisLimit)
{
    return jecatGetEmergencyStopPara(estopMode, eStopTimeLimit, estopDisLimit);
}
// Both limits are in tenths, as in the matching getter, so 25 stands for 2.5.
int kxHalSetEmergencyStopPara(uint8_t estopMode, int32_t eStopTimeLimit, int32_t estopDisLimit)
{
    return jecatSetEmergencyStopPara(estopMode, eStopTimeLimit, estopDisLimit);
}
int kxHalGetProtectiveStopPara(uint8_t *stopMode) { return jecatGetProtectiveStopPara(stopMode); }
int kxHalSetProtectiveStopPara(uint8_t stopMode) { return jecatSetProtectiveStopPara(stopMode); }
int kxHalGetSafetyStopPara(uint8_t *enable) { return jecatGetSafetyStopPara(enable); }
int kxHalSetSafetyStopPara(uint8_t enable) { return jecatSetSafetyStopPara(enable); }
int kxHalGetPowerOnDOLevel(uint16_t *value) { return jecatGetPowerOnDOLevel(value); }
int kxHalSetPowerOnDOLevel(uint16_t value) { return jecatSetPowerOnDOLevel(value); }
int kxHalGetAxleCommunicationParam(uint16_t *value) { return jecatGetAxleCommunicationParam(value); }
// Unlike most setters around it, this one takes an array. The pointer type does not show the
// length, so the caller must supply all 18 values.
int kxHalSetAxleCommunicationParam(uint16_t *value) { return jecatSetAxleCommunicationParam(value); }
int kxHalGetAxleLuaEnableStatus(uint16_t *value) { return jecatGetAxleLuaEnableStatus(value); }
int kxHalSetAxleLuaEnable(uint16_t value) { return jecatSetAxleLuaEnable(value); }
int kxHalSetAxleFileType(uint16_t type) { return jecatSetAxleFileType(type); }
int kxHalSetRecoverAxleLuaErr(uint16_t value) { return jecatSetRecoverAxleLuaErr(value); }
// The array needs 16 entries although only 0 to 6 are transferred; do not expect the rest to come
// from the board.
int kxHalGetAxleToolParam(float *value) { return jecatGetAxleToolParam(value); }
int kxHalSetAxleToolParam(float *value) { return jecatSetAxleToolParam(value); }
int kxHalSetJointIdentifyEnable(uint8_t index, uint16_t value) { return jecatSetJointIdentifyEnable(index, value); }
int kxHalSetJointIdentifyType(uint16_t type) { return jecatSetJointIdentifyType(type); }
// Here index 1 is the first joint, while the arrays in how and jlc start at 0.
int kxHalGetSingleJointIdentify(uint8_t index, int32_t *rigidity, int32_t *rodIner, int32_t *motorIner)
{
    return jecatGetSingleJointIdentify(index, rigidity, rodIner, motorIner);
}
int kxHalGetServoPara(uint8_t slaveId, int32_t servoParaIndex, int32_t servoParaData[6][62])
{
    return jecatGetServoPara(slaveId, servoParaIndex, servoParaData);
}
// Rows have 60 columns here but 62 in kxHalGetServoPara, so an array read there cannot be passed
// back directly: the types differ, and the values have to be copied into an array of this shape.
int kxHalSetServoPara(uint8_t slaveId, int32_t servoParaIndex, uint8_t servoParaCmd, int32_t servoParaData[6][60])
{
    return jecatSetServoPara(slaveId, servoParaIndex, servoParaCmd, servoParaData);
}
int kxHalSetInputShapingParam(int32_t frequence, int32_t damping_ratio, int32_t type, uint8_t flag)
{
    return jecatSetInputShapingParam(frequence, damping_ratio, type, flag);
}
