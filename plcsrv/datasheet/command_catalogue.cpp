// The command catalogue, one row per entry in record order, with the
// execution options shared by groups of commands in a second table.

#include "command_catalogue.h"

#include <string.h>

namespace {

// A set of options shared by index, so editing one row changes the defaults of each command that
// names it. Row 1, for instance, serves ReadRobotData, GroupStop and ReadToolData alike.
struct CatalogueOptions {
    USInt prio;
    USInt highPrio;
    USInt execMode;  // 99: the catalogue's own mark for commands without a default mode
    USInt sequenceFlag;
    // The fill ORs this byte into an entry's flag byte that the template has just cleared, so the
    // entry ends up with exactly these bits. 0x35 is binary 0011 0101, which allows bits 0, 2, 4
    // and 5.
    uint8_t executionModeAllowed;  // bit 0 primary sequence ... bit 7 parallel trigger task
    // Replaces the 1 that the template puts into the entry, so a row has to ask for 1 explicitly,
    // as rows 10 to 13 do.
    USInt functionMode;
};

// Rows are addressed by position, 0 to 22, and the fill loop uses the index without a range check.
// A new row belongs at the end: inserting one in the middle would shift the meaning of the index
// of every catalogue row that points past it.
const CatalogueOptions kOptions[] = {
    {0, 0, 99, 0, 0x00, 0},
    {5, 0, 2, 0, 0x10, 0},
    {5, 0, 99, 0, 0x03, 0},
    {5, 0, 99, 0, 0x0F, 0},
    {1, 0, 2, 0, 0x10, 0},
    {0, 0, 0, 0, 0x00, 0},
    {0, 0, 99, 0, 0x20, 0},
    {5, 3, 99, 0, 0xF5, 0},
    {5, 0, 2, 0, 0x1F, 0},
    {7, 3, 99, 0, 0xFF, 0},
    {5, 0, 0, 2, 0x04, 1},
    {10, 0, 2, 0, 0x10, 1},
    {5, 0, 2, 0, 0x10, 1},
    {1, 0, 2, 0, 0x10, 1},
    {0, 0, 2, 0, 0x10, 0},
    {0, 0, 99, 0, 0xC0, 0},
    {0, 0, 99, 0, 0x1F, 0},
    {0, 0, 99, 0, 0x0F, 0},
    {5, 0, 99, 0, 0x35, 0},
    {5, 0, 99, 0, 0x3F, 0},
    {0, 0, 99, 0, 0x10, 0},
    {5, 0, 0, 0, 0xDF, 0},
    {5, 0, 0, 0, 0xFF, 0},
};

// One catalogue entry without its position: the place in the array decides which entry of the
// parameter record is written.
struct CatalogueRow {
    // Must not be null, since the fill reads its first character. The name and its terminating
    // zero must fit the entry's Name field, because the copy takes its length from the name alone.
    const char *name;  // empty: the entry is left as it is
    // The number a telegram's command type is compared with when the log looks up a name. That
    // lookup answers 0 before it searches, so a named command needs a type other than 0.
    UInt type;
    // The row with the empty name carries an index too, but the fill skips that row before reading
    // it.
    int options;  // index into kOptions
};

// Row i fills the i-th entry of the record, so the rows must stand in the field order of the
// record's groups; the trailing comments name the field each row lands in. Row 5 is
// General.EnableRobot because the five Internal entries come first. Too many rows fail to compile,
// but a missing row at the end would compile and leave a null name for the fill loop to read.
const CatalogueRow kCatalogue[COMMAND_CATALOGUE_ENTRIES] = {
    {"ExchangeConfig", 9000, 11},  // Internal.ExchangeConfiguration
    {"ReadRobotData", 9002, 1},  // Internal.ReadRobotData
    {"ReadMessages", 9001, 12},  // Internal.ReadMessages
    {"TestFragmentierung", 5555, 1},  // Internal.TestFragmentierung
    {"TestServer", 5556, 1},  // Internal.TestServer
    {"Enable Robot", 1000, 13},  // General.EnableRobot
    {"ResetMessages", 1001, 14},  // General.ResetMessages
    {"SetOperationMode", 1003, 4},  // General.SetOperationMode
    {"SetSequence", 1004, 4},  // General.SetSequence
    {"RestartContoller", 1101, 1},  // General.RestartController
    {"SwitchLanguage", 1005, 0},  // General.SwitchLanguage
    {"ChangeSpeedOverride", 2000, 4},  // Move.ChangeSpeedOverride
    {"GroupContinue", 2001, 4},  // Move.GroupContinue
    {"GroupInterrupt", 2002, 1},  // Move.GroupInterrupt
    {"GroupStop", 2003, 1},  // Move.GroupStop
    {"GroupJog", 2100, 10},  // Move.Basic.Jog
    {"MoveAxesAbs", 2101, 3},  // Move.Basic.MoveAxesAbsolute
    {"MoveDirAbs", 2102, 3},  // Move.Basic.MoveDirectAbsolute
    {"MoveLinAbs", 2103, 3},  // Move.Basic.MoveLinearAbsolute
    {"ReturnToPrimary", 2104, 10},  // Move.Basic.ReturnToPath
    {"MoveAxesRel", 2105, 3},  // Move.Basic.MoveAxesRelative
    {"MoveCirAbs", 3312, 2},  // Move.Basic.MoveCircularAbsolute
    {"MoveCirRel", 3322, 2},  // Move.Basic.MoveCircularRelative
    {"MoveDirRel", 2108, 3},  // Move.Basic.MoveDirectRelative
    {"MoveLinAbsJ", 3114, 2},  // Move.Basic.MoveLinearAbsoluteJ
    {"MoveLinRel", 2110, 3},  // Move.Basic.MoveLinearRelative
    {"MoveDirOffset", 3232, 2},  // Move.Basic.MoveDirectOffset
    {"MoveLinOffset", 3132, 2},  // Move.Basic.MoveLinearOffset
    {"MoveAppDir", 3922, 2},  // Move.Kombination.MoveApproachDirect
    {"MoveAppLin", 3902, 2},  // Move.Kombination.MoveApproachLin
    {"MoveDepDir", 3932, 2},  // Move.Kombination.MoveDepartDirect
    {"MoveDepLin", 3912, 2},  // Move.Kombination.MoveDepartLin
    {"PickPlaceDir", 3952, 2},  // Move.Kombination.MovePickPlaceDirect
    {"PickPlaceLin", 3942, 2},  // Move.Kombination.MovePickPlaceLin
    {"Conveyor", 2300, 5},  // Move.Conveyor.Conveyor
    {"MoveLinearTrigger", 2402, 0},  // Move.CamDisc.MoveLinearTrigger
    {"MoveDirectTrigger", 2401, 0},  // Move.CamDisc.MoveDirectTrigger
    {"MoveCircularTrigger", 2400, 0},  // Move.CamDisc.MoveCircularTrigger
    {"MoveToEndPos", 2700, 0},  // Move.Extended.MoveToEndPosition
    {"MoveToEndPosJ", 2701, 0},  // Move.Extended.MoveToEndPositionJ
    {"Superimposed", 2502, 0},  // Move.Extended.MoveSuperimposed
    {"SuperimposedDynamic", 2503, 0},  // Move.Extended.MoveSuperimposedDynamic
    {"ReactAtTrigger", 3000, 15},  // Trigger.ReactAtTrigger
    {"SetTriggerError", 3001, 6},  // Trigger.SetTriggerError
    {"SetTriggerLimit", 3002, 6},  // Trigger.SetTriggerLimit
    {"SetTriggerMotion", 3003, 6},  // Trigger.SetTriggerMotion
    {"SetTriggerRegister", 3004, 6},  // Trigger.SetTriggerRegister
    {"SetTriggerUser", 3005, 16},  // Trigger.SetTriggerUser
    {"WaitForTrigger", 3006, 17},  // Trigger.WaitForTrigger
    {"ReadActualPosition", 5100, 18},  // ReadWrite.Read.ReadActualPosition
    {"ReadFrameData", 5102, 1},  // ReadWrite.Read.ReadFrameData
    {"ReadLoadData", 5103, 1},  // ReadWrite.Read.ReadLoadData
    {"ReadDefaultDynamics", 5104, 1},  // ReadWrite.Read.ReadRobotDefaultDynamics
    {"ReadRefDynamics", 5105, 1},  // ReadWrite.Read.ReadRobotReferenceDynamics
    {"ReadSWLimits", 5106, 1},  // ReadWrite.Read.ReadRobotSWLimits
    {"ReadToolData", 5107, 1},  // ReadWrite.Read.ReadToolData
    {"ReadActTCPVelocity", 2251, 19},  // ReadWrite.Read.ReadActTCPVelocity
    {"ReadDHParameter", 5101, 1},  // ReadWrite.Read.ReadDHParameter
    {"ReadSystemVariable", 5109, 20},  // ReadWrite.Read.ReadSystemVariable
    {"ReadActualForce", 5110, 0},  // ReadWrite.Read.ReadActualForce
    {"WriteSystemVariable", 5206, 0},  // ReadWrite.Write.WriteSystemVariable
    {"WriteFrameData", 5200, 8},  // ReadWrite.Write.WriteFrameData
    {"WriteLoadData", 5201, 8},  // ReadWrite.Write.WriteLoadData
    {"WriteDefaultDynamics", 5202, 1},  // ReadWrite.Write.WriteRobotDefaultDynamics
    {"WriteRefDynamics", 5203, 1},  // ReadWrite.Write.WriteRototReferenceDynamics
    {"WriteSWLimits", 5204, 1},  // ReadWrite.Write.WriteRobotSWLimits
    {"WriteToolData", 5205, 8},  // ReadWrite.Write.WriteToolData
    {"AbortMeasuringInput", 6000, 5},  // Periphery.AbortMeasuringInput
    {"MeasuringInput", 6001, 5},  // Periphery.MeasuringInput
    {"ReadDigitalInputs", 6100, 7},  // Periphery.ReadDigitalInputs
    {"ReadDigitalOutputs", 6101, 7},  // Periphery.ReadDigitalOutputs
    {"ReadIntegers", 6102, 7},  // Periphery.ReadIntegers
    {"ReadReals", 6103, 7},  // Periphery.ReadReals
    {"WriteDigitalOutputs", 6104, 9},  // Periphery.WriteDigitalOutputs
    {"WriteIntegers", 6105, 9},  // Periphery.WriteIntegers
    {"WriteReals", 6106, 9},  // Periphery.WriteReals
    {"ReadAnalogInput", 6017, 0},  // Periphery.ReadAnalogInput
    {"ReadAnalogOutput", 6108, 0},  // Periphery.ReadAnalogOutput
    {"WriteAnalogOutput", 6109, 0},  // Periphery.WriteAnalogOutput
    {"ActivateNextCMD", 7000, 0},  // Extended.ActivateNextCommand
    {"StopSubprogram", 7008, 21},  // Extended.StopSubprogram
    {"CallSubprogram", 7001, 22},  // Extended.CallSubprogram
    {"CollisionDetection", 7003, 0},  // Extended.CollisionDetection
    {"UnitMeasurement", 7004, 0},  // Extended.UnitMeasurement
    {"WaitTime", 7005, 0},  // Extended.WaitTime
    {"LoadMeasureAuto", 7006, 0},  // Extended.LoadMeasurementAutomatic
    {"LoadMeasureSeq", 7007, 0},  // Extended.LoadMeasurementSequential
    {"OpenBreak", 7100, 0},  // Extended.Break.OpenBrake
    {"BreakTest", 7101, 0},  // Extended.Break.BrakeTest
    {"CalcCartesianPos", 7200, 0},  // Extended.Calculation.CalculateCartesianPosition
    {"CalculateFrame", 7201, 0},  // Extended.Calculation.CalculateFrame
    {"CalculateTool", 7202, 0},  // Extended.Calculation.CalculateTool
    {"CalcForwardKine", 7203, 0},  // Extended.Calculation.CalculateForwardKinematic
    {"CalcInverseKine", 7204, 0},  // Extended.Calculation.CalculateInverseKinematic
    {"ShiftPosition", 7205, 0},  // Extended.Calculation.ShiftPosition
    {"SoftSwitchTCP", 7300, 0},  // Extended.Force.SoftSwitchTCP
    {"ForceControl", 7301, 0},  // Extended.Force.ForceControl
    {"ForceLimit", 7302, 0},  // Extended.Force.ForceLimit
    {"", 0, 5},  // Extended.Force.FreeDrive
    {"AvoidSingularity", 7400, 0},  // Extended.Modes.AvoidSingularity
    {"PathAccurancyMode", 7401, 0},  // Extended.Modes.PathAccurancyMode
    {"ActivateWorkArea", 7500, 1},  // Extended.WorkArea.ActivateWorkArea
    {"MonitorWorkArea", 7501, 1},  // Extended.WorkArea.MonitorWorkArea
    {"ReadWorkArea", 7502, 1},  // Extended.WorkArea.ReadWorkArea
    {"WriteWorkArea", 7503, 1},  // Extended.WorkArea.WriteWorkArea
};

// The fill steps through the record by entry size, which works only if the groups hold nothing but
// entries and no padding. An added entry or a gap breaks the build here. Two rows swapped in the
// table keep the size the same and are not noticed, so the order has to be checked by eye.
static_assert(sizeof(LRob_typeServerAxesGroupParameterCmdDefinition) ==
                  COMMAND_CATALOGUE_ENTRIES * sizeof(LRob_typeServerCMDParameter),
              "the catalogue is its entries in row order");

}  // namespace

