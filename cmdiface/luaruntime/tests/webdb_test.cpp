// The web databases, made with the sqlite3 command-line tool under the test's
// temporary root.

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "cmdiface/clientlink/kxcmdfbkstate.h"
#include "cmdiface/luaruntime/kxcmdwebdb.h"
#include "forcectl/torque/kxmcpayload.h"
#include "luaruntime_fixture.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "robotctl/taskmanager.h"

namespace {

// Each test creates just the databases it needs, because a missing file or table is itself one of
// the cases under test.
class WebDbTest : public LuaRuntimeTest {
protected:
    // Runs SQL on a database at a system path, making its folder.
    void sql(const char *sysPath, const std::string &statements)
    {
        const std::string host = root.path(sysPath);
        // The sqlite3 tool creates a missing database file but not the folders above it.
        std::filesystem::create_directories(std::filesystem::path(host).parent_path());
        // The statements reach the tool through its standard input, so quotes in the SQL, as in
        // 'it''s', need no escaping for the shell.
        root.writeFile("/tmp/script.sql", statements);
        const std::string script = root.path("/tmp/script.sql");
        const std::string command = "sqlite3 '" + host + "' < '" + script + "'";
        // A nonzero status means that the tool could not run or reported an error. The ASSERT
        // leaves only this helper, not the calling test.
        ASSERT_EQ(system(command.c_str()), 0) << statements;
    }

    // The web front end's point table: column 0 the name, 1 speed, 3
    // acceleration, 5 tool, 6 workpiece, 7..12 joints, 13..16 external axes,
    // 17..22 the pose.
    void makePoints(const std::string &rows)
    {
        // The column order is part of the contract, since the rows are inserted without column
        // names. The rows follow in the same script, once the table exists.
        sql(WEB_POINT_DB,
            "CREATE TABLE points (name TEXT, speed REAL, elbow_speed REAL, acc REAL, elbow_acc REAL,"
            " toolnum INTEGER, workpiecenum INTEGER, j1 REAL, j2 REAL, j3 REAL, j4 REAL, j5 REAL, j6 REAL,"
            " E1 REAL, E2 REAL, E3 REAL, E4 REAL, x REAL, y REAL, z REAL, rx REAL, ry REAL, rz REAL);\n" +
                rows);
    }

