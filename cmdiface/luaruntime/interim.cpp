// ---- begin generated built-in stand-ins (scripts/gen_lua_builtins.py) ----
// Built-ins of this folder that are not built yet: each raises code 14
// and logs once that it is not available.
#include "cmdiface/luaruntime/kxcmdluastandin.h"

LUA_BUILTIN_STANDIN(SetTPDParam)
LUA_BUILTIN_STANDIN(SetTPDStart)
LUA_BUILTIN_STANDIN(SetTPDStop)
LUA_BUILTIN_STANDIN(SetWebTPDStop)
LUA_BUILTIN_STANDIN(SetTPDDelete)
LUA_BUILTIN_STANDIN(MoveTPD)
LUA_BUILTIN_STANDIN(LoadTPD)
LUA_BUILTIN_STANDIN(GetTPDStartPose)
// ---- end generated built-in stand-ins ----

#include <string.h>
#include "robotctl/tm_services.h"
#include "cmdiface/clientlink/kxcmdfbkgetters.h"

void jciGetTPDRecordState(uint8_t *value) { *value = 0; }

void jciGetTPDRecordScale(uint8_t *value) { *value = 0; }

void jciTPDGetTPDException(uint8_t *value) { *value = 0; }

// ---- trajectory recording exchange ----
// Not built yet: no preloaded trajectories, no recording request (0) and the
// published recording state goes nowhere.
void jciTPDPreReadInit(void) {}

void jciTPDClearAlarm(void) {}

void jciGetTPDCmd(uint8_t *cmd) { *cmd = 0; }

void jciSetTPDRecordState(int) {}

void jciSetTPDRecordScale(int) {}
