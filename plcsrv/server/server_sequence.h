#ifndef PLCSRV_SERVER_SERVER_SEQUENCE_H
#define PLCSRV_SERVER_SERVER_SEQUENCE_H

// The acyclic side of one network cycle: the sequence step over the acyclic
// areas of both telegrams, and the choice of the active sequence at
// initialization.

#include "datasheet_types.h"
#include "plcsrv/datasheet/sim_robot.h"

// Fatal alarms of the transport.
enum {
    RL_SERVER_FATAL_INTERNAL_ERROR = 0x9A01,
    RL_SERVER_FATAL_INVALID_CMD_ID = 0x9A03,
    RL_SERVER_FATAL_INVALID_FRAGMENT_LENGTH = 0x9A04,
    RL_SERVER_FATAL_RESET_NON_EMPTY_ENTRY = 0x9A06,
    RL_SERVER_FATAL_INVALID_SEQUENCE_LENGTH = 0x9A07,
    RL_SERVER_FATAL_INVALID_ACTION_BYTE = 0x9A08,
    RL_SERVER_FATAL_INVALID_PAYLOAD_LENGTH = 0x9A09,
    RL_SERVER_FATAL_INVALID_PAYLOAD_POINTER = 0x9A10,
};
// Header of one fragment on the wire.
enum { RL_SERVER_FRAGMENT_HEADER_BYTES = 8 };

// Runs decode, task manager and response encoding when the PLC sent a new
// sequence number for the active sequence; otherwise the reply's acyclic
// area keeps its bytes. actIDSEQ holds the current number of both
// sequences, activeSeqIndex the active one (0 or 1).
void RL_ServerSequenceStep(const Byte *clientServerFrame, Byte *serverClientFrame,
                           const LRob_typeServerTelegramData *layout, UInt *actIDSEQ, USInt *activeSeqIndex,
                           LRob_typeLogging *logging, LRob_typeSystemState *systemState,
                           LRob_typePersistentData *persistentData, LRob_typeServerAxesGroupCyclic *cyclic,
                           LRob_typeServerAxesGroupOptionalCyclic *optionalCyclic, LRob_typeServerACR *acr,
                           Sim_Robot *robot, RL_PathPlanner *planner);
// One fragment from *pos into its register entry; nothing is read at or
// past limit (0x9A04). 0 or the fatal code raised; complete tells a
// finished message of entry *msgId.
Word RL_ServerDecodeMsgFrag(const Byte *src, DInt limit, Bool *complete, UInt *msgId, LRob_typeServerACR *acr,
                            LRob_typeAlarmMessageLog *messageLog, LRob_typeLogging *internalLogging, DInt *pos,
                            LRob_typeSystemState *systemState);
// Every fragment of a sequence payload of plLength bytes from *pos, each
// finished message decoded into its entry. 1 when a fragment failed.
Word RL_ServerDecodeSeqPl(UInt plLength, const Byte *src, DInt *pos, LRob_typeServerACR *acr,
                          LRob_typeAlarmMessageLog *messageLog, LRob_typeLogging *internalLogging,
                          LRob_typeSystemState *systemState);
// One fragment of the entry's waiting response from *pos, ending at the
// latest at offset destUbound; nothing when fewer than two bytes remain
// behind the header.
void RL_ServerEncodeMsgFrag(UInt id, DInt destUbound, Byte *dest, Bool *complete, DInt *pos,
                            LRob_typeServerACREntry *acrEntry);
// Fills maxSeqLength bytes from *pos with response fragments in the order
// of the response list, at most one response cut (as the last fragment),
// the rest zeros; a final entry whose response is out is emptied. 0.
Word RL_ServerEncodeSeqPl(DInt maxSeqLength, Byte *dest, LRob_typeServerACR *acr, DInt *pos,
                          LRob_typeLogging *loggingDB);
// The sequence step for one slot at given positions: the PLC's sequence
// header at inPos, the reply slot at outPos of outLength bytes; the number
// read goes to *seqNumber, a new one into *actIDSEQ. The slot is never
// switched.
void RL_ServerHandleSeq(const Byte *clientServerFrame, DInt inPos, Byte *serverClientFrame, DInt outPos,
                        DInt outLength, UInt *seqNumber, UInt *actIDSEQ, LRob_typeServerACR *acr,
                        LRob_typeLogging *logging, LRob_typeAlarmMessageLog *messageLog,
                        LRob_typeServerTelegramHeaderCyclicState *cyclicState,
                        LRob_typeServerAxesGroupOptionalCyclic *optionalCyclic, Sim_Robot *robot,
                        RL_PathPlanner *planner, LRob_typeSystemState *systemState,
                        LRob_typePersistentData *persistentData);
// The active sequence after an accepted initialization, from the PLC's
// initial sequence numbers.
USInt RL_ServerInitialSequence(const Byte *clientServerFrame, const LRob_typeServerTelegramData *layout);

#endif
