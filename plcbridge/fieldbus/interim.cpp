// Interim stand-in until the second card's cycle is built: one line, and the
// thread ends.

#include <stdio.h>

#include "plcbridge/fieldbus/hms_thread.h"

namespace plcbridge {

void *HMS_PN_thread(void *)
{
    printf("HMS_PN_thread: this card is not served yet\n");
    return nullptr;
}

}  // namespace plcbridge
