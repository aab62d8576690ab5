// Laser seam tracking commands and the sensor-to-robot conversions.

#include "motionctl/welding/jmcweldtrackcmd.h"

#include <math.h>
#include <string.h>
#include <time.h>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "exthal/kxexhalDrvapp.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/kinematics/jmcexaxisblock.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "motionctl/welding/jmcweldseamread.h"
#include "motionctl/welding/jmcweldtrackqueue.h"

namespace {

// Carries out the seam-tracking commands: switching laser, search, tracking and recording, and
// turning what the sensor sees into robot points. A reading goes through the mounting into the
// base, then through the external-axis and work-piece frames, and last through the inverse
// kinematics with the measured joints as hint. Settings reach the motion cycle through mcb and
// mpb. Starting a search or tracking copies a list entry into the active mounting
// mpb.posSensorCtl, which jmcWeldTrackingRecordPoint and jmcStartPointInBase then use.
constexpr uint32_t kIoValueError = 0x16000002;
// Time between switching the sensor on and reading it in jmcWeldTrackingRecordPoint.
constexpr int kTrackWaitMs = 200;

// Replaces the real wait when set; null means nanosleep.
SeamPointSleepFn s_sleep = nullptr;

void waitMs(int ms)
{
    if (s_sleep != nullptr) {
        s_sleep(ms);
        return;
    }
    // Whole seconds and the rest in nanoseconds: 1500 ms become 1 s and 500000000 ns.
    struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}

// Passes ret through, so a command can stamp its line and return in one statement.
int stamp(int curLine, int ret)
{
    SharedStore(mpb.currentLine, curLine);
    return ret;
}

int refuseStatus(int curLine)
{
    SharedStore(mcb.ioError, kIoValueError);
    return stamp(curLine, -1);
}

bool sensorNumOk(int n) { return n >= 0 && n < MAXTOOLNUM; }

TRSF mult(const TRSF &a, const TRSF &b)
{
    TRSF r;
    multTrsf(&r, &a, &b);
    return r;
}

// Computed afresh from the measured joints, whereas sensorPose takes the stored frame mpb.t6.
TRSF flangeOfMeasured()
{
    TRSF f;
    unitTrsf(&f);
    unsigned long config = 0;
    newFwdKinematics(&f, &config, mpb.j6.v);
    return f;
}

// A base pose in the external-axis frame and then the work-piece frame.
TRSF inWorkPiece(const TRSF &inBase)
{
    TRSF ex, wp;
    toolInBaseTrsfToToolInExAxis_RealTime(inBase, mcb.exAxisDHPara, mpb.externalAxisInBase_RT, &ex);
    baseTrsfToWorkPiece(SharedLoad(mpb.workPieceNum), ex, &wp);
    return wp;
}

struct Pose6 {
    double x, y, z, a, b, c;
};

Pose6 poseOf(const TRSF &t)
{
    double rz = 0, ry = 0, rx = 0;
    // The angles come back as rz, ry, rx and are kept as c, b, a, the order rpyToTrsf takes them
    // in again.
    trsfToRpyRt(&rz, &ry, &rx, &t, &mpb.rpyRef);
    return Pose6{t.p.x, t.p.y, t.p.z, rx, ry, rz};
}

EXAXIS_POS currentAxes()
{
    EXAXIS_POS e;
    for (int i = 0; i < 4; ++i) e.exAxisPos[i] = mpb.externalAxisPos[i];
    return e;
}

// The Cartesian values with the measured joints as hint and the active
// tool and work piece.
ROBPOS robPosOf(const Pose6 &p)
{
    ROBPOS r;
    memset(&r, 0, sizeof r);
    r.a1 = (float)p.x;
    r.a2 = (float)p.y;
    r.a3 = (float)p.z;
    r.a4 = (float)p.a;
    r.a5 = (float)p.b;
    r.a6 = (float)p.c;
    float *j[6] = {&r.j1, &r.j2, &r.j3, &r.j4, &r.j5, &r.j6};
    for (int i = 0; i < 6; ++i) *j[i] = (float)mpb.j6.v[i];
    r.toolNum = SharedLoad(mpb.toolNum);
    r.workPieceNum = SharedLoad(mpb.workPieceNum);
    return r;
}

void logPose(const char *fmt, const Pose6 &p) { Write_Log(LOG_ERR, fmt, p.x, p.y, p.z, p.a, p.b, p.c); }

// Sensor frame s through the mounting, seen from the measured flange (which
// the cycle stores meanwhile), in the work-piece frame.
Pose6 sensorPose(const TRSF &s, const POS_SENSOR_CTL &mount)
{
    TRSF w;
    const TRSF flange = SharedLoadFrame(mpb.t6);
    if (mount.posSensorInstall == 0)
        trsfToWeldInBase(flange, mount.posSensorInEnd, s, &w);
    else
        trsfToWeldInBase_External(flange, mount.posSensorInBase, s, &w);
    return poseOf(inWorkPiece(w));
}

// Sensor frame s through the mounting into a robot point; false when the
// point has no joint solution.
bool sensorToRobot(const TRSF &s, const POS_SENSOR_CTL &mount, const char *failFmt, ROBPOS *out,
                   EXAXIS_POS *axes)
{
    const Pose6 p = sensorPose(s, mount);
    const EXAXIS_POS ex = currentAxes();
    // Handed out before the solution is known: on false, out and axes are already overwritten, so
    // a caller that must keep its old values passes a local.
    if (axes != nullptr) *axes = ex;
    // The conversion writes only the joints.
    *out = robPosOf(p);
    if (jmcCartTcfTOJointOptimal(*out, ex, out) != 0) {
        logPose(failFmt, p);
        return false;
    }
    return true;
}

TRSF positionOnly(double x, double y, double z)
{
    TRSF s;
    unitTrsf(&s);
    s.p = VECT{x, y, z};
    return s;
}

// A queued entry (already in the external-axis frame) as a robot point.
int queuedPoint(const WELDTRACK_REQUEST &wr, const char *failFmt, ROBPOS *out, EXAXIS_POS *axes, int curLine)
{
    const Pose6 p = poseOf(wr.weldGoalPos);
    const EXAXIS_POS ex = currentAxes();
    *axes = ex;
    *out = robPosOf(p);
    if (jmcCartTcfTOJointOptimal(*out, ex, out) != 0) {
        logPose(failFmt, p);
        return stamp(curLine, -2);
    }
    return stamp(curLine, 0);
}

// Lowest axis of an axis mask, 1..4; 0 for none.
int lowestAxis(uint8_t mask)
{
    // A mask of 6 (binary 0110) gives axis 2; bits above the fourth are not looked at.
    for (int i = 0; i < 4; ++i)
        if (mask & (1u << i)) return i + 1;
    return 0;
}

void zeroDistances()
{
    SharedStore(mcb.weldTrackControl.weldTrackPlanDist, 0.0);
    SharedStore(mcb.weldTrackControl.weldTrackActDist, 0.0);
}

// Current tool pose in the work-piece frame, as the search starts from it.
Pose6 currentToolPose()
{
    const TRSF f = flangeOfMeasured();
    // Tool numbers 20 to 39 have their own conversion, which yields the six values directly. The
    // others go through the work-piece frame, with 0 standing for the bare flange.
    if (SharedLoad(mpb.toolNum) >= 20 && SharedLoad(mpb.toolNum) <= 39) {
        Pose6 p{};
        trsfToEtcpInEtool(SharedLoad(mpb.toolNum), f, &p.x, &p.y, &p.z, &p.a, &p.b, &p.c);
        return p;
    }
    const TRSF tool = SharedLoad(mpb.toolNum) == 0 ? f : mult(f, jmcLoadFrame(mpb.TOOL));
    return poseOf(inWorkPiece(tool));
}

}  // namespace

