// The wait command and the digital and analog IO commands. They work on the
// IO image of the system state; the digital ones also tell the bridge, whose
// answer refreshes the image for reads.

#include "plcsrv/server/io_handlers.h"

#include "plcsrv/datasheet/robot_sim_data.h"
#include "plcsrv/framework/gftm.h"
#include "plcsrv/server/handler_frame.h"
#include "plcsrv/server/task_manager.h"

namespace {

enum { DIGITAL_UBOUND = 20, ANALOG_UBOUND = 32, SLOTS = 5 };
enum {
    ALARM_INDEX_RANGE = 0x8D47,
    ALARM_INDEX_TWICE = 0x8D48,
    ALARM_NO_INDEX = 0x8D50,
    INFO_VALUE_WITHOUT_INDEX = 0x6D51,
    INFO_INDEX_WITHOUT_MASK = 0x6D52,
};

// Index checks of the two digital reads; the last failing check stands.
UInt checkReadIndices(const USInt index[SLOTS])
{
    UInt code = 0;
    int zeros = 0;
    for (int i = 0; i < SLOTS; ++i) {
        if (index[i] > DIGITAL_UBOUND)
            return ALARM_INDEX_RANGE;
        for (int j = i + 1; j < SLOTS; ++j) {
            if (index[i] != 0 && index[i] == index[j]) {
                code = ALARM_INDEX_TWICE;
                break;
            }
        }
        if (index[i] == 0 && ++zeros == SLOTS)
            return ALARM_NO_INDEX;
    }
    return code;
}

// The two digital reads differ only in the image array and the slot.
template <typename Cmd, typename Rsp>
void readDigital(interface_callbackfun slot, Byte *image, USInt cmdIDD, Byte *cmdData, Bool validateParameters,
                 Bool abortRequest, Bool interruptRequest, Bool *active, Bool *done, Bool *error, UInt *errorCode,
                 Bool *interrupted, Bool *aborted, Byte *rspData, UInt *rspDataLen)
{
    const Cmd cmd = RL_HandlerDecode<Cmd>(cmdData);
    UInt code = 0;
    if (!abortRequest) {
        code = checkReadIndices(cmd.Index);
        if (code == 0 && !validateParameters && !interruptRequest) {
            Rsp reply;
            memset(static_cast<void *>(&reply), 0, sizeof reply);
            if (RL_HandlerCallbackReply(slot, &cmd, sizeof cmd, cmdIDD, &code, &reply, sizeof reply)) {
                for (int i = 0; i < SLOTS; ++i)
                    if (cmd.Index[i] != 0)
                        image[cmd.Index[i]] = reply.Values[i];
            }
            Rsp rsp;
            memset(static_cast<void *>(&rsp), 0, sizeof rsp);
            for (int i = 0; i < SLOTS; ++i)
                rsp.Values[i] = cmd.Index[i] != 0 ? image[cmd.Index[i]] : 0;
            RL_HandlerRespond(rsp, rspData, rspDataLen);
        }
    }
    RL_HandlerOutcome(code, abortRequest, interruptRequest, 1, active, done, error, errorCode, aborted, interrupted);
}

// The two analog reads differ only in the image array (of Real).
template <typename Cmd, typename Rsp>
void readAnalog(const void *image, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                Bool interruptRequest, Bool *active, Bool *done, Bool *error, Bool *aborted, Byte *rspData,
                UInt *rspDataLen, UInt *errorCode, Bool *interrupted)
{
    const Cmd cmd = RL_HandlerDecode<Cmd>(cmdData);
    UInt code = 0;
    if (!abortRequest) {
        if (cmd.Index == 0 || cmd.Index > ANALOG_UBOUND)
            code = ALARM_INDEX_RANGE;
        if (code == 0 && !validateParameters && !interruptRequest) {
            Rsp rsp;
            memset(static_cast<void *>(&rsp), 0, sizeof rsp);
            // The image sits unaligned in the packed system state.
            memcpy(&rsp.Value, static_cast<const Byte *>(image) + cmd.Index * sizeof(Real), sizeof(Real));
            rsp.Unit = 0;
            RL_HandlerRespond(rsp, rspData, rspDataLen);
        }
    }
    RL_HandlerOutcome(code, abortRequest, interruptRequest, 1, active, done, error, errorCode, aborted, interrupted);
}

RobotSimData *sheet()
{
    static RobotSimData *const ins = RobotSimData::instance();
    return ins;
}

}  // namespace

RL_WaitClockFunction RL_WaitTimeClock = GFTM_get_timestamp;

