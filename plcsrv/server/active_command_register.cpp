// The active command register: decode of completed command messages, the
// two execution-order lists, order numbers and response posting. Everything
// runs in the network cycle under the library's data lock, so a copy of the
// register for the bridge never sees one of these operations half done.

#include "plcsrv/server/active_command_register.h"

#include <string.h>

#include "plcsrv/datasheet/byteorder_records.h"
#include "plcsrv/datasheet/command_names.h"
#include "plcsrv/datasheet/datasheet_access.h"
#include "plcsrv/datasheet/library_log.h"
#include "plcsrv/framework/dsexchange.h"

namespace {

// A final command drops out of the command list, and its response may replace one that is still
// being sent.
bool isFinal(USInt state)
{
    return state == RL_SERVER_STATE_CMD_DONE || state == RL_SERVER_STATE_CMD_ERROR ||
           state == RL_SERVER_STATE_CMD_ABORTED;
}

}  // namespace

// Type codes come from the parameter data at run time, so they are compared one by one instead of
// in a switch. Quiet types still raise the fatal alarm when their header cannot be read.
bool RL_ServerIsQuietType(UInt type)
{
    const LRob_typeServerAxesGroupParameterCmdDefinition &cmd = RL_getAxesGroupParameter()->CMD;
    return type == cmd.Internal.ExchangeConfiguration.Type || type == cmd.Internal.ReadMessages.Type ||
           type == cmd.ReadWrite.Read.ReadActualPosition.Type;
}

namespace {

// Decides whether a trigger subheader is read directly behind the command header. A type missing
// from this table is decoded with its trigger fields left as they were.
bool isTriggerCapable(UInt type)
{
    const LRob_typeServerAxesGroupParameterCmdDefinition &c = RL_getAxesGroupParameter()->CMD;
    const auto &m = c.Move.Basic;
    const auto &t = c.Trigger;
    const auto &p = c.Periphery;
    const UInt types[] = {
        m.MoveAxesAbsolute.Type, m.MoveDirectAbsolute.Type, m.MoveLinearAbsolute.Type, m.MoveAxesRelative.Type,
        m.MoveCircularAbsolute.Type, m.MoveCircularRelative.Type, m.MoveDirectRelative.Type,
        m.MoveLinearAbsoluteJ.Type, m.MoveLinearRelative.Type, m.MoveDirectOffset.Type, m.MoveLinearOffset.Type,
        t.ReactAtTrigger.Type, t.SetTriggerError.Type, t.SetTriggerLimit.Type, t.SetTriggerMotion.Type,
        t.SetTriggerRegister.Type, t.SetTriggerUser.Type, t.WaitForTrigger.Type, p.ReadDigitalInputs.Type,
        p.ReadDigitalOutputs.Type, p.ReadIntegers.Type, p.ReadReals.Type, p.WriteDigitalOutputs.Type,
        p.WriteIntegers.Type, p.WriteReals.Type, p.ReadAnalogInput.Type, p.ReadAnalogOutput.Type,
        p.WriteAnalogOutput.Type, c.ReadWrite.Read.ReadActualPosition.Type, c.ReadWrite.Read.ReadSystemVariable.Type,
        c.ReadWrite.Write.WriteSystemVariable.Type, c.Extended.CallSubprogram.Type, c.Extended.StopSubprogram.Type,
    };
    for (UInt t2 : types)
        if (t2 == type)
            return true;
    return false;
}

std::string prefix(const char *function, int line)
{
    return gen_function_line_info(function, line);
}

// Sorts ids by priority, then by the order number of the buffer that
// orderOf picks; equal keys keep their rising ID order.
template <typename OrderOf>
void sortByPriorityThenOrder(UInt *ids, int count, const LRob_typeServerACR *acr, OrderOf orderOf)
{
    // In-place insertion sort; a lower Prio value goes first. For example ID 3 (Prio 2, order 5),
    // ID 7 (Prio 1, order 9) and ID 8 (Prio 2, order 4) end as 7, 8, 3: ID 7 wins on priority, ID
    // 8 passes ID 3 on order number and stops behind ID 7.
    for (int i = 1; i < count; ++i) {
        const UInt id = ids[i];
        const LRob_typeServerACREntry &e = acr->acrEntries[id];
        int j = i;
        while (j > 0) {
            const LRob_typeServerACREntry &p = acr->acrEntries[ids[j - 1]];
            const bool before = e.cmd.Prio != p.cmd.Prio ? e.cmd.Prio < p.cmd.Prio : RL_ServerOrderNumberBefore(orderOf(e), orderOf(p));
            if (!before)
                break;
            ids[j] = ids[j - 1];
            --j;
        }
        ids[j] = id;
    }
}

// The list sits unaligned in the packed register: written bytewise.
void writeList(void *list, const UInt *ids, int count)
{
    // The full list is rewritten each time, so no ID of an earlier, longer list survives. Unused
    // positions hold 0, which is no valid ID; with at most 50 IDs in 51 positions the last one is
    // always 0.
    UInt all[RL_ACR_LIST_LENGTH];
    for (int i = 0; i < RL_ACR_LIST_LENGTH; ++i)
        all[i] = i < count ? ids[i] : 0;
    memcpy(list, all, sizeof all);
}

}  // namespace

