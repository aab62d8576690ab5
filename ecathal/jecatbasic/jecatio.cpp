// EtherCAT layer of the HAL: process-data map, master bring-up, the 1 ms bus
// cycle and the acyclic slave services (CoE, FoE, SII, registers).

#include "ecathal/jecatbasic/jecatio.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "basetools/sharedrecord.h"
#include "basetools/sharedword.h"
#include "basetools/sysroot.h"
#include "basetools/systhread.h"
#include "basetools/tools_config.h"
#include "basetools/tools_log.h"
#include "ecathal/jecatbasic/jecatintf.h"
#include "peridrv/jdevfuncsafetydata.h"

// Read at bring-up for the slave counts and item tables. EX_DEVICE_CONFIG_FILE is read twice:
// KX_ECAT_CONFIG_TYPE before the PDOs are configured, and POWER_ON_DO_LEVEL when the cycle starts.
#define ECAT_CONFIG_FILE "/usr/local/etc/controller/ecat.config"
#define EX_DEVICE_CONFIG_FILE "/usr/local/etc/controller/ex_device.config"

// ------------------------------------------------------------------ state

ec_master_t *hmaster;
// Outputs and inputs live in separate domains, so there are two registration lists and two data
// pointers, and each cycle has to process and queue both.
ec_domain_t *ec_domain_output, *ec_domain_input;
// Both stay null until ecrt_master_activate has succeeded and are nulled again in
// jecatCycleFinish. EcatMasterIOUpdate does nothing while either is null.
uint8_t *ec_domain_output_pd, *ec_domain_input_pd;
// Indexed by position on the bus: 0 is the cabinet board, 1 to 6 the joint drives, 7 the tool-end
// board. Joint j of the zero-based arrays is therefore slave j + 1.
ec_slave_config_t *sc[JECAT_SLAVES];
// Heap lists owned by BuildRegistrationLists, which frees the previous pair before it makes a new
// one. Each ends with an all-zero row.
ec_pdo_entry_reg_t *ec_domain_output_regs, *ec_domain_input_regs;
// Set together in jecatConfigPDO from the chip types of slaves 0 and 1. Exactly one flag of each
// group of three is 1 afterwards.
uint8_t CTL_9252_flag, CTL_58100_flag, CTL_1353_flag;
uint8_t ROBOT_9252_flag, ROBOT_58100_flag, ROBOT_1353_flag;
// Zero selects the base PDO set of the joint drives, any other value the extended one. It has to
// be final before jecatConfigPDO, because the sync tables and the registration lists both follow
// it and must agree.
uint8_t kxEcatConfigType;
// The dwDiagState of a slave also gates the CoE services: jecatCOERead and jecatCOEWrite refuse a
// slave whose state is not 0.
EcatMasterSlavesInfo ms_info;
// Defaults for keys missing from ecat.config. The bring-up expects sysio + joints + 1 slaves, 1 +
// 6 + 1 = 8 with these values; loops over the arrays use the clamped JointCount and AuxCount
// instead.
int kpa_no_of_sysio_slave = 1, kpa_no_of_joint_slave = JECAT_JOINTS, kpa_no_of_aux_slave = JECAT_AUX_CHANNELS;

// The first array mirrors what the frame carried. The _temp array is the staging side: the bus
// cycle puts feedback there for readers and takes most command words from it. Target positions go
// through g_targets instead.
EcatMasterViewServoSlave ecat_sysjoint[JECAT_JOINTS], ecat_sysjoint_temp[JECAT_JOINTS];
// The tool-end board has one view and no staged copy, so its outputs are sent straight from
// ecat_axleio.
EcatMasterViewIOSlave ecat_sysio, ecat_sysio_temp, ecat_axleio;
// Byte offsets into the two domains, not data. ecrt_domain_reg_pdo_entry_list fills them through
// the pointers stored in the registration lists.
EcatMasterViewServoSlaveAdd ecat_sysjoint_add[JECAT_JOINTS];
EcatMasterViewIOSlaveAdd ecat_sysio_add;
EcatMasterViewServoSlave ecat_auxjoint[JECAT_AUX_CHANNELS];
EcatMasterViewIOSlave ecat_usrio[128];

// Filled from ecat.config. The bus cycle does not use these addresses; it takes its offsets from
// the PDO registration.
EcatConfigIOSlave jubo_ecat_sysio_slave_config, jubo_ecat_axleio_slave_config;
EcatConfigServoSlave jubo_ecat_sysjoint_slave_config[JECAT_JOINTS];
EcatConfigServoSlave jubo_ecat_auxjoint_slave_config[JECAT_AUX_CHANNELS];

// Last counters read successfully from each slave. A failed register read leaves the row as it
// was, so the values can be older than the latest call.
uint8_t gPortINErrCounter[JECAT_SLAVES][4];
uint8_t gPortOUTErrCounter[JECAT_SLAVES][4];
char gEncoderVersion[JECAT_JOINTS][100];
// Once 1, jecatGetEncoderVersion answers from gEncoderVersion without going to the bus.
uint8_t getEncoderVersionFlag;
uint8_t halSemFlag;
// Counts on across restarts of the cycle, whereas g_busLateness.overruns goes back to 0 in
// jecatCycleStart.
unsigned long jecatOverrunCount;

