// The trigger event queue and the commands that emit into it when their
// condition is met, react to an event in it, or wait for one. They run in
// the PLC cycle only, which is the one user of the queue and of the
// command memories, so nothing is locked.

#include "plcsrv/server/trigger_events.h"

#include <stddef.h>

#include "plcsrv/datasheet/datasheet_access.h"
#include "plcsrv/datasheet/library_log.h"
#include "plcsrv/server/active_command_register.h"
#include "plcsrv/server/handler_frame.h"
#include "plcsrv/server/server_state.h"

namespace {

// All but the last of these codes are handed to RL_HandlerOutcome by the handlers below, and any
// non-zero code, INFO as well as ALARM, keeps a handler from evaluating its condition in that
// call. INFO_ABORT_BY_TRIGGER is different: RL_Server_ReactAtTrigger writes it to the command it
// aborts, not to its own result.
enum {
    ALARM_UNDEFINED_MODE = 0x8D54,
    ALARM_PARAMETER_RANGE = 0x8D57,
    ALARM_INDEX_RANGE = 0x8D47,
    ALARM_NO_INDEX = 0x8D50,
    ALARM_BIT_RANGE = 0x8D55,
    INFO_UNUSED_PARAMETERS = 0x6D54,
    INFO_ABORT_BY_TRIGGER = 0x6C06,
};
// LIMIT_VALUES sizes the value copy and the loops of RL_Server_SetTriggerLimit. REGISTER_UBOUND is
// the highest index RL_Server_SetTriggerRegister accepts; since 0 is refused as well, valid
// indexes run from 1 to 20.
enum { LIMIT_VALUES = 12, REGISTER_UBOUND = 20 };
// A limit equal to this marker is skipped. The comparison is an exact ==, which works because
// 999999 is a whole number small enough for a float to hold without rounding.
const Real UNUSED_LIMIT = 999999.0f;

// Gives the four emitter ids as raw bytes, the form RL_Server_Trigger_EmitEvent needs to negate
// them as two's complement. The pointer leads into the caller's decoded command, so it is valid
// only as long as that local copy.
Byte *ids(LRob_typeServerCmdTriggerSubheader &header)
{
    return reinterpret_cast<Byte *>(header.EmitterID);
}

// The 8-byte response of the trigger commands (header and subheader zero).
void respondEmpty(Byte *rspData, UInt *rspDataLen)
{
    LRob_typeServerRspSetTriggerUser rsp;
    memset(static_cast<void *>(&rsp), 0, sizeof rsp);
    RL_HandlerRespond(rsp, rspData, rspDataLen);
}

// Both bounds belong to the range, so inRange(type, 5102, 5107) accepts 5102 and 5107 too.
bool inRange(UInt type, UInt low, UInt high)
{
    return type >= low && type <= high;
}

// The command types whose alarms a SetTriggerError of this mode watches;
// the category text of its log line into *text.
bool watchedType(int mode, UInt type, const char **text)
{
    // The categories are not a partition. Type 7005 matches both mode 3 and mode 4, while a type
    // in none of the lists, such as 5108, is seen by mode 0 alone. A known mode sets *text even
    // when the type does not match, so the caller may use the text only after a true result; an
    // unlisted mode leaves *text as it was.
    switch (mode) {
    case 0:
        *text = "]: Detected alarm in CMD (any) with id: ";
        return true;
    case 1:
        *text = "]: Detected alarm in CMD (general) with id: ";
        return type == 1000 || type == 1001 || type == 1005 || type == 1006 || type == 1101 || type == 5100 ||
               type == 5101 || type == 5111 || type == 9002;
    case 2:
        *text = "]: Detected alarm in CMD (admin) with id: ";
        return type == 1003 || type == 1004 || type == 2000 || inRange(type, 5102, 5107) ||
               inRange(type, 5200, 5205) || inRange(type, 7500, 7503) || type == 9000 || type == 9001;
    case 3:
        *text = "]: Detected alarm in CMD (move) with id: ";
        return inRange(type, 2001, 2003) || inRange(type, 2100, 2112) || inRange(type, 2200, 2205) ||
               inRange(type, 2300, 2303) || inRange(type, 2500, 2503) || type == 7005;
    case 4:
        *text = "]: Detected alarm in CMD (extended) with id: ";
        return inRange(type, 2600, 2603) || inRange(type, 3000, 3006) || type == 5109 || type == 5110 ||
               type == 5206 || inRange(type, 7000, 7007) || type == 7100 || inRange(type, 7200, 7205) ||
               type == 7300 || type == 7301;
    default:
        return false;
    }
}

// One edge detector step of SetTriggerRegister for a bit source (units
// digit 0..3); *normal and *inverted collect the events.
void bitEdges(int units, bool b, LRob_typeServerAcrCmdMemory *m, bool *normal, bool *inverted)
{
    // The flags live in the command memory because an edge is found by comparing calls in
    // different cycles. The same four flags serve valueCrossings, where b3 and b4 swap their
    // parts, so the two functions cannot share one memory at the same time.
    Bool &b1 = m->cmdSpecificData.bool_1, &b2 = m->cmdSpecificData.bool_2;
    Bool &b3 = m->cmdSpecificData.bool_3, &b4 = m->cmdSpecificData.bool_4;
    if (units == 0 || units == 1) {
        // Units 0 looks for a falling edge and units 1 for a rising one. b2 remembers that the
        // starting level was seen at least once, so with zeroed flags a bit that is already at its
        // end level gives no event.
        const bool armed = units == 0 ? b : !b;  // the level before the edge
        if (armed)
            b2 = 1;
        // b1 mutes the event until the starting level returns. With units 1 and the samples 0, 1,
        // 1, 0, 1 the events come at the second and the fifth sample.
        if (b2 && !armed && !b1) {
            b1 = 1;
            *normal = true;
        }
        if (armed)
            b1 = 0;
        return;
    }
    // Units 2 and 3 watch both edges. This half finds the falling edge: b3 records that a 1 was
    // seen and b1 mutes repeats until the bit is 1 again. Units 3 reports it as inverted, which
    // lets a listener tell the two directions apart; units 2 reports both edges alike.
    if (b)
        b3 = 1;
    if (b3 && !b && !b1) {
        b1 = 1;
        *(units == 3 ? inverted : normal) = true;
    }
    if (b)
        b1 = 0;
    // The rising half mirrors the one above with b4 as the record of a seen 0 and b2 as the mute.
    // Here b2 has another meaning than for units 0 and 1.
    if (!b)
        b4 = 1;
    if (b4 && b && !b2) {
        b2 = 1;
        *normal = true;
    }
    if (!b)
        b2 = 0;
}

// The same for a value source against the thresholds T1 and T2.
template <typename V>
void valueCrossings(int units, V v, V t1, V t2, LRob_typeServerAcrCmdMemory *m, bool *normal, bool *inverted)
{
    Bool &b1 = m->cmdSpecificData.bool_1, &b2 = m->cmdSpecificData.bool_2;
    Bool &b3 = m->cmdSpecificData.bool_3, &b4 = m->cmdSpecificData.bool_4;
    // Units 1 watches only the way down: the value must have been above T2 once and then reach T2
    // or fall below it. T1 plays no part, and b1 is released as soon as the value is above T2
    // again.
    if (units == 1) {
        if (v > t2)
            b2 = 1;
        if (b2 && v <= t2 && !b1) {
            b1 = 1;
            *normal = true;
        }
        if (v > t2)
            b1 = 0;
        return;
    }
    // The way up, used by units 0, 2 and 3: the value must have been below T1 once and then reach
    // or pass it. With T1 = 10 the values 8, 10, 12 give one event, at 10, and another needs a
    // value below 10 first.
    if (v < t1)
        b2 = 1;
    if (b2 && v >= t1 && !b1) {
        b1 = 1;
        *normal = true;
    }
    if (v < t1)
        b1 = 0;
    if (units == 0)
        return;
    // The way down for units 2 and 3, with b4 as the record and b3 as the mute. With units 3, T1 =
    // 10 and T2 = 5, the values 3, 12, 8, 5 give a normal event at 12 and an inverted one at 5. A
    // following 8 and 5 give nothing, because b3 is cleared only above 10.
    if (v > t2)
        b4 = 1;
    if (b4 && v <= t2 && !b3) {
        b3 = 1;
        *(units == 3 ? inverted : normal) = true;
    }
    // The downward crossing re-arms against T1, as the PLC side expects.
    if (v > t1)
        b3 = 0;
}

LRob_typeSequencing &sequencing(LRob_typeSystemState *ss)
{
    return ss->taskManager.sequencing;
}

// Reads slot 1 while activeSequence is 1 and slot 0 for any other value. The result is a signed
// number that need not name an entry, so callers check it against 1 to
// RL_SERVER_NUMBER_OF_ACR_ENTRIES before they index acrEntries with it.
Int activeCommand(LRob_typeSystemState *ss)
{
    const LRob_typeSequencing &s = sequencing(ss);
    return s.sequence.activeCMD[s.sequence.activeSequence == 1 ? 1 : 0];
}

}  // namespace

