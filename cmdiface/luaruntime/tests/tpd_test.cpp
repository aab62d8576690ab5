// Recorded-trajectory files: the save and its notice, the file read back on
// its own, the preload buffers and their alarms, the replay request, and the
// names and writes that must leave everything outside the folder untouched.

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "cmdiface/clientlink/kxcmdfbktcpipcom.h"
#include "cmdiface/luamotion/kxcmdluamotion.h"
#include "cmdiface/luaruntime/kxcmdtpd.h"
#include "cmdiface/luaruntime/kxcmdtpd_testhooks.h"
#include "luaruntime_fixture.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "basetools/tests/test_paths.h"

namespace {

// Names are appended to this directly, so the trailing slash must stay. The tests hand it to
// root.path() or root.readFile(), which keeps their files under the fixture's own root.
const char kFolder[] = "/usr/local/etc/controller/lua/";

// Most tests here follow one path: recording() builds the samples, saveInThread() publishes them
// and waits for the save, and the result is then checked through the alarm, the file, or a Lua
// call made with run().
class TpdFileTest : public LuaRuntimeTest {
protected:
    // The tests compare queue length, replay count and alarm with absolute numbers, so the preload
    // buffers, the motion queue and the count are reset here each time. The base SetUp runs first
    // and the folder is made before anything is saved into it.
    void SetUp() override
    {
        LuaRuntimeTest::SetUp();
        std::filesystem::create_directories(root.path(kFolder));
        jciTPDExchangeInit();
        jciTPDPreReadInit();
        jmcMqInit();
        jmcSetTPDCmdNum(0);
        openMoveGates();
        COMMAND_INTERACTION r;
        // Drains notices left in the reply queue. The save test takes the first reply as its own
        // and the short-write test counts them, so a leftover one would falsify both.
        while (take_reply_cmd(&r)) {
        }
    }
    void TearDown() override
    {
        // The wait comes first, so that no save is still running when the writer hook is taken out
        // and the base fixture is torn down. Without the reset, a later test would go on writing
        // through shortWrite.
        jciTPDSaveRecordWait();
        jciTPDSetWriterForTest(nullptr);
        LuaRuntimeTest::TearDown();
    }

    std::string file(const std::string &name) const { return root.path(std::string(kFolder) + name + ".txt"); }

    // A recording of num samples whose values tell the samples apart.
    static std::unique_ptr<TPD_RECORD_INFO> recording(const char *name, int num)
    {
        std::unique_ptr<TPD_RECORD_INFO> r(new TPD_RECORD_INFO());
        // A name longer than the field is cut to fit instead of running over it.
        snprintf(r->tpd_name, sizeof r->tpd_name, "%s", name);
        r->tpd.num = num;
        r->tpd.ptype = 1;
        r->tpd.timeInterval = 4;
        r->tpd.toolNum = 2;
        r->tpd.diChoose = 65535;
        r->tpd.doChoose = 3;
        // Nothing checks num against the size of the sample arrays, so the caller must keep it
        // within them. Sample 2 gets j1 = 12.5, x = 402.125 and box input 3; these fractions are
        // exact in a float, so the text form can be compared digit by digit.
        for (int i = 0; i < num; ++i) {
            TPDPOS &p = r->tpd.tpdpos[i];
            p.j1 = 10.5f + i;
            p.j2 = -90.25f;
            p.j3 = 45;
            p.j4 = -1;
            p.j5 = 2;
            p.j6 = 3;
            p.x = 400.125f + i;
            p.y = -20;
            p.z = 300;
            p.a = 180;
            p.b = 0.5f;
            p.c = -90;
            p.config = 5;
            r->tpd.tpdCtlBoxInput[i] = (uint16_t)(i + 1);
            r->tpd.tpdAxleInput[i] = 7;
        }
        return r;
    }

    // Publishes a recording and runs the save thread on it.
    static void saveInThread(const TPD_RECORD_INFO &r)
    {
        // The thread start takes no argument, so the recording has to be published before it. The
        // wait then makes the save synchronous for the caller, which can check the file and the
        // alarm at once.
        jciSetTPDRecordInfo(&r);
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_EQ(0, jciTPDSaveRecordThreadStart());
        jciTPDSaveRecordWait();
    }

    static uint8_t alarm()
    {
        // Starts at 0, so a call that leaves the value alone reads as no alarm.
        uint8_t value = 0;
        jciTPDGetTPDException(&value);
        return value;
    }

