// Interference zones.

#include "motionctl/iofault/jmcinterfere.h"

#include <stdio.h>

#include "basetools/sharedword.h"
#include "basetools/tools_config.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

// Keeps one joint-range zone and one box zone in mcb and decides on each call of atInterfereJudge
// whether either is violated. The setters check their arguments first, then change mcb, then write
// the same values to the INTERFERE_PARAM section through save. The judge works only from mcb and
// mpb: jointZoneHit compares joint values with their bounds, while cubeZoneHit turns the same kind
// of joint values into a TCP position and compares that with the box. A zone takes part only while
// its own on/off flag is 1.
void save(const char *key, double value)
{
    ConfigWriteEntry("/usr/local/etc/controller/user.config", "INTERFERE_PARAM", key, (float)value);
}

// Joints count from 0 in memory and from 1 in the keys: joint 0 with suffix MAX is saved as
// INTERFERE_J1_MAX.
void saveJoint(int joint, const char *suffix, double value)
{
    char key[32];
    snprintf(key, sizeof key, "INTERFERE_J%d_%s", joint + 1, suffix);
    save(key, value);
}

// The three keys of one corner, centre or length: "INTERFERE_X_MAX" ...
void savePoint(const char *suffix, const INTERFERE_POINT &p)
{
    const double v[3] = {p.x, p.y, p.z};
    char key[32];
    for (int i = 0; i < 3; i++) {
        snprintf(key, sizeof key, "INTERFERE_%c_%s", "XYZ"[i], suffix);
        save(key, v[i]);
    }
}

int setFlag(uint8_t &field, uint8_t status, const char *key)
{
    if (status > 1) return -1;
    field = status;
    save(key, status);
    return 0;
}

// The setter and the judge share this cap, so both cover the same joints: 4 axes give 4, 7 axes
// give 6.
int jointCount(void) { return mpb.sysJntsNo < 6 ? mpb.sysJntsNo : 6; }

const double *judgedJoints(uint8_t dataCheck) { return dataCheck == 0 ? mpb.jC.v : mpb.j6.v; }

bool jointZoneHit(void)
{
    const INTERFERE_JOINT &z = mcb.interfereJoint;
    if (z.setFlag_joint != 1) return false;
    const double *q = judgedJoints(z.dataCheck_joint);
    for (int j = 0; j < jointCount(); j++) {
        if (z.enable_joint[j] != 1) continue;
        // Both tests are strict, so a joint exactly on a bound hits in neither mode. With bounds
        // -10 and 30, a value of 5 hits in mode 0, 45 hits in mode 1, and 30 never does. One
        // enabled joint is enough for a hit.
        const bool inside = z.min_joint[j] < q[j] && q[j] < z.max_joint[j];
        const bool outside = q[j] < z.min_joint[j] || q[j] > z.max_joint[j];
        if (z.mode_joint == 0 ? inside : outside) return true;
    }
    return false;
}

// TCP position for the box: in the zone's own work-piece frame when the zone
// refers to one, else in the base. The user's work-piece table is left alone.
VECT cubeTcp(void)
{
    const INTERFERE_CUBE &z = mcb.interfereCube;
    TRSF flange;
    unsigned long config = 0;
    newFwdKinematics(&flange, &config, judgedJoints(z.dataCheck_cube));
    // Tools 20 to 39 get their position from trsfToEtcpInEtool and return here, so the zone's
    // work-piece frame is not applied to them.
    if (SharedLoad(mpb.toolNum) >= 20 && SharedLoad(mpb.toolNum) <= 39) {
        double x = 0, y = 0, zz = 0, r = 0, p = 0, w = 0;
        trsfToEtcpInEtool(SharedLoad(mpb.toolNum), flange, &x, &y, &zz, &r, &p, &w);
        return VECT{x, y, zz};
    }
    TRSF tcp = flange;
    // With tool 0 the flange itself is the point that is judged.
    if (SharedLoad(mpb.toolNum) != 0) {
        const TRSF activeTool = jmcLoadFrame(mpb.TOOL);
        multTrsf(&tcp, &flange, &activeTool);
    }
    if (z.refCoord_cube == 1 && z.wpNum_cube != 0) {
        const TOOL &f = z.wpCoord_cube;
        TRSF frame, inverse, inFrame;
        rpyToTrsf(&frame, f.c, f.b, f.a);
        // The origin is set after rpyToTrsf, so that call cannot overwrite it.
        frame.p = VECT{f.x, f.y, f.z};
        invertTrsf(&inverse, &frame);
        // The inverse frame times the TCP gives the TCP as seen from the frame. With an unrotated
        // frame at (100, 0, 0), a TCP at (150, 20, 30) becomes (50, 20, 30).
        multTrsf(&inFrame, &inverse, &tcp);
        return inFrame.p;
    }
    return tcp.p;
}

