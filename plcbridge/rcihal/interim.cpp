// Interim stand-ins until the controller link is built: no address is read
// and both link threads end at once.

#include <stdio.h>

#include "plcbridge/rcihal/rci_link.h"

namespace plcbridge {

void init_network(void) { printf("controller link not built: no controller address\n"); }

void *socket_thread(void *) { return nullptr; }

void *socket_status_thread(void *) { return nullptr; }

}  // namespace plcbridge