namespace {

// Odd while the bus thread rewrites the joints' staged feedback; each cycle
// adds 2. One writer: the bus cycle.
unsigned g_feedbackSeq = 0;

// Makes the counter odd, which holds readers off in jecatFeedbackReadBegin. A plain load and store
// is enough instead of an atomic increment because there is one writer.
void FeedbackWriteBegin() { SharedStore(g_feedbackSeq, SharedLoad(g_feedbackSeq) + 1); }

// Makes the counter even again. Calls must pair up with FeedbackWriteBegin: a missing one would
// leave the counter odd and readers waiting.
void FeedbackWriteEnd() { SharedStore(g_feedbackSeq, SharedLoad(g_feedbackSeq) + 1); }

// The joints' target positions as the motion thread last staged them, all
// six of one call. The bus thread preempts the motion thread on their CPU
// at any instruction, so the targets are not taken from the staging views
// word by word.
struct JointTargets {
    int32_t position[JECAT_JOINTS];
};
// Published whole by jecatStageTargetPositions and read once a cycle by EcatMasterIOUpdate, so one
// frame does not mix the targets of two motion cycles.
SharedRecord<JointTargets> g_targets;

// Settings of section ECAT_KPA; only the slave counts are used by the bus path.
struct KpaSettings {
    // Each initialiser is the value that stays in force when its key is missing, since
    // jecatConfigLoad assigns a field only after the key was found.
    int adapterIndex = 0;
    char configurationFile[256] = "/root/ethercat/";
    int cycleTimeUs = 1000;
    int subcycleTimeUs = 5000;
    int priority = 80;
    int autorecoveryTimeoutMs = 100;
    int inputVariableSpace = 28;
    int outputVariableSpace = 34;
    int noOfUsrioSlave = 0;
} g_kpa;

// Polled by the bus loop and by the diagnostic thread, and set or cleared by jecatStopEcatLoop
// from another thread, hence atomic.
std::atomic<int> ecat_exit{0};

double g_waitScale = -1;  // < 0: not yet read from the environment
// When set, jecatWait calls it instead of sleeping and passes the unscaled milliseconds.
void (*g_waitHook)(unsigned) = nullptr;

// Clamps the configured count to the array size: -1 gives 0, 9 gives JECAT_JOINTS. Loops in the
// bus cycle rely on it to stay inside the joint arrays whatever the file says.
int JointCount()
{
    return kpa_no_of_joint_slave < 0 ? 0 : kpa_no_of_joint_slave > JECAT_JOINTS ? JECAT_JOINTS : kpa_no_of_joint_slave;
}

// Same clamp for the auxiliary channels, whose words sit in four-element arrays of the cabinet
// board view.
int AuxCount()
{
    return kpa_no_of_aux_slave < 0 ? 0 : kpa_no_of_aux_slave > JECAT_AUX_CHANNELS ? JECAT_AUX_CHANNELS : kpa_no_of_aux_slave;
}

// ------------------------------------------------------------------ PDO map

// Every slave: SM0 and SM1 mailbox without PDOs, SM2 the RxPDOs with the
// watchdog on, SM3 the TxPDOs.
struct SyncTable {
    // A plain array cannot be returned from a function, so it is wrapped in a struct. Five entries
    // are the four sync managers plus the end marker.
    ec_sync_info_t syncs[5];
};
// The counts nRx and nTx must equal the lengths of the arrays passed in; nothing here can check
// them. The tables keep only pointers, so the PDO arrays need static storage.
constexpr SyncTable MakeSyncs(unsigned nRx, const ec_pdo_info_t *rx, unsigned nTx, const ec_pdo_info_t *tx)
{
    // The 0xff row at the bottom ends the list. ecrt_slave_config_pdos is called with EC_END and
    // relies on that row to know where to stop.
    return {{{0, EC_DIR_OUTPUT, 0, nullptr, EC_WD_DISABLE},
             {1, EC_DIR_INPUT, 0, nullptr, EC_WD_DISABLE},
             {2, EC_DIR_OUTPUT, nRx, rx, EC_WD_ENABLE},
             {3, EC_DIR_INPUT, nTx, tx, EC_WD_DISABLE},
             {0xff, EC_DIR_INVALID, 0, nullptr, EC_WD_DEFAULT}}};
}

// Each entry is object index, subindex and length in bits. The order is the order on the wire, so
// it has to match the mapping of the board; subindexes 1 to 4 are the four auxiliary channels.
const ec_pdo_entry_info_t kCtlRx1600[] = {
    {0x6040, 1, 16}, {0x6040, 2, 16}, {0x6040, 3, 16}, {0x6040, 4, 16},
    {0x607A, 1, 32}, {0x607A, 2, 32}, {0x607A, 3, 32}, {0x607A, 4, 32},
};
const ec_pdo_entry_info_t kCtlRx1601[] = {
    {0x5020, 0, 16}, {0x5021, 0, 16}, {0x5F01, 0, 16}, {0x7000, 0, 32}, {0x7010, 0, 32},
};
const ec_pdo_entry_info_t kCtlTx1A00[] = {
    {0x5012, 0, 16}, {0x5030, 0, 16}, {0x5031, 0, 16}, {0x5040, 0, 32}, {0x5041, 0, 32}, {0x5F00, 0, 16},
};
const ec_pdo_entry_info_t kCtlTx1A01[] = {
    {0x6041, 1, 16}, {0x6041, 2, 16}, {0x6041, 3, 16}, {0x6041, 4, 16},
    {0x6064, 1, 32}, {0x6064, 2, 32}, {0x6064, 3, 32}, {0x6064, 4, 32},
};
const ec_pdo_entry_info_t kCtlTx1A02[] = {
    {0x603F, 1, 16}, {0x603F, 2, 16}, {0x603F, 3, 16}, {0x603F, 4, 16}, {0x7020, 0, 32}, {0x7030, 0, 32},
};
// The middle number is the entry count of the array beside it. Adding an entry above means
// changing this count, the matching Add call and the list sizes in BuildRegistrationLists.
const ec_pdo_info_t kCtlRxPdos[] = {{0x1600, 8, kCtlRx1600}, {0x1601, 5, kCtlRx1601}};
const ec_pdo_info_t kCtlTxPdos[] = {{0x1A00, 6, kCtlTx1A00}, {0x1A01, 8, kCtlTx1A01}, {0x1A02, 6, kCtlTx1A02}};
const SyncTable kCtlSyncs = MakeSyncs(2, kCtlRxPdos, 3, kCtlTxPdos);

// Joint drives: the base set and the extended set, each in PDO order.
const ec_pdo_entry_info_t kServoRxBase[] = {
    {0x6040, 0, 16}, {0x607A, 0, 32}, {0x6071, 0, 16}, {0x2001, 0, 16}, {0x60B1, 0, 32},
    {0x2010, 0, 32}, {0x2011, 0, 32}, {0x2012, 0, 32}, {0x2013, 0, 32},
};
// The transmit set has ten entries against nine received, which is why jointIn and jointOut differ
// for the base set.
const ec_pdo_entry_info_t kServoTxBase[] = {
    {0x6041, 0, 16}, {0x6064, 0, 32}, {0x603F, 0, 16}, {0x2000, 0, 16}, {0x6077, 0, 16},
    {0x606C, 0, 32}, {0x3010, 0, 32}, {0x3011, 0, 32}, {0x3012, 0, 32}, {0x3013, 0, 32},
};
const ec_pdo_entry_info_t kServoRxV11[] = {
    {0x6040, 0, 16}, {0x607A, 0, 32}, {0x6071, 0, 16}, {0x2001, 0, 16}, {0x60B1, 0, 32},
    {0x60B2, 0, 32}, {0x2010, 0, 32}, {0x2011, 0, 32}, {0x2012, 0, 32}, {0x2013, 0, 32},
    {0x2014, 0, 32}, {0x2015, 0, 32}, {0x2016, 0, 32}, {0x2017, 0, 32},
};
// The extended sets add the double words 0x2014 to 0x2017 and 0x3014 to 0x3017, and 0x60B2 in the
// middle of the received one. The shifted positions do not matter to the cycle, which goes by
// registered offsets.
const ec_pdo_entry_info_t kServoTxV11[] = {
    {0x6041, 0, 16}, {0x6064, 0, 32}, {0x603F, 0, 16}, {0x2000, 0, 16}, {0x6077, 0, 16},
    {0x606C, 0, 32}, {0x3010, 0, 32}, {0x3011, 0, 32}, {0x3012, 0, 32}, {0x3013, 0, 32},
    {0x3014, 0, 32}, {0x3015, 0, 32}, {0x3016, 0, 32}, {0x3017, 0, 32},
};
const ec_pdo_info_t kServoRxPdoBase[] = {{0x1600, 9, kServoRxBase}};
const ec_pdo_info_t kServoTxPdoBase[] = {{0x1A00, 10, kServoTxBase}};
const ec_pdo_info_t kServoRxPdoV11[] = {{0x1600, 14, kServoRxV11}};
const ec_pdo_info_t kServoTxPdoV11[] = {{0x1A00, 14, kServoTxV11}};
// One table serves all six drives; jecatConfigPDO picks between this one and the extended one.
const SyncTable kServoSyncsBase = MakeSyncs(1, kServoRxPdoBase, 1, kServoTxPdoBase);
const SyncTable kServoSyncsV11 = MakeSyncs(1, kServoRxPdoV11, 1, kServoTxPdoV11);

const ec_pdo_entry_info_t kAxleRx1601[] = {
    {0x5020, 0, 16}, {0x5021, 0, 32}, {0x5022, 0, 32}, {0x5023, 0, 32}, {0x5024, 0, 32},
    {0x5025, 0, 32}, {0x5026, 0, 32}, {0x5027, 0, 32}, {0x5028, 0, 32}, {0x5F01, 0, 16},
};
const ec_pdo_entry_info_t kAxleTx1A00[] = {
    {0x5030, 0, 16}, {0x5031, 0, 32}, {0x5032, 0, 32}, {0x5033, 0, 32}, {0x5034, 0, 32}, {0x5035, 0, 32},
    {0x5036, 0, 32}, {0x5037, 0, 32}, {0x5038, 0, 32}, {0x5039, 0, 32}, {0x5040, 0, 32}, {0x5F00, 0, 16},
};
const ec_pdo_info_t kAxleRxPdos[] = {{0x1601, 10, kAxleRx1601}};
const ec_pdo_info_t kAxleTxPdos[] = {{0x1A00, 12, kAxleTx1A00}};
const SyncTable kAxleSyncs = MakeSyncs(1, kAxleRxPdos, 1, kAxleTxPdos);

// Product codes per controller family: cabinet board, joint drive, tool board.
enum Family { kFamily9252, kFamily58100, kFamily1353 };
// Rows are indexed by the Family value, so the enum order and the row order must change together.
// For kFamily58100 the row {0x6, 0x7, 0x5} gives cabinet 0x6, joint drive 0x7 and tool board 0x5.
const uint32_t kProducts[3][3] = {{0x3, 0x2, 0x4}, {0x6, 0x7, 0x5}, {0x9, 0x8, 0xA}};

// Everything other than 0xC0 and 0xC8 falls into kFamily1353, including the 0 that jecatConfigPDO
// substitutes when the chip type could not be read.
Family FamilyOf(int chipType) { return chipType == 0xC0 ? kFamily9252 : chipType == 0xC8 ? kFamily58100 : kFamily1353; }

// Appends registration rows to a zero-terminated list.
struct RegList {
    // Add writes at rows[n] and advances n without knowing the capacity, so the caller must have
    // allocated enough zeroed rows, one more than it adds, to keep the terminator.
    ec_pdo_entry_reg_t *rows = nullptr;
    int n = 0;
    void Add(uint16_t position, uint32_t product, uint16_t index, uint8_t subindex, uint32_t *offset)
    {
        ec_pdo_entry_reg_t &r = rows[n++];
        r.alias = 0;
        r.position = position;
        r.vendor_id = JECAT_VENDOR_ID;
        r.product_code = product;
        r.index = index;
        r.subindex = subindex;
        r.offset = offset;
        // With no place to store a bit position the master accepts only byte-aligned entries. The
        // entries mapped here are 16 or 32 bits long, so they are.
        r.bit_position = nullptr;
    }
};

// Builds both registration lists for the families and PDO set in force.
int BuildRegistrationLists(Family ctlFamily, Family robotFamily, bool extended)
{
    // Clearing the globals as well as freeing them means an allocation failure below leaves no
    // pointer to freed memory.
    free(ec_domain_output_regs);
    free(ec_domain_input_regs);
    ec_domain_output_regs = ec_domain_input_regs = nullptr;
    // Per-joint rows. Out: five fixed words and four double words make 9; the extended set adds
    // 0x60B2 and four more double words, 14. In: six fixed words and four or eight double words
    // make 10 or 14.
    int jointOut = extended ? 14 : 9, jointIn = extended ? 14 : 10;
    // Cabinet rows, joint rows, tool rows and the terminator. Base set: 13 + 6 * 9 + 10 + 1 = 78;
    // extended: 13 + 6 * 14 + 10 + 1 = 108. These must be kept in step with the Add calls below.
    int nOut = 13 + JECAT_JOINTS * jointOut + 10 + 1;
    // Base set: 20 + 6 * 10 + 12 + 1 = 93; extended: 20 + 6 * 14 + 12 + 1 = 117.
    int nIn = 20 + JECAT_JOINTS * jointIn + 12 + 1;
    RegList out, in;
    out.rows = static_cast<ec_pdo_entry_reg_t *>(calloc(nOut, sizeof(ec_pdo_entry_reg_t)));
    in.rows = static_cast<ec_pdo_entry_reg_t *>(calloc(nIn, sizeof(ec_pdo_entry_reg_t)));
    // Either allocation may have succeeded alone, so both are freed; free accepts the null one.
    if (out.rows == nullptr || in.rows == nullptr) {
        fprintf(stderr, "calloc\n");
        free(out.rows);
        free(in.rows);
        return -1;
    }
    // The cabinet board has its own family. Joint drives and tool board share the one read from
    // slave 1, so a mixed arm is not represented.
    uint32_t ctl = kProducts[ctlFamily][0], servo = kProducts[robotFamily][1], axle = kProducts[robotFamily][2];
    EcatMasterViewIOSlaveAdd &io = ecat_sysio_add;

    // CoE subindexes count from 1 and the offset arrays from 0, hence ch - 1.
    for (uint8_t ch = 1; ch <= 4; ++ch) out.Add(0, ctl, 0x6040, ch, &io.controlword[ch - 1]);
    for (uint8_t ch = 1; ch <= 4; ++ch) out.Add(0, ctl, 0x607A, ch, &io.tragetposition[ch - 1]);
    out.Add(0, ctl, 0x5020, 0, &io.ecat_aout[0]);
    out.Add(0, ctl, 0x5021, 0, &io.ecat_aout[1]);
    out.Add(0, ctl, 0x5F01, 0, &io.ecat_ordinary_output);
    out.Add(0, ctl, 0x7000, 0, &io.ctrlcardrecvinfoh);
    out.Add(0, ctl, 0x7010, 0, &io.ctrlcardrecvinfol);

    in.Add(0, ctl, 0x5012, 0, &io.ecat_safety_input);
    in.Add(0, ctl, 0x5030, 0, &io.ecat_ain[0]);
    in.Add(0, ctl, 0x5031, 0, &io.ecat_ain[1]);
    in.Add(0, ctl, 0x5040, 0, &io.ecat_encoder_input[0]);
    in.Add(0, ctl, 0x5041, 0, &io.ecat_encoder_input[1]);
    in.Add(0, ctl, 0x5F00, 0, &io.ecat_ordinary_input);
    for (uint8_t ch = 1; ch <= 4; ++ch) in.Add(0, ctl, 0x6041, ch, &io.statusword[ch - 1]);
    for (uint8_t ch = 1; ch <= 4; ++ch) in.Add(0, ctl, 0x6064, ch, &io.positionactual[ch - 1]);
    for (uint8_t ch = 1; ch <= 4; ++ch) in.Add(0, ctl, 0x603F, ch, &io.errorcode[ch - 1]);
    in.Add(0, ctl, 0x7020, 0, &io.ctrlcardbackinfoh);
    in.Add(0, ctl, 0x7030, 0, &io.ctrlcardbackinfol);

    // All six drives are registered whatever kpa_no_of_joint_slave says; a smaller count only
    // shortens the loops of the bus cycle.
    for (int j = 0; j < JECAT_JOINTS; ++j) {
        uint16_t pos = (uint16_t)(j + 1);
        EcatMasterViewServoSlaveAdd &a = ecat_sysjoint_add[j];
        out.Add(pos, servo, 0x6040, 0, &a.ecat_controlword);
        out.Add(pos, servo, 0x607A, 0, &a.ecat_target_position);
        out.Add(pos, servo, 0x6071, 0, &a.ecat_target_torque);
        out.Add(pos, servo, 0x2001, 0, &a.ecat_tfault_tolerant);
        out.Add(pos, servo, 0x60B1, 0, &a.velOffset);
        if (extended) out.Add(pos, servo, 0x60B2, 0, &a.torque_feedforward);
        // Consecutive objects map to consecutive slots: w = 0 is 0x2010 and w = 3 is 0x2013, up to
        // 0x2017 with the extended set. The cycle relies on this when it addresses DWordOut by
        // number.
        for (int w = 0; w < (extended ? 8 : 4); ++w) out.Add(pos, servo, (uint16_t)(0x2010 + w), 0, &a.DWordOut[w]);

        in.Add(pos, servo, 0x6041, 0, &a.ecat_slave_status);
        in.Add(pos, servo, 0x6064, 0, &a.ecat_actual_position);
        in.Add(pos, servo, 0x603F, 0, &a.ecat_slave_error_code);
        in.Add(pos, servo, 0x2000, 0, &a.ecat_slave_fault_tolerant);
        in.Add(pos, servo, 0x6077, 0, &a.ecat_slave_current_feedback);
        in.Add(pos, servo, 0x606C, 0, &a.velActualValue);
        // Slot w holds object 0x3010 + w, so the second encoder position that the cycle reads from
        // DWordInput[1] is object 0x3011.
        for (int w = 0; w < (extended ? 8 : 4); ++w) in.Add(pos, servo, (uint16_t)(0x3010 + w), 0, &a.DWordInput[w]);
    }

    out.Add(7, axle, 0x5020, 0, &io.ecat_axle_aout[0]);
    out.Add(7, axle, 0x5021, 0, &io.ecat_gripper_control[0]);
    out.Add(7, axle, 0x5022, 0, &io.ecat_gripper_control[1]);
    // Objects 0x5023 to 0x5028. The cycle writes slot 0 of them with the external IO word.
    for (int w = 0; w < 6; ++w) out.Add(7, axle, (uint16_t)(0x5023 + w), 0, &io.axle_analog_output_add[w]);
    out.Add(7, axle, 0x5F01, 0, &io.ecat_axle_ordinary_output);

    in.Add(7, axle, 0x5030, 0, &io.ecat_axle_ain[0]);
    in.Add(7, axle, 0x5031, 0, &io.ecat_gripper_status[0]);
    in.Add(7, axle, 0x5032, 0, &io.ecat_gripper_status[1]);
    for (int w = 0; w < 6; ++w) in.Add(7, axle, (uint16_t)(0x5033 + w), 0, &io.ecat_axle_sensor_data[w]);
    in.Add(7, axle, 0x5039, 0, &io.axle_analog_input_add[0]);
    // The index jumps from 0x5039 to 0x5040 and not to 0x503A, so these two rows cannot be folded
    // into the loop above. The cycle reads this slot as the external IO input.
    in.Add(7, axle, 0x5040, 0, &io.axle_analog_input_add[1]);
    in.Add(7, axle, 0x5F00, 0, &io.ecat_axle_ordinary_input);

    ec_domain_output_regs = out.rows;  // calloc left the terminator row zero
    // The lists now belong to the globals and stay allocated until the next call.
    ec_domain_input_regs = in.rows;
    return 0;
}

// ------------------------------------------------------------------ ecat.config

int FindInt(const char *file, const char *section, const char *key, int base, long *value)
{
    // Returns 0 when the key was found and 1 when not, in which case *value is untouched and the
    // caller keeps its default. Text without leading digits still counts as found and yields 0.
    char result[256] = {0};
    int lineno = 0;
    if (ConfigFindEntry(file, section, key, &lineno, result) != 0) return 1;
    *value = strtol(result, nullptr, base);
    return 0;
}

// Reads the pair <stem>_ADDR and <stem>_SIZE. Both are hexadecimal even without a prefix, so "10"
// means 16. The two keys are independent, and a missing one leaves its field alone. With
// shortAddrKey the address key ends in _ADD.
void LoadItem(const char *file, const char *section, const std::string &stem, EcatConfigItem *item,
              bool shortAddrKey = false)
{
    long v = 0;
    if (FindInt(file, section, (stem + (shortAddrKey ? "_ADD" : "_ADDR")).c_str(), 16, &v) == 0) item->addr = (uint32_t)v;
    if (FindInt(file, section, (stem + "_SIZE").c_str(), 16, &v) == 0) item->size = (uint32_t)v;
}

// Missing keys are not reported. Sections are named from the side of the master's partner:
// SLAVE_TO_MASTER holds the inputs, MASTER_TO_SLAVE the outputs.
void LoadProcessDataTables(const char *file)
{
    const char *in = "SLAVE_TO_MASTER", *out = "MASTER_TO_SLAVE";
    EcatConfigIOSlave &io = jubo_ecat_sysio_slave_config;
    EcatConfigIOSlave &axle = jubo_ecat_axleio_slave_config;
    LoadItem(file, in, "SAFETY_INPUT", &io.safety_input);
    LoadItem(file, in, "ADC_INPUTONE", &io.adc_input[0]);
    LoadItem(file, in, "ADC_INPUTTWO", &io.adc_input[1]);
    LoadItem(file, in, "ENCODER_INPUTONE", &io.encoder_input[0]);
    LoadItem(file, in, "ENCODER_INPUTTWO", &io.encoder_input[1]);
    LoadItem(file, in, "ORDINARY_INPUT", &io.ordinary_input);
    for (int k = 0; k < 4; ++k) {
        // Keys are numbered from 1, array slots from 0: STATUSWORD_1 goes to statusword[0].
        std::string n = std::to_string(k + 1);
        LoadItem(file, in, "STATUSWORD_" + n, &io.statusword[k]);
        LoadItem(file, in, "POSITIONACTUAL_" + n, &io.positionactual[k]);
        LoadItem(file, in, "ERRORCODE_" + n, &io.errorcode[k]);
        LoadItem(file, out, "CONTROLWORD_" + n, &io.controlword[k]);
        LoadItem(file, out, "TARGETPOSITION_" + n, &io.targetposition[k]);
    }
    LoadItem(file, in, "CTRLCARDBACKINFOH", &io.ctrlcardbackinfoh);
    LoadItem(file, in, "CTRLCARDBACKINFOL", &io.ctrlcardbackinfol);
    LoadItem(file, out, "CTRLCARDRECVINFOH", &io.ctrlcardrecvinfoh);
    LoadItem(file, out, "CTRLCARDRECVINFOL", &io.ctrlcardrecvinfol);
    LoadItem(file, out, "DAC_OUTONE", &io.dac_output[0]);
    LoadItem(file, out, "DAC_OUTTWO", &io.dac_output[1]);
    LoadItem(file, out, "ORDINARY_DOUT", &io.ordinary_output);

    // Key suffixes in slot order. Inputs use all ten, outputs the first eight. Slot 0 of each axle
    // table is taken by the analog channel, so DWORD_INPUTTWO lands in axle_analog_input_add[2].
    static const char *const kNumbers[] = {"ONE", "TWO", "THR", "FOU", "FIV", "SIX", "SEV", "EIG", "NIN", "TEN"};
    LoadItem(file, in, "AXLE__INPUTS_ORDINARY_INPUT", &axle.axle_ordinary_input);
    LoadItem(file, in, "AXLE__INPUTS_ADC_INPUTONE", &axle.axle_analog_input_add[0]);
    for (int k = 0; k < 10; ++k)
        LoadItem(file, in, std::string("AXLE__INPUTS_DWORD_INPUT") + kNumbers[k], &axle.axle_analog_input_add[k + 1]);
    LoadItem(file, out, "AXLE__OUTPUTS_ORDINARY_DOUT", &axle.axle_ordinary_output);
    LoadItem(file, out, "AXLE__OUTPUTS_DAC_OUTONE", &axle.axle_analog_output_add[0]);
    for (int k = 0; k < 8; ++k)
        LoadItem(file, out, std::string("AXLE__OUTPUTS_DWORD_OUT") + kNumbers[k], &axle.axle_analog_output_add[k + 1]);

    // Joints and the auxiliary channel share the first five items; the early return keeps the
    // seven drive-only keys from being looked up for the auxiliary channel.
    auto loadServo = [&](const std::string &prefix, EcatConfigServoSlave &s, bool joint) {
        LoadItem(file, in, prefix + "STATUSWORD", &s.statusword);
        LoadItem(file, in, prefix + "POSITION_ACTUAL_VALUE", &s.position_actual);
        LoadItem(file, out, prefix + "CONTROLWORD", &s.controlword);
        // This is the one item whose address key ends in _ADD, hence the true.
        LoadItem(file, out, prefix + "OPERATION_MODE", &s.operation_mode, true);
        LoadItem(file, out, prefix + "TARGET_POSITION", &s.target_position);
        if (!joint) return;
        LoadItem(file, in, prefix + "FAULT_TOLERANT", &s.fault_tolerant);
        LoadItem(file, in, prefix + "ERROR_CODE", &s.error_code);
        LoadItem(file, in, prefix + "CURRENT_FEEDBACK", &s.current_feedback);
        LoadItem(file, in, prefix + "VELOCITY_ACTUAL_VALUE", &s.velocity_actual);
        LoadItem(file, out, prefix + "TARGET_TORQUE", &s.target_torque);
        LoadItem(file, out, prefix + "RFAULT_TOLERANT", &s.rfault_tolerant);
        LoadItem(file, out, prefix + "VELOCITY_OFFSET", &s.velocity_offset);
    };
    // Prefixes run from SYS0_ to SYS5_, zero-based like the array and unlike the slave positions.
    for (int j = 0; j < JECAT_JOINTS; ++j)
        loadServo("SYS" + std::to_string(j) + "_", jubo_ecat_sysjoint_slave_config[j], true);
    loadServo("AUX0_", jubo_ecat_auxjoint_slave_config[0], false);
}

// ------------------------------------------------------------------ cycle state

struct CycleState {
    // Everything in this struct is private to the bus cycle and put back to these defaults by
    // jecatCycleStart, so a restarted bus goes through warm-up, fault reset and monitor hold
    // again.
    unsigned warmupCount = 0;
    unsigned warmupCycles = 0;
    bool operational = false;
    // Starts at the full count, so the first diagnosis logs the number of slaves only if it
    // differs.
    unsigned slaveNum = JECAT_SLAVES;
    // State last seen per slave, kept so that a lasting error is logged once and not every
    // millisecond.
    uint32_t slaveErr[JECAT_SLAVES] = {};
    // State changes to an error per slave. It is not reset on recovery, which limits a flapping
    // slave to eight log lines per start of the cycle.
    unsigned count[JECAT_SLAVES] = {};
    unsigned servoErrCount = 0;
    bool servoErrResetFlag = false;
    uint16_t powerOnDOValue = 0;
    // One counter each for all joints together, not one per joint: every monitor call advances it.
    unsigned actMonitorCount = 0, posMonitorCount = 0;
    int32_t prevActualPos[JECAT_JOINTS] = {};
    int32_t prevTargetPos[JECAT_JOINTS] = {};
    // Raw words of the previous frame, used by DetectDropout to see a change. The good values
    // below differ: they are what is handed out while a dropout is bridged.
    int32_t dropPrevPos[JECAT_JOINTS] = {};
    uint16_t dropPrevStatus[JECAT_JOINTS] = {};
    int32_t goodPos[JECAT_JOINTS] = {};
    uint16_t goodStatus[JECAT_JOINTS] = {};
    uint16_t goodToolDin = 0;
    // Set by DetectDropout from the positions alone and acted on by StageJointFeedback in the same
    // cycle.
    bool zeroPosFlag = false;
} g_cycle;

// The cycles the drives are given to boot before the bus is in operation,
// scaled like the start-up waits, so that a scaled start (the simulated arm)
// has its bus up by the time the client ports open. The floor leaves the
// slaves the few cycles they need to reach OP.
constexpr unsigned kWarmupCycles = 5000;
// With a wait scale of 0.01 the 5000 cycles would shrink to 50; this floor makes it 100.
constexpr unsigned kMinWarmupCycles = 100;

// 1 from the first cycle that exchanged process data after the warm-up until
// the bus stops: the start-up waits for it before the motion thread.
static int g_inOperation = 0;
static unsigned g_busCycles = 0;  // written by the bus thread only
// Each field has one writer: the bus thread its overruns, the motion cycle
// the stalls it saw.
static JECAT_BUS_LATENESS g_busLateness;
// The count is in calls, so it depends on the number of joints: with three joints served it takes
// 100 000 cycles to reach it.
constexpr unsigned kMonitorHold = 300000;  // 50 000 cycles of six joints
// In the CiA 402 control word a fault reset acts on the rising edge of this bit, so FaultReset
// sets it and later has to clear it again.
constexpr uint16_t kFaultResetBit = 0x0080;

// Works in 64 bits because the magnitude of the smallest 32-bit value, 2147483648, does not fit in
// an int32_t.
int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

void ActualPositionMonitor(int j, int32_t pos)
{
    EcatMasterViewServoSlave &v = ecat_sysjoint[j];
    // During the hold the previous position still follows the drive, so the first difference
    // afterwards is one cycle's step and not the way travelled since start.
    if (g_cycle.actMonitorCount < kMonitorHold) {
        ++g_cycle.actMonitorCount;
        g_cycle.prevActualPos[j] = pos;
        SharedStore(v.actposDiff, 0);
        SharedStore(v.actposDiffMax, 0);
        return;
    }
    // Subtracting as unsigned lets an encoder count wrap without overflow: from 2147483647 to
    // -2147483648 is a difference of 1.
    int32_t diff = (int32_t)((uint32_t)pos - (uint32_t)g_cycle.prevActualPos[j]);
    g_cycle.prevActualPos[j] = pos;
    SharedStore(v.actposDiff, diff);
    // Compares by magnitude but stores the signed step: after a maximum of 30, a step of -50
    // replaces it and is kept as -50.
    if (Abs64(SharedLoad(v.actposDiffMax)) < Abs64(diff)) SharedStore(v.actposDiffMax, diff);
}

void TargetPositionMonitor(int j, int32_t target)
{
    EcatMasterViewServoSlave &v = ecat_sysjoint[j];
    // Same hold as for the actual positions, with its own counter.
    if (g_cycle.posMonitorCount < kMonitorHold) {
        ++g_cycle.posMonitorCount;
        g_cycle.prevTargetPos[j] = target;
        SharedStore(v.posDiff, 0);
        SharedStore(v.posDiffMax, 0);
        return;
    }
    // Widened to 64 bits before subtracting, so far-apart targets cannot overflow. Unlike the
    // actual-position step this one has no sign: going from 100 to 40 gives 60.
    int64_t diff = Abs64((int64_t)target - g_cycle.prevTargetPos[j]);
    g_cycle.prevTargetPos[j] = target;
    SharedStore(v.posDiff, (int32_t)diff);
    if (SharedLoad(v.posDiffMax) < SharedLoad(v.posDiff)) SharedStore(v.posDiffMax, SharedLoad(v.posDiff));
}

bool AllSlavesHealthy()
{
    // SlaveDiagnosis refreshes these states after EcatMasterIOUpdate, so when StageJointFeedback
    // asks, the answer is that of the previous cycle.
    for (const auto &s : ms_info.slaves_diagnostic_inof)
        if (SharedLoad(s.dwDiagState) != 0) return false;
    return true;
}

// Dropout detection over joints 1 to 6: a frame in which every position or
// status word reads 0 after a frame in which none did, and the recovery.
void DetectDropout()
{
    // Each flag starts true and is knocked down by the first joint that contradicts it. "Zero" and
    // "NonZero" are separate because a mixed frame is neither: with joint 3 alone at 0, both
    // posZero and posNonZero end false.
    bool posZero = true, posNonZero = true, prevPosZero = true, prevPosNonZero = true;
    bool swZero = true, swNonZero = true, prevSwZero = true, prevSwNonZero = true;
    for (int j = 0; j < JECAT_JOINTS; ++j) {
        bool p = SharedLoad(ecat_sysjoint[j].ecat_actual_position) == 0, pp = g_cycle.dropPrevPos[j] == 0;
        bool s = SharedLoad(ecat_sysjoint[j].ecat_slave_status) == 0, ps = g_cycle.dropPrevStatus[j] == 0;
        posZero &= p;
        posNonZero &= !p;
        prevPosZero &= pp;
        prevPosNonZero &= !pp;
        swZero &= s;
        swNonZero &= !s;
        prevSwZero &= ps;
        prevSwNonZero &= !ps;
    }
    // The bus thread alone writes these views: its own plain reads are safe.
    const EcatMasterViewServoSlave *v = ecat_sysjoint;
    // Needs a complete change from no zeros to all zeros. The previous words start at 0, so a bus
    // that delivers zeros from the start does not count as a dropout.
    if (posZero && prevPosNonZero) {
        g_cycle.zeroPosFlag = true;
        Write_Log(LOG_ERR, "hal actpos raw data:Actpos[0]:0,Actpos[1]:0,Actpos[2]:0,Actpos[3]:0,Actpos[4]:0,Actpos[5]:0.");
    } else if (posNonZero && prevPosZero) {
        // Also reached on the first good frame after start, where the flag is already false and
        // just the log line appears. A frame with some zeros meets neither branch and leaves the
        // flag as it was.
        g_cycle.zeroPosFlag = false;
        Write_Log(LOG_INFO,
                  "hal actpos resume data:Actpos[0]:%d,Actpos[1]:%d,Actpos[2]:%d,Actpos[3]:%d,Actpos[4]:%d,Actpos[5]:%d.",
                  v[0].ecat_actual_position, v[1].ecat_actual_position, v[2].ecat_actual_position,
                  v[3].ecat_actual_position, v[4].ecat_actual_position, v[5].ecat_actual_position);
    }
    // Status words are only logged; holding the feedback depends on the positions.
    if (swZero && prevSwNonZero) {
        Write_Log(LOG_ERR, "hal status raw data:status[0]:0,status[1]:0,status[2]:0,status[3]:0,status[4]:0,status[5]:0.");
    } else if (swNonZero && prevSwZero) {
        Write_Log(LOG_INFO,
                  "hal status resume data:status[0]:%d,status[1]:%d,status[2]:%d,status[3]:%d,status[4]:%d,status[5]:%d.",
                  v[0].ecat_slave_status, v[1].ecat_slave_status, v[2].ecat_slave_status, v[3].ecat_slave_status,
                  v[4].ecat_slave_status, v[5].ecat_slave_status);
    }
    // Must come after the tests above, which still need the words of the previous frame.
    for (int j = 0; j < JECAT_JOINTS; ++j) {
        g_cycle.dropPrevPos[j] = SharedLoad(v[j].ecat_actual_position);
        g_cycle.dropPrevStatus[j] = SharedLoad(v[j].ecat_slave_status);
    }
}

// Stages positions and status words; during a dropout on a healthy bus the
// last good values are held and hand guiding is disabled.
void StageJointFeedback()
{
    // Zeros on a healthy bus are treated as bad data and bridged. If a slave reports an error the
    // raw words go through, zeros included, so a real failure is not masked by old positions.
    if (g_cycle.zeroPosFlag && AllSlavesHealthy()) {
        for (int j = 0; j < JECAT_JOINTS; ++j) {
            SharedStore(ecat_sysjoint_temp[j].ecat_actual_position, g_cycle.goodPos[j]);
            SharedStore(ecat_sysjoint_temp[j].ecat_slave_status, g_cycle.goodStatus[j]);
        }
        // Overwrites the tool input that EcatMasterIOUpdate stored a moment earlier in the same
        // cycle, so this function has to run after the tool-end inputs are read.
        SharedStore(ecat_axleio.ecat_axle_ordinary_input, g_cycle.goodToolDin);
        // Positions held still would mislead hand guiding, which follows the arm; the flag stays
        // up for as long as values are held.
        SharedStore(ecat_axleio.disableDragFlag, 1);
        return;
    }
    for (int j = 0; j < JECAT_JOINTS; ++j) {
        SharedStore(ecat_sysjoint_temp[j].ecat_actual_position, SharedLoad(ecat_sysjoint[j].ecat_actual_position));
        SharedStore(ecat_sysjoint_temp[j].ecat_slave_status, SharedLoad(ecat_sysjoint[j].ecat_slave_status));
        // Remembered from the raw view of each cycle that was not bridged, ready for a dropout in
        // the next one.
        g_cycle.goodPos[j] = SharedLoad(ecat_sysjoint[j].ecat_actual_position);
        g_cycle.goodStatus[j] = SharedLoad(ecat_sysjoint[j].ecat_slave_status);
    }
    g_cycle.goodToolDin = SharedLoad(ecat_axleio.ecat_axle_ordinary_input);
    SharedStore(ecat_axleio.disableDragFlag, 0);
}

void SlaveDiagnosis()
{
    ec_master_state_t master;
    ec_slave_config_state_t states[JECAT_SLAVES];
    jecatGetDiagnostics(&master, states);
    SharedStore(ms_info.master_diagnostic_info.wMainSlaveCount, (uint16_t)master.slaves_responding);
    // Logged on change only, because this runs every operational cycle.
    if (master.slaves_responding != g_cycle.slaveNum) {
        Write_Log(LOG_INFO, "halslaveNum %d", (int)master.slaves_responding);
        g_cycle.slaveNum = master.slaves_responding;
    }
    for (int s = 0; s < JECAT_SLAVES; ++s) {
        const ec_slave_config_state_t &st = states[s];
        uint32_t state;
        // The order decides which state wins. A slave in SAFEOP (al_state 4) is an EtherCAT state
        // error even if its error flag is up too. BOOT is excluded because
        // jecatSetSysServoBootMode requests it on purpose, and al_state 0 falls through to the
        // offline test.
        if (!st.operational && st.al_state != 0 && st.al_state != EC_AL_STATE_BOOT) state = kxHalErrorEcatState;
        else if (st.error_flag) state = kxHalNotConfigured;
        else if (!st.online) state = kxHalOffLine;
        else state = kxHalSlaveOk;
        // Read by other threads through the CoE services, which refuse the slave from the moment a
        // non-zero state is stored.
        SharedStore(ms_info.slaves_diagnostic_inof[s].dwDiagState, state);
        if (state == kxHalSlaveOk) {
            // Forgetting the error on recovery lets the same error be logged again when it
            // returns.
            g_cycle.slaveErr[s] = 0;
        } else if (state != g_cycle.slaveErr[s]) {
            g_cycle.slaveErr[s] = state;
            if (g_cycle.count[s] < 8)
                Write_Log(LOG_ERR,
                          "halslaveErr[%d]:%d, slaveErr flag:%d, slave current state:%d(0:OFFLINE,1:INIT,2:PREOP,4:SAFEOP,8:OP)",
                          s, (int)state, (int)st.error_flag, (int)st.al_state);
            ++g_cycle.count[s];
        }
    }
}

// One-time fault reset of the joint drives in the first 551 operational cycles.
void FaultReset()
{
    // Counts operational cycles and stops for good at 551, so a fault that appears later is not
    // reset from here.
    if (g_cycle.servoErrCount >= 551) return;
    ++g_cycle.servoErrCount;
    // Waits 50 cycles before looking, so that the error codes have come from the drives. A
    // non-zero result arms the reset; otherwise the two later steps do nothing.
    if (g_cycle.servoErrCount == 51) {
        uint16_t codes[JECAT_JOINTS] = {};
        if (jecatGetSysServoErrorCode(codes) != 0) {
            g_cycle.servoErrResetFlag = true;
            Write_Log(LOG_INFO, "hal reset Servo err");
        }
    } else if (g_cycle.servoErrCount == 52 && g_cycle.servoErrResetFlag) {
        // Changes the staged word after this cycle's outputs were written, so the bit first goes
        // out in cycle 53. Other bits of the control word are kept.
        for (int j = 0; j < JointCount(); ++j) {
            uint16_t &word = ecat_sysjoint_temp[j].ecat_controlword;
            SharedStore(word, SharedLoad(word) | kFaultResetBit);
        }
    } else if (g_cycle.servoErrCount == 551 && g_cycle.servoErrResetFlag) {
        // Cleared 499 cycles after it was set, about half a second at 1 ms, unless the staged
        // control word was rewritten in between.
        g_cycle.servoErrResetFlag = false;
        for (int j = 0; j < JointCount(); ++j) {
            uint16_t &word = ecat_sysjoint_temp[j].ecat_controlword;
            // The cast brings the promoted complement back to 16 bits, giving the mask 0xFF7F.
            SharedStore(word, SharedLoad(word) & (uint16_t)~kFaultResetBit);
        }
    }
}

// Widened before multiplying, so seconds times 10^9 cannot overflow a 32-bit time value.
uint64_t Nanoseconds(const struct timespec *t) { return (uint64_t)t->tv_sec * 1000000000ull + (uint64_t)t->tv_nsec; }

}  // namespace

