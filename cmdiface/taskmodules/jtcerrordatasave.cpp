/*
 * Keeps a rolling history of the robot state, one sample per millisecond, and turns it into a CSV
 * recording when a new error code appears. The sampler fills the ring; the checker watches the
 * code and starts a writer, which writes the frozen ring and then the samples after the error into
 * a memory-mapped file, packs it and trims the folder. The threads meet through a few atomics:
 * saving_flag admits one recording at a time, write_to_array sends samples to the ring or to the
 * array, and arrayCount publishes array rows. jtcErrorDataSaveInit has to run first, because it
 * sets up the ring's mutex and the folder.
 */
#include "cmdiface/taskmodules/jtcerrordatasave.h"
#include "cmdiface/taskmodules/jtcerrordatasave_testhooks.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "basetools/sysroot.h"
#include "basetools/systhread.h"
#include "basetools/tools_config.h"
#include "basetools/tools_log.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "cmdiface/taskmodules/jtcfiletransfer.h"
#include "forcectl/torque/kxmcstatusgetters.h"
#include "motionctl/iofault/jmcenable.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmciooperation.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/iofault/jmcsafetyio.h"
#include "motionctl/iofault/jmcstatusfbk.h"
#include "motionctl/kinematics/jmcadvancemath.h"

// Ring of the latest samples before an error. While write_to_array is set the sampler leaves it
// alone, so the writer finds the history as it was at the trigger.
CIRCULAR_QUEUE queue;

