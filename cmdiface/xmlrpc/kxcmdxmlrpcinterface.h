#ifndef CMDIFACE_XMLRPC_KXCMDXMLRPCINTERFACE_H
#define CMDIFACE_XMLRPC_KXCMDXMLRPCINTERFACE_H

// Helpers of the program-control and file methods.

#include <netinet/in.h>

// The IPv4 address of the client of a call, from the call information that
// the server library hands every handler (its connection record). 0, or -1
// with 0.0.0.0 when there is none (a handler called directly).
int XmlrpcCallPeer(void *callInfo, struct in_addr *peer);

#endif
