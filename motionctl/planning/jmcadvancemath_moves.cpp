// Move builders: PTP, linear, arc, circle and spiral requests for the motion
// queue. They run in the caller's command or program thread and only queue;
// the motion thread plans and runs the request later.

#include <math.h>
#include <string.h>

#include <atomic>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "ecathal/jhalintf.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/kinematics/jmcexaxisblock.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "motionctl/planning/jmcmovebuild.h"
#include "motionctl/planning/jmcmovebuild_testhooks.h"

// Both ends count as accepted. A zero fails the lower bound, and a NaN fails both comparisons, so
// neither reaches a move as a speed.
bool jmcMovePercentAccepted(float percent) { return percent >= 1e-6f && percent <= 100.0f; }

namespace movebuild {

// A percentage of DYNAMIC counts only inside [1e-6, 100]; otherwise the full
// default applies, with a warning. A stream of moves that repeats the same
// value is warned once, until another value needs a warning.
double percentFactor(float p) {
    // An accepted value of 50 gives 0.5. The result is never zero, so a bad percentage cannot by
    // itself stop a move.
    if (jmcMovePercentAccepted(p)) return p / 100.0;
    static float lastWarned = 1.0f;  // in range: no value warned yet
    // One exchange: two program threads warning at once each see the value
    // the other stored, not one that a store between the other's load and
    // store has overwritten.
    const float last = SharedExchange(lastWarned, p);
    // A NaN never equals itself, so the second test is what keeps a stream of NaNs to one warning.
    // Accepted values return earlier and leave lastWarned alone: 150, 50, 150 warns once, while
    // 150, 200, 150 warns three times.
    if (!(p == last) && !(p != p && last != last)) {
        Write_Log(LOG_WARN, "a speed or acceleration of %g %% is outside 1e-6 to 100: the full default applies",
                  (double)p);
    }
    return 1.0;
}

// Speeds are multiplied by global and local, accelerations by global and acc. When oaccFlag is 1
// the controller's oaccValue replaces the acceleration override the move brought along.
ScaleFactors scaleFactors(const SPEED_ACC_SCALE &ova) {
    ScaleFactors f = {0.0f, 0.0f, 0.0f};
    speedScaleCalculate(&f.global, &f.local, ova.ovl);
    accScaleCalculate(&f.acc, mcb.oaccFlag == 1 ? mcb.oaccValue : ova.oacc);
    return f;
}

// All three conditions must hold. The callers then cap differently: joint speeds at a quarter of
// their default, Cartesian path speeds at velReduceValue.
bool reducedSpeedActive() {
    return mcb.safetyPara.velReduceEnable == 1 && mcb.safetyPara.velReduceStrategy == 1 && SharedLoad(mcb.mode) <= 2;
}

// Both ends belong to the range. For these numbers the pose comes from trsfToEtcpInEtool, and the
// tool table and work-piece steps of computedPose are skipped.
bool isEtcpTool(int toolNum) { return toolNum >= ETCPTOOLNUMSTART && toolNum <= ETCPTOOLNUMEND; }

// a, b and c are the angles about x, y and z, but rpyToTrsf takes the one about z first, hence the
// reversed order.
TRSF poseTrsf(double x, double y, double z, double a, double b, double c) {
    TRSF t;
    unitTrsf(&t);
    rpyToTrsf(&t, c, b, a);
    t.p.x = x;
    t.p.y = y;
    t.p.z = z;
    return t;
}

TRSF givenTrsf(const ROBPOS &pos) { return poseTrsf(pos.a1, pos.a2, pos.a3, pos.a4, pos.a5, pos.a6); }

void jointsOf(const ROBPOS &pos, double *j) {
    j[0] = pos.j1;
    j[1] = pos.j2;
    j[2] = pos.j3;
    j[3] = pos.j4;
    j[4] = pos.j5;
    j[5] = pos.j6;
}

// Cleared first, so whatever lies beyond the six joints is zero when the structure is copied into
// a request.
JNTS jntsOf(const ROBPOS &pos) {
    JNTS jn;
    memset(&jn, 0, sizeof(jn));
    jointsOf(pos, jn.v);
    jn.num = 6;
    return jn;
}

// Only the joints are taken over from a solver's result. Pose, tool and work-piece numbers of dst
// stay, and the transfers set the numbers themselves once the solution is known to be good.
void copyJoints(ROBPOS *dst, const ROBPOS &src) {
    dst->j1 = src.j1;
    dst->j2 = src.j2;
    dst->j3 = src.j3;
    dst->j4 = src.j4;
    dst->j5 = src.j5;
    dst->j6 = src.j6;
}

ROBCARTPOS cartOf(const ROBPOS &pos, int config) {
    ROBCARTPOS c;
    c.x = pos.a1;
    c.y = pos.a2;
    c.z = pos.a3;
    c.a = pos.a4;
    c.b = pos.a5;
    c.c = pos.a6;
    c.config = config;
    return c;
}

// Flange pose and configuration word of the point's joints; the result of
// the forward kinematics (1 = singular).
int forwardOf(const ROBPOS &pos, TRSF *flange, unsigned long *config) {
    double j[6];
    jointsOf(pos, j);
    // Both outputs get a defined value first, so a caller never reads uninitialised memory,
    // whatever the solver leaves unwritten.
    unitTrsf(flange);
    *config = 0;
    return newFwdKinematics(flange, config, j);
}

// Forward kinematics of a target's joints; marks a singular target.
unsigned long targetConfig(const ROBPOS &pos) {
    TRSF flange;
    unsigned long config = 0;
    // The mark is written both ways, so a regular target also clears one left by an earlier point.
    // Where several points are checked in turn, the last one decides. A singular target is only
    // marked here, not refused.
    SharedStore(mpb.strangePos, forwardOf(pos, &flange, &config) == 1 ? 1 : 0);
    return config;
}

// The pose a point's joints give, in the frame and with the tool the point
// was taught in. The work-piece step of a spiral ignores the external axes.
ComputedPose computedPose(const ROBPOS &pos, const EXAXIS_POS &exAxis, bool spiral) {
    ComputedPose out;
    TRSF flange;
    unsigned long config = 0;
    forwardOf(pos, &flange, &config);
    if (isEtcpTool(pos.toolNum)) {
        double roll = 0, pitch = 0, yaw = 0;
        trsfToEtcpInEtool(pos.toolNum, flange, &out.x, &out.y, &out.z, &roll, &pitch, &yaw);
        // The names follow the order of rotation, not the axes: roll is the angle about z and goes
        // to c, yaw the one about x and goes to a.
        out.c = roll;
        out.b = pitch;
        out.a = yaw;
        out.tcp = poseTrsf(out.x, out.y, out.z, out.a, out.b, out.c);
        return out;
    }
    TRSF tcp = flange;
    // Tool 0 is the bare flange, whose pose is already the TCP.
    if (pos.toolNum != 0) {
        const TRSF activeTool = jmcLoadFrame(mpb.TOOLList[pos.toolNum]);
        multTrsf(&tcp, &flange, &activeTool);
    }
    // Kept before the external-axis and work-piece steps: this is the TCP in the robot base, which
    // a PTP move takes as its goal, while x to c below are in the taught frame and serve the
    // comparison.
    out.tcp = tcp;
    TRSF inExAxis = tcp;
    toolInBaseTrsfToToolInExAxis_Order(tcp, mcb.exAxisDHPara, exAxis, &inExAxis);
    TRSF inWorkPiece = inExAxis;
    if (spiral)
        baseTrsfToWorkPiece(pos.workPieceNum, inExAxis, &inWorkPiece);
    else
        baseTrsfToWorkPiece_Order(pos.workPieceNum, inExAxis, exAxis, &inWorkPiece);
    // One orientation has several angle triples, such as 179 and -181 about the same axis.
    // Rebuilding near the point's own angles gives the triple that can be compared with them
    // component by component.
    const VECT ref = {pos.a4, pos.a5, pos.a6};
    double rz = 0, ry = 0, rx = 0;
    trsfToRpyRt(&rz, &ry, &rx, &inWorkPiece, &ref);
    out.x = inWorkPiece.p.x;
    out.y = inWorkPiece.p.y;
    out.z = inWorkPiece.p.z;
    out.a = rx;
    out.b = ry;
    out.c = rz;
    return out;
}

// A difference of exactly 1 still passes. A NaN on either side fails both comparisons, so a broken
// pose counts as a disagreement.
bool within(double given, double computed) {
    const double d = given - computed;
    return d >= -1.0 && d <= 1.0;
}

bool isHalfTurn(float angle) { return fabs(fabs(angle) - 180.0) < 1e-6; }

// A point's joints and its pose agree when every component lies within 1 mm
// or 1 degree. At an angle of +-180 the angle representation may flip, so the
// angles are then not compared; the position still is.
bool agrees(const ROBPOS &pos, const ComputedPose &c) {
    const bool positionOk = within(pos.a1, c.x) && within(pos.a2, c.y) && within(pos.a3, c.z);
    if (!positionOk) return false;
    // Given 180 against a computed -180 differs by 360 and fails here, though the orientation is
    // the same; the half-turn test below lets it through. One such angle among the given three
    // waives the comparison of all three.
    if (within(pos.a4, c.a) && within(pos.a5, c.b) && within(pos.a6, c.c)) return true;
    return isHalfTurn(pos.a4) || isHalfTurn(pos.a5) || isHalfTurn(pos.a6);
}

// goalPosT is the pose the point carries, goalPosC the one its joints give. Tool and work-piece
// frames are logged with them because a frame changed after teaching makes the two drift apart.
void logDisagreement(const char *name, const ROBPOS &pos, const ComputedPose &c) {
    Write_Log(LOG_ERR, "%s jointPos %f %f %f %f %f %f", name, pos.j1, pos.j2, pos.j3, pos.j4, pos.j5, pos.j6);
    const TRSF tool = jmcLoadFrame(mpb.TOOLList[pos.toolNum]);
    const TRSF wp = jmcLoadFrame(mpb.WPList[pos.workPieceNum]);
    Write_Log(LOG_ERR, "%s tool %d %f %f %f workpiece %d %f %f %f", name, pos.toolNum, tool.p.x, tool.p.y,
              tool.p.z, pos.workPieceNum, wp.p.x, wp.p.y, wp.p.z);
    Write_Log(LOG_ERR, "%s goalPosT %f %f %f %f %f %f", name, pos.a1, pos.a2, pos.a3, pos.a4, pos.a5, pos.a6);
    Write_Log(LOG_ERR, "%s goalPosC %f %f %f %f %f %f", name, c.x, c.y, c.z, c.a, c.b, c.c);
}

// Hands result back so that a builder can refuse in one return statement. It must run before the
// request is queued, since it only reports and takes nothing out of a queue.
int refuse(int errorWord, int curLine, int result) {
    SharedStore(mcb.cmdPointError, errorWord);
    SharedStore(mpb.currentLine, curLine);
    return result;
}

// In manual mode a Cartesian move may not start from a singular pose; the
// arms with a wrist that folds back also refuse joint 5 at 180.
int singularStart() {
    // The motion cycle stores the measured joints while a command is checked.
    double joints[6];
    SharedLoadArray(joints, mpb.j6.v, 6);
    const double j5 = joints[4];
    // Cleared before the tests, so that a mark left by an earlier command does not outlive a good
    // start pose.
    SharedStore(mpb.strangePos, 0);
    if (SharedLoad(mcb.mode) == 1) {
        TRSF flange;
        unitTrsf(&flange);
        unsigned long config = 0;
        // Joint 5 is tested as well as the solver's verdict: within 0.01 of zero the start is
        // refused even if the kinematics still gave a result.
        if (newFwdKinematics(&flange, &config, joints) == 1 || (j5 > -0.01 && j5 < 0.01)) {
            SharedStore(mpb.strangePos, 1);
            return -2;
        }
    }
    // Unlike the test above, this one holds in every mode.
    if (mcb.robotType == 901 || mcb.robotType == 902) {
        if (j5 > 179.99 && j5 < 180.01) {
            SharedStore(mpb.strangePos, 1);
            return -2;
        }
    }
    return 0;
}

// Moves a point taught in one work-piece frame into the frame of the active
// work-piece transfer and solves its joints there.
int workPieceTransfer(ROBPOS *pos, int curLine) {
    // With the transfer off the point passes unchanged. With it on, the joints are solved again
    // even for a point already in the target frame.
    if (mcb.workPieceTrsfCtl != 1) return 0;
    const int target = mcb.workPieceTrsfNum;
    if (pos->workPieceNum != target) {
        const TRSF taught = givenTrsf(*pos);
        TRSF inBase = taught, inTarget = taught;
        workPieceTrsfToBase(pos->workPieceNum, taught, &inBase);
        baseTrsfToWorkPiece(target, inBase, &inTarget);
        double rz = 0, ry = 0, rx = 0;
        const VECT rpyRefNow = SharedLoadXyz(mpb.rpyRef);  // the cycle updates it meanwhile
        trsfToRpyRt(&rz, &ry, &rx, &inTarget, &rpyRefNow);
        pos->a4 = rx;
        pos->a5 = ry;
        pos->a6 = rz;
        const VECT from = jmcLoadFrame(mpb.WPList[pos->workPieceNum]).a;
        const VECT to = jmcLoadFrame(mpb.WPList[target]).a;
        // The a vectors are the z axes of the two frames. A negative dot product means they point
        // more than 90 degrees apart, and the sign of z turns: 50 becomes -50. Perpendicular axes
        // leave it as it is.
        if (dotVect(&from, &to) < 0.0f) pos->a3 = -pos->a3;
    }
    // Solved into a copy, so a failure leaves the point's joints as they were.
    ROBPOS solved = *pos;
    const int ret = jmcGetInverseKinematicNoLineWorkPiece(0, cartOf(*pos, -1), target, &solved);
    if (ret == -1 || ret == -2) {
        SharedStore(mpb.currentLine, curLine);
        return -2;
    }
    copyJoints(pos, solved);
    // Must change together with the joints: the later agreement check computes the pose in the
    // frame this number names.
    pos->workPieceNum = target;
    return 0;
}

// Re-expresses a point taught with one tool for the tool of the active tool
// transfer; a failure switches the transfer off.
int toolTransfer(ROBPOS *pos, int curLine) {
    // The pose a1 to a6 keeps its values. Only the joints change, so that the target tool instead
    // of the taught one stands at that pose.
    if (mcb.toolTrsfCtl != 1) return 0;
    const int target = mcb.toolTrsfNum;
    int config = -1;
    // A point that already has the target tool has joints that fit it, so their configuration is
    // passed to the solver. For another tool no configuration is named, which is -1.
    if (pos->toolNum == target) {
        TRSF flange;
        unsigned long word = 0;
        forwardOf(*pos, &flange, &word);
        config = (int)word;
    }
    ROBPOS solved = *pos;
    const int ret =
        jmcGetInverseKinematicNoLineToolWorkPiece(0, cartOf(*pos, config), target, pos->workPieceNum, &solved);
    if (ret == -1 || ret == -2) {
        SharedStore(mpb.currentLine, curLine);
        jmcResetToolTrsf();
        return -2;
    }
    copyJoints(pos, solved);
    pos->toolNum = target;
    return 0;
}

namespace {
// Called between the count's read and its store; only tests set it.
std::atomic<CountSeamFn> s_countSeam{nullptr};
}  // namespace

void setCountSeamForTest(CountSeamFn fn) { s_countSeam.store(fn); }

// The number a counted request carries until its append numbers it.
constexpr int kNumberedOnAppend = -1;

// Only marks the request. The builders call this early, and a move refused afterwards uses up no
// number.
void countRequest(MOTION_REQUEST *mr) { mr->motionCmdNum = kNumberedOnAppend; }

// The program threads count; the motion thread's stops clear the count. The
// next count is stored only over the value it was made from: a plain store
// lost a clear that fell between the read and the store.
void numberRequest(MOTION_REQUEST *mr) {
    // A request that was not marked keeps the number it has.
    if (mr->motionCmdNum != kNumberedOnAppend) return;
    int &count = mcb.softPLCIOControl.motionCmdNum;
    for (;;) {
        // With a count of 7, a stop that clears it before the exchange makes the exchange fail.
        // The next round then reads 0 and the request becomes number 1, not 8.
        const int seen = SharedLoad(count);
        if (CountSeamFn seam = s_countSeam.load(std::memory_order_relaxed)) seam();
        if (SharedCompareExchange(count, seen, seen + 1)) {
            mr->motionCmdNum = seen + 1;
            return;
        }
    }
}

int appendRequest(MOTION_REQUEST *mr) {
    // A test's seam may append for another client: it runs before the lock.
    if (CountSeamFn seam = s_countSeam.load(std::memory_order_relaxed)) seam();
    // The numbering is handed to the queue as a callback, so that it happens as part of the append
    // and not in a separate step before it.
    return jmcMqAddNumberedToTail(mr, numberRequest) < 0 ? -1 : 0;
}

// A real move discards any pending simulation; a simulated one clears a
// pending command-point error, since nothing will run.
int enqueue(MOTION_REQUEST *mr, uint8_t simFlag, uint32_t logLevel, const char *simMessage) {
    mr->simFlag = simFlag;
    // A simFlag of 1 starts a new simulation with this move; a larger one adds the move to those
    // already waiting.
    if (simFlag <= 1) jmcSimqClear();
    if (simFlag == 0) return appendRequest(mr);
    // A simulated move does not pass through appendRequest, so it is numbered here, from the same
    // count as the real moves.
    numberRequest(mr);
    // Only the error seen is cleared: one the motion thread raises meanwhile stays.
    const auto pending = SharedLoad(mcb.cmdPointError);
    if (pending != kxCtlCmdPointOK) SharedCompareExchange(mcb.cmdPointError, pending, kxCtlCmdPointOK);
    // simMessage is used as the format and must hold exactly one %d. The length is logged as it
    // will be with this request added.
    Write_Log(logLevel, simMessage, jmcSimqLength() + 1);
    return jmcSimqAddToTail(mr) < 0 ? -1 : 0;
}

// Cartesian path speeds, with the reduced-speed cap.
void cartesianSpeeds(MOTION_REQUEST *mr, const ScaleFactors &f, float velPercent, float accPercent) {
    // At 50 percent with a global scale of 0.8 and a local one of 0.5, the path runs at 0.2 of the
    // default speed.
    const double vel = percentFactor(velPercent) * f.global * f.local;
    const double acc = percentFactor(accPercent) * f.global * f.acc;
    mr->transVel = mpb.defaultTransVel * vel;
    mr->rotVel = mpb.defaultRotVel * vel;
    if (reducedSpeedActive() && mr->transVel > mcb.safetyPara.velReduceValue) {
        // Rotation slows in the same ratio as translation, and must be scaled before transVel is
        // overwritten. With 500 and 100 and a limit of 250, rotVel becomes 50; in the other order
        // the ratio would be 1 and it would stay at 100.
        mr->rotVel = mr->rotVel * mcb.safetyPara.velReduceValue / mr->transVel;
        mr->transVel = mcb.safetyPara.velReduceValue;
    }
    mr->transAccel = mpb.defaultTransAccel * acc;
    mr->rotAccel = mpb.defaultRotAccel * acc;
}

// Fields a builder does not set are read as zero later, so each request starts from here.
MOTION_REQUEST zeroRequest() {
    MOTION_REQUEST mr;
    memset(&mr, 0, sizeof(mr));
    return mr;
}

ROBPOS nearCurrentJoints(const TRSF &t) {
    double rz = 0, ry = 0, rx = 0;
    const VECT ref = SharedLoadXyz(mpb.rpyRef);
    trsfToRpyRt(&rz, &ry, &rx, &t, &ref);
    ROBPOS pos;
    memset(&pos, 0, sizeof(pos));
    pos.a1 = (float)t.p.x;
    pos.a2 = (float)t.p.y;
    pos.a3 = (float)t.p.z;
    pos.a4 = (float)rx;
    pos.a5 = (float)ry;
    pos.a6 = (float)rz;
    float *j[6] = {&pos.j1, &pos.j2, &pos.j3, &pos.j4, &pos.j5, &pos.j6};
    // These are the joints measured now, not a solution for t. The pose and the joints of the
    // returned point therefore need not agree.
    for (int i = 0; i < 6; i++) *j[i] = (float)SharedLoad(mpb.j6.v[i]);
    pos.toolNum = SharedLoad(mpb.toolNum);
    pos.workPieceNum = SharedLoad(mpb.workPieceNum);
    return pos;
}

// An arc passes 0 turns and a circle 1. Tilt and growth of radius or height are off; a spiral
// fills these fields itself.
void arcOptions(MOTION_REQUEST *mr, double nbCircle) {
    mr->arcOpt.nbCircle = nbCircle;
    mr->arcOpt.fTilt = 0;
    unitTrsf(&mr->arcOpt.tiltPoint);
    unitTrsf(&mr->arcOpt.viaPoint3);
    mr->arcOpt.spiralAddon = 0;
    mr->arcOpt.helixAddon = 0;
}

// Points 1 and 2 of a circle or spiral: -3 or -4 on a refusal, else 0.
int circlePoints(MOTION_REQUEST *mr, ROBPOS *p1, const EXAXIS_POS &ex1, ROBPOS *p2, const EXAXIS_POS &ex2,
                 bool spiral, int curLine) {
    // The transfer comes first because it rewrites the joints and the tool number that the lines
    // below copy. Its failure returns -2, which the callers pass on.
    if (toolTransfer(p1, curLine) != 0) return -2;
    mr->middlePos = givenTrsf(*p1);
    mr->jointPos = jntsOf(*p1);
    mr->configTargetMiddle = targetConfig(*p1);
    if (!agrees(*p1, computedPose(*p1, ex1, spiral))) return refuse(kxCtlCircleMiddleP1Error, curLine, -3);

    if (toolTransfer(p2, curLine) != 0) return -2;
    mr->middlePos2 = givenTrsf(*p2);
    // The second point doubles as the goal, and its joints replace those of the first. A spiral
    // later replaces the joints, configuration and frame numbers again with those of its third
    // point, but not this goal.
    mr->goalPos = mr->middlePos2;
    mr->jointPos = jntsOf(*p2);
    mr->configTarget = targetConfig(*p2);
    mr->toolNum = p2->toolNum;
    mr->workPieceNum = p2->workPieceNum;
    if (!agrees(*p2, computedPose(*p2, ex2, spiral))) return refuse(kxCtlCircleMiddleP2Error, curLine, -4);
    return 0;
}

}  // namespace movebuild

