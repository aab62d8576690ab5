// Laser-sensor access for user device scripts, on the driver's connection
// and data block.

#include "peridrv/jdevlaserscript.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "motionctl/welding/jmcweldsensor.h"
#include "peridrv/jdevlaserdriver.h"
#include "peridrv/jdevtcpclient.h"

namespace {

// Lets device scripts work on the seam-sensor connection, request bytes and result block that the
// driver uses. For the two script device types a script connects, reads the pending request bytes,
// exchanges raw bytes with the sensor and stores the results it decoded. For other device types
// the state and control calls set the protocol number and run one pass of the driver's command
// cycle instead. Connected and Lost change the connection flag together with the socket. Block
// copies of the control bytes hold laserMutex, and results are stored under ltsbResultMutex.
const float kRawReplyTimeoutS = 2.0f;
const int kConnectCmd = 1;
const int kCloseCmd = 101;

// The last command given, whatever its value; jdevGetLTSErrorState needs it to tell a missing
// connection from one that was closed by command 101.
std::atomic<int32_t> lasersensor_cmd{0};
std::atomic<int32_t> lasersensor_type{0};
std::atomic<int32_t> keepIdle_LaserSensor{0};
std::atomic<int32_t> keepInterval_LaserSensor{0};
std::atomic<int32_t> keepCount_LaserSensor{0};

// Maps a script's control index to its byte in ltsb: 0 to 9 are request flags, 10 is weld_id.
// Callers keep index below LASER_CTRL_BYTES. The order is what scripts see, so reordering it
// changes the meaning of their tables.
uint8_t *CtrlByte(int index)
{
    uint8_t *bytes[LASER_CTRL_BYTES] = {
        &ltsb.weld_config_flag, &ltsb.laser_on_flag,  &ltsb.laser_off_flag,          &ltsb.search_start_flag,
        &ltsb.search_stop_flag, &ltsb.track_on_flag,  &ltsb.track_off_flag,          &ltsb.camera_state_query_flag,
        &ltsb.weld_pos_query_flag, &ltsb.weld_config_query_flag, &ltsb.weld_id,
    };
    return bytes[index];
}

bool IsScriptType(int16_t type) { return type == LASER_SCRIPT_TYPE_A || type == LASER_SCRIPT_TYPE_B; }

void SetKeepAlive(int fd)
{
    int on = 1, idle = keepIdle_LaserSensor.load(), interval = keepInterval_LaserSensor.load(),
        count = keepCount_LaserSensor.load();
    // The results are not looked at: an option the system refuses keeps its earlier value and the
    // connection stays in use.
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}

// A script's connection gets the driver's receive time-out at once, so a
// pass of the command cycle on it is bounded too.
void Connected()
{
    SharedStore(g_lts_con_state, 1);
    jdevLaserSetRecvTimeout();
}

void Lost()
{
    // The flag drops before the socket closes, so code that tests the flag first stops using the
    // connection before the descriptor goes.
    SharedStore(g_lts_con_state, 0);
    jdevCloseTcpIpSocket();
}

}  // namespace

int jcmSetLaserSensorCom(uint8_t ComCmd, const char *ipaddr, int port, uint16_t ms_period, int16_t device_type,
                         uint8_t lts_refcoord, int keepIdle, int keepInterval, int keepCount)
{
    keepIdle_LaserSensor = keepIdle;
    keepInterval_LaserSensor = keepInterval;
    keepCount_LaserSensor = keepCount;
    SharedStore(g_lts_refcoord, lts_refcoord);
    lasersensor_type = device_type;
    jmcSetLaserSensorPeriod(ms_period);
    jmcSetLaserSensorCoord(lts_refcoord);
    // Stored before the attempt, so a connect that fails is already reported by
    // jdevGetLTSErrorState.
    lasersensor_cmd = ComCmd;
    // Room for a dotted IPv4 address of 15 characters and its terminator; longer text is cut and
    // null becomes empty.
    char ip[16];
    snprintf(ip, sizeof ip, "%s", ipaddr != nullptr ? ipaddr : "");
    if (ComCmd == kConnectCmd) {
        printf("SetLaserSensorCom, ip:%s\n", ip);
        int rc = jdevLaserConnectTo(ip, port);
        printf("clientSocket, %d\n", SharedLoad(clientSocket));
        if (rc != 0) {
            Lost();
            Write_Log(LOG_INFO, "connect failure!\n");
            return 1;
        }
        Connected();
        // Scripts see this as control byte 8 set to 1.
        SharedStore(ltsb.weld_pos_query_flag, 1);
        SetKeepAlive(SharedLoad(clientSocket));
        return 0;
    }
    if (ComCmd == kCloseCmd) {
        printf("close lasersensor, ip:%s\n", ip);
        Lost();
        Write_Log(LOG_INFO, "close laser sensor socket!\n");
        return 0;
    }
    return -1;
}

