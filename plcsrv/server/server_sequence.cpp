// The acyclic side of one network cycle: sequence headers, the reassembly of
// incoming fragments into the receive buffers of the register, the task
// manager between decode and encode, and the cutting of waiting responses
// into reply fragments. Every read is checked against the end of the
// sequence payload and of the received telegram before it happens.

#include "plcsrv/server/server_sequence.h"

#include <string.h>

#include <string>

#include "plcsrv/datasheet/command_names.h"
#include "plcsrv/datasheet/library_log.h"
#include "plcsrv/framework/dsexchange.h"
#include "plcsrv/server/active_command_register.h"
#include "plcsrv/server/task_manager.h"
#include "plcsrv/server/telegram_layout.h"

namespace {

const char *kTransport = "{TRANSPORT}";

UInt get16(const Byte *at)
{
    return static_cast<UInt>((at[0] << 8) | at[1]);
}

void put16(Byte *at, UInt v)
{
    at[0] = static_cast<Byte>(v >> 8);
    at[1] = static_cast<Byte>(v);
}

std::string prefix(const char *function, int line)
{
    return gen_function_line_info(function, line);
}

void fatal(const std::string &text, Word code, LRob_typeLogging *logging, LRob_typeAlarmMessageLog *messageLog,
           LRob_typeSystemState *systemState)
{
    RL_AlarmMessageRiFatalError(text, code, logging, messageLog, systemState);
}

bool isFinal(USInt state)
{
    return state == RL_SERVER_STATE_CMD_DONE || state == RL_SERVER_STATE_CMD_ABORTED ||
           state == RL_SERVER_STATE_CMD_ERROR;
}

// Reply header: sequence number and payload length.
void writeSeqHeader(Byte *dest, DInt at, UInt seq, UInt plLength)
{
    put16(dest + at, seq);
    put16(dest + at + 2, plLength);
}

}  // namespace

