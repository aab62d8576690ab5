// Gravity of the mounted arm: the mounting and gravity-teach setters with
// their keys, the routing of the gravity model by mounting and robot type,
// and the built-in static model with one link set per arm variant.

#include "forcectl/torque/kxmcgravitytorque.h"

#include <math.h>
#include <stdio.h>

#include <initializer_list>

#include "basetools/sharedword.h"
#include "basetools/tools_config.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

// Works out the joint torques that hold the arm and its payload against gravity, and keeps the
// mounting and teach settings this depends on. The setters check their input, update the shared
// parameter block and write the same values to this file. In the cycle, kxmcNewGravityTorque reads
// the mounting position and robot type and passes the request to a library model or to the
// built-in one. The built-in path turns the tilt angles into a gravity vector, picks a link set by
// robot type and hands both to kxmcInvGravity. That function works on its arguments alone, so it
// can be called with other arms too.
const char kUserConfig[] = "/usr/local/etc/controller/user.config";

// Standard-DH lengths d1, a2, a3, d4, d5, d6 (mm), link masses (kg) and link
// centres of mass (mm, each in the frame at the distal end of its link).
struct LinkSet {
    double sdh[6];
    double mass[6];
    // Three values for each link, x, y and z: link i, counted from 0, starts at entry 3 * i.
    double centre[18];
};

