#include "cmdiface/taskmodules/jtcstatisticstime.h"
#include "cmdiface/taskmodules/jtcstatisticstime_testhooks.h"

#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "motionctl/iofault/jmcstatusfbk.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "test_root.h"

namespace {

const char kTemp[] = "/usr/local/etc/controller/stasticsTimeTemp.config";
const char kOld[] = "/usr/local/etc/controller/stasticsTimeTempName.config";

class StatisticsTimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memset(&mcb, 0, sizeof mcb);
        memset(&mpb, 0, sizeof mpb);
        jmcmcbinit(&mcb);
        jciCmdPublicFuncInit();
        jtcStatisticsTimeResetForTest();
        std::filesystem::create_directories(root.path("/usr/local/etc/controller"));
    }
    void TearDown() override { jtcStatisticsTimeResetForTest(); }

    static void calls(int n)
    {
        readStatus();
        for (int i = 0; i < n; i++) {
            jtcStatisticsTimeSetRunningState(0);
            jtcStatisticsTimeSetBreakdownState(0);
        }
    }
    static std::string text()
    {
        uint32_t sh, oh, fh;
        uint8_t sm, om, fm;
        jtcStatisticsTimeGetCurTime(&sh, &sm, &oh, &om, &fh, &fm);
        return std::to_string(sh) + "," + std::to_string(sm) + "," + std::to_string(oh) + "," + std::to_string(om) +
               "," + std::to_string(fh) + "," + std::to_string(fm);
    }

    TestRoot root;
};

TEST_F(StatisticsTimeTest, StandbyCountsSecondsMinutesAndHoursOfTenMillisecondCalls)
{
    calls(99);
    EXPECT_EQ(statisticeTime.standbyT_S, 0);
    calls(1);
    EXPECT_EQ(statisticeTime.standbyT_S, 1);
    calls(360000 - 100);
    EXPECT_EQ(statisticeTime.standbyT_H, 1u);
    EXPECT_EQ(statisticeTime.standbyT_M, 0);
    EXPECT_EQ(statisticeTime.standbyT_S, 0);
}

TEST_F(StatisticsTimeTest, OperationCountsOnlyWhileAProgramRunsWithThePlannerIdle)
{
    jciSetLuaFileInterpreterState(1);
    mpb.state = 2;  // moving
    calls(100);
    EXPECT_EQ(statisticeTime.operationT_S, 0);
    mpb.state = 1;
    calls(100);
    EXPECT_EQ(statisticeTime.operationT_S, 1);
    jciSetLuaFileInterpreterState(0);
    calls(100);
    EXPECT_EQ(statisticeTime.operationT_S, 1);
}

TEST_F(StatisticsTimeTest, FaultCountsWhileAnErrorWordIsSet)
{
    calls(100);
    EXPECT_EQ(statisticeTime.faultT_S, 0);
    mcb.servoError = kxCtlServo2Error;
    calls(100);
    EXPECT_EQ(statisticeTime.faultT_S, 1);
}

TEST_F(StatisticsTimeTest, RestartFindingOnlyTheTemporaryFileTakesItsValues)
{
    root.writeFile(kTemp, "7\n8\n9\n1\n2\n3\n4\n5\n6\n");
    ASSERT_EQ(jtcStatisticsTimeModuleInit(), 0);
    EXPECT_EQ(text(), "7,8,1,2,4,5");
    EXPECT_EQ(statisticeTime.faultT_S, 6);
    jtcStatisticsTimeResetForTest();  // the writer stopped, not between its write and its rename
    EXPECT_TRUE(std::filesystem::exists(root.path(STATISTICSTIME)));
    EXPECT_FALSE(std::filesystem::exists(root.path(kTemp)));
}

// The saved file's modification time, in seconds; 0 while there is none.
double SavedAt(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return 0;
    return st.st_mtim.tv_sec + st.st_mtim.tv_nsec * 1e-9;
}