int jcmGetLaserSensorCtrl(uint8_t *Ctrlcmd)
{
    // One lock over the whole copy keeps writers that also take it from changing some bytes
    // halfway through.
    pthread_mutex_lock(&laserMutex);
    for (int i = 0; i < LASER_CTRL_BYTES; ++i) Ctrlcmd[i] = SharedLoad(*CtrlByte(i));
    pthread_mutex_unlock(&laserMutex);
    const uint8_t *c = Ctrlcmd;
    // The info line appears only while a search or tracking request, bytes 3 to 6, is pending; the
    // debug line is written on every call.
    if (c[5] == 1 || c[6] == 1 || c[3] == 1 || c[4] == 1)
        Write_Log(LOG_INFO, "Get ctrl flagon: %d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d\n", c[0], c[1], c[2], c[3], c[4], c[5],
                  c[6], c[7], c[8], c[9], c[10]);
    Write_Log(LOG_DEBUG, "Get ctrl: %d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d\n", c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7],
              c[8], c[9], c[10]);
    return 0;
}

int jcmGetLaserSensorState(int16_t device_type, uint8_t *state_u8, float *state_float)
{
    if (!IsScriptType(device_type)) {
        SharedStore(ltsb.protocol_id, device_type);
        jdevProcessCmd();
        return 1;
    }
    // Type 199 is recorded as protocol 101 and type 200 as 102.
    SharedStore(ltsb.protocol_id, device_type == LASER_SCRIPT_TYPE_A ? 101 : 102);
    // Bytes 0 and 1 are the found marks of the camera and laser frames, 2 to 4 the camera status
    // and 5 the program; 6 and 7 are not used. Floats 0 to 5 belong to the camera frame, 6 to 11
    // to the laser frame.
    WELD_POS camera = {state_u8[0], state_float[0], state_float[1], state_float[2],
                       state_float[3], state_float[4], state_float[5]};
    WELD_POS laser = {state_u8[1], state_float[6], state_float[7], state_float[8],
                      state_float[9], state_float[10], state_float[11]};
    pthread_mutex_lock(&ltsbResultMutex);
    ltsb.camera_ref_weld_pos = camera;
    ltsb.laser_ref_weld_pos = laser;
    ltsb.camera_status = CAMERA_STATUS{state_u8[2], state_u8[3], state_u8[4]};
    ltsb.weld_config_state = state_u8[5];
    pthread_mutex_unlock(&ltsbResultMutex);
    return 1;
}

int jcmSetLaserSensorCtrl(int16_t device_type, uint8_t *Ctrlcmdbuff, int len)
{
    // Writing a single byte leaves requests alone that were set since the script last read the
    // block; writing back all 11 would overwrite them.
    if (IsScriptType(device_type) && len >= 0 && len < LASER_CTRL_BYTES) {
        SharedStore(*CtrlByte(len), Ctrlcmdbuff[len]);  // a script clears the request it served
        return 0;
    }
    pthread_mutex_lock(&laserMutex);
    for (int i = 0; i < LASER_CTRL_BYTES; ++i) SharedStore(*CtrlByte(i), Ctrlcmdbuff[i]);
    pthread_mutex_unlock(&laserMutex);
    // The pass runs after laserMutex is released, because it waits for sensor replies and would
    // hold up other writers of the flags.
    if (!IsScriptType(device_type)) {
        SharedStore(ltsb.protocol_id, device_type);
        jdevProcessCmd();
    }
    return 0;
}

int jcmReadLaserSensorRegs(int16_t len, uint8_t *wrbuff, uint8_t *rdbackbuff)
{
    // Cleared first, so each path that does not reach the final copy hands back zeros.
    memset(rdbackbuff, 0, LASER_REPLY_SIZE);
    if (len < 0 || len > LASER_REQUEST_MAX) return -1;  // does not fit the request buffer
    uint8_t request[LASER_REQUEST_MAX] = {0};
    memcpy(request, wrbuff, (size_t)len);
    if (SharedLoad(g_lts_con_state) != 1 || SharedLoad(clientSocket) == -1) return 0;
    uint8_t reply[LASER_REPLY_SIZE] = {0};
    if (jdevLaserExchange(request, len, reply, kRawReplyTimeoutS) != 0) {
        // A late reply could otherwise be taken for the answer to the next request, so the
        // connection is dropped.
        Lost();
        return -1;
    }
    memcpy(rdbackbuff, reply, LASER_REPLY_SIZE);
    return 0;
}

int jcmWriteLaserSensorRegs(int16_t len, uint8_t *wrValue, uint8_t *rcvbuff)
{
    (void)len;
    (void)rcvbuff;
    // Nothing is sent: bytes 0xFF and 0xFE give -2 here and 65534 from jcmSetTwoByte.
    return (int16_t)(((uint16_t)wrValue[0] << 8) | wrValue[1]);
}

uint16_t jcmSetTwoByte(uint8_t *wrValue) { return (uint16_t)(((uint16_t)wrValue[0] << 8) | wrValue[1]); }

int jcmReconnectLaserSensorCom(uint8_t enable, const char *ipaddr, uint16_t port, uint16_t period, int16_t num)
{
    if (enable == 1) {
        jdevCloseTcpIpSocket();
        for (int attempt = 0; attempt < num; ++attempt) {
            if (jdevLaserConnectTo(ipaddr, port) == 0) {
                Connected();
                break;
            }
            SharedStore(g_lts_con_state, 0);
            // No pause follows the last try: 3 failed tries with period 2 sleep twice, 4 seconds
            // in all.
            if (attempt + 1 < num) sleep(period);
        }
    }
    return SharedLoad(g_lts_con_state);
}

void jdevGetLTSErrorState(uint16_t *error_state)
{
    *error_state = lasersensor_cmd.load() == kConnectCmd && SharedLoad(g_lts_con_state) == 0 ? 1 : 0;
}