namespace {

const char kConfig[] = "/usr/local/etc/controller/ex_device.config";
const int get_data_time = 1;  // ms
const long kPeriodNs = get_data_time * 1000000L;
// Header room plus 30000 rows of at most 801 characters at the full size.
const int kFileSlack = 34096;

// Samples taken after the trigger, filled once from index 0 for each recording and not wrapped.
QUEUE_DATA array[QUEUE_SIZE];
// The sample being built. It has no lock, so only the sampling step may touch it.
QUEUE_DATA data;

// Capacity in use for both the ring and the array. It is at most QUEUE_SIZE, which fixes the
// storage; tests make it smaller.
int queueSize = QUEUE_SIZE;
std::atomic<uint8_t> save_enable{1};
// Ends the sampler and checker loops, and also tells a running writer that no more samples will
// come.
std::atomic<uint8_t> thread_exit_flag{0};
// Set when a recording is triggered and cleared by the writer as its last act. While it is set,
// the writer record and the array belong to that recording.
std::atomic<uint8_t> saving_flag{0};
std::atomic<uint8_t> write_to_array{0};
// The code pair last acted on. Without it, an error that stays present would start a new recording
// as soon as the previous one ended.
std::atomic<int> last_main_code{0};
std::atomic<int> last_sub_code{0};
// The error a recording was started for: the reset zeroes the last code,
// maybe before the recording's thread names its file.
std::atomic<int> recorded_main_code{0};
std::atomic<int> recorded_sub_code{0};
// Set once the controller begins its orderly stop: no recording starts, and
// one under way keeps the rows it has.
std::atomic<uint8_t> released{0};
// Samples stored in array since the trigger: the sampler publishes it after
// each store, the writer reads rows only below it.
std::atomic<int> arrayCount{0};
// When set, a trigger creates no writer thread and the caller drives the recording through
// jtcErrorDataWriterStep.
int steppedWriter = 0;

pthread_t getDataThread;
pthread_t checkThread;
int threadsRunning = 0;

// The one recording being written.
struct Writer {
    int phase;  // 0 not started, 1 writing post-trigger rows
    char *map;
    size_t length;
    size_t offset;
    int rows;       // post-trigger rows written
    int stopped;    // a row did not fit: no more rows
    char csvName[160];
    char csvPath[PATH_MAX + 160];
    char folder[PATH_MAX];
};
Writer writer;

uint64_t wallMillis(void)
{
    // Wall-clock time in milliseconds, fractions cut off: 1 s and 234567890 ns give 1234. It
    // follows changes of the system clock, so timestamps need not be evenly spaced.
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return (uint64_t)ts.tv_sec * 1000u + (uint64_t)(ts.tv_nsec / 1000000);
}

// Room for a full ring plus a full array. A queue size of 10 gives 2 * 10 * 801 + 34096 = 50116
// bytes.
int fileLength(void) { return 2 * queueSize * 801 + kFileSlack; }

struct Column {
    const char *name;
    int count;  // 0: a single column without a number
};

// The header is made from this table, while the values come from jtcErrorDataFormatRow. Both must
// list the same fields in the same order, or values stand under the wrong names. A count of 6
// yields the name with 1 to 6 appended.
const Column kColumns[] = {
    {"timestamp", 0}, {"main_code", 0}, {"sub_code", 0}, {"jt_tgt_pos", 6}, {"jt_tgt_tor", 6},
    {"jt_cur_pos", 6}, {"jt_cur_tor", 6}, {"jt_tar_vel", 6}, {"jt_cur_vel", 6}, {"jt_tar_acc", 6},
    {"jt_cur_acc", 6}, {"target_tcp_force", 6}, {"rbt_enable_state", 0}, {"robot_mode", 0},
    {"program_state", 0}, {"motion_done", 0}, {"stop_req", 0}, {"pause_req", 0}, {"control_word", 6},
    {"status_word", 6}, {"ex_axis_cmd", 4}, {"ex_axis_pos_back", 4}, {"mc_queue_len", 0},
    {"hal_cmd_diff_max", 6}, {"cl_dgt_input", 16}, {"cl_dgt_output", 16}, {"cl_ana_input", 2},
    {"cl_ana_output", 2}, {"tl_dgt_input", 3}, {"tl_dgt_output", 2}, {"tl_ana_input", 0},
    {"tl_ana_output", 0}, {"pushBtnBoxState", 0}, {"safetyBoxSignal", 6}, {"btn_box_stop_signal", 0},
    {"axle_input_state", 0}, {"num", 0}, {"motionTime", 0},
};

// Appends to a bounded text; the length grows past size when it does not fit.
struct Text {
    char *out;
    int size;
    int len;
    void add(const char *fmt, ...) __attribute__((format(printf, 2, 3)))
    {
        va_list ap;
        va_start(ap, fmt);
        // With no room left, vsnprintf gets size 0 and only counts. With size 10 and len 8, five
        // more characters store one and the terminator, and len becomes 13, which tells the caller
        // that the text was cut.
        const int room = len < size ? size - len : 0;
        const int n = vsnprintf(room > 0 ? out + len : nullptr, (size_t)room, fmt, ap);
        va_end(ap);
        if (n > 0) len += n;
    }
    // Fields of the packed record are unaligned: each value is copied out.
    void floats(const void *v, int n)
    {
        for (int i = 0; i < n; i++) {
            float f;
            memcpy(&f, (const char *)v + i * sizeof f, sizeof f);
            add(",%.3f", (double)f);
        }
    }
    void bytes(const uint8_t *v, int n)
    {
        for (int i = 0; i < n; i++) add(",%u", (unsigned)v[i]);
    }
    void words(const void *v, int n)
    {
        for (int i = 0; i < n; i++) {
            uint16_t w;
            memcpy(&w, (const char *)v + i * sizeof w, sizeof w);
            add(",%u", (unsigned)w);
        }
    }
};

// Runs a step every period on the absolute grid until switched off.
void everyPeriod(void (*step)(void))
{
    struct timespec next;
    SysCycleStart(&next);
    // The flag is looked at once per round, so joining a thread waits for the step and the sleep
    // it is in.
    while (!thread_exit_flag) {
        step();
        SysCycleSleep(&next, kPeriodNs);
    }
}

int startSampler(void)
{
    if (SysThreadCreate(&getDataThread, "errdata_get", 3, 63, 0, get_data, nullptr) != 0) {
        Write_Log(2, "create get_data_thread failed");
        return -1;
    }
    return 0;
}

int startChecker(void)
{
    if (SysThreadCreate(&checkThread, "errdata_check", 3, 64, 0, save_data_check, nullptr) != 0) {
        Write_Log(2, "create save_data_thread failed");
        return -1;
    }
    return 0;
}

int startBoth(void)
{
    // Cleared before the threads are created; a flag left over from stopBoth would make them
    // return at once.
    thread_exit_flag = 0;
    if (startSampler() != 0) return -1;
    // Gives the sampler a few periods to put samples into the ring before the checker can trigger
    // a recording.
    usleep(5000);
    if (startChecker() != 0) {
        // Without its checker the sampler is taken down again, so the caller finds either both
        // threads running or neither.
        thread_exit_flag = 1;
        pthread_join(getDataThread, nullptr);
        return -1;
    }
    threadsRunning = 1;
    return 0;
}

void stopBoth(void)
{
    // A thread may be joined only once, so a repeated stop must end here. The exit flag stays set
    // afterwards, until startBoth or the test reset clears it.
    if (!threadsRunning) return;
    threadsRunning = 0;
    thread_exit_flag = 1;
    pthread_join(getDataThread, nullptr);
    pthread_join(checkThread, nullptr);
}

void flushMap(void)
{
    // MS_SYNC waits until the changed pages are written. A failure is only reported, and the
    // recording goes on.
    if (msync(writer.map, writer.length, MS_SYNC) != 0) printf("file %s msync failed\n", writer.csvPath);
}

// Writes one row where it fits; the first row that does not ends the rows.
void writeRow(const QUEUE_DATA *sample)
{
    // Once one row is refused, later ones are too, even if shorter, so the file has no gap in the
    // middle of its rows.
    if (writer.stopped) return;
    char row[4096];
    const int n = jtcErrorDataFormatRow(sample, row, (int)sizeof row);
    // n is the full length of the row even when the buffer cut it, so the first test catches a
    // truncated row and the second one that would run past the mapping.
    if (n >= (int)sizeof row || writer.offset + (size_t)n > writer.length) {
        writer.stopped = 1;
        Write_Log(2, "error data row does not fit in %s: rows end here", writer.csvName);
        return;
    }
    memcpy(writer.map + writer.offset, row, (size_t)n);
    writer.offset += (size_t)n;
}

// Steps 1 to 6: file, header and the frozen ring. 0, or -1 (given up).
int writerBegin(void)
{
    Write_Log(2, "Error log save thread is %d", (int)syscall(SYS_gettid));
    Write_Log(2, "Save start time is %llu ", (unsigned long long)wallMillis());
    memset(&writer, 0, sizeof writer);
    // The count goes back to 0 before the sampler is switched over; in the other order it could
    // store behind the previous recording's rows. Setting write_to_array also freezes the ring for
    // the copy below.
    arrayCount.store(0);
    write_to_array = 1;

    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm local;
    localtime_r(&ts.tv_sec, &local);
    char stamp[64];
    strftime(stamp, sizeof stamp, "%Y-%m-%d-%H-%M-%S", &local);
    // The codes come from the recorded pair, not the last pair, which a reset may already have
    // cleared. The errordata_ prefix and the .csv ending are what cutLeftRecordings looks for, so
    // the three strings have to agree.
    snprintf(writer.csvName, sizeof writer.csvName, "errordata_%d_%d_%s-%d.csv", recorded_main_code.load(),
             recorded_sub_code.load(), stamp, (int)(ts.tv_nsec / 1000000));
    SysPath(ERRORDATAPATH, writer.folder, sizeof writer.folder);
    snprintf(writer.csvPath, sizeof writer.csvPath, "%s%s", writer.folder, writer.csvName);

    writer.length = (size_t)fileLength();
    if (open_file(&writer.map, writer.csvPath, (int)writer.length) != 0) {
        Write_Log(2, "error data file %s cannot be written: recording given up", writer.csvName);
        // Sends the sampler back to the ring and lets the checker trigger again. The last code
        // pair stays, so the same error is not tried again until the codes are reset or another
        // error has been recorded.
        write_to_array = 0;
        saving_flag = 0;
        return -1;
    }
    // The offset is the header's length without the terminator, so the first row overwrites that
    // terminator.
    writer.offset = (size_t)jtcErrorDataHeader(writer.map, (int)writer.length);

    pthread_mutex_lock(&queue.mutex);
    // Runs from the oldest sample to the newest: with a queue size of 5 and head 3, a full ring is
    // read as 3, 4, 0, 1, 2. The mutex keeps out a sampler step that was still storing when the
    // switch was made.
    for (int i = 0; i < queue.size; i++) writeRow(&queue.queue_data[(queue.head + i) % queueSize]);
    pthread_mutex_unlock(&queue.mutex);
    flushMap();
    writer.phase = 1;
    return 0;
}

// Steps 8 to 11: unmap, archive by tar without a shell, trim the folder.
void writerFinish(void)
{
    // Needed when the recording ends before the array is full, as after a stop of the sampler;
    // otherwise the sampler has already cleared it.
    write_to_array = 0;
    munmap(writer.map, writer.length);
    writer.map = nullptr;

    char archive[200];
    snprintf(archive, sizeof archive, "%s.tar.gz", writer.csvName);
    // Members are taken inside the folder, so the archive holds the bare CSV name.
    char archivePath[PATH_MAX + 200];
    snprintf(archivePath, sizeof archivePath, "%s%s", writer.folder, archive);
    // The names go to tar as separate arguments, and the list must end with a null pointer.
    char *argv[] = {(char *)"tar", (char *)"-C", writer.folder, (char *)"-zcf", archivePath, writer.csvName, nullptr};
    printf("Command is tar -C %s -zcf %s %s\n", writer.folder, archive, writer.csvName);
    const int rc = jtcRunTool(argv, nullptr);
    if (rc < 0) {
        // A negative result is reported as a command failure. The CSV is removed only after tar
        // returned 0, since the second test does not reach unlink otherwise.
        Write_Log(2, "command:tar -C %s -zcf %s %s fail", writer.folder, archive, writer.csvName);
    } else if (rc == 0 && unlink(writer.csvPath) == 0) {
        Write_Log(2, "Original file deleted successfully.");
    } else {
        // A failed archive keeps the CSV rather than losing the recording.
        Write_Log(2, "Original file deleted failed.");
    }
    chmod(archivePath, 0644);

    Write_Log(2, "Start check %s file num!", ERRORDATAPATH);
    // Trimmed after the archive exists, so the new one is counted too.
    check_file_num(ERRORDATAPATH);
    // The flag is cleared last: from then on the checker may start another recording, which uses
    // the same writer record.
    writer.phase = 0;
    saving_flag = 0;
}

// The stop ends a recording early: its file keeps the rows written so far and
// loses the zeroed room behind them; it is not archived.
void writerCutShort(void)
{
    write_to_array = 0;
    // The order matters: the rows are flushed and the mapping is given up before the file is
    // shortened, because touching mapped pages beyond the end of a file raises SIGBUS.
    flushMap();
    munmap(writer.map, writer.length);
    writer.map = nullptr;
    if (truncate(writer.csvPath, (off_t)writer.offset) != 0)
        Write_Log(2, "error data file %s cannot be cut to its rows: %s", writer.csvName, strerror(errno));
    Write_Log(2, "error data recording %s ended by the stop with %d rows after the error", writer.csvName,
              writer.rows);
    writer.phase = 0;
    saving_flag = 0;
}

// Length of a recording's rows: up to the end of its last whole row, before
// the zeroed room a process that ended while writing leaves behind.
off_t rowsLength(int fd, off_t size)
{
    // Reads backwards in blocks, skips the zero bytes at the end and stops at the first newline
    // met after that. Two rows "a", "b" with their newlines and then zeros give 4; if the second
    // newline is missing, the answer is 2 and the partial row is dropped. No newline at all gives
    // 0, a failed or short read -1.
    char buf[65536];
    off_t end = size;
    // Kept across blocks, so zero padding longer than one block is skipped as well.
    bool seenText = false;
    while (end > 0) {
        const off_t from = end > (off_t)sizeof buf ? end - (off_t)sizeof buf : 0;
        const ssize_t n = pread(fd, buf, (size_t)(end - from), from);
        if (n != end - from) return -1;
        for (ssize_t i = n - 1; i >= 0; i--) {
            if (buf[i] != '\0') seenText = true;
            if (seenText && buf[i] == '\n') return from + i + 1;
        }
        end = from;
    }
    return 0;
}

// Recordings an earlier run did not finish are cut to their rows.
void cutLeftRecordings(const char *host)
{
    // Runs at start-up before the threads exist, as a recording in progress would match the same
    // names and be cut under its writer. Archives end in .gz and are passed over.
    DIR *dir = opendir(host);
    if (dir == nullptr) return;
    struct dirent *entry;
    while ((entry = readdir(dir)) != nullptr) {
        const size_t len = strlen(entry->d_name);
        if (strncmp(entry->d_name, "errordata_", 10) != 0 || len < 4 || strcmp(entry->d_name + len - 4, ".csv") != 0)
            continue;
        char path[PATH_MAX + 256];
        snprintf(path, sizeof path, "%s%s", host, entry->d_name);
        // O_NOFOLLOW makes the open fail on a symbolic link, and the check below admits only
        // regular files, so a link or directory with a matching name is left as it is.
        const int fd = open(path, O_RDWR | O_NOFOLLOW);
        if (fd < 0) continue;
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            const off_t rows = rowsLength(fd, st.st_size);
            // A file that already ends with its last row is not touched, which also keeps its
            // modification time, the value the folder trimming sorts by.
            if (rows >= 0 && rows < st.st_size && ftruncate(fd, rows) == 0)
                Write_Log(2, "error data file %s left unfinished: cut to its %lld bytes of rows", entry->d_name,
                          (long long)rows);
        }
        close(fd);
    }
    closedir(dir);
}

}  // namespace

