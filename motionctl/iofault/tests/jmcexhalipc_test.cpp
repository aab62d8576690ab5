// The datagram IO link: frame checks, the outgoing frame, and a test peer
// exchanging frames with the two sides for a few cycles.

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "exthal/kxexhalexdevicebufpthread.h"
#include "motionctl/controller/jmctoolblock.h"
#include "motionctl/iofault/jmcexhalipc.h"
#include "rtipc.h"
#include "test_root.h"

namespace {

// An incoming frame of five words with its CRC, before any corruption.
std::vector<uint8_t> Frame(const uint16_t (&w)[5], uint8_t head = 0xA5, int length = 10)
{
    // The zero fill matters beyond the fields set below: byte 3 is never written, so it stays 0 in
    // each test frame.
    std::vector<uint8_t> f(EXHAL_FRAME_SIZE, 0);
    f[0] = f[1] = head;
    f[2] = 6;
    // The length goes in high byte first, unlike the data words. 266 is 0x010A and gives bytes 1
    // and 10, so a check that read byte 5 alone would take it for the valid length 10.
    f[4] = (uint8_t)(length >> 8);
    f[5] = (uint8_t)(length & 0xFF);
    for (int i = 0; i < 5; i++) {
        f[6 + 2 * i] = (uint8_t)(w[i] & 0xFF);
        f[7 + 2 * i] = (uint8_t)(w[i] >> 8);
    }
    // The CRC covers only the ten data bytes from byte 6 on. A frame built with another head or
    // length therefore still has a matching CRC, and the head and length cases fail for their own
    // reason.
    const uint16_t crc = jmcGetQuickCRC16(&f[6], 10);
    f[16] = (uint8_t)(crc >> 8);
    f[17] = (uint8_t)(crc & 0xFF);
    return f;
}

TEST(ExHalLink, CrcIsModbusWithItsLowByteFirst)
{
    unsigned char check[] = "123456789";
    const uint16_t swapped = jmcGetQuickCRC16(check, 9);
    // 0x4B37 is the published CRC-16/MODBUS result for the digits 1 to 9. The function returns it
    // with its bytes exchanged, as 0x374B, so the test swaps them back before comparing.
    EXPECT_EQ(0x4B37, (uint16_t)((swapped << 8) | (swapped >> 8)));
    // Byte 16 carries the low byte of the CRC.
    ctrl_to_hal_data = {};
    // A cleared image makes the ten data bytes of the frame zero, so the CRC of a plain zero array
    // is the expected one.
    CTRL_TO_HAL_DATA_FRAME_CTL f;
    packToHalFrame(&f);
    uint8_t zeros[10] = {};
    const uint16_t crc = jmcGetQuickCRC16(zeros, 10);
    EXPECT_EQ((uint8_t)(crc >> 8), f.CRC_check_H);
    EXPECT_EQ((uint8_t)(crc & 0xFF), f.CRC_check_L);
}

TEST(ExHalLink, OutgoingFrameCarriesTheImage)
{
    ctrl_to_hal_data = {0x1234, 0x00FF, {4095, 1}, 0xABCD};
    CTRL_TO_HAL_DATA_FRAME_CTL f;
    packToHalFrame(&f);
    // Each image word appears low byte first: 0x1234 becomes 0x34, 0x12 and 4095, which is 0x0FFF,
    // becomes 0xFF, 0x0F. The 16 bytes end before the CRC, which the test above covers.
    const uint8_t expected[16] = {0x5A, 0x5A, 6, 0, 0, 10, 0x34, 0x12, 0xFF, 0x00, 0xFF, 0x0F, 1, 0, 0xCD, 0xAB};
    EXPECT_EQ(0, memcmp(expected, &f, sizeof expected));
}

TEST(ExHalLink, IncomingFramesAreCheckedBeforeTheImageChanges)
{
    const uint16_t words[5] = {0x8001, 0x0003, 100, 200, 300};
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        int result;
        const char *printed;
    };
    std::vector<uint8_t> badCrc = Frame(words);
    badCrc[17] ^= 1;
    std::vector<uint8_t> badData = Frame(words);
    badData[6] ^= 1;
    std::vector<uint8_t> shortDatagram = Frame(words);
    // One byte less than a whole frame must be refused by the size passed in, before the missing
    // last byte is read.
    shortDatagram.pop_back();
    // With both head and CRC wrong, the printed text tells which check runs first: the CRC.
    std::vector<uint8_t> wrongHeadAndCrc = Frame(words, 0x5A);
    wrongHeadAndCrc[16] ^= 1;
    std::vector<uint8_t> longDatagram = Frame(words);
    longDatagram.resize(1024, 0);
    const Case cases[] = {
        {"good", Frame(words), 0, ""},
        {"good in a full datagram", longDatagram, 0, ""},
        {"crc", badCrc, -1, "crc error\n"},
        {"data under the crc", badData, -1, "crc error\n"},
        {"head", Frame(words, 0x5A), -1, "frame head error, frame_head1 = 5a,frame_head2 = 5a\n"},
        {"crc before head", wrongHeadAndCrc, -1, "crc error\n"},
        {"short", shortDatagram, -1, ""},
        {"length 9", Frame(words, 0xA5, 9), -1, ""},
        {"length 11", Frame(words, 0xA5, 11), -1, ""},
        {"length 266", Frame(words, 0xA5, 266), -1, ""},
    };
    for (const Case &c : cases) {
        // The image is set anew for each case, so a refused frame is compared with known values
        // and not with what an accepted frame left there.
        hal_to_ctrl_data = {1, 2, {3, 4}, 5};
        testing::internal::CaptureStdout();
        EXPECT_EQ(c.result, unPackFromHalFrame(c.bytes.data(), c.bytes.size())) << c.name;
        // The refusals for size and length print nothing, which the captured output proves along
        // with the result.
        EXPECT_EQ(c.printed, testing::internal::GetCapturedStdout()) << c.name;
        const HAL_TO_CTRL_STRUCT before = {1, 2, {3, 4}, 5};
        const HAL_TO_CTRL_STRUCT after = {0x8001, 0x0003, {100, 200}, 300};
        const HAL_TO_CTRL_STRUCT &want = c.result == 0 ? after : before;
        EXPECT_EQ(0, memcmp(&want, &hal_to_ctrl_data, sizeof want)) << c.name;
    }
}