void jmcSetSeamPointSleep(SeamPointSleepFn fn) { s_sleep = fn; }

int jmcWeldTrackingLaserOnOff(uint8_t weldId, unsigned char status, int curLine)
{
    if (status > 1) return refuseStatus(curLine);
    jexhLaserTrackingLaserControl(status, weldId);
    return stamp(curLine, 0);
}

// Starting a search commands a linear motion over search_para.distance. searchDone is cleared
// before that motion is issued, so a result of the previous search cannot be taken for one of this
// search.
int jmcWeldTrackingSearchStartEnd(unsigned char status, SEARCH_PARA search_para, int posSensorNum, int curLine)
{
    if (status > 1) return refuseStatus(curLine);
    if (!sensorNumOk(posSensorNum)) return stamp(curLine, -1);
    jexhLaserTrackingSearchControl(status);
    WELD_CONTROL &w = mcb.weldControl;
    SharedStore(w.searchStart, status);
    mcb.searchPara = search_para;
    SharedStore(w.searchDone, 0);
    if (status == 0) return stamp(curLine, 0);
    // The found seam point is later converted with the active mounting, so the chosen one has to
    // be in place before the motion.
    mpb.posSensorCtl = mpb.posSensorCtlList[posSensorNum];

    Pose6 goal = currentToolPose();
    const double d = search_para.distance;
    switch (search_para.direction) {
        case 0: goal.x += d; break;
        case 1: goal.x -= d; break;
        case 2: goal.y += d; break;
        case 3: goal.y -= d; break;
        case 4: goal.z += d; break;
        case 5: goal.z -= d; break;
        // The target point supplies the direction, while the length stays distance. From the
        // origin towards (30, 40, 0) with distance 10 the length is 50 and the goal moves by 6 in
        // x and 8 in y.
        case 6: {
            const VECT &t = search_para.directPoint;
            const double vx = t.x - goal.x, vy = t.y - goal.y, vz = t.z - goal.z;
            const double len = sqrt(vx * vx + vy * vy + vz * vz);
            // Without a distance to the target there is no direction to divide out.
            if (len < 1e-6) return stamp(curLine, -1);
            goal.x += d * vx / len;
            goal.y += d * vy / len;
            goal.z += d * vz / len;
            break;
        }
        default:
            break;
    }
    Write_Log(LOG_DEBUG, "searchgoalpos %f %f %f", goal.x, goal.y, goal.z);
    // target starts as a copy, so it already holds the pose, tool and work piece when the joints
    // are worked out.
    const ROBPOS hint = robPosOf(goal);
    ROBPOS target = hint;
    jmcCartTcfTOJoint(hint, &target);
    jmcStart();
    const float v = (float)search_para.velocity;
    const DYNAMIC dyn = {10, 100, 10, 100, 10, 100};
    const SPEED_ACC_SCALE ova = {v, v};
    EXAXIS_POS axes;
    for (int i = 0; i < 4; ++i) axes.exAxisPos[i] = mpb.externalAxisPos[i];
    uint8_t turns[4] = {0, 0, 0, 0};
    if (jmcLin(0, 1, target, axes, dyn, ova, 0, 0, 0, 0, 0, 0, turns, curLine) != 0) return -2;
    return stamp(curLine, 0);
}

