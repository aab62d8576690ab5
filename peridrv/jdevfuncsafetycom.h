#ifndef PERIDRV_JDEVFUNCSAFETYCOM_H
#define PERIDRV_JDEVFUNCSAFETYCOM_H

// Functional-safety board: the cyclic link to its two controllers over two
// serial lines (real-time and configuration frames every 4 ms, their 11-byte
// answers with the alarm code), the request-and-answer services (firmware
// upgrade, log read-out, version) and the setters that fill the frames.

#include <pthread.h>
#include <stdint.h>

#include <atomic>

#define UART1_DEV_ADDR "/dev/ttyS4"
#define UART2_DEV_ADDR "/dev/ttyS7"
#define UART_BAUD_RATE 1500000
#define CRC_CONST_CODE 0x8408
#define UPGRADE_BUF_SIZE 200
#define RECV_LOG_BUF_SIZE 209

#define FS_FRAME_HEAD 0x7D
#define FS_FRAME_END 0x0E
#define FS_CMD_RT 1
#define FS_CMD_CONFIG 2
#define FS_CMD_RESET 3
#define FS_CMD_VERSION 0x12
#define FS_CMD_LOG 0xE2
#define FS_CMD_ERASE 0xF0
#define FS_CMD_BLOCK 0xF1
#define FS_CMD_FINISH 0xF2

// Alarm code of a link that keeps failing.
#define FS_ALARM_LINK_FAILURE 145
// Consecutive failures of one kind tolerated before 145 is raised.
#define FS_MAX_FAILURES 125

// Longest wait for one byte: in the 4 ms cycles, for a service answer and the
// version, and for the flash-erase answer.
#define FS_CYCLE_WAIT_MS 4
#define FS_SERVICE_WAIT_MS 1000
#define FS_ERASE_WAIT_MS 10000

#pragma pack(push, 1)
typedef struct {
    uint8_t frame_head;
    uint8_t slave_addr;
    uint8_t slave_sid;
    uint8_t cmd_code;
    uint16_t data_length;
    float target_joint_pos[6];
    float actual_joint_pos[6];
    int32_t robot_mode;
    int32_t robot_state;
    int32_t tool_no;
    float tool_frame_pose[6];
    int32_t hs_encoder_value[6];
    int32_t ls_encoder_value[6];
    int32_t actual_joint_torque[6];
    uint16_t digital_input1;
    uint16_t digital_input2;
    uint16_t counter_id[7];
    uint16_t counter_crc[7];
    float reserved[12];
    uint16_t crc;
    uint8_t frame_end;
} FUNC_SAFETY_RT_FRAME;

typedef struct {
    uint8_t frame_head;
    uint8_t slave_addr;
    uint8_t slave_sid;
    uint8_t cmd_code;
    uint16_t data_length;
    int32_t robot_type;
    float dh_cmpst[6];
    float cog[4];
    float joint_colli_level[6];
    float joint_colli_factor[6];
    int32_t joint_colli_time;
    uint8_t coll_detect_method;
    int32_t robot_safety_state;
    int32_t safety_plane_onff;
    float safety_plane_param[5];
    int32_t over_speed_onoff;
    float safety_speed;
    float robot_install_angle[2];
    uint8_t friction_onoff;
    float friction_level[6];
    float joint_soft_limit[12];
    uint8_t momentum_power_onoff;
    float momentum_limit;
    float power_limit;
    uint8_t tool_direction_onoff;
    float tool_direction_param[4];
    uint16_t crc;
    uint8_t frame_end;
} FUNC_SAFETY_FRAME;
#pragma pack(pop)

static_assert(sizeof(FUNC_SAFETY_RT_FRAME) == 245, "real-time frame is 245 bytes on the line");
static_assert(sizeof(FUNC_SAFETY_FRAME) == 249, "configuration frame is 249 bytes on the line");

// ---- module state, shared by the link, the services and the setters ----
extern FUNC_SAFETY_RT_FRAME g_fs_rt_frame;
extern FUNC_SAFETY_FRAME g_fs_frame;
extern std::atomic<uint16_t> g_fs_alarm_code;
extern std::atomic<uint8_t> g_is_fs_frame;  // pending configuration sends, saturating at 255
extern std::atomic<uint8_t> g_is_reset_alarm_code;
extern int g_fd_uart1, g_fd_uart2;  // -1 while closed
extern std::atomic<uint8_t> rtPauseOutputFlag, rtPauseInputFlag;
extern pthread_t g_outtid, g_intid;
extern std::atomic<int> monitorPkgCountFlag, sendPkgCount, recvPkgCount;
extern int wErrCnt1, wErrCnt2, wErrCnt3, wErrCnt4, wErrCnt5, wErrCnt6, rErrCnt1, rErrCnt2;
extern char safetyBoardAVersion[1024], safetyBoardBVersion[1024];

// ---- link ----
int jdevFuncSafetyCommThreadCreate(void);
int jdevFuncSafetyCommThreadDestroy(void);
int jdevGetRobotSafetyAlarmCode(uint16_t *alarm_code);
int jdevResetRobotSafetyAlarmCode(void);
int jdevSetSafetyComMonitorStart(void);
int jdevSetSafetyComMonitorStop(void);
int jdevSetSafetyComMonitorClear(void);
int jdevGetSafetyComPkgCount(int *sendCount, int *recvCount);

// Receives one frame: 0 complete with the expected command, -2 complete with
// another, -1 on a bad header, a frame longer than bufSize, a read error or no
// byte within waitMs. *length gets the frame length (0 on failure).
int jdevSafetyGetPkgWait(int fd, uint8_t command, uint8_t *buffer, uint16_t bufSize, uint16_t *length,
                         int waitMs);
// The same with a service's wait and a buffer of RECV_LOG_BUF_SIZE bytes (12
// for the answers of the real-time and configuration frames).
int jdevSafetyGetPkg(int fd, uint8_t command, uint8_t *buffer, uint16_t *length);

uint16_t GetCrcCheckValue(const uint8_t *data, uint32_t length);
int UartDevInit(void);

// Builds the 9-byte frame with an empty payload for one board.
void FuncSafetyEmptyFrame(uint8_t slave, uint8_t command, uint8_t frame[9]);

// One 4 ms step of each thread.
void FuncSafetyFrameOutputUpdate(void);
void FuncSafetyFrameInputUpdate(void);
void *FuncSafetyFrameOutputThread(void *);
void *FuncSafetyFrameInputThread(void *);

#endif
