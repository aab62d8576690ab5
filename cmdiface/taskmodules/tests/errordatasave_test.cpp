#include "cmdiface/taskmodules/jtcerrordatasave.h"
#include "cmdiface/taskmodules/jtcerrordatasave_testhooks.h"

#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "basetools/sharedword.h"
#include "basetools/tools_config.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "test_root.h"

namespace {

namespace fs = std::filesystem;

const char kConfig[] = "/usr/local/etc/controller/ex_device.config";
const int kRing = 20;

std::string run(const std::string &command)
{
    std::string out;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    pclose(pipe);
    return out;
}

class ErrorDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memset(&mcb, 0, sizeof mcb);
        memset(&mpb, 0, sizeof mpb);
        jmcmcbinit(&mcb);
        mpb.sysJntsNo = 6;
        jtcErrorDataResetForTest();
        jtcErrorDataSetQueueSizeForTest(kRing);
        jtcErrorDataSetSteppedWriterForTest(1);
        jtcErrorDataCodeReset();
    }
    void TearDown() override
    {
        jtcSetErrorDataSaveFlag(0);
        // A recording under way finishes with the samples it has.
        for (int i = 0; i < 500 && jtcErrorDataIsSaving(); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(jtcErrorDataIsSaving(), 0);
        jtcErrorDataSetSteppedWriterForTest(0);
        jtcErrorDataSetQueueSizeForTest(QUEUE_SIZE);
    }

    // Start-up with the recorder switched off in the configuration, so that
    // the tests step the bodies themselves.
    void initStepped()
    {
        root.writeFile(kConfig, "[ERRORDATA]\nERROR_DATA_ENABLE = 0\n");
        ASSERT_EQ(jtcErrorDataSaveInit(), 0);
        ASSERT_EQ(jtcGetErrorDataSaveFlag(), 0);
    }

    // One millisecond of the three bodies.
    static void cycles(int n)
    {
        for (int i = 0; i < n; i++) {
            jtcErrorDataSampleStep();
            error_code_check();
            jtcErrorDataWriterStep();
        }
    }

    std::vector<std::string> folder() const
    {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(root.path(ERRORDATAPATH))) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string archivePath(const std::string &name) const { return root.path(ERRORDATAPATH) + name; }

    TestRoot root;
};

TEST_F(ErrorDataTest, EachNewErrorRecordsOnceAndAgainAfterReset)
{
    initStepped();
    mpb.strangePos = 1;  // main code 10 with sub code 0
    cycles(3 * kRing);
    EXPECT_EQ(jtcErrorDataIsSaving(), 0);
    EXPECT_TRUE(folder().empty());
    mpb.strangePos = 0;

    mcb.collisionError = kxCtlJ2CollisionError;
    cycles(3 * kRing);
    std::vector<std::string> names = folder();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].rfind("errordata_4_2_", 0), 0u) << names[0];
    ASSERT_GT(names[0].size(), 11u);
    EXPECT_EQ(names[0].substr(names[0].size() - 11), ".csv.tar.gz");

    // The same error held on records nothing more; after a reset it does.
    cycles(3 * kRing);
    EXPECT_EQ(folder().size(), 1u);
    jtcErrorDataCodeReset();
    cycles(3 * kRing);
    EXPECT_EQ(folder().size(), 2u);

    // The archive holds the bare CSV name, and the CSV reads back with the
    // 144-column header, the full ring and the post-trigger rows.
    const std::string archive = archivePath(names[0]);
    const std::string csvName = names[0].substr(0, names[0].size() - 7);
    EXPECT_EQ(run("tar -tzf '" + archive + "'"), csvName + "\n");
    const std::string py =
        "import csv,sys\n"
        "d=sys.stdin.buffer.read()\n"
        "print(len(d))\n"
        "t=d.rstrip(b'\\0').decode()\n"
        "r=list(csv.reader(t.splitlines()))\n"
        "print(len(r[0]), len(t.split('\\n',1)[0])+1, len(r)-1, set(len(x) for x in r[1:]), r[0][0], r[0][-1])\n"
        "print(r[1][1], r[1][2], r[-1][1], r[-1][2])\n";
    fs::path script = fs::path(root.dir()) / "check.py";
    std::ofstream(script) << py;
    const std::string out = run("tar -xzOf '" + archive + "' | /usr/bin/python3 " + script.string());
    const std::string length = std::to_string(2 * kRing * 801 + 34096);
    EXPECT_EQ(out, length + "\n144 1998 " + std::to_string(2 * kRing) + " {144} timestamp motionTime\n10 0 4 2\n");
}

