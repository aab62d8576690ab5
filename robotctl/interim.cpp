// Switched-off bodies until the immediate commands and the two task cycles
// are built: immediate commands answer "0", the 10 ms cycle keeps what
// start-up set, the 1 ms thread only
// assembles the end-axle sensor records.

#include <stdio.h>

#include "cmdiface/clientlink/kxcmdfbkstate.h"
#include "robotctl/taskmanager.h"
#include "robotctl/tm_services.h"

int HandleImdiCmd(COMMAND_INTERACTION cmd)
{
    snprintf(cmd.msgcontent, sizeof cmd.msgcontent, "0");
    send_reply_cmd(&cmd);
    return 0;
}

void TaskProcessCycle(void) {}

// The timed thread assembles the end-axle sensor records every cycle.
void TimedTaskCycle(void) { AxleSensorDataProcess(); }