// Each id searches again from slot 0 for the first free one, so events fill gaps and slot order is
// not necessarily the order of arrival. cmdID must not be 0: a slot with acrID 0 counts as free,
// and the next id would overwrite it. Slots are only taken here, not released.
void RL_Server_Trigger_EmitEvent(USInt, Byte *eventID, Bool invertEmitterSign, USInt cmdID,
                                 LRob_typeTriggerSystem *triggerSystem, LRob_typeLogging *internalLogging)
{
    for (int k = 0; k < 4; ++k) {
        // An id of 0 stands for an unused place among the four, so a command can emit fewer events
        // without filling the list from the front.
        if (eventID[k] == 0)
            continue;
        int slot = 0;
        while (slot < RL_TRIGGER_QUEUE_SLOTS && triggerSystem->eventBuffer[slot].acrID != 0)
            ++slot;
        if (slot == RL_TRIGGER_QUEUE_SLOTS)
            continue;
        // The negation wraps within one byte: 5 becomes 251 and 251 becomes 5, while 128 stays 128
        // and so looks the same in both directions. A listener for the inverted event has to use
        // the wrapped value.
        const Byte id = invertEmitterSign ? static_cast<Byte>(0u - eventID[k]) : eventID[k];
        triggerSystem->eventBuffer[slot].emitterID = id;
        // This write is what makes the slot taken; the emitter id alone does not.
        triggerSystem->eventBuffer[slot].acrID = cmdID;
        RL_Log(gen_function_line_info(__func__, __LINE__) + "emitting eventID: " + str_int_to_char(id), "{trigger}",
               RL_LOG_DEBUG, internalLogging);
    }
}

