#ifndef CMDIFACE_CLIENTLINK_KXCMDFBKTCPIPCOM_H
#define CMDIFACE_CLIENTLINK_KXCMDFBKTCPIPCOM_H

// Task side of the client ports: start-up and release of the client link,
// command reception and routing into the command queues, the reply ring and
// its sender, and the file commands of the file-reception channels.

#include <pthread.h>
#include <stdint.h>

#include "basetools_types.h"
#include "exthal_types.h"

// Thread ids of the client-link threads; all bits set marks "not started".
typedef struct _STATE_THREAD_ID {
    pthread_t tid_rcvcmd_tp;
    pthread_t tid_rpycmd;
    pthread_t tid_tp_statesend;
    pthread_t tid_tp_openstatesend;
    pthread_t tid_tp_commonstate;
    pthread_t tid_tp_realtimestate;
    pthread_t tid_tp_specialstate;
    pthread_t tid_tp_hbcom;
    pthread_t tid_rcvfile_tp;
    pthread_t tid_rcvcmd_web;
    pthread_t tid_web_statesend;
    pthread_t tid_web_filerev;
    pthread_t tid_web_ctrlstatesend;
    pthread_t tid_web_ctrlstateFrame;
    pthread_t tid_web_ctrltimer;
    pthread_t tid_tp_rtde;
    pthread_t tid_rtde_frame;
    pthread_t tid_web_ts_state;
    pthread_t tid_xmlrpc_server_rm;
} STATE_THREAD_ID;

extern STATE_THREAD_ID state_thread_id;
extern int cmdRcvMsgID;
extern int cmdRpyMsgID;
extern int stateFbkShmID;
extern char *stateFbkShmPtr;
extern ring_buffer_t g_send_ring_buffer;
extern uint8_t file_row;

// Bare answer to a frame that failed the format checks.
#define CMD_FORMAT_INVALID_TEXT "cmd format is invalid\n"

int jtcRobotComInit(void);
int jtcRobotComRelease(void);
// Joins the link's threads that end by themselves soon after their start (the
// heartbeat thread, whose clients the library's heartbeat server answers, and
// the frame writer of the web state port), for a shutdown that ends the
// process without the whole release.
void jtcRobotComJoinEnded(void);
int CmdQueueInit(void);
void ClearQueue(void);

int RcvMsgCmdThreadCreate(void);
int RcvMsgCmdThreadRelease(void);
int RpyMsgCmdThreadCreate(void);
int RpyMsgCmdThreadRelease(void);
// The XML-RPC server thread on port 20003, started and joined.
int XmlrpcRMServerThreadCreate(void);
int XmlrpcRMServerThreadRelease(void);

void *RcvCmdThread(void *);
void *ReplyCmdThread(void *);

// One message of queue 3001 as the receive thread handles it. A heartbeat
// message hands on its msg_len bytes (the count the server read).
void RcvCmdHandleMessage(const msg_data *msg);
// One turn of the reply loop: sends the oldest waiting reply, if any;
// returns 1 when one was sent.
int ReplyCmdPass(void);
// Id of queue 3002, opened on first use.
int RpyMsgQueueId(void);

uint8_t ParseData_Command(const char *buff, int nlen, int cmdsrc);
void send_reply_cmd(const COMMAND_INTERACTION *reply);
// Takes the oldest queued reply under the ring's lock, else the oldest answer
// to a removed command: 1, or 0 when none.
int take_reply_cmd(COMMAND_INTERACTION *reply);

// Stops empty the command queues; every record they remove is answered under
// its own id and message number, so that no client waits for a line that
// will never run: an immediate command of the instant queue by what the stop
// leaves of it, "1" for a stop, a pause or a jog stop (the arm stands, as it
// asked; a client that sends its stop twice reads the second as done) and
// "0" for any other (not carried out); a command line of the sequential
// queue the stop's code 14 at line 0 (none of it ran). The answers wait in a
// list of their own, as long as it takes, beside the reply ring, whose size
// would drop some of them. Each queue is emptied under its mutex.
void DropInstantCommands(void);
void DropSequentialCommands(void);
// Both, the instant queue first.
void DropQueuedCommands(void);
// How many times the sequential queue has been emptied by a stop; it moves
// under mutexCmd_Seq, so a dispatcher that reads it under that mutex as it
// takes a line knows whether a later stop found the line gone.
uint32_t SequentialDropCount(void);

// The answers to removed lines of a channel whose client has changed are no
// one's: a new client must not read them as its own. The command ports call
// it (through their connection hook) when a client connects and when its
// connection ends; so the list holds only what the queues of the clients
// still there held.
void ForgetChannelAnswers(long channel);

int get_tpcmd_connect(int *connected);
int get_webcmd_connect(int *connected);

// File commands (105, 106, 109, 110) of the file channels.
int ParseFile_Command(const char *buff, int nlen, int cmdsrc);
FILEINFO *get_luafile_info(FILEINFO *dst);
FILEINFO *set_luafile_info(FILEINFO *src);
// Makes path (cut to the record's size) the program to load and marks it
// loaded, leaving the rest of the record as it is.
void fileInfoLoadProgram(const char *path);
// Copies up to size bytes of the current program's name, unterminated when it
// is that long; returns the bytes copied.
size_t fileInfoProgramName(char *to, size_t size);
// Replaces the write used for file content, so that tests can make it short.
void fileCmdSetWriter(size_t (*writer)(const void *, size_t, size_t, FILE *));

// Heartbeat packet: body, its size, an unused 256-byte reply area.
int HBDataProcess(const char *body, int len, char *reply);

#endif
