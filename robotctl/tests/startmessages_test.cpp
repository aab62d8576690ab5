// The start-up messages of robotctl: the ports-ready line and the check that
// the root can be written.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "robotctl/tm_portsready.h"
#include "robotctl/tm_rootcheck.h"
#include "test_root.h"

namespace {

// A socket of the given type bound to an ephemeral loopback port (listening
// when it is a stream); its port through *port.
int BoundSocket(int type, int *port)
{
    const int fd = socket(AF_INET, type, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    // The port stays 0 from the initialiser, so bind lets the kernel pick a free one and the test
    // needs no fixed port to be unused.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, (sockaddr *)&addr, sizeof addr) != 0) return -1;
    // A datagram socket is complete once bound; a stream socket has to listen as well to hold a
    // listening port.
    if (type == SOCK_STREAM && listen(fd, 1) != 0) return -1;
    socklen_t len = sizeof addr;
    // The number the kernel chose can only be read back after bind; len goes in as the buffer size
    // and comes out as the address size.
    getsockname(fd, (sockaddr *)&addr, &len);
    *port = ntohs(addr.sin_port);
    return fd;
}

TEST(PortsReady, HeldPortsAreThoseOfThisProcess)
{
    int tcp = 0, udp = 0, connected = 0;
    const int listener = BoundSocket(SOCK_STREAM, &tcp);
    const int datagram = BoundSocket(SOCK_DGRAM, &udp);
    ASSERT_GE(listener, 0);
    ASSERT_GE(datagram, 0);
    // A connected stream socket holds no listening port.
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons((uint16_t)tcp);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // No accept is needed: the kernel completes the handshake into the listener's backlog of one.
    ASSERT_EQ(0, connect(client, (sockaddr *)&to, sizeof to));
    sockaddr_in local = {};
    socklen_t len = sizeof local;
    // connect gave the client its own local port, which is the one that must not be counted as
    // held.
    getsockname(client, (sockaddr *)&local, &len);
    connected = ntohs(local.sin_port);

    PortSet held = PortsHeld();
    EXPECT_EQ(1u, held.tcp.count(tcp));
    EXPECT_EQ(0u, held.tcp.count(connected));
    EXPECT_EQ(1u, held.udp.count(udp));
    EXPECT_EQ(0u, held.tcp.count(udp));
    close(client);
    close(listener);
    close(datagram);
    // The earlier set is a snapshot, so the ports are read anew once the sockets are closed.
    held = PortsHeld();
    EXPECT_EQ(0u, held.tcp.count(tcp));
    EXPECT_EQ(0u, held.udp.count(udp));
}

TEST(PortsReady, TheLineNamesWhatIsHeldAndWhatIsMissing)
{
    // What could not be opened is expected minus held, per protocol: in the second row 8080 and
    // 8081 are missing from {502}. In the third, 9000 is held without being expected and is still
    // listed as held. An empty held set prints nothing after its protocol name, which leaves the
    // double spaces of the last row.
    const struct {
        PortSet held, expected;
        const char *line;
    } cases[] = {
        {{{502, 8080}, {20007}}, {{502, 8080}, {20007}},
         "ports ready: holding TCP 502 8080 and UDP 20007; could not open: none"},
        {{{502}, {20007}}, {{502, 8080, 8081}, {20007}},
         "ports ready: holding TCP 502 and UDP 20007; could not open: TCP 8080 8081"},
        {{{502, 9000}, {}}, {{502}, {20006, 20007}},
         "ports ready: holding TCP 502 9000 and UDP ; could not open: UDP 20006 20007"},
        {{{}, {}}, {{8080}, {20006}}, "ports ready: holding TCP  and UDP ; could not open: TCP 8080, UDP 20006"},
    };
    for (const auto &c : cases) EXPECT_EQ(c.line, PortsReadyLine(c.held, c.expected));
}

TEST(RootCheck, ARootThatCannotBeWrittenIsSaidOnStderr)
{
    TestRoot root;
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, RootWritableCheck());
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_TRUE(std::filesystem::is_directory(root.path("/usr/local/etc/controller")));
    EXPECT_TRUE(std::filesystem::is_empty(root.path("/usr/local/etc/controller")));  // the probe is gone

    // A root below a plain file: no folder can be made there, whoever runs it.
    root.writeFile("/plain", "");
    const std::string below = root.dir() + "/plain/root";
    SysRootSet(below.c_str());
    // Reading the captured text above ended that capture, so the failing call needs its own.
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, RootWritableCheck());
    EXPECT_EQ("robotctl: cannot write under the root directory " + below +
                  " (/usr/local/etc/controller: Not a directory): it runs with no log file and saves no setting\n",
              testing::internal::GetCapturedStderr());
    // The root set above outlasts the call, so it is pointed back at the folder this test's root
    // object owns.
    SysRootSet(root.dir().c_str());
}

}  // namespace
