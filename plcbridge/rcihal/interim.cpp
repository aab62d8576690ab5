// Interim stand-ins until the rest of the controller link is built: the
// state link ends at once and replies are read and dropped.

#include "plcbridge/rcihal/rci_link.h"

namespace plcbridge {

void *socket_status_thread(void *) { return nullptr; }

int handle_recv_data(SOCKET_INFO *, int, char *, int, char *) { return 0; }

}  // namespace plcbridge
