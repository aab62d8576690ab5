// Stand-ins until the device API and the functional-safety board link are
// built: with no board, its configuration frame is not written and the
// robot-type code is not mirrored.

#include <stdint.h>

int jfsSetRobotType(int robotType)
{
    (void)robotType;
    return 0;
}

int jfsSetRobotSafetyStatus(uint8_t)
{
    return 0;
}

int jfsSetTCPOverSpeedDetectOnOff(uint8_t)
{
    return 0;
}

int jfsSetTCPSafetySpeedLimit(float)
{
    return 0;
}

// No UDP auxiliary controller is driven yet: its driver reads as not loaded.
int jexhGetUDPDriverState(uint8_t *state)
{
    *state = 0;
    return 0;
}

// jfsSetRobotDHCmpst: with no safety-board link the DH compensation is not
// mirrored.
int jfsSetRobotDHCmpst(float *dh) {
    (void)dh;
    return 0;
}

// Threads of the library whose servers are not in place yet: each creator
// marks its id slot "not started" (all bits set), so the releasers skip it.

#include "exthal/kxexhalThread.h"

namespace {

int NotStarted(pthread_t *slot)
{
    *slot = EXHAL_THREAD_NOT_STARTED;
    return 0;
}

int Release(pthread_t *slot)
{
    exhalJoinSlot(slot);
    return 0;
}

pthread_t g_cncLinkTid = EXHAL_THREAD_NOT_STARTED;

}  // namespace

// State ports and the heartbeat port.
int FbkStateThreadCreate_TP(void) { return NotStarted(&thread_id_com.tid_tp_statesend); }
int FbkStateThreadRelease_TP(void) { return Release(&thread_id_com.tid_tp_statesend); }
int FbkOpenStateThreadCreate_TP(void) { return NotStarted(&thread_id_com.tid_tp_openstatesend); }
int FbkOpenStateThreadRelease_TP(void) { return Release(&thread_id_com.tid_tp_openstatesend); }
int FbkRobotCommonStateThreadCreate_TP(void) { return NotStarted(&thread_id_com.tid_tp_commonstate); }
int FbkRobotCommonStateThreadRelease_TP(void) { return Release(&thread_id_com.tid_tp_commonstate); }
int FbkRobotRealtimeStateThreadCreate_TP(void) { return NotStarted(&thread_id_com.tid_tp_realtimestate); }
int FbkRobotRealtimeStateThreadRelease_TP(void) { return Release(&thread_id_com.tid_tp_realtimestate); }
int FbkRobotSpecialStateThreadCreate_TP(void) { return NotStarted(&thread_id_com.tid_tp_specialstate); }
int FbkRobotSpecialStateThreadRelease_TP(void) { return Release(&thread_id_com.tid_tp_specialstate); }
int HBComThreadCreate_TP(void) { return NotStarted(&thread_id_com.tid_tp_hbcom); }
int HBComThreadRelease_TP(void) { return Release(&thread_id_com.tid_tp_hbcom); }
int FbkStateThreadCreate_Web(void) { return NotStarted(&thread_id_com.tid_web_statesend); }
int FbkStateThreadRelease_Web(void) { return Release(&thread_id_com.tid_web_statesend); }
int MsStateFrameThreadCreate_Web(void) { return NotStarted(&thread_id_com.tid_web_ctrlstateFrame); }
int MsStateFrameThreadRelease_Web(void) { return Release(&thread_id_com.tid_web_ctrlstateFrame); }
int FbkStateThreadCreate_Node(void) { return NotStarted(&thread_id_com.tid_sendstate_node); }
int FbkStateThreadRelease_Node(void) { return Release(&thread_id_com.tid_sendstate_node); }

// Torque-system state port.
int TorqueSysStateThreadCreate_Web(void) { return NotStarted(&thread_id_com.tid_web_ts_state); }
int TorqueSysStateThreadRelease_Web(void) { return Release(&thread_id_com.tid_web_ts_state); }

// CNC link.
int exDeviceIPC_thread_create(void) { return NotStarted(&g_cncLinkTid); }
int exDeviceIPC_thread_join(void) { return Release(&g_cncLinkTid); }

// ---- start-up services for the task manager ----
#include <string.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// The safety board is not in use: nothing is opened or started.
int jexhFuncSafetyCommThreadCreate(void) { return 0; }

// The torque system's state thread is not built: reported as not created.
int jexhTorqueSysStateThreadCreate(void) { return 1; }

// Plain blocking connect; -1 when the address is not IPv4 text or the peer
// does not accept.
int tcp_socket_connect(const char *ip, int port)
{
    struct sockaddr_in addr;
    memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_port = htons((uint16_t)port);
    if (port <= 0 || port > 65535 || inet_pton(AF_INET, ip, &addr.sin_addr) != 1) return -1;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    if (connect(fd, (struct sockaddr *)&addr, sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// No RS-485 auxiliary servo is configured.
int jexhAuxServoModuleInit(void) { return 0; }

// No open-state period is stored yet: the read fails.
int jtcGetRobotOpenStatePeriod(int *) { return 1; }
