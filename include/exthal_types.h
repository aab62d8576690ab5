#ifndef INCLUDE_EXTHAL_TYPES_H
#define INCLUDE_EXTHAL_TYPES_H

// Records of the external-device HAL shared with the other libraries of the
// controller process: the mutex block `g_Thread`, the queue message record,
// the client-port socket records, the thread-id and program-file records,
// and the IO records exchanged with the motion controller.

#include <netinet/in.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>

// Mutex block: one process-wide instance, `g_Thread`. The order of the
// members is fixed; members 8, 16 and 17 are reserved.
typedef struct _THREAD_MUTEX {
    pthread_mutex_t mutex_tp_cmdrcv;         // 0: closing the 8080 connection
    pthread_mutex_t mutex_tp_fbkstate;       // 1: closing the 8081 connection
    pthread_mutex_t mutex_tp_openfbkstate;   // 2: closing 8083 and 20002
    pthread_mutex_t mutex_tp_commonstate;    // 3: closing 20001 and 20004
    pthread_mutex_t mutex_tp_HBcom;          // 4: closing the heartbeat connection
    pthread_mutex_t mutex_tp_cnde;           // 5: closing the 30004 connection
    pthread_mutex_t mutex_web_cmdrcv;        // 6: closing the 8060 connection
    pthread_mutex_t mutex_web_fbkstate;      // 7: closing the 8061 connection
    pthread_mutex_t mutex_web_ctrlstate;     // 8: reserved
    pthread_mutex_t mutex_node_rcvcmd;       // 9: closing the 8065 connection
    pthread_mutex_t mutex_node_fbkstate;     // 10: closing the 8066 connection
    pthread_mutex_t mutexCmd_Inst;           // 11: instant command queue
    pthread_mutex_t mutexCmd_Seq;            // 12: sequential command queue
    pthread_mutex_t mutexCmd_SeqInst;        // 13: sequential-instant command queue
    pthread_mutex_t mutexSendCmd;            // 14: outgoing command queue
    pthread_mutex_t mutex_write_log;         // 15: reply router's log lines
    pthread_mutex_t mutexSendCTLState;       // 16: reserved
    pthread_cond_t condSendCTLState;         // 17: reserved
    pthread_mutex_t mutex_cycledata_8061_8081;  // 18: controller-state area
    pthread_mutex_t mutex_cycledata_8063;       // 19: 1 ms frame area
    pthread_mutex_t mutex_cycledata_8083;       // 20: open-state area
    pthread_mutex_t mutex_cycledata_10000;      // 21: heartbeat-state area
    pthread_mutex_t mutex_cycledata_20001;      // 22: common-state area
    pthread_mutex_t mutex_cycledata_20002;      // 23: special-state area
    pthread_mutex_t mutex_cycledata_20004;      // 24: real-time-state area
    pthread_mutex_t mutex_udp_20007;            // 25: UDP command socket
} THREAD_MUTEX;

// One message of every System V queue of the system.
#define MSG_BODY_SIZE 2048
typedef struct _msg_data {
    long msg_type;            // channel number on the client queues
    char msg[MSG_BODY_SIZE];  // text or binary frame
    long msg_len;             // heartbeat requests: the bytes read; else 0
} msg_data;

// One client port's socket record.
typedef struct _SOCKINFO {
    int listensocket;             // listening socket (TCP) or the datagram socket (UDP)
    int connsocket;               // TCP: connection (-1/0 none); UDP: channel state
    struct sockaddr_in servaddr;  // bind address, then the last peer's address
    int bconnect;                 // TCP: 1 while a client is connected
} SOCKINFO;

// Thread ids of the client-port threads; all bits set marks "not started".
typedef struct _THREAD_ID_COM {
    pthread_t tid_rcvcmd_tp;
    pthread_t tid_rpycmd;
    pthread_t tid_tp_statesend;
    pthread_t tid_tp_openstatesend;
    pthread_t tid_tp_commonstate;
    pthread_t tid_tp_realtimestate;
    pthread_t tid_tp_specialstate;
    pthread_t tid_tp_hbcom;
    pthread_t tid_rcvfile_tp;
    pthread_t tid_rcvcmd_web;
    pthread_t tid_web_statesend;
    pthread_t tid_web_filerev;
    pthread_t tid_web_ctrlstatesend;
    pthread_t tid_web_ctrlstateFrame;
    pthread_t tid_web_ctrltimer;
    pthread_t tid_tp_cnde;
    pthread_t tid_cnde_frame;
    pthread_t tid_web_ts_state;
    pthread_t tid_xmlrpc_server_rm;
    pthread_t tid_rcvcmd_node;
    pthread_t tid_rcvfile_node;
    pthread_t tid_sendstate_node;
    pthread_t tid_rcvcmd_UDP;
} THREAD_ID_COM;

#define EXHAL_THREAD_NOT_STARTED ((pthread_t)~(pthread_t)0)

// Program-file record, used only by the command interface.
typedef struct _FILEINFO {
    FILE *ft;
    FILE *ftmp;
    char filename[256];
    int enbled;
    uint8_t autoload_flag;
    char default_prog_name[256];
} FILEINFO;

