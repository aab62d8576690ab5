#ifndef PLCSRV_SERVER_MESSAGE_HANDLERS_H
#define PLCSRV_SERVER_MESSAGE_HANDLERS_H

// Housekeeping handlers: the configuration exchange that must precede
// enabling, and reading, acknowledging and clearing the alarm message log.

#include "datasheet_types.h"

// Both message handlers take the abort flag before the validation flag.
void RL_Server_V1_ReadMessages(USInt cmdIDD, Byte *cmdData, Bool abortRequest, Bool validateParameters,
                               Bool dataChanged, Bool *active, Bool *done, Bool *error, Bool *aborted, Byte *rspData,
                               UInt *rspDataLen, UInt *errorCode, LRob_typeSystemState *systemState,
                               LRob_typeLogging *internalLogging, LRob_typeAlarmMessageLog *alarmMessageLog);
void RL_Server_V1_ResetMessages(USInt cmdIDD, Byte *cmdData, Bool abortRequest, Bool validateParameters,
                                Bool dataChanged, Bool *active, Bool *done, Bool *error, Bool *aborted, Byte *rspData,
                                UInt *rspDataLen, UInt *errorCode, LRob_typeSystemState *systemState,
                                LRob_typeLogging *internalLogging, LRob_typeAlarmMessageLog *alarmMessageLog);
void RL_Server_V1_ExchangeConfiguration(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                                        Bool dataChanged, Bool *active, Bool *done, Bool *error, Bool *aborted,
                                        Bool *interrupted, Byte *rspData, UInt *rspDataLen, Word *infoCode,
                                        UInt *errorCode, LRob_typePersistentData *persistentData,
                                        LRob_typeSystemState *systemState);

// The working hours as the response's 32-bit count: the fraction dropped, a
// negative or non-finite value 0, one beyond the range its maximum.
UDInt RL_WorkingHoursToUDInt(Real hours);

#endif
