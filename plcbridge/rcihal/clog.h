#ifndef PLCBRIDGE_RCIHAL_CLOG_H
#define PLCBRIDGE_RCIHAL_CLOG_H

// Rolling file logger of the bridge: plain-text files of bounded size that
// roll into path.1 ... path.(fileCnt - 1). Each record is a UTC time prefix
// and the caller's text; calls on one logger are serialised.

#include <pthread.h>
#include <stdint.h>

namespace plcbridge {

struct CLogger_t {
    int fd;              // current file, -1 when closed
    int fileCnt;         // files kept, current one included; <= 0 at init: 15
    uint32_t currSize;   // bytes in the current file
    uint32_t maxSize;    // size at which the file rolls; 0 at init: 2 MiB
    char path[4096];     // system path of the current file
    int bufSize;         // record buffer size; <= 0 at init: 2048
    char *buf;           // record buffer
    int writeTimeFlag;   // unused
    pthread_mutex_t lock;
};

// 0 on success, -1 when the file cannot be opened (or is not a plain file
// of this process's user with one link) or the buffer cannot be allocated.
int CLogInitLogger(CLogger_t *logger, const char *path);
int CLog(CLogger_t *logger, const char *format, ...) __attribute__((format(printf, 2, 3)));
void CLogUninitLogger(CLogger_t *logger);
void RollLogFile(CLogger_t *logger);

}  // namespace plcbridge

#endif
