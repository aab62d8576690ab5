#ifndef EXTHAL_KXEXHALTCPCYCLEDATATHREAD_H
#define EXTHAL_KXEXHALTCPCYCLEDATATHREAD_H

// State ports, the heartbeat port and the periods of the open-state and
// real-time-state packets, kept in memory and in the controller database.

#include "exthal_types.h"

#define EXHAL_CONTROLLER_DB "/usr/local/etc/controller/kx_controller_data.db"

#define PORT_TP_FBKSTATE 8081
#define PORT_WEB_FBKSTATE 8061
#define PORT_NODEJS_FBKSTATE 8066
#define PORT_TP_OPEN_FBKSTATE 8083
#define PORT_TP_ROBOT_COMMON_STATE 20001
#define PORT_TP_ROBOT_SPECIAL_STATE 20002
#define PORT_TP_ROBOT_REALTIME_STATE 20004
#define PORT_WEB_FBKCTLMSSTATE 8063
#define PORT_TP_ROBOT_PLC_COM 10000
#define PORT_WEB_TORQUESYS_STATE 8064
#define TORQUESYS_WEB_FRAME_SIZE 54
// Named ports without a server.
#define PORT_NODEJS_FBKCTLMSSTATE 8068
#define PORT_NODEJS_TORQUESYS_STATE 8069
#define PORT_TP_REALTIME 30003

// Heartbeat settings.
#define EXHAL_ROBOT_CONFIG "/usr/local/etc/robot/robot.config"

extern SOCKINFO g_TP_StateSocketInfo, g_Web_StateSocketInfo, g_Node_StateSocketInfo;
extern SOCKINFO g_TP_OpenStateSocketInfo, g_TP_CommonStateSocketInfo, g_TP_SpecialStateSocketInfo;
extern SOCKINFO g_TP_RealtimeStateSocketInfo, g_Web_CTLMsStateSocketInfo, g_TP_HBComSocketInfo;
extern SOCKINFO g_Web_TorqueSysSocketInfo;

int jtcRealtimeStatePeriodInit(void);
int jtcOpenStatePeriodInit(void);
// The open-state period as the database holds it (the table and its two
// default rows made when new), into *period: 0, or -1 with the period left
// alone. The state packets' reader; the state threads take the period kept
// in memory instead.
int GetOpenStatePeriod(int *period);
int jtcSetRealtimeStatePeriod(int period);
int jtcSetRobotOpenStatePeriod(int period);
int jtcGetRealtimeStatePeriod(int *period);
int jtcGetRobotOpenStatePeriod(int *period);
// Arms the process's real-time interval timer (ITIMER_REAL), first expiry
// and interval both the open-state period clamped to 8..200 ms (100 ms when
// it cannot be read). Its SIGALRM ends the process unless the caller has a
// handler for it or ignores it: init_sigaction installs none. Nothing in the
// controller arms it. 0, or -1 when the timer cannot be set.
int init_time(void);
// Does nothing.
void init_sigaction(void);

// Sends the area of a state port (8081, 8061, 8066, 8083, 20001, 20002,
// 20004) from the segment at shm to that port's client, if one is
// connected; a client that cannot take the data in time is dropped.
void SendCtrlFbkState_exhal(char *shm, int port);
// Asks the teach-pendant state server (8081) to send the controller-state
// area at once rather than at the end of its period: the state thread has
// written a frame that shows a finished motion.
void exhalCtrlStateSendNow(void);

void test_cycle_sync(double cnt1, double cnt2);

void *FbkStateThread_TP(void *);
void *FbkStateThread_Web(void *);
void *FbkStateThread_Node(void *);
void *FbkOpenStateThread_TP(void *);
void *FbkRobotCommonStateThread_TP(void *);
void *FbkRobotSpecialStateThread_TP(void *);
void *FbkRobotRealtimeStateThread_TP(void *);
void *MsStateFrameThread_Web(void *);
void *HBComThread_TP(void *);
// Port 8064: the torque system's latest state record, framed by the server
// itself, every 100 ms.
void *TorqueSysStateThread_Web(void *);
// Stops the 8064 server: 0, or -1 when it was not running.
int TorqueSysStateThreadCancel_Web(void);

// The servers' loops in steps, keyed by the port's fixed number above (also
// when a setting moved the server to another port). Open fills the record
// from the settings and listens (0, or -1 with the sockets closed); a pass
// serves one turn (accept, send, or one heartbeat exchange) and returns the
// microseconds its thread waits before the next; Close closes both sockets.
int exhalStateServerOpen(int port);
int exhalStateServerPass(int port);
// The wait after a pass, as the thread makes it: us microseconds, cut short
// for 8081 by exhalCtrlStateSendNow; 1 when such a request ended it (also
// one made before the wait began), else 0.
int exhalStateServerSleep(int port, int us);
void exhalStateServerClose(int port);
// Protocol type of the heartbeat server, read by its Open (1 by default).
int exhalHeartbeatProtocolType(void);

#endif
