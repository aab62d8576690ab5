// Labelled datagram sockets: addressing by label under the path root.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "rtipc.h"
#include "test_root.h"

namespace {

TEST(Rtipc, LabelsAddressDatagramsAndCloseRemovesTheBoundFile)
{
    TestRoot root;
    const int rx = rtipcBufpSocket();
    ASSERT_GE(rx, 0);
    ASSERT_EQ(0, rtipcSetBufferSize(rx, RTIPC_BUFP_BUFSZ));
    ASSERT_EQ(0, rtipcSetLabel(rx, "bufp-test"));
    ASSERT_EQ(0, rtipcBind(rx, -1));
    struct stat st;
    const std::string file = root.path("/run/rtipc/bufp-test");
    EXPECT_EQ(0, stat(file.c_str(), &st));

    // The sender carries the same label but only connects, so the file still belongs to rx.
    const int tx = rtipcBufpSocket();
    ASSERT_EQ(0, rtipcSetLabel(tx, "bufp-test"));
    ASSERT_EQ(0, rtipcConnect(tx, -1));
    // The datagram waits in rx's queue, which lets one thread send first and receive afterwards.
    ASSERT_EQ(3, rtipcSend(tx, "abc", 3));
    // Zero-filled, so the three received bytes end as a string for the comparison.
    char buf[8] = {};
    EXPECT_EQ(3, rtipcRecv(rx, buf, sizeof buf));
    EXPECT_STREQ("abc", buf);

    EXPECT_EQ(0, rtipcClose(rx));
    EXPECT_NE(0, stat(file.c_str(), &st));
    EXPECT_EQ(-1, rtipcSend(tx, "x", 1)) << "no one bound the label any more";
    rtipcClose(tx);
}

TEST(Rtipc, RefusedAddressing)
{
    TestRoot root;
    const int fd = rtipcBufpSocket();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(-1, rtipcBind(fd, -1)) << "no label yet";
    // The last label has 41 characters, over the limit of 31. A refused label leaves the slot
    // unlabelled.
    for (const char *bad : {"", "../x", "a/b", ".", "a-label-that-is-far-too-long-for-its-slot"})
        EXPECT_EQ(-1, rtipcSetLabel(fd, bad)) << bad;
    ASSERT_EQ(0, rtipcSetLabel(fd, "bufp-x"));
    EXPECT_EQ(-1, rtipcBind(fd, 5)) << "only label addressing";
    // The refused bind to port 5 returned before creating any file, so connect finds none.
    EXPECT_EQ(-1, rtipcConnect(fd, -1)) << "nobody bound the label";
    // The label itself is valid here; the descriptor lookup is what fails.
    EXPECT_EQ(-1, rtipcSetLabel(12345, "bufp-x"));
    rtipcClose(fd);
}

}  // namespace
