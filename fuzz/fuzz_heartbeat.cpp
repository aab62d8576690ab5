// A request on the heartbeat port (10000): the bytes of one receive posted to
// the task side with the count read, and the task side's handling of the
// command packet into the PLC exchange variables, the simulated inputs and
// the answer packet in the heartbeat area of the state segment.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "cmdiface/clientlink/kxcmdfbkhb.h"
#include "exthal/shm_app.h"
#include "fuzz_support.h"

namespace {

// The heartbeat server receives into a buffer of this size.
constexpr size_t kReceiveSize = 256;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzWorld();
    // The state segment, exactly as large as the real one.
    static std::vector<char> segment(TASK_SHM_SIZE);
    stateFbkShmPtr = segment.data();
    if (size == 0) return 0;  // a receive of 0 bytes closes the connection instead

    const size_t got = size < kReceiveSize ? size : kReceiveSize;
    static msg_data msg;
    memset(&msg, 0, sizeof msg);
    msg.msg_type = HB10000_MSG_TYPE;
    memcpy(msg.msg, data, got);
    msg.msg_len = (long)got;

    uint16_t simBefore = 0;
    GetSimDI(&simBefore);
    RcvCmdHandleMessage(&msg);

    uint16_t sim = 0;
    GetSimDI(&sim);
    // The task side takes the first 104 bytes of a longer receive.
    if (got >= sizeof(ROBOT_HB_CMD_PKG)) {
        ROBOT_HB_CMD_PKG cmd;
        memcpy(&cmd, data, sizeof cmd);
        FUZZ_CHECK(sim == (uint16_t)(cmd.SimDI & 0xFFFF));
        PLC_CUST_VAR vars;
        GetPLCCustData(&vars);
        FUZZ_CHECK(memcmp(vars.i16, cmd.RB_Info_IoIIn, sizeof cmd.RB_Info_IoIIn) == 0);
        FUZZ_CHECK(memcmp(segment.data() + SHM_OFFSET_HB_STATE, &rb_hb_state, sizeof rb_hb_state) == 0);
    } else {
        // A shorter request changes nothing.
        FUZZ_CHECK(sim == simBefore);
    }
    return 0;
}