// The writer saves once a second: its period is measured between the
// modification times of the files it wrote, so that the test's own polling
// does not enter the figure. No pass comes sooner than a second after the
// last; one held back by a loaded machine may come late, so the shortest of
// the periods seen stands for the writer's own and is below two seconds. A reset is in the file by
// the second save after it (the first may have read the totals before it).
// The 30 s are only a bound on the wait for the saves.
TEST_F(StatisticsTimeTest, WriterSavesOnceASecondAndSavesAReset)
{
    root.writeFile(STATISTICSTIME, "5\n6\n7\n0\n0\n0\n0\n0\n0\n");
    const std::string saved = root.path(STATISTICSTIME);
    ASSERT_EQ(jtcStatisticsTimeModuleInit(), 0);
    EXPECT_EQ(statisticeTime.standbyT_H, 5u);
    std::vector<double> saves;
    std::vector<std::string> texts;
    double last = SavedAt(saved);
    bool reset = false;
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (saves.size() < 4 && std::chrono::steady_clock::now() < bound) {
        const double at = SavedAt(saved);
        if (at != 0 && at != last) {
            saves.push_back(at);
            texts.push_back(root.readFile(STATISTICSTIME));
            last = at;
            if (!reset) {
                jtcStatisticsTimeResetTime();
                reset = true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    jtcStatisticsTimeResetForTest();
    ASSERT_EQ(saves.size(), 4u) << "the writer saved " << saves.size() << " times in 30 s";
    double shortest = 1e9;
    for (size_t i = 1; i < saves.size(); ++i) {
        EXPECT_GE(saves[i] - saves[i - 1], 0.99) << "save " << i << " came sooner than a second after the last";
        shortest = std::min(shortest, saves[i] - saves[i - 1]);
    }
    EXPECT_LT(shortest, 2.0) << "no two saves within 2 s: the writer's period is not a second";
    EXPECT_EQ(texts[0], "5\n6\n7\n0\n0\n0\n0\n0\n0\n");
    for (size_t i = 2; i < texts.size(); ++i) EXPECT_EQ(texts[i], "0\n0\n0\n0\n0\n0\n0\n0\n0\n") << "save " << i;
    EXPECT_FALSE(std::filesystem::exists(root.path(kOld)));
}

TEST_F(StatisticsTimeTest, UnwritableTemporaryFileKeepsTheSavedCopy)
{
    root.writeFile(STATISTICSTIME, "1\n2\n3\n4\n5\n6\n7\n8\n9\n");
    jtcStatisticsTimeResetForTest();
    ASSERT_EQ(jtcStatisticsTimeModuleInit(), 0);
    jtcStatisticsTimeResetForTest();  // the tests drive the writer by hand
    std::filesystem::create_directories(root.path(kTemp));  // a folder in its place
    EXPECT_EQ(jtcStatisticsTimeWriteOnce(), -1);
    EXPECT_EQ(root.readFile(STATISTICSTIME), "1\n2\n3\n4\n5\n6\n7\n8\n9\n");
}

TEST_F(StatisticsTimeTest, LuaCommandsAnswerHoursAndMinutesAndReset)
{
    statisticeTime.standbyT_H = 3;
    statisticeTime.standbyT_M = 4;
    statisticeTime.faultT_M = 9;
    lua_State *L = InitLuaEnv(nullptr);
    ASSERT_NE(L, nullptr);
    ASSERT_EQ(luaL_dostring(L, "return GetRobotStatisticsTime()"), 0) << lua_tostring(L, -1);
    LUA_C_ERR_INFO info;
    GetLuaCErrorInfo(&info);
    EXPECT_STREQ(info.msgcontent, "3,4,0,0,0,9");
    EXPECT_EQ(info.flag, 2);
    EXPECT_NE(luaL_dostring(L, "GetRobotStatisticsTime(1)"), 0);
    EXPECT_NE(std::string(lua_tostring(L, -1)).find("robot errcode:3"), std::string::npos);
    lua_settop(L, 0);
    ASSERT_EQ(luaL_dostring(L, "ResetRobotStatisticsTime()"), 0);
    EXPECT_EQ(text(), "0,0,0,0,0,0");
    LuaClose(L);
}

}  // namespace
