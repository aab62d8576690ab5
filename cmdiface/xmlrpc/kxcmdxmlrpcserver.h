#ifndef CMDIFACE_XMLRPC_KXCMDXMLRPCSERVER_H
#define CMDIFACE_XMLRPC_KXCMDXMLRPCSERVER_H

// The XML-RPC server thread on TCP port 20003 (started and joined by the
// client link). Binds 127.0.0.1 only while ROBOT_BIND_LOOPBACK is set.

#include <xmlrpc-c/server.h>

void *XmlrpcRMServerThread(void *arg);

// Ends the server's serving so that its thread can be joined; a server that
// is still starting does not begin to serve.
void XmlrpcRMServerTerminate(void);
// Called after the join: the next start serves again.
void XmlrpcRMServerTerminateDone(void);

// Serves one call body as the server does: a body nested deeper than the
// server allows or declaring a document type or entity gets a fault
// response (and a log line) without being parsed; any other goes to the
// registry. callInfo is the call's session, as the handlers get it.
void XmlrpcProcessCall(xmlrpc_env *env, xmlrpc_registry *registry, const char *xml, size_t len, void *callInfo,
                       xmlrpc_mem_block **response);

// Moves the calling thread (a connection thread or a helper of the calls)
// off the real-time CPUs onto any other CPU the process may use.
void XmlrpcPlaceWorkerThread(void);

// The name of the method at a registration position (0 to 391), or nullptr.
const char *XmlrpcMethodName(int index);
// The handler registered at that position, or nullptr.
xmlrpc_method2 XmlrpcMethodHandler(int index);

#endif
