// Telegram layout and optional cyclic blocks. The layout runs only at an
// accepted initialization; the block copies run every initialized cycle
// under the library's data lock, which the bridge's writers of the optional
// cyclic record take too, so no block goes out half-written.

#include "plcsrv/server/telegram_layout.h"
#include "plcsrv/server/telegram_layout_testhooks.h"

#include <string.h>

#include "plcsrv/datasheet/byteorder_codec.h"
#include "plcsrv/datasheet/byteorder_records.h"
#include "plcsrv/datasheet/library_lock.h"
#include "plcsrv/datasheet/robot_sim_data.h"
#include "plcsrv/framework/dsexchange.h"

namespace {

// BIT_TWO_SEQ is the telegram-number bit that splits the acyclic area in two. CARTESIAN_BLOCK is
// both the number of bytes taken from the bridge's output and the length written to the reply, so
// it must equal the size listed for bit 1 of the robot's direction.
enum { BIT_TWO_SEQ = 8, CARTESIAN_BLOCK = 40 };

// Bits count from 0 at the low end: 0x0102 has bits 1 and 8 set. The argument is 32 bits wide, so
// that the PLC direction can test bit 16, which no 16-bit telegram number can hold.
bool bitSet(uint32_t number, int bit)
{
    return ((number >> bit) & 1u) != 0;
}

// Where one block's length and pointer go; the fields sit unaligned in the
// packed layout record, so they are written bytewise.
struct BlockPlace {
    void *Length;
    void *Pointer;
};

// A field's address taken without binding a reference to it.
#define RL_PLACE(field) static_cast<void *>(&(field))

void store(void *field, UInt value)
{
    // A plain UInt assignment through the pointer would need an aligned address, which the packed
    // record does not promise.
    memcpy(field, &value, sizeof value);
}

// Places the selected blocks from pos on and the acyclic area behind them.
// Returns 0xA6 when a sequence would be shorter than its header.
template <typename Direction>
USInt layDirection(Direction &d, UInt headerLength, uint32_t telegramNumber, const int *bits, const UInt *sizes,
                   BlockPlace *places, int blockCount, UInt *pos)
{
    // The direction's Telegramm.COUNT must be set before this runs, since the acyclic length is
    // what remains of it. The tables bits, sizes and places are read in parallel, one index per
    // block.
    d.Cyclic.Pointer = 0;
    d.Cyclic.Length = headerLength;
    // The position is kept as a signed int because a telegram that is too short makes the acyclic
    // length negative, and p then moves backwards.
    int p = static_cast<int>(headerLength);
    d.OptionalCyclic.Length = 0;
    // Set even when no block is selected; it then points at the same byte as the acyclic area,
    // with length 0.
    d.OptionalCyclic.Pointer = static_cast<UInt>(p);
    // Table order is the order on the wire. A block whose bit is clear takes no room, and its
    // Length and Pointer keep their earlier values, so only the telegram number tells whether they
    // apply.
    for (int i = 0; i < blockCount; ++i) {
        if (!bitSet(telegramNumber, bits[i]))
            continue;
        store(places[i].Pointer, static_cast<UInt>(p));
        store(places[i].Length, sizes[i]);
        p += static_cast<int>(sizes[i]);
        d.OptionalCyclic.Length = static_cast<UInt>(d.OptionalCyclic.Length + sizes[i]);
    }
    // The last 1 keeps a byte free for the footer. With COUNT 128, a 10-byte header and one
    // 40-byte block, 77 bytes remain, starting at 50. The signed subtraction lets a telegram that
    // is too short show up as a negative value instead of a large wrapped one.
    const int acyclic = static_cast<int>(d.Telegramm.COUNT) - static_cast<int>(d.Cyclic.Length) -
                        static_cast<int>(d.OptionalCyclic.Length) - 1;
    d.Acyclic.Pointer = static_cast<UInt>(p);
    d.Acyclic.Length = static_cast<UInt>(acyclic);
    d.Acyclic.SEQ[0].Pointer = static_cast<UInt>(p);
    d.Acyclic.SEQ[0].HeaderLength = RL_SERVER_SEQ_HEADER_BYTES;
    d.Acyclic.SEQ[0].Length = static_cast<UInt>(acyclic);
    p += acyclic;
    int shortest = acyclic;
    // The two sequences share the area, and the odd byte goes to the second: 77 bytes from 50
    // become 38 at 50 and 39 at 88. The first is never the longer one in a valid layout, so its
    // length decides whether both headers fit. The end position here lies just behind the second
    // header, at 92, not at the end of the area.
    if (bitSet(telegramNumber, BIT_TWO_SEQ)) {
        const int first = acyclic / 2;
        const int second = acyclic - first;
        d.Acyclic.SEQ[1].HeaderLength = RL_SERVER_SEQ_HEADER_BYTES;
        d.Acyclic.SEQ[0].Length = static_cast<UInt>(first);
        d.Acyclic.SEQ[1].Length = static_cast<UInt>(second);
        p -= second;
        d.Acyclic.SEQ[1].Pointer = static_cast<UInt>(p);
        p += RL_SERVER_SEQ_HEADER_BYTES;
        shortest = first;
    }
    d.Acyclic.IDHeaderLength = 8;
    *pos = static_cast<UInt>(p < 0 ? 0 : p);
    // A slot shorter than its sequence header would give the transport a
    // reply room of Length - 4 wrapped to 16 bits.
    return acyclic < 0 || shortest < RL_SERVER_SEQ_HEADER_BYTES ? static_cast<USInt>(RL_SERVER_TEL_NOT_ENOUGH_SPACE)
                                                                : static_cast<USInt>(0);
}

// Every 4-byte field of a block of Reals reversed in place.
void swapReals(void *data, size_t bytes)
{
    // Only whole groups of four are reversed, and bytes left over at the end stay as they are. The
    // copies through v avoid unaligned access. Use it only for blocks made up entirely of 4-byte
    // fields.
    unsigned char *b = static_cast<unsigned char *>(data);
    for (size_t i = 0; i + 4 <= bytes; i += 4) {
        uint32_t v;
        memcpy(&v, b + i, 4);
        v = ex_big_little_endian(v);
        memcpy(b + i, &v, 4);
    }
}

// For records whose fields differ in width, where reversing groups of four would mix neighbouring
// fields. The swapped copy is complete before it overwrites the original.
template <typename T>
void convertInPlace(T *record)
{
    const T swapped = ex_big_little_endian(record);
    memcpy(static_cast<void *>(record), &swapped, sizeof swapped);
}

// The bytes arrive in telegram order, so the caller converts multi-byte fields afterwards. No
// caller moves the offset itself: the step to the next block rests on what Deserialize does with
// *offset.
void readBlock(const Byte *frame, KELM_INT32 *offset, void *member, KELM_INT32 size)
{
    Deserialize(frame, member, *offset, size);
}

// The record must already be in telegram order, since nothing is converted after this point.
void writeBlock(Byte *frame, KELM_INT32 *offset, const void *record, KELM_INT32 size)
{
    Serialize(record, frame, *offset, size);
}

// The bridge's position callback blocks, kept between cycles.
unsigned char positionInput[256];
unsigned char positionOutput[256];
// Holds the position in host order. The swapped fields go into a separate wire copy, so this
// record is never converted twice.
LRob_typeServerAxesGroupOptionalCyclicServerClientCartesianPos_Data cartesianRecord;

}  // namespace

