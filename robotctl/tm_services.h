#ifndef ROBOTCTL_TM_SERVICES_H
#define ROBOTCTL_TM_SERVICES_H

// Services of neighbouring subsystems that the task manager calls and that
// publish no header of their own yet.

#include <stdint.h>

#include "basetools_types.h"
#include "exthal_types.h"

// Client link.
// Client link: start-up, queues, replies and the program-file record.
#include "cmdiface/clientlink/kxcmdfbktcpipcom.h"
int UpdateCurLuaFileName(const char *name);
int jcmModbusTCPInit(void);

// External-device HAL.
int jexhFuncSafetyCommThreadCreate(void);
int jexhTorqueSysStateThreadCreate(void);
int tcp_socket_connect(const char *ip, int port);
void CloseSocket(void);
int jexhAuxServoModuleInit(void);
int jtcGetRobotOpenStatePeriod(int *period);

// Lua application bindings.
int TCP_SocketClose(void);
int appSetGripperPosThreshold(uint8_t threshold);
int jcmModbusSlaveInit(void);
int jcmModbusMasterInit(void);
int jcmModbusMasterClose(uint8_t id);
int jcmModbusSlaveClose(uint8_t id);
extern int ts_cmd_socket;

// Lua motion instructions.
int SetLuaState(uint8_t state);
int PointsOffsetFlagClear(void);

// Controller task modules.
int jtcWeldingReWeldModuleInit(void);
int jtcWeldingParamInit(void);
int jtcStatisticsTimeModuleInit(void);
int jtcSmartToolModuleInit(void);
int jtcControllerParamInit(void);
int jtcBackgroundLuaInit(void);

// Web frame tables.
#include "cmdiface/luaruntime/kxcmdwebdb.h"

#endif