void RL_Server_ReadDigitalInputs(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest, Bool,
                                 Bool interruptRequest, Bool *active, Bool *done, Bool *error, UInt *errorCode,
                                 Bool *interrupted, Bool *aborted, Byte *rspData, UInt *rspDataLen, Word *,
                                 LRob_typeSystemState *systemState)
{
    readDigital<LRob_typeServerCmdReadDigitalInputs, LRob_typeServerRspReadDigitalInputs>(
        sheet()->m_read_digital_input, systemState->io.digitalInputs, cmdIDD, cmdData, validateParameters,
        abortRequest, interruptRequest, active, done, error, errorCode, interrupted, aborted, rspData, rspDataLen);
}

void RL_Server_ReadDigitalOutputs(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest, Bool,
                                  Bool interruptRequest, Bool *active, Bool *done, Bool *error, UInt *errorCode,
                                  Bool *interrupted, Bool *aborted, Byte *rspData, UInt *rspDataLen, Word *,
                                  LRob_typeSystemState *systemState)
{
    readDigital<LRob_typeServerCmdReadDigitalOutputs, LRob_typeServerRspReadDigitalOutputs>(
        sheet()->m_read_digital_ouput, systemState->io.digitalOutputs, cmdIDD, cmdData, validateParameters,
        abortRequest, interruptRequest, active, done, error, errorCode, interrupted, aborted, rspData, rspDataLen);
}

void RL_Server_WriteDigitalOutputs(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest, Bool,
                                   Bool interruptRequest, Bool *active, Bool *done, Bool *error, UInt *errorCode,
                                   Bool *interrupted, Bool *aborted, Byte *rspData, UInt *rspDataLen,
                                   Word *infoCode, LRob_typeSystemState *systemState)
{
    const LRob_typeServerCmdWriteDigitalOutputs cmd = RL_HandlerDecode<LRob_typeServerCmdWriteDigitalOutputs>(cmdData);
    UInt code = 0;
    Word info = 0;
    if (!abortRequest) {
        int unusable = 0;
        for (int i = 0; i < SLOTS; ++i) {
            if (cmd.Index[i] > DIGITAL_UBOUND) {
                code = ALARM_INDEX_RANGE;
                break;
            }
            for (int j = i + 1; j < SLOTS; ++j) {
                if (cmd.Index[i] != 0 && cmd.Index[i] == cmd.Index[j] &&
                    (cmd.EnableOutput[i] & cmd.EnableOutput[j]) != 0) {
                    code = ALARM_INDEX_TWICE;
                    break;
                }
            }
            if ((cmd.Index[i] == 0 || cmd.EnableOutput[i] == 0) && ++unusable == SLOTS) {
                code = ALARM_NO_INDEX;
                break;
            }
            if (cmd.Index[i] == 0 && cmd.EnableOutput[i] != 0)
                info = INFO_VALUE_WITHOUT_INDEX;
            if (cmd.Index[i] != 0 && cmd.EnableOutput[i] == 0)
                info = INFO_INDEX_WITHOUT_MASK;
        }
        if (code == 0 && !validateParameters && !interruptRequest) {
            Byte *image = systemState->io.digitalOutputs;
            for (int i = 0; i < SLOTS; ++i) {
                const bool set = cmd.EnableOutput[i] != 0 ? cmd.Values[i] != 0 : image[cmd.Index[i]] != 0;
                image[cmd.Index[i]] = set ? 1 : 0;
            }
            RL_HandlerCallback(sheet()->m_write_digital_ouput, &cmd, sizeof cmd, cmdIDD, &code);
            LRob_typeServerRspWriteDigitalOutputs rsp;
            memset(static_cast<void *>(&rsp), 0, sizeof rsp);
            RL_HandlerRespond(rsp, rspData, rspDataLen);
        }
    }
    *infoCode = info;
    RL_HandlerOutcome(code, abortRequest, interruptRequest, 1, active, done, error, errorCode, aborted, interrupted);
}

void RL_Server_ReadAnalogInputs(USInt, Byte *cmdData, Bool validateParameters, Bool abortRequest, Bool,
                                Bool interruptRequest, Bool *active, Bool *done, Bool *error, Bool *aborted,
                                Byte *rspData, UInt *rspDataLen, UInt *errorCode, UInt *, Bool *interrupted,
                                LRob_typeSystemState *systemState)
{
    readAnalog<LRob_typeServerCmdReadAnalogInput, LRob_typeServerRspReadAnalogInput>(
        systemState->io.analogInputs, cmdData, validateParameters, abortRequest, interruptRequest, active, done,
        error, aborted, rspData, rspDataLen, errorCode, interrupted);
}

