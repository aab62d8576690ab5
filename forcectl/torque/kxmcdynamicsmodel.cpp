// Rigid-body feed-forward of the dynamics mode: link-parameter sets by
// robot type, the three block wrappers, and the model selection with the
// guiding-acceleration bound of each family.

#include "forcectl/torque/kxmcdynamicsmodel.h"

#include <math.h>
#include <string.h>

#include <initializer_list>

#include "basetools/sharedword.h"
#include "ecathal_types.h"
#include "forcectl/dynamics/jmcGCkx10dynamicblock.h"
#include "forcectl/dynamics/jmckxHBdynamicblock.h"
#include "forcectl/dynamics/jmckxdynamicblock.h"
#include "forcectl/torque/jmcjointtorque.h"
#include "forcectl/torque/kxmcdualencoder.h"
#include "forcectl/torque/kxmcdynfilter.h"
#include "forcectl/torque/kxmcgravitytorque.h"
#include "forcectl/torque/kxmctorqueservices.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

double torque[6];
double joint_angle_load[6];

namespace {

// One link-parameter set: DH lengths d1, a2, a3, d4, d5, d6 (mm), link
// masses (kg), the robot type whose gravity-model link centres the set
// shares, and the rotor inertias of the drives.
//
// Link centres come from the gravity model's table of the same arm. Inertia
// tensors about the centres (kg*mm^2, xx, xy, xz, yy, yz, zz): set A's first
// link is the measured one; every other link of every set is a solid
// cylinder of the link's mass m and length L (its DH length) with radius
// L / 4, its axis along the link frame's z: xx = yy = m (3 r^2 + L^2) / 12,
// zz = m r^2 / 2, no products.
struct DynamicsSet {
    double sdh[6];
    double mass[6];
    int centreCode;
    double rotor[6];
};

// clang-format off
const DynamicsSet kSetA  = {{152, -425, -395, 102, 102, 100}, {4.64, 10.08, 2.71, 1.56, 1.56, 0.36}, 0, {1615598, 1615598, 1615598, 425520, 425520, 425520}};
const DynamicsSet kSetB1 = {{140, -280, -240, 102, 102, 100}, {2.37, 5.21, 2.31, 1.66, 1.66, 0.34}, 1, {657160, 657160, 657160, 425520, 425520, 425520}};
const DynamicsSet kSetB2 = {{140, -280, -240, 102, 102, 100}, {2.24, 4.94, 2.29, 1.56, 1.56, 0.36}, 4, {657160, 657160, 657160, 425520, 425520, 425520}};
const DynamicsSet kSetB3 = {{140, -280, -240, 102, 102, 100}, {2.24, 4.89, 2.29, 1.56, 1.58, 0.35}, 3, {657160, 657160, 657160, 425520, 425520, 425520}};
const DynamicsSet kSetB4 = {{140, -280, -240, 102, 102, 100}, {2.24, 4.94, 2.29, 1.56, 1.56, 0.36}, 4, {657160, 657160, 657160, 425520, 425520, 425520}};
const DynamicsSet kSetC1 = {{180, -700, -586, 195, 114, 106}, {12.7, 19.57, 3.87, 2.17, 2, 0.35}, 201, {17472660, 17472660, 1615598, 657160, 657160, 657160}};
const DynamicsSet kSetC2 = {{180, -700, -586, 159, 114, 106}, {11.97, 19.59, 3.7, 1.69, 1.69, 0.35}, 202, {17472660, 17472660, 1615598, 657160, 657160, 657160}};
const DynamicsSet kSetD1 = {{180, -520, -400, 195, 114, 106}, {12.7, 19.57, 3.87, 2.17, 2, 0.35}, 301, {17472660, 17472660, 1615598, 657160, 657160, 657160}};
const DynamicsSet kSetD2 = {{180, -520, -400, 159, 114, 106}, {11.97, 18.18, 3.22, 1.69, 1.69, 0.35}, 302, {17472660, 17472660, 1615598, 657160, 657160, 657160}};
const DynamicsSet kSetE  = {{215, -1000, -716, 166, 138, 120}, {20.79, 42.84, 9.88, 4.64, 4.64, 0.6}, 401, {49675000, 49675000, 26208990, 1615598, 1615598, 1615598}};
const DynamicsSet kSetH  = {{140, -420, 12, 360, 102, 100}, {2.26, 4.53, 1.56, 1.97, 1.56, 0.35}, 701, {657160, 657160, 425520, 425520, 425520, 425520}};
const DynamicsSet kSetF1 = {{140, -425, -395, 102, 102, 100}, {1.66, 3.74, 2, 1.17, 1.17, 0.28}, 702, {312933, 312933, 312933, 319140, 319140, 319140}};
const DynamicsSet kSetF2 = {{140, -280, -240, 102, 102, 100}, {1.66, 3.68, 1.81, 1.18, 1.18, 0.28}, 703, {156467, 156467, 156467, 177300, 177300, 177300}};
const DynamicsSet kSetG1 = {{140, -280, -240, 102, 102, 100}, {1.59, 3.41, 1.68, 1.14, 1.14, 0.35}, 901, {962147.94, 962147.94, 962147.94, 434072.94, 434072.94, 434072.94}};
const DynamicsSet kSetK  = {{180, -700, -586, 211, 114, 106}, {0, 0, 0, 0, 0, 0}, -1, {17472660, 17472660, 1615598, 657160, 657160, 657160}};
const DynamicsSet kSetG2 = {{150, -280, -240, 102, 102, 100}, {1.55, 3.34, 1.5, 1.1, 1.11, 0.35}, 903, {962147.94, 962147.94, 962147.94, 434072.94, 434072.94, 434072.94}};
const DynamicsSet kSetJ  = {{215, -700, -536, 166, 138, 120}, {20.64, 36.37, 8.41, 4.64, 4.64, 0.6}, 1001, {39740000, 39740000, 26208990, 1615598, 1615598, 1615598}};
// clang-format on

const double kSetAFirstInertia[6] = {9383.91, -58.83, -33.05, 7742.2, 222.87, 9324.49};

// Maximum guiding accelerations (rad/s^2) of the families that bound the
// sensor guiding torque.
const double kTwoPi = 2.0 * M_PI;
const double kAccSmall[6] = {kTwoPi, kTwoPi, kTwoPi, kTwoPi, kTwoPi, 3.0 * M_PI};
const double kAccMedium[6] = {kTwoPi / 3.0, kTwoPi / 3.0, M_PI, kTwoPi, kTwoPi, 3.0 * M_PI};
const double kAccLarge[6] = {M_PI / 4.0, M_PI / 4.0, M_PI / 3.0, kTwoPi, kTwoPi, 3.0 * M_PI};

enum ModelKind { kNoModel, kFloatModel, kHbModel, kGcModel };

struct Selection {
    ModelKind kind;
    const DynamicsSet *set;
    const double *acc;  // null: no guiding bound
};

Selection selectModel(int code)
{
    if (code == 0) return {kFloatModel, &kSetA, kAccSmall};
    if (code >= 1 && code <= 100) {
        const DynamicsSet *set = code == 1 ? &kSetB1 : code == 2 ? &kSetB2 : code == 3 ? &kSetB3 : &kSetB4;
        return {kFloatModel, set, kAccSmall};
    }
    if (code >= 101 && code <= 200) return {kFloatModel, &kSetA, kAccSmall};
    if (code >= 201 && code <= 300) return {kFloatModel, code == 201 ? &kSetC1 : &kSetC2, kAccMedium};
    if (code >= 301 && code <= 400) return {kFloatModel, code == 301 ? &kSetD1 : &kSetD2, kAccMedium};
    if (code >= 401 && code <= 500) return {kFloatModel, &kSetE, kAccLarge};
    if (code == 701 || (code >= 801 && code <= 900)) return {kHbModel, &kSetH, nullptr};
    if (code == 702) return {kFloatModel, &kSetF1, nullptr};
    if (code == 703) return {kFloatModel, &kSetF2, nullptr};
    if (code >= 704 && code <= 800) return {kNoModel, nullptr, nullptr};
    if (code == 901) return {kFloatModel, &kSetG1, nullptr};
    if (code == 902) return {kGcModel, &kSetK, nullptr};
    if (code == 903) return {kFloatModel, &kSetG2, nullptr};
    if (code >= 1001 && code <= 1100) return {kFloatModel, &kSetJ, nullptr};
    return {kFloatModel, &kSetA, nullptr};
}

// The set's link arrays in the wrappers' units: centres (18) and inertias
// (36) by the rule above.
void linkArrays(const DynamicsSet &set, double *centre, double *inertia)
{
    const double *c = kxmcGravityLinkCentres(set.centreCode);
    if (c != nullptr) memcpy(centre, c, 18 * sizeof *centre);
    else memset(centre, 0, 18 * sizeof *centre);
    if (&set == &kSetB2) centre[3] = 139.49;  // B2 differs from B4 only in link 2's x
    memset(inertia, 0, 36 * sizeof *inertia);
    for (int i = 0; i < 6; i++) {
        const double L = fabs(set.sdh[i]), r = L / 4.0, m = set.mass[i];
        double *I = inertia + 6 * i;
        I[0] = I[3] = m * (3.0 * r * r + L * L) / 12.0;
        I[5] = m * r * r / 2.0;
    }
    if (&set == &kSetA) memcpy(inertia, kSetAFirstInertia, sizeof kSetAFirstInertia);
}

// Steps 1 to 3 common to the wrappers: rates scaled to per second, the
// payload vector and the mounting's gravity.
void blockInputs(const JNTS &acc, double *vel, double *accel, const EX_LOAD &exLoad, double *load, double *g)
{
    for (int i = 0; i < 6; i++) {
        vel[i] = mpb.jCvel.v[i] * 1000.0;
        accel[i] = acc.v[i] * 1000.0 * 1000.0;
    }
    memset(load, 0, 10 * sizeof *load);
    load[0] = exLoad.mass;
    load[1] = exLoad.cmc.x;
    load[2] = exLoad.cmc.y;
    load[3] = exLoad.cmc.z;
    kxmcMountingGravity(g);
}

// Measured torques and angles through the payload filters (history in filt5,
// never cleared; the newest row is row 5 once six samples exist).
void filterMeasurements(void)
{
    filter &f = *kxmcJointFilter(5);
    float rated[6] = {0, 0, 0, 0, 0, 0};
    kxmcJointDefaultTorque(rated);
    if (f.index > 5) {
        memmove(f.j_pos[0], f.j_pos[1], 5 * sizeof f.j_pos[0]);
        memmove(f.prej_pos[0], f.prej_pos[1], 5 * sizeof f.prej_pos[0]);
        memmove(f.j_acc[0], f.j_acc[1], 5 * sizeof f.j_acc[0]);
        memmove(f.prej_acc[0], f.prej_acc[1], 5 * sizeof f.prej_acc[0]);
        f.index = 5;
    }
    const int row = f.index < 0 ? 0 : f.index;
    for (int i = 0; i < 6; i++) {
        double result = 0.0;
        f.j_pos[row][i] = how.currentFeedback[i] * 0.001 * rated[i] * 101.0;
        Loadbuttord(i, row, &result);
        f.prej_pos[row][i] = result;
        torque[i] = result;
        f.j_acc[row][i] = mpb.j6.v[i];
        LoadPosbuttord(i, row, &result);
        f.prej_acc[row][i] = result;
        joint_angle_load[i] = result;
    }
}

// The safety board's momentum, power and current limits as controller errors.
void safetyBoardLimits(void)
{
    if (mcb.safetyPara.safetyStopEnable != 2 || mcb.momentumPowerEnableFlag != 1) return;
    const uint16_t code = mcb.safetyPara.safetyIslandErrorCode;
    if (code == 0x1b) SharedStore(mcb.cmdPointError, kxCtlMomentumLimitError);
    else if (code == 0x1c) SharedStore(mcb.cmdPointError, kxCtlPowerLimitError);
    else if (code >= 0x1d && code <= 0x22) SharedStore(mcb.cmdPointError, kxCtlCurrentCmdOver);
}

}  // namespace

