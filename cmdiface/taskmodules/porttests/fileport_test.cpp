#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>

#include "cmdiface/taskmodules/jtcpointtable.h"
#include "exthal/kxexhaltcpcmdthread.h"
#include "test_root.h"
#include "basetools/tests/test_paths.h"

namespace {

const std::string kClient = SourcePath("/cmdiface/taskmodules/porttests/fileportclient.py");

struct in_addr address(const char *text)
{
    struct in_addr a;
    inet_pton(AF_INET, text, &a);
    return a;
}

class FilePortTest : public ::testing::Test {
protected:
    void SetUp() override { setenv(EXHAL_LOOPBACK_ENV, "1", 1); }
    void TearDown() override { unsetenv(EXHAL_LOOPBACK_ENV); }

    FILE_TRANSFER_REQUEST request(const char *sysPath, int port, FRAME_HEAD head) const
    {
        FILE_TRANSFER_REQUEST r;
        memset(&r, 0, sizeof r);
        snprintf(r.path, sizeof r.path, "%s", sysPath);
        r.requester = address("127.0.0.1");
        r.port = port;
        r.head = head;
        r.maxFrame = POINTTABLE_FRAME_MAX;
        return r;
    }

    // Serves one transfer while the client command runs; the client's line
    // and the serve result. The port opens once the client says it is ready
    // (and retries its connect), so that the client's start-up on a loaded
    // machine is not taken from the port's wait for a connect.
    std::pair<std::string, int> transfer(const FILE_TRANSFER_REQUEST &r, int upload, const std::string &client)
    {
        return serveWhile(r, upload, "/usr/bin/python3 " + std::string(kClient) + " " + client + " 2>&1");
    }
    std::pair<std::string, int> serveWhile(const FILE_TRANSFER_REQUEST &r, int upload, const std::string &command)
    {
        FILE *pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) return {"", -2};
        std::string out;
        char buf[512];
        if (fgets(buf, sizeof buf, pipe) != nullptr && strcmp(buf, "ready\n") != 0) out += buf;
        auto served = std::async(std::launch::async, [&] { return jtcFileTransferServe(&r, upload); });
        while (fgets(buf, sizeof buf, pipe) != nullptr) out += buf;
        pclose(pipe);
        return {out, served.get()};
    }

    TestRoot root;
};

TEST_F(FilePortTest, DownloadFramesCarryLengthAndDigest)
{
    struct Case {
        const char *what;
        size_t size;
        FRAME_HEAD head;
        const char *line;
    };
    const Case cases[] = {
        {"1000-byte table", 1000, FRAME_HEAD_POINTTABLE, "00001048 1048 md5ok\n"},
        {"empty file", 0, FRAME_HEAD_FILE, "        50 50 md5ok\n"},
        {"file larger than a block", 20000, FRAME_HEAD_FILE, "     20050 20050 md5ok\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string content(c.size, '\0');
        for (size_t i = 0; i < c.size; i++) content[i] = (char)(i * 7);
        root.writeFile("/data/t.db", content);
        const auto [line, result] =
            transfer(request("/data/t.db", PORT_XMLRPC_FILE_SEND, c.head), 0, "download 20011 127.0.0.1");
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(result, 0);
    }
}

TEST_F(FilePortTest, UploadsAreAnsweredOnlyWhenTheFrameIsComplete)
{
    struct Case {
        const char *kase;
        FRAME_HEAD head;
        const char *line;
        int result;
        bool written;  // the new content replaced the old file
    };
    const Case cases[] = {
        {"whole", FRAME_HEAD_POINTTABLE, "SUCCESS/13\n", 0, true},
        {"whole", FRAME_HEAD_FILE, "SUCCESS/13\n", 0, true},
        {"splithead", FRAME_HEAD_POINTTABLE, "SUCCESS/13\n", 0, true},
        {"splittail", FRAME_HEAD_FILE, "SUCCESS/13\n", 0, true},
        {"upper", FRAME_HEAD_POINTTABLE, "MD5FAIL/13\n", 1, true},
        {"surplus", FRAME_HEAD_FILE, "SUCCESS/13\n", 0, true},
        {"surplus", FRAME_HEAD_POINTTABLE, "NONE\n", -1, false},
        {"drop", FRAME_HEAD_FILE, "NONE\n", -1, false},
        {"abc", FRAME_HEAD_POINTTABLE, "NONE\n", -1, false},
        {"abc", FRAME_HEAD_FILE, "NONE\n", -1, false},
        {"len20", FRAME_HEAD_POINTTABLE, "NONE\n", -1, false},
    };
    const std::string fresh(5000, 'n');
    root.writeFile("/data/src.bin", fresh);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.kase) + " head " + std::to_string((int)c.head));
        root.writeFile("/data/target.db", "old");
        const std::string client = "upload 20010 127.0.0.1 " + std::to_string((int)c.head) + " " + c.kase + " " +
                                   root.path("/data/src.bin");
        const auto [line, result] = transfer(request("/data/target.db", PORT_XMLRPC_FILE_RECV, c.head), 1, client);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(root.readFile("/data/target.db"), c.written ? fresh : "old");
        // No temporary file stays beside the target.
        const auto entries = std::distance(std::filesystem::directory_iterator(root.path("/data")),
                                           std::filesystem::directory_iterator());
        EXPECT_EQ(entries, 2);
    }
}

