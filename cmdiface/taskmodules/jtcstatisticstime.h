#ifndef CMDIFACE_TASKMODULES_JTCSTATISTICSTIME_H
#define CMDIFACE_TASKMODULES_JTCSTATISTICSTIME_H

// Running totals of standby, operation and fault time, advanced by the 10 ms
// task cycle and kept across restarts in stasticsTime.config, which a writer
// thread replaces once a second by write-then-rename.

#include <stdint.h>

#define STATISTICSTIME "/usr/local/etc/controller/stasticsTime.config"

typedef struct __attribute__((packed)) ROBOT_STATISTICS_TIME {
    uint32_t standbyT_H;
    uint8_t standbyT_M;
    uint8_t standbyT_S;
    uint32_t operationT_H;
    uint8_t operationT_M;
    uint8_t operationT_S;
    uint32_t faultT_H;
    uint8_t faultT_M;
    uint8_t faultT_S;
} ROBOT_STATISTICS_TIME;

extern ROBOT_STATISTICS_TIME statisticeTime;

// Recovers and loads the totals, starts the writer thread. 0, or -1 when the
// thread cannot be started.
int jtcStatisticsTimeModuleInit(void);
// One 10 ms step of the operation total (argument unused). 0.
int jtcStatisticsTimeSetRunningState(uint8_t runningState);
// One 10 ms step of the standby and fault totals (argument unused). 0.
int jtcStatisticsTimeSetBreakdownState(uint8_t breakdownState);
int jtcStatisticsTimeGetCurTime(uint32_t *standbyT_H, uint8_t *standbyT_M, uint32_t *operationT_H,
                                uint8_t *operationT_M, uint32_t *faultT_H, uint8_t *faultT_M);
// All nine totals to zero (the slice counters keep counting). 0.
int jtcStatisticsTimeResetTime(void);

// One pass of the writer: the totals into the temporary file, then the swap.
// 0, or -1 when the temporary file could not be written (no swap).
int jtcStatisticsTimeWriteOnce(void);

#endif
