/*
 * Runs the bridge as three endless loops that share data under focas_link_mutex. The command pass
 * receives a control frame, compares it with the last applied one and sends the CNC only what
 * changed, then keeps the frame as the new reference. Its connect raises start_connect, which
 * makes the cyclic pass open its own connection and begin to poll and send the state. The
 * heartbeat pass watches the count of good polls and reports a lost connection when it stands
 * still. Focus on one order: a frame is applied last, after its controls.
 */
#include "focas_thread.h"

#include <pthread.h>
#include <sched.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "focas_drv.h"
#include "msg_queue_app.h"
#include "tools_log.h"

// Raised to 1 by the command thread after its connect attempt and put back to 0 by the cyclic
// thread on a disconnect. The cyclic thread connects on the change from 0 to 1.
int start_connect = 0;
int heartcnt = 0;
// Any value but 0 makes the owning thread skip its CNC work, so both start at 1 until a connect
// succeeds.
int ret_connect_cmd = 1, ret_connect_cyc = 1;

namespace {
pthread_t g_cmdThread, g_cycThread, g_heartThread;
// The CRCs cover this many leading bytes of each frame, so a change to a frame's layout has to
// keep the counts in step.
const int kCtrlCrcBytes = 61;
const int kStateCrcBytes = 25;
}  // namespace

void bridgePause(long us)
{
    // 1500000 us becomes 1 s and 500000000 ns. nanosleep writes the time left back into ts, so a
    // pause cut short by a signal goes on for the remainder.
    timespec ts{us / 1000000, (us % 1000000) * 1000};
    while (nanosleep(&ts, &ts) != 0) {
    }
}

BridgePauseFn g_bridgePause = bridgePause;

static void Pause(long us) { g_bridgePause(us); }

// The command thread alone stores the applied frame; the cyclic thread
// takes it under the same mutex.
static void StoreApplied(const FOCAS_CTRL &f)
{
    std::lock_guard<std::mutex> hold(focas_link_mutex);
    memcpy(&gfocas_ctrl, &f, sizeof f);
}

static void StoreStartConnect(int value)
{
    std::lock_guard<std::mutex> hold(focas_link_mutex);
    start_connect = value;
}

// Starts the cyclic connection to the address the command thread has just
// connected to. The frame itself is applied only at the end of the pass,
// after the run and emergency controls and their pauses; a cyclic thread
// woken in between would otherwise connect to the last applied frame's
// address, none at the first connection, and never try again.
static void StoreStartConnectTo(const FOCAS_CTRL &f)
{
    std::lock_guard<std::mutex> hold(focas_link_mutex);
    memcpy(gfocas_ctrl.CNCip, f.CNCip, sizeof gfocas_ctrl.CNCip);
    gfocas_ctrl.port = f.port;
    start_connect = 1;
}

static int HeartCount(void)
{
    std::lock_guard<std::mutex> hold(focas_link_mutex);
    return heartcnt;
}

// Has to run before the threads start. The reference frame begins with emergency 1, so a first
// frame that carries 1 is no change and sends nothing, while one that carries 0 does.
void focasBridgeInitState(void)
{
    std::lock_guard<std::mutex> hold(focas_link_mutex);
    memset(&gfocas_ctrl, 0, sizeof gfocas_ctrl);
    memset(&focas_state, 0, sizeof focas_state);
    focas_state.com_state = 1;
    gfocas_ctrl.com_connect = 0;
    gfocas_ctrl.emergency = 1;
    start_connect = 0;
    heartcnt = 0;
    ret_connect_cmd = 1;
    ret_connect_cyc = 1;
    libh_cmd = 0;
    libh_cycledata = 0;
}

// The CRC is computed and split under the mutex, so it matches the copied bytes; 0x1234 gives
// crc_l 0x34 and crc_h 0x12. The send comes after the lock is released, because a full queue can
// block it and would hold up the other threads.
void focasSendState(void)
{
    FOCAS_SYS_STATE s;
    {
        std::lock_guard<std::mutex> hold(focas_link_mutex);
        memcpy(&s, &focas_state, sizeof s);
        uint16_t crc = GetQuickCRC16((const uint8_t *)&s, kStateCrcBytes);
        s.crc_l = (uint8_t)(crc & 0xFF);
        s.crc_h = (uint8_t)(crc >> 8);
        focas_state.crc_l = s.crc_l;
        focas_state.crc_h = s.crc_h;
    }
    uint8_t buf[sizeof s];
    memcpy(buf, &s, sizeof s);
    msg_send(buf, (int)sizeof buf, to_exhal_msg_id, BRIDGE_STATE_MSG_TYPE);
}

