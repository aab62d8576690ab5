// State periods in memory and in the controller database of a temporary root.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/time.h>

#include <filesystem>
#include <string>

#include "basetools/tools_log.h"
#include "basetools/tools_log_testhooks.h"
#include "exthal/kxexhaltcpcycledatathread.h"
#include "test_root.h"

namespace {

// Each period lives in two places: in memory, behind the jtcSet and jtcGet calls, and as rows of
// task_manager_param in the database. The Init calls load the database value into memory, while
// GetOpenStatePeriod hands it to the caller only. Every test works under its own TestRoot, but the
// in-memory periods outlive a test, so tests set the values they depend on. The last test follows
// the open-state period into the process interval timer.
class StatePeriodTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(root.path("/usr/local/etc/controller/rblog/"));
        LogModuleResetForTest(0);
    }
    // A failed ASSERT leaves only this helper, not the calling test, which runs on.
    void Sql(const std::string &sql)
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(root.path(EXHAL_CONTROLLER_DB).c_str(), &db));
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr));
        sqlite3_close(db);
    }
    int Realtime()
    {
        int period = 0;
        jtcGetRealtimeStatePeriod(&period);
        return period;
    }
    int Open()
    {
        int period = 0;
        jtcGetRobotOpenStatePeriod(&period);
        return period;
    }
    TestRoot root;
};

TEST_F(StatePeriodTest, NewDatabaseGivesTheDefaults)
{
    // Values other than the defaults 8 and 100, so the checks below pass only if the Init calls
    // overwrite the memory.
    jtcSetRealtimeStatePeriod(3);
    jtcSetRobotOpenStatePeriod(7);
    std::filesystem::remove(root.path(EXHAL_CONTROLLER_DB));
    EXPECT_EQ(0, jtcOpenStatePeriodInit());
    EXPECT_EQ(0, jtcRealtimeStatePeriodInit());
    EXPECT_EQ(100, Open());
    EXPECT_EQ(8, Realtime());
}

TEST_F(StatePeriodTest, MissingFolderGivesTheDefaults)
{
    std::filesystem::remove_all(root.path("/usr/local/etc/controller/"));
    jtcSetRealtimeStatePeriod(3);
    EXPECT_EQ(0, jtcRealtimeStatePeriodInit());
    EXPECT_EQ(8, Realtime());
}

TEST_F(StatePeriodTest, SetPeriodSurvivesARestart)
{
    // The Init calls come first because they create the table with its default rows; a setter does
    // not add a missing row.
    jtcRealtimeStatePeriodInit();
    jtcOpenStatePeriodInit();
    jtcSetRealtimeStatePeriod(16);
    jtcSetRobotOpenStatePeriod(50);
    jtcSetRealtimeStatePeriod(1);  // the in-memory value a restart replaces
    jtcSetRealtimeStatePeriod(16);
    jtcSetRobotOpenStatePeriod(1);
    jtcSetRobotOpenStatePeriod(50);
    // Init reloads from the database, so 16 and 50 come back only if the setters stored them there
    // too; otherwise the defaults 8 and 100 would replace them.
    EXPECT_EQ(0, jtcOpenStatePeriodInit());
    EXPECT_EQ(0, jtcRealtimeStatePeriodInit());
    EXPECT_EQ(16, Realtime());
    EXPECT_EQ(50, Open());
}

TEST_F(StatePeriodTest, SeveralRowsGiveTheLast)
{
    Sql("CREATE TABLE task_manager_param (name CHAR(128),value INTERGER);"
        "INSERT INTO task_manager_param VALUES('realtime_state_period', 4);"
        "INSERT INTO task_manager_param VALUES('realtime_state_period', 12);");
    jtcRealtimeStatePeriodInit();
    EXPECT_EQ(12, Realtime());
    // No open-state row: -1 and the period left as it was.
    jtcSetRobotOpenStatePeriod(100);
    // The setter above changed the memory but added no row, so Init still finds none.
    EXPECT_EQ(-1, jtcOpenStatePeriodInit());
    EXPECT_EQ(100, Open());
    // A marker value: a failed read must leave the caller's variable untouched.
    int read = 7;
    EXPECT_EQ(-1, GetOpenStatePeriod(&read));
    EXPECT_EQ(7, read);
}

TEST_F(StatePeriodTest, DatabaseReaderGivesTheLastRowAndLeavesTheMemoryAlone)
{
    int read = 0;
    std::filesystem::remove(root.path(EXHAL_CONTROLLER_DB));
    EXPECT_EQ(0, GetOpenStatePeriod(&read));  // a new table with its defaults
    EXPECT_EQ(100, read);
    jtcSetRobotOpenStatePeriod(9);
    Sql("INSERT INTO task_manager_param VALUES('open_state_period', 30);");
    // The newest row, 30, wins over the earlier one, while the memory keeps the 9 set before.
    EXPECT_EQ(0, GetOpenStatePeriod(&read));
    EXPECT_EQ(30, read);
    EXPECT_EQ(9, Open());
}

TEST_F(StatePeriodTest, IntervalTimerRunsAtTheClampedOpenStatePeriod)
{
    // Its SIGALRM would end the test program: ignored while the timer runs.
    struct sigaction ignore = {}, kept = {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(0, sigaction(SIGALRM, &ignore, &kept));
    const int keptPeriod = Open();
    const struct {
        int period, armedMs;
    } cases[] = {{50, 50}, {8, 8}, {200, 200}, {7, 8}, {0, 8}, {-20, 8}, {201, 200}, {5000, 200}};
    // Periods are held within 8 to 200 ms: 7, 0 and -20 arm 8, and 5000 arms 200. The lower limit
    // matters for 0, since setitimer takes a zero time as a request to disarm.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.period);
        jtcSetRobotOpenStatePeriod(c.period);
        init_sigaction();
        ASSERT_EQ(0, init_time());
        struct itimerval armed = {};
        ASSERT_EQ(0, getitimer(ITIMER_REAL, &armed));
        EXPECT_EQ(c.armedMs * 1000L, armed.it_interval.tv_sec * 1000000L + armed.it_interval.tv_usec);
        // The remaining time is already counting down, so only its range can be checked; zero
        // would mean a disarmed timer.
        const long firstUs = armed.it_value.tv_sec * 1000000L + armed.it_value.tv_usec;
        EXPECT_GT(firstUs, 0);
        EXPECT_LE(firstUs, c.armedMs * 1000L);
    }
    // An all-zero itimerval disarms the timer. This has to happen before the old SIGALRM action
    // returns, because a late signal under the default action would end the process.
    const struct itimerval off = {};
    EXPECT_EQ(0, setitimer(ITIMER_REAL, &off, nullptr));
    jtcSetRobotOpenStatePeriod(keptPeriod);
    EXPECT_EQ(0, sigaction(SIGALRM, &kept, nullptr));
}

}  // namespace
