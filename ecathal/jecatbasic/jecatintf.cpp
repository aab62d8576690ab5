// Bus-layer accessors of the HAL: copies between the callers' arrays and the
// slave views, with the debounce rules for the slave count, the slave
// diagnosis, the safety input word and the drives' fault-tolerance words.
//
// Joint getters read the staging copies the bus cycle fills; joint setters
// write the staging copies it sends. The cabinet board's inputs come from its
// staging copy, its digital and analog outputs go straight into its view.

#include "ecathal/jecatbasic/jecatintf.h"
#include "ecathal/jecatbasic/jecatintf_testhooks.h"

#include <string.h>

#include "basetools/sharedword.h"
#include "basetools/tools_config.h"
#include "basetools/tools_log.h"
#include "ecathal/jecatbasic/jecatio.h"

int halRobotEnableFlag;
int kxHalEnterBootFlag;
int faultCntClearFlag;
int isAxleToolFlag;
pthread_mutex_t mutexControl = PTHREAD_MUTEX_INITIALIZER;

namespace {

// Remembered values of the debounce rules; zero at process start.
struct AccessorMemory {
    uint16_t lastLoggedServoError = 0;
    int aliveMisses = 0;
    int offlineReads[JECAT_SLAVES] = {};
    uint64_t lastLoggedSlave1 = 0;
    uint16_t rememberedEStop = 0;
    uint16_t lastSafetyWord = 0;
    uint16_t lastFaultTolerant[JECAT_JOINTS] = {};
    int staleCount[JECAT_JOINTS] = {};
    bool busSeen = false;
    unsigned lastBusCycles = 0;
    unsigned busIdleCalls = 0;
    unsigned lastRan = 1;
} g_mem;

constexpr int kAliveMissesShown = 5;
constexpr int kOfflineReadsHidden = 1000;
constexpr int kStaleCalls = 99;  // bus cycles with frames sent, beyond which a word is stale
constexpr uint16_t kEStopBit = 0x0004;

int Joints()
{
    return kpa_no_of_joint_slave < 0 ? 0 : kpa_no_of_joint_slave > JECAT_JOINTS ? JECAT_JOINTS : kpa_no_of_joint_slave;
}

int AuxChannels()
{
    return kpa_no_of_aux_slave < 0 ? 0 : kpa_no_of_aux_slave > JECAT_AUX_CHANNELS ? JECAT_AUX_CHANNELS : kpa_no_of_aux_slave;
}

struct ControlLock {
    ControlLock() { pthread_mutex_lock(&mutexControl); }
    ~ControlLock() { pthread_mutex_unlock(&mutexControl); }
};

uint16_t SafetyWord()
{
    uint16_t word = 0;
    jecatGetSysSafein(&word);
    return word;
}

}  // namespace

void jecatAccessorStateReset(void)
{
    g_mem = AccessorMemory();
    const int32_t none[JECAT_JOINTS] = {};
    jecatStageTargetPositions(none);
}

// ------------------------------------------------------------------ joint drives

int jecatGetSysServoPos(int64_t *sys_servo)
{
    for (int j = 0; j < Joints(); ++j) sys_servo[j] = SharedLoad(ecat_sysjoint_temp[j].ecat_actual_position);
    return 0;
}

int jecatGetSysServoStatus(uint16_t *sys_servo)
{
    for (int j = 0; j < Joints(); ++j) sys_servo[j] = SharedLoad(ecat_sysjoint_temp[j].ecat_slave_status);
    return 0;
}

int jecatGetSysServoErrorCode(uint16_t *error_code)
{
    for (int j = 0; j < JECAT_JOINTS; ++j)
        error_code[j] = j < Joints() ? SharedLoad(ecat_sysjoint_temp[j].ecat_slave_error_code) : 0;
    for (int j = 0; j < JECAT_JOINTS; ++j) {
        uint16_t code = error_code[j];
        if (code > 200) return 0;  // a drive alarm ends the scan
        if (code == 0) continue;
        if (code != g_mem.lastLoggedServoError) {
            Write_Log(LOG_ERR, "halserErr %d,%d,%d,%d,%d,%d.", error_code[0], error_code[1], error_code[2],
                      error_code[3], error_code[4], error_code[5]);
            g_mem.lastLoggedServoError = code;
        }
        return j + 1;
    }
    return 0;
}

int jecatGetSysServoCurrentFeedback(int16_t *current_feedback)
{
    // The caller's array is the motion cycle's, which the state threads read.
    for (int j = 0; j < Joints(); ++j) SharedStore(current_feedback[j], SharedLoad(ecat_sysjoint_temp[j].ecat_slave_current_feedback));
    return 0;
}

int jecatGetVelActualValue(int32_t *velActualValue)
{
    for (int j = 0; j < Joints(); ++j) velActualValue[j] = SharedLoad(ecat_sysjoint_temp[j].velActualValue);
    return 0;
}

int jecatGetHSEActualPosValue(int32_t *HSEActualPosValue)
{
    for (int j = 0; j < Joints(); ++j) HSEActualPosValue[j] = SharedLoad(ecat_sysjoint_temp[j].HSEActualPos);
    return 0;
}

int jecatGetJointFeedback(int64_t *sys_servo, int32_t *HSEActualPosValue, uint16_t *status)
{
    for (;;) {
        const unsigned begin = jecatFeedbackReadBegin();
        jecatGetSysServoPos(sys_servo);
        jecatGetHSEActualPosValue(HSEActualPosValue);
        jecatGetSysServoStatus(status);
        if (jecatFeedbackReadDone(begin)) return 0;
    }
}