// ------------------------------------------------------------------ waits

// The factor of the start-up waits, read from the environment at its first
// use; threads that meet the first use together read the same value.
double jecatWaitScale(void)
{
    // Any value below 0 means not read yet. Two threads may both read the environment here; they
    // compute the same number, so the double store does no harm.
    double scale = SharedLoad(g_waitScale);
    if (scale < 0) {
        const char *env = getenv("ROBOT_HAL_WAIT_SCALE");
        scale = env != nullptr ? atof(env) : 1.0;
        // Written as a negation so that NaN is caught along with negative values. Text that is not
        // a number already gives 0 from atof, which removes the waits.
        if (!(scale >= 0)) scale = 0;
        SharedStore(g_waitScale, scale);
    }
    return scale;
}

namespace {

unsigned WarmupCycles()
{
    // A scale of 1 gives 5000 cycles, about 5 s, and 0.1 gives 500. The upper limit keeps the
    // conversion from double within the range of unsigned.
    double cycles = kWarmupCycles * jecatWaitScale();
    if (cycles < kMinWarmupCycles) return kMinWarmupCycles;
    return cycles > 1e9 ? 1000000000u : (unsigned)cycles;
}

}  // namespace

// A negative argument becomes 0 and not "unread", so a value set here is not replaced by the
// environment later.
void jecatSetWaitScale(double scale) { SharedStore(g_waitScale, scale < 0 ? 0 : scale); }
// A plain pointer without synchronisation: set it before starting threads that wait.
void jecatSetWaitHook(void (*hook)(unsigned ms)) { g_waitHook = hook; }

