// Conveyor tracking: belt settings and teaching, object detection, the wait
// for an object in the working window, catch and raise points, the catch-up
// and belt-synchronous profiles and the shift of recorded set-points.

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "basetools/sharedword.h"
#include "basetools/tools_config.h"
#include "basetools/tools_log.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/controller/jmcmotionplanner.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "motionctl/planning/jmcconveyor.h"
#include "motionctl/planning/jmcconveyor_testhooks.h"
#include "motionctl/planning/jmcmovebuild.h"
#include "motionctl/planning/jmcplanstate.h"

namespace {

const char *const kUserConfig = "/usr/local/etc/controller/user.config";
const char *const kSection = "CONVEYOR_TRACKING";
const uint8_t kDiObjectDetect = 3;
const uint8_t kDoConveyorControl = 12;

// Returns a reference into mcb, so an assignment through cv() changes the live settings that the
// cyclic functions read.
CONVEYOR_PARA &cv() { return mcb.conveyorPara; }

void persist(const char *key, double value) { ConfigWriteEntry(kUserConfig, kSection, key, (float)value); }

// Keeps the sign of counts. With 1000 counts per turn and a lead of 10 mm, 2000 counts give 20 mm
// and -2000 give -20 mm; callers that need a distance take fabs.
double mmOf(int64_t counts) {
    double mm = 0;
    conveyorPosCalculate_mm(counts, &mm);
    return mm;
}

double beltSpeedMmps() {
    double v = 0;
    conveyorSpeedCalculate_mmps(&v);
    return v;
}

int64_t encoderNow() { return SharedLoad(cv().encoderPos); }

VECT diff(const VECT &to, const VECT &from) { return VECT{to.x - from.x, to.y - from.y, to.z - from.z}; }
double norm(const VECT &v) { return sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Unit direction of the belt from A to B (zero when A and B coincide).
VECT beltDirection(const TRSF &a, const TRSF &b) {
    VECT d = diff(b.p, a.p);
    const double n = norm(d);
    // Points closer than a micrometre give no usable direction, and dividing by n would blow up
    // rounding noise. Callers multiply a distance by the result, so the zero vector means no
    // shift.
    if (n <= 0.000001) return VECT{0, 0, 0};
    return VECT{d.x / n, d.y / n, d.z / n};
}

// With vision on, the window is the one jmcGetVisionObjPos placed for the seen object; otherwise
// it is the taught one. The encoder counts of both windows are the taught ones.
const TRSF &windowStart() { return cv().visionFlag != 0 ? cv().pointAVision : cv().pointA; }
const TRSF &windowEnd() { return cv().visionFlag != 0 ? cv().pointBVision : cv().pointB; }

// The current TCP pose of the active tool, from the flange pose mpb.t6,
// which the cycle stores meanwhile.
TRSF currentTcp() {
    double x = 0, y = 0, z = 0, rz = 0, ry = 0, rx = 0;
    trsfToTOOL(SharedLoadFrame(mpb.t6), SharedLoad(mpb.toolNum), &x, &y, &z, &rz, &ry, &rx);
    return movebuild::poseTrsf(x, y, z, rx, ry, rz);
}

// The angles come back in degrees, with a as the rotation about X and c about Z, the order
// poseTrsf takes. trsfToRpyRt fills them in reverse, hence the swapped arguments.
void anglesOf(const TRSF &t, double *a, double *b, double *c) {
    const VECT ref = SharedLoadXyz(mpb.rpyRef);
    trsfToRpyRt(c, b, a, &t, &ref);
}

TRSF withOrientationOf(const TRSF &position, const TRSF &orientation) {
    TRSF t = orientation;
    t.p = position.p;
    return t;
}

// Records the current TCP pose under prefix, and the encoder count when
// countKey is given.
int recordPoint(TRSF *point, const char *prefix, int64_t *count, const char *countKey) {
    // The pose is read once, so that the point in memory and the six saved values describe the
    // same instant although the cycle keeps updating mpb.t6.
    const TRSF tcp = currentTcp();
    *point = tcp;
    double a = 0, b = 0, c = 0;
    anglesOf(tcp, &a, &b, &c);
    const double values[6] = {tcp.p.x, tcp.p.y, tcp.p.z, a, b, c};
    static const char *const axes[6] = {"X", "Y", "Z", "A", "B", "C"};
    char key[64];
    for (int i = 0; i < 6; i++) {
        snprintf(key, sizeof(key), "%s%s", prefix, axes[i]);
        persist(key, values[i]);
    }
    // The count is read after the pose is saved, so the two belong together only while the belt
    // stands still. The reference point passes no count because its place on the belt is not
    // needed.
    if (count != nullptr) {
        *count = encoderNow();
        persist(countKey, (double)*count);
    }
    return 0;
}

// Reports a rejected argument through ioError and the program line, and returns -1 so that callers
// can return its result directly.
int refuseValue(int curLine) {
    SharedStore(mcb.ioError, kxCtlIOVALUEError);
    SharedStore(mpb.currentLine, curLine);
    return -1;
}

// The joints of a Cartesian point in the base, solved near the current ones.
void solvePoint(const TRSF &t, double xComp, double yComp, double zComp, ROBPOS *point) {
    // nearCurrentJoints supplies the record to start from; its first three fields are then
    // overwritten with the compensated Cartesian position before the conversion to joints.
    ROBPOS pos = movebuild::nearCurrentJoints(t);
    pos.a1 = (float)(t.p.x + xComp);
    pos.a2 = (float)(t.p.y + yComp);
    pos.a3 = (float)(t.p.z + zComp);
    // The result starts as a copy of the input, so whatever the conversion does not write keeps a
    // defined value.
    ROBPOS back = pos;
    jmcCartTcfTOJoint(pos, &back);
    *point = back;
}

// Override (percent) that makes a move at pointSpeed percent run at v mm/s;
// without a speed to scale (a speed or override of 0) it stays as given.
void overrideFor(double v, float pointSpeed, float *pointOvl) {
    // The speed the move would have at 100 percent override. With pointSpeed 50, a scale of 1 and
    // a default of 1000 mm/s it is 500 mm/s, so v = 250 gives an override of 50.
    const double full = pointSpeed / 100.0 * SharedLoad(mcb.speedScaleAuto) * mpb.defaultTransVel;
    if (fabs(full) < 1e-9) return;
    *pointOvl = (float)(v * 100.0 / full);
}

// Brings an angle into -180 to 180. Applied to a difference of angles it picks the shorter way
// round: from 170 to -170 the difference of -340 becomes +20.
double wrap180(double angle) {
    while (angle > 180.0) angle -= 360.0;
    while (angle < -180.0) angle += 360.0;
    return angle;
}

// Geometry of a conveyor move, fixed in its first cycle.
struct ConveyorMoveMemory {
    double start[3];  // angles a, b, c
    double rate[3];   // degrees per second
    VECT delta;
    double length;
    double duration;
};

// Stores what poseOfMove needs, so that angles and length are worked out once and not in each
// cycle. A zero duration gives a zero turning rate instead of a division by zero.
void beginMove(ConveyorMoveMemory *m, const TRSF &start, const TRSF &end, double duration) {
    double e[3];
    anglesOf(start, &m->start[0], &m->start[1], &m->start[2]);
    anglesOf(end, &e[0], &e[1], &e[2]);
    m->duration = duration;
    for (int i = 0; i < 3; i++) m->rate[i] = duration > 1e-9 ? wrap180(e[i] - m->start[i]) / duration : 0.0;
    m->delta = diff(end.p, start.p);
    m->length = norm(m->delta);
}

// Position follows the distance covered, while the angles turn at a constant rate over time. Hence
// orientation does not slow down with the path, but both end together at m.duration. The start
// passed here must be the one given to beginMove.
void poseOfMove(const ConveyorMoveMemory &m, const TRSF &start, double distance, double t, TRSF *out) {
    // Without this limit the angles would go on turning when the caller asks for points after the
    // end of the move.
    if (t > m.duration) t = m.duration;
    double angle[3];
    for (int i = 0; i < 3; i++) angle[i] = wrap180(m.start[i] + m.rate[i] * t);
    *out = movebuild::poseTrsf(0, 0, 0, angle[0], angle[1], angle[2]);
    // A move without length stays at its start position and may still turn.
    const double f = m.length > 1e-9 ? distance / m.length : 0.0;
    out->p.x = start.p.x + m.delta.x * f;
    out->p.y = start.p.y + m.delta.y * f;
    out->p.z = start.p.z + m.delta.z * f;
}

// One memory for each profile, so that a belt-synchronous move cannot overwrite the geometry of
// the catch-up. Each holds valid data only once its profile has been asked for point 0.
ConveyorMoveMemory catchMove;
ConveyorMoveMemory syncMove;

// Counter of unsuccessful catch-point iterations.
int catchPointFailures = 0;

}  // namespace

// Subtracts as a 32-bit counter does, so a wrap between the two readings does not matter: a = 5
// and b = 4294967291 give 10. The true distance must stay below 2^31 counts, or the sign turns
// over.
int64_t conveyorCountDiff(int64_t a, int64_t b) { return (int64_t)(int32_t)(uint32_t)((uint64_t)a - (uint64_t)b); }

int conveyorPosCalculate_mm(int64_t counts, double *mm) {
    // A resolution that is not set yet yields 0 mm rather than a division by zero.
    const int resolution = cv().resolution;
    *mm = resolution > 0 ? (double)counts * cv().encoderLead / resolution : 0.0;
    return 0;
}

// Scales the sampled counts per second, keeping the sign of the belt's direction. At 1000 counts
// per turn and a lead of 10 mm, 2000 counts per second are 20 mm/s.
int conveyorSpeedCalculate_mmps(double *conveyorSpeed) {
    const int resolution = cv().resolution;
    *conveyorSpeed = resolution > 0 ? SharedLoad(cv().conveyorSpeed) * cv().encoderLead / resolution : 0.0;
    return 0;
}

// ---- settings and teaching ----

int jmcSetConveyorPara(uint8_t encChannel, int resolution, double lead, uint8_t wpAxis, uint8_t vision,
                       double speedRatio, uint8_t followType, int startdis, int enddis) {
    // Everything is checked before anything is stored, so a refused call leaves memory and
    // configuration as they were. The negated range test on speedRatio also refuses NaN, which a
    // plain pair of comparisons would let through. A startdis of -1 is allowed because
    // jmcObjPosCheck treats it as a mode of its own.
    if (encChannel > 1 || wpAxis > 2 || vision > 1 || !(speedRatio >= 1 && speedRatio <= 100) || followType > 1 ||
        startdis < -1 || startdis > enddis || enddis > 3000)
        return -1;
    // Both divide every conversion of counts into mm.
    if (resolution <= 0 || !isfinite(lead) || lead <= 0) return -1;
    CONVEYOR_PARA &c = cv();
    c.encoderChannel = encChannel;
    c.resolution = resolution;
    c.encoderLead = lead;
    c.workPieceAxis = wpAxis;
    c.visionFlag = vision;
    c.robotSpeedRatio = speedRatio;
    c.followType = followType;
    c.followStartdis = startdis;
    c.followEnddis = enddis;
    persist("ENCODER_CHANNEL", encChannel);
    persist("ENCODER_RESOLUTION", resolution);
    persist("ENCODER_LEAD", lead);
    persist("ENCODER_WPAXIS", wpAxis);
    persist("ENCODER_VISION", vision);
    persist("ENCODER_SPEEDRATIO", speedRatio);
    persist("FOLLOW_TYPE", followType);
    persist("FOLLOW_STARTDIS", startdis);
    persist("FOLLOW_ENDDIS", enddis);
    return 0;
}

int jmcConveyorStartStop(uint8_t status, int curLine) {
    if (status > 1) return refuseValue(curLine);
    doConfigHandle(kDoConveyorControl, status);
    SharedStore(mpb.currentLine, curLine);
    return 0;
}

int jmcConveyorPointIORecord(void) {
    // The count with an object at the sensor. The distances from the sensor to points A and B are
    // measured from it, so it has to be taught on the same counter run as both points.
    cv().pointIOEncoder = encoderNow();
    persist("POINTIO_ENCODER", (double)cv().pointIOEncoder);
    return 0;
}

int jmcConveyorPointARecord(void) {
    return recordPoint(&cv().pointA, "POINTA_TOOL_", &cv().pointAEncoder, "POINTA_ENCODER");
}

int jmcConveyorRefPointRecord(void) { return recordPoint(&cv().refPoint, "POINTREF_TOOL_", nullptr, nullptr); }

int jmcConveyorPointBRecord(void) {
    return recordPoint(&cv().pointB, "POINTB_TOOL_", &cv().pointBEncoder, "POINTB_ENCODER");
}

int jmcSetCatchPointComp(double xComp, double yComp, double zComp) {
    // All three offsets are checked before the first is stored, so a bad one cannot leave a mixed
    // set. The negated comparison refuses NaN as well. The offsets enter only when
    // conveyorCatchPointNow solves the point, not in the search for it.
    const double v[3] = {xComp, yComp, zComp};
    for (double x : v)
        if (!(x >= -100 && x <= 100)) return -1;
    cv().xCompValue = xComp;
    cv().yCompValue = yComp;
    cv().zCompValue = zComp;
    persist("COMPENSATION_TOOL_X", xComp);
    persist("COMPENSATION_TOOL_Y", yComp);
    persist("COMPENSATION_TOOL_Z", zComp);
    return 0;
}

// ---- detection ----

int jmcIODetect(int ms, int curLine) {
    // Selects the digital input as the object source for conveyorIODetect, which does the
    // detecting in the cycle; this call does not wait for an object.
    SharedStore(cv().objDetectFlag, 1);
    cv().objDetectMaxTime = ms;
    uint8_t level = 0, configured = 0;
    diConfigHandle(kDiObjectDetect, &level, &configured);
    if (configured == 0) return -1;
    SharedStore(mpb.currentLine, curLine);
    return 0;
}

int jmcConveyorComDetect(int ms, int curLine) {
    // Selects the flag set by jmcSetConveyorComDetectFlag as the object source instead of the
    // digital input.
    SharedStore(cv().objDetectFlag, 2);
    cv().objDetectMaxTime = ms;
    SharedStore(mpb.currentLine, curLine);
    return 0;
}

int jmcSetConveyorComDetectFlag(uint8_t comDetect) {
    if (comDetect > 1) {
        SharedStore(mcb.ioError, kxCtlIOVALUEError);
        return -1;
    }
    SharedStore(cv().comDetectFlag, 1);
    return 0;
}

// The belt-speed sampler's first call and cycle count, and the object
// sensor's level in the previous cycle: kept from cycle to cycle.
static bool speedSampleFirst = true;
static int speedSampleCycles = 0;
static uint8_t objectSensorLast = 0;

// Puts the state kept between cycles back to its start. The next speed call then only takes a new
// base count, and an object sensor that is already high counts as a new edge.
void conveyorCycleStateReset(void) {
    speedSampleFirst = true;
    speedSampleCycles = 0;
    objectSensorLast = 0;
    catchPointFailures = 0;
}

int conveyorSpeedCalculate_eps(void) {
    bool &first = speedSampleFirst;
    int &cycles = speedSampleCycles;
    CONVEYOR_PARA &c = cv();
    // There is no earlier count to compare with yet. Measuring against a stale one could report a
    // huge speed, so the first call only sets the base.
    if (first) {
        first = false;
        c.encoderPosOld = c.encoderPos;
        return 0;
    }
    // Measures over 50 cycles to even out single counts. At the 1 ms cycle that is a twentieth of
    // a second, hence the factor 20: 100 counts in 50 cycles make 2000 counts per second. Between
    // samples the last speed stands.
    if (++cycles >= 50) {
        cycles = 0;
        SharedStore(c.conveyorSpeed, (double)conveyorCountDiff(c.encoderPos, c.encoderPosOld) * 20);
        c.encoderPosOld = c.encoderPos;
    }
    return 0;
}

int conveyorIODetect(void) {
    uint8_t &lastLevel = objectSensorLast;
    CONVEYOR_PARA &c = cv();
    const uint8_t source = SharedLoad(c.objDetectFlag);
    // The object is known by the count at which it was detected. The low 32 bits are enough, since
    // conveyorCountDiff uses no more than those.
    const CONVEYOR_REQUEST object = {(int32_t)c.encoderPos, 0};
    if (source == 1) {
        uint8_t level = 0, configured = 0;
        diConfigHandle(kDiObjectDetect, &level, &configured);
        // Only a rising edge queues an object, so one that stays in front of the sensor counts
        // once. If the queue refuses it, lastLevel is left at 0 and the edge is still there to be
        // found.
        if (lastLevel == 0 && level == 1 && jmcCtqAddToTail(object) != 0) return -1;  // seen again next cycle
        lastLevel = level;
    } else if (source == 2 && SharedLoad(c.comDetectFlag) == 1) {
        SharedStore(c.comDetectFlag, 0);
        if (jmcCtqAddToTail(object) != 0) return -1;
    }
    return 0;
}

int jmcGetVisionObjPos(uint8_t visionType, ROBCARTPOS objPos, int curLine) {
    if (visionType > 2) return refuseValue(curLine);
    CONVEYOR_PARA &c = cv();
    SharedStore(mpb.currentLine, curLine);
    // Following from a start distance uses no window, and type 0 keeps the existing points; in
    // both cases only the program line is updated.
    if (c.followType == 1 || visionType == 0) return 0;
    const VECT u = beltDirection(c.pointA, c.pointB);
    // Belt distances from the sensor to A and to B. With the sensor taught at 1000, A at 3000 and
    // 100 counts per mm, dA is 20 mm. Laid off along the belt from the seen object, they place a
    // window that fits the taught counts.
    const double dA = fabs(mmOf(conveyorCountDiff(c.pointAEncoder, c.pointIOEncoder)));
    const double dB = fabs(mmOf(conveyorCountDiff(c.pointBEncoder, c.pointIOEncoder)));
    c.pointAVision = c.pointA;
    c.pointBVision = c.pointB;
    c.pointAVision.p.x = objPos.x + dA * u.x;
    c.pointAVision.p.y = objPos.y + dA * u.y;
    c.pointBVision.p.x = objPos.x + dB * u.x;
    c.pointBVision.p.y = objPos.y + dB * u.y;
    // Type 1 takes x, y and the rotation c from vision and keeps the taught height and the other
    // two angles. The second type also takes the height and the full orientation.
    if (visionType == 1) {
        double a = 0, b = 0, cc = 0;
        anglesOf(c.refPoint, &a, &b, &cc);
        c.refPointVision = movebuild::poseTrsf(0, 0, 0, a, b, objPos.c);
    } else {
        c.pointAVision.p.z = objPos.z + dA * u.z;
        c.pointBVision.p.z = objPos.z + dB * u.z;
        c.refPointVision = movebuild::poseTrsf(0, 0, 0, objPos.a, objPos.b, objPos.c);
    }
    // Vision changes only the orientation of the reference; its position remains the taught one.
    c.refPointVision.p = c.refPoint.p;
    return 0;
}

// ---- catch point ----

int middleTrsf(TRSF *result, TRSF *t1, TRSF *t2) {
    // Averages the axis vectors component by component, so the result is in general no true
    // rotation when the inputs differ. The catch search uses only its position. Building r first
    // lets result be one of the inputs.
    const auto mean = [](const VECT &a, const VECT &b) { return VECT{(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2}; };
    const TRSF r = {mean(t1->n, t2->n), mean(t1->o, t2->o), mean(t1->a, t2->a), mean(t1->p, t2->p)};
    *result = r;
    return 0;
}

// Bisects the window for the place where robot and object arrive within 10 ms of each other. It
// relies on c.cr being the object to catch and on a freshly sampled belt speed. On failure it
// returns -1 and hands back the current pose, so the return value must be checked.
int conveyorCatchPointCalculate(TRSF *catchPoint) {
    CONVEYOR_PARA &c = cv();
    const TRSF start = currentTcp();
    // Counts relative to point A, so that a window across the counter's wrap
    // bisects as any other.
    const int64_t startCount =
        conveyorCountDiff(c.pointIOEncoder, c.pointAEncoder) + conveyorCountDiff(encoderNow(), c.cr.conveyorIOEncoder);
    TRSF low = windowStart(), high = windowEnd();
    int64_t lowCount = 0, highCount = conveyorCountDiff(c.pointBEncoder, c.pointAEncoder);
    const double countsPerSecond = fabs(SharedLoad(c.conveyorSpeed));
    const double belt = beltSpeedMmps();
    // The robot must be at least as fast as the belt, or it could not leave the catch-up at belt
    // speed.
    const double v = fmax(c.robotSpeedRatio / 100.0 * mpb.defaultTransVel, belt);
    JMC_LIMITS_CART limits;
    memset(&limits, 0, sizeof(limits));
    limits.maxVel = v;
    // An acceleration of twice the speed makes the robot reach full speed in half a second,
    // whatever the speed is.
    limits.maxAcc = 2 * v;
    for (;;) {
        TRSF mid;
        middleTrsf(&mid, &high, &low);
        const int64_t midCount = (lowCount + highCount) / 2;
        // With B 5000 counts after A the first middle is 2500; an object at -1500 has 4000 counts
        // to go, which takes 2 s at 2000 counts per second. When the belt stands still the time is
        // not finite, no middle matches and the failure limit ends the search.
        const double tObject = (double)llabs(midCount - startCount) / countsPerSecond;
        JMC_TIMES t;
        JMC_ACC_CART acc;
        memset(&t, 0, sizeof(t));
        const bool reachable = conveyorTrackStartMotion(start, mid, limits, belt, &t, &acc) == 0;
        // A move too short to reach the belt speed counts as a robot too late.
        const double tRobot = reachable ? t.tPs + t.tCrs + t.tNgt : INFINITY;
        if (reachable && fabs(tObject - tRobot) < 0.01) {
            catchPointFailures = 0;
            // The search fixes only the position; the tool meets the object in the orientation of
            // the reference point.
            const TRSF &ref = c.visionFlag != 0 ? c.refPointVision : c.refPoint;
            *catchPoint = withOrientationOf(mid, ref);
            return 0;
        }
        if (catchPointFailures > 1000) {
            catchPointFailures = 0;
            *catchPoint = start;
            return -1;
        }
        catchPointFailures++;
        // The robot would wait for the object, so they can meet earlier, nearer to A. Otherwise
        // the object gets there first and the meeting place moves towards B. Positions and counts
        // must be halved together, or mid and midCount would describe different places.
        if (tObject > tRobot) {
            high = mid;
            highCount = midCount;
        } else {
            low = mid;
            lowCount = midCount;
        }
    }
}

int conveyorCatchPointNow(ROBPOS *catchPoint) {
    CONVEYOR_PARA &c = cv();
    TRSF point;
    const int found = conveyorCatchPointCalculate(&point);
    // The point is solved even when the search failed; it is then the current pose plus the
    // compensation. The return value tells the two cases apart.
    solvePoint(point, c.xCompValue, c.yCompValue, c.zCompValue, catchPoint);
    c.catchPointCyrVel = beltSpeedMmps();
    return found;
}

int jmcCatchPointInBase(ROBPOS *catchPoint, float pointSpeed, float *pointOvl) {
    CONVEYOR_PARA &c = cv();
    conveyorCatchPointNow(catchPoint);
    const double belt = c.catchPointCyrVel;
    // The same speed rule as in the catch search. A different one here would make the robot arrive
    // at another time than the one the point was chosen for.
    const double v = fmax(belt, c.robotSpeedRatio / 100.0 * mpb.defaultTransVel);
    overrideFor(v, pointSpeed, pointOvl);
    return 0;
}

int jmcRaisePointInBase(ROBPOS *raisePoint, float pointSpeed, float *pointOvl) {
    CONVEYOR_PARA &c = cv();
    TRSF point = windowEnd();
    // Lifts the goal 2 mm above the end of the window. The catch compensation is not applied to
    // it.
    point.p.z += 2.0;
    solvePoint(point, 0, 0, 0, raisePoint);
    const double belt = beltSpeedMmps();
    c.raisePointCyrVel = belt;
    overrideFor(belt, pointSpeed, pointOvl);
    return 0;
}

// ---- the object wait ----

int jmcObjPosCheck(uint8_t status, int curLine) {
    // Blocks until an object can be worked on and leaves it in c.cr, which the catch search and
    // the playback then read. Returns 0 for an object, -2 for status 2 with no work piece, -1 for
    // a refused value or a window without extent, and kObjWaitStopped after a stop.
    CONVEYOR_PARA &c = cv();
    if (status > 3) return refuseValue(curLine);
    if (status == 2 && SharedLoad(mpb.workPieceNum) == 0) {
        SharedStore(mpb.currentLine, curLine);
        return -2;
    }
    SharedStore(mpb.currentLine, curLine);
    const bool following = status == 2 && c.followType == 1;
    const int64_t windowCounts = conveyorCountDiff(c.pointBEncoder, c.pointAEncoder);
    // Taught at one count the window has no extent: no object can be in it.
    if (!following && windowCounts == 0) {
        SharedStore(mcb.ioError, kxCtlIOVALUEError);
        return -1;
    }
    // Only a stop requested since the wait began ends it: the request word
    // stays set while the arm is idle after a stop that was served. A wait a
    // stop ended took no object, which its answer says.
    const uint32_t stops = jmcStopCount();
    auto stopped = [stops] { return jmcStopCount() != stops; };
    bool holding = false;  // c.cr is the object under test
    for (;;) {
        if (stopped()) return kObjWaitStopped;
        // An object stays under test across passes until it is accepted or given up; clearing
        // holding makes the next pass fetch another one.
        if (!holding) {
            if (jmcCtqGetAtHead(&c.cr) != 0) {
                usleep(1000);
                continue;
            }
            holding = true;
        }
        const int64_t moved = conveyorCountDiff(encoderNow(), c.cr.conveyorIOEncoder);
        if (following) {
            const double travel = fabs(mmOf(moved));
            // The object has passed the end of the follow range, so it is given up and the queue
            // is asked again.
            if (travel > c.followEnddis) {
                holding = false;
                continue;
            }
            if (travel < c.followStartdis) {
                c.cr.objDetectCount++;
                usleep(1000);
                continue;
            }
            // From here on the object is within range. Any start distance other than -1 has
            // thereby been reached; -1 means waiting until the object has travelled as far as the
            // TCP's coordinate on the work piece axis, read once before the inner loop.
            if (c.followStartdis != -1) return 0;
            ROBCARTPOS tcp;
            memset(&tcp, 0, sizeof(tcp));
            jointTrsfToToolCartTCF_RT(0, mpb.jC.v, &tcp);
            const double reach = fabs(c.workPieceAxis == 0 ? tcp.x : c.workPieceAxis == 1 ? tcp.y : tcp.z);
            while (fabs(mmOf(conveyorCountDiff(encoderNow(), c.cr.conveyorIOEncoder))) < reach) {
                if (stopped()) return kObjWaitStopped;
                usleep(1000);
            }
            return 0;
        }
        int64_t travel, first, last;
        // Turns both belt directions into the same test, with travel, first and last growing along
        // the belt. Sensor 1000, A 3000 and B 8000 give first 2000 and last 7000: a travel of 1500
        // waits, 2500 is accepted, 7500 is given up. Sensor 8000, A 6000 and B 1000 give the same
        // limits.
        if (windowCounts > 0) {
            travel = moved;
            first = conveyorCountDiff(c.pointAEncoder, c.pointIOEncoder);
            last = conveyorCountDiff(c.pointBEncoder, c.pointIOEncoder);
        } else {
            travel = -moved;
            first = conveyorCountDiff(c.pointIOEncoder, c.pointAEncoder);
            last = conveyorCountDiff(c.pointIOEncoder, c.pointBEncoder);
        }
        if (travel > last) {
            holding = false;
            continue;
        }
        if (travel < first) {
            usleep(1000);
            continue;
        }
        // For status 1, being in the window is not enough: the robot must also have a meeting
        // point. Without one the object is abandoned with an alarm and the wait goes on with the
        // next.
        if (status == 1) {
            TRSF point;
            if (conveyorCatchPointCalculate(&point) != 0) {
                SharedStore(mcb.alarm, kxCtlCvrCatchPointFail);
                Write_Log(LOG_WARN, "calculate CatchPoint fail,abandon");
                holding = false;
                continue;
            }
        }
        return 0;
    }
}

int jmcConveyorTrackStartStop(uint8_t status, int curLine) {
    CONVEYOR_PARA &c = cv();
    if (status > 3) {
        Write_Log(LOG_ERR, "status %d", (int)status);
        return refuseValue(curLine);
    }
    if (status == 2 && SharedLoad(mpb.workPieceNum) == 0) {
        SharedStore(mpb.currentLine, curLine);
        return -2;
    }
    if (status == 0) {
        // Tracking is switched off first; the goal update is requested afterwards.
        SharedStore(c.conveyorTrack, 0);
        jmcRequestGoalUpdate(1);
    } else {
        // Following measures from here, so belt count and robot pose are taken at the start.
        if (status == 2 && c.followType == 1) {
            c.followStartEncoderPos = encoderNow();
            ROBCARTPOS tcp;
            memset(&tcp, 0, sizeof(tcp));
            jointTrsfToToolCartTCF_RT(0, mpb.jC.v, &tcp);
            c.followStartRobotPos = movebuild::poseTrsf(tcp.x, tcp.y, tcp.z, tcp.a, tcp.b, tcp.c);
        }
        SharedStore(c.objCatch, 0);
        // Written last because it switches tracking on: set any earlier, a cycle could begin with
        // the start values or the catch mark of the previous run.
        SharedStore(c.conveyorTrack, status);
    }
    SharedStore(mpb.currentLine, curLine);
    return 0;
}

// ---- profiles ----

int conveyorTrackStartMotion(TRSF start, TRSF end, JMC_LIMITS_CART limits, double cyrVel, JMC_TIMES *tTraj,
                             JMC_ACC_CART *accTraj) {
    const double a = limits.maxAcc, c = fabs(cyrVel);
    double v = limits.maxVel;
    const double L = norm(diff(end.p, start.p));
    memset(tTraj, 0, sizeof(*tTraj));
    memset(accTraj, 0, sizeof(*accTraj));
    if (!(a > 0)) return -1;
    // Accelerate from rest to v, cruise, slow down to the belt speed. The
    // slowing covers (v^2 - c^2) / 2a in the base, the distance the per-cycle
    // pose runs, so that the move ends on its goal at the belt speed.
    const double s1 = v * v / (2 * a);
    const double s2 = (v * v - c * c) / (2 * a);
    if (v < c || L < s1 + s2) {
        // Without room to cruise, the peak follows from L = peak^2 / 2a + (peak^2 - c^2) / 2a.
        // With a = 200, c = 50 and L = 20 it is about 72.5. Below L = c^2 / 2a, here 6.25 mm, the
        // peak would be under the belt speed and the move is refused.
        const double peak = sqrt(a * L + c * c / 2);
        if (peak < c) return -1;  // too short to reach the belt speed
        v = peak;
        tTraj->tCrs = 0;
    } else {
        tTraj->tCrs = (L - s1 - s2) / v;
    }
    tTraj->tPs = v / a;
    tTraj->tNgt = (v - c) / a;
    accTraj->aPs = a;
    return 0;
}

// Plans a move that is already running at v, so it has no acceleration phase: it cruises and
// brakes to rest. With v = 100 and a = 200 braking takes 0.5 s and 25 mm, so L = 100 leaves 0.75 s
// of cruising. A path shorter than the braking distance is refused.
int conveyorSyncMotion(TRSF start, TRSF end, JMC_LIMITS_CART limits, JMC_TIMES *tTraj, JMC_ACC_CART *accTraj) {
    const double a = limits.maxAcc, v = limits.maxVel;
    const double L = norm(diff(end.p, start.p));
    memset(tTraj, 0, sizeof(*tTraj));
    memset(accTraj, 0, sizeof(*accTraj));
    if (!(a > 0) || !(v > 0)) return -1;
    const double tNgt = v / a;
    if (v * tNgt / 2 > L) return -1;
    tTraj->tPs = 0;
    tTraj->tCrs = (L - v * tNgt / 2) / v;
    tTraj->tNgt = tNgt;
    accTraj->aPs = a;
    return 0;
}

int conveyorTrackStartComputeAccVelPos(TRSF start, TRSF end, JMC_TIMES tTraj, JMC_ACC_CART accTraj,
                                       uint64_t numPoint, TRSF *cPoint) {
    const double tPs = tTraj.tPs, tCrs = tTraj.tCrs, tNgt = tTraj.tNgt;
    // Point 0 fixes the geometry for the whole move, so a move must begin with it; otherwise later
    // points would run on the previous move's path. The end passed with later points has no
    // effect.
    if (numPoint == 0) beginMove(&catchMove, start, end, tPs + tCrs + tNgt);
    const double a = accTraj.aPs;
    // One point is one millisecond. The speed reached is not handed over but recovered as a * tPs,
    // so times and acceleration must come from the same plan.
    const double t = numPoint / 1000.0;
    double s;
    if (t <= tPs) {
        s = a * t * t / 2;
    } else if (t <= tPs + tCrs) {
        s = a * tPs * tPs / 2 + a * tPs * (t - tPs);
    } else if (t <= tPs + tCrs + tNgt) {
        const double tau = t - tPs - tCrs;
        s = a * tPs * tPs / 2 + a * tPs * tCrs + a * tPs * tau - a * tau * tau / 2;
    } else {
        // After the planned time the pose rests exactly on the goal, free of rounding from the
        // sums above.
        s = catchMove.length;
    }
    poseOfMove(catchMove, start, s, t, cPoint);
    return 0;
}

int conveyorSyncMotionComputeAccVelPos(TRSF start, TRSF end, JMC_TIMES tTraj, JMC_ACC_CART accTraj,
                                       uint64_t numPoint, TRSF *cPoint) {
    const double tCrs = tTraj.tCrs, tNgt = tTraj.tNgt;
    if (numPoint == 0) beginMove(&syncMove, start, end, tCrs + tNgt);
    // The cruising speed is recovered from the braking phase, since the plan carries only times
    // and the acceleration.
    const double a = accTraj.aPs, w = a * tNgt;
    double t = numPoint / 1000.0;
    // Past its end the braking parabola would turn back, so time is held at the end of the move.
    if (t > tCrs + tNgt) t = tCrs + tNgt;
    double s;
    if (t < tCrs) {
        s = w * t;
    } else {
        const double tau = t - tCrs;
        s = w * tCrs + w * tau - a * tau * tau / 2;
    }
    poseOfMove(syncMove, start, s, t, cPoint);
    return 0;
}

// Builds a frame with X along the belt and Z against the tool direction. A belt along X and a tool
// pointing straight down give n = (1,0,0), o = (0,1,0) and a = (0,0,1).
int solveConveyorTcfAuto(TRSF *out, VECT toolZ, TRSF origin, TRSF xPoint) {
    VECT n = beltDirection(origin, xPoint);
    VECT a = {-toolZ.x, -toolZ.y, -toolZ.z};
    VECT o = {a.y * n.z - a.z * n.y, a.z * n.x - a.x * n.z, a.x * n.y - a.y * n.x};
    // Recomputed from n and o, so that a is perpendicular to the belt even when the tool leans
    // along it.
    a = VECT{n.y * o.z - n.z * o.y, n.z * o.x - n.x * o.z, n.x * o.y - n.y * o.x};
    out->n = n;
    out->o = o;
    out->a = a;
    out->p = origin.p;
    return 0;
}

// ---- playback on the belt ----

int conveyorTrackTPD(double *jOld, double *jResult, TRSF *trsfResult) {
    CONVEYOR_PARA &c = cv();
    TRSF flange;
    unitTrsf(&flange);
    unsigned long config = 0;
    newFwdKinematics(&flange, &config, jOld);
    const VECT u = beltDirection(c.pointA, c.pointB);
    const int64_t taught = llabs(conveyorCountDiff(c.pointAEncoder, c.pointIOEncoder));
    const double d = fabs(mmOf(conveyorCountDiff(encoderNow(), c.cr.conveyorIOEncoder) - taught));
    const int tool = SharedLoad(mpb.toolNum);
    if (movebuild::isEtcpTool(tool)) {
        // The fixed TCP seen from the carried tool moves with the belt; its
        // orientation stays.
        double x = 0, y = 0, z = 0, rz = 0, ry = 0, rx = 0;
        trsfToEtcpInEtool(tool, flange, &x, &y, &z, &rz, &ry, &rx);
        TRSF tcp = movebuild::poseTrsf(x + d * u.x, y + d * u.y, z + d * u.z, rx, ry, rz);
        trsfToEndInBase(tool, tcp, trsfResult);
    } else if (tool != 0) {
        TRSF tcp, invTool;
        // The tool frame is loaded once, so that the tool added before the shift is the same one
        // taken off after it, even if the active tool changes meanwhile.
        const TRSF activeTool = jmcLoadFrame(mpb.TOOL);
        multTrsf(&tcp, &flange, &activeTool);
        tcp.p.x += d * u.x;
        tcp.p.y += d * u.y;
        tcp.p.z += d * u.z;
        invertTrsf(&invTool, &activeTool);
        multTrsf(trsfResult, &tcp, &invTool);
    } else {
        *trsfResult = flange;
        trsfResult->p.x += d * u.x;
        trsfResult->p.y += d * u.y;
        trsfResult->p.z += d * u.z;
    }
    unsigned long chosen = 0;
    // A result of 1 means that no joints were found for the shifted pose; strangePos then reports
    // it, and the next point that can be solved clears it.
    if (newInvKinematics(1, jOld, jResult, *trsfResult, &chosen) == 1) {
        SharedStore(mpb.strangePos, 1);
        return -1;
    }
    SharedStore(mpb.strangePos, 0);
    return 0;
}
