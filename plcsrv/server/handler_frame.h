#ifndef PLCSRV_SERVER_HANDLER_FRAME_H
#define PLCSRV_SERVER_HANDLER_FRAME_H

// What every command handler does the same way: take its payload out of the
// telegram bytes, hand a record to the bridge, echo the parameter sequence
// and put its response back in telegram order.

#include <stddef.h>
#include <string.h>

#include "datasheet_types.h"
#include "plcsrv/datasheet/byteorder_records.h"
#include "plcsrv/framework/dsexchange.h"
#include "plcsrv_interface.h"

// Size of the callback buffers; the ACR index travels in the last byte.
enum { RL_CALLBACK_BUFFER = 256, RL_CALLBACK_INDEX_BYTE = 255 };

// The command record in host order: as many bytes as it holds from the start
// of the payload, converted from telegram order.
template <typename Cmd>
Cmd RL_HandlerDecode(const Byte *cmdData)
{
    Cmd wire;
    memset(static_cast<void *>(&wire), 0, sizeof wire);
    KELM_INT32 position = 0;
    Deserialize(cmdData, &wire, position, static_cast<KELM_INT32>(sizeof wire));
    return ex_big_little_endian(&wire);
}

// The response record in telegram order into rspData, its size into
// *rspDataLen.
template <typename Rsp>
void RL_HandlerRespond(const Rsp &rsp, Byte *rspData, UInt *rspDataLen)
{
    const Rsp wire = ex_big_little_endian(&rsp);
    KELM_INT32 position = 0;
    Serialize(&wire, rspData, position, static_cast<KELM_INT32>(sizeof wire));
    *rspDataLen = static_cast<UInt>(sizeof wire);
}

// The bridge's slot called with the size bytes of record (host order) and
// the ACR index in byte 255; nothing while the interface is off or the slot
// empty. A non-zero result becomes *alarmCode by its low 16 bits; the
// output buffer is not read.
void RL_HandlerCallback(interface_callbackfun slot, const void *record, size_t size, USInt cmdIDD, UInt *alarmCode);

// As RL_HandlerCallback, and when the bridge answered with result 0 the
// first replySize bytes of its output buffer into reply; true then only.
bool RL_HandlerCallbackReply(interface_callbackfun slot, const void *record, size_t size, USInt cmdIDD,
                             UInt *alarmCode, void *reply, size_t replySize);

// The parameter sequence of the command header into the high nibble of the
// response header's state, and outside the validation call into the
// ACR entry's command header, from where the task manager echoes it.
void RL_HandlerEchoParameterSequence(USInt cmdIDD, const LRob_typeServerCmdHeader &cmdHeader,
                                     LRob_typeServerRspHeader *rspHeader, Bool validateParameters);

// The common end of a handler call: error, aborted, done, active and
// interrupted from the code found, the requests and the completion.
void RL_HandlerOutcome(UInt code, Bool abortRequest, Bool interruptRequest, Bool completed, Bool *active,
                       Bool *done, Bool *error, UInt *errorCode, Bool *aborted, Bool *interrupted);

#endif
