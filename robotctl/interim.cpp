// Switched-off bodies until the immediate commands and the two task cycles
// are built: immediate commands answer "0", the 10 ms cycle keeps what
// start-up set, the 1 ms thread records nothing.

#include <stdio.h>

#include "robotctl/taskmanager.h"
#include "robotctl/tm_services.h"

int HandleImdiCmd(COMMAND_INTERACTION cmd)
{
    snprintf(cmd.msgcontent, sizeof cmd.msgcontent, "0");
    send_reply_cmd(&cmd);
    return 0;
}

void TaskProcessCycle(void) {}

void TimedTaskCycle(void) {}
