// The one-slot sequence step on inputs of any contents: the first four bytes
// choose the PLC's slot position, the reply slot's position and length and
// how many cycles run; the rest is the PLC image, read again in every cycle
// with the sequence number moved on. Nothing is read past the image nor
// written past the reply slot.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "../plcsrv/datasheet/tests/fake_bridge.cpp"
#include "fuzz_support.h"
#include "plcsrv/datasheet/library_lock.h"
#include "plcsrv/datasheet/robot_sim_data.h"
#include "plcsrv/datasheet/robot_sim_data_testhooks.h"
#include "plcsrv/server/server_sequence.h"
#include "plcsrv_interface.h"

namespace {

enum { IMAGE = 256, GUARD = 32, MAX_CYCLES = 8 };

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    PlcLibraryResetForTest();
    FakeBridgeReset();
    FakeBridgeRegisterAll();
    pvl_set_open_callback_funs(true);
    RobotSimData *sheet = RobotSimData::instance();
    const DInt inPos = data[0];
    const DInt outPos = data[1];
    const DInt outLength = data[2];
    const int cycles = data[3] % MAX_CYCLES + 1;
    // The image at the end of its buffer, so that a read past it is seen.
    uint8_t in[IMAGE];
    memset(in, 0, sizeof in);
    memcpy(in, data + 4, size - 4 < size_t(IMAGE) ? size - 4 : size_t(IMAGE));
    uint8_t out[IMAGE + GUARD];
    memset(out, 0xA5, sizeof out);
    UInt seqNumber = 0, memory = 0;
    for (int i = 0; i < cycles; ++i) {
        if (inPos + 2 <= IMAGE)
            in[inPos + 1] = static_cast<uint8_t>(in[inPos + 1] + 1);
        RL_DataLockScope lock;
        LRob_typeSystemState &ss = sheet->statSystemState;
        RL_ServerHandleSeq(in, inPos, out, outPos, outLength, &seqNumber, &memory, &sheet->statAcr,
                           &sheet->statLoggingDB, &ss.alarmMessageLog, &sheet->statCyclic.ServerToClient.state,
                           &sheet->statOptionalCyclic, sheet->instSimRobot, sheet->instPathPlanner, &ss,
                           &sheet->statPersistentData);
        for (DInt b = 0; b < static_cast<DInt>(sizeof out); ++b)
            if (b < outPos || b >= outPos + outLength || outPos + outLength > IMAGE)
                FUZZ_CHECK(out[b] == 0xA5);
    }
    FuzzDrainPlcLog();
    return 0;
}