using namespace movebuild;

int jmcShoulderElbowWristToConfig(uint8_t shoulderConfig, uint8_t elbowConfig, uint8_t wristConfig,
                                  int *config) {
    // Codes 3 and 4 are the two sides of a joint group, and 4 sets its bit: 1 for the shoulder, 2
    // for the elbow, 4 for the wrist. So 4, 3, 4 gives 5. Three 2s leave the choice open as -1,
    // and any other mix, such as 2, 3, 4, takes the arm's current configuration.
    const auto valid = [](uint8_t code) { return code == 3 || code == 4; };
    if (shoulderConfig == 2 && elbowConfig == 2 && wristConfig == 2) {
        *config = -1;
    } else if (valid(shoulderConfig) && valid(elbowConfig) && valid(wristConfig)) {
        *config = (shoulderConfig == 4 ? 1 : 0) + (elbowConfig == 4 ? 2 : 0) + (wristConfig == 4 ? 4 : 0);
    } else {
        *config = SharedLoad(mpb.configStatus);
    }
    return 0;
}

int jmcGetRobotConfig_Siemens(uint8_t *config, uint8_t *shoulderConfig, uint8_t *elbowConfig,
                              uint8_t *wristConfig) {
    const int current = SharedLoad(mpb.configStatus);
    // Three bits hold 0 to 7. Outside that range the outputs stay untouched although the result is
    // still 0, so the caller must set them beforehand. A 5 gives shoulder 1, elbow 0, wrist 1.
    if (current < 0 || current > 7) return 0;
    *config = (uint8_t)current;
    *shoulderConfig = current & 1;
    *elbowConfig = (current >> 1) & 1;
    *wristConfig = (current >> 2) & 1;
    return 0;
}

