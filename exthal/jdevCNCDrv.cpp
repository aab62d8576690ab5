// CNC link: the controller's side of the exchange with the CNC bridge.

#include "exthal/jdevCNCDrv.h"
#include "exthal/jdevCNCDrv_testhooks.h"

#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

#include "basetools/systhread.h"
#include "basetools/tools_log.h"
#include "exthal/msg_queue_app.h"
#include "peridrv/jdevopenlua.h"

namespace {

// Keeps one control frame for the CNC bridge and a copy of the last state frame accepted from it.
// Setters change their fields in the control frame under the send lock and send the whole frame,
// so earlier settings travel along each time. The receive thread checks incoming state frames and
// copies them under the state lock, where the getters read them. A watchdog thread sets com_state
// to 1 when a check interval passes without a message, and jcmCNCDisConnectDetect turns a lasting
// loss during a run into a latched error.
FOCAS_CTRL faocs_ctrl;
// com_state 0 counts as connected, anything else as not connected.
FOCAS_SYS_STATE faocs_state;
// Guards faocs_state. No function here holds it together with g_cncSendLock, so there is no lock
// order to respect; keep it that way.
pthread_mutex_t mutex_focas_state = PTHREAD_MUTEX_INITIALIZER;
// Builds and sends one control frame at a time: interpreter threads, device
// scripts and the task cycle all send.
pthread_mutex_t g_cncSendLock = PTHREAD_MUTEX_INITIALIZER;
// 1 when a message arrived since the watchdog's previous check.
std::atomic<int> cnt_rcv{1};
// 1 when the latest send failed: the link's start re-sends the kept frame.
bool g_cncSendFailed = false;

// Only the value 1 arms the disconnect detection.
std::atomic<uint8_t> cncRunFlag{0};
// Latched: jcmCNCDisConnectDetect sets it, and it stays 1 after a reconnect until it is reset
// explicitly.
std::atomic<uint8_t> cncDisconnectState{0};
// com_state at the last two detection calls, older one first. Starting at 1, 1 means that a link
// which was never up raises no error. It has no lock, so detection belongs in one thread.
int16_t cncOldConnectState[2] = {1, 1};

pthread_t exdevicecmd_tid, exdevicedata_tid;
// The thread ids above are meaningful only while these are true.
bool g_cmdStarted = false, g_dataStarted = false;

// Must stay at least as large as FOCAS_SYS_STATE, since a whole state frame is copied out of the
// buffer.
const int kReceiveBufferSize = 2048;
// The CRC covers the bytes before crc_h, so a field placed behind it in either frame would go
// unchecked.
const int kStateCrcOffset = (int)offsetof(FOCAS_SYS_STATE, crc_h);
const int kCtrlCrcOffset = (int)offsetof(FOCAS_CTRL, crc_h);

// Packs and sends the kept frame; the caller holds the send lock.
void SendFrameLocked(void)
{
    // Packing comes last because the CRC must cover the fields just changed. A failed send reaches
    // no caller, as the setters return 0 regardless; it is only remembered for the link's start.
    focasFramePack();
    g_cncSendFailed =
        msg_send(&faocs_ctrl, (int)sizeof faocs_ctrl, to_exdevice_msg_id, FOCAS_CTRL_MSG_TYPE) != 0;
}

// Sleeps with cancellation allowed: the link's threads are cancelled only
// in their sleeps and waits, never inside a lock or a log call.
void CancellableSleepUs(useconds_t us)
{
    int old;
    pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, &old);
    usleep(us);
    pthread_setcancelstate(old, nullptr);
}

void *exDeviceIPC_cmd_thread(void *)
{
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
    for (;;) {
        exDeviceIPC_cmd_step();
        // A message sets the mark and the next check consumes it, so a loss shows about 5 to 10
        // seconds after the last message: one arriving just before a check is missed at the
        // following check, one arriving just after it only at the second.
        for (int i = 0; i < 5; ++i) CancellableSleepUs(1000000);
    }
    return nullptr;
}

