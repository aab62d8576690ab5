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
