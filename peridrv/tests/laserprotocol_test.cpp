// Laser seam-sensor requests and replies as exact bytes, and the Modbus
// requests checked by an independent Modbus TCP server (libmodbus's).

#include <gtest/gtest.h>
#include <modbus.h>
#include <string.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "basetools/modbusfloat.h"
#include "peridrv/jdevlaserprotocol.h"
#include "tcppeer_sim.h"

namespace {

// Each whitespace-separated token is read as one base-16 byte, so "0A FF" gives {10, 255}. An
// empty string gives an empty vector, which is what makes "" in the request table compare equal to
// no request.
std::vector<uint8_t> Hex(const std::string &text)
{
    std::vector<uint8_t> out;
    std::istringstream in(text);
    std::string token;
    while (in >> token) out.push_back((uint8_t)std::stoi(token, nullptr, 16));
    return out;
}

// Builds one request through the global block: jdevMakeDataPacket takes no program number, so
// weldId is put in ltsb.weld_id first and stays there after the call. The builder must return 0
// even where a command has no request; only the length tells the two apart, and a length of 0 or
// less becomes an empty vector.
std::vector<uint8_t> Request(int protocol, int cmd, int weldId = 0)
{
    ltsb.weld_id = (uint8_t)weldId;
    uint8_t buf[LASER_REQUEST_MAX] = {0};
    int len = -1;
    EXPECT_EQ(0, jdevMakeDataPacket(protocol, (uint8_t)cmd, buf, &len));
    return std::vector<uint8_t>(buf, buf + (len > 0 ? len : 0));
}

class LaserProtocolTest : public ::testing::Test {
protected:
    // ltsb is a global that outlives each test, so values parsed by one test would otherwise
    // satisfy the checks of the next.
    void SetUp() override { memset(&ltsb, 0, sizeof ltsb); }