int jecatGetSysServoTemperature(int16_t *temp)
{
    for (int j = 0; j < Joints(); ++j) temp[j] = (int16_t)SharedLoad(ecat_sysjoint_temp[j].temperature);
    return 0;
}

int jecatGetJointIdentificationData(int32_t *temp)
{
    for (int j = 0; j < Joints(); ++j) temp[j] = SharedLoad(ecat_sysjoint_temp[j].jointIdentifyData);
    return 0;
}

// The jump monitors live in the bus-side views, where the bus cycle makes them.
int jecatGetPosDiff(int32_t *diff, int32_t *diffMax)
{
    for (int j = 0; j < Joints(); ++j) {
        diff[j] = SharedLoad(ecat_sysjoint[j].posDiff);
        diffMax[j] = SharedLoad(ecat_sysjoint[j].posDiffMax);
    }
    return 0;
}

int jecatGetActPosDiff(int32_t *actdiff, int32_t *actdiffMax)
{
    for (int j = 0; j < Joints(); ++j) {
        actdiff[j] = SharedLoad(ecat_sysjoint[j].actposDiff);
        actdiffMax[j] = SharedLoad(ecat_sysjoint[j].actposDiffMax);
    }
    return 0;
}

// The bus cycles run since the previous call, and the bus thread's own
// record when it ran none: a motion cycle that makes up missed cycles back
// to back reads the same frame again and again while the bus thread, which
// skips its missed cycles, sent no new one.
static unsigned BusCyclesSinceLastCall(bool releasing)
{
    const unsigned cycles = jecatBusCycles();
    const unsigned ran = g_mem.busSeen ? cycles - g_mem.lastBusCycles : 1u;
    g_mem.busSeen = true;
    g_mem.lastBusCycles = cycles;
    g_mem.lastRan = releasing ? 1u : ran;
    if (ran == 0 && !releasing) {
        if (++g_mem.busIdleCalls == JECAT_BUS_STALL_CALLS)
            Write_Log(LOG_WARN,
                      "bus thread ran no cycle for %d motion cycles (bus cycles %u): a bus overrun, no drive is "
                      "judged meanwhile",
                      JECAT_BUS_STALL_CALLS, cycles);
    } else if (g_mem.busIdleCalls > 0) {
        if (g_mem.busIdleCalls >= JECAT_BUS_STALL_CALLS)
            Write_Log(LOG_WARN, "bus thread runs again after %u motion cycles without a cycle", g_mem.busIdleCalls);
        jecatBusStallRecord(g_mem.busIdleCalls);
        g_mem.busIdleCalls = 0;
    }
    return ran;
}

unsigned jecatBusCyclesOfLastRead(void) { return g_mem.lastRan; }

int jecatGetServoFaultTolerant(uint16_t *faultTolerant, int *faultTolerantState)
{
    // Once the controller stops its own bus no word moves any more: that is
    // the release, not a drive that stopped counting.
    const bool releasing = jecatExitRequested() != 0;
    // A drive's word is judged over the bus cycles that sent it frames: it
    // counts each frame, so only a cycle that ran can show it standing.
    const unsigned ran = BusCyclesSinceLastCall(releasing);
    for (int j = 0; j < Joints(); ++j) {
        uint16_t word = SharedLoad(ecat_sysjoint_temp[j].ecat_slave_fault_tolerant);
        SharedStore(faultTolerant[j], word);  // the caller's array is read by the state threads
        // A drive that keeps sending the same word has stopped updating it.
        if (releasing) {
            g_mem.staleCount[j] = 0;
        } else if (word == g_mem.lastFaultTolerant[j]) {
            const unsigned room = (unsigned)(kStaleCalls + 1 - g_mem.staleCount[j]);
            g_mem.staleCount[j] += (int)(ran < room ? ran : room);
        } else {
            g_mem.staleCount[j] = 0;
            // A drive that came back counts again: its fault goes by itself,
            // while the stop it caused stands until the error reset.
            if (SharedLoad(faultTolerantState[j]) == 1) {
                SharedStore(faultTolerantState[j], 0);
                Write_Log(LOG_INFO, "joint %d: fault-tolerance word counts again", j + 1);
            }
        }
        g_mem.lastFaultTolerant[j] = word;
        if (g_mem.staleCount[j] > kStaleCalls && kxHalEnterBootFlag == 0) {
            if (SharedLoad(faultTolerantState[j]) == 0)
                Write_Log(LOG_ERR, "joint %d: fault-tolerance word %u unchanged for %d bus cycles, bus cycles %u",
                          j + 1, (unsigned)word, kStaleCalls + 1, jecatBusCycles());
            SharedStore(faultTolerantState[j], 1);
            g_mem.staleCount[j] = kStaleCalls + 1;
        }
    }
    if (faultCntClearFlag) {
        for (int j = 0; j < JECAT_JOINTS; ++j) {
            SharedStore(faultTolerantState[j], 0);
            g_mem.staleCount[j] = 0;
        }
        faultCntClearFlag = 0;
        Write_Log(LOG_INFO, "FaultTolerant EStop recover");
    }
    return 0;
}