Word RL_ServerDecodeMsgFrag(const Byte *src, DInt limit, Bool *complete, UInt *msgId, LRob_typeServerACR *acr,
                            LRob_typeAlarmMessageLog *messageLog, LRob_typeLogging *internalLogging, DInt *pos,
                            LRob_typeSystemState *systemState)
{
    *complete = 0;
    if (*pos + RL_SERVER_FRAGMENT_HEADER_BYTES > limit) {
        fatal(prefix("RL_ServerDecodeMsgFrag", __LINE__) + "the parsed fragment header at pos " +
                  str_int_to_char(*pos) + " runs past the payload end " + str_int_to_char(limit),
              RL_SERVER_FATAL_INVALID_FRAGMENT_LENGTH, internalLogging, messageLog, systemState);
        return RL_SERVER_FATAL_INVALID_FRAGMENT_LENGTH;
    }
    const Byte *h = src + *pos;
    const UInt id = get16(h);
    const Byte action = h[3];
    const UInt plPtr = get16(h + 4);
    const UInt plLen = get16(h + 6);
    *pos += RL_SERVER_FRAGMENT_HEADER_BYTES;
    *msgId = id;
    if (id < 1 || id > RL_SERVER_NUMBER_OF_ACR_ENTRIES) {
        fatal(prefix("RL_ServerDecodeMsgFrag", __LINE__) + "CMD ID " + str_int_to_char(id) +
                  " out OF range 1..ACR_Length",
              RL_SERVER_FATAL_INVALID_CMD_ID, internalLogging, messageLog, systemState);
        return RL_SERVER_FATAL_INVALID_CMD_ID;
    }
    LRob_typeServerACREntry &entry = acr->acrEntries[id];
    LRob_typeServerACREntryBuffer &rx = entry.cmds.networkRxBuffer;
    const bool complete_ = (action & 0x01) != 0;
    const bool reset = (action & 0x02) != 0;
    const bool clear = (action & 0x04) != 0;
    if (!reset) {
        if (entry.state == RL_SERVER_STATE_CMD_EMPTY && rx.state == RL_SERVER_STATE_MSG_EMPTY_PROCESSED) {
            RL_Log(prefix("RL_ServerDecodeMsgFrag", __LINE__) + "got update action on empty ACR entry = " +
                       str_int_to_char(id),
                   kTransport, RL_LOG_DEBUG, internalLogging);
            // Skipped unread; a length past the payload is caught by the caller.
            *pos += plLen;
            return 0;
        }
    } else {
        if (entry.state != RL_SERVER_STATE_CMD_EMPTY) {
            fatal(prefix("RL_ServerDecodeMsgFrag", __LINE__) + "tried to reset non empty ACR entry = " +
                      str_int_to_char(id),
                  RL_SERVER_FATAL_RESET_NON_EMPTY_ENTRY, internalLogging, messageLog, systemState);
            return RL_SERVER_FATAL_RESET_NON_EMPTY_ENTRY;
        }
        memset(static_cast<void *>(&entry), 0, sizeof entry);
    }
    if (clear)
        memset(rx.data, 0, sizeof rx.data);
    if ((action & 0xF8) != 0) {
        fatal(prefix("RL_ServerDecodeMsgFrag", __LINE__) + "invalid action byte", RL_SERVER_FATAL_INVALID_ACTION_BYTE,
              internalLogging, messageLog, systemState);
        return RL_SERVER_FATAL_INVALID_ACTION_BYTE;
    }
    rx.state = RL_SERVER_STATE_MSG_RECEIVING;
    if (plPtr > RL_SERVER_RSP_PAYLOAD_BYTES) {
        fatal(prefix("RL_ServerDecodeMsgFrag", __LINE__) + "invalid payload pointer",
              RL_SERVER_FATAL_INVALID_PAYLOAD_POINTER, internalLogging, messageLog, systemState);
        return RL_SERVER_FATAL_INVALID_PAYLOAD_POINTER;
    }
    if (plPtr + plLen > RL_SERVER_RSP_PAYLOAD_BYTES) {
        fatal(prefix("RL_ServerDecodeMsgFrag", __LINE__) + "invalid payload length",
              RL_SERVER_FATAL_INVALID_PAYLOAD_LENGTH, internalLogging, messageLog, systemState);
        return RL_SERVER_FATAL_INVALID_PAYLOAD_LENGTH;
    }
    if (*pos + static_cast<DInt>(plLen) > limit) {
        fatal(prefix("RL_ServerDecodeMsgFrag", __LINE__) + "the parsed fragment (ID:" + str_int_to_char(id) +
                  ") end pos " + str_int_to_char(*pos + static_cast<DInt>(plLen)) +
                  " is longer than the actual payload pos " + str_int_to_char(limit),
              RL_SERVER_FATAL_INVALID_FRAGMENT_LENGTH, internalLogging, messageLog, systemState);
        return RL_SERVER_FATAL_INVALID_FRAGMENT_LENGTH;
    }
    memcpy(rx.data + plPtr, src + *pos, plLen);
    rx.plPtr = static_cast<UInt>(plPtr + plLen);
    *pos += plLen;
    if (complete_) {
        rx.state = RL_SERVER_STATE_MSG_RECEIVED;
        *complete = 1;
    }
    if (!RL_ServerIsQuietType(entry.cmd.Type))
        RL_Log(prefix("RL_ServerDecodeMsgFrag", __LINE__) + "received fragment for ID: [" + str_int_to_char(id) + "]",
               kTransport, RL_LOG_DEBUG, internalLogging);
    return 0;
}

Word RL_ServerDecodeSeqPl(UInt plLength, const Byte *src, DInt *pos, LRob_typeServerACR *acr,
                          LRob_typeAlarmMessageLog *messageLog, LRob_typeLogging *internalLogging,
                          LRob_typeSystemState *systemState)
{
    const DInt start = *pos;
    const DInt limit = start + static_cast<DInt>(plLength);
    while (*pos - start < static_cast<DInt>(plLength)) {
        Bool complete = 0;
        UInt id = 0;
        const Word result =
            RL_ServerDecodeMsgFrag(src, limit, &complete, &id, acr, messageLog, internalLogging, pos, systemState);
        if (*pos - start > static_cast<DInt>(plLength)) {
            fatal(prefix("RL_ServerDecodeSeqPl", __LINE__) + "the parsed fragment (ID:" + str_int_to_char(id) +
                      ") end pos " + str_int_to_char(*pos - start) + " is longer than the actual payload pos " +
                      str_int_to_char(plLength),
                  RL_SERVER_FATAL_INVALID_FRAGMENT_LENGTH, internalLogging, messageLog, systemState);
            return 1;
        }
        if (result != 0)
            return 1;
        if (complete && RL_ServerDecodeCmd(&acr->acrEntries[id], internalLogging, messageLog, acr, systemState) != 0)
            return 0;
    }
    return 0;
}