bool cubeZoneHit(void)
{
    const INTERFERE_CUBE &z = mcb.interfereCube;
    if (z.setFlag_cube != 1) return false;
    const VECT p = cubeTcp();
    INTERFERE_POINT lo = z.min_cube, hi = z.max_cube;
    // Half the edge length lies on each side of the centre: centre 100 and length 40 give 80 to
    // 120.
    if (z.calibMethod_cube == 1) {
        lo = {z.center_cube.x - z.length_cube.x / 2, z.center_cube.y - z.length_cube.y / 2,
              z.center_cube.z - z.length_cube.z / 2};
        hi = {z.center_cube.x + z.length_cube.x / 2, z.center_cube.y + z.length_cube.y / 2,
              z.center_cube.z + z.length_cube.z / 2};
    }
    const bool inside = lo.x < p.x && p.x < hi.x && lo.y < p.y && p.y < hi.y && lo.z < p.z && p.z < hi.z;
    // Mode 1 is the plain negation, so a TCP exactly on a face counts as a hit there, unlike a
    // joint on its bound.
    return z.mode_cube == 0 ? inside : !inside;
}

}  // namespace

int jmcSetInterfereStop(uint8_t status) { return setFlag(mcb.interfereStop, status, "INTERFERE_STOP"); }

int jmcJointInterfereOnOff(uint8_t status)
{
    return setFlag(mcb.interfereJoint.setFlag_joint, status, "INTERFERE_JOINT_SETFLAG");
}

int jmcCubeInterfereOnOff(uint8_t status)
{
    return setFlag(mcb.interfereCube.setFlag_cube, status, "INTERFERE_CUBE_SETFLAG");
}

int jmcSetJointInterferePara(uint8_t dataCheck, uint8_t mode, const uint8_t *jEnable, const double *jMin,
                             const double *jMax)
{
    if (dataCheck > 1 || mode > 1) return -1;
    const int n = jointCount();
    // Everything is checked before the first store, so a refusal leaves the old zone whole. The
    // bounds of disabled joints are not looked at, and equal bounds pass.
    for (int j = 0; j < n; j++) {
        if (jEnable[j] > 1) return -1;
        if (jEnable[j] != 1) continue;
        if (jMin[j] > jMax[j]) return -1;
        if (jMin[j] < jlc.jmin[j] || jMax[j] > jlc.jmax[j]) return -2;
    }
    INTERFERE_JOINT &z = mcb.interfereJoint;
    z.dataCheck_joint = dataCheck;
    z.mode_joint = mode;
    for (int j = 0; j < n; j++) {
        z.enable_joint[j] = jEnable[j];
        if (jEnable[j] != 1) continue;  // a disabled joint keeps its bounds
        z.max_joint[j] = jMax[j];
        z.min_joint[j] = jMin[j];
    }
    save("INTERFERE_JOINT_DATACHECK", dataCheck);
    save("INTERFERE_JOINT_MODE", mode);
    for (int j = 0; j < n; j++) {
        saveJoint(j, "ENABLE", z.enable_joint[j]);
        if (z.enable_joint[j] != 1) continue;
        saveJoint(j, "MAX", z.max_joint[j]);
        saveJoint(j, "MIN", z.min_joint[j]);
    }
    return 0;
}

