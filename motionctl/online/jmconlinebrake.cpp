// Braking of a decelerated pause: each cycle replaces the solver's set-point
// of the paused motion by a braking one that comes to rest at the recorded
// end point. Joint motions follow a cubic of fixed duration; Cartesian ones
// brake path position and orientation angle with constant decelerations.

#include <math.h>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "motionctl/controller/jmcmotionsolvercart.h"
#include "motionctl/controller/jmcpathjointspeed.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/online/jmconlinemodify.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "motionctl/kinematics/jmcexaxisblock.h"


namespace {

const double kJointBrakeTime = 0.3;  // s
const double kDegToRad = M_PI / 180.0;

// Private state of one braking, from its first cycle to its last.
struct JointBraking {
    int dccTimeCount;
    double T;  // s, the cubic's duration
    double a0[6], a1[6], a2[6], a3[6];
};
struct CartBraking {
    int numPoint;
    double distance, sitaPos, arcR;
    double sitaOri;
    VECT rotAxis;
    double dccPos, dccTimePos, dccOri, dccTimeOri, dccTime;
    double angularVel;  // arc angle speed, degrees per second
    double coast;       // s at the pause's speed before the even braking
    double distanceExAxis[4], dccTimeExAxis[4];
};
JointBraking jb;
CartBraking cb;
double dccExAxis[4];
// The coast the arc's next braking keeps, set with its record.
double arcBrakeCoast = 0;

// Constant deceleration that stops speed v in distance d, and its time;
// both 0 when there is nothing to brake.
void constantDeceleration(double v, double d, double *dcc, double *time) {
    *dcc = *time = 0;
    if (d < 0.000001 || fabs(v) < 0.000001) return;
    *dcc = v * v * 0.5 / d;
    if (*dcc < 0.000001) {
        *dcc = 0;
        return;
    }
    *time = fabs(v) / *dcc;
}

// Distance covered at t by a braking that started at speed v, kept for
// coast seconds before it decelerates.
double brakedDistance(double full, double v, double dcc, double time, double t, double coast = 0) {
    if (t >= time) return full;
    const double braked = t > coast ? t - coast : 0;
    return v * t - dcc * 0.5 * braked * braked;
}

// As constantDeceleration, over what is left of d after coasting at v.
void coastThenDecelerate(double v, double d, double coast, double *dcc, double *time) {
    constantDeceleration(v, d - fabs(v) * coast, dcc, time);
    if (*time > 0) *time += coast;
}

bool exAxesSynchronous() {
    return mcb.exAxisControl.exAxisRequest.synFlag == 1 && mcb.exAxisControl.exAxisNum != 0;
}

// The time the slowest joint takes to stop from the pause's speed at its
// limit, never less than the fixed braking time.
double slowestJointStopTime() {
    const SLOWDOWN_PAUSE &r = mcb.slowDownPause;
    const int n = mpb.sysJntsNo < 6 ? mpb.sysJntsNo : 6;
    double T = kJointBrakeTime;
    for (int i = 0; i < n; i++) {
        const double limit = mpb.defaultJointAccel.v[i];
        if (limit > 0) T = fmax(T, fabs(r.pauseVel_Joint[i]) / limit);
    }
    return T;
}

// The braking starts where the arm was last sent. Under a FIR profile that
// is not the plan's position at the present count (it may be degrees away),
// and the plan's position further on may lie behind the arm: a cubic
// between them would jump. Such a braking starts at the last command and
// covers the way its speed needs, v T / 2, never past the goal, T long
// enough for the slowest joint to stop within its limit.
void startJointBrakingFromCommand(double T) {
    SLOWDOWN_PAUSE &r = mcb.slowDownPause;
    const int n = mpb.sysJntsNo < 6 ? mpb.sysJntsNo : 6;
    bool offPlan = false;
    for (int i = 0; i < n; i++) {
        const double twoSteps = 2 * fabs(r.pauseVel_Joint[i]) * 0.001 + 1e-6;
        if (fabs(r.pauseStartPos_Joint[i] - mpb.jCLast.v[i]) > twoSteps) offPlan = true;
    }
    if (!offPlan) return;
    for (int i = 0; i < n; i++) {
        const double p0 = mpb.jCLast.v[i], way = r.pauseVel_Joint[i] * T / 2, left = mpb.jointPos.v[i] - p0;
        r.pauseStartPos_Joint[i] = p0;
        r.pauseEndPos_Joint[i] = (way * left > 0 && fabs(way) > fabs(left)) ? mpb.jointPos.v[i] : p0 + way;
    }
}

// The cubic's largest acceleration over a duration T, v to rest in d.
double cubicPeakAccel(double v, double d, double T) {
    return fmax(fabs(6 * d / (T * T) - 4 * v / T), fabs(2 * v / T - 6 * d / (T * T)));
}

// The braking's duration. Its end lies on the plan as far ahead as each
// joint needs to stop at its limit, or at the move's last count where the
// plan's own deceleration shortens that way: braked in the fixed time over
// a way short of v T / 2, or long past it, a joint brakes (or first speeds
// up) over its limit. There the braking decelerates evenly over its way,
// the gentlest stop that way allows, in the time that takes. The joints of
// a joint move keep one shape and time.
double jointBrakeTime() {
    const SLOWDOWN_PAUSE &r = mcb.slowDownPause;
    const int n = mpb.sysJntsNo < 6 ? mpb.sysJntsNo : 6;
    bool over = false;
    int lead = -1;
    for (int i = 0; i < n; i++) {
        const double v = r.pauseVel_Joint[i], d = r.pauseEndPos_Joint[i] - r.pauseStartPos_Joint[i];
        const double limit = mpb.defaultJointAccel.v[i];
        if (limit > 0 && cubicPeakAccel(v, d, kJointBrakeTime) > limit) over = true;
        if (lead < 0 || fabs(v) > fabs(r.pauseVel_Joint[lead])) lead = i;
    }
    if (!over || lead < 0) return kJointBrakeTime;
    const double v = r.pauseVel_Joint[lead], d = r.pauseEndPos_Joint[lead] - r.pauseStartPos_Joint[lead];
    // Only a way ahead in the motion's own direction can be braked evenly.
    if (fabs(v) < 0.000001 || d * v <= 0) return kJointBrakeTime;
    return 2 * d / v;
}

void startJointBraking() {
    SLOWDOWN_PAUSE &r = mcb.slowDownPause;
    r.pauseCalcuFlag = 1;
    startJointBrakingFromCommand(slowestJointStopTime());
    jb.T = jointBrakeTime();
    const double T = jb.T, T2 = T * T, T3 = T2 * T;
    for (int i = 0; i < 6; i++) {
        double p0 = r.pauseStartPos_Joint[i], d = r.pauseEndPos_Joint[i] - p0, v = r.pauseVel_Joint[i];
        jb.a0[i] = p0;
        jb.a1[i] = v;
        jb.a2[i] = 3 * d / T2 - 2 * v / T;
        jb.a3[i] = v / T2 - 2 * d / T3;
    }
    for (int k = 0; k < 4; k++) {
        double span = fabs(r.pauseEndPos_ExAxis[k] - r.pauseStartPos_ExAxis[k]);
        if (span > 0) {
            dccExAxis[k] = r.pauseVel_ExAxis[k] * r.pauseVel_ExAxis[k] * 0.5 / span;
        } else {
            dccExAxis[k] = 0;
            r.pauseVel_ExAxis[k] = 0;  // nothing to cover: the axis holds
        }
    }
    jb.dccTimeCount = 0;
}

// The path's and the turn's decelerations of the braking the record asks.
void planPathAndTurn(const SLOWDOWN_PAUSE &r, CartBraking &b) {
    const TRSF &s = r.pauseStartPos_Cart, &e = r.pauseEndPos_Cart;
    calRotAxisSita(s, e, &b.sitaOri, &b.rotAxis);
    VECT d;
    subtractVect(&d, &e.p, &s.p);
    b.distance = sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // A line that only turns the tool may coast past the wrist's bend as an
    // arc does; its way is rounding and keeps its even braking.
    b.coast = b.distance < kTurnOnlyLength && !exAxesSynchronous() ? arcBrakeCoast : 0;
    if (b.coast * fabs(r.pauseVel_CartOri) > b.sitaOri / 2) b.coast = 0;
    constantDeceleration(r.pauseVel_Cart, b.distance, &b.dccPos, &b.dccTimePos);
    coastThenDecelerate(r.pauseVel_CartOri, b.sitaOri, b.coast, &b.dccOri, &b.dccTimeOri);
    b.dccTime = b.dccTimePos > b.dccTimeOri ? b.dccTimePos : b.dccTimeOri;
}

// An arc's braking turns the TCP about the arc's centre, at constant
// angular deceleration, from the start pose to the recorded end pose.
void planArcAndTurn(const SLOWDOWN_PAUSE &r, CartBraking &b) {
    const TRSF &s = r.pauseStartPos_Cart, &e = r.pauseEndPos_Cart;
    calRotAxisSita(s, e, &b.sitaOri, &b.rotAxis);
    VECT u, t;
    subtractVect(&u, &s.p, &r.pauseArcCenter);
    subtractVect(&t, &e.p, &r.pauseArcCenter);
    double lu = sqrt(u.x * u.x + u.y * u.y + u.z * u.z), le = sqrt(t.x * t.x + t.y * t.y + t.z * t.z);
    b.arcR = lu;
    double cosine = lu * le > 0 ? (u.x * t.x + u.y * t.y + u.z * t.z) / (lu * le) : 1.0;
    // Rounding can push the cosine of nearly equal directions past 1.
    cosine = cosine > 1 ? 1 : (cosine < -1 ? -1 : cosine);
    b.sitaPos = acos(cosine) / kDegToRad;
    b.angularVel = b.arcR > 0 ? r.pauseVel_Cart / b.arcR / kDegToRad : 0;
    // A coast longer than half of either way would leave no room to brake;
    // synchronous external axes brake evenly from the pause and keep none.
    b.coast = exAxesSynchronous() ? 0 : arcBrakeCoast;
    if (b.coast * b.angularVel > b.sitaPos / 2 || b.coast * fabs(r.pauseVel_CartOri) > b.sitaOri / 2) b.coast = 0;
    coastThenDecelerate(b.angularVel, b.sitaPos, b.coast, &b.dccPos, &b.dccTimePos);
    coastThenDecelerate(r.pauseVel_CartOri, b.sitaOri, b.coast, &b.dccOri, &b.dccTimeOri);
    b.dccTime = b.dccTimePos > b.dccTimeOri ? b.dccTimePos : b.dccTimeOri;
}

void planBraking(const SLOWDOWN_PAUSE &r, CartBraking &b) {
    if (mpb.interMode == CARTESIANLIN)
        planPathAndTurn(r, b);
    else
        planArcAndTurn(r, b);
}

void startCartBraking() {
    SLOWDOWN_PAUSE &r = mcb.slowDownPause;
    r.pauseCalcuFlag = 1;
    const TRSF &s = r.pauseStartPos_Cart, &e = r.pauseEndPos_Cart;
    double v = r.pauseVel_Cart, w = r.pauseVel_CartOri;
    bool linear = mpb.interMode == CARTESIANLIN;
    planBraking(r, cb);
    if (cb.dccTime > 1.0) {
        if (linear) {
            Write_Log(LOG_INFO, "distance %f pauseVel_Cart %f dccPos %f dccTimePos %f", cb.distance, v, cb.dccPos,
                      cb.dccTimePos);
            Write_Log(LOG_INFO, "sitaOri %f pauseVel_CartOri %f dccOri %f dccTimeOri %f", cb.sitaOri, w, cb.dccOri,
                      cb.dccTimeOri);
        } else {
            Write_Log(LOG_INFO, "pauseStartPos_Cart %f %f %f", s.p.x, s.p.y, s.p.z);
            Write_Log(LOG_INFO, "pauseEndPos_Cart %f %f %f", e.p.x, e.p.y, e.p.z);
            Write_Log(LOG_INFO, "pauseArcCenter %f %f %f", r.pauseArcCenter.x, r.pauseArcCenter.y,
                      r.pauseArcCenter.z);
            Write_Log(LOG_INFO, "sitaPos %f dccPos %f dccTimePos %f", cb.sitaPos, cb.dccPos, cb.dccTimePos);
            Write_Log(LOG_INFO, "sitaOri %f dccOri %f dccTimeOri %f", cb.sitaOri, cb.dccOri, cb.dccTimeOri);
        }
    }
    for (int k = 0; k < 4; k++) {
        double ve = r.pauseVel_ExAxis[k];
        cb.distanceExAxis[k] = fabs(r.pauseEndPos_ExAxis[k] - r.pauseStartPos_ExAxis[k]);
        dccExAxis[k] = cb.distanceExAxis[k] > 0.000001 ? ve * ve * 0.5 / cb.distanceExAxis[k] : 0;
        cb.dccTimeExAxis[k] = dccExAxis[k] > 0.000001 ? fabs(ve) / dccExAxis[k] : 0;
    }
    cb.numPoint = 1;
    if (linear) {
        Write_Log(LOG_DEBUG, "distance %f pauseVel_Cart %f dccPos %f dccTimePos %f", cb.distance, v, cb.dccPos,
                  cb.dccTimePos);
        Write_Log(LOG_DEBUG, "sitaOri %f pauseVel_CartOri %f dccOri %f dccTimeOri %f", cb.sitaOri, w, cb.dccOri,
                  cb.dccTimeOri);
    }
}

VECT brakedPosition(const SLOWDOWN_PAUSE &r, const CartBraking &b, double t) {
    const TRSF &s = r.pauseStartPos_Cart, &e = r.pauseEndPos_Cart;
    if (mpb.interMode == CARTESIANLIN) {
        if (b.distance < 0.000001) return s.p;
        double part = brakedDistance(b.distance, r.pauseVel_Cart, b.dccPos, b.dccTimePos, t) / b.distance;
        return VECT{s.p.x + (e.p.x - s.p.x) * part, s.p.y + (e.p.y - s.p.y) * part, s.p.z + (e.p.z - s.p.z) * part};
    }
    double phi = brakedDistance(b.sitaPos, b.angularVel, b.dccPos, b.dccTimePos, t, b.coast);
    ROTRSF turn;
    const VECT &n = r.pauseArcNorm;
    rotAxisFSita(n.x, n.y, n.z, phi * kDegToRad, &turn);
    VECT u, turned, p;
    subtractVect(&u, &s.p, &r.pauseArcCenter);
    multRotrsfVect(&turned, &turn, &u);
    addVect(&p, &r.pauseArcCenter, &turned);
    return p;
}

TRSF brakedPose(const SLOWDOWN_PAUSE &r, const CartBraking &b, double t) {
    TRSF pose;
    pose.p = brakedPosition(r, b, t);
    double theta = brakedDistance(b.sitaOri, r.pauseVel_CartOri, b.dccOri, b.dccTimeOri, t, b.coast);
    ROTRSF start = {r.pauseStartPos_Cart.n, r.pauseStartPos_Cart.o, r.pauseStartPos_Cart.a};
    ROTRSF turn, rot;
    rotAxisFSita(b.rotAxis.x, b.rotAxis.y, b.rotAxis.z, theta * kDegToRad, &turn);
    multRotrsf(&rot, &start, &turn);
    pose.n = rot.n;
    pose.o = rot.o;
    pose.a = rot.a;
    return pose;
}

// The flange in the base at cycle n of a line's or arc's braking: the joint check
// solves it as it stands, with no tool or work piece of its own.
void brakedFlangeAt(const void *braking, long n, TRSF *pose) {
    *pose = jmcTcpToFlangeInBase(brakedPose(mcb.slowDownPause, *(const CartBraking *)braking, n / 1000.0));
}

void brakeExAxesCart(double t) {
    if (!exAxesSynchronous()) return;
    const SLOWDOWN_PAUSE &r = mcb.slowDownPause;
    for (int k = 0; k < 4; k++) {
        double e0 = r.pauseStartPos_ExAxis[k], e1 = r.pauseEndPos_ExAxis[k];
        double pos = e0;
        if (cb.distanceExAxis[k] > 0) {
            double se = brakedDistance(cb.distanceExAxis[k], fabs(r.pauseVel_ExAxis[k]), dccExAxis[k],
                                       cb.dccTimeExAxis[k], t);
            pos = e0 + (e1 - e0) * se / cb.distanceExAxis[k];
        }
        if (mcb.exAxisControl.exAxisEnableState[k] == 1) how.auxAngSet[k] = (float)pos;
    }
}

}  // namespace