// Returns 0 once queued, -1 if the queue did not take the move, -2 for a failed transfer or a
// joint outside its limits, -3 if joints and pose disagree, and -4 while a weld arc or a weave is
// on.
int jmcPtp(uint8_t simFlag, int jointMode, ROBPOS pos, EXAXIS_POS exAxis_Pos, DYNAMIC dyn,
           SPEED_ACC_SCALE ova, float blendValue, int curLine) {
    MOTION_REQUEST mr = zeroRequest();
    const ScaleFactors f = scaleFactors(ova);
    mr.overrideAt = f.global;

    // In this mode the joints are the truth and the pose is derived from them. That must precede
    // the transfers, which start from the pose.
    if (jointMode == 0) {
        double j[6];
        jointsOf(pos, j);
        ROBCARTPOS tcp = {};
        jointTrsfToToolCartTCF_ToolWorkPiece(0, j, pos.toolNum, pos.workPieceNum, SharedLoadXyz(mpb.rpyRef), &tcp);
        pos.a1 = tcp.x;
        pos.a2 = tcp.y;
        pos.a3 = tcp.z;
        pos.a4 = tcp.a;
        pos.a5 = tcp.b;
        pos.a6 = tcp.c;
    }
    if (mcb.weldControl.arcStart == 1) return refuse(kxCtlWeldCmdError, curLine, -4);
    if (mcb.weldControl.weaveStart >= 1 && mcb.weldControl.weaveStart <= 3)
        return refuse(kxCtlWeaveCmdError, curLine, -4);
    // The work-piece transfer goes first: the tool transfer solves the joints in the frame pos
    // names by then.
    if (workPieceTransfer(&pos, curLine) != 0) return -2;
    if (toolTransfer(&pos, curLine) != 0) return -2;

    mr.mrType = MotionCmd;
    mr.interMode = JOINT;
    mr.targetFixed = 1;
    mr.targetType = TARGET_KNOWN;
    mr.curLine = curLine;
    countRequest(&mr);

    const double vel = percentFactor(dyn.velJoint) * f.global * f.local;
    const double acc = percentFactor(dyn.accJoints) * f.global * f.acc;
    for (int i = 0; i < mpb.sysJntsNo && i < 6; ++i) {
        mr.jointVel.v[i] = mpb.defaultJointVel.v[i] * vel;
        // With a default of 180, a move at 50 percent asks for 90 and is held to 45.
        const double cap = 0.25 * mpb.defaultJointVel.v[i];
        if (reducedSpeedActive() && mr.jointVel.v[i] > cap) mr.jointVel.v[i] = cap;
        mr.jointAccel.v[i] = mpb.defaultJointAccel.v[i] * acc;
    }

    double j[6];
    jointsOf(pos, j);
    for (int i = 0; i < 6; ++i) {
        // Checked after the transfers, which may have changed the joints. A joint exactly on a
        // limit is refused, and so is a NaN, because the comparison is written as a negated pass.
        if (!(j[i] > jlc.jmin[i] && j[i] < jlc.jmax[i])) return refuse(kxCtlPtpCmdOver, curLine, -2);
    }

    mr.jointPos = jntsOf(pos);
    {
        TRSF flange;
        unsigned long config = 0;
        // Called directly instead of through targetConfig, so a PTP move leaves the singularity
        // mark alone.
        forwardOf(pos, &flange, &config);
        mr.configTarget = config;
    }
    mr.toolNum = pos.toolNum;
    mr.workPieceNum = pos.workPieceNum;

    const ComputedPose computed = computedPose(pos, exAxis_Pos, false);
    mr.goalPos = isEtcpTool(pos.toolNum) ? givenTrsf(pos) : computed.tcp;

    if (jointMode == 0) {
        double r = 0.0;
        // The blend grows as the move gets slower than the default. A value of 25 at half the
        // default speed gives 0.25 * 2 = 0.5 and a ptpBlend of 0.25. The clamp holds ptpBlend to
        // 0.5, and a zero speed gives no blend instead of a division by zero.
        if (mr.jointVel.v[0] != 0.0) r = (blendValue / 100.0) * mpb.defaultJointVel.v[0] / mr.jointVel.v[0];
        if (r > 1.0) r = 1.0;
        mr.ptpBlend = 0.5 * r;
        Write_Log(LOG_INFO, "PTP blendValue %f ptpBlend %f", blendValue, mr.ptpBlend);
    } else {
        mr.ptpBlend = blendValue / 1000.0;
    }

    if (!agrees(pos, computed)) {
        logDisagreement("PTP", pos, computed);
        return refuse(kxCtlPtpCmdPointError, curLine, -3);
    }
    return enqueue(&mr, simFlag, LOG_INFO, "ptpsim length %d");
}