Word RL_ServerDecodeCmd(LRob_typeServerACREntry *acrEntry, LRob_typeLogging *internalLogging,
                        LRob_typeAlarmMessageLog *messageLog, LRob_typeServerACR *acr,
                        LRob_typeSystemState *systemState)
{
    if (acrEntry->cmds.networkRxBuffer.state != RL_SERVER_STATE_MSG_RECEIVED)
        return 0;
    // Marking the message processed first makes a second call for it return at once.
    acrEntry->cmds.networkRxBuffer.state = RL_SERVER_STATE_MSG_PROCESSED;
    LRob_typeServerACREntryBuffer &payload = acrEntry->cmds.cmdPayloadBuffer;
    memcpy(&payload, &acrEntry->cmds.networkRxBuffer, sizeof payload);
    // The order number and state are set after the copy because the copy overwrites the whole
    // payload buffer, state included. CREATED is what RL_ServerGenCmdExecOrderList looks for in an
    // empty slot.
    RL_ServerGetCmdRspOrderNumberHelper(1, payload.orderNumber, acr);
    payload.state = RL_SERVER_STATE_MSG_CREATED;

    LRob_typeServerCmdHeader wire;
    // Deserialize moves position past what it read, so the subheader read further down starts
    // right behind the header.
    KELM_INT32 position = 0;
    const int readResult = Deserialize(payload.data, &wire, position, static_cast<KELM_INT32>(sizeof wire));
    const LRob_typeServerCmdHeader header = ex_big_little_endian(&wire);
    // This type is written even into a busy slot; every other type is taken only while the slot is
    // empty.
    if (header.Type == RL_getAxesGroupParameter()->CMD.General.EnableRobot.Type)
        acrEntry->cmd.Type = header.Type;
    const USInt execMode = header.Reserved_ExecutionMode & 0x0F;
    const bool quiet = RL_ServerIsQuietType(header.Type);
    if (!quiet) {
        RL_Log(prefix("RL_ServerDecodeCmd", __LINE__) + "-----cmd Type:" + RL_ServerCmdTypeToStringHelper(header.Type) +
                   "ExecMode: " + RL_ServerExecutionModeToStringHelper(execMode),
               "{TRANSPORT}", RL_LOG_INFO, internalLogging);
        UDInt order[2];
        memcpy(order, payload.orderNumber, sizeof order);
        RL_Log("order number:" + str_int_to_char(order[0]) + "," + str_int_to_char(order[1]), "APPLOG");
    }
    if (readResult != 0) {
        RL_AlarmMessageRiFatalError(prefix("RL_ServerDecodeCmd", __LINE__) + "Deserialize error in RL_ServerDecodeCmd",
                                    RL_SERVER_FATAL_DESERIALIZE, internalLogging, messageLog, systemState);
        return 1;
    }
    // Decoding leaves the entry's state alone. The slot stays EMPTY until RL_ServerUpdateCmd sets
    // a state, and until then a further message counts as a first one.
    if (acrEntry->state == RL_SERVER_STATE_CMD_EMPTY) {
        acrEntry->cmd.Type = header.Type;
        // One byte carries two values: 0x32 gives Prio 2 from the low half and ParameterSequence 3
        // from the high half.
        acrEntry->cmd.Prio = header.ParSeq_Priority & 0x0F;
        const std::string typeName = RL_ServerCmdTypeToStringHelper(header.Type);
        // Clearing first and copying one byte less than the size keeps the text terminated even
        // when a long name is cut.
        memset(acrEntry->debug.type, 0, sizeof acrEntry->debug.type);
        strncpy(acrEntry->debug.type, typeName.c_str(), sizeof acrEntry->debug.type - 1);
        if (isTriggerCapable(header.Type)) {
            LRob_typeServerCmdTriggerSubheader subWire;
            Deserialize(payload.data, &subWire, position, static_cast<KELM_INT32>(sizeof subWire));
            acrEntry->trigger.cmdHeader = ex_big_little_endian(&subWire);
        }
        if (!quiet)
            RL_Log(prefix("RL_ServerDecodeCmd", __LINE__) + "received initial - COMPLETE action for type: " + typeName +
                       " ExecMode: " + RL_ServerExecutionModeToStringHelper(execMode),
                   "{TRANSPORT}", RL_LOG_DEBUG, internalLogging);
    }
    // These two follow every readable message, also for a busy slot. RL_ServerUpdateCmd sends
    // ParameterSequence back in the response, which shows which message the reported state belongs
    // to.
    acrEntry->cmd.ExecMode = execMode;
    acrEntry->cmd.ParameterSequence = static_cast<USInt>(header.ParSeq_Priority >> 4);
    return 0;
}

