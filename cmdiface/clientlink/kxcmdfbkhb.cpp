// Heartbeat exchange with a PLC or another cyclic client: the command packet
// sets the PLC exchange variables and the simulated input words, and the
// answer packet goes to the heartbeat area of the state segment.

#include "cmdiface/clientlink/kxcmdfbkhb.h"

#include <string.h>

#include <atomic>
#include <mutex>

#include "basetools/tools_log.h"
#include "cmdiface/clientlink/kxcmdfbkstate.h"
#include "cmdiface/clientlink/kxcmdfbktcpipcom.h"
#include "exthal/kxexhalThread.h"
#include "exthal/shm_app.h"
#include "iofault_status.h"
#include "motioncontroller_types.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/iofault/jmcstatusfbk.h"
#include "motionctl/kinematics/jmcadvancemath.h"

ROBOT_HB_STATE_PKG rb_hb_state;
PLC_CUST_VAR plc_cust_var_get;
PLC_CUST_VAR plc_cust_var_set;

namespace {

std::atomic<uint16_t> g_simDI{0};
std::atomic<uint16_t> g_simEXDI{0};
// The PLC exchange variables: set by the script threads, sent and received
// by the command receive thread.
std::mutex s_plcCustMutex;

}  // namespace

int HBDataProcess(const char *body, int len, char *reply)
{
    (void)reply;  // the answer goes to shared memory
    if (body == nullptr || len != (int)sizeof(ROBOT_HB_CMD_PKG)) {
        Write_Log(LOG_ERR, "hb cmd pkg length check failed");
        return -1;
    }
    ROBOT_HB_CMD_PKG cmd;
    memcpy(&cmd, body, sizeof cmd);
    ROBOT_HB_STATE_PKG pkg;
    memset(&pkg, 0, sizeof pkg);
    {
        std::lock_guard<std::mutex> hold(s_plcCustMutex);
        for (int i = 0; i < 16; ++i) {
            pkg.RB_Info_IoIOut[i] = plc_cust_var_set.i16[i];
            pkg.RB_Info_IoAOut[i] = plc_cust_var_set.r32[i];
            plc_cust_var_get.i16[i] = cmd.RB_Info_IoIIn[i];
            plc_cust_var_get.r32[i] = cmd.RB_Info_IoAin[i];
        }
    }
    double joints[6] = {0}, speeds[6] = {0}, acc[6] = {0};
    jmcGetActualJointPos_degree(joints, 0);
    jmcGetActualJointSpeeds_degree(speeds, 0);
    jmcGetActualJointAcc_degree(acc);
    ROBCARTPOS tcp;
    memset(&tcp, 0, sizeof tcp);
    jmcGetActualTCPPose(&tcp, 0);
    int mode = 0;
    jmcGetRobotMode(&mode);
    static STATUS_FBK status;  // receive thread only
    memset(&status, 0, sizeof status);
    jmcReadStatus(&status);
    for (int i = 0; i < 6; ++i) {
        pkg.RB_Pos_Axis[i] = (float)joints[i];
        pkg.RB_Pos_Vel[i] = (float)speeds[i];
        pkg.RB_Pos_Acc[i] = (float)acc[i];
    }
    const float pose[6] = {tcp.x, tcp.y, tcp.z, tcp.a, tcp.b, tcp.c};
    memcpy(pkg.RB_Pos_XYZ, pose, sizeof pose);
    pkg.RB_ModeStatus = (uint32_t)mode;
    pkg.RB_Speed_Percent = mode == 0 ? status.speedScaleAuto : mode == 1 ? status.speedScaleManual : 0.0f;
    pkg.RB_Status = jcmProgramState(status.runMode);
    uint16_t simDI = (uint16_t)(cmd.SimDI & 0xFFFF);
    uint16_t simEXDI = (uint16_t)(cmd.SimEXDI & 0xFFFF);
    pkg.RBDI = (uint32_t)(status.pioInput[0] | simDI);
    pkg.RBDO = status.pioOutput[0];
    pkg.EXDI = (uint32_t)(((status.axlePioInput[0] >> 1) & 0x3) | simEXDI);
    pkg.EXDO = status.axlePioOutput[0] & 0x3;
    g_simDI = simDI;
    g_simEXDI = simEXDI;
    THREAD_MUTEX *mutexes = GetThreadMutrex();
    pthread_mutex_lock(&mutexes->mutex_cycledata_10000);
    if (stateFbkShmPtr != nullptr) memcpy(stateFbkShmPtr + SHM_OFFSET_HB_STATE, &pkg, sizeof pkg);
    rb_hb_state = pkg;
    pthread_mutex_unlock(&mutexes->mutex_cycledata_10000);
    return 0;
}

int GetPLCCustData(PLC_CUST_VAR *var)
{
    std::lock_guard<std::mutex> hold(s_plcCustMutex);
    *var = plc_cust_var_get;
    return 0;
}

int SetPLCCustData(const PLC_CUST_VAR *var, const char *type, int index)
{
    if (var == nullptr || type == nullptr || index < 1 || index > PLC_CUST_VAR_COUNT) return 0;
    int i = index - 1;
    std::lock_guard<std::mutex> hold(s_plcCustMutex);
    if (strcmp(type, "bit") == 0) {
        plc_cust_var_set.b8[i] = var->b8[i];
    } else if (strcmp(type, "Byte") == 0) {
        plc_cust_var_set.u8[i] = var->u8[i];
    } else if (strcmp(type, "Word") == 0) {
        plc_cust_var_set.u16[i] = var->u16[i];
    } else if (strcmp(type, "DWord") == 0) {
        plc_cust_var_set.u32[i] = var->u32[i];
    } else if (strcmp(type, "INT") == 0) {
        plc_cust_var_set.i16[i] = var->i16[i];
    } else if (strcmp(type, "DINT") == 0) {
        plc_cust_var_set.i32[i] = var->i32[i];
    } else if (strcmp(type, "Real") == 0) {
        plc_cust_var_set.r32[i] = var->r32[i];
    }
    return 0;
}

int GetSimDI(uint16_t *value)
{
    *value = g_simDI.load();
    return 0;
}

int GetSimToolDI(uint16_t *value)
{
    *value = g_simEXDI.load();
    return 0;
}