int jmcSetCubeInterferePara(uint8_t refCoord, uint8_t wpNum, TOOL wpCoord, uint8_t dataCheck, uint8_t mode)
{
    if (refCoord > 1) return -1;
    // The number is checked even when refCoord is 0 and the frame goes unused.
    if (wpNum >= 20) {
        SharedStore(mcb.paraError, kxCtlWorkPieceNumError);
        return -1;
    }
    if (dataCheck > 1 || mode > 1) return -1;
    INTERFERE_CUBE &z = mcb.interfereCube;
    z.refCoord_cube = refCoord;
    z.wpNum_cube = wpNum;
    // The zone judges with this copy, so a later change of the work piece reaches it only through
    // another call.
    z.wpCoord_cube = wpCoord;
    z.dataCheck_cube = dataCheck;
    z.mode_cube = mode;
    save("INTERFERE_CUBE_REFCOORD", refCoord);
    save("INTERFERE_CUBE_COORDNUM", wpNum);
    save("INTERFERE_CUBE_COORD_X", wpCoord.x);
    save("INTERFERE_CUBE_COORD_Y", wpCoord.y);
    save("INTERFERE_CUBE_COORD_Z", wpCoord.z);
    save("INTERFERE_CUBE_COORD_A", wpCoord.a);
    save("INTERFERE_CUBE_COORD_B", wpCoord.b);
    save("INTERFERE_CUBE_COORD_C", wpCoord.c);
    save("INTERFERE_CUBE_DATACHECK", dataCheck);
    save("INTERFERE_CUBE_MODE", mode);
    return 0;
}

int jmcCubeInterfereCalibration_twoPoint(INTERFERE_POINT min, INTERFERE_POINT max)
{
    if (max.x < min.x || max.y < min.y || max.z < min.z) return -1;
    INTERFERE_CUBE &z = mcb.interfereCube;
    // Selects the corner form; a stored centre and length stay in mcb but are ignored until the
    // method is 1 again.
    z.calibMethod_cube = 0;
    z.min_cube = min;
    z.max_cube = max;
    save("INTERFERE_CUBE_METHOD", 0);
    savePoint("MAX", max);
    savePoint("MIN", min);
    return 0;
}

int jmcCubeInterfereCalibration_onePoint(INTERFERE_POINT center, INTERFERE_POINT length)
{
    if (length.x < 0 || length.y < 0 || length.z < 0) return -1;
    INTERFERE_CUBE &z = mcb.interfereCube;
    z.calibMethod_cube = 1;
    z.center_cube = center;
    z.length_cube = length;
    save("INTERFERE_CUBE_METHOD", 1);
    savePoint("CENTER", center);
    savePoint("LENGTH", length);
    return 0;
}

int atInterfereJudge(void)
{
    const bool jointHit = jointZoneHit();
    const bool cubeHit = cubeZoneHit();
    if (jointHit || cubeHit) {
        // The stop is requested on every call while the hit lasts; the output and the alarm below
        // do not depend on interfereStop.
        if (mcb.interfereStop == 1) jmcStop();
        doConfigHandle(15, 1);  // ATINTERFERE
        SharedStore(mcb.interfereAlarm, kxCtlEnterInterfereAlarm);
    } else {
        doConfigHandle(15, 0);
        SharedStore(mcb.interfereAlarm, kxCtlInterfereNoAlarm);
    }
    // The joint zone takes precedence: 1 is reported when both zones are hit, 2 only for the box
    // alone.
    SharedStore(mpb.interfereJointCubeFlag, jointHit ? 1 : (cubeHit ? 2 : 0));
    return 0;
}