void init_queue(CIRCULAR_QUEUE *q)
{
    q->head = q->tail = q->size = 0;
    pthread_mutex_init(&q->mutex, nullptr);
}

// Takes no lock itself; enqueue calls it with the mutex held.
int is_queue_full(CIRCULAR_QUEUE *q) { return q->size == queueSize; }

void enqueue(CIRCULAR_QUEUE *q, const QUEUE_DATA *item)
{
    pthread_mutex_lock(&q->mutex);
    // A full ring gives up its oldest sample. With a queue size of 3, head 0, tail 0 and size 3,
    // head moves to 1, the new sample goes into slot 0, tail becomes 1 and size is 3 again.
    if (is_queue_full(q)) {
        q->head = (q->head + 1) % queueSize;
        q->size--;
    }
    q->queue_data[q->tail] = *item;
    q->tail = (q->tail + 1) % queueSize;
    q->size++;
    pthread_mutex_unlock(&q->mutex);
}

int get_error_realtime_data(void)
{
    ERROR_RECORD_DATA *d = &data.error_data;
    // Starts from zeros, so a field that a getter leaves unwritten does not carry over from the
    // previous sample. The timestamp lies outside this part and is set by the caller.
    memset(d, 0, sizeof *d);
    int mainCode = 0, subCode = 0;
    jmcGetMCErrorCode(&mainCode, &subCode);
    d->main_code = mainCode;
    d->sub_code = subCode;

    // One static copy serves all calls, so this function must not run in two threads at once.
    static STATUS_FBK_1MS st;
    jmcReadStatus_1MS(&st);
    const float tgt[6] = {st.jc1, st.jc2, st.jc3, st.jc4, st.jc5, st.jc6};
    const float cur[6] = {st.j1, st.j2, st.j3, st.j4, st.j5, st.j6};
    const float ctl[6] = {st.halControlWord1, st.halControlWord2, st.halControlWord3,
                          st.halControlWord4, st.halControlWord5, st.halControlWord6};
    const float sta[6] = {st.halTest1, st.halTest2, st.halTest3, st.halTest4, st.halTest5, st.halTest6};
    const float diff[6] = {st.halCmdDiffMax1, st.halCmdDiffMax2, st.halCmdDiffMax3,
                           st.halCmdDiffMax4, st.halCmdDiffMax5, st.halCmdDiffMax6};
    for (int i = 0; i < 6; i++) {
        d->jt_tgt_pos[i] = tgt[i];
        d->jt_cur_pos[i] = cur[i];
        // The words arrive as floats. A float holds whole numbers up to 16777216 exactly, so a
        // 16-bit word comes back unchanged.
        d->control_word[i] = (uint16_t)ctl[i];
        d->status_word[i] = (uint16_t)sta[i];
        d->hal_cmd_diff_max[i] = diff[i];
    }

    double tv[6], rv[6], ta[6], ra[6], tt[6], rt[6], force[6];
    kxmcGetJointStatus(tv, rv, ta, ra, tt, rt, force);
    for (int i = 0; i < 6; i++) {
        d->jt_tgt_tor[i] = (float)tt[i];
        d->jt_cur_tor[i] = (float)rt[i];
        d->jt_tar_vel[i] = (float)tv[i];
        d->jt_cur_vel[i] = (float)rv[i];
        d->jt_tar_acc[i] = (float)ta[i];
        d->jt_cur_acc[i] = (float)ra[i];
        d->target_tcp_force[i] = (float)force[i];
    }

    // The shared local is zeroed before each getter, so a getter that sets nothing records 0 and
    // not the previous getter's value.
    int value = 0;
    jmcGetEnableDone(&value);
    d->rbt_enable_state = (uint8_t)value;
    value = 0;
    jmcGetRobotMode(&value);
    d->robot_mode = (uint8_t)value;
    value = 0;
    jmcGetRobotStatus(&value);
    d->program_state = (uint8_t)value;
    uint32_t doneCount = 0;
    jmcMotionDoneState(&d->motion_done, &doneCount);
    d->stop_req = (uint8_t)(int)st.test1;
    d->pause_req = (uint8_t)(int)st.test2;

    const float exCmd[4] = {st.exAxis1Cmd, st.exAxis2Cmd, st.exAxis3Cmd, st.exAxis4Cmd};
    const float exBack[4] = {st.exAxis1PosBack, st.exAxis2PosBack, st.exAxis3PosBack, st.exAxis4PosBack};
    memcpy(d->ex_axis_cmd, exCmd, sizeof exCmd);
    memcpy(d->ex_axis_pos_back, exBack, sizeof exBack);
    int mqLength = 0;
    jmcGetMqLength(&mqLength);
    d->mc_queue_len = mqLength;

    // The DI and DO bits stand one after another in the record.
    const float *din = &st.pioInput_bit1;
    // Both pointers step through sixteen neighbouring float members, so the bit members of the
    // status structure must stay adjacent and in order.
    const float *dout = &st.pioOutput_bit1;
    for (int i = 0; i < 16; i++) {
        d->cl_dgt_input[i] = (uint8_t)din[i];
        d->cl_dgt_output[i] = (uint8_t)dout[i];
    }
    d->cl_ana_input[0] = st.adcInput1;
    d->cl_ana_input[1] = st.adcInput2;
    d->cl_ana_output[0] = st.dacOutput1;
    d->cl_ana_output[1] = st.dacOutput2;
    d->tl_dgt_input[0] = (uint8_t)st.axlePioInput_bit1;
    d->tl_dgt_input[1] = (uint8_t)st.axlePioInput_bit2;
    d->tl_dgt_input[2] = (uint8_t)st.axlePioInput_bit3;
    d->tl_dgt_output[0] = (uint8_t)st.axlePioOutput_bit1;
    d->tl_dgt_output[1] = (uint8_t)st.axlePioOutput_bit2;
    d->tl_ana_input = st.axle_adcInput1;
    d->tl_ana_output = st.axle_dacOutput1;

    jciGetBtnBoxState(&d->pushBtnBoxState);
    int (*const boxState[6])(uint8_t *) = {jmcGetToolBoxState1, jmcGetToolBoxState2, jmcGetToolBoxState3,
                                           jmcGetToolBoxState4, jmcGetToolBoxState5, jmcGetToolBoxState6};
    for (int i = 0; i < 6; i++) boxState[i](&d->safetyBoxSignal[i]);
    jciGetBoxEmergStopState(&d->btn_box_stop_signal);
    // The packed record leaves the word unaligned: read it into a local.
    uint16_t axleInput = 0;
    jmcGetAxleInputState(&axleInput);
    d->axle_input_state = axleInput;
    d->num = st.num;
    d->motionTime = st.motionTime;
    return 0;
}

