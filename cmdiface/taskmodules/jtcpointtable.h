#ifndef CMDIFACE_TASKMODULES_JTCPOINTTABLE_H
#define CMDIFACE_TASKMODULES_JTCPOINTTABLE_H

// Point tables: the current table (saved in ex_device.config, reported in
// the controller state), table transfers over the file ports, the request
// to the web front end to rewrite a program against the current table, and
// the file digest and one-connection port helpers that the user-file
// transfers share.

#include <netinet/in.h>
#include <stddef.h>
#include <stdint.h>

#define POINTTABLEPATH "/usr/local/etc/web/file/points/point_table/"
#define PORT_XMLRPC_FILE_RECV 20010
#define PORT_XMLRPC_FILE_SEND 20011
#define SET_CMD_POINTTABLEUPDATELUA 845
// Largest point-table frame an upload takes.
#define POINTTABLE_FRAME_MAX 2600000

extern char curPointTableName[128];
extern char updownloadPointTableName[128];

// 1 for a plain file name: not empty, at most 127 characters, no '/' and
// not "." or "..".
int jtcPlainFileName(const char *name);

// Reads POINT_TABLE_NAME into the current name (empty when missing). 0.
int jtcPointTableInit(void);
// 0, or -1 when the table file does not exist (the current table stays).
int jtcPointTableSwitch(const char *name);
// Starts the transfer thread of a table; only a connection from requester
// (the address of the caller that asked) is served. 0, or -1 (name refused,
// download of a missing table, thread not started).
int jtcPointTableUpload(char *name, struct in_addr requester);
int jtcPointTableDownload(char *name, struct in_addr requester);
// name: 128 bytes. 0.
int jtcPointTableGetCurTableName(char *name);
// Asks the web front end (command 845) to rewrite /kxuser/<luaFileName>
// against the current table and waits up to 3 s for its answer; result:
// 1024 bytes. 0 on an answer beginning "success", -1 (no program, other
// answer, "TIMEOUTFAIL"), -2 (no current table file).
int jtcPointTableUpdateLua(const char *luaFileName, char *result);
// Queues command 845 for the web front end with the program name and polls
// for its answer every 10 ms, polls times; result as above. 0 or -1.
int jtcPointTableAskWebUpdate(const char *luaFileName, int polls, char *result);
// The web front end's answer (from the Lua command). 0.
int jtcPointTableUpdateLuaResult(const char *result);
// MD5 (32 lowercase hex characters into md5Value, 256 bytes) and size of a
// system path. 0, or -1.
int jtcPointTableHandleFileForDownLoad(char *path, char *md5Value, int *fileSize);
// Names of every entry of a system folder, "." and ".." included. 0.
int jtcPointTableGetList(char *folder, int *count, char (*names)[128]);

// ---- one-connection file ports, shared with the user-file transfers ----

// Head layouts of the transfer frame: "/f/b", the frame length, the MD5.
typedef enum { FRAME_HEAD_POINTTABLE = 44, FRAME_HEAD_FILE = 46 } FRAME_HEAD;

// One transfer: its own copy of the path and the requester, so a later
// request never redirects it.
typedef struct FILE_TRANSFER_REQUEST {
    char path[1024];         // system path of the file
    struct in_addr requester;
    int port;
    FRAME_HEAD head;
    size_t maxFrame;         // upload: largest frame taken
} FILE_TRANSFER_REQUEST;

// Listens on the port (loopback in test runs), waits up to 3 s for the
// requester, closing other peers at once, and moves one frame: a download
// sends the file and reads the client's acknowledgement; an upload receives
// into a temporary file beside the target, renames it over the target once
// the frame is complete and answers "SUCCESS" or "MD5FAIL". 0 done, 1 an
// upload stored with a digest mismatch, -1 failed (an old file is kept).
int jtcFileTransferServe(const FILE_TRANSFER_REQUEST *request, int upload);

// The upload side on an accepted connection: receives one frame into a
// temporary file beside the target and answers it; results as above.
int jtcFileTransferReceive(int fd, const FILE_TRANSFER_REQUEST *request);

// Starts jtcFileTransferServe on a detached thread on CPU 1 with a copy of
// the request. 0, or -1.
int jtcFileTransferStart(const FILE_TRANSFER_REQUEST *request, int upload, const char *threadName);

#endif
