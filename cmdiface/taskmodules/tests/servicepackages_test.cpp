// Versions, keys, remote copies, upgrades and service packages, with fake
// outside tools first on PATH that record their argument vectors.

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <lua5.2/lua.hpp>

#include "basetools/tools_log.h"
#include "basetools/tools_log_testhooks.h"
#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "command_helpers.h"
#include "test_root.h"

namespace {

// Written as a system path; root.path() moves it under the test's own root wherever the folder is
// made or read.
constexpr const char *kLogFolder = "/usr/local/etc/controller/rblog/";

// Gives each test its own file root, its own folder of fake tools and a new Lua state. PATH
// belongs to the whole process, so TearDown puts the old value back for the tests that follow.
class ServicePackagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bin = root.path("/fakebin");
        std::filesystem::create_directories(bin);
        // Copied into a string at once, because the pointer from getenv may not outlive the setenv
        // on the next line.
        oldPath = getenv("PATH");
        // The fakes go in front of the old PATH instead of replacing it, so that sh, mv, cp and
        // tar are still found. The other side of this is that a tool without a fake runs for real:
        // a test that can reach halt or scp has to call fakeTool first.
        setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
        // Made before anything is logged, since logText() walks this folder and directory_iterator
        // throws when it is missing.
        std::filesystem::create_directories(root.path(kLogFolder));
        LogModuleResetForTest(0);
        L = InitLuaEnv(nullptr);
    }
    void TearDown() override
    {
        LuaClose(L);
        setenv("PATH", oldPath.c_str(), 1);
        LogModuleResetForTest(1);
    }

    // Returns the text of all log files joined together. The order in which directory_iterator
    // gives the files is unspecified, so callers may search the result for a line but not rely on
    // which line comes first.
    std::string logText()
    {
        // One writer cycle is run by hand first, so that the files are read after the writer has
        // had its turn.
        LogWriterCycle();
        std::string all;
        for (const auto &e : std::filesystem::directory_iterator(root.path(kLogFolder))) {
            std::ifstream in(e.path());
            all += std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return all;
    }

    // A fake tool: its arguments one a line into /calls/<name>, then body, then exit code.
    void fakeTool(const std::string &name, int exitCode, const std::string &body = "")
    {
        // The script's redirection cannot create this folder, and without it there would be no
        // record of the call.
        std::filesystem::create_directories(root.path("/calls"));
        const std::string script = bin + "/" + name;
        // The loop leaves the argument list as it was, so body may still shift through it. Each
        // run overwrites the record, which therefore shows the latest call only, and an empty
        // argument appears as a blank line.
        root.writeFile("/fakebin/" + name, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > " +
                                               root.path("/calls/" + name) + "\n" + body + "\nexit " +
                                               std::to_string(exitCode) + "\n");
        // Without the execute bit the PATH search would pass over the fake and go on to a real
        // tool of the same name.
        chmod(script.c_str(), 0755);
    }
    std::string calls(const std::string &name) { return root.readFile("/calls/" + name); }
    // True even for a run without arguments, since the redirection creates the file anyway.
    // Nothing removes a record during a test, so a check that a tool was not run has to come
    // before its first permitted run.
    bool called(const std::string &name) { return std::filesystem::exists(root.path("/calls/" + name)); }

    std::string run(const std::string &chunk) { return runChunk(L, chunk); }
    static std::string text() { return answerText(); }

    TestRoot root;
    std::string bin, oldPath;
    lua_State *L = nullptr;
};

