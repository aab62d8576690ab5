// Text received on a client command port (8080): the frame splitter, the
// frame parser and the routing into the command queues, then the frame that
// the controller builds from each routed command read back by the same parser
// and sent as a reply through the reply ring.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "fuzz_support.h"

namespace {

// A head longer than the record keeps is cut to 8 characters; a cut head
// that ends in 'I' cannot be told from the separator that follows it.
bool HeadSurvivesFrame(const COMMAND_INTERACTION &cmd)
{
    size_t len = strnlen(cmd.msghead, sizeof cmd.msghead);
    return len < sizeof cmd.msghead - 1 || cmd.msghead[len - 1] != 'I';
}

void CheckRoundTrip(const COMMAND_INTERACTION &cmd)
{
    static char frame[FRAME_TEXT_SIZE];
    MakeData_Command(&cmd, frame);
    FUZZ_CHECK(strlen(frame) < FRAME_TEXT_SIZE - 1);
    if (!HeadSurvivesFrame(cmd)) return;
    FUZZ_CHECK(ParseData_Command(frame, (int)strlen(frame), cmd.CmdSrc) == 1);
    std::vector<COMMAND_INTERACTION> again = FuzzTakeCommands();
    FUZZ_CHECK(again.size() == 1);
    const COMMAND_INTERACTION &back = again[0];
    FUZZ_CHECK(back.nType == cmd.nType);
    FUZZ_CHECK(back.CmdSrc == cmd.CmdSrc);
    FUZZ_CHECK(strcmp(back.msghead, cmd.msghead) == 0);
    FUZZ_CHECK(strcmp(back.msgcontent, cmd.msgcontent) == 0);
    FUZZ_CHECK(back.nMsglen == cmd.nMsglen);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzWorld();
    const char *buffer = FuzzReceivedText(data, size);

    FuzzDeliverReceived(buffer, TASK_MSG_TYPE_8080);
    for (const COMMAND_INTERACTION &cmd : FuzzTakeCommands()) {
        FUZZ_CHECK(cmd.nType >= 101 && cmd.nType <= 1500);
        FUZZ_CHECK(cmd.CmdSrc == TASK_MSG_TYPE_8080);
        FUZZ_CHECK(memchr(cmd.msghead, 0, sizeof cmd.msghead) != nullptr);
        FUZZ_CHECK(memchr(cmd.msgcontent, 0, sizeof cmd.msgcontent) != nullptr);
        CheckRoundTrip(cmd);
        // The reply to the command goes through the ring and its frame builder.
        send_reply_cmd(&cmd);
        FUZZ_CHECK(ReplyCmdPass() == 1);
    }
    return 0;
}
