// Command payloads of any contents worked through the dispatcher as the task
// manager does it: a validation call, the first execution call and a later
// one, with the request flags the input picks. The first input byte picks
// the command type, the second the flags of the first execution call, the
// rest is the payload. A response never exceeds its buffer and the
// override is mirrored after every call.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "fuzz_support.h"
#include "plcsrv/datasheet/library_lock.h"
#include "plcsrv/datasheet/robot_sim_data.h"
#include "plcsrv/datasheet/robot_sim_data_testhooks.h"
#include "plcsrv/server/server_task.h"

namespace {

// The dispatcher's rows, the three undispatched codes of the tests and one
// without any entry.
const UInt kTypes[] = {9002, 1000, 1001, 5100, 9000, 1004, 2000, 9001, 5105, 5200, 5205, 5201, 5203, 5202, 5104,
                       5102, 5107, 5103, 5106, 2100, 2103, 2102, 2101, 2003, 2002, 2001, 2104, 6100, 6101, 6104,
                       6102, 6103, 6105, 6106, 5101, 5204, 1003, 7001, 7008, 5555, 5556, 1101, 2502, 4242};

void call(RobotSimData *sheet, UInt type, Byte flags)
{
    LRob_typeSystemState &ss = sheet->statSystemState;
    LRob_typeServerACREntry &entry = sheet->statAcr.acrEntries[7];
    Byte rsp[RL_SERVER_RSP_BUFFER + 16];
    memset(rsp, 0xA5, sizeof rsp);
    UInt length = 0;
    Bool active, done, error, aborted, interrupted;
    Word code, warning, info;
    RL_Server_Task(7, entry.cmds.cmdPayloadBuffer.data, type, flags & 1, (flags >> 1) & 1, (flags >> 2) & 1,
                   (flags >> 3) & 1, (flags >> 4) & 1, (flags >> 5) & 1, 7, 0, rsp, &length, &active, &done, &error,
                   &aborted, &interrupted, &code, &warning, &info, sheet->instSimRobot, &ss, sheet->instPathPlanner,
                   &sheet->statPersistentData, &sheet->statLoggingDB, &ss.taskManager.sequencing,
                   &ss.alarmMessageLog, &entry.cmdMemory, &sheet->statAcr, &sheet->statOptionalCyclic);
    FUZZ_CHECK(length <= RL_SERVER_RSP_BUFFER);
    for (size_t i = RL_SERVER_RSP_BUFFER; i < sizeof rsp; ++i)
        FUZZ_CHECK(rsp[i] == 0xA5);
    FUZZ_CHECK(ss.commandedSpeedOverride == sheet->instSimRobot->override);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    PlcLibraryResetForTest();
    RobotSimData *sheet = RobotSimData::instance();
    sheet->statPersistentData.tools[0].isAvailable = 1;
    sheet->statPersistentData.frames[0].isAvailable = 1;
    sheet->statSystemState.mandatoryCMDs.exchangeConfig = 1;
    const UInt type = kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])];
    LRob_typeServerACREntry &entry = sheet->statAcr.acrEntries[7];
    entry.cmd.Type = type;
    entry.state = 4;
    const size_t payload = size - 2 < sizeof entry.cmds.cmdPayloadBuffer.data ? size - 2
                                                                               : sizeof entry.cmds.cmdPayloadBuffer.data;
    memcpy(entry.cmds.cmdPayloadBuffer.data, data + 2, payload);
    RL_DataLockScope lock;
    call(sheet, type, 1);
    call(sheet, type, static_cast<Byte>(data[1] & 0x3E));
    call(sheet, type, static_cast<Byte>(data[1] & 0x06));
    // Any queued lines go, so that the queue never decides what runs.
    FuzzDrainPlcLog();
    return 0;
}
