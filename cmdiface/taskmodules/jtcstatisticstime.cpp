/*
 * Counts standby, operation and fault time in 10 ms slices and carries them into the seconds,
 * minutes and hours of one shared record. The task cycle steps the record under the mutex, while a
 * writer thread copies it under the same mutex and does its slow file work on the copy.
 * jtcStatisticsTimeModuleInit has to run first: it builds the file paths, repairs a swap that was
 * cut short and loads the saved totals before the thread starts.
 */
#include "cmdiface/taskmodules/jtcstatisticstime.h"
#include "cmdiface/taskmodules/jtcstatisticstime_testhooks.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include "basetools/sysroot.h"
#include "basetools/systhread.h"
#include "basetools/tools_log.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmcstatusfbk.h"

ROBOT_STATISTICS_TIME statisticeTime;
// The task cycle counts into the totals while the writer thread and the
// clients take them whole: every access to statisticeTime holds this.
static pthread_mutex_t statisticsTimeMutex = PTHREAD_MUTEX_INITIALIZER;

namespace {

const char kFolder[] = "/usr/local/etc/controller/";
const char kTempName[] = "stasticsTimeTemp.config";
const char kOldName[] = "stasticsTimeTempName.config";

// These three counters run from 0 to 99 and are not saved, so a restart drops the second that was
// under way.
uint8_t standbyStateTimeSliceCount = 0;
uint8_t operationStateTimeSliceCount = 0;
uint8_t faultStateTimeSliceCount = 0;
std::atomic<uint8_t> writeTimeToDBFlag{1};
std::atomic<bool> writerRunning{false};
// One log line per run of failed writes, not one a second.
bool writeFailLogged = false;

char tempPath[128];
char oldPath[128];

// One 10 ms slice of a total; the caller holds statisticsTimeMutex.
// The totals are a packed record: the hours word goes by value and comes
// back, for its address need not be aligned.
uint32_t advance(uint8_t *slices, uint32_t hours, uint8_t *minutes, uint8_t *seconds)
{
    // The hundredth call carries. With 99 slices, 59 seconds, 59 minutes and 7 hours, one more
    // call sets the three small counters to 0 and returns 8.
    if (++*slices <= 99) return hours;
    *slices = 0;
    if (++*seconds < 60) return hours;
    *seconds = 0;
    if (++*minutes < 60) return hours;
    *minutes = 0;
    return hours + 1;
}

bool exists(const char *sysPath) { return access(SysPath(sysPath).c_str(), F_OK) == 0; }

int renameSys(const char *from, const char *to) { return rename(SysPath(from).c_str(), SysPath(to).c_str()); }

void *threadWriteTimeToDB(void *)
{
    Write_Log(2, "the statics time thread id is %d", (int)syscall(SYS_gettid));
    while (writeTimeToDBFlag.load() == 1) {
        jtcStatisticsTimeWriteOnce();
        // The one-second pause is cut into ten parts, so a cleared flag ends it within about 100
        // ms.
        for (int i = 0; i < 10 && writeTimeToDBFlag.load() == 1; i++) usleep(100 * 1000);
    }
    writerRunning.store(false);
    return nullptr;
}

}  // namespace

