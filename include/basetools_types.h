#ifndef BASETOOLS_TYPES_H
#define BASETOOLS_TYPES_H

// Records and constants shared by every library of the controller: the command
// record that carries client commands and replies, its linked queue and the
// fixed reply ring.

#include <stdint.h>

// Sizes of the client protocol and its buffers.
#define MAXLINE 5000
#define MAXDATASIZE (6 * 1024)
#define LISTENQ 1
#define BUFFSIZE (2 * 1300000)
#define MAX_BUFF_SIZE (8 * 1024)
#define MSG_MAX_LEN 1024

// General results. A system header may already define some of these names;
// ours must keep their values, so a clash with another value stops the build.
#ifndef ERROR
#define ERROR (-99)
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef TRUE
#define TRUE 1
#endif
#ifndef UNRESPONSE
#define UNRESPONSE 2
#endif
#if ERROR != -99 || FALSE != 0 || TRUE != 1 || UNRESPONSE != 2
#error "ERROR, FALSE, TRUE or UNRESPONSE redefined with another value"
#endif

// One command from a client, or the reply that goes back to it. Packed: the
// fields follow each other without padding.
typedef struct __attribute__((packed)) COMMAND_INTERACTION {
    int32_t CmdSrc;                 // channel it came from; the reply goes there
    int32_t nType;                  // command id of the client frame
    char msghead[9];                // message head, up to 8 characters
    char msgcontent[MAXDATASIZE];   // command or reply text, terminated
    int32_t nMsglen;                // length of the text
    int32_t Lua_line;               // program line the command or reply refers to
    int32_t nState;                 // state or result; sent when the text is empty
} COMMAND_INTERACTION;

// Source of a request the controller raises itself (the e-stop's stop, an
// input's start, stop, pause or resume, a method's own START): no client
// sent it, so its answer goes to nobody and no client reads an answer it
// never asked for.
#define CMD_SRC_INTERNAL (-1)

typedef COMMAND_INTERACTION elemType;

// Heap node of a linked command queue. Only the rear node's lenth is kept.
typedef struct QNode_Command {
    COMMAND_INTERACTION data;
    struct QNode_Command *next;
    int32_t lenth;
} QNode_Command;

// Unbounded first-in first-out queue; front and rear are both NULL when empty.
typedef struct LiQueue_Command {
    QNode_Command *front;
    QNode_Command *rear;
} LiQueue_Command;

// Fixed ring of command records: holds at most RING_BUFFER_SIZE - 1 and drops
// the oldest when full.
#define RING_BUFFER_SIZE 128
#define RING_BUFFER_MASK (RING_BUFFER_SIZE - 1)

typedef uint8_t ring_buffer_size_t;

typedef struct ring_buffer_t {
    COMMAND_INTERACTION buffer[RING_BUFFER_SIZE];
    ring_buffer_size_t tail_index;  // oldest record, the next to be taken
    ring_buffer_size_t head_index;  // slot the next record goes to
} ring_buffer_t;

#endif