unsigned char jmcWeldTrackingSearchStatus(void) { return SharedLoad(mcb.weldControl.searchDone); }

bool jmcWeldTrackingSearchStarted(void) { return SharedLoad(mcb.weldControl.searchStart) == 1; }

// Switching on makes a mounting active; switching off also ends the record mode, asks for a new
// planner goal and empties the queue. Both reset the distances, the open segment and the
// feature-point average, so nothing of the last seam enters the next.
int jmcWeldTrackingTrackOnOff(unsigned char status, int posSensorNum, int curLine)
{
    if (status > 1) return refuseStatus(curLine);
    if (!sensorNumOk(posSensorNum)) return stamp(curLine, -1);
    // Refused before the sensor is switched: external axes in use, exAxisConfigure 0 and a work
    // piece other than 0.
    if (mcb.exAxisControl.exAxisNum != 0 && mcb.exAxisDHPara.exAxisConfigure == 0 && SharedLoad(mpb.workPieceNum) != 0)
        return -2;
    jexhLaserTrackingTrackControl(status);
    WELD_CONTROL &w = mcb.weldControl;
    WELD_TRACK_CONTROL &t = mcb.weldTrackControl;
    SharedStore(w.weldTrack, status);
    zeroDistances();
    // A segment left open by the previous seam must not be finished on the
    // next one.
    SharedStore(t.getCmdFlag, 0);
    SharedStore(t.weldTrackCount, 0);
    if (status == 1) {
        mpb.posSensorCtl = mpb.posSensorCtlList[posSensorNum];
    } else {
        SharedStore(w.weldRecord, 0);
        // The next move starts where tracking left the arm, in the frames
        // the planner keeps its goal in.
        jmcRequestGoalUpdate(0);
        // Leftover points belong to the seam just ended, and the next tracking would head for
        // them.
        jmcWtqClear();
    }
    SharedStore(w.featurePointLast, 0);
    SharedStore(w.featurePointSum, 0.0);
    SharedStore(w.featurePointAverage, 0.0);
    SharedStore(w.featurePointCount, 0);
    return stamp(curLine, 0);
}

