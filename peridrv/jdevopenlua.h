#ifndef PERIDRV_JDEVOPENLUA_H
#define PERIDRV_JDEVOPENLUA_H

// User device scripts: up to four background Lua scripts (slots 0 to 3),
// each in a thread and a Lua state of its own, with the device functions of
// the controller (CNC link, Modbus masters, polishing head, laser sensor).

#include <stdint.h>

struct lua_State;

#define CTRL_OPEN_LUA_SLOTS 4
#define CTRL_OPEN_LUA_NAME_SIZE 128
#define CTRL_OPEN_LUA_DIR "/usr/local/etc/web/file/user/ctrlopenlua/"
#define CTRL_OPEN_LUA_CONFIG "/usr/local/etc/controller/ex_device.config"
#define CTRL_OPEN_LUA_SECTION "CTRL_OPEN_DEVICE"
#define CTRL_OPEN_LUA_ERR_NO_FILE 147
// Tries of a CNC connection, one a second.
#define CTRL_OPEN_LUA_CNC_TRIES 15

// Slot operations; a slot outside 0 to 3 gives -1.
int jdevCtrlOpenLuaInit(void);
int jdevSetCtrlOpenLUAName(int id, const char *name);
int jdevGetCtrlOpenLUAName(int id, char *name);
int jdevLoadCtrlOpenLUA(int id);
int jdevUnloadCtrlOpenLUA(int id);
int jdevSetCtrlOpenLUAErrCode(int id, uint8_t code);
int jdevGetCtrlOpenLUAErrCode(uint8_t *code);
int jdevGetCtrlOpenLUARunState(uint8_t *state);
void *jdevCtrlOPenLUAThread(void *arg);
// A new state with the standard libraries and the device functions.
lua_State *InitOpenLuaEnv(lua_State *unused);

// CNC chuck type set by a script's SetCNCConfig; 0 at start.
int GetCNCChuckType(int16_t *type);
int SetCNCChuckType(int16_t type);

// The code an error text carries: the number after its last ':' (or the
// whole text without one), 0 when there is none.
int CtrlOpenLuaErrorCode(const char *text);
// 1 for a plain file name inside the script folder (no path, no control
// character, no link leading out of the folder).
int CtrlOpenLuaNameIsPlain(const char *name);


#endif
