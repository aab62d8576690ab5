// The network layer: one PLC cycle in the order heart beat, PLC header,
// lifesign, frame consistency, partner loss, telegram control and state,
// synchronisation, fast stop, optional blocks and sequence step, then the
// reply's lifesign, version, override and header. The caller holds the
// library's data lock for the whole cycle; bridge callbacks release it only
// around the call.

#include "plcsrv/server/server_network.h"
#include "plcsrv/server/server_network_testhooks.h"

#include <stdio.h>
#include <string.h>

#include <new>
#include <string>

#include "plcsrv/datasheet/byteorder_codec.h"
#include "plcsrv/datasheet/byteorder_records.h"
#include "plcsrv/datasheet/library_lock.h"
#include "plcsrv/datasheet/library_log.h"
#include "plcsrv/datasheet/robot_sim_data.h"
#include "plcsrv/framework/dsexchange.h"
#include "plcsrv/framework/gftm.h"
#include "plcsrv/server/server_sequence.h"
#include "plcsrv/server/server_state.h"
#include "plcsrv/server/telegram_layout.h"
#include "plcsrv/server/telegram_layout_testhooks.h"

namespace {

struct LRob_Time {
    DTL Start;
    DTL Ende;
    LTime Roundtrip;
    LRob_Time() : Roundtrip(0) {}
};

struct LRob_SEQ {
    UInt ActIDSEQ[2];
    LRob_Time Timing[2];
    LRob_SEQ() { ActIDSEQ[0] = ActIDSEQ[1] = 0; }
};

// Commanded override after initialization, as a fraction; the bridge is
// told it in percent.
const Real RL_SERVER_DEFAULT_OVERRIDE = 0.05f;
// In hundredths of a percent, the unit of the override command: 500 / 100 / 100 = 0.05. It must be
// changed together with the fraction above.
const UInt RL_SERVER_DEFAULT_OVERRIDE_PERCENT = 500;

// What must survive from one cycle to the next. There is a single instance, so the layer serves
// one connection at a time.
struct NetworkStatics {
    uint32_t heart_beat;
    uint32_t heart_count;
    KELM_INT32 statPointerClientServer;
    KELM_INT32 statPointerServerClient;
    USInt statLastLifesign;
    // True while the bridge may still be told to disable the robot. It is cleared after that call,
    // so one loss causes one call, and serverReset() sets it again.
    bool statConnectFailedDisableRobotFlag;
    UInt statTelgramNrClientServer;
    UInt statTelgramNrServerClient;
    LRob_SEQ statSEQ;
    USInt statActiveSeqIndex;
    LRob_typeServerInitDataState statInitdata;
    bool wasAllSynced;
    // Time at which synchronisation was last lost; zero until that has happened.
    KELM_timestamp down_stairs;
    LRob_typeServerCmdChangeSpeedOverride overrideRecord;
    unsigned char input[256];
    unsigned char output[256];
};

NetworkStatics net;
RobotSimData *sheet = nullptr;

void resetStatics()
{
    // The bytes are cleared first and statSEQ is constructed afterwards, so the constructor has
    // the last word on it. The armed flag is the one member set to a non-zero value.
    memset(static_cast<void *>(&net), 0, sizeof net);
    new (&net.statSEQ) LRob_SEQ();
    net.statConnectFailedDisableRobotFlag = true;
}

// Runs resetStatics() at load time. It must stay below net: objects in one source file are
// constructed in order of definition, so net's own constructor cannot run after it and undo the
// reset.
struct StaticsAtLoad {
    StaticsAtLoad() { resetStatics(); }
} staticsAtLoad;

// Everything one cycle passes around.
struct Cycle {
    Byte *in;
    Byte *out;
    LRob_typeLogging *logging;
    LRob_typeSystemState *ss;
    LRob_typePersistentData *pd;
    LRob_typeServerAxesGroupCyclic *cyclic;
    LRob_typeServerAxesGroupOptionalCyclic *optional;
    LRob_typeServerACR *acr;
    Sim_Robot *robot;
    RL_PathPlanner *planner;
    LRob_typeServerTelegramData *layout;
    // The header as read in this cycle; it reaches cyclic->ClientToServer only if
    // frameConsistency() accepts the frame.
    LRob_typeServerAxesGroupCyclicClientToServer header;
    USInt lifesign;
};

void networkLine(const std::string &text, int line, Int severity, LRob_typeLogging *logging)
{
    RL_Log(gen_function_line_info("RL_ServerNetwork", line) + text, "network", severity, logging);
}

void stateLine(const std::string &text, int line, LRob_typeLogging *logging)
{
    RL_Log(gen_function_line_info("RL_ServerNetwork", line) + text, "{TEL_STATE}", RL_LOG_DEBUG, logging);
}

void appLine(const std::string &text)
{
    RL_Log(text, "APPLOG", RL_LOG_INFO);
}

bool riInitialized(const Cycle &c)
{
    return c.ss->state.riState != RL_SERVER_STATE_RI_NOT_INITIALIZED;
}

void riError(const Cycle &c)
{
    Word result = 0;
    RL_ServerState(RL_SERVER_TR_RI_ERROR, &result, c.ss, c.logging);
}

// A reference into the reply record: an assignment changes both the state the next cycle starts
// from and the value written into the reply.
USInt &telState(const Cycle &c)
{
    return c.cyclic->ServerToClient.telegrammState;
}

// A telegram length from the layout, bounded by the 256-byte images (the
// bridge may also write the layout record).
UInt boundedCount(UInt count)
{
    return count > RL_SERVER_TELEGRAM_BYTES ? static_cast<UInt>(RL_SERVER_TELEGRAM_BYTES) : count;
}

void callBridge(interface_callbackfun callback)
{
    int error = 0;
    RL_CallBridge(callback, net.input, net.output, &error);
}

bool disableArmed()
{
    return net.statConnectFailedDisableRobotFlag && sheet->m_open_interface && sheet->m_disable_robot != nullptr;
}

void readHeader(Cycle &c)
{
    net.statPointerClientServer = 0;
    net.statPointerServerClient = 0;
    LRob_typeServerAxesGroupCyclicClientToServer wire;
    Deserialize(c.in, &wire, net.statPointerClientServer, static_cast<KELM_INT32>(sizeof wire));
    c.header = ex_big_little_endian(&wire);
    // The byte holds two counters: 0x35 means fast stop counter 3 and lifesign 5.
    c.lifesign = c.header.fastStop_lifeSign & 0x0F;
}

// Detects a PLC that keeps sending the same lifesign. Only repeats in a row count; a changed value
// or an uninitialized interface starts again from 0.
void lifesignSupervision(Cycle &c)
{
    if (c.lifesign == net.statLastLifesign && riInitialized(c))
        ++sheet->timeout_count;
    else
        sheet->timeout_count = 0;
    // The 26th repeat in a row triggers. The alarm depends on disableArmed() as well, so it is
    // raised once and not on each further cycle.
    if (sheet->timeout_count > 25 && disableArmed()) {
        appLine("disable due to sequence timeout lost;");
        callBridge(sheet->m_disable_robot);
        net.statConnectFailedDisableRobotFlag = false;
        telState(c) = RL_SERVER_TEL_SEQUENCE_TIMEOUT;
        RL_AlarmMessageRiError("Sequence timeout lost", RL_SERVER_TEL_SEQUENCE_TIMEOUT, c.logging,
                               &c.ss->alarmMessageLog);
        riError(c);
    }
    net.statLastLifesign = c.lifesign;
}

// The last byte of the telegram must equal the lifesign, so a frame that is only partly updated
// shows up as a mismatch: lifesign 5 needs 0x05 at count - 1. A rejected frame leaves the last
// accepted header in cyclic->ClientToServer, and the rest of the cycle works with that one.
void frameConsistency(Cycle &c)
{
    const UInt count = boundedCount(c.layout->ClientServer.Telegramm.COUNT);
    if (count != 0 && riInitialized(c) && c.in[count - 1] != c.lifesign) {
        networkLine("inconsistent frame revceived. Skipping processing", __LINE__, RL_LOG_INFO, c.logging);
        ++c.ss->networkLayer.inconsitentFrameCounter;
        return;
    }
    c.cyclic->ClientToServer = c.header;
}

// True when the cycle ends here without a reply.
bool partnerLoss(Cycle &c)
{
    if (c.cyclic->ClientToServer.SRCIVersion != 0 || !riInitialized(c)) {
        sheet->timeout_count_zero_bit = 0;
        return false;
    }
    ++sheet->timeout_count_zero_bit;
    // The first two zero frames just end the cycle; from the third on the loss is reported.
    // CONNECTION_LOST makes telegramState() ask for a full reset once it runs again.
    if (sheet->timeout_count_zero_bit > 2) {
        if (disableArmed()) {
            appLine("disable due to disconnect, first byte is zero;");
            callBridge(sheet->m_disable_robot);
            net.statConnectFailedDisableRobotFlag = false;
        }
        telState(c) = RL_SERVER_TEL_CONNECTION_LOST;
        networkLine("Connection to the communication partner was lost, first byte of frame is zero, count:" +
                        str_int_to_char(sheet->timeout_count_zero_bit),
                    __LINE__, RL_LOG_ERROR, c.logging);
        riError(c);
    }
    networkLine("first byte of frame is zero:", __LINE__, RL_LOG_ERROR, c.logging);
    return true;
}

// Brings the server's working state back to its start values. Records with constructors are
// cleared as bytes and then constructed again, so that defaults set by the constructor are
// restored.
void serverReset(Cycle &c)
{
    LRob_typeSystemState *ss = c.ss;
    sheet->timeout_count = 0;
    sheet->timeout_count_zero_bit = 0;
    net.statConnectFailedDisableRobotFlag = true;
    ss->resetAllState = 0;
    ss->taskManager.singleInstanceCMDs.enableRobot = 0;
    ss->taskManager.magic.cmdID = 0;
    ss->mandatoryCMDs.exchangeConfig = 0;
    ss->mostRecentActiveFrameNo = 0;
    ss->mostRecentActiveToolNo = 0;
    memset(static_cast<void *>(&ss->cmdMemory.returnToPrimary.cmdData), 0, sizeof ss->cmdMemory.returnToPrimary.cmdData);
    ss->cmdMemory.enableRobot.wasHoldToRunPressed = 0;
    ss->cmdMemory.enableRobot.wasManualStepActive = 0;
    ss->cmdMemory.enableRobot.isHoldToRunValid = 0;
    ss->cmdMemory.enableRobot.lastStepMode = 0;
    ss->cmdMemory.jog.distanceReached = 0;
    memset(static_cast<void *>(&ss->cmdMemory.jog.lastCartesianControl), 0, sizeof ss->cmdMemory.jog.lastCartesianControl);
    memset(static_cast<void *>(&ss->cmdMemory.jog.lastAxesControl), 0, sizeof ss->cmdMemory.jog.lastAxesControl);
    new (&ss->cmdMemory.jog.lastAxesControl) LRob_typeRobotJogAxes();
    memset(static_cast<void *>(&ss->taskManager.sequencing), 0, sizeof ss->taskManager.sequencing);
    new (&ss->taskManager.sequencing) LRob_typeSequencing();
    ss->syncStateClient = 0;
    memset(static_cast<void *>(&ss->syncEnable), 0, sizeof ss->syncEnable);
    memset(static_cast<void *>(&ss->syncStateServer), 0, sizeof ss->syncStateServer);
    ss->syncReaction = 0;
    ss->canResume = 0;
    ss->state.rcSequenceState = RL_SERVER_STATE_RA_SEQ_IDLE;
    const bool wasInitialized = riInitialized(c);
    memset(static_cast<void *>(c.acr), 0, sizeof *c.acr);
    // The flag has to be set while the planner runs one step, and taken back so that later steps
    // do not clear again.
    c.planner->clear = 1;
    c.planner->instPathPlanner(c.robot, ss, c.logging);
    c.planner->clear = 0;
    net.statSEQ.ActIDSEQ[0] = 0;
    net.statSEQ.ActIDSEQ[1] = 0;
    memset(c.out, 0, boundedCount(c.layout->ServerClient.Telegramm.COUNT));
    networkLine("reset request received", __LINE__, RL_LOG_INFO, c.logging);
    // A reset of a running interface is reported as an error; otherwise the server is ready for
    // initialization at once.
    if (wasInitialized) {
        networkLine("reset request received after being initialized. Reinitializing", __LINE__, RL_LOG_ERROR,
                    c.logging);
        riError(c);
        telState(c) = RL_SERVER_TEL_RESET_AFTER_INITIALIZED;
    } else {
        telState(c) = RL_SERVER_TEL_STATE_READY_FOR_INIT;
    }
}

// Four decimal digits, zero-padded, the last four of longer numbers.
std::string fourDigits(int value)
{
    // 12 gives 000012, of which 0012 is kept; 12345 gives 2345.
    std::string text = "0000" + str_int_to_char(value);
    return text.substr(text.size() - 4);
}

// False when the PLC's major version is not served: the cycle ends then.
bool initialize(Cycle &c)
{
    const LRob_typeServerAxesGroupCyclicClientToServer &h = c.cyclic->ClientToServer;
    LRob_typePersistentData *pd = c.pd;
    stateLine("got TEL_CONTROL_INITIALIZE/RESUME", __LINE__, c.logging);
    const std::string version = fourDigits(pd->srciVersion.major) + fourDigits(pd->srciVersion.minor);
    // Version 1.3 is stored as the eight characters 00010003; no terminator is copied.
    memcpy(pd->masterData.SRCIVersion, version.data(), 8);
    // Takes the counter's present value as the starting point, so that requests counted before
    // initialization do not appear as new ones in fastStopCounter().
    c.ss->networkLayer.lastFastStop = static_cast<Byte>(h.fastStop_lifeSign >> 4);
    c.ss->fastStop = 0;
    // Three bits of major and five of minor version: 0x23 is 1.3.
    const USInt plcMajor = static_cast<USInt>(h.SRCIVersion >> 5);
    const USInt plcMinor = static_cast<USInt>(h.SRCIVersion & 0x1F);
    pd->debug.plcSrciVersion.major = plcMajor;
    pd->debug.plcSrciVersion.minor = plcMinor;
    memset(static_cast<void *>(c.acr), 0, sizeof *c.acr);
    // The major version must match exactly. A differing minor version is accepted, and the lower
    // of the two is logged.
    if (plcMajor != pd->srciVersion.major) {
        telState(c) = RL_SERVER_TEL_MAJOR_VERSION_NOT_SUPPORTED;
        RL_AlarmMessageRiError("not initialized due to telegram SRCI version not supported",
                               RL_SERVER_TEL_MAJOR_VERSION_NOT_SUPPORTED, c.logging, &c.ss->alarmMessageLog);
        riError(c);
        return false;
    }
    const USInt minor = plcMinor < pd->srciVersion.minor ? plcMinor : pd->srciVersion.minor;
    networkLine("using library minor version: " + str_int_to_char(minor), __LINE__, RL_LOG_INFO, c.logging);
    auto &sequence = c.ss->taskManager.sequencing.sequence;
    sequence.activeCMD[sequence.activeSequence < 2 ? sequence.activeSequence : 0] = 0;
    net.statTelgramNrClientServer = h.telegrammNoClientServer;
    net.statTelgramNrServerClient = h.telegrammNoServerClient;
    c.ss->state.rcSequenceState = RL_SERVER_STATE_RA_SEQ_IDLE;
    c.ss->networkLayer.lastFastStop = static_cast<Byte>(h.fastStop_lifeSign >> 4);
    USInt code = 0;
    const auto validLength = [](UInt length) { return length >= 31 && length <= RL_SERVER_TELEGRAM_BYTES; };
    if (validLength(h.telegramLengthClientServer) && validLength(h.telegramLengthServerClient)) {
        code = RL_ServerInit(h.telegramLengthClientServer, h.telegramLengthServerClient, c.layout, &net.statInitdata,
                             c.cyclic, c.optional);
    } else {
        code = RL_SERVER_TEL_INVALID_TELEGRAM_LENGTH;
        networkLine("not initialized due to ERR_RI_TEL_INVALID_TELEGRAM_LENGTH", __LINE__, RL_LOG_ERROR, c.logging);
    }
    if ((h.axesGroupID_control >> 4) != 0) {
        code = RL_SERVER_TEL_INVALID_AXES_GROUP_ID;
        networkLine("not initialized due to ERR_RI_TEL_INVALID_AXES_GROUP_ID", __LINE__, RL_LOG_ERROR, c.logging);
    }
    std::string stateText;
    // Only a full success moves the state and sets the start override, in the system state and at
    // the bridge. After a failure the function still returns true, so that the reply carries the
    // code to the PLC.
    if (code != 0) {
        telState(c) = code;
        stateText = str_int_to_char(code);
        networkLine("not initialized due to telegram error", __LINE__, RL_LOG_ERROR, c.logging);
        riError(c);
    } else {
        telState(c) = RL_SERVER_TEL_STATE_INITIALIZED;
        stateText = "TEL_STATE_INITIALIZED";
        Word result = 0;
        RL_ServerState(RL_SERVER_TR_RI_INITIALIZE, &result, c.ss, c.logging);
        c.ss->commandedSpeedOverride = RL_SERVER_DEFAULT_OVERRIDE;
        net.overrideRecord.Override = RL_SERVER_DEFAULT_OVERRIDE_PERCENT;
        memcpy(net.input, &net.overrideRecord, sizeof net.overrideRecord);
        callBridge(sheet->m_change_sp_ov);
        net.statActiveSeqIndex = RL_ServerInitialSequence(c.in, c.layout);
    }
    stateLine("> setting telState to " + stateText, __LINE__, c.logging);
    return true;
}

// False when the cycle ends without a reply.
bool telegramState(Cycle &c)
{
    LRob_typeSystemState *ss = c.ss;
    // The low four bits are the control command; the upper four are the axes group, checked in
    // initialize().
    const USInt control = c.cyclic->ClientToServer.axesGroupID_control & 0x0F;
    if (telState(c) == RL_SERVER_TEL_CONNECTION_LOST)
        ss->resetAllState = 1;
    // Remembered while initialized, so that after an error the server offers resume instead of a
    // new initialization. serverReset() takes it back.
    if (riInitialized(c))
        ss->canResume = 1;
    if (control == RL_SERVER_TEL_CONTROL_RESET) {
        if (!ss->resetAllState)
            RL_AlarmMessageRiInfo("The servers state has been reset on client request. Client restart may ba a cause.",
                                  RL_SERVER_INFO_STATE_CLEARED_ON_REQUEST, c.logging, &ss->alarmMessageLog);
        ss->resetAllState = 1;
    } else if (control == RL_SERVER_TEL_CONTROL_RI_ERROR) {
        networkLine("client RI error, also following with ri error", __LINE__, RL_LOG_ERROR, c.logging);
        riError(c);
    }
    if (ss->resetAllState)
        serverReset(c);
    const USInt state = telState(c);
    const bool initialize254 = control == RL_SERVER_TEL_CONTROL_INITIALIZE;
    const bool resume = control == RL_SERVER_TEL_CONTROL_RESUME;
    if (state == RL_SERVER_TEL_STATE_READY_FOR_INIT || state == RL_SERVER_TEL_STATE_READY_FOR_RESUME) {
        const bool ready = state == RL_SERVER_TEL_STATE_READY_FOR_INIT;
        // Initialize fits only ready-for-init, and resume only ready-for-resume. A crossed pair is
        // an error, and any other control value leaves the server waiting.
        if ((initialize254 && ready) || (resume && !ready)) {
            if (!initialize(c))
                return false;
        } else if ((resume && ready) || (initialize254 && !ready)) {
            telState(c) = RL_SERVER_TEL_CMD_DOES_NOT_MATCH_STATE;
        }
        ss->mandatoryCMDs.exchangeConfig = 0;
    } else if (state != RL_SERVER_TEL_STATE_NOT_INITIALIZED && state != RL_SERVER_TEL_STATE_INITIALIZED) {
        // Error states are held until the PLC acknowledges them; if the interface is not
        // initialized, the block below then moves on to a ready state in the same cycle.
        if (control == RL_SERVER_TEL_CONTROL_ACK_ERROR) {
            telState(c) = RL_SERVER_TEL_STATE_NOT_INITIALIZED;
            stateLine("got TEL_CONTROL_ACK_ERROR > setting telState to TEL_STATE_NOT_INITIALIZED", __LINE__,
                      c.logging);
        }
    }
    if (!riInitialized(c)) {
        if (telState(c) == RL_SERVER_TEL_STATE_NOT_INITIALIZED) {
            telState(c) = ss->canResume ? RL_SERVER_TEL_STATE_READY_FOR_RESUME : RL_SERVER_TEL_STATE_READY_FOR_INIT;
            stateLine(std::string("TEL_STATE_NOT_INITIALIZED > setting telState to ") +
                          (ss->canResume ? "TEL_STATE_READY_FOR_RESUME" : "TEL_STATE_READY_FOR_INIT"),
                      __LINE__, c.logging);
        } else if (telState(c) == RL_SERVER_TEL_STATE_INITIALIZED) {
            // The telegram state still claims to be initialized while the interface is not; the
            // mismatch becomes an error the PLC can acknowledge.
            telState(c) = RL_SERVER_TEL_INITIALIZATION_LOST;
            stateLine("RL_SERVER_STATE_RI_NOT_INITIALIZED > setting telState to ERR_RI_TEL_INITIALIZATION_LOST",
                      __LINE__, c.logging);
        }
    }
    const LRob_typeServerAxesGroupCyclicClientToServer &h = c.cyclic->ClientToServer;
    if (riInitialized(c) && (h.telegrammNoClientServer != net.statTelgramNrClientServer ||
                             h.telegrammNoServerClient != net.statTelgramNrServerClient)) {
        telState(c) = RL_SERVER_TEL_TELEGRAM_NR_CHANGED;
        RL_AlarmMessageRiError("telegramNr changed after init", RL_SERVER_TEL_TELEGRAM_NR_CHANGED, c.logging,
                               &ss->alarmMessageLog);
        riError(c);
    }
    return true;
}

bool allSynced(const LRob_typeSystemState *ss)
{
    uint16_t enabled = 0;
    uint16_t inSync = 0;
    memcpy(&enabled, &ss->syncEnable, 2);
    memcpy(&inSync, &ss->syncStateServer.InSync, 2);
    // Seven bits take part. Enabled 0x05 with in-sync 0x07 is synced, since the extra bit does not
    // matter; in-sync 0x04 is not, as bit 0 is missing. With nothing enabled the result is false.
    enabled &= 0x7F;
    return ss->syncStateClient && enabled != 0 && (inSync & enabled) == enabled;
}

double seconds(const KELM_timestamp &t)
{
    return static_cast<double>(t.tm_sec) + static_cast<double>(t.tm_usec) / 1000000.0;
}

// Moves the interface between initialized and synchronized, and measures how long synchronisation
// has been missing. RL_Server_V1_EnableRobot reads that time, and once it passes SyncDelayTime the
// sequence may be interrupted here.
void synchronisation(Cycle &c)
{
    LRob_typeSystemState *ss = c.ss;
    const bool synced = allSynced(ss);
    KELM_timestamp now;
    memset(&now, 0, sizeof now);
    GFTM_get_timestamp(&now);
    // Only the change from synced to not synced sets the time; later cycles measure from it.
    if (net.wasAllSynced && !synced)
        net.down_stairs = now;
    Word result = 0;
    if (synced && ss->state.riState == RL_SERVER_STATE_RI_INITIALIZED) {
        appLine("initialize->sync");
        printf("initialize->sync\n");
        RL_ServerState(RL_SERVER_TR_RI_SYNCHRONIZED, &result, ss, c.logging);
    }
    if (!synced) {
        // In milliseconds: lost at 10.0 s and now 10.25 s gives 250.
        const double elapsed = (seconds(now) - seconds(net.down_stairs)) * 1000.0;
        sheet->sync_during_time = elapsed;
        if (ss->state.riState == RL_SERVER_STATE_RI_SYNCHRONIZED) {
            RL_ServerState(RL_SERVER_TR_RI_NOT_SYNCHRONIZED, &result, ss, c.logging);
            appLine("execute not sync:");
        }
        const USInt seq = ss->state.rcSequenceState;
        // Reaction 3 interrupts any sequence not yet interrupted, reaction 2 only an idle one;
        // other values never interrupt. The riState test comes after the transition above, so both
        // can happen in one cycle.
        if (elapsed > c.pd->generalConfiguration.SyncDelayTime && ss->state.riState == RL_SERVER_STATE_RI_INITIALIZED &&
            ((seq != RL_SERVER_STATE_RA_SEQ_INTERRUPT_ACTIVE && ss->syncReaction == 3) ||
             (seq == RL_SERVER_STATE_RA_SEQ_IDLE && ss->syncReaction == 2))) {
            RL_Server_RaSequenceState(RL_SERVER_TR_RA_SEQ_INTERRUPT, ss->syncReaction, &ss->state, c.logging);
            appLine("sync->init execute interrupt");
            printf("sync->init execute interrupt\n");
            callBridge(sheet->m_group_pause);
        }
    }
    net.wasAllSynced = synced;
}

// The PLC requests a fast stop by counting up in four bits; the steps since the last processed
// value are added to the system counter.
void fastStopCounter(Cycle &c)
{
    LRob_typeSystemState *ss = c.ss;
    const int current = c.cyclic->ClientToServer.fastStop_lifeSign >> 4;
    const int last = ss->networkLayer.lastFastStop;
    if (current == last)
        return;
    int delta = current - last;
    // Corrects the wrap from 15 to 0: going from 14 to 1 gives -13 + 16 = 3 steps.
    if (delta < 0)
        delta += 16;
    appLine("current_fs:0x" + str_int_to_char_0x(current) + ",temp:" + str_int_to_char_0x(delta));
    appLine("last_fs:0x" + str_int_to_char_0x(last));
    ss->networkLayer.lastFastStop = static_cast<Byte>(current);
    ss->fastStop = static_cast<USInt>(ss->fastStop + delta);
    appLine("system_fs:0x" + str_int_to_char_0x(ss->fastStop));
}

void writeReply(Cycle &c)
{
    LRob_typeServerAxesGroupCyclicServerToClient &reply = c.cyclic->ServerToClient;
    // Runs from 1 to 15 and never takes 0: 14 goes to 15, 15 to 1, and 0 to 1.
    const USInt lifesign = static_cast<USInt>(((reply.lifeSign_Reserved >> 4) % 15) + 1);
    reply.lifeSign_Reserved = static_cast<Byte>(lifesign << 4);
    const UInt count = boundedCount(c.layout->ServerClient.Telegramm.COUNT);
    // The last byte repeats the lifesign in its upper four bits, so that the receiver can detect a
    // partly updated frame.
    if (count > 1)
        c.out[count - 1] = static_cast<Byte>(lifesign << 4);
    reply.SRCIVersion = static_cast<Byte>((c.pd->srciVersion.major << 5) | c.pd->srciVersion.minor);
    const bool moving = reply.state.StatusDWord.isMoving != 0;
    // The actual override is reported only while the robot moves outside mode 4, the automatic
    // mode; otherwise the commanded one is.
    const Real source = moving && c.ss->operationMode != 4 ? c.ss->actualSpeedOverride : c.ss->commandedSpeedOverride;
    // The small addition keeps truncation from losing a unit: 0.29 as a float is slightly below
    // 0.29 and would give 2899; with it the result is 2900.
    const double scaled = (static_cast<double>(source) + 0.0000001) * 10000.0;
    // Truncation to an unsigned integer, its low 16 bits; a negative or
    // out-of-range override must not be undefined.
    const long long whole = scaled > 0.0 && scaled < 4294967296.0 ? static_cast<long long>(scaled) : 0;
    reply.state.Override = static_cast<UInt>(whole & 0xFFFF);
    net.statPointerServerClient = 0;
    // Only the copy is swapped; the record itself must stay in host order because it is used again
    // in the next cycle.
    LRob_typeServerAxesGroupCyclicServerToClient wire = reply;
    wire.state.Override = ex_big_little_endian(static_cast<uint16_t>(reply.state.Override));
    Serialize(&wire, c.out, net.statPointerServerClient, static_cast<KELM_INT32>(sizeof wire));
}

}  // namespace

