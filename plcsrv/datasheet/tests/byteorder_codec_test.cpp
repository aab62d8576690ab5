// Byte-order codec: every record operation over random bytes, and the edge
// vectors of the telegram description as one table.

#include <stdint.h>
#include <string.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plcsrv/datasheet/byteorder_records.h"

namespace {

// A raw record image. Comparing images instead of fields means that flag bytes, spare bits and any
// padding are compared as well.
typedef std::vector<unsigned char> Bytes;

// Random bytes with no two neighbours equal, so that reversing any number
// of two or more bytes changes the record.
Bytes randomBytes(size_t n, unsigned seed)
{
    // A fixed seed makes mt19937 deliver the same sequence on each run, so a failing record can be
    // reproduced.
    std::mt19937 gen(seed);
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        // The first byte is taken as drawn, later ones are redrawn until they differ from the byte
        // before. In a field of 2, 4 or 8 bytes the two middle bytes are neighbours and trade
        // places on reversal, so a converted field can't look untouched by chance.
        do
            b[i] = static_cast<unsigned char>(gen());
        while (i > 0 && b[i] == b[i - 1]);
    }
    return b;
}

// Converts the record image once and twice; large records live on the heap.
template <typename T>
void convertImage(const Bytes &in, Bytes &once, Bytes &twice)
{
    // The input must hold at least sizeof(T) bytes. a keeps the original, b the first conversion
    // and c the second, so the three can be compared afterwards.
    std::unique_ptr<T> a(new T), b(new T), c(new T);
    // The cast to void * tells the compiler that overwriting a class object with raw bytes is
    // intended.
    memcpy(static_cast<void *>(a.get()), in.data(), sizeof(T));
    *b = ex_big_little_endian(a.get());
    *c = ex_big_little_endian(b.get());
    once.assign(reinterpret_cast<const unsigned char *>(b.get()),
                reinterpret_cast<const unsigned char *>(b.get()) + sizeof(T));
    twice.assign(reinterpret_cast<const unsigned char *>(c.get()),
                 reinterpret_cast<const unsigned char *>(c.get()) + sizeof(T));
    // The argument is never changed.
    EXPECT_EQ(memcmp(a.get(), in.data(), sizeof(T)), 0);
}

// One row per record type. The function pointer hides the type, so a single loop can run over
// records that have nothing in common but a size in bytes.
struct CodecEntry {
    const char *name;
    size_t size;
    // Whether one conversion is expected to alter the bytes; false for records that come back as
    // they went in.
    bool changes;
    // The arguments are the input image, then the results of one and of two conversions.
    void (*convert)(const Bytes &, Bytes &, Bytes &);
};

// The record list calls this macro with a type and a flag. The type's spelling becomes the name
// that RecordsReturnedUnchanged searches for, and instantiating convertImage<T> requires a
// conversion overload for each listed type.
#define CODEC_ENTRY(T, CH) {#T, sizeof(T), CH != 0, &convertImage<T>},
const CodecEntry kRecords[] = {DATASHEET_BYTEORDER_RECORDS(CODEC_ENTRY)};
#undef CODEC_ENTRY

TEST(ByteOrderCodec, EveryRecordTwiceGivesItBackAndOnceChangesWhatCarriesNumbers)
{
    // Adding a record to the list or removing one means changing this number, so a record can't
    // drop out of the loop below unnoticed.
    EXPECT_EQ(sizeof kRecords / sizeof kRecords[0], 241u);
    // The seed moves on with each image, so 241 records in 3 rounds use the seeds 1 to 723 and no
    // two images share one.
    unsigned seed = 1;
    for (const CodecEntry &e : kRecords) {
        for (int round = 0; round < 3; ++round) {
            const Bytes in = randomBytes(e.size, seed++);
            Bytes once, twice;
            e.convert(in, once, twice);
            // The conversion must be its own inverse over the whole image, so a byte that is lost
            // or cleared on the way shows up here even if no field names it.
            EXPECT_EQ(twice, in) << e.name;
            // Comparing the two booleans tests both directions: a record marked as changing must
            // differ after one conversion, and one marked as unchanged must be identical.
            EXPECT_EQ(once != in, e.changes) << e.name;
        }
    }
}