int jtcErrorDataHeader(char *out, int size)
{
    // A column with count 0 gets its bare name and skips the inner loop; a counted one gets only
    // numbered names. The comma goes before every name but the first, and the result includes the
    // newline.
    Text t{out, size, 0};
    bool first = true;
    for (const Column &c : kColumns) {
        if (c.count == 0) {
            t.add("%s%s", first ? "" : ",", c.name);
            first = false;
        }
        for (int i = 1; i <= c.count; i++) {
            t.add("%s%s%d", first ? "" : ",", c.name, i);
            first = false;
        }
    }
    t.add("\n");
    return t.len;
}

int jtcErrorDataFormatRow(const QUEUE_DATA *sample, char *out, int size)
{
    // Writes the fields in the order of kColumns. The result is the full length with the newline,
    // even if out was too small, and writeRow relies on that to detect a cut row.
    const ERROR_RECORD_DATA *d = &sample->error_data;
    Text t{out, size, 0};
    t.add("%llu,%d,%d", (unsigned long long)sample->timestamp, d->main_code, d->sub_code);
    t.floats(d->jt_tgt_pos, 6);
    t.floats(d->jt_tgt_tor, 6);
    t.floats(d->jt_cur_pos, 6);
    t.floats(d->jt_cur_tor, 6);
    t.floats(d->jt_tar_vel, 6);
    t.floats(d->jt_cur_vel, 6);
    t.floats(d->jt_tar_acc, 6);
    t.floats(d->jt_cur_acc, 6);
    t.floats(d->target_tcp_force, 6);
    const uint8_t states[6] = {d->rbt_enable_state, d->robot_mode, d->program_state,
                               d->motion_done,      d->stop_req,   d->pause_req};
    t.bytes(states, 6);
    t.words(d->control_word, 6);
    t.words(d->status_word, 6);
    t.floats(d->ex_axis_cmd, 4);
    t.floats(d->ex_axis_pos_back, 4);
    t.add(",%d", d->mc_queue_len);
    t.floats(d->hal_cmd_diff_max, 6);
    t.bytes(d->cl_dgt_input, 16);
    t.bytes(d->cl_dgt_output, 16);
    t.floats(d->cl_ana_input, 2);
    t.floats(d->cl_ana_output, 2);
    t.bytes(d->tl_dgt_input, 3);
    t.bytes(d->tl_dgt_output, 2);
    const float toolAnalog[2] = {d->tl_ana_input, d->tl_ana_output};
    t.floats(toolAnalog, 2);
    t.bytes(&d->pushBtnBoxState, 1);
    t.bytes(d->safetyBoxSignal, 6);
    t.bytes(&d->btn_box_stop_signal, 1);
    t.words(&d->axle_input_state, 1);
    const float tail[2] = {d->num, d->motionTime};
    t.floats(tail, 2);
    t.add("\n");
    return t.len;
}

