#ifndef PLCBRIDGE_TESTS_PLC_PORT_H
#define PLCBRIDGE_TESTS_PLC_PORT_H

// The PLC's side of plc_side.h for tests: a failing port or link is a
// fatal test failure, as a test's own ASSERT would make it.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "plc_side.h"

inline uint16_t FreePort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

// One PLC cycle over the port, then the PLC's period.
inline void PlcCycle(PlcLink &link, PlcSim &plc)
{
    ASSERT_TRUE(PlcStep(link, plc)) << "the card's port closed";
}

// Cycles until the bridge answers, then until the link is initialized.
inline void PlcInitializeLink(PlcLink &link, PlcSim &plc)
{
    std::string why;
    ASSERT_TRUE(PlcLinkUp(link, plc, &why)) << why;
}

class PlcCommander : public PlcCommands {
public:
    PlcCommander(PlcLink &link, PlcSim &plc) : PlcCommands(link, plc) {}

    void send(uint16_t id, const std::vector<uint8_t> &payload, bool update = false)
    {
        ASSERT_TRUE(PlcCommands::send(id, payload, update)) << error();
    }
    bool waitState(uint16_t id, int state, std::chrono::milliseconds limit)
    {
        bool ok = PlcCommands::waitState(id, state, limit);
        failOnPort();
        return ok;
    }
    bool cycleUntil(const std::function<bool()> &test, std::chrono::milliseconds limit)
    {
        bool ok = PlcCommands::cycleUntil(test, limit);
        failOnPort();
        return ok;
    }

private:
    void failOnPort()
    {
        if (!error().empty()) FAIL() << error();
    }
};

#endif