// clang-format off
const LinkSet kSetA = {{152, -425, -395, 102, 102, 100}, {4.64, 10.08, 2.71, 1.56, 1.56, 0.36}, {-0.19, -18.28, 2.26, 212.47, 0, 121.2, 122.62, 0.17, 12.59, 0.05, -2.33, 14.68, -0.05, 2.33, 14.68, 0.93, 0.81, -20.05}};
const LinkSet kSetB = {{140, -280, -240, 102, 102, 100}, {2.37, 5.21, 2.31, 1.66, 1.66, 0.34}, {0.02, -10.77, 2.16, 139.64, 0, 104.21, 49.09, -0.01, 7.84, -0.02, -2.13, 9.03, 0.02, 2.12, 9.02, 1.47, -0.28, -19.94}};
const LinkSet kSetC = {{140, -280, -240, 102, 102, 100}, {2.24, 4.89, 2.29, 1.56, 1.58, 0.35}, {0.11, 16.24, 2.21, 139.48, 0, 98.99, 59.01, 0.08, 13, 0.05, -2.33, 14.69, -0.05, 2.33, 14.69, 1.61, 1.12, -19.91}};
const LinkSet kSetD = {{140, -280, -240, 102, 102, 100}, {2.24, 4.94, 2.29, 1.56, 1.56, 0.36}, {-0.05, -15.92, 2.26, 130.49, 0, 99.54, 58.99, 0.08, 12.99, 0.05, -2.33, 14.67, -0.05, 2.33, 14.67, -0.55, -1.11, -20.05}};
const LinkSet kSetE = {{180, -700, -586, 195, 114, 106}, {12.7, 19.57, 3.87, 2.17, 2, 0.35}, {0, -24.27, 3.75, 491.29, -0.03, 165.79, 169.53, -0.01, 50.02, -44.97, -6.92, -2.84, -0.02, 2.58, 5.66, -0.14, -1.54, -20.27}};
const LinkSet kSetF = {{180, -700, -586, 159, 114, 106}, {11.97, 19.59, 3.7, 1.69, 1.69, 0.35}, {-0.1, -26.12, 4.04, 480.27, 0.01, 164.68, 211.22, 0.11, 54.21, 0.12, -3, 12.18, -0.12, 3, 12.18, 1.24, 0.85, -20.34}};
const LinkSet kSetG = {{180, -520, -400, 195, 114, 106}, {12.7, 19.57, 3.87, 2.17, 2, 0.35}, {0.03, -25.7, 3.78, 364.73, -0.04, 164.55, 102.33, 0.03, 51.01, 0.04, -7.64, 5.39, -0.04, 2.59, 5.83, -0.14, -1.54, -20.27}};
const LinkSet kSetH = {{180, -520, -400, 159, 114, 106}, {11.97, 18.18, 3.22, 1.69, 1.69, 0.35}, {-0.1, -26.12, 4.04, 364.4, 0.01, 163.09, 135.03, 0.12, 55.58, 0.12, -3, 12.18, -0.12, 3, 12.18, 1.24, 0.85, -20.34}};
const LinkSet kSetI = {{215, -1000, -716, 166, 138, 120}, {20.79, 42.84, 9.88, 4.64, 4.64, 0.6}, {-0.19, -36.57, 5.68, 605.25, 0.06, 202.94, 262.84, 0.22, 43.08, 0.23, -2.28, 18.42, -0.23, 2.28, 18.42, -2.11, -1.96, -20.38}};
const LinkSet kSetJ = {{140, -420, 12, 360, 102, 100}, {2.26, 4.53, 1.56, 1.97, 1.56, 0.35}, {-0.11, -16.1, 2.16, 245.09, 0.04, 100.93, -0.05, 2.33, 14.67, -0.06, 38.54, 11.65, -0.05, 2.33, 14.67, -1.51, -1.37, -19.91}};
const LinkSet kSetK = {{140, -425, -395, 102, 102, 100}, {1.54, 3.49, 2, 1.17, 1.17, 0.28}, {-0.01, -14.27, 1.37, 212.5, 0, 101.43, 114.17, 0.08, 9.92, 0.07, -2.18, 12.48, -0.07, 2.18, 12.48, 1.9, 1.6, -20.08}};
const LinkSet kSetL = {{140, -280, -240, 102, 102, 100}, {1.66, 3.68, 1.81, 1.18, 1.18, 0.28}, {-0.06, -13.58, 1.68, 140.11, 0, 101.71, 63.49, 0.1, 10.94, 0.07, -2.18, 12.48, -0.07, 2.18, 12.48, 1.81, 1.33, -20.41}};
const LinkSet kSetM = {{140, -280, -240, 102, 102, 100}, {1.59, 3.41, 1.68, 1.14, 1.14, 0.35}, {-0.11, -14.84, 1.91, 140, 0, 100.14, 62.54, 0.11, 12.4, 0.05, -2.29, 13.75, -0.06, 2.28, 13.74, -1.51, -1.37, -19.91}};
const LinkSet kSetN = {{150, -280, -240, 102, 102, 100}, {1.55, 3.34, 1.5, 1.1, 1.11, 0.35}, {-0.11, -14.5, 1.53, 140, 0, 100.52, 47.11, 0.06, 12.14, 0.05, -1.54, 13.61, -0.07, 1.53, 13.59, -1.51, -1.37, -19.91}};
const LinkSet kSetO = {{215, -700, -536, 166, 138, 120}, {20.64, 36.37, 8.41, 4.64, 4.64, 0.6}, {-0.22, -37.39, 5.59, 440.73, 0.05, 198.7, 185.64, 0.25, 45.82, 0.23, -2.29, 18.6, -0.23, 2.29, 18.6, -2.11, -1.96, -20.38}};
// clang-format on

// The link set of the built-in model; none for the codes it has no arm of.
const LinkSet *linkSetOf(int code)
{
    // Code 0 shares set A with the 101..200 family.
    if (code == 0 || (code >= 101 && code <= 200)) return &kSetA;
    if (code >= 1 && code <= 100) return code <= 2 ? &kSetB : code == 3 ? &kSetC : &kSetD;
    if (code >= 201 && code <= 300) return code == 201 ? &kSetE : &kSetF;
    if (code >= 301 && code <= 400) return code == 301 ? &kSetG : &kSetH;
    if (code >= 401 && code <= 500) return &kSetI;
    // Codes 704 to 800 get no set, and callers have to handle the null.
    if (code >= 701 && code <= 800) return code == 701 ? &kSetJ : code == 702 ? &kSetK : code == 703 ? &kSetL : nullptr;
    if (code >= 801 && code <= 900) return nullptr;
    if (code == 901) return &kSetM;
    if (code == 902) return nullptr;
    if (code == 903) return &kSetN;
    if (code >= 1001 && code <= 1100) return &kSetO;
    // Takes what no range above claims, for example 501 to 700, 904 to 1000 and codes over 1100.
    return &kSetA;
}