// The emission has no condition, so the command completes in the call that emits. There is no
// memory of an earlier emission: each further executing call would queue the ids again.
void RL_Server_SetTriggerUser(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest, Bool,
                              USInt cmdID, Bool interruptRequest, Bool *active, Bool *done, Bool *error,
                              Bool *aborted, Byte *rspData, UInt *rspDataLen, UInt *errorCode, Bool *interrupted,
                              UInt *warningCode, LRob_typeSystemState *systemState, LRob_typeLogging *,
                              LRob_typeLogging *logging)
{
    LRob_typeServerCmdSetTriggerUser cmd = RL_HandlerDecode<LRob_typeServerCmdSetTriggerUser>(cmdData);
    Bool completed = 0;
    // A call that only checks parameters or asks for an abort must not leave an event in the
    // queue, since other commands would react to it.
    if (!abortRequest && !validateParameters) {
        RL_Server_Trigger_EmitEvent(cmdIDD, ids(cmd.TriggerHeader), 0, cmdID, &systemState->triggerSystem, logging);
        completed = 1;
        respondEmpty(rspData, rspDataLen);
    }
    *warningCode = 0;
    RL_HandlerOutcome(0, abortRequest, interruptRequest, completed, active, done, error, errorCode, aborted,
                      interrupted);
}

