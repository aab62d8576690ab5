// Status getters of the feedback channels. The display poses place a model
// of each link for the clients' three-dimensional view of the arm: the
// joint frames of the standard DH chain, shifted and turned onto the
// display frames of each family's link models.

#include "forcectl/torque/kxmcstatusgetters.h"

#include <math.h>
#include <string.h>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "jubomath.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "trajplan/kinematicmodel/kxmckinematicblock.h"

namespace {

// Display dimensions (m): a2, a3, d1, d4, d5, d6 and the offsets z1..z5.
struct DisplayRow {
    // Both bounds are inclusive, so a row for a single code repeats it, as in 101, 101.
    int low, high;
    double a2, a3, d1, d4, d5, d6, z[5];
};

// The ranges are disjoint, so the order of the rows does not affect the lookup; a new row that
// overlapped another would make the first match win. A row of zeros puts the origin of each
// display frame at the base and leaves just the turns.
const DisplayRow kDisplayRows[] = {
    {1, 1, -0.28, -0.24, 0.14, 0.102, 0.102, 0.1, {0.08, 0.185, 0.185, -0.165, -0.165}},
    {2, 2, -0.28, -0.24, 0.14, 0.102, 0.102, 0.1, {0.055, 0.17, 0.17, -0.15, -0.15}},
    {3, 100, -0.28, -0.24, 0.14, 0.102, 0.102, 0.1, {0, 0, 0, 0, 0}},
    {101, 101, -0.425, -0.395, 0.152, 0.13, 0.102, 0.1, {0.075, 0.215, 0.215, -0.165, -0.165}},
    {102, 102, -0.425, -0.395, 0.152, 0.13, 0.102, 0.1, {0.085, 0.215, 0.215, -0.193, -0.165}},
    {103, 103, -0.425, -0.395, 0.152, 0.102, 0.102, 0.1, {0.08, 0.21, 0.21, -0.15, -0.15}},
    {201, 201, -0.7, -0.586, 0.18, 0.195, 0.114, 0.106, {0.105, 0.29, 0.27, -0.221, -0.185}},
    {202, 202, -0.7, -0.586, 0.18, 0.159, 0.114, 0.106, {0.09, 0.275, 0.255, -0.17, -0.17}},
    {301, 301, -0.52, -0.4, 0.18, 0.195, 0.114, 0.106, {0.105, 0.29, 0.27, -0.221, -0.185}},
    {302, 302, -0.52, -0.4, 0.18, 0.159, 0.114, 0.106, {0.09, 0.275, 0.255, -0.17, -0.17}},
    {104, 200, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0, 0}},
    {203, 300, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0, 0}},
    {303, 400, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0, 0}},
    {401, 500, -1, -0.716, 0.215, 0.166, 0.138, 0.12, {0.12, 0.35, 0.33, -0.2, -0.2}},
    {1001, 1100, -0.7, -0.536, 0.215, 0.166, 0.138, 0.12, {0.12, 0.351, 0.331, -0.2, -0.2}},
};
// Used for codes that no row covers, such as 0, 600 or 1101. Its low and high are not read.
const DisplayRow kOtherCodes = {0, 0, -0.425, -0.395, 0.152, 0.102, 0.102, 0.1, {0.06, 0.2, 0.2, -0.15, -0.15}};

// The result refers to a constant table, so the caller may keep it without a copy.
const DisplayRow &displayRow(int robotType)
{
    for (const DisplayRow &row : kDisplayRows)
        if (robotType >= row.low && robotType <= row.high) return row;
    return kOtherCodes;
}

// Angles are in degrees, unlike the radians given to TransMatSDHTR below.
TRSF rotation(double rz, double ry, double rx)
{
    TRSF t = {};
    rpyToTrsf(&t, rz, ry, rx);
    return t;
}

TRSF translation(double x, double y, double z)
{
    TRSF t;
    unitTrsf(&t);
    t.p = VECT{x, y, z};
    return t;
}

// frame = frame * a * b * c
void rightMult(TRSF *frame, const TRSF &a, const TRSF &b, const TRSF &c)
{
    // The temporaries keep the output of each product apart from its inputs; frame is written only
    // by the last product, which no longer reads it.
    TRSF t1, t2;
    multTrsf(&t1, frame, &a);
    multTrsf(&t2, &t1, &b);
    multTrsf(frame, &t2, &c);
}

void poseOf(const TRSF &frame, double *pose)
{
    QTRN q;
    trsfToQtrn(&q, &frame);
    pose[0] = q.c;
    pose[1] = q.v.x;
    pose[2] = q.v.y;
    pose[3] = q.v.z;
    pose[4] = frame.p.x;
    pose[5] = frame.p.y;
    pose[6] = frame.p.z;
}

}  // namespace

// A joint flag needs the zone to be set and that joint to be enabled; any mode other than 0 or 1
// leaves it 0. With limits -30 and 30, a joint at 40 gives 0 in mode 0 and 1 in mode 1. Exactly at
// 30 both modes give 0, since the comparisons are strict.
int kxmcGetInterfereStatus(uint8_t *entryInterfere, uint8_t *entry_cube_interference, uint8_t *entry_safety_planes)
{
    const INTERFERE_JOINT &zone = mcb.interfereJoint;
    for (int i = 0; i < 6; i++) {
        entryInterfere[i] = 0;
        if (zone.setFlag_joint != 1 || zone.enable_joint[i] != 1) continue;
        // Loaded once into a local, so both comparisons judge the same position even if the motion
        // cycle writes in between.
        const double q = SharedLoad(mpb.j6.v[i]);
        if (zone.mode_joint == 0)
            entryInterfere[i] = zone.min_joint[i] < q && q < zone.max_joint[i];
        else if (zone.mode_joint == 1)
            entryInterfere[i] = q > zone.max_joint[i] || q < zone.min_joint[i];
    }
    // The motion cycle sets the zone and plane flags while the state threads read them.
    *entry_cube_interference = mcb.interfereCube.setFlag_cube == 1 && SharedLoad(mpb.interfereJointCubeFlag) == 2;
    SharedLoadArray(entry_safety_planes, mcb.safetyPlaneEnterFlag, 8);
    return 0;
}