int jmcLin(uint8_t simFlag, int linMode, ROBPOS pos, EXAXIS_POS exAxis_Pos, DYNAMIC dyn,
           SPEED_ACC_SCALE ova, float blendR, uint8_t searchFlag, uint8_t shoulderConfig,
           uint8_t elbowConfig, uint8_t wristConfig, uint8_t turnMode, uint8_t *turnNumber,
           int curLine) {
    MOTION_REQUEST mr = zeroRequest();
    const ScaleFactors f = scaleFactors(ova);
    mr.overrideAt = f.global;

    // Here the pose is the truth and the joints are solved from it, the reverse of a PTP move in
    // mode 0.
    if (linMode == 0) {
        int config = -1;
        jmcShoulderElbowWristToConfig(shoulderConfig, elbowConfig, wristConfig, &config);
        ROBPOS solved = pos;
        const int ret = jmcGetInverseKinematicNoLineToolWorkPiece(0, cartOf(pos, config), pos.toolNum,
                                                                  pos.workPieceNum, &solved);
        if (ret == -1 || ret == -2) {
            SharedStore(mpb.currentLine, curLine);
            return -2;
        }
        copyJoints(&pos, solved);
    }
    if (singularStart() != 0) return -2;
    if (workPieceTransfer(&pos, curLine) != 0) return -2;
    if (toolTransfer(&pos, curLine) != 0) return -2;

    mr.mrType = MotionCmd;
    mr.interMode = CARTESIANLIN;
    mr.curLine = curLine;
    countRequest(&mr);

    cartesianSpeeds(&mr, f, dyn.vel, dyn.acc);
    // Rotation then follows the defaults and this ratio alone: 50 means half the default, whatever
    // percentages the move asked for.
    if (mcb.weldControl.angularSpeedControl == 1) {
        mr.rotVel = mpb.defaultRotVel * mcb.weldControl.angularSpeedRatio / 100.0;
        mr.rotAccel = mpb.defaultRotAccel * mcb.weldControl.angularSpeedRatio / 100.0;
    }

    mr.goalPos = givenTrsf(pos);
    mr.blendR = blendR;
    mr.jointPos = jntsOf(pos);
    mr.configTarget = targetConfig(pos);
    mr.turnMode = turnMode;
    // The length comes from the request's field, so the caller's array must be at least that long.
    // Without an array the turn numbers stay zero.
    if (turnNumber != nullptr) memcpy(mr.turnNumber, turnNumber, sizeof(mr.turnNumber));
    mr.toolNum = pos.toolNum;
    mr.workPieceNum = pos.workPieceNum;

    const ComputedPose computed = computedPose(pos, exAxis_Pos, false);
    if (!agrees(pos, computed)) {
        logDisagreement("LIN", pos, computed);
        return refuse(kxCtlLinCmdPointError, curLine, -3);
    }

    mr.wireSearchFlag = searchFlag;
    WIRESEARCH_CONTROL &search = mcb.weldControl.wireSearchControl;
    if (search.wireSearchStart == 1 && (searchFlag == 0 || searchFlag == 1)) {
        // The number is read but not advanced here, so a ready point and a start point given under
        // the same number land at the same index of the two tables.
        const int num = search.searchPointNum;
        // The touch-point tables have MAXSEARCHPOINT entries.
        if (num >= MAXSEARCHPOINT) {
            Write_Log(LOG_ERR, "num %d beyond the %d search points", num, MAXSEARCHPOINT);
            SharedStore(mpb.currentLine, curLine);
            return -5;
        }
        ROBCARTPOS point = cartOf(pos, 0);
        if (searchFlag == 0) {
            search.readyPos[num] = point;
            Write_Log(LOG_DEBUG, "num %d readyPos %f %f %f %f %f %f", num, point.x, point.y, point.z, point.a,
                      point.b, point.c);
        } else {
            search.startPos[num] = point;
            Write_Log(LOG_DEBUG, "num %d startPos %f %f %f %f %f %f", num, point.x, point.y, point.z, point.a,
                      point.b, point.c);
        }
    }
    return enqueue(&mr, simFlag, LOG_DEBUG, "linsim length %d");
}