    // The reply is copied to the front of a zeroed buffer of full size, so bytes past a short
    // reply read as 0 and not as stack contents.
    int8_t Parse(int protocol, const std::vector<uint8_t> &reply)
    {
        uint8_t buf[LASER_REPLY_SIZE] = {0};
        memcpy(buf, reply.data(), reply.size() < sizeof buf ? reply.size() : sizeof buf);
        return jdevParseDataPacket(protocol, buf, (uint8_t)reply.size());
    }
};

TEST_F(LaserProtocolTest, RequestsAreTheExactBytes)
{
    // In the Modbus rows bytes 0-1 are the transaction (34 3F on writes, 46 63 on reads), 2-3 are
    // zero, 4-5 count the bytes that follow, 6 is the unit and 7 the function. For protocol 102,
    // command 1, the count 9 is unit 1 + function 1 + register 2 + quantity 2 + byte count 1 +
    // value 2. Pairs of rows pin the program limits: 63 goes out as 3F but 70 as 0, and for
    // protocol 105 49 goes out as 31 but 50 as 0.
    struct Case {
        int protocol, cmd, weldId;
        const char *hex;  // empty: no request
    } cases[] = {
        {101, 1, 7, "04 01 01 07"}, {101, 2, 0, "04 01 02 01"}, {101, 3, 0, "04 01 03 00"},
        {101, 4, 0, "04 01 04 01"}, {101, 5, 0, "04 01 05 00"}, {101, 6, 0, "04 01 06 01"},
        {101, 7, 0, "04 01 07 00"}, {101, 8, 0, "07 01 08 01"}, {101, 9, 0, "07 06 09 01"},
        {101, 10, 0, "07 06 0A 01"}, {101, 11, 0, "07 01 0B 01"}, {101, 12, 0, "00 00 00 00"},
        {102, 1, 63, "34 3F 00 00 00 09 01 10 00 06 00 01 02 00 3F"},
        {102, 1, 70, "34 3F 00 00 00 09 01 10 00 06 00 01 02 00 00"},
        {102, 2, 0, "34 3F 00 00 00 0B 01 10 00 04 00 02 04 00 FF 00 FF"},
        {102, 3, 0, "34 3F 00 00 00 0B 01 10 00 04 00 02 04 00 00 00 00"},
        {102, 4, 0, "34 3F 00 00 00 09 01 10 00 05 00 01 02 00 FF"},
        {102, 6, 0, "34 3F 00 00 00 09 01 10 00 05 00 01 02 00 FF"},
        {102, 5, 0, "34 3F 00 00 00 09 01 10 00 05 00 01 02 00 00"},
        {102, 7, 0, "34 3F 00 00 00 09 01 10 00 05 00 01 02 00 00"},
        {102, 8, 0, ""}, {102, 9, 0, ""},
        {102, 10, 0, "46 63 00 00 00 06 01 03 00 00 00 05"},
        {102, 11, 0, "46 63 00 00 00 06 01 03 00 06 00 01"},
        {103, 1, 9, "34 3F 00 00 00 09 01 10 01 02 00 01 02 00 09"},
        {103, 2, 0, "34 3F 00 00 00 09 01 10 01 00 00 01 02 00 01"},
        {103, 3, 0, "34 3F 00 00 00 09 01 10 01 00 00 01 02 00 00"},
        {103, 4, 0, ""}, {103, 9, 0, ""},
        {103, 10, 0, "46 63 00 00 00 06 01 03 00 02 00 05"},
        {103, 11, 0, "46 63 00 00 00 06 01 03 01 02 00 01"},
        {104, 1, 6, "34 3F 00 00 00 0B 01 10 00 14 00 02 04 00 00 00 00"},
        {104, 2, 0, "34 3F 00 00 00 0B 01 10 00 02 00 02 04 3E 7E 00 00"},
        {104, 3, 0, "34 3F 00 00 00 0B 01 10 00 02 00 02 04 00 00 00 00"},
        {104, 5, 0, ""}, {104, 8, 0, ""},
        {104, 10, 0, "46 63 00 00 00 06 01 03 00 88 00 08"},
        {104, 11, 0, "46 63 00 00 00 06 01 03 00 14 00 02"},
        {105, 1, 49, "34 3F 00 00 00 06 01 06 00 01 00 31"},
        {105, 1, 50, "34 3F 00 00 00 06 01 06 00 01 00 00"},
        {105, 2, 0, "34 3F 00 00 00 06 01 06 00 02 00 FF"},
        {105, 3, 0, "34 3F 00 00 00 06 01 06 00 02 00 00"},
        {105, 4, 0, "34 3F 00 00 00 06 01 06 00 03 00 FF"},
        {105, 5, 0, ""},
        {105, 6, 0, "34 3F 00 00 00 06 01 06 00 04 00 FF"},
        {105, 7, 0, ""}, {105, 8, 0, ""}, {105, 9, 0, ""},
        {105, 10, 0, "46 63 00 00 00 06 01 03 00 1E 00 07"},
        {105, 11, 0, "46 63 00 00 00 06 01 03 00 01 00 01"},
        {99, 2, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.protocol) + " cmd " + std::to_string(c.cmd));
        // Whole vectors are compared, so a wrong length fails as well as a wrong byte.
        EXPECT_EQ(Hex(c.hex), Request(c.protocol, c.cmd, c.weldId));
    }
    // Built again so that the checks on ltsc do not depend on the row the loop ran last. The two
    // fields match the first and last bytes of 04 01 01 07.
    Request(101, 1, 7);
    EXPECT_EQ(4, ltsc.rw_flag);
    EXPECT_EQ(7, ltsc.param);
}

// Program 5 is carried, while 6 in the table above goes out as 0.0. The float fills two registers,
// hence quantity 2, byte count 4 and a length of 0B.
TEST_F(LaserProtocolTest, SeamProgramFiveGoesOutAsADcbaFloat)
{
    // 5.0 is 0x40A00000: the high register first, each high byte first.
    EXPECT_EQ(Hex("34 3F 00 00 00 0B 01 10 00 14 00 02 04 40 A0 00 00"), Request(104, 1, 5));
}