TEST_F(FilePortTest, OnlyTheRequesterIsServed)
{
    root.writeFile("/data/t.db", std::string(1000, 'a'));
    FILE_TRANSFER_REQUEST r = request("/data/t.db", PORT_XMLRPC_FILE_SEND, FRAME_HEAD_POINTTABLE);
    // Another peer is closed at once (the client sees an empty frame or a
    // reset), and the requester, connecting right after it from the same
    // client process, is still served.
    const std::string dir = std::filesystem::path(kClient).parent_path().string();
    const std::string both = "/usr/bin/python3 -c 'import sys; sys.path.insert(0, \"" + dir +
                             "\"); import fileportclient as c\n"
                             "print(\"ready\", flush=True)\n"
                             "try: c.download(20011, \"127.0.0.2\")\n"
                             "except OSError as e: print(\"stranger\", e)\n"
                             "sys.stdout.flush(); print(\"--\"); c.download(20011, \"127.0.0.1\")' 2>&1";
    const auto [lines, result] = serveWhile(r, 0, both);
    const size_t cut = lines.find("--\n");
    ASSERT_NE(cut, std::string::npos) << lines;
    const std::string stranger = lines.substr(0, cut), right = lines.substr(cut + 3);
    EXPECT_EQ(stranger.find("1048"), std::string::npos) << stranger;
    EXPECT_EQ(right, "00001048 1048 md5ok\n");
    EXPECT_EQ(result, 0);
}

TEST_F(FilePortTest, NoClientWithinTheWaitFreesThePort)
{
    root.writeFile("/data/t.db", "x");
    FILE_TRANSFER_REQUEST r = request("/data/t.db", PORT_XMLRPC_FILE_SEND, FRAME_HEAD_POINTTABLE);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(jtcFileTransferServe(&r, 0), -1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2900));
    const auto [line, result] = transfer(r, 0, "download 20011 127.0.0.1");
    EXPECT_EQ(line, "00000049 49 md5ok\n");
    EXPECT_EQ(result, 0);
}

// The port is let go once the requester is in, so that a client that has
// its answer can start the next transfer at once: a new transfer's thread
// listens on the same port and could not while the last one's listener
// stayed open to the end of its transfer.
TEST_F(FilePortTest, ThePortIsFreeOnceTheRequesterIsIn)
{
    FILE_TRANSFER_REQUEST r = request(root.path("/data/target.db").c_str(), PORT_XMLRPC_FILE_RECV, FRAME_HEAD_FILE);
    auto served = std::async(std::launch::async, [&] { return jtcFileTransferServe(&r, 1); });
    auto connectToPort = [] {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        struct sockaddr_in to;
        memset(&to, 0, sizeof to);
        to.sin_family = AF_INET;
        to.sin_port = htons(PORT_XMLRPC_FILE_RECV);
        to.sin_addr = address("127.0.0.1");
        if (connect(fd, (struct sockaddr *)&to, sizeof to) == 0) return fd;
        close(fd);
        return -1;
    };
    int requester = -1;
    for (int i = 0; i < 5000 && requester < 0; ++i) {
        requester = connectToPort();
        if (requester < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(requester, 0) << "the transfer never listened";
    // The requester holds its transfer open (the frame's head a byte at a
    // time, each well inside the transfer's 3 s receive time-out) while the
    // port's listener is looked for among the sockets of this namespace.
    auto listening = [] {
        std::ifstream table("/proc/net/tcp");
        std::string line;
        char port[8];
        snprintf(port, sizeof port, ":%04X", PORT_XMLRPC_FILE_RECV);
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            if (local.size() > 5 && local.compare(local.size() - 5, 5, port) == 0 && state == "0A") return true;
        }
        return false;
    };
    ASSERT_EQ(send(requester, "/f/b", 4, 0), 4);
    bool portFree = false;
    for (int i = 0; i < 8000 && !portFree; ++i) {
        if (i % 200 == 199) { ASSERT_EQ(send(requester, "0", 1, 0), 1); }
        portFree = !listening();
        if (!portFree) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(portFree) << "the port still listens during the transfer";
    close(requester);
    EXPECT_EQ(served.get(), -1);
}

TEST_F(FilePortTest, TableTransfersRefuseNamesThatAreNoPlainNames)
{
    for (const char *name : {"", "../x", "a/b", "..", "."}) {
        SCOPED_TRACE(name);
        char copy[64];
        snprintf(copy, sizeof copy, "%s", name);
        EXPECT_EQ(jtcPointTableUpload(copy, address("127.0.0.1")), -1);
        EXPECT_EQ(jtcPointTableDownload(copy, address("127.0.0.1")), -1);
    }
}

}  // namespace