// The reset that clears the error may come between the trigger and the
// recording's start: the file is still named for the error it records.
TEST_F(ErrorDataTest, TheFileIsNamedForItsErrorWhenTheResetComesBeforeItsStart)
{
    initStepped();
    cycles(kRing);
    mcb.cmdPointError = kxCtlPtpCmdOver;  // 1/17
    jtcErrorDataSampleStep();
    error_code_check();
    ASSERT_EQ(jtcErrorDataIsSaving(), 1);
    mcb.cmdPointError = kxCtlCmdPointOK;
    jtcErrorDataCodeReset();
    cycles(3 * kRing);
    const std::vector<std::string> names = folder();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].rfind("errordata_1_17_", 0), 0u) << names[0];
}

TEST_F(ErrorDataTest, EleventhFileRemovesTheOldest)
{
    initStepped();
    const std::string dir = root.path(ERRORDATAPATH);
    for (int i = 0; i < 10; i++) {
        const std::string name = dir + "old" + std::to_string(i);
        std::ofstream(name) << "x";
        const auto when = fs::file_time_type::clock::now() - std::chrono::hours(100 - i);
        fs::last_write_time(name, when);
    }
    mcb.collisionError = kxCtlJ2CollisionError;
    cycles(3 * kRing);
    std::vector<std::string> names = folder();
    ASSERT_EQ(names.size(), 10u);
    EXPECT_EQ(std::count(names.begin(), names.end(), "old0"), 0);
    EXPECT_EQ(names[0].rfind("errordata_4_2_", 0), 0u);
}

TEST_F(ErrorDataTest, RowsThatDoNotFitEndTheRecording)
{
    const int ring = 200;
    jtcErrorDataSetQueueSizeForTest(ring);
    initStepped();
    // Huge values make rows of several thousand characters: the file of a
    // short ring has room for only some of them.
    QUEUE_DATA big;
    memset(&big, 0, sizeof big);
    float *values = big.error_data.jt_tgt_pos;
    for (int i = 0; i < 9 * 6; i++) values[i] = 1e30f;
    for (int i = 0; i < ring; i++) enqueue(&queue, &big);
    char row[8192];
    const int rowLength = jtcErrorDataFormatRow(&big, row, sizeof row);
    ASSERT_GT(rowLength, 801);

    mcb.collisionError = kxCtlJ2CollisionError;
    cycles(3 * ring);
    std::vector<std::string> names = folder();
    ASSERT_EQ(names.size(), 1u);
    const std::string csv = run("tar -xzOf '" + archivePath(names[0]) + "'");
    const size_t length = 2 * ring * 801 + 34096;
    ASSERT_EQ(csv.size(), length);
    const size_t end = csv.find('\0');
    ASSERT_NE(end, std::string::npos);
    const size_t rows = (end - 1998) / (size_t)rowLength;
    EXPECT_EQ((end - 1998) % (size_t)rowLength, 0u);
    EXPECT_EQ(rows, (length - 1998) / (size_t)rowLength);
    EXPECT_EQ(csv.find_first_not_of('\0', end), std::string::npos);
}

