// Helpers shared by the kinematics sources.

#include "motionctl/kinematics/kinematics_internal.h"

#include <cmath>

#include "basetools/tools_config.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace kin {

bool toolNumOk(int toolNum) {
    if (toolNum >= 0 && toolNum < MAXTOOLNUM) return true;
    mcb.paraError = kxCtlToolNumError;
    return false;
}

bool workPieceNumOk(int workPieceNum) {
    if (workPieceNum >= 0 && workPieceNum < MAXWORKPIECENUM) return true;
    mcb.paraError = kxCtlWorkPieceNumError;
    return false;
}

TRSF poseToTrsf(double x, double y, double z, double a, double b, double c) {
    TRSF t;
    rpyToTrsf(&t, c, b, a);
    t.p = {x, y, z};
    return t;
}

TRSF toolToTrsf(const TOOL &t) { return poseToTrsf(t.x, t.y, t.z, t.a, t.b, t.c); }

void trsfToPose(const TRSF &t, const VECT &ref, double *pose6) {
    double rz = 0, ry = 0, rx = 0;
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

bool anyNaN(const double *j, int n) {
    for (int i = 0; i < n; i++) {
        if (std::isnan(j[i])) return true;
    }
    return false;
}

bool isHalfTurn(double angle) { return std::fabs(std::fabs(angle) - 180.0) < 0.000001; }

bool wristSingular(double j5, int robotType) {
    if (std::fabs(j5 - J5STRANGEPOSVALUE) < J5STRANGEPOSRANGE) return true;
    return (robotType == 901 || robotType == 902) && std::fabs(j5 - 180.0) < J5STRANGEPOSRANGE;
}

void persist(const char *file, const char *section, const char *key, double value) {
    ConfigWriteEntry(file, section, key, (float)value);
}

}  // namespace kin