int jecatSetSysServoPos(int64_t *servo_pos_cmd)
{
    int32_t targets[JECAT_JOINTS];
    for (int j = 0; j < JECAT_JOINTS; ++j) {
        if (j < Joints()) SharedStore(ecat_sysjoint_temp[j].ecat_target_position, (int32_t)servo_pos_cmd[j]);
        targets[j] = SharedLoad(ecat_sysjoint_temp[j].ecat_target_position);
    }
    jecatStageTargetPositions(targets);
    return 0;
}

int jecatSetSysServoControl(uint16_t *contro_word)
{
    for (int j = 0; j < Joints(); ++j) SharedStore(ecat_sysjoint_temp[j].ecat_controlword, contro_word[j]);
    // The enable sequence hands "enable operation" to all joints at once;
    // joint 2 stands for them.
    if (contro_word[1] == 0x000F) SharedStore(halRobotEnableFlag, 1);
    return 0;
}

int jecatSetSysServoTargetTorque(int16_t *target_torque)
{
    for (int j = 0; j < Joints(); ++j) {
        SharedStore(ecat_sysjoint_temp[j].ecat_target_torque, target_torque[j]);
        if (kxEcatConfigType == 1) SharedStore(ecat_sysjoint_temp[j].torque_feedforward, target_torque[j]);
    }
    return 0;
}

int jecatSetSysServoFaultTolerant(uint16_t fault_tolerant)
{
    for (int j = 0; j < JECAT_JOINTS; ++j) SharedStore(ecat_sysjoint_temp[j].ecat_tfault_tolerant, fault_tolerant);
    return 0;
}

int jecatSetServoStatus(uint16_t mode, uint8_t enable, uint8_t safemode, uint8_t status)
{
    uint16_t word = (uint16_t)(mode + (enable << 4) + (safemode << 8) + ((status & 0xF) << 12));
    return jecatSetSysServoFaultTolerant(word);
}

int jecatSetVelOffset(int32_t *velOffset)
{
    for (int j = 0; j < Joints(); ++j) SharedStore(ecat_sysjoint_temp[j].velOffset, velOffset[j]);
    return 0;
}

int jecatSetJointTCPDecSpeed(int32_t *speed)
{
    for (int j = 0; j < Joints(); ++j) SharedStore(ecat_sysjoint_temp[j].TCPDecSpeed, speed[j]);
    return 0;
}

int jecatSetDualEncCollThreshold(int32_t *value)
{
    for (int j = 0; j < Joints(); ++j) SharedStore(ecat_sysjoint_temp[j].dualEncCollThreshold, value[j]);
    return 0;
}

int jecatSetCollDetAndMomObs(int32_t *value)
{
    for (int j = 0; j < Joints(); ++j) SharedStore(ecat_sysjoint_temp[j].collDetAndMomObs, value[j]);
    return 0;
}

int jecatSetVarGainFactor(int32_t *value)
{
    for (int j = 0; j < Joints(); ++j) SharedStore(ecat_sysjoint_temp[j].varGainFactor, value[j]);
    return 0;
}

// ------------------------------------------------------------------ auxiliary channels

int jecatGetAuxServoPos(int64_t *aux_servo)
{
    for (int k = 0; k < AuxChannels(); ++k) aux_servo[k] = SharedLoad(ecat_sysio_temp.positionactual[k]);
    return 0;
}

int jecatGetAuxServoStatus(uint16_t *aux_servo)
{
    for (int k = 0; k < AuxChannels(); ++k) aux_servo[k] = SharedLoad(ecat_sysio_temp.statusword[k]);
    return 0;
}

int jecatGetAuxErrorCode(uint16_t *error_code)
{
    int first = 0;
    for (int k = 0; k < AuxChannels(); ++k) {
        const uint16_t code = SharedLoad(ecat_sysio_temp.errorcode[k]);
        SharedStore(error_code[k], code);  // read by the state threads
        if (first == 0 && code != 0) first = k + 1;
    }
    return first;
}

int jecatSetAuxServoPos(int64_t *servo_pos_cmd)
{
    for (int k = 0; k < AuxChannels(); ++k) SharedStore(ecat_sysio_temp.tragetposition[k], (int32_t)servo_pos_cmd[k]);
    return 0;
}

int jecatSetAuxServoControl(uint16_t *contro_word)
{
    for (int k = 0; k < AuxChannels(); ++k) SharedStore(ecat_sysio_temp.controlword[k], contro_word[k]);
    return 0;
}

int jecatGetAuxConfigH(uint64_t *value)
{
    ControlLock lock;
    value[0] = SharedLoad(ecat_sysio_temp.ctrlcardbackinfoh);
    return 0;
}

int jecatGetAuxConfigL(uint64_t *value)
{
    ControlLock lock;
    value[0] = SharedLoad(ecat_sysio_temp.ctrlcardbackinfol);
    return 0;
}

int jecatSetAuxConfigH(uint64_t value)
{
    ControlLock lock;
    SharedStore(ecat_sysio_temp.ctrlcardrecvinfoh, (uint32_t)value);
    return 0;
}

int jecatSetAuxConfigL(uint64_t value)
{
    ControlLock lock;
    SharedStore(ecat_sysio_temp.ctrlcardrecvinfol, (uint32_t)value);
    return 0;
}