typedef int (*LibraryGravity)(const JNTS *, const EX_LOAD *, JNTS *, int);

// kNothing makes kxmcNewGravityTorque return without writing the torques; it does not mean zero
// torque.
enum Route { kNothing, kBuiltIn, kLibrary };

// The gravity source of a code under the three plain mountings, with the
// library's variant code.
Route routeOf(int code, int *variant)
{
    *variant = 101;
    // Has to come before the ranges below, which would otherwise send code 3 to library variant 1
    // and code 103 to variant 101.
    if (code == 3 || code == 103 || (code >= 701 && code <= 800) || (code >= 1001 && code <= 1100)) return kBuiltIn;
    if ((code >= 501 && code <= 700) || (code >= 801 && code <= 900)) return kNothing;
    // Single codes are tested ahead of the range that contains them: 202 gives variant 202, while
    // 201 and 205 both give 201. A code outside these ranges, such as 901, keeps the 101 set at
    // the top.
    if (code == 0) *variant = 101;
    else if (code == 2) *variant = 2;
    else if (code >= 1 && code <= 100) *variant = 1;
    else if (code == 102) *variant = 102;
    else if (code >= 101 && code <= 200) *variant = 101;
    else if (code == 202) *variant = 202;
    else if (code >= 201 && code <= 300) *variant = 201;
    else if (code == 302) *variant = 302;
    else if (code >= 301 && code <= 400) *variant = 301;
    else if (code == 402) *variant = 402;
    else if (code >= 401 && code <= 500) *variant = 401;
    return kLibrary;
}

// The value is stored in single precision, so what is read back can differ slightly from the
// double kept in memory.
void saveUser(const char *section, const char *key, double value)
{
    ConfigWriteEntry(kUserConfig, section, key, (float)value);
}

// The format needs exactly one %d, which receives the joint number 1 to 6 and not the array index.
void saveSeries(const char *format, const double *values)
{
    char key[40];
    for (int i = 0; i < 6; i++) {
        snprintf(key, sizeof key, format, i + 1);
        saveUser("TEST_PARAM", key, values[i]);
    }
}

bool inAngleRange(double angle) { return angle >= -360.0 && angle <= 360.0; }  // NaN fails

}  // namespace

// Version 2 is accepted for all robot types. Version 1 is refused for code 3 and for codes above
// 400, version 0 for 501..700 and 801..900. Asking for version 1 on code 402 therefore returns -1
// with version 2 active, while a status above 2 returns -1 and changes nothing.
int jmcgravityTeachVersionOnOff(uint8_t status)
{
    if (status > 2) return -1;
    const int code = mcb.robotType;
    const bool refused = (status == 1 && code > 400) ||
                         (status == 0 && ((code >= 501 && code <= 700) || (code >= 801 && code <= 900))) ||
                         (status == 1 && code == 3);
    if (refused) {
        mcb.newTeachEnable = 2;  // in memory only: the file keeps the old version
        return -1;
    }
    // From here on the request is accepted. The gains are rebuilt for versions 0 and 2 as well,
    // and the inertial gains go back to 1, replacing values set before.
    mcb.newTeachEnable = status;
    for (int i = 0; i < 6; i++) {
        mcb.newTeachGain[i] = mcb.newTeachGainGAdj[i] * 1.43;
        mcb.newTeachGainKf[i] = 1.0;
    }
    // Joints 2 and 3 replace the 1.43 the loop has just given them, so these lines must follow it.
    // With adjustments of 1 the gains are 1.43, 1.23, 1.23, 1.43, 1.43, 1.43.
    mcb.newTeachGain[1] = mcb.newTeachGainGAdj[1] * 1.23;
    mcb.newTeachGain[2] = mcb.newTeachGainGAdj[2] * 1.23;
    saveUser("TEST_PARAM", "NEW_TEACH_ENABLE", status);
    saveSeries("NEW_TEACH_GAIN%d", mcb.newTeachGain);
    saveSeries("NEW_TEACH_GAIN_KF%d", mcb.newTeachGainKf);
    return 0;
}

