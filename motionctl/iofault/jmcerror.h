#ifndef MOTIONCTL_IOFAULT_JMCERROR_H
#define MOTIONCTL_IOFAULT_JMCERROR_H

// Error and alarm words of the motion control block: the command gate, the
// main/sub error code and the alarm code that clients see, and the reads and
// resets of the words. Nothing here takes a lock; every word is one aligned
// 32-bit store.

#include <stdint.h>

// 1 while a fault that blocks commands is present, else 0.
int jmcGetAllError(void);
// The same, with the auxiliary UDP link's own loss (command-point error 83
// or 84, raised each cycle while that link is down) not counted: what may
// still let go of the link is not held up by the fault of that link.
int jmcGetAllErrorButExAxisLink(void);

// 1 and the first fault (alarm) by priority; 0 with both codes 0 when none.
// While a fault holds motion blocked (jmcLatchErrorCode) and no fault is
// present any more, the latched fault's codes.
int jmcGetMCErrorCode(int *mainCode, int *subCode);

// A fault stopped the program and blocks motion until the error reset: the
// fault present now is kept as the reported code, so that a fault that clears
// by itself (a slave back on the bus) still explains refused moves. The first
// fault is kept until a reset clears every error (jmcResetAllError answering
// 0) or jmcClearLatchedErrorCode.
void jmcLatchErrorCode(void);
// 1 with the latched fault (slave: its slave 0..7 for main code 6) while one
// is latched and no fault is present; else 0 with all 0.
int jmcGetLatchedError(int *mainCode, int *subCode, int *slave);
// 1 while a fault is latched, whether or not a fault is present; else 0.
int jmcErrorCodeIsLatched(void);
void jmcClearLatchedErrorCode(void);
int jmcGetMCAlarmCode(int *mainCode, int *subCode);

// Copies of single words, zero-extended; 0.
int jmcGetCmdPointError(uint64_t *pointError);
int jmcGetIOError(uint64_t *ioError);
int jmcGetGripperError(uint64_t *gripperError);
int jmcGetParaError(uint64_t *paraError);
int jmcGetServoError(uint64_t *servoError);

// Resets; 0. The command-point reset keeps the latched codes.
int jmcResetCmdPointError(void);
int jmcResetIOError(void);
int jmcResetGripperError(void);
int jmcResetParaError(void);

// Clears what a reset may clear, and on 0 the latched fault too; 0, or -1
// while a fault remains that only its own check or loader clears. errorFlag
// is 1 when any fault was found.
int jmcResetAllError(uint8_t *errorFlag);
// The same, but the latched fault stays for the caller to clear once the
// rest of its reset is done too (the stop of what ran).
int jmcResetAllErrorKeepingLatch(uint8_t *errorFlag);

int jmcGetInterfereAlarm(void);
int jmcGetSafetyPlaneAlarm(void);
// 1 while a pause or stop request is pending.
int jmcAbnormalState(void);
int jmcGetHalDataAbnormal(uint8_t *abnormalFlag);

// Logs the command and measured joints and encoder counts; 0.
int jmcMotionNotDoneRecord(void);

// Test hook: sets cmdPointError to 0x10000000 + num for the codes it allows; 0.
int jmcTestCmdPointError(uint8_t num);

// Sets the alarm word from a change of the shoulder, elbow or wrist bit.
int configChange(uint64_t config_now, uint64_t config_next);

#endif