// Takes one frame through the checks, the connect or disconnect, the controls, the PMC read and
// the PMC write. A bad head or CRC drops the frame and returns 0, as a completed pass does; only a
// failed receive returns -1.
int focas_ctrlCmd_pass(void)
{
    // Limits on repeated commands within one pass. Emergency and fourth axis draw on the same
    // budget of 3: if emergency uses 2, one repeat is left for the axis.
    int runBudget = 5, sharedBudget = 3;
    uint8_t body[BRIDGE_MSG_BODY];
    // A failed receive skips the pass: applying the previous frame again
    // would repeat its controls.
    if (msg_recv(body, (int)sizeof body, from_exhal_msg_id, 0) < 0) {
        Pause(1000);
        return -1;
    }
    FOCAS_CTRL f;
    memcpy(&f, body, sizeof f);
    if (f.frame_head != BRIDGE_CTRL_HEAD) {
        Pause(1000);
        return 0;
    }
    uint16_t crc = GetQuickCRC16((const uint8_t *)&f, kCtrlCrcBytes);
    if ((uint8_t)(crc & 0xFF) != f.crc_l || (uint8_t)(crc >> 8) != f.crc_h) {
        Write_Log(LOG_ERR, "focas rcv crc error, crc_l: %d, crc_h: %d\n", f.crc_l, f.crc_h);
        Pause(1000);
        return 0;
    }
    // The address is text of at most 29 characters, terminated here.
    f.CNCip[sizeof f.CNCip - 1] = '\0';
    // gfocas_ctrl is read without the mutex in this pass because, once the threads run, this
    // thread alone writes it.
    if (f.com_connect != gfocas_ctrl.com_connect && f.com_connect == 1) {
        printf("focas cmd thread connect ip: %s port: %d\n", f.CNCip, f.port);
        Write_Log(LOG_WARN, "focas cmd thread connect ip: %s port: %d\n", f.CNCip, f.port);
        ret_connect_cmd = cncbridgeConnect(2, f.CNCip, f.port);
        StoreStartConnectTo(f);
    }
    if (f.com_connect != gfocas_ctrl.com_connect && f.com_connect == 1001) {
        focas_disConnect(libh_cmd);
        // Stored before the long pause, so the cyclic thread sees the 1001 in the applied frame
        // and ends its own side meanwhile.
        StoreApplied(f);
        printf("cmd disconnect from focas\n");
        Write_Log(LOG_WARN, "cmd disconnect from focas\n");
        Pause(10 * 1000 * 1000);
        return 0;
    }
    // The frame is not applied here, so after a failed connect com_connect still counts as changed
    // and the next frame that carries 1 tries again.
    if (ret_connect_cmd != 0) {
        Pause(500 * 1000);
        return 0;
    }
    if (f.run != gfocas_ctrl.run) {
        printf("run now:%d, run before:%d\n", f.run, gfocas_ctrl.run);
        Write_Log(LOG_WARN, "run now:%d, run before:%d\n", f.run, gfocas_ctrl.run);
        focas_runCtrl(f.run, libh_cmd);
        Pause(100 * 1000);
        // run_state comes from the cyclic thread's poll, which this loop only reads. With the
        // first call that makes at most 6 commands, and the budget ends the loop when the CNC does
        // not follow.
        while (f.run != focasKeptState().run_state && runBudget > 0) {
            focas_runCtrl(f.run, libh_cmd);
            --runBudget;
        }
    }
    if (f.emergency != gfocas_ctrl.emergency) {
        printf("set emergency: %d\n", f.emergency);
        Write_Log(LOG_WARN, "set emergency: %d\n", f.emergency);
        focas_energencyCtrl(f.emergency, libh_cmd);
        Pause(100 * 1000);
        while (f.emergency != focasKeptState().emergency_state && sharedBudget > 0) {
            focas_energencyCtrl(f.emergency, libh_cmd);
            --sharedBudget;
        }
    }
    if (f.door != gfocas_ctrl.door) {
        printf("set door: %d\n", f.door);
        Write_Log(LOG_WARN, "set door: %d\n", f.door);
        focas_doorCtrl(f.door, libh_cmd);
    }
    if (f.axis4 != gfocas_ctrl.axis4) {
        printf("set axis4: %d\n", f.axis4);
        Write_Log(LOG_WARN, "set axis4: %d\n", f.axis4);
        focas_4axisCtrl(f.axis4, libh_cmd);
        Pause(2 * 1000 * 1000);
        while (f.axis4 != focasKeptState().axis4_state && sharedBudget > 0) {
            focas_4axisCtrl(f.axis4, libh_cmd);
            --sharedBudget;
        }
    }
    // Unlike the controls, the read is done for every frame that names one of these letters,
    // changed or not.
    if (f.type_a_rd == 'X' || f.type_a_rd == 'Y' || f.type_a_rd == 'G' || f.type_a_rd == 'F') {
        // Read into a copy of the kept bytes, which a failed read leaves as
        // they were, and store them back whole.
        uint8_t value[sizeof focas_state.read_value];
        memcpy(value, focasKeptState().read_value, sizeof value);
        readPMCAddr(libh_cmd, f.type_a_rd, f.addr_s_rd, f.addr_e_rd, f.len_rd, value);
        {
            std::lock_guard<std::mutex> hold(focas_link_mutex);
            memcpy(focas_state.read_value, value, sizeof value);
        }
        printf("focas_state.read_value[0]:0x%x\n", value[0]);
        Write_Log(LOG_WARN, "focas_state.read_value[0]:0x%x\n", value[0]);
    }
    // A write goes out when the letter, the range or the first value byte differs from the applied
    // frame, so a repeated frame does not write again.
    if (f.type_a_wr != gfocas_ctrl.type_a_wr || f.addr_s_wr != gfocas_ctrl.addr_s_wr ||
        f.addr_e_wr != gfocas_ctrl.addr_e_wr || f.value_wr[0] != gfocas_ctrl.value_wr[0]) {
        writePMCAddr(libh_cmd, f.type_a_wr, f.addr_s_wr, f.addr_e_wr, f.len_wr, f.value_wr);
        printf("focas_state.write_value[0]:0x%x\n", f.value_wr[0]);
        Write_Log(LOG_WARN, "focas_state.write_value[0]:0x%x\n", f.value_wr[0]);
    }
    // Must stay after the comparisons above: stored earlier, the frame would be compared with
    // itself and no control would be sent.
    StoreApplied(f);
    Pause(1000);
    return 0;
}

