// Values exchanged between the command interface and the task manager. Single
// values are one aligned word each; records are copied whole under a short
// lock so that a reader never sees one half written.

#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "cmdiface/luaruntime/kxcmdtpd.h"

#include <string.h>
#include <unistd.h>

#include <atomic>
#include <initializer_list>
#include <mutex>

namespace {

#define JCI_DEFINE_STORE(name) std::atomic<uint8_t> s_##name{0};
JCI_BYTE_VALUES(JCI_DEFINE_STORE)
#undef JCI_DEFINE_STORE

std::atomic<uint8_t> s_luaStopFlag{0};
std::atomic<uint32_t> s_luaStops{0};
std::atomic<uint16_t> s_exDevProtocol{0};
std::atomic<uint8_t> s_auxDIResetId{0};
std::atomic<uint8_t> s_auxDIReset{0};
std::atomic<uint8_t> s_pauseParam{0};

// Per StoppableRun: the runs begun, ended and reached by a stop.
std::atomic<uint32_t> s_runsBegun[2], s_runsEnded[2], s_runsReached[2];

std::mutex s_stopRequestMutex;  // the program stop's three requests
std::mutex s_recordMutex;  // the records below
FT_JOG_PARAM s_ftJog;
uint16_t s_exceptionsId;
char s_exceptionsName[255];
uint8_t s_auxDIChangeSign[8][16];
uint8_t s_wireSearchDone, s_wireSearchError;
ROBCARTPOS s_wireSearchPos;
WELD_BREAK_OFF_LUA_DATA s_weldInterrupt;
char s_weldingProgram[256];
uint8_t s_custSpeedOnOff;
float s_custSpeed;
float s_sysVars[20];

// Stores a name cut to its field, always terminated.
void storeName(char *field, size_t size, const char *name)
{
    memset(field, 0, size);
    if (name != nullptr) strncpy(field, name, size - 1);
}

// Copies the characters of a stored name without the terminator.
void copyName(char *out, const char *field, size_t size) { memcpy(out, field, strnlen(field, size)); }

// Whether this thread holds the stop requests' lock, and the requests it
// raised under its present hold (stop state 4, program 2, command line 1).
thread_local bool t_holdsStopRequests = false;
thread_local uint8_t t_raisedUnderHold = 0;
// For the tests: raises made without the lock, holds that raised requests
// and the set the last of them raised.
std::atomic<uint32_t> s_unlockedRaises{0};
std::atomic<uint32_t> s_raisingHolds{0};
std::atomic<uint8_t> s_lastRaisedSet{0};

void noteWrite(const std::atomic<uint8_t> *word, int value)
{
    if (value != 1) return;
    const uint8_t bit = word == &s_StopState ? 4 : word == &s_LuaFileInterpreterCmd ? 2
                        : word == &s_LuaCmdInterpreterCmd                           ? 1
                                                                                    : 0;
    if (bit == 0) return;
    if (t_holdsStopRequests)
        t_raisedUnderHold |= bit;
    else
        s_unlockedRaises++;
}

void beginHold(void)
{
    t_holdsStopRequests = true;
    t_raisedUnderHold = 0;
}

}  // namespace

