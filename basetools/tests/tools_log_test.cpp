#include <gtest/gtest.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "basetools/systhread.h"
#include "basetools/tools_config.h"
#include "basetools/tools_log.h"
#include "basetools/tools_log_testhooks.h"
#include "test_root.h"

namespace {

const char *kLogDir = "/usr/local/etc/controller/rblog/";
const char *kDeviceConfig = "/usr/local/etc/controller/ex_device.config";

std::string settings(int level, int type, int fileSizeKiB, int saveNum, int saveTime)
{
    char text[256];
    snprintf(text, sizeof text,
             "[HAL_CONFIG]\nKX_ECAT_CONFIG_TYPE = 0\n[RBLOG_PARAM]\nRBLOG_LEVEL = %d.000000\n"
             "RBLOG_TYPE = %d\nRBLOG_FILE_SIZE = %d\nRBLOG_SAVE_NUM = %d\nRBLOG_SAVE_TIME = %d\n",
             level, type, fileSizeKiB, saveNum, saveTime);
    return text;
}

std::string todayPrefix()
{
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    char prefix[32];
    strftime(prefix, sizeof prefix, "rblog_%Y-%m-%d", &local);
    return prefix;
}

// Runs every case on a fresh module under its own root, with no threads: the
// test moves lines to the file with LogWriterCycle.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override { LogModuleResetForTest(0); }
    void TearDown() override
    {
        SysThreadMarkRealtime(0);
        LogModuleResetForTest(1);
    }

    void configure(const std::string &content) { root.writeFile(kDeviceConfig, content); }

    std::vector<std::string> logFiles() const
    {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto &e : std::filesystem::directory_iterator(root.path(kLogDir), ec)) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string logText(const std::string &name) const { return root.readFile(kLogDir + name); }

    // Text of all log files, in name order.
    std::string allLogText() const
    {
        std::string all;
        for (const std::string &n : logFiles()) {
            all += logText(n);
        }
        return all;
    }

    void makeOldFile(const std::string &name, time_t mtime) const
    {
        root.writeFile(kLogDir + name, "old\n");
        struct timeval times[2] = {{mtime, 0}, {mtime, 0}};
        utimes(root.path(kLogDir + name).c_str(), times);
    }

    TestRoot root;
};

TEST(LogFormat, MillisecondsUnpaddedInLinesAndPaddedInFileNames)
{
    struct tm t;
    memset(&t, 0, sizeof t);
    t.tm_year = 2026 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 4;
    t.tm_hour = 9;
    t.tm_min = 8;
    t.tm_sec = 7;
    struct Case {
        int millis;
        uint32_t severity;
        const char *line;
        const char *stamp;
    };
    const Case cases[] = {
        {7, LOG_INFO, "2026-03-04 09:08:07.7 INFO msg\n", "2026-03-04-09:08:07.007"},
        {70, LOG_WARN, "2026-03-04 09:08:07.70 WARN msg\n", "2026-03-04-09:08:07.070"},
        {0, LOG_UNKNOWN, "2026-03-04 09:08:07.0 NOERR msg\n", "2026-03-04-09:08:07.000"},
        {999, LOG_ERR, "2026-03-04 09:08:07.999 ERROR msg\n", "2026-03-04-09:08:07.999"},
        {5, LOG_DEBUG, "2026-03-04 09:08:07.5 DEBUG msg\n", "2026-03-04-09:08:07.005"},
        {5, LOG_FATAL, "2026-03-04 09:08:07.5 FATAL msg\n", "2026-03-04-09:08:07.005"},
    };
    for (const Case &c : cases) {
        char line[128];
        char stamp[64];
        int len = LogFormatLine(line, sizeof line, &t, c.millis, c.severity, "msg");
        EXPECT_STREQ(c.line, line);
        EXPECT_EQ((int)strlen(c.line), len);
        LogFileStamp(stamp, sizeof stamp, &t, c.millis);
        EXPECT_STREQ(c.stamp, stamp);
    }
}

