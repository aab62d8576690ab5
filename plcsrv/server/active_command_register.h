#ifndef PLCSRV_SERVER_ACTIVE_COMMAND_REGISTER_H
#define PLCSRV_SERVER_ACTIVE_COMMAND_REGISTER_H

// The active command register: decoding a completed command message into its
// slot, the command and response execution-order lists, order numbers, and
// the setting of a command's state with the posting of its response.

#include <string>

#include "datasheet_types.h"

// Command states of an entry.
enum {
    RL_SERVER_STATE_CMD_EMPTY = 0,
    RL_SERVER_STATE_CMD_CREATED = 1,
    RL_SERVER_STATE_CMD_BUFFERD = 2,
    RL_SERVER_STATE_CMD_BUFFERED_IN_PLANNER = 3,
    RL_SERVER_STATE_CMD_ACTIVE = 4,
    RL_SERVER_STATE_CMD_INTERRUPTED = 5,
    RL_SERVER_STATE_CMD_ABORT_REQUEST = 6,
    RL_SERVER_STATE_CMD_DONE = 10,
    RL_SERVER_STATE_CMD_ABORTED = 14,
    RL_SERVER_STATE_CMD_ERROR = 15,
};

// States of an entry's message buffers.
enum {
    RL_SERVER_STATE_MSG_EMPTY_PROCESSED = 0,
    RL_SERVER_STATE_MSG_CREATED = 1,
    RL_SERVER_STATE_MSG_SENDING = 10,
    RL_SERVER_STATE_MSG_SENT_PROCESSED = 11,
    RL_SERVER_STATE_MSG_RECEIVING = 20,
    RL_SERVER_STATE_MSG_RECEIVED = 21,
    RL_SERVER_STATE_MSG_PROCESSED = 100,
};

// Command IDs run from 1 to this; slot 0 is never used.
enum { RL_SERVER_NUMBER_OF_ACR_ENTRIES = 50 };
// Data bytes of one message buffer.
enum { RL_SERVER_RSP_PAYLOAD_BYTES = 221 };
// Positions of each execution-order list.
enum { RL_ACR_LIST_LENGTH = 51 };
// Fatal alarm of a command header that cannot be read.
enum { RL_SERVER_FATAL_DESERIALIZE = 0x9A02 };

// Whether commands of this type keep their debug and info lines out of
// the log (configuration exchange, message read, actual position).
bool RL_ServerIsQuietType(UInt type);
// Takes a just received message of the slot over into its command payload
// with the next command order number and sets the header fields; a busy slot
// keeps its type, priority and trigger subheader. 1 when the header cannot
// be read, else 0.
Word RL_ServerDecodeCmd(LRob_typeServerACREntry *acrEntry, LRob_typeLogging *internalLogging,
                        LRob_typeAlarmMessageLog *messageLog, LRob_typeServerACR *acr,
                        LRob_typeSystemState *systemState);
// The IDs of every live or newly decoded command by priority, then order
// number.
void RL_ServerGenCmdExecOrderList(LRob_typeServerACR *acr);
// Moves waiting responses into idle (or, for final commands, any) transmit
// buffers and lists the IDs with something to send, in the same order.
void RL_ServerGenRspExecOrderList(LRob_typeServerACR *acr);
// Whether the order number at a comes before the one at b (high word
// first); both may sit unaligned in the packed register.
bool RL_ServerOrderNumberBefore(const void *a, const void *b);
// The next command (true) or response (false) order number.
void RL_ServerGetCmdRspOrderNumberHelper(Bool getCmdOrderNumber, UDInt *orderNumber, LRob_typeServerACR *acr);
// Stores the codes in the entry of cmdID (255 clears a code, 0 keeps it),
// sets a new state other than 0 and posts the response: headers written at
// the start of rspPayload, the body behind them of rspPayloadLength bytes
// (0 = headers only).
void RL_ServerUpdateCmd(std::string info, UInt cmdID, USInt newState, Word errorCode, Word warningCode,
                        Word infoCode, Byte *rspPayload, UInt rspPayloadLength, LRob_typeServerACR *acr,
                        LRob_typeLogging *loggingDB);
// Posts plLength bytes as the entry's new response unless they equal the
// last posted one. Always 0.
Word RL_ServerCreateRspMove(UInt ID, const Byte *payload, UInt plLength, LRob_typeServerACR *acr,
                            LRob_typeLogging *instLogging);

#endif
