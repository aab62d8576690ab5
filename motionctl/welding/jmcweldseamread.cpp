// Seam reading, queueing and seam-search supervision.

#include "motionctl/welding/jmcweldseamread.h"

#include <math.h>
#include <string.h>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "exthal/kxexhalDrvapp.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/kinematics/jmcexaxisblock.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/welding/jmcweldtrackqueue.h"

namespace {

// Turns laser sensor readings into robot-space seam points for the weld-track queue and supervises
// a seam search. In weldTrackProcess a reading passes the seam check, sensitivity blend, jump
// check and smoothing; weldTrackingQueue then has weldSeamPointOf place it and appends the result.
// The reading counter, jump counter and two-reading history live across cycles and are cleared
// when neither tracking nor a recording is active. weldSearchProcess runs on its own counter,
// stops the robot at the first seen seam and raises an error when the search time runs out.
constexpr double kWeldPosDiff = 4.0;  // default jump limit, mm
constexpr int kJumpsToError = 30;
constexpr int kMaxDelayMs = 200;  // smoothing window, ms of readings
constexpr int kWindowEveryCycle = 8;
constexpr uint32_t kLaserCmdDiffError = 0x10000041;
constexpr uint32_t kSearchTimeOver = 0x1600000A;

int s_readCount = 0;  // cycles since the last read
bool s_historyFilled = false;
int s_jumpCount = 0;
int s_searchReadCount = 0;

TRSF mult(const TRSF &a, const TRSF &b)
{
    TRSF r;
    multTrsf(&r, &a, &b);
    return r;
}

// Falls back to the identity frame when the tool number is 0, negative or beyond TOOLList, so the
// flange then acts as the tool.
TRSF activeTool()
{
    TRSF t;
    unitTrsf(&t);
    const int n = SharedLoad(mpb.toolNum);
    if (n > 0 && n < MAXTOOLNUM) t = jmcLoadFrame(mpb.TOOLList[n]);
    return t;
}

// Runs on each inactive cycle, so a new seam starts without history: the filter and the
// extrapolation must not mix in points of the previous seam.
void resetReading()
{
    s_readCount = 0;
    s_historyFilled = false;
    s_jumpCount = 0;
    memset(&mpb.weldPosLast, 0, sizeof mpb.weldPosLast);
    memset(&mpb.weldPosLastTwo, 0, sizeof mpb.weldPosLastTwo);
    memset(&mpb.weldPosRaw, 0, sizeof mpb.weldPosRaw);
    memset(&mpb.weldPosDeal, 0, sizeof mpb.weldPosDeal);
    resetMoveAverage(mcb.weldControl.average_filter_weldTrack);
}

bool readingActive(const WELD_CONTROL &w)
{
    const uint8_t rec = SharedLoad(w.weldRecord);
    return rec == 1 || rec == 2 || rec == 4 || SharedLoad(w.weldTrack) == 1;
}

// An identified reading with all coordinates at zero is still rejected; it would otherwise be
// placed at the sensor origin.
bool seamSeen(const WELD_POS &p) { return p.idenify == 1 && fabs(p.x) + fabs(p.y) + fabs(p.z) > 1e-6; }

float blend(float last, float now, double sensitivity) { return (float)(last + (now - last) * sensitivity); }

bool jumped(const WELD_POS &p, const WELD_POS &last, double limit)
{
    return fabs(p.x - last.x) > limit || fabs(p.y - last.y) > limit || fabs(p.z - last.z) > limit;
}

// The window counts readings, not cycles: a period of 10 gives 200 / 10 = 20 readings, and period
// 0 uses 8. Each of the six values has its own filter channel and keeps its unfiltered value when
// moveAverage returns nonzero.
void smooth(WELD_POS *p, int period)
{
    const int window = period > 0 ? kMaxDelayMs / period : kWindowEveryCycle;
    float *v[6] = {&p->x, &p->y, &p->z, &p->a, &p->b, &p->c};
    for (int axis = 0; axis < 6; ++axis) {
        double filtered = 0;
        if (moveAverage(mcb.weldControl.average_filter_weldTrack, *v[axis], axis, window, &filtered) == 0)
            *v[axis] = (float)filtered;
    }
}

ROBCARTPOS cartOf(const TRSF &t)
{
    double rz = 0, ry = 0, rx = 0;
    trsfToRpyRt(&rz, &ry, &rx, &t, &mpb.rpyRef);
    return ROBCARTPOS{(float)t.p.x, (float)t.p.y, (float)t.p.z, (float)rx, (float)ry, (float)rz, 0};
}

}  // namespace

int weldReadSensor(WELD_POS *reading)
{
    return jexhGetWeldPos(SharedLoad(mcb.weldControl.laserSensorCoord) != 0 ? 1 : 0, reading);
}