int jecatSetModbusRequest(uint32_t high, uint32_t low, const uint16_t control[4], const int32_t target[4])
{
    ControlLock lock;
    // The bus cycle reads these words without the lock.
    SharedStore(ecat_sysio_temp.ctrlcardrecvinfoh, high);
    SharedStore(ecat_sysio_temp.ctrlcardrecvinfol, low);
    for (int k = 0; k < JECAT_AUX_CHANNELS; ++k) {
        SharedStore(ecat_sysio_temp.controlword[k], control[k]);
        SharedStore(ecat_sysio_temp.tragetposition[k], target[k]);
    }
    return 0;
}

int jecatGetModbusReply(uint32_t *high, uint16_t status[4], int32_t position[4])
{
    *high = SharedLoad(ecat_sysio_temp.ctrlcardbackinfoh);
    for (int k = 0; k < JECAT_AUX_CHANNELS; ++k) {
        status[k] = SharedLoad(ecat_sysio_temp.statusword[k]);
        position[k] = SharedLoad(ecat_sysio_temp.positionactual[k]);
    }
    return 0;
}

int jecatSetControlStatus(uint16_t mode, uint8_t enable, uint8_t safemode, uint8_t status)
{
    uint16_t low = (uint16_t)(mode + (enable << 4) + (safemode << 8) + (status << 12));
    ControlLock lock;
    SharedStore(ecat_sysio_temp.ctrlcardrecvinfol, (SharedLoad(ecat_sysio_temp.ctrlcardrecvinfol) & 0xFFFF0000u) | low);
    return 0;
}

int jecatGetControlStatus(uint16_t *mode, uint8_t *enable, uint8_t *safemode, uint8_t *status)
{
    ControlLock lock;
    uint32_t word = SharedLoad(ecat_sysio_temp.ctrlcardbackinfol);
    *mode = (uint16_t)(word & 0x3);
    *enable = (uint8_t)((word >> 2) & 0x1);
    *safemode = (uint8_t)((word >> 3) & 0x1);
    *status = (uint8_t)((word >> 4) & 0xF);
    return 0;
}

// ------------------------------------------------------------------ cabinet IO board

int jecatGetSysDin(uint16_t *digital_input)
{
    digital_input[0] = SharedLoad(ecat_sysio_temp.ecat_ordinary_input);
    return 0;
}

int jecatGetSysAin(uint16_t *ana_input)
{
    for (int k = 0; k < 2; ++k) ana_input[k] = SharedLoad(ecat_sysio_temp.ecat_ain[k]);
    return 0;
}

int jecatGetSysEncoder(int64_t *sys_encoder)
{
    for (int k = 0; k < 2; ++k) sys_encoder[k] = SharedLoad(ecat_sysio_temp.ecat_encoder_input[k]);
    return 0;
}

int jecatSetSysDout(uint16_t *digital_output)
{
    SharedStore(ecat_sysio.ecat_ordinary_output, digital_output[0]);
    return 0;
}

int jecatSetSysAout(uint16_t *ana_output)
{
    for (int k = 0; k < 2; ++k) SharedStore(ecat_sysio.ecat_aout[k], ana_output[k]);
    return 0;
}

int jecatGetSysSafein(uint16_t *safe_input)
{
    uint16_t word = SharedLoad(ecat_sysio_temp.ecat_safety_input);
    uint16_t estop = word & kEStopBit;
    if (estop != g_mem.rememberedEStop) {
        if (estop == 0) {
            // Released: only a bus without slave errors lets the new word through.
            uint64_t states[JECAT_SLAVES] = {};
            jecatGetSlaveErrors(states);
            for (uint64_t s : states) {
                if (s != 0) {
                    safe_input[0] = g_mem.lastSafetyWord;
                    return 0;
                }
            }
            faultCntClearFlag = 1;
        }
        g_mem.rememberedEStop = estop;
    }
    if (kxHalEnterBootFlag == 1) {
        safe_input[0] = g_mem.lastSafetyWord;  // frozen while the slaves are in boot
        return 0;
    }
    safe_input[0] = word;
    g_mem.lastSafetyWord = word;
    return 0;
}

int jecatGetToolBox1Status(void) { return (SafetyWord() & 0x08) ? 1 : 0; }
int jecatGetToolBox2Status(void) { return (SafetyWord() & 0x10) ? 1 : 0; }
int jecatGetToolBox3Status(void) { return (SafetyWord() & 0x20) ? 1 : 0; }

int jecatGetPowerFailDete(uint8_t *value)
{
    value[0] = (uint8_t)((SafetyWord() >> 12) & 0xF);
    return 0;
}

// ------------------------------------------------------------------ tool-end board

int jecatGetAxleDin(uint16_t *axle_digital_input)
{
    axle_digital_input[0] = SharedLoad(ecat_axleio.ecat_axle_ordinary_input);
    return 0;
}

int jecatGetAxleAin(uint16_t *axle_ana_input)
{
    axle_ana_input[0] = SharedLoad(ecat_axleio.ecat_axle_ain[0]);
    return 0;
}

int jecatGetAxleData(int32_t *axle_data)
{
    for (int k = 0; k < 6; ++k) axle_data[k] = SharedLoad(ecat_axleio.ecat_axle_sensor_data[k]);
    return 0;
}

int jecatSetAxleDout(uint16_t *axle_digital_output)
{
    SharedStore(ecat_axleio.ecat_axle_ordinary_output, axle_digital_output[0]);
    return 0;
}

int jecatSetAxleAout(uint16_t *axle_ana_output)
{
    SharedStore(ecat_axleio.ecat_axle_aout[0], axle_ana_output[0]);
    return 0;
}