void *exDeviceIPC_data_thread(void *)
{
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
    exDeviceIPC_data_start();
    for (;;) {
        exDeviceIPC_data_step();
        // Keeps the loop from spinning when the queue is broken and each receive fails at once.
        CancellableSleepUs(1000);
    }
    return nullptr;
}

void CancelAndJoin(pthread_t tid, bool *started)
{
    // Makes the call harmless for a thread that was never created or has already been joined.
    if (!*started) return;
    pthread_cancel(tid);
    pthread_join(tid, nullptr);
    *started = false;
}

}  // namespace

// Writes the shared frame without locking, so the caller must hold the send lock. The three
// constants go in before the CRC because it covers them. A CRC of 0x1234 is stored as crc_h 0x12
// and crc_l 0x34.
void focasFramePack(void)
{
    faocs_ctrl.frame_head = FOCAS_CTRL_HEAD;
    faocs_ctrl.device_type = FOCAS_DEVICE_TYPE;
    faocs_ctrl.device_manucfactor = FOCAS_MANUFACTURER;
    uint16_t crc = GetQuickCRC16((const uint8_t *)&faocs_ctrl, kCtrlCrcOffset);
    faocs_ctrl.crc_h = (uint8_t)(crc >> 8);
    faocs_ctrl.crc_l = (uint8_t)(crc & 0xFF);
}

// Expects parameters named manufacturer and value, and contains the return, so it has to be the
// whole body of a setter. The manufacturer check comes before the lock, so that early return
// leaves nothing locked.
#define CNC_SET_FIELD(field)                         \
    if (manufacturer != FOCAS_MANUFACTURER) return 0; \
    pthread_mutex_lock(&g_cncSendLock);              \
    faocs_ctrl.field = value;                        \
    SendFrameLocked();                               \
    pthread_mutex_unlock(&g_cncSendLock);            \
    return 0

int jcmCNCSetOpt(int16_t manufacturer, int16_t value) { CNC_SET_FIELD(run); }
// The value stays in later frames until the next call, but a connect request or the start of the
// receive thread puts it back to 1.
int jcmCNCSetEmerg(int16_t manufacturer, int16_t value) { CNC_SET_FIELD(emergency); }
int jcmCNCSetDoor(int16_t manufacturer, int16_t value) { CNC_SET_FIELD(door); }

#undef CNC_SET_FIELD

int jcmCNCSetChuck(int16_t manufacturer, int16_t value)
{
    int16_t chuckType = 0;
    GetCNCChuckType(&chuckType);
    if (manufacturer != FOCAS_MANUFACTURER) return 0;
    int16_t command;
    // Type 0 maps 0 to 100 and 1 to 101. The other types swap the two commands: 0 gives 101, any
    // other value gives 100.
    if (chuckType == 0) command = (int16_t)(value + 100);
    else command = value == 0 ? 101 : 100;
    pthread_mutex_lock(&g_cncSendLock);
    // axis4 is cleared again before the lock is released, so no other sender can repeat the
    // command. The re-send at the link's start does not carry it either.
    faocs_ctrl.axis4 = command;
    SendFrameLocked();
    // Later frames carry no chuck command.
    faocs_ctrl.axis4 = 0;
    pthread_mutex_unlock(&g_cncSendLock);
    return 0;
}

int luaCNCComConnect(int16_t manufacturer, int16_t ctrl, const char *ip, uint16_t port)
{
    if (manufacturer != FOCAS_MANUFACTURER) return 0;
    if (ip == nullptr || strlen(ip) > FOCAS_IP_MAX_LEN) {
        Write_Log(LOG_ERR, "CNC address longer than %d characters, nothing sent", FOCAS_IP_MAX_LEN);
        return 0;
    }
    pthread_mutex_lock(&g_cncSendLock);
    faocs_ctrl.com_connect = ctrl;
    // Clearing the whole field removes the tail of a longer earlier address and supplies the
    // terminator that memcpy leaves out.
    memset(faocs_ctrl.CNCip, 0, sizeof faocs_ctrl.CNCip);
    memcpy(faocs_ctrl.CNCip, ip, strlen(ip));
    faocs_ctrl.port = port;
    // A connect request goes out with emergency 1, whatever jcmCNCSetEmerg stored before.
    faocs_ctrl.emergency = 1;
    SendFrameLocked();
    pthread_mutex_unlock(&g_cncSendLock);
    printf("exhal send ip and port to focas\n");
    return 0;
}