// Needs COUNT and TelegrammNo of this direction, which RL_ServerInit sets first. With bits 0 and 1
// selected and COUNT 128, the subprogram block lies at 10, the Cartesian block at 36 and the
// acyclic area at 76 with 51 bytes, which ends at 127 and leaves the footer byte.
USInt RL_ServerInitTelegrammServerClient(LRob_typeServerTelegramData *telegramdata,
                                         LRob_typeServerAxesGroupCyclic *, LRob_typeServerAxesGroupOptionalCyclic *,
                                         UInt *pos)
{
    LRob_typeServerTelegramDataServerToClient &d = telegramdata->ServerClient;
    auto &o = d.OptionalCyclic;
    // The order and sizes here must match the tests and lengths in RL_ServerWriteOptionalBlocks. A
    // change on one side only would shift every later block against the layout.
    static const int bits[] = {0, 1, 2, 3, 4, 9, 10, 11, 12};
    static const UInt sizes[] = {26, 40, 30, 24, 24, 20, 20, 24, 24};
    BlockPlace places[] = {
        {RL_PLACE(o.ReceiveCallSubprogramm.Length), RL_PLACE(o.ReceiveCallSubprogramm.Pointer)},
        {RL_PLACE(o.ReceiveCartesianPos.Length), RL_PLACE(o.ReceiveCartesianPos.Pointer)},
        {RL_PLACE(o.ReceiveJointPos.Length), RL_PLACE(o.ReceiveJointPos.Pointer)},
        {RL_PLACE(o.ReceiveForce.Length), RL_PLACE(o.ReceiveForce.Pointer)},
        {RL_PLACE(o.ReceiveJointCurrent.Length), RL_PLACE(o.ReceiveJointCurrent.Pointer)},
        {RL_PLACE(o.ReceiveExtendedCartesianPos.Length), RL_PLACE(o.ReceiveExtendedCartesianPos.Pointer)},
        {RL_PLACE(o.ReceiveExtendedJointPos.Length), RL_PLACE(o.ReceiveExtendedJointPos.Pointer)},
        {RL_PLACE(o.ReceiveExtendedForce.Length), RL_PLACE(o.ReceiveExtendedForce.Pointer)},
        {RL_PLACE(o.ReceiveExtendedJointCurrent.Length), RL_PLACE(o.ReceiveExtendedJointCurrent.Pointer)},
    };
    const USInt result = layDirection(d, RL_SERVER_HEADER_SERVER_CLIENT, d.Telegramm.TelegrammNo, bits, sizes, places,
                                      9, pos);
    d.Acyclic.IDRSPHeaderLength = 4;
    return result;
}