TEST_F(LogTest, QueuesLinesAtTheLevelAndWritesThemThroughTheWriter)
{
    configure(settings(2, 0, 256, 5, 30));
    EXPECT_EQ(0, Write_Log(LOG_DEBUG, "not written"));
    EXPECT_EQ(1, Write_Log(LOG_INFO, "speed %d", 5));
    std::string longMessage(5000, 'm');
    EXPECT_EQ(1, Write_Log(LOG_ERR, "%s", longMessage.c_str()));
    EXPECT_EQ(2, LogQueuedLinesForTest());
    EXPECT_EQ(2, LogWriterCycle());
    EXPECT_EQ(0, LogQueuedLinesForTest());

    std::vector<std::string> files = logFiles();
    ASSERT_EQ(1u, files.size());
    EXPECT_TRUE(std::regex_match(files[0], std::regex(todayPrefix() +
                                                     R"(-\d\d:\d\d:\d\d\.\d{3}\.log)")))
        << files[0];
    std::string text = logText(files[0]);
    std::regex first(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.(0|[1-9]\d{0,2}) INFO speed 5\n)");
    size_t firstEnd = text.find('\n') + 1;
    EXPECT_TRUE(std::regex_match(text.substr(0, firstEnd), first)) << text.substr(0, firstEnd);
    EXPECT_EQ(std::string::npos, text.find("not written"));
    // The long message is cut to 4095 characters and the line still ends.
    std::string second = text.substr(firstEnd);
    EXPECT_NE(std::string::npos, second.find(" ERROR " + std::string(4095, 'm') + "\n"));
    EXPECT_EQ(std::string::npos, second.find(std::string(4096, 'm')));
}

TEST_F(LogTest, ReadsItsSettingsAndHonoursTheType)
{
    configure(settings(3, 2, 100, 7, 9));
    EXPECT_EQ(1, Write_Log(LOG_WARN, "discarded by type 2"));
    EXPECT_EQ(0, LogQueuedLinesForTest());
    EXPECT_EQ(3, GetLogLevel());
    uint8_t level, type, num, days;
    uint32_t kib;
    GetLogParam(&level, &type, &kib, &num, &days);
    EXPECT_EQ(3, level);
    EXPECT_EQ(2, type);
    EXPECT_EQ(100u, kib);
    EXPECT_EQ(7, num);
    EXPECT_EQ(9, days);
    EXPECT_EQ("", allLogText());

    EXPECT_EQ(0, SetLogLevel(LOG_DEBUG));
    EXPECT_EQ(1, GetLogLevel());
}

TEST_F(LogTest, SetLogParamCorrectsRangesAppliesAndSaves)
{
    struct Case {
        uint8_t level, type;
        uint32_t kib;
        uint8_t num, days;
        const char *expect[5];
    };
    const Case cases[] = {
        {9, 3, 50, 1, 200, {"2.000000", "1.000000", "256.000000", "5.000000", "30.000000"}},
        {5, 0, 1024, 20, 180, {"5.000000", "0.000000", "1024.000000", "20.000000", "180.000000"}},
        {0, 1, 100, 3, 7, {"0.000000", "1.000000", "100.000000", "3.000000", "7.000000"}},
        {6, 2, 1025, 21, 6, {"2.000000", "1.000000", "256.000000", "5.000000", "30.000000"}},
    };
    const char *keys[5] = {"RBLOG_LEVEL", "RBLOG_TYPE", "RBLOG_FILE_SIZE", "RBLOG_SAVE_NUM",
                           "RBLOG_SAVE_TIME"};
    for (const Case &c : cases) {
        configure(settings(2, 0, 256, 5, 30));
        EXPECT_EQ(0, SetLogParam(c.level, c.type, c.kib, c.num, c.days));
        uint8_t got[4];
        uint32_t kib;
        GetLogParam(&got[0], &got[1], &kib, &got[2], &got[3]);
        EXPECT_EQ(atoi(c.expect[0]), got[0]);
        EXPECT_EQ(atoi(c.expect[1]), got[1]);
        EXPECT_EQ((uint32_t)atoi(c.expect[2]), kib);
        EXPECT_EQ(atoi(c.expect[3]), got[2]);
        EXPECT_EQ(atoi(c.expect[4]), got[3]);
        for (int k = 0; k < 5; ++k) {
            char value[128] = "";
            EXPECT_EQ(0, ConfigFindEntry(kDeviceConfig, "RBLOG_PARAM", keys[k], nullptr, value));
            EXPECT_STREQ(c.expect[k], value) << keys[k];
        }
    }
    // The saved settings are what the next start reads.
    LogModuleResetForTest(0);
    EXPECT_EQ(1, Write_Log(LOG_INFO, "after restart"));
    EXPECT_EQ(2, GetLogLevel());
}

