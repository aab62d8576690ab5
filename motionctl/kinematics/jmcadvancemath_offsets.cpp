// Remote centre of motion, pose offsets and two small getters.

#include <cmath>

#include "basetools/sharedword.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/kinematics/kinematics_internal.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

// Rotation by angle (radians) about the unit axis u.
ROTRSF rotationAbout(const VECT &u, double angle) {
    // Axis-angle formula; n, o and a are the columns of the matrix, and u must have length 1.
    // About z by 90 degrees, c is 0 and s and v are 1, which gives n (0, 1, 0), o (-1, 0, 0) and a
    // (0, 0, 1).
    const double c = std::cos(angle), s = std::sin(angle), v = 1 - c;
    ROTRSF r;
    r.n = {u.x * u.x * v + c, u.x * u.y * v + u.z * s, u.x * u.z * v - u.y * s};
    r.o = {u.x * u.y * v - u.z * s, u.y * u.y * v + c, u.y * u.z * v + u.x * s};
    r.a = {u.x * u.z * v + u.y * s, u.y * u.z * v - u.x * s, u.z * u.z * v + c};
    return r;
}

void persistRcm(uint8_t recorded, const VECT &p) {
    kin::persist(USER_CONFIG, "RCM_PARAM", "RCM_COORD_FLAG", recorded);
    kin::persist(USER_CONFIG, "RCM_PARAM", "RCM_COORD_X", p.x);
    kin::persist(USER_CONFIG, "RCM_PARAM", "RCM_COORD_Y", p.y);
    kin::persist(USER_CONFIG, "RCM_PARAM", "RCM_COORD_Z", p.z);
}

}  // namespace

// Takes exactly three points and uses their mean, so x values of 1, 2 and 6 give 3. The set flag
// is what later allows jmcRCMEnableDisable to switch on.
int jmcRCMCoordCalculate(const VECT *point, VECT *rcmCoord) {
    mcb.rcmCoord.x = (point[0].x + point[1].x + point[2].x) / 3.0;
    mcb.rcmCoord.y = (point[0].y + point[1].y + point[2].y) / 3.0;
    mcb.rcmCoord.z = (point[0].z + point[1].z + point[2].z) / 3.0;
    mcb.rcmRecordFlag = 1;
    *rcmCoord = mcb.rcmCoord;
    persistRcm(1, mcb.rcmCoord);
    return 0;
}

// Clears the flag and the persisted coordinates; mcb.rcmCoord keeps its old values in memory.
int jmcRCMCoordReset(void) {
    mcb.rcmRecordFlag = 0;
    persistRcm(0, VECT{0, 0, 0});
    return 0;
}

int jmcRCMEnableDisable(uint8_t status) {
    if (status > 1) return -1;
    // Switching on needs a recorded centre and has its own code, -2; switching off is accepted
    // without one.
    if (status == 1 && mcb.rcmRecordFlag == 0) return -2;
    mcb.rcmEnable = status;
    kin::persist(USER_CONFIG, "RCM_PARAM", "RCM_ENABLE", status);
    return 0;
}

// The translation is added along the fixed axes and the turns leave the position alone. For a pose
// turned 90 degrees about z, an x offset of 10 moves it by 10 in x, where jmcToolOffset would move
// it by 10 in y. The config of pos_after is not written.
int jmcBaseWorkPieceOffset(ROBCARTPOS pos_before, ROBCARTPOS offset, ROBCARTPOS *pos_after) {
    const TRSF before = kin::poseToTrsf(pos_before.x, pos_before.y, pos_before.z, pos_before.a, pos_before.b,
                                        pos_before.c);
    ROTRSF r = {before.n, before.o, before.a};
    // Turns about the fixed x, y, z axes in that order, each applied from
    // the left; angles within 1e-6 degrees of 0 are left out.
    const double angles[3] = {offset.a, offset.b, offset.c};
    const VECT axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; i++) {
        if (std::fabs(angles[i]) <= 1e-6) continue;
        const ROTRSF turn = rotationAbout(axes[i], (float)(angles[i] / 180) * M_PI);
        ROTRSF turned;
        // Writes to a separate matrix because r is still being read as the right-hand factor.
        multRotrsf(&turned, &turn, &r);
        r = turned;
    }
    TRSF after = {r.n, r.o, r.a, {0, 0, 0}};
    // The angles before the offset are the reference, not the shared rpyRef, so the new triple is
    // chosen relative to the old one.
    const VECT ref = {pos_before.a, pos_before.b, pos_before.c};
    double rz = 0, ry = 0, rx = 0;
    trsfToRpyRt(&rz, &ry, &rx, &after, &ref);
    pos_after->x = pos_before.x + offset.x;
    pos_after->y = pos_before.y + offset.y;
    pos_after->z = pos_before.z + offset.z;
    pos_after->a = (float)rx;
    pos_after->b = (float)ry;
    pos_after->c = (float)rz;
    return 0;
}

// The offset is multiplied on the right, so both its shift and its turn act in the pose's own
// axes.
int jmcToolOffset(ROBCARTPOS pos_before, ROBCARTPOS offset, ROBCARTPOS *pos_after) {
    const TRSF before = kin::poseToTrsf(pos_before.x, pos_before.y, pos_before.z, pos_before.a, pos_before.b,
                                        pos_before.c);
    const TRSF delta = kin::poseToTrsf(offset.x, offset.y, offset.z, offset.a, offset.b, offset.c);
    // Saved and put back around trsfToCart, so the caller's config survives whatever that call
    // writes to it.
    const int config = pos_after->config;
    kin::trsfToCart(kin::mult(before, delta), SharedLoadXyz(mpb.rpyRef), pos_after);
    pos_after->config = config;
    return 0;
}

int jmcGetMqLength(int *length) {
    *length = jmcMqLength();
    return 0;
}

int jmcGetRPYRef(VECT *rpyRef) {
    *rpyRef = SharedLoadXyz(mpb.rpyRef);
    return 0;
}