#define JCI_DEFINE_BYTE(name)                                          \
    void jciGet##name(uint8_t *value) { *value = s_##name.load(); }    \
    void jciSet##name(int value)                                       \
    {                                                                  \
        noteWrite(&s_##name, value);                                   \
        s_##name = (uint8_t)value;                                     \
    }
JCI_BYTE_VALUES(JCI_DEFINE_BYTE)
#undef JCI_DEFINE_BYTE

void jciGetLuaStopFlag(uint8_t *value) { *value = s_luaStopFlag.load(); }

void jciSetLuaStopFlag(int value)
{
    // The count moves with the flag's rise, so that a wait that sees the
    // flag set also sees the stop counted.
    if (value != 0 && s_luaStopFlag.load() == 0) s_luaStops++;
    s_luaStopFlag = (uint8_t)value;
}

void jciNoteLuaStop(void) { s_luaStops++; }

uint32_t jciLuaStopCount(void) { return s_luaStops.load(); }

bool jciLuaStopSince(uint32_t count) { return s_luaStopFlag.load() != 0 || s_luaStops.load() != count; }

void jciStopRequestsLock(void)
{
    s_stopRequestMutex.lock();
    beginHold();
}

bool jciStopRequestsTryLock(void)
{
    if (!s_stopRequestMutex.try_lock()) return false;
    beginHold();
    return true;
}

void jciStopRequestsUnlock(void)
{
    if (t_raisedUnderHold != 0) {
        s_lastRaisedSet = t_raisedUnderHold;
        s_raisingHolds++;
    }
    t_holdsStopRequests = false;
    t_raisedUnderHold = 0;
    s_stopRequestMutex.unlock();
}

uint32_t jciStopRequestsRaisedUnlockedForTest(void) { return s_unlockedRaises.load(); }
uint32_t jciStopRequestRaisingHoldsForTest(void) { return s_raisingHolds.load(); }
uint8_t jciLastStopRequestSetForTest(void) { return s_lastRaisedSet.load(); }

bool jciWithdrawStopRequests(void)
{
    bool withdrew = false;
    for (std::atomic<uint8_t> *word : {&s_StopState, &s_LuaFileInterpreterCmd, &s_LuaCmdInterpreterCmd}) {
        uint8_t up = 1;
        if (word->compare_exchange_strong(up, 0)) withdrew = true;
    }
    return withdrew;
}

void jciNoteRunBegun(StoppableRun run) { s_runsBegun[run]++; }

void jciNoteRunEnded(StoppableRun run) { s_runsEnded[run]++; }

uint32_t jciProgramsBegun(void) { return s_runsBegun[STOPPABLE_PROGRAM].load(); }

uint32_t jciProgramsEnded(void) { return s_runsEnded[STOPPABLE_PROGRAM].load(); }

void jciNoteStopReaches(StoppableRun run, bool running)
{
    // A run's count goes up before its state word, so a word seen up has its
    // run counted; one seen down leaves nothing running to wait for.
    // Two stops carried out at once keep the later reach.
    const uint32_t reach = running ? s_runsBegun[run].load() : s_runsEnded[run].load();
    uint32_t was = s_runsReached[run].load();
    while ((int32_t)(reach - was) > 0 && !s_runsReached[run].compare_exchange_weak(was, reach)) {
    }
}

bool jciAwaitStoppedRuns(int boundMs)
{
    const auto ended = [] {
        for (int run : {STOPPABLE_PROGRAM, STOPPABLE_LINE})
            if ((int32_t)(s_runsEnded[run].load() - s_runsReached[run].load()) < 0) return false;
        return true;
    };
    for (int waited = 0; waited < boundMs && !ended(); ++waited) usleep(1000);
    return ended();
}

void jciLuaFileInterpreterStateUpdate(int value) { jciSetLuaFileInterpreterState(value); }
void jciLuaCmdInterpreterStateUpdate(int value) { jciSetLuaCmdInterpreterState(value); }

void jciCmdPublicFuncInit(void)
{
    std::lock_guard<std::mutex> guard(s_recordMutex);
    memset(&s_ftJog, 0, sizeof s_ftJog);
    memset(&s_weldInterrupt, 0, sizeof s_weldInterrupt);
    jciTPDExchangeInit();
}

void jciGetExDevProtocol(uint16_t *value) { *value = s_exDevProtocol; }
void jciSetExDevProtocol(int value) { s_exDevProtocol = (uint16_t)value; }

void jciGetFTJogParam(FT_JOG_PARAM *param)
{
    std::lock_guard<std::mutex> guard(s_recordMutex);
    *param = s_ftJog;
}

void jciSetFTJogParam(const FT_JOG_PARAM *param)
{
    std::lock_guard<std::mutex> guard(s_recordMutex);
    memset(&s_ftJog, 0, sizeof s_ftJog);
    s_ftJog.act_flag = param->act_flag;
    s_ftJog.sensor_num = param->sensor_num;
    memcpy(s_ftJog.ft_xyz, param->ft_xyz, sizeof s_ftJog.ft_xyz);
    s_ftJog.gain = param->gain;
}

void jciGetAuxDIChangeSignReset(uint8_t *id, uint8_t *reset)
{
    *id = s_auxDIResetId;
    *reset = s_auxDIReset;
}

void jciSetAuxDIChangeSignReset(int id, int reset)
{
    s_auxDIResetId = (uint8_t)id;
    s_auxDIReset = (uint8_t)reset;
}

void jciGetExceptionsParam(uint16_t *id, char *name)
{
    std::lock_guard<std::mutex> guard(s_recordMutex);
    *id = s_exceptionsId;
    copyName(name, s_exceptionsName, sizeof s_exceptionsName);
}

void jciSetExceptionsParam(int id, const char *name)
{
    std::lock_guard<std::mutex> guard(s_recordMutex);
    s_exceptionsId = (uint16_t)id;
    storeName(s_exceptionsName, sizeof s_exceptionsName, name);
}

void jciGetAuxDIChangeSign(int id, uint8_t *value)
{
    std::lock_guard<std::mutex> guard(s_recordMutex);
    *value = (id >= 0 && id < 128) ? s_auxDIChangeSign[id / 16][id % 16] : 0;
}

void jciSetAuxDIChangeSign(const uint8_t sign[8][16])
{
    std::lock_guard<std::mutex> guard(s_recordMutex);
    memcpy(s_auxDIChangeSign, sign, sizeof s_auxDIChangeSign);
}

void jciGetWireSearchState(uint8_t *done, uint8_t *error, ROBCARTPOS *pos)
{
    std::lock_guard<std::mutex> guard(s_recordMutex);
    *done = s_wireSearchDone;
    *error = s_wireSearchError;
    *pos = s_wireSearchPos;
}

void jciSetWireSearchState(int done, int error, const ROBCARTPOS *pos)
{
    std::lock_guard<std::mutex> guard(s_recordMutex);
    s_wireSearchDone = (uint8_t)done;
    s_wireSearchError = (uint8_t)error;
    s_wireSearchPos = *pos;
}

void jciGetWeldInterrupt(WELD_BREAK_OFF_LUA_DATA *data)
{
    std::lock_guard<std::mutex> guard(s_recordMutex);
    *data = s_weldInterrupt;
}

void jciSetWeldInterrupt(const WELD_BREAK_OFF_LUA_DATA *data)
{
    std::lock_guard<std::mutex> guard(s_recordMutex);
    s_weldInterrupt = *data;
}

void jciGetWeldingProgram(char *name)
{
    std::lock_guard<std::mutex> guard(s_recordMutex);
    copyName(name, s_weldingProgram, sizeof s_weldingProgram);
}

void jciSetWeldingProgram(const char *name)
{
    std::lock_guard<std::mutex> guard(s_recordMutex);
    storeName(s_weldingProgram, sizeof s_weldingProgram, name);
}

void jciCustSpeedMTAUpdate(uint8_t onOff, float speed)
{
    std::lock_guard<std::mutex> guard(s_recordMutex);
    s_custSpeedOnOff = onOff;
    s_custSpeed = speed;
}

void jciGetCustSpeedMTA(uint8_t *onOff, float *speed)
{
    std::lock_guard<std::mutex> guard(s_recordMutex);
    *onOff = s_custSpeedOnOff;
    *speed = s_custSpeed;
}

void GetPauseParam(uint8_t *value) { *value = s_pauseParam; }
void SetPauseParam(int value) { s_pauseParam = (uint8_t)value; }

void SysVarsValueInit(const float values[20])
{
    std::lock_guard<std::mutex> guard(s_recordMutex);
    memcpy(s_sysVars, values, sizeof s_sysVars);
}

void GetSysVarsValue(float values[20])
{
    std::lock_guard<std::mutex> guard(s_recordMutex);
    memcpy(values, s_sysVars, sizeof s_sysVars);
}