void jecatWait(unsigned ms)
{
    if (g_waitHook != nullptr) {
        g_waitHook(ms);
        return;
    }
    // With a scale of 0.1 a wait of 18000 ms becomes 1.8 s. Results under one microsecond return
    // at once.
    double us = ms * 1000.0 * jecatWaitScale();
    if (us >= 1) usleep((useconds_t)us);
}

// ------------------------------------------------------------------ bring-up

namespace {

// A file that opens and reads without error (an empty one included); a
// missing file or a folder in its place does not.
bool readableFile(const char *sysPath)
{
    // Goes through SysPath so that the check looks at the file under the configured system root.
    FILE *f = sysPath != nullptr ? fopen(SysPath(sysPath).c_str(), "r") : nullptr;
    if (f == nullptr) return false;
    // Reading one byte is what exposes a folder: on Linux fopen with "r" accepts it and the read
    // then fails. An empty file also returns EOF, but with no error set.
    const bool ok = fgetc(f) != EOF || ferror(f) == 0;
    fclose(f);
    return ok;
}

}  // namespace

// Fails only when the file cannot be read, and then before anything was changed. Missing keys are
// normal and keep the values already in force. Must run before the slave counts are used in
// jecatActiveMaster.
int jecatConfigLoad(const char *filename)
{
    if (!readableFile(filename)) return -1;
    long v = 0;
    char text[256] = {0};
    int lineno = 0;
    const char *s = "ECAT_KPA";
    if (FindInt(filename, s, "KPA_ADAPTER_INDEX", 10, &v) == 0) g_kpa.adapterIndex = (int)v;
    if (ConfigFindEntry(filename, s, "KPA_CONFIGURATION_FILE", &lineno, text) == 0)
        snprintf(g_kpa.configurationFile, sizeof g_kpa.configurationFile, "%s", text);
    if (FindInt(filename, s, "KPA_CYCLE_TIME_US", 10, &v) == 0) g_kpa.cycleTimeUs = (int)v;
    if (FindInt(filename, s, "KPA_SUBCYCLE_TIME_US", 10, &v) == 0) g_kpa.subcycleTimeUs = (int)v;
    if (FindInt(filename, s, "KPA_PRIORITY", 10, &v) == 0) g_kpa.priority = (int)v;
    if (FindInt(filename, s, "KPA_AUTORECOVERY_TIMEOUT_MS", 10, &v) == 0) g_kpa.autorecoveryTimeoutMs = (int)v;
    if (FindInt(filename, s, "KPA_INPUT_VARIABLE_SPACE", 10, &v) == 0) g_kpa.inputVariableSpace = (int)v;
    if (FindInt(filename, s, "KPA_OUTPUT_VARIABLE_SPACE", 10, &v) == 0) g_kpa.outputVariableSpace = (int)v;
    if (FindInt(filename, s, "KPA_NO_OF_SYSIO_SLAVE", 10, &v) == 0) kpa_no_of_sysio_slave = (int)v;
    if (FindInt(filename, s, "KPA_NO_OF_JOINT_SLAVE", 10, &v) == 0) kpa_no_of_joint_slave = (int)v;
    if (FindInt(filename, s, "KPA_NO_OF_AUX_SLAVE", 10, &v) == 0) kpa_no_of_aux_slave = (int)v;
    if (FindInt(filename, s, "KPA_NO_OF_USRIO_SLAVE", 10, &v) == 0) g_kpa.noOfUsrioSlave = (int)v;
    LoadProcessDataTables(filename);
    return 0;
}