int kxmcGetDesJointsPos(double *descarj1, double *descarj2, double *descarj3, double *descarj4, double *descarj5,
                        double *descarj6, double *desring1, double *desring2, double *desring3, double *desring4,
                        double *desring5, double *desring6)
{
    double *des[6] = {descarj1, descarj2, descarj3, descarj4, descarj5, descarj6};
    double *ring[6] = {desring1, desring2, desring3, desring4, desring5, desring6};
    const DisplayRow &row = displayRow(mcb.robotType);
    const double d[6] = {row.d1, 0, 0, row.d4, row.d5, row.d6};
    const double a[6] = {0, row.a2, row.a3, 0, 0, 0};
    const double alpha[6] = {M_PI / 2, 0, 0, M_PI / 2, -M_PI / 2, 0};
    const double *z = row.z;
    double q[6];
    jmcReadCycleJoints(nullptr, q);  // the commanded joints of one cycle

    TRSF frame[6];
    // The whole chain is built before any display shift. Shifting frame[0] inside this loop would
    // carry its offset into the five frames that follow.
    for (int k = 0; k < 6; k++) {
        TRSF link;
        TransMatSDHTR(SDHVALUE{d[k], a[k], alpha[k], q[k] * 3.141592653589793 / 180.0}, &link);
        if (k == 0)
            frame[0] = link;
        else
            multTrsf(&frame[k], &frame[k - 1], &link);
    }
    const TRSF none = translation(0, 0, 0);
    // Right multiplication works in the frame's own axes: the turn about x comes first, so the z
    // offset runs along the joint frame's y axis, not its z axis.
    rightMult(&frame[0], rotation(0, 0, -90), translation(0, 0, z[0]), rotation(180, 0, 0));
    // The shift by -a2 cancels the link length. With a2 = -0.28 the DH step moves the origin by
    // -0.28 m along x and this moves it back by 0.28 m, onto the axis of joint 2, before the z
    // offset applies. The next line does the same with a3.
    rightMult(&frame[1], translation(-row.a2, 0, z[1]), rotation(180, 0, 0), none);
    rightMult(&frame[2], translation(-row.a3, 0, z[2]), rotation(180, 0, 0), none);
    rightMult(&frame[3], rotation(0, 0, -90), translation(0, 0, z[3]), rotation(-90, 0, 0));
    rightMult(&frame[4], rotation(0, 0, 90), translation(0, 0, z[4]), rotation(90, 0, 0));
    rightMult(&frame[5], rotation(90, 0, 0), none, none);

    for (int k = 0; k < 6; k++) {
        TRSF ringFrame;
        // Undone about the display frame's own z axis, after the display turns. A pure rotation on
        // the right leaves the origin alone, so a joint pose and its ring pose share the same
        // position.
        const TRSF undo = rotation(-q[k], 0, 0);
        multTrsf(&ringFrame, &frame[k], &undo);
        poseOf(frame[k], des[k]);
        poseOf(ringFrame, ring[k]);
    }
    for (int k = 0; k < 6; k++) {
        const double *p = des[k];
        Write_Log(LOG_DEBUG, k < 5 ? "Joint%d: = %f,%f,%f,%f,%f,%f,%f" : "Joint%d: = %f,%f,%f,%f,%f,%f,%f\n", k + 1,
                  p[0], p[1], p[2], p[3], p[4], p[5], p[6]);
    }
    return 0;
}

// The motion blocks hold rates per 1 ms cycle: a velocity of 0.03 degrees per ms becomes 30 deg/s,
// and an acceleration of 0.0002 becomes 200 deg/s^2. Each value is loaded by itself, so one call
// can mix values of neighbouring cycles.
int kxmcGetJointStatus(double *targetVel, double *realVel, double *targetAcc, double *realAcc, double *targetTorque,
                       double *realTorque, double *tcpRealForce)
{
    for (int i = 0; i < 6; i++) {
        targetVel[i] = SharedLoad(mpb.jCvel.v[i]) * 1000;
        realVel[i] = SharedLoad(mpb.j6vel.v[i]) * 1000;
        targetAcc[i] = SharedLoad(mpb.jCacc.v[i]) * 1000 * 1000;
        realAcc[i] = SharedLoad(mpb.j6acc.v[i]) * 1000 * 1000;
        targetTorque[i] = SharedLoad(mpb.jTorqueTheory[i]);
        realTorque[i] = SharedLoad(mpb.jActualTheory[i]);
        tcpRealForce[i] = SharedLoad(mcb.collisionDetection.tcpRealForce[i]);
    }
    return 0;
}

// The caller passes its own copy of the cycle record, so plain reads are enough here and the six
// words belong together.
int kxmcGetJointCurrent(const CYCLE_STATE *cycle, double *currentFeedback)
{
    for (int i = 0; i < 6; i++) currentFeedback[i] = cycle->currentFeedback[i];
    return 0;
}
