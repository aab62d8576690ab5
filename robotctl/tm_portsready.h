#ifndef ROBOTCTL_TM_PORTSREADY_H
#define ROBOTCTL_TM_PORTSREADY_H

// The one line that tells a user the controller is up: once its servers have
// opened their ports (or a bound has passed), robotctl prints and logs
//
//   ports ready: holding TCP 502 8060 ... and UDP 20006 20007; could not open: none
//
// naming every port the process holds and each port of its servers that it
// does not hold ("could not open: TCP 8080" when another program had it).

#include <set>
#include <string>

struct PortSet {
    std::set<int> tcp;  // listening stream sockets
    std::set<int> udp;  // bound datagram sockets
};

// The ports the controller's servers open: the fixed ones of the client
// link, the state ports, the XML-RPC server and the configured heartbeat
// and Modbus slave ports.
PortSet PortsExpected(void);

// The ports that sockets of this process hold, from the kernel's socket
// tables of its network namespace matched against its own descriptors.
PortSet PortsHeld(void);

// The ready line for what is held and what was expected (without newline).
std::string PortsReadyLine(const PortSet &held, const PortSet &expected);

// Starts the thread that waits until every expected port is held, at most
// boundMs, then prints and logs the ready line once. 0, or -1 when the
// thread could not be started.
int PortsReadyStart(int boundMs);

#endif