// A failed query returns 0 and looks like an empty bus, which sends jecatActiveMaster into its
// rescan loop.
int get_slave_count_ioctl(void)
{
    ec_master_info_t info;
    if (ecrt_master(hmaster, &info) != 0) return 0;
    return (int)info.slave_count;
}

// Needs the master and both domains to exist, and has to finish before activation. It identifies
// the chips, attaches the slave configurations, sets the PDO mapping and registers the entries, in
// that order, since each step uses the one before.
int jecatConfigPDO(void)
{
    // Two slaves are enough: slave 0 tells the cabinet family, slave 1 stands for the joint drives
    // and the tool board.
    int chip[2] = {0, 0};
    for (int s = 0; s < 2; ++s) {
        if (jecatGetSlaveChipType(s, &chip[s]) != 0) chip[s] = 0;
        printf("chip Type Value[%d]:%d\n", s, chip[s]);
    }
    Family ctlFamily = FamilyOf(chip[0]), robotFamily = FamilyOf(chip[1]);
    CTL_9252_flag = ctlFamily == kFamily9252;
    CTL_58100_flag = ctlFamily == kFamily58100;
    CTL_1353_flag = ctlFamily == kFamily1353;
    ROBOT_9252_flag = robotFamily == kFamily9252;
    ROBOT_58100_flag = robotFamily == kFamily58100;
    ROBOT_1353_flag = robotFamily == kFamily1353;

    // Marked wrong first and good afterwards, so an early return leaves the mark on the slave that
    // could not be configured.
    ms_info.slaves_diagnostic_inof[0].dwDiagState = kxHalWrongConfiguration;
    sc[0] = ecrt_master_slave_config(hmaster, 0, 0, JECAT_VENDOR_ID, kProducts[ctlFamily][0]);
    if (sc[0] == nullptr) return -1;
    ms_info.slaves_diagnostic_inof[0].dwDiagState = kxHalSlaveOk;

    // All seven are marked before the first is requested; if one fails, the arm's slaves stay
    // marked together.
    for (int s = 1; s < JECAT_SLAVES; ++s) ms_info.slaves_diagnostic_inof[s].dwDiagState = kxHalWrongConfiguration;
    for (int s = 1; s < JECAT_SLAVES; ++s) {
        // Position 7 takes the tool column of the product table, positions 1 to 6 the joint drive
        // column.
        uint32_t product = s == 7 ? kProducts[robotFamily][2] : kProducts[robotFamily][1];
        sc[s] = ecrt_master_slave_config(hmaster, 0, (uint16_t)s, JECAT_VENDOR_ID, product);
        if (sc[s] == nullptr) return -1;
    }
    for (int s = 1; s < JECAT_SLAVES; ++s) ms_info.slaves_diagnostic_inof[s].dwDiagState = kxHalSlaveOk;

    if (ecrt_slave_config_pdos(sc[0], EC_END, kCtlSyncs.syncs) != 0) {
        fprintf(stderr, "Failed to configure slave PDOs!\n");
        return -1;
    }
    const ec_sync_info_t *servoSyncs = kxEcatConfigType == 0 ? kServoSyncsBase.syncs : kServoSyncsV11.syncs;
    for (int s = 1; s <= JECAT_JOINTS; ++s) {
        if (ecrt_slave_config_pdos(sc[s], EC_END, servoSyncs) != 0) {
            fprintf(stderr, "Failed to configure slave%d PDOs!\n", s);
            return -1;
        }
    }
    if (ecrt_slave_config_pdos(sc[7], EC_END, kAxleSyncs.syncs) != 0) {
        fprintf(stderr, "Failed to configure slave7 PDOs!\n");
        return -1;
    }
    // Uses the same test on kxEcatConfigType as the sync table above. A list from the other set
    // would name objects that are not mapped, and the registration would fail.
    if (BuildRegistrationLists(ctlFamily, robotFamily, kxEcatConfigType != 0) != 0) return -1;
    // Fills the offsets in ecat_sysio_add and ecat_sysjoint_add; before this they are all 0 and
    // must not be used for access.
    if (ecrt_domain_reg_pdo_entry_list(ec_domain_output, ec_domain_output_regs) != 0 ||
        ecrt_domain_reg_pdo_entry_list(ec_domain_input, ec_domain_input_regs) != 0) {
        fprintf(stderr, "PDO entry registration failed!\n");
        return -1;
    }
    return 0;
}

// Returns 0 only with the master active and both data pointers valid, and -1 as soon as a step
// fails. With a scale of 1 it takes at least 18 s, so it belongs in start-up and not in a cyclic
// thread.
int jecatActiveMaster(void)
{
    jecatWait(18000);  // the drives boot meanwhile

    long v = 0;
    if (FindInt(EX_DEVICE_CONFIG_FILE, "HAL_CONFIG", "KX_ECAT_CONFIG_TYPE", 10, &v) == 0) kxEcatConfigType = (uint8_t)v;
    // A file that cannot be read leaves the defaults in force, and says so.
    if (jecatConfigLoad(ECAT_CONFIG_FILE) != 0) printf("Can't load the ecat configure file.\n");
    else printf("Successfully load the ecat configure file.\n");
    printf("Requesting master...\n");

    hmaster = ecrt_request_master(0);
    if (hmaster == nullptr) {
        Write_Log(LOG_ERR, "halmasterErr can't request master");
        // Together with the first attempt this makes six requests, 4 s apart before scaling.
        for (int retry = 0; retry < 5 && hmaster == nullptr; ++retry) {
            jecatWait(4000);
            Write_Log(LOG_ERR, "repeat request master");
            hmaster = ecrt_request_master(0);
            if (hmaster != nullptr) printf("Requesting master Success\n");
            else Write_Log(LOG_ERR, "halmasterErr can't request master");
        }
        if (hmaster == nullptr) return -1;
    }

    int count = get_slave_count_ioctl();
    Write_Log(LOG_INFO, "slave_count is %d", count);
    // The added 1 is the tool-end board, which has no count of its own in the file.
    int expected = kpa_no_of_sysio_slave + kpa_no_of_joint_slave + 1;
    for (int rescan = 0; rescan < 5 && count != expected; ++rescan) {
        // Giving the master back and requesting it again makes it look at the bus anew; the waits
        // on both sides leave time for that. A count still wrong after five rounds does not stop
        // the bring-up, it is only logged.
        ecrt_release_master(hmaster);
        jecatWait(2000);
        hmaster = ecrt_request_master(0);
        if (hmaster == nullptr) {
            // Without a master there is nothing left to bring up.
            Write_Log(LOG_ERR, "halmasterErr can't request master");
            return -1;
        }
        jecatWait(2000);
        count = get_slave_count_ioctl();
        Write_Log(LOG_INFO, "rescan slave_count is %d", count);
    }

    // Domains have to be created before jecatConfigPDO, which registers entries in them.
    ec_domain_output = ecrt_master_create_domain(hmaster);
    if (ec_domain_output == nullptr) {
        Write_Log(LOG_ERR, "halErr can't create domain output");
        return -1;
    }
    ec_domain_input = ecrt_master_create_domain(hmaster);
    if (ec_domain_input == nullptr) {
        Write_Log(LOG_ERR, "halErr can't create domain input");
        return -1;
    }
    if (jecatConfigPDO() != 0) {
        Write_Log(LOG_ERR, "halErr config pdo err");
        return -1;
    }
    printf("configure SYNC signals for this slave...\n");
    // SYNC0 period 1000000 ns equals the 1 ms bus cycle, shifted by 440000 ns; SYNC1 is unused.
    // Changing the cycle time means changing this value, the sleep in jecatThreadRoutine and its
    // due time together.
    for (int s = 0; s < JECAT_SLAVES; ++s) ecrt_slave_config_dc(sc[s], 0x0300, 1000000, 440000, 0, 0);
    printf("Activating master...\n");
    // Closes the configuration phase: slaves, PDOs, domains and clock settings have to be complete
    // by now.
    if (ecrt_master_activate(hmaster) != 0) {
        Write_Log(LOG_ERR, "halmasterErr activate master err");
        return -1;
    }
    // The process data memory is available only after activation, so these pointers cannot be
    // fetched earlier.
    ec_domain_output_pd = ecrt_domain_data(ec_domain_output);
    if (ec_domain_output_pd == nullptr) return -1;
    ec_domain_input_pd = ecrt_domain_data(ec_domain_input);
    if (ec_domain_input_pd == nullptr) return -1;
    printf("Activating master...success\n");
    return 0;
}

// ------------------------------------------------------------------ bus cycle

void jecatGetDiagnostics(ec_master_state_t *masterState, ec_slave_config_state_t slaveStates[JECAT_SLAVES])
{
    // Reads the states the master already holds for each configuration; the sc entries must have
    // been set by jecatConfigPDO.
    ecrt_master_state(hmaster, masterState);
    for (int s = 0; s < JECAT_SLAVES; ++s) ecrt_slave_config_state(sc[s], &slaveStates[s]);
}

namespace {

// A staged output word into the bus view and the frame: taken once, so that
// both get the same value and the view is not read back.
template <typename T>
T PassOutput(T &view, const T &staged, uint8_t *frame, void (*write)(uint8_t *, T))
{
    // The motion side may change the staged word at any moment. Loading it twice could put one
    // value into the frame and another into the view.
    const T word = SharedLoad(staged);
    SharedStore(view, word);
    write(frame, word);
    return word;
}

}  // namespace