TEST(ByteOrderCodec, RecordsReturnedUnchanged)
{
    const char *unchanged[] = {"LRob_typeServerCmdTestServer", "LRob_typeServerLog", "LRob_typeSequencing",
                               "LRob_typeRobotBaseData", "LRob_typeRobotServerWorkArea",
                               "LRob_typeServerRobotFrame", "LRob_typeSystemVariable", "DTL",
                               "LRob_typeServerTimeStamp", "TON_TIME", "TONR_TIME", "TOF_TIME", "IEC_TIMER"};
    for (const char *name : unchanged) {
        // Without this flag a name that matches no entry would pass, since the inner check would
        // never run.
        bool found = false;
        for (const CodecEntry &e : kRecords)
            if (e.name == std::string(name)) {
                found = true;
                EXPECT_FALSE(e.changes) << name;
            }
        EXPECT_TRUE(found) << name;
    }
}

template <typename T>
Bytes imageOf(const T &rec)
{
    // Copies the object's bytes in memory order, which is what the expected byte lists are written
    // in.
    const unsigned char *p = reinterpret_cast<const unsigned char *>(&rec);
    return Bytes(p, p + sizeof rec);
}

template <typename T>
T recordOf(const Bytes &b)
{
    // b must hold exactly sizeof(T) bytes, because the copy takes that many whatever the length of
    // b.
    T rec;
    EXPECT_EQ(b.size(), sizeof rec);
    memcpy(static_cast<void *>(&rec), b.data(), sizeof rec);
    return rec;
}

template <typename T>
Bytes convertedImage(const Bytes &b)
{
    // Goes from bytes to record, through the conversion and back to bytes, so a row can state
    // input and output by offset.
    const T rec = recordOf<T>(b);
    return imageOf(ex_big_little_endian(&rec));
}

Bytes bytesAt(const Bytes &b, size_t off, size_t n)
{
    // off + n must stay within b; the iterators are not checked.
    return Bytes(b.begin() + off, b.begin() + off + n);
}