// Expects a valid entry, as it has no null check of its own. The catalogue fill calls it first for
// each named entry and then overwrites part of what it set.
void Group_parameter_init_templete(LRob_typeServerCMDParameter *entry)
{
    static const char kUnknown[] = "UnknowName";
    // The size of the array counts the terminating zero, so 11 bytes are copied: ten letters and
    // the zero.
    memcpy(entry->Name, kUnknown, sizeof kUnknown);
    entry->Type = 0;
    memset(entry->EmitterID, 0, sizeof entry->EmitterID);
    entry->Prio = 10;
    entry->ExecMode = 2;
    entry->SequenceFlag = 0;
    entry->HighPrio = 0;
    entry->ListenerID = 0;
    // Clearing the whole field matters to the catalogue fill, which ORs its bits into the first
    // byte; bits left from earlier contents would otherwise stay allowed.
    memset(&entry->ExecutionModeAllowed, 0, sizeof entry->ExecutionModeAllowed);
    // The catalogue rows have no columns for the log settings, so these four values are what every
    // named command ends up with. The same holds for the zeroed EmitterID.
    entry->LogParameter.CreateCMD = 1;
    entry->LogParameter.UpdateCMD = 1;
    entry->LogParameter.GenSeq = 2;
    entry->LogParameter.DecSeq = 2;
    entry->FunctionMode = 1;
    entry->CheckEmitterID = 255;
    entry->CheckListenerID = 255;
}

