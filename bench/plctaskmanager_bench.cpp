// The task manager inside one network cycle of the PLC library, on an
// initialized link with a new (empty) sequence each cycle:
// - 50 axes moves in the register, the first active and 49 queued behind
//   it in the planner: the cycle as it repeats. Figure to meet: p99 below
//   200 us (20 % of a 1 ms PLC cycle).
// - The same 50 moves just decoded: all admitted and checked, the first made
//   active and the 49 behind it handed to the planner in the one cycle (the
//   heaviest cycle of a full register, once per batch of new commands).
//   It writes about 560 log lines, eleven for each command, two of them the
//   whole command and response records: figure to meet p99 below 600 us.
// - 50 running parallel commands that all emit: every processed command
//   polls all of them, 2500 handler calls a cycle. Figure to meet: p99 below
//   4 ms (half the 8 ms period of the default configuration). The handler
//   is a stand-in that keeps running, so the figure is the task manager's.

#include <string.h>

#include <chrono>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "plcsrv/datasheet/byteorder_records.h"
#include "plcsrv/datasheet/library_lock.h"
#include "plcsrv/datasheet/robot_sim_data.h"
#include "plcsrv/datasheet/robot_sim_data_testhooks.h"
#include "plcsrv/server/active_command_register.h"
#include "plcsrv/server/server_state.h"
#include "plcsrv/server/task_manager.h"
#include "plcsrv_interface.h"

namespace {

void nothing(unsigned char *, unsigned char *, int *result)
{
    *result = 0;
}

void header(unsigned char *in, int lifesign, int control)
{
    memset(in, 0, 18);
    in[0] = 0x21;
    in[1] = static_cast<unsigned char>(lifesign);
    in[2] = 1;
    in[4] = 1;
    in[6] = static_cast<unsigned char>(control);
    in[255] = static_cast<unsigned char>(lifesign);
}

void stayActive(USInt, Byte *, UInt, Bool, Bool, Bool, Bool, Bool, Bool, USInt, Bool, Byte *, UInt *rspDataLength,
                Bool *active, Bool *done, Bool *error, Bool *aborted, Bool *interrupted, Word *, Word *, Word *,
                Sim_Robot *, LRob_typeSystemState *, RL_PathPlanner *, LRob_typePersistentData *, LRob_typeLogging *,
                LRob_typeSequencing *, LRob_typeAlarmMessageLog *, LRob_typeServerAcrCmdMemory *, LRob_typeServerACR *,
                LRob_typeServerAxesGroupOptionalCyclic *)
{
    *active = 1;
    *done = *error = *aborted = *interrupted = 0;
    *rspDataLength = 0;
}

struct Link {
    unsigned char in[256] = {};
    unsigned char out[256] = {};
    int lifesign = 1;
    uint16_t seq = 0;

    void cycle(int control)
    {
        header(in, lifesign, control);
        in[18] = static_cast<unsigned char>(seq >> 8);
        in[19] = static_cast<unsigned char>(seq);
        in[20] = in[21] = 0;
        pvl_interpreter(in, out);
        lifesign = lifesign % 15 + 1;
    }
};

// Initializes the link and gives the register a command in every entry:
// decoded and waiting (motions) or running and emitting (parallel).
bool prepare(Link &link, bool emitters)
{
    PlcLibraryResetForTest();
    pvl_set_move_axes_absolute_funs(nothing);
    pvl_set_open_callback_funs(true);
    memset(link.in, 0, sizeof link.in);
    for (int i = 0; i < 3 && link.out[3] != 255; ++i)
        link.cycle(1);
    if (link.out[3] != 255)
        return false;
    RL_DataLockScope lock;
    RobotSimData *sheet = RobotSimData::instance();
    sheet->statSystemState.mandatoryCMDs.exchangeConfig = 1;
    sheet->statSystemState.state.rcPowerState = RL_SERVER_STATE_RA_POWER_ENABLED;
    sheet->statPersistentData.tools[1].isAvailable = 1;
    sheet->statPersistentData.frames[0].isAvailable = 1;
    LRob_typeServerCmdMoveAxesAbs move;
    memset(static_cast<void *>(&move), 0, sizeof move);
    move.Header.Type = 2101;
    move.DynamicParameter.VelocityRate = 5000;
    move.DynamicParameter.AccelerationRate = 10000;
    move.DynamicParameter.DecelerationRate = 10000;
    move.DynamicParameter.JerkRate = 65535;
    move.ToolNo = 1;
    const LRob_typeServerCmdMoveAxesAbs wire = ex_big_little_endian(&move);
    for (UInt id = 1; id <= RL_SERVER_NUMBER_OF_ACR_ENTRIES; ++id) {
        LRob_typeServerACREntry &e = sheet->statAcr.acrEntries[id];
        memset(static_cast<void *>(&e), 0, sizeof e);
        e.cmds.cmdPayloadBuffer.orderNumber[1] = id;
        if (emitters) {
            e.cmd.Type = 7005;
            e.cmd.ExecMode = 2;
            e.state = RL_SERVER_STATE_CMD_ACTIVE;
            e.cmds.cmdPayloadBuffer.state = RL_SERVER_STATE_MSG_PROCESSED;
            e.trigger.cmdHeader.EmitterID[0] = static_cast<SInt>(id);
        } else {
            e.cmd.Type = 2101;
            e.cmds.cmdPayloadBuffer.state = RL_SERVER_STATE_MSG_CREATED;
            memcpy(e.cmds.cmdPayloadBuffer.data, &wire, sizeof wire);
        }
    }
    return true;
}

// Times cycles from one register state, restored before each; settled
// starts from the state after the first cycle.
void runCycles(benchmark::State &state, bool emitters, bool settled)
{
    Link link;
    if (!prepare(link, emitters)) {
        state.SkipWithError("link not initialized");
        return;
    }
    if (emitters)
        RL_TaskManagerHandler = stayActive;
    if (settled) {
        ++link.seq;
        link.cycle(0);
    }
    RobotSimData *sheet = RobotSimData::instance();
    static LRob_typeServerACR acr;
    static LRob_typeSystemState systemState;
    acr = sheet->statAcr;
    systemState = sheet->statSystemState;
    std::vector<double> micros;
    micros.reserve(1 << 16);
    char line[257];
    for (auto _ : state) {
        {
            RL_DataLockScope lock;
            sheet->statAcr = acr;
            sheet->statSystemState = systemState;
        }
        ++link.seq;
        const auto start = std::chrono::steady_clock::now();
        link.cycle(0);
        const auto end = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        do {
            memset(line, 0, sizeof line);
            pvl_get_log(line);
        } while (line[0] != 0);
    }
    if (!emitters && sheet->statAcr.acrEntries[50].state != RL_SERVER_STATE_CMD_BUFFERED_IN_PLANNER)
        state.SkipWithError("the queued moves were not handed to the planner");
    BenchReportPercentiles(state, micros);
    PlcLibraryResetForTest();
}

void BM_TaskManagerFiftyNewMoves(benchmark::State &state)
{
    runCycles(state, false, false);
}
BENCHMARK(BM_TaskManagerFiftyNewMoves)->Iterations(5000);

void BM_TaskManagerActiveMoveWith49Queued(benchmark::State &state)
{
    runCycles(state, false, true);
}
BENCHMARK(BM_TaskManagerActiveMoveWith49Queued)->Iterations(20000);

void BM_TaskManagerFiftyEmitters(benchmark::State &state)
{
    runCycles(state, true, false);
}
BENCHMARK(BM_TaskManagerFiftyEmitters)->Iterations(2000);

}  // namespace