// One input word carries either the extended IO or the axle tool's IO,
// depending on the configured tool-end device.
int jecatGetAxleExtIOValue(uint32_t *axleExtIOValue)
{
    axleExtIOValue[0] = SharedLoad(isAxleToolFlag) == 0 ? SharedLoad(ecat_axleio.ecat_axle_extIO_input[0]) : 0;
    return 0;
}

int jecatGetAxleToolIOValue(uint32_t *value)
{
    value[0] = SharedLoad(isAxleToolFlag) == 1 ? SharedLoad(ecat_axleio.ecat_axle_extIO_input[0]) : 0;
    return 0;
}

int jecatSetAxleExtIOValue(uint32_t value)
{
    SharedStore(ecat_axleio.ecat_axle_extIO_output[0], value);
    return 0;
}

int jecatGetDisableDragFlag(uint8_t *disableDragFlag)
{
    disableDragFlag[0] = SharedLoad(ecat_axleio.disableDragFlag);
    return 0;
}

int jecatGetAxleSensorData(uint32_t *sensor_data)
{
    for (int k = 0; k < 2; ++k) sensor_data[k] = SharedLoad(ecat_axleio.ecat_gripper_status[k]);
    return 0;
}

int jecatSetGripperControl(uint64_t *gControl)
{
    for (int k = 0; k < 2; ++k) SharedStore(ecat_axleio.ecat_gripper_control[k], (uint32_t)gControl[k]);
    return 0;
}

int jecatGetGripperStatus(uint32_t *gStatus)
{
    for (int k = 0; k < 2; ++k) gStatus[k] = SharedLoad(ecat_axleio.ecat_gripper_status[k]);
    return 0;
}

int jecatGetAxleSensorDataMontior(int32_t *tessolmTest)
{
    uint32_t word = SharedLoad(ecat_axleio.ecat_gripper_status[0]);
    int32_t kind = (int32_t)((word >> 24) & 0xF);
    int32_t value = (int32_t)((word >> 16) & 0xFF);
    tessolmTest[0] = kind;
    tessolmTest[1] = kind == 7 ? value : 0;
    tessolmTest[2] = kind == 8 ? value : 0;
    return 0;
}

int jecatSetAxleLED(int mode)
{
    uint16_t bit;
    switch (mode) {
    case AXLE_LED_OFF: bit = 0; break;
    case AXLE_LED_GREEN: bit = 0x04; break;
    case AXLE_LED_BLUE: bit = 0x08; break;
    case AXLE_LED_RED: bit = 0x10; break;
    default: return 1;
    }
    // Bits 2 to 4 are the LED colours; the other outputs keep their state.
    how.axlePioOutput = (uint16_t)((how.axlePioOutput & ~0x001C) | bit);
    return 1;
}

// ------------------------------------------------------------------ virtual IO

int jecatSetVirtualDI(uint16_t *value)
{
    how.virtualDIGet = value[0];
    return 0;
}

int jecatGetVirtualDI(uint16_t *value)
{
    value[0] = how.virtualDIGet;
    return 0;
}

int jecatSetVirtualToolDI(uint16_t *value)
{
    how.virtualToolDIGet = value[0];
    return 0;
}

int jecatGetVirtualToolDI(uint16_t *value)
{
    value[0] = how.virtualToolDIGet;
    return 0;
}

int jecatSetVirtualAI(float *value)
{
    for (int k = 0; k < 2; ++k) how.virtualAIGet[k] = value[k];
    return 0;
}

int jecatGetVirtualAI(float *value)
{
    for (int k = 0; k < 2; ++k) value[k] = how.virtualAIGet[k];
    return 0;
}

int jecatSetVirtualToolAI(float *value)
{
    how.virtualToolAIGet = value[0];
    return 0;
}

int jecatGetVirtualToolAI(float *value)
{
    value[0] = how.virtualToolAIGet;
    return 0;
}

// ------------------------------------------------------------------ bus state

int jecatGetNumbAliveSlave(int *numbSlaves)
{
    int count = SharedLoad(ms_info.master_diagnostic_info.wMainSlaveCount);
    // A short count shows only after five consecutive reads, so that one lost
    // frame does not stop the arm.
    if (count == JECAT_SLAVES) {
        g_mem.aliveMisses = 0;
    } else if (g_mem.aliveMisses < kAliveMissesShown) {
        ++g_mem.aliveMisses;
        count = JECAT_SLAVES;
    }
    numbSlaves[0] = count;
    return count;
}

int jecatGetSlaveErrors(uint64_t *slave_state)
{
    for (int s = 0; s < JECAT_SLAVES; ++s) {
        uint32_t state = SharedLoad(ms_info.slaves_diagnostic_inof[s].dwDiagState);
        if (state == kxHalOffLine) {
            // A slave is reported offline only after a second of offline reads.
            if (g_mem.offlineReads[s] < kOfflineReadsHidden) {
                ++g_mem.offlineReads[s];
                slave_state[s] = 0;
            } else {
                slave_state[s] = kxHalOffLine;
            }
        } else {
            g_mem.offlineReads[s] = 0;
            slave_state[s] = state;
        }
    }
    if (slave_state[1] != g_mem.lastLoggedSlave1) {
        Write_Log(LOG_INFO, "GetSlaveErrors slave1 err %d", (int)slave_state[1]);
        g_mem.lastLoggedSlave1 = slave_state[1];
    }
    return (int)slave_state[0];
}