int jmcArc(uint8_t simFlag, ROBPOS pos_Middle, EXAXIS_POS exAxis_Middle, ROBPOS pos,
           EXAXIS_POS exAxis_Pos, DYNAMIC dyn, SPEED_ACC_SCALE ova, float blendR, int curLine) {
    MOTION_REQUEST mr = zeroRequest();
    const ScaleFactors f = scaleFactors(ova);
    mr.overrideAt = f.global;
    if (singularStart() != 0) return -2;

    mr.mrType = MotionCmd;
    mr.interMode = CARTESIANARC;
    mr.curLine = curLine;
    countRequest(&mr);
    cartesianSpeeds(&mr, f, dyn.velOri, dyn.accOri);

    if (toolTransfer(&pos_Middle, curLine) != 0) return -2;
    mr.middlePos = givenTrsf(pos_Middle);
    mr.jointPos = jntsOf(pos_Middle);
    mr.configTargetMiddle = targetConfig(pos_Middle);
    if (!agrees(pos_Middle, computedPose(pos_Middle, exAxis_Middle, false)))
        return refuse(kxCtlArcMiddlePointError, curLine, -3);
    // The request carries one work-piece number for both points, so they have to be given in the
    // same frame.
    if (pos_Middle.workPieceNum != pos.workPieceNum) {
        Write_Log(LOG_ERR, "arc workPieceNumMiddle %d workPieceNumTarget %d", pos_Middle.workPieceNum,
                  pos.workPieceNum);
        return refuse(kxCtlArcMiddlePointError, curLine, -3);
    }

    if (toolTransfer(&pos, curLine) != 0) return -2;
    mr.goalPos = givenTrsf(pos);
    mr.blendR = blendR;
    mr.jointPos = jntsOf(pos);
    mr.configTarget = targetConfig(pos);
    // Both points must be reached in the same configuration, as the arm cannot change it on the
    // way along a Cartesian path without passing a singularity.
    if (mr.configTargetMiddle != mr.configTarget) {
        Write_Log(LOG_ERR, "arc configMiddle %ld configTarget %ld", (long)mr.configTargetMiddle,
                  (long)mr.configTarget);
        return refuse(kxCtlArcMiddlePointError, curLine, -3);
    }
    mr.toolNum = pos.toolNum;
    mr.workPieceNum = pos.workPieceNum;
    if (!agrees(pos, computedPose(pos, exAxis_Pos, false))) return refuse(kxCtlArcCmdPointError, curLine, -4);

    arcOptions(&mr, 0.0);
    return enqueue(&mr, simFlag, LOG_INFO, "arcsim length %d");
}