    // The independent reader's three lines.
    std::vector<std::string> readBack(const std::string &name) const
    {
        // Error output is merged into the pipe, so when the script fails its message becomes the
        // returned lines and the caller can print it. The blank after the script name separates it
        // from the file argument.
        const std::string cmd = (std::string("/usr/bin/python3 ") + SourcePath("/cmdiface/luaruntime/tests/tpdread.py ")) +
                                file(name) + " 2>&1";
        std::vector<std::string> lines;
        FILE *pipe = popen(cmd.c_str(), "r");
        // A line of more than 511 characters would arrive in pieces and be stored as several
        // entries.
        char buf[512];
        while (pipe != nullptr && fgets(buf, sizeof buf, pipe) != nullptr) {
            std::string l = buf;
            if (!l.empty() && l.back() == '\n') l.pop_back();
            lines.push_back(l);
        }
        if (pipe != nullptr) pclose(pipe);
        return lines;
    }

    // The header and the number of sample lines are independent, which lets a test write a file
    // whose header claims more or fewer samples than it holds.
    void writeLines(const std::string &name, const std::string &header, int samples)
    {
        std::ofstream out(file(name));
        out << header << "\n";
        for (int i = 0; i < samples; ++i)
            out << "1.0000,2.0000,3.0000,4.0000,5.0000,6.0000,7.0000,8.0000,9.0000,10.0000,11.0000,12.0000,0,0,0\n";
    }
};

TEST_F(TpdFileTest, SavedRecordingReadsBackAndIsAnnounced)
{
    // The temporary recording lives until the end of this statement, and saveInThread() has waited
    // for the thread by then.
    saveInThread(*recording("demo", 3));
    EXPECT_EQ(0, alarm());
    const std::vector<std::string> lines = readBack("demo");
    ASSERT_EQ(3u, lines.size()) << (lines.empty() ? "" : lines[0]);
    // The header holds num, ptype, timeInterval, toolNum, diChoose and doChoose, in that order.
    EXPECT_EQ("3,1,4,2,65535,3", lines[0]);
    EXPECT_EQ("3", lines[1]);
    // Sample 0: six joints and six pose values to four decimals, then config 5, box input 0 + 1 =
    // 1 and axle input 7.
    EXPECT_EQ("10.5000,-90.2500,45.0000,-1.0000,2.0000,3.0000,400.1250,-20.0000,300.0000,180.0000,0.5000,-90.0000,5,1,7",
              lines[2]);
    COMMAND_INTERACTION notice;
    ASSERT_TRUE(take_reply_cmd(&notice));
    EXPECT_EQ(502, notice.nType);
    // The unary plus promotes the value to int, so a failure prints it as a number and not as a
    // character.
    EXPECT_EQ(11, +notice.nState);
    EXPECT_EQ(2, notice.CmdSrc);

    // Read back through the built-ins: the start pose and a direct read.
    ASSERT_EQ("", run("p = GetTPDStartPose('demo') x, c = p[1], p[6]"));
    // Lua tables count from 1, so p[1] is x and p[6] is c.
    EXPECT_FLOAT_EQ(400.125f, (float)global("x"));
    EXPECT_FLOAT_EQ(-90.0f, (float)global("c"));
    std::unique_ptr<TPD> back(new TPD());
    ASSERT_EQ(0, jciTPDReadRecord("demo", back.get()));
    EXPECT_EQ(3, back->num);
    EXPECT_EQ(3, back->tpdCtlBoxInput[2]);
    // The last of three samples: 10.5 + 2 for the joint, and 2 + 1 for the box input above.
    EXPECT_FLOAT_EQ(12.5f, back->tpdpos[2].j1);

    // An empty recording is a header line alone and reads back as 0 samples.
    saveInThread(*recording("empty", 0));
    EXPECT_EQ("0,1,4,2,65535,3\n", root.readFile(std::string(kFolder) + "empty.txt"));
    // The record still holds the three samples of the earlier read, so a count of 0 shows that the
    // read replaced it.
    ASSERT_EQ(0, jciTPDReadRecord("empty", back.get()));
    EXPECT_EQ(0, back->num);
}

TEST_F(TpdFileTest, MoveTPDQueuesTheRecordedFileForReplay)
{
    saveInThread(*recording("path", 5));
    ASSERT_EQ("", run("MoveTPD('path', 1, 100)"));
    int queued = 0;
    jmcGetTPDCmdNum(&queued);
    EXPECT_EQ(1, queued);
    MOTION_REQUEST mr;
    // Zeroed so that nextTPD is null unless the queue fills it in; the ASSERT below then stops the
    // test before the pointer is used.
    memset(&mr, 0, sizeof mr);
    jmcMqGetAtHead(&mr);
    EXPECT_EQ(TPDCmd, mr.mrType);
    ASSERT_NE(nullptr, mr.nextTPD);
    EXPECT_EQ(5, mr.nextTPD->num);
    // The second argument of MoveTPD arrives as the blend of the queued trajectory.
    EXPECT_EQ(1, mr.nextTPD->blend);
    EXPECT_FLOAT_EQ(14.5f, mr.nextTPD->tpdpos[4].j1);
    // A name without a file raises 8, while a missing argument raises 3.
    EXPECT_TRUE(endsWith(run("MoveTPD('nosuch', 0, 100)"), "robot errcode:8"));
    EXPECT_TRUE(endsWith(run("MoveTPD('path', 0)"), "robot errcode:3"));
}

TEST_F(TpdFileTest, MoveTPDRefusesAfterAReplayErrorOrAnErrorWhileItWaits)
{
    saveInThread(*recording("path", 5));
    const struct {
        const char *what;
        uint64_t cmdPointError;
        int alreadyQueued;
        uint64_t ioError;
        const char *raised;
    } cases[] = {
        {"replay error 0x1000000A", 0x1000000A, 0, kxCtlIOOK, "robot errcode:82"},
        {"replay error 0x1000000B", 0x1000000B, 0, kxCtlIOOK, "robot errcode:82"},
        {"replay error 0x1000000C", 0x1000000C, 0, kxCtlIOOK, "robot errcode:82"},
        {"two replays queued and an IO error", kxCtlCmdPointOK, 2, kxCtlIOVALUEError, "robot errcode:14"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        mcb.cmdPointError = c.cmdPointError;
        mcb.ioError = c.ioError;
        // This sets the counter alone and queues no motion, which is why the queue length below is
        // 0 even in the case that starts with two replays.
        jmcSetTPDCmdNum(c.alreadyQueued);
        EXPECT_TRUE(endsWith(run("MoveTPD('path', 0, 100)"), c.raised));
        // Starts at -1, a value that no case expects, so an output left unset fails the check.
        int queued = -1;
        jmcGetTPDCmdNum(&queued);
        EXPECT_EQ(c.alreadyQueued, queued);  // nothing was added
        EXPECT_EQ(0, jmcMqLength());
    }
    // With both error words and the count cleared, the refusal that follows can come only from the
    // Lua state.
    mcb.cmdPointError = kxCtlCmdPointOK;
    mcb.ioError = kxCtlIOOK;
    jmcSetTPDCmdNum(0);
    // The motion issue blocked by a stop until the reset, as every move's
    // issue loop honours it.
    SetLuaState(1);
    EXPECT_TRUE(endsWith(run("MoveTPD('path', 0, 100)"), "robot errcode:14"));
    SetLuaState(0);
    int queued = -1;
    jmcGetTPDCmdNum(&queued);
    EXPECT_EQ(0, queued);
}

TEST_F(TpdFileTest, PreloadBuffersAndTheirAlarms)
{
    for (const char *n : {"t1", "t2", "t3", "t4", "t5", "t6"}) saveInThread(*recording(n, 2));
    // Loading t1 twice takes a single buffer. Six loads of five names therefore fit without an
    // alarm; if the repeat took a buffer of its own, t5 would find none.
    ASSERT_EQ("", run("LoadTPD('t1') LoadTPD('t1') LoadTPD('t2') LoadTPD('t3') LoadTPD('t4') LoadTPD('t5')"));
    EXPECT_EQ(0, alarm());
    // The sixth trajectory finds no buffer: the call succeeds with alarm 1,
    // and a replay of it reads its file directly.
    ASSERT_EQ("", run("r = LoadTPD('t6')"));
    EXPECT_EQ(1, global("r"));
    EXPECT_EQ(1, alarm());
    ASSERT_EQ("", run("MoveTPD('t6', 0, 100)"));
    // Frees the buffers, so the next loads fail because of their names and not for want of space.
    jciTPDPreReadInit();
    EXPECT_TRUE(endsWith(run("LoadTPD('missing')"), "robot errcode:8"));
    EXPECT_TRUE(endsWith(run("LoadTPD('" + std::string(30, 'n') + "')"), "robot errcode:8"));

    // Damaged files: preloaded with alarm 4 and replayable from the buffer,
    // refused on a direct read.
    const struct {
        const char *name;
        std::string header;
        int lines;
    } damaged[] = {
        {"short", "100,1,4,0,0,0", 99},
        {"long", "1,1,4,0,0,0", 2},
        {"huge", "120001,1,4,0,0,0", 1},
        {"noheader", "garbage", 1},
    };
    for (const auto &c : damaged) {
        writeLines(c.name, c.header, c.lines);
        std::unique_ptr<TPD> back(new TPD());
        // No buffer holds the name yet, so this reads the file and fails. The same call after the
        // preload returns 0, because it is then served from the buffer.
        EXPECT_EQ(-1, jciTPDReadRecord(c.name, back.get())) << c.name;
        EXPECT_TRUE(endsWith(run(std::string("GetTPDStartPose('") + c.name + "')"), "robot errcode:8")) << c.name;
        // A fresh start for each case, so that a buffer is free and alarm 4 can only come from
        // this file.
        jciTPDPreReadInit();
        EXPECT_EQ(0, jciTPDPreReadRecord(c.name)) << c.name;
        EXPECT_EQ(4, alarm()) << c.name;
        ASSERT_EQ(0, jciTPDReadRecord(c.name, back.get())) << c.name;
        // For "short" this means at most 99 samples, although the header claims 100.
        EXPECT_LE(back->num, c.lines) << c.name;
    }
    // The preload keeps only the lines it read: a replay never reaches a
    // cleared sample.
    jciTPDPreReadInit();
    ASSERT_EQ("", run("LoadTPD('short') MoveTPD('short', 0, 100)"));
    jciTPDPreReadInit();
    // Preloading "short" raises alarm 4, as in the loop above, and the init clears it along with
    // the buffers.
    EXPECT_EQ(0, alarm());
}

TEST_F(TpdFileTest, ParametersStartAndNameLength)
{
    // The longest accepted name has 29 characters; 30 are refused with 36.
    const std::string name29(29, 'a'), name30(30, 'a');
    ASSERT_EQ("", run("r = SetTPDParam(1, '" + name29 + "', 4, 3, 5)"));
    EXPECT_EQ(1, global("r"));
    TPD_PARAM p;
    jciGetTPDParam(&p);
    EXPECT_EQ(name29, p.fname);
    EXPECT_TRUE(p.is_set_param);
    EXPECT_EQ(4, p.period_ms);
    EXPECT_TRUE(endsWith(run("SetTPDParam(1, '" + name30 + "', 4, 3, 5)"), "robot errcode:36"));

    // Not in drag mode: refused with 133, the parameters stored anyway.
    EXPECT_TRUE(endsWith(run("SetTPDStart(2, 'rec', 8, 0, 0)"), "robot errcode:133"));
    jciGetTPDParam(&p);
    EXPECT_STREQ("rec", p.fname);
    EXPECT_EQ(8, p.period_ms);
    // The flag tells the two built-ins apart: SetTPDParam stores it as true and SetTPDStart as
    // false.
    EXPECT_FALSE(p.is_set_param);
    // Neither 0 nor 1, so the check shows that the refused start really left the command at 0.
    uint8_t cmd = 9;
    jciGetTPDCmd(&cmd);
    EXPECT_EQ(0, cmd);
    EXPECT_TRUE(endsWith(run("SetTPDStart(2, 'rec', 8, 0)"), "robot errcode:3"));

    // The drag state is the only difference from the refused call above, and it alone turns the
    // command to 1.
    mpb.state = TGEN_DRAG;
    ASSERT_EQ("", run("SetTPDStart(2, 'rec', 8, 0, 0)"));
    jciGetTPDCmd(&cmd);
    EXPECT_EQ(1, cmd);
    mpb.state = TGEN_IDLE;
}

TEST_F(TpdFileTest, RefusedNamesTouchNothingOutsideTheFolder)
{
    // A file beside the folder and a link planted in it pointing there.
    const std::string outside = root.path("/usr/local/etc/controller/secret.txt");
    // A well-formed recording of one sample. A load that followed the link would succeed, so error
    // 8 for "evil" shows that the link was refused and not that the content failed to parse.
    const std::string secret = "1,1,4,0,0,0\n1,2,3,4,5,6,7,8,9,10,11,12,0,0,0\n";
    { std::ofstream(outside) << secret; }
    ASSERT_EQ(0, symlink(outside.c_str(), file("evil").c_str()));
    // Compares the whole content, so it turns false when the file is changed, emptied or gone.
    auto untouched = [&] {
        std::ifstream in(outside);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) == secret;
    };
    // The control character is kept in its own literal, because a hex escape runs on through hex
    // digits and "\x01b" would be read as one character code. The last name is harmless as text;
    // only its file is a link.
    const std::string names[] = {"", "..", ".", "../secret", "a/b", std::string("a\x01") + "b", "evil"};
    for (const std::string &n : names) {
        const std::string lua = "'" + std::string(n == "" ? "" : n) + "'";
        const bool planted = n == "evil";
        EXPECT_TRUE(endsWith(run("LoadTPD(" + lua + ")"), "robot errcode:8")) << n;
        EXPECT_TRUE(endsWith(run("GetTPDStartPose(" + lua + ")"), "robot errcode:8")) << n;
        EXPECT_TRUE(endsWith(run("MoveTPD(" + lua + ", 0, 100)"), "robot errcode:8")) << n;
        // The setters judge the text of a name, and "evil" is well formed, so they are not
        // expected to refuse it.
        if (!planted) {
            EXPECT_TRUE(endsWith(run("SetTPDParam(1, " + lua + ", 4, 0, 0)"), "robot errcode:36")) << n;
            EXPECT_TRUE(endsWith(run("SetTPDStart(1, " + lua + ", 4, 0, 0)"), "robot errcode:36")) << n;
        }
        // A save of the link's name replaces the link, never its target.
        saveInThread(*recording(n.c_str(), 1));
        EXPECT_TRUE(untouched()) << n;
        // The delete returns 1 even for a refused name, so its result does not tell whether a file
        // was removed.
        ASSERT_EQ("", run("r = SetTPDDelete(" + lua + ")")) << n;
        EXPECT_EQ(1, global("r")) << n;
        EXPECT_TRUE(untouched()) << n;
        if (!planted) {
            EXPECT_EQ(3, alarm()) << n;
        }
        // Alarm 3 from the refused save would otherwise still be up in the next round.
        jciTPDClearAlarm();
    }
    // The deletion of a plain name removes its file.
    saveInThread(*recording("gone", 1));
    // Without this check, the one after the delete would also pass if the save had written
    // nothing.
    ASSERT_TRUE(std::filesystem::exists(file("gone")));
    ASSERT_EQ("", run("SetTPDDelete('gone')"));
    EXPECT_FALSE(std::filesystem::exists(file("gone")));
}

// Has the signature of fwrite and reports the items it really wrote. Every third call writes half
// of them, rounded down, so a call for one item writes nothing and returns 0.
size_t shortWrite(const void *data, size_t size, size_t count, FILE *out)
{
    // The counter is never reset, so which write of a save comes up short depends on the calls
    // made before.
    static int calls = 0;
    if (++calls % 3 == 0) return fwrite(data, size, count / 2, out);
    return fwrite(data, size, count, out);
}

TEST_F(TpdFileTest, ShortWriteKeepsTheOldFileAndRaisesAlarm3)
{
    saveInThread(*recording("keep", 2));
    const std::string before = root.readFile(std::string(kFolder) + "keep.txt");
    // Installed only after the first save, so that the old file is complete.
    jciTPDSetWriterForTest(shortWrite);
    // A different number of samples, so the new content could not pass for the old.
    saveInThread(*recording("keep", 50));
    EXPECT_EQ(3, alarm());
    EXPECT_EQ(before, root.readFile(std::string(kFolder) + "keep.txt"));
    COMMAND_INTERACTION notice;
    int announced = 0;
    while (take_reply_cmd(&notice)) ++announced;
    EXPECT_EQ(1, announced);  // only the first save
    // One entry is left, the old file itself: the failed save leaves no partial file beside it.
    EXPECT_EQ(1u, std::distance(std::filesystem::directory_iterator(root.path(kFolder)),
                                std::filesystem::directory_iterator()));
}

}  // namespace