// ------------------------------------------------------------------ parameter services
//
// Each service is a fixed sequence of SDO transfers on one object with
// 100 ms waits between its steps. A failed transfer ends the sequence with
// -1 at once, as does a command word that does not read 0 when the slave
// should have finished. Writes already made stay in the slave.

namespace {

constexpr uint16_t kCabinet = 0;
constexpr uint16_t kToolBoard = 7;
constexpr unsigned kParamWaitMs = 100;
constexpr int kTableEntries = 62;  // sub-indices 0 to 61

// The board's tool parameters live in a 16-entry float array; entries 0 and 1
// travel as integers, 2 to 6 in tenths.
constexpr int kToolParams = 7;
constexpr float kToolParamScale[kToolParams] = {1, 1, 10, 10, 10, 10, 10};

#define EX_DEVICE_CONFIG "/usr/local/etc/controller/ex_device.config"

void ParamWait() { jecatWait(kParamWaitMs); }

bool WriteValue(uint16_t slave, uint16_t index, uint8_t sub, uint32_t value, uint32_t bytes)
{
    uint8_t data[4];
    for (uint32_t b = 0; b < bytes; ++b) data[b] = (uint8_t)(value >> (8 * b));
    return jecatCOEWrite(slave, index, sub, data, bytes, nullptr) == 0;
}

bool ReadValue(uint16_t slave, uint16_t index, uint8_t sub, uint32_t *value, uint32_t bytes)
{
    uint8_t work[4], out[4];
    if (jecatCOERead(slave, index, sub, work, bytes, out) != 0) return false;
    uint32_t v = 0;
    for (uint32_t b = 0; b < bytes; ++b) v |= (uint32_t)out[b] << (8 * b);
    *value = v;
    return true;
}

bool Write16(uint16_t slave, uint16_t index, uint8_t sub, uint16_t value) { return WriteValue(slave, index, sub, value, 2); }
bool Write32(uint16_t slave, uint16_t index, uint8_t sub, uint32_t value) { return WriteValue(slave, index, sub, value, 4); }
bool Read16(uint16_t slave, uint16_t index, uint8_t sub, uint16_t *value)
{
    uint32_t v = 0;
    if (!ReadValue(slave, index, sub, &v, 2)) return false;
    *value = (uint16_t)v;
    return true;
}
bool Read32(uint16_t slave, uint16_t index, uint8_t sub, uint32_t *value) { return ReadValue(slave, index, sub, value, 4); }

// A command word that the slave clears when it has carried the command out.
bool CommandDone(uint16_t slave, uint16_t index, uint32_t bytes)
{
    uint32_t v = 1;
    return ReadValue(slave, index, 1, &v, bytes) && v == 0;
}

// Write a value and read its read-back object; the board answers 0xFF when it
// rejects the value.
int WriteChecked(uint16_t index, uint16_t readBack, uint16_t value)
{
    if (!Write16(kCabinet, index, 0, value)) return -1;
    ParamWait();
    uint16_t answer = 0;
    if (!Read16(kCabinet, readBack, 0, &answer) || answer == 0xFF) return -1;
    return 0;
}

// Stop parameters of the cabinet board (object 0x2008): load them into the
// board's working set before a read or a change.
bool LoadStopParameters()
{
    if (!Write32(kCabinet, 0x2008, 1, 2)) return false;
    ParamWait();
    return CommandDone(kCabinet, 0x2008, 4);
}

bool StoreStopParameters()
{
    ParamWait();
    if (!Write32(kCabinet, 0x2008, 1, 1)) return false;
    ParamWait();
    return CommandDone(kCabinet, 0x2008, 4);
}

int GetStopByte(uint8_t sub, uint8_t *value)
{
    if (!LoadStopParameters()) return -1;
    uint32_t v = 0;
    if (!Read32(kCabinet, 0x2008, sub, &v)) return -1;
    *value = (uint8_t)v;
    return 0;
}

int SetStopByte(uint8_t sub, uint8_t value)
{
    if (!LoadStopParameters()) return -1;
    if (!Write32(kCabinet, 0x2008, sub, value)) return -1;
    return StoreStopParameters() ? 0 : -1;
}

// The drives of a parameter service: slave id 0 is all six, 1 to 6 one drive.
bool DriveRange(uint8_t slaveId, int *first, int *last)
{
    if (slaveId > JECAT_JOINTS) return false;
    *first = slaveId == 0 ? 1 : slaveId;
    *last = slaveId == 0 ? JECAT_JOINTS : slaveId;
    return true;
}

// Fetch of a drive parameter table: command 3 on every drive, check that each
// finished, then the entry count and the 61 entries of each.
int FetchTables(int first, int last, uint16_t index, int32_t table[JECAT_JOINTS][kTableEntries])
{
    for (int d = first; d <= last; ++d)
        if (!Write32((uint16_t)d, index, 1, 3)) return -1;
    ParamWait();
    for (int d = first; d <= last; ++d)
        if (!CommandDone((uint16_t)d, index, 4)) return -1;
    ParamWait();
    for (int d = first; d <= last; ++d) {
        uint16_t count = 0;
        if (!Read16((uint16_t)d, index, 0, &count)) return -1;
        table[d - 1][0] = count;
        for (int j = 1; j < kTableEntries; ++j) {
            uint32_t v = 0;
            if (!Read32((uint16_t)d, index, (uint8_t)j, &v)) return -1;
            table[d - 1][j] = (int32_t)v;
        }
    }
    return 0;
}

// Store of a drive parameter table: entries 2 to 61 taken from entry(d, j),
// then the command on every drive, then the check that each finished.
template <typename Entry>
int StoreTables(int first, int last, uint16_t index, uint32_t command, Entry entry)
{
    for (int d = first; d <= last; ++d)
        for (int j = 2; j < kTableEntries; ++j)
            if (!Write32((uint16_t)d, index, (uint8_t)j, (uint32_t)entry(d, j))) return -1;
    ParamWait();
    for (int d = first; d <= last; ++d)
        if (!Write32((uint16_t)d, index, 1, command)) return -1;
    ParamWait();
    for (int d = first; d <= last; ++d)
        if (!CommandDone((uint16_t)d, index, 4)) return -1;
    return 0;
}

}  // namespace