// Two points besides the start define the circle; the third is accepted and ignored. There is no
// simulation flag, so the request goes straight to the motion queue and waiting simulations stay.
int jmcCircle(ROBPOS pos_Middle1, EXAXIS_POS exAxis_Pos1, ROBPOS pos_Middle2, EXAXIS_POS exAxis_Pos2,
              ROBPOS pos_Middle3, EXAXIS_POS exAxis_Pos3, DYNAMIC dyn, SPEED_ACC_SCALE ova, int curLine) {
    (void)pos_Middle3;
    (void)exAxis_Pos3;
    MOTION_REQUEST mr = zeroRequest();
    const ScaleFactors f = scaleFactors(ova);
    mr.overrideAt = f.global;
    if (singularStart() != 0) return -2;

    mr.mrType = MotionCmd;
    mr.interMode = CARTESIANCIRCLE;
    mr.curLine = curLine;
    countRequest(&mr);
    cartesianSpeeds(&mr, f, dyn.velOri, dyn.accOri);

    const int ret = circlePoints(&mr, &pos_Middle1, exAxis_Pos1, &pos_Middle2, exAxis_Pos2, false, curLine);
    if (ret != 0) return ret;
    if (pos_Middle1.workPieceNum != pos_Middle2.workPieceNum) return refuse(kxCtlCircleMiddleP2Error, curLine, -4);

    arcOptions(&mr, 1.0);
    return appendRequest(&mr);
}

