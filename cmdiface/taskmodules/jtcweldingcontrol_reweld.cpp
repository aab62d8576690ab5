// Re-weld after a weld break-off or a failed arc start: the 10 ms arc
// supervision, the analysis of the interrupted program and the re-weld
// programs written from it.

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "basetools/sharedword.h"
#include "basetools/sysroot.h"
#include "basetools/systhread.h"
#include "basetools/tools_config.h"
#include "basetools/tools_log.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "cmdiface/taskmodules/jtcweldingcontrol.h"
#include "cmdiface/taskmodules/jtcweldingcontrol_testhooks.h"
#include "motionctl/iofault/jmcstatusfbk.h"
#include "motionctl/online/jmconlinereweld.h"

CHECK_ARC_INTERRUPTION checkArcInterruptParam = {0, 50};
REWELD_PARAM reWeldParam = {0, 0, 0, 0};
// Progress of a segment weld. writeSegment takes it up once and clears it; a zero weldDis,
// noWeldDis or weldK stands for "nothing recorded".
SEG_WELD_STATE seg_weld_state;
ROBPOS reStartPoint;
ROBPOS arcPathMiddlePoint;

namespace {

const char kConfig[] = "/usr/local/etc/controller/ex_device.config";
const char kSection[] = "REWELD_CONFIG";
const int kLineSize = 1024;

// Each flag is 1 when a start line was met up to the break-off line without its end line.
// jtcWeldingAnalyzeBreakOffProgram fills them and writeStartLines uses them.
struct ReWeldOperate {
    uint8_t reWeldEnable, reSwiningEnable, reIncTWeaveEnable, reDIncTWeaveEnable;
};

// Its line counts from 1; 0 means that there is no break-off point to work from.
WELD_BREAK_OFF_LUA_DATA weldBreakOffLuaData;
ReWeldOperate reWeldOperateEnable;
char startWeldLuaString[kLineSize], startWeaveLuaString[kLineSize], startIncTWeaveString[kLineSize],
    startDincTWeaveString[kLineSize];
WELDING_BREAK_OFF_STATE weldingBreakOffState;
// weldingState is the arc as switched by the arc sequences, internalWeldArcState the arc as
// confirmed by its signal. historyRobotRunningState is the planner state of the cycle before,
// stopSeen remembers a change from running to idle, and startReWeld is 1 from a start until the
// next preparation.
uint8_t weldingState, internalWeldArcState, historyRobotRunningState, stopSeen, startReWeld;
uint16_t weldArcLightTimeLength, weldArcInterruptedTimeLength;
// Result of the last preparation, 0 or -1 to -6. It is final once s_preparing is back at 0.
std::atomic<int> reWeldPrepare{0};
std::atomic<int> s_preparing{0};
int reWeldNum = 0;
char reWeldLuaPath[100];
// Set by weldingSetFilePointerPositionByLine when a "while(1)" lies before the break-off line,
// that is, when the break-off may be inside the loop.
int while_break_after = 0;
uint8_t s_prevReWeldCI, s_prevAbortCI, s_prevReWeldExt, s_prevAbortExt;

bool contains(const char *line, const char *text) { return strstr(line, text) != nullptr; }
bool begins(const char *line, const char *text) { return strncmp(line, text, strlen(text)) == 0; }

void readKeyInt(const char *key, int *value)
{
    int line = 0;
    char text[256] = "";
    if (ConfigFindEntry(kConfig, kSection, key, &line, text) == 0) *value = atoi(text);
}

void readKeyReal(const char *key, float *value)
{
    int line = 0;
    char text[256] = "";
    if (ConfigFindEntry(kConfig, kSection, key, &line, text) == 0) *value = (float)atof(text);
}

FILE *openSys(const char *path, const char *mode) { return fopen(SysPath(path).c_str(), mode); }

// Moves the file to line n + 1; -1 when it has fewer than n lines.
int weldingSetFilePointerPositionByLine(FILE *f, int n)
{
    while_break_after = 0;
    if (n < 0) return -1;
    rewind(f);
    char line[kLineSize];
    for (int i = 0; i < n; i++) {
        if (!fgets(line, sizeof line, f)) return -1;
        if (contains(line, "while(1)")) while_break_after = 1;
    }
    return 0;
}

void writeMoveBack(FILE *out)
{
    // Twelve values go out, six joints and then a1 to a6, followed by tool, workpiece and speed.
    // Each move kind has its own fixed tail, and both end the line, since the next statement is
    // appended directly.
    const ROBPOS &p = reStartPoint;
    fprintf(out, "%s(", reWeldParam.backMoveType == 0 ? "MoveJ" : "MoveL");
    const float values[12] = {p.j1, p.j2, p.j3, p.j4, p.j5, p.j6, p.a1, p.a2, p.a3, p.a4, p.a5, p.a6};
    for (float v : values) fprintf(out, "%f,", v);
    fprintf(out, "%d,%d,%f", p.toolNum, p.workPieceNum, reWeldParam.backVelocity);
    fputs(reWeldParam.backMoveType == 0 ? ",100,100,0,0,0,0,-1,0,0,0,0,0,0,0);\n"
                                        : ",100,100,-1,0,0,0,0,0,0,0,0,0,0,0,0);\n",
          out);
    printf(reWeldParam.backMoveType == 0 ? "add PTP lua string to file\n" : "add line lua string to file\n");
}

// The interrupted arc with the middle point of the arc that remains; false
// when the old line is no "MoveC" with a middle point.
bool weldingGetArcLuaString(const char *old, char *out, size_t size)
{
    if (!begins(old, "MoveC")) {
        Write_Log(LOG_INFO, "weldingGetArcLuaString old string is not moveC");
        return false;
    }
    const char *at = old;
    // Walks to the twelfth comma, which ends the middle point: the first value follows "MoveC("
    // and eleven commas separate the twelve. The pointer stays on that comma, so that it and the
    // whole rest of the line are taken over unchanged.
    for (int commas = 0; commas < 12; commas++) {
        at = strchr(at, ',');
        if (!at) {
            Write_Log(LOG_INFO, "weldingGetArcLuaString old string has no middle point");
            return false;
        }
        if (commas < 11) at++;
    }
    const ROBPOS &m = arcPathMiddlePoint;
    snprintf(out, size, "MoveC(%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f%s", m.j1, m.j2, m.j3, m.j4, m.j5, m.j6, m.a1, m.a2,
             m.a3, m.a4, m.a5, m.a6, at);
    return true;
}

void copyRest(FILE *in, FILE *out)
{
    char line[kLineSize];
    while (fgets(line, sizeof line, in)) fputs(line, out);
}

// The common start of every generator: the folder, a path that is never the
// interrupted program's, both files and the move back. Nonzero on failure.
int commonStart(FILE **in, FILE **out)
{
    const std::string dir = SysPath(REWELD_LUA_DIR);
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) {
        printf("now create reweld lua dir\n");
        if (mkdir(dir.c_str(), 0755) != 0) {
            printf("reweld lua file path create failed\n");
            return -1;
        }
    }
    // Equal paths mean that a re-weld program was itself interrupted; opening it for writing would
    // empty the text still to be read. The number runs from 1 to 10 and then starts again:
    // reweld.lua is followed by reWeld1.lua, and reWeld10.lua by reWeld1.lua.
    if (strcmp(reWeldLuaPath, weldBreakOffLuaData.program_name) == 0) {
        reWeldNum = reWeldNum >= 10 ? 1 : reWeldNum + 1;
        snprintf(reWeldLuaPath, sizeof reWeldLuaPath, "%s%s%d%s", REWELD_LUA_DIR, "reWeld", reWeldNum, ".lua");
        printf("the reweldLua path is %s \n", reWeldLuaPath);
    }
    *in = openSys(weldBreakOffLuaData.program_name, "r");
    *out = *in ? openSys(reWeldLuaPath, "w") : nullptr;
    if (!*in || !*out) {
        printf("openfile failed\n");
        if (*in) fclose(*in);
        return -1;
    }
    writeMoveBack(*out);
    return 0;
}