// The folder starts with two files that must survive and an old private key that must be replaced,
// then the generator is made to fail to show that the pair from the first run stays.
TEST_F(ServicePackagesTest, KeyPairIsReplacedWithoutLosingTheOtherKeys)
{
    root.writeFile("/root/.ssh/authorized_keys", "ssh-rsa CLIENT\n");
    root.writeFile("/root/.ssh/known_hosts", "host ssh-rsa HOST\n");
    root.writeFile("/root/.ssh/id_rsa", "old");
    // The fake generator writes the pair named after -f.
    fakeTool("ssh-keygen", 0,
             "while [ $# -gt 0 ]; do [ \"$1\" = -f ] && f=\"$2\"; shift; done\n"
             "echo private > \"$f\"; echo 'ssh-rsa AAAAFAKE robot@controller' > \"$f.pub\"");
    ASSERT_EQ(run("GetSSHKeygen()"), "");
    EXPECT_EQ(text(), "ssh-rsa AAAAFAKE robot@controller\n");
    EXPECT_EQ(root.readFile("/root/.ssh/authorized_keys"), "ssh-rsa CLIENT\n");
    EXPECT_EQ(root.readFile("/root/.ssh/known_hosts"), "host ssh-rsa HOST\n");
    EXPECT_EQ(root.readFile("/root/.ssh/id_rsa"), "private\n");
    EXPECT_EQ(root.readFile("/root/.ssh/id_rsa.pub"), "ssh-rsa AAAAFAKE robot@controller\n");
    const std::string args = calls("ssh-keygen");
    // The blank line after -N is the empty passphrase, passed as an argument of its own. The
    // comparison stops at -f because the path behind it is the command's own choice.
    EXPECT_EQ(args.substr(0, args.find("-f")), "-q\n-t\nrsa\n-N\n\n");
    // The four expected files are id_rsa, id_rsa.pub, authorized_keys and known_hosts; a fifth
    // would be a leftover of the generation.
    std::size_t files = 0;
    for (auto &e : std::filesystem::directory_iterator(root.path("/root/.ssh"))) files += e.is_regular_file();
    EXPECT_EQ(files, 4u);  // no temporary pair left behind

    // A generator that makes nothing: 14, the old pair kept.
    fakeTool("ssh-keygen", 1);
    EXPECT_TRUE(endsWith(run("GetSSHKeygen()"), "robot errcode:14"));
    EXPECT_EQ(root.readFile("/root/.ssh/id_rsa"), "private\n");
}

