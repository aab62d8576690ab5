#ifndef PLCBRIDGE_RCIHAL_RCI_LINK_H
#define PLCBRIDGE_RCIHAL_RCI_LINK_H

// The bridge's links to the controller: its address and control mode, the
// command link on port 8080 and the state link on port 8081.

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

namespace plcbridge {

// One queued frame or pending command of the command link.
struct COMMAND_INTERACTION {
    int32_t msghead;   // -1 until a head is assigned
    int32_t type;      // command id of the frame
    char *msgcontent;  // heap copy of the text, owned by the record
    int32_t msglen;
    int32_t cmdid;     // PLC command id of a pending move or jog, else -1
    uint8_t flag_377;  // 1 soft-limit query, 2 forward kinematics
    char moveParam[256];
    uint8_t motion_state;  // 1 once the controller accepted the motion
    uint8_t jog_state;     // 1 once the controller accepted the jog
    uint8_t motion_err;
    uint8_t blendingMode;
    uint16_t JogOverride;
    uint8_t jogMode;
    uint8_t stopType;     // 1 stop confirmed, 2 interrupt confirmed
    uint8_t moveCmdType;  // 1 axes, 2 linear, 3 direct
    uint8_t isMoving;
};

struct QNode {
    COMMAND_INTERACTION data;
    QNode *next;
};

// front is the sentinel; rear the newest entry or the sentinel when empty.
struct LinkQuene {
    QNode *front;
    QNode *rear;
};

struct SOCKET_INFO {
    int fd;
    char client_ip[20];
    char server_ip[20];
    int client_port;
    int server_port;
    int connect_status;  // 1 while up; read and written atomically
    int select_timeout;
    int queues_ready;  // 1 once the queues and their locks exist; read atomically
    int msghead;  // head of the most recently queued frame
    pthread_t t_socket_send, t_socket_recv;
    LinkQuene quene;       // normal queue, one frame per send pass
    LinkQuene im_quene;    // immediate queue, drained first
    LinkQuene move_quene;  // pending motions (never sent)
    LinkQuene jog_quene;   // pending jogs (never sent)
    LinkQuene quene_377;   // outstanding soft-limit and kinematics queries
    pthread_mutex_t mut;   // guards msghead
    pthread_mutex_t mute, im_mute, move_mute, jog_mute, mute_377;
};

// Pending-text buffer of a receive thread.
#define SOCKET_RECV_BUF_SIZE 8192
// Largest piece written to the socket at a time.
#define SOCKET_SEND_PIECE 1024
// Message heads run 1 .. SOCKET_MSGHEAD_MAX.
#define SOCKET_MSGHEAD_MAX 10000

extern SOCKET_INFO socket_cmd;
extern char SERVER_IP[20];
extern int rb_ctrl_flag;

// Reads the controller's address and the control mode; returns 0.
int init_network(void);
// Thread routines; the argument is the controller's port as an intptr_t.
void *socket_thread(void *port);
void *socket_status_thread(void *port);
void *socket_send_thread(void *sock);
void *socket_recv_thread(void *sock);

// Connects to ip:port with keep-alive (10 s idle, 1 s probes, 3 probes).
// Returns the descriptor, -2 when no socket was made, -1 when the connect
// failed.
int socket_connect_to(const char *ip, int port);

int socket_connect_status(const SOCKET_INFO *s);
// Whether the link's thread has made its queues and their locks yet.
int socket_queues_ready(const SOCKET_INFO *s);
void socket_set_connect_status(SOCKET_INFO *s, int status);

// Clears s, sets its port and head start, creates its queues and locks.
void socket_info_init(SOCKET_INFO *s, int port);
// Frees every queue entry and the sentinels, destroys the locks.
void socket_info_release(SOCKET_INFO *s);

// Queues text as command id on the normal (cmd_type 1) or the immediate
// queue. Returns the frame's head (1 .. 10000), or -1 when the link is down
// or memory runs out.
int socket_enquene(SOCKET_INFO *s, int id, const char *text, int cmd_type);
// As socket_enquene for a command that awaits its reply: entry (made with
// createnode) gets the frame's head and is appended to pending under
// pendingLock, replacing an entry with the same head, before the frame can
// be sent. On failure entry's text is freed. Returns the head or -1.
int socket_enquene_pending(SOCKET_INFO *s, int id, const char *text, int cmd_type, COMMAND_INTERACTION *entry,
                           LinkQuene *pending, pthread_mutex_t *pendingLock);
// 0 while the kernel reports the connection as established, else -1 (and
// connect_status becomes 0).
int SocketConnected(SOCKET_INFO *s);

// Writes the frame of one entry; 0, or -1 with connect_status 0.
int socket_send(SOCKET_INFO *s, const COMMAND_INTERACTION *e);
// One pass of the send thread: the whole immediate queue, then at most one
// normal entry. Returns the frames sent.
int socket_send_pass(SOCKET_INFO *s);

// Marks s connected on fd and logs it.
void socket_mark_connected(SOCKET_INFO *s, int fd);
// Removes every entry of a pending queue under its lock; fills ids (up to
// max) with their PLC command ids, oldest first, and returns how many.
int pending_take_all(LinkQuene *q, pthread_mutex_t *m, int *ids, int max);
// Sleeps ms milliseconds.
void link_sleep_ms(long ms);

// Queue primitives; the caller holds the queue's lock.
int createnode(COMMAND_INTERACTION *e, int id, const char *text);
int initquene(LinkQuene *q);
int enquene(LinkQuene *q, const COMMAND_INTERACTION *e);
int dequene(LinkQuene *q, const COMMAND_INTERACTION *e);
void clearquene(LinkQuene *q);
void destroyquene(LinkQuene *q);

// Cuts the first complete frame out of the NUL-terminated pending text into
// frame (frameSize bytes). Returns 1 with a frame, 0 when none is complete.
int socket_pkg_handle(char *pending, char *frame, size_t frameSize);
// Checks one reply frame: six pieces at "III", none missing, and a length
// equal to the content's. 0 with *list owned by the caller (free with
// string_list_free(list, 6)), -1 when the frame is dropped.
int socket_check_frame(const char *frame, char ***list);
// Appends received bytes to the pending text and dispatches every complete
// reply frame; returns the frames dispatched.
int socket_recv_bytes(SOCKET_INFO *s, char *pending, const char *bytes, size_t n);

// Acts on one controller reply.
int handle_recv_data(SOCKET_INFO *s, int head, char *id, int length, char *content);

}  // namespace plcbridge

#endif
