// Stand-ins until the functional-safety board link is built: with no board,
// its configuration frame is not written and the robot-type code is not
// mirrored.

#include <stdint.h>
#include <string.h>

#include "motionctl/controller/jmcmotioncycleservices.h"

JFS_MIRROR_LAST jfsMirrorLast;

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

int jfsSetRobotType(int robotType)
{
    (void)robotType;
    return 0;
}

// Stand-ins for the external-device layer of the motion cycle until it is
// built: no UDP auxiliary controller is connected (the link reads good and
// every value 0), and no safety board takes the frames.

#include "motionctl/controller/jmcmotioncycleservices.h"

// jmtGetAuxServoPos
int jmtGetAuxServoPos(int64_t *pos)
{
    for (int i = 0; i < 4; ++i) pos[i] = 0;
    return 0;
}

// jmtGetAuxServoStatus
int jmtGetAuxServoStatus(uint16_t *status)
{
    for (int i = 0; i < 4; ++i) status[i] = 0;
    return 0;
}

// jmtGetAuxErrorCode
int jmtGetAuxErrorCode(uint16_t *code)
{
    for (int i = 0; i < 4; ++i) code[i] = 0;
    return 0;
}

// jmtGetAuxServoHomeStatus
int jmtGetAuxServoHomeStatus(uint16_t *status)
{
    for (int i = 0; i < 4; ++i) status[i] = 0;
    return 0;
}

// jmtGetAuxDin
int jmtGetAuxDin(uint16_t *din)
{
    for (int i = 0; i < 8; ++i) din[i] = 0;
    return 0;
}

// jmtGetAuxAin
int jmtGetAuxAin(uint16_t *ain)
{
    for (int i = 0; i < 4; ++i) ain[i] = 0;
    return 0;
}

// jmtGetAuxActualVoltage
int jmtGetAuxActualVoltage(float *voltage)
{
    *voltage = 0;
    return 0;
}

// jmtGetAuxActualCurrent
int jmtGetAuxActualCurrent(float *current)
{
    *current = 0;
    return 0;
}

// jmtSetAuxServoControl
int jmtSetAuxServoControl(uint16_t *)
{
    return 0;
}

// jmtSetAuxServoPos
int jmtSetAuxServoPos(int64_t *)
{
    return 0;
}

// jmtSetAuxServoHomeControl
int jmtSetAuxServoHomeControl(uint16_t *)
{
    return 0;
}

// jmtSetAuxServoHomeParam
int jmtSetAuxServoHomeParam(float *, float *)
{
    return 0;
}

// jmtSetAuxDout
int jmtSetAuxDout(uint16_t *)
{
    return 0;
}

// jmtSetAuxAout
int jmtSetAuxAout(uint16_t *)
{
    return 0;
}

// jmtSetAuxServoActivationStatus
int jmtSetAuxServoActivationStatus(uint8_t *)
{
    return 0;
}

// jexhGetUDPClientComState
int jexhGetUDPClientComState(uint8_t *state, uint8_t *reconnect)
{
    *state = *reconnect = 0;
    return 0;
}

// jfsSetRobotInstallAngle
int jfsSetRobotInstallAngle(float, float)
{
    return 0;
}

// jfsSetRobotDHCmpst
int jfsSetRobotDHCmpst(float, float, float, float, float, float)
{
    return 0;
}

// jfsSetPayLoad
int jfsSetPayLoad(float, float, float, float)
{
    return 0;
}

// jfsSetSafetyPlaneParam
int jfsSetSafetyPlaneParam(float a, float b, float c, float d, float distance)
{
    jfsMirrorLast.plane[0] = a;
    jfsMirrorLast.plane[1] = b;
    jfsMirrorLast.plane[2] = c;
    jfsMirrorLast.plane[3] = d;
    jfsMirrorLast.plane[4] = distance;
    jfsMirrorLast.planeCalls++;
    return 0;
}

