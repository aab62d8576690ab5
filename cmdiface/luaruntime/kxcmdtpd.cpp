// Trajectory recording files. A recording finished by the task manager is
// published here whole, saved by a one-shot thread as a text file of the Lua
// folder, preloaded by programs into five buffers and replayed by MoveTPD.
// Names come from programs, command lines and remote calls, so only a plain
// name inside the folder is ever opened, written or removed.

#include "cmdiface/luaruntime/kxcmdtpd.h"
#include "cmdiface/luaruntime/kxcmdtpd_testhooks.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>

#include "basetools/sharedword.h"
#include "basetools/sysroot.h"
#include "basetools/tools_log.h"
#include "cmdiface/clientlink/kxcmdfbktcpipcom.h"
#include "cmdiface/luamotion/kxcmdluamotion.h"
#include "cmdiface/luamotion/kxcmdluamotionframe.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "forcectl/forcesensor/kxmcforcesensorsettings.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "motionctl/planning/jmcadvancemath.h"

namespace {

const char kTpdFolder[] = "/usr/local/etc/controller/lua/";
const int kTpdNotice = 502;
const int kTpdSavedState = 11;
const int kDragState = 4;
const uint64_t kTpdReplayErrors[] = {0x1000000A, 0x1000000B, 0x1000000C};

const int kNumParam = luaCode(LUA_E_NUM_PARAM);
const int kOpenFile = luaCode(LUA_E_TPD_OPEN_FILE);
const int kCmdFailure = luaCode(LUA_E_CMD_FAILURE);
const int kNameLong = luaCode(LUA_E_FILENAME_LONG);
const int kNotQueued = luaCode(LUA_E_NOT_ADD_CMD_QUEUE);
const int kCmdPoint = luaCode(LUA_E_TPD_CMD_POINT);
const int kNotDragging = luaCode(LUA_E_FT_DRAG_OR_RB_DRAG);

// Raises 82 while the planner reports a refused replay point.
void raiseIfReplayError(lua_State *L)
{
    uint64_t pointError = 0;
    jmcGetCmdPointError(&pointError);
    for (uint64_t e : kTpdReplayErrors)
        if (pointError == e) luaRaiseCode(L, kCmdPoint);
}

// Exchange values. The parameters are set by the program and client threads
// and taken by the task cycle, the finished recording is set by the task
// manager and taken by the savers: each record is copied whole under its own
// mutex, which no one holds for longer than the copy.
TPD_PARAM s_tpd_param;
std::mutex s_param_mutex;
std::atomic<uint8_t> s_tpd_cmd{0};
std::atomic<uint8_t> s_tpd_state{0};
std::atomic<uint8_t> s_tpd_scale{0};
TPD_RECORD_INFO s_tpd_record_info;
std::mutex s_record_info_mutex;

// The save working copy; one save at a time uses it.
TPD_RECORD_INFO s_tpd_record;
std::mutex s_save_mutex;
std::atomic<int> s_saves_running{0};

// Preload buffers and the replay record of the program thread. The buffers
// are filled and taken by the server's connection threads and the program
// thread under the read mutex; the alarm word is a shared word, which the
// state feedback reads without waiting for a file being read.
TPD_READ_INFO s_tpd_read;
std::mutex s_read_mutex;
TPD s_TPD_data_mv;

TpdWriteFn s_writer = fwrite;

bool hasControlCharacter(const char *text)
{
    for (const unsigned char *c = (const unsigned char *)text; *c != '\0'; ++c) {
        if (*c < 0x20 || *c == 0x7f) return true;
    }
    return false;
}

// The folder under the path root, opened without following a link.
int openFolder(void) { return open(SysPath(kTpdFolder).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }

std::string fileName(const char *name) { return std::string(name) + ".txt"; }

// Opens name's file of the folder for reading, refusing a link; null when
// the name is not plain or there is no such regular file.
FILE *openForReading(const char *name)
{
    if (!jciTPDNameIsPlain(name)) return nullptr;
    const int dir = openFolder();
    if (dir < 0) return nullptr;
    const int fd = openat(dir, fileName(name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    close(dir);
    if (fd < 0) return nullptr;
    struct stat st;
    FILE *in = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? fdopen(fd, "r") : nullptr;
    if (in == nullptr) close(fd);
    return in;
}

// Reads a file in the recording format into dst (cleared by the caller);
// false when the sample lines read differ from the header's count or exceed
// the buffer. dst->num holds the samples actually read, so that a damaged
// file never replays cleared samples.
bool readRecording(FILE *in, TPD *dst)
{
    char line[512];
    int num = -1, ptype = 0, interval = 0, tool = 0;
    unsigned short di = 0, dout = 0;
    if (fgets(line, sizeof line, in) == nullptr ||
        sscanf(line, "%d,%d,%d,%d,%hu,%hu", &num, &ptype, &interval, &tool, &di, &dout) != 6)
        return false;
    dst->ptype = ptype;
    dst->timeInterval = interval;
    dst->toolNum = tool;
    dst->diChoose = di;
    dst->doChoose = dout;
    int count = 0;
    bool overfull = false;
    while (fgets(line, sizeof line, in) != nullptr) {
        TPDPOS p;
        long config = 0;
        unsigned short box = 0, axle = 0;
        if (sscanf(line, "%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%ld,%hu,%hu", &p.j1, &p.j2, &p.j3, &p.j4, &p.j5,
                   &p.j6, &p.x, &p.y, &p.z, &p.a, &p.b, &p.c, &config, &box, &axle) != 15)
            break;
        if (count >= MAXPNUM) {
            overfull = true;
            break;
        }
        p.config = (uint64_t)config;
        dst->tpdpos[count] = p;
        dst->tpdCtlBoxInput[count] = box;
        dst->tpdAxleInput[count] = axle;
        ++count;
    }
    dst->num = count;
    return !overfull && num == count;
}

// Only loaded buffers count: a failed preload leaves its name in the next
// slot, and that slot's cleared buffer must never be taken for the file.
int preloadedSlot(const char *name)
{
    const int used = s_tpd_read.num_idx < TPD_PRELOAD_SLOTS ? s_tpd_read.num_idx : (int)TPD_PRELOAD_SLOTS;
    for (int i = 0; i < used; ++i) {
        if (s_tpd_read.traj_name[i][0] != '\0' && strcmp(s_tpd_read.traj_name[i], name) == 0) return i;
    }
    return -1;
}

bool writeText(FILE *out, const char *text, int len)
{
    return len > 0 && s_writer(text, 1, (size_t)len, out) == (size_t)len;
}

bool writeRecording(FILE *out, const TPD &t)
{
    char line[512];
    if (!writeText(out, line,
                   snprintf(line, sizeof line, "%d,%d,%d,%d,%u,%u\n", t.num, t.ptype, t.timeInterval, t.toolNum,
                            (unsigned)t.diChoose, (unsigned)t.doChoose)))
        return false;
    const int num = t.num < 0 ? 0 : (t.num > MAXPNUM ? MAXPNUM : t.num);
    for (int i = 0; i < num; ++i) {
        const TPDPOS &p = t.tpdpos[i];
        const int len = snprintf(line, sizeof line,
                                 "%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,%ld,%u,%u\n", p.j1, p.j2,
                                 p.j3, p.j4, p.j5, p.j6, p.x, p.y, p.z, p.a, p.b, p.c, (long)p.config,
                                 (unsigned)t.tpdCtlBoxInput[i], (unsigned)t.tpdAxleInput[i]);
        if (!writeText(out, line, len)) return false;
    }
    return true;
}

// Copies a recording with its used samples only: a hand-over of a short
// recording does not move the whole buffer. Samples past num are never read.
void copyRecording(TPD_RECORD_INFO *dst, const TPD_RECORD_INFO *src)
{
    const int num = src->tpd.num < 0 ? 0 : (src->tpd.num > MAXPNUM ? MAXPNUM : src->tpd.num);
    memcpy(dst->tpd.tpdpos, src->tpd.tpdpos, (size_t)num * sizeof src->tpd.tpdpos[0]);
    memcpy(dst->tpd.tpdCtlBoxInput, src->tpd.tpdCtlBoxInput, (size_t)num * sizeof src->tpd.tpdCtlBoxInput[0]);
    memcpy(dst->tpd.tpdAxleInput, src->tpd.tpdAxleInput, (size_t)num * sizeof src->tpd.tpdAxleInput[0]);
    dst->tpd.ptype = src->tpd.ptype;
    dst->tpd.toolNum = src->tpd.toolNum;
    dst->tpd.num = src->tpd.num;
    dst->tpd.blend = src->tpd.blend;
    dst->tpd.timeInterval = src->tpd.timeInterval;
    dst->tpd.ovl = src->tpd.ovl;
    dst->tpd.diChoose = src->tpd.diChoose;
    dst->tpd.doChoose = src->tpd.doChoose;
    memcpy(dst->tpd_name, src->tpd_name, sizeof dst->tpd_name);
    dst->record_state = src->record_state;
    dst->count_1ms = src->count_1ms;
    dst->is_set_param = src->is_set_param;
}

void announceSaved(void)
{
    COMMAND_INTERACTION notice;
    memset(&notice, 0, sizeof notice);
    notice.CmdSrc = 2;
    notice.nType = kTpdNotice;
    notice.nState = kTpdSavedState;
    snprintf(notice.msghead, sizeof notice.msghead, "%u", (unsigned)(rand() & 0xFF));
    send_reply_cmd(&notice);
}

int saveFinishedRecording(void)
{
    std::lock_guard<std::mutex> hold(s_save_mutex);
    jciGetTPDRecordInfo(&s_tpd_record);
    return jciTPDSaveRecord();
}

// The name argument of a recording built-in; too long or not plain raises
// code (36 or 8).
const char *nameArg(lua_State *L, int arg, int code)
{
    const char *name = luaL_checkstring(L, arg);
    if (strlen(name) >= sizeof(TPD_PARAM{}.fname) || !jciTPDNameIsPlain(name)) luaRaiseCode(L, code);
    return name;
}

void storeParam(lua_State *L, bool isSet)
{
    const uint8_t type = (uint8_t)luaNumberToInt(luaL_checknumber(L, 1));
    const char *name = luaL_checkstring(L, 2);
    const uint8_t period = (uint8_t)luaNumberToInt(luaL_checknumber(L, 3));
    const uint16_t di = (uint16_t)luaNumberToInt(luaL_checknumber(L, 4));
    const uint16_t dout = (uint16_t)luaNumberToInt(luaL_checknumber(L, 5));
    if (strlen(name) >= sizeof(TPD_PARAM{}.fname) || !jciTPDNameIsPlain(name)) luaRaiseCode(L, kNameLong);
    TPD_PARAM param;
    memset(&param, 0, sizeof param);
    param.ptype = type;
    snprintf(param.fname, sizeof param.fname, "%s", name);
    param.period_ms = period;
    param.di_choose = di;
    param.do_choose = dout;
    param.is_set_param = isSet;
    jciSetTPDParam(&param);
}

}  // namespace

bool jciTPDNameIsPlain(const char *name)
{
    if (name == nullptr || name[0] == '\0' || strlen(name) >= sizeof(TPD_PARAM{}.fname)) return false;
    if (strchr(name, '/') != nullptr || strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return false;
    return !hasControlCharacter(name);
}

void jciTPDSetWriterForTest(TpdWriteFn fn) { s_writer = fn != nullptr ? fn : fwrite; }

void jciGetTPDParam(TPD_PARAM *param)
{
    std::lock_guard<std::mutex> hold(s_param_mutex);
    *param = s_tpd_param;
}

void jciSetTPDParam(const TPD_PARAM *param)
{
    std::lock_guard<std::mutex> hold(s_param_mutex);
    memset(&s_tpd_param, 0, sizeof s_tpd_param);
    s_tpd_param = *param;
}

void jciGetTPDCmd(uint8_t *cmd) { *cmd = s_tpd_cmd; }
void jciSetTPDCmd(int cmd) { s_tpd_cmd = (uint8_t)cmd; }

void jciGetTPDRecordInfo(TPD_RECORD_INFO *info)
{
    std::lock_guard<std::mutex> hold(s_record_info_mutex);
    copyRecording(info, &s_tpd_record_info);
}

void jciSetTPDRecordInfo(const TPD_RECORD_INFO *info)
{
    std::lock_guard<std::mutex> hold(s_record_info_mutex);
    copyRecording(&s_tpd_record_info, info);
}

void jciGetTPDRecordState(uint8_t *value) { *value = s_tpd_state; }
void jciSetTPDRecordState(int state) { s_tpd_state = (uint8_t)state; }
void jciGetTPDRecordScale(uint8_t *value) { *value = s_tpd_scale; }
void jciSetTPDRecordScale(int scale) { s_tpd_scale = (uint8_t)scale; }
void jciTPDGetTPDException(uint8_t *value) { *value = SharedLoad(s_tpd_read.exception); }
void jciTPDClearAlarm(void) { SharedStore(s_tpd_read.exception, 0); }

void jciTPDExchangeInit(void)
{
    {
        std::lock_guard<std::mutex> hold(s_param_mutex);
        memset(&s_tpd_param, 0, sizeof s_tpd_param);
    }
    s_tpd_cmd = 0;
    std::lock_guard<std::mutex> hold(s_record_info_mutex);
    memset(&s_tpd_record_info, 0, sizeof s_tpd_record_info);
}

int jciTPDSaveRecord(void)
{
    const char *name = s_tpd_record.tpd_name;
    if (!jciTPDNameIsPlain(name)) return 1;
    const int dir = openFolder();
    if (dir < 0) return 1;
    const std::string target = fileName(name);
    const std::string temp = "." + target + ".tmp";
    unlinkat(dir, temp.c_str(), 0);
    const int fd = openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    FILE *out = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (out == nullptr) {
        if (fd >= 0) close(fd);
        unlinkat(dir, temp.c_str(), 0);
        close(dir);
        return 1;
    }
    bool whole = writeRecording(out, s_tpd_record.tpd);
    whole = whole && fflush(out) == 0 && fsync(fileno(out)) == 0;
    whole = fclose(out) == 0 && whole;
    // Renaming over a link replaces the link, never what it points to.
    if (!whole || renameat(dir, temp.c_str(), dir, target.c_str()) != 0) {
        unlinkat(dir, temp.c_str(), 0);
        close(dir);
        return 1;
    }
    close(dir);
    memset(s_tpd_record.tpd.tpdpos, 0, sizeof s_tpd_record.tpd.tpdpos);
    return 0;
}

void *jciTPDSaveRecordThread(void *)
{
    pthread_detach(pthread_self());
    Write_Log(LOG_INFO, "jciTPDSaveRecordThread is %lu", (unsigned long)pthread_self());
    usleep(20 * 1000);
    if (saveFinishedRecording() != 0) SharedStore(s_tpd_read.exception, 3);
    else announceSaved();
    --s_saves_running;
    return nullptr;
}

int jciTPDSaveRecordThreadStart(void)
{
    ++s_saves_running;
    pthread_t tid;
    if (pthread_create(&tid, nullptr, jciTPDSaveRecordThread, nullptr) != 0) {
        --s_saves_running;
        SharedStore(s_tpd_read.exception, 3);
        return -1;
    }
    return 0;
}

void jciTPDSaveRecordWait(void)
{
    while (s_saves_running > 0) usleep(1000);
}

void jciTPDPreReadInit(void)
{
    std::lock_guard<std::mutex> hold(s_read_mutex);
    memset(s_tpd_read.buffer, 0, sizeof s_tpd_read.buffer);
    memset(s_tpd_read.traj_name, 0, sizeof s_tpd_read.traj_name);
    s_tpd_read.num_idx = 0;
    SharedStore(s_tpd_read.exception, 0);
}

int jciTPDPreReadRecord(const char *name)
{
    std::lock_guard<std::mutex> hold(s_read_mutex);
    if (preloadedSlot(name) >= 0) return 0;
    if (s_tpd_read.num_idx > TPD_PRELOAD_SLOTS - 1) {
        SharedStore(s_tpd_read.exception, 1);
        return 0;
    }
    const int slot = s_tpd_read.num_idx;
    snprintf(s_tpd_read.traj_name[slot], sizeof s_tpd_read.traj_name[slot], "%s", name);
    memset(&s_tpd_read.buffer[slot], 0, sizeof s_tpd_read.buffer[slot]);
    Write_Log(LOG_DEBUG, "tpd pre read tpd name:%s", name);
    FILE *in = openForReading(name);
    if (in == nullptr) return 1;
    if (!readRecording(in, &s_tpd_read.buffer[slot])) SharedStore(s_tpd_read.exception, 4);
    fclose(in);
    s_tpd_read.num_idx++;
    return 0;
}

int jciTPDReadRecord(const char *name, TPD *dst)
{
    {
        std::lock_guard<std::mutex> hold(s_read_mutex);
        const int slot = preloadedSlot(name);
        if (slot >= 0) {
            memcpy(dst, &s_tpd_read.buffer[slot], sizeof *dst);
            return 0;
        }
    }
    Write_Log(LOG_DEBUG, "tpd read tpd name:%s", name);
    FILE *in = openForReading(name);
    if (in == nullptr) return 1;
    const bool whole = readRecording(in, dst);
    fclose(in);
    return whole ? 0 : -1;
}

int SetTPDParam(lua_State *L)
{
    storeParam(L, true);
    lua_pushnumber(L, 1);
    return 1;
}

int SetTPDStart(lua_State *L)
{
    jmcSetLineNumber(CurrentLine(L));
    if (lua_gettop(L) != 5) return luaRaiseCode(L, kNumParam);
    storeParam(L, false);
    int forceDrag = 0, planner = 0;
    kxmcGetEndForceDragStartStopState(&forceDrag);
    jmcGetRobotStatus(&planner);
    if (forceDrag != 1 && planner != kDragState) return luaRaiseCode(L, kNotDragging);
    jciSetTPDCmd(1);
    lua_pushnumber(L, 1);
    return 1;
}

int SetTPDStop(lua_State *) { return 0; }

int SetWebTPDStop(lua_State *L)
{
    jciSetTPDCmd(2);
    luaSleepUs(L, 20 * 1000);
    saveFinishedRecording();
    lua_pushnumber(L, 1);
    return 1;
}

int SetTPDDelete(lua_State *L)
{
    jmcSetLineNumber(CurrentLine(L));
    if (lua_gettop(L) != 1) return luaRaiseCode(L, kNumParam);
    const char *name = luaL_checkstring(L, 1);
    if (jciTPDNameIsPlain(name)) {
        const int dir = openFolder();
        if (dir >= 0) {
            if (unlinkat(dir, fileName(name).c_str(), 0) == 0) Write_Log(LOG_INFO, "/kxuser/%s delete success", name);
            close(dir);
        }
    }
    lua_pushnumber(L, 1);
    return 1;
}

int LoadTPD(lua_State *L)
{
    jmcSetLineNumber(CurrentLine(L));
    if (lua_gettop(L) != 1) return luaRaiseCode(L, kNumParam);
    const char *name = nameArg(L, 1, kOpenFile);
    if (jciTPDPreReadRecord(name) != 0) return luaRaiseCode(L, kOpenFile);
    lua_pushnumber(L, 1);
    return 1;
}

int MoveTPD(lua_State *L)
{
    // The gates of every move: a playback queued under the held e-stop, with
    // the drives off or while an error stands would never run. A standing
    // replay error keeps its own code, 82.
    if (IsStopInputHeld()) return luaRaiseCode(L, luaCode(LUA_E_SAFETY_STOP));
    raiseIfReplayError(L);
    if (luamotion::gates(L, "MoveTPD Check All Error Failed")) return luamotion::jogCycleResult(L);
    luamotion::motionIssueGate(L);
    const int line = CurrentLine(L);
    memset(&s_TPD_data_mv, 0, sizeof s_TPD_data_mv);
    if (lua_gettop(L) != 3) return luaRaiseCode(L, kNumParam);
    const char *name = nameArg(L, 1, kOpenFile);
    const int blend = luaNumberToInt(luaL_checknumber(L, 2));
    const float ovl = (float)luaL_checknumber(L, 3);
    if (jciTPDReadRecord(name, &s_TPD_data_mv) != 0) return luaRaiseCode(L, kOpenFile);
    s_TPD_data_mv.blend = blend;
    for (;;) {
        raiseIfReplayError(L);
        int queued = 0;
        jmcGetTPDCmdNum(&queued);
        const TPDPOS &first = s_TPD_data_mv.tpdpos[0];
        Write_Log(LOG_DEBUG, "move tpd :%lf,%lf,%lf,%lf,%lf,%lf", first.j1, first.j2, first.j3, first.j4, first.j5,
                  first.j6);
        if (queued <= 1) break;
        if (jmcGetAllError() != 0) return luaRaiseCode(L, kCmdFailure);
        luaSleepUs(L, 10 * 1000);
    }
    if (jmcMoveTPD(&s_TPD_data_mv, ovl, line) == -1) return luaRaiseCode(L, kNotQueued);
    lua_pushnumber(L, 1);
    return 1;
}

int GetTPDStartPose(lua_State *L)
{
    if (lua_gettop(L) != 1) return luaRaiseCode(L, kNumParam);
    const char *name = nameArg(L, 1, kOpenFile);
    if (jciTPDReadRecord(name, &s_TPD_data_mv) != 0) return luaRaiseCode(L, kOpenFile);
    const TPDPOS &p = s_TPD_data_mv.tpdpos[0];
    const double pose[6] = {p.x, p.y, p.z, p.a, p.b, p.c};
    luaResultBegin();
    luaResultAppend("%f,%f,%f,%f,%f,%f", pose[0], pose[1], pose[2], pose[3], pose[4], pose[5]);
    lua_createtable(L, 6, 0);
    for (int i = 0; i < 6; ++i) {
        lua_pushnumber(L, pose[i]);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}