// Stores the position alone. The tilt angles, from which the built-in model takes its gravity
// direction, keep their values.
int jmcSetRobotInstallPos(uint8_t installPos)
{
    if (installPos > 3) return -1;
    SharedStore(mcb.robotInstallPos, installPos);
    saveUser("USER_PARAM", "INSTALL_POS", installPos);
    return 0;
}

int jmcSetRobotInstallAngle(double yangle, double zangle)
{
    // Both angles are checked before either is stored, so a refused call leaves the mounting as it
    // was.
    if (!inAngleRange(yangle) || !inAngleRange(zangle)) return -1;
    // The motion thread takes the mounting every cycle, each angle whole.
    SharedStore(mcb.robotInstallYangle, yangle);
    SharedStore(mcb.robotInstallZangle, zangle);
    saveUser("USER_PARAM", "INSTALL_YANGLE", yangle);
    saveUser("USER_PARAM", "INSTALL_ZANGLE", zangle);
    int position = -1;
    // With Z at 0, a Y of 0, 90 or 180 gives floor, wall or ceiling. The comparison is exact;
    // another pair, such as Y 45 and Z 0, leaves the stored position unchanged.
    if (zangle == 0.0) position = yangle == 0.0 ? 0 : yangle == 90.0 ? 1 : yangle == 180.0 ? 2 : -1;
    if (position >= 0) {
        SharedStore(mcb.robotInstallPos, (uint8_t)position);
        saveUser("USER_PARAM", "INSTALL_POS", position);
    }
    return 0;
}

int jmcGetRobotInstallAngle(double *yangle, double *zangle)
{
    *yangle = SharedLoad(mcb.robotInstallYangle);
    *zangle = SharedLoad(mcb.robotInstallZangle);
    return 0;
}

// The torques are written by the chosen model alone. For a robot type routed to kNothing, or a
// position above 3, gtorque keeps what the caller put there, although the return value is still 0.
int kxmcNewGravityTorque(JNTS *q, EX_LOAD *exload, JNTS *gtorque)
{
    // Indexed by mounting position, so the order must stay floor, wall, ceiling.
    static const LibraryGravity kLibrary3[3] = {jmcDynComGravityExload, jmcDynComGravityExloadWall,
                                                jmcDynComGravityExloadCeiling};
    // Read once into a local, so that the range checks and the table index use the same value even
    // if a setter stores a new one in between.
    const int position = SharedLoad(mcb.robotInstallPos);
    // A free tilt goes to the built-in model whatever the robot type, ahead of the routing.
    if (position == 3) return kxmcGravityTorque(q, exload, gtorque);
    if (position > 3) return 0;
    int variant = 0;
    switch (routeOf(mcb.robotType, &variant)) {
    case kBuiltIn: kxmcGravityTorque(q, exload, gtorque); break;
    case kLibrary: kLibrary3[position](q, exload, gtorque, variant); break;
    case kNothing: break;
    }
    return 0;
}