int open_file(char **address, const char *name, int length)
{
    const int fd = open(name, O_RDWR | O_CREAT, 0644);
    if (fd < 0) {
        printf("open file %s failed\n", name);
        return -1;
    }
    // The file gets its full length before it is mapped, since a write to a mapped page beyond the
    // end would raise SIGBUS. The added room reads as zeros.
    if (ftruncate(fd, length) != 0) {
        close(fd);
        printf("open file %s failed\n", name);
        return -1;
    }
    void *map = mmap(nullptr, (size_t)length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // The mapping stays valid without the descriptor. The address is set only on success, and the
    // caller has to unmap it.
    close(fd);
    if (map == MAP_FAILED) {
        printf("open file %s failed\n", name);
        return -1;
    }
    *address = (char *)map;
    printf("open file sucess  %s\n", name);
    return 0;
}

namespace {

// One step of check_file_num: 1 when it removed the oldest entry.
int removeOldestOverLimit(const char *folder)
{
    char host[PATH_MAX];
    SysPath(folder, host, sizeof host);
    DIR *dir = opendir(host);
    if (dir == nullptr) {
        printf("opendir %s error\n", folder);
        return 0;
    }
    int count = 0;
    char oldest[1024] = "";
    struct timespec best;
    // The comparison starts from the present time, so an entry dated in the future is counted but
    // never chosen. If no entry is older than now, nothing is removed.
    clock_gettime(CLOCK_REALTIME, &best);
    struct dirent *entry;
    while ((entry = readdir(dir)) != nullptr) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
        char path[1024];
        if (snprintf(path, sizeof path, "%s%s", host, entry->d_name) >= (int)sizeof path) continue;
        struct stat st;
        if (stat(path, &st) != 0) continue;
        // Every entry that can be examined counts towards the limit, whatever its name, and the
        // oldest may be any of them.
        count++;
        // Nanoseconds tell apart archives of the same second.
        const struct timespec m = st.st_mtim;
        if (m.tv_sec < best.tv_sec || (m.tv_sec == best.tv_sec && m.tv_nsec < best.tv_nsec)) {
            best = m;
            snprintf(oldest, sizeof oldest, "%s", path);
        }
    }
    closedir(dir);
    // Removal starts only above FILE_NUM entries. A failed removal returns 0, which also ends the
    // repeating loop in jtcErrorDataSaveInit.
    if (count > FILE_NUM && oldest[0] != '\0') {
        if (remove(oldest) == 0) {
            Write_Log(2, "remove %s success", oldest);
            return 1;
        }
        Write_Log(4, "remove %s error , file_count = %d", oldest, count);
    }
    return 0;
}

}  // namespace