int kxjmckxdynamicblock(double *joint_pos, EX_LOAD exLoad, double *tau_res, float *paramSDH, float *inparaM,
                        float *inparaC, float *inparaI, float *inparaIj, float *, double MM[6][6])
{
    filterMeasurements();

    double vel[6], accel[6], load[10], g[3];
    blockInputs(mpb.jCaccRaw, vel, accel, exLoad, load, g);
    float angle[6], velF[6], accF[6], loadF[10], gF[3];
    for (int i = 0; i < 6; i++) {
        angle[i] = (float)joint_pos[i];
        velF[i] = (float)vel[i];
        accF[i] = (float)accel[i];
    }
    if (mcb.robotType == 3) {
        for (int i : {0, 1, 3, 5}) angle[i] = (float)(joint_pos[i] - 180.0);
    }
    for (int i = 0; i < 10; i++) loadF[i] = (float)load[i];
    for (int i = 0; i < 3; i++) gF[i] = (float)g[i];
    float tau[6], tauGravity[6], mass[36], coriolis[36];
    jmckxdynamicblock(paramSDH, angle, velF, accF, loadF, inparaM, inparaC, inparaI, inparaIj, gF, tau, tauGravity,
                      mass, coriolis);
    memset(MM, 0, 36 * sizeof(double));
    for (int i = 0; i < 6; i++) {
        MM[i][i] = mass[i + 6 * i];
        tau_res[i] = tau[i];
    }

    safetyBoardLimits();

    if (mpb.collisionMode == 1 || mpb.collisionMode == 2) {
        if (mpb.state == TGEN_SERVICE) {
            for (int i = 0; i < 6; i++) kxmcCollisionDetection(i, tau);
        } else {
            initCollisionDetection();
        }
    }
    kxmcJointFilter(5)->index++;
    return 0;
}

