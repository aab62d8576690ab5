/*
 * Commands that detect something put event ids into a fixed queue in the system state, and other
 * commands look there for the id they listen to. The handlers are called repeatedly, once per step
 * of a command: each call decodes the command data anew, checks or evaluates it and reports its
 * outcome through the pointer parameters. What must survive between calls, such as edge flags, is
 * kept in the command memory. A call with validateParameters set neither emits nor reacts.
 */
#ifndef PLCSRV_SERVER_TRIGGER_EVENTS_H
#define PLCSRV_SERVER_TRIGGER_EVENTS_H

// The trigger event queue and the commands that watch a condition and emit
// into it, react to what it holds or wait for an event.

#include "datasheet_types.h"
#include "plcsrv/datasheet/sim_robot.h"

// Slots of the event queue; a slot with acrID 0 is free.
enum { RL_TRIGGER_QUEUE_SLOTS = 50 };

// Queues one event per non-zero id of the four at eventID (its two's
// complement when invertEmitterSign is set), emitted by cmdID. A full
// queue drops the rest without an error.
void RL_Server_Trigger_EmitEvent(USInt cmdIDD, Byte *eventID, Bool invertEmitterSign, USInt cmdID,
                                 LRob_typeTriggerSystem *triggerSystem, LRob_typeLogging *internalLogging);

// Emits its ids without any condition and completes in the same call, which makes it the plain way
// to raise an event from a program.
void RL_Server_SetTriggerUser(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                              Bool dataChanged, USInt cmdID, Bool interruptRequest, Bool *active, Bool *done,
                              Bool *error, Bool *aborted, Byte *rspData, UInt *rspDataLen, UInt *errorCode,
                              Bool *interrupted, UInt *warningCode, LRob_typeSystemState *systemState,
                              LRob_typeLogging *internalLogging, LRob_typeLogging *logging);
// Emits once when one or more commands of the category chosen by the mode newly show an alarm,
// then completes. It needs the same cmdMemory in each call, because that holds which alarms were
// already counted.
void RL_Server_SetTriggerError(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                               Bool dataChanged, USInt cmdID, Bool interruptRequest, Bool *active, Bool *done,
                               Bool *error, Bool *aborted, Byte *rspData, UInt *rspDataLen, UInt *errorCode,
                               Bool *interrupted, UInt *warningCode, LRob_typeSystemState *systemState,
                               LRob_typeLogging *internalLogging, LRob_typeLogging *logging,
                               LRob_typeServerAcrCmdMemory *cmdMemory, LRob_typeServerACR *acr);
// Compares robot measurements with upper and lower limits. An upper crossing emits the plain ids
// and a lower crossing the negated ones, so a listener can tell them apart.
void RL_Server_SetTriggerLimit(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                               Bool dataChanged, USInt cmdID, Bool interruptRequest, Bool *active, Bool *done,
                               Bool *error, Bool *aborted, Byte *rspData, UInt *rspDataLen, UInt *errorCode,
                               Bool *interrupted, UInt *warningCode, LRob_typeSystemState *systemState,
                               LRob_typeLogging *internalLogging, LRob_typeLogging *logging,
                               LRob_typeServerAcrCmdMemory *cmdMemory);
// Watches progress, moved distance or tool speed of the active command whose emitter ids include
// this command's listener id. It stays uncompleted while that command is active and may emit
// several times.
void RL_Server_SetTriggerMotion(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                                Bool dataChanged, USInt cmdID, Bool interruptRequest, Bool *active, Bool *done,
                                Bool *error, Bool *aborted, Byte *rspData, UInt *rspDataLen, UInt *errorCode,
                                Bool *interrupted, UInt *warningCode, LRob_typeSystemState *systemState,
                                Sim_Robot *instSimRobot, LRob_typeLogging *internalLogging, LRob_typeLogging *logging,
                                LRob_typeServerAcrCmdMemory *cmdMemory, LRob_typeServerACR *acr);
// Watches one bit, analog value or register for an edge or threshold crossing and completes with
// the first event. The edge state is in cmdMemory, so a crossing is only found over several calls.
void RL_Server_SetTriggerRegister(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                                  Bool dataChanged, USInt cmdID, Bool interruptRequest, Bool *active, Bool *done,
                                  Bool *error, Bool *aborted, Byte *rspData, UInt *rspDataLen, UInt *errorCode,
                                  Bool *interrupted, UInt *warningCode, LRob_typeSystemState *systemState,
                                  LRob_typeLogging *internalLogging, LRob_typeLogging *logging,
                                  LRob_typeServerAcrCmdMemory *cmdMemory);
// Interrupts or stops the sequence, disables power or aborts the active command once the queue
// holds the awaited id. The event itself is left in the queue.
void RL_Server_ReactAtTrigger(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                              Bool dataChanged, USInt cmdID, Bool interruptRequest, Bool *active, Bool *done,
                              Bool *error, Bool *aborted, Byte *rspData, UInt *rspDataLen, UInt *errorCode,
                              Bool *interrupted, UInt *warningCode, LRob_typeSystemState *systemState,
                              LRob_typeLogging *internalLogging, LRob_typeServerACR *acr, LRob_typeLogging *logging);
// Does not read the queue: the caller announces the trigger by a call with isTriggerContext set,
// and the latch in cmdMemory carries it over to the ordinary calls. Both kinds of call must
// therefore pass the same cmdMemory.
void RL_Server_WaitForTrigger(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                              Bool dataChanged, USInt cmdID, Bool interruptRequest, Bool isTriggerContext,
                              Bool *active, Bool *done, Bool *error, Bool *aborted, Byte *rspData, UInt *rspDataLen,
                              UInt *errorCode, Bool *interrupted, UInt *warningCode,
                              LRob_typeSystemState *systemState, LRob_typeLogging *internalLogging,
                              LRob_typeServerACR *acr, LRob_typeLogging *logging,
                              LRob_typeServerAcrCmdMemory *cmdMemory);

#endif