void RL_Server_SetTriggerError(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest, Bool,
                               USInt cmdID, Bool interruptRequest, Bool *active, Bool *done, Bool *error,
                               Bool *aborted, Byte *rspData, UInt *rspDataLen, UInt *errorCode, Bool *interrupted,
                               UInt *warningCode, LRob_typeSystemState *systemState,
                               LRob_typeLogging *internalLogging, LRob_typeLogging *logging,
                               LRob_typeServerAcrCmdMemory *cmdMemory, LRob_typeServerACR *acr)
{
    LRob_typeServerCmdSetTriggerError cmd = RL_HandlerDecode<LRob_typeServerCmdSetTriggerError>(cmdData);
    // The cast makes the mode an unsigned byte, so a value of -1 reads as 255 and is caught by the
    // upper bound alone.
    const int mode = static_cast<Byte>(cmd.Mode);
    UInt code = 0;
    Bool completed = 0;
    if (!abortRequest) {
        if (mode > 9)
            code = ALARM_UNDEFINED_MODE;
        if (code == 0 && !validateParameters) {
            // One flag per watched ACR id, from the first edge flag on.
            Byte *flags = reinterpret_cast<Byte *>(cmdMemory) + offsetof(LRob_typeServerAcrCmdMemory, cmdSpecificData) +
                          offsetof(decltype(cmdMemory->cmdSpecificData), edge_1);
            // Collects new alarms over the whole list, so several that appear in the same cycle
            // lead to one emission, not one for each command.
            bool noted = false;
            for (int pos = 0; pos < RL_ACR_LIST_LENGTH; ++pos) {
                const UInt n = acr->executionOrderList.CMD[pos];
                // An entry number of 0 is an empty place in the list. The upper bound guards both
                // acrEntries and flags, which are indexed by the entry number and not by the
                // position in the list.
                if (n == 0 || n > RL_SERVER_NUMBER_OF_ACR_ENTRIES)
                    continue;
                const LRob_typeServerACREntry &e = acr->acrEntries[n];
                // Only when both code and severity are back to zero is the entry armed again. An
                // alarm that stays on therefore counts once, and one that clears and returns
                // counts anew.
                if (e.rsp.AlarmMessageCode == 0 && e.rsp.AlarmMessageSeverity == 0) {
                    flags[n] = 0;
                    continue;
                }
                const char *text = "";
                // watchedType stands first because it also supplies the text for the log line. The
                // flag is set only for watched types, so alarms of other categories leave no trace
                // in the memory.
                if (watchedType(mode, e.cmd.Type, &text) && flags[n] == 0) {
                    flags[n] = 1;
                    noted = true;
                    RL_Log("SetTriggerError [" + str_int_to_char(cmdID) + text + str_int_to_char(static_cast<int>(n)),
                           "{CMD}", RL_LOG_DEBUG, internalLogging);
                }
            }
            // Without a new alarm the command is not completed and looks again in the next call.
            // The response below is written in either case.
            if (noted) {
                RL_Server_Trigger_EmitEvent(cmdIDD, ids(cmd.TriggerHeader), 0, cmdID, &systemState->triggerSystem,
                                            logging);
                completed = 1;
            }
            respondEmpty(rspData, rspDataLen);
        }
    }
    *warningCode = 0;
    RL_HandlerOutcome(code, abortRequest, interruptRequest, completed, active, done, error, errorCode, aborted,
                      interrupted);
}

