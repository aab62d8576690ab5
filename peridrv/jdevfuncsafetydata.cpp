// Setters of the safety board's real-time and configuration frames.

#include "peridrv/jdevfuncsafetydata.h"

#include <stdio.h>
#include <string.h>

#include "basetools/sharedword.h"
#include "peridrv/jdevfuncsafetycom.h"

// Stages outgoing data for the safety board: each setter copies its argument into a field of
// g_fs_rt_frame or g_fs_frame, which the link's sender reads later. The real-time setters only
// store, since that frame goes out every cycle anyway. The configuration setters end in SetConfig,
// which also raises g_is_fs_frame so that the change gets sent. Both frames are packed, so fields
// are written as bytes through void pointers and not by plain assignment.
void FuncSafetyAddPendingFrame(void)
{
    // A failed exchange reloads pending with the current count, so the test against 255 is made
    // again on fresh data. If two setters both read 3, one stores 4, the other fails, reloads 4
    // and stores 5. Without the stop at 255 the next addition would wrap to 0 and drop every
    // pending send.
    uint8_t pending = g_is_fs_frame.load();
    while (pending != 255 && !g_is_fs_frame.compare_exchange_weak(pending, (uint8_t)(pending + 1))) {
    }
}

namespace {

int SetConfig(void *field, const void *value, size_t size)
{
    // The bytes go in before the count rises. The other way round, the sender could act on the
    // count while the field still held its old value.
    SharedStoreBytes(field, value, size);
    FuncSafetyAddPendingFrame();
    return 0;
}

// One field of the real-time frame; the sender copies the frame byte by byte
// and may take a field of two cycles.
template <typename T>
void SetRt(void *field, T value)
{
    SharedStoreBytes(field, &value, sizeof value);
}

}  // namespace

// ---- real-time frame ----

int jdevSetTargetJointPos(float *pos)
{
    // The size comes from the field, so pos must point to six floats (24 bytes). The field starts
    // at offset 6 of the packed frame, which is not a multiple of 4.
    SharedStoreBytes(g_fs_rt_frame.target_joint_pos, pos, sizeof g_fs_rt_frame.target_joint_pos);
    return 0;
}

int jdevSetActualJointPos(float *pos)
{
    SharedStoreBytes(g_fs_rt_frame.actual_joint_pos, pos, sizeof g_fs_rt_frame.actual_joint_pos);
    return 0;
}

int jdevSetRobotMode(int mode)
{
    SetRt(&g_fs_rt_frame.robot_mode, mode);
    return 0;
}

int jdevSetRobotState(int state)
{
    SetRt(&g_fs_rt_frame.robot_state, state);
    return 0;
}

int jdevSetRobotToolNo(int tool_no)
{
    SetRt(&g_fs_rt_frame.tool_no, tool_no);
    return 0;
}

int jdevSetRobotTCPFramePose(float *frame_pose)
{
    SharedStoreBytes(g_fs_rt_frame.tool_frame_pose, frame_pose, sizeof g_fs_rt_frame.tool_frame_pose);
    return 0;
}

int jdevSetHighSpeedEncoderValue(int *value)
{
    SharedStoreBytes(g_fs_rt_frame.hs_encoder_value, value, sizeof g_fs_rt_frame.hs_encoder_value);
    return 0;
}

int jdevSetLowSpeedEncoderValue(int *value)
{
    SharedStoreBytes(g_fs_rt_frame.ls_encoder_value, value, sizeof g_fs_rt_frame.ls_encoder_value);
    return 0;
}

int jdevSetActualJointTorque(int *toruqe)
{
    SharedStoreBytes(g_fs_rt_frame.actual_joint_torque, toruqe, sizeof g_fs_rt_frame.actual_joint_torque);
    return 0;
}

int jdevSetDigitalInput1(uint16_t di_input1)
{
    SetRt(&g_fs_rt_frame.digital_input1, di_input1);
    return 0;
}

int jdevSetDigitalInput2(uint16_t di_input2)
{
    SetRt(&g_fs_rt_frame.digital_input2, di_input2);
    return 0;
}

int jdevSetEcatSlavePdoCntID(uint16_t *cnt_id)
{
    // Seven 16-bit entries, 14 bytes, unlike the six of the joint arrays.
    SharedStoreBytes(g_fs_rt_frame.counter_id, cnt_id, sizeof g_fs_rt_frame.counter_id);
    return 0;
}

int jdevSetEcatSlavePdoCntCRC(uint16_t *cnt_crc)
{
    SharedStoreBytes(g_fs_rt_frame.counter_crc, cnt_crc, sizeof g_fs_rt_frame.counter_crc);
    return 0;
}

