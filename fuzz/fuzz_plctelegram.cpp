// Runs of PLC images of any contents through the exported cycle entry with
// the fake bridge registered and switched on: the input is cut into 256-byte
// images (the last one padded with zeros), one cycle each. The reply never
// leaves its 256 bytes, its lifesign byte keeps its low nibble clear, and the telegram layout
// always fits the images.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "../plcsrv/datasheet/tests/fake_bridge.cpp"
#include "fuzz_support.h"
#include "plcsrv/datasheet/robot_sim_data.h"
#include "plcsrv/datasheet/robot_sim_data_testhooks.h"
#include "plcsrv_interface.h"

namespace {

enum { IMAGE = 256, GUARD = 32, MAX_CYCLES = 64 };

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    PlcLibraryResetForTest();
    FakeBridgeReset();
    FakeBridgeRegisterAll();
    pvl_set_open_callback_funs(true);
    RobotSimData *sheet = RobotSimData::instance();
    // The optional blocks take what the bridge last left in its output.
    for (int slot = 1; slot <= FAKE_BRIDGE_SLOTS; ++slot)
        memset(fakeBridgeSlots[slot].output, 0x5A, sizeof fakeBridgeSlots[slot].output);
    uint8_t in[IMAGE];
    uint8_t out[IMAGE + GUARD];
    memset(out, 0xA5, sizeof out);
    for (size_t offset = 0, cycle = 0; offset < size && cycle < MAX_CYCLES; offset += IMAGE, ++cycle) {
        const size_t n = size - offset < IMAGE ? size - offset : IMAGE;
        memset(in, 0, sizeof in);
        memcpy(in, data + offset, n);
        pvl_interpreter(in, out);
        for (size_t i = IMAGE; i < sizeof out; ++i)
            FUZZ_CHECK(out[i] == 0xA5);
        // The robot lifesign byte has a clear low nibble once written (a
        // cycle that ends early leaves the previous bytes).
        FUZZ_CHECK(out[1] == 0xA5 || (out[1] & 0x0F) == 0);
        const LRob_typeServerTelegramData &layout = sheet->statConfig.Calculated.Telegrammdata;
        if (sheet->statSystemState.state.riState != 0) {
            FUZZ_CHECK(layout.ClientServer.Acyclic.Pointer + layout.ClientServer.Acyclic.Length < IMAGE);
            FUZZ_CHECK(layout.ServerClient.Acyclic.Pointer + layout.ServerClient.Acyclic.Length < IMAGE);
            FUZZ_CHECK(layout.ServerClient.Acyclic.SEQ[0].Length >= 4);
        }
    }
    FuzzDrainPlcLog();
    return 0;
}