int jmcWeldTrackingRecordOnOff(unsigned char status, int curLine)
{
    if (status > 1) return stamp(curLine, -1);
    jexhLaserTrackingTrackControl(status);
    SharedStore(mcb.weldControl.weldRecord, status);
    zeroDistances();
    return stamp(curLine, 0);
}

int jmcLaserSensorRecordOnOff(unsigned char status, POS_SENSOR_DELAYPARA delayPara, double speed, int curLine)
{
    // The flag picks the type the format reads: passing the double v to %d would be undefined
    // behaviour.
    const auto refuse = [curLine](const char *fmt, double v, bool integer) {
        if (integer)
            Write_Log(LOG_ERR, fmt, (int)v);
        else
            Write_Log(LOG_ERR, fmt, v);
        return stamp(curLine, -1);
    };
    if (status > 4) return refuse("LaserSensorRecordOnOff status %d", status, true);
    if (delayPara.delayMode > 1) return refuse("LaserSensorRecordOnOff delayMode %d", delayPara.delayMode, true);
    if (delayPara.delayTime < 0) return refuse("LaserSensorRecordOnOff delayTime %d", delayPara.delayTime, true);
    if (delayPara.delayDisExAxisNum == 0 || delayPara.delayDisExAxisNum > 15)
        return refuse("LaserSensorRecordOnOff delayDisExAxisNum %d", delayPara.delayDisExAxisNum, true);
    if (delayPara.delayDis < 0) return refuse("LaserSensorRecordOnOff delayDis %f", delayPara.delayDis, false);
    if (delayPara.sensitivePara < 1e-6f || delayPara.sensitivePara > 1)
        return refuse("LaserSensorRecordOnOff sensitivePara %f", delayPara.sensitivePara, false);
    if (speed < 0 || speed > 300) return refuse("LaserSensorRecordOnOff speed %f", speed, false);
    const uint8_t bit = delayPara.delayDisExAxisNum;
    // One bit, thus one axis: 3 or 6 pass the range check above but name two axes.
    if (bit != 1 && bit != 2 && bit != 4 && bit != 8) return -1;

    // 0 and 1 go to the sensor as they are, 2 and 4 switch it on, and 3 leaves it in its present
    // state.
    if (status <= 1)
        jexhLaserTrackingTrackControl(status);
    else if (status == 2 || status == 4)
        jexhLaserTrackingTrackControl(1);
    WELD_CONTROL &w = mcb.weldControl;
    // Read before the store below, since the end of mode 3 or 4 is recognised by the old value.
    const uint8_t previous = SharedLoad(w.weldRecord);
    SharedStore(w.weldRecord, status);
    SharedStore(w.posSensorRecordSpeed, speed);
    // From here on the field holds an axis number instead of a mask: 8 becomes 4.
    delayPara.delayDisExAxisNum = (uint8_t)lowestAxis(bit);
    mcb.weldTrackControl.delayPara = delayPara;
    zeroDistances();
    // Going from 3 or 4 to 0 asks for a new planner goal and drops the queue, as switching
    // tracking off does. Modes 2 and 4 begin with an empty queue, while 1 and 3 keep the points
    // already in it.
    if ((previous == 3 || previous == 4) && status == 0) {
        jmcRequestGoalUpdate(0);
        jmcWtqClear();
    } else if (status == 2 || status == 4) {
        jmcWtqClear();
    }
    return stamp(curLine, 0);
}

