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
// Robot model, web version and controller version, each up to 63 characters.
int jtcGetSoftwareVersion(char *robotModel, char *webVersion, char *controllerVersion);
#include "cmdiface/taskmodules/jtcweldingcontrol.h"
#include "cmdiface/taskmodules/jtcpointtable.h"
#include "cmdiface/taskmodules/jtcbackgroundlua.h"
uint8_t jtcGetGripperDataDisplayFlag(void);
int jtcSetGripperDataDisplayFlag(uint8_t flag);
int jtcGetCurTime(ROBOTDATETIME *time);
int jtcGetSoftwareUpgradeState(int *state);
int jtcSetSoftwareUpgradeState(int state);
// Asks the web front end to carry out an operation ("1": the software upgrade).
int jtcWebServerOperate(const char *operation);
// Button-box mode-change lock (up to 10 steps) and end-of-arm drag button.
int jtcSetBtnBoxRobotModeChangePassword(uint8_t enable, uint8_t num, uint8_t *steps, uint8_t timeout);
int jtcGetBtnBoxRobotModeChangePassword(uint8_t *enable, uint8_t *num, uint8_t *steps, uint8_t *timeout);
int jtcSetEndDragBtnConfig(uint8_t controlType, uint8_t triggerTimeout, uint8_t triggerTimes, uint16_t dragTimeout);
int jtcGetEndDragBtnConfig(uint8_t *controlType, uint8_t *triggerTimeout, uint8_t *triggerTimes,
                           uint16_t *dragTimeout);

// Lua communication bindings
int GetSocketTimeout(uint8_t *connTimeout, uint8_t *readTimeout);

#endif