// Besides its own COUNT and TelegrammNo, this direction reads the robot's telegram number from the
// cyclic header, so the result depends on both numbers.
USInt RL_ServerInitTelegrammClientServer(LRob_typeServerTelegramData *telegramdata,
                                         LRob_typeServerAxesGroupCyclic *Cyclic,
                                         LRob_typeServerAxesGroupOptionalCyclic *, UInt *pos)
{
    LRob_typeServerTelegramDataClientToServer &d = telegramdata->ClientServer;
    auto &o = d.OptionalCyclic;
    // The coordinate-system request rides on the robot's Cartesian block
    // bit; the other bits are this direction's own (16 marks "other
    // direction", tested below).
    const UInt own = d.Telegramm.TelegrammNo;
    // The request bit is added above the 16 own bits. Own number 0x0002 with the robot's bit 1 set
    // gives 0x10002: the 2-byte request lies at 18, the 36-byte Cartesian block at 20 and the
    // acyclic area starts at 56.
    const uint32_t selector = (own & 0xFFFFu) | (bitSet(Cyclic->ClientToServer.telegrammNoServerClient, 1) ? 0x10000u : 0u);
    // Bit 16 stands first because the request precedes all other PLC blocks on the wire.
    // RL_ServerReadOptionalBlocks takes the blocks in this same order and with these same sizes.
    static const int bits[] = {16, 0, 1, 2, 3, 9, 10};
    static const UInt sizes[] = {2, 26, 36, 28, 24, 20, 20};
    BlockPlace places[] = {
        {RL_PLACE(o.AutoTransmitCartesianPos.Length), RL_PLACE(o.AutoTransmitCartesianPos.Pointer)},
        {RL_PLACE(o.SendCallSubprogramm.Length), RL_PLACE(o.SendCallSubprogramm.Pointer)},
        {RL_PLACE(o.SendCartesianPos.Length), RL_PLACE(o.SendCartesianPos.Pointer)},
        {RL_PLACE(o.SendJointPos.Length), RL_PLACE(o.SendJointPos.Pointer)},
        {RL_PLACE(o.SendForce.Length), RL_PLACE(o.SendForce.Pointer)},
        {RL_PLACE(o.SendExtendedCartesianPos.Length), RL_PLACE(o.SendExtendedCartesianPos.Pointer)},
        {RL_PLACE(o.SendExtendedJointPos.Length), RL_PLACE(o.SendExtendedJointPos.Pointer)},
    };
    const USInt result = layDirection(d, RL_SERVER_HEADER_CLIENT_SERVER, selector, bits, sizes, places, 7, pos);
    d.Acyclic.IDCMDHeaderLength = 4;
    return result;
}