void check_file_num(const char *folder) { removeOldestOverLimit(folder); }

void jtcErrorDataSampleStep(void)
{
    data.timestamp = wallMillis();
    get_error_realtime_data();
    if (write_to_array) {
        // A relaxed load is enough because only this step raises the count. The release store
        // after the copy pairs with the acquire load in jtcErrorDataWriterStep, so a writer that
        // sees the new count also sees the whole sample.
        const int n = arrayCount.load(std::memory_order_relaxed);
        if (n < queueSize) {
            array[n] = data;
            arrayCount.store(n + 1, std::memory_order_release);
        }
        // With a queue size of 5, the sample stored at n = 4 is the last one. The ring is then
        // emptied, because its rows date from before the error; kept, they would join the next
        // history across a gap.
        if (n + 1 >= queueSize) {
            write_to_array = 0;
            pthread_mutex_lock(&queue.mutex);
            queue.head = queue.tail = queue.size = 0;
            pthread_mutex_unlock(&queue.mutex);
        }
    } else {
        enqueue(&queue, &data);
    }
}

void *get_data(void *)
{
    Write_Log(2, "save error data: get_data is %d", (int)syscall(SYS_gettid));
    memset(&data, 0, sizeof data);
    everyPeriod([] { jtcErrorDataSampleStep(); });
    return nullptr;
}