void RL_ServerEncodeMsgFrag(UInt id, DInt destUbound, Byte *dest, Bool *complete, DInt *pos,
                            LRob_typeServerACREntry *acrEntry)
{
    *complete = 0;
    const DInt p = *pos + RL_SERVER_FRAGMENT_HEADER_BYTES;
    if (p >= destUbound)
        return;
    LRob_typeServerACREntryBuffer &tx = acrEntry->rsps.networkTxBuffer;
    const DInt unsent = static_cast<DInt>(tx.plLen) - static_cast<DInt>(tx.plPtr);
    DInt len = destUbound + 1 - p;
    if (unsent < len)
        len = unsent < 0 ? 0 : unsent;
    const bool last = static_cast<DInt>(tx.plPtr) + len >= static_cast<DInt>(tx.plLen);
    Byte *h = dest + *pos;
    put16(h, id);
    h[2] = 0;
    h[3] = static_cast<Byte>((last ? 0x01 : 0) | (tx.plPtr == 0 ? 0x04 : 0));
    put16(h + 4, tx.plPtr);
    put16(h + 6, static_cast<UInt>(len));
    memcpy(dest + p, tx.data + tx.plPtr, static_cast<size_t>(len));
    tx.plPtr = static_cast<UInt>(tx.plPtr + len);
    tx.state = RL_SERVER_STATE_MSG_SENDING;
    if (last) {
        tx.state = RL_SERVER_STATE_MSG_SENT_PROCESSED;
        *complete = 1;
    }
    *pos = p + len;
}

Word RL_ServerEncodeSeqPl(DInt maxSeqLength, Byte *dest, LRob_typeServerACR *acr, DInt *pos,
                          LRob_typeLogging *loggingDB)
{
    const DInt upper = *pos + maxSeqLength - 1;
    for (int i = 0; i < RL_ACR_LIST_LENGTH; ++i) {
        UInt id = 0;
        memcpy(&id, reinterpret_cast<const Byte *>(acr->executionOrderList.RSP) + i * sizeof(UInt), sizeof id);
        if (id == 0 || id > RL_SERVER_NUMBER_OF_ACR_ENTRIES)
            break;
        LRob_typeServerACREntry &entry = acr->acrEntries[id];
        Bool complete = 0;
        RL_ServerEncodeMsgFrag(id, upper, dest, &complete, pos, &entry);
        if (*pos - 1 > upper) {
            RL_Log(prefix("RL_ServerEncodeSeqPl", __LINE__) + "error in encodeseqPL", kTransport, RL_LOG_ERROR,
                   loggingDB);
            break;
        }
        if (!complete)
            break;
        if (!RL_ServerIsQuietType(entry.cmd.Type))
            RL_Log(prefix("RL_ServerEncodeSeqPl", __LINE__) + "sent complete fragment for ID: [" +
                       str_int_to_char(id) + "] current STATE: " + RL_ServerCmdStateToStringHelper(entry.state),
                   kTransport, RL_LOG_DEBUG, loggingDB);
        if (isFinal(entry.state) && entry.rsps.rspPayloadBuffer.state != RL_SERVER_STATE_MSG_CREATED) {
            RL_LogCmd(prefix("RL_ServerEncodeSeqPl", __LINE__), id, entry.cmd.Type, entry.state,
                      RL_SERVER_STATE_CMD_EMPTY, 0, 0, 0, loggingDB);
            memset(static_cast<void *>(&entry), 0, sizeof entry);
        }
    }
    if (*pos <= upper)
        memset(dest + *pos, 0, static_cast<size_t>(upper - *pos + 1));
    return 0;
}