void RL_Server_SetTriggerLimit(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest, Bool,
                               USInt cmdID, Bool interruptRequest, Bool *active, Bool *done, Bool *error,
                               Bool *aborted, Byte *rspData, UInt *rspDataLen, UInt *errorCode, Bool *interrupted,
                               UInt *warningCode, LRob_typeSystemState *systemState, LRob_typeLogging *,
                               LRob_typeLogging *logging, LRob_typeServerAcrCmdMemory *cmdMemory)
{
    LRob_typeServerCmdSetTriggerLimit cmd = RL_HandlerDecode<LRob_typeServerCmdSetTriggerLimit>(cmdData);
    const int mode = static_cast<Byte>(cmd.TriggerMode);
    UInt code = 0;
    Bool completed = 0;
    if (!abortRequest) {
        // The cast above turns negative modes into large ones, so this check leaves exactly 1 to 4
        // and the selection further down can treat mode 3 as its last case.
        if (mode < 1 || mode > 4) {
            code = ALARM_UNDEFINED_MODE;
        } else {
            int marked = 0;
            for (int i = 0; i < LIMIT_VALUES; ++i)
                marked += (cmd.Data_1[i] == UNUSED_LIMIT) + (cmd.Data_2[i] == UNUSED_LIMIT);
            if (marked >= LIMIT_VALUES)
                code = ALARM_NO_INDEX;
        }
        if (code == 0 && !validateParameters) {
            // The chosen array depends on the mode only: 1 current, 2 force, 4 temperature and
            // otherwise, which after the check means 3, distance.
            const void *source = mode == 1   ? systemState->frimware_parameter.current_value
                                 : mode == 2 ? systemState->frimware_parameter.force_value
                                 : mode == 4 ? systemState->frimware_parameter.temperature_value
                                             : systemState->frimware_parameter.distance_value;
            // Copied out: the arrays sit unaligned in the packed system state.
            Real values[LIMIT_VALUES];
            memcpy(values, source, sizeof values);
            // Distance is a single value, so mode 3 compares just the first limit of each list;
            // the other modes compare all twelve.
            const int count = mode == 3 ? 1 : LIMIT_VALUES;
            Bool *above = cmdMemory->cmdSpecificData.edge_1, *below = cmdMemory->cmdSpecificData.edge_2;
            bool upper = false, lower = false;
            // The loop stops at the first new crossing. If values 2 and 5 pass their limits in the
            // same cycle, 2 is flagged now, and 5 is left unflagged for a later call that still
            // finds it above.
            for (int i = 0; i < count && !upper; ++i) {
                if (cmd.Data_1[i] == UNUSED_LIMIT)
                    continue;
                // A value equal to the limit changes nothing, which keeps jitter on the limit from
                // repeating the event. With a limit of 50 the values 51, 50, 51 give one event;
                // only after a value below 50, say 49, does 52 give another.
                if (values[i] > cmd.Data_1[i] && !above[i]) {
                    above[i] = 1;
                    upper = true;
                } else if (values[i] < cmd.Data_1[i]) {
                    above[i] = 0;
                }
            }
            // The lower limits mirror the upper ones with flags of their own, so one call can find
            // a crossing on each side.
            for (int i = 0; i < count && !lower; ++i) {
                if (cmd.Data_2[i] == UNUSED_LIMIT)
                    continue;
                if (values[i] < cmd.Data_2[i] && !below[i]) {
                    below[i] = 1;
                    lower = true;
                } else if (values[i] > cmd.Data_2[i]) {
                    below[i] = 0;
                }
            }
            // Both directions may emit in the same call, the upper first. They differ by the sign
            // of the id: an emitter id of 7 is queued as 7 for an upper crossing and as 249 for a
            // lower one.
            if (upper)
                RL_Server_Trigger_EmitEvent(cmdIDD, ids(cmd.TriggerHeader), 0, cmdID, &systemState->triggerSystem,
                                            logging);
            if (lower)
                RL_Server_Trigger_EmitEvent(cmdIDD, ids(cmd.TriggerHeader), 1, cmdID, &systemState->triggerSystem,
                                            logging);
            // Completion does not depend on a crossing; an evaluation that finds none completes as
            // well.
            completed = 1;
            LRob_typeServerRspSetTriggerLimit rsp;
            memset(static_cast<void *>(&rsp), 0, sizeof rsp);
            RL_HandlerRespond(rsp, rspData, rspDataLen);
        }
    }
    *warningCode = 0;
    RL_HandlerOutcome(code, abortRequest, interruptRequest, completed, active, done, error, errorCode, aborted,
                      interrupted);
}