// The limits let the later casts to uint8_t keep the value: 255 fits, 256 would turn into 0. The
// length limit also bounds the loops over the value arrays.
int focasPmcRequestValid(int16_t addrStart, int16_t addrEnd, int16_t len)
{
    return len >= 1 && len <= FOCAS_PMC_MAX_LEN && addrStart >= 0 && addrStart <= FOCAS_PMC_MAX_ADDR &&
           addrEnd >= 0 && addrEnd <= FOCAS_PMC_MAX_ADDR;
}

// Sends the request, waits 100 ms and returns the bytes of the latest accepted state frame, so the
// caller is blocked for that time. A refused request also returns 0 but leaves out untouched; out
// needs room for len bytes.
int luafocasread(uint8_t type, int16_t addrStart, int16_t addrEnd, int16_t len, uint8_t *out)
{
    if (!focasPmcRequestValid(addrStart, addrEnd, len)) {
        Write_Log(LOG_ERR, "focas PMC read refused: address %d-%d, length %d", addrStart, addrEnd, len);
        return 0;
    }
    pthread_mutex_lock(&g_cncSendLock);
    faocs_ctrl.type_a_rd = type;
    faocs_ctrl.addr_s_rd = (uint8_t)addrStart;
    faocs_ctrl.addr_e_rd = (uint8_t)addrEnd;
    faocs_ctrl.len_rd = (uint8_t)len;
    SendFrameLocked();
    pthread_mutex_unlock(&g_cncSendLock);
    printf("read focas addr : %c%d\n", type, addrStart);
    // Both locks are free during the wait, so other senders go on and the receive thread can store
    // the reply.
    usleep(100000);
    // The local copy keeps the printing outside the state lock.
    uint8_t value[FOCAS_PMC_MAX_LEN];
    pthread_mutex_lock(&mutex_focas_state);
    memcpy(value, faocs_state.read_value, sizeof value);
    pthread_mutex_unlock(&mutex_focas_state);
    for (int i = 0; i < len; ++i) {
        out[i] = value[i];
        printf("focas PMC value: 0x%x\n", value[i]);
    }
    return 0;
}

int luafocaswrite(uint8_t type, int16_t addrStart, int16_t addrEnd, int16_t len, const uint8_t *in)
{
    if (!focasPmcRequestValid(addrStart, addrEnd, len)) {
        Write_Log(LOG_ERR, "focas PMC write refused: address %d-%d, length %d", addrStart, addrEnd, len);
        return 0;
    }
    pthread_mutex_lock(&g_cncSendLock);
    faocs_ctrl.type_a_wr = type;
    faocs_ctrl.addr_s_wr = (uint8_t)addrStart;
    faocs_ctrl.addr_e_wr = (uint8_t)addrEnd;
    faocs_ctrl.len_wr = (uint8_t)len;
    // Bytes past len keep the values of an earlier write, and len_wr tells how many count: a write
    // of 2 after one of 5 leaves the last three in place.
    for (int i = 0; i < len; ++i) {
        faocs_ctrl.value_wr[i] = in[i];
        printf("exhal lua wr value: %d\n", in[i]);
    }
    SendFrameLocked();
    // Copied while locked, because another sender may change the frame before the printf.
    uint8_t first = faocs_ctrl.value_wr[0];
    pthread_mutex_unlock(&g_cncSendLock);
    printf("write focas addr : %c%d, value: %x\n", type, addrStart, first);
    return 0;
}

