#ifndef ECATHAL_JECATBASIC_JECATIO_H
#define ECATHAL_JECATBASIC_JECATIO_H

// EtherCAT layer of the HAL: the process-data map of the eight slaves, the
// master bring-up, the 1 ms bus cycle and the acyclic slave services.
//
// Slave positions: 0 cabinet IO board, 1 to 6 joint drives, 7 tool-end board.

#include <stddef.h>
#include <stdint.h>
#include <time.h>

#include "ecrt.h"

#define JECAT_SLAVES 8
#define JECAT_JOINTS 6
#define JECAT_AUX_CHANNELS 4
#define JECAT_VENDOR_ID 0xCA0u

// Per-slave diagnosis states of ms_info.
typedef enum {
    kxHalSlaveOk = 0,
    kxHalOffLine = 1,
    kxHalErrorEcatState = 2,
    kxHalNotConfigured = 4,
    kxHalWrongConfiguration = 8,
} KX_HAL_SLAVE_ERROR;

// ---- slave views ----

typedef struct {
    uint16_t ecat_controlword;
    int8_t ecat_op_mode;
    int32_t ecat_target_position;
    uint16_t ecat_tfault_tolerant;
    uint16_t ecat_slave_status;
    int32_t ecat_actual_position;
    uint16_t ecat_slave_fault_tolerant;
    uint16_t ecat_slave_error_code;
    int16_t ecat_slave_current_feedback;
    int16_t ecat_target_torque;
    int32_t posDiff;
    int32_t posDiffMax;
    int32_t actposDiff;
    int32_t actposDiffMax;
    int32_t velActualValue;
    int32_t velOffset;
    int32_t TCPDecSpeed;
    int32_t dualEncCollThreshold;
    int32_t collDetAndMomObs;
    int32_t HSEActualPos;
    int32_t temperature;
    int32_t varGainFactor;
    int32_t jointIdentifyData;
    int32_t torque_feedforward;
} EcatMasterViewServoSlave;

typedef struct {
    uint16_t controlword[4];
    int32_t tragetposition[4];
    uint32_t ctrlcardrecvinfoh;
    uint32_t ctrlcardrecvinfol;
    uint16_t ecat_aout[2];
    uint16_t ecat_ordinary_output;
    uint16_t ecat_axle_ordinary_output;
    uint16_t ecat_axle_aout[1];
    uint32_t ecat_gripper_control[2];
    uint32_t ecat_axle_extIO_output[1];
    uint16_t ecat_safety_input;
    uint16_t ecat_ain[2];
    int32_t ecat_encoder_input[2];
    uint16_t ecat_ordinary_input;
    uint16_t statusword[4];
    int32_t positionactual[4];
    uint16_t errorcode[4];
    uint32_t ctrlcardbackinfoh;
    uint32_t ctrlcardbackinfol;
    uint16_t ecat_axle_ordinary_input;
    uint16_t ecat_axle_ain[1];
    uint32_t ecat_gripper_status[2];
    int32_t ecat_axle_sensor_data[6];
    uint32_t ecat_axle_extIO_input[1];
    uint8_t disableDragFlag;
} EcatMasterViewIOSlave;

// Domain byte offsets of the registered entries, one per mapped view field.
typedef struct {
    uint32_t ecat_controlword;
    uint32_t ecat_target_position;
    uint32_t ecat_target_torque;
    uint32_t ecat_tfault_tolerant;
    uint32_t velOffset;
    uint32_t torque_feedforward;
    uint32_t ecat_slave_status;
    uint32_t ecat_actual_position;
    uint32_t ecat_slave_error_code;
    uint32_t ecat_slave_fault_tolerant;
    uint32_t ecat_slave_current_feedback;
    uint32_t velActualValue;
    uint32_t DWordOut[8];    // 0x2010 to 0x2017
    uint32_t DWordInput[8];  // 0x3010 to 0x3017
} EcatMasterViewServoSlaveAdd;

typedef struct {
    uint32_t controlword[4];
    uint32_t tragetposition[4];
    uint32_t ecat_aout[2];
    uint32_t ecat_ordinary_output;
    uint32_t ctrlcardrecvinfoh;
    uint32_t ctrlcardrecvinfol;
    uint32_t ecat_safety_input;
    uint32_t ecat_ain[2];
    uint32_t ecat_encoder_input[2];
    uint32_t ecat_ordinary_input;
    uint32_t statusword[4];
    uint32_t positionactual[4];
    uint32_t errorcode[4];
    uint32_t ctrlcardbackinfoh;
    uint32_t ctrlcardbackinfol;
    uint32_t ecat_axle_aout[1];
    uint32_t ecat_gripper_control[2];
    uint32_t ecat_axle_ordinary_output;
    uint32_t ecat_axle_ain[1];
    uint32_t ecat_gripper_status[2];
    uint32_t ecat_axle_sensor_data[6];
    uint32_t ecat_axle_ordinary_input;
    uint32_t axle_analog_input_add[2];   // 0x5039, 0x5040 (extended IO input)
    uint32_t axle_analog_output_add[6];  // 0x5023 (extended IO output), 0x5024 to 0x5028
} EcatMasterViewIOSlaveAdd;