void RL_ServerGenCmdExecOrderList(LRob_typeServerACR *acr)
{
    UInt ids[RL_ACR_LIST_LENGTH];
    int count = 0;
    for (UInt id = 1; id <= RL_SERVER_NUMBER_OF_ACR_ENTRIES; ++id) {
        const LRob_typeServerACREntry &e = acr->acrEntries[id];
        const bool live = e.state != RL_SERVER_STATE_CMD_EMPTY && !isFinal(e.state);
        // A just decoded command still has state EMPTY, so its payload buffer has to show that it
        // is there. Without this test it would not be listed until something gave it a state.
        const bool fresh = e.state == RL_SERVER_STATE_CMD_EMPTY && e.cmds.cmdPayloadBuffer.state == RL_SERVER_STATE_MSG_CREATED;
        if (live || fresh)
            ids[count++] = id;
    }
    // The key is handed over as an untyped pointer because the field may be unaligned;
    // RL_ServerOrderNumberBefore copies it out before comparing.
    sortByPriorityThenOrder(ids, count, acr, [](const LRob_typeServerACREntry &e) {
        return static_cast<const void *>(e.cmds.cmdPayloadBuffer.orderNumber);
    });
    writeList(acr->executionOrderList.CMD, ids, count);
}

void RL_ServerGenRspExecOrderList(LRob_typeServerACR *acr)
{
    UInt ids[RL_ACR_LIST_LENGTH];
    int count = 0;
    for (UInt id = 1; id <= RL_SERVER_NUMBER_OF_ACR_ENTRIES; ++id) {
        LRob_typeServerACREntry &e = acr->acrEntries[id];
        LRob_typeServerACREntryBuffer &tx = e.rsps.networkTxBuffer;
        LRob_typeServerACREntryBuffer &rsp = e.rsps.rspPayloadBuffer;
        // CREATED counts as free because sending has not begun: the newer response may still
        // replace the waiting one. A buffer in SENDING is left alone unless the command is final.
        const bool txFree = tx.state == RL_SERVER_STATE_MSG_EMPTY_PROCESSED ||
                            tx.state == RL_SERVER_STATE_MSG_SENT_PROCESSED || tx.state == RL_SERVER_STATE_MSG_CREATED;
        if (rsp.state == RL_SERVER_STATE_MSG_CREATED && (txFree || isFinal(e.state))) {
            // A replaced response keeps its place in the queue. If number 5 is waiting and number
            // 8 arrives, the new data goes out under 5, so frequent updates cannot push an entry
            // back again and again.
            if (tx.state != RL_SERVER_STATE_MSG_CREATED)
                memcpy(tx.orderNumber, rsp.orderNumber, sizeof tx.orderNumber);
            memcpy(tx.data, rsp.data, sizeof tx.data);
            tx.plLen = rsp.plLen;
            tx.plPtr = 0;
            tx.state = RL_SERVER_STATE_MSG_CREATED;
            // Stops the same response from being moved twice. Its data stays in place, since
            // RL_ServerCreateRspMove compares the next response with it.
            rsp.state = RL_SERVER_STATE_MSG_PROCESSED;
        }
        // Tested after the move, so a response taken over in this pass is listed at once. Buffers
        // in SENDING stay listed until their state changes.
        if (tx.state == RL_SERVER_STATE_MSG_CREATED || tx.state == RL_SERVER_STATE_MSG_SENDING)
            ids[count++] = id;
    }
    sortByPriorityThenOrder(ids, count, acr, [](const LRob_typeServerACREntry &e) {
        return static_cast<const void *>(e.rsps.networkTxBuffer.orderNumber);
    });
    writeList(acr->executionOrderList.RSP, ids, count);
}