int trsfToWeldInBase(TRSF tEndInBase, TRSF sensorInEnd, TRSF weldInSensor, TRSF *trsf)
{
    const TRSF seam = mult(mult(tEndInBase, sensorInEnd), weldInSensor);
    TRSF inv;
    // The seam product carries the sensor's mounting rotation. Multiplying by the inverse mount
    // and the tool leaves flange times tool as orientation, and zeroing d.p keeps the position on
    // the seam. This cancels only if sensorInEnd equals the mount stored in mpb, which is what
    // weldSeamPointOf passes.
    invertTrsf(&inv, &mpb.posSensorCtl.posSensorInEnd);
    TRSF d = mult(inv, activeTool());
    d.p = VECT{0, 0, 0};
    *trsf = mult(seam, d);
    return 0;
}

int trsfToWeldInBase_External(TRSF tEndInBase, TRSF sensorInBase, TRSF weldInSensor, TRSF *trsf)
{
    const TRSF seam = mult(sensorInBase, weldInSensor);
    *trsf = mult(tEndInBase, activeTool());
    trsf->p = seam.p;
    return 0;
}

int weldSeamPointOf(WELD_POS reading, TRSF flange, uint8_t offsets, TRSF *point)
{
    TRSF s;
    unitTrsf(&s);
    s.p = VECT{reading.x, reading.y, reading.z};
    // Mode 3 shifts the point along the sensor's axes, so it must be added before the transforms;
    // modes 1 and 2 act on the placed point further down.
    if (offsets != 0 && mpb.searchOffsetMode == 3) {
        s.p.x += mpb.searchOffsetValue[0];
        s.p.y += mpb.searchOffsetValue[1];
        s.p.z += mpb.searchOffsetValue[2];
    }
    const POS_SENSOR_CTL &mount = mpb.posSensorCtl;
    TRSF w;
    if (mount.posSensorInstall == 0)
        trsfToWeldInBase(flange, mount.posSensorInEnd, s, &w);
    else
        trsfToWeldInBase_External(flange, mount.posSensorInBase, s, &w);
    toolInBaseTrsfToToolInExAxis_RealTime(w, mcb.exAxisDHPara, mpb.externalAxisInBase_RT, point);
    if (offsets == 0 || (mpb.searchOffsetMode != 1 && mpb.searchOffsetMode != 2)) return 0;
    const double *o = mpb.searchOffsetValue;
    const ROBCARTPOS offset = {(float)o[0], (float)o[1], (float)o[2], (float)o[3], (float)o[4], (float)o[5], 0};
    ROBCARTPOS moved = cartOf(*point);
    // Mode 2 applies the offset through jmcToolOffset, mode 1 through jmcBaseWorkPieceOffset. Only
    // the moved position is kept; the orientation comes from searchStartTrsf.
    if (mpb.searchOffsetMode == 2)
        jmcToolOffset(cartOf(*point), offset, &moved);
    else
        jmcBaseWorkPieceOffset(cartOf(*point), offset, &moved);
    *point = mpb.searchStartTrsf;
    point->p = VECT{moved.x, moved.y, moved.z};
    return 0;
}

int weldTrackingQueue(WELD_POS weldInSensor)
{
    const WELD_CONTROL &w = mcb.weldControl;
    // Recording modes 2 and 4 without tracking queue the seam point without search offsets.
    const uint8_t offsets = (SharedLoad(w.weldRecord) == 1 || SharedLoad(w.weldTrack) == 1) ? 1 : 0;
    WELDTRACK_REQUEST wr;
    weldSeamPointOf(weldInSensor, mpb.tC, offsets, &wr.weldGoalPos);
    if (jmcWtqAddToTail(wr) != 0) return -1;
    const TRSF &g = wr.weldGoalPos;
    const VECT &m = mpb.posSensorCtl.posSensorInEnd.p;
    Write_Log(LOG_DEBUG, "wr.weldGoalPos:%f %f %f", g.p.x, g.p.y, g.p.z);
    Write_Log(LOG_DEBUG, "posSensorInstall:%d posSensorInEnd:%f %f %f", mpb.posSensorCtl.posSensorInstall, m.x, m.y,
              m.z);
    double sx = weldInSensor.x, sy = weldInSensor.y, sz = weldInSensor.z;
    // weldSeamPointOf shifts its own copy of the reading, so the mode 3 offset is added again here
    // for the log alone.
    if (offsets != 0 && mpb.searchOffsetMode == 3) {
        sx += mpb.searchOffsetValue[0];
        sy += mpb.searchOffsetValue[1];
        sz += mpb.searchOffsetValue[2];
    }
    Write_Log(LOG_DEBUG, "weldInSensor_temp:%f %f %f", sx, sy, sz);
    return 0;
}