void writeStartLines(FILE *out)
{
    // The new program goes on at the break-off line and would miss the starts made earlier, so
    // those still in force are repeated. The order is fixed, arc first and weave last, whatever
    // the order in the old program.
    if (reWeldOperateEnable.reWeldEnable) fputs(startWeldLuaString, out);
    if (reWeldOperateEnable.reIncTWeaveEnable) fputs(startIncTWeaveString, out);
    if (reWeldOperateEnable.reDIncTWeaveEnable) fputs(startDincTWeaveString, out);
    if (reWeldOperateEnable.reSwiningEnable) fputs(startWeaveLuaString, out);
}

// Positions at the break-off line and reads it, rewritten for an arc.
int breakOffLine(FILE *in, char *line, size_t size)
{
    if (weldingSetFilePointerPositionByLine(in, weldBreakOffLuaData.line - 1) != 0) {
        printf("weldingSetFilePointerPositionByLine failed \n");
        return -1;
    }
    if (!fgets(line, (int)size, in)) {
        Write_Log(LOG_INFO, "get old moveC lua fail");
        return 1;
    }
    // Path type 2 is an arc. The robot restarts part way along it, so the middle point written in
    // the program no longer fits and is replaced.
    if (weldBreakOffLuaData.path_type == 2) {
        char arc[kLineSize];
        if (!weldingGetArcLuaString(line, arc, sizeof arc)) {
            Write_Log(LOG_INFO, "weldingGetArcLuaString fail");
            return 1;
        }
        snprintf(line, size, "%s", arc);
    }
    return 0;
}