TEST_F(LogTest, DirectModeRollsToANewFileWhenTheCurrentOneIsFull)
{
    configure(settings(2, 1, 1, 5, 30));  // 1 KiB files, the caller writes
    std::string body(300, 'x');
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(1, Write_Log(LOG_INFO, "%d %s", i, body.c_str()));
    }
    EXPECT_EQ(1u, logFiles().size());
    usleep(3000);  // the next file's name differs by its milliseconds
    // The fourth line brings the count past 1 KiB: it opens the next file and
    // is written there.
    EXPECT_EQ(1, Write_Log(LOG_INFO, "3 %s", body.c_str()));
    std::vector<std::string> files = logFiles();
    ASSERT_EQ(2u, files.size());
    std::string first = logText(files[0]);
    std::string second = logText(files[1]);
    EXPECT_EQ(3, std::count(first.begin(), first.end(), '\n'));
    EXPECT_EQ(1, std::count(second.begin(), second.end(), '\n'));
    EXPECT_NE(std::string::npos, second.find(" INFO 3 x"));
}

// The writer threads outlive a test's root: a roll after the root changed
// still opens its file in the folder the module set up in.
TEST_F(LogTest, RollingKeepsTheFolderOfTheSetUpAfterTheRootChanges)
{
    configure(settings(2, 1, 1, 5, 30));  // 1 KiB files, the caller writes
    std::string body(600, 'z');
    EXPECT_EQ(1, Write_Log(LOG_INFO, "0 %s", body.c_str()));
    {
        TestRoot other;
        usleep(3000);  // the next file's name differs by its milliseconds
        // Past 1 KiB: this line opens the next file.
        EXPECT_EQ(1, Write_Log(LOG_INFO, "1 %s", body.c_str()));
        std::error_code ec;
        EXPECT_FALSE(std::filesystem::exists(other.path(kLogDir), ec));
    }
    SysRootSet(root.dir().c_str());
    std::vector<std::string> files = logFiles();
    ASSERT_EQ(2u, files.size());
    EXPECT_NE(std::string::npos, logText(files[1]).find(" INFO 1 z"));
}

TEST_F(LogTest, AsynchronousModeRollsInTheWriter)
{
    configure(settings(2, 0, 1, 5, 30));
    std::string body(300, 'y');
    for (int i = 0; i < 3; ++i) {
        Write_Log(LOG_INFO, "%d %s", i, body.c_str());
    }
    EXPECT_EQ(3, LogWriterCycle());
    usleep(3000);
    Write_Log(LOG_INFO, "3 %s", body.c_str());
    EXPECT_EQ(1, LogWriterCycle());
    std::vector<std::string> files = logFiles();
    ASSERT_EQ(2u, files.size());
    EXPECT_NE(std::string::npos, logText(files[1]).find(" INFO 3 y"));
}

TEST_F(LogTest, OpeningAFileKeepsAtMostSaveNumFilesOfTheDay)
{
    configure(settings(2, 0, 256, 5, 30));
    std::string today = todayPrefix();
    time_t now = time(nullptr);
    for (int i = 0; i < 5; ++i) {
        makeOldFile(today + "-00:00:0" + std::to_string(i) + ".000.log", now - 500 + i * 10);
    }
    makeOldFile("rblog_2020-01-01-00:00:00.000.log", now - 1000);  // an earlier day

    EXPECT_EQ(1, Write_Log(LOG_INFO, "sixth file"));
    std::vector<std::string> files = logFiles();
    EXPECT_EQ(6u, files.size());
    EXPECT_EQ(0, std::count(files.begin(), files.end(), today + "-00:00:00.000.log"));
    EXPECT_EQ(1, std::count(files.begin(), files.end(), "rblog_2020-01-01-00:00:00.000.log"));
    EXPECT_EQ(1, std::count(files.begin(), files.end(), today + "-00:00:01.000.log"));
}