void RL_Server_SetTriggerMotion(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest, Bool,
                                USInt cmdID, Bool interruptRequest, Bool *active, Bool *done, Bool *error,
                                Bool *aborted, Byte *rspData, UInt *rspDataLen, UInt *errorCode, Bool *interrupted,
                                UInt *warningCode, LRob_typeSystemState *systemState, Sim_Robot *instSimRobot,
                                LRob_typeLogging *, LRob_typeLogging *logging, LRob_typeServerAcrCmdMemory *cmdMemory,
                                LRob_typeServerACR *acr)
{
    LRob_typeServerCmdSetTriggerMotion cmd = RL_HandlerDecode<LRob_typeServerCmdSetTriggerMotion>(cmdData);
    const int mode1 = static_cast<Byte>(cmd.TriggerMode_1), mode2 = static_cast<Byte>(cmd.TriggerMode_2);
    UInt code = 0;
    Bool completed = 0;
    if (!abortRequest) {
        // The first condition is mandatory, the second optional: mode 2 may be 0, which switches
        // it off. The checks do not stop at the first hit, so a negative parameter replaces the
        // code of a bad mode.
        if (mode1 == 0 || mode1 > 3)
            code = ALARM_UNDEFINED_MODE;
        if (mode2 > 3)
            code = ALARM_UNDEFINED_MODE;
        if (cmd.TriggerParameter_1 < 0)
            code = ALARM_PARAMETER_RANGE;
        if (cmd.TriggerParameter_2 < 0)
            code = ALARM_PARAMETER_RANGE;
        if (code == 0 && !validateParameters) {
            // The trigger belongs to the active command if one of that command's four emitter ids
            // equals the listener id of this one. The range check keeps an idle or invalid command
            // number from indexing acrEntries.
            const Int a = activeCommand(systemState);
            bool running = false;
            if (a >= 1 && a <= RL_SERVER_NUMBER_OF_ACR_ENTRIES)
                for (int k = 0; k < 4; ++k)
                    running = running || acr->acrEntries[a].trigger.cmdHeader.EmitterID[k] ==
                                             cmd.TriggerHeader.ListenerID;
            // Once the watched command is no longer the active one, this command finishes without
            // an event. While it is active the command stays uncompleted, even after emitting, so
            // it can emit more than once.
            if (!running) {
                completed = 1;
            } else {
                // Progress is scaled down by 100 before the comparison, so a stored 5050 is
                // compared as 50.5; dividing by a double keeps the fraction.
                auto value = [instSimRobot](int m) -> double {
                    return m == 1 ? instSimRobot->progress / 100.0
                                  : m == 2 ? static_cast<double>(instSimRobot->movedDistance)
                                           : static_cast<double>(instSimRobot->tcpVelocity);
                };
                Bool *held = cmdMemory->cmdSpecificData.edge_1;
                // The two conditions point in opposite directions: the first holds when the value
                // has reached parameter 1 or more, the second when it is at parameter 2 or less.
                const bool c1 = cmd.TriggerParameter_1 <= value(mode1);
                const bool c2 = mode2 != 0 && cmd.TriggerParameter_2 >= value(mode2);
                // Only the change from not held to held counts. With parameter 1 at 30 the values
                // 20, 30, 40 emit once, at 30. A condition that already holds in the first
                // evaluation counts as a change if its flag is still 0.
                const bool rising1 = c1 && !held[0];
                const bool rising2 = c2 && !held[1];
                // The flags are stored after both edges are worked out and in every evaluation, so
                // a condition that lapses is armed again.
                held[0] = c1;
                held[1] = c2;
                // At most one emission per call. If both conditions start to hold together, the
                // first wins with the plain ids, and the second is already marked as held and must
                // lapse before it can emit.
                if (rising1 || rising2)
                    RL_Server_Trigger_EmitEvent(cmdIDD, ids(cmd.TriggerHeader), rising1 ? 0 : 1, cmdID,
                                                &systemState->triggerSystem, logging);
            }
            respondEmpty(rspData, rspDataLen);
        }
    }
    *warningCode = 0;
    RL_HandlerOutcome(code, abortRequest, interruptRequest, completed, active, done, error, errorCode, aborted,
                      interrupted);
}

