// The simulated module: one slave module on carrier 0 with 256 bytes of
// process data each way, answering the application's command messages and
// optionally served to a PLC in another process over TCP.

#include "abccsim.h"
#include "abccsim_testhooks.h"

#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include "abcc.h"
#include "plcport.h"

// Programs without the application's callbacks still link; a missing one is
// simply not called.
#pragma weak ABCC_CbfAdiMappingReq
#pragma weak ABCC_CbfNewReadPd
#pragma weak ABCC_CbfUpdateWriteProcessData
#pragma weak ABCC_CbfRemapDone
#pragma weak ABCC_CbfEvent
#pragma weak ABCC_CbfAnbStateChanged
#pragma weak ABCC_CbfUserInitReq
#pragma weak ABCC_CbfReceiveMsg
#pragma weak ABCC_CbfDriverError
#pragma weak ABCC_CbfWdTimeout
#pragma weak ABCC_CbfWdTimeoutRecovered
#pragma weak APPL_Reset

namespace {

// Stands in for the fieldbus driver: the application calls the ABCC_, AD_ and APP_ functions,
// while a test steers g_mod through the abccSim functions. A sent command is answered at once from
// g_mod, but its handler runs in the next ABCC_RunDriver, which also delivers injected errors,
// network commands and state changes. Set-up needs ABCC_StartDriver, enough readiness queries, and
// then ABCC_UserInitComplete before the module moves on to process-active. The two process images
// and the write count are shared with the PLC server under g_mod.lock.
const IDL_CTRL_HDL kHandle = 0x4142;
const int kMaxInFlight = 32;

struct PendingResponse {
    ABP_MsgType msg;
    ABCC_MsgHandlerFuncType handler;
};

// The lock covers readPd, writePd and writes. The other fields are used without it, so they belong
// to the thread that runs the driver; resetRequest is the exception and is accessed atomically.
// abccSimReset repeats most of these initial values, so a changed default has to be changed there
// as well.
struct ModuleSim {
    // Shared with the PLC server and the interrupt thread.
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    uint8_t readPd[ABCCSIM_IMAGE] = {};
    uint8_t writePd[ABCCSIM_IMAGE] = {};
    uint64_t writes = 0;
    // The fieldbus thread's side.
    int openFails = 0, present = 1, hwInitFails = 0, adFails = 0, refuseStart = 0, commError = 0;
    int readyAfter = 2, readyQueries = 0, started = 0, announced = 0, initComplete = 0, progress = 0;
    // In pendingState -1 means no state is waiting, since 0 and above are taken as states to
    // report. In freeBuffers -1 means unlimited, and 0 means none left.
    int pendingState = -1, freeBuffers = -1, failSends = 0;
    int errorObj = -1, errorAttr = -1, errorCount = 0;
    // Here -1 means nothing to report, because 0 already stands for a recovery and any other value
    // from 0 up for a time-out.
    int watchdog = -1, driverError = 0, driverSeverity = 0, driverCode = 0, resetRequest = 0;
    uint32_t driverInfo = 0;
    int netCommand = 0;
    ABP_MsgType netCommandMsg = {};
    ABP_MsgType lastResponse = {};
    int haveResponse = 0;
    uint16_t nwType = ABCCSIM_NW_PROFINET;
    char nwText[32] = "PROFINET IO";
    int bigEndian = 1;
    uint8_t fw[3] = {1, 2, 3};
    uint32_t serial = 0xA1B2C3D4;
    uint8_t excCode = 0, excInfo = 0;
    int candidateFw = 0, hwConfAddress = 0, closed = 0;
    uint32_t startupTime = 0;
    uint8_t sourceId = 0;
    ABP_MsgType buffers[kMaxInFlight] = {};
    int nextBuffer = 0;
    PendingResponse responses[kMaxInFlight] = {};
    int responseCount = 0;
    AbccSimCommand commands[64] = {};
    int commandCount = 0;
    char trace[4096] = "";
    const AD_AdiEntryType *adi = nullptr;
    uint16_t numAdi = 0;
    const AD_DefaultMapType *map = nullptr;
    PlcPort plc = {nullptr, -1, 0, 0, {}};
};

ModuleSim g_mod;

// Holds the lock for the enclosing scope. The mutex is not recursive, so code under a Guard must
// not call back into the application or into another function that takes a Guard.
struct Guard {
    Guard() { pthread_mutex_lock(&g_mod.lock); }
    ~Guard() { pthread_mutex_unlock(&g_mod.lock); }
};

// Appends a call name, with a comma before every name but the first: HwInit and then ModuleDetect
// give "HwInit,ModuleDetect". When the buffer is full, snprintf cuts the text and keeps the
// terminator, so later calls are lost rather than overrunning it.
void Trace(const char *call)
{
    size_t used = strlen(g_mod.trace);
    snprintf(g_mod.trace + used, sizeof g_mod.trace - used, "%s%s", used ? "," : "", call);
}

void RaiseEventNow(uint16_t events)
{
    if (ABCC_CbfEvent != nullptr) ABCC_CbfEvent(kHandle, events);
}

// The event bits travel inside the pointer argument itself, so no storage has to outlive the
// thread's start.
void *InterruptThread(void *arg)
{
    RaiseEventNow(static_cast<uint16_t>(reinterpret_cast<uintptr_t>(arg)));
    return nullptr;
}

// One image from the PLC: the next read process data, announced as the
// module's read interrupt; the answer is the last written image.
void ExchangeWithPlc(const uint8_t *in, uint8_t *out, uint64_t *writeCount)
{
    {
        // The inner scope releases the lock before the event is raised. The application may react
        // by calling ABCC_TriggerRdPdUpdate, which takes the same lock and would deadlock
        // otherwise.
        Guard g;
        memcpy(g_mod.readPd, in, ABCCSIM_IMAGE);
        // The answer is taken before the event goes out, so it holds output written before this
        // image was announced, not the application's reaction to it.
        memcpy(out, g_mod.writePd, ABCCSIM_IMAGE);
        *writeCount = g_mod.writes;
    }
    RaiseEventNow(ABCC_EVENT_RDPDI);
}

void StartServer() { PlcPortStart(&g_mod.plc, ExchangeWithPlc, "module simulation"); }
void StopServer() { PlcPortStop(&g_mod.plc); }

void ReportState(int state)
{
    if (ABCC_CbfAnbStateChanged != nullptr) ABCC_CbfAnbStateChanged(kHandle, static_cast<ABP_AnbStateType>(state));
}

// The response the module gives to one command.
void Answer(const ABP_MsgType *cmd, ABP_MsgType *resp)
{
    *resp = *cmd;
    // The response starts as a copy of the command, so source id, object, instance and attribute
    // stay the same and the sender can match the two. Clearing the C bit is what turns it into a
    // response.
    resp->sHeader.bCmd = static_cast<uint8_t>(cmd->sHeader.bCmd & ~ABP_MSG_HEADER_C_BIT);
    uint8_t obj = cmd->sHeader.bDestObj, attr = cmd->sHeader.bCmdExt0;
    // Injected errors are checked before the kind of command, so they hit set and get requests
    // alike. Each match uses up one: with errorCount 2, the third matching command gets its normal
    // answer.
    if (g_mod.errorCount > 0 && obj == g_mod.errorObj && attr == g_mod.errorAttr) {
        --g_mod.errorCount;
        resp->sHeader.bCmd |= ABP_MSG_HEADER_E_BIT;
        resp->sHeader.iDataSize = 1;
        resp->abData[0] = 0x05;  // attribute not settable / not available
        return;
    }
    // The low six bits hold the command code; the mask strips the flag bits above them. Commands
    // other than get-attribute succeed with no data, and nothing is stored from a set-attribute.
    if ((cmd->sHeader.bCmd & 0x3F) != ABP_CMD_GET_ATTR) {
        resp->sHeader.iDataSize = 0;
        return;
    }
    uint8_t *d = resp->abData;
    uint16_t size = 0;
    if (obj == ABP_OBJ_NUM_NW && attr == 2) {
        // The text goes out without its terminator, so the receiver has to rely on iDataSize for
        // the length.
        size = static_cast<uint16_t>(strlen(g_mod.nwText));
        memcpy(d, g_mod.nwText, size);
    } else if (obj == ABP_OBJ_NUM_ANB && attr == 2) {
        memcpy(d, g_mod.fw, 3);
        size = 3;
    } else if (obj == ABP_OBJ_NUM_ANB && attr == 3) {
        uint32_t s = g_mod.serial;  // little-endian on the host interface
        // Lowest byte first: 0xA1B2C3D4 is sent as D4 C3 B2 A1.
        for (int i = 0; i < 4; ++i) d[i] = static_cast<uint8_t>(s >> (8 * i));
        size = 4;
    } else if (obj == ABP_OBJ_NUM_ANB && attr == 6) {
        d[0] = g_mod.excCode;
        size = 1;
    } else if (obj == ABP_OBJ_NUM_NW && attr == 7) {
        d[0] = g_mod.excInfo;
        size = 1;
    } else {
        // Any other object and attribute pair is refused with the E bit and a one-byte error code,
        // which ABCC_VerifyMessage then reports as -1.
        resp->sHeader.bCmd |= ABP_MSG_HEADER_E_BIT;
        d[0] = 0x06;  // unsupported attribute
        size = 1;
    }
    resp->sHeader.iDataSize = size;
}

// Copies the mapped ADI elements of one direction between the process data
// (network order when the network is big-endian) and the ADI buffers.
bool MapCopy(PD_DirType dir, uint8_t *pd, bool toPd)
{
    if (g_mod.map == nullptr || g_mod.adi == nullptr) return false;
    // The offset runs on across all entries of the wanted direction, so the order of the map fixes
    // where each value lies in the image. Entries of the other direction and skipped entries take
    // up no bytes.
    size_t at = 0;
    // The map has no length; it ends at an entry with either end mark, so a map without one would
    // be read past its end.
    for (const AD_DefaultMapType *m = g_mod.map; m->iInstance != AD_MAP_END_ENTRY && m->eDir != PD_END_MAP; ++m) {
        if (m->eDir != dir) continue;
        const AD_AdiEntryType *e = nullptr;
        for (uint16_t i = 0; i < g_mod.numAdi; ++i)
            if (g_mod.adi[i].iInstance == m->iInstance) e = &g_mod.adi[i];
        if (e == nullptr || e->bDataType != ABP_UINT16 || e->pxValuePtr == nullptr) continue;
        uint16_t *values = static_cast<uint16_t *>(e->pxValuePtr);
        // An entry covers either the whole ADI or bNumElem elements from bElemStartIndex. With
        // start 2 and count 3, elements 2, 3 and 4 are copied, as far as the ADI has them.
        int first = m->bNumElem == AD_DEFAULT_MAP_ALL_ELEM ? 0 : m->bElemStartIndex;
        int count = m->bNumElem == AD_DEFAULT_MAP_ALL_ELEM ? e->bNumOfElements : m->bNumElem;
        // Copying stops at the end of the ADI and at the end of the image; at + 2 makes sure both
        // bytes of a value fit.
        for (int k = first; k < first + count && k < e->bNumOfElements && at + 2 <= ABCCSIM_IMAGE; ++k, at += 2) {
            // Picks the byte positions within a value. 0x1234 at offset 0 is stored as 12 34 for a
            // big-endian network and as 34 12 otherwise. Working by shifts keeps the result
            // independent of the host's byte order.
            uint8_t hi = g_mod.bigEndian ? 0 : 1, lo = g_mod.bigEndian ? 1 : 0;
            if (toPd) {
                pd[at + hi] = static_cast<uint8_t>(values[k] >> 8);
                pd[at + lo] = static_cast<uint8_t>(values[k]);
            } else {
                values[k] = static_cast<uint16_t>((pd[at + hi] << 8) | pd[at + lo]);
            }
        }
    }
    return true;
}

}  // namespace