int jmcPostureAdjustOnOff(unsigned char status, VECT posture1, VECT posture2, VECT posture3, int time,
                          POSTURE_ADJUST_DISTANCE paDistance, int curLine)
{
    // time has to be positive for switching off as well.
    if (status > 1 || time <= 0) return stamp(curLine, -1);
    WELD_CONTROL &w = mcb.weldControl;
    w.postureAdjust_1 = posture1;
    w.postureAdjust_2 = posture2;
    w.postureAdjust_3 = posture3;
    w.pADistance = paDistance;
    SharedStore(w.postureAdjustTime, time);
    SharedStore(w.postureAdjustStatus, 0);
    SharedStore(w.postureAdjustLast, 0);
    SharedStore(w.postureAdjustSum, 0.0);
    SharedStore(w.postureAdjustAverage, 0.0);
    SharedStore(w.postureAdjustCount, 0);
    // The switch comes last, after the postures and the cleared averages it puts to use.
    SharedStore(w.postureAdjust, status);
    return stamp(curLine, 0);
}

// Holds the caller for kTrackWaitMs, then converts a single reading with the active mounting. The
// sensor is switched off again on both ways out. -1 means no seam was recognised, -2 a seam point
// without a joint solution.
int jmcWeldTrackingRecordPoint(ROBPOS *weldPoint, EXAXIS_POS *exAxis_Pos)
{
    jexhLaserTrackingTrackControl(1);
    waitMs(kTrackWaitMs);
    weldReadSensor(&mpb.weldPos);
    const WELD_POS p = mpb.weldPos;
    if (p.idenify != 1) {
        Write_Log(LOG_ERR, "laser not identify");
        jexhLaserTrackingTrackControl(0);
        return -1;
    }
    Write_Log(LOG_DEBUG, "mpb.weldPos:%f %f %f", p.x, p.y, p.z);
    EXAXIS_POS axes;
    const bool solved = sensorToRobot(positionOnly(p.x, p.y, p.z), mpb.posSensorCtl,
                                      "weldPoint4 = %f %f %f %f %f %f", weldPoint, &axes);
    // The axes reach the caller on success only; weldPoint is written once a seam was recognised,
    // solved or not.
    if (solved) *exAxis_Pos = axes;
    jexhLaserTrackingTrackControl(0);
    return solved ? 0 : -2;
}

int jmcWeldTrackingRecordStartPos(ROBPOS *pointResult, EXAXIS_POS *exAxis_Pos, int curLine)
{
    if (jmcWtqLength() < 1) return stamp(curLine, -1);
    WELDTRACK_REQUEST wr;
    if (jmcWtqGetAtHead(&wr) != 0) {
        Write_Log(LOG_ERR, "wtq empty");
        return stamp(curLine, -1);
    }
    return queuedPoint(wr, "pointResult1 = %f %f %f %f %f %f", pointResult, exAxis_Pos, curLine);
}

int jmcWeldTrackingRecordEndPos(ROBPOS *pointResult, EXAXIS_POS *exAxis_Pos, int curLine)
{
    const int n = jmcWtqLength();
    if (n < 1) return stamp(curLine, -1);
    WELDTRACK_REQUEST wr;
    // Entries count from 0: of 5 the last is number 4.
    if (jmcWtqReadAtN(&wr, n - 1) != 0) {
        Write_Log(LOG_ERR, "wtq empty");
        return stamp(curLine, -1);
    }
    return queuedPoint(wr, "pointResult2 = %f %f %f %f %f %f", pointResult, exAxis_Pos, curLine);
}