// The steps share one ltsb and their order matters: several checks look for a value left by an
// earlier reply. The parser returns 0 when it takes data, -1 when it rejects a reply, and a byte
// of the reply for an acknowledgement.
TEST_F(LaserProtocolTest, RepliesUpdateTheBlock)
{
    // Protocol 101, command 9: FF 38 is -200, so x is -2.0.
    EXPECT_EQ(0, Parse(101, Hex("52 52 54 09 01 FF 38 00 64 FF 9C 03 E8 00 00 FC 18")));
    EXPECT_EQ(1, ltsb.camera_ref_weld_pos.idenify);
    EXPECT_FLOAT_EQ(-2.0f, ltsb.camera_ref_weld_pos.x);
    EXPECT_FLOAT_EQ(1.0f, ltsb.camera_ref_weld_pos.y);
    EXPECT_FLOAT_EQ(-1.0f, ltsb.camera_ref_weld_pos.z);
    // a and c are in thousandths, unlike x, y and z in hundredths: 03 E8 is 1000 and gives 1.0,
    // where 00 64 is 100 and gives 1.0 for y.
    EXPECT_FLOAT_EQ(1.0f, ltsb.camera_ref_weld_pos.a);
    EXPECT_FLOAT_EQ(-1.0f, ltsb.camera_ref_weld_pos.c);
    EXPECT_EQ(0, Parse(101, Hex("52 52 54 0A 00 11 22")));  // not found: all zero
    EXPECT_EQ(0, ltsb.laser_ref_weld_pos.idenify);
    EXPECT_EQ(0, Parse(101, Hex("52 52 54 08 01 00 05")));
    // The flags come out as 1, 0, 1, the low three bits of 00 05.
    EXPECT_EQ(1, ltsb.camera_status.laser_state);
    EXPECT_EQ(0, ltsb.camera_status.search_state);
    EXPECT_EQ(1, ltsb.camera_status.track_state);
    EXPECT_EQ(0, Parse(101, Hex("52 52 54 0B 01 0C")));
    EXPECT_EQ(12, ltsb.weld_config_state);
    EXPECT_EQ(3, Parse(101, Hex("52 52 54 02 03")));      // acknowledgement: its status byte
    EXPECT_EQ(-1, Parse(101, Hex("52 52 54 09 02 FF 38")));  // unknown status
    EXPECT_EQ(-1, Parse(101, Hex("52 52 55 09 01 FF 38")));  // not R R T
    // Still the value of the first reply: the two rejected ones also carried FF 38 but must not
    // touch the block.
    EXPECT_FLOAT_EQ(-2.0f, ltsb.camera_ref_weld_pos.x);

    // Protocol 102: seam found, then a flag byte 0x80 is rejected and the seam stays.
    EXPECT_EQ(0, Parse(102, Hex("46 63 00 00 00 0D 01 03 0A FF 9C 00 32 00 00 00 00 FF 00")));
    EXPECT_EQ(1, ltsb.laser_ref_weld_pos.idenify);
    // This protocol counts in tenths: FF 9C is -100 and gives -10.0, 00 32 is 50 and gives 5.0.
    EXPECT_FLOAT_EQ(-10.0f, ltsb.laser_ref_weld_pos.x);
    EXPECT_FLOAT_EQ(5.0f, ltsb.laser_ref_weld_pos.z);
    EXPECT_EQ(-1, Parse(102, Hex("46 63 00 00 00 0D 01 03 0A 00 01 00 02 00 00 00 00 80 00")));
    EXPECT_FLOAT_EQ(-10.0f, ltsb.laser_ref_weld_pos.x);
    // A read reply does not name its register, so the byte count tells the kinds apart: 0A is a
    // seam, 02 the program number.
    EXPECT_EQ(0, Parse(102, Hex("46 63 00 00 00 05 01 03 02 00 2A")));
    EXPECT_EQ(42, ltsb.weld_config_state);
    EXPECT_EQ(-1, Parse(102, Hex("46 63 00 00 00 05 01 03 04 00 2A 00 00")));  // byte count not used
    EXPECT_EQ(1, Parse(102, Hex("34 3F 00 00 00 06 01 10 00 05 00 01")));
    EXPECT_EQ(-1, Parse(102, Hex("34 3F 00 00 00 06 01 10 00 07 00 01")));  // register not listed

    // Protocol 103: first register 0 means no seam; the position becomes all zero.
    EXPECT_EQ(0, Parse(103, Hex("46 63 00 00 00 0D 01 03 0A 00 00 00 64 00 C8 00 00 00 00")));
    // The reply still carries 100 and 200 in its next registers, and the block holds the seam of
    // protocol 102, so an all-zero position shows that neither survives.
    WELD_POS zero = {};
    EXPECT_EQ(0, memcmp(&zero, &ltsb.laser_ref_weld_pos, sizeof zero));
    EXPECT_EQ(0, Parse(103, Hex("46 63 00 00 00 0D 01 03 0A 00 01 00 64 FF 38 00 00 00 00")));
    EXPECT_FLOAT_EQ(1.0f, ltsb.laser_ref_weld_pos.y);
    EXPECT_FLOAT_EQ(-2.0f, ltsb.laser_ref_weld_pos.z);
    EXPECT_EQ(2, Parse(103, Hex("34 3F 00 00 00 06 01 10 01 00 00 02")));

    // Protocol 104: the acknowledgement for register 2 returns byte 11.
    EXPECT_EQ(0x22, Parse(104, Hex("34 3F 00 00 00 06 01 10 00 02 00 22")));
    uint16_t r[2];
    ModbusFloatDcbaSet(3.6f, r);
    EXPECT_EQ(0, Parse(104, {0x46, 0x63, 0, 0, 0, 7, 1, 3, 4, (uint8_t)(r[0] >> 8), (uint8_t)r[0],
                             (uint8_t)(r[1] >> 8), (uint8_t)r[1]}));
    // 3.6 becomes 4, so the float is not cut down to 3.
    EXPECT_EQ(4, ltsb.weld_config_state);

    // Protocol 105: y and z as 32-bit values, low register first, in thousandths.
    EXPECT_EQ(0, Parse(105, Hex("46 63 00 00 00 11 01 03 0E 00 FF 00 00 00 00 E2 40 00 01 1D C0 FF FE")));
    EXPECT_EQ(1, ltsb.laser_ref_weld_pos.idenify);
    // Low register E2 40 and high register 00 01 make 0x0001E240, which is 123456. For z, 1D C0
    // and FF FE make 0xFFFE1DC0, which is -123456.
    EXPECT_FLOAT_EQ(123.456f, ltsb.laser_ref_weld_pos.y);
    EXPECT_FLOAT_EQ(-123.456f, ltsb.laser_ref_weld_pos.z);
    EXPECT_EQ(-1, Parse(105, Hex("46 63 00 00 00 05 01 03 06 00 FF")));

    // Unknown protocol: status 0, nothing changes.
    EXPECT_EQ(0, Parse(99, Hex("52 52 54 0B 01 0C")));
    // The same bytes were a valid reply under protocol 101, so the protocol number given by the
    // caller decides how they are read.
    EXPECT_EQ(1, ltsb.laser_ref_weld_pos.idenify);
}