int kxHBjmckxdynamicblock(double *joint_pos, EX_LOAD exLoad, double *tau_res, double *paramSDH, double *inparaM,
                          double *inparaC, double *inparaI, double *inparaIj)
{
    double vel[6], accel[6], load[10], g[3];
    blockInputs(mpb.jCacc, vel, accel, exLoad, load, g);
    jmckxHBdynamicblock(paramSDH, joint_pos, vel, accel, load, inparaM, inparaC, inparaI, inparaIj, g, tau_res);
    return 0;
}

int kxGCjmckxdynamicblock(double *joint_pos, EX_LOAD exLoad, double *tau_res, double *paramSDH, double *inparaIj)
{
    double vel[6], accel[6], load[10], g[3];
    blockInputs(mpb.jCacc, vel, accel, exLoad, load, g);
    jmcGCkx10dynamicblock(paramSDH, joint_pos, vel, accel, load, inparaIj, g, tau_res);
    return 0;
}

int kxmcDynamicsModelTorque(const double *q, EX_LOAD exLoad, double *jointTorque, double MM[6][6], double *acc)
{
    memset(jointTorque, 0, 6 * sizeof *jointTorque);
    memset(MM, 0, 36 * sizeof(double));
    memset(acc, 0, 6 * sizeof *acc);
    const Selection s = selectModel(mcb.robotType);
    if (s.kind == kNoModel) return 0;
    double joints[6], sdh[6], mass[6], centre[18], inertia[36], rotor[6];
    memcpy(joints, q, sizeof joints);
    memcpy(sdh, s.set->sdh, sizeof sdh);
    memcpy(mass, s.set->mass, sizeof mass);
    memcpy(rotor, s.set->rotor, sizeof rotor);
    switch (s.kind) {
    case kFloatModel: {
        linkArrays(*s.set, centre, inertia);
        float sdhF[6], massF[6], centreF[18], inertiaF[36], rotorF[6], gain[6] = {0, 0, 0, 0, 0, 0};
        for (int i = 0; i < 6; i++) {
            sdhF[i] = (float)sdh[i];
            massF[i] = (float)mass[i];
            rotorF[i] = (float)rotor[i];
        }
        for (int i = 0; i < 18; i++) centreF[i] = (float)centre[i];
        for (int i = 0; i < 36; i++) inertiaF[i] = (float)inertia[i];
        kxjmckxdynamicblock(joints, exLoad, jointTorque, sdhF, massF, centreF, inertiaF, rotorF, gain, MM);
        break;
    }
    case kHbModel:
        linkArrays(*s.set, centre, inertia);
        kxHBjmckxdynamicblock(joints, exLoad, jointTorque, sdh, mass, centre, inertia, rotor);
        break;
    case kGcModel: kxGCjmckxdynamicblock(joints, exLoad, jointTorque, sdh, rotor); break;
    case kNoModel: break;
    }
    if (s.acc == nullptr) return 0;
    memcpy(acc, s.acc, 6 * sizeof *acc);
    return 1;
}