int weldTrackProcess(void)
{
    WELD_CONTROL &w = mcb.weldControl;
    if (!readingActive(w)) {
        resetReading();
        return 0;
    }
    const int period = SharedLoad(w.laserSensorPeriod);
    // With period 5, the counter returns at 1 to 5 and the sensor is read when it reaches 6.
    if (++s_readCount <= period) return 0;
    // A driver that copies nothing leaves no new reading either.
    if (weldReadSensor(&mpb.weldPos) != 0 || !seamSeen(mpb.weldPos)) {
        // Waits a full period before the next attempt. History and jump count stay as they are, so
        // a gap in the readings does not end a series of jumps.
        s_readCount = 0;
        return 0;
    }
    WELD_POS p = mpb.weldPos;
    mpb.weldPosRaw = p;
    if (!s_historyFilled) {
        // Both history entries start at the first reading, so that a jump
        // at the next one extrapolates from the seam, not from zero.
        mpb.weldPosLastTwo = p;
        mpb.weldPosLast = p;
        s_historyFilled = true;
    }
    // A limit near zero would make almost any movement a jump, so it is replaced by the default,
    // which is also stored for later cycles.
    if (SharedLoad(w.posSensorMaxDiff) < 1e-6) SharedStore(w.posSensorMaxDiff, kWeldPosDiff);
    const WELD_POS last = mpb.weldPosLast, lastTwo = mpb.weldPosLastTwo;
    const uint8_t usage = SharedLoad(w.posSensorUsage);
    // Usage 1 holds x at its last value, so only y and z follow the seam.
    if (usage == 1) p.x = last.x;
    if (usage == 0 || usage == 1) {
        p.x = blend(last.x, p.x, SharedLoad(w.posSensorSensitiveX));
        p.y = blend(last.y, p.y, SharedLoad(w.posSensorSensitiveY));
        p.z = blend(last.z, p.z, SharedLoad(w.posSensorSensitiveZ));
    }
    // The check sees the blended values: at sensitivity 0.5 a raw step of 6 mm arrives as 3 mm and
    // passes the default limit of 4.
    if (!jumped(p, last, SharedLoad(w.posSensorMaxDiff))) {
        s_jumpCount = 0;
    } else {
        // Only consecutive jumps count, since an accepted reading resets the counter. The 30th
        // raises the error and queues nothing.
        if (++s_jumpCount >= kJumpsToError) {
            SharedStore(mcb.cmdPointError, kLaserCmdDiffError);
            s_jumpCount = 0;
            return -1;
        }
        // One jumping axis replaces all three by linear extrapolation: with 10 and then 12 in the
        // history, the point becomes 14. The angles keep their read values.
        p.x = last.x + (last.x - lastTwo.x);
        p.y = last.y + (last.y - lastTwo.y);
        p.z = last.z + (last.z - lastTwo.z);
    }
    smooth(&p, period);
    mpb.weldPosDeal = p;
    weldTrackingQueue(p);
    // The history takes the smoothed point, so later blends, jump checks and extrapolations build
    // on what was queued. The older entry must be moved first, or both would hold the same point.
    mpb.weldPosLastTwo = mpb.weldPosLast;
    mpb.weldPosLast = p;
    s_readCount = 0;
    return 0;
}

int weldSearchProcess(void)
{
    WELD_CONTROL &w = mcb.weldControl;
    if (SharedLoad(w.searchStart) != 1) {
        s_searchReadCount = 0;
        return 0;
    }
    const int period = SharedLoad(w.laserSensorPeriod);
    if (++s_searchReadCount <= period) return 0;
    s_searchReadCount = 0;
    WELD_POS reading;
    memset(&reading, 0, sizeof reading);
    const bool read = weldReadSensor(&reading) == 0;
    // The latest reading is published even when it shows no seam; searchWeldPos is set only by a
    // hit.
    if (read) mpb.weldPos = reading;
    if (read && reading.idenify == 1) {
        SharedStore(w.searchStart, 0);
        SharedStore(w.searchDone, 1);
        SharedStore(w.searchCount, 0);
        mpb.searchWeldPos = reading;
        Write_Log(LOG_DEBUG, "searchWeldPos:%f %f %f", reading.x, reading.y, reading.z);
        jmcStop();
        return 0;
    }
    const int count = SharedLoad(w.searchCount) + 1;
    SharedStore(w.searchCount, count);
    // A reading every cycle (period 0) still counts one millisecond each.
    const int msPerReading = period > 0 ? period : 1;
    // Time is derived from missed readings: with maxTime 100 and period 10, the tenth gives 100
    // and continues, the eleventh gives 110 and ends the search with searchDone 2.
    if (mcb.searchPara.maxTime < count * msPerReading) {
        SharedStore(w.searchStart, 0);
        SharedStore(w.searchCount, 0);
        SharedStore(w.searchDone, 2);
        SharedStore(mcb.ioError, kSearchTimeOver);
    }
    return 0;
}
