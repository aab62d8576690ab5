/*
 * Runs the fieldbus module as a state machine and carries a fixed process image between the PLC
 * and pvl_interpreter. HMS_PN_thread opens the controller and makes one AbccThreadPass per period,
 * until the status is no longer free of error or a stop is requested. A PLC image lands in
 * U16MapPLC2ROBOT_ADI10, Read_AND_Write turns a changed one into an answer in OutputLast, and the
 * driver's write callback copies that into U16MapROBOT2PLC_ADI20. The driver's events reach the
 * handler as atomic flags, and state changes requested by the APPL functions take effect at the
 * next APPL_HandleAbcc.
 */
#include "plcbridge/fieldbus/abcc_appl.h"
#include "plcbridge/fieldbus/abcc_appl_testhooks.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "plcbridge/fieldbus/abcc_setup.h"
#include "plcbridge/fieldbus/abcc_setup_testhooks.h"
#include "plcbridge/fieldbus/cifx_cycle.h"
#include "plcbridge/fieldbus/hms_thread.h"
#include "plcbridge/glue/mox_glue.h"
#include "plcbridge/main/bridge_main.h"
#include "plcbridge/rcihal/rci_config.h"
#include "plcbridge/rcihal/rci_utils.h"
#include "plcsrv_interface.h"