USInt RL_ServerInit(UInt InterfaceClientServerLength, UInt InterfaceServerClientLength,
                    LRob_typeServerTelegramData *telegramdata, LRob_typeServerInitDataState *initState,
                    LRob_typeServerAxesGroupCyclic *Cyclic, LRob_typeServerAxesGroupOptionalCyclic *OptionalCyclic)
{
    initState->statInterface.Error = 0;
    // Both counts must be in place before either direction is laid out, because layDirection
    // derives the acyclic length from them.
    telegramdata->ClientServer.Telegramm.COUNT = InterfaceClientServerLength;
    telegramdata->ServerClient.Telegramm.COUNT = InterfaceServerClientLength;
    const UInt numberSC = Cyclic->ClientToServer.telegrammNoServerClient;
    telegramdata->ServerClient.Telegramm.TelegrammNo = numberSC;
    SCATTER(&numberSC, &telegramdata->ServerClient.Telegramm.TelegrammNoBit, 2);
    UInt end = 0;
    // When the robot's direction does not fit, the function returns before the PLC's telegram
    // number is stored or its direction laid out. Only that direction's COUNT has been updated by
    // then.
    if (RL_ServerInitTelegrammServerClient(telegramdata, Cyclic, OptionalCyclic, &end) != 0 ||
        InterfaceServerClientLength < end)
        return RL_SERVER_TEL_NOT_ENOUGH_SPACE;
    const UInt numberCS = Cyclic->ClientToServer.telegrammNoClientServer;
    telegramdata->ClientServer.Telegramm.TelegrammNo = numberCS;
    SCATTER(&numberCS, &telegramdata->ClientServer.Telegramm.TelegrammNoBit, 2);
    const USInt fits = RL_ServerInitTelegrammClientServer(telegramdata, Cyclic, OptionalCyclic, &end);
    USInt result = 0;
    // Both directions must agree on one or two sequences. The result is held back rather than
    // returned, because the space check below takes precedence: if both fail, the caller gets
    // 0xA6, not 0xAB.
    if (bitSet(numberCS, BIT_TWO_SEQ) != bitSet(numberSC, BIT_TWO_SEQ))
        result = RL_SERVER_TEL_INVALID_TELEGRAM_NUMBER;
    if (fits != 0 || InterfaceClientServerLength < end)
        result = RL_SERVER_TEL_NOT_ENOUGH_SPACE;
    return result;
}

// On entry the offset must stand at the first optional block, directly behind the cyclic header.
// The tests follow the layout's block order, and each selected block must be read even if its data
// is not wanted, or the next one would start at the wrong byte.
void RL_ServerReadOptionalBlocks(const Byte *frame, KELM_INT32 *offset, const LRob_typeServerTelegramData *layout,
                                 LRob_typeServerAxesGroupOptionalCyclic *optionalCyclic)
{
    const UInt cs = layout->ClientServer.Telegramm.TelegrammNo;
    const UInt sc = layout->ServerClient.Telegramm.TelegrammNo;
    auto &c = optionalCyclic->ClientToServer;
    // Tested on the robot's telegram number, not the PLC's: the PLC sends this request because the
    // robot is to return a Cartesian position.
    if (bitSet(sc, 1)) {
        readBlock(frame, offset, &c.AutoReceiveCartesianPos.Data.CoordinateSystem, 2);
        convertInPlace(&c.AutoReceiveCartesianPos.Data.CoordinateSystem);
    }
    // Copied as raw bytes; unlike the blocks below, nothing in it is converted here.
    if (bitSet(cs, 0))
        readBlock(frame, offset, &c.SendCallSubprogram.Data, 26);
    if (bitSet(cs, 1)) {
        // The block is read in one piece, then its two multi-byte parts are converted separately.
        // The remaining bytes stay as received.
        readBlock(frame, offset, &c.SendCartesianPos_V2.Data, 36);
        convertInPlace(&c.SendCartesianPos_V2.Data.Position);
        convertInPlace(&c.SendCartesianPos_V2.Data.CoordinateSystem);
    }
    if (bitSet(cs, 2)) {
        readBlock(frame, offset, &c.SendJointPos_V2.Data.Joint, 28);
        convertInPlace(&c.SendJointPos_V2.Data.Joint);
    }
    if (bitSet(cs, 3)) {
        readBlock(frame, offset, &c.SendForce_V2.Data, 24);
        swapReals(&c.SendForce_V2.Data, 24);
    }
    if (bitSet(cs, 9)) {
        readBlock(frame, offset, &c.SendExtendedCartesianPos_V2.Data.Position, 20);
        convertInPlace(&c.SendExtendedCartesianPos_V2.Data.Position);
    }
    if (bitSet(cs, 10)) {
        readBlock(frame, offset, &c.SendExtendedJointPos_V2.Data.ExtendedJoint, 20);
        convertInPlace(&c.SendExtendedJointPos_V2.Data.ExtendedJoint);
    }
}