void kxmcMountingGravity(double *g)
{
    const double y = SharedLoad(mcb.robotInstallYangle) * M_PI / 180.0;
    const double z = SharedLoad(mcb.robotInstallZangle) * M_PI / 180.0;
    // Each inner brace is a column (n, o, a) of the matrix, not a row.
    ROTRSF ry = {{cos(y), 0, -sin(y)}, {0, 1, 0}, {sin(y), 0, cos(y)}};
    ROTRSF rz = {{cos(z), sin(z), 0}, {-sin(z), cos(z), 0}, {0, 0, 1}};
    ROTRSF r;
    // The order matters: Y times Z gives the third row (-sin Y cos Z, sin Y sin Z, cos Y). Y 90
    // and Z 0 then yield gravity (9.8, 0, 0), and Y 180 yields (0, 0, 9.8), apart from rounding.
    multRotrsf(&r, &ry, &rz);
    // Gravity in the base frame: R^T (0, 0, -9.8), minus 9.8 times R's third row.
    g[0] = -9.8 * r.n.z;
    g[1] = -9.8 * r.o.z;
    g[2] = -9.8 * r.a.z;
}

// Returns a pointer into constant data: callers do not free it, and must check for null.
const double *kxmcGravityLinkCentres(int code)
{
    const LinkSet *set = linkSetOf(code);
    return set != nullptr ? set->centre : nullptr;
}

int kxmcGravityTorque(JNTS *q, EX_LOAD *exload, JNTS *gtorque)
{
    double g[3];
    kxmcMountingGravity(g);
    // Follows the Extload layout of kxmcInvGravity: mass in kg, centre in mm, then six entries it
    // does not read.
    const double load[10] = {exload->mass, exload->cmc.x, exload->cmc.y, exload->cmc.z, 0, 0, 0, 0, 0, 0};
    double joints[6];
    for (int i = 0; i < 6; i++) joints[i] = q->v[i];
    if (mcb.robotType == 3) {
        // Joints 1, 2, 4 and 6 of robot type 3 are counted half a turn away from the model's
        // angles, so 180 degrees enters as 0. The change is made on a local copy, and q stays as
        // it was.
        for (int i : {0, 1, 3, 5}) joints[i] -= 180.0;
    }
    // Starts at zero so that a robot type without a link set gets six zero torques. Here gtorque
    // is always written, unlike in the kNothing route.
    double torq[6] = {0, 0, 0, 0, 0, 0};
    const LinkSet *set = linkSetOf(mcb.robotType);
    if (set != nullptr) kxmcInvGravity(set->sdh, set->mass, set->centre, load, g, joints, torq);
    for (int i = 0; i < 6; i++) gtorque->v[i] = torq[i];
    return 0;
}