// Runs in the bus thread between processing and queueing the domains. Inputs are copied first,
// then the safety data and the dropout handling, then the outputs. The argument is unused; the
// work goes through the global domain pointers.
int EcatMasterIOUpdate(ec_master_t *)
{
    uint8_t *in = ec_domain_input_pd, *out = ec_domain_output_pd;
    if (in == nullptr || out == nullptr) return 0;
    const EcatMasterViewIOSlaveAdd &a = ecat_sysio_add;

    // Cabinet board inputs, into the view and then into its staged copy.
    // The bus cycle is the one writer of both: it stages the words it read
    // from the frame, not the view's words read back.
    EcatMasterViewIOSlave &io = ecat_sysio, &iot = ecat_sysio_temp;
    const uint16_t safety = EC_READ_U16(in + a.ecat_safety_input);
    const uint16_t ordinary = EC_READ_U16(in + a.ecat_ordinary_input);
    uint16_t ain[2], status[4], error[4];
    int32_t encoder[2], position[4];
    SharedStore(io.ecat_safety_input, safety);
    for (int k = 0; k < 2; ++k) {
        // The assignment inside the call keeps the word in a local, so the staging loop below uses
        // exactly what was read from the frame.
        SharedStore(io.ecat_ain[k], ain[k] = EC_READ_U16(in + a.ecat_ain[k]));
        SharedStore(io.ecat_encoder_input[k], encoder[k] = EC_READ_S32(in + a.ecat_encoder_input[k]));
    }
    SharedStore(io.ecat_ordinary_input, ordinary);
    for (int k = 0; k < 4; ++k) {
        SharedStore(io.statusword[k], status[k] = EC_READ_U16(in + a.statusword[k]));
        SharedStore(io.positionactual[k], position[k] = EC_READ_S32(in + a.positionactual[k]));
        SharedStore(io.errorcode[k], error[k] = EC_READ_U16(in + a.errorcode[k]));
    }
    const uint32_t cardH = EC_READ_U32(in + a.ctrlcardbackinfoh), cardL = EC_READ_U32(in + a.ctrlcardbackinfol);
    SharedStore(io.ctrlcardbackinfoh, cardH);
    SharedStore(io.ctrlcardbackinfol, cardL);
    SharedStore(iot.ecat_safety_input, safety);
    for (int k = 0; k < 2; ++k) {
        SharedStore(iot.ecat_ain[k], ain[k]);
        SharedStore(iot.ecat_encoder_input[k], encoder[k]);
    }
    SharedStore(iot.ecat_ordinary_input, ordinary);
    for (int k = 0; k < 4; ++k) {
        SharedStore(iot.statusword[k], status[k]);
        SharedStore(iot.positionactual[k], position[k]);
        SharedStore(iot.errorcode[k], error[k]);
    }
    SharedStore(iot.ctrlcardbackinfoh, cardH);
    SharedStore(iot.ctrlcardbackinfol, cardL);

    // Tool-end board inputs (one copy, no staging).
    EcatMasterViewIOSlave &axle = ecat_axleio;
    SharedStore(axle.ecat_axle_ordinary_input, EC_READ_U16(in + a.ecat_axle_ordinary_input));
    SharedStore(axle.ecat_axle_ain[0], EC_READ_U16(in + a.ecat_axle_ain[0]));
    // Tool-end values are stored straight into the shared view. The digital input among them may
    // still be replaced by StageJointFeedback further down.
    for (int k = 0; k < 2; ++k) SharedStore(axle.ecat_gripper_status[k], EC_READ_U32(in + a.ecat_gripper_status[k]));
    for (int k = 0; k < 6; ++k)
        SharedStore(axle.ecat_axle_sensor_data[k], EC_READ_S32(in + a.ecat_axle_sensor_data[k]));
    SharedStore(axle.ecat_axle_extIO_input[0], EC_READ_U32(in + a.axle_analog_input_add[1]));

    // Joint drive inputs, staged as one unit with the positions and status
    // words below.
    FeedbackWriteBegin();
    for (int j = 0; j < JointCount(); ++j) {
        const EcatMasterViewServoSlaveAdd &ja = ecat_sysjoint_add[j];
        EcatMasterViewServoSlave &v = ecat_sysjoint[j], &t = ecat_sysjoint_temp[j];
        const int32_t actual = EC_READ_S32(in + ja.ecat_actual_position);
        const uint16_t faultTolerant = EC_READ_U16(in + ja.ecat_slave_fault_tolerant);
        const uint16_t errorCode = EC_READ_U16(in + ja.ecat_slave_error_code);
        const int16_t current = EC_READ_S16(in + ja.ecat_slave_current_feedback);
        const int32_t velocity = EC_READ_S32(in + ja.velActualValue);
        // DWordInput[1], [2] and [3] are objects 0x3011, 0x3012 and 0x3013.
        const int32_t secondEncoder = EC_READ_S32(in + ja.DWordInput[1]);
        const int32_t identify = EC_READ_S32(in + ja.DWordInput[2]);
        const int32_t temperature = EC_READ_S32(in + ja.DWordInput[3]);
        // Status word and position go to the view only. Their staged copies are written by
        // StageJointFeedback, after DetectDropout has decided whether this frame can be believed.
        SharedStore(v.ecat_slave_status, EC_READ_U16(in + ja.ecat_slave_status));
        SharedStore(v.ecat_actual_position, actual);
        // Sees the raw position before dropout handling, so a dropout to 0 shows up in the
        // recorded maximum.
        ActualPositionMonitor(j, actual);
        SharedStore(v.ecat_slave_fault_tolerant, faultTolerant);
        SharedStore(v.ecat_slave_error_code, errorCode);
        SharedStore(v.ecat_slave_current_feedback, current);
        SharedStore(v.velActualValue, velocity);
        SharedStore(v.HSEActualPos, secondEncoder);
        SharedStore(v.jointIdentifyData, identify);
        SharedStore(v.temperature, temperature);
        SharedStore(t.ecat_slave_fault_tolerant, faultTolerant);
        SharedStore(t.ecat_slave_error_code, errorCode);
        SharedStore(t.ecat_slave_current_feedback, current);
        SharedStore(t.velActualValue, velocity);
        SharedStore(t.HSEActualPos, secondEncoder);
        SharedStore(t.jointIdentifyData, identify);
        SharedStore(t.temperature, temperature);
    }

    // Safety board: safety and digital inputs, PDO counter ids and check words.
    jdevSetDigitalInput1(safety);
    jdevSetDigitalInput2(ordinary);
    // Slot 0 belongs to the cabinet board, which sends its id in status word 1 and its check word
    // in status word 2. Slots 1 to 6 are the joints, whose ids travel in the fault-tolerance
    // words; their check words are passed as 0.
    uint16_t ids[7], crcs[7] = {};
    ids[0] = status[0];
    crcs[0] = status[1];
    for (int j = 0; j < JECAT_JOINTS; ++j) ids[j + 1] = SharedLoad(ecat_sysjoint_temp[j].ecat_slave_fault_tolerant);
    jdevSetEcatSlavePdoCntID(ids);
    jdevSetEcatSlavePdoCntCRC(crcs);

    DetectDropout();
    // Must follow DetectDropout, which sets the flag tested here. Swapped, the first zero frame of
    // a dropout would reach the readers.
    StageJointFeedback();
    // Only now may readers take the feedback: positions, status words and the other joint words
    // are from the same cycle.
    FeedbackWriteEnd();

    // Cabinet board outputs.
    for (int k = 0; k < AuxCount(); ++k) {
        // With fewer than four auxiliary channels configured, the remaining words in the frame are
        // not touched here.
        PassOutput(io.controlword[k], iot.controlword[k], out + a.controlword[k], EC_WRITE_U16);
        PassOutput(io.tragetposition[k], iot.tragetposition[k], out + a.tragetposition[k], EC_WRITE_S32);
    }
    PassOutput(io.ctrlcardrecvinfoh, iot.ctrlcardrecvinfoh, out + a.ctrlcardrecvinfoh, EC_WRITE_U32);
    PassOutput(io.ctrlcardrecvinfol, iot.ctrlcardrecvinfol, out + a.ctrlcardrecvinfol, EC_WRITE_U32);
    // The analog outputs have no staged copy and are sent from the view itself.
    for (int k = 0; k < 2; ++k) EC_WRITE_U16(out + a.ecat_aout[k], SharedLoad(io.ecat_aout[k]));
    // Until the robot is first enabled the outputs show the configured power-on level.
    if (!SharedLoad(halRobotEnableFlag)) SharedStore(io.ecat_ordinary_output, g_cycle.powerOnDOValue);
    // Before the first enable the view is overwritten every cycle, so an output set earlier does
    // not last. Afterwards the last value stored in the view is sent.
    EC_WRITE_U16(out + a.ecat_ordinary_output, SharedLoad(io.ecat_ordinary_output));

    // Tool-end board outputs.
    EC_WRITE_U16(out + a.ecat_axle_ordinary_output, SharedLoad(axle.ecat_axle_ordinary_output));
    EC_WRITE_U16(out + a.ecat_axle_aout[0], SharedLoad(axle.ecat_axle_aout[0]));
    for (int k = 0; k < 2; ++k) EC_WRITE_U32(out + a.ecat_gripper_control[k], SharedLoad(axle.ecat_gripper_control[k]));
    // Slot 0 of the output double words is object 0x5023, which carries the external IO outputs.
    EC_WRITE_U32(out + a.axle_analog_output_add[0], SharedLoad(axle.ecat_axle_extIO_output[0]));

    // Joint drive outputs.
    JointTargets targets;
    // Taken once ahead of the loop, so all six joints of this frame get targets from the same
    // motion cycle.
    SharedRecordRead(g_targets, &targets);
    for (int j = 0; j < JointCount(); ++j) {
        const EcatMasterViewServoSlaveAdd &ja = ecat_sysjoint_add[j];
        EcatMasterViewServoSlave &v = ecat_sysjoint[j];
        const EcatMasterViewServoSlave &t = ecat_sysjoint_temp[j];
        PassOutput(v.ecat_controlword, t.ecat_controlword, out + ja.ecat_controlword, EC_WRITE_U16);
        // Monitors the value PassOutput returned, which is the one written to the frame, not a
        // second look at the staged targets.
        TargetPositionMonitor(
            j, PassOutput(v.ecat_target_position, targets.position[j], out + ja.ecat_target_position, EC_WRITE_S32));
        PassOutput(v.ecat_target_torque, t.ecat_target_torque, out + ja.ecat_target_torque, EC_WRITE_S16);
        PassOutput(v.ecat_tfault_tolerant, t.ecat_tfault_tolerant, out + ja.ecat_tfault_tolerant, EC_WRITE_U16);
        PassOutput(v.velOffset, t.velOffset, out + ja.velOffset, EC_WRITE_S32);
        // With the base set this offset is never registered and stays 0, so writing it regardless
        // would overwrite the first bytes of the output domain.
        if (kxEcatConfigType == 1)
            PassOutput(v.torque_feedforward, t.torque_feedforward, out + ja.torque_feedforward, EC_WRITE_S32);
        // DWordOut[0] to [3] are objects 0x2010 to 0x2013. The four further double words of the
        // extended set are not written by this cycle.
        PassOutput(v.TCPDecSpeed, t.TCPDecSpeed, out + ja.DWordOut[0], EC_WRITE_S32);
        PassOutput(v.dualEncCollThreshold, t.dualEncCollThreshold, out + ja.DWordOut[1], EC_WRITE_S32);
        PassOutput(v.collDetAndMomObs, t.collDetAndMomObs, out + ja.DWordOut[2], EC_WRITE_S32);
        PassOutput(v.varGainFactor, t.varGainFactor, out + ja.DWordOut[3], EC_WRITE_S32);
    }
    return 0;
}

// Call once before the first jecatCycleRun. It resets the cycle state and the lateness figures,
// optionally starts the thread that clears the port error counters, and sets the time base in
// wake.
void jecatCycleStart(struct timespec *wake, int startInitThread)
{
    g_cycle = CycleState();
    // Has to come after the reset above, which would otherwise put the count back to 0 and skip
    // the warm-up.
    g_cycle.warmupCycles = WarmupCycles();
    SharedStore(g_busLateness.overruns, 0ul);
    SharedStore(g_busLateness.maxLagNs, 0ll);
    SharedStore(g_busLateness.stalls, 0u);
    SharedStore(g_busLateness.longestStallCalls, 0u);
    SharedStore(g_inOperation, 0);
    if (startInitThread) {
        pthread_t tid;
        if (SysThreadCreate(&tid, "jecatinit", -1, 0, 1, jecatInitThreadRoutine, nullptr) != 0)
            Write_Log(LOG_ERR, "hal init pthread create fail");
    }
    ms_info.slave_numb = JECAT_SLAVES;
    for (int s = 0; s < JECAT_SLAVES; ++s) ms_info.slave_Ids[s] = (uint16_t)s;
    SysCycleStart(wake);
    long v = 0;
    // A missing key leaves the level at 0, so the outputs stay low until the robot is first
    // enabled.
    if (FindInt(EX_DEVICE_CONFIG_FILE, "TM_INIT", "POWER_ON_DO_LEVEL", 10, &v) == 0)
        g_cycle.powerOnDOValue = (uint16_t)v;
}

