// The Modbus requests of the laser seam sensors sent to independent Modbus
// TCP servers (pymodbus, laserseamserver.py) that hold a seam in their
// registers: each request must be answered, not refused, and the parser
// must take the answers.

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "peridrv/jdevlaserprotocol.h"
#include "pyserver_child.h"
#include "tcppeer_sim.h"

namespace {

// Reads n more bytes into adu within 2 s.
bool ReadMore(int fd, std::vector<uint8_t> *adu, size_t n)
{
    size_t want = adu->size() + n;
    while (adu->size() < want) {
        uint8_t buf[64];
        if (!Readable(fd, 2000)) return false;
        ssize_t got = recv(fd, buf, want - adu->size() < sizeof buf ? want - adu->size() : sizeof buf, 0);
        if (got <= 0) return false;
        adu->insert(adu->end(), buf, buf + got);
    }
    return true;
}

// One whole reply ADU: the MBAP header, then as many bytes as it announces.
std::vector<uint8_t> ReadAdu(int fd)
{
    std::vector<uint8_t> adu;
    if (!ReadMore(fd, &adu, 7)) return adu;
    size_t length = ((size_t)adu[4] << 8) | adu[5];
    if (length < 2 || !ReadMore(fd, &adu, length - 1)) adu.clear();
    return adu;
}

std::vector<uint8_t> Request(int protocol, int cmd)
{
    uint8_t buf[LASER_REQUEST_MAX] = {0};
    int len = 0;
    jdevMakeDataPacket(protocol, (uint8_t)cmd, buf, &len);
    return std::vector<uint8_t>(buf, buf + (len > 0 ? len : 0));
}

struct SeamWanted {
    int protocol;
    float x, y, z;  // what the server holds (laserseamserver.py), 0 where the sensor gives none
};

TEST(LaserSeamServerTest, ModbusRequestsAreAnsweredAndTheirRepliesParsed)
{
    std::string python = PymodbusPython();
    ASSERT_NE("", python) << "no python3 imports pymodbus's server: install the Debian packages python3-pymodbus "
                             "and python3-serial-asyncio (scripts/packages.txt)";
    PyServerChild servers("laserseamserver.py");
    std::string error;
    ASSERT_TRUE(servers.Start(python, &error)) << error;

    const SeamWanted seams[] = {
        {102, -12.3f, 0.0f, 4.5f},
        {103, 0.0f, -7.25f, 3.1f},
        {104, 12.5f, 0.0f, -4.25f},
        {105, 0.0f, 1.5f, -123.456f},
    };
    // The seam is read first, before the writes of commands 2 to 7 land in
    // registers of it; the program is read back last, after command 1 wrote it.
    const int order[] = {10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11};
    for (const SeamWanted &seam : seams) {
        memset(&ltsb, 0, sizeof ltsb);
        ltsb.weld_id = 3;
        struct Connection {
            int fd;
            ~Connection() { if (fd >= 0) close(fd); }
        } conn = {tcpsim::ConnectLoopback(servers.Port(seam.protocol))};
        int fd = conn.fd;
        ASSERT_GE(fd, 0) << "protocol " << seam.protocol;
        int sent = 0;
        for (int cmd : order) {
            std::vector<uint8_t> req = Request(seam.protocol, cmd);
            if (req.empty()) continue;
            SCOPED_TRACE(std::to_string(seam.protocol) + " cmd " + std::to_string(cmd));
            ++sent;
            ASSERT_EQ((ssize_t)req.size(), send(fd, req.data(), req.size(), MSG_NOSIGNAL));
            std::vector<uint8_t> reply = ReadAdu(fd);
            ASSERT_GE(reply.size(), 9u) << "no whole reply";
            // Same transaction, protocol 0, same unit, the function itself
            // (an exception would set its high bit).
            EXPECT_EQ(std::vector<uint8_t>(req.begin(), req.begin() + 4),
                      std::vector<uint8_t>(reply.begin(), reply.begin() + 4));
            EXPECT_EQ(req[6], reply[6]);
            ASSERT_EQ(req[7], reply[7]) << "exception code " << (int)reply[8];
            if (req[7] == 3) {
                EXPECT_EQ(2 * req[11], reply[8]);  // the byte count of the registers asked for
            } else {
                // A write echoes its address and its quantity (or single value).
                EXPECT_EQ(std::vector<uint8_t>(req.begin() + 8, req.begin() + 12),
                          std::vector<uint8_t>(reply.begin() + 8, reply.end()));
            }
            uint8_t buf[LASER_REPLY_SIZE] = {0};
            memcpy(buf, reply.data(), reply.size() < sizeof buf ? reply.size() : sizeof buf);
            int8_t status = jdevParseDataPacket(seam.protocol, buf, (uint8_t)reply.size());
            EXPECT_EQ(req[7] == 3 ? 0 : (int8_t)req[11], status);
            if (cmd == 10) {
                EXPECT_EQ(1, ltsb.laser_ref_weld_pos.idenify);
                EXPECT_FLOAT_EQ(seam.x, ltsb.laser_ref_weld_pos.x);
                EXPECT_FLOAT_EQ(seam.y, ltsb.laser_ref_weld_pos.y);
                EXPECT_FLOAT_EQ(seam.z, ltsb.laser_ref_weld_pos.z);
            }
            if (cmd == 11) { EXPECT_EQ(3, ltsb.weld_config_state); }
        }
        EXPECT_GE(sent, 5);
    }
}

}  // namespace
