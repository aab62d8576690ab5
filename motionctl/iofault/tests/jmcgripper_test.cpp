/*
 * Checks the life of a gripper request, from the call that files it to its completion or time-out.
 * jmcMoveGripper checks its arguments and stores the request in mcb.gripperControl at index id -
 * 1, and gripperRequestControl then advances pending requests by one cycle per call. The tests
 * stand in for the board by writing the feedback fields themselves, so a move has to be filed
 * before its counter can be read and echoed.
 */
#include "motionctl/iofault/jmcgripper.h"

#include <math.h>

#include "iofault_fixture.h"

namespace {

class GripperTest : public IoFaultTest {
protected:
    // Force, rotation values and program line are fixed here; the 21 is the line that tests later
    // expect in mpb.currentLine.
    static int move(int id, int pos, int speed, int ms, int type = 0)
    {
        return jmcMoveGripper(id, pos, speed, 50, ms, type, 0.0f, 50, 50, 21);
    }

    // What the tool-end board reports back through the IO cycle.
    static void boardReports(int id, int cmdNum, int done, int rotDone = 0)
    {
        mcb.gripperControl.idBack = (uint8_t)id;
        mcb.gripperControl.cmdNumBack = (uint8_t)cmdNum;
        mcb.gripperControl.motionDone = (uint8_t)done;
        mcb.gripperControl.rotDoneFeedBack = rotDone;
    }