int jtcStatisticsTimeWriteOnce(void)
{
    pthread_mutex_lock(&statisticsTimeMutex);
    // A whole copy under the lock keeps the task cycle from waiting for the disk and gives nine
    // values of one moment.
    ROBOT_STATISTICS_TIME t = statisticeTime;
    pthread_mutex_unlock(&statisticsTimeMutex);
    // The order is the file format: jtcStatisticsTimeModuleInit assigns the lines by position.
    const unsigned values[9] = {t.standbyT_H,   t.standbyT_M,   t.standbyT_S, t.operationT_H, t.operationT_M,
                                t.operationT_S, t.faultT_H,     t.faultT_M,   t.faultT_S};
    int fd = open(SysPath(tempPath).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    bool ok = fd >= 0;
    if (ok) {
        char text[128];
        int len = 0;
        for (unsigned v : values) len += snprintf(text + len, sizeof text - len, "%u\n", v);
        // A short write counts as a failure, and the data is flushed before the renames, so that
        // the saved name is not given to a file whose contents are still pending.
        ok = write(fd, text, len) == len && fsync(fd) == 0;
        ok = close(fd) == 0 && ok;
    }
    if (!ok) {
        // No complete copy: the saved file stays as it is.
        if (!writeFailLogged) Write_Log(4, "statics time temporary file %s not written", tempPath);
        writeFailLogged = true;
        return -1;
    }
    writeFailLogged = false;
    // Between the two renames no file has the saved name, but the complete copy lies under the
    // temporary one, where the next start finds it. On a first run there is nothing to move aside
    // and this rename has no effect.
    renameSys(STATISTICSTIME, oldPath);
    renameSys(tempPath, STATISTICSTIME);
    unlink(SysPath(oldPath).c_str());
    return 0;
}

int jtcStatisticsTimeModuleInit(void)
{
    snprintf(tempPath, sizeof tempPath, "%s%s", kFolder, kTempName);
    snprintf(oldPath, sizeof oldPath, "%s%s", kFolder, kOldName);
    // A missing saved file points to a swap cut short. The temporary file is tried first because
    // it is newer than the one moved aside.
    if (!exists(STATISTICSTIME)) {
        if (exists(tempPath))
            renameSys(tempPath, STATISTICSTIME);
        else if (exists(oldPath))
            renameSys(oldPath, STATISTICSTIME);
    }
    FILE *f = fopen(SysPath(STATISTICSTIME).c_str(), "r");
    if (f == nullptr) {
        printf("statics time init fail \n");
    } else {
        long v[9] = {0};
        char line[20];
        for (int i = 0; i < 9 && fgets(line, sizeof line, f) != nullptr; i++) v[i] = atol(line);
        fclose(f);
        pthread_mutex_lock(&statisticsTimeMutex);
        statisticeTime.standbyT_H = (uint32_t)v[0];
        statisticeTime.standbyT_M = (uint8_t)v[1];
        statisticeTime.standbyT_S = (uint8_t)v[2];
        statisticeTime.operationT_H = (uint32_t)v[3];
        statisticeTime.operationT_M = (uint8_t)v[4];
        statisticeTime.operationT_S = (uint8_t)v[5];
        statisticeTime.faultT_H = (uint32_t)v[6];
        statisticeTime.faultT_M = (uint8_t)v[7];
        statisticeTime.faultT_S = (uint8_t)v[8];
        pthread_mutex_unlock(&statisticsTimeMutex);
    }
    writeTimeToDBFlag.store(1);
    // The exchange lets one caller start the thread; a repeated call reloads the totals and leaves
    // the running writer alone.
    if (writerRunning.exchange(true)) return 0;
    pthread_t tid;
    if (SysThreadCreate(&tid, "staticstime", 1, 0, 1, threadWriteTimeToDB, nullptr) != 0) {
        writerRunning.store(false);
        Write_Log(5, "failed to create threadWriteTimeToDB");
        return -1;
    }
    return 0;
}

int jtcStatisticsTimeSetRunningState(uint8_t)
{
    STATUS_FBK status;
    jmcReadStatus(&status);
    uint8_t file = 0, cmd = 0;
    jciGetLuaFileInterpreterState(&file);
    jciGetLuaCmdInterpreterState(&cmd);
    if (status.runMode == 1 && (file == 1 || cmd == 1)) {
        pthread_mutex_lock(&statisticsTimeMutex);
        statisticeTime.operationT_H = advance(&operationStateTimeSliceCount, statisticeTime.operationT_H,
                                             &statisticeTime.operationT_M, &statisticeTime.operationT_S);
        pthread_mutex_unlock(&statisticsTimeMutex);
    }
    return 0;
}

// Standby advances on each call, fault or not, so a fault cycle is counted in both totals.
int jtcStatisticsTimeSetBreakdownState(uint8_t)
{
    pthread_mutex_lock(&statisticsTimeMutex);
    statisticeTime.standbyT_H = advance(&standbyStateTimeSliceCount, statisticeTime.standbyT_H,
                                         &statisticeTime.standbyT_M, &statisticeTime.standbyT_S);
    pthread_mutex_unlock(&statisticsTimeMutex);
    int mainCode = 0, subCode = 0;
    jmcGetMCErrorCode(&mainCode, &subCode);
    STATUS_FBK status;
    jmcReadStatus(&status);
    bool fault = mainCode == 2 || mainCode == 5 || mainCode == 9 || mainCode == 11 ||
                 status.slaveNumError != kxCtlSlaveNumOK || status.servoError != kxCtlServoOK;
    if (fault) {
        pthread_mutex_lock(&statisticsTimeMutex);
        statisticeTime.faultT_H = advance(&faultStateTimeSliceCount, statisticeTime.faultT_H,
                                             &statisticeTime.faultT_M, &statisticeTime.faultT_S);
        pthread_mutex_unlock(&statisticsTimeMutex);
    }
    return 0;
}

int jtcStatisticsTimeGetCurTime(uint32_t *standbyT_H, uint8_t *standbyT_M, uint32_t *operationT_H,
                                uint8_t *operationT_M, uint32_t *faultT_H, uint8_t *faultT_M)
{
    // One lock for all six values keeps hours and minutes together: at the carry from 7 h 59 min
    // to 8 h, a split read could give 7 h 0 min.
    pthread_mutex_lock(&statisticsTimeMutex);
    *standbyT_H = statisticeTime.standbyT_H;
    *standbyT_M = statisticeTime.standbyT_M;
    *operationT_H = statisticeTime.operationT_H;
    *operationT_M = statisticeTime.operationT_M;
    *faultT_H = statisticeTime.faultT_H;
    *faultT_M = statisticeTime.faultT_M;
    pthread_mutex_unlock(&statisticsTimeMutex);
    return 0;
}

int jtcStatisticsTimeResetTime(void)
{
    // The file still holds the old totals until the writer's next pass.
    pthread_mutex_lock(&statisticsTimeMutex);
    memset(&statisticeTime, 0, sizeof statisticeTime);
    pthread_mutex_unlock(&statisticsTimeMutex);
    return 0;
}

void jtcStatisticsTimeResetForTest(void)
{
    // The thread has to be gone before the fields below are cleared, for writeFailLogged has no
    // lock of its own. The totals are cleared without the mutex, so nothing may step them
    // meanwhile.
    writeTimeToDBFlag.store(0);
    while (writerRunning.load()) usleep(1000);
    memset(&statisticeTime, 0, sizeof statisticeTime);
    standbyStateTimeSliceCount = operationStateTimeSliceCount = faultStateTimeSliceCount = 0;
    writeFailLogged = false;
}
