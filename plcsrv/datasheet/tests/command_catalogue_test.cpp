// The command catalogue filled into a given parameter record.

#include <string.h>

#include <memory>
#include <set>

#include <gtest/gtest.h>

#include "plcsrv/datasheet/command_catalogue.h"

namespace {

// Reads the mode flags as one byte, so a case can compare the whole set at once, including flags
// that ought to be clear.
uint8_t allowedBits(const LRob_typeServerCMDParameter &e)
{
    uint8_t b;
    memcpy(&b, &e.ExecutionModeAllowed, 1);
    return b;
}

// Treats the nested command groups as one flat array. This holds as long as CMD consists of
// nothing but these entries, and i must stay below COMMAND_CATALOGUE_ENTRIES.
const LRob_typeServerCMDParameter &entryAt(const LRob_typeServerAxesGroupParameter &p, int i)
{
    return reinterpret_cast<const LRob_typeServerCMDParameter *>(&p.CMD)[i];
}

// The record is zeroed before the fill, so an entry that the fill leaves alone can be recognised
// by its zero bytes. References into the record last as long as the returned pointer.
std::unique_ptr<LRob_typeServerAxesGroupParameter> filledCatalogue()
{
    std::unique_ptr<LRob_typeServerAxesGroupParameter> p(new LRob_typeServerAxesGroupParameter());
    memset(static_cast<void *>(p.get()), 0, sizeof *p);
    RobotSimData_init_Group_parameters(p.get());
    return p;
}

// Expected values beside a pointer into the filled record, so the record has to outlive the table.
struct EntryCase {
    const LRob_typeServerCMDParameter *entry;
    const char *name;
    UInt type;
    USInt prio, execMode, functionMode;
    uint8_t allowed;
};

TEST(CommandCatalogue, EntriesByValue)
{
    auto p = filledCatalogue();
    const auto &c = p->CMD;
    const EntryCase cases[] = {
        {&c.General.EnableRobot, "Enable Robot", 1000, 1, 2, 1, 0x10},
        {&c.General.RestartController, "RestartContoller", 1101, 5, 2, 0, 0x10},
        {&c.Internal.ExchangeConfiguration, "ExchangeConfig", 9000, 10, 2, 1, 0x10},
        {&c.Move.Basic.MoveCircularAbsolute, "MoveCirAbs", 3312, 5, 99, 0, 0x03},
        {&c.Move.Basic.MoveLinearAbsoluteJ, "MoveLinAbsJ", 3114, 5, 99, 0, 0x03},
        {&c.Move.Basic.MoveAxesAbsolute, "MoveAxesAbs", 2101, 5, 99, 0, 0x0F},
        {&c.Move.Basic.Jog, "GroupJog", 2100, 5, 0, 1, 0x04},
        {&c.Extended.Break.OpenBrake, "OpenBreak", 7100, 0, 99, 0, 0x00},
        {&c.Extended.Break.BrakeTest, "BreakTest", 7101, 0, 99, 0, 0x00},
        {&c.Periphery.WriteReals, "WriteReals", 6106, 7, 99, 0, 0xFF},
        {&c.Periphery.ReadAnalogInput, "ReadAnalogInput", 6017, 0, 99, 0, 0x00},
        {&c.Extended.CallSubprogram, "CallSubprogram", 7001, 5, 0, 0, 0xFF},
        {&c.Extended.WorkArea.WriteWorkArea, "WriteWorkArea", 7503, 5, 2, 0, 0x10},
    };
    for (const EntryCase &k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_STREQ(k.entry->Name, k.name);
        EXPECT_EQ(+k.entry->Type, k.type);
        EXPECT_EQ(+k.entry->Prio, k.prio);
        EXPECT_EQ(+k.entry->ExecMode, k.execMode);
        EXPECT_EQ(+k.entry->FunctionMode, k.functionMode);
        EXPECT_EQ(allowedBits(*k.entry), k.allowed);
        // The log settings are not part of the table because all the listed commands share them: 1
        // for creating and updating, 2 for both sequence counters.
        EXPECT_EQ(+k.entry->LogParameter.CreateCMD, 1);
        EXPECT_EQ(+k.entry->LogParameter.UpdateCMD, 1);
        EXPECT_EQ(+k.entry->LogParameter.GenSeq, 2);
        EXPECT_EQ(+k.entry->LogParameter.DecSeq, 2);
    }
    // Enable Robot allows 0x10 in the table above; reading the flag by name shows that this bit is
    // PAR.
    EXPECT_EQ(+c.General.EnableRobot.ExecutionModeAllowed.PAR, 1);
    EXPECT_EQ(+c.Periphery.ReadDigitalInputs.HighPrio, 3);
}

TEST(CommandCatalogue, FreeDriveIsSkippedAndStaysZero)
{
    auto p = filledCatalogue();
    const LRob_typeServerCMDParameter &f = p->CMD.Extended.Force.FreeDrive;
    LRob_typeServerCMDParameter zero;
    memset(static_cast<void *>(&zero), 0, sizeof zero);
    // The whole entry is compared, so even the template's defaults, such as its name or priority
    // 10, must not have been written here.
    EXPECT_EQ(memcmp(&f, &zero, sizeof f), 0);
}

TEST(CommandCatalogue, NamedEntriesAreDistinctWithTriggerIdsAllOnes)
{
    auto p = filledCatalogue();
    std::set<UInt> types;
    int named = 0;
    for (int i = 0; i < COMMAND_CATALOGUE_ENTRIES; ++i) {
        const LRob_typeServerCMDParameter &e = entryAt(*p, i);
        // Entries that were not filled have an empty name after the zeroing and don't count.
        if (e.Name[0] == '\0') continue;
        ++named;
        types.insert(+e.Type);
        // 255 means that all eight bits of the check value are set.
        EXPECT_EQ(static_cast<int>(e.CheckEmitterID), 255) << e.Name;
        EXPECT_EQ(static_cast<int>(e.CheckListenerID), 255) << e.Name;
        for (SInt id : e.EmitterID) EXPECT_EQ(+id, 0) << e.Name;
        EXPECT_EQ(+e.ListenerID, 0) << e.Name;
    }
    EXPECT_EQ(+named, 104);
    // The set drops duplicates, so two entries sharing a type would leave 103 here while the count
    // above stayed at 104.
    EXPECT_EQ(types.size(), 104u);
}

TEST(CommandCatalogue, FillingTwiceGivesTheSameBytes)
{
    auto a = filledCatalogue();
    auto b = filledCatalogue();
    // b is filled a second time over its own result, so the fill has to overwrite values and not
    // add to them.
    RobotSimData_init_Group_parameters(b.get());
    EXPECT_EQ(memcmp(&a->CMD, &b->CMD, sizeof a->CMD), 0);
    RobotSimData_init_Group_parameters(nullptr);  // no record: nothing happens
}

TEST(CommandCatalogue, TemplateKeepsTheNameFieldRest)
{
    LRob_typeServerCMDParameter e;
    // The filler 0x33 shows which bytes the template writes. The name takes the indices 0 to 9 and
    // its terminator index 10, so index 11 is the first that must keep the filler. The mode flags
    // must be 0, which proves that they were cleared.
    memset(static_cast<void *>(&e), 0x33, sizeof e);
    Group_parameter_init_templete(&e);
    EXPECT_STREQ(e.Name, "UnknowName");
    EXPECT_EQ(+e.Name[11], 0x33);
    EXPECT_EQ(+e.Prio, 10);
    EXPECT_EQ(+e.ExecMode, 2);
    EXPECT_EQ(+e.FunctionMode, 1);
    EXPECT_EQ(allowedBits(e), 0);
    EXPECT_EQ(static_cast<int>(e.CheckEmitterID), 255);
}

}  // namespace
