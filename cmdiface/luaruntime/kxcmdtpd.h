#ifndef CMDIFACE_LUARUNTIME_KXCMDTPD_H
#define CMDIFACE_LUARUNTIME_KXCMDTPD_H

// Trajectory recording files: the values exchanged with the task manager's
// recorder, the text file a recording is saved as, the save thread, the five
// preload buffers of a program and the readers behind the Lua built-ins.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "luaruntime_types.h"

// Recording parameters set by a client or a program.
typedef struct TPD_PARAM {
    uint8_t ptype;
    char fname[30];
    uint8_t period_ms;
    uint16_t di_choose;
    uint16_t do_choose;
    bool is_set_param;
} TPD_PARAM;

enum { TPD_PRELOAD_SLOTS = 5 };

// Trajectories preloaded by a program.
typedef struct TPD_READ_INFO {
    TPD buffer[TPD_PRELOAD_SLOTS];
    char traj_name[TPD_PRELOAD_SLOTS][30];  // empty when free
    uint8_t num_idx;                        // buffers in use
    uint8_t exception;                      // 0, 1 no free buffer, 3 not saved, 4 damaged file
} TPD_READ_INFO;

// Exchange values with the task manager.
void jciGetTPDParam(TPD_PARAM *param);
void jciSetTPDParam(const TPD_PARAM *param);
void jciGetTPDCmd(uint8_t *cmd);
void jciSetTPDCmd(int cmd);
void jciGetTPDRecordInfo(TPD_RECORD_INFO *info);
void jciSetTPDRecordInfo(const TPD_RECORD_INFO *info);
void jciGetTPDRecordState(uint8_t *value);
void jciSetTPDRecordState(int state);
void jciGetTPDRecordScale(uint8_t *value);
void jciSetTPDRecordScale(int scale);
void jciTPDGetTPDException(uint8_t *value);
void jciTPDClearAlarm(void);
// Clears the parameters, the command and the finished recording (start-up).
void jciTPDExchangeInit(void);

// Saves the working copy; 0 done, 1 not saved (no file is left behind and
// an older file of the name stays as it was).
int jciTPDSaveRecord(void);
// Body of the one-shot save thread: copies the finished recording and saves
// it; a failure raises the alarm 3, a success tells the clients.
void *jciTPDSaveRecordThread(void *arg);
// Starts that thread (default attributes, detached); 0 when started.
int jciTPDSaveRecordThreadStart(void);
// Waits until no save thread is running (shutdown and tests).
void jciTPDSaveRecordWait(void);

void jciTPDPreReadInit(void);
// 0 loaded (or already loaded, or no free buffer: alarm 1), 1 no such file.
int jciTPDPreReadRecord(const char *name);
// 0 done, 1 no such file, -1 a damaged file.
int jciTPDReadRecord(const char *name, TPD *dst);

// True for a name a recording file may have: not empty, shorter than 30
// characters, no "/", not "." or "..", no control character.
bool jciTPDNameIsPlain(const char *name);

#endif
