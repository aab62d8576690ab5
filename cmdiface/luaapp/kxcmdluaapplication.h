#ifndef CMDIFACE_LUAAPP_KXCMDLUAAPPLICATION_H
#define CMDIFACE_LUAAPP_KXCMDLUAAPPLICATION_H

// The frame every application built-in is made of: line step, count check,
// argument reads, waits and guards. The idle wait, the raise, the result text
// and the state-releasing sleep are those of the Lua runtime.
//
// The Lua library raises by longjmp: a built-in reads and checks everything
// first and keeps no C++ object with a destructor alive at a raise.

#include <stddef.h>
#include <stdint.h>

#include <lua5.2/lua.hpp>

#include "cmdiface/luaruntime/kxcmdluaruntime.h"

// The device configuration file of the application built-ins.
#define LUAAPP_DEVICE_CONFIG "/usr/local/etc/controller/ex_device.config"

// Line step. Set first: the current line is reported now, before any check.
// Handed on: the line is only returned, for the operation to record.
enum LuaAppLineForm { LUAAPP_LINE_SET_FIRST, LUAAPP_LINE_HANDED_ON };
int luaAppLine(lua_State *L, LuaAppLineForm form);

// Raises code 3 unless the call carries exactly `expected` arguments.
void luaAppCheckCount(lua_State *L, int expected);

// Lenient reads: a value that is not a number reads as 0.
lua_Number luaAppNumber(lua_State *L, int pos);
int luaAppInt(lua_State *L, int pos);
// Strict reads: a wrong type raises the runtime's argument error (no code).
// Values are cut to the width of the field that takes them.
int luaAppCheckInt(lua_State *L, int pos);
uint8_t luaAppCheckByte(lua_State *L, int pos);
uint16_t luaAppCheckWord(lua_State *L, int pos);
uint32_t luaAppCheckUnsigned(lua_State *L, int pos);
// Element k (1-based) of the table at argument pos, read strictly.
lua_Number luaAppTableNumber(lua_State *L, int pos, int k);

// Jog-cycle guard: while a jog cycle runs, logs and raises 14 (the move
// did nothing); false otherwise.
bool luaAppJogCycleGuard(lua_State *L);
// The gates of a built-in that moves anything, before it reads or queues:
// the held e-stop 99, an error 14 (logging entryText unless nullptr), the
// drives off 101, a value that is not finite 4, the motion-issue block 14
// and a running jog cycle 14.
void luaAppMoveGates(lua_State *L, const char *entryText);
// Queue wait: until the motion queue is empty and no next motion is
// pending; an error meanwhile raises 14. Polls every 1 ms.
void luaAppQueueWait(lua_State *L);
// True when a motion-starting built-in must leave without acting: drag
// state, or motion issue blocked while the program is stopped or paused.
bool luaAppLeaveWithoutAction(void);
// Completion wait: polls done() every 10 ms; an error raises 14; with
// endOnStop the wait also ends, without error, at a program stop.
void luaAppCompletionWait(lua_State *L, bool (*done)(void), bool endOnStop);

// Pushes 1 and returns 1: the answer of every setter.
int luaAppSetterDone(lua_State *L);
// The tool-end board's device set to company, device, software version and
// bus (arguments 1 to 4); the force sensor and the IO extension share it.
int luaAppSetToolEndDevice(lua_State *L);

// True when a text of len bytes holds a control character (a NUL included):
// such a text must not become a file name or a configuration value.
bool luaAppHasControlCharacter(const char *text, size_t len);

// ---- C entries for the rest of the controller ----
// Start-up: the gripper target-position threshold read from the file.
int appSetGripperPosThreshold(uint8_t threshold);
// The wire-search offset that the linear moves add when the flag is 1; the
// wire-search built-ins fill it.
extern uint8_t s_WireSearchOffsetFlag;
extern double s_WireSearchOffset[6];
int WireSearchGetOffset(uint8_t *offsetFlag, double *offset);
// While 1, the touched wire-search points are reference points.
extern uint8_t s_WireSearchRefPos;
struct sqlite3;
// The named-point database. Open gives null after logging and filling
// message when the file cannot be opened; the table is created when asked.
// Insert: 0, or -1 with message. Find: the last row of the name, 0; 1 when
// there is none; -1 with message when the query failed.
sqlite3 *luaAppPointDbOpen(bool createTable, char *message, size_t size);
int luaAppPointDbInsert(sqlite3 *db, const char *name, const double v[6], char *message, size_t size);
int luaAppPointDbFind(sqlite3 *db, const char *name, double v[6], char *message, size_t size);
// Weave switches kept beside the others but not registered as globals.
int IncTWeaveStart(lua_State *L);
int IncTWeaveEnd(lua_State *L);
int DincTWeaveStart(lua_State *L);
int DincTWeaveEnd(lua_State *L);
// The torque-system on flag.
extern uint8_t s_ts_on_off;
// The torque system's command connection, which the task manager may open at
// start-up; -1 when there is none.
extern int ts_cmd_socket;
void jciSetTorqueSysOnOff(uint8_t on_off);

#endif
