#ifndef EXTHAL_KXEXHALTCPCMDTHREAD_H
#define EXTHAL_KXEXHALTCPCMDTHREAD_H

// Command ports, file ports, the UDP command port and the reply router.

#include <netinet/in.h>
#include <stddef.h>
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

// The byte stream of one command connection, cut into the texts that go on
// to the task side. A client's frames arrive cut wherever its writes and the
// network cut them: the start of a frame that a read leaves open is held
// back and joined with the bytes that follow, up to EXHAL_FRAME_LIMIT bytes
// and for EXHAL_FRAME_HOLD_MS of the client's silence (each byte that
// continues it starts the hold again), after which it goes on as it is (and
// is refused there). A text ends where a read ends on a
// frame end, before a zero byte, or where a frame end is followed by what
// begins no frame; zero bytes are padding and go nowhere, and the first byte
// after them begins a new text. A text that begins no frame goes on at once.
#define EXHAL_FRAME_LIMIT MSG_BODY_SIZE
#define EXHAL_FRAME_HOLD_MS 1000

typedef struct FRAME_JOINER {
    char text[2 * EXHAL_FRAME_LIMIT + 1];  // the held bytes, then those of the read being cut
    size_t length;                         // bytes held
    uint64_t heldSinceMs;                  // when the held frame's last bytes came
} FRAME_JOINER;

// Receives each text, zero-terminated, in the order of the stream.
typedef void (*ExhalTextSink)(const char *text, void *context);

void exhalJoinerReset(FRAME_JOINER *joiner);
// Takes the bytes of one read at nowMs (a millisecond clock); a longer run
// is taken as reads of EXHAL_FRAME_LIMIT bytes.
void exhalJoinerTake(FRAME_JOINER *joiner, const char *data, size_t length, uint64_t nowMs, ExhalTextSink sink,
                     void *context);
// Hands the held frame on when its time is up. Returns the milliseconds it
// may still wait, or -1 when no frame is held (0: it has gone on now).
int exhalJoinerExpire(FRAME_JOINER *joiner, uint64_t nowMs, ExhalTextSink sink, void *context);
// Bytes of a frame start held back.
size_t exhalJoinerHeld(const FRAME_JOINER *joiner);
// Waits on the connection fd, whose reads the joiner takes, until it is to
// be read; nowMs is taken before the wait. Bytes already waiting are read
// first: a held frame start expires only when none wait and its time is up,
// so that the server's own lateness (a forward that blocked, the process
// held) never counts as the client's silence. Returns 1 when fd is to be
// read now (bytes wait, it has closed, or nothing is held and the read may
// block), 0 when the wait ended with nothing to read.
int exhalJoinerAwait(FRAME_JOINER *joiner, int fd, uint64_t nowMs, ExhalTextSink sink, void *context);

// Called by a command port's server with the port's channel when a client
// connects, before its first byte is read, and when its connection has
// ended; null for none. One hook for the process.
void exhalSetConnectionHook(void (*hook)(long channel));

// The message type of a command port's text names its connection beside
// its channel: channel + connection * EXHAL_CONNECTION_UNIT, the connection
// counting 1 to EXHAL_CONNECTION_LAST and round again. The task side keeps
// the type as the command's source, so its answer comes back with it, and
// the reply router sends an answer only to the connection its line came on
// (connection 0: any client of the channel, as other channels' texts and the
// task side's own notices have).
#define EXHAL_CONNECTION_UNIT 65536L
#define EXHAL_CONNECTION_LAST 32767
long exhalConnectionType(long channel, int connection);
long exhalTypeChannel(long type);
int exhalTypeConnection(long type);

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