// Runs one cycle; later steps rely on the header, states and offsets the earlier ones set. When a
// step ends the cycle early, writeReply() is skipped and the lifesign in the reply does not
// advance.
void RL_ServerNetwork(LRob_typeSimulationInterface *, Byte *communicationClientServer,
                      Byte *communicationServerClient, LRob_typeLogging *logging, LRob_typeSystemState *systemState,
                      LRob_typePersistentData *persistentData, LRob_typeServerAxesGroupParameter *,
                      LRob_typeServerAxesGroupCyclic *cyclic, LRob_typeServerAxesGroupOptionalCyclic *optionalCyclic,
                      LRob_typeServerACR *acr, Sim_Robot *robot, RL_PathPlanner *planner, LRobt_TEMPCONFIG *config)
{
    if (sheet == nullptr)
        sheet = RobotSimData::instance();
    // The old value is tested, so the line appears on each 1002nd call: the counter must have
    // reached 1001 before.
    if (net.heart_beat++ > 1000) {
        net.heart_beat = 0;
        RL_Log("heart_beat:" + str_int_to_char(net.heart_count), "Heart Beat", RL_LOG_INFO);
        if (++net.heart_count == 4294967295u)
            net.heart_count = 0;
    }
    Cycle c;
    memset(static_cast<void *>(&c), 0, sizeof c);
    c.in = communicationClientServer;
    c.out = communicationServerClient;
    c.logging = logging;
    c.ss = systemState;
    c.pd = persistentData;
    c.cyclic = cyclic;
    c.optional = optionalCyclic;
    c.acr = acr;
    c.robot = robot;
    c.planner = planner;
    c.layout = &config->Calculated.Telegrammdata;

    readHeader(c);
    lifesignSupervision(c);
    frameConsistency(c);
    if (partnerLoss(c))
        return;
    if (!telegramState(c))
        return;
    synchronisation(c);
    fastStopCounter(c);
    // Read after telegramState() and synchronisation(), since both can change it within this
    // cycle.
    const USInt ri = systemState->state.riState;
    if (ri == RL_SERVER_STATE_RI_INITIALIZED || ri == RL_SERVER_STATE_RI_SYNCHRONIZED) {
        RL_ServerReadOptionalBlocks(c.in, &net.statPointerClientServer, c.layout, optionalCyclic);
        // The server's blocks start behind the header, which writeReply() fills last. The read
        // offset still stands where readHeader() left it.
        net.statPointerServerClient = RL_SERVER_HEADER_SERVER_CLIENT;
        RL_ServerWriteOptionalBlocks(c.out, &net.statPointerServerClient, c.layout, systemState, optionalCyclic);
        RL_ServerSequenceStep(c.in, c.out, c.layout, net.statSEQ.ActIDSEQ, &net.statActiveSeqIndex, logging,
                              systemState, persistentData, cyclic, optionalCyclic, acr, robot, planner);
    }
    writeReply(c);
}

// Forgets what this layer keeps between cycles, along with the optional blocks' own state; the
// pointer to the simulation data stays.
void RL_ServerNetworkReset(void)
{
    resetStatics();
    RL_ServerOptionalBlocksReset();
}
