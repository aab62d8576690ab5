// Program and welding supervision of the 10 ms cycle: the exception program
// restart after an error stop, the no-arc pause, the weld interrupt and
// restart requests, the auxiliary-controller input latch and the wire search
// turned into generated MoveL commands.

#include <stdio.h>
#include <string.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "cmdiface/luamotion/kxcmdluamotion.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/welding/jmcweldblock.h"
#include "motionctl/welding/jmcweldsearch.h"
#include "robotctl/taskmanager.h"
#include "robotctl/taskmanager_testhooks.h"
#include "robotctl/tm_services.h"

namespace {

const int kArcWaitMs = 10000;
const int kExceptionWaitCycles = 100;

// Memory that the supervision routines carry from one cycle to the next. It has no lock, so the
// routines that use it must run in one thread. All zero is the starting state: with arcSeen and
// auxSeen false, the first sample is only stored and cannot be taken for a signal change.
struct {
    uint8_t restartPending;
    uint8_t restartWait;
    bool arcSeen;
    uint8_t arcLost;
    int noArcCycles;
    uint8_t arcEnded;
    int noArcSteps;
    bool auxSeen;
    uint8_t lastLuaSearchFlag;
} s;

// The arc-end worker: requests in order, one running at a time. Never
// destroyed: the process may end while the worker waits for work.
struct ArcEnd {
    uint8_t ioType;
    int line;
};
struct ArcEndWorker {
    std::mutex mutex;
    std::condition_variable wake, idle;
    std::deque<ArcEnd> queue;
    bool busy = false;
    bool started = false;
};
ArcEndWorker &arcWorker(void)
{
    static ArcEndWorker *w = new ArcEndWorker;
    return *w;
}

void arcEndWorker(void)
{
    ArcEndWorker &w = arcWorker();
    std::unique_lock<std::mutex> lock(w.mutex);
    for (;;) {
        w.wake.wait(lock, [&w] { return !w.queue.empty(); });
        // The job is copied and removed under the lock, and busy is set before the lock is
        // released. Otherwise jtmArcEndWait could find an empty queue and return while the arc end
        // is still running.
        const ArcEnd job = w.queue.front();
        w.queue.pop_front();
        w.busy = true;
        lock.unlock();
        jmcArcStartEnd(job.ioType, 0, 0, kArcWaitMs, job.line);
        lock.lock();
        w.busy = false;
        if (w.queue.empty()) w.idle.notify_all();
    }
}

// The file has to be set before START is queued, because START itself names no program. A name
// longer than the field is cut and stays terminated.
void startProgram(const char *name)
{
    FILEINFO info;
    memset(&info, 0, sizeof info);
    info.enbled = 3;
    snprintf(info.filename, sizeof info.filename, "%s", name);
    set_luafile_info(&info);
    jtmQueueInstant(INST_CMD_START, "START");
}

// The joint solution of a search pose; 0, or the solver's -1 or -2.
int solveSearchPose(ROBCARTPOS pose, ROBPOS *joints)
{
    pose.config = -1;
    memset(joints, 0, sizeof *joints);
    return jmcGetInverseKinematicNoLine(0, pose, joints);
}

// Tool and workpiece numbers come from the joint record, not from the goal. moveKind is 2 for the
// search itself and 3 for the way back.
void queueSearchMove(const ROBPOS &j, const ROBCARTPOS &goal, float velocity, int moveKind)
{
    char text[512];
    snprintf(text, sizeof text,
             "MoveL(%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%d,%d,100,100,%f,0,0,0,0,0,%d,0,0,0,0,0,0,0)", j.j1, j.j2,
             j.j3, j.j4, j.j5, j.j6, goal.x, goal.y, goal.z, goal.a, goal.b, goal.c, j.toolNum, j.workPieceNum,
             velocity, moveKind);
    jtmQueueSequential(LUA_CMD_PARALLEL, text);
}

// The program line a weld stops at: read anew while the planner runs or
// pauses, the last one kept while it stops, else 0.
int weldStopLine(void)
{
    int run = 0;
    jmcGetRobotStatus(&run);
    if (run == 2 || run == 3) {
        int line = 0;
        jmcGetLineNumber(&line);
        SharedStore(s_welding_stop_lua_line, line);
        return line;
    }
    return run == 1 ? SharedLoad(s_welding_stop_lua_line) : 0;
}

// Takes the line from the shared word as it stands, so a caller that needs the current line has to
// call weldStopLine first.
void fillBreakOff(WELD_BREAK_OFF_LUA_DATA *data)
{
    memset(data, 0, sizeof *data);
    fileInfoProgramName(data->program_name, sizeof data->program_name - 1);
    data->line = SharedLoad(s_welding_stop_lua_line);
}

}  // namespace