int writePlainOrLoop(bool loop)
{
    FILE *in, *out;
    if (commonStart(&in, &out) != 0) return -1;
    writeStartLines(out);
    char line[kLineSize];
    int r = breakOffLine(in, line, sizeof line);
    if (r == 0) {
        fputs(line, out);
        // Without a "while(1)" before the break-off line the loop is still ahead in the text, so a
        // plain copy of the rest contains it complete.
        if (!loop || !while_break_after) {
            copyRest(in, out);
        } else {
            // The rest of the present pass, then the whole program again.
            while (fgets(line, sizeof line, in) && !contains(line, "end")) fputs(line, out);
            // The "end" line that stopped the copy above was dropped, as its "while(1)" is not in
            // the new program yet; the full text now brings both.
            rewind(in);
            copyRest(in, out);
        }
        printf("put other lua strings into files \n");
    }
    fclose(in);
    fclose(out);
    // After a failure the file may hold just the beginning, and the nonzero result keeps
    // jtcWeldingStartReWeldAfterBreakOff from running it.
    return r;
}

int writeSegment(void)
{
    FILE *in, *out;
    if (commonStart(&in, &out) != 0) return -1;
    SEG_WELD_STATE &s = seg_weld_state;
    int r = 0;
    char line[kLineSize];
    if (s.weldDis == 0 || s.noWeldDis == 0 || s.weldK == 0) {
        printf("seg_weld_state get failed\n");
        r = -2;
    } else {
        rewind(in);
        while (fgets(line, sizeof line, in))
            if (contains(line, "GetSegWeldDisDir")) {
                fputs(line, out);
                break;
            }
        // Tells which counter the loop steps first: 0 for i, 1 for j. The first of the two texts
        // found decides.
        int order = 0;
        rewind(in);
        while (fgets(line, sizeof line, in)) {
            if (contains(line, "i=i+1")) break;
            if (contains(line, "j=j+1")) {
                order = 1;
                break;
            }
        }
        // The segment under way is to be done again, so k and the counter stepped last go back by
        // one. With i stepped first, i = 3, j = 2, k = 5 becomes k = 4, which is even, and i = 2;
        // with j first, an even k takes the one from j.
        s.weldK -= 1;
        const bool even = s.weldK % 2 == 0;
        if (order == 0)
            (even ? s.weldI : s.weldJ) -= 1;
        else
            (even ? s.weldJ : s.weldI) -= 1;
        fprintf(out, "i = %d\nj = %d\nk = %d\nm = %f\nn = %f\n", s.weldI, s.weldJ, s.weldK, s.weldDis, s.noWeldDis);
        // The body of the loop up to the third "end", then the loop itself
        // up to the fourth.
        rewind(in);
        // The first pass drops the "while" line, so the body runs once outside the loop with the
        // restored counters.
        bool inLoop = false;
        int ends = 0;
        while (fgets(line, sizeof line, in) && ends < 3) {
            if (contains(line, "while")) {
                inLoop = true;
                continue;
            }
            if (!inLoop) continue;
            fputs(line, out);
            if (contains(line, "end")) ends++;
        }
        fputs("\n", out);
        rewind(in);
        // The second pass keeps the "while" line and goes on to the fourth "end", so the loop
        // repeats normally afterwards; its own closing line has to be that fourth one.
        inLoop = false;
        ends = 0;
        while (fgets(line, sizeof line, in) && ends < 4) {
            if (!inLoop && contains(line, "while")) inLoop = true;
            if (!inLoop) continue;
            fputs(line, out);
            if (contains(line, "end")) ends++;
        }
        printf("put other lua strings into files \n");
        // Used up: a further preparation without new segment data answers -2 and does not reuse
        // old counters.
        memset(&seg_weld_state, 0, sizeof seg_weld_state);
    }
    fclose(in);
    fclose(out);
    return r;
}

