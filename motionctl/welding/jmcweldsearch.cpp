// Wire search: the touch points of up to six touches, the search and
// move-back goals handed to the task cycle, the per-cycle touch supervision
// and the offsets computed from reference and result touches.

#include "motionctl/welding/jmcweldsearch.h"

#include <math.h>
#include <string.h>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "exthal/kxexhalDrvapp.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/iofault/jmciooperation.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "trajplan/trajectory/kxmctrajectoryblock.h"

namespace {

// Runs a wire search touch by touch and turns the touched positions into an offset. The shared
// wireSearchControl holds the state, with searchPointNum as the index of the current touch in its
// ready, start and result arrays. After jmcWireSearchStartEnd opens the search,
// jmcGetWireSearchGoalPos supplies a goal, weldWireSearchProcess watches for contact and sets
// wireSearchDone, and jmcGetWireSearchResult hands out the position. Either that call or
// jmcGetWireSearchAutoBackPos then advances the index. jmcGetWireSearchOffset works apart from
// this on the arrays its caller passes in.
constexpr uint8_t kDoWireSearchStart = 16;
constexpr uint8_t kDiWireSearchDone = 13;
// Highest touch index, not a count: 0 to 5 are the six touches, and an index of 6 means all are
// used up.
constexpr int kMaxTouch = 5;
constexpr double kPi = 3.14159265358979323846;
constexpr double kZeroLength = 1e-9;

// Set once the search move (search flag 2) of the awaited touch runs: only
// then does an idle planner mean the move ended without contact.
bool s_searchMoveSeen = false;

// Records the program line and passes ret through, so that a return statement can do both at once.
int stampLine(int curLine, int ret)
{
    SharedStore(mpb.currentLine, curLine);
    return ret;
}

VECT positionOf(const ROBCARTPOS &p) { return VECT{(double)p.x, (double)p.y, (double)p.z}; }

VECT diff(const ROBCARTPOS &a, const ROBCARTPOS &b)
{
    return VECT{(double)a.x - b.x, (double)a.y - b.y, (double)a.z - b.z};
}

double length(const VECT &v) { return sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Unit vector, or false (out untouched) for a zero-length one.
bool unit(const VECT &v, VECT *out)
{
    const double len = length(v);
    if (len < kZeroLength) return false;
    *out = VECT{v.x / len, v.y / len, v.z / len};
    return true;
}

// base moved by d along dir, with base's orientation.
void alongDirection(const ROBCARTPOS &base, const VECT &dir, double d, ROBCARTPOS *out)
{
    out->x = (float)(base.x + d * dir.x);
    out->y = (float)(base.y + d * dir.y);
    out->z = (float)(base.z + d * dir.z);
    out->a = base.a;
    out->b = base.b;
    out->c = base.c;
}

void sensingOff(void)
{
    doConfigHandle(kDoWireSearchStart, 0);
    jmcExtDout(mcb.wireSearchStartExtDoNum, 0, SharedLoad(mpb.currentLine), 0);
}

// Clears the whole control block, including the open flag, the touch index and the results, so
// supervision stays inactive until a search is opened again. The failure state 2 has to be set
// after the memset, which would wipe it.
void failSearch(const char *why)
{
    memset(&mcb.weldControl.wireSearchControl, 0, sizeof(WIRESEARCH_CONTROL));
    mcb.weldControl.wireSearchControl.wireSearchDone = 2;
    sensingOff();
    Write_Log(LOG_ERR, "%s", why);
}

void logPose(uint32_t level, const char *fmt, const ROBCARTPOS &p)
{
    Write_Log(level, fmt, p.x, p.y, p.z, p.a, p.b, p.c);
}

void logPoint(uint8_t method, bool ref, int k, const ROBCARTPOS &p)
{
    if (ref)
        Write_Log(LOG_INFO, "method%d wireSearchRef%d    %f %f %f %f %f %f", method, k, p.x, p.y, p.z, p.a, p.b,
                  p.c);
    else
        Write_Log(LOG_INFO, "method%d wireSearchResult%d %f %f %f %f %f %f", method, k, p.x, p.y, p.z, p.a, p.b,
                  p.c);
}

void logPoints(uint8_t method, const ROBCARTPOS *ref, const ROBCARTPOS *result, int count)
{
    for (int k = 0; k < count; ++k) {
        if (ref != nullptr) logPoint(method, true, k, ref[k]);
        if (result != nullptr) logPoint(method, false, k, result[k]);
    }
}

void widen3(const ROBCARTPOS *p, KINROBCARTPOS *out)
{
    for (int k = 0; k < 3; ++k) out[k] = KINROBCARTPOS{p[k].x, p[k].y, p[k].z, p[k].a, p[k].b, p[k].c, p[k].config};
}

// Planar offset with a rotation about z from the first two touches.
int planarOffset(const ROBCARTPOS *ref, const ROBCARTPOS *result, ROBCARTPOS *off)
{
    const VECT u = diff(ref[1], ref[0]);
    const VECT w = diff(result[1], result[0]);
    const double lu = length(u), lw = length(w);
    // Coinciding touches give no direction, and the division by both lengths below would fail.
    if (lu < kZeroLength || lw < kZeroLength) return -2;
    double cosTheta = fabs(u.x * w.x + u.y * w.y + u.z * w.z) / (lu * lw);
    if (cosTheta > 1) cosTheta = 1;  // rounding must not leave acos's range
    double theta = acos(cosTheta) * 180.0 / kPi;
    if (w.x < -1e-6) theta = -theta;
    const double r = theta * kPi / 180.0;
    const ROTRSF rot = {{cos(r), -sin(r), 0}, {sin(r), cos(r), 0}, {0, 0, 1}};
    VECT rotated[3];
    for (int k = 0; k < 3; ++k) {
        const VECT p = positionOf(result[k]);
        multRotrsfVect(&rotated[k], &rot, &p);
    }
    // x is taken from the first touch and y from the third, both after rotating the results; z and
    // the tilt angles are fixed at 0.
    off->x = (float)(rotated[0].x - ref[0].x);
    off->y = (float)(rotated[2].y - ref[2].y);
    off->z = 0;
    off->a = 0;
    off->b = 0;
    off->c = (float)theta;
    return 0;
}

// Transform from the frame of result 0..2 to the frame of result 3..5.
int frameOffset(ROBCARTPOS *result, ROBCARTPOS *off)
{
    TRSF a, b;
    if (solveCoordSystem_OXY(&a, &result[0]) != 0 || solveCoordSystem_OXY(&b, &result[3]) != 0) return -2;
    TRSF aInv, t;
    invertTrsf(&aInv, &a);
    // t = b * inverse(a) satisfies t * a = b, so it carries the first frame onto the second. If
    // touches 3 to 5 are touches 0 to 2 shifted by 5 in x, t has no rotation and a position of (5,
    // 0, 0).
    multTrsf(&t, &b, &aInv);
    double rz = 0, ry = 0, rx = 0;
    const VECT ref = SharedLoadXyz(mpb.rpyRef);
    trsfToRpyRt(&rz, &ry, &rx, &t, &ref);
    off->x = (float)t.p.x;
    off->y = (float)t.p.y;
    off->z = (float)t.p.z;
    // The angles come back in the order rz, ry, rx, while a, b and c hold rx, ry, rz.
    off->a = (float)rx;
    off->b = (float)ry;
    off->c = (float)rz;
    return 0;
}

}  // namespace

int jmcWireSearchStartEnd(uint8_t status, uint8_t refPos, uint8_t offsetFlag, WIRESEARCH_PARA search_para,
                          int curLine)
{
    if (status > 1 || refPos > 1) return stampLine(curLine, -1);
    WIRESEARCH_CONTROL &c = mcb.weldControl.wireSearchControl;
    c.wireSearchStart = status;
    c.recordRefPos = refPos;
    c.wireSearchOffset = offsetFlag;
    c.wireSearchSingleStart = 0;
    c.wireSearchDone = 0;
    // Only opening resets the index. The result positions are not cleared here in either case, so
    // they outlast closing, whereas the ready and start positions are wiped by both calls and have
    // to be set afterwards.
    if (status == 1) c.searchPointNum = 0;
    memset(c.readyPos, 0, sizeof(c.readyPos));
    memset(c.startPos, 0, sizeof(c.startPos));
    mcb.weldControl.wireSearchPara = search_para;
    return stampLine(curLine, 0);
}

int jmcGetWireSearchStartEnd(uint8_t *status)
{
    *status = mcb.weldControl.wireSearchControl.wireSearchStart;
    return 0;
}

int wireSearchDirectionCalculate(ROBCARTPOS readyPos, ROBCARTPOS startPos, VECT *direction)
{
    // Equal positions have no direction: the goal stays at the start.
    if (!unit(diff(startPos, readyPos), direction)) *direction = VECT{0, 0, 0};
    return 0;
}

int jmcGetWireSearchGoalPos(ROBCARTPOS *newGoalPos, WIRESEARCH_PARA *search_para)
{
    WIRESEARCH_CONTROL &c = mcb.weldControl.wireSearchControl;
    const int k = c.searchPointNum;
    if (k > kMaxTouch) return -1;
    *search_para = mcb.weldControl.wireSearchPara;
    VECT dir;
    wireSearchDirectionCalculate(c.readyPos[k], c.startPos[k], &dir);
    // Extends the line from ready to start beyond the start: with ready at z 100, start at z 90
    // and a search distance of 20, the direction is (0, 0, -1) and the goal lies at z 70. The
    // orientation is that of the start position.
    alongDirection(c.startPos[k], dir, search_para->searchDistance, newGoalPos);
    Write_Log(LOG_DEBUG, "num %d searchGoalPos %f %f %f %f %f %f", k, newGoalPos->x, newGoalPos->y, newGoalPos->z,
              newGoalPos->a, newGoalPos->b, newGoalPos->c);
    return 0;
}

int jmcGetWireSearchResult(uint8_t *status, ROBCARTPOS *result)
{
    WIRESEARCH_CONTROL &c = mcb.weldControl.wireSearchControl;
    if (c.searchPointNum > kMaxTouch) {
        *status = 2;
        return -1;
    }
    *status = c.wireSearchDone;
    // A failed touch leaves result unwritten, so the caller must check the status or return value
    // before using it.
    if (c.wireSearchDone == 2) return -1;
    const int k = c.searchPointNum;
    *result = c.resultPos[k];
    if (c.wireSearchDone == 1) {
        Write_Log(LOG_DEBUG, "num %d searchResultPos %f %f %f %f %f %f", k, result->x, result->y, result->z,
                  result->a, result->b, result->c);
        // Without a move back, reading a contact consumes it: status has already been set to 1,
        // and the next call reports the following touch. With a move back the index must stay,
        // because jmcGetWireSearchAutoBackPos still needs this touch's positions and advances it
        // itself.
        if (mcb.weldControl.wireSearchPara.autoBackFlag == 0) {
            c.searchPointNum++;
            c.wireSearchDone = 0;
        }
    }
    return 0;
}

int jmcGetWireSearchAutoBackPos(ROBCARTPOS *newGoalPos, WIRESEARCH_PARA *search_para)
{
    WIRESEARCH_CONTROL &c = mcb.weldControl.wireSearchControl;
    const int k = c.searchPointNum;
    if (k > kMaxTouch) return -1;
    *search_para = mcb.weldControl.wireSearchPara;
    VECT dir;
    wireSearchDirectionCalculate(c.readyPos[k], c.startPos[k], &dir);
    // The negative distance retreats against the search direction, measured from the contact and
    // not from the start: a contact at z 75, searched downwards with a back distance of 5, gives z
    // 80.
    alongDirection(c.resultPos[k], dir, -(double)search_para->autoBackDistance, newGoalPos);
    // Each call moves on to the next touch, so it must be made once per contact and after the
    // result has been read.
    c.searchPointNum++;
    c.wireSearchDone = 0;
    Write_Log(LOG_DEBUG, "num %d searchBackPos %f %f %f %f %f %f", c.searchPointNum, newGoalPos->x,
              newGoalPos->y, newGoalPos->z, newGoalPos->a, newGoalPos->b, newGoalPos->c);
    return 0;
}

int weldWireSearchProcess(void)
{
    WIRESEARCH_CONTROL &c = mcb.weldControl.wireSearchControl;
    // Forgetting the seen move between touches keeps the idle time before the next search move
    // from being taken for a failed touch.
    if (c.wireSearchStart != 1 || c.wireSearchSingleStart != 1) {
        s_searchMoveSeen = false;
        return 0;
    }
    uint8_t touch = 0, configured = 0;
    diConfigHandle(kDiWireSearchDone, &touch, &configured);
    // The extended input serves only as a fallback when the done signal has no configured input;
    // -1 marks it as not assigned either.
    if (configured == 0 && mcb.exAxisComType == 0 && mcb.wireSearchDoneExtDiNum != -1) {
        uint8_t driver = 0;
        jexhGetUDPDriverState(&driver);
        if (driver == 0) return 0;  // only the extended input carries it: wait for its controller
        touch = 0;
        jmcGetExtDin(mcb.wireSearchDoneExtDiNum, &touch);
        configured = 1;
    }
    if (configured == 0) {
        failSearch("wireSearchNotConfig");
        s_searchMoveSeen = false;
        return 0;
    }
    const int idle = jmcIdelState();
    // Contact is tested before the idle check, so a touch in the very cycle in which the move ends
    // still counts as a success.
    if (touch == 1) {
        jmcStop();
        // Ends the wait for this touch: later cycles return early, and the recorded position is
        // not overwritten while the wire still has contact.
        c.wireSearchSingleStart = 0;
        sensingOff();
        ROBCARTPOS pos;
        memset(&pos, 0, sizeof(pos));
        // The touched position is computed from the joint values held in mpb.j6 during the cycle
        // that saw the contact.
        jointTrsfToToolCartTCF_RT(0, mpb.j6.v, &pos);
        if (c.searchPointNum <= kMaxTouch) c.resultPos[c.searchPointNum] = pos;
        logPose(LOG_DEBUG, "wireSearchResult %f %f %f %f %f %f", pos);
        if (c.recordRefPos == 1) {
            c.refPosRecordFlag = 1;
            logPose(LOG_DEBUG, "wireSearchRef %f %f %f %f %f %f", pos);
        }
        c.wireSearchDone = 1;
        s_searchMoveSeen = false;
        return 0;
    }
    // The search move is queued by the task cycle after the sensing output
    // came on, so the planner idles in between: only a search move that ran
    // and ended without contact is a failed touch.
    if (idle != 1 && mpb.wireSearchFlag == 2) s_searchMoveSeen = true;
    if (idle == 1 && s_searchMoveSeen) {
        failSearch("wireSearchFail");
        s_searchMoveSeen = false;
    }
    return 0;
}

int solveCoordSystem_OXY(TRSF *tcfTrsf, ROBCARTPOS *point)
{
    VECT n, oPrime, a, o;
    // n is the x axis from the origin to the second point; oPrime only fixes the side of the plane
    // on which y lies.
    if (!unit(diff(point[1], point[0]), &n) || !unit(diff(point[2], point[0]), &oPrime)) return -2;
    VECT nxo;
    crossVect(&nxo, &n, &oPrime);
    // n and o' are not at right angles in general: a must be made unit for
    // the frame to be a rotation.
    if (!unit(nxo, &a)) return -2;
    // y is rebuilt from a and n to make it perpendicular to both. With n (1, 0, 0) and oPrime
    // (0.6, 0.8, 0), the cross product (0, 0, 0.8) becomes a = (0, 0, 1) and o = (0, 1, 0).
    crossVect(&o, &a, &n);
    tcfTrsf->n = n;
    tcfTrsf->o = o;
    tcfTrsf->a = a;
    tcfTrsf->p = positionOf(point[0]);
    return 0;
}

int jmcGetWireSearchOffset(uint8_t type, uint8_t method, ROBCARTPOS *refPos, ROBCARTPOS *resultPos,
                           uint8_t *offsetFlag, ROBCARTPOS *offset, int curLine)
{
    // Only the ranges are checked here. A pair that matches no branch below, such as type 0 with
    // method 5, returns 0 with a zero offset and flag 0.
    if (type > 4 || method > 8) return stampLine(curLine, -1);
    *offsetFlag = 0;
    ROBCARTPOS off;
    memset(&off, 0, sizeof(off));
    const uint8_t mode = mcb.weldControl.wireSearchControl.wireSearchOffset;
    VECT sum = {0, 0, 0};
    auto add = [&sum](const VECT &v) {
        sum.x += v.x;
        sum.y += v.y;
        sum.z += v.z;
    };
    auto sub = [](const VECT &a, const VECT &b) { return VECT{a.x - b.x, a.y - b.y, a.z - b.z}; };
    bool summed = false;
    if (type == 0 && method <= 2) {
        // Methods 0, 1 and 2 use one, two and three touch pairs.
        const int count = method + 1;
        logPoints(method, refPos, resultPos, count);
        VECT d[3];
        for (int k = 0; k < count; ++k) d[k] = diff(resultPos[k], refPos[k]);
        add(d[0]);
        // Mode 0 adds up the deviations, so (2, 0, 0) and (0, 3, 0) give (2, 3, 0). In the other
        // modes the differences telescope and only the last deviation remains, here (0, 3, 0).
        for (int k = 1; k < count; ++k) add(mode == 0 ? d[k] : sub(d[k], d[k - 1]));
        summed = true;
    } else if (type == 0 && method == 3) {
        logPoints(method, refPos, resultPos, 3);
        if (planarOffset(refPos, resultPos, &off) != 0) return -2;
        *offsetFlag = 1;
    } else if (type == 0 && method == 4) {
        logPoints(method, refPos, resultPos, 6);
        KINROBCARTPOS p[3];
        VECT norm;
        widen3(refPos, p);
        if (kxmcitSolveNorm_3D(&norm, p) != 0) return -2;
        widen3(resultPos, p);
        if (kxmcitSolveNorm_3D(&norm, p) != 0) return -2;
        *offsetFlag = 1;
    } else if (type == 1 && method == 5) {
        logPoints(method, refPos, resultPos, 3);
        KINROBCARTPOS p[3];
        VECT refCentre, resultCentre;
        widen3(refPos, p);
        if (kxmcitSolveCircleCenter(&refCentre, p) != 0) return -2;
        widen3(resultPos, p);
        if (kxmcitSolveCircleCenter(&resultCentre, p) != 0) return -2;
        // Three touches on each circle fix its centre, so the shift does not depend on touching
        // the same spots both times.
        sum = sub(resultCentre, refCentre);
        summed = true;
    } else if ((type == 2 && method == 6) || (type == 3 && method == 7)) {
        logPoints(method, nullptr, resultPos, 2);
        // Methods 6 and 7 read no reference touches: the first result serves as the base for the
        // second. Method 7 also returns the angle differences.
        sum = diff(resultPos[1], resultPos[0]);
        summed = true;
        if (method == 7) {
            off.a = resultPos[1].a - resultPos[0].a;
            off.b = resultPos[1].b - resultPos[0].b;
            off.c = resultPos[1].c - resultPos[0].c;
        }
    } else if (type == 4 && method == 8) {
        logPoints(method, nullptr, resultPos, 6);
        if (frameOffset(resultPos, &off) != 0) return -2;
        *offsetFlag = 1;
    }
    // Only the branches that build a plain translation fill sum; the others have written off
    // directly, and copying a zero sum would erase their position.
    if (summed) {
        off.x = (float)sum.x;
        off.y = (float)sum.y;
        off.z = (float)sum.z;
    }
    *offset = off;
    return stampLine(curLine, 0);
}