// Works with list entry posSensorNum, so the active mounting stays as it is. The sensor's angles
// enter the pose too, unlike in jmcWeldTrackingRecordPoint.
int jmcPosSensorToBase(int posSensorNum, POS_SENSOR_DATA posSensorData, ROBPOS *pointResult,
                       EXAXIS_POS *exAxis_Pos, int curLine)
{
    if (!sensorNumOk(posSensorNum)) return stamp(curLine, -1);
    TRSF s = positionOnly(posSensorData.x, posSensorData.y, posSensorData.z);
    rpyToTrsf(&s, posSensorData.c, posSensorData.b, posSensorData.a);
    if (!sensorToRobot(s, mpb.posSensorCtlList[posSensorNum], "pointResult3 = %f %f %f %f %f %f", pointResult,
                       exAxis_Pos))
        return -2;
    return stamp(curLine, 0);
}

// Turns the seam point found by a search into the start point. The mode decides where the offset
// enters: 3 in the sensor frame before the mounting, 1 in the base or work piece and 2 in the tool
// frame, both after the conversion. Other modes add nothing. searchOffset must hold six values
// whatever the mode, since they are copied first.
int jmcStartPointInBase(ROBPOS *startPoint, uint8_t offsetMode, double *searchOffset)
{
    mpb.searchOffsetMode = offsetMode;
    for (int i = 0; i < 6; ++i) mpb.searchOffsetValue[i] = searchOffset[i];
    const WELD_POS &found = mpb.searchWeldPos;
    TRSF s = positionOnly(found.x, found.y, found.z);
    if (offsetMode == 3) {
        s.p.x += searchOffset[0];
        s.p.y += searchOffset[1];
        s.p.z += searchOffset[2];
    }
    Pose6 p = sensorPose(s, mpb.posSensorCtl);
    if (offsetMode == 1 || offsetMode == 2) {
        const ROBCARTPOS before = {(float)p.x, (float)p.y, (float)p.z, (float)p.a, (float)p.b, (float)p.c, 0};
        const ROBCARTPOS off = {(float)searchOffset[0], (float)searchOffset[1], (float)searchOffset[2],
                                (float)searchOffset[3], (float)searchOffset[4], (float)searchOffset[5], 0};
        ROBCARTPOS after = before;
        if (offsetMode == 2)
            jmcToolOffset(before, off, &after);
        else
            jmcBaseWorkPieceOffset(before, off, &after);
        p = Pose6{after.x, after.y, after.z, after.a, after.b, after.c};
    }
    const ROBPOS hint = robPosOf(p);
    *startPoint = hint;
    jmcCartTcfTOJoint(hint, startPoint);
    // Rebuilt from the finished point, so mpb.searchStartTrsf includes the offset.
    TRSF start;
    unitTrsf(&start);
    rpyToTrsf(&start, startPoint->a6, startPoint->a5, startPoint->a4);
    start.p = VECT{startPoint->a1, startPoint->a2, startPoint->a3};
    mpb.searchStartTrsf = start;
    // The filters start from the raw sensor values: without the mode 3 offset, and with the angles
    // that the pose above leaves out.
    const double values[6] = {found.x, found.y, found.z, found.a, found.b, found.c};
    for (int i = 0; i < 6; ++i) Init_KalmanInfo(&mpb.kalmanInfo[i], 0, 1, values[i]);
    return 0;
}

// Gives 0 for a sensor on the flange or without an external axis. Otherwise it is the size of the
// offset of the lowest axis in the mask: mask 4 means axis 3, entry 2, and -120 there gives 120.
int jmcStartPointExAxisOffset(double *exAxisOffset)
{
    *exAxisOffset = 0;
    if (mpb.posSensorCtl.posSensorInstall == 0) return 0;
    const int axis = lowestAxis(mcb.exAxisControl.exAxisNum);
    if (axis != 0) *exAxisOffset = fabs(mcb.exAxisJlc[axis - 1].exAxisOffset);
    return 0;
}

int jmcGetEndInBase(TRSF *endInBase)
{
    *endInBase = SharedLoadFrame(mpb.t6);  // the cycle stores it meanwhile
    return 0;
}