// Works on a copy of the applied frame, so the slow connect and the poll run without the mutex.
// prev carries start_connect from pass to pass and shows when it was raised.
void focas_cycState_pass(int *prev)
{
    FOCAS_CTRL applied;
    int startConnect;
    {
        std::lock_guard<std::mutex> hold(focas_link_mutex);
        memcpy(&applied, &gfocas_ctrl, sizeof applied);
        startConnect = start_connect;
    }
    if (*prev == 0 && startConnect == 1) {
        printf("focas cycledata thread connect ip: %s port: %d\n", applied.CNCip, applied.port);
        Write_Log(LOG_WARN, "focas cycledata thread connect ip: %s port: %d\n", applied.CNCip,
                  applied.port);
        ret_connect_cyc = cncbridgeConnect(1, applied.CNCip, applied.port);
    }
    *prev = startConnect;
    if (applied.com_connect == 1001) {
        if (focasKeptState().com_state == 0) focas_disConnect(libh_cycledata);
        // Both the flag and prev go to 0, so a later connect counts as a new rise.
        StoreStartConnect(0);
        *prev = 0;
        focasSendState();
        printf("cycle disconnect from focas\n");
        Pause(2 * 1000 * 1000);
        return;
    }
    if (ret_connect_cyc != 0) {
        Pause(500 * 1000);
        return;
    }
    focas_getSysStatus(libh_cycledata);
    // Only a good poll advances the count. A failed one waits longer and still sends a frame, with
    // the error code in com_state.
    if (focasKeptState().com_state != 0) {
        Pause(500 * 1000);
    } else {
        std::lock_guard<std::mutex> hold(focas_link_mutex);
        ++heartcnt;
    }
    {
        std::lock_guard<std::mutex> hold(focas_link_mutex);
        focas_state.frame_head = BRIDGE_STATE_HEAD;
        focas_state.device_type = BRIDGE_DEVICE_TYPE;
        focas_state.device_manucfactor = BRIDGE_MANUFACTURER;
    }
    focasSendState();
    Pause(1000);
}

// Compares the count before and after the pause: 41 and again 41 means no poll succeeded in 500
// ms, so the state goes out as disconnected.
void focas_heartdetect_pass(void)
{
    int noted = HeartCount();
    Pause(500 * 1000);
    if (HeartCount() == noted) {
        {
            std::lock_guard<std::mutex> hold(focas_link_mutex);
            focas_state.com_state = 1;
        }
        focasSendState();
    }
}

void *focas_ctrlCmd_thread(void *)
{
    {
        std::lock_guard<std::mutex> hold(focas_link_mutex);
        gfocas_ctrl.emergency = 1;
    }
    for (;;) focas_ctrlCmd_pass();
    return nullptr;
}

void *focas_cycState_thread(void *)
{
    int prev;
    {
        std::lock_guard<std::mutex> hold(focas_link_mutex);
        prev = start_connect;
    }
    for (;;) focas_cycState_pass(&prev);
    return nullptr;
}

void *focas_heartdetect_thread(void *)
{
    for (;;) focas_heartdetect_pass();
    return nullptr;
}

// Pins all three threads to CPU 0. The creation chain stops at the first failure and returns -1,
// and threads already started keep running.
int focas_thread_create(void)
{
    pthread_attr_t attr[2];
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    CPU_SET(0, &cpus);
    for (auto &a : attr) {
        pthread_attr_init(&a);
        pthread_attr_setaffinity_np(&a, sizeof cpus, &cpus);
    }
    int rc = pthread_create(&g_cmdThread, &attr[0], focas_ctrlCmd_thread, nullptr) == 0 &&
                     pthread_create(&g_cycThread, &attr[1], focas_cycState_thread, nullptr) == 0 &&
                     pthread_create(&g_heartThread, &attr[1], focas_heartdetect_thread, nullptr) == 0
                 ? 0
                 : -1;
    for (auto &a : attr) pthread_attr_destroy(&a);
    if (rc == 0) printf("focas IPC create success!\n");
    return rc;
}

// The joined loops have no exit, so this call blocks for as long as they run.
int focas_thread_join(void)
{
    pthread_join(g_cmdThread, nullptr);
    pthread_join(g_cycThread, nullptr);
    return 0;
}