// Walks the table once and writes each named row into the entry at the same position. Running it
// again resets those entries to their catalogue values, so changes made to them in between are
// lost.
void RobotSimData_init_Group_parameters(LRob_typeServerAxesGroupParameter *parameter)
{
    if (parameter == nullptr) return;
    // The groups are packed entries without gaps, so the catalogue reads as
    // one array in row order.
    unsigned char *catalogue = reinterpret_cast<unsigned char *>(&parameter->CMD);
    for (int i = 0; i < COMMAND_CATALOGUE_ENTRIES; ++i) {
        const CatalogueRow &row = kCatalogue[i];
        // The skip comes before the template call, so the entry of the unnamed row does not even
        // receive the template values.
        if (row.name[0] == '\0') continue;
        const CatalogueOptions &o = kOptions[row.options];
        // The address is computed from the start of the first group rather than through named
        // fields. For i = 5 it lies five entries in, on the first entry of the General group.
        auto *e = reinterpret_cast<LRob_typeServerCMDParameter *>(
            catalogue + i * sizeof(LRob_typeServerCMDParameter));
        // Has to run before the row's values are written: it sets many of the same fields, and it
        // clears the flag byte that is merged below.
        Group_parameter_init_templete(e);
        // Only the start of the field is overwritten. "GroupJog" takes 9 bytes, so the last letter
        // of the template name and its zero remain behind it; readers must stop at the first zero.
        memcpy(e->Name, row.name, strlen(row.name) + 1);
        e->Type = row.type;
        e->Prio = o.prio;
        e->HighPrio = o.highPrio;
        e->ExecMode = o.execMode;
        e->SequenceFlag = o.sequenceFlag;
        e->ListenerID = 0;
        uint8_t allowed;
        // The flags are handled as one raw byte, copied out and back, so bit 0 of the table value
        // is bit 0 of the stored byte whatever type the field is declared with. After the template
        // the byte is 0, so 0x0F from the table is stored as 0x0F.
        memcpy(&allowed, &e->ExecutionModeAllowed, 1);
        allowed |= o.executionModeAllowed;
        memcpy(&e->ExecutionModeAllowed, &allowed, 1);
        e->FunctionMode = o.functionMode;
        e->CheckEmitterID = 255;
        e->CheckListenerID = 255;
    }
}