// ---- diagnosis record ----

typedef struct {
    uint16_t wMainSlaveCount;
    uint16_t reserved[7];
} EcatMasterDiagnosticInfo;

typedef struct {
    uint32_t dwDiagState;
    uint32_t reserved[3];
} EcatSlaveDiagnosticInfo;

typedef struct {
    int slave_numb;
    uint16_t slave_Ids[JECAT_SLAVES];
    EcatMasterDiagnosticInfo master_diagnostic_info;
    EcatSlaveDiagnosticInfo slaves_diagnostic_inof[JECAT_SLAVES];
} EcatMasterSlavesInfo;

// ---- bus configuration tables of ecat.config (kept, not used by the bus path) ----

typedef struct {
    uint32_t addr;
    uint32_t size;
} EcatConfigItem;

typedef struct {
    EcatConfigItem safety_input, adc_input[2], encoder_input[2], ordinary_input;
    EcatConfigItem statusword[4], positionactual[4], errorcode[4];
    EcatConfigItem ctrlcardbackinfoh, ctrlcardbackinfol;
    EcatConfigItem controlword[4], targetposition[4];
    EcatConfigItem ctrlcardrecvinfoh, ctrlcardrecvinfol, dac_output[2], ordinary_output;
    EcatConfigItem axle_ordinary_input, axle_ordinary_output;
    EcatConfigItem axle_analog_input_add[11];   // [0] the ADC item, then DWORD inputs ONE to TEN
    EcatConfigItem axle_analog_output_add[9];   // [0] the DAC item, then DWORD outputs ONE to EIG
} EcatConfigIOSlave;

typedef struct {
    EcatConfigItem statusword, position_actual, fault_tolerant, error_code, current_feedback,
        velocity_actual;
    EcatConfigItem controlword, operation_mode, target_position, target_torque, rfault_tolerant,
        velocity_offset;
} EcatConfigServoSlave;

// ---- bus state (held for the life of the process) ----

extern ec_master_t *hmaster;
extern ec_domain_t *ec_domain_output, *ec_domain_input;
extern uint8_t *ec_domain_output_pd, *ec_domain_input_pd;
extern ec_slave_config_t *sc[JECAT_SLAVES];
extern ec_pdo_entry_reg_t *ec_domain_output_regs, *ec_domain_input_regs;
extern uint8_t CTL_9252_flag, CTL_58100_flag, CTL_1353_flag;
extern uint8_t ROBOT_9252_flag, ROBOT_58100_flag, ROBOT_1353_flag;
extern uint8_t kxEcatConfigType;
extern EcatMasterSlavesInfo ms_info;
extern int kpa_no_of_sysio_slave, kpa_no_of_joint_slave, kpa_no_of_aux_slave;

extern EcatMasterViewServoSlave ecat_sysjoint[JECAT_JOINTS], ecat_sysjoint_temp[JECAT_JOINTS];
extern EcatMasterViewIOSlave ecat_sysio, ecat_sysio_temp, ecat_axleio;
extern EcatMasterViewServoSlaveAdd ecat_sysjoint_add[JECAT_JOINTS];
extern EcatMasterViewIOSlaveAdd ecat_sysio_add;
extern EcatMasterViewServoSlave ecat_auxjoint[JECAT_AUX_CHANNELS];
extern EcatMasterViewIOSlave ecat_usrio[128];

extern EcatConfigIOSlave jubo_ecat_sysio_slave_config, jubo_ecat_axleio_slave_config;
extern EcatConfigServoSlave jubo_ecat_sysjoint_slave_config[JECAT_JOINTS];
extern EcatConfigServoSlave jubo_ecat_auxjoint_slave_config[JECAT_AUX_CHANNELS];

// Port error counters per slave: RX errors, invalid frames, forwarded RX
// errors, lost links; port 0 (IN) and port 1 (OUT).
extern uint8_t gPortINErrCounter[JECAT_SLAVES][4];
extern uint8_t gPortOUTErrCounter[JECAT_SLAVES][4];
extern char gEncoderVersion[JECAT_JOINTS][100];
extern uint8_t getEncoderVersionFlag;
extern uint8_t halSemFlag;

// Bus cycles that started later than one period after their grid time.
extern unsigned long jecatOverrunCount;

// Lateness record of the bus thread since its last start: its own overruns
// (a wake-up more than a period late, the missed cycles skipped, and the
// latest such lag), and the stretches in which the motion cycle read the
// drives' words while the bus thread ran no cycle at all (counted once they
// last JECAT_BUS_STALL_CALLS motion cycles, and the longest of any length).
#define JECAT_BUS_STALL_CALLS 100
typedef struct {
    unsigned long overruns;
    long long maxLagNs;
    unsigned stalls;
    unsigned longestStallCalls;
} JECAT_BUS_LATENESS;
void jecatBusOverrun(long long lagNs);
void jecatBusStallRecord(unsigned calls);
void jecatBusLatenessRead(JECAT_BUS_LATENESS *out);
// "bus cycle lateness: ...", at level 2; the bus stop writes it.
void jecatBusLatenessLog(void);