extern "C" {

void abccSimReset(void)
{
    // The server is stopped before the lock is taken, because ExchangeWithPlc needs the same lock.
    StopServer();
    {
        Guard g;
        memset(g_mod.readPd, 0, sizeof g_mod.readPd);
        memset(g_mod.writePd, 0, sizeof g_mod.writePd);
        g_mod.writes = 0;
    }
    g_mod.openFails = g_mod.hwInitFails = g_mod.adFails = g_mod.refuseStart = g_mod.commError = 0;
    g_mod.present = 1;
    g_mod.readyAfter = 2;
    g_mod.readyQueries = g_mod.started = g_mod.announced = g_mod.initComplete = g_mod.progress = 0;
    g_mod.pendingState = -1;
    g_mod.freeBuffers = -1;
    g_mod.failSends = 0;
    g_mod.errorObj = g_mod.errorAttr = -1;
    g_mod.errorCount = 0;
    g_mod.watchdog = -1;
    g_mod.driverError = g_mod.resetRequest = g_mod.netCommand = g_mod.haveResponse = 0;
    g_mod.nwType = ABCCSIM_NW_PROFINET;
    snprintf(g_mod.nwText, sizeof g_mod.nwText, "PROFINET IO");
    g_mod.bigEndian = 1;
    g_mod.fw[0] = 1;
    g_mod.fw[1] = 2;
    g_mod.fw[2] = 3;
    g_mod.serial = 0xA1B2C3D4;
    g_mod.excCode = g_mod.excInfo = 0;
    g_mod.candidateFw = g_mod.hwConfAddress = g_mod.closed = 0;
    g_mod.startupTime = 0;
    g_mod.responseCount = g_mod.commandCount = 0;
    g_mod.trace[0] = '\0';
    // The map is forgotten too, so process data updates fail until AD_Init is called again.
    g_mod.adi = nullptr;
    g_mod.map = nullptr;
    g_mod.numAdi = 0;
}

void abccSimSetReadPd(const uint8_t *image)
{
    Guard g;
    memcpy(g_mod.readPd, image, ABCCSIM_IMAGE);
}

void abccSimLastWritePd(uint8_t *image)
{
    Guard g;
    memcpy(image, g_mod.writePd, ABCCSIM_IMAGE);
}

uint64_t abccSimWriteCount(void)
{
    Guard g;
    return g_mod.writes;
}

void abccSimRaiseEvent(uint16_t events)
{
    pthread_t t;
    // Joining the thread means that the application's event callback has finished when this
    // returns. If the thread cannot be created, the event is dropped.
    if (pthread_create(&t, nullptr, InterruptThread, reinterpret_cast<void *>(static_cast<uintptr_t>(events))) == 0)
        pthread_join(t, nullptr);
}

// There is one slot: a second call before the next ABCC_RunDriver replaces the first state, and a
// negative value cancels it.
void abccSimSetAnbState(int state) { g_mod.pendingState = state; }

void abccSimNetworkCommand(uint8_t obj, uint16_t instance, uint8_t cmd)
{
    // One slot as well, so a new command replaces one not yet delivered. The whole message is
    // rebuilt because handlers such as APP_ProcessCmdMsg turn it into the response in place.
    memset(&g_mod.netCommandMsg, 0, sizeof g_mod.netCommandMsg);
    g_mod.netCommandMsg.sHeader.bDestObj = obj;
    g_mod.netCommandMsg.sHeader.iInstance = instance;
    g_mod.netCommandMsg.sHeader.bCmd = static_cast<uint8_t>(cmd | ABP_MSG_HEADER_C_BIT);
    g_mod.netCommandMsg.sHeader.bSourceId = 0x80;
    g_mod.netCommand = 1;
}

int abccSimLastResponse(struct ABP_MsgType *msg)
{
    // When no response has been sent yet, *msg is left untouched and 0 is returned.
    if (g_mod.haveResponse) *msg = g_mod.lastResponse;
    return g_mod.haveResponse;
}

void abccSimSetNetwork(uint16_t type, const char *typeText, int bigEndian)
{
    g_mod.nwType = type;
    // Text beyond 31 characters is cut. The new settings apply to commands sent and data copied
    // from now on; responses already queued keep their old content.
    snprintf(g_mod.nwText, sizeof g_mod.nwText, "%s", typeText);
    g_mod.bigEndian = bigEndian;
}

void abccSimSetFirmware(uint8_t major, uint8_t minor, uint8_t build)
{
    g_mod.fw[0] = major;
    g_mod.fw[1] = minor;
    g_mod.fw[2] = build;
}

void abccSimSetSerialNumber(uint32_t serial) { g_mod.serial = serial; }

void abccSimSetException(uint8_t code, uint8_t info)
{
    g_mod.excCode = code;
    g_mod.excInfo = info;
}

void abccSimSetCandidateFirmware(int waiting) { g_mod.candidateFw = waiting; }
void abccSimSetReadyAfter(int queries) { g_mod.readyAfter = queries; }
void abccSimSetFreeCmdBuffers(int count) { g_mod.freeBuffers = count; }
int abccSimCommandCount(void) { return g_mod.commandCount; }

struct AbccSimCommand abccSimCommand(int index)
{
    AbccSimCommand none = {};
    // An index out of range gives an all-zero record instead of reading past the recorded
    // commands.
    return (index >= 0 && index < g_mod.commandCount) ? g_mod.commands[index] : none;
}

uint32_t abccSimStartupTime(void) { return g_mod.startupTime; }
int abccSimInitCompleted(void) { return g_mod.initComplete; }
int abccSimHwConfAddress(void) { return g_mod.hwConfAddress; }
int abccSimClosed(void) { return g_mod.closed; }
void abccSimTrace(char *text, size_t size) { snprintf(text, size, "%s", g_mod.trace); }
void abccSimClearTrace(void) { g_mod.trace[0] = '\0'; }

void abccSimSetOpenFails(int fails) { g_mod.openFails = fails; }
void abccSimSetModulePresent(int present) { g_mod.present = present; }
void abccSimSetHwInitFails(int fails) { g_mod.hwInitFails = fails; }
void abccSimSetAdObjectFails(int fails) { g_mod.adFails = fails; }
void abccSimRefuseStart(int refuse) { g_mod.refuseStart = refuse; }
void abccSimSetCommError(int error) { g_mod.commError = error; }

void abccSimErrorResponses(uint8_t obj, uint8_t attr, int n)
{
    g_mod.errorObj = obj;
    g_mod.errorAttr = attr;
    g_mod.errorCount = n;
}

void abccSimFailSends(int n) { g_mod.failSends = n; }
void abccSimWatchdog(int timedOut) { g_mod.watchdog = timedOut; }

void abccSimDriverError(int severity, int code, uint32_t addInfo)
{
    g_mod.driverError = 1;
    g_mod.driverSeverity = severity;
    g_mod.driverCode = code;
    g_mod.driverInfo = addInfo;
}

// The atomic store lets another thread ask for the reset; ABCC_RunDriver picks it up with an
// atomic exchange.
void abccSimRequestReset(void) { __atomic_store_n(&g_mod.resetRequest, 1, __ATOMIC_RELEASE); }

// ---- the driver interface ----

int ABCC_OpenController(uint32_t hwIndex, void *, IDL_CTRL_HDL *hCtrl)
{
    Trace("OpenController");
    // Success is 1 and failure 0 here, unlike ABCC_HwInit and ABCC_StartDriver, which return 0 for
    // success. Hardware index 0 is the one carrier there is.
    if (hCtrl == nullptr || hwIndex != 0 || g_mod.openFails) return 0;
    *hCtrl = kHandle;
    g_mod.closed = 0;
    StartServer();
    return 1;
}

int ABCC_HwInit(IDL_CTRL_HDL) { Trace("HwInit"); return g_mod.hwInitFails ? -1 : 0; }
int ABCC_ModuleDetect(IDL_CTRL_HDL) { Trace("ModuleDetect"); return g_mod.present; }

int ABCC_StartDriver(IDL_CTRL_HDL, uint32_t maxStartupTimeMs)
{
    Trace("StartDriver");
    // Recorded before the checks, so a test can read the requested time even when the start is
    // refused.
    g_mod.startupTime = maxStartupTimeMs;
    if (g_mod.refuseStart || !g_mod.present) return -1;
    g_mod.started = 1;
    // Every start begins the sequence anew: readiness is counted from zero, and set-up and the
    // later states are reported again.
    g_mod.readyQueries = g_mod.announced = g_mod.initComplete = g_mod.progress = 0;
    return 0;
}

void ABCC_HWReleaseReset(IDL_CTRL_HDL) { Trace("HWReleaseReset"); }

void ABCC_HWReset(IDL_CTRL_HDL)
{
    Trace("HWReset");
    // After a reset the module is not ready and ABCC_RunDriver does nothing until ABCC_StartDriver
    // is called again.
    g_mod.started = 0;
}

ABCC_CommunicationStateType ABCC_isReadyForCommunication(IDL_CTRL_HDL)
{
    Trace("isReadyForCommunication");
    if (g_mod.commError) return ABCC_COMMUNICATION_ERROR;
    // Queries are counted once the driver is started. With readyAfter 2, the first and second
    // query say not ready and the third says ready. The count also triggers the set-up in
    // ABCC_RunDriver, so without these queries no set-up is announced.
    if (!g_mod.started || ++g_mod.readyQueries <= g_mod.readyAfter) return ABCC_NOT_READY_FOR_COMMUNICATION;
    return ABCC_READY_FOR_COMMUNICATION;
}

void ABCC_TriggerRdPdUpdate(IDL_CTRL_HDL)
{
    Trace("TriggerRdPdUpdate");
    // The callback gets a private copy and runs with the lock released, so a PLC exchange can
    // neither change the image under it nor be held up by it.
    uint8_t pd[ABCCSIM_IMAGE];
    {
        Guard g;
        memcpy(pd, g_mod.readPd, sizeof pd);
    }
    if (ABCC_CbfNewReadPd != nullptr) ABCC_CbfNewReadPd(kHandle, pd);
}

void ABCC_TriggerReceiveMessage(IDL_CTRL_HDL) { Trace("TriggerReceiveMessage"); }
void ABCC_TriggerTransmitMessage(IDL_CTRL_HDL) { Trace("TriggerTransmitMessage"); }
void ABCC_TriggerAnbStatusUpdate(IDL_CTRL_HDL) { Trace("TriggerAnbStatusUpdate"); }

void ABCC_TriggerWrPdUpdate(IDL_CTRL_HDL)
{
    Trace("TriggerWrPdUpdate");
    uint8_t pd[ABCCSIM_IMAGE] = {};
    // The callback fills a local zeroed image without the lock. If it is absent or returns false,
    // the last written image and the write count stay as they were.
    if (ABCC_CbfUpdateWriteProcessData == nullptr || !ABCC_CbfUpdateWriteProcessData(kHandle, pd)) return;
    Guard g;
    memcpy(g_mod.writePd, pd, sizeof pd);
    ++g_mod.writes;
}

void ABCC_RunDriver(IDL_CTRL_HDL)
{
    Trace("RunDriver");
    if (!g_mod.started) return;
    // Responses to the commands sent so far.
    int count = g_mod.responseCount;
    // The queue is copied and emptied before the handlers run. A handler may send further
    // commands, which then use the fresh queue and are answered in the next run instead of
    // extending this loop.
    PendingResponse due[kMaxInFlight];
    memcpy(due, g_mod.responses, sizeof(PendingResponse) * static_cast<size_t>(count));
    g_mod.responseCount = 0;
    for (int i = 0; i < count; ++i)
        if (due[i].handler != nullptr) due[i].handler(kHandle, &due[i].msg);

    if (g_mod.driverError) {
        // The request is cleared before the callback, so an error injected from inside it is kept
        // for the next run.
        g_mod.driverError = 0;
        if (ABCC_CbfDriverError != nullptr)
            ABCC_CbfDriverError(kHandle, g_mod.driverSeverity, g_mod.driverCode, g_mod.driverInfo);
    }
    if (g_mod.netCommand) {
        g_mod.netCommand = 0;
        if (ABCC_CbfReceiveMsg != nullptr) ABCC_CbfReceiveMsg(kHandle, &g_mod.netCommandMsg);
    }
    // The exchange reads and clears the request in one step, so a request from another thread is
    // delivered once and not lost in between.
    if (__atomic_exchange_n(&g_mod.resetRequest, 0, __ATOMIC_ACQ_REL)) {
        abccSimNetworkCommand(ABP_OBJ_NUM_APP, 1, ABP_CMD_RESET);
        // abccSimNetworkCommand has marked the message as waiting; since it is delivered right
        // here, the mark is removed to keep the next run from delivering it again.
        g_mod.netCommand = 0;
        if (ABCC_CbfReceiveMsg != nullptr) ABCC_CbfReceiveMsg(kHandle, &g_mod.netCommandMsg);
    }
    // An injected state goes before the module's own progress and ends the run, so the set-up or
    // the next step waits for a later call. At most one state is reported per run.
    if (g_mod.pendingState >= 0) {
        int state = g_mod.pendingState;
        g_mod.pendingState = -1;
        ReportState(state);
        return;
    }
    if (!g_mod.announced && g_mod.readyQueries > g_mod.readyAfter) {
        // Set-up: the module learns the data map, then asks for the user
        // initialisation.
        g_mod.announced = 1;
        ReportState(ABP_ANB_STATE_SETUP);
        const AD_AdiEntryType *adi = nullptr;
        const AD_DefaultMapType *map = nullptr;
        if (ABCC_CbfAdiMappingReq != nullptr) ABCC_CbfAdiMappingReq(kHandle, &adi, &map);
        if (ABCC_CbfUserInitReq != nullptr) ABCC_CbfUserInitReq(kHandle);
        return;
    }
    // After the user initialisation the module goes on by itself.
    if (g_mod.initComplete && g_mod.progress < 3) {
        static const int next[3] = {ABP_ANB_STATE_NW_INIT, ABP_ANB_STATE_WAIT_PROCESS, ABP_ANB_STATE_PROCESS_ACTIVE};
        ReportState(next[g_mod.progress++]);
    }
}

void ABCC_RunTimerSystem(IDL_CTRL_HDL, int16_t)
{
    if (g_mod.watchdog < 0) return;
    int timedOut = g_mod.watchdog;
    // Cleared first, so each injected time-out or recovery is reported once.
    g_mod.watchdog = -1;
    if (timedOut && ABCC_CbfWdTimeout != nullptr) ABCC_CbfWdTimeout(kHandle);
    if (!timedOut && ABCC_CbfWdTimeoutRecovered != nullptr) ABCC_CbfWdTimeoutRecovered(kHandle);
}

void ABCC_ShutdownDriver(IDL_CTRL_HDL)
{
    Trace("ShutdownDriver");
    g_mod.started = 0;
}

void ABCC_CloseController(IDL_CTRL_HDL *hCtrl)
{
    Trace("CloseController");
    StopServer();
    // Zeroing the caller's handle marks it as closed; a null pointer is accepted and the rest is
    // still done.
    if (hCtrl != nullptr) *hCtrl = 0;
    g_mod.closed = 1;
}

int ABCC_SendRespMsg(IDL_CTRL_HDL, ABP_MsgType *psMsg)
{
    if (psMsg == nullptr) return -1;
    // The message is copied, so the caller may reuse its buffer; a later response overwrites this
    // one.
    g_mod.lastResponse = *psMsg;
    g_mod.haveResponse = 1;
    return 0;
}

ABP_MsgType *ABCC_GetCmdMsgBuffer(IDL_CTRL_HDL)
{
    // The limit counts requests, and sending does not give a buffer back: with freeBuffers 2, two
    // calls succeed and the third returns null until the count is set again.
    if (g_mod.freeBuffers == 0) return nullptr;
    if (g_mod.freeBuffers > 0) --g_mod.freeBuffers;
    ABP_MsgType *msg = &g_mod.buffers[g_mod.nextBuffer];
    // The buffers are used in a ring, so a pointer is handed out again 32 successful calls later,
    // with its old content cleared.
    g_mod.nextBuffer = (g_mod.nextBuffer + 1) % kMaxInFlight;
    memset(msg, 0, sizeof *msg);
    return msg;
}

// The first id is 1; the 8-bit counter wraps from 255 to 0.
uint8_t ABCC_GetNewSourceId(IDL_CTRL_HDL) { return ++g_mod.sourceId; }

void ABCC_SetMsgHeader(ABP_MsgType *psMsg, uint8_t bObj, uint16_t iInst, uint8_t bAttr, uint8_t bCmd,
                       uint16_t iDataSize, uint8_t bSourceId)
{
    psMsg->sHeader.bSourceId = bSourceId;
    psMsg->sHeader.bDestObj = bObj;
    psMsg->sHeader.iInstance = iInst;
    psMsg->sHeader.bCmd = static_cast<uint8_t>(bCmd | ABP_MSG_HEADER_C_BIT);
    psMsg->sHeader.bCmdExt0 = bAttr;
    psMsg->sHeader.bCmdExt1 = 0;
    psMsg->sHeader.iDataSize = iDataSize;
}

void ABCC_GetAttribute(ABP_MsgType *psMsg, uint8_t bObj, uint16_t iInst, uint8_t bAttr, uint8_t bSourceId)
{
    ABCC_SetMsgHeader(psMsg, bObj, iInst, bAttr, ABP_CMD_GET_ATTR, 0, bSourceId);
}

void ABCC_SetByteAttribute(ABP_MsgType *psMsg, uint8_t bObj, uint16_t iInst, uint8_t bAttr, uint8_t bVal,
                           uint8_t bSourceId)
{
    ABCC_SetMsgHeader(psMsg, bObj, iInst, bAttr, ABP_CMD_SET_ATTR, 1, bSourceId);
    psMsg->abData[0] = bVal;
}

void ABCC_SetMsgString(ABP_MsgType *psMsg, const char *pcString, uint16_t iNumChar, uint16_t iOctetOffset)
{
    // This check keeps the subtraction below positive. The string is then cut to the room left:
    // with 10 bytes left, 16 characters become 10. No terminator is added and the header's data
    // size is not touched.
    if (iOctetOffset >= ABP_MAX_MSG_DATA_BYTES) return;
    if (iNumChar > ABP_MAX_MSG_DATA_BYTES - iOctetOffset) iNumChar = static_cast<uint16_t>(ABP_MAX_MSG_DATA_BYTES - iOctetOffset);
    memcpy(psMsg->abData + iOctetOffset, pcString, iNumChar);
}

int ABCC_SendCmdMsg(IDL_CTRL_HDL, ABP_MsgType *psMsg, ABCC_MsgHandlerFuncType pnHandler)
{
    if (psMsg == nullptr) return -1;
    if (g_mod.failSends > 0) {
        --g_mod.failSends;
        return -1;
    }
    // At most 32 commands wait for ABCC_RunDriver. A refused command is neither recorded nor
    // answered, and its handler is not called.
    if (g_mod.responseCount >= kMaxInFlight) return -1;
    // The log keeps the first 64 commands. Later ones are still answered, but abccSimCommandCount
    // stays at 64.
    if (g_mod.commandCount < 64) {
        AbccSimCommand &c = g_mod.commands[g_mod.commandCount++];
        c.bObj = psMsg->sHeader.bDestObj;
        c.iInstance = psMsg->sHeader.iInstance;
        c.bAttr = psMsg->sHeader.bCmdExt0;
        c.bCmd = static_cast<uint8_t>(psMsg->sHeader.bCmd & 0x3F);
        c.iDataSize = psMsg->sHeader.iDataSize;
        memcpy(c.abData, psMsg->abData, sizeof c.abData);
    }
    PendingResponse &r = g_mod.responses[g_mod.responseCount++];
    // The answer is built now, from the settings at the time of sending; changing them before the
    // next ABCC_RunDriver does not alter it. As the command is copied, its buffer is free after
    // this call.
    Answer(psMsg, &r.msg);
    r.handler = pnHandler;
    return 0;
}

int ABCC_VerifyMessage(const ABP_MsgType *psMsg)
{
    return (psMsg == nullptr || (psMsg->sHeader.bCmd & ABP_MSG_HEADER_E_BIT) != 0) ? -1 : 0;
}

void ABCC_GetMsgData8(const ABP_MsgType *psMsg, uint8_t *pbData, uint16_t iOctetOffset)
{
    *pbData = iOctetOffset < ABP_MAX_MSG_DATA_BYTES ? psMsg->abData[iOctetOffset] : 0;
}

void ABCC_UserInitComplete(IDL_CTRL_HDL) { g_mod.initComplete = 1; }
uint16_t ABCC_NetworkType(IDL_CTRL_HDL) { return g_mod.nwType; }

int AD_Init(const AD_AdiEntryType *psAdiEntry, uint16_t iNumAdi, const AD_DefaultMapType *psDefaultMap)
{
    Trace("AD_Init");
    // The tables are kept by pointer, not copied, so they must stay valid as long as process data
    // is exchanged.
    if (g_mod.adFails || psAdiEntry == nullptr || psDefaultMap == nullptr) return -1;
    g_mod.adi = psAdiEntry;
    g_mod.numAdi = iNumAdi;
    g_mod.map = psDefaultMap;
    return 0;
}

uint16_t AD_AdiMappingReq(IDL_CTRL_HDL, const AD_AdiEntryType **ppsAdiEntry, const AD_DefaultMapType **ppsDefaultMap)
{
    if (ppsAdiEntry != nullptr) *ppsAdiEntry = g_mod.adi;
    if (ppsDefaultMap != nullptr) *ppsDefaultMap = g_mod.map;
    return g_mod.numAdi;
}

void AD_UpdatePdReadData(IDL_CTRL_HDL, const void *pxReadPd)
{
    // The cast is sound because MapCopy only reads the image in this direction.
    MapCopy(PD_READ, static_cast<uint8_t *>(const_cast<void *>(pxReadPd)), false);
}

int AD_UpdatePdWriteData(IDL_CTRL_HDL, void *pxWritePd)
{
    return MapCopy(PD_WRITE, static_cast<uint8_t *>(pxWritePd), true) ? 1 : 0;
}

void AD_RemapDone(IDL_CTRL_HDL) {}

void AD_ProcObjectRequest(IDL_CTRL_HDL hCtrl, ABP_MsgType *psMsg)
{
    // The application data object answers its get-attribute requests with
    // the number of instances; everything else it does not serve.
    psMsg->sHeader.bCmd = static_cast<uint8_t>(psMsg->sHeader.bCmd & ~ABP_MSG_HEADER_C_BIT);
    if ((psMsg->sHeader.bCmd & 0x3F) == ABP_CMD_GET_ATTR) {
        psMsg->sHeader.iDataSize = 2;
        // Low byte first: 258 entries are sent as 02 01.
        psMsg->abData[0] = static_cast<uint8_t>(g_mod.numAdi);
        psMsg->abData[1] = static_cast<uint8_t>(g_mod.numAdi >> 8);
    } else {
        psMsg->sHeader.bCmd |= ABP_MSG_HEADER_E_BIT;
        psMsg->sHeader.iDataSize = 1;
        psMsg->abData[0] = 0x04;  // unsupported command
    }
    ABCC_SendRespMsg(hCtrl, psMsg);
}

int APP_GetCandidateFwAvailable(void) { return g_mod.candidateFw; }

void APP_ProcessCmdMsg(IDL_CTRL_HDL hCtrl, ABP_MsgType *psMsg)
{
    bool reset = (psMsg->sHeader.bCmd & 0x3F) == ABP_CMD_RESET;
    psMsg->sHeader.bCmd = static_cast<uint8_t>(psMsg->sHeader.bCmd & ~ABP_MSG_HEADER_C_BIT);
    psMsg->sHeader.iDataSize = 0;
    // The response is recorded before the reset callback runs, so it is there even if APPL_Reset
    // does not return. Other commands get the same empty success response without a reset.
    ABCC_SendRespMsg(hCtrl, psMsg);
    if (reset && APPL_Reset != nullptr) APPL_Reset();
}

void APP_HwConfAddress(int fHwConfAddress) { g_mod.hwConfAddress = fHwConfAddress; }

}  // extern "C"
