#ifndef CMDIFACE_CLIENTLINK_KXCMDFBKGETTERS_H
#define CMDIFACE_CLIENTLINK_KXCMDFBKGETTERS_H

// Getters of other modules that the state writers read and that have no
// header of their own yet. Every one always answers.

#include <stdint.h>

#include "clientlink_types.h"
#include "forcectl_types.h"
#include "jubomath.h"
#include "luaruntime_types.h"

// Lua runtime
uint8_t GetCTLQueryState(void);
int GetCTLStateQueryParam(CTL_QUERY_PARAM *param);
int GetRegisterVar(REG_VAR *var);
#include "cmdiface/luaruntime/kxcmdtpd.h"

// Force sensor
#include "forcectl/forcesensor/kxmcaxlesensorqueue.h"
#include "forcectl/forcesensor/kxmcaxlesensormonitor.h"
#include "forcectl/forcesensor/kxmcforcesensorsettings.h"

// Joint torques, identification, interference
#include "forcectl/torque/kxmcpayload.h"
#include "forcectl/torque/kxmcjointmodel.h"
#include "forcectl/torque/kxmcstatusgetters.h"
#include "forcectl/torque/kxmccollision.h"

// Controller task modules
#include "cmdiface/taskmodules/jtccontroller.h"
#include "cmdiface/taskmodules/jtcdevice.h"
#include "cmdiface/taskmodules/jtcbtnbox.h"
#include "cmdiface/taskmodules/jtcweldingcontrol.h"
#include "cmdiface/taskmodules/jtcpointtable.h"
#include "cmdiface/taskmodules/jtcbackgroundlua.h"

// Lua communication bindings
int GetSocketTimeout(uint8_t *connTimeout, uint8_t *readTimeout);

#endif