// Element 1 is the high word: {5, 1} comes after {9, 0} although 5 is less than 9. Equal numbers
// give false both ways, which the sort needs to keep ties in ID order.
bool RL_ServerOrderNumberBefore(const void *a, const void *b)
{
    UDInt x[2];
    UDInt y[2];
    memcpy(x, a, sizeof x);
    memcpy(y, b, sizeof y);
    return x[1] != y[1] ? x[1] < y[1] : x[0] < y[0];
}

// Commands and responses count separately, so numbers of the two kinds cannot be compared. The
// counter is raised before it is handed out: starting from zero, the first number is 1. Both
// copies go through memcpy because either side may be unaligned.
void RL_ServerGetCmdRspOrderNumberHelper(Bool getCmdOrderNumber, UDInt *orderNumber, LRob_typeServerACR *acr)
{
    void *stored = getCmdOrderNumber ? static_cast<void *>(acr->orderNumbers.cmd)
                                     : static_cast<void *>(acr->orderNumbers.rsp);
    UDInt counter[2];
    memcpy(counter, stored, sizeof counter);
    ++counter[0];
    // The low word wrapped, so carry into the high word: after the largest low word with high word
    // 0 comes {0, 1}.
    if (counter[0] == 0)
        ++counter[1];
    memcpy(stored, counter, sizeof counter);
    memcpy(static_cast<void *>(orderNumber), counter, sizeof counter);
}