int writeArcStartFailed(void)
{
    FILE *in, *out;
    if (commonStart(&in, &out) != 0) return -1;
    int r = -1;
    if (weldingSetFilePointerPositionByLine(in, weldBreakOffLuaData.line - 1) == 0) {
        // The copy starts with the break-off line itself, so that statement runs again. No start
        // lines are added and no arc is rewritten.
        copyRest(in, out);
        r = 0;
    } else {
        printf("weldingSetFilePointerPositionByLine failed \n");
    }
    fclose(in);
    fclose(out);
    return r;
}

void *prepareThread(void *arg)
{
    jtcWeldingReWeldPrepare(arg != nullptr);
    return nullptr;
}

void startPreparation(bool failedArcStart)
{
    // All three are set before the thread exists. A start that comes right after then waits for
    // s_preparing instead of reading an earlier result, and a start given for an earlier break-off
    // no longer counts.
    reWeldPrepare = 0;
    startReWeld = 0;
    s_preparing = 1;
    printf("now prepare for reWeld!\n");
    pthread_t tid;
    if (SysThreadCreate(&tid, "reweldprepare", failedArcStart ? -1 : 1, 0, 1, prepareThread,
                        failedArcStart ? (void *)1 : nullptr) != 0) {
        // Without this jtcWeldingStartReWeldAfterBreakOff would wait for ever.
        s_preparing = 0;
        Write_Log(5, "failed to create threadReWeldPrepare");
        return;
    }
    printf("threadReWeld has created!\n");
}

void breakOff(bool prepare)
{
    jciSetWeldCmd(1);
    SharedStore(weldingBreakOffState.breakOffState, 1);
    if (prepare) startPreparation(false);
}

}  // namespace

int jtcWeldingReWeldModuleInit(void)
{
    snprintf(reWeldLuaPath, sizeof reWeldLuaPath, "%s%s", REWELD_LUA_DIR, "reweld.lua");
    int v = checkArcInterruptParam.checkEnable;
    readKeyInt("CHECK_NOARC_ENABLE", &v);
    checkArcInterruptParam.checkEnable = (uint8_t)v;
    v = checkArcInterruptParam.arcInterruptTimeLength;
    readKeyInt("CHECK_NOARC_TIME", &v);
    checkArcInterruptParam.arcInterruptTimeLength = (uint16_t)v;
    v = reWeldParam.reWeldEnable;
    readKeyInt("REWELD_ENABLE", &v);
    reWeldParam.reWeldEnable = (uint8_t)v;
    readKeyReal("REWELD_LENGTH", &reWeldParam.backLength);
    readKeyReal("REWELD_VELOCITY", &reWeldParam.backVelocity);
    v = reWeldParam.backMoveType;
    readKeyInt("REWELD_MOVE_TYPE", &v);
    reWeldParam.backMoveType = (uint8_t)v;
    return 0;
}

