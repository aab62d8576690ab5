// Seam-sensor mountings, sensor settings and the seam tracking commands:
// file contents, refusals, the recording switches, recorded points and the
// sensor-to-robot conversions against transforms built by hand.

#include <string>

#include "motionctl/controller/jmcmotionplanner.h"
#include "motionctl/kinematics/tests/kinematics_fixture.h"
#include "motionctl/welding/jmcweldsensor.h"
#include "motionctl/welding/jmcweldtrackcmd.h"
#include "motionctl/welding/jmcweldtrackqueue.h"
#include "simseamsensor.h"

namespace {

using kintest::flangeOf;
using kintest::inverse;
using kintest::mult;
using kintest::poseTrsf;
using kintest::sameTrsf;

const char *kUserConfig = "/usr/local/etc/controller/user.config";

int s_slept = 0;
// Adds up the requested milliseconds instead of waiting. The sum is global because the sleep hooks
// take a plain function pointer, so SetUp has to zero it.
void CountSleep(int ms) { s_slept += ms; }

class SeamCommandsTest : public kintest::KinematicsTest {
protected:
    void SetUp() override
    {
        KinematicsTest::SetUp();
        // Tests look up whole lines in this text, or compare all of it before and after a refused
        // call, so each starts from the same known content.
        root.writeFile(kUserConfig,
                       "[WELD_TRACKING]\nPOSSENSOR_INSTALL = 0.000000\nPOSSENSOR_NUM = 0.000000\n"
                       "POSSENSOR_X = 0.000000\nPOSSENSOR_Y = 0.000000\nPOSSENSOR_Z = 0.000000\n"
                       "POSSENSOR_A = 0.000000\nPOSSENSOR_B = 0.000000\nPOSSENSOR_C = 0.000000\n"
                       "POSSENSOR_MAXDIFF = 4.000000\nPOSSENSOR_DATAUSAGE = 0.000000\n"
                       "POSSENSOR_SENSITIVE_X = 1.000000\nPOSSENSOR_SENSITIVE_Y = 1.000000\n"
                       "POSSENSOR_SENSITIVE_Z = 1.000000\n");
        // All list entries and the active mounting start out alike, with kind 0 and identity
        // frames. RefusedMountingsChangeNothing depends on this when it compares entry 4 with the
        // active mounting.
        for (POS_SENSOR_CTL &c : mpb.posSensorCtlList) {
            c.posSensorInstall = 0;
            unitTrsf(&c.posSensorInEnd);
            unitTrsf(&c.posSensorInBase);
        }
        mpb.posSensorCtl = mpb.posSensorCtlList[0];
        // The flange pose is computed from the joints so that t6 and j6 agree. The command tC
        // starts on it, and tests that need the two apart move tC themselves.
        mpb.t6 = flangeOf(mpb.j6.v);
        mpb.tC = mpb.t6;
        // The queue functions take no controller argument, so entries left by one test would be
        // seen by the next. It is emptied here and again in TearDown.
        jmcWtqClear();
        s_slept = 0;
        jexhSetLaserWaitSleep(CountSleep);
        jmcSetSeamPointSleep(CountSleep);
    }
    void TearDown() override
    {
        // Takes CountSleep out of both hooks, so that no later test runs with the counting sleep
        // by accident.
        jexhSetLaserWaitSleep(nullptr);
        jmcSetSeamPointSleep(nullptr);
        jmcWtqClear();
    }
    std::string File() const { return root.readFile(kUserConfig); }
    // The appended newline makes the value match up to its last digit: "= 1.000000" is not found
    // in a line that goes on after it. The start of the line is not anchored.
    static bool Has(const std::string &file, const std::string &line) { return file.find(line + "\n") != std::string::npos; }
    // axisBit is a mask with one bit per external axis, not an axis number: 8 means the fourth
    // axis. The fields not set here are zero.
    static POS_SENSOR_DELAYPARA Delay(uint8_t axisBit)
    {
        POS_SENSOR_DELAYPARA d{};
        d.delayDisExAxisNum = axisBit;
        d.sensitivePara = 0.5f;
        return d;
    }
};

// Compares the mounting kind and both frames, so a change to the frame that is not in use counts
// as a difference too.
bool SameMount(const POS_SENSOR_CTL &a, const POS_SENSOR_CTL &b)
{
    return a.posSensorInstall == b.posSensorInstall && sameTrsf(a.posSensorInEnd, b.posSensorInEnd) &&
           sameTrsf(a.posSensorInBase, b.posSensorInBase);
}

TEST_F(SeamCommandsTest, ActiveMountingIsPersistedAndListed)
{
    const TOOL pose = {10, 20, 30, 90, 0, 0};
    // Taken before the call: kind 1 may write only the base frame, and the flange frame must keep
    // this value.
    const TRSF flangeFrame = mpb.posSensorCtl.posSensorInEnd;
    ASSERT_EQ(0, jmcSetPosSensor(3, 1, pose));
    EXPECT_EQ(1, mpb.posSensorCtl.posSensorInstall);
    EXPECT_TRUE(sameTrsf(poseTrsf(10, 20, 30, 90, 0, 0), mpb.posSensorCtl.posSensorInBase));
    EXPECT_TRUE(sameTrsf(flangeFrame, mpb.posSensorCtl.posSensorInEnd));
    // a = 90 turns y onto z: a frame rotated about x.
    EXPECT_NEAR(1, mpb.posSensorCtl.posSensorInBase.o.z, 1e-9);
    EXPECT_NEAR(1, mpb.posSensorCtl.posSensorInBase.n.x, 1e-9);
    // One call updates both the active mounting and the numbered list entry, and they have to
    // agree afterwards.
    EXPECT_TRUE(SameMount(mpb.posSensorCtl, mpb.posSensorCtlList[3]));
    const std::string f = File();
    EXPECT_TRUE(Has(f, "POSSENSOR_INSTALL = 1.000000"));
    EXPECT_TRUE(Has(f, "POSSENSOR_NUM = 3.000000"));
    EXPECT_TRUE(Has(f, "POSSENSOR_Y = 20.000000"));
    EXPECT_TRUE(Has(f, "POSSENSOR_A = 90.000000"));
}

TEST_F(SeamCommandsTest, LaserEndSettersSetTheFlangeMountingOnly)
{
    const struct {
        const char *name;
        int (*set)(TOOL);
    } setters[] = {{"six-point", jmcSetLaser_SixPoint_End}, {"eight-point", jmcSetLaser_EightPoint_End}};
    for (const auto &s : setters) {
        SCOPED_TRACE(s.name);
        // Kind 1 is chosen so that an end setter which also switched the mounting kind to 0 would
        // be noticed. The call also rewrites the pose in the file on each round, so the lines
        // found below come from the setter under test.
        ASSERT_EQ(0, jmcSetPosSensor(2, 1, TOOL{5, 6, 7, 0, 0, 0}));
        // Copied by value before the setter runs, since the list entry itself is what must not
        // change.
        const POS_SENSOR_CTL listed = mpb.posSensorCtlList[2];
        const TRSF inBase = mpb.posSensorCtl.posSensorInBase;
        EXPECT_EQ(0, s.set(TOOL{-4, 12.5, 80, 0, 90, 0}));
        EXPECT_TRUE(sameTrsf(poseTrsf(-4, 12.5, 80, 0, 90, 0), mpb.posSensorCtl.posSensorInEnd));
        // The mounting kind, the other frame and the list stay as they were.
        EXPECT_EQ(1, mpb.posSensorCtl.posSensorInstall);
        EXPECT_TRUE(sameTrsf(inBase, mpb.posSensorCtl.posSensorInBase));
        EXPECT_TRUE(SameMount(listed, mpb.posSensorCtlList[2]));
        const std::string f = File();
        EXPECT_TRUE(Has(f, "POSSENSOR_X = -4.000000"));
        EXPECT_TRUE(Has(f, "POSSENSOR_Y = 12.500000"));
        EXPECT_TRUE(Has(f, "POSSENSOR_Z = 80.000000"));
        EXPECT_TRUE(Has(f, "POSSENSOR_B = 90.000000"));
        EXPECT_TRUE(Has(f, "POSSENSOR_INSTALL = 1.000000"));
        EXPECT_TRUE(Has(f, "POSSENSOR_NUM = 2.000000"));
    }
}

TEST_F(SeamCommandsTest, RefusedMountingsChangeNothing)
{
    const std::string before = File();
    const POS_SENSOR_CTL active = mpb.posSensorCtl;
    // The unknown kind 2 has to be tried first: it is refused without raising paraError, which can
    // be seen only while no bad number has set it yet.
    EXPECT_EQ(-1, jmcSetPosSensor(4, 2, TOOL{1, 2, 3, 0, 0, 0}));
    EXPECT_EQ(kxCtlParaOK, mcb.paraError);
    EXPECT_EQ(-1, jmcSetPosSensor(-1, 0, TOOL{1, 2, 3, 0, 0, 0}));
    EXPECT_EQ(0x19000001u, mcb.paraError);
    // 256 would become 0 in a uint8_t, so the range has to be checked on the full int, or entry 0
    // would be overwritten.
    EXPECT_EQ(-1, jmcSetPosSensor(256, 0, TOOL{1, 2, 3, 0, 0, 0}));
    EXPECT_EQ(before, File());
    EXPECT_TRUE(SameMount(active, mpb.posSensorCtl));
    EXPECT_TRUE(SameMount(active, mpb.posSensorCtlList[4]));
}

TEST_F(SeamCommandsTest, ListEntryAloneWithTheOtherFrameIdentity)
{
    const std::string before = File();
    // Kind 0 writes the flange frame of entry 5 and makes its base frame identity. The active
    // mounting and the file stay as they were, unlike with jmcSetPosSensor.
    ASSERT_EQ(0, jmcSetPosSensorList(5, 0, TOOL{1, 2, 3, 0, 0, 90}, 12));
    EXPECT_EQ(12, mpb.currentLine);
    EXPECT_TRUE(sameTrsf(poseTrsf(1, 2, 3, 0, 0, 90), mpb.posSensorCtlList[5].posSensorInEnd));
    TRSF id;
    unitTrsf(&id);
    EXPECT_TRUE(sameTrsf(id, mpb.posSensorCtlList[5].posSensorInBase));
    EXPECT_TRUE(sameTrsf(id, mpb.posSensorCtl.posSensorInEnd));
    EXPECT_EQ(before, File());
    // The line number is taken over even though entry 300 is refused.
    EXPECT_EQ(-1, jmcSetPosSensorList(300, 0, TOOL{}, 13));
    EXPECT_EQ(13, mpb.currentLine);
    EXPECT_EQ(0x19000001u, mcb.paraError);
}

TEST_F(SeamCommandsTest, SettingsRangesAndFile)
{
    const std::string before = File();
    // The accepted range is above 0 up to and including 10: 0 and 10.5 are refused, 1e-6 and 10
    // are taken below.
    EXPECT_EQ(-1, jmcSetWeldTrackMaxPosDiff(0.0));
    EXPECT_EQ(-1, jmcSetWeldTrackMaxPosDiff(10.5));
    EXPECT_EQ(-1, jmcSetLaserSensorUsage(3));
    // A marker for partial writes. Only the third value, -0.01, is bad, so X still being 0.7 shows
    // that all three are checked before the first is stored.
    mcb.weldControl.posSensorSensitiveX = 0.7;
    EXPECT_EQ(-1, jmcSetWeldTrackSensitivity(1.0, 0.5, -0.01));
    EXPECT_EQ(0.7, mcb.weldControl.posSensorSensitiveX);
    EXPECT_EQ(before, File());
    EXPECT_EQ(0, jmcSetWeldTrackMaxPosDiff(1e-6));
    EXPECT_EQ(0, jmcSetWeldTrackMaxPosDiff(10));
    EXPECT_EQ(0, jmcSetLaserSensorUsage(2));
    // 0 is allowed, and 1.000001 passes as well, so 1 is not an exact upper limit.
    EXPECT_EQ(0, jmcSetWeldTrackSensitivity(0, 0.5, 1.000001));
    const std::string f = File();
    EXPECT_TRUE(Has(f, "POSSENSOR_MAXDIFF = 10.000000"));
    EXPECT_TRUE(Has(f, "POSSENSOR_DATAUSAGE = 2.000000"));
    EXPECT_TRUE(Has(f, "POSSENSOR_SENSITIVE_X = 0.000000"));
    EXPECT_TRUE(Has(f, "POSSENSOR_SENSITIVE_Y = 0.500000"));
    EXPECT_EQ(0.5, mcb.weldControl.posSensorSensitiveY);
}

TEST_F(SeamCommandsTest, SwitchRefusals)
{
    SimSeamSensor sensor;
    sensor.Install();
    EXPECT_EQ(-1, jmcWeldTrackingLaserOnOff(1, 2, 7));
    EXPECT_EQ(0x16000002u, mcb.ioError);
    // Cleared so that the next check can show that the refused 256 raises no ioError, unlike the
    // bad argument of the laser switch above.
    mcb.ioError = kxCtlIOOK;
    EXPECT_EQ(-1, jmcWeldTrackingTrackOnOff(1, 256, 8));
    EXPECT_EQ(kxCtlIOOK, mcb.ioError);
    EXPECT_EQ(8, mpb.currentLine);
    mcb.exAxisControl.exAxisNum = 1;
    mpb.workPieceNum = 2;
    // With an external axis active and work piece 2 selected, the command returns -2 before it
    // stores the line, so currentLine is still 8 from the call before. A -1 for a bad number comes
    // after the line is stored.
    EXPECT_EQ(-2, jmcWeldTrackingTrackOnOff(1, 0, 9));
    EXPECT_EQ(8, mpb.currentLine);
    EXPECT_EQ(0, mcb.weldControl.weldTrack);
    // None of the refusals so far may have reached the sensor.
    EXPECT_TRUE(sensor.requests.empty());
    // Delay axis 3 is no single axis bit: refused without a line.
    EXPECT_EQ(-1, jmcLaserSensorRecordOnOff(1, Delay(3), 100, 10));
    EXPECT_EQ(8, mpb.currentLine);
    // 16 is a single bit but lies beyond the four external axes, so it passes the single-bit
    // check, which comes before the line is stored, and fails the later one.
    EXPECT_EQ(-1, jmcLaserSensorRecordOnOff(1, Delay(16), 100, 11));
    EXPECT_EQ(11, mpb.currentLine);
    EXPECT_EQ(-1, jmcLaserSensorRecordOnOff(5, Delay(1), 100, 12));
    EXPECT_EQ(-1, jmcLaserSensorRecordOnOff(1, Delay(1), 301, 12));
    // The mask is turned into an axis number on storing: bit 8 is the fourth axis, so 4 is kept.
    ASSERT_EQ(0, jmcLaserSensorRecordOnOff(1, Delay(8), 50, 13));
    EXPECT_EQ(4, mcb.weldTrackControl.delayPara.delayDisExAxisNum);
    EXPECT_EQ(50, mcb.weldControl.posSensorRecordSpeed);
}

TEST_F(SeamCommandsTest, LeavingReplayMovesTheGoalAndEmptiesTheQueue)
{
    WELDTRACK_REQUEST wr;
    wr.weldGoalPos = mpb.tC;
    mpb.tC.p.x += 5;  // the command stands beside the old goal
    // The goal is set 5 mm away from tC in x, so the checks can tell a goal left alone (t6) from
    // one moved to the command (tC).
    mpb.goalPos = mpb.t6;
    for (int i = 0; i < 4; ++i) jmcWtqAddToTail(wr);
    // State 1 is recording. Leaving it keeps the four queued points, which a later replay needs,
    // and leaves the goal where it is.
    mcb.weldControl.weldRecord = 1;
    ASSERT_EQ(0, jmcLaserSensorRecordOnOff(0, Delay(1), 100, 3));
    serveGoalUpdateRequest(&mcb, &mpb);  // the motion thread takes up the goal request
    EXPECT_EQ(4, jmcWtqLength());
    EXPECT_TRUE(sameTrsf(mpb.t6, mpb.goalPos));
    // State 3 is replay. Leaving it is what empties the queue and asks for the goal to be moved to
    // the command; the move itself happens only once the request is served.
    ASSERT_EQ(0, jmcLaserSensorRecordOnOff(3, Delay(1), 100, 3));
    ASSERT_EQ(0, jmcLaserSensorRecordOnOff(0, Delay(1), 100, 3));
    serveGoalUpdateRequest(&mcb, &mpb);  // the motion thread takes up the goal request
    EXPECT_EQ(0, jmcWtqLength());
    EXPECT_TRUE(sameTrsf(mpb.tC, mpb.goalPos));
    // Recording again starts from an empty queue.
    jmcWtqAddToTail(wr);
    ASSERT_EQ(0, jmcLaserSensorRecordOnOff(2, Delay(1), 100, 3));
    EXPECT_EQ(0, jmcWtqLength());
}

TEST_F(SeamCommandsTest, TrackingOffRebasesTheGoalIntoTheWorkPiece)
{
    mpb.workPieceNum = 1;
    mpb.WPList[1] = poseTrsf(100, 0, 0, 0, 0, 30);
    // Kept equal to the selected list entry, so the expected goal is the same whichever of the two
    // is used for the conversion.
    mpb.wpInBase = mpb.WPList[1];
    // Moves the command off the flange pose so that a goal taken from t6 would not match.
    mpb.tC.p.y += 3;
    mcb.weldControl.weldTrack = 1;
    // Flag and count are set to non-zero values so that the zeros expected below must come from
    // switching off.
    mcb.weldTrackControl.getCmdFlag = 1;
    mcb.weldTrackControl.weldTrackCount = 17;
    ASSERT_EQ(0, jmcWeldTrackingTrackOnOff(0, 0, 4));
    serveGoalUpdateRequest(&mcb, &mpb);  // the motion thread takes up the goal request
    // The goal is held in work piece coordinates here: the inverse of the work piece frame times
    // the command in base.
    EXPECT_TRUE(sameTrsf(mult(inverse(mpb.WPList[1]), mpb.tC), mpb.goalPos));
    EXPECT_EQ(0, mcb.weldTrackControl.getCmdFlag);
    EXPECT_EQ(0, mcb.weldTrackControl.weldTrackCount);
    EXPECT_EQ(0, mcb.weldControl.weldRecord);
}

TEST_F(SeamCommandsTest, RecordedStartAndEndPoints)
{
    ROBPOS p;
    EXAXIS_POS ex;
    // Nothing is queued yet, so there is no point to return.
    EXPECT_EQ(-1, jmcWeldTrackingRecordEndPos(&p, &ex, 5));
    WELDTRACK_REQUEST wr;
    wr.weldGoalPos = mpb.t6;
    // The queued goal lies 10 mm below the flange, so the z returned shows that the point comes
    // from the queue and not from the present pose.
    wr.weldGoalPos.p.z -= 10;
    jmcWtqAddToTail(wr);
    ASSERT_EQ(0, jmcWeldTrackingRecordStartPos(&p, &ex, 6));
    EXPECT_NEAR(wr.weldGoalPos.p.z, p.a3, 1e-3);
    // The joints belong to the queued goal, not to the present pose, so joint 1 has to be close to
    // its present value but not equal.
    EXPECT_NEAR(mpb.j6.v[0], p.j1, 1.0);
    EXPECT_EQ(0, jmcWtqLength());
    EXPECT_EQ(-1, jmcWeldTrackingRecordEndPos(&p, &ex, 7));
    EXPECT_EQ(7, mpb.currentLine);
}

TEST_F(SeamCommandsTest, PointRecordingWaitsAndAsksForTheTrackTwice)
{
    SimSeamSensor sensor;
    sensor.mount.posSensorInEnd = poseTrsf(0, 0, -100, 0, 0, 0);
    mpb.posSensorCtl = sensor.mount;
    // A seam crossing the sensor's plane 100 mm ahead along its z.
    TRSF sensorInBase = mult(mpb.t6, sensor.mount.posSensorInEnd);
    // The ends lie on either side of the sensor's y = 0 at the same depth, and the line between
    // them passes through (0, 0, 100). The mount is shifted by -100 along the flange z, so that
    // point is -100 + 100 = 0, the flange origin.
    VECT a = {-20, -50, 100}, b = {20, 50, 100}, pa, pb;
    multTrsfVect(&pa, &sensorInBase, &a);
    multTrsfVect(&pb, &sensorInBase, &b);
    sensor.seam = {pa, pb};
    sensor.Install();
    ROBPOS p;
    EXAXIS_POS ex;
    ASSERT_EQ(0, jmcWeldTrackingRecordPoint(&p, &ex));
    // Counted by CountSleep: the call asks for at least 600 ms of waiting in total, but the test
    // does not wait.
    EXPECT_GE(s_slept, 600);
    // Tracking is requested on and then off again, in that order.
    ASSERT_EQ(2u, sensor.requests.size());
    EXPECT_EQ(std::make_pair('T', (uint8_t)1), sensor.requests[0]);
    EXPECT_EQ(std::make_pair('T', (uint8_t)0), sensor.requests[1]);
    // The seam point is the flange origin: the sensor looks 100 mm back down
    // its own z onto it.
    EXPECT_NEAR(mpb.t6.p.x, p.a1, 1e-3);
    EXPECT_NEAR(mpb.t6.p.y, p.a2, 1e-3);
    EXPECT_NEAR(mpb.t6.p.z, p.a3, 1e-3);

    sensor.seam.clear();
    EXPECT_EQ(-1, jmcWeldTrackingRecordPoint(&p, &ex));
    // Without a seam the call fails, yet it sends two more requests, so a failed recording does
    // not skip the second one.
    EXPECT_EQ(4u, sensor.requests.size());
}

TEST_F(SeamCommandsTest, SensorPointsToRobotForFlangeAndFixedSensors)
{
    const TRSF flange = mpb.t6;
    mpb.toolNum = 1;
    mpb.TOOLList[1] = poseTrsf(0, 0, 50, 0, 0, 0);
    mpb.TOOL = mpb.TOOLList[1];
    // Built by hand with the same numbers that the list setter gets below, so the expected point
    // does not depend on the setter's own conversion.
    const TRSF onFlange = poseTrsf(10, -5, -80, 0, 0, 15);
    jmcSetPosSensorList(2, 0, TOOL{10, -5, -80, 0, 0, 15}, 1);
    mpb.posSensorCtl = mpb.posSensorCtlList[2];
    // A fixed sensor looking down onto the tool's point.
    const TRSF tcp = mult(flange, mpb.TOOLList[1]);
    // Turned 180 degrees about x, the sensor sees z downwards: the reading (2, 0, 110) becomes (2,
    // 0, -110) in base. Added to this position it lands on the tool point, because the -2 and +110
    // cancel. The casts to float are covered by the 1e-3 tolerances.
    const TOOL fixedPose = {(float)(tcp.p.x - 2), (float)tcp.p.y, (float)(tcp.p.z + 110), 180, 0, 0};
    const TRSF fixed = poseTrsf(fixedPose.x, fixedPose.y, fixedPose.z, 180, 0, 0);
    jmcSetPosSensorList(3, 1, fixedPose, 1);

    const POS_SENSOR_DATA d = {2, 0, 110, 0, 0, 0};
    ROBPOS p;
    EXAXIS_POS ex;
    ASSERT_EQ(0, jmcPosSensorToBase(2, d, &p, &ex, 9));
    VECT local = {2, 0, 110}, expect;
    // A sensor on the flange moves with the robot, so its reading goes through the flange pose
    // first and the mounting second.
    const TRSF sensorInBase = mult(flange, onFlange);
    multTrsfVect(&expect, &sensorInBase, &local);
    EXPECT_NEAR(expect.x, p.a1, 1e-3);
    EXPECT_NEAR(expect.y, p.a2, 1e-3);
    EXPECT_NEAR(expect.z, p.a3, 1e-3);
    // The orientation is the tool's.
    const TRSF tool = mult(flange, mpb.TOOL);
    double rz, ry, rx;
    trsfToRpyRt(&rz, &ry, &rx, &tool, &mpb.rpyRef);
    EXPECT_NEAR(rx, p.a4, 1e-3);
    EXPECT_NEAR(rz, p.a6, 1e-3);

    // The same reading through the fixed mounting: the flange pose plays no part in the position,
    // while the orientation is still the tool's.
    ASSERT_EQ(0, jmcPosSensorToBase(3, d, &p, &ex, 9));
    multTrsfVect(&expect, &fixed, &local);
    EXPECT_NEAR(expect.x, p.a1, 1e-3);
    EXPECT_NEAR(expect.y, p.a2, 1e-3);
    EXPECT_NEAR(expect.z, p.a3, 1e-3);
    EXPECT_NEAR(rx, p.a4, 1e-3);
    EXPECT_EQ(-1, jmcPosSensorToBase(256, d, &p, &ex, 9));
}

TEST_F(SeamCommandsTest, SearchTowardsTheCurrentPositionIsRefusedAfterTheRequest)
{
    SimSeamSensor sensor;
    sensor.Install();
    SEARCH_PARA s{};
    s.direction = 6;
    s.distance = 50;
    // The target is the present position, so the search direction has length zero and cannot be
    // normalised.
    s.directPoint = VECT{mpb.t6.p.x, mpb.t6.p.y, mpb.t6.p.z};
    EXPECT_EQ(-1, jmcWeldTrackingSearchStartEnd(1, s, 0, 21));
    EXPECT_EQ(21, mpb.currentLine);
    // The sensor has already been sent the search request when the direction is found unusable, so
    // one entry is logged despite the -1.
    ASSERT_EQ(1u, sensor.requests.size());
    EXPECT_EQ(std::make_pair('S', (uint8_t)1), sensor.requests[0]);
    // 2 is neither start nor end and is reported as an ioError.
    EXPECT_EQ(-1, jmcWeldTrackingSearchStartEnd(2, s, 0, 22));
    EXPECT_EQ(0x16000002u, mcb.ioError);
}

TEST_F(SeamCommandsTest, ExternalAxisOffsetOfTheLowestAxis)
{
    // The axes get offsets of -10, -20, -30 and -40, and the function returns them with the sign
    // turned round.
    for (int i = 0; i < 4; ++i) mcb.exAxisJlc[i].exAxisOffset = -(i + 1) * 10.0;
    mpb.posSensorCtl.posSensorInstall = 1;
    // The lowest bit set in the mask picks the axis: 12 is 4 + 8, so the third axis counts and
    // gives 30; 15 gives 10 from the first. An empty mask gives 0.
    const struct {
        uint8_t mask;
        double offset;
    } cases[] = {{0, 0}, {1, 10}, {2, 20}, {4, 30}, {8, 40}, {12, 30}, {15, 10}};
    for (const auto &c : cases) {
        mcb.exAxisControl.exAxisNum = c.mask;
        // Starts at -1 so that a result of 0 shows the function wrote it.
        double off = -1;
        EXPECT_EQ(0, jmcStartPointExAxisOffset(&off));
        EXPECT_EQ(c.offset, off) << (int)c.mask;
    }
    // With a sensor on the flange the offset is 0, although the mask is still 15 from the last
    // row.
    mpb.posSensorCtl.posSensorInstall = 0;
    double off = -1;
    jmcStartPointExAxisOffset(&off);
    EXPECT_EQ(0, off);
}

}  // namespace
