// Value records: defaults of new records, flag-byte layout, SInt range, and
// the generated header matching its table.

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include "datasheet_types.h"
#include "record_checks.h"
#include "basetools/tests/test_paths.h"

namespace {

// Checks the small value records: their defaults, that construction writes every byte, how flags
// map to bits, that SInt is unsigned, and that records can be copied as bytes. Template helpers
// construct a type over two different fills and compare the results, which exposes bytes left
// untouched. The last test runs the generator script into a temporary directory and compares its
// output with the committed files, so an edit to just one side fails here.
TEST(ValueRecords, NewDtlIsTheEpochOnAThursday)
{
    expectDefaultDtl(DTL());
}

// Constructors write every byte, so a record made over garbage is the same
// as one made over zeros apart from its defaults.
template <typename T>
void constructOver(unsigned char fill, unsigned char *bytes)
{
    // Placement new needs storage aligned for T, which a plain byte array does not promise; 8
    // covers types that need up to that alignment.
    alignas(8) unsigned char raw[sizeof(T)];
    memset(raw, fill, sizeof raw);
    new (raw) T();
    memcpy(bytes, raw, sizeof raw);
}

template <typename T>
void expectEveryByteSet()
{
    unsigned char a[sizeof(T)], b[sizeof(T)];
    // A byte the constructor does not write stays 0x00 in a and 0xA5 in b, so memcmp finds it,
    // padding included. A default such as a load number of 1 is the same in both and does not
    // disturb the comparison.
    constructOver<T>(0x00, a);
    constructOver<T>(0xA5, b);
    EXPECT_EQ(memcmp(a, b, sizeof(T)), 0) << typeid(T).name();
}

TEST(ValueRecords, ConstructorsLeaveNoByteUnset)
{
    expectEveryByteSet<DTL>();
    expectEveryByteSet<LRob_typeServerRobotToolDataValues>();
    expectEveryByteSet<LRob_typeRobotServerToolData>();
    expectEveryByteSet<LRob_typeServerRobotTool>();
    expectEveryByteSet<LRob_typeServerAlarmMessageLogEntry>();
    expectEveryByteSet<LRob_typeRobotServerFrameData>();
    expectEveryByteSet<LRob_typeRobotServerLoadData>();
    expectEveryByteSet<LRob_typeRobotServerWorkArea>();
    expectEveryByteSet<LRob_typeRobotJogAxes>();
    expectEveryByteSet<LRob_typeRobotDynamics>();
}

TEST(ValueRecords, NewToolHasLoadOneAndOtherwiseZero)
{
    LRob_typeServerRobotToolDataValues v;
    LRob_typeServerRobotToolDataValues expect;
    // Clears the defaults of the expected record before setting the one wanted, so the comparison
    // below fails on any other non-zero default too.
    memset(static_cast<void *>(&expect), 0, sizeof expect);
    expect.LoadNo = 1;
    EXPECT_EQ(memcmp(&v, &expect, sizeof v), 0);
    LRob_typeServerRobotTool t;
    EXPECT_EQ(+t.ToolData.Data.LoadNo, 1);
}

TEST(ValueRecords, NewFlaggedRecordsAreAvailableAndUnchanged)
{
    LRob_typeRobotServerToolData tool;
    LRob_typeRobotServerFrameData frame;
    LRob_typeRobotServerLoadData load;
    LRob_typeRobotServerWorkArea area;
    EXPECT_EQ(+tool.tool.Data.LoadNo, 1);
    // Reads the flags into plain Bool pairs, changed first and available second, so one loop can
    // check four unrelated types.
    const Bool flags[][2] = {{tool.dataChanged, tool.isAvailable},
                             {frame.dataChanged, frame.isAvailable},
                             {load.dataChanged, load.isAvailable},
                             {area.dataChanged, area.isAvailable}};
    for (const auto &f : flags) {
        EXPECT_EQ(+f[0], 0);
        EXPECT_EQ(+f[1], 1);
    }
    EXPECT_EQ(+frame.isDynamicFrame, 0);
}

TEST(ValueRecords, FlagBitsStartAtTheLeastSignificantBit)
{
    LRob_typeServerRobotConfig c;
    // Binary 101: bit 0 is Shoulder, bit 1 Elbow and bit 2 Wrist, so the outer two read 1 and the
    // middle one 0.
    const uint8_t posture = 0x05;
    memcpy(&c, &posture, 1);
    EXPECT_EQ(+c.Shoulder, 1);
    EXPECT_EQ(+c.Elbow, 0);
    EXPECT_EQ(+c.Wrist, 1);

    // The last flag of the jog selection's first byte is bit 7; the second
    // byte starts again at bit 0.
    LRob_typeServerRobotJogControl j;
    memset(&j, 0, sizeof j);
    j.Y_J2_Neg = 1;
    j.Z_J3_Neg = 1;
    j.E6_Neg = 1;
    uint8_t bytes[3];
    memcpy(bytes, &j, 3);
    EXPECT_EQ(+bytes[0], 0x80);
    EXPECT_EQ(+bytes[1], 0x01);
    // E6_Neg is the top bit of the third byte, 0x80.
    EXPECT_EQ(+bytes[2], 0x80);

    LRob_typeServerSyncStateRC rc;
    memset(&rc, 0, sizeof rc);
    rc.InSync.ReferenceDynamic = 1;
    rc.NoUnSync.Tool = 3;
    memcpy(bytes, &rc, 3);
    // ReferenceDynamic is bit 6 of the first byte, 0x40. The third byte holds a whole number and
    // not flags, so Tool = 3 appears there unchanged.
    EXPECT_EQ(+bytes[0], 0x40);
    EXPECT_EQ(+bytes[2], 3);
}

TEST(ValueRecords, SIntHoldsTwoHundredFiftyFive)
{
    LRobot_EMIT_ACR_STRUCT e;
    const uint8_t raw[2] = {0xFF, 0x07};
    memcpy(&e, raw, 2);
    // The first raw byte, 0xFF, would read as -1 if SInt were a signed char. Code that tests an
    // SInt for a negative value can therefore not succeed.
    EXPECT_EQ(static_cast<int>(e.emitterID), 255);
    EXPECT_GT(+e.emitterID, 0);
    e.emitterID = static_cast<SInt>(-1);
    EXPECT_EQ(static_cast<int>(e.emitterID), 255);
}

TEST(ValueRecords, RecordsCopyAsPlainBytes)
{
    EXPECT_TRUE(std::is_trivially_copyable<LRob_typeRobotServerWorkArea>::value);
    EXPECT_TRUE(std::is_trivially_copyable<LRob_typeServerRobotPosition>::value);
    EXPECT_TRUE(std::is_trivially_copyable<DTL>::value);
}

TEST(GeneratedRecords, HeaderMatchesTheTable)
{
    // Has to be a writable array: mkdtemp replaces the X characters in place, so dir may be taken
    // only after the call.
    char tmpl[] = "/tmp/dsgen.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const std::string cmd = (std::string("python3 ") + SourcePath("/scripts/gen_datasheet_types.py --out ")) + dir;
    // A failed run ends the test here, before missing output files could be compared.
    ASSERT_EQ(system(cmd.c_str()), 0);
    const struct {
        const char *name;
        std::string committed;
    } outputs[] = {
        {"datasheet_types.h", SourcePath("/include/datasheet_types.h")},
        {"byteorder_records.h", SourcePath("/plcsrv/datasheet/byteorder_records.h")},
        {"byteorder_records.cpp", SourcePath("/plcsrv/datasheet/byteorder_records.cpp")},
        {"record_texts.h", SourcePath("/plcsrv/datasheet/record_texts.h")},
        {"record_texts.cpp", SourcePath("/plcsrv/datasheet/record_texts.cpp")},
    };
    for (const auto &o : outputs) {
        const std::string fresh = readFile(dir + "/" + o.name);
        // Each file is removed once it has been read, since the rmdir at the end works only on an
        // empty directory.
        unlink((dir + "/" + o.name).c_str());
        // readFile returns an empty string for a missing file, so without this check two missing
        // files would count as equal.
        EXPECT_FALSE(fresh.empty()) << o.name;
        // Compares inside EXPECT_TRUE so that a mismatch prints the short hint instead of both
        // whole files.
        EXPECT_TRUE(fresh == readFile(o.committed)) << o.name << ": run scripts/gen_datasheet_types.py and commit its output";
    }
    rmdir(dir.c_str());
}

}  // namespace