int slowDownPauseComputePos_Joint(void) {
    SLOWDOWN_PAUSE &r = mcb.slowDownPause;
    if (r.pauseRecordFlag != 1) return 0;
    if (r.pauseCalcuFlag == 0) startJointBraking();
    jb.dccTimeCount++;
    // The cubic starts at the set-point last sent: the n-th braking cycle is
    // n milliseconds into it, and the last ones hold its end.
    double t = fmin(jb.dccTimeCount / 1000.0, jb.T);
    int n = mpb.sysJntsNo < 6 ? mpb.sysJntsNo : 6;
    for (int i = 0; i < n; i++)
        SharedStore(mpb.jC.v[i], jb.a0[i] + jb.a1[i] * t + jb.a2[i] * t * t + jb.a3[i] * t * t * t);
    if (jb.dccTimeCount > jb.T * 1000) {
        for (int i = 0; i < n; i++) {
            r.pauseVel_Joint[i] = 0;
            r.pauseStartPos_Joint[i] = mpb.jC.v[i];
        }
        const double *j = mpb.jC.v;
        Write_Log(LOG_DEBUG, "end:%f %f %f %f %f %f", j[0], j[1], j[2], j[3], j[4], j[5]);
    }
    exAxisSlowDownPauseComputePos_Syn_Joint(dccExAxis);
    for (int k = 0; k < 6; k++)
        if (fabs(r.pauseVel_Joint[k]) >= 0.000001) return 0;
    r.pauseDoneFlag = 1.0;
    r.pauseRecordFlag = 0;
    bool missed = false;
    for (int k = 0; k < 6; k++)
        if (fabs(r.pauseEndPos_Joint[k] - mpb.jC.v[k]) > mpb.posCmdDoneRange) missed = true;
    if (missed) {
        const double *e = r.pauseEndPos_Joint, *j = mpb.jC.v;
        Write_Log(LOG_INFO, "end0:%f %f %f %f %f %f", e[0], e[1], e[2], e[3], e[4], e[5]);
        Write_Log(LOG_INFO, "end1:%f %f %f %f %f %f", j[0], j[1], j[2], j[3], j[4], j[5]);
    }
    return 0;
}

