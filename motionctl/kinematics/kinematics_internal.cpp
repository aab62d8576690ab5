// Helpers shared by the kinematics sources.

#include "motionctl/kinematics/kinematics_internal.h"

#include <cmath>

#include "basetools/sharedword.h"
#include "basetools/tools_config.h"
#include "basetools/tools_log.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace kin {

// The range is half open: 0 is valid and MAXTOOLNUM itself is not. The error word is stored on
// refusal alone, so a later good number leaves an earlier error standing.
bool toolNumOk(int toolNum) {
    if (toolNum >= 0 && toolNum < MAXTOOLNUM) return true;
    SharedStore(mcb.paraError, kxCtlToolNumError);
    return false;
}

bool workPieceNumOk(int workPieceNum) {
    if (workPieceNum >= 0 && workPieceNum < MAXWORKPIECENUM) return true;
    SharedStore(mcb.paraError, kxCtlWorkPieceNumError);
    return false;
}

TRSF poseToTrsf(double x, double y, double z, double a, double b, double c) {
    TRSF t;
    // The angles go in as z, y, x, the reverse of the pose order a, b, c; passing them in pose
    // order would swap the rotations about x and z.
    rpyToTrsf(&t, c, b, a);
    t.p = {x, y, z};
    return t;
}

TRSF toolToTrsf(const TOOL &t) { return poseToTrsf(t.x, t.y, t.z, t.a, t.b, t.c); }

void trsfToPose(const TRSF &t, const VECT &ref, double *pose6) {
    double rz = 0, ry = 0, rx = 0;
    // The angles come back z first and are stored x first, mirroring poseToTrsf, so a pose
    // survives the trip through a transform apart from the choice among equivalent angle triples.
    trsfToRpyRt(&rz, &ry, &rx, &t, &ref);
    pose6[0] = t.p.x;
    pose6[1] = t.p.y;
    pose6[2] = t.p.z;
    pose6[3] = rx;
    pose6[4] = ry;
    pose6[5] = rz;
}

void trsfToCart(const TRSF &t, const VECT &ref, ROBCARTPOS *pos) {
    double p[6];
    trsfToPose(t, ref, p);
    pos->x = (float)p[0];
    pos->y = (float)p[1];
    pos->z = (float)p[2];
    pos->a = (float)p[3];
    pos->b = (float)p[4];
    pos->c = (float)p[5];
}

TOOL trsfToTool(const TRSF &t, const VECT &ref) {
    double p[6];
    trsfToPose(t, ref, p);
    return TOOL{(float)p[0], (float)p[1], (float)p[2], (float)p[3], (float)p[4], (float)p[5]};
}

TRSF mult(const TRSF &a, const TRSF &b) {
    TRSF out;
    multTrsf(&out, &a, &b);
    return out;
}

TRSF inverse(const TRSF &t) {
    TRSF out;
    invertTrsf(&out, &t);
    return out;
}

TRSF identity() {
    TRSF t;
    unitTrsf(&t);
    return t;
}

// The solvers mark a failed solution with NaN joints, which an equality test cannot find because
// NaN differs even from itself. With n of 0 the result is false.
bool anyNaN(const double *j, int n) {
    for (int i = 0; i < n; i++) {
        if (std::isnan(j[i])) return true;
    }
    return false;
}

// The inner fabs folds both signs together: -179.9999995 becomes 179.9999995, 5e-7 from 180, and
// counts. Angles are not wrapped first, so 540 does not.
bool isHalfTurn(double angle) { return std::fabs(std::fabs(angle) - 180.0) < 0.000001; }

bool wristSingular(double j5, int robotType) {
    if (std::fabs(j5 - J5STRANGEPOSVALUE) < J5STRANGEPOSRANGE) return true;
    return (robotType == 901 || robotType == 902) && std::fabs(j5 - 180.0) < J5STRANGEPOSRANGE;
}

void writeJoints(const double *j, ROBPOS *pos) {
    pos->j1 = (float)j[0];
    pos->j2 = (float)j[1];
    pos->j3 = (float)j[2];
    pos->j4 = (float)j[3];
    pos->j5 = (float)j[4];
    pos->j6 = (float)j[5];
}

// Widening to double is exact, but the record holds floats, so joints read back can differ
// slightly from the doubles given to writeJoints.
void jointsOf(const ROBPOS &pos, double *j) {
    const float v[6] = {pos.j1, pos.j2, pos.j3, pos.j4, pos.j5, pos.j6};
    for (int i = 0; i < 6; i++) j[i] = v[i];
}

void writePose(const double *p, ROBPOS *pos) {
    pos->a1 = (float)p[0];
    pos->a2 = (float)p[1];
    pos->a3 = (float)p[2];
    pos->a4 = (float)p[3];
    pos->a5 = (float)p[4];
    pos->a6 = (float)p[5];
}

void poseOf(const ROBPOS &pos, double *p) {
    const float v[6] = {pos.a1, pos.a2, pos.a3, pos.a4, pos.a5, pos.a6};
    for (int i = 0; i < 6; i++) p[i] = v[i];
}

void cartOf(const ROBCARTPOS &c, double *p) {
    const float v[6] = {c.x, c.y, c.z, c.a, c.b, c.c};
    for (int i = 0; i < 6; i++) p[i] = v[i];
}

bool ambiguousAngles(const double *want) {
    return isHalfTurn(want[3]) || isHalfTurn(want[4]) || isHalfTurn(want[5]);
}

PoseCheck checkPose(const double *want, const double *got) {
    bool all = true, position = true;
    for (int i = 0; i < 6; i++) {
        // The difference is not wrapped: 179.9 against -179.9 gives 359.8 and is not close. A NaN
        // in either pose makes the comparison false, so it cannot pass as a match.
        const bool close = std::fabs(want[i] - got[i]) <= POSDIFF;
        all = all && close;
        if (i < 3) position = position && close;
    }
    if (all) return PoseCheck::Match;
    // With 180 wanted and -180 found, the angle differs by 360 while the position agrees, which
    // gives PositionOnly. The same gap with no wanted angle at a half turn is a Mismatch.
    return ambiguousAngles(want) && position ? PoseCheck::PositionOnly : PoseCheck::Mismatch;
}

void logJointLimits(const char *prefix) {
    Write_Log(LOG_ERR, "%s jmin:%f %f %f %f %f %f", prefix, jlc.jmin[0], jlc.jmin[1], jlc.jmin[2], jlc.jmin[3],
              jlc.jmin[4], jlc.jmin[5]);
    Write_Log(LOG_ERR, "%s jmax:%f %f %f %f %f %f", prefix, jlc.jmax[0], jlc.jmax[1], jlc.jmax[2], jlc.jmax[3],
              jlc.jmax[4], jlc.jmax[5]);
}

void persist(const char *file, const char *section, const char *key, double value) {
    ConfigWriteEntry(file, section, key, (float)value);
}

}  // namespace kin