// ---- start-up waits ----
// The waits of the bring-up, the stop request and the slaves' boot and
// encoder-upgrade transfers exist for the hardware. They are scaled by the
// factor set here (default 1; the environment variable ROBOT_HAL_WAIT_SCALE
// sets it at the first wait, 0 skips them on the simulated bus). The bus
// cycles the drives are given to boot before the bus is in operation (5000)
// follow the same factor, with a floor of 100. A hook, when set, is called
// with the requested milliseconds instead of sleeping. Other waits that
// exist for the hardware (the drives' enable on a mode switch) take the
// factor from jecatWaitScale.
double jecatWaitScale(void);
void jecatSetWaitScale(double scale);
void jecatSetWaitHook(void (*hook)(unsigned ms));
void jecatWait(unsigned ms);

// ---- bring-up ----
// Reads the bus configuration file; a missing key keeps its default. 0, or
// -1 when the file cannot be read (every key then keeps its default).
int jecatConfigLoad(const char *filename);
int jecatActiveMaster(void);
int jecatConfigPDO(void);
int get_slave_count_ioctl(void);

// ---- bus cycle ----
// The thread body: jecatCycleStart, then one jecatCycleRun per 1 ms on the
// absolute grid until the stop request, then jecatCycleFinish.
void *jecatThreadRoutine(void *arg);
void jecatStopEcatLoop(int setStop);
void *jecatInitThreadRoutine(void *arg);
void *jecatDiagnosticThreadRoutine(void *arg);
int EcatMasterIOUpdate(ec_master_t *master);
void jecatGetDiagnostics(ec_master_state_t *masterState, ec_slave_config_state_t slaveStates[JECAT_SLAVES]);

// Steps of the thread body, for the thread and for tests that step the bus.
// jecatCycleStart runs the thread-start steps (the cycle state starts anew)
// and reads the first wake time into *wake; jecatCycleRun is one cycle at
// the given wake time (the caller has slept until then); jecatCycleFinish
// sends the slaves to INIT and releases the master.
void jecatCycleStart(struct timespec *wake, int startInitThread);
void jecatCycleRun(const struct timespec *wake);
void jecatCycleFinish(void);
int jecatExitRequested(void);
// 1 once a cycle after the warm-up has exchanged process data (the slave
// count and states are read), until jecatCycleFinish; else 0.
int jecatInOperation(void);
// Bus cycles run since the start (wraps); a fault report tells by it whether
// the bus thread still ran.
unsigned jecatBusCycles(void);

// The joints' staged feedback (positions, second-encoder positions, status
// words) is rewritten once a bus cycle under a sequence word: a reader that
// takes them between a begin that returned B and a done(B) that holds has
// all of one cycle, so a motor and a second encoder never come from two.
unsigned jecatFeedbackReadBegin(void);
bool jecatFeedbackReadDone(unsigned begin);

// The joints' target positions, staged as one vector: every bus cycle sends
// all of one call, never some of it beside some of the call before. One
// caller at a time (the motion cycle).
void jecatStageTargetPositions(const int32_t targets[JECAT_JOINTS]);

// ---- mailbox and slave services ----
int jecatCOERead(uint16_t slave, uint16_t index, uint8_t subindex, uint8_t *buffer, uint32_t size,
                 uint8_t *out);
int jecatCOEWrite(uint16_t slave, uint16_t index, uint8_t subindex, const uint8_t *data, uint32_t size,
                  void *unused);
int jecatGetHardVer(char version[JECAT_SLAVES][22]);
int jecatGetFirmVer(char version[JECAT_SLAVES][100]);
int jecatSetRobotType(int type);
int jecatGetRobotType(int type[JECAT_JOINTS]);
int jecatGetEncoderVersion(char version[JECAT_JOINTS][100]);
int jecatSetEncoderUpgrade(void);
int jecatFOEWrite(int slave, const char *filePath);
int jecatFOERead(int slave, const char *filePath);
int jecatWriteEEPROM(int slave, const char *filePath);
void jecatSetSysServoBootMode(void);
int jecatGetSlaveConfig(int slave, uint32_t *vendorId, uint32_t *productCode, uint32_t *revision);
int jecatGetSlaveChipType(int slave, int *type);
int jecatGetSlavePortErrCounter(uint8_t portIn[JECAT_SLAVES][4], uint8_t portOut[JECAT_SLAVES][4]);
int jecatSetSlavePortErrCounterZero(int slave);
int jecatGetSafetyCommState(uint8_t *state);
int jecatSetSemFlag(uint8_t flag);

#endif