namespace {

// The bridge's Cartesian position in telegram order, or zeros.
void cartesianBlock(LRob_typeSystemState *systemState, LRob_typeServerAxesGroupOptionalCyclic *optionalCyclic,
                    LRob_typeServerAxesGroupOptionalCyclicServerClientCartesianPos_Data *wire)
{
    RobotSimData *sheet = RobotSimData::instance();
    // Cleared on every call, so a closed interface, a missing configuration exchange or a failed
    // callback yields zeros and not the position of an earlier cycle.
    memset(static_cast<void *>(&cartesianRecord), 0, sizeof cartesianRecord);
    if (sheet->m_open_interface && systemState->mandatoryCMDs.exchangeConfig) {
        // The callback is told which coordinate system the PLC asked for. The two bytes come from
        // the record that RL_ServerReadOptionalBlocks fills, so that function has to run first for
        // the request of the current cycle to count.
        memcpy(positionInput, &optionalCyclic->ClientToServer.AutoReceiveCartesianPos.Data.CoordinateSystem, 2);
        int error = 0;
        RL_CallBridge(sheet->m_read_actual_position_cyclic, positionInput, positionOutput, &error);
        // Output is taken over only when the callback reports no error; otherwise the zeros from
        // above go out.
        if (error == 0) {
            memset(static_cast<void *>(&cartesianRecord), 0, sizeof cartesianRecord);
            memcpy(static_cast<void *>(&cartesianRecord), positionOutput, CARTESIAN_BLOCK);
        }
    }
    *wire = cartesianRecord;
    wire->Position = ex_big_little_endian(&cartesianRecord.Position);
    wire->CoordinateSystem = ex_big_little_endian(&cartesianRecord.CoordinateSystem);
    wire->CurrentCoordinateSystem = ex_big_little_endian(&cartesianRecord.CurrentCoordinateSystem);
}

// Works on a copy so that the record stays in host order. The length written is the size of Data,
// so the type must consist of 4-byte fields only and be as long as the size in the layout table.
template <typename Data>
void writeReals(Byte *frame, KELM_INT32 *offset, const Data &source)
{
    Data wire = source;
    swapReals(&wire, sizeof wire);
    writeBlock(frame, offset, &wire, static_cast<KELM_INT32>(sizeof wire));
}

}  // namespace

// Blocks go out in the order the layout placed them. The source records are never swapped in
// place: they persist between cycles, and a second swap would turn the values back to host order.
void RL_ServerWriteOptionalBlocks(Byte *frame, KELM_INT32 *offset, const LRob_typeServerTelegramData *layout,
                                  LRob_typeSystemState *systemState,
                                  LRob_typeServerAxesGroupOptionalCyclic *optionalCyclic)
{
    const UInt sc = layout->ServerClient.Telegramm.TelegrammNo;
    auto &s = optionalCyclic->ServerToClient;
    if (bitSet(sc, 0))
        writeBlock(frame, offset, &s.ReceiveCallSubprogram.Data, 26);
    if (bitSet(sc, 1)) {
        LRob_typeServerAxesGroupOptionalCyclicServerClientCartesianPos_Data wire;
        cartesianBlock(systemState, optionalCyclic, &wire);
        writeBlock(frame, offset, &wire, CARTESIAN_BLOCK);
    }
    if (bitSet(sc, 2)) {
        auto wire = s.ReceiveJointPos.Data;
        wire.Joint = ex_big_little_endian(&s.ReceiveJointPos.Data.Joint);
        // The cast selects the 16-bit swap, whatever the declared type of the field. Reserved_1
        // counts towards the 30 bytes of this block.
        wire.Reserved_1 = ex_big_little_endian(static_cast<uint16_t>(s.ReceiveJointPos.Data.Reserved_1));
        writeBlock(frame, offset, &wire, 30);
    }
    if (bitSet(sc, 3))
        writeReals(frame, offset, s.ReceiveForce_V2.Data);
    if (bitSet(sc, 4))
        writeReals(frame, offset, s.ReceiveJointCurrent_V2.Data);
    if (bitSet(sc, 9)) {
        const auto wire = ex_big_little_endian(&s.ReceiveExtendedCartesianPos.Data.Position);
        writeBlock(frame, offset, &wire, 20);
    }
    if (bitSet(sc, 10)) {
        const auto wire = ex_big_little_endian(&s.ReceiveExtendedJointPos.Data.ExtendedJoint);
        writeBlock(frame, offset, &wire, 20);
    }
    if (bitSet(sc, 11))
        writeReals(frame, offset, s.ReceiveExtendedForce_V2.Data);
    if (bitSet(sc, 12))
        writeReals(frame, offset, s.ReceiveExtendedJointCurrent_V2.Data);
}

// These buffers live as long as the process, so without the reset a position from one test could
// still lie in positionOutput during the next.
void RL_ServerOptionalBlocksReset(void)
{
    memset(positionInput, 0, sizeof positionInput);
    memset(positionOutput, 0, sizeof positionOutput);
    memset(static_cast<void *>(&cartesianRecord), 0, sizeof cartesianRecord);
}