TEST(ExHalLink, PeerExchangesFramesWithBothSides)
{
    TestRoot root;
    const int peerIn = rtipcBufpSocket();
    // The peer binds its receiving socket before the link is initialised, and connects its sending
    // socket only after jmcinitexhalrecv has run.
    ASSERT_GE(peerIn, 0);
    ASSERT_EQ(0, rtipcSetLabel(peerIn, "bufp-fromctrl"));
    ASSERT_EQ(0, rtipcBind(peerIn, -1));
    jmcinitexhalrecv();
    jmcinitexhalsend();
    const int peerOut = rtipcBufpSocket();
    ASSERT_EQ(0, rtipcSetLabel(peerOut, "bufp-toctrl"));
    ASSERT_EQ(0, rtipcConnect(peerOut, -1));

    for (uint16_t cycle = 1; cycle <= 5; cycle++) {
        // The second word is twice the first, so two exchanged words would show up in every cycle.
        const uint16_t words[5] = {cycle, (uint16_t)(cycle * 2), 10, 20, 30};
        const std::vector<uint8_t> f = Frame(words);
        // The frame is queued before the receive call, which then has exactly one new frame to
        // take in each cycle.
        ASSERT_EQ((ssize_t)f.size(), rtipcSend(peerOut, f.data(), f.size()));
        jmctimeoutexhalrecv();
        EXPECT_EQ(cycle, hal_to_ctrl_data.exhalSysDin);
        EXPECT_EQ(cycle * 2, hal_to_ctrl_data.exhalAxleDin);

        ctrl_to_hal_data.exhalSysDout = (uint16_t)(0x100 + cycle);
        jmctimeoutexhalsend();
        uint8_t got[2048];
        // The buffer is larger than a datagram, so the returned count is the size really sent: the
        // full datagram, not just the frame at its start.
        ASSERT_EQ(EXHAL_DATAGRAM_SIZE, rtipcRecv(peerIn, got, sizeof got));
        EXPECT_EQ(0x5A, got[0]);
        // In cycle 1 the word is 0x101, received as two bytes of 1 with the low byte first.
        EXPECT_EQ(0x100 + cycle, got[6] | (got[7] << 8));
        size_t nonZero = 0;
        for (size_t i = EXHAL_FRAME_SIZE; i < EXHAL_DATAGRAM_SIZE; i++) nonZero += got[i] != 0;
        EXPECT_EQ(0u, nonZero) << "bytes behind the frame";
    }
    // A bad frame from the peer leaves the image as it was.
    const uint16_t words[5] = {9, 9, 9, 9, 9};
    // Length 11 with a valid CRC is refused, so the image must still hold 5, the value of the last
    // good cycle.
    const std::vector<uint8_t> bad = Frame(words, 0xA5, 11);
    rtipcSend(peerOut, bad.data(), bad.size());
    jmctimeoutexhalrecv();
    EXPECT_EQ(5, hal_to_ctrl_data.exhalSysDin);
    rtipcClose(peerOut);
    rtipcClose(peerIn);
}

TEST(ExHalLink, SendThreadSendsEveryMillisecondUntilReleased)
{
    TestRoot root;
    const int peerIn = rtipcBufpSocket();
    ASSERT_EQ(0, rtipcSetLabel(peerIn, "bufp-fromctrl"));
    ASSERT_EQ(0, rtipcBind(peerIn, -1));
    // The image is filled before the thread starts, so the first datagram already carries 0x0F0F
    // and no write runs beside the thread's reads.
    ctrl_to_hal_data = {0x0F0F, 0, {0, 0}, 0};
    ASSERT_EQ(0, jmcExHalSendThreadCreate());
    uint8_t got[EXHAL_DATAGRAM_SIZE];
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(EXHAL_DATAGRAM_SIZE, rtipcRecv(peerIn, got, sizeof got));
        EXPECT_EQ(0x0F0F, got[6] | (got[7] << 8));
    }
    // The thread is released while the peer's socket is still open, so it does not lose its
    // receiver in the middle of sending.
    EXPECT_EQ(0, jmcExHalSendThreadRelease());
    rtipcClose(peerIn);
}

TEST(ExHalLink, ReleaseWithoutCreateReturnsAtOnce)
{
    EXPECT_EQ(0, jmcExHalRecvThreadRelease());
    EXPECT_EQ(0, jmcExHalSendThreadRelease());
}

TEST(ExHalLinkDeathTest, FailEndsTheProcessWithCodeOne)
{
    // The threadsafe style runs the test binary again for the child, instead of continuing from a
    // bare fork that could inherit locks held by other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(fail("read"), testing::ExitedWithCode(1), "read");
}

}  // namespace