int jtcWeldingSetCheckArcInterruptionParam(uint8_t checkEnable, uint16_t arcInterruptTimeLength)
{
    if (checkEnable > 1 || arcInterruptTimeLength > 10000) return -1;
    checkArcInterruptParam.checkEnable = checkEnable;
    checkArcInterruptParam.arcInterruptTimeLength = arcInterruptTimeLength;
    ConfigWriteEntry(kConfig, kSection, "CHECK_NOARC_ENABLE", checkEnable);
    ConfigWriteEntry(kConfig, kSection, "CHECK_NOARC_TIME", arcInterruptTimeLength);
    return 0;
}

int jtcWeldingGetCheckArcInterruptionParam(uint8_t *checkEnable, uint16_t *arcInterruptTimeLength)
{
    *checkEnable = checkArcInterruptParam.checkEnable;
    *arcInterruptTimeLength = checkArcInterruptParam.arcInterruptTimeLength;
    return 0;
}

int jtcWeldingSetReWeldAfterBreakOffParam(uint8_t reWeldEnable, float backLength, float backVelocity,
                                          uint8_t backMoveType)
{
    if (reWeldEnable > 1 || !(backLength >= 0 && backLength <= 100) || !(backVelocity >= 0 && backVelocity <= 100) ||
        backMoveType > 1)
        return -1;
    reWeldParam = {reWeldEnable, backLength, backVelocity, backMoveType};
    ConfigWriteEntry(kConfig, kSection, "REWELD_ENABLE", reWeldEnable);
    ConfigWriteEntry(kConfig, kSection, "REWELD_LENGTH", backLength);
    ConfigWriteEntry(kConfig, kSection, "REWELD_VELOCITY", backVelocity);
    ConfigWriteEntry(kConfig, kSection, "REWELD_MOVE_TYPE", backMoveType);
    return 0;
}

int jtcWeldingGetReWeldAfterBreakOffParam(uint8_t *reWeldEnable, float *backLength, float *backVelocity,
                                          uint8_t *backMoveType)
{
    *reWeldEnable = reWeldParam.reWeldEnable;
    *backLength = reWeldParam.backLength;
    *backVelocity = reWeldParam.backVelocity;
    *backMoveType = reWeldParam.backMoveType;
    return 0;
}

int jtcWeldingStartReWeldAfterBreakOff(void)
{
    if (SharedLoad(weldingBreakOffState.breakOffState) == 0) return 0;
    // A program half written is never started.
    while (s_preparing) usleep(10000);
    const int prepared = reWeldPrepare;
    if (prepared != 0) {
        // The break-off stays pending, but the arc state goes to 0 so that the supervision stops
        // watching for an arc.
        jtcWeldingSetArcState(0);
        return prepared;
    }
    // Opens the re-light check in jtcWeldingBreakOffDetect, which clears the break-off once the
    // arc has burned long enough. The program path is handed over before command 2.
    startReWeld = 1;
    jciSetWeldingProgram(reWeldLuaPath);
    jciSetWeldCmd(2);
    jtcWeldingClearWeldArcInterruptWarning();
    return 0;
}

int jtcWeldingAbortReWeldAfterBreakOff(void)
{
    SharedStore(weldingBreakOffState.breakOffState, 0);
    jtcWeldingSetArcState(0);
    jtcWeldingClearWeldArcInterruptWarning();
    return 0;
}

int jtcWeldingGetWeldBreakOffState(WELDING_BREAK_OFF_STATE *state)
{
    // The arc supervision of the task cycle sets the flags while the state
    // packets read them: each is taken whole.
    state->breakOffState = SharedLoad(weldingBreakOffState.breakOffState);
    state->weldArcState = SharedLoad(weldingBreakOffState.weldArcState);
    return 0;
}

void jtcWeldingClearWeldArcInterruptWarning(void) { SharedStore(weldingBreakOffState.weldArcState, 0); }

void jtcWeldingSetArcState(uint8_t arcState) { weldingState = arcState; }