    // Time exists only as the number of these calls, so a time-out of 100 is reached by counting,
    // without any waiting.
    static void cycles(int n)
    {
        for (int i = 0; i < n; i++) gripperRequestControl();
    }
};

TEST_F(GripperTest, TimeOutIsAtLeastTheStrokeTime)
{
    const struct {
        int pos, speed, ms, timeout;
    } cases[] = {{100, 1, 100, 200}, {100, 0, 100, 100}, {0, 50, 80, 80}, {100, 50, 3000, 3000}};
    // A stroke to 100 at speed 1 raises the requested 100 to 200, while speed 0 leaves it at 100
    // and a longer request of 3000 is kept. The moves all go to gripper 3 with no cycle between
    // them, so a new request is accepted over a pending one.
    for (const auto &k : cases) {
        ASSERT_EQ(move(3, k.pos, k.speed, k.ms), 0);
        EXPECT_EQ(mcb.gripperControl.motionTime[2], k.timeout) << k.pos << " " << k.speed;
    }
    EXPECT_EQ(mcb.gripperControl.id[2], 3);
    EXPECT_EQ(mcb.gripperControl.motionReq[2], 1);
    EXPECT_EQ(mpb.currentLine, 21);
}

TEST_F(GripperTest, InvalidArgumentsAreRefusedWithTheIoValueError)
{
    // Each row has one value out of range. The rotation values are tried with type 1, the rotary
    // gripper. NAN compares false with everything, so the range check must be written so that a
    // failed comparison refuses the value.
    const struct {
        int id, pos, speed, force, type;
        float rotnum;
        int rotspd, rottor;
    } cases[] = {
        {0, 50, 50, 50, 0, 0, 50, 50},   {9, 50, 50, 50, 0, 0, 50, 50},  {1, 101, 50, 50, 0, 0, 50, 50},
        {1, 50, -1, 50, 0, 0, 50, 50},   {1, 50, 50, 101, 0, 0, 50, 50}, {1, 50, 50, 50, 2, 0, 50, 50},
        {1, 50, 50, 50, 1, 90.5f, 50, 50}, {1, 50, 50, 50, 1, 0, 101, 50}, {1, 50, 50, 50, 1, 0, 50, -1},
        {1, 50, 50, 50, 1, NAN, 50, 50},
    };
    for (const auto &k : cases) {
        // The error is cleared for each row, so every refusal has to raise it again; the line
        // number is recorded even for a refused move.
        mcb.ioError = kxCtlIOOK;
        EXPECT_EQ(jmcMoveGripper(k.id, k.pos, k.speed, k.force, 100, k.type, k.rotnum, k.rotspd, k.rottor, 9), -1);
        EXPECT_EQ(mcb.ioError, (uint32_t)kxCtlIOVALUEError);
        EXPECT_EQ(mpb.currentLine, 9);
    }
    for (uint8_t req : mcb.gripperControl.motionReq) EXPECT_EQ(req, 0);
    EXPECT_EQ(jmcCurGripperIdelState(0), -1);
}

TEST_F(GripperTest, RequestEndsWhenTheBoardEchoesIdAndCounterWithDone)
{
    ASSERT_EQ(move(2, 50, 50, 100), 0);
    const uint8_t cmdNum = mcb.gripperControl.cmdNum[1];
    // The id and counter match but done is 0, so the request stays in service; five cycles are
    // well inside its time-out of 100.
    boardReports(2, cmdNum, 0);
    cycles(5);
    EXPECT_EQ(mpb.gripperState[1], GRIPPER_SERVICE);
    EXPECT_EQ(jmcCurGripperIdelState(2), 0);
    // The preset 9 is neither answer, so a result of 0 or 1 must have been written by the call.
    uint8_t allDone = 9;
    gripperMotionDone(&allDone);
    EXPECT_EQ(allDone, 0);
    EXPECT_EQ(mcb.conveyorPara.objCatch, 1);

    boardReports(2, cmdNum, 1);
    cycles(1);
    EXPECT_EQ(mcb.gripperControl.motionReq[1], 0);
    EXPECT_EQ(mpb.gripperState[1], GRIPPER_IDLE);
    EXPECT_EQ(mcb.conveyorPara.objCatch, 2);
    EXPECT_EQ(mcb.gripperError, (uint32_t)kxCtlGripperOK);
    EXPECT_EQ(jmcCurGripperIdelState(2), 1);
    gripperMotionDone(&allDone);
    EXPECT_EQ(allDone, 1);
}

TEST_F(GripperTest, DoneWithAnOldCounterTimesOut)
{
    ASSERT_EQ(move(1, 50, 50, 100), 0);
    // The id is right and done is set, but the counter belongs to the move before. Such a report
    // must not finish the new request.
    boardReports(1, mcb.gripperControl.cmdNum[0] - 1, 1);
    // After 100 cycles the count equals the limit and the request still stands; the 101st cycle
    // exceeds it and drops the request with the time-out error.
    cycles(100);
    EXPECT_EQ(mcb.gripperControl.motionReq[0], 1);
    EXPECT_EQ(mcb.gripperError, (uint32_t)kxCtlGripperOK);
    cycles(1);
    EXPECT_EQ(mcb.gripperControl.motionReq[0], 0);
    EXPECT_EQ(mcb.gripperError, (uint32_t)kxCtlGripperOverTimeError);
    EXPECT_EQ(mpb.gripperState[0], GRIPPER_IDLE);
}

TEST_F(GripperTest, RotaryGripperNeedsItsRotationDoneAsWell)
{
    ASSERT_EQ(move(4, 50, 50, 100, 1), 0);
    const uint8_t cmdNum = mcb.gripperControl.cmdNum[3];
    boardReports(4, cmdNum, 1, 0);
    cycles(3);
    EXPECT_EQ(mcb.gripperControl.motionReq[3], 1);
    // The opposite half: rotation done but stroke not. Neither flag alone ends the request, only
    // both in one report.
    boardReports(4, cmdNum, 0, 1);
    cycles(1);
    EXPECT_EQ(mcb.gripperControl.motionReq[3], 1);
    boardReports(4, cmdNum, 1, 1);
    cycles(1);
    EXPECT_EQ(mcb.gripperControl.motionReq[3], 0);
    EXPECT_EQ(mcb.gripperError, (uint32_t)kxCtlGripperOK);
}

TEST_F(GripperTest, CompletionInTheCycleOfAZeroTimeOutIsNoFault)
{
    // With a limit of 0 the first cycle already exceeds it. Done and time-out fall together, and
    // done has to win.
    ASSERT_EQ(move(5, 0, 0, 0), 0);
    boardReports(5, mcb.gripperControl.cmdNum[4], 1);
    cycles(1);
    EXPECT_EQ(mcb.gripperControl.motionReq[4], 0);
    EXPECT_EQ(mcb.gripperError, (uint32_t)kxCtlGripperOK);
}

TEST_F(GripperTest, HundredthMoveSendsCounterZero)
{
    // The counter runs from 0 to 99, so the move after 99 sends 0 and the next one 1.
    mcb.gripperControl.cmdNum[7] = 99;  // after 99 moves
    ASSERT_EQ(move(8, 10, 10, 100), 0);
    EXPECT_EQ(mcb.gripperControl.cmdNum[7], 0);
    ASSERT_EQ(move(8, 10, 10, 100), 0);
    EXPECT_EQ(mcb.gripperControl.cmdNum[7], 1);
}

TEST_F(GripperTest, CompanyIndexIsStoredZeroBased)
{
    // Company 49 is stored as 48, while device 0 stays 0.
    jmcSetGripperFSCompanyDeviceID(49, 0);
    EXPECT_EQ(mcb.fsCompanyID, 48);
    EXPECT_EQ(mcb.fsDeviceID, 0);
}

}  // namespace