TEST_F(ServicePackagesTest, RemoteCopyPassesEachValueAsOneArgument)
{
    fakeTool("scp", 0);
    struct Case {
        const char *chunk;
        const char *error;  // "" runs
    };
    // The first value is the direction, 0 or 1, so 2 is refused. A leading hyphen is refused in
    // the user, the host and either path, where it could be taken for an option. A bad value
    // answers 4, while a missing one answers 3.
    const Case cases[] = {
        {"SetSSHScpCmd(2, 'u', 'h', '/r', '/l')", "robot errcode:4"},
        {"SetSSHScpCmd(0, '-oProxyCommand=x', 'h', '/r', '/l')", "robot errcode:4"},
        {"SetSSHScpCmd(0, 'u', '-h', '/r', '/l')", "robot errcode:4"},
        {"SetSSHScpCmd(1, 'u', 'h', '-r', '/l')", "robot errcode:4"},
        {"SetSSHScpCmd(1, 'u', 'h', '/r', '-l')", "robot errcode:4"},
        {"SetSSHScpCmd(1, 'u', 'h', '/r')", "robot errcode:3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chunk);
        EXPECT_TRUE(endsWith(run(c.chunk), c.error));
    }
    EXPECT_FALSE(called("scp"));  // refused before any run

    // The blanks, the semicolon and $(x) must reach scp unchanged. A shell on the way would split
    // the user name at its blank, end the command at the semicolon and try to run x.
    ASSERT_EQ(run("SetSSHScpCmd(0, 'us er', 'host;reboot', '/r p/$(x)', '/tmp/a b')"), "");
    const std::string known = root.path("/root/.ssh/known_hosts");
    // The double hyphen closes the options, so the two operands after it cannot be read as such.
    // With direction 0 the remote side is the source and comes first.
    EXPECT_EQ(calls("scp"), "-o\nBatchMode=yes\n-o\nStrictHostKeyChecking=accept-new\n-o\nUserKnownHostsFile=" +
                                known + "\n--\nus er@host;reboot:/r p/$(x)\n/tmp/a b\n");
    // Direction 1 turns the operands round: the local path /l is now the source and u@h:/r the
    // target.
    ASSERT_EQ(run("SetSSHScpCmd(1, 'u', 'h', '/r', '/l')"), "");
    EXPECT_TRUE(endsWith(calls("scp"), "--\n/l\nu@h:/r\n"));
    fakeTool("scp", 1);
    EXPECT_TRUE(endsWith(run("SetSSHScpCmd(1, 'u', 'h', '/r', '/l')"), "robot errcode:14"));
}

TEST_F(ServicePackagesTest, WebUpgradeStartsOnlyWithAnAddressLiteral)
{
    const std::string script = "/root/web/webserver/shell/web_upgrade.sh";
    std::filesystem::create_directories(root.path("/calls"));
    // The record is written under a temporary name and then renamed, so the polling below finds
    // either no record or a complete one. Recording $0 as well shows which path the script was
    // started by.
    root.writeFile(script, "#!/bin/sh\nfor a in \"$0\" \"$@\"; do echo \"$a\"; done > " +
                               root.path("/calls/upgrade.tmp") + "; mv " + root.path("/calls/upgrade.tmp") + " " +
                               root.path("/calls/upgrade") + "\n");
    chmod(root.path(script).c_str(), 0755);
    root.writeFile("/usr/local/etc/robot/robot.config", "[eth1]\neth1_IP = 10.0.0.5;reboot\n");
    EXPECT_TRUE(endsWith(run("WebAppUpgrade()"), "robot errcode:4"));
    // The upgrade runs in the background, so a script started in spite of the error needs a moment
    // to leave its record; checking at once would prove nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(called("upgrade"));

    root.writeFile("/usr/local/etc/robot/robot.config", "[eth1]\neth1_IP = 10.0.0.5\n");
    ASSERT_EQ(run("WebAppUpgrade()"), "");
    // Waits at most 500 times 10 ms, about 5 s, and leaves as soon as the record appears. If it
    // never does, the comparison below fails.
    for (int i = 0; i < 500 && !called("upgrade"); i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(calls("upgrade"), root.path(script) + "\n10.0.0.5\n");
}

TEST_F(ServicePackagesTest, SerialNumberFileForms)
{
    struct Case {
        const char *content;  // nullptr: no file
        const char *error;
        const char *sn;
    };
    // The serial number is found on a later line behind a quoted key, and behind an unquoted key,
    // where the first of two quoted texts is taken. A file without quotes and an empty file both
    // succeed with an empty answer; only a missing file is an error.
    const Case cases[] = {
        {"short\n{\"SN\": \"FR2024ABC001\"}\n", "", "FR2024ABC001"},
        {"SN:\"X1\" and \"X2\"\n", "", "X1"},
        {"a long line without quotes\n", "", ""},
        {"", "", ""},
        {nullptr, "robot errcode:14", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.content ? c.content : "(none)");
        // Removed before every case, so that the nullptr case does not find the file of the case
        // before it.
        std::filesystem::remove(root.path("/usr/local/etc/robot/SN/SN.txt"));
        if (c.content) root.writeFile("/usr/local/etc/robot/SN/SN.txt", c.content);
        const std::string error = run("GetRobotSN()");
        EXPECT_TRUE(endsWith(error, c.error)) << error;
        if (c.sn) { EXPECT_EQ(text(), c.sn); }
    }
}

TEST_F(ServicePackagesTest, VersionsDigestsAndShutDown)
{
    ASSERT_EQ(run("GetMCVersion(0)"), "");
    EXPECT_EQ(text(), "<none>");
    ASSERT_EQ(run("GetMCVersion(1)"), "");
    EXPECT_TRUE(endsWith(text(), "-LA")) << text();
    // This command spells its error as errorcode, where the others tested here say errcode; the
    // test holds it to that spelling.
    EXPECT_TRUE(endsWith(run("GetSoftwareVersion(1)"), "robot errorcode:3"));
    ASSERT_EQ(run("GetSDKVersion()"), "");
    EXPECT_EQ(text(), "SDK 1.0.0.0");

    // The expected digests are the well-known MD5 values of no bytes at all and of the three bytes
    // abc, so the results are checked against the standard. An empty file is a valid input, unlike
    // a missing one.
    root.writeFile("/tmp/empty", "");
    root.writeFile("/tmp/abc", "abc");
    ASSERT_EQ(run("ComputeFileMD5('/tmp/empty')"), "");
    EXPECT_EQ(text(), "d41d8cd98f00b204e9800998ecf8427e");
    ASSERT_EQ(run("ComputeFileMD5('/tmp/abc')"), "");
    EXPECT_EQ(text(), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_TRUE(endsWith(run("ComputeFileMD5('/tmp/missing')"), "robot errcode:4"));

    // Faked before the first call, so that no path through the command can reach the machine's
    // real halt.
    fakeTool("halt", 0);
    EXPECT_TRUE(endsWith(run("ShutDownRobotOS(1)"), "robot errcode:3"));
    EXPECT_FALSE(called("halt"));
    ASSERT_EQ(run("ShutDownRobotOS()"), "");
    EXPECT_TRUE(called("halt"));
    // An empty record means halt was run without arguments. A missing record might read the same,
    // which is why called() is checked first.
    EXPECT_EQ(calls("halt"), "");
}

TEST_F(ServicePackagesTest, ShutDownRunsTheConfiguredCommandLineThroughTheShell)
{
    // The setting names a whole command line; an empty one means halt.
    fakeTool("halt", 0);
    fakeTool("poweroff", 1);
    // The file is rewritten between calls on the same Lua state, so the command has to read the
    // setting afresh each time.
    root.writeFile("/usr/local/etc/robot/robot.config", "[RobotOS]\nSHUTDOWN_CMD = \n");
    ASSERT_EQ(run("ShutDownRobotOS()"), "");
    EXPECT_TRUE(called("halt"));
    root.writeFile("/usr/local/etc/robot/robot.config",
                   "[eth1]\neth1_IP = 127.0.0.1\n[RobotOS]\nSHUTDOWN_CMD = poweroff --no-wall \"$HOME\"\n");
    // A command that exits non-zero fails the call with 14 and a log line,
    // as one that cannot be started does; so does one the shell cannot find.
    EXPECT_TRUE(endsWith(run("ShutDownRobotOS()"), "robot errcode:14"));
    // The shell has expanded $HOME and removed the quotes before poweroff sees its arguments,
    // whereas the log line checked below keeps the command line as configured.
    EXPECT_EQ(calls("poweroff"), std::string("--no-wall\n") + getenv("HOME") + "\n");
    root.writeFile("/usr/local/etc/robot/robot.config", "[RobotOS]\nSHUTDOWN_CMD = no-such-halt-tool\n");
    EXPECT_TRUE(endsWith(run("ShutDownRobotOS()"), "robot errcode:14"));
    const std::string log = logText();
    EXPECT_NE(log.find("ShutDownRobotOS: poweroff --no-wall \"$HOME\" failed, exit status 1"), std::string::npos)
        << log;
    // 127 is the status a shell returns for a command it cannot find, so this failure is reported
    // by the shell and not by a tool.
    EXPECT_NE(log.find("ShutDownRobotOS: no-such-halt-tool failed, exit status 127"), std::string::npos) << log;
}

TEST_F(ServicePackagesTest, PackagesHoldTheirMembersAndCleanUp)
{
    // A small controller and web tree; cp and tar are the real tools.
    for (const char *name : {"user.config", "exaxis.config", "ex_device.config", "dhpara.config", "sysvar.config",
                             "speed.config", "load.config"})
        root.writeFile(std::string("/usr/local/etc/controller/") + name, "[X]\n");
    root.writeFile("/usr/local/etc/robot/robot.config", "[eth1]\n");
    std::filesystem::create_directories(root.path("/usr/local/etc/web/controller"));
    std::filesystem::create_directories(root.path("/usr/local/etc/web/file_factory/controller"));
    root.writeFile("/usr/local/etc/web/file/cdsystem/coordinate_system.db", "db");
    // Lies beside a listed database but must not appear in the readme, which shows that the
    // listing picks its files and does not take whole folders.
    root.writeFile("/usr/local/etc/web/file/cdsystem/notes.txt", "not listed");
    root.writeFile("/usr/local/etc/web/file/points/web_point.db", "db");
    root.writeFile("/usr/local/etc/web/README_WEB.txt", "VERSION=V2.1.3\n");
    root.writeFile("/usr/local/etc/controller/kx_controller_data.db", "db");
    root.writeFile("/usr/local/etc/controller/lua/main.lua", "-- program");
    root.writeFile("/usr/local/etc/controller/rblog/run.log", "log");
    root.writeFile("/usr/local/etc/controller/errordata/errordata_1_2_x.csv", "csv");
    root.writeFile("/usr/local/etc/slave_station/interpret_log/a.log", "i");
    root.writeFile("/usr/local/etc/web/log/log.db", "db");
    // Starts outside /usr/local/etc, yet has to end up in the full archive under its bare name.
    root.writeFile("/tmp/KX_SAFE_H7_LOG.tar.gz", "safety");

    ASSERT_EQ(run("DataPackageDownloadPrepare()"), "");
    const std::string userData = root.path("/usr/local/etc/kx_user_data.tar.gz");
    const std::string members = capture("tar -tzf " + userData);
    for (const char *m : {"README_FILE.txt\n", "allversions.txt\n", "web/file/points/web_point.db\n",
                          "web/controller/user.config\n", "controller/lua/main.lua\n",
                          "controller/kx_controller_data.db\n"})
        EXPECT_NE(members.find(m), std::string::npos) << m << members;
    const std::string readme = root.readFile("/usr/local/etc/README_FILE.txt");
    EXPECT_EQ(readme.substr(0, 6), "V1.0.0");
    EXPECT_NE(readme.find("/usr/local/etc/web/file/cdsystem/coordinate_system.db"), std::string::npos);
    EXPECT_NE(readme.find("/usr/local/etc/web/controller/user.config"), std::string::npos);
    EXPECT_EQ(readme.find("notes.txt"), std::string::npos);
    const std::string versions = root.readFile("/usr/local/etc/allversions.txt");
    // The value is what follows VERSION= in README_WEB.txt above, so V2.1.3 there gives Web
    // Version: V2.1.3 on the first line here.
    EXPECT_EQ(versions.substr(0, versions.find('\n')), "Web Version: V2.1.3");
    EXPECT_NE(versions.find("EncoderFirmwareVersion6: "), std::string::npos);

    ASSERT_EQ(run("AllDataSourceDownloadPrepare()"), "");
    const std::string all = capture("tar -tzf " + root.path("/usr/local/etc/alldatasources.tar.gz"));
    for (const char *part : {"kx_user_data.tar.gz", "rblog.tar.gz", "log.db", "KX_SAFE_H7_LOG.tar.gz",
                             "interpret_log.tar.gz", "errordata.tar.gz"}) {
        // The newline ties the match to the end of a member's name, so a longer name that merely
        // contains the part does not count.
        EXPECT_NE(all.find(std::string(part) + "\n"), std::string::npos) << part;
        // The parts are only gathered in this folder for packing. The user data archive made by
        // the first command is among them, so it is gone after the second.
        EXPECT_FALSE(std::filesystem::exists(root.path(std::string("/usr/local/etc/") + part))) << part;
    }
    // The log archive in the controller folder is not cleaned up with the parts and can still be
    // opened.
    EXPECT_NE(capture("tar -tzf " + root.path("/usr/local/etc/controller/rblog.tar.gz")).find("rblog/run.log"),
              std::string::npos);
}

}  // namespace