void RL_ServerUpdateCmd(std::string info, UInt cmdID, USInt newState, Word errorCode, Word warningCode,
                        Word infoCode, Byte *rspPayload, UInt rspPayloadLength, LRob_typeServerACR *acr,
                        LRob_typeLogging *loggingDB)
{
    // Callers pass IDs from the lists; anything else would write past the
    // register.
    if (cmdID < 1 || cmdID > RL_SERVER_NUMBER_OF_ACR_ENTRIES || rspPayload == nullptr)
        return;
    LRob_typeServerACREntry &e = acr->acrEntries[cmdID];
    // Repeating the same state and codes in every cycle must not fill the log.
    if (newState != e.state || (warningCode != 0 && warningCode != e.alarming.warnID) ||
        (infoCode != 0 && infoCode != e.alarming.infoID)) {
        RL_LogCmd(info, cmdID, e.cmd.Type, e.state, newState, errorCode, warningCode, infoCode, loggingDB);
        const std::string name = RL_ServerCmdStateToStringHelper(newState);
        memset(e.debug.state, 0, sizeof e.debug.state);
        strncpy(e.debug.state, name.c_str(), sizeof e.debug.state - 1);
    }
    // State 0 ends the call before any code is stored or a response posted, so an entry is never
    // emptied here.
    if (newState == 0)
        return;
    e.state = newState;
    // The planner state stays internal: the entry keeps 3, while the response reports 2.
    const USInt reported =
        newState == RL_SERVER_STATE_CMD_BUFFERED_IN_PLANNER ? static_cast<USInt>(RL_SERVER_STATE_CMD_BUFFERD) : newState;
    // State and sequence share a byte: ACTIVE (4) with ParameterSequence 3 gives 0x34. The highest
    // state, 15, just fits the low half.
    e.rsp.ParSeq_State = static_cast<USInt>((reported & 0x0F) | (e.cmd.ParameterSequence << 4));
    // 255 clears a stored code, 0 keeps it.
    const auto merged = [](Word code, Word current) -> Word {
        return code == 255 ? static_cast<Word>(0) : code != 0 ? code : current;
    };
    // Codes outlast the call: a stored error is reported with each later state until 255 clears
    // it.
    e.alarming.errorID = merged(errorCode, e.alarming.errorID);
    e.alarming.warnID = merged(warningCode, e.alarming.warnID);
    e.alarming.infoID = merged(infoCode, e.alarming.infoID);
    // The response has room for one code, so the most severe wins. With errorID 0, warnID 7 and
    // infoID 3 it reports the warning 7; once that is cleared, the info 3 shows.
    if (e.alarming.errorID != 0) {
        e.rsp.AlarmMessageSeverity = RL_LOG_ERROR;
        e.rsp.AlarmMessageCode = e.alarming.errorID;
    } else if (e.alarming.warnID != 0) {
        e.rsp.AlarmMessageSeverity = RL_LOG_WARN;
        e.rsp.AlarmMessageCode = e.alarming.warnID;
    } else if (e.alarming.infoID != 0) {
        e.rsp.AlarmMessageSeverity = RL_LOG_INFO;
        e.rsp.AlarmMessageCode = e.alarming.infoID;
    } else {
        e.rsp.AlarmMessageSeverity = 0;
        e.rsp.AlarmMessageCode = 0;
    }
    // The headers are written over the start of the caller's buffer, which must have room for
    // both, with the body placed behind them. The conversion works on a copy, so the entry keeps
    // host byte order.
    KELM_INT32 position = 0;
    const LRob_typeServerRspHeader header = ex_big_little_endian(&e.rsp);
    Serialize(&header, rspPayload, position, static_cast<KELM_INT32>(sizeof header));
    if (e.trigger.rspHeader.InvocationCounter != 0) {
        const LRob_typeServerRspTriggerSubheader sub = ex_big_little_endian(&e.trigger.rspHeader);
        Serialize(&sub, rspPayload, position, static_cast<KELM_INT32>(sizeof sub));
    }
    // A given length counts from the start of rspPayload, headers included. With 0, position
    // supplies the size of the headers just written.
    UInt length = rspPayloadLength != 0 ? rspPayloadLength : static_cast<UInt>(position);
    // RL_ServerCreateRspMove drops a longer response without posting it, so the length is cut
    // here.
    if (length > RL_SERVER_RSP_PAYLOAD_BYTES)
        length = RL_SERVER_RSP_PAYLOAD_BYTES;
    RL_ServerCreateRspMove(cmdID, rspPayload, length, acr, loggingDB);
}

Word RL_ServerCreateRspMove(UInt ID, const Byte *payload, UInt plLength, LRob_typeServerACR *acr, LRob_typeLogging *)
{
    if (ID < 1 || ID > RL_SERVER_NUMBER_OF_ACR_ENTRIES || plLength > RL_SERVER_RSP_PAYLOAD_BYTES)
        return 0;
    LRob_typeServerACREntryBuffer &rsp = acr->acrEntries[ID].rsps.rspPayloadBuffer;
    // An unchanged response takes no order number and is not sent again, which lets callers update
    // in every cycle. Only the first plLength bytes are compared, so a length of 0 never posts
    // anything.
    if (memcmp(payload, rsp.data, plLength) == 0)
        return 0;
    RL_ServerGetCmdRspOrderNumberHelper(0, rsp.orderNumber, acr);
    rsp.state = RL_SERVER_STATE_MSG_CREATED;
    rsp.plPtr = 0;
    memcpy(rsp.data, payload, plLength);
    // The message length is always the full 221 bytes, whatever plLength was.
    rsp.plLen = RL_SERVER_RSP_PAYLOAD_BYTES;
    return 0;
}