TEST_F(ErrorDataTest, TheStopEndsARecordingWithItsRowsAndStartsNoOther)
{
    initStepped();
    cycles(kRing);  // the ring full
    mcb.collisionError = kxCtlJ2CollisionError;
    cycles(kRing / 2);  // half of the rows after the error
    ASSERT_EQ(jtcErrorDataIsSaving(), 1);
    ASSERT_EQ(jtcErrorDataSaveRelease(), 0);
    cycles(1);
    EXPECT_EQ(jtcErrorDataIsSaving(), 0);
    std::vector<std::string> names = folder();
    ASSERT_EQ(names.size(), 1u);
    ASSERT_EQ(names[0].substr(names[0].size() - 4), ".csv");  // not archived
    std::ifstream in(archivePath(names[0]), std::ios::binary);
    const std::string csv((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(csv.find('\0'), std::string::npos);
    ASSERT_FALSE(csv.empty());
    EXPECT_EQ(csv.back(), '\n');
    const long rows = std::count(csv.begin(), csv.end(), '\n') - 1;
    EXPECT_GE(rows, kRing + kRing / 2);
    EXPECT_LT(rows, 2 * kRing);

    // A new error after the stop began records nothing.
    mcb.collisionError = kxCtlJ3CollisionError;
    cycles(3 * kRing);
    EXPECT_EQ(jtcErrorDataIsSaving(), 0);
    EXPECT_EQ(folder(), names);
}

TEST_F(ErrorDataTest, StartUpCutsUnfinishedRecordingsAndTrimsTheFolder)
{
    const std::string dir = root.path(ERRORDATAPATH);
    fs::create_directories(dir);
    for (int i = 0; i < 12; i++) {
        const std::string name = dir + "errordata_4_2_old" + std::to_string(i) + ".csv.tar.gz";
        std::ofstream(name) << "x";
        fs::last_write_time(name, fs::file_time_type::clock::now() - std::chrono::hours(100 - i));
    }
    // Left by runs that ended while recording: rows, perhaps a part of one,
    // then the zeroed room of the full length.
    const struct {
        const char *name;
        std::string written, kept;
    } left[] = {
        {"errordata_11_1_a.csv", "head\nrow 1\nrow 2\n", "head\nrow 1\nrow 2\n"},
        {"errordata_11_2_b.csv", "head\nrow 1\nro", "head\nrow 1\n"},
        {"errordata_11_3_c.csv", "", ""},
    };
    for (const auto &l : left) {
        std::string content = l.written;
        content.resize(200000, '\0');
        std::ofstream(dir + l.name, std::ios::binary) << content;
    }
    // A finished file is left as it is.
    std::ofstream(dir + "errordata_11_4_d.csv", std::ios::binary) << "head\nrow 1\n";
    initStepped();
    std::vector<std::string> names = folder();
    EXPECT_EQ(names.size(), 10u);
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(std::count(names.begin(), names.end(), "errordata_4_2_old" + std::to_string(i) + ".csv.tar.gz"),
                  0) << i;
    for (const auto &l : left) {
        SCOPED_TRACE(l.name);
        std::ifstream in(dir + l.name, std::ios::binary);
        const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(got, l.kept);
    }
    EXPECT_EQ(fs::file_size(dir + "errordata_11_4_d.csv"), 11u);
}

TEST_F(ErrorDataTest, SwitchStateFollowsTheConfigurationAndIsSaved)
{
    // A missing key leaves the recorder on; the threads then record by themselves.
    jtcErrorDataSetSteppedWriterForTest(0);
    root.writeFile(kConfig, "[OTHER]\nX = 1\n");
    ASSERT_EQ(jtcErrorDataSaveInit(), 0);
    EXPECT_EQ(jtcGetErrorDataSaveFlag(), 1);
    SharedStore(mcb.collisionError, kxCtlJ2CollisionError);  // the check thread reads it
    for (int i = 0; i < 500 && (folder().empty() || jtcErrorDataIsSaving()); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(folder().size(), 1u);

    root.writeFile(kConfig, "[ERRORDATA]\nERROR_DATA_ENABLE = 1\n");
    EXPECT_EQ(jtcSetErrorDataSaveFlag(0), 0);
    EXPECT_EQ(jtcGetErrorDataSaveFlag(), 0);
    int line = 0;
    char value[128] = "";
    ASSERT_EQ(ConfigFindEntry(kConfig, "ERRORDATA", "ERROR_DATA_ENABLE", &line, value), 0);
    EXPECT_EQ(atof(value), 0.0);
    EXPECT_EQ(jtcSetErrorDataSaveFlag(1), 0);
    EXPECT_EQ(jtcGetErrorDataSaveFlag(), 1);
}

}  // namespace
