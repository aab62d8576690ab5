// The ports-ready line of robotctl's start.

#include "robotctl/tm_portsready.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include "basetools/systhread.h"
#include "basetools/tools_config.h"
#include "basetools/tools_log.h"
#include "cmdiface/clientlink/jcmmodbusslave.h"
#include "cmdiface/clientlink/kxcmdfbkcnde.h"
#include "exthal/kxexhaltcpcmdthread.h"
#include "exthal/kxexhaltcpcycledatathread.h"

namespace {

// The XML-RPC server's port (its server keeps the number to itself).
const int kXmlrpcPort = 20003;

// Socket inodes of this process's descriptors.
std::set<unsigned long> ownSocketInodes()
{
    // When the descriptor folder cannot be opened the set comes back empty, so addPorts matches no
    // socket and the expected ports are reported as not open.
    std::set<unsigned long> inodes;
    DIR *dir = opendir("/proc/self/fd");
    if (dir == nullptr) return inodes;
    while (struct dirent *e = readdir(dir)) {
        char path[64], target[64];
        if (snprintf(path, sizeof path, "/proc/self/fd/%s", e->d_name) >= (int)sizeof path) continue;
        const ssize_t n = readlink(path, target, sizeof target - 1);
        // Entries that are no links, such as "." and "..", fail here and are passed over. readlink
        // writes no end of string, so one byte of target was kept free for it.
        if (n <= 0) continue;
        target[n] = '\0';
        unsigned long inode = 0;
        // A socket's link reads like "socket:[48213]", which puts 48213 in the set; links of files
        // and pipes do not match the pattern.
        if (sscanf(target, "socket:[%lu]", &inode) == 1) inodes.insert(inode);
    }
    closedir(dir);
    return inodes;
}

// Adds the local ports of the table's sockets in state wantState (hex, as
// the kernel writes it; nullptr: any) whose inode is one of ours.
void addPorts(const char *table, const char *wantState, const std::set<unsigned long> &own, std::set<int> *out)
{
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the column names
    while (std::getline(in, line)) {
        char local[64], remote[64], state[8];
        // Fields read with an asterisk do not count in sscanf's result, so a full row gives 4:
        // local, remote, state and inode. The pairs joined by a colon, such as tx:rx, are one
        // field.
        unsigned long inode = 0;
        // sl local remote st tx:rx tr:when retrnsmt uid timeout inode
        if (sscanf(line.c_str(), "%*s %63s %63s %7s %*s %*s %*s %*s %*s %lu", local, remote, state, &inode) != 4)
            continue;
        if (wantState != nullptr && strcmp(state, wantState) != 0) continue;
        if (own.count(inode) == 0) continue;
        // The port is the hex number after the last colon: "0100007F:4E23" gives 0x4E23 = 20003. A
        // port bound for both IPv4 and IPv6 lands in the set once.
        const char *colon = strrchr(local, ':');
        if (colon != nullptr) out->insert((int)strtol(colon + 1, nullptr, 16));
    }
}

std::string portList(const std::set<int> &ports)
{
    std::string text;
    // The set is sorted, so {8060, 502} gives "502 8060"; an empty set gives an empty text.
    for (int p : ports) text += (text.empty() ? "" : " ") + std::to_string(p);
    return text;
}

// Works one way: a port that is held but not expected does not count as a difference.
std::set<int> missing(const std::set<int> &expected, const std::set<int> &held)
{
    std::set<int> out;
    for (int p : expected)
        if (held.count(p) == 0) out.insert(p);
    return out;
}

// Carries the bound from PortsReadyStart to the thread, whose argument is not used.
int g_boundMs = 0;

// The monotonic clock does not jump when the wall clock is set, so the deadline stays boundMs
// away.
long long monotonicMs()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

void *waitAndReport(void *)
{
    // The bound is kept by the clock: each look at the socket tables takes
    // time of its own, as long as the pause between them or longer.
    const long long deadline = monotonicMs() + g_boundMs;
    const PortSet expected = PortsExpected();
    // The first look comes before the loop, so a bound of 0 still reports what is really held.
    PortSet held = PortsHeld();
    while (monotonicMs() < deadline) {
        if (missing(expected.tcp, held.tcp).empty() && missing(expected.udp, held.udp).empty()) break;
        struct timespec pause = {0, 20 * 1000000L};
        nanosleep(&pause, nullptr);
        // Looking again after the pause means the line tells the newest state, also when the
        // deadline ends the loop.
        held = PortsHeld();
    }
    const std::string line = PortsReadyLine(held, expected);
    printf("%s\n", line.c_str());
    fflush(stdout);
    Write_Log(LOG_INFO, "%s", line.c_str());
    return nullptr;
}

}  // namespace

