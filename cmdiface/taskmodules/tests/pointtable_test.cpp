#include "cmdiface/taskmodules/jtcpointtable.h"

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <lua5.2/lua.hpp>

#include "basetools/ringbuffer.h"
#include "basetools/tools_config.h"
#include "cmdiface/clientlink/kxcmdfbktcpipcom.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "test_root.h"

namespace {

const char kConfig[] = "/usr/local/etc/controller/ex_device.config";

class PointTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root.writeFile(kConfig, "[POINT_TABLE]\nPOINT_TABLE_NAME = first.db\n");
        root.writeFile(std::string(POINTTABLEPATH) + "first.db", "1");
        root.writeFile(std::string(POINTTABLEPATH) + "second.db", "2");
        ring_buffer_init(&g_send_ring_buffer);
        jtcPointTableInit();
    }

    std::string current() const
    {
        char name[128];
        memset(name, 'x', sizeof name);
        jtcPointTableGetCurTableName(name);
        return name;
    }

    std::string saved() const
    {
        int line = 0;
        char value[256] = "";
        ConfigFindEntry(kConfig, "POINT_TABLE", "POINT_TABLE_NAME", &line, value);
        return value;
    }

    TestRoot root;
};

TEST_F(PointTableTest, SwitchKeepsTheCurrentTableUnlessTheTargetExists)
{
    EXPECT_EQ(current(), "first.db");
    struct Case {
        const char *name;
        int result;
        const char *after;
    };
    const Case cases[] = {
        {"second.db", 0, "second.db"}, {"missing.db", -1, "second.db"}, {"../first.db", -1, "second.db"},
        {"", -1, "second.db"},         {"first.db", 0, "first.db"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(jtcPointTableSwitch(c.name), c.result);
        EXPECT_EQ(current(), c.after);
        EXPECT_EQ(saved(), c.after);
    }
    jtcPointTableSwitch("second.db");
    jtcPointTableInit();
    EXPECT_EQ(current(), "second.db");
}

TEST_F(PointTableTest, ListHoldsEveryEntryOfTheFolderWithTheDotEntries)
{
    // Names at and past the 127 characters an entry holds (255 is the
    // longest a file system takes): the longer ones are listed cut.
    const std::string fits(127, 'a'), over(128, 'b'), longest(255, 'c');
    for (const std::string *name : {&fits, &over, &longest})
        root.writeFile(std::string(POINTTABLEPATH) + *name, "3");
    char folder[] = POINTTABLEPATH;
    char names[8][128];
    memset(names, 'x', sizeof names);
    int count = -1;
    ASSERT_EQ(0, jtcPointTableGetList(folder, &count, names));
    ASSERT_EQ(7, count);
    std::vector<std::string> listed(names, names + count);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ((std::vector<std::string>{".", "..", fits, over.substr(0, 127), longest.substr(0, 127), "first.db",
                                        "second.db"}),
              listed);

    // A folder that is not there lists nothing.
    char missing[] = "/usr/local/etc/web/file/points/no_such_folder/";
    count = -1;
    EXPECT_EQ(0, jtcPointTableGetList(missing, &count, names));
    EXPECT_EQ(0, count);
}

TEST_F(PointTableTest, DigestIsLowercaseHexOfTheWholeFile)
{
    // Sizes around the 1024-byte reads of the digest.
    struct Case {
        size_t size;
        const char *md5;
    };
    const Case cases[] = {
        {0, "d41d8cd98f00b204e9800998ecf8427e"},
        {1024, "0f343b0931126a20f133d67c2b018a3b"},
        {1025, "0ad4cf7b35f62b8ff9c73f481594fbdd"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        root.writeFile("/data/f", std::string(c.size, '\0'));
        char path[] = "/data/f";
        char md5[256];
        int size = -1;
        ASSERT_EQ(jtcPointTableHandleFileForDownLoad(path, md5, &size), 0);
        EXPECT_STREQ(md5, c.md5);
        EXPECT_EQ(size, (int)c.size);
    }
    char missing[] = "/data/none";
    char md5[256];
    int size = 0;
    EXPECT_EQ(jtcPointTableHandleFileForDownLoad(missing, md5, &size), -1);
}

TEST_F(PointTableTest, UpdateLuaAsksTheWebFrontEndAndWaitsForItsAnswer)
{
    root.writeFile("/kxuser/prog.lua", "MoveJ()\n");
    char result[1024];
    EXPECT_EQ(jtcPointTableUpdateLua("none.lua", result), -1);
    EXPECT_STREQ(result, "Update Lua Name Not Found!");

    // A fake web front end: takes the 845 request and answers. It waits
    // for the request longer than the call waits for the answer (3 s), so
    // that a loaded machine, which may start the call late, fails nothing.
    for (const char *answer : {"success", "fail: no points"}) {
        SCOPED_TRACE(answer);
        std::thread web([answer] {
            COMMAND_INTERACTION cmd;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (std::chrono::steady_clock::now() < deadline) {
                if (take_reply_cmd(&cmd) == 1 && cmd.nType == SET_CMD_POINTTABLEUPDATELUA) {
                    EXPECT_EQ(cmd.CmdSrc, 2);
                    EXPECT_STREQ(cmd.msghead, "0");
                    EXPECT_STREQ(cmd.msgcontent, "prog.lua");
                    jtcPointTableUpdateLuaResult(answer);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        EXPECT_EQ(jtcPointTableUpdateLua("prog.lua", result), strcmp(answer, "success") == 0 ? 0 : -1);
        web.join();
        EXPECT_STREQ(result, answer);
    }

    // Silence: the request times out.
    EXPECT_EQ(jtcPointTableUpdateLua("prog.lua", result), -1);
    EXPECT_STREQ(result, "TIMEOUTFAIL");

    remove(root.path(std::string(POINTTABLEPATH) + "first.db").c_str());
    EXPECT_EQ(jtcPointTableUpdateLua("prog.lua", result), -2);
    EXPECT_STREQ(result, "Update point table name not found!");
}

TEST_F(PointTableTest, LuaCommandsSwitchAndAnswer)
{
    lua_State *L = luaL_newstate();
    lua_register(L, "PointTableSwitch", PointTableSwitch);
    lua_register(L, "PointTableUpdateLuaResult", PointTableUpdateLuaResult);
    struct Case {
        const char *code;
        const char *error;  // nullptr: runs and returns 1
    };
    const Case cases[] = {
        {"return PointTableSwitch('second.db')", nullptr},
        {"return PointTableSwitch('missing.db')", "robot errcode:130"},
        {"return PointTableSwitch()", "robot errorcode:3"},
        {"return PointTableUpdateLuaResult('success')", nullptr},
        {"return PointTableUpdateLuaResult('a', 'b')", "robot errorcode:3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        const int rc = luaL_dostring(L, c.code);
        if (c.error == nullptr) {
            ASSERT_EQ(rc, 0) << lua_tostring(L, -1);
            EXPECT_EQ(lua_tointeger(L, -1), 1);
        } else {
            ASSERT_NE(rc, 0);
            EXPECT_NE(std::string(lua_tostring(L, -1)).find(c.error), std::string::npos) << lua_tostring(L, -1);
        }
        lua_settop(L, 0);
    }
    EXPECT_EQ(current(), "second.db");
    lua_close(L);
}

}  // namespace