const char *jtcWeldingReWeldLuaPath(void) { return reWeldLuaPath; }

void jtcWeldingReWeldResetForTest(void)
{
    reWeldNum = 0;
    s_prevReWeldCI = s_prevAbortCI = s_prevReWeldExt = s_prevAbortExt = 0;
}

int jtcWeldingReWeldPreparing(void) { return s_preparing; }

// Runs once per 10 ms cycle and acts in automatic mode. With re-weld enabled the first half turns
// a failed arc start, an error stop or a pause into a pending break-off with a prepared program;
// while one is pending, the later checks are not reached until the arc burns again. The second
// half confirms the arc and watches for its loss, which also works without re-weld.
void jtcWeldingBreakOffDetect(WELDING_PROCESS_STATE state)
{
    if (state.robotMode != 0 || state.robotRunningState == 4) return;
    if (reWeldParam.reWeldEnable == 1) {
        if (SharedLoad(weldingBreakOffState.breakOffState) == 1) {
            if (startReWeld != 1) return;
            if (state.weldingArcState != 1) {
                weldArcLightTimeLength = 0;
                return;
            }
            weldArcLightTimeLength += 10;
            // The signal must hold for four cycles: 10, 20 and 30 return, 40 goes on. A gap sets
            // the time back to 0.
            if (weldArcLightTimeLength <= 30) return;
            weldArcLightTimeLength = 0;
            internalWeldArcState = 1;
            SharedStore(weldingBreakOffState.breakOffState, 0);
            printf("weld arc Re lighted! \n");
        }
        STATUS_FBK status;
        memset(&status, 0, sizeof status);
        jmcReadStatus(&status);
        if ((uint32_t)status.ioError == (uint32_t)kxCtlArcStartTimeOver) {
            jciSetWeldCmd(1);
            // Pending from here on, so the next cycle returns above and the preparation is not
            // started again in each cycle that still shows the error.
            SharedStore(weldingBreakOffState.breakOffState, 1);
            startPreparation(true);
        }
        // The error may be reported some cycles after the change from running to idle, so the
        // change is remembered.
        if (historyRobotRunningState == 2 && state.robotRunningState == 1) stopSeen = 1;
        if (state.robotBreakDownState == 1 && stopSeen && internalWeldArcState == 1) {
            internalWeldArcState = 0;
            printf("robot break down!\n");
            breakOff(true);
            stopSeen = 0;
        }
        if (historyRobotRunningState == 2 && state.robotRunningState == 3 && internalWeldArcState == 1) {
            // A pause with a confirmed arc is treated as a break-off; clearing the confirmation
            // keeps it from being handled twice.
            internalWeldArcState = 0;
            jciSetStopCmd(1);
            printf("weld Suspend! the robot running state is %d\n", state.robotRunningState);
            breakOff(true);
        }
        historyRobotRunningState = state.robotRunningState;
    }
    if (checkArcInterruptParam.checkEnable == 0) return;
    // An arc switched on counts as burning after the same four cycles; before that its absence is
    // not an interruption.
    if (weldingState == 1 && internalWeldArcState == 0) {
        if (state.weldingArcState == 1) {
            weldArcLightTimeLength += 10;
        } else {
            weldArcLightTimeLength = 0;
        }
        if (weldArcLightTimeLength > 30) {
            weldArcLightTimeLength = 0;
            internalWeldArcState = 1;
            printf("weld arc lighted! \n");
        }
    }
    // An arc switched off by the program clears the confirmation, so its missing signal is not
    // taken for an interruption.
    if (weldingState == 0) {
        internalWeldArcState = 0;
        weldArcInterruptedTimeLength = 0;
        return;
    }
    if (internalWeldArcState != 1) return;
    if (state.robotRunningState == 2 && state.weldingArcState == 0) {
        weldArcInterruptedTimeLength += 10;
        // With the default of 50 the first five dark cycles are tolerated and the sixth, at 60 ms,
        // stops the weld. A cycle with the signal on, or with the robot not running, starts the
        // count anew.
        if (weldArcInterruptedTimeLength > checkArcInterruptParam.arcInterruptTimeLength) {
            jciSetWeldCmd(1);
            jciSetStopCmd(1);
            weldArcInterruptedTimeLength = 0;
            if (reWeldParam.reWeldEnable == 1) {
                SharedStore(weldingBreakOffState.breakOffState, 1);
                startPreparation(false);
            }
            internalWeldArcState = 0;
            SharedStore(weldingBreakOffState.weldArcState, 1);
            printf("weld arc interrupted! \n");
        }
    } else {
        weldArcInterruptedTimeLength = 0;
    }
}

