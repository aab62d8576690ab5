// Safety-board services against two simulated boards: firmware upgrade, log
// read-out into /tmp with its archive, and the version texts.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "basetools/sysroot.h"
#include "exthal/kxexhalDrvapp.h"
#include "fsboard_fixture.h"
#include "peridrv/jdevfuncsafetyservice.h"
#include "robotctl/tests/robotctl_process.h"

namespace {

using fssim::Bytes;

// Calls each service as one blocking function against the two simulated boards and then checks the
// commands they recorded, the files under the test root and the returned text. Board behaviour and
// input files must be set up before the call. Bad files or names give -2, a silent board or a busy
// service -1, and after success or failure the two pause flags must be 0 again.
std::string Pattern(size_t n)
{
    std::string s(n, '\0');
    // The pattern repeats after 256 bytes, not after 200, so 200-byte blocks that were swapped or
    // sent twice would change the joined content: block one starts with 3, block two with 1403 mod
    // 256 = 123.
    for (size_t i = 0; i < n; ++i) s[i] = (char)(i * 7 + 3);
    return s;
}

std::vector<int> Commands(fssim::Board &b)
{
    std::vector<int> c;
    for (const auto &f : b.frames()) c.push_back(f.cmd());
    return c;
}

TEST_F(SafetyBoards, UpgradeSendsTheFileInBlocksToBothBoards)
{
    struct {
        size_t size;
        // 450 bytes end in a short block of 50. 400 is an exact multiple of 200 and ends in an
        // empty block, so both sizes need three.
        std::vector<size_t> blocks;
    } rows[] = {{450, {200, 200, 50}}, {400, {200, 200, 0}}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.size);
        b1->clear();
        b2->clear();
        const std::string content = Pattern(r.size);
        root.writeFile("/tmp/fw.bin", content);
        ASSERT_EQ(0, jexhSafetyBoardFirmUpgrade("fw.bin"));
        for (fssim::Board *b : {b1.get(), b2.get()}) {
            EXPECT_EQ((std::vector<int>{0xF0, 0xF1, 0xF1, 0xF1, 0xF2}), Commands(*b));
            std::string got;
            const auto blocks = b->withCommand(0xF1);
            for (size_t i = 0; i < blocks.size(); ++i) {
                EXPECT_EQ(r.blocks[i], blocks[i].length());
                EXPECT_TRUE(blocks[i].crcOk);
                // Cuts off the six header bytes and the three trailer bytes, leaving the file
                // data.
                got.append(blocks[i].bytes.begin() + 6, blocks[i].bytes.end() - 3);
            }
            EXPECT_EQ(content, got);
        }
        EXPECT_EQ(0, (int)rtPauseInputFlag);
        EXPECT_EQ(0, (int)rtPauseOutputFlag);
    }
}

TEST_F(SafetyBoards, UpgradeWithBoardTwoAbsentAndALateLinkAnswer)
{
    root.writeFile("/tmp/fw.bin", Pattern(10));
    // A descriptor of -1 takes board 2 out; the upgrade must still succeed with board 1, and ten
    // bytes fit into one block.
    close(g_fd_uart2);
    g_fd_uart2 = -1;
    b1->lateAnswerBeforeErase = true;  // skipped by the erase's receive
    EXPECT_EQ(0, jexhSafetyBoardFirmUpgrade("fw.bin"));
    EXPECT_EQ((std::vector<int>{0xF0, 0xF1, 0xF2}), Commands(*b1));
    EXPECT_EQ(0u, b2->count());
}