namespace plcbridge {

uint16_t U16MapPLC2ROBOT_ADI10[ABCC_ADI_WORDS];
uint16_t U16MapROBOT2PLC_ADI20[ABCC_ADI_WORDS];
unsigned char PLC2ROBOTData[ABCC_IMAGE_SIZE];
// The PLC image of the previous pass, not swapped, so that it can be compared directly with the
// mapped words.
unsigned char InputLast[ABCC_IMAGE_SIZE];
// The latest answer, already swapped for the bus; it stays unchanged until a new PLC image has
// been worked on.
unsigned char OutputLast[ABCC_IMAGE_SIZE];
// The library's last answer in its own byte order.
static unsigned char AnswerLast[ABCC_IMAGE_SIZE];

appl_AbccHandlerState appl_eAbccHandlerState = APPL_INIT;
ABP_AnbStateType appl_eAnbState = ABP_ANB_STATE_SETUP;
// Raised in ABCC_CbfEvent and consumed in HandleRun. volatile alone orders nothing between
// threads, which is why the flags are accessed through the __atomic builtins.
volatile int appl_fRdPdReceivedEvent;
volatile int appl_fMsgReceivedEvent;
volatile int appl_fTransmitMsgEvent;
volatile int appl_fAbccStatusEvent;

// Returned by APPL_HandleAbcc; any value but APPL_MODULE_NO_ERROR ends the loop in HMS_PN_thread.
static APPL_AbccHandlerStatus s_eModuleStatus = APPL_MODULE_NO_ERROR;
// The handler state last printed by the wait for communication.
static int s_lastPrintedState = -1;

// The instance numbers 10 and 20 must agree with those in APPL_asAdObjDefaultMap. Only 10 carries
// AD_DESC_SET, as 20 holds the robot's own answer.
static const AD_AdiEntryType APPL_asAdiEntryList[] = {
    {10, "PLC2ROBOT_U16_000_255", ABP_UINT16, ABCC_ADI_WORDS, AD_DESC_GET | AD_DESC_SET | AD_DESC_MAP_READ,
     U16MapPLC2ROBOT_ADI10, 0, 0xFFFF, 0},
    {20, "ROBOT2PLC_U16_000_255", ABP_UINT16, ABCC_ADI_WORDS, AD_DESC_GET | AD_DESC_MAP_WRITE,
     U16MapROBOT2PLC_ADI20, 0, 0xFFFF, 0},
};

// AD_Init is given no length for this table, so the AD_MAP_END_ENTRY line has to stay last.
static const AD_DefaultMapType APPL_asAdObjDefaultMap[] = {
    {10, PD_READ, AD_DEFAULT_MAP_ALL_ELEM, 0},
    {20, PD_WRITE, AD_DEFAULT_MAP_ALL_ELEM, 0},
    {AD_MAP_END_ENTRY, PD_END_MAP, 0, 0},
};

uint16_t APPL_GetNumAdi(void) { return sizeof APPL_asAdiEntryList / sizeof APPL_asAdiEntryList[0]; }

// Never returns null, not even for a state outside 0 to 7, so the callers can hand the result
// straight to %s.
const char *AbccAnbStateName(int state)
{
    static const char *const names[] = {"ABP_ANB_STATE_SETUP",   "ABP_ANB_STATE_NW_INIT",
                                        "ABP_ANB_STATE_WAIT_PROCESS", "ABP_ANB_STATE_IDLE",
                                        "ABP_ANB_STATE_PROCESS_ACTIVE", "ABP_ANB_STATE_ERROR",
                                        "",                      "ABP_ANB_STATE_EXCEPTION"};
    return (state >= 0 && state < 8) ? names[state] : "";
}

// The driver's event callback raises these flags from the link's own thread,
// so the handler clears them with atomic stores as well.
static void ClearEvents(void)
{
    __atomic_store_n(&appl_fRdPdReceivedEvent, 0, __ATOMIC_RELEASE);
    __atomic_store_n(&appl_fMsgReceivedEvent, 0, __ATOMIC_RELEASE);
    __atomic_store_n(&appl_fTransmitMsgEvent, 0, __ATOMIC_RELEASE);
    __atomic_store_n(&appl_fAbccStatusEvent, 0, __ATOMIC_RELEASE);
}

// Only sets the state; the hardware reset follows in the next APPL_HandleAbcc.
void APPL_Shutdown(void) { appl_eAbccHandlerState = APPL_SHUTDOWN; }
void APPL_RestartAbcc(void) { appl_eAbccHandlerState = APPL_ABCCRESET; }

// The handler's state lives in globals and would carry over from one test to the next.
void AbccApplResetForTest(void)
{
    appl_eAbccHandlerState = APPL_INIT;
    appl_eAnbState = ABP_ANB_STATE_SETUP;
    s_eModuleStatus = APPL_MODULE_NO_ERROR;
    s_lastPrintedState = -1;
    ClearEvents();
    memset(U16MapPLC2ROBOT_ADI10, 0, sizeof U16MapPLC2ROBOT_ADI10);
    memset(U16MapROBOT2PLC_ADI20, 0, sizeof U16MapROBOT2PLC_ADI20);
    memset(PLC2ROBOTData, 0, sizeof PLC2ROBOTData);
    memset(InputLast, 0, sizeof InputLast);
    memset(OutputLast, 0, sizeof OutputLast);
    memset(AnswerLast, 0, sizeof AnswerLast);
    AbccSetupResetForTest();
}

// Swaps the two bytes of each 16-bit word.
static void SwapWords(const unsigned char *from, unsigned char *to)
{
    // The bytes 12 34 become 34 12. from and to must be different buffers: in place, the first
    // assignment would overwrite the byte that the second one reads.
    for (int i = 0; i < ABCC_IMAGE_SIZE; i += 2) {
        to[i] = from[i + 1];
        to[i + 1] = from[i];
    }
}

void Read_AND_Write(void)
{
    // InputLast starts out as zeros, so the interpreter is first called once the PLC has sent an
    // image that is not all 0.
    const unsigned char *read = reinterpret_cast<const unsigned char *>(U16MapPLC2ROBOT_ADI10);
    // The library runs on a new image only; until then the answer stays.
    if (memcmp(read, InputLast, ABCC_IMAGE_SIZE) != 0) {
        unsigned char image[ABCC_IMAGE_SIZE];
        SwapWords(read, image);
        memcpy(PLC2ROBOTData, image, ABCC_IMAGE_SIZE);
        // The answer is kept from call to call, as the library expects of
        // it: a sequence's echo is written once, when the sequence is new,
        // and must stay until the PLC sends the next. With a cleared answer
        // a bridge that fell one PLC image behind wrote the echo over
        // before the PLC read it, and the PLC waited on it for ever.
        pvl_interpreter(PLC2ROBOTData, AnswerLast);
        SwapWords(AnswerLast, OutputLast);
    }
    memcpy(InputLast, read, ABCC_IMAGE_SIZE);
}

// Mode 1 stores the high byte first, any other mode the low byte: 0x1234 becomes 12 34 or 34 12.
// DataToUnshort with the same mode reverses it.
void DataToUnchar(unsigned char *buffer, uint16_t value, int mode)
{
    const unsigned char high = static_cast<unsigned char>(value >> 8);
    const unsigned char low = static_cast<unsigned char>(value & 0xFF);
    buffer[0] = mode == 1 ? high : low;
    buffer[1] = mode == 1 ? low : high;
}

uint16_t DataToUnshort(const unsigned char *buffer, int mode)
{
    const unsigned first = buffer[0], second = buffer[1];
    return static_cast<uint16_t>(mode == 1 ? (first << 8) | second : (second << 8) | first);
}

// The handler's set-up: module present, data object, driver started.
static void HandleInit(IDL_CTRL_HDL hCtrl)
{
    // A restart passes through here again, so the state, status, events and set-up progress of the
    // previous run are cleared before the module is touched.
    appl_eAnbState = ABP_ANB_STATE_SETUP;
    s_eModuleStatus = APPL_MODULE_NO_ERROR;
    AbccSetupRestart();
    ClearEvents();
    // Each later step runs only if the ones before it succeeded. The first failure sets the
    // status, and the check at the end then puts the handler into APPL_HALT.
    if (!ABCC_ModuleDetect(hCtrl)) s_eModuleStatus = APPL_MODULE_NOT_DETECTED;
    printf("eModuleStatus1 = %d\n", s_eModuleStatus);
    if (s_eModuleStatus == APPL_MODULE_NO_ERROR) {
        printf("eModuleStatus2 = %d\n", s_eModuleStatus);
        if (AD_Init(APPL_asAdiEntryList, APPL_GetNumAdi(), APPL_asAdObjDefaultMap) != 0)
            s_eModuleStatus = APPL_MODULE_UNEXPECTED_ERROR;
        printf("eModuleStatus3 = %d\n", s_eModuleStatus);
        if (s_eModuleStatus == APPL_MODULE_NO_ERROR) {
            // A waiting firmware update makes the start-up much longer.
            uint32_t startup = APP_GetCandidateFwAvailable() ? 120000 : 0;
            if (ABCC_StartDriver(hCtrl, startup) != 0) {
                s_eModuleStatus = APPL_MODULE_NOT_ANSWERING;
            } else {
                // The module leaves reset only after the driver has started, so the driver is
                // already running when the module wakes up.
                ABCC_HWReleaseReset(hCtrl);
                appl_eAbccHandlerState = APPL_WAITCOM;
            }
        }
        printf("eModuleStatus4 = %d\n", s_eModuleStatus);
    }
    if (s_eModuleStatus != APPL_MODULE_NO_ERROR) appl_eAbccHandlerState = APPL_HALT;
    printf("appl_eAbccHandlerState = %d\n", appl_eAbccHandlerState);
}

// The exchange reads and clears the flag in one step, before the work is done. An event raised
// meanwhile sets the flag again and is handled in the next pass; a separate read and clear could
// lose it.
static void TriggerEvent(volatile int *flag, void (*trigger)(IDL_CTRL_HDL), IDL_CTRL_HDL hCtrl)
{
    if (__atomic_exchange_n(flag, 0, __ATOMIC_ACQ_REL)) trigger(hCtrl);
}

// The order lets an answer leave in the pass in which its image came in: received data are fetched
// first, then interpreted, then the write update is requested and the driver run.
static void HandleRun(IDL_CTRL_HDL hCtrl)
{
    TriggerEvent(&appl_fRdPdReceivedEvent, ABCC_TriggerRdPdUpdate, hCtrl);
    TriggerEvent(&appl_fMsgReceivedEvent, ABCC_TriggerReceiveMessage, hCtrl);
    TriggerEvent(&appl_fTransmitMsgEvent, ABCC_TriggerTransmitMessage, hCtrl);
    TriggerEvent(&appl_fAbccStatusEvent, ABCC_TriggerAnbStatusUpdate, hCtrl);
    Read_AND_Write();
    ABCC_TriggerWrPdUpdate(hCtrl);
    ABCC_RunDriver(hCtrl);
    // appl_eAnbState is set by ABCC_CbfAnbStateChanged. The set-up and exception sequences advance
    // by one call per pass, and the switch values are refreshed only outside of both.
    if (appl_eAnbState == ABP_ANB_STATE_SETUP)
        RunUserInitSM(hCtrl);
    else if (appl_eAnbState == ABP_ANB_STATE_EXCEPTION)
        RunExceptionSM(hCtrl);
    else
        UpdateSwitchValues(hCtrl);
}

// Performs one step of the current state per call. APPL_HALT does nothing and is left only when
// one of the APPL functions sets another state.
APPL_AbccHandlerStatus APPL_HandleAbcc(IDL_CTRL_HDL hCtrl)
{
    switch (appl_eAbccHandlerState) {
    case APPL_INIT:
        HandleInit(hCtrl);
        break;
    case APPL_WAITCOM:
        switch (ABCC_isReadyForCommunication(hCtrl)) {
        case ABCC_READY_FOR_COMMUNICATION:
            appl_eAbccHandlerState = APPL_RUN;
            break;
        case ABCC_COMMUNICATION_ERROR:
            appl_eAbccHandlerState = APPL_HALT;
            s_eModuleStatus = APPL_MODULE_NOT_ANSWERING;
            break;
        default:
            break;
        }
        // This state is polled in each pass, so a line is printed only when the state differs from
        // the last one printed.
        if (appl_eAbccHandlerState != s_lastPrintedState) {
            s_lastPrintedState = appl_eAbccHandlerState;
            printf("appl_eAbccHandlerState = %d\n", appl_eAbccHandlerState);
        }
        break;
    case APPL_RUN:
        HandleRun(hCtrl);
        break;
    case APPL_SHUTDOWN:
        ABCC_HWReset(hCtrl);
        s_eModuleStatus = APPL_MODULE_SHUTDOWN;
        appl_eAbccHandlerState = APPL_HALT;
        break;
    case APPL_ABCCRESET:
        ABCC_HWReset(hCtrl);
        appl_eAbccHandlerState = APPL_INIT;
        printf("APPL_ABCCRESET:%d\n", 0);
        // The status stays free of error, so the thread's loop goes on and its next pass begins
        // again at APPL_INIT.
        s_eModuleStatus = APPL_MODULE_NO_ERROR;
        appl_eAnbState = ABP_ANB_STATE_SETUP;
        AbccSetupRestart();
        break;
    case APPL_DEVRESET:
        ABCC_HWReset(hCtrl);
        s_eModuleStatus = APPL_MODULE_RESET;
        appl_eAbccHandlerState = APPL_HALT;
        break;
    case APPL_HALT:
        break;
    }
    // A set appl_fUnexpectedError outranks the status of the state machine and so ends the
    // thread's loop in any state.
    return appl_fUnexpectedError ? APPL_MODULE_UNEXPECTED_ERROR : s_eModuleStatus;
}

void DelayMs(int ms)
{
    if (ms <= 0) return;
    // tv_nsec must stay below one second, hence the split: 1500 ms become 1 s and 500000000 ns.
    struct timespec t = {ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    // When a signal interrupts the sleep, nanosleep writes the remaining time back into t, so the
    // loop sleeps only for the rest.
    while (nanosleep(&t, &t) == -1 && errno == EINTR) {
    }
}

void Reset(void) {}

static bool CloseRequested(void) { return __atomic_load_n(&fieldbusStop, __ATOMIC_ACQUIRE) != 0; }

// On a stop request this makes one last handler step, which resets the module and returns
// APPL_MODULE_SHUTDOWN unless an unexpected error is set. The driver's timers are then no longer
// advanced.
APPL_AbccHandlerStatus AbccThreadPass(IDL_CTRL_HDL hCtrl, int periodMs)
{
    if (CloseRequested()) {
        APPL_Shutdown();
        return APPL_HandleAbcc(hCtrl);
    }
    APPL_AbccHandlerStatus status = APPL_HandleAbcc(hCtrl);
    ABCC_RunTimerSystem(hCtrl, static_cast<int16_t>(periodMs < 0 ? 0 : periodMs));
    return status;
}

// Reached on every way out of HMS_PN_thread, also after a failed open or initialisation. The
// driver is shut down before the controller it works on is closed.
void AbccCloseSequence(IDL_CTRL_HDL *hCtrl)
{
    printf("PN Device Close\n");
    CLog(&logger, "PN Device Close\n");
    ABCC_HWReleaseReset(*hCtrl);
    ABCC_ShutdownDriver(*hCtrl);
    ABCC_CloseController(hCtrl);
    // Removed by name, without a shell; a module that is not loaded is fine.
    syscall(SYS_delete_module, ABCC_MODULE_NAME, O_NONBLOCK);
}

static void Report(const char *line)
{
    printf("%s\n", line);
    CLog(&logger, "%s\n", line);
}

void *HMS_PN_thread(void *)
{
    printf("HMS_PN_thread pid: %d, tiad: %ld\n", getpid(), BridgeThreadId());
    CLog(&logger, "HMS_PN_thread pid: %d, tid: %ld\n", getpid(), BridgeThreadId());
    mox_init_functions();
    // Serves both as the pause between passes in ms and as the time by which each pass advances
    // the driver's timers.
    int periodMs = rci_ctrl_param.inf_param[0];
    CifxLoadKernelModule(ABCC_MODULE_PATH);
    BridgeStartPause(5000);
    IDL_CTRL_HDL hCtrl = 0;
    if (!ABCC_OpenController(0, nullptr, &hCtrl)) {
        Report("ABCC_OpenController failed");
    } else {
        Report("ABCC_OpenController success");
        if (ABCC_HwInit(hCtrl) != 0) {
            Report("ABCC_HwInit failed");
        } else {
            Report("ABCC_HwInit success");
            // A stop left over from an earlier run would otherwise end the loop in its first pass.
            __atomic_store_n(&fieldbusStop, 0, __ATOMIC_RELEASE);
            APPL_AbccHandlerStatus status = APPL_MODULE_NO_ERROR;
            while (status == APPL_MODULE_NO_ERROR) {
                // Read before the pass, so a stop that arrives during it still gets a pass of its
                // own, with the shutdown step, before the loop ends.
                bool closing = CloseRequested();
                status = AbccThreadPass(hCtrl, periodMs);
                if (closing) break;
                DelayMs(periodMs);
                if (status == APPL_MODULE_RESET) Reset();
            }
        }
    }
    AbccCloseSequence(&hCtrl);
    return nullptr;
}

}  // namespace plcbridge

// ---- the driver's callbacks ----

using namespace plcbridge;

extern "C" {

uint16_t ABCC_CbfAdiMappingReq(IDL_CTRL_HDL hCtrl, const AD_AdiEntryType **ppsAdiEntry,
                               const AD_DefaultMapType **ppsDefaultMap)
{
    return AD_AdiMappingReq(hCtrl, ppsAdiEntry, ppsDefaultMap);
}

void ABCC_CbfNewReadPd(IDL_CTRL_HDL hCtrl, void *pxReadPd) { AD_UpdatePdReadData(hCtrl, pxReadPd); }

int ABCC_CbfUpdateWriteProcessData(IDL_CTRL_HDL hCtrl, void *pxWritePd)
{
    // ABCC_IMAGE_SIZE has to equal 2 * ABCC_ADI_WORDS: here the size of the word array is read
    // from the byte image, and Read_AND_Write reads the image size from a word array.
    memcpy(U16MapROBOT2PLC_ADI20, OutputLast, sizeof U16MapROBOT2PLC_ADI20);
    return AD_UpdatePdWriteData(hCtrl, pxWritePd);
}

void ABCC_CbfRemapDone(IDL_CTRL_HDL hCtrl) { AD_RemapDone(hCtrl); }

// Leaves the work to HandleRun and only raises flags. One call can report several events, so each
// bit is tested by itself.
void ABCC_CbfEvent(IDL_CTRL_HDL, uint16_t iEvents)
{
    if (iEvents & ABCC_EVENT_RDPDI) __atomic_store_n(&appl_fRdPdReceivedEvent, 1, __ATOMIC_RELEASE);
    if (iEvents & ABCC_EVENT_RDMSGI) __atomic_store_n(&appl_fMsgReceivedEvent, 1, __ATOMIC_RELEASE);
    if (iEvents & ABCC_EVENT_WRMSG) __atomic_store_n(&appl_fTransmitMsgEvent, 1, __ATOMIC_RELEASE);
    if (iEvents & ABCC_EVENT_STATUS) __atomic_store_n(&appl_fAbccStatusEvent, 1, __ATOMIC_RELEASE);
}

void ABCC_CbfAnbStateChanged(IDL_CTRL_HDL hCtrl, ABP_AnbStateType eNewAnbState)
{
    appl_eAnbState = eNewAnbState;
    printf("ANB_STATUS: %s \n", AbccAnbStateName(eNewAnbState));
    CLog(&logger, "ANB_STATUS: %s \n", AbccAnbStateName(eNewAnbState));
    // Requests a write update at once when process data become active, without waiting for the
    // handler's next pass.
    if (eNewAnbState == ABP_ANB_STATE_PROCESS_ACTIVE) ABCC_TriggerWrPdUpdate(hCtrl);
    if (eNewAnbState == ABP_ANB_STATE_EXCEPTION) ReadException(hCtrl);
}

void ABCC_CbfReceiveMsg(IDL_CTRL_HDL hCtrl, ABP_MsgType *psReceivedMsg)
{
    switch (psReceivedMsg->sHeader.bDestObj) {
    case ABP_OBJ_NUM_APPD:
        AD_ProcObjectRequest(hCtrl, psReceivedMsg);
        break;
    case ABP_OBJ_NUM_APP:
        APP_ProcessCmdMsg(hCtrl, psReceivedMsg);
        break;
    default:
        // Turns the request itself into the error response: the command bit is cleared, the error
        // bit set, and the single data byte holds the error code.
        psReceivedMsg->sHeader.bCmd =
            static_cast<uint8_t>((psReceivedMsg->sHeader.bCmd & ~ABP_MSG_HEADER_C_BIT) | ABP_MSG_HEADER_E_BIT);
        psReceivedMsg->sHeader.iDataSize = 1;
        psReceivedMsg->abData[0] = ABP_ERR_UNSUP_OBJ;
        ABCC_SendRespMsg(hCtrl, psReceivedMsg);
        break;
    }
}

void ABCC_CbfDriverError(IDL_CTRL_HDL, int eSeverity, int iErrorCode, uint32_t lAddInfo)
{
    printf("ERROR: Severity:%d Error code:%d, AddInfo:%d\n", eSeverity, iErrorCode, static_cast<int>(lAddInfo));
}

void ABCC_CbfWdTimeout(IDL_CTRL_HDL) { printf("ABCC watchdog timeout\n"); }

void ABCC_CbfWdTimeoutRecovered(IDL_CTRL_HDL) { printf("ABCC watchdog recovered\n"); }

// The next APPL_HandleAbcc then returns APPL_MODULE_RESET, which ends the loop in HMS_PN_thread,
// whereas APPL_RestartAbcc starts the module again and keeps the loop running.
void APPL_Reset(void) { appl_eAbccHandlerState = APPL_DEVRESET; }

}  // extern "C"
