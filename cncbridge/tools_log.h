#ifndef CNCBRIDGE_TOOLS_LOG_H
#define CNCBRIDGE_TOOLS_LOG_H
// The bridge's own log: one file per date under the bridge's log directory,
// rotated by size. Same calls as the controller's log module, fixed settings.

#include <stdint.h>
#include <stdio.h>

typedef enum {
    LOG_UNKNOWN = 0,
    LOG_DEBUG = 1,
    LOG_INFO = 2,
    LOG_WARN = 3,
    LOG_ERR = 4,
    LOG_FATAL = 5,
} severity_e;

#define BRIDGE_LOG_DIR "/usr/local/etc/controller/rblog/focas/"
#define BRIDGE_LOG_ROTATE_BYTES 262144
#define BRIDGE_LOG_ROTATE_DEPTH 3
#define BRIDGE_LOG_MAX_FILES 40
#define BRIDGE_LOG_NAME_LEN 256

extern char g_LogFileName[BRIDGE_LOG_MAX_FILES][BRIDGE_LOG_NAME_LEN];
extern uint16_t g_LogFileNum;

int Write_Log(severity_e severity, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
int LogModuleInit(void);
bool elog_file_rotate(const char *name, int max_rotate);
int FileDirCreate(const char *dir);
int ReadFileName(const char *dir, int type, uint16_t *num, char name[][BRIDGE_LOG_NAME_LEN]);
int SetLogLevel(severity_e severity);
severity_e GetLogLevel(void);
long Get_File_Size(const char *filename);
int ReadFileLineNum(const char *filename, uint16_t *line_num);
int LogFileCheck(const char *dir, char name[][BRIDGE_LOG_NAME_LEN], int file_max_num,
                 long file_max_size_byte);

// Host path of a system path: under $ROBOT_ROOT when it is set.
void BridgeHostPath(const char *sysPath, char *out, size_t cap);
// Milliseconds text of a line's time stamp (no leading zeros).
void BridgeLogTimeText(int hour, int min, int sec, unsigned ms, char *out, size_t cap);

#endif