int slowDownPauseComputePos_Cart(TRSF *curTrsf) {
    SLOWDOWN_PAUSE &r = mcb.slowDownPause;
    int mode = mpb.interMode;
    if (mode != CARTESIANLIN && mode != CARTESIANARC && mode != CARTESIANCIRCLE) return 0;
    if (r.pauseRecordFlag != 1) return 0;
    if (r.pauseCalcuFlag == 0) startCartBraking();
    double t = cb.numPoint / 1000.0;
    *curTrsf = brakedPose(r, cb, t);
    const VECT p = curTrsf->p;
    brakeExAxesCart(t);
    cb.numPoint++;
    // Done once the cycle sent has reached the braking's end: a braking
    // whose time is not a whole number of cycles still sends its end pose,
    // or the arm stands short of it and stops from speed in one cycle.
    if (t >= cb.dccTime) {
        r.pauseDoneFlag = 1.0;
        const VECT &e = r.pauseEndPos_Cart.p;
        double tol = mpb.posCmdDoneRange;
        if (fabs(p.x - e.x) > tol || fabs(p.y - e.y) > tol || fabs(p.z - e.z) > tol) {
            Write_Log(LOG_INFO, "end0:%f %f %f", e.x, e.y, e.z);
            Write_Log(LOG_INFO, "end1:%f %f %f", p.x, p.y, p.z);
            Write_Log(LOG_INFO, "dccTime:%f", cb.dccTime);
        }
    }
    return 0;
}

void slowDownPauseSetArcBrakeCoast(double seconds) { arcBrakeCoast = seconds > 0 ? seconds : 0; }

double slowDownPauseCartBrakeJointLoad(void) {
    CartBraking b = {};
    planBraking(mcb.slowDownPause, b);
    // The braking enters from the two cycles sent last.
    JNTS before = mpb.jCLast;
    for (int j = 0; j < 6; j++) before.v[j] -= mpb.jCvelRaw.v[j];
    const long cycles = (long)ceil(b.dccTime * 1000);
    const PATH_JOINT_LOAD load = pathJointLoadAtSpeed(&b, brakedFlangeAt, cycles, before, 0.001, mpb.jCLast, 0, 0);
    return load.solved ? load.accelRatio : 0;
}