// The edge vectors: each row builds an image, converts it and checks the
// bytes it names.
TEST(ByteOrderCodec, EdgeVectors)
{
    // The rows use EXPECT and not ASSERT, so one wrong byte doesn't hide the results of the checks
    // after it.
    struct Row {
        const char *what;
        std::function<void()> check;
    } rows[] = {
        {"header nibbles",
         [] {
             // 08 37 is 2103 with the high byte first (8 * 256 + 55). The other two fields are
             // single bytes and must not trade places: 0xF2 has mode 2 in its low nibble, 0x35 has
             // 5 in the low and 3 in the high nibble.
             Bytes in = {0x08, 0x37, 0xF2, 0x35};
             const LRob_typeServerCmdHeader wire = recordOf<LRob_typeServerCmdHeader>(in);
             const LRob_typeServerCmdHeader h = ex_big_little_endian(&wire);
             // The unary plus makes an int copy, so the macro doesn't bind a reference to a record
             // field and byte-sized values print as numbers.
             EXPECT_EQ(+h.Type, 2103);
             EXPECT_EQ(h.Reserved_ExecutionMode & 0x0F, 2);
             EXPECT_EQ(h.ParSeq_Priority & 0x0F, 5);
             EXPECT_EQ(h.ParSeq_Priority >> 4, 3);
             EXPECT_EQ(+h.Reserved_ExecutionMode, 0xF2);
             EXPECT_EQ(+h.ParSeq_Priority, 0x35);
         }},
        {"Real 1.0 and UInt 2103",
         [] {
             // A converted float is no longer a meaningful number, so its bytes are compared: 1.0f
             // is 0x3F800000 and must lie in memory as 3F 80 00 00.
             const float one = ex_big_little_endian(1.0f);
             EXPECT_EQ(imageOf(one), (Bytes{0x3F, 0x80, 0x00, 0x00}));
             const uint16_t n = ex_big_little_endian(static_cast<uint16_t>(2103));
             EXPECT_EQ(imageOf(n), (Bytes{0x08, 0x37}));
             EXPECT_EQ(ex_big_little_endian(static_cast<int16_t>(0x0102)), 0x0201);
             EXPECT_EQ(ex_big_little_endian(0x01020304u), 0x04030201u);
             EXPECT_EQ(ex_big_little_endian(static_cast<int32_t>(0x01020304)), 0x04030201);
             EXPECT_EQ(ex_big_little_endian(static_cast<int64_t>(0x0102030405060708LL)), 0x0807060504030201LL);
             // Single-byte values have nothing to reverse and come back as they are.
             EXPECT_EQ(ex_big_little_endian(static_cast<unsigned char>(0xA5)), 0xA5);
             EXPECT_EQ(ex_big_little_endian('x'), 'x');
             const double d = ex_big_little_endian(1.0);
             EXPECT_EQ(imageOf(d), (Bytes{0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));
         }},
        {"tool data: X at 6-9, time stamp kept",
         [] {
             LRob_typeServerRobotToolData t;
             memset(static_cast<void *>(&t), 0, sizeof t);
             // Six different bytes, so a swap anywhere within the time stamp would show. The stamp
             // stays as it is while X directly behind it is reversed.
             const unsigned char stamp[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
             memcpy(&t.TimeStamp, stamp, sizeof stamp);
             t.Data.X = 1.0f;
             const Bytes out = imageOf(ex_big_little_endian(&t));
             EXPECT_EQ(bytesAt(out, 6, 4), (Bytes{0x3F, 0x80, 0x00, 0x00}));
             EXPECT_EQ(bytesAt(out, 0, 6), Bytes(stamp, stamp + 6));
         }},
        {"MoveLinAbs Time and flag byte 64",
         [] {
             Bytes in(sizeof(LRob_typeServerCmdMoveLinAbs), 0);
             // The flag byte is set by offset and Time by name, which also ties the record layout
             // to byte 64.
             in[64] = 0x81;
             LRob_typeServerCmdMoveLinAbs m = recordOf<LRob_typeServerCmdMoveLinAbs>(in);
             m.Time = 0x0102;
             const LRob_typeServerCmdMoveLinAbs r = ex_big_little_endian(&m);
             EXPECT_EQ(+r.Time, 0x0201);
             EXPECT_EQ(imageOf(r)[64], 0x81);
         }},
        {"WaitTime both ways",
         [] {
             Bytes in(sizeof(LRob_typeServerCmdWaitTime), 0);
             // 00 00 00 0A is 10 with the high byte first; after conversion the same 10 reads 0A
             // 00 00 00. Converting again must give back the input, so one function serves sending
             // and receiving.
             in[7] = 0x0A;
             const Bytes out = convertedImage<LRob_typeServerCmdWaitTime>(in);
             EXPECT_EQ(bytesAt(out, 4, 4), (Bytes{0x0A, 0, 0, 0}));
             EXPECT_EQ(convertedImage<LRob_typeServerCmdWaitTime>(out), in);
         }},
        {"triggered circular move: both extended positions",
         [] {
             LRob_typeServerCmdMoveCircularTrigger c;
             memset(static_cast<void *>(&c), 0, sizeof c);
             // E2 of the first position lies at 119 and E6 of the second at 139 + 16 = 155.
             // Setting one value in each shows that neither position is left out.
             c.AuxPointExtended.E2 = 1.0f;
             c.EndPointExtended.E6 = 1.0f;
             const Bytes out = imageOf(ex_big_little_endian(&c));
             EXPECT_EQ(bytesAt(out, 119, 4), (Bytes{0x3F, 0x80, 0, 0}));
             EXPECT_EQ(bytesAt(out, 139 + 16, 4), (Bytes{0x3F, 0x80, 0, 0}));
         }},
        {"work area read response like the write command",
         [] {
             const Bytes area = randomBytes(sizeof(LRob_typeServerRobotWorkAreaData), 77);
             // Both records carry the work area from byte 6, so the same data is placed in each
             // and the converted parts are compared.
             Bytes rsp(sizeof(LRob_typeServerRspReadWorkArea), 0), cmd(sizeof(LRob_typeServerCmdWriteWorkArea), 0);
             memcpy(&rsp[6], area.data(), area.size());
             memcpy(&cmd[6], area.data(), area.size());
             const Bytes a = bytesAt(convertedImage<LRob_typeServerRspReadWorkArea>(rsp), 6, area.size());
             const Bytes b = bytesAt(convertedImage<LRob_typeServerCmdWriteWorkArea>(cmd), 6, area.size());
             EXPECT_EQ(a, b);
             // Equality alone would also hold if both conversions merely copied the area.
             EXPECT_NE(a, area);
             // Zero point X at 6 + 6 + 6 of the work-area data, reversed.
             EXPECT_EQ(bytesAt(a, 12, 4), (Bytes{area[15], area[14], area[13], area[12]}));
         }},
        {"all 51 entries of the ACR",
         [] {
             std::unique_ptr<LRob_typeServerACR> acr(new LRob_typeServerACR);
             memset(static_cast<void *>(acr.get()), 0, sizeof *acr);
             // Each entry gets its own number, so a skipped or misplaced entry is identified. For
             // i = 5 the type 0x0105 becomes 0x0501, which is (5 << 8) | 0x01.
             for (int i = 0; i < 51; ++i)
                 acr->acrEntries[i].cmd.Type = static_cast<UInt>(0x0100 + i);
             std::unique_ptr<LRob_typeServerACR> out(new LRob_typeServerACR);
             *out = ex_big_little_endian(acr.get());
             for (int i = 0; i < 51; ++i)
                 EXPECT_EQ(+out->acrEntries[i].cmd.Type, (i << 8) | 0x01) << "entry " << i;
         }},
        {"flag byte with spare bits kept",
         [] {
             Bytes in(sizeof(LRob_typeServerCmdEnableRobot), 0);
             in[6] = 0xFC;  // only spare bits
             EXPECT_EQ(convertedImage<LRob_typeServerCmdEnableRobot>(in)[6], 0xFC);
             // The first four bytes are flags and stay in place; the 16-bit value behind them
             // turns from 12 34 into 34 12.
             const Bytes cyc = {0x81, 0x42, 0x24, 0xE7, 0x12, 0x34};
             EXPECT_EQ(convertedImage<LRob_typeServerTelegramHeaderCyclicState>(cyc),
                       (Bytes{0x81, 0x42, 0x24, 0xE7, 0x34, 0x12}));
         }},
        {"signalling NaN pattern kept bit for bit",
         [] {
             // Once reversed, these bytes form 0x7F800001: exponent all ones, quiet bit clear.
             // Floating-point handling may set the quiet bit and give 0x7FC00001, so a conversion
             // that treats the result as a number could alter it.
             const Bytes wire = {0x7F, 0x80, 0x00, 0x01};
             float in;
             memcpy(&in, wire.data(), 4);
             uint32_t bits;
             const float out = ex_big_little_endian(in);
             // The bits are copied out with memcpy because a NaN compares unequal even to itself.
             memcpy(&bits, &out, 4);
             EXPECT_EQ(bits, 0x7F800001u);
             // The same pattern inside a record takes the path of a record member instead of the
             // plain float overload, and must survive there and back.
             Bytes rec(sizeof(LRob_typeServerRspReadAnalogInput), 0);
             memcpy(&rec[8], wire.data(), 4);
             const Bytes conv = convertedImage<LRob_typeServerRspReadAnalogInput>(rec);
             memcpy(&bits, &conv[8], 4);
             EXPECT_EQ(bits, 0x7F800001u);
             EXPECT_EQ(convertedImage<LRob_typeServerRspReadAnalogInput>(conv), rec);
         }},
        {"robot data keeps the interpreter cycle time",
         [] {
             Bytes in = randomBytes(sizeof(LRob_typeServerRspReadRobotData), 5);
             const Bytes out = convertedImage<LRob_typeServerRspReadRobotData>(in);
             // Bytes 132 and 133 must come out in their old order although bytes 2 and 3 are
             // swapped. Neighbouring random bytes differ, so the two outcomes can't be confused.
             EXPECT_EQ(bytesAt(out, 132, 2), bytesAt(in, 132, 2));
             EXPECT_EQ(bytesAt(out, 2, 2), (Bytes{in[3], in[2]}));
         }},
        {"set-trigger-error codes each reversed",
         [] {
             LRob_typeServerCmdSetTriggerError s;
             memset(static_cast<void *>(&s), 0, sizeof s);
             for (int i = 0; i < 16; ++i)
                 s.MessageCodes[i] = 0x01020300u + i;
             const LRob_typeServerCmdSetTriggerError r = ex_big_little_endian(&s);
             for (int i = 0; i < 16; ++i)
                 EXPECT_EQ(+r.MessageCodes[i], (static_cast<uint32_t>(i) << 24) | 0x030201u);
         }},
        {"same fields, same conversion",
         [] {
             // Both types are filled from one image, so they must also have the same size;
             // recordOf reports a mismatch.
             const Bytes d = randomBytes(sizeof(LRob_typeServerCmdMoveDirectTrigger), 9);
             EXPECT_EQ(convertedImage<LRob_typeServerCmdMoveDirectTrigger>(d),
                       convertedImage<LRob_typeServerCmdMoveLinTrigger>(d));
             // The image is 5 bytes long, which must be the size of both records.
             const Bytes h = randomBytes(5, 10);
             EXPECT_EQ(convertedImage<LRob_typeServerCmdSetOperationMode>(h),
                       convertedImage<LRob_typeServerCmdSetSequence>(h));
             const Bytes x = randomBytes(sizeof(LRob_typeServerRspExchangeConfiguration), 11);
             const Bytes y = convertedImage<LRob_typeServerRspExchangeConfiguration>(x);
             // The two four-byte values at 18 and 24 are reversed separately, each within its own
             // bytes.
             EXPECT_EQ(bytesAt(y, 18, 4), (Bytes{x[21], x[20], x[19], x[18]}));
             EXPECT_EQ(bytesAt(y, 24, 4), (Bytes{x[27], x[26], x[25], x[24]}));
         }},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        r.check();
    }
}

TEST(ByteOrderCodec, SwitchLanguageResponseConvertsItsHeaderAndCopiesItsTexts)
{
    // This record is filled field by field, not from random bytes, because its language codes are
    // assigned and compared as text.
    LRob_typeServerRspSwitchLanguage a;
    a.Header.ParSeq_State = 0x21;
    a.Header.AlarmMessageSeverity = 28;
    a.Header.AlarmMessageCode = 0x8001;
    a.LanguageCode[0] = "de";
    a.LanguageCode[1] = "en";
    const LRob_typeServerRspSwitchLanguage r = ex_big_little_endian(&a);
    EXPECT_EQ(+r.Header.ParSeq_State, 0x21);
    EXPECT_EQ(+r.Header.AlarmMessageSeverity, 28);
    // Of the header just the 16-bit code is reversed, 0x8001 to 0x0180; the state and severity
    // bytes keep their values.
    EXPECT_EQ(+r.Header.AlarmMessageCode, 0x0180);
    EXPECT_EQ(r.LanguageCode[0], "de");
    EXPECT_EQ(r.LanguageCode[1], "en");
    // The conversion works on a copy, so the argument still holds the code as it was set.
    EXPECT_EQ(+a.Header.AlarmMessageCode, 0x8001);
}

}  // namespace