// ---- cabinet IO board ----

int jecatGetCtrlModbusType(uint16_t *type)
{
    *type = 0;
    return Read16(kCabinet, 0x2002, 0, type) ? 0 : -1;
}

int jecatSetCtrlModbusType(uint16_t type) { return Write16(kCabinet, 0x2001, 0, type) ? 0 : -1; }

int jecatGetTeachPendantType(uint16_t *type) { return Read16(kCabinet, 0x2005, 0, type) ? 0 : -1; }

int jecatSetTeachPendantType(uint16_t type) { return WriteChecked(0x2004, 0x2005, type); }

int jecatGetEStopCtrlIOState(uint16_t *type) { return Read16(kCabinet, 0x2007, 0, type) ? 0 : -1; }

int jecatSetEStopCtrlIOState(uint16_t type) { return WriteChecked(0x2006, 0x2007, type); }

int jecatGetEmergencyStopPara(uint8_t *estopMode, int32_t *eStopTimeLimit, int32_t *estopDisLimit)
{
    if (!LoadStopParameters()) return -1;
    ParamWait();
    uint32_t v = 0;
    if (!Read32(kCabinet, 0x2008, 3, &v)) return -1;
    *estopMode = (uint8_t)v;
    if (!Read32(kCabinet, 0x2008, 5, &v)) return -1;
    *eStopTimeLimit = (int32_t)v;
    if (!Read32(kCabinet, 0x2008, 6, &v)) return -1;
    *estopDisLimit = (int32_t)v;
    return 0;
}

int jecatSetEmergencyStopPara(uint8_t estopMode, int32_t eStopTimeLimit, int32_t estopDisLimit)
{
    if (!LoadStopParameters() || !CommandDone(kCabinet, 0x2008, 4)) return -1;
    if (!Write32(kCabinet, 0x2008, 3, estopMode) || !Write32(kCabinet, 0x2008, 5, (uint32_t)eStopTimeLimit) ||
        !Write32(kCabinet, 0x2008, 6, (uint32_t)estopDisLimit))
        return -1;
    return StoreStopParameters() ? 0 : -1;
}

int jecatGetProtectiveStopPara(uint8_t *stopMode) { return GetStopByte(4, stopMode); }
int jecatSetProtectiveStopPara(uint8_t stopMode) { return SetStopByte(4, stopMode); }
int jecatGetSafetyStopPara(uint8_t *enable) { return GetStopByte(2, enable); }
int jecatSetSafetyStopPara(uint8_t enable) { return SetStopByte(2, enable); }

int jecatGetPowerOnDOLevel(uint16_t *value)
{
    if (!Write16(kCabinet, 0x2009, 1, 2)) return -1;
    ParamWait();
    return Read16(kCabinet, 0x2009, 2, value) ? 0 : -1;
}

int jecatSetPowerOnDOLevel(uint16_t value)
{
    if (!Write16(kCabinet, 0x2009, 2, value)) return -1;
    ParamWait();
    return Write16(kCabinet, 0x2009, 1, 1) ? 0 : -1;
}

// ---- tool-end board ----

int jecatGetAxleCommunicationParam(uint16_t *value)
{
    if (!Write16(kToolBoard, 0x2005, 1, 2)) return -1;
    ParamWait();
    if (!CommandDone(kToolBoard, 0x2005, 2)) return -1;
    for (int k = 0; k < 18; ++k)
        if (!Read16(kToolBoard, 0x2005, (uint8_t)(k + 2), &value[k])) return -1;
    return 0;
}

int jecatSetAxleCommunicationParam(uint16_t *value)
{
    for (int k = 0; k < 18; ++k)
        if (!Write16(kToolBoard, 0x2005, (uint8_t)(k + 2), value[k])) return -1;
    if (!Write16(kToolBoard, 0x2005, 1, 1)) return -1;
    ParamWait();
    return CommandDone(kToolBoard, 0x2005, 2) ? 0 : -1;
}

int jecatGetAxleLuaEnableStatus(uint16_t *value)
{
    if (Read16(kToolBoard, 0x2007, 0, value)) return 0;
    *value = 0;
    return -1;
}

int jecatSetAxleLuaEnable(uint16_t value)
{
    if (!Write16(kToolBoard, 0x2007, 0, value)) return -1;
    // Kept in the device settings that start-up reads; a failed record is not reported.
    ConfigWriteEntry(EX_DEVICE_CONFIG, "GRIPPER_CONDITION", "SET_AXLE_ENABLE", (float)value);
    return 0;
}