// A new sequence of one slot: its payload decoded (none when plLength is 0),
// the task manager run, and the waiting responses encoded into the reply
// slot at out of outLength bytes under the sequence number seq.
static void serveSequence(const Byte *clientServerFrame, DInt pos, UInt plLength, Byte *serverClientFrame, DInt out,
                          DInt outLength, UInt seq, LRob_typeServerACR *acr, LRob_typeLogging *logging,
                          LRob_typeAlarmMessageLog *messageLog, LRob_typeServerTelegramHeaderCyclicState *cyclicState,
                          LRob_typeServerAxesGroupOptionalCyclic *optionalCyclic, Sim_Robot *robot,
                          RL_PathPlanner *planner, LRob_typeSystemState *systemState,
                          LRob_typePersistentData *persistentData)
{
    if (plLength != 0 &&
        RL_ServerDecodeSeqPl(plLength, clientServerFrame, &pos, acr, messageLog, logging, systemState) != 0)
        fatal("error RL_ServerDecodeSeqPl", RL_SERVER_FATAL_INTERNAL_ERROR, logging, messageLog, systemState);
    RL_RobotTaskManager(cyclicState, acr, optionalCyclic, robot, planner, systemState, persistentData, logging);
    RL_ServerGenRspExecOrderList(acr);
    writeSeqHeader(serverClientFrame, out, seq, 0);
    DInt wpos = out + RL_SERVER_SEQ_HEADER_BYTES;
    RL_ServerEncodeSeqPl(outLength - RL_SERVER_SEQ_HEADER_BYTES, serverClientFrame, acr, &wpos, logging);
    // The slot's trailing zeros do not count as payload.
    const DInt used = wpos - out - RL_SERVER_SEQ_HEADER_BYTES;
    writeSeqHeader(serverClientFrame, out, seq, static_cast<UInt>(used < 0 ? 0 : used));
}

void RL_ServerSequenceStep(const Byte *clientServerFrame, Byte *serverClientFrame,
                           const LRob_typeServerTelegramData *layout, UInt *actIDSEQ, USInt *activeSeqIndex,
                           LRob_typeLogging *logging, LRob_typeSystemState *systemState,
                           LRob_typePersistentData *persistentData, LRob_typeServerAxesGroupCyclic *cyclic,
                           LRob_typeServerAxesGroupOptionalCyclic *optionalCyclic, LRob_typeServerACR *acr,
                           Sim_Robot *robot, RL_PathPlanner *planner)
{
    LRob_typeAlarmMessageLog *messageLog = &systemState->alarmMessageLog;
    const USInt k = *activeSeqIndex > 1 ? 0 : *activeSeqIndex;
    const UInt oldSeq = actIDSEQ[k];
    const DInt telegramLength = static_cast<DInt>(layout->ClientServer.Telegramm.COUNT);
    DInt pos = static_cast<DInt>(layout->ClientServer.Acyclic.SEQ[k].Pointer);
    if (pos + RL_SERVER_SEQ_HEADER_BYTES > telegramLength || telegramLength > RL_SERVER_TELEGRAM_BYTES) {
        fatal("Deserialize error in RL_ServerHandleSeq", RL_SERVER_FATAL_DESERIALIZE, logging, messageLog,
              systemState);
        return;
    }
    const UInt seq = get16(clientServerFrame + pos);
    UInt plLength = get16(clientServerFrame + pos + 2);
    pos += RL_SERVER_SEQ_HEADER_BYTES;
    if (seq != oldSeq) {
        actIDSEQ[k] = seq;
        // The footer closes the telegram; a payload reaching into it or past
        // it is not decoded at all.
        if (pos + static_cast<DInt>(plLength) + 1 > telegramLength) {
            fatal("invalid sequence payload length. Length overflows telegram length",
                  RL_SERVER_FATAL_INVALID_SEQUENCE_LENGTH, logging, messageLog, systemState);
            plLength = 0;
        }
        serveSequence(clientServerFrame, pos, plLength, serverClientFrame,
                      static_cast<DInt>(layout->ServerClient.Acyclic.SEQ[k].Pointer),
                      static_cast<DInt>(layout->ServerClient.Acyclic.SEQ[k].Length), actIDSEQ[k], acr, logging,
                      messageLog, &cyclic->ServerToClient.state, optionalCyclic, robot, planner, systemState,
                      persistentData);
    }
    USInt next = k;
    if (actIDSEQ[k] != oldSeq)
        next = static_cast<USInt>((k + 1) % 2);
    if (!layout->ServerClient.Telegramm.TelegrammNoBit.TwoSEQ)
        next = 0;
    *activeSeqIndex = next;
}

