// A datagram on the UDP command port (20007): the probe test, then, for any
// other datagram, the command text through the splitter, the frame parser
// and the routing of the task side.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "exthal/kxexhaltcpcmdthread.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzWorld();
    const char *buffer = FuzzReceivedText(data, size);

    if (exhalUdpIsProbe(buffer)) {
        FUZZ_CHECK(strcmp(buffer, "5A5A") == 0);
        return 0;
    }
    FuzzDeliverReceived(buffer, UDP20007_MSG_TYPE);
    for (const COMMAND_INTERACTION &cmd : FuzzTakeCommands()) {
        FUZZ_CHECK(cmd.CmdSrc == UDP20007_MSG_TYPE);
        FUZZ_CHECK(cmd.nType >= 101 && cmd.nType <= 1500);
    }
    return 0;
}