int error_code_check(void)
{
    // An error that appears during a recording is not noted here, so if it is still present when
    // the recording ends it triggers then.
    if (saving_flag || released) return 0;
    int mainCode = 0, subCode = 0;
    jmcGetMCErrorCode(&mainCode, &subCode);
    // A pair with either code at 0 is no trigger, nor is the pair last recorded. After 5/12 was
    // recorded, 5/13 triggers but 5/12 does not, until jtcErrorDataCodeReset clears the memory.
    if (mainCode == 0 || subCode == 0 || (mainCode == last_main_code && subCode == last_sub_code)) return 0;
    last_main_code = mainCode;
    last_sub_code = subCode;
    // The codes and the phase are set before saving_flag, because the writer step starts working
    // as soon as it sees the flag.
    recorded_main_code = mainCode;
    recorded_sub_code = subCode;
    writer.phase = 0;
    saving_flag = 1;
    if (steppedWriter) return 0;
    pthread_t tid;
    if (SysThreadCreate(&tid, "errdata_save", 3, 64, 1, save_data, nullptr) != 0) {
        // The flag is taken back so that later errors can be recorded; this same code pair stays
        // noted and is not retried.
        saving_flag = 0;
        Write_Log(2, "create save_thread failed");
        return -1;
    }
    return 0;
}

void *save_data_check(void *)
{
    Write_Log(2, "save_data_check thread id is %d", (int)syscall(SYS_gettid));
    everyPeriod([] { error_code_check(); });
    return nullptr;
}

int jtcErrorDataWriterStep(void)
{
    // One round of the writer: 1 asks for another call, 0 means the recording is over or there was
    // none. The first round creates the file and writes the history, later ones append what the
    // sampler has stored since.
    if (!saving_flag) return 0;
    if (writer.phase == 0) {
        if (released) {
            saving_flag = 0;
            return 0;
        }
        return writerBegin() == 0 ? 1 : 0;
    }
    // Only rows the sampler has published; a late writer catches up.
    const int stored = arrayCount.load(std::memory_order_acquire);
    while (writer.rows < stored) {
        writeRow(&array[writer.rows]);
        // Flushed at rows 0, 1000, 2000 and so on, so a power loss costs a limited number of rows
        // without a disk wait for each one.
        if (writer.rows % 1000 == 0) flushMap();
        writer.rows++;
    }
    // Tested after the loop, so the shortened file still receives the rows published up to this
    // round.
    if (released) {
        writerCutShort();
        return 0;
    }
    // Once the sampler is switched off no more rows come.
    if (writer.rows < queueSize && !thread_exit_flag) return 1;
    writerFinish();
    return 0;
}