// A rising edge acts, unless a preparation is under way.
static bool risingEdge(uint8_t level, uint8_t *previous)
{
    // The level is remembered even while a preparation runs, so an edge in that time is lost and
    // the input must fall and rise again. This also keeps the detectors out of the wait in
    // jtcWeldingStartReWeldAfterBreakOff.
    const bool edge = level == 1 && *previous == 0;
    *previous = level;
    return edge && !s_preparing;
}

void jtcWeldingDetectReWeldCI(uint8_t level)
{
    if (risingEdge(level, &s_prevReWeldCI)) jtcWeldingStartReWeldAfterBreakOff();
}

void jtcWeldingDetectAbortReWeldCI(uint8_t level)
{
    if (risingEdge(level, &s_prevAbortCI)) jtcWeldingAbortReWeldAfterBreakOff();
}

void jtcWeldingDetectReWeldExtDI(uint8_t reWeldDIState, uint8_t abortWeldDIState)
{
    // These inputs keep their own previous levels, so a held CI signal does not hide an edge here.
    // If both rise together, the start runs first and the abort then withdraws the pending
    // break-off.
    if (risingEdge(reWeldDIState, &s_prevReWeldExt)) jtcWeldingStartReWeldAfterBreakOff();
    if (risingEdge(abortWeldDIState, &s_prevAbortExt)) jtcWeldingAbortReWeldAfterBreakOff();
}

int jtcWeldingCheckFileType(const char *path)
{
    FILE *f = openSys(path, "r");
    if (!f) {
        printf("check_file() open file error\n%s\n", strerror(errno));
        return -1;
    }
    char line[kLineSize];
    int type = 0;
    while (fgets(line, sizeof line, f)) {
        if (contains(line, "while(1)")) {
            type = 1;
            break;
        }
        if (contains(line, "GetSegWeldDisDir")) {
            type = 2;
            break;
        }
    }
    fclose(f);
    return type;
}

int jtcWeldingAnalyzeBreakOffProgram(int type)
{
    // The flags describe one program up to one line; leftovers would add start lines that were not
    // in force.
    memset(&reWeldOperateEnable, 0, sizeof reWeldOperateEnable);
    printf("weldbreakluaname:%s\n", weldBreakOffLuaData.program_name);
    FILE *f = openSys(weldBreakOffLuaData.program_name, "r");
    if (!f) return -1;
    char line[kLineSize];
    int result = 0;
    // The break-off line itself is included. A later start line replaces the stored text, and an
    // end line clears just the flag.
    for (int n = 1; n <= weldBreakOffLuaData.line; n++) {
        if (!fgets(line, sizeof line, f)) {
            result = -1;
            break;
        }
        ReWeldOperate &e = reWeldOperateEnable;
        if (begins(line, "ARCStart")) {
            e.reWeldEnable = 1;
            snprintf(startWeldLuaString, sizeof startWeldLuaString, "%s", line);
        } else if (begins(line, "ARCEnd")) {
            e.reWeldEnable = 0;
        } else if (begins(line, "WeaveStart")) {
            e.reSwiningEnable = 1;
            snprintf(startWeaveLuaString, sizeof startWeaveLuaString, "%s", line);
        } else if (begins(line, "WeaveEnd")) {
            e.reSwiningEnable = 0;
        } else if (begins(line, "IncTWeaveStart")) {
            e.reIncTWeaveEnable = 1;
            snprintf(startIncTWeaveString, sizeof startIncTWeaveString, "%s", line);
        } else if (begins(line, "IncTWeaveEnd")) {
            e.reIncTWeaveEnable = 0;
        } else if (strncmp(line, "DincTWeaveStart", 14) == 0) {
            e.reDIncTWeaveEnable = 1;
            snprintf(startDincTWeaveString, sizeof startDincTWeaveString, "%s", line);
        } else if (strncmp(line, "DincTWeaveEnd", 12) == 0) {
            e.reDIncTWeaveEnable = 0;
        } else if (type != 2 && ((begins(line, "while") && !contains(line, "while(1)")) || begins(line, "if"))) {
            // The new program starts in the middle and cannot bring back such a condition. Segment
            // programs are exempt because writeSegment rebuilds their loop.
            result = -2;
            break;
        }
    }
    fclose(f);
    return result;
}