void RL_Server_SetTriggerRegister(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest, Bool,
                                  USInt cmdID, Bool interruptRequest, Bool *active, Bool *done, Bool *error,
                                  Bool *aborted, Byte *rspData, UInt *rspDataLen, UInt *errorCode,
                                  Bool *interrupted, UInt *warningCode, LRob_typeSystemState *systemState,
                                  LRob_typeLogging *, LRob_typeLogging *logging,
                                  LRob_typeServerAcrCmdMemory *cmdMemory)
{
    LRob_typeServerCmdSetTriggerRegister cmd = RL_HandlerDecode<LRob_typeServerCmdSetTriggerRegister>(cmdData);
    const int mode = static_cast<Byte>(cmd.TriggerMode);
    // The mode is read as two decimal digits: the tens choose the source, the units the kind of
    // edge. Mode 23 is source 2, the digital outputs, with units 3, both edges with the falling
    // one inverted.
    const int source = mode / 10, units = mode % 10;
    const bool known = source >= 1 && source <= 6 && units <= 3;
    UInt code = 0;
    Bool completed = 0;
    if (!abortRequest && known) {
        if (cmd.Index > REGISTER_UBOUND)
            code = ALARM_INDEX_RANGE;
        if (cmd.Index == 0)
            code = ALARM_NO_INDEX;
        const bool intUsed = cmd.IntValue_1 != 0 || cmd.IntValue_2 != 0;
        const bool realUsed = cmd.RealValue_1 != 0 || cmd.RealValue_2 != 0;
        // A parameter that the source does not use must be zero. Later checks overwrite earlier
        // codes, so a bit source with bit index 9 and a non-zero integer value reports
        // INFO_UNUSED_PARAMETERS, not ALARM_BIT_RANGE.
        if (source <= 2) {
            if (cmd.BitIndex > 7)
                code = ALARM_BIT_RANGE;
            if (intUsed || realUsed)
                code = INFO_UNUSED_PARAMETERS;
        } else if (source == 5) {
            if (realUsed || cmd.BitIndex != 0)
                code = INFO_UNUSED_PARAMETERS;
        } else if (intUsed || cmd.BitIndex != 0) {
            code = INFO_UNUSED_PARAMETERS;
        }
    }
    if (!abortRequest && code == 0 && !validateParameters) {
        bool normal = false, inverted = false;
        if (known) {
            const USInt i = cmd.Index;
            switch (source) {
            case 1:
                // The index selects the byte and BitIndex the bit in it, counted from the lowest:
                // for a byte of 0x14, bit 2 gives 1 and bit 3 gives 0.
                bitEdges(units, (systemState->io.digitalInputs[i] >> cmd.BitIndex) & 1, cmdMemory, &normal,
                         &inverted);
                break;
            case 2:
                bitEdges(units, (systemState->io.digitalOutputs[i] >> cmd.BitIndex) & 1, cmdMemory, &normal,
                         &inverted);
                break;
            case 3:
                valueCrossings<Real>(units, systemState->io.analogInputs[i], cmd.RealValue_1, cmd.RealValue_2,
                                     cmdMemory, &normal, &inverted);
                break;
            case 4:
                valueCrossings<Real>(units, systemState->io.analogOutputs[i], cmd.RealValue_1, cmd.RealValue_2,
                                     cmdMemory, &normal, &inverted);
                break;
            case 5:
                // Integer registers are compared as Int with the integer thresholds, so no value
                // is rounded by a detour through Real.
                valueCrossings<Int>(units, systemState->registers.IntRegister[i], cmd.IntValue_1, cmd.IntValue_2,
                                    cmdMemory, &normal, &inverted);
                break;
            default:
                valueCrossings<Real>(units, systemState->registers.RealRegister[i], cmd.RealValue_1,
                                     cmd.RealValue_2, cmdMemory, &normal, &inverted);
                break;
            }
        }
        // The value sources can set both flags in one call with units 3, when the value lands
        // between T1 and a higher T2 with both directions armed. Then the plain ids are queued
        // before the inverted ones.
        if (normal)
            RL_Server_Trigger_EmitEvent(cmdIDD, ids(cmd.TriggerHeader), 0, cmdID, &systemState->triggerSystem,
                                        logging);
        if (inverted)
            RL_Server_Trigger_EmitEvent(cmdIDD, ids(cmd.TriggerHeader), 1, cmdID, &systemState->triggerSystem,
                                        logging);
        // The first event ends the command; until then it stays uncompleted and the edge flags
        // carry over to the next call.
        completed = normal || inverted;
        respondEmpty(rspData, rspDataLen);
    }
    *warningCode = cmdMemory->cmdSpecificData.code_1;
    RL_HandlerOutcome(code, abortRequest, interruptRequest, completed, active, done, error, errorCode, aborted,
                      interrupted);
}