void RL_Server_ReadAnalogOutputs(USInt, Byte *cmdData, Bool validateParameters, Bool abortRequest, Bool,
                                 Bool interruptRequest, Bool *active, Bool *done, Bool *error, Bool *aborted,
                                 Byte *rspData, UInt *rspDataLen, UInt *errorCode, UInt *, Bool *interrupted,
                                 LRob_typeSystemState *systemState)
{
    readAnalog<LRob_typeServerCmdReadAnalogOutput, LRob_typeServerRspReadAnalogOutput>(
        systemState->io.analogOutputs, cmdData, validateParameters, abortRequest, interruptRequest, active, done,
        error, aborted, rspData, rspDataLen, errorCode, interrupted);
}

void RL_Server_WriteAnalogOutputs(USInt, Byte *cmdData, Bool validateParameters, Bool abortRequest, Bool,
                                  Bool interruptRequest, Bool *active, Bool *done, Bool *error, Bool *aborted,
                                  Byte *rspData, UInt *rspDataLen, UInt *errorCode, UInt *, Bool *interrupted,
                                  LRob_typeSystemState *systemState)
{
    const LRob_typeServerCmdWriteAnalogOutput cmd = RL_HandlerDecode<LRob_typeServerCmdWriteAnalogOutput>(cmdData);
    UInt code = 0;
    if (!abortRequest) {
        if (cmd.Index == 0 || cmd.Index > ANALOG_UBOUND)
            code = ALARM_INDEX_RANGE;
        if (code == 0 && !validateParameters && !interruptRequest) {
            systemState->io.analogOutputs[cmd.Index] = cmd.Value;
            LRob_typeServerRspWriteAnalogOutput rsp;
            memset(static_cast<void *>(&rsp), 0, sizeof rsp);
            RL_HandlerRespond(rsp, rspData, rspDataLen);
        }
    }
    RL_HandlerOutcome(code, abortRequest, interruptRequest, 1, active, done, error, errorCode, aborted, interrupted);
}

void RL_Server_WaitTime(USInt, Byte *cmdData, Bool validateParameters, Bool, Bool abortRequest,
                        Bool interruptRequest, Bool, Bool, Bool *active, Bool *done, Bool *error, Bool *aborted,
                        Bool *interrupted, UInt *errorCode, Byte *rspData, UInt *rspDataLen, LRob_typeLogging *,
                        Sim_Robot *, RL_PathPlanner *, LRob_typeSystemState *, LRob_typeServerAcrCmdMemory *cmdMemory,
                        LRob_typePersistentData *)
{
    const LRob_typeServerCmdWaitTime cmd = RL_HandlerDecode<LRob_typeServerCmdWaitTime>(cmdData);
    Bool elapsed = 0;
    if (!abortRequest && !validateParameters && !interruptRequest) {
        TONR_TIME &timer = cmdMemory->cmdSpecificData.tonrTime;
        KELM_timestamp now;
        memset(&now, 0, sizeof now);
        RL_WaitTimeClock(&now);
        const Time nowMs = static_cast<Time>(static_cast<long long>(now.tm_sec) * 1000LL + now.tm_usec / 1000);
        // The on-delay timer of the memory is not used by the wait; its
        // preset keeps the start stamp (ms, wrapping) of the running wait.
        TON_TIME &start = cmdMemory->cmdSpecificData.tonTime;
        if (!cmdMemory->cmdSpecificData.bool_1) {
            cmdMemory->cmdSpecificData.bool_1 = 1;
            timer.PT = static_cast<Time>(cmd.Time * 1000ULL);
            timer.ET = 0;
            timer.INN = 1;
            timer.Q = 0;
            start.PT = nowMs;
        }
        const Time sinceStart = static_cast<Time>(nowMs - start.PT);
        const Time preset = timer.PT;
        if (sinceStart > timer.ET)
            timer.ET = sinceStart < preset ? sinceStart : preset;
        timer.Q = timer.ET >= timer.PT;
        elapsed = timer.Q;
        LRob_typeServerRspWaitTime rsp;
        memset(static_cast<void *>(&rsp), 0, sizeof rsp);
        rsp.ElapsedTime = timer.ET;
        RL_HandlerRespond(rsp, rspData, rspDataLen);
    }
    RL_HandlerOutcome(0, abortRequest, interruptRequest, validateParameters || elapsed, active, done, error, errorCode,
                      aborted, interrupted);
}