// One bus cycle; the caller does the timing and passes the wake-up time. Frames are exchanged
// during warm-up too, so the slaves can climb to OP, but the process data is left alone until
// then.
void jecatCycleRun(const struct timespec *wake)
{
    // Uses the time the cycle was woken for and not the clock at this point, so run-time jitter
    // does not enter the distributed clocks.
    ecrt_master_application_time(hmaster, Nanoseconds(wake));
    ecrt_master_receive(hmaster);
    // Both domains are evaluated after the receive and before any input is read; in the other
    // order the cycle would work on the previous frame.
    ecrt_domain_process(ec_domain_output);
    ecrt_domain_process(ec_domain_input);

    if (!g_cycle.operational) {
        // With 5000 warm-up cycles, cycles 1 to 5000 count, cycle 5001 switches to operational and
        // cycle 5002 is the first to exchange data.
        if (g_cycle.warmupCount < g_cycle.warmupCycles) {
            ++g_cycle.warmupCount;
        } else {
            ec_master_state_t master;
            ecrt_master_state(hmaster, &master);
            printf("slave count: %d\n", (int)master.slaves_responding);
            Write_Log(LOG_INFO, "slave count: %d", (int)master.slaves_responding);
            g_cycle.operational = true;
            printf("HAL is in operation.\n\n");
        }
    } else {
        EcatMasterIOUpdate(hmaster);
        // Comes after the IO update, so the slave states found here affect the dropout handling of
        // the next cycle.
        SlaveDiagnosis();
        FaultReset();
        // Set after a complete update, so whoever waits on jecatInOperation finds real feedback in
        // the views.
        SharedStore(g_inOperation, 1);
    }

    // The reference clock is first brought to the application time, then the other slaves to the
    // reference clock. Both requests travel with the send below.
    ecrt_master_sync_reference_clock(hmaster);
    ecrt_master_sync_slave_clocks(hmaster);
    // Queueing must follow the output update and precede the send, or the new outputs would miss
    // this frame.
    ecrt_domain_queue(ec_domain_output);
    ecrt_domain_queue(ec_domain_input);
    ecrt_master_send(hmaster);
    // Counts warm-up cycles as well, so a change in it shows that the bus thread runs, not that
    // data is exchanged.
    SharedStore(g_busCycles, SharedLoad(g_busCycles) + 1u);
}

int jecatInOperation(void) { return SharedLoad(g_inOperation); }

// The count wraps around; compare two readings by unsigned subtraction.
unsigned jecatBusCycles(void) { return SharedLoad(g_busCycles); }

// Call from the bus thread only: the updates are a separate load and store and rely on a single
// writer.
void jecatBusOverrun(long long lagNs)
{
    SharedStore(jecatOverrunCount, SharedLoad(jecatOverrunCount) + 1ul);
    SharedStore(g_busLateness.overruns, SharedLoad(g_busLateness.overruns) + 1ul);
    if (lagNs > SharedLoad(g_busLateness.maxLagNs)) SharedStore(g_busLateness.maxLagNs, lagNs);
}

// Called with the length of a stall in motion cycles. Shorter ones than JECAT_BUS_STALL_CALLS are
// not counted but can still set the longest value.
void jecatBusStallRecord(unsigned calls)
{
    if (calls >= JECAT_BUS_STALL_CALLS) SharedStore(g_busLateness.stalls, SharedLoad(g_busLateness.stalls) + 1u);
    if (calls > SharedLoad(g_busLateness.longestStallCalls)) SharedStore(g_busLateness.longestStallCalls, calls);
}

void jecatBusLatenessRead(JECAT_BUS_LATENESS *out)
{
    // Fields are read one by one while the cycles run, so the four figures may be from slightly
    // different moments.
    out->overruns = SharedLoad(g_busLateness.overruns);
    out->maxLagNs = SharedLoad(g_busLateness.maxLagNs);
    out->stalls = SharedLoad(g_busLateness.stalls);
    out->longestStallCalls = SharedLoad(g_busLateness.longestStallCalls);
}

void jecatBusLatenessLog(void)
{
    JECAT_BUS_LATENESS l;
    jecatBusLatenessRead(&l);
    Write_Log(LOG_INFO,
              "bus cycle lateness: overruns %lu max lag %lld us, stalls of %d motion cycles or more %u, longest "
              "stall %u motion cycles",
              l.overruns, l.maxLagNs / 1000, JECAT_BUS_STALL_CALLS, l.stalls, l.longestStallCalls);
}

unsigned jecatFeedbackReadBegin(void)
{
    // Start of a lock-free read: take the number returned, copy the staged joint words, then ask
    // jecatFeedbackReadDone and repeat the copy if it says no. An even counter means no write is
    // under way.
    int spins = 0;
    for (;;) {
        const unsigned seq = SharedLoad(g_feedbackSeq);
        if ((seq & 1u) == 0) return seq;
        // The reader may have preempted the bus thread on its own CPU: after
        // a short spin it sleeps a moment so that the writer can finish.
        if (++spins < 64) {
            __builtin_ia32_pause();
        } else {
            // From the 64th round on it sleeps 20 microseconds at a time. Spinning alone could go
            // on forever if this thread outranks the writer on the same CPU.
            const struct timespec pause = {0, 20000};
            nanosleep(&pause, nullptr);
        }
    }
}

// Any write since the start changes the number: begun at 10, a cycle that started meanwhile makes
// it 11 and a finished one 12, and in both cases the copy may be mixed and must be thrown away.
bool jecatFeedbackReadDone(unsigned begin) { return SharedLoad(g_feedbackSeq) == begin; }

// Hands over all six targets at once. The caller must supply every joint, since the record is
// replaced as a whole and not merged.
void jecatStageTargetPositions(const int32_t targets[JECAT_JOINTS])
{
    JointTargets staged;
    memcpy(staged.position, targets, sizeof staged.position);
    SharedRecordPublish(g_targets, staged);
}

void jecatCycleFinish(void)
{
    // Cleared first, so that no one takes the bus for operational while it is being shut down.
    SharedStore(g_inOperation, 0);
    jecatBusLatenessLog();
    // The slaves are asked to go to INIT while the master is still held; after the release no
    // request can be made.
    for (int s = 0; s < JECAT_SLAVES; ++s) ecrt_master_slave_link_state_request(hmaster, (uint16_t)s, EC_AL_STATE_INIT);
    ecrt_release_master(hmaster);
    hmaster = nullptr;  // the mailbox services refuse from now on
    // These pointers refer to memory of the released master. Null makes a late EcatMasterIOUpdate
    // return without touching it.
    ec_domain_output_pd = ec_domain_input_pd = nullptr;
    printf("HAL is stopped successfully!\n");
    Write_Log(LOG_INFO, "HAL is stopped successfully");
}

int jecatExitRequested(void) { return ecat_exit.load(); }

void *jecatThreadRoutine(void *)
{
    struct timespec wake;
    jecatCycleStart(&wake, 1);
    while (ecat_exit.load() == 0) {
        // The grid time this cycle was due at: an overrun restarts the grid
        // at the wake-up, which then tells how late it came.
        struct timespec due = wake;
        // Adds one period with carry: 999500000 ns plus 1000000 becomes 500000 ns of the next
        // second.
        due.tv_nsec += 1000000;
        if (due.tv_nsec >= 1000000000L) {
            due.tv_nsec -= 1000000000L;
            due.tv_sec += 1;
        }
        // A non-zero result means the cycle woke late. With due at 10.000 ms and wake at 10.350 ms
        // the recorded lag is 350000 ns. The late cycle still runs.
        if (SysCycleSleep(&wake, 1000000) != 0)
            jecatBusOverrun((long long)(wake.tv_sec - due.tv_sec) * 1000000000LL + (wake.tv_nsec - due.tv_nsec));
        jecatCycleRun(&wake);
    }
    // Shutdown happens in the bus thread itself, after its last cycle, so the master is not
    // released under a running cycle.
    jecatCycleFinish();
    return nullptr;
}

// 1 requests the stop; any other value withdraws the request, which a new start of the loop needs.
// The wait gives the threads time to notice but does not join them.
void jecatStopEcatLoop(int setStop)
{
    ecat_exit.store(setStop == 1 ? 1 : 0);
    jecatWait(3000);
}

// ------------------------------------------------------------------ CoE

int jecatCOERead(uint16_t slave, uint16_t index, uint8_t subindex, uint8_t *buffer, uint32_t size, uint8_t *out)
{
    // Both buffers must hold size bytes. Clearing the result first means that callers ignoring the
    // return value see zeros or an empty text after a failure, and that bytes beyond a short
    // answer are zero.
    if (out != nullptr) memset(out, 0, size);
    if (slave >= JECAT_SLAVES || buffer == nullptr || out == nullptr) return -1;
    // A slave in error is refused at once instead of being asked over the mailbox.
    if (SharedLoad(ms_info.slaves_diagnostic_inof[slave].dwDiagState) != 0) return -1;
    size_t received = 0;
    uint32_t abortCode = 0;
    int result = ecrt_master_sdo_upload(hmaster, slave, index, subindex, buffer, size, &received, &abortCode);
    if (result < 0) {
        Write_Log(LOG_ERR, "\tHal ID:%d ,Reading of index 0x%02X failed.Error code: 0x%04X ", slave, index, result);
        return -1;
    }
    memmove(out, buffer, received);
    return result;
}

// Returns 0 on success, -1 when refused here, otherwise the code of the master. The bytes are sent
// as given, so multi-byte values must already be little-endian. The last parameter is ignored.
int jecatCOEWrite(uint16_t slave, uint16_t index, uint8_t subindex, const uint8_t *data, uint32_t size, void *)
{
    if (slave >= JECAT_SLAVES || data == nullptr) return -1;
    if (SharedLoad(ms_info.slaves_diagnostic_inof[slave].dwDiagState) != 0) return -1;
    uint32_t abortCode = 0;
    int result = ecrt_master_sdo_download(hmaster, slave, index, subindex, data, size, &abortCode);
    if (result != 0)
        Write_Log(LOG_ERR, "\tHal ID:%d, Writing of index 0x%02X failed.Error code: 0x%04X ", slave, index, result);
    return result;
}

int jecatGetHardVer(char version[JECAT_SLAVES][22])
{
    for (int s = 0; s < JECAT_SLAVES; ++s) {
        uint8_t work[22];
        // A slave that does not answer leaves an empty string, because jecatCOERead clears the row
        // first. The return value of 0 therefore says nothing about single slaves.
        jecatCOERead((uint16_t)s, 0x1009, 0, work, sizeof work, reinterpret_cast<uint8_t *>(version[s]));
    }
    return 0;
}

int jecatGetFirmVer(char version[JECAT_SLAVES][100])
{
    for (int s = 0; s < JECAT_SLAVES; ++s) {
        uint8_t work[100];
        if (jecatCOERead((uint16_t)s, 0x100A, 0, work, sizeof work, reinterpret_cast<uint8_t *>(version[s])) < 0)
            Write_Log(LOG_INFO, "\t slave:%d, Read CoE failed", s);
    }
    return 0;
}

int jecatSetRobotType(int type)
{
    // Low byte first, as CoE expects: type 0x0102 is sent as 02 01.
    uint8_t data[2] = {(uint8_t)(type & 0xFF), (uint8_t)((type >> 8) & 0xFF)};
    // Each drive is written regardless of the others, and the results are not passed on. The type
    // is read back from a different object, 0x2003.
    for (int j = 1; j <= JECAT_JOINTS; ++j) jecatCOEWrite((uint16_t)j, 0x2002, 0, data, 2, nullptr);
    return 0;
}