TEST_F(LogTest, PruningNeverRemovesTheFileJustOpened)
{
    // Files stamped ahead of the clock (a board whose clock was reset) make
    // the new file the oldest one of the day; it must survive all the same.
    configure(settings(2, 0, 256, 3, 30));
    std::string today = todayPrefix();
    time_t now = time(nullptr);
    for (int i = 0; i < 3; ++i) {
        makeOldFile(today + "-23:59:5" + std::to_string(i) + ".000.log", now + 1000 + i);
    }
    EXPECT_EQ(1, Write_Log(LOG_INFO, "kept"));
    EXPECT_EQ(1, LogWriterCycle());
    std::vector<std::string> files = logFiles();
    EXPECT_EQ(3u, files.size());
    EXPECT_EQ(0, std::count(files.begin(), files.end(), today + "-23:59:50.000.log"));
    EXPECT_NE(std::string::npos, allLogText().find(" INFO kept\n"));
}

TEST_F(LogTest, AgeDeletionRemovesEveryEntryOlderThanTheLimit)
{
    root.writeFile(kLogDir + std::string("keep"), "");
    time_t now = time(nullptr);
    makeOldFile("rblog_2020-01-01-00:00:00.000.log", now - 31 * 86400);
    makeOldFile("other.txt", now - 40 * 86400);
    makeOldFile("rblog_recent.log", now - 29 * 86400);
    EXPECT_EQ(0, LogAgeDeletionPass());
    EXPECT_EQ((std::vector<std::string>{"keep", "rblog_recent.log"}), logFiles());

    std::filesystem::remove_all(root.path(kLogDir));
    EXPECT_EQ(-1, LogAgeDeletionPass());
}

int occurrences(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

TEST_F(LogTest, FailedStartIsRetriedOnceASecondAndReportedOncePerEpisode)
{
    // No /usr/local/etc/controller folder yet: the log folder cannot be made.
    std::string logDir = root.path(kLogDir);
    auto firstAttempt = std::chrono::steady_clock::now();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (int i = 0; i < 500; ++i) {
        ASSERT_EQ(0, Write_Log(LOG_ERR, "lost %d", i));
    }
    // A direct call tries at once, and the episode stays silent.
    EXPECT_EQ(1, LogModuleInit());
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(1, occurrences(out, " dir is ")) << out;
    EXPECT_EQ(1, occurrences(out, "mkdir ")) << out;
    EXPECT_EQ(1, occurrences(out, "g_saveNum =")) << out;
    EXPECT_EQ(1, occurrences(err, "dir create failed")) << err;

    // The folder can be made now, but the next line comes within the second
    // of the last attempt: no attempt is made.
    configure(settings(2, 0, 256, 5, 30));
    EXPECT_EQ(0, Write_Log(LOG_ERR, "too soon"));
    EXPECT_FALSE(std::filesystem::exists(logDir));

    std::this_thread::sleep_until(firstAttempt + std::chrono::milliseconds(1100));
    EXPECT_EQ(1, Write_Log(LOG_ERR, "kept"));
    EXPECT_EQ(1, LogWriterCycle());
    EXPECT_NE(std::string::npos, allLogText().find(" ERROR kept\n"));
    EXPECT_EQ(std::string::npos, allLogText().find("lost"));

    // A failure after a success is a new episode and is printed again.
    LogModuleResetForTest(0);
    std::filesystem::remove_all(root.path("/usr/local/etc/controller"));
    testing::internal::CaptureStdout();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(0, Write_Log(LOG_ERR, "lost again"));
    }
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(1, occurrences(out, "mkdir ")) << out;
}

TEST_F(LogTest, RealTimeCallerNeverSetsUpTheModule)
{
    configure(settings(2, 0, 256, 5, 30));
    SysThreadMarkRealtime(1);
    EXPECT_EQ(0, Write_Log(LOG_ERR, "from the cycle"));
    EXPECT_FALSE(std::filesystem::exists(root.path(kLogDir)));
    SysThreadMarkRealtime(0);
    // The real-time caller made no attempt, so an ordinary one sets up at once.
    EXPECT_EQ(1, Write_Log(LOG_ERR, "ordinary"));
    SysThreadMarkRealtime(1);
    EXPECT_EQ(1, Write_Log(LOG_ERR, "from the cycle, set up"));
    SysThreadMarkRealtime(0);
    EXPECT_EQ(2, LogWriterCycle());
}

