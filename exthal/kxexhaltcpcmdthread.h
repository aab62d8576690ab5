#ifndef EXTHAL_KXEXHALTCPCMDTHREAD_H
#define EXTHAL_KXEXHALTCPCMDTHREAD_H

// Command ports, file ports, the UDP command port and the reply router.

#include <netinet/in.h>
#include <stdint.h>
#include <time.h>

#include "exthal_types.h"

#define PORT_TP_RCVCMD 8080
#define PORT_WEB_RCVCMD 8060
#define PORT_NODEJS_RCVCMD 8065
#define PORT_TP_RTDE 30004
#define PORT_UDP_ROBOT_RCVCMD 20007
#define PORT_TP_RCVFILE 8082
#define PORT_WEB_RCVFILE 8062
#define PORT_NODEJS_RCVFILE 8067

// Port settings of the web, node and data-exchange servers, in the working
// directory.
#define EXHAL_PORT_CONFIG "controller.config"
#define EXHAL_PORT_SECTION "RAZUZAZ"

// Environment setting for test runs: when set (and not "0"), every server of
// the process binds 127.0.0.1 instead of the configured or any address.
#define EXHAL_LOOPBACK_ENV "ROBOT_BIND_LOOPBACK"

extern SOCKINFO g_Node_CmdSocketInfo, g_TP_RTDESocketInfo, g_UDP_CmdSocketInfo;
extern SOCKINFO g_TP_FileSocketInfo, g_Web_FileSocketInfo, g_Node_FileSocketInfo;
extern char host_ip[255];

// UDP channel state: seconds of the last datagram, the received flag.
extern time_t last_recv_time;
extern int udp_is_rcved;

// Whether the servers bind loopback: EXHAL_LOOPBACK_ENV set to a value that
// is neither empty nor "0". Every reader of the setting asks here.
bool exhalBindLoopback(void);
// Bind address of a server: the wanted one, or loopback in test runs.
in_addr_t exhalBindAddress(in_addr_t wanted);
// Fills a TCP record (no sockets, not connected) with its port and bind
// address; a port key found in the settings replaces the default port, and
// HOST_IP, when found, the bind address. A null key keeps the fixed port on
// any address.
void exhalFillSocketRecord(SOCKINFO *info, int defaultPort, const char *portKey);

// Keep-alive options of the connections whose servers ask for them.
void exhalSetKeepAlive(int fd);

int InitSocket(SOCKINFO *info);
// Stops and joins the teach-pendant and web command and file servers, then
// closes whatever socket of theirs is left open.
void CloseSocket(void);
void send_cmd_to_task(const char *buffer, long channel);
int init_udp_socket(SOCKINFO *info);
void updateUDPCmdstate(uint16_t *warning);
void clearUDPCmdLossWarning(void);

void *RcvCmdThread_TP(void *);
void *RcvCmdThread_Web(void *);
void *RcvCmdThread_Node(void *);
void *RcvRTDECmdProc(void *);
void *RcvFileThread_TP(void *);
void *RcvFileThread_Web(void *);
void *RcvFileThread_Node(void *);
// True when a received datagram (its text up to the first zero byte) is the
// probe "5A5A", which the UDP port answers itself; every other datagram goes
// to the task side as command text.
int exhalUdpIsProbe(const char *datagram);

void *RcvCmdThread_UDP(void *);
void *udp_connection_monitor(void *info);
void *RpyCmdThread(void *);

// Stopping the servers before their joins: each request sets the server's
// stop flag and shuts its sockets down so that a blocked accept or read
// returns. exhalServersArm clears every stop flag before a start.
void exhalServersArm(void);
void exhalTcpServerRequestStop(SOCKINFO *info);
void exhalUdpRequestStop(void);
// Closes the UDP socket once its receiver and monitor have ended.
void exhalUdpCloseSocket(void);
int exhalStopRequested(SOCKINFO *info);

// One pass of the UDP connection monitor; returns the seconds to sleep
// before the next pass. The clock (whole seconds) can be replaced for tests.
int udp_connection_monitor_pass(void);
void exhalUdpMonitorReset(void);
void exhalSetUdpClock(time_t (*clock)(void));

#endif
