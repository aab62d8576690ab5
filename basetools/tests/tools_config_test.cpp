/*
 * Checks how configuration files are searched, rewritten and cleaned up, comparing return codes
 * and exact file bytes. A case that touches files first makes a TestRoot, then writes its input
 * under it and calls the function with the plain system path. That order matters: without a live
 * root the same path would name the machine's own file. Success and failure codes differ from
 * function to function, so each call states its own. Whether the writers are open outlives a
 * single call, so the case that closes them opens them again before it ends.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "basetools/tools_config.h"
#include "test_root.h"

namespace {

const char *kFile = "/usr/local/etc/controller/test.config";

// One input file and the answer expected for it. A null section searches the whole file. Line
// numbers start at 1, and the value and line are compared only when expectRc is 0, so failing rows
// carry nullptr and 0 there.
struct LookupCase {
    const char *name;
    const char *content;
    const char *section;
    const char *key;
    int expectRc;
    const char *expectValue;
    int expectLine;
};

const LookupCase kLookups[] = {
    {"section with trailing comment", "[RBLOG_PARAM] ; logging\nRBLOG_LEVEL = 3\n", "RBLOG_PARAM",
     "RBLOG_LEVEL", 0, "3", 2},
    {"longer section name is another section", "[RBLOG_PARAMS]\nRBLOG_LEVEL = 3\n", "RBLOG_PARAM",
     "RBLOG_LEVEL", 1, nullptr, 0},
    {"blanks, tab and DOS line end", "  KEY\t=  12.5  \r\n", nullptr, "KEY", 0, "12.5", 1},
    {"empty value ends the search", "KEY=\nKEY = 5\n", nullptr, "KEY", 1, nullptr, 0},
    {"hash inside a line is part of it", "KEY # note = 4\n", nullptr, "KEY", 0, "4", 1},
    {"key in other section not found", "[A]\nX = 1\n[B]\nKEY = 7\n", "A", "KEY", 1, nullptr, 0},
    {"key found without a section", "[A]\nX = 1\n[B]\nKEY = 7\n", nullptr, "KEY", 0, "7", 4},
    {"longer key does not match", "SPEED2 = 9\nSPEED = 1\n", nullptr, "SPEED", 0, "1", 2},
    {"key alone on a line is no entry", "KEY\nKEY = 2\n", nullptr, "KEY", 0, "2", 2},
    {"comments and blanks are skipped but counted", "# c\n\n ; c\nKEY = a b\n", nullptr, "KEY", 0,
     "a b", 4},
    {"ambiguous carriage return", "KEY = 1\rX\n", nullptr, "KEY", 1, nullptr, 0},
    {"first entry wins without a section", "[A]\nKEY = 1\n[B]\nKEY = 2\n", nullptr, "KEY", 0, "1", 2},
    {"section ends at the next section", "[A]\nX = 1\n[B]\nKEY = 2\n", "A", "KEY", 1, nullptr, 0},
};

}  // namespace

TEST(ConfigFindEntry, LookupCases)
{
    for (const LookupCase &c : kLookups) {
        // A new root for each row, so no row can read the file of the row before.
        TestRoot root;
        root.writeFile(kFile, c.content);
        // The marker text shows whether a failed lookup leaves the caller's buffer alone.
        char value[101] = "untouched";
        int line = -1;
        EXPECT_EQ(c.expectRc, ConfigFindEntry(kFile, c.section, c.key, &line, value)) << c.name;
        if (c.expectRc == 0) {
            EXPECT_STREQ(c.expectValue, value) << c.name;
            EXPECT_EQ(c.expectLine, line) << c.name;
        } else {
            EXPECT_STREQ("untouched", value) << c.name;
        }
    }
}

TEST(ConfigFindEntry, LongLineIsReadAsTwoPiecesAndMissingFileFails)
{
    TestRoot root;
    root.writeFile(kFile, std::string(150, 'x') + "\nKEY = 1\n");
    char value[101];
    int line = 0;
    ASSERT_EQ(0, ConfigFindEntry(kFile, nullptr, "KEY", &line, value));
    // KEY stands on the second line of the file, but the 150 characters before it are read in two
    // pieces and each piece counts, which gives 3.
    EXPECT_EQ(3, line);
    EXPECT_EQ(1, ConfigFindEntry("/usr/local/etc/controller/none.config", nullptr, "KEY", nullptr, value));
}

TEST(ConfigWriters, RewriteOnlyTheFirstEntryOfTheKey)
{
    TestRoot root;
    root.writeFile(kFile, "# SPEED comment\nMAX_SPEED = 3\n[A]\nSPEED = 1\n[B]\nSPEED = 2\n");
    // The section does not narrow the write: B is passed, yet the entry under [A] changes because
    // it is the first SPEED. The comment line and MAX_SPEED contain the word but are not that key.
    // The float is written with six decimals, so 0.1f becomes 0.100000.
    ASSERT_EQ(0, ConfigWriteEntry(kFile, "B", "SPEED", 0.1f));
    EXPECT_EQ("# SPEED comment\nMAX_SPEED = 3\n[A]\nSPEED = 0.100000\n[B]\nSPEED = 2\n",
              root.readFile(kFile));

    ASSERT_EQ(0, ConfigWriteString(kFile, nullptr, "MAX_SPEED", "fast"));
    EXPECT_EQ("# SPEED comment\nMAX_SPEED = fast\n[A]\nSPEED = 0.100000\n[B]\nSPEED = 2\n",
              root.readFile(kFile));
}

TEST(ConfigWriters, MissingKeyLeavesFileAndMissingFileFails)
{
    TestRoot root;
    root.writeFile(kFile, "A = 1\n");
    // A key that is not there still returns 0, so the return code alone does not tell a caller
    // that something was written.
    EXPECT_EQ(0, ConfigWriteString(kFile, nullptr, "B", "2"));
    EXPECT_EQ("A = 1\n", root.readFile(kFile));

    const char *missing = "/usr/local/etc/controller/missing.config";
    EXPECT_EQ(1, ConfigWriteEntry(missing, nullptr, "A", 1.0f));
    EXPECT_EQ(1, ConfigWriteString(missing, nullptr, "A", "1"));
    struct stat st;
    EXPECT_NE(0, stat(root.path(missing).c_str(), &st));  // nothing created
}

TEST(ConfigWriters, ReplaceKeepsModeAndLeavesNoTemporaryFile)
{
    TestRoot root;
    root.writeFile(kFile, "A = 1\n");
    std::string host = root.path(kFile);
    // A replacement file starts with a mode of its own, so the test sets one that can be
    // recognised afterwards.
    ASSERT_EQ(0, chmod(host.c_str(), 0640));
    ASSERT_EQ(0, ConfigWriteEntry(kFile, nullptr, "A", 2.5f));
    struct stat st;
    ASSERT_EQ(0, stat(host.c_str(), &st));
    // The mask drops the file type bits of st_mode and keeps the permission bits.
    EXPECT_EQ(0640u, st.st_mode & 07777);
    EXPECT_EQ("A = 2.500000\n", root.readFile(kFile));
    int entries = 0;
    for (auto &e : std::filesystem::directory_iterator(std::filesystem::path(host).parent_path())) {
        (void)e;
        ++entries;
    }
    // The folder held one file before the write; a temporary file left behind would make it two.
    EXPECT_EQ(1, entries);
}

TEST(ConfigWriters, OverlongReplacementIsRefusedAndFileKept)
{
    TestRoot root;
    root.writeFile(kFile, "A = 1\n");
    // A value of 120 characters is refused outright, not cut to fit, and the old entry stays.
    EXPECT_EQ(1, ConfigWriteString(kFile, nullptr, "A", std::string(120, 'v').c_str()));
    EXPECT_EQ("A = 1\n", root.readFile(kFile));
}

// The writers closed by the orderly stop, and open again when the case ends.
struct ClosedWriters {
    ClosedWriters() { EXPECT_EQ(0, ConfigWritersClose(0)); }
    // Runs even when a check in the case fails; otherwise the writers would stay closed and later
    // cases in the same process would be refused.
    ~ClosedWriters() { ConfigWritersOpen(); }
};

TEST(ConfigWriters, ClosedWritersRefuseAndLeaveTheFileWhole)
{
    TestRoot root;
    const std::string text = "[S]\nA = 1\nB=2\n";
    root.writeFile(kFile, text);
    {
        ClosedWriters closed;
        // Refusal has a different code in each family: 1 from the two entry writers, -1 from the
        // profile call and 2 from DeleteConfig.
        EXPECT_EQ(1, ConfigWriteEntry(kFile, nullptr, "A", 2.0f));
        EXPECT_EQ(1, ConfigWriteString(kFile, nullptr, "A", "3"));
        EXPECT_EQ(-1, WritePrivateProfileString("S", "B", "4", kFile));
        EXPECT_EQ(2, DeleteConfig(kFile, "B"));
        EXPECT_EQ(text, root.readFile(kFile));
        // No temporary file beside it (the folder holds the log's as well).
        for (auto &e : std::filesystem::directory_iterator(std::filesystem::path(root.path(kFile)).parent_path()))
            EXPECT_EQ(std::string::npos, e.path().filename().string().find(".tmp")) << e.path();
    }
    // The inner block has ended, so the writers are open again and the same call now succeeds.
    EXPECT_EQ(0, ConfigWriteEntry(kFile, nullptr, "A", 2.0f));
    EXPECT_EQ("[S]\nA = 2.000000\nB=2\n", root.readFile(kFile));
}

TEST(ConfigWriters, StartUpRemovesTheTemporaryFilesOfUnfinishedWrites)
{
    TestRoot root;
    const std::string dir = "/usr/local/etc/controller/";
    // These four files are the ones the temporary names below belong to. A leftover is removed
    // only if the name before its ".tmp" suffix exists beside it, with or without an extension, as
    // "notes" shows.
    root.writeFile(dir + "user.config", "A = 1\n");
    root.writeFile(dir + "notes", "x\n");
    root.writeFile("/usr/local/etc/robot/robot.config", "A = 1\n");
    root.writeFile("/usr/local/etc/web/controller/user.config", "A = 1\n");
    const struct {
        const char *path;
        bool removed;
    } cases[] = {
        {"/usr/local/etc/controller/user.config.tmpAb12Cd", true},
        {"/usr/local/etc/controller/user.config.tmpZZZZZZ", true},
        {"/usr/local/etc/controller/notes.tmp0a9Z8y", true},
        {"/usr/local/etc/robot/robot.config.tmpq1W2e3", true},
        {"/usr/local/etc/web/controller/user.config.tmpr5T6y7", true},
        {"/usr/local/etc/controller/user.config.tmpAb12C", false},    // five characters
        {"/usr/local/etc/controller/user.config.tmpAb12Cde", false},  // seven
        {"/usr/local/etc/controller/user.config.tmpAb-2Cd", false},   // not mkstemp's
        {"/usr/local/etc/controller/gone.config.tmpAb12Cd", false},   // no file it replaced
        {"/usr/local/etc/controller/user.config.bakAb12Cd", false},
        {"/usr/local/etc/controller/.tmpAb12Cd", false},
    };
    for (const auto &c : cases) root.writeFile(c.path, "half written");
    // A folder of that name is not a temporary file.
    std::filesystem::create_directories(root.path(dir + "user.config.tmpFolder"));
    // Five rows are marked true, spread over three folders; the call returns how many files it
    // removed.
    EXPECT_EQ(5, ConfigRemoveStaleTempFiles());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(!c.removed, std::filesystem::exists(root.path(c.path)));
    }
    EXPECT_TRUE(std::filesystem::is_directory(root.path(dir + "user.config.tmpFolder")));
    EXPECT_EQ("A = 1\n", root.readFile(dir + "user.config"));
    // A second pass finds nothing more, although the near misses and the folder are still there.
    EXPECT_EQ(0, ConfigRemoveStaleTempFiles());
}

TEST(ConfigHelpers, TrimAndProfileStrings)
{
    char out[32];
    // The trimmed text goes to the caller's buffer and is also returned. ltrim and r_trim each
    // leave the other end as it was.
    EXPECT_STREQ("a b  ", ltrim(out, "  a b  "));
    EXPECT_STREQ("  a b", r_trim(out, "  a b  "));
    EXPECT_STREQ("a b", a_trim(out, " \ta b\n"));

    TestRoot root;
    root.writeFile(kFile, "[NET]\nIP=1.2.3.4\r\n[OTHER]\nIP=5\n");
    char v[32];
    // The size passed is 31 for a buffer of 32, which leaves a byte for the terminator. The
    // carriage return of the input line is not part of the value.
    EXPECT_EQ(0, GetPrivateProfileString("NET", "IP", v, 31, kFile));
    EXPECT_STREQ("1.2.3.4", v);
    EXPECT_EQ(1, GetPrivateProfileString("NONE", "IP", v, 31, kFile));
    // Success is 1 here, while ConfigWriteString returns 0 for it.
    EXPECT_EQ(1, WritePrivateProfileString("NET", "IP", "9.9.9.9", kFile));
    // The rewrite ends every line with "\r\n", including [NET] and the [OTHER] lines that had a
    // bare newline.
    EXPECT_EQ("[NET]\r\nIP=9.9.9.9\r\n[OTHER]\r\nIP=5\r\n", root.readFile(kFile));

    root.writeFile(kFile, "NAME=1\nNAME = 2\nOTHER=3\n");
    // With a duplicate key only the first entry goes; the second NAME stays with its spacing.
    EXPECT_EQ(1, DeleteConfig(kFile, "NAME"));
    EXPECT_EQ("NAME = 2\nOTHER=3\n", root.readFile(kFile));
}
