#ifndef PLCSRV_SERVER_SERVER_NETWORK_TESTHOOKS_H
#define PLCSRV_SERVER_SERVER_NETWORK_TESTHOOKS_H

// Hooks of server_network for tests, benchmarks and fuzz programs: production
// code does not call them.

#include "server_network.h"

// Tests only: the layer's statics as at library load.
void RL_ServerNetworkReset(void);

#endif
