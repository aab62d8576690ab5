// The rolling file logger on a temporary root.

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bridge_root.h"
#include "plcbridge/rcihal/clog.h"

using namespace plcbridge;

namespace {

// The logger struct starts zeroed. A test that wants small limits sets maxSize or fileCnt before
// CLogInitLogger, which fills in 2097152 and 15 for fields left at zero.
class BridgeLog : public BridgeRoot {
protected:
    void SetUp() override
    {
        BridgeRoot::SetUp();
        memset(&log_, 0, sizeof log_);
    }
    void TearDown() override
    {
        if (log_.buf != nullptr) CLogUninitLogger(&log_);
        BridgeRoot::TearDown();
    }
    off_t size(const std::string &sysPath) const
    {
        struct stat st;
        return stat(host(sysPath).c_str(), &st) == 0 ? st.st_size : -1;
    }
    CLogger_t log_;
};

TEST_F(BridgeLog, RecordIsUtcPrefixAndTextWithMode0644)
{
    // CST-8 is a POSIX zone eight hours ahead of UTC: 10:00 UTC is 18:00 there, so a prefix in
    // local time would fail the hour check below.
    setenv("TZ", "CST-8", 1);
    tzset();
    umask(022);
    ASSERT_EQ(CLogInitLogger(&log_, "/tmp/test.log"), 0);
    time_t before = time(nullptr);
    CLog(&log_, "%s\n", "abc");
    unsetenv("TZ");
    tzset();
    std::string text = readFile("/tmp/test.log");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(text, m, std::regex("#(\\d{4})-(\\d\\d)-(\\d\\d) (\\d\\d):(\\d\\d):(\\d\\d)->abc\n")))
        << text;
    struct tm utc;
    gmtime_r(&before, &utc);
    EXPECT_EQ(std::stoi(m[4]), utc.tm_hour);  // UTC, not the zone's local hour
    struct stat st;
    ASSERT_EQ(stat(host("/tmp/test.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(BridgeLog, ExistingFileAtLimitRollsAtOnce)
{
    // 3 MiB is 3145728 bytes, past the default limit of 2097152, so opening alone has to move the
    // file to .1; no record is written here.
    writeFile("/tmp/test.log", std::string(3 * 1024 * 1024, 'x'));
    ASSERT_EQ(CLogInitLogger(&log_, "/tmp/test.log"), 0);
    EXPECT_EQ(size("/tmp/test.log.1"), 3 * 1024 * 1024);
    EXPECT_EQ(size("/tmp/test.log"), 0);
    EXPECT_EQ(log_.currSize, 0u);
    EXPECT_EQ(log_.maxSize, 2097152u);
    EXPECT_EQ(log_.fileCnt, 15);
}

TEST_F(BridgeLog, RecordCrossingTheLimitIsSplitAcrossTheRoll)
{
    writeFile("/tmp/test.log", std::string(90, 'x'));
    // 90 bytes are there already, so 10 bytes of the record fill the old file and 20 open the new
    // one. Those 20 are the last 12 bytes of the prefix and the 8 of text; skipping 10 of them
    // lands on the arrow.
    log_.maxSize = 100;
    ASSERT_EQ(CLogInitLogger(&log_, "/tmp/test.log"), 0);
    // prefix (22 bytes) + 8 bytes = a 30-byte record
    CLog(&log_, "%s", "12345678");
    EXPECT_EQ(size("/tmp/test.log.1"), 100);
    EXPECT_EQ(readFile("/tmp/test.log.1").substr(90, 3), "#20");
    EXPECT_EQ(size("/tmp/test.log"), 20);
    EXPECT_EQ(log_.currSize, 20u);
    EXPECT_EQ(readFile("/tmp/test.log").substr(10), "->12345678");
}

TEST_F(BridgeLog, FifteenthRollDropsTheFirstRolledContent)
{
    log_.maxSize = 64;
    ASSERT_EQ(CLogInitLogger(&log_, "/tmp/test.log"), 0);
    for (int roll = 1; roll <= 15; ++roll) {
        // 22-byte prefix + 42 bytes: each record fills a file and rolls it
        std::string mark = "roll" + std::to_string(roll) + ".";
        mark += std::string(42 - mark.size(), '.');
        CLog(&log_, "%s", mark.c_str());
    }
    EXPECT_EQ(size("/tmp/test.log.15"), -1);
    // Fifteen rolls with fileCnt 15 leave test.log and .1 to .14, the newest in .1. Roll n sits in
    // .(16 - n), so roll2 is the oldest one kept.
    EXPECT_NE(readFile("/tmp/test.log.14").find("roll2"), std::string::npos);
    // The dot in the mark keeps roll1 from matching roll10 to roll15.
    for (int i = 1; i <= 14; ++i) EXPECT_EQ(readFile("/tmp/test.log." + std::to_string(i)).find("roll1."), std::string::npos);
}

TEST_F(BridgeLog, LongRecordIsCutToTheBuffer)
{
    ASSERT_EQ(CLogInitLogger(&log_, "/tmp/test.log"), 0);
    std::string big(3000, 'y');
    EXPECT_EQ(CLog(&log_, "%s", big.c_str()), 2047);
    EXPECT_EQ(size("/tmp/test.log"), 2047);
}

TEST_F(BridgeLog, FourWritersNeverMixRecords)
{
    log_.maxSize = 4096;  // rolls happen while the writers run
    // 1200 records of 63 bytes are 75600 bytes, about 18 rolls of 4096, so 200 files are enough
    // that none is dropped before the count.
    log_.fileCnt = 200;
    ASSERT_EQ(CLogInitLogger(&log_, "/tmp/test.log"), 0);
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([this, t] {
            std::string body(40, static_cast<char>('a' + t));
            for (int i = 0; i < 300; ++i) CLog(&log_, "%s\n", body.c_str());
        });
    for (auto &w : writers) w.join();
    std::string all;
    // Highest number first is oldest first, which joins records split across a roll again.
    for (int i = 199; i >= 1; --i) all += readFile("/tmp/test.log." + std::to_string(i));
    all += readFile("/tmp/test.log");
    std::regex record("#\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d->([a-d])\\1{39}\n");
    size_t records = 0;
    for (std::sregex_iterator it(all.begin(), all.end(), record), end; it != end; ++it) ++records;
    EXPECT_EQ(records, 1200u);
    // The search skips bytes that match no record, so the total size is what shows stray ones: 22
    // of prefix, 40 letters and a newline are 63.
    EXPECT_EQ(all.size(), 1200u * 63u);
}

TEST_F(BridgeLog, RefusesLinksFifosAndOtherUsersFiles)
{
    writeFile("/tmp/target", "keep");
    ASSERT_EQ(symlink(host("/tmp/target").c_str(), host("/tmp/link.log").c_str()), 0);
    ASSERT_EQ(mkfifo(host("/tmp/fifo.log").c_str(), 0644), 0);
    writeFile("/tmp/other.log", "");
    const bool canChown = chown(host("/tmp/other.log").c_str(), getuid() + 1234, getgid()) == 0;
    writeFile("/tmp/hard.log", "");
    ASSERT_EQ(link(host("/tmp/hard.log").c_str(), host("/tmp/hard2").c_str()), 0);
    std::vector<std::string> refused = {"/tmp/link.log", "/tmp/fifo.log", "/tmp/hard.log"};
    if (canChown) refused.push_back("/tmp/other.log");
    for (const std::string &p : refused) {
        CLogger_t l;
        memset(&l, 0, sizeof l);
        EXPECT_EQ(CLogInitLogger(&l, p.c_str()), -1) << p;
        // Runs after a refused open as well, so it has to cope with a logger that never got a
        // file.
        CLogUninitLogger(&l);
    }
    EXPECT_EQ(readFile("/tmp/target"), "keep");
}

TEST_F(BridgeLog, RollDoesNotWriteIntoAPlantedLink)
{
    // The first record is 47 bytes and rolls at 30, leaving 17 in the current file. The second, 48
    // bytes, therefore crosses the limit after the name was swapped.
    log_.maxSize = 30;
    ASSERT_EQ(CLogInitLogger(&log_, "/tmp/test.log"), 0);
    writeFile("/tmp/victim", "keep");
    CLog(&log_, "%s", "first record, long enough");
    // Someone replaces the file name between rolls: the reopen refuses it
    // and later records are lost rather than written through the link.
    unlink(host("/tmp/test.log").c_str());
    ASSERT_EQ(symlink(host("/tmp/victim").c_str(), host("/tmp/test.log").c_str()), 0);
    CLog(&log_, "%s", "second record, long enough");
    CLog(&log_, "%s", "third");
    EXPECT_EQ(readFile("/tmp/victim"), "keep");
}

}  // namespace