void RL_Server_ReactAtTrigger(USInt, Byte *cmdData, Bool validateParameters, Bool abortRequest, Bool, USInt,
                              Bool interruptRequest, Bool *active, Bool *done, Bool *error, Bool *aborted,
                              Byte *rspData, UInt *rspDataLen, UInt *errorCode, Bool *interrupted, UInt *warningCode,
                              LRob_typeSystemState *systemState, LRob_typeLogging *internalLogging,
                              LRob_typeServerACR *acr, LRob_typeLogging *)
{
    LRob_typeServerCmdReactAtTrigger cmd = RL_HandlerDecode<LRob_typeServerCmdReactAtTrigger>(cmdData);
    const int mode = static_cast<Byte>(cmd.ReactionMode);
    UInt code = 0;
    Bool completed = 0;
    if (!abortRequest) {
        if (mode == 0 || mode > 4)
            code = ALARM_UNDEFINED_MODE;
        if (code == 0 && !validateParameters) {
            // The search only reads the queue. The event stays in its slot, so several commands
            // can react to the same one.
            bool found = false;
            for (int s = 0; s < RL_TRIGGER_QUEUE_SLOTS && !found; ++s) {
                const LRobot_EMIT_ACR_STRUCT &ev = systemState->triggerSystem.eventBuffer[s];
                // The acrID test has to be there because a free slot may still hold an old emitter
                // id.
                found = ev.acrID != 0 && ev.emitterID == cmd.TriggerHeader.ListenerID;
            }
            if (found) {
                Word result = 0;
                LRob_typeSequencing &seq = sequencing(systemState);
                // Counts as completed from the start; only the stop in mode 2 can take that back.
                completed = 1;
                if (mode == 1) {
                    RL_ServerState(RL_SERVER_TR_RA_SEQ_INTERRUPT, &result, systemState, internalLogging);
                } else if (mode == 2) {
                    RL_ServerState(RL_SERVER_TR_RA_SEQ_STOP, &result, systemState, internalLogging);
                    // The helper reports through toStop how many commands still have to stop. The
                    // reaction completes at zero; otherwise a later call repeats the stop,
                    // provided the event is still in the queue then.
                    USInt toStop = 0;
                    // The pivot is taken from slot 0 whichever sequence is active, and a negative
                    // number is turned into 0 before the cast to unsigned could make it a huge
                    // one.
                    const Int pivot = seq.sequence.activeCMD[0];
                    RL_Server_SequenceAbortCMDHelper(seq.sequence.activeSequence == 1,
                                                     static_cast<UInt>(pivot > 0 ? pivot : 0), 0, 1, 0, &toStop, acr,
                                                     internalLogging);
                    completed = toStop == 0;
                } else if (mode == 3) {
                    RL_ServerState(RL_SERVER_TR_RA_POWER_DISABLE, &result, systemState, internalLogging);
                } else {
                    // Mode 4 requests an abort of the active command alone, with an empty response
                    // payload. If no valid command is active there is nothing to abort, and the
                    // reaction still completes.
                    const Int target = activeCommand(systemState);
                    if (target >= 1 && target <= RL_SERVER_NUMBER_OF_ACR_ENTRIES) {
                        Byte empty[RL_SERVER_RSP_PAYLOAD_BYTES] = {};
                        RL_ServerUpdateCmd(gen_function_line_info(__func__, __LINE__), static_cast<UInt>(target),
                                           RL_SERVER_STATE_CMD_ABORT_REQUEST, 0, 0, INFO_ABORT_BY_TRIGGER, empty, 0,
                                           acr, internalLogging);
                    }
                }
            }
            respondEmpty(rspData, rspDataLen);
        }
    }
    *warningCode = 0;
    RL_HandlerOutcome(code, abortRequest, interruptRequest, completed, active, done, error, errorCode, aborted,
                      interrupted);
}

void RL_Server_WaitForTrigger(USInt, Byte *cmdData, Bool validateParameters, Bool abortRequest, Bool, USInt cmdID,
                              Bool interruptRequest, Bool isTriggerContext, Bool *active, Bool *done, Bool *error,
                              Bool *aborted, Byte *rspData, UInt *rspDataLen, UInt *errorCode, Bool *interrupted,
                              UInt *warningCode, LRob_typeSystemState *systemState, LRob_typeLogging *,
                              LRob_typeServerACR *acr, LRob_typeLogging *, LRob_typeServerAcrCmdMemory *cmdMemory)
{
    LRob_typeServerCmdWaitForTrigger cmd = RL_HandlerDecode<LRob_typeServerCmdWaitForTrigger>(cmdData);
    Bool completed = 0, wasAborted = 0;
    if (!validateParameters) {
        // The latch joins two kinds of call: one in trigger context sets it, and a later ordinary
        // call can complete on it. Nothing in this handler clears it, so an unconditional wait
        // also accepts a trigger that came before its turn.
        Bool &received = cmdMemory->cmdSpecificData.bool_1;
        // A conditional wait keeps only a trigger that comes while it waits.
        if (isTriggerContext && (!cmd.ConditionalWait || (cmdID <= RL_SERVER_NUMBER_OF_ACR_ENTRIES &&
                                                          acr->acrEntries[cmdID].state == RL_SERVER_STATE_CMD_ACTIVE)))
            received = 1;
        // An abort or a completion is reported only when this command is the active one or the
        // call comes in trigger context. A trigger call that sets the latch can thus report done
        // at once, though not together with an interrupt request.
        if (activeCommand(systemState) == static_cast<Int>(cmdID) || isTriggerContext) {
            if (abortRequest)
                wasAborted = 1;
            else if (received)
                completed = 1;
        }
        respondEmpty(rspData, rspDataLen);
    }
    *warningCode = 0;
    *errorCode = 0;
    *error = 0;
    *aborted = wasAborted;
    *done = completed && !wasAborted && !interruptRequest;
    *active = !wasAborted && !interruptRequest && !isTriggerContext;
    *interrupted = !wasAborted && !*done && interruptRequest;
}