// jfsSetSafetyPlaneOnOff
int jfsSetSafetyPlaneOnOff(uint8_t on)
{
    jfsMirrorLast.planeOn = on;
    return 0;
}

// jfsSetJointColliDetectMethod
int jfsSetJointColliDetectMethod(uint8_t)
{
    return 0;
}

// jfsSetJointColliDetectLevel
int jfsSetJointColliDetectLevel(float *)
{
    return 0;
}

// jfsSetJointColliDetectFactor
int jfsSetJointColliDetectFactor(float, float, float, float, float, float)
{
    return 0;
}

// jfsSetJointColliDetectTime
int jfsSetJointColliDetectTime(int)
{
    return 0;
}

// jfsSetRobotJointPosiSoftLimit
int jfsSetRobotJointPosiSoftLimit(float *jmax)
{
    memcpy(jfsMirrorLast.posiLimit, jmax, sizeof jfsMirrorLast.posiLimit);
    jfsMirrorLast.softLimitCalls++;
    return 0;
}

// jfsSetRobotJointNegaSoftLimit
int jfsSetRobotJointNegaSoftLimit(float *jmin)
{
    memcpy(jfsMirrorLast.negaLimit, jmin, sizeof jfsMirrorLast.negaLimit);
    jfsMirrorLast.softLimitCalls++;
    return 0;
}

// jfsSetRobotJointFrictionCmpstOnOff
int jfsSetRobotJointFrictionCmpstOnOff(uint8_t)
{
    return 0;
}

// jfsSetRobotJointFrictionLevel
int jfsSetRobotJointFrictionLevel(float *)
{
    return 0;
}

// jfsSetToolDirectionOnOff
int jfsSetToolDirectionOnOff(uint8_t)
{
    return 0;
}

// jfsSetToolDirectionParam
int jfsSetToolDirectionParam(float, float, float, float)
{
    return 0;
}

// jfsSetMomentumPowerOnOff
int jfsSetMomentumPowerOnOff(uint8_t)
{
    return 0;
}

// jfsSetMomentumPowerParam
int jfsSetMomentumPowerParam(float, float)
{
    return 0;
}

// jfsSetTargetJointPos
int jfsSetTargetJointPos(float *)
{
    return 0;
}

// jfsSetActualJointPos
int jfsSetActualJointPos(float *)
{
    return 0;
}

// jfsSetRobotMode
int jfsSetRobotMode(unsigned int)
{
    return 0;
}

// jfsSetRobotState
int jfsSetRobotState(int)
{
    return 0;
}

// jfsSetRobotToolNo
int jfsSetRobotToolNo(int)
{
    return 0;
}

// jfsSetRobotTCPFramePose
int jfsSetRobotTCPFramePose(float, float, float, float, float, float)
{
    return 0;
}

// jfsSetHighSpeedEncoderValue
int jfsSetHighSpeedEncoderValue(int32_t *)
{
    return 0;
}

// jfsSetLowSpeedEncoderValue
int jfsSetLowSpeedEncoderValue(int32_t *)
{
    return 0;
}

// jfsSetActualJointTorque
int jfsSetActualJointTorque(int32_t *)
{
    return 0;
}

// jfsGetRobotSafetyAlarmCode
int jfsGetRobotSafetyAlarmCode(uint16_t *code)
{
    *code = 0;
    return 0;
}

// No UDP auxiliary controller is driven yet: its driver reads as not loaded.
int jexhGetUDPDriverState(uint8_t *state)
{
    *state = 0;
    return 0;
}

// jmtSetAuxVoltage, jmtSetAuxCurrent: nothing is sent without the UDP link.
int jmtSetAuxVoltage(float) { return 0; }
int jmtSetAuxCurrent(float) { return 0; }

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

// Auxiliary servos, polishing head and safety-board alarm until they are
// built: nothing is connected, so there is no cyclic step and nothing to
// clear.
void jexhAuxServoStatusUpdate(void) {}
void jexhPolishResetWarningState(void) {}
void jfsResetRobotSafetyAlarmCode(void) {}