USInt RL_ServerInitialSequence(const Byte *clientServerFrame, const LRob_typeServerTelegramData *layout)
{
    if (!layout->ClientServer.Telegramm.TelegrammNoBit.TwoSEQ)
        return 0;
    const UInt p0 = layout->ClientServer.Acyclic.SEQ[0].Pointer;
    const UInt p1 = layout->ClientServer.Acyclic.SEQ[1].Pointer;
    if (p0 + 2 > RL_SERVER_TELEGRAM_BYTES || p1 + 2 > RL_SERVER_TELEGRAM_BYTES)
        return 0;
    const UInt s1 = get16(clientServerFrame + p0);
    const UInt s2 = get16(clientServerFrame + p1);
    RL_Log(prefix("RL_ServerInitialSequence", __LINE__) + "two sequence initial seq number [s1,s2]: [" +
               str_int_to_char(s1) + "," + str_int_to_char(s2) + "]",
           "RL_Server - initialize", RL_LOG_DEBUG);
    return s1 > s2 ? 1 : 0;
}

void RL_ServerHandleSeq(const Byte *clientServerFrame, DInt inPos, Byte *serverClientFrame, DInt outPos,
                        DInt outLength, UInt *seqNumber, UInt *actIDSEQ, LRob_typeServerACR *acr,
                        LRob_typeLogging *logging, LRob_typeAlarmMessageLog *messageLog,
                        LRob_typeServerTelegramHeaderCyclicState *cyclicState,
                        LRob_typeServerAxesGroupOptionalCyclic *optionalCyclic, Sim_Robot *robot,
                        RL_PathPlanner *planner, LRob_typeSystemState *systemState,
                        LRob_typePersistentData *persistentData)
{
    if (inPos < 0 || inPos + RL_SERVER_SEQ_HEADER_BYTES > RL_SERVER_TELEGRAM_BYTES) {
        fatal("Deserialize error in RL_ServerHandleSeq", RL_SERVER_FATAL_DESERIALIZE, logging, messageLog,
              systemState);
        return;
    }
    *seqNumber = get16(clientServerFrame + inPos);
    if (*seqNumber == *actIDSEQ)
        return;
    *actIDSEQ = *seqNumber;
    UInt plLength = get16(clientServerFrame + inPos + 2);
    const DInt pos = inPos + RL_SERVER_SEQ_HEADER_BYTES;
    // Without the telegram's length the largest telegram bounds the read.
    if (pos + static_cast<DInt>(plLength) > RL_SERVER_TELEGRAM_BYTES) {
        fatal("invalid sequence payload length. Length overflows telegram length",
              RL_SERVER_FATAL_INVALID_SEQUENCE_LENGTH, logging, messageLog, systemState);
        plLength = 0;
    }
    const bool replyFits = outPos >= 0 && outLength >= RL_SERVER_SEQ_HEADER_BYTES &&
                           outPos + outLength <= RL_SERVER_TELEGRAM_BYTES;
    if (!replyFits) {
        fatal("invalid reply slot in RL_ServerHandleSeq", RL_SERVER_FATAL_INTERNAL_ERROR, logging, messageLog,
              systemState);
        return;
    }
    serveSequence(clientServerFrame, pos, plLength, serverClientFrame, outPos, outLength, *actIDSEQ, acr, logging,
                  messageLog, cyclicState, optionalCyclic, robot, planner, systemState, persistentData);
}