PortSet PortsExpected(void)
{
    PortSet s;
    s.tcp = {PORT_TP_RCVCMD,        PORT_TP_FBKSTATE,           PORT_TP_RCVFILE,
             PORT_TP_OPEN_FBKSTATE, PORT_WEB_RCVCMD,            PORT_WEB_FBKSTATE,
             PORT_WEB_RCVFILE,      PORT_WEB_FBKCTLMSSTATE,     PORT_WEB_TORQUESYS_STATE,
             PORT_NODEJS_RCVCMD,    PORT_NODEJS_FBKSTATE,       PORT_NODEJS_RCVFILE,
             PORT_TP_RTDE,          PORT_TP_ROBOT_COMMON_STATE, PORT_TP_ROBOT_SPECIAL_STATE,
             PORT_TP_ROBOT_REALTIME_STATE, kXmlrpcPort};
    // The heartbeat port as its server reads it.
    int heartbeat = PORT_TP_ROBOT_PLC_COM;
    char value[256] = {0};
    // The built-in heartbeat port stands unless the entry is found.
    if (ConfigFindEntry(EXHAL_ROBOT_CONFIG, "RobotPort", "CTRL_Port", nullptr, value) == 0) heartbeat = atoi(value);
    s.tcp.insert(heartbeat);
    char ip[sizeof modbusSlave.ip] = {0};
    uint16_t modbus = 0;
    uint8_t slaveId = 0;
    // A failed read or port 0 means that no Modbus port is expected.
    if (jcmModbusSlaveGetParam(ip, &modbus, &slaveId) == 0 && modbus != 0) s.tcp.insert(modbus);
    s.udp = {CNDE_UDP_PORT, PORT_UDP_ROBOT_RCVCMD};
    return s;
}

PortSet PortsHeld(void)
{
    // Taken before the tables are read: a socket opened in between is not matched in this look but
    // can be in the next.
    const std::set<unsigned long> own = ownSocketInodes();
    PortSet s;
    addPorts("/proc/self/net/tcp", "0A", own, &s.tcp);  // 0A: listening
    addPorts("/proc/self/net/tcp6", "0A", own, &s.tcp);
    // UDP sockets do not listen, so their rows are taken in whatever state they are.
    addPorts("/proc/self/net/udp", nullptr, own, &s.udp);
    addPorts("/proc/self/net/udp6", nullptr, own, &s.udp);
    return s;
}

std::string PortsReadyLine(const PortSet &held, const PortSet &expected)
{
    std::string line = "ports ready: holding TCP " + portList(held.tcp) + " and UDP " + portList(held.udp);
    const std::set<int> tcp = missing(expected.tcp, held.tcp), udp = missing(expected.udp, held.udp);
    std::string failed;
    if (!tcp.empty()) failed += "TCP " + portList(tcp);
    // The comma is needed only after a TCP part: 8080 and 20007 missing give "TCP 8080, UDP
    // 20007".
    if (!udp.empty()) failed += (failed.empty() ? "UDP " : ", UDP ") + portList(udp);
    return line + "; could not open: " + (failed.empty() ? "none" : failed);
}

int PortsReadyStart(int boundMs)
{
    // Must be set before the thread is created, as the thread computes its deadline from it at
    // once.
    g_boundMs = boundMs;
    return SysThreadCreate(nullptr, "portsready", 1, 0, 1, waitAndReport, nullptr) == 0 ? 0 : -1;
}
