#ifndef CMDIFACE_CLIENTLINK_KXCMDFBKCNDEREGS_H
#define CMDIFACE_CLIENTLINK_KXCMDFBKCNDEREGS_H

// The register banks of the data exchange and the ServoJ time-stamp queue.
// The registers are shared without a lock (one store per value); the queue
// has one writer path (the ServoJ functions) and one reader (the output
// thread of the data exchange).

#include <stdint.h>

#pragma pack(push, 1)
typedef struct {
    uint8_t std_DO_mask;
    uint8_t std_DO_box;
    uint8_t cfg_DO_mask;
    uint8_t cfg_DO_box;
    uint8_t cfg_DO_tool_mask;
    uint8_t cfg_DO_tool;
    uint8_t std_AO_mask;
    double std_AO0_box;
    double std_AO1_box;
    double std_AO0_tool;
    uint8_t input_BIT_reg[16];
    double input_DOUBLE_reg[64];
    int32_t input_INT_reg[64];
} CNDE_INPUT_DATA;
#pragma pack(pop)

typedef struct {
    uint8_t output_BIT_reg[16];
    double output_DOUBLE_reg[64];
    int32_t output_INT_reg[64];
} CNDE_OUTPUT_DATA;

extern CNDE_INPUT_DATA cnde_input_data;
extern CNDE_OUTPUT_DATA cnde_output_data;

// Each returns 0, or -1 (nothing touched) when start + count exceeds the bank.
int jcmReadInputBITRegs(uint8_t start, uint8_t count, int32_t *values);
int jcmReadInputINTRegs(uint8_t start, uint8_t count, int32_t *values);
int jcmReadInputDBLRegs(uint8_t start, uint8_t count, double *values);
int jcmReadOutputBITRegs(uint8_t start, uint8_t count, int32_t *values);
int jcmReadOutputINTRegs(uint8_t start, uint8_t count, int32_t *values);
int jcmReadOutputDBLRegs(uint8_t start, uint8_t count, double *values);
int jcmWriteOutputBITRegs(uint8_t start, uint8_t count, const int32_t *values);
int jcmWriteOutputINTRegs(uint8_t start, uint8_t count, const int32_t *values);
int jcmWriteOutputDBLRegs(uint8_t start, uint8_t count, const double *values);

typedef struct {
    uint64_t servoJCmdNum;
    uint64_t servoJRecvCmdTime;  // ns of the real-time clock
    uint64_t servoJPutCmdTime;   // ns of the real-time clock
    int32_t timestamp1Assigned;
    int32_t timestamp2Assigned;
} ServoJTimestampNode;

#define SERVOJ_TIMESTAMP_NODES 256
typedef struct {
    ServoJTimestampNode timestamp[SERVOJ_TIMESTAMP_NODES];
    int32_t read;
    int32_t write;
} SERVOJ_TIMESTAMP_QUEUE;

void initServoJTimestampQueue(void);
// kind 1 receive time, kind 2 queue time; 0, or -1 for another kind or a
// kind-2 number that is not the one at the write index.
int updateServoJTimestamp(uint64_t id, uint64_t timeNs, int kind);
// 0 with the node at the read index when it is complete, else -1.
int readCompleteData(ServoJTimestampNode *node);
void updateReadPoint(void);
int isServoJTimestampQueueEmpty(void);
int isServoJTimestampQueueFull(void);

// The five values of the output variable "servoj_time": number, receive,
// queue, taken and done times of the oldest set-point whose times are all
// known, consuming it; five zeros when none is complete.
void cndeServoJTimeTake(uint64_t values[5]);

#endif