// Copies the whole state under the lock, so its fields belong together. For another manufacturer
// the caller's buffer is left as it was, which is why the callers here zero it first.
int jcmGetCNCStatus(int16_t manufacturer, FOCAS_SYS_STATE *state)
{
    if (manufacturer != FOCAS_MANUFACTURER || state == nullptr) return 0;
    pthread_mutex_lock(&mutex_focas_state);
    memcpy(state, &faocs_state, sizeof faocs_state);
    pthread_mutex_unlock(&mutex_focas_state);
    return 0;
}

// Gives 0 until the first frame has been packed, and 1 from then on.
int16_t jcmCNCGetmanufacturer(void)
{
    pthread_mutex_lock(&g_cncSendLock);
    int16_t m = (int16_t)faocs_ctrl.device_manucfactor;
    pthread_mutex_unlock(&g_cncSendLock);
    return m;
}

int jcmCNCSetRunFlag(uint8_t flag)
{
    cncRunFlag = flag;
    return 0;
}

int jcmCNCGetRunFlag(uint8_t *flag)
{
    *flag = cncRunFlag;
    return 0;
}

// Compares three successive samples of com_state and reports only a loss seen twice: 0, 1, 1
// raises the error, a single dropout 0, 1, 0 does not. The run flag counts at the call that sees
// the second loss. If it is not 1 then, the history moves on to 1, 1 and this loss is not reported
// later.
int jcmCNCDisConnectDetect(void)
{
    FOCAS_SYS_STATE now;
    memset(&now, 0, sizeof now);
    jcmGetCNCStatus(jcmCNCGetmanufacturer(), &now);
    if (cncOldConnectState[0] == 0 && cncOldConnectState[1] != 0 && now.com_state != 0 && cncRunFlag == 1) {
        printf("CNC disconnect error\n");
        cncDisconnectState = 1;
    }
    // Shifted on every call, after the comparison, so the pace of the calls sets how long a loss
    // must last.
    cncOldConnectState[0] = cncOldConnectState[1];
    cncOldConnectState[1] = now.com_state;
    return 0;
}

int jcmCNCGetDisConnectState(uint8_t *state)
{
    *state = cncDisconnectState;
    return 0;
}

int jcmCNCGetEmergencyState(int16_t *state)
{
    FOCAS_SYS_STATE now;
    memset(&now, 0, sizeof now);
    jcmGetCNCStatus(jcmCNCGetmanufacturer(), &now);
    *state = now.emergency_state;
    return 0;
}

// Clears only the latch. The sample history stays, so a link that is still down raises no new
// error until it has been seen connected again.
int jcmCNCDisConnectStateReset(void)
{
    printf("reset CNC disconnect error\n");
    cncDisconnectState = 0;
    return 0;
}

// The link counts as lost until a state frame is accepted. Emergency is only stored here and goes
// out with the next frame sent.
void exDeviceIPC_data_start(void)
{
    pthread_mutex_lock(&mutex_focas_state);
    faocs_state.com_state = 1;
    pthread_mutex_unlock(&mutex_focas_state);
    pthread_mutex_lock(&g_cncSendLock);
    faocs_ctrl.emergency = 1;
    pthread_mutex_unlock(&g_cncSendLock);
}

