#ifndef PLCSRV_SERVER_TELEGRAM_LAYOUT_H
#define PLCSRV_SERVER_TELEGRAM_LAYOUT_H

// The telegram layout both ways (cyclic header, optional blocks, acyclic
// area with one or two sequences, footer) computed at initialization from
// the telegram numbers and lengths, and the per-cycle exchange of the
// optional cyclic blocks.

#include "datasheet_types.h"

// Error flags of the last layout computation.
struct LRob_typeServerInitDataState {
    struct {
        Bool Error;
        Int Ret_Error;
    } statInterface;
    struct {
        Bool Error;
    } statTelegramm;
};

// Telegram errors of the layout.
enum { RL_SERVER_TEL_NOT_ENOUGH_SPACE = 0xA6, RL_SERVER_TEL_INVALID_TELEGRAM_NUMBER = 0xAB };
// Cyclic header sizes on the wire.
enum { RL_SERVER_HEADER_CLIENT_SERVER = 18, RL_SERVER_HEADER_SERVER_CLIENT = 10 };
// Largest telegram either way, and the room for a sequence header.
enum { RL_SERVER_TELEGRAM_BYTES = 256, RL_SERVER_SEQ_HEADER_BYTES = 4 };

// Both directions laid out from the header's telegram numbers: 0, 0xA6 when
// a direction's header, blocks, sequence headers and footer do not fit, or
// 0xAB when only one direction selects two sequences.
USInt RL_ServerInit(UInt InterfaceClientServerLength, UInt InterfaceServerClientLength,
                    LRob_typeServerTelegramData *telegramdata, LRob_typeServerInitDataState *initState,
                    LRob_typeServerAxesGroupCyclic *Cyclic, LRob_typeServerAxesGroupOptionalCyclic *OptionalCyclic);
// One direction each; the end position into *pos; 0xA6 when the direction
// does not fit (a sequence shorter than its header), else 0.
USInt RL_ServerInitTelegrammServerClient(LRob_typeServerTelegramData *telegramdata,
                                         LRob_typeServerAxesGroupCyclic *Cyclic,
                                         LRob_typeServerAxesGroupOptionalCyclic *OptionalCyclic, UInt *pos);
USInt RL_ServerInitTelegrammClientServer(LRob_typeServerTelegramData *telegramdata,
                                         LRob_typeServerAxesGroupCyclic *Cyclic,
                                         LRob_typeServerAxesGroupOptionalCyclic *OptionalCyclic, UInt *pos);

// The selected PLC blocks from *offset of the PLC's frame into the optional
// cyclic record, host order.
void RL_ServerReadOptionalBlocks(const Byte *clientServerFrame, KELM_INT32 *offset,
                                 const LRob_typeServerTelegramData *layout,
                                 LRob_typeServerAxesGroupOptionalCyclic *optionalCyclic);
// The selected robot blocks in telegram order from *offset of the reply.
// The Cartesian position comes from the bridge's cyclic position callback
// once the PLC has exchanged its configuration, else as zeros.
void RL_ServerWriteOptionalBlocks(Byte *serverClientFrame, KELM_INT32 *offset,
                                  const LRob_typeServerTelegramData *layout, LRob_typeSystemState *systemState,
                                  LRob_typeServerAxesGroupOptionalCyclic *optionalCyclic);

#endif