void jtcWeldingLoadBreakOffRecord(void) { jciGetWeldInterrupt(&weldBreakOffLuaData); }

int jtcWeldingWriteReWeldProgram(int kind)
{
    switch (kind) {
    case 0: return writePlainOrLoop(false);
    case 1: return writePlainOrLoop(true);
    case 2: return writeSegment();
    default: return writeArcStartFailed();
    }
}

int jtcWeldingReWeldPrepare(int failedArcStart)
{
    Write_Log(LOG_INFO, failedArcStart ? "weldingARCStartFailedReweldThread id is %d"
                                       : "weldingReWeldAfterBreakOffThread id is %d",
              (int)gettid());
    usleep(100000);  // the task manager records the break-off point meanwhile
    jtcWeldingLoadBreakOffRecord();
    printf("weld line num:%d\n", weldBreakOffLuaData.line);
    int result = 0;
    if (weldBreakOffLuaData.line == 0) {
        Write_Log(LOG_INFO, "Get break off lua num is  %d", weldBreakOffLuaData.line);
        result = -1;
    } else if (failedArcStart) {
        STATUS_FBK status;
        memset(&status, 0, sizeof status);
        jmcReadStatus(&status);
        ROBPOS &p = reStartPoint;
        memset(&p, 0, sizeof p);
        const AXISPOS &j = status.axisPos;
        const CARTPOS &c = status.cartPos;
        p.j1 = j.a1, p.j2 = j.a2, p.j3 = j.a3, p.j4 = j.a4, p.j5 = j.a5, p.j6 = j.a6;
        p.a1 = c.x, p.a2 = c.y, p.a3 = c.z, p.a4 = c.a, p.a5 = c.b, p.a6 = c.c;
        p.toolNum = status.toolNum;
        p.workPieceNum = status.workPieceNum;
        if (jtcWeldingWriteReWeldProgram(3) != 0) result = -3;
    } else {
        const int type = jtcWeldingCheckFileType(weldBreakOffLuaData.program_name);
        if (type < 0) {
            result = -1;
        } else {
            const int analysed = jtcWeldingAnalyzeBreakOffProgram(type);
            printf("welding analyz rtn = %d\n", analysed);
            if (analysed == -1) result = -1;
            if (analysed == -2) result = type == 1 ? -5 : -4;
        }
        if (result == 0) {
            // The call gets a byte of its own for the path type, and the answer goes back into the
            // record, where breakOffLine looks for an arc.
            uint8_t pathType = (uint8_t)weldBreakOffLuaData.path_type;
            weldBreakOffLuaData.path_type = 0;
            const int found = jmcGetReWeldStartPoint(reWeldParam.backLength, &pathType, &reStartPoint,
                                                     &arcPathMiddlePoint);
            weldBreakOffLuaData.path_type = pathType;
            if (found != 0 && found != -1) result = -2;
        }
        if (result == 0) {
            const int written = jtcWeldingWriteReWeldProgram(type);
            // Missing segment data is told apart as -6; other failures to write the program give
            // -3.
            if (written != 0) result = type == 2 && written == -2 ? -6 : -3;
        }
    }
    // The result is stored before s_preparing is cleared, because a waiting start reads it as soon
    // as the flag drops.
    reWeldPrepare = result;
    s_preparing = 0;
    return result;
}