void WeldSupervisionStateReset(void) { memset(&s, 0, sizeof s); }

void jtmArcEndRequest(uint8_t ioType, int curLine)
{
    ArcEndWorker &w = arcWorker();
    std::lock_guard<std::mutex> hold(w.mutex);
    // The first request starts the thread. It cannot pass the mutex before this function returns,
    // and it tests the queue before it sleeps, so the notification cannot be missed.
    if (!w.started) {
        std::thread(arcEndWorker).detach();
        w.started = true;
    }
    w.queue.push_back({ioType, curLine});
    w.wake.notify_one();
}

void jtmArcEndWait(void)
{
    ArcEndWorker &w = arcWorker();
    std::unique_lock<std::mutex> lock(w.mutex);
    w.idle.wait(lock, [&w] { return w.queue.empty() && !w.busy; });
}

// Works in two stages: an error stop first queues the error reset, and after a wait the exception
// program is started. While one of the enabling conditions fails, the function returns early and
// the wait count stands still.
void ExceptionsHandleRoutine(void)
{
    const ROBOT_EXCEPTIONS_PARAM &p = tmb.exceptions_param;
    if (p.is_enable != 1 || tmb.SlaveErrors != 0 || p.is_param_init != 1 || p.exceptions_id != 1) return;
    if (LuaFileDoState == 2 && tmb.robot_mode == 0 && LuaFile_state == 0 && s.restartPending == 0) {
        if (jmcGetAllError() != 0) {
            jtmQueueInstant(INST_CMD_RESETALLERROR, "RESETALLERROR");
            s.restartPending = 1;
            return;
        }
    }
    if (s.restartPending == 0) return;
    // The count gets through on the 101st call after the reset was queued, about one second in a
    // 10 ms cycle. If errors remain then, nothing is started, and clearing restartPending lets a
    // later cycle queue another reset.
    if (++s.restartWait <= kExceptionWaitCycles) return;
    s.restartWait = 0;
    if (jmcGetAllError() == 0) startProgram(p.lua_program_name);
    s.restartPending = 0;
}

// An arc loss is a fall of ArcStartSuccess from 1 to 0, seen while robot_runmode is 2 and
// robot_mode is 0. The last value is updated in other modes too, so a fall that happens there
// starts no count.
void WeldingNoArcDetectRoutine(void)
{
    WELDING_PARAM &w = tmb.welding_param;
    if (!w.is_NoArcDetect) return;
    if (!s.arcSeen) {
        s.arcSeen = true;
        w.last_ArcStartSuccess = w.ArcStartSuccess;
        return;
    }
    if (tmb.robot_runmode == 2 && tmb.robot_mode == 0) {
        if (w.last_ArcStartSuccess == 1 && w.ArcStartSuccess == 0) s.arcLost = 1;
        if (s.arcLost == 1 && w.ArcStartSuccess == 0) {
            ++s.noArcCycles;
        } else {
            s.arcLost = 0;
            s.noArcCycles = 0;
        }
        // Each cycle counts as 10 ms. With NoArcDetectTime 50 the sixth cycle gives 60 > 50 and
        // queues the arc end; the next cycle without an arc queues the pause and raises
        // is_NoArcFlag. After that a new count needs a new fall of the signal.
        if (s.noArcCycles * 10 > w.NoArcDetectTime) {
            if (s.noArcSteps == 0) {
                jtmArcEndRequest(0, 0);
                s.arcEnded = 1;
                ++s.noArcSteps;
            } else {
                jtmQueueInstant(INST_CMD_PAUSE, "PAUSE");
                SharedStore(w.is_NoArcFlag, 1);
                s.arcLost = 0;
                s.noArcCycles = 0;
                s.arcEnded = 0;
                s.noArcSteps = 0;
            }
        }
    }
    w.last_ArcStartSuccess = w.ArcStartSuccess;
}

void AuxDIChangeSignDetectRoutine(void)
{
    if (s.auxSeen) {
        for (int i = 0; i < 8; ++i) {
            for (int j = 0; j < 16; ++j) {
                // A rise stays latched even if the input falls again; this function sets the mark
                // but does not clear it.
                if (tmb.last_auxdi[i][j] == 0 && tmb.auxdi[i][j] == 1) tmb.auxdi_changesign[i][j] = 1;
            }
        }
    }
    s.auxSeen = true;
    memcpy(tmb.last_auxdi, tmb.auxdi, sizeof tmb.last_auxdi);
}

