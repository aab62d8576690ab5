// The shared steps of the command handlers.

#include "plcsrv/server/handler_frame.h"

#include "plcsrv/datasheet/library_lock.h"
#include "plcsrv/datasheet/robot_sim_data.h"

void RL_HandlerCallback(interface_callbackfun slot, const void *record, size_t size, USInt cmdIDD, UInt *alarmCode)
{
    RL_HandlerCallbackReply(slot, record, size, cmdIDD, alarmCode, nullptr, 0);
}

bool RL_HandlerCallbackReply(interface_callbackfun slot, const void *record, size_t size, USInt cmdIDD,
                             UInt *alarmCode, void *reply, size_t replySize)
{
    unsigned char input[RL_CALLBACK_BUFFER] = {};
    unsigned char output[RL_CALLBACK_BUFFER] = {};
    if (size > RL_CALLBACK_INDEX_BYTE)
        size = RL_CALLBACK_INDEX_BYTE;
    if (record != nullptr && size > 0)
        memcpy(input, record, size);
    input[RL_CALLBACK_INDEX_BYTE] = cmdIDD;
    int error_code = 0;
    if (!RL_CallBridge(slot, input, output, &error_code))
        return false;
    if (error_code != 0) {
        *alarmCode = static_cast<UInt>(error_code & 0xFFFF);
        return false;
    }
    if (reply != nullptr && replySize > 0)
        memcpy(reply, output, replySize < sizeof output ? replySize : sizeof output);
    return true;
}

void RL_HandlerEchoParameterSequence(USInt cmdIDD, const LRob_typeServerCmdHeader &cmdHeader,
                                     LRob_typeServerRspHeader *rspHeader, Bool validateParameters)
{
    static RobotSimData *const ins = RobotSimData::instance();
    const int rspState = rspHeader->ParSeq_State & 0x0F;
    const int cmdParSeq = SHR(cmdHeader.ParSeq_Priority, 4);
    rspHeader->ParSeq_State = static_cast<USInt>((rspState & 0x0F) | SHL(cmdParSeq, 4));
    if (!validateParameters && cmdIDD < RL_ACR_ENTRIES)
        ins->statAcr.acrEntries[cmdIDD].cmd.ParameterSequence = static_cast<USInt>(cmdParSeq);
}

void RL_HandlerOutcome(UInt code, Bool abortRequest, Bool interruptRequest, Bool completed, Bool *active,
                       Bool *done, Bool *error, UInt *errorCode, Bool *aborted, Bool *interrupted)
{
    *error = code != 0;
    *errorCode = code;
    *aborted = abortRequest && !*error;
    *done = !*error && !*aborted && !interruptRequest && completed;
    *active = !*error && !*aborted && !interruptRequest && !*done;
    *interrupted = !*error && !*aborted && !*done && interruptRequest;
}