int jecatSetAxleFileType(uint16_t type)
{
    if (Write16(kToolBoard, 0x2006, 0, type)) return 0;
    return type == 2 ? -1 : 0;
}

int jecatSetRecoverAxleLuaErr(uint16_t value) { return Write16(kToolBoard, 0x2008, 0, value) ? 0 : -1; }

int jecatGetAxleToolParam(float *value)
{
    // The board's protocol reads the values first and asks for a reload after.
    int32_t raw[kToolParams];
    for (int k = 0; k < kToolParams; ++k) {
        uint32_t v = 0;
        if (!Read32(kToolBoard, 0x200A, (uint8_t)(k + 2), &v)) return -1;
        raw[k] = (int32_t)v;
    }
    ParamWait();
    if (!Write32(kToolBoard, 0x200A, 1, 2)) return -1;
    for (int k = 0; k < kToolParams; ++k) value[k] = kToolParamScale[k] == 1 ? (float)raw[k] : raw[k] / 10.0f;
    return 0;
}

int jecatSetAxleToolParam(float *value)
{
    for (int k = 0; k < kToolParams; ++k) {
        int32_t raw = (int32_t)(value[k] * kToolParamScale[k]);
        if (!Write32(kToolBoard, 0x200A, (uint8_t)(k + 2), (uint32_t)raw)) return -1;
    }
    if (!Write32(kToolBoard, 0x200A, 1, 1)) return -1;
    ParamWait();
    return CommandDone(kToolBoard, 0x200A, 4) ? 0 : -1;
}

// The device's maker and type behind command word 0x2004:1 (1 stores, 2
// loads; the board clears it when done).
int jecatSetGripperDevice(uint16_t maker, uint16_t type)
{
    if (!Write16(kToolBoard, 0x2004, 2, maker)) return -1;
    ParamWait();
    if (!Write16(kToolBoard, 0x2004, 3, type)) return -1;
    ParamWait();
    if (!Write16(kToolBoard, 0x2004, 1, 1)) return -1;
    ParamWait();
    return CommandDone(kToolBoard, 0x2004, 2) ? 0 : -1;
}

int jecatGetGripperDevice(uint16_t *maker, uint16_t *type)
{
    if (!Write16(kToolBoard, 0x2004, 1, 2)) return -1;
    ParamWait();
    if (!CommandDone(kToolBoard, 0x2004, 2)) return -1;
    ParamWait();
    return Read16(kToolBoard, 0x2004, 2, maker) && Read16(kToolBoard, 0x2004, 3, type) ? 0 : -1;
}

int jecatSetGripperErrorClear(void)
{
    constexpr unsigned kErrorClearWaitMs = 15;
    if (!Write16(kToolBoard, 0x2009, 0, 1)) return -1;
    jecatWait(kErrorClearWaitMs);
    uint16_t v = 1;
    return Read16(kToolBoard, 0x2009, 0, &v) && v == 0 ? 0 : -1;
}

// ---- joint drives ----

int jecatSetJointIdentifyEnable(uint8_t index, uint16_t value)
{
    if (index < 1 || index > JECAT_JOINTS) return -1;
    return Write16(index, 0x2031, 0, value) ? 0 : -1;
}

int jecatSetJointIdentifyType(uint16_t type)
{
    for (int d = 1; d <= JECAT_JOINTS; ++d)
        if (!Write16((uint16_t)d, 0x2030, 0, type)) return -1;
    return 0;
}

int jecatGetSingleJointIdentify(uint8_t index, int32_t *rigidity, int32_t *rodIner, int32_t *motorIner)
{
    if (index < 1 || index > JECAT_JOINTS) return -1;
    int32_t *out[3] = {rigidity, rodIner, motorIner};
    for (int k = 0; k < 3; ++k) {
        uint32_t v = 0;
        if (!Read32(index, (uint16_t)(0x2032 + k), 0, &v)) return -1;
        *out[k] = (int32_t)v;
    }
    return 0;
}

int jecatGetServoPara(uint8_t slaveId, int32_t servoParaIndex, int32_t servoParaData[6][62])
{
    int first, last;
    if (!DriveRange(slaveId, &first, &last)) return -1;
    return FetchTables(first, last, (uint16_t)servoParaIndex, servoParaData);
}

int jecatSetServoPara(uint8_t slaveId, int32_t servoParaIndex, uint8_t servoParaCmd, int32_t servoParaData[6][60])
{
    int first, last;
    if (!DriveRange(slaveId, &first, &last)) return -1;
    return StoreTables(first, last, (uint16_t)servoParaIndex, servoParaCmd,
                       [&](int d, int j) { return servoParaData[d - 1][j - 2]; });
}

int jecatSetInputShapingParam(int32_t frequence, int32_t damping_ratio, int32_t type, uint8_t flag)
{
    int32_t table[JECAT_JOINTS][kTableEntries] = {};
    if (FetchTables(1, JECAT_JOINTS, 0x2025, table) != 0) return -1;
    ParamWait();
    bool on = flag == 1;
    for (int d = 0; d < JECAT_JOINTS; ++d) {
        table[d][17] = on ? type : 0;
        table[d][18] = on ? frequence : 0;
        table[d][19] = on ? damping_ratio : 0;
    }
    return StoreTables(1, JECAT_JOINTS, 0x2025, 1, [&](int d, int j) { return table[d - 1][j]; });
}