// Goes outward once to place the joint axes and link centres in the base frame, then inward once
// to sum up what each joint carries. Lengths come in as mm and are used as m, which makes the
// torques N*m.
void kxmcInvGravity(const double *paramSDH, const double *paramM, const double *paramC, const double *Extload,
                    const double *Gravity, const double *joint_position, double *torq)
{
    // Cosine and sine of the link twists 90, 0, 0, 90, -90 and 0 degrees, written as exact numbers
    // to keep rounding out of the transforms.
    static const double kCosAlpha[6] = {0, 1, 1, 0, 0, 1};
    static const double kSinAlpha[6] = {1, 0, 0, 1, -1, 0};
    const double d[6] = {paramSDH[0] * 0.001, 0, 0, paramSDH[3] * 0.001, paramSDH[4] * 0.001, paramSDH[5] * 0.001};
    // The sign given for a2 and a3 has no effect: -425 and 425 both become -0.425 m.
    const double a[6] = {0, -fabs(paramSDH[1]) * 0.001, -fabs(paramSDH[2]) * 0.001, 0, 0, 0};

    double mass[6], centre[6][3];
    for (int i = 0; i < 6; i++) {
        mass[i] = paramM[i];
        for (int k = 0; k < 3; k++) centre[i][k] = paramC[3 * i + k] * 0.001;
    }
    // Link 6 and the payload are one body; a combined mass of zero holds nothing.
    const double m6 = paramM[5] + Extload[0];
    // Guards the division below. With a link of 0.36 kg at z -20.05 mm and a payload of 2 kg at z
    // 50 mm, the shared centre is (-0.007218 + 0.1) / 2.36 = 0.0393 m.
    if (fabs(m6) > 1e-12) {
        for (int k = 0; k < 3; k++) centre[5][k] = (paramM[5] * centre[5][k] + Extload[0] * Extload[1 + k] * 0.001) / m6;
        mass[5] = m6;
    } else {
        mass[5] = 0.0;
    }

    // Frame j-1 of joint j: its z axis and origin; the weighted link centres.
    double R[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, o[3] = {0, 0, 0};
    double axis[6][3], origin[6][3], moment[6][3];
    for (int i = 0; i < 6; i++) {
        // Saved before the transform is applied, because joint i turns about the z axis of the
        // frame ahead of it. For joint 1 that is (0, 0, 1) through the base origin.
        for (int k = 0; k < 3; k++) {
            axis[i][k] = R[k][2];
            origin[i][k] = o[k];
        }
        const double th = joint_position[i] * M_PI / 180.0;
        const double ct = cos(th), st = sin(th), ca = kCosAlpha[i], sa = kSinAlpha[i];
        // Denavit-Hartenberg transform of the joint: the rotation in the first three columns, the
        // offset in the last.
        const double L[3][4] = {{ct, -st * ca, st * sa, a[i] * ct}, {st, ct * ca, -ct * sa, a[i] * st}, {0, sa, ca, d[i]}};
        // Temporaries are needed because each new entry still reads the old R and o.
        double next[3][3], p[3];
        for (int r = 0; r < 3; r++) {
            for (int c = 0; c < 3; c++) next[r][c] = R[r][0] * L[0][c] + R[r][1] * L[1][c] + R[r][2] * L[2][c];
            p[r] = o[r] + R[r][0] * L[0][3] + R[r][1] * L[1][3] + R[r][2] * L[2][3];
        }
        for (int r = 0; r < 3; r++) {
            for (int c = 0; c < 3; c++) R[r][c] = next[r][c];
            o[r] = p[r];
        }
        // The centres are given in the frame at the far end of the link, so R and o must already
        // include this joint.
        for (int r = 0; r < 3; r++)
            moment[i][r] = mass[i] * (o[r] + R[r][0] * centre[i][0] + R[r][1] * centre[i][1] + R[r][2] * centre[i][2]);
    }
    // tau_j = -z_(j-1) . ((sum m_i p_i - M_j o_(j-1)) x g) over the links i >= j.
    double sumMoment[3] = {0, 0, 0}, sumMass = 0;
    // Running from the last joint inward lets each joint add its own link to the sums of those
    // beyond it, so no link is summed twice.
    for (int j = 5; j >= 0; j--) {
        for (int k = 0; k < 3; k++) sumMoment[k] += moment[j][k];
        sumMass += mass[j];
        // Mass times lever arm from the joint's origin to the common centre of the links it
        // carries, found without dividing by the mass.
        const double r[3] = {sumMoment[0] - sumMass * origin[j][0], sumMoment[1] - sumMass * origin[j][1],
                             sumMoment[2] - sumMass * origin[j][2]};
        const double cr[3] = {r[1] * Gravity[2] - r[2] * Gravity[1], r[2] * Gravity[0] - r[0] * Gravity[2],
                              r[0] * Gravity[1] - r[1] * Gravity[0]};
        // The minus sign turns the gravity moment into the torque that holds against it. With r
        // (1, 0, 0) kg*m, gravity (0, 0, -9.8) and axis (0, -1, 0), the cross product is (0, 9.8,
        // 0) and the torque +9.8 N*m.
        torq[j] = -(axis[j][0] * cr[0] + axis[j][1] * cr[1] + axis[j][2] * cr[2]);
    }
}
