// Segment welding: the arc follows the distance travelled along a linear
// motion, period by period, with the arc-done handshake supervised per cycle.

#include "motionctl/welding/jmcweldsegment.h"

#include <math.h>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/planning/jmcadvancemath.h"

namespace {

// Switches the arc on and off by the distance covered from the start of a linear motion, and
// computes lengths, directions and points on a straight segment. jmcSegmentWeldStartEnd checks a
// pattern and stores it in mcb.weldControl; segmentWeldProcess reads it there, decides between
// weld and gap and writes the outputs. The two also share the supervision counters, so the pattern
// has to be set before the motion's cycles can act on it.
constexpr uint8_t kDoArcOn = 6;
constexpr uint8_t kDoJobSelect1 = 9;
constexpr uint8_t kDiArcDone = 1;
constexpr double kSegmentZero = 1e-6;

double distance(const VECT &a, const VECT &b)
{
    const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    return sqrt(dx * dx + dy * dy + dz * dz);
}

// Puts the three low bits of arcNum on outputs 9, 10 and 11, lowest bit first: 5 (binary 101) sets
// 9 and 11 and clears 10.
void driveJob(uint8_t arcNum)
{
    for (int n = 0; n < 3; ++n) doConfigHandle((uint8_t)(kDoJobSelect1 + n), (uint8_t)((arcNum >> n) & 1u));
}

ROTRSF rotationOf(const TRSF &t) { return ROTRSF{t.n, t.o, t.a}; }

}  // namespace

// Stores the pattern for status 1 and zeros for status 0. The zero lengths are what turns
// segmentWeldProcess off, since it tests the period and not segmentStart.
int jmcSegmentWeldStartEnd(uint8_t status, uint8_t arcNum, int maxTime, uint8_t weldType, double weldDist,
                           double noWeldDist, int curLine)
{
    SharedStore(mpb.currentLine, curLine);
    if (status > 1 || arcNum > 99 || weldType > 1) return -1;
    if (status == 1 && (weldDist < kSegmentZero || noWeldDist < kSegmentZero)) return -1;
    WELD_CONTROL &wc = mcb.weldControl;
    wc.segmentArcNum = status == 1 ? arcNum : 0;
    wc.segmentArcMaxTime = status == 1 ? maxTime : 0;
    wc.segmentArcOnCount = 0;
    wc.segmentArcOffCount = 0;
    wc.segmentWeldType = status == 1 ? weldType : 0;
    wc.segmentWeldDist = status == 1 ? weldDist : 0;
    wc.segmentNoWeldDist = status == 1 ? noWeldDist : 0;
    wc.segmentStart = status;
    if (status == 0) {
        // With zero lengths segmentWeldProcess returns before its output writes, so the outputs
        // have to be cleared here.
        doConfigHandle(kDoArcOn, 0);
        driveJob(0);
    }
    return 0;
}

int jmcGetSegmentWeldDistanceDirection(ROBCARTPOS startPos, ROBCARTPOS endPos, double *dist, VECT *direction,
                                       int curLine)
{
    const VECT v = {(double)endPos.x - startPos.x, (double)endPos.y - startPos.y, (double)endPos.z - startPos.z};
    const double len = sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    *dist = len;
    // Equal points have no direction: report none rather than dividing by 0.
    *direction = len > 0 ? VECT{v.x / len, v.y / len, v.z / len} : VECT{0, 0, 0};
    SharedStore(mpb.currentLine, curLine);
    return 0;
}