// In direct mode an ordinary caller writes the file itself; a real-time
// cycle's line, whose write would wait on the disk, goes through the ring.
TEST_F(LogTest, DirectModeLeavesARealTimeCallersLineToTheWriter)
{
    configure(settings(2, 1, 256, 5, 30));
    EXPECT_EQ(1, Write_Log(LOG_INFO, "ordinary"));
    EXPECT_NE(std::string::npos, allLogText().find(" INFO ordinary\n"));
    SysThreadMarkRealtime(1);
    EXPECT_EQ(1, Write_Log(LOG_INFO, "from the cycle"));
    SysThreadMarkRealtime(0);
    EXPECT_EQ(1, LogQueuedLinesForTest());
    EXPECT_EQ(std::string::npos, allLogText().find("from the cycle"));
    EXPECT_EQ(1, LogWriterCycle());
    EXPECT_NE(std::string::npos, allLogText().find(" INFO from the cycle\n"));
}

// The file keeps the order lines were logged in: an ordinary direct write
// first writes the real-time lines queued before it, and leaves the later
// ones to the writer.
TEST_F(LogTest, DirectModeWritesLinesInTheOrderTheyWereLogged)
{
    configure(settings(2, 1, 256, 5, 30));
    const struct {
        bool realtime;
        const char *text;
    } lines[] = {
        {false, "ordinary 1"}, {true, "cycle 1"}, {false, "ordinary 2"}, {true, "cycle 2"},
        {true, "cycle 3"},     {false, "ordinary 3"}, {true, "cycle 4"},
    };
    for (const auto &l : lines) {
        SysThreadMarkRealtime(l.realtime ? 1 : 0);
        EXPECT_EQ(1, Write_Log(LOG_INFO, "%s", l.text));
    }
    SysThreadMarkRealtime(0);
    EXPECT_EQ(1, LogQueuedLinesForTest());
    EXPECT_EQ(1, LogWriterCycle());
    std::string expected;
    for (const auto &l : lines) {
        expected += std::string(" INFO ") + l.text + "\n";
    }
    std::string found;
    std::string text = allLogText();
    for (size_t at = text.find(" INFO "); at != std::string::npos; at = text.find(" INFO ", at + 1)) {
        found += text.substr(at, text.find('\n', at) + 1 - at);
    }
    EXPECT_EQ(expected, found);
}

// The same with the writer thread running and callers logging at once: the
// file's time stamps never go back, and no line is lost.
TEST_F(LogTest, DirectModeKeepsTimeOrderWithCallersLoggingAtOnce)
{
    LogModuleResetForTest(1);
    configure(settings(2, 1, 256, 5, 30));
    ASSERT_EQ(1, Write_Log(LOG_INFO, "set up"));
    constexpr int kThreads = 3, kLinesEach = 300;
    std::vector<std::thread> callers;
    for (int t = 0; t < kThreads; ++t) {
        callers.emplace_back([t] {
            SysThreadMarkRealtime(t == 0 ? 1 : 0);  // the first stands for the cycle
            for (int i = 0; i < kLinesEach; ++i) {
                EXPECT_EQ(1, Write_Log(LOG_INFO, "caller %d line %d", t, i));
                usleep(100);  // spread the lines over some milliseconds
            }
        });
    }
    for (std::thread &c : callers) {
        c.join();
    }
    // The cycle's last line comes through the ring: wait for the writer,
    // which looks every 10 ms; the bound only keeps a lost line from
    // hanging the test on a loaded machine.
    const std::string lastOfCycle = "caller 0 line " + std::to_string(kLinesEach - 1) + "\n";
    std::string text = allLogText();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (text.find(lastOfCycle) == std::string::npos && std::chrono::steady_clock::now() < giveUp) {
        usleep(1000);
        text = allLogText();
    }
    long previousMs = -1;
    int next[kThreads] = {};
    int lines = 0;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string line = text.substr(at, end - at);
        int h, m, sec, ms, t, i;
        ASSERT_EQ(4, sscanf(line.c_str(), "%*s %d:%d:%d.%d", &h, &m, &sec, &ms)) << line;
        long dayMs = ((h * 60L + m) * 60 + sec) * 1000 + ms;
        EXPECT_LE(previousMs, dayMs) << line << " follows one stamped " << previousMs - dayMs
                                     << " ms later";
        previousMs = dayMs;
        if (sscanf(line.c_str(), "%*s %*s INFO caller %d line %d", &t, &i) == 2) {
            EXPECT_EQ(next[t], i) << line;
            next[t] = i + 1;
            ++lines;
        }
    }
    EXPECT_EQ(kThreads * kLinesEach, lines);
}

