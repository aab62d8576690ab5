// One PLC cycle's work of the dispatcher with a full active command
// register: 50 absolute linear moves in monitoring (none ends, nothing is
// logged), each one call of the dispatcher, under the data lock as the cycle
// holds it. The figure to meet is below 5 % of a 1 ms PLC cycle (50 us).

#include <string.h>

#include <benchmark/benchmark.h>

#include "plcsrv/datasheet/byteorder_records.h"
#include "plcsrv/datasheet/library_lock.h"
#include "plcsrv/datasheet/robot_sim_data.h"
#include "plcsrv/datasheet/robot_sim_data_testhooks.h"
#include "plcsrv/server/server_task.h"
#include "plcsrv_interface.h"

namespace {

// Fills the register with 50 copies of one move, takes each through a validating and an adding
// call, empties the log, and then times rounds of 50 calls with both flags off. All calls go
// through dispatch, which works on the shared RobotSimData instance, so its caller must hold the
// data lock. One iteration is a whole round: the 50 us figure leaves about 1 us for each call.
enum { MOVES = 50, MOVE_LINEAR_ABSOLUTE = 2103 };

void dispatch(RobotSimData *sheet, USInt index, bool validate, bool add)
{
    LRob_typeSystemState &ss = sheet->statSystemState;
    LRob_typeServerACREntry &entry = sheet->statAcr.acrEntries[index];
    Byte rsp[220];
    UInt length = 0;
    Bool active, done, error, aborted, interrupted;
    Word code, warning, info;
    RL_Server_Task(index, entry.cmds.cmdPayloadBuffer.data, MOVE_LINEAR_ABSOLUTE, validate, 0, 0, add, add, 0, index,
                   0, rsp, &length, &active, &done, &error, &aborted, &interrupted, &code, &warning, &info,
                   sheet->instSimRobot, &ss, sheet->instPathPlanner, &sheet->statPersistentData,
                   &sheet->statLoggingDB, &ss.taskManager.sequencing, &ss.alarmMessageLog, &entry.cmdMemory,
                   &sheet->statAcr, &sheet->statOptionalCyclic);
    benchmark::DoNotOptimize(rsp);
}

void BM_FullRegisterOfMovesInMonitoring(benchmark::State &state)
{
    PlcLibraryResetForTest();
    RobotSimData *sheet = RobotSimData::instance();
    // The move below is zeroed, so a tool or frame number left unset in it is 0; entry 0 of both
    // tables is made available before the moves are validated.
    sheet->statPersistentData.tools[0].isAvailable = 1;
    sheet->statPersistentData.frames[0].isAvailable = 1;
    LRob_typeServerCmdMoveLinAbs move;
    memset(static_cast<void *>(&move), 0, sizeof move);
    move.Header.Type = MOVE_LINEAR_ABSOLUTE;
    move.DynamicParameter = {10000, 10000, 10000, 10000};
    move.OriMode = 1;
    move.Position.X = 400.0f;
    // The payload buffer takes the command in the PLC's byte order, so the record is converted
    // once and the same bytes are copied into each entry.
    const LRob_typeServerCmdMoveLinAbs wire = ex_big_little_endian(&move);
    {
        RL_DataLockScope lock;
        for (USInt i = 1; i <= MOVES; ++i) {
            LRob_typeServerACREntry &entry = sheet->statAcr.acrEntries[i];
            entry.cmd.Type = MOVE_LINEAR_ABSOLUTE;
            entry.state = 4;
            memcpy(entry.cmds.cmdPayloadBuffer.data, &wire, sizeof wire);
            // The payload must be in the entry by now, since dispatch passes the entry's own
            // buffer. Validation comes first, then the call that adds the move.
            dispatch(sheet, i, true, false);
            dispatch(sheet, i, false, true);
        }
    }
    char line[256];
    do {
        // Cleared before each call, so that a call that writes no line ends the loop instead of
        // finding the previous text again.
        line[0] = 0;
        pvl_get_log(line);
    } while (line[0] != 0);
    for (auto _ : state) {
        // Taken once per round, so the figure includes one lock and unlock for the 50 calls.
        RL_DataLockScope lock;
        for (USInt i = 1; i <= MOVES; ++i)
            dispatch(sheet, i, false, false);
    }
    line[0] = 0;
    // Setup's lines were drained before timing, so one read is enough to show whether a timed call
    // logged anything.
    pvl_get_log(line);
    if (line[0] != 0)
        state.SkipWithError("a monitoring call logged");
    PlcLibraryResetForTest();
}
BENCHMARK(BM_FullRegisterOfMovesInMonitoring)->Unit(benchmark::kMicrosecond);

}  // namespace
