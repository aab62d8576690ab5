// The bridge's log on a temporary root.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "bridge_fixture.h"
#include "cncbridge/tools_log_testhooks.h"

namespace {

// Spells out the directory and file name itself instead of calling the log code's helpers, so a
// changed path there makes these tests fail.
class BridgeLogTest : public BridgeTest {
protected:
    std::string Dir() { return root_ + "/usr/local/etc/controller/rblog/focas/"; }
    std::string Today()
    {
        char date[16];
        time_t now = time(nullptr);
        struct tm tmv;
        localtime_r(&now, &tmv);
        strftime(date, sizeof date, "%Y-%m-%d", &tmv);
        return Dir() + "_focas_" + date + ".log";
    }
    std::string Read(const std::string &p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

TEST_F(BridgeLogTest, LevelsAndLongMessages)
{
    EXPECT_EQ(Write_Log(LOG_UNKNOWN, "dropped"), 0);
    EXPECT_EQ(Write_Log(LOG_DEBUG, "kept %d", 1), 1);
    // The message buffer holds 4096 bytes with its terminator, so 4095 of the 5000 characters are
    // kept.
    std::string big(5000, 'x');
    EXPECT_EQ(Write_Log(LOG_ERR, "%s", big.c_str()), 1);
    std::string text = Read(Today());
    EXPECT_EQ(text.find("dropped"), std::string::npos);
    EXPECT_NE(text.find(" DEBUG kept 1\n"), std::string::npos);
    EXPECT_NE(text.find(" ERROR " + std::string(4095, 'x') + "\n"), std::string::npos);
    struct stat st;
    ASSERT_EQ(stat(Dir().c_str(), &st), 0);
    // Fails on a permission bit outside 0755; a process mask that takes more bits away still
    // passes.
    EXPECT_EQ(st.st_mode & 0777 & ~0755, 0u);
}

// The figure after the point is a count of milliseconds, not a decimal fraction: ".5" is 5 ms and
// ".50" is 50 ms.
TEST_F(BridgeLogTest, MillisecondsWithoutLeadingZeros)
{
    char out[32];
    BridgeLogTimeText(12, 0, 0, 5, out, sizeof out);
    EXPECT_STREQ(out, "12:00:00.5");
    BridgeLogTimeText(12, 0, 0, 50, out, sizeof out);
    EXPECT_STREQ(out, "12:00:00.50");
}

TEST_F(BridgeLogTest, RotationAfterTheSizeIsPassed)
{
    mkdir(Dir().c_str(), 0755);
    { std::ofstream(Today(), std::ios::binary) << std::string(262144, 'a'); }
    // The size is checked before a message is written, and 262144 bytes are not yet above the
    // limit. This message takes the file past it, so the next one rotates first.
    EXPECT_EQ(Write_Log(LOG_WARN, "one more"), 1);
    EXPECT_NE(access((Today() + ".0").c_str(), F_OK), 0);
    EXPECT_EQ(Write_Log(LOG_WARN, "rotated"), 1);
    EXPECT_EQ(Read(Today() + ".0").find("rotated"), std::string::npos);
    EXPECT_NE(Read(Today() + ".0").find("one more"), std::string::npos);
    EXPECT_NE(Read(Today()).find("rotated"), std::string::npos);
}

TEST_F(BridgeLogTest, TrimsTheOldestOfMoreThanFortyFiles)
{
    for (int files : {40, 41}) {
        // The trim runs only during initialisation, so each round has to make the log start
        // afresh.
        BridgeLogReset();
        std::filesystem::remove_all(Dir());
        mkdir(Dir().c_str(), 0755);
        for (int i = 0; i < files; ++i) {
            char n[64];
            // Only the sort order of the names matters, so day 41 does no harm.
            snprintf(n, sizeof n, "_focas_2000-01-%02d.log", i + 1);
            std::ofstream(Dir() + n) << "x";
        }
        Write_Log(LOG_WARN, "start");
        EXPECT_EQ(access((Dir() + "_focas_2000-01-01.log").c_str(), F_OK) == 0, files == 40) << files;
        // One file goes per initialisation, so the second oldest stays in both rounds.
        EXPECT_EQ(access((Dir() + "_focas_2000-01-02.log").c_str(), F_OK), 0) << files;
    }
}

TEST_F(BridgeLogTest, APlantedLinkIsLeftAlone)
{
    mkdir(Dir().c_str(), 0755);
    std::string target = root_ + "/victim";
    { std::ofstream(target) << "keep"; }
    ASSERT_EQ(symlink(target.c_str(), Today().c_str()), 0);
    // The log file cannot be opened through the link, so initialisation fails and the message is
    // dropped.
    EXPECT_EQ(Write_Log(LOG_WARN, "nothing"), 0);
    EXPECT_EQ(Read(target), "keep");
}

TEST_F(BridgeLogTest, TwoThreadsLoggingFirstInitialiseOnce)
{
    std::thread a([] {
        for (int i = 0; i < 50; ++i) Write_Log(LOG_WARN, "a%d", i);
    });
    std::thread b([] {
        for (int i = 0; i < 50; ++i) Write_Log(LOG_WARN, "b%d", i);
    });
    a.join();
    b.join();
    std::string text = Read(Today());
    int lines = 0;
    for (char c : text) lines += c == '\n';
    // Each message ends in one newline, so two threads of 50 messages give 100.
    EXPECT_EQ(lines, 100);
}

}  // namespace