// Interpolates the position linearly and the orientation by one rotation about a fixed axis. point
// is input as well as output: its content goes into the inverse kinematics through a copy, and the
// error returns leave it as it was.
int jmcGetSegmentWeldPoint(ROBPOS *point, ROBCARTPOS startPos, ROBCARTPOS endPos, double startDistance, int curLine)
{
    const VECT v = {(double)endPos.x - startPos.x, (double)endPos.y - startPos.y, (double)endPos.z - startPos.z};
    const double len = sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (len < kSegmentZero) {
        Write_Log(LOG_ERR, "dist %f", len);
        return -1;
    }
    const double ratio = startDistance / len;
    // Refuses points before the start or past the end: 30 mm on a 120 mm segment gives 0.25, 130
    // mm gives 1.08.
    if (ratio < 0 || ratio > 1) {
        Write_Log(LOG_ERR, "pointRatio %f startDistance %f dist %f", ratio, startDistance, len);
        return -1;
    }
    TRSF start, end;
    unitTrsf(&start);
    unitTrsf(&end);
    rpyToTrsf(&start, startPos.c, startPos.b, startPos.a);
    rpyToTrsf(&end, endPos.c, endPos.b, endPos.a);
    double theta = 0;
    VECT axis = {0, 0, 1};
    // theta is in degrees, hence the conversion below. The point takes the same share of the turn
    // as of the length: ratio 0.25 and theta 40 turn by 10 degrees.
    calRotAxisSita(start, end, &theta, &axis);
    ROTRSF turn, rot;
    rotAxisFSita(axis.x, axis.y, axis.z, ratio * theta * M_PI / 180.0, &turn);
    const ROTRSF startRot = rotationOf(start);
    // The turn multiplies on the right, so its axis is read in the start pose's own frame; the
    // factors cannot be swapped.
    multRotrsf(&rot, &startRot, &turn);
    TRSF pose = start;
    pose.n = rot.n;
    pose.o = rot.o;
    pose.a = rot.a;
    const VECT ref = {endPos.a, endPos.b, endPos.c};
    double rz = 0, ry = 0, rx = 0;
    trsfToRpyRt(&rz, &ry, &rx, &pose, &ref);

    ROBCARTPOS goal;
    goal.x = (float)(startPos.x + ratio * v.x);
    goal.y = (float)(startPos.y + ratio * v.y);
    goal.z = (float)(startPos.z + ratio * v.z);
    goal.a = (float)rx;
    goal.b = (float)ry;
    goal.c = (float)rz;
    goal.config = -1;
    ROBPOS joints = *point;
    const int r = jmcGetInverseKinematicNoLine(0, goal, &joints);
    if (r == -1 || r == -2) {
        Write_Log(LOG_ERR, "invKin ret %d", r);
        return -2;
    }
    point->a1 = goal.x;
    point->a2 = goal.y;
    point->a3 = goal.z;
    point->a4 = goal.a;
    point->a5 = goal.b;
    point->a6 = goal.c;
    point->j1 = joints.j1;
    point->j2 = joints.j2;
    point->j3 = joints.j3;
    point->j4 = joints.j4;
    point->j5 = joints.j5;
    point->j6 = joints.j6;
    point->toolNum = SharedLoad(mpb.toolNum);
    point->workPieceNum = SharedLoad(mpb.workPieceNum);
    SharedStore(mpb.currentLine, curLine);
    Write_Log(LOG_DEBUG, "startPos %f %f %f %f %f %f", startPos.x, startPos.y, startPos.z, startPos.a, startPos.b,
              startPos.c);
    Write_Log(LOG_DEBUG, "endPos %f %f %f %f %f %f", endPos.x, endPos.y, endPos.z, endPos.a, endPos.b, endPos.c);
    Write_Log(LOG_DEBUG, "pointRatio %f goalPos %f %f %f %f %f %f", ratio, goal.x, goal.y, goal.z, goal.a, goal.b,
              goal.c);
    Write_Log(LOG_DEBUG, "toolNum %d workPieceNum %d jointPos %f %f %f %f %f %f", point->toolNum,
              point->workPieceNum, point->j1, point->j2, point->j3, point->j4, point->j5, point->j6);
    return 0;
}

// Splits the straight distance from the start into whole periods k and a rest r. With 10 mm weld
// and 5 mm gap, 37 mm gives k = 2 and r = 7: type 0 welds because 7 < 10, type 1 because 7 >= 5.
int segmentWeldProcess(TRSF startTrsf, TRSF currentTrsf, TRSF endTrsf)
{
    WELD_CONTROL &wc = mcb.weldControl;
    const double period = wc.segmentWeldDist + wc.segmentNoWeldDist;
    if (period < kSegmentZero) return 0;  // not switched on
    const double d = distance(startTrsf.p, currentTrsf.p);
    const long k = (long)(d / period);
    const double r = d - k * period;
    // Whole periods that fit into the motion: 50 mm with a period of 15 gives 3, so the pattern
    // ends at 45 mm. A motion shorter than one period gives 0 and gets no pattern.
    const long lastK = (long)(distance(startTrsf.p, endTrsf.p) / period);
    if (k >= lastK) {
        // The last incomplete period: the arc keeps its state.
        wc.segmentWeldStatus = 2;
        return -1;
    }
    wc.segmentWeldStatus = wc.segmentWeldType == 0 ? (r < wc.segmentWeldDist ? 1 : 0)
                                                   : (r >= wc.segmentNoWeldDist ? 1 : 0);
    uint8_t arcDone = 0, configured = 0;
    diConfigHandle(kDiArcDone, &arcDone, &configured);
    driveJob(wc.segmentArcNum);
    doConfigHandle(kDoArcOn, wc.segmentWeldStatus);
    if (configured == 1) {
        if (wc.segmentWeldStatus == 1) {
            wc.segmentArcOffCount = 0;
            // Counts the calls of this stretch without arc-done; with a limit of 500 the 501st
            // raises the timeout. The gap branch clears the count for the next stretch.
            if (arcDone != 1 && ++wc.segmentArcOnCount > wc.segmentArcMaxTime) {
                wc.segmentArcOnCount = 0;
                doConfigHandle(kDoArcOn, 0);
                SharedStore(mcb.ioError, kxCtlArcStartTimeOver);
            }
        } else {
            wc.segmentArcOnCount = 0;
            // The mirrored check: in a gap the arc-done signal has to drop, and calls that still
            // see it are counted.
            if (arcDone != 0 && ++wc.segmentArcOffCount > wc.segmentArcMaxTime) {
                wc.segmentArcOffCount = 0;
                doConfigHandle(kDoArcOn, 0);
                SharedStore(mcb.ioError, kxCtlArcEndTimeOver);
            }
        }
    }
    return 0;
}
