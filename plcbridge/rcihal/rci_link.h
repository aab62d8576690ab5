#ifndef PLCBRIDGE_RCIHAL_RCI_LINK_H
#define PLCBRIDGE_RCIHAL_RCI_LINK_H

// The bridge's links to the controller: its address and control mode, the
// command link on port 8080 and the state link on port 8081.

namespace plcbridge {

// Reads the controller's address and the control mode.
void init_network(void);
// Thread routines; the argument is the controller's port as an intptr_t.
void *socket_thread(void *port);
void *socket_status_thread(void *port);

}  // namespace plcbridge

#endif