TEST_F(LogTest, NoFileToOpenDropsLinesInsteadOfHoldingCallers)
{
    // File size 0: every line opens the next file.
    for (int type : {0, 1}) {
        SCOPED_TRACE(type);
        LogModuleResetForTest(0);
        configure(settings(2, type, 0, 5, 30));
        ASSERT_EQ(1, Write_Log(LOG_INFO, "first"));
        LogWriterCycle();
        std::filesystem::remove_all(root.path(kLogDir));
        if (type == 0) {
            EXPECT_EQ(1, Write_Log(LOG_INFO, "queued"));
            EXPECT_EQ(-1, LogWriterCycle());
            EXPECT_EQ(0, LogQueuedLinesForTest());
        } else {
            EXPECT_EQ(0, Write_Log(LOG_INFO, "dropped"));
        }
        std::filesystem::create_directories(root.path(kLogDir));
        EXPECT_EQ(1, Write_Log(LOG_INFO, "again"));
        LogWriterCycle();
        EXPECT_NE(std::string::npos, allLogText().find(" INFO again\n"));
    }
}

TEST_F(LogTest, FullRingDropsRealTimeLinesAndHoldsOtherCallers)
{
    configure(settings(2, 0, 1024, 5, 30));
    auto fill = [] {
        for (int i = 0; i < 1999; ++i) {
            ASSERT_EQ(1, Write_Log(LOG_INFO, "fill %d", i));
        }
    };
    fill();
    EXPECT_EQ(1999, LogQueuedLinesForTest());

    // A real-time cycle never waits: its lines are dropped and counted, and
    // the count is logged once there is room again, even with no new line.
    SysThreadMarkRealtime(1);
    EXPECT_EQ(0, Write_Log(LOG_INFO, "rt 1"));
    EXPECT_EQ(0, Write_Log(LOG_INFO, "rt 2"));
    SysThreadMarkRealtime(0);
    EXPECT_EQ(1999, LogWriterCycle());
    EXPECT_EQ(1, LogWriterCycle());
    std::string text = allLogText();
    EXPECT_NE(std::string::npos, text.find(" INFO fill 1998\n"));
    EXPECT_EQ(std::string::npos, text.find("rt 1"));
    EXPECT_NE(std::string::npos,
              text.find(" WARN log ring was full: 2 lines of real-time threads dropped\n"));

    // An ordinary caller waits until the writer has made room; no line is lost.
    fill();
    std::atomic<bool> done{false};
    std::thread waiter([&] {
        EXPECT_EQ(1, Write_Log(LOG_INFO, "waited"));
        done = true;
    });
    usleep(50000);
    EXPECT_FALSE(done.load());
    EXPECT_GE(LogWriterCycle(), 1999);
    waiter.join();
    LogWriterCycle();
    EXPECT_NE(std::string::npos, allLogText().find(" INFO waited\n"));
}

// The ring's slots are resident once the module is set up: lines that reach
// a slot for the first time take no new memory and no page fault in their
// caller, so the process does not grow with its first thousands of lines.
TEST_F(LogTest, RingIsResidentFromTheSetUpOn)
{
    configure(settings(2, 0, 256, 5, 30));
    ASSERT_EQ(1, Write_Log(LOG_INFO, "set up"));
    const void *start = nullptr;
    size_t bytes = 0;
    LogRingExtentForTest(&start, &bytes);
    const uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE);
    const uintptr_t first = (uintptr_t)start & ~(page - 1);
    const uintptr_t end = ((uintptr_t)start + bytes + page - 1) & ~(page - 1);
    std::vector<unsigned char> resident((end - first) / page);
    ASSERT_EQ(0, mincore((void *)first, end - first, resident.data())) << strerror(errno);
    const size_t count = (size_t)std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; });
    EXPECT_EQ(resident.size(), count) << "of the ring's " << resident.size() << " pages";
    LogWriterCycle();
}

TEST_F(LogTest, WriterThreadMovesLinesIntoTheFile)
{
    LogModuleResetForTest(1);
    configure(settings(2, 0, 256, 5, 30));
    EXPECT_EQ(1, Write_Log(LOG_WARN, "from a thread"));
    std::string text;
    for (int i = 0; i < 500 && text.find("from a thread") == std::string::npos; ++i) {
        usleep(2000);
        text = allLogText();
    }
    EXPECT_NE(std::string::npos, text.find(" WARN from a thread\n"));
}

}  // namespace
