#ifndef PERIDRV_JDEVUDPDRIVER_H
#define PERIDRV_JDEVUDPDRIVER_H

// UDP auxiliary controller: four auxiliary servos, 128 extended DI and DO,
// analog IO and welding set-points exchanged as one frame each way every
// period, with frame-loss and disconnect supervision and reconnection.

#include <stdint.h>

#define AUX_SERVO_NUM 4
#define AUX_PIOIN_NUM 8
#define AUX_PIOOUT_NUM 8
#define AUX_ADCIN_NUM 4
#define AUX_ADCOUT_NUM 4

#define UDP_AUX_FRAME_HEAD 0x5A5A
#define UDP_AUX_OUT_FRAME_LEN 154
#define UDP_AUX_IN_FRAME_LEN 160
#define UDP_AUX_LOSS_SLOTS 1000
#define UDP_AUX_DEFAULT_IP "192.168.58.88"

// Shared with the motion cycle, the task cycle and the state packets without
// a lock: every field is a naturally aligned word written whole.
typedef struct {
    uint16_t frameHead;
    uint16_t servo_control_word[AUX_SERVO_NUM];
    uint16_t servo_status_word[AUX_SERVO_NUM];
    uint16_t servo_home_control[AUX_SERVO_NUM];
    uint16_t servo_home_staus[AUX_SERVO_NUM];
    uint16_t servo_errorcode[AUX_SERVO_NUM];
    int64_t servo_pos_cmd[AUX_SERVO_NUM];
    int64_t servo_pos_fbk[AUX_SERVO_NUM];
    float servo_home_search_vel[AUX_SERVO_NUM];
    float servo_home_latch_vel[AUX_SERVO_NUM];
    float servo_home_actual_search_vel[AUX_SERVO_NUM];
    float servo_home_actual_latch_vel[AUX_SERVO_NUM];
    uint8_t servo_activation_status[AUX_SERVO_NUM];
    uint16_t digital_input[AUX_PIOIN_NUM];
    uint16_t digital_output[AUX_PIOOUT_NUM];
    uint16_t analogue_input[AUX_ADCIN_NUM];
    uint16_t analogue_output[AUX_ADCOUT_NUM];
    float welding_current_input;
    float welding_current_output;
    float welding_voltage_input;
    float welding_voltage_output;
    uint16_t udpSendFrameCount;
    uint16_t udpRecvFrameCount;
    uint16_t inputErrorCode;
} AUX_SERVO_DATA;

extern AUX_SERVO_DATA g_auxServoData;

// Accessors of the data record; setters only store, the value goes out with
// the next output frame. All 0.
int jdevGetAuxServoPos(int64_t *aux_servo);
int jdevGetAuxServoStatus(uint16_t *aux_servo);
int jdevGetAuxServoHomeStatus(uint16_t *home_status);
int jdevGetAuxServoHomeParam(float *servo_home_search, float *servo_home_latch);
int jdevGetAuxErrorCode(uint16_t *error_code);
int jdevGetAuxDin(uint16_t *digital_input);
int jdevGetAuxAin(uint16_t *ana_input);
int jdevGetAuxActualVoltage(float *voltage);
int jdevGetAuxActualCurrent(float *current);
int jdevSetAuxServoControl(uint16_t *contro_word);
int jdevSetAuxServoPos(int64_t *servo_pos_cmd);
int jdevSetAuxServoHomeControl(uint16_t *contro_word);
int jdevSetAuxServoHomeParam(float *servo_home_search, float *servo_home_latch);
int jdevSetAuxServoActivationStatus(uint8_t *status);
int jdevSetAuxDout(uint16_t *digital_output);
int jdevSetAuxAout(uint16_t *ana_output);
int jdevSetAuxVoltage(float voltage);
int jdevSetAuxCurrent(float current);

// Link settings: 4 when a value is out of range (nothing stored), else 0.
int jdevSetUDPClientComParam(const char *ip, int port, int period, uint16_t lossPkgTime, uint16_t lossPkgNum,
                             uint16_t disconnectTime, uint8_t reconnectEnable, uint16_t reconnectPeriod,
                             uint16_t reconnectNum, uint8_t selfStartEnable);
// ip: a buffer of 20 bytes. 0.
int jdevGetUDPClientComParam(char *ip, int *port, int *period, uint16_t *lossPkgTime, uint16_t *lossPkgNum,
                             uint16_t *disconnectTime, uint8_t *reconnectEnable, uint16_t *reconnectPeriod,
                             uint16_t *reconnectNum, uint8_t *selfStartEnable);
// 0 loaded, -1 already loaded, 1 the threads did not start or the peer
// address is not IPv4 text (link state 1).
int jdevLoadUDPDriver(void);
// 0 unloaded, -1 not loaded, 1 the threads did not stop. The record stays.
int jdevUnloadUDPDriver(void);
// comState 0 no fault, 1 link lost, 2 frame loss or peer error; reconnectState 1 while frames miss.
int jdevGetUDPClientComState(uint8_t *comState, uint8_t *reconnectState);
int jdevGetUDPDriverState(uint8_t *state);
// Reloads after a link failure; only logs otherwise. 0.
int jdevUDPClientComReset(void);
int jdevUDPClientComClose(void);

// The two cyclic threads and their bodies.
int UDPClientThreadCreate(void);
int UDPClientThreadDestroy(void);
void *judpThreadInputRoutine(void *arg);
void *judpThreadOutputRoutine(void *arg);
// The input thread's set-up: the socket, the peer and its receive time-out.
// 0, or -1 (logged; a peer address that is not IPv4 fails the link with state 1).
int UDPClientSocketOpen(void);
void UDPClientSocketClose(void);
// One input cycle: waits up to five periods for the peer's frame. 0.
int UDPClientInputUpate(void);
// One output cycle: builds and sends the next frame. 0, or -1 after a send error.
int UDPClientOutputUpdate(void);

// The output frame of the record's current values (154 bytes).
void UDPClientBuildOutputFrame(uint8_t *frame);
// Supervision and application of one received datagram of len bytes. 0.
int UDPClientProcessInputFrame(const uint8_t *frame, int len);
// CRC-16/MODBUS.
uint16_t crc16table(uint8_t *ptr, uint16_t len);

// Link state, for the supervision's tests.
typedef struct {
    uint8_t comState, reconnectState, loaded, driverExit;
    uint16_t curDisconnTime, chkLossPkgNum, curPkgNum, lossedPkgCount;
    int sockfd;
} UDP_LINK_STATE;
void jdevUDPGetLinkState(UDP_LINK_STATE *state);

#endif