    // A point row whose values are base+0 .. base+22 in column order (the
    // name in column 0, tool and workpiece as given).
    static std::string pointRow(const std::string &quotedName, int base, int tool, int wobj)
    {
        // The name is pasted in as a finished SQL literal, so the caller supplies the outer quotes
        // and doubles the inner ones.
        std::string row = "INSERT INTO points VALUES (" + quotedName;
        for (int col = 1; col <= 22; col++) {
            const int value = col == 5 ? tool : col == 6 ? wobj : base + col;
            // The half is added as text, so base must not be negative: a value of -2 would become
            // -2.5 and not -1.5. With base 100, column 7 holds 107.5. Halves are exact in float
            // and double, and a column read as an integer would show.
            row += "," + std::to_string(value) + (col == 5 || col == 6 ? "" : ".5");
        }
        return row + ");\n";
    }
};

TEST_F(WebDbTest, TeachingPointIsLookedUpByItsLiteralName)
{
    makePoints(pointRow("'it''s'", 0, 3, 4) + pointRow("'twice'", 100, 1, 1) + pointRow("'twice'", 200, 2, 2));

    ROBOT_TEACHING_POINT point;
    memset(&point, 0, sizeof point);
    ASSERT_EQ(GetWebTeachingPoint("it's", &point), 0);
    // Speed is column 1 and acceleration column 3; with base 0 that gives 1.5 and 3.5. The elbow
    // columns between them hold 2.5 and 4.5, so a shift by one would be noticed.
    EXPECT_FLOAT_EQ(point.speed, 1.5f);
    EXPECT_FLOAT_EQ(point.acc, 3.5f);
    EXPECT_EQ(point.tool, 3);
    EXPECT_EQ(point.wobj, 4);
    for (int i = 0; i < 6; i++) EXPECT_DOUBLE_EQ(point.joint_pos[i], 7.5 + i);
    for (int i = 0; i < 4; i++) EXPECT_DOUBLE_EQ(point.exaxis_pos[i], 13.5 + i);
    for (int i = 0; i < 6; i++) EXPECT_DOUBLE_EQ(point.cart_pos[i], 17.5 + i);

    // Of two rows with one name the last is used.
    ASSERT_EQ(GetWebTeachingPoint("twice", &point), 0);
    EXPECT_EQ(point.tool, 2);
    // Base 200 plus column 7 plus the half; the first row of that name would give 107.5.
    EXPECT_DOUBLE_EQ(point.joint_pos[0], 207.5);

    // A name is never read as SQL, and a miss leaves the record alone.
    for (const char *name : {"x' OR '1'='1", "nobody", ""}) {
        EXPECT_EQ(GetWebTeachingPoint(name, &point), -1) << name;
        EXPECT_EQ(point.tool, 2) << name;
    }
}

TEST_F(WebDbTest, MissingOrBrokenDatabaseGivesMinusOne)
{
    ROBOT_TEACHING_POINT point;
    memset(&point, 0, sizeof point);
    // A marker that shows whether a failed lookup touches the record.
    point.tool = 9;
    EXPECT_EQ(GetWebTeachingPoint("p1", &point), -1);
    EXPECT_EQ(point.tool, 9);
    // The web front end owns the files: nothing is created in its place.
    EXPECT_FALSE(std::filesystem::exists(root.path(WEB_POINT_DB)));

    ROBOT_TOOLCOORDSYS tool = {};
    EXPECT_EQ(GetWebToolCoordSys(1, &tool), -1);
    EXPECT_EQ(SetWebToolCoordSys(1, &tool), -1);
    ROBOT_PAYLOAD_INFO load = {};
    EXPECT_EQ(GetWebPayload(1, &load), -1);

    // A database without the table: the query fails.
    sql(WEB_LOAD_DB, "CREATE TABLE other (id INTEGER);\n");
    EXPECT_EQ(GetWebPayload(1, &load), -1);
    EXPECT_EQ(SetWebPayload(1, &load), -1);
}

TEST_F(WebDbTest, FramesAndPayloadsReadAndWriteByNumber)
{
    sql(WEB_TOOL_DB,
        "CREATE TABLE coordinate_system (id INTEGER, name TEXT, x REAL, y REAL, z REAL, rx REAL, ry REAL,"
        " rz REAL, type INTEGER, installation_site INTEGER, tool_id_no INTEGER, load_id INTEGER);\n"
        "INSERT INTO coordinate_system VALUES (1, 'toolcoord1', 1, 2, 3, 4, 5, 6, 1, 0, 7, 2);\n"
        "INSERT INTO coordinate_system VALUES (2, 'toolcoord2', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);\n");
    sql(WEB_WOBJ_DB,
        "CREATE TABLE wobj_coordinate_system (id INTEGER, name TEXT, x REAL, y REAL, z REAL, rx REAL,"
        " ry REAL, rz REAL, reference INTEGER);\n"
        "INSERT INTO wobj_coordinate_system VALUES (3, 'wobj3', 10, 20, 30, 0, 0, 90, 1);\n");
    sql(WEB_LOAD_DB,
        "CREATE TABLE load (id INTEGER, name TEXT, x REAL, y REAL, z REAL, weight REAL);\n"
        "INSERT INTO load VALUES (4, 'load4', 0.1, 0.2, 0.3, 1.5);\n");

    ROBOT_TOOLCOORDSYS tool = {};
    // The read does not fill toolNo, so the marker 9 must survive it.
    tool.toolNo = 9;
    ASSERT_EQ(GetWebToolCoordSys(1, &tool), 0);
    // The row holds 1 to 6 in column order, so two swapped pose columns would show.
    for (int i = 0; i < 6; i++) EXPECT_DOUBLE_EQ(tool.tool_cart[i], i + 1);
    EXPECT_EQ(tool.type, 1);
    EXPECT_EQ(tool.toolID, 7);
    EXPECT_EQ(tool.loadNo, 2);
    EXPECT_EQ(tool.toolNo, 9);
    EXPECT_EQ(GetWebToolCoordSys(5, &tool), -1);

    // Written values come back rounded to six decimals, into the right row.
    ROBOT_TOOLCOORDSYS written = {{0.1234567, -2, 3, 0, 90, -45}, 1, 2, 3, 4, 0};
    ASSERT_EQ(SetWebToolCoordSys(2, &written), 0);
    ASSERT_EQ(GetWebToolCoordSys(2, &tool), 0);
    // 0.1234567 to six decimals is 0.123457.
    EXPECT_DOUBLE_EQ(tool.tool_cart[0], 0.123457);
    EXPECT_DOUBLE_EQ(tool.tool_cart[5], -45);
    EXPECT_EQ(tool.install, 2);
    EXPECT_EQ(tool.toolID, 3);
    EXPECT_EQ(tool.loadNo, 4);
    // Row 1 must keep its own values, which shows that the update was limited to row 2.
    ASSERT_EQ(GetWebToolCoordSys(1, &tool), 0);
    EXPECT_DOUBLE_EQ(tool.tool_cart[0], 1);
    // An update that matches no row succeeds.
    EXPECT_EQ(SetWebToolCoordSys(12, &written), 0);

    ROBOT_WOBJCOORDSYS wobj = {};
    ASSERT_EQ(GetWebWobjCoordSys(3, &wobj), 0);
    EXPECT_DOUBLE_EQ(wobj.wobj_cart[1], 20);
    EXPECT_DOUBLE_EQ(wobj.wobj_cart[5], 90);
    EXPECT_EQ(wobj.refFrame, 1);
    // The record read above is changed in two places and written back whole, so the other fields
    // keep what the row held.
    wobj.wobj_cart[2] = 33.5;
    wobj.refFrame = 0;
    ASSERT_EQ(SetWebWobjCoordSys(3, &wobj), 0);
    // Read into a fresh record, so the values checked can only come from the database.
    ROBOT_WOBJCOORDSYS back = {};
    ASSERT_EQ(GetWebWobjCoordSys(3, &back), 0);
    EXPECT_DOUBLE_EQ(back.wobj_cart[2], 33.5);
    EXPECT_EQ(back.refFrame, 0);
    EXPECT_EQ(GetWebWobjCoordSys(1, &back), -1);

    ROBOT_PAYLOAD_INFO load = {};
    ASSERT_EQ(GetWebPayload(4, &load), 0);
    // Unlike toolNo in the tool record, the payload's number is filled in by the read.
    EXPECT_EQ(load.loadNo, 4);
    EXPECT_DOUBLE_EQ(load.mass, 1.5);
    EXPECT_DOUBLE_EQ(load.cog[2], 0.3);
    load.mass = 2.25;
    ASSERT_EQ(SetWebPayload(4, &load), 0);
    ROBOT_PAYLOAD_INFO loadBack = {};
    ASSERT_EQ(GetWebPayload(4, &loadBack), 0);
    EXPECT_DOUBLE_EQ(loadBack.mass, 2.25);
    EXPECT_EQ(GetWebPayload(5, &loadBack), -1);
}

TEST_F(WebDbTest, StartUpTakesTheFrameTables)
{
    sql(WEB_TOOL_DB,
        "CREATE TABLE coordinate_system (id INTEGER, name TEXT, x REAL, y REAL, z REAL, rx REAL, ry REAL,"
        " rz REAL, type INTEGER, installation_site INTEGER, tool_id_no INTEGER, load_id INTEGER);\n"
        "INSERT INTO coordinate_system VALUES (1, 'toolcoord1', 0, 0, 120, 0, 0, 0, 0, 0, 0, 2);\n");
    sql(WEB_WOBJ_DB,
        "CREATE TABLE wobj_coordinate_system (id INTEGER, name TEXT, x REAL, y REAL, z REAL, rx REAL,"
        " ry REAL, rz REAL, reference INTEGER);\n"
        "INSERT INTO wobj_coordinate_system VALUES (3, 'wobj3', 500, -20, 30, 0, 0, 0, 0);\n");
    // Something other than zero, so the checks at the end show that start-up really reset a frame
    // that has no row.
    mpb.TOOLList[2].p = {7, 7, 7};
    ASSERT_EQ(RobotConfigInit(), 0);
    // The id of a row is its index in the lists: tool 1 goes to entry 1, together with its load
    // number 2, and workpiece 3 goes to entry 3.
    EXPECT_DOUBLE_EQ(mpb.TOOLList[1].p.z, 120);
    EXPECT_EQ(mpb.loadNumList[1], 2);
    EXPECT_DOUBLE_EQ(mpb.WPList[3].p.x, 500);
    EXPECT_DOUBLE_EQ(mpb.WPList[3].p.y, -20);
    // Frames missing from the tables start as zero frames.
    EXPECT_DOUBLE_EQ(mpb.TOOLList[2].p.x, 0);
    // A zero frame has no offset but still a valid orientation, so the x component of its first
    // axis is 1 and not 0.
    EXPECT_DOUBLE_EQ(mpb.TOOLList[2].n.x, 1);
}

TEST_F(WebDbTest, RobotTeachingPointBuiltin)
{
    // The three failures are met in turn. No file gives the open error, a file without the table
    // gives 143, and a name without a row, further down, gives 143 as well.
    EXPECT_TRUE(endsWith(run("t = GetRobotTeachingPoint('p1')"), ": splite3 open failed"));
    sql(WEB_POINT_DB, "CREATE TABLE other (id INTEGER);\n");
    EXPECT_TRUE(endsWith(run("t = GetRobotTeachingPoint('p1')"), ": robot errcode:143"));

    makePoints(pointRow("'p1'", 0, 3, 4));
    // The table holds the pose in 1 to 6, the joints in 7 to 12, tool and workpiece in 13 and 14,
    // speed and acceleration in 15 and 16, and the external axes in 17 to 20. With base 0, t[1]
    // comes from column 17 and is 17.5, and t[20] from column 16 and is 16.5.
    ASSERT_EQ(run("t = GetRobotTeachingPoint('p1') n = #t tool = t[13] wobj = t[14] x = t[1] e4 = t[20]"), "");
    EXPECT_EQ(global("n"), 20);
    EXPECT_EQ(global("tool"), 3);
    EXPECT_EQ(global("wobj"), 4);
    EXPECT_EQ(global("x"), 17.5);
    EXPECT_EQ(global("e4"), 16.5);
    const LUA_C_ERR_INFO info = resultRecord();
    EXPECT_EQ(info.flag, 2);
    // The same 20 values in the same order as the Lua table, with six decimals except for the two
    // whole numbers.
    EXPECT_STREQ(info.msgcontent,
                 "17.500000,18.500000,19.500000,20.500000,21.500000,22.500000,"
                 "7.500000,8.500000,9.500000,10.500000,11.500000,12.500000,3,4,1.500000,3.500000,"
                 "13.500000,14.500000,15.500000,16.500000");

    EXPECT_TRUE(endsWith(run("GetRobotTeachingPoint('p2')"), ": robot errcode:143"));
    // A missing argument is reported with Lua's own type message and not with a robot error code.
    EXPECT_NE(run("GetRobotTeachingPoint()").find("string expected"), std::string::npos);
}

// The selected payload, the control mode and the parameter error word, put
// back as they were.
class PayloadKeep {
public:
    // Copies the state when it is built and restores it when it goes out of scope, so the restore
    // also happens when an ASSERT ends the test early.
    PayloadKeep() : number_(mpb.loadNum), weight_(mpb.loadWeight), cog_(mpb.loadCoord)
    {
        jcmGetRobotFCIMode(&mode_);
        memcpy(weights_, mpb.loadWeightList, sizeof weights_);
        memcpy(cogs_, mpb.loadCoordList, sizeof cogs_);
    }
    ~PayloadKeep()
    {
        jmcSetLoadPara(number_, weight_, cog_, 0);
        // The lists are copied back after jmcSetLoadPara, so they end up as saved whatever that
        // call did to them.
        memcpy(mpb.loadWeightList, weights_, sizeof weights_);
        memcpy(mpb.loadCoordList, cogs_, sizeof cogs_);
        jcmSetRobotFCIMode(mode_);
        // The error word is not saved; it is set to the no-error value, so refused calls leave no
        // error behind.
        mcb.paraError = kxCtlParaOK;
    }

private:
    uint8_t number_;
    double weight_;
    VECT cog_;
    // Taking the type from the member keeps the array size equal to the original, which the memcpy
    // calls rely on.
    decltype(mpb.loadWeightList) weights_;
    decltype(mpb.loadCoordList) cogs_;
    int mode_ = 0;
};

TEST_F(WebDbTest, PayloadBuiltinsSetTheSelectedPayloadAndReadTheWebTable)
{
    sql(WEB_LOAD_DB,
        "CREATE TABLE load (id INTEGER, name TEXT, x REAL, y REAL, z REAL, weight REAL);\n"
        "INSERT INTO load VALUES (4, 'load4', 0.1, 0.2, 0.3, 1.5);\n");
    // Must come before the mode is changed, or the changed mode would be the one saved and
    // restored.
    const PayloadKeep keep;
    jcmSetRobotFCIMode(1);
    // Puts number, weight and centre into one string, so a single comparison covers all five
    // values and a failure shows the whole payload.
    auto selected = [] {
        uint8_t number = 0;
        double weight = 0;
        VECT cog = {0, 0, 0};
        jmcGetTargetPayloadNoLine(&number, &weight, &cog);
        char text[128];
        snprintf(text, sizeof text, "%u %g %g %g %g", (unsigned)number, weight, cog.x, cog.y, cog.z);
        return std::string(text);
    };

    // SetPayload writes the web row and selects the payload.
    ASSERT_EQ("", run("SetPayload(4, 2.5, 10, -20, 30)"));
    EXPECT_EQ("4 2.5 10 -20 30", selected());
    ROBOT_PAYLOAD_INFO row = {};
    ASSERT_EQ(0, GetWebPayload(4, &row));
    EXPECT_DOUBLE_EQ(2.5, row.mass);
    EXPECT_DOUBLE_EQ(-20, row.cog[1]);
    ASSERT_EQ("", run("GetPayload(4)"));
    // GetPayload reports the number first and GetLoadData below leaves it out; the rest is the
    // same.
    EXPECT_STREQ("4,2.500000,10.000000,-20.000000,30.000000", resultRecord().msgcontent);
    ASSERT_EQ("", run("GetLoadData(4)"));
    EXPECT_STREQ("2.500000,10.000000,-20.000000,30.000000", resultRecord().msgcontent);

    // The weight and the centre setters change one side of the selected
    // payload whatever number they are given, and leave the web row alone.
    ASSERT_EQ("", run("SetLoadWeight(9, 3)"));
    // The number passed was 9, yet payload 4 stays selected and only its weight changes.
    EXPECT_EQ("4 3 10 -20 30", selected());
    ASSERT_EQ("", run("SetLoadCoord(9, 1, 2, 3)"));
    EXPECT_EQ("4 3 1 2 3", selected());
    ASSERT_EQ(0, GetWebPayload(4, &row));
    // The selected weight is 3 by now, while the row still holds the 2.5 that SetPayload wrote.
    EXPECT_DOUBLE_EQ(2.5, row.mass);

    // Missing arguments raise 3 and unusable values raise 4. In Lua 0/0 is not a number, and such
    // a value compares false with any limit, so a plain range check would let it through. Payload
    // 7 is refused because the table has no such row.
    const struct {
        const char *lua, *raised;
    } refused[] = {
        {"SetPayload(4, 2.5, 1, 2)", "robot errcode:3"},
        {"SetLoadWeight(1)", "robot errcode:3"},
        {"SetLoadCoord(0, 1001, 0, 0)", "robot errcode:4"},
        {"SetLoadWeight(0, 0/0)", "robot errcode:4"},
        {"SetPayload(20, 1, 0, 0, 0)", "robot errcode:4"},
        {"GetPayload(7)", "robot errcode:4"},
        {"GetLoadData()", "robot errcode:3"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.lua);
        EXPECT_TRUE(endsWith(run(c.lua), c.raised));
        // The payload left by the last accepted call must survive each refusal, so no setter may
        // store part of its arguments before checking them all.
        EXPECT_EQ("4 3 1 2 3", selected());
    }

    // Outside the web control mode the queries read no table.
    jcmSetRobotFCIMode(0);
    // Row 4 is still in the table with 2.5, but the call succeeds and reports zeros, so a script
    // gets no error to tell it that nothing was read.
    ASSERT_EQ("", run("GetPayload(4)"));
    EXPECT_STREQ("0,0.000000,0.000000,0.000000,0.000000", resultRecord().msgcontent);
}

}  // namespace
