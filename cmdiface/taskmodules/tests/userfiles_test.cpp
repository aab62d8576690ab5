/*
 * Runs deletion, installation, listing, packing and transfer requests on files under a temporary
 * root, and compares return codes, result texts and what is left on disk. Installing a program
 * also sends its name to the web front end and waits for the answer, so FakeWeb plays that side on
 * a thread of its own. It must be alive during a call that is to succeed; without it the call
 * times out. The command ring buffer is global and is initialised again before each test.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "basetools/ringbuffer.h"
#include "cmdiface/clientlink/kxcmdfbktcpipcom.h"
#include "cmdiface/taskmodules/jtcfiletransfer.h"
#include "cmdiface/taskmodules/jtcpointtable.h"
#include "test_root.h"

namespace {

namespace fs = std::filesystem;

// File names are appended directly, so the path has to end with a slash.
const std::string kUser = USERFILEPATH;

// A fake web front end: answers every 845 request it takes with a text.
class FakeWeb {
public:
    // Only the pointer is kept, so the answer must outlive the object; the tests pass string
    // literals.
    explicit FakeWeb(const char *answer) : answer_(answer)
    {
        // Started in the constructor's body, when the stop flag and the content string it uses are
        // already initialised.
        thread_ = std::thread([this] {
            COMMAND_INTERACTION cmd;
            while (!stop_) {
                // A command of another type is taken from the queue and dropped without an answer.
                if (take_reply_cmd(&cmd) == 1 && cmd.nType == SET_CMD_POINTTABLEUPDATELUA) {
                    // Stored before the answer goes out. The string has no lock, so a test reads
                    // it only after the call that waited for the answer has returned.
                    content_ = cmd.msgcontent;
                    jtcPointTableUpdateLuaResult(answer_);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~FakeWeb()
    {
        // The thread uses this object's members and has to end before they are destroyed;
        // destroying a thread that is still joinable would end the process.
        stop_ = true;
        thread_.join();
    }
    std::string content() const { return content_; }

private:
    const char *answer_;
    std::atomic<bool> stop_{false};
    std::string content_;
    std::thread thread_;
};

class UserFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ring_buffer_init(&g_send_ring_buffer);
        // The point database that an install copies into the program's folder. Its text, points,
        // is what the install test looks for there.
        root.writeFile(WEBPOINTDBPATH, "points");
    }

    // Does not follow links, so even a symbolic link with no target counts as existing.
    bool exists(const std::string &sysPath) const { return fs::exists(fs::symlink_status(root.path(sysPath))); }

    // Builds a package in a scratch folder with tar; members as given.
    void package(const std::string &name, const std::string &commands) const
    {
        const std::string scratch = root.dir() + "/scratch";
        fs::create_directories(scratch);
        // A file called DOTDOTx is stored as ../x by the transform, and -P stops tar from
        // stripping that prefix. The member list is unquoted, so names must not contain blanks.
        const std::string cmd = "cd '" + scratch + "' && " + commands + " && tar -czf '" + root.path(kUser + name) +
                                "' -C '" + scratch + "' --transform='s,^DOTDOT,../,' -P $(ls -A) 2>/dev/null";
        ASSERT_EQ(system(("mkdir -p '" + root.path(kUser) + "' && " + cmd).c_str()), 0) << cmd;
        fs::remove_all(scratch);
    }

    TestRoot root;
};

TEST_F(UserFilesTest, DeleteRemovesAProgramWithWhatBelongsToIt)
{
    struct Case {
        const char *name;
        int result;
    };
    // The accepted name comes last, because deleting p.lua also takes its package, its folder and
    // the controller's copy, which the check after the loop expects to be gone.
    const Case cases[] = {
        {"a.gz", -1}, {".lua", -1}, {"noext", -1}, {"x.txt", -1}, {"../p.lua", -1}, {"p.tar.gz", 144}, {"p.lua", 0},
    };
    root.writeFile(kUser + "p.tar.gz", "pkg");
    root.writeFile(kUser + "p/web_point.db", "db");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.result == 0) {
            root.writeFile(kUser + "p.lua", "prog");
            root.writeFile(std::string(CONTROLLERLUAPATH) + "p.lua", "copy");
        }
        char name[64];
        snprintf(name, sizeof name, "%s", c.name);
        EXPECT_EQ(jtcFileDelete(0, name), c.result);
    }
    for (const std::string &gone : {kUser + "p.lua", kUser + "p.tar.gz", kUser + "p", std::string(CONTROLLERLUAPATH) + "p.lua"})
        EXPECT_FALSE(exists(gone)) << gone;
    EXPECT_TRUE(exists(kUser));

    root.writeFile(std::string(TRAJFILEPATH) + "t.txt", "traj");
    char traj[] = "t.txt";
    // Type 20 selects the trajectory folder, where type 0 above selected the user programs.
    EXPECT_EQ(jtcFileDelete(20, traj), 0);
    EXPECT_FALSE(exists(std::string(TRAJFILEPATH) + "t.txt"));
}

TEST_F(UserFilesTest, InstallOfAProgramMakesItsFolderAndAsksTheWebFrontEnd)
{
    root.writeFile(kUser + "demo.lua", "MoveJ()\n");
    // A leftover from an earlier install, which must disappear: the folder is made anew and not
    // merged.
    root.writeFile(kUser + "demo/stale", "old");
    char result[1024];
    char name[] = "demo.lua";
    {
        // Lives only in this block, so that the next install finds nobody to answer.
        FakeWeb web("success");
        EXPECT_EQ(jtcLuaUpLoadUpdate(name, result), 0);
        EXPECT_EQ(web.content(), "demo.lua");
    }
    EXPECT_STREQ(result, "success");
    EXPECT_EQ(root.readFile(kUser + "demo/web_point.db"), "points");
    EXPECT_FALSE(exists(kUser + "demo/stale"));
    struct stat st;
    ASSERT_EQ(stat(root.path(kUser + "demo").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);

    // A silent front end times out.
    EXPECT_EQ(jtcLuaUpLoadUpdate(name, result), -1);
    EXPECT_STREQ(result, "TIMEOUTFAIL");

    root.writeFile(kUser + "big.lua", std::string(500000, 'x'));
    char big[] = "big.lua";
    EXPECT_EQ(jtcLuaUpLoadUpdate(big, result), -1);
    EXPECT_STREQ(result, "LUA FILE SIZE IS TOO LARGE!");

    char missing[] = "none.lua";
    EXPECT_EQ(jtcLuaUpLoadUpdate(missing, result), -1);
    EXPECT_STREQ(result, "");
    root.writeFile(kUser + "x.txt", "t");
    char other[] = "x.txt";
    EXPECT_EQ(jtcLuaUpLoadUpdate(other, result), -2);
    // With the point database gone, the program that installed before now fails with -4, a code
    // distinct from the -2 for a wrong file type.
    fs::remove(root.path(WEBPOINTDBPATH));
    EXPECT_EQ(jtcLuaUpLoadUpdate(name, result), -4);
}

TEST_F(UserFilesTest, PackagesWithUnsafeMembersAreRefusedWhole)
{
    struct Case {
        const char *what;
        const char *make;  // shell commands in the scratch folder
        int result;
        const char *extracted;  // a system path that must (not) exist afterwards
    };
    // Each refused package also holds a harmless member, sub/f or real. Its absence afterwards
    // shows that nothing was unpacked, not just that the bad member was skipped.
    const Case cases[] = {
        {"good members", "mkdir good && echo p > good.lua && echo d > good/web_point.db", 0, "good/web_point.db"},
        {"parent step", "mkdir -p sub && echo x > sub/f && echo y > DOTDOTx", -1, "sub/f"},
        {"symbolic link", "echo x > real && ln -s /etc/passwd link", -1, "real"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        package("pkg.tar.gz", c.make);
        char name[] = "pkg.tar.gz";
        char result[1024];
        FakeWeb web("success");
        EXPECT_EQ(jtcLuaUpLoadUpdate(name, result), c.result);
        EXPECT_EQ(exists(kUser + c.extracted), c.result == 0);
        // The name sent comes from the package, pkg.tar.gz giving pkg.lua, although the program
        // inside is good.lua.
        if (c.result == 0) { EXPECT_EQ(web.content(), "pkg.lua"); }
    }
    // Where ../x would have landed, one folder above the user programs.
    EXPECT_FALSE(exists("/usr/local/etc/web/file/x"));
    EXPECT_FALSE(exists(kUser + "link"));
}

TEST_F(UserFilesTest, AbsoluteMembersAreRefused)
{
    const std::string outside = root.dir() + "/outside.txt";
    std::ofstream(outside) << "x";
    fs::create_directories(root.path(kUser));
    const std::string cmd = "tar -czPf '" + root.path(kUser + "abs.tar.gz") + "' '" + outside + "' 2>/dev/null";
    ASSERT_EQ(system(cmd.c_str()), 0);
    // Removed after packing, so that the file could only come back by being extracted.
    fs::remove(outside);
    char name[] = "abs.tar.gz";
    char result[1024];
    EXPECT_EQ(jtcLuaUpLoadUpdate(name, result), -1);
    EXPECT_FALSE(fs::exists(outside));
}

TEST_F(UserFilesTest, ListAndPackForDownload)
{
    int count = -1;
    char list[LUA_LIST_SIZE];
    EXPECT_EQ(jtcLuaGetList(&count, list), 0);
    EXPECT_EQ(count, 0);
    EXPECT_STREQ(list, "");

    root.writeFile(kUser + "a.lua", "1");
    root.writeFile(kUser + "b.lua.bak", "2");
    root.writeFile(kUser + "c.txt", "3");
    root.writeFile(kUser + "a/web_point.db", "db");
    EXPECT_EQ(jtcLuaGetList(&count, list), 0);
    // The two are a.lua and b.lua.bak; the text file and the folder a are left out.
    EXPECT_EQ(count, 2);
    const std::string text = list;
    EXPECT_TRUE(text == "a.lua;b.lua.bak;" || text == "b.lua.bak;a.lua;") << text;

    // Names that do not fit the list are counted but not listed.
    for (int i = 0; i < 120; i++) root.writeFile(kUser + std::string(100, 'n') + std::to_string(i) + ".lua", "");
    EXPECT_EQ(jtcLuaGetList(&count, list), 0);
    // The 120 long names join the two from before. At 105 or more characters each they need over
    // 12600 bytes, and the final semicolon checked below shows that no name was cut in the middle.
    EXPECT_EQ(count, 122);
    EXPECT_LT(strlen(list), (size_t)LUA_LIST_SIZE);
    EXPECT_EQ(list[strlen(list) - 1], ';');

    char package[] = "a.tar.gz";
    EXPECT_EQ(jtcLuaDownLoadPrepare(package), 0);
    FILE *p = popen(("tar -tzf '" + root.path(kUser + "a.tar.gz") + "' | sort").c_str(), "r");
    char buf[256];
    std::string members;
    while (fgets(buf, sizeof buf, p) != nullptr) members += buf;
    pclose(p);
    // The package holds the program and its folder under relative names; the sort makes the
    // comparison independent of tar's order.
    EXPECT_EQ(members, "a.lua\na/\na/web_point.db\n");
    char notPackage[] = "a.lua";
    EXPECT_EQ(jtcLuaDownLoadPrepare(notPackage), -1);
}

TEST_F(UserFilesTest, TransferRequestsRefuseNamesAndMissingFilesBeforeAnyPort)
{
    struct in_addr any;
    // No client listens at this address; each request has to be refused for its name or its
    // missing file alone.
    any.s_addr = htonl(INADDR_LOOPBACK);
    for (const char *name : {"", "../x", "a/b", ".."}) {
        SCOPED_TRACE(name);
        char copy[16];
        snprintf(copy, sizeof copy, "%s", name);
        EXPECT_EQ(jtcFileUpload(0, copy, any), -1);
        EXPECT_EQ(jtcFileDownload(0, copy, any), -1);
    }
    char missing[] = "missing.lua";
    EXPECT_EQ(jtcFileDownload(0, missing, any), -1);
    char none[] = "";
    EXPECT_EQ(jtcFileDownload(1, none, any), -1);  // no log package prepared
}

}  // namespace