void jtmWeldInterruptRequest(void)
{
    // This call comes first because it also refreshes the stored line that fillBreakOff reads.
    const int line = weldStopLine();
    WELD_BREAK_OFF_LUA_DATA data;
    fillBreakOff(&data);
    jciSetWeldInterrupt(&data);
    jtmArcEndRequest(tmb.welding_param.weld_iotype, line);
    tmb.weld_cmd = 0;
    jciSetWeldCmd(0);
}

void jtmGetWeldBreakOffLua(WELD_BREAK_OFF_LUA_DATA *data)
{
    fillBreakOff(data);
    Write_Log(LOG_INFO, "get lua:%s,%d", data->program_name, data->line);
    Write_Log(LOG_INFO, "get lua1:%s,%d", data->program_name, data->line);
}

void jtmDoReWeldLuaFile(const char *path) { startProgram(path); }

void jtmWeldEnd(void) { jtmArcEndRequest(tmb.welding_param.weld_iotype, weldStopLine()); }

void jtmWeldRestartRequest(void)
{
    char name[256] = {0};
    jciGetWeldingProgram(name);
    name[sizeof name - 1] = '\0';
    startProgram(name);
    tmb.weld_cmd = 0;
    jciSetWeldCmd(0);
}

void jtmWireSearchStart(void)
{
    // A request is served once per rise of the Lua motion functions' flag.
    uint8_t luaFlag = 0;
    GetWireSearchFlag(&luaFlag);
    if (luaFlag == 1 && s.lastLuaSearchFlag == 0) tmb.wire_search_flag = 1;
    s.lastLuaSearchFlag = luaFlag;
    if (tmb.wire_search_flag != 1) return;
    ROBCARTPOS goal;
    memset(&goal, 0, sizeof goal);
    WIRESEARCH_PARA para;
    memset(&para, 0, sizeof para);
    jmcGetWireSearchGoalPos(&goal, &para);
    tmb.wire_isAutoback = para.autoBackFlag;
    ROBPOS joints;
    const int r = solveSearchPose(goal, &joints);
    if (r == 0) {
        goal.config = -1;
        queueSearchMove(joints, goal, para.searchVelocity, 2);
        tmb.wire_search_flag = 0;
        tmb.wire_search_start = 1;
    } else if (r == -1 || r == -2) {
        // The solver's -1 and -2 become error codes 1 and 2; jtmWireSearchProgress adds code 3 for
        // a search that reports status 2. Any other solver result leaves wire_search_flag set, so
        // the next call tries again.
        tmb.wire_search_error = (uint8_t)-r;
        tmb.wire_search_done = 2;
        tmb.wire_search_start = 0;
        tmb.wire_search_flag = 0;
    }
}

void jtmWireSearchProgress(void)
{
    if (tmb.wire_search_start == 1) {
        uint8_t status = 0;
        ROBCARTPOS found;
        memset(&found, 0, sizeof found);
        jmcGetWireSearchResult(&status, &found);
        if (status == 0) {
            tmb.wire_search_done = 0;
        } else if (status == 1) {
            // The way back is optional. If its pose cannot be solved, the error code is set, but
            // the search still ends as found, with wire_search_done 1.
            if (tmb.wire_isAutoback == 1) {
                ROBCARTPOS back;
                memset(&back, 0, sizeof back);
                WIRESEARCH_PARA para;
                memset(&para, 0, sizeof para);
                jmcGetWireSearchAutoBackPos(&back, &para);
                ROBPOS joints;
                const int r = solveSearchPose(back, &joints);
                if (r == 0) queueSearchMove(joints, back, para.autoBackVelocity, 3);
                else if (r == -1 || r == -2) tmb.wire_search_error = (uint8_t)-r;
            }
            tmb.wire_search_start = 0;
            tmb.wire_search_done = 1;
            ROBCARTPOS &res = tmb.wire_search_result;
            res.x = found.x;
            res.y = found.y;
            res.z = found.z;
            res.a = found.a;
            res.b = found.b;
            res.c = found.c;
        } else if (status == 2) {
            tmb.wire_search_start = 0;
            tmb.wire_isAutoback = 0;
            tmb.wire_search_done = 2;
            tmb.wire_search_error = 3;
        }
    }
    jciSetWireSearchState(tmb.wire_search_done, tmb.wire_search_error, &tmb.wire_search_result);
}