// ---- IO records of the 0.5 ms IO buffer thread ----

typedef struct _GRIPPER_STATUS_EXHAL {
    int id_gripper, gripMufcter, gripType, act, done, error, cmdNum, tarPos, curPos, tarSpd,
        curSpd, tarTor, curTor, curVol, curTem, gripper_ret, rsv;
} GRIPPER_STATUS_EXHAL;

typedef struct _TOOLBOX_STATUS_EXHAL {
    uint16_t toolbox_status;         // cabinet safety-input word
    uint16_t toolbox_PowerFailDete;  // power-fail detection bits (12 to 15 of that word)
} TOOLBOX_STATUS_EXHAL;

typedef struct _DIAI_STATUS_EXHAL {
    uint16_t exhalSysDin;
    uint16_t exhalAxleDin;
    uint16_t exhalSysAin[2];
    uint16_t exhalAxleAin;
} DIAI_STATUS_EXHAL;

typedef struct _AXLESENSOR_STATUS_EXHAL {
    int id_company;
    int id_device;
    int32_t AxleSensorData[6];
    uint32_t AxleSensorData_2data[2];
    int axle_ret;
} AXLESENSOR_STATUS_EXHAL;

typedef struct _HALEXDEVICE_STATUS_EXHAL {
    GRIPPER_STATUS_EXHAL gripperStatus;
    TOOLBOX_STATUS_EXHAL toolboxStatus;
    DIAI_STATUS_EXHAL DIAIStatus;
    AXLESENSOR_STATUS_EXHAL AxleSensorStatus;
} HALEXDEVICE_STATUS_EXHAL;

typedef struct _GRIPPER_CONTROL_EXHAL {
    int id_gripper, gripMufcter, gripType, act, pos, speed, force, cmdNum, maxTime;
    uint8_t threshold;
    int gripper_ret, rsv;
} GRIPPER_CONTROL_EXHAL;

typedef struct _DOAO_STATUS_EXHAL {
    uint16_t exhalSysDout;
    uint16_t exhalAxleDout;
    uint16_t exhalSysAout[2];
    uint16_t exhalAxleAout;
} DOAO_STATUS_EXHAL;

typedef struct _AXLESENSOR_CONFIG_EXHAL {
    int id_company, id_device, axle_ret;
} AXLESENSOR_CONFIG_EXHAL;

typedef struct _HALEXDEVICE_CONFIG_EXHAL {
    GRIPPER_CONTROL_EXHAL gripperConfig;
    DOAO_STATUS_EXHAL DOAOStatus;
    AXLESENSOR_CONFIG_EXHAL AxleSensorStatus;
} HALEXDEVICE_CONFIG_EXHAL;

// Frames of the CNC bridge (queues 16385 and 16386): packed, little-endian,
// ending in a CRC-16/MODBUS whose low-order byte comes first.
#pragma pack(push, 1)
typedef struct _FOCAS_CTRL {
    uint16_t frame_head;          // 0x5A5A
    uint16_t device_type;         // 5
    uint16_t device_manucfactor;  // 1
    int16_t com_connect;          // 1 connect, 1001 disconnect
    int16_t run;
    int16_t emergency;            // 0 engaged, 1 released
    int16_t door;
    int16_t axis4;                // chuck command 100 or 101, 0 none
    uint8_t type_a_rd;
    uint8_t addr_s_rd;
    uint8_t addr_e_rd;
    uint8_t len_rd;
    uint8_t type_a_wr;
    uint8_t addr_s_wr;
    uint8_t addr_e_wr;
    uint8_t len_wr;
    uint8_t value_wr[5];
    char CNCip[30];
    uint16_t port;
    uint8_t crc_h;
    uint8_t crc_l;
} FOCAS_CTRL;

typedef struct _FOCAS_SYS_STATE {
    uint16_t frame_head;  // 0xA5A5
    uint16_t device_type;
    uint16_t device_manucfactor;
    int16_t com_state;    // 0 connected to the CNC
    char CNC_type[2];
    int16_t run_state;
    int16_t emergency_state;
    int16_t alarm_state;
    int16_t door_state;
    int16_t axis4_state;
    uint8_t read_value[5];
    uint8_t crc_h;
    uint8_t crc_l;
} FOCAS_SYS_STATE;
#pragma pack(pop)
static_assert(sizeof(FOCAS_CTRL) == 63, "CNC control frame is 63 bytes");
static_assert(sizeof(FOCAS_SYS_STATE) == 27, "CNC state frame is 27 bytes");

extern THREAD_MUTEX g_Thread;
extern THREAD_ID_COM thread_id_com;
extern FILEINFO g_FileInfo;
extern HALEXDEVICE_STATUS_EXHAL halexDeviceStatus;
extern HALEXDEVICE_CONFIG_EXHAL halexDeviceConfig;
extern SOCKINFO g_TP_CmdSocketInfo, g_Web_CmdSocketInfo;

#endif
