// Stand-ins until the telegram server is built: trigger events are not
// queued and no move is marked for re-sending, the re-send of interrupted
// moves sends nothing, and every handler not built yet answers
// as a command type without a handler.

#include "plcsrv/datasheet/library_log.h"
#include "plcsrv/datasheet/robot_sim_data.h"
#include "plcsrv/framework/dsexchange.h"
#include "plcsrv/server/server_task.h"
#include "plcsrv/server/task_manager.h"
#include "plcsrv/server/trigger_events.h"

void RL_Server_Trigger_EmitEvent(USInt, Byte *, Bool, USInt, LRob_typeTriggerSystem *, LRob_typeLogging *)
{
}

void RL_Server_set_iscallback(USInt, Bool)
{
}

void RL_Server_InterruptRecallback(LRob_typeServerACR *, LRob_typeLogging *, LRob_typeSystemState *)
{
}

// The outcome of a type without a handler, with the log line naming the
// stand-in reached and the type of the payload's header.
static void RL_ServerNotBuilt(const char *handler, const Byte *cmdData, Bool *active, Bool *done, Bool *error,
                              Bool *aborted, UInt *errorCode, UInt *rspDataLen)
{
    *active = 0;
    *done = 0;
    *error = 1;
    *aborted = 1;
    if (errorCode != nullptr)
        *errorCode = RL_SERVER_CMD_NOT_IMPLEMENTED;
    *rspDataLen = 0;
    const int cmdType = (cmdData[0] << 8) | cmdData[1];
    RL_Log(gen_function_line_info(handler, __LINE__) + "CMD type not implemented:" + str_int_to_char(cmdType),
           "{TASK}", RL_LOG_ERROR);
}

void RL_Server_ReadDigitalInputs(USInt, Byte *cmdData, Bool, Bool, Bool, Bool, Bool *active, Bool *done, Bool *error,
                                 UInt *errorCode, Bool *, Bool *aborted, Byte *, UInt *rspDataLen, Word *,
                                 LRob_typeSystemState *)
{
    RL_ServerNotBuilt("RL_Server_ReadDigitalInputs", cmdData, active, done, error, aborted, errorCode, rspDataLen);
}

void RL_Server_ReadDigitalOutputs(USInt, Byte *cmdData, Bool, Bool, Bool, Bool, Bool *active, Bool *done, Bool *error,
                                  UInt *errorCode, Bool *, Bool *aborted, Byte *, UInt *rspDataLen, Word *,
                                  LRob_typeSystemState *)
{
    RL_ServerNotBuilt("RL_Server_ReadDigitalOutputs", cmdData, active, done, error, aborted, errorCode, rspDataLen);
}

void RL_Server_WriteDigitalOutputs(USInt, Byte *cmdData, Bool, Bool, Bool, Bool, Bool *active, Bool *done, Bool *error,
                                   UInt *errorCode, Bool *, Bool *aborted, Byte *, UInt *rspDataLen, Word *,
                                   LRob_typeSystemState *)
{
    RL_ServerNotBuilt("RL_Server_WriteDigitalOutputs", cmdData, active, done, error, aborted, errorCode, rspDataLen);
}

void RL_Server_TEST_Fragement(USInt, Byte *cmdData, Bool, Bool, Bool, Bool *active, Bool *done, Bool *error,
                              Bool *aborted, Byte *, UInt *rspDataLen, LRob_typeSystemState *)
{
    RL_ServerNotBuilt("RL_Server_TEST_Fragement", cmdData, active, done, error, aborted, nullptr, rspDataLen);
}

void RL_Server_TEST_Server(USInt, Byte *cmdData, Bool, Bool, Bool, Bool, USInt, Bool *active, Bool *done, Bool *error,
                           UInt *errorCode, Word *, Word *, Word *, Bool *, Bool *aborted, Byte *, UInt *rspDataLen,
                           LRob_typeAlarmMessageLog *, LRob_typeLogging *, LRob_typeSystemState *,
                           LRob_typePersistentData *)
{
    RL_ServerNotBuilt("RL_Server_TEST_Server", cmdData, active, done, error, aborted, errorCode, rspDataLen);
}