int jmcSpiral(ROBPOS pos_Middle1, EXAXIS_POS exAxis_Pos1, ROBPOS pos_Middle2, EXAXIS_POS exAxis_Pos2,
              ROBPOS pos_Middle3, EXAXIS_POS exAxis_Pos3, DYNAMIC dyn, SPEED_ACC_SCALE ova,
              SPIRAL_PARA spiralPara, int curLine) {
    MOTION_REQUEST mr = zeroRequest();
    const ScaleFactors f = scaleFactors(ova);
    mr.overrideAt = f.global;
    if (singularStart() != 0) return -2;

    mr.mrType = MotionCmd;
    mr.interMode = CARTESIANSPIRAL;
    mr.newSpiralFlag = 0;
    mr.curLine = curLine;
    countRequest(&mr);
    cartesianSpeeds(&mr, f, dyn.velOri, dyn.accOri);

    const int ret = circlePoints(&mr, &pos_Middle1, exAxis_Pos1, &pos_Middle2, exAxis_Pos2, true, curLine);
    if (ret != 0) return ret;

    if (toolTransfer(&pos_Middle3, curLine) != 0) return -2;
    // The third point travels as the tilt point, while its joints, configuration and frame numbers
    // become those of the request.
    mr.arcOpt.tiltPoint = givenTrsf(pos_Middle3);
    mr.jointPos = jntsOf(pos_Middle3);
    mr.configTarget = targetConfig(pos_Middle3);
    mr.toolNum = pos_Middle3.toolNum;
    mr.workPieceNum = pos_Middle3.workPieceNum;
    if (!agrees(pos_Middle3, computedPose(pos_Middle3, exAxis_Pos3, true)))
        return refuse(kxCtlCircleMiddleP3Error, curLine, -5);
    if (pos_Middle1.workPieceNum != pos_Middle2.workPieceNum) return refuse(kxCtlCircleMiddleP2Error, curLine, -4);

    mr.arcOpt.nbCircle = spiralPara.circleNum;
    mr.arcOpt.fTilt = 1;
    mr.arcOpt.rx = spiralPara.rxChange;
    mr.arcOpt.ry = spiralPara.ryChange;
    mr.arcOpt.rz = spiralPara.rzChange;
    unitTrsf(&mr.arcOpt.viaPoint3);
    mr.arcOpt.spiralAddon = spiralPara.radiusAdd;
    mr.arcOpt.helixAddon = spiralPara.rotAxisAdd;
    return appendRequest(&mr);
}

// Queues a stop marker instead of a move. It is not marked for counting and uses the plain append,
// so the motion count does not advance.
int jmcRealPass(void) {
    MOTION_REQUEST mr = zeroRequest();
    mr.targetType = TARGET_STOP;
    mr.targetFixed = 1;
    return jmcMqAddToTail(&mr) < 0 ? -1 : 0;
}