// A libmodbus server holding a seam in its registers answers every request
// of the Modbus protocols; the parser takes its answers.
TEST_F(LaserProtocolTest, ModbusRequestsAreAnsweredByAnIndependentServer)
{
    int port = tcpsim::ClosedPort();
    modbus_t *server = modbus_new_tcp("127.0.0.1", port);
    ASSERT_NE(nullptr, server);
    // 400 holding registers cover the highest address requested, 0x102 (258); a request outside
    // the mapping would draw an exception reply.
    modbus_mapping_t *map = modbus_mapping_new(0, 0, 400, 0);
    ASSERT_NE(nullptr, map);
    int listenFd = modbus_tcp_listen(server, 1);
    ASSERT_GE(listenFd, 0);
    // Each protocol's seam is placed in the registers before a read, so the
    // writes of its commands 2 to 7 do not disturb it.
    std::atomic<int> current{0};
    // Runs on the server thread, which alone touches the registers while requests are served; only
    // the protocol number crosses threads, through the atomic.
    auto placeSeam = [map](int protocol) {
        uint16_t *reg = map->tab_registers;
        if (protocol == 102) {
            reg[0] = (uint16_t)-100;  // x -10.0
            reg[1] = 50;              // z 5.0
            reg[4] = 0xFF00;          // found: high byte of register 4
        } else if (protocol == 103) {
            reg[2] = 1;               // found
            reg[3] = 250;             // y 2.5
            reg[4] = (uint16_t)-200;  // z -2.0
        } else if (protocol == 104) {
            ModbusFloatDcbaSet(12.5f, &reg[0x88]);
            ModbusFloatDcbaSet(-4.25f, &reg[0x88 + 4]);
            reg[0x88 + 6] = reg[0x88 + 7] = 0;
        } else {
            reg[30] = 0x00FF;  // found
            reg[33] = 1500;    // y 1.5: low half, high half 0
            reg[34] = 0;
            // With 0xFFFF as the high half this is 0xFFFFF448, which is -3000 thousandths.
            reg[35] = 0xF448;  // z -3.0
            reg[36] = 0xFFFF;
        }
    };
    // A plain int is enough: the server thread alone writes it and the test reads it after the
    // join.
    int served = 0;
    std::thread serve([&] {
        int fd = modbus_tcp_accept(server, &listenFd);
        if (fd < 0) return;
        uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
        for (;;) {
            int n = modbus_receive(server, query);
            if (n <= 0) break;
            // Function 3 is a read. Placing the seam here leaves the program registers alone (6,
            // 0x102, 0x14 and 1 for protocols 102 to 105), so command 11 still finds what command
            // 1 wrote.
            if (query[7] == 3) placeSeam(current.load());
            if (modbus_reply(server, query, n, map) > 0) ++served;
        }
    });
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons((uint16_t)port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The socket is already listening, so this succeeds even if the server thread has not reached
    // its accept yet.
    ASSERT_EQ(0, connect(fd, (struct sockaddr *)&addr, sizeof addr));
    // A missing reply fails the check on recv after 2 s instead of blocking the test.
    struct timeval tv = {2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    auto exchange = [&](int protocol, int cmd, int weldId) {
        std::vector<uint8_t> req = Request(protocol, cmd, weldId);
        EXPECT_EQ((ssize_t)req.size(), send(fd, req.data(), req.size(), MSG_NOSIGNAL));
        uint8_t reply[LASER_REPLY_SIZE] = {0};
        EXPECT_GT(recv(fd, reply, sizeof reply, 0), 0) << protocol << " cmd " << cmd;
        // The length passed is that of the whole buffer, not the count received, so the parser has
        // to go by the byte count inside the reply.
        return jdevParseDataPacket(protocol, reply, sizeof reply);
    };
    int requests = 0;
    for (int protocol = 102; protocol <= 105; ++protocol) {
        current = protocol;
        for (int cmd = 1; cmd <= 11; ++cmd) {
            // Commands without a request are skipped, since nothing would be answered and the
            // requests count would no longer match.
            if (Request(protocol, cmd, 3).empty()) continue;
            SCOPED_TRACE(std::to_string(protocol) + " cmd " + std::to_string(cmd));
            // Kept for its byte 11, the expected status of a write. Protocol 105, command 2 writes
            // 00 FF, so the status is FF as int8_t, which is -1 and here no rejection.
            std::vector<uint8_t> req = Request(protocol, cmd, 3);
            int8_t status = exchange(protocol, cmd, 3);
            ++requests;
            // A write echoes the low byte of its quantity (or single value)
            // at byte 11; a read is taken over.
            EXPECT_EQ(cmd < 10 ? (int8_t)req[11] : 0, status);
            if (cmd == 10) {
                EXPECT_EQ(1, ltsb.laser_ref_weld_pos.idenify);
                if (protocol == 102) {
                    EXPECT_FLOAT_EQ(-10.0f, ltsb.laser_ref_weld_pos.x);
                    EXPECT_FLOAT_EQ(5.0f, ltsb.laser_ref_weld_pos.z);
                } else if (protocol == 103) {
                    EXPECT_FLOAT_EQ(2.5f, ltsb.laser_ref_weld_pos.y);
                    EXPECT_FLOAT_EQ(-2.0f, ltsb.laser_ref_weld_pos.z);
                } else if (protocol == 104) {
                    EXPECT_FLOAT_EQ(12.5f, ltsb.laser_ref_weld_pos.x);
                    EXPECT_FLOAT_EQ(-4.25f, ltsb.laser_ref_weld_pos.z);
                } else {
                    EXPECT_FLOAT_EQ(1.5f, ltsb.laser_ref_weld_pos.y);
                    EXPECT_FLOAT_EQ(-3.0f, ltsb.laser_ref_weld_pos.z);
                }
            }
            // For protocol 104 the 3 travels as a float and must come back as a whole number.
            if (cmd == 11) {
                EXPECT_EQ(3, ltsb.weld_config_state);  // the program just written
            }
        }
    }
    // Closing the client makes modbus_receive fail, which ends the server loop; a join before this
    // would wait forever.
    close(fd);
    serve.join();
    EXPECT_EQ(requests, served);
    // Freed only after the join, because the server thread uses both the mapping and the context.
    modbus_mapping_free(map);
    close(listenFd);
    modbus_close(server);
    modbus_free(server);
}

}  // namespace