TEST_F(SafetyBoards, BadFirmwareNameErasesNothing)
{
    std::filesystem::create_directories(root.path("/tmp/dir"));
    // The file exists, so "a/b" must be refused for its form and not because nothing is found.
    root.writeFile("/tmp/a/b", "x");
    for (const char *name : {"", "a/b", "dir", "missing.bin", "../tmp/fw.bin"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(-2, jexhSafetyBoardFirmUpgrade(name));
    }
    // Lets any frame that was sent reach the boards before they are counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(0u, b1->count());
    EXPECT_EQ(0u, b2->count());
}

TEST_F(SafetyBoards, LogReadOutFilesAndArchive)
{
    b1->setLog({Bytes(200, 'a'), Bytes(100, 'b')});
    b2->setLog({Bytes(5, 'z')});
    ASSERT_EQ(0, jexhGetSafetyBoardLog());
    EXPECT_EQ(std::string(200, 'a') + std::string(100, 'b'), root.readFile("/tmp/KX_SAFE_H7_LOG1.log"));
    EXPECT_EQ(std::string(5, 'z'), root.readFile("/tmp/KX_SAFE_H7_LOG2.log"));
    // One request per block plus three that do not depend on the log size: 2 + 3 = 5 for board 1,
    // 1 + 3 = 4 for board 2.
    EXPECT_EQ(5u, b1->withCommand(0xE2).size());
    EXPECT_EQ(4u, b2->withCommand(0xE2).size());
    EXPECT_EQ(0, (int)rtPauseInputFlag);
    std::string listing;
    // The listing must hold bare file names, without the directory they were packed from.
    ASSERT_EQ(0, RunCapturing("tar -tzf '" + root.path("/tmp/KX_SAFE_H7_LOG.tar.gz") + "'", &listing));
    EXPECT_EQ("KX_SAFE_H7_LOG1.log\nKX_SAFE_H7_LOG2.log\n", listing);
}

TEST_F(SafetyBoards, LogReadOutDoesNotFollowAPlantedLink)
{
    root.writeFile("/victim", "keep");
    std::filesystem::create_directories(root.path("/tmp"));
    std::filesystem::create_symlink(root.path("/victim"), root.path("/tmp/KX_SAFE_H7_LOG1.log"));
    // A log path that is already a symbolic link makes the read-out fail before a request goes
    // out: board 1 records nothing and the link's target keeps its text.
    EXPECT_EQ(-2, jexhGetSafetyBoardLog());
    EXPECT_EQ("keep", root.readFile("/victim"));
    EXPECT_EQ(0u, b1->count());
    EXPECT_EQ(0, (int)rtPauseOutputFlag);
}

TEST_F(SafetyBoards, SilentBoardEndsTheServiceAfterItsTimeOut)
{
    b1->answerServices = false;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(-1, jexhGetSafetyBoardLog());
    // The bound is wide; it tells a time-out from a hang rather than measuring it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(0, (int)rtPauseInputFlag);
    EXPECT_EQ(0, (int)rtPauseOutputFlag);
    EXPECT_EQ(-1, jdevGetSafetyFirmVersionInternal());
}

TEST_F(SafetyBoards, OneServiceAtATime)
{
    b1->answerServices = false;  // keeps the read-out busy for its time-out
    root.writeFile("/tmp/fw.bin", "x");
    std::thread log([] { EXPECT_EQ(-1, jexhGetSafetyBoardLog()); });
    // The read-out holds the service once its first request is on the line.
    for (int i = 0; i < 10000 && b1->withCommand(0xE2).empty(); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(b1->withCommand(0xE2).empty()) << "the log read-out never began";
    // The second service is refused at once instead of waiting its turn, and the missing 0xF0
    // below shows that no erase was sent.
    EXPECT_EQ(-1, jexhSafetyBoardFirmUpgrade("fw.bin"));
    log.join();
    EXPECT_EQ(0u, b1->withCommand(0xF0).size());
}

TEST_F(SafetyBoards, VersionTexts)
{
    struct {
        const char *a, *b, *text;
    } rows[] = {{"V1.2", "V1.2", "V1.2"}, {"V1.2", "V1.3", "A: V1.2-B:V1.3"}};
    char version[1024];
    // Nothing has been fetched from the boards yet, so there is no text to return. In the loop the
    // internal call fetches the versions and the public one returns them as text, written once
    // when both are equal.
    EXPECT_EQ(-1, jexhGetSafetyFirmVersion(version));
    for (const auto &r : rows) {
        b1->setVersion(r.a);
        b2->setVersion(r.b);
        ASSERT_EQ(0, jdevGetSafetyFirmVersionInternal());
        ASSERT_EQ(0, jexhGetSafetyFirmVersion(version));
        EXPECT_STREQ(r.text, version);
    }
}

}  // namespace