int exDeviceIPC_data_step(void)
{
    uint8_t buf[kReceiveBufferSize];
    int type = msg_recv(buf, (int)sizeof buf, 1, from_exdevice_msg_id, 0);
    // Only a message that did arrive keeps the link alive: a broken queue
    // fails at once and must not look like a talking bridge.
    if (type < 0) return -1;
    // Set before the type and CRC checks, so an ignored or damaged message also counts as a sign
    // of life.
    cnt_rcv = 1;
    if (type != FOCAS_STATE_MSG_TYPE) return 0;
    FOCAS_SYS_STATE in;
    memcpy(&in, buf, sizeof in);
    // Computed over the received bytes up to crc_h, the same span the sender's side of this file
    // uses for its own frame.
    uint16_t crc = GetQuickCRC16(buf, kStateCrcOffset);
    if (in.crc_l != (uint8_t)(crc & 0xFF) || in.crc_h != (uint8_t)(crc >> 8)) {
        printf("exhal crc error, crc_l: %d, crc_h: %d\n", in.crc_l, in.crc_h);
        return 0;
    }
    if (in.device_manucfactor != FOCAS_MANUFACTURER) return 0;
    pthread_mutex_lock(&mutex_focas_state);
    // Copied field by field, so a field added to the state frame reaches the getters only if it is
    // added here too.
    faocs_state.com_state = in.com_state;
    faocs_state.device_manucfactor = in.device_manucfactor;
    memcpy(faocs_state.CNC_type, in.CNC_type, sizeof in.CNC_type);
    faocs_state.run_state = in.run_state;
    faocs_state.emergency_state = in.emergency_state;
    faocs_state.alarm_state = in.alarm_state;
    faocs_state.door_state = in.door_state;
    faocs_state.axis4_state = in.axis4_state;
    memcpy(faocs_state.read_value, in.read_value, sizeof in.read_value);
    pthread_mutex_unlock(&mutex_focas_state);
    return 1;
}

void exDeviceIPC_cmd_step(void)
{
    // Reading and clearing in one atomic step keeps a message that arrives in between from being
    // wiped unseen.
    if (cnt_rcv.exchange(0) == 0) {
        pthread_mutex_lock(&mutex_focas_state);
        // Lasts until the next accepted state frame overwrites it; other messages only prevent the
        // mark.
        faocs_state.com_state = 1;
        pthread_mutex_unlock(&mutex_focas_state);
    }
}

int exDeviceIPC_thread_create(void)
{
    if (SysThreadCreate(&exdevicecmd_tid, "exdeviceIPC_cmd", 0, 0, 0, exDeviceIPC_cmd_thread, nullptr) != 0) {
        Write_Log(LOG_FATAL, "failed to create exdeviceIPC_cmd_thread");
        return -1;
    }
    // Set at once, so that exDeviceIPC_thread_join still stops the watchdog when the second thread
    // cannot be created.
    g_cmdStarted = true;
    if (SysThreadCreate(&exdevicedata_tid, "exdeviceIPC_data", 0, 0, 0, exDeviceIPC_data_thread, nullptr) != 0) {
        Write_Log(LOG_FATAL, "failed to create exdeviceIPC_data_thread");
        return -1;
    }
    g_dataStarted = true;
    // A device script may have sent before the queues were open: the
    // bridge acts on changed fields only, so the kept frame goes out once.
    pthread_mutex_lock(&g_cncSendLock);
    // The attempt updates the flag itself, so another failure is remembered for the next start.
    if (g_cncSendFailed) SendFrameLocked();
    pthread_mutex_unlock(&g_cncSendLock);
    printf("exdevice IPC create success!\n");
    return 0;
}

// Works after a partly failed start and when called twice, since each thread has its own flag.
int exDeviceIPC_thread_join(void)
{
    CancelAndJoin(exdevicecmd_tid, &g_cmdStarted);
    CancelAndJoin(exdevicedata_tid, &g_dataStarted);
    return 0;
}

// Restores the initial values of the frames, flags and sample history, but leaves the threads and
// their started flags alone.
void CncLinkResetForTest(void)
{
    pthread_mutex_lock(&g_cncSendLock);
    memset(&faocs_ctrl, 0, sizeof faocs_ctrl);
    g_cncSendFailed = false;
    pthread_mutex_unlock(&g_cncSendLock);
    pthread_mutex_lock(&mutex_focas_state);
    memset(&faocs_state, 0, sizeof faocs_state);
    pthread_mutex_unlock(&mutex_focas_state);
    cnt_rcv = 1;
    cncRunFlag = 0;
    cncDisconnectState = 0;
    cncOldConnectState[0] = cncOldConnectState[1] = 1;
}