// ---- configuration frame ----

int jdevSetRobotType(int type)
{
    printf("robot type:%d\n", type);
    return SetConfig(&g_fs_frame.robot_type, &type, sizeof type);
}

int jdevSetRobotDHCmpst(float *cmpst)
{
    return SetConfig(g_fs_frame.dh_cmpst, cmpst, sizeof g_fs_frame.dh_cmpst);
}

int jdevSetPayLoad(float *cog)
{
    return SetConfig(g_fs_frame.cog, cog, sizeof g_fs_frame.cog);
}

int jdevSetJointColliDetectFactor(float *factor)
{
    return SetConfig(g_fs_frame.joint_colli_factor, factor, sizeof g_fs_frame.joint_colli_factor);
}

int jdevSetJointColliDetectLevel(float *level)
{
    return SetConfig(g_fs_frame.joint_colli_level, level, sizeof g_fs_frame.joint_colli_level);
}

int jdevSetJointColliDetectMethod(uint8_t method)
{
    // The size is that of the parameter, so its type must match the field. An int here would store
    // 4 bytes and run over the first three of robot_safety_state, which follows directly in the
    // packed frame.
    return SetConfig(&g_fs_frame.coll_detect_method, &method, sizeof method);
}

int jdevSetJointColliDetectTime(int time)
{
    return SetConfig(&g_fs_frame.joint_colli_time, &time, sizeof time);
}

int jdevSetRobotSafetyStatus(int status)
{
    return SetConfig(&g_fs_frame.robot_safety_state, &status, sizeof status);
}

int jdevSetSafetyPlaneOnOff(int onoff)
{
    return SetConfig(&g_fs_frame.safety_plane_onff, &onoff, sizeof onoff);
}

int jdevSetSafetyPlaneParam(float *param)
{
    return SetConfig(g_fs_frame.safety_plane_param, param, sizeof g_fs_frame.safety_plane_param);
}

int jdevSetTCPOverSpeedDetectOnOff(int onoff)
{
    return SetConfig(&g_fs_frame.over_speed_onoff, &onoff, sizeof onoff);
}

int jdevSetTCPSafetySpeedLimit(float speed)
{
    return SetConfig(&g_fs_frame.safety_speed, &speed, sizeof speed);
}

int jdevSetRobotInstallAngle(float *angle)
{
    return SetConfig(g_fs_frame.robot_install_angle, angle, sizeof g_fs_frame.robot_install_angle);
}

int jdevSetRobotJointFrictionLevel(float *level)
{
    return SetConfig(g_fs_frame.friction_level, level, sizeof g_fs_frame.friction_level);
}

int jdevSetRobotJointFrictionCmpstOnOff(uint8_t onoff)
{
    return SetConfig(&g_fs_frame.friction_onoff, &onoff, sizeof onoff);
}

int jdevSetRobotJointPosiSoftLimit(float *limit)
{
    for (int i = 0; i < 6; ++i) printf("posi soft limit:%f\n", limit[i]);
    // Positive limits fill entries 0 to 5 and negative ones 6 to 11 of the same array. The size is
    // written out because sizeof the field would be 48 bytes, twice what limit holds.
    return SetConfig(&g_fs_frame.joint_soft_limit[0], limit, 6 * sizeof(float));
}

int jdevSetRobotJointNegaSoftLimit(float *limit)
{
    for (int i = 0; i < 6; ++i) printf("nega soft limit:%f\n", limit[i]);
    return SetConfig(&g_fs_frame.joint_soft_limit[6], limit, 6 * sizeof(float));
}

int jdevSetToolDirectionOnOff(uint8_t onoff)
{
    return SetConfig(&g_fs_frame.tool_direction_onoff, &onoff, sizeof onoff);
}

int jdevSetToolDirectionParam(float t_rx, float t_ry, float t_rz, float angle)
{
    // Gathered into one array so that the four values cost a single pending send.
    const float param[4] = {t_rx, t_ry, t_rz, angle};
    return SetConfig(g_fs_frame.tool_direction_param, param, sizeof param);
}

int jdevSetMomentumPowerOnOff(uint8_t onoff)
{
    return SetConfig(&g_fs_frame.momentum_power_onoff, &onoff, sizeof onoff);
}

int jdevSetMomentumPowerParam(float momentum_limit, float power_limit)
{
    // Stored without counting; the SetConfig below adds the one send for the pair, after both
    // limits are in place.
    SharedStoreBytes(&g_fs_frame.momentum_limit, &momentum_limit, sizeof momentum_limit);
    return SetConfig(&g_fs_frame.power_limit, &power_limit, sizeof power_limit);
}