void *save_data(void *)
{
    // Runs one writer step per period and ends with the recording. Rows are caught up by count, so
    // a late round loses none.
    struct timespec next;
    SysCycleStart(&next);
    while (jtcErrorDataWriterStep() != 0) SysCycleSleep(&next, kPeriodNs);
    return nullptr;
}

int jtcErrorDataSaveInit(void)
{
    // The mutex has to exist before a sampler runs, so this comes ahead of everything else.
    init_queue(&queue);
    char folder[PATH_MAX];
    SysPath(ERRORDATAPATH, folder, sizeof folder);
    // An existing folder is the normal case. Any other failure switches recording off, as there
    // would be nowhere to write.
    if (mkdir(folder, 0755) != 0 && errno != EEXIST) {
        fprintf(stderr, "ERRORDATAPATH mkdir failed.\n");
        save_enable = 0;
        return -1;
    }
    // What an earlier run left: unfinished files cut to their rows, and the
    // folder trimmed to its limit, which only a finished recording does.
    cutLeftRecordings(folder);
    while (removeOldestOverLimit(ERRORDATAPATH) != 0) {
    }
    int line = 0;
    char value[128] = "";
    // Without the key, the flag keeps its start value 1 and recording is on. A text without a
    // leading number is read by atoi as 0 and turns it off.
    if (ConfigFindEntry(kConfig, "ERRORDATA", "ERROR_DATA_ENABLE", &line, value) == 0)
        save_enable = (uint8_t)atoi(value);
    if (save_enable == 1 && !threadsRunning) return startBoth();
    return 0;
}

int jtcSetErrorDataSaveFlag(uint8_t flag)
{
    if (flag == 1 && save_enable != 1) {
        // If the threads cannot be started, neither the flag nor the config entry changes.
        if (startBoth() != 0) return -1;
    } else if (flag == 0 && save_enable == 1) {
        // A recording under way is not dropped: its writer sees the exit flag, writes the rows
        // already stored and archives them.
        stopBoth();
    }
    save_enable = flag;
    ConfigWriteEntry(kConfig, "ERRORDATA", "ERROR_DATA_ENABLE", (float)flag);
    return 0;
}

uint8_t jtcGetErrorDataSaveFlag(void) { return save_enable; }

int jtcErrorDataSaveRelease(void)
{
    // Set before the threads are stopped. The writer tests it ahead of the exit flag, so a
    // recording in progress is cut short instead of going through the longer archiving.
    released = 1;
    stopBoth();
    // A recording's own thread sees the release at its next row; one that is
    // already archiving finishes that.
    const int kBoundMs = 3000;
    // Waits about three seconds at most, so that a slow archive cannot hold up the stop. A stepped
    // writer is not waited for, because no thread would clear its flag.
    for (int ms = 0; ms < kBoundMs && saving_flag && !steppedWriter; ms++) usleep(1000);
    if (saving_flag && !steppedWriter) Write_Log(2, "error data recording still busy after %d ms of the stop", kBoundMs);
    return 0;
}

int jtcErrorDataCodeReset(void)
{
    // Lets the same error trigger again after it was reset. The recorded pair is left alone, since
    // a writer may still need it for its file name.
    last_main_code = 0;
    last_sub_code = 0;
    return 0;
}

void jtcErrorDataSetQueueSizeForTest(int size)
{
    // Held between 1 and QUEUE_SIZE: 0 would make the ring's modulo divide by zero, and more would
    // run past the arrays. Set it while the ring is empty, as stored positions wrap at the old
    // size.
    queueSize = size < 1 ? 1 : size > QUEUE_SIZE ? QUEUE_SIZE : size;
}

void jtcErrorDataSetSteppedWriterForTest(int stepped) { steppedWriter = stepped; }

void jtcErrorDataResetForTest(void)
{
    stopBoth();
    // A recording's own thread sees the sampler switched off, writes what it
    // has and archives it: wait for that, so that neither it nor its archive
    // child still writes into the folder when the caller removes it.
    thread_exit_flag = 1;
    for (int ms = 0; ms < 30000 && saving_flag && !steppedWriter; ms++) usleep(1000);
    // Cleared again so that a writer stepped by the next test does not take the sampler for
    // stopped and finish early.
    thread_exit_flag = 0;
    released = 0;
    save_enable = 1;
    jtcErrorDataCodeReset();
}

int jtcErrorDataIsSaving(void) { return saving_flag; }