int jecatGetRobotType(int type[JECAT_JOINTS])
{
    for (int j = 1; j <= JECAT_JOINTS; ++j) {
        uint8_t work[2], value[2];
        // 0 stands for a drive that could not be read, so it cannot be told from a drive reporting
        // type 0.
        if (jecatCOERead((uint16_t)j, 0x2003, 0, work, 2, value) < 0) type[j - 1] = 0;
        else type[j - 1] = value[0] | value[1] << 8;
    }
    return 0;
}

int jecatGetEncoderVersion(char version[JECAT_JOINTS][100])
{
    if (!getEncoderVersionFlag) {
        for (int j = 0; j < JECAT_JOINTS; ++j) {
            uint8_t work[100];
            memset(gEncoderVersion[j], 0, sizeof gEncoderVersion[j]);
            int result = jecatCOERead((uint16_t)(j + 1), 0x2005, 0, work, sizeof work,
                                      reinterpret_cast<uint8_t *>(gEncoderVersion[j]));
            if (result < 0) {
                printf("jecatGetEncoderVersion result:%d\n", result);
                memset(gEncoderVersion[j], 0, sizeof gEncoderVersion[j]);
                // Placeholder text for a drive whose version could not be read, so the caller
                // always gets a printable string.
                strcpy(gEncoderVersion[j], "Fvx.xxx.xx");
            }
        }
    }
    memcpy(version, gEncoderVersion, sizeof gEncoderVersion);
    // Set even if some reads failed: the placeholders are then returned too until the flag is
    // cleared.
    getEncoderVersionFlag = 1;
    return 0;
}

// Stops at the first drive that refuses. Drives before it have already taken the command, so -1
// does not mean that nothing happened.
int jecatSetEncoderUpgrade(void)
{
    uint8_t one = 1;
    for (int j = 1; j <= JECAT_JOINTS; ++j)
        if (jecatCOEWrite((uint16_t)j, 0x2006, 0, &one, 1, nullptr) != 0) return -1;
    return 0;
}

// ------------------------------------------------------------------ FoE and SII

namespace {

// Reads a whole file into a buffer of its size plus slack; empty or short
// files fail. Returns the buffer (to be freed) or NULL.
uint8_t *ReadWholeFile(FILE *f, long *size, long slack)
{
    if (fseek(f, 0, SEEK_END) != 0) return nullptr;
    *size = ftell(f);
    // Rejects both an empty file and the -1 of a failed ftell. The file position is back at the
    // start for the read.
    if (*size <= 0 || fseek(f, 0, SEEK_SET) != 0) return nullptr;
    // The slack bytes follow the content uninitialised and are not included in *size.
    uint8_t *data = static_cast<uint8_t *>(malloc((size_t)(*size + slack)));
    if (data == nullptr) return nullptr;
    if (fread(data, 1, (size_t)*size, f) != (size_t)*size) {
        free(data);
        return nullptr;
    }
    // Ownership passes to the caller, who also closes the file.
    return data;
}

}  // namespace

int jecatFOEWrite(int slave, const char *filePath)
{
    FILE *f = fopen(filePath, "rb");
    if (f == nullptr) {
        printf("Can't open file %s.\n", filePath);
        return -1;
    }
    long size = 0;
    uint8_t *data = ReadWholeFile(f, &size, 10);
    fclose(f);
    if (data == nullptr) return -1;
    // The path serves as the file name in the FoE request as well, and only the real file size is
    // sent, without the ten bytes of slack.
    int result = ecrt_master_write_foe(hmaster, (uint16_t)slave, filePath, data, (size_t)size);
    free(data);
    if (result != 0) {
        printf("write FOE error, ret:%d\n", result);
        return -1;
    }
    if (strstr(filePath, "KX_ENCODER") != nullptr) jecatWait(5000);  // the encoder flashes its image
    return 0;
}

// The local file is emptied on opening, before the transfer, so a failed read does not keep its
// old content.
int jecatFOERead(int slave, const char *filePath)
{
    printf("open file:%s. \n", filePath);
    FILE *f = fopen(filePath, "wb");
    if (f == nullptr) {
        printf("Can't open file %s.\n", filePath);
        return -1;
    }
    printf("open file success. ");
    const size_t kBufferSize = 34816;
    uint8_t *buffer = static_cast<uint8_t *>(malloc(kBufferSize));
    if (buffer == nullptr) {
        fclose(f);
        return -1;
    }
    printf("FOE Read...");
    // In and out value: the capacity before the call, the number of bytes received after it. Files
    // larger than the buffer cannot be fetched this way.
    size_t size = kBufferSize;
    int result = ecrt_master_read_foe(hmaster, (uint16_t)slave, filePath, buffer, &size);
    if (result < 0) {
        printf("read foe fail");
        free(buffer);
        fclose(f);
        return -1;
    }
    printf("size : %ld\n", (long)size);
    size_t written = fwrite(buffer, 1, size, f);
    free(buffer);
    fclose(f);
    if (written != size) return -1;  // a full disk must not pass for a good read
    printf("\nEtherCAT FOERead SUCCESS");
    return 0;
}

int jecatWriteEEPROM(int slave, const char *filePath)
{
    printf("open file:%s. \n", filePath);
    FILE *f = fopen(filePath, "rb");
    if (f == nullptr) {
        printf("Can't open file %s.\n", filePath);
        return -1;
    }
    printf("open file success. ");
    long size = 0;
    // Only for the size printed below; ReadWholeFile positions the file again itself.
    fseek(f, 0, SEEK_END);
    printf("fseek Size = %ld\n", ftell(f));
    uint8_t *data = ReadWholeFile(f, &size, 0);
    fclose(f);
    if (data == nullptr) return -1;
    printf("nLength = %ld\n", size);
    int result = ecrt_master_write_sii(hmaster, (uint16_t)slave, data, (size_t)size);
    free(data);
    if (result != 0) {
        printf("write EEPROM error, ret:%d\n", result);
        return -1;
    }
    printf("\nEtherCAT Update EEPROM SUCCESS");
    return 0;
}

// ------------------------------------------------------------------ slave states and registers

void jecatSetSysServoBootMode(void)
{
    // Requests go out in bus order and end at the first refusal. Slaves before that one have
    // already been asked for BOOT, and the wait is skipped.
    for (int s = 0; s < JECAT_SLAVES; ++s) {
        int result = ecrt_master_slave_link_state_request(hmaster, (uint16_t)s, EC_AL_STATE_BOOT);
        if (result != 0) {
            printf("Can't request HAL %d state: %s, err:%04X\n", s, "BOOT", result);
            return;
        }
    }
    jecatWait(3000);
    printf("HAL is in Boot.\n");
}

// Identity as the master scanned it. On failure the three outputs are left untouched.
int jecatGetSlaveConfig(int slave, uint32_t *vendorId, uint32_t *productCode, uint32_t *revision)
{
    ec_slave_info_t info;
    int result = ecrt_master_get_slave(hmaster, (uint16_t)slave, &info);
    if (result != 0) {
        printf("ecrt master get slave Error code: 0x%04X\n", result);
        return -1;
    }
    *vendorId = info.vendor_id;
    *productCode = info.product_code;
    *revision = info.revision_number;
    return 0;
}

namespace {

// Shared path for register reads and writes; request selects the direction, and data is filled or
// sent accordingly. A negative result is a failure. The slave is addressed by its position on the
// bus.
int RegisterAccess(unsigned long request, int slave, uint16_t address, uint8_t *data, size_t size)
{
    ec_ioctl_slave_reg_t reg;
    reg.slave_position = (uint16_t)slave;
    reg.emergency = 0;
    reg.address = address;
    reg.size = size;
    reg.data = data;
    return ecrt_master_ioctl(hmaster, request, &reg);
}

}  // namespace

int jecatGetSlaveChipType(int slave, int *type)
{
    uint8_t *byte = static_cast<uint8_t *>(malloc(1));
    if (byte == nullptr) {
        perror("malloc");
        return -1;
    }
    // Register 0x0000 is the type byte that FamilyOf maps to a family. On failure *type is not
    // written, which is why jecatConfigPDO substitutes 0.
    if (RegisterAccess(EC_IOCTL_SLAVE_REG_READ, slave, 0x0000, byte, 1) < 0) {
        printf("SlaveChipType EC_IOCTL_SLAVE_REG_READ fail\n");
        free(byte);
        return -1;
    }
    *type = *byte;
    free(byte);
    return 0;
}

namespace {

// Fills the two cached rows of one slave from its 18 counter bytes at 0x0300.
void StorePortCounters(int slave, const uint8_t *c)
{
    // Both rows have the same order: RX errors, invalid frames, forwarded RX errors, lost links.
    // The in row is port 0, the out row port 1. The first two come swapped because a port's
    // invalid frame counter precedes its RX error counter, for example 0x0300 and 0x0301.
    uint8_t *in = gPortINErrCounter[slave], *out = gPortOUTErrCounter[slave];
    in[0] = c[0x01];
    in[1] = c[0x00];
    in[2] = c[0x08];
    in[3] = c[0x10];
    out[0] = c[0x03];
    out[1] = c[0x02];
    out[2] = c[0x09];
    out[3] = c[0x11];
}

}  // namespace

int jecatGetSlavePortErrCounter(uint8_t portIn[JECAT_SLAVES][4], uint8_t portOut[JECAT_SLAVES][4])
{
    for (int s = 0; s < JECAT_SLAVES; ++s) {
        uint8_t counters[18];
        if (RegisterAccess(EC_IOCTL_SLAVE_REG_READ, s, 0x0300, counters, sizeof counters) < 0) {
            printf("EC_IOCTL_SLAVE_REG_READ fail\n");
            // Skips just this slave; its cached row keeps the earlier counters and is still copied
            // out below.
            continue;
        }
        StorePortCounters(s, counters);
    }
    memcpy(portIn, gPortINErrCounter, sizeof gPortINErrCounter);
    memcpy(portOut, gPortOUTErrCounter, sizeof gPortOUTErrCounter);
    return 0;
}

int jecatSetSlavePortErrCounterZero(int slave)
{
    // Thirteen bytes cover 0x0300 to 0x030C, which stops just short of 0x030D. The lost link
    // counters, 0x0310 to 0x0313, need a second write.
    uint8_t zeros[13] = {};
    // RX error, invalid frame, forwarded RX error and processing unit counters;
    // the PDI error counter at 0x030D stays.
    if (RegisterAccess(EC_IOCTL_SLAVE_REG_WRITE, slave, 0x0300, zeros, 13) < 0) return -1;
    if (RegisterAccess(EC_IOCTL_SLAVE_REG_WRITE, slave, 0x0310, zeros, 4) < 0) return -1;  // lost links
    return 0;
}

void *jecatInitThreadRoutine(void *)
{
    printf("jecatInitThreadRoutine pid:%d, tid:%ld\n", (int)getpid(), (long)syscall(SYS_gettid));
    // Results are ignored, so an unreachable slave does not keep the others from being cleared.
    // From here the counters show errors since this start of the cycle.
    for (int s = 0; s < JECAT_SLAVES; ++s) jecatSetSlavePortErrCounterZero(s);
    printf("jecatSetSlavePortErrCounterZero\n");
    return nullptr;
}

void *jecatDiagnosticThreadRoutine(void *)
{
    printf("jecatDiagnosticThreadRoutine pid:%d, tid:%ld\n", (int)getpid(), (long)syscall(SYS_gettid));
    unsigned wakes = 0;
    int slave = 0;
    while (ecat_exit.load() == 0) {
        // A fixed half second, not scaled by the wait factor; it also limits how long the thread
        // takes to notice the stop request.
        usleep(500000);
        // Skips the first 30 wake-ups, about 15 s, before it touches the slaves.
        if (++wakes <= 30) continue;
        uint8_t counters[18];
        if (RegisterAccess(EC_IOCTL_SLAVE_REG_READ, slave, 0x0300, counters, sizeof counters) < 0)
            printf(" EC_IOCTL_SLAVE_REG_READ fail\n");
        else
            StorePortCounters(slave, counters);
        // One slave per wake-up, moving on even after a failed read. With eight slaves each is
        // refreshed about every 4 s.
        slave = (slave + 1) % JECAT_SLAVES;
    }
    return nullptr;
}

int jecatGetSafetyCommState(uint8_t *state)
{
    *state = 0;
    return 0;
}

int jecatSetSemFlag(uint8_t flag)
{
    halSemFlag = flag;
    return 0;
}
