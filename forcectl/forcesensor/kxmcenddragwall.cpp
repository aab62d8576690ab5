// Virtual walls, joint-zone hand-over and singularity constraint force of
// end-force drag.

#include "forcectl/forcesensor/kxmcenddragwall.h"

#include <math.h>
#include <string.h>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "forcectl/forcesensor/kxmcadmittance.h"
#include "forcectl/forcesensor/kxmcenddrag.h"
#include "forcectl/forcesensor/kxmcenddragcycle.h"
#include "forcectl/forcesensor/kxmcmatrixkit.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

// Computes the dampings and forces that steer end-force drag away from walls, joint zones and
// singular poses. The drag step passes a predicted velocity, which is turned into base axes and
// compared with the direction to the cube to choose a damping per axis. Joint zones work by flags
// instead: the wall call sets them and requests joint-space drag, and the release call, run in
// cycles without drag, clears them and switches back. The constraint force is separate: it
// perturbs the joints through the inverse Jacobian, sees which way dexterity improves and scales
// that by a potential.
uint8_t jointInterFlag[6];
uint8_t jointModeChangeFlag;

namespace {

const float kMargin = 100;  // mm from a wall where its damping starts
// Added to both parts of the damping quotient: it stays finite at distance 0 and gives exactly 0
// damping at the full margin.
const float kEps = 0.001f;
const float kWallB[6] = {800, 800, 800, 80, 80, 80};
const float kOutsideB[6] = {1500, 1500, 1500, 150, 150, 150};
const float kWallCap[6] = {15000, 15000, 15000, 1000, 1000, 1000};

// Limits upwards only. With the linear gain of 800 the cap of 15000 is reached about 5 mm from the
// wall.
float capped(float b, int k) { return b > kWallCap[k] ? kWallCap[k] : b; }

float clampTo(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

float length3(const float *v) { return sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

float dot3(const float *a, const float *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Method 1 builds the box from centre and edge length, so centre 500 with length 200 gives 400 to
// 600. Any other method takes the stored corners as they are, without sorting them.
void cubeBounds(const INTERFERE_CUBE &c, float lo[3], float hi[3])
{
    if (c.calibMethod_cube == 1) {
        const double centre[3] = {c.center_cube.x, c.center_cube.y, c.center_cube.z};
        const double length[3] = {c.length_cube.x, c.length_cube.y, c.length_cube.z};
        for (int k = 0; k < 3; ++k) {
            lo[k] = (float)(centre[k] - length[k] / 2);
            hi[k] = (float)(centre[k] + length[k] / 2);
        }
    } else {
        lo[0] = (float)c.min_cube.x, lo[1] = (float)c.min_cube.y, lo[2] = (float)c.min_cube.z;
        hi[0] = (float)c.max_cube.x, hi[1] = (float)c.max_cube.y, hi[2] = (float)c.max_cube.z;
    }
}

// Keep-out cube: damping rises as the TCP closes on the cube.
void keepOut(const float *p, const float *v, const float *lo, const float *hi, float *B)
{
    // near is the cube grown by the margin on each axis, and inside is the cube itself, faces
    // included.
    bool near = true, inside = true;
    for (int k = 0; k < 3; ++k) {
        near = near && lo[k] - kMargin <= p[k] && p[k] <= hi[k] + kMargin;
        inside = inside && lo[k] <= p[k] && p[k] <= hi[k];
    }
    // Inside the cube d and dist stay 0, so no direction counts as leaving and every axis gets its
    // cap.
    float d[3] = {0, 0, 0}, dist = 0;
    if (near && !inside) {
        // Offset from the nearest point of the cube to the TCP, scaled by 1000; dist takes the
        // scale out again, and for the dot product only the sign matters.
        for (int k = 0; k < 3; ++k) d[k] = 1000 * (p[k] - clampTo(p[k], lo[k], hi[k]));
        dist = length3(d) * 0.001f;
    }
    const float dot = dot3(d, v);
    for (int k = 0; k < 6; ++k) {
        // A positive dot means the TCP is moving away, which stays undamped. The dist test matters
        // at edges and corners: 80 mm off on two axes is near, yet 113 mm away. Approaching at 50
        // mm gives about 800 on a linear axis, at 10 mm about 7200.
        if (!near || dot > 0 || dist > kMargin)
            B[k] = 0;
        else
            B[k] = capped(kWallB[k] * ((kMargin + kEps) / (dist + kEps) - 1), k);
    }
}

// Keep-in cube: damping rises towards the walls from an inner box; an axis
// too narrow for the margin has the cube's mid-point as its inner box.
void keepIn(const float *p, const float *v, const float *lo, const float *hi, float *B)
{
    float innerLo[3], innerHi[3];
    bool inside = true, inner = true;
    for (int k = 0; k < 3; ++k) {
        innerLo[k] = lo[k] + kMargin;
        innerHi[k] = hi[k] - kMargin;
        if (innerLo[k] > innerHi[k]) innerLo[k] = innerHi[k] = (lo[k] + hi[k]) / 2;
        inside = inside && lo[k] <= p[k] && p[k] <= hi[k];
        inner = inner && innerLo[k] <= p[k] && p[k] <= innerHi[k];
    }
    float d[3] = {0, 0, 0}, prox = kMargin;
    const bool band = inside && !inner;
    if (band) {
        // Points from the TCP back to the inner box, so a positive dot below means motion away
        // from the wall.
        for (int k = 0; k < 3; ++k) d[k] = 1000 * (clampTo(p[k], innerLo[k], innerHi[k]) - p[k]);
        // Distance left to the wall when one axis is in the band. Near a corner the lengths
        // combine: 80 mm deep on two axes gives 100 - 113, a negative value, and the outside
        // damping applies.
        prox = kMargin - length3(d) * 0.001f;
    }
    const float dot = dot3(d, v);
    for (int k = 0; k < 6; ++k) {
        if (band) {
            // Moving inwards leaves B as passed, so the caller must have zeroed it. Moving
            // outwards 30 mm from a wall gives about 800 * (100 / 30 - 1) = 1867 on a linear axis.
            if (dot <= 0) B[k] = prox > 0 ? kWallB[k] * ((kMargin + kEps) / (prox + kEps) - 1) : kOutsideB[k];
        } else {
            B[k] = inside ? 0 : kOutsideB[k];
        }
        B[k] = capped(B[k], k);
    }
}

// The predicted velocity in base axes: it is in flange axes in frame 0,
// already in base axes in frame 1 and in tool axes otherwise.
void velocityToBase(float *v)
{
    // Only the three linear components are turned; the angular ones keep their axes.
    ROTRSF r = {mpb.t6.n, mpb.t6.o, mpb.t6.a};
    const int frame = SharedLoad(mcb.forceControl.forceSensorRcs);
    if (frame == 1) return;
    if (frame != 0) {
        const ROTRSF flange = r, tool = {mpb.TOOL.n, mpb.TOOL.o, mpb.TOOL.a};
        multRotrsf(&r, &flange, &tool);
    }
    const VECT in = {v[0], v[1], v[2]};
    VECT out;
    multRotrsfVect(&out, &r, &in);
    v[0] = (float)out.x, v[1] = (float)out.y, v[2] = (float)out.z;
}

void jointZones(void)
{
    const INTERFERE_JOINT &z = mcb.interfereJoint;
    const double *j6 = mpb.j6.v;
    bool any = false;
    for (int i = 0; i < 6; ++i) {
        // A set flag is not tested again here. It latches until kxmcJointInterferenceRelease
        // clears it, so one entry keeps the hand-over requested even if the joint has moved out.
        if (z.enable_joint[i] == 1 && jointInterFlag[i] == 0) {
            // Mode 0 makes the range between the limits the zone, mode 1 everything outside it;
            // another mode is never entered. The limits themselves do not count as entered.
            const bool entered = z.mode_joint == 0   ? z.min_joint[i] < j6[i] && j6[i] < z.max_joint[i]
                                 : z.mode_joint == 1 ? j6[i] > z.max_joint[i] || j6[i] < z.min_joint[i]
                                                     : false;
            if (entered) jointInterFlag[i] = 1;
        }
        any = any || jointInterFlag[i] == 1;
    }
    if (!any) return;
    jointModeChangeFlag = 1;
    jmcDragSwitch(1);  // a refusal is repeated in the next step
    Write_Log(LOG_INFO, "kxCtlTCPSpeedOver After to DragMode mcb.collisionPauseFlag = : 8");
}

// Arm geometry (mm) in the order d1, a2, a3, d4, d5, d6, per family.
void armGeometry(int type, float geometry[6])
{
    static const float kSmall[6] = {152, -280, -240, 102, 102, 100};
    static const float kMedium[6] = {152, -425, -395, 102, 102, 100};
    static const float kLarge[6] = {180, -700, 586, 159, 114, 106};
    static const float kLargeShort[6] = {180, -520, -400, 159, 114, 106};
    static const float kHeavy[6] = {215, -1000, -716, 166, 138, 120};
    static const float kHeavyShort[6] = {215, -700, -536, 166, 138, 120};
    // Types from 101 to 200, and those outside the ranges below, keep this set.
    const float *g = kMedium;
    if (type >= 1 && type <= 100) g = kSmall;
    else if (type >= 201 && type <= 300) g = kLarge;
    else if (type >= 301 && type <= 400) g = kLargeShort;
    else if (type >= 401 && type <= 500) g = kHeavy;
    else if (type >= 1001 && type <= 1100) g = kHeavyShort;
    memcpy(geometry, g, 6 * sizeof(float));
}

// Translational dexterity thresholds and potential gain per family.
void translationLaw(int type, double jC3, double *w0, double *w1, double *G)
{
    *G = 1500;
    *w0 = 0.005, *w1 = 0.05;
    // Types without a branch keep the defaults above. For 101 to 200 only the gain changes,
    // doubling while joint 3 is within 30 degrees of zero.
    if (type >= 1 && type <= 100) *w0 = 0.0024, *w1 = 0.01;
    else if (type >= 101 && type <= 200) *G = fabs(jC3) <= 30 ? 3000 : 1500;
    else if (type >= 201 && type <= 300) *w0 = 0.038, *w1 = 0.15;
    else if (type >= 301 && type <= 400) *w0 = 0.013, *w1 = 0.06;
    else if (type >= 401 && type <= 500) *w0 = 0.05, *w1 = 0.2;
    else if (type >= 1001 && type <= 1100) *w0 = 0.04, *w1 = 0.16;
}

// The measure a small step from the pose q, sinq and cosq: its sines and cosines.
float measureNear(const float *geometry, const float *at, const float *q, const double *sinq, const double *cosq,
                  bool translation)
{
    float J[36];
    velocityJacobNear(geometry, at, q, sinq, cosq, J);
    return translation ? testOutTrans(J) : testOutRot(J);
}

}  // namespace

int kxmcForceSensorVirtualWall(float *temp_vel, float *B)
{
    TRSF tcp;
    multTrsf(&tcp, &mpb.t6, &mpb.TOOL);
    const float p[3] = {(float)tcp.p.x, (float)tcp.p.y, (float)tcp.p.z};
    // Must come before the cube checks, which compare the velocity with offsets in base axes. The
    // caller's array is changed even when no wall is active.
    velocityToBase(temp_vel);

    const INTERFERE_CUBE &c = mcb.interfereCube;
    // interfereDrag selects the kind of protection, so the cube walls and the joint zones never
    // act in the same call. Only a cube given in reference frame 0 is used.
    if (c.setFlag_cube == 1 && c.refCoord_cube == 0 && mcb.interfereDrag == 0) {
        float lo[3], hi[3];
        cubeBounds(c, lo, hi);
        if (c.mode_cube == 0) keepOut(p, temp_vel, lo, hi, B);
        else if (c.mode_cube == 1) keepIn(p, temp_vel, lo, hi, B);
    }
    if (mcb.interfereJoint.setFlag_joint == 1 && mcb.interfereDrag == 1) jointZones();
    return 0;
}

void kxmcJointInterferenceRelease(void)
{
    const INTERFERE_JOINT &z = mcb.interfereJoint;
    const double *j6 = mpb.j6.v;
    const bool fast = mpb.tcpvel > 100;
    bool any = false;
    for (int i = 0; i < 6; ++i) {
        if (jointInterFlag[i] != 1) continue;
        // Leaving takes a hysteresis of 1 degree, so a joint resting at a limit does not toggle
        // the drag mode. With a mode 0 zone of 10 to 50, 51.2 releases at once, while 50.5
        // releases only if tcpvel is above 100.
        const double j = j6[i], lo = z.min_joint[i], hi = z.max_joint[i];
        bool left = false;
        if (z.mode_joint == 0)
            left = j > hi + 1 || j < lo - 1 || (((hi < j && j < hi + 1) || (lo - 1 < j && j < lo)) && fast);
        else if (z.mode_joint == 1)
            left = (lo + 1 < j && j < hi - 1) || (((lo < j && j < lo + 1) || (hi - 1 < j && j < hi)) && fast);
        if (left) jointInterFlag[i] = 0;
        any = any || jointInterFlag[i] == 1;
    }
    // Switches back only when this zone logic did the hand-over, so joint-space drag entered for a
    // singular pose is left alone.
    if (any || jointModeChangeFlag != 1) return;
    jointModeChangeFlag = 0;
    jmcDragSwitch(0);
    Write_Log(LOG_INFO, "kxCtlTCPSpeedOver After to DragMode mcb.collisionPauseFlag = : 6");
}

double kxmcConstraintPotential(double m, double w0, double w1, double G)
{
    if (!isfinite(m)) return 0;
    if (m > w1) return 0;
    // Falls to 0 at w1, so the force starts without a jump. With w0 = 0.005, w1 = 0.05 and G =
    // 1500, a measure of 0.01 gives 1500 * (200 - 22.2), about 267000.
    if (m > w0) return G * (1 / (m - w0) - 1 / (w1 - w0));
    // Beyond the lower threshold the law is taken just short of its pole.
    const double at = m < w0 - 1e-9 ? m : w0 - 1e-9;
    // The bracket is negative below w0, so the minus sign keeps the potential positive and the
    // force still points towards better dexterity.
    return -2 * G * (1 / (at - w0) - 1 / (w1 - w0));
}

int kxmcConstraintsAdmittance(double *Fv, double compliance)
{
    (void)compliance;
    float geometry[6], q[6];
    armGeometry(mcb.robotType, geometry);
    double sinq[6], cosq[6];  // shared by the twelve Jacobians of the differences below
    for (int i = 0; i < 6; ++i) {
        q[i] = (float)(mpb.jC.v[i] * M_PI / 180.0);
        sinq[i] = sin((double)q[i]);
        cosq[i] = cos((double)q[i]);
    }
    float J[36];
    velocityJacobNear(geometry, q, q, sinq, cosq, J);
    double JJ[6][6];
    // J holds its columns one after another; the determinant and inverse work on rows.
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c) JJ[r][c] = J[r + 6 * c];
    const double m0[2] = {testOutTrans(J), testOutRot(J)};

    const double det = determinantDimen(6, &JJ[0][0]);
    // The inverse would be meaningless here. The drag step ignores the return code and passes a
    // zeroed Fv, so it simply gets no constraint force in that cycle.
    if (fabs(det) < 1e-6) {
        Write_Log(LOG_ERR, "detValue = %f", det);
        for (int r = 0; r < 6; ++r)
            Write_Log(LOG_ERR, "JJ%d: = %f,%f,%f,%f,%f,%f", r + 1, JJ[r][0], JJ[r][1], JJ[r][2], JJ[r][3], JJ[r][4],
                      JJ[r][5]);
        return -1;
    }
    double JJi[6][6];
    inverseJacobi(JJ, JJi);

    // Central steps along each Cartesian direction: which way improves the
    // measure, and by how much.
    double g[6];
    for (int k = 0; k < 6; ++k) {
        float qp[6], qm[6];
        for (int i = 0; i < 6; ++i) {
            // Column k of the inverse gives the joint change for motion along direction k, scaled
            // to a tiny step. g is the plain difference, not divided by this step, so changing the
            // step also rescales the force.
            const double dq = JJi[i][k] * 0.001 * M_PI / 180.0;
            qp[i] = (float)(q[i] + dq);
            qm[i] = (float)(q[i] - dq);
        }
        const bool translation = k < 3;
        const double base = m0[translation ? 0 : 1];
        const double mp = measureNear(geometry, qp, q, sinq, cosq, translation);
        const double mm = measureNear(geometry, qm, q, sinq, cosq, translation);
        // Example: base 0.020, plus side 0.019 and minus side 0.022 give s = -1 and g = -0.002. If
        // neither side is better, g is 0.
        const double s = (mp - base) < (mm - base) ? -1 : 1;
        const double best = s < 0 ? mm : mp;
        g[k] = (base < mp || base < mm) ? s * (best - base) : 0;
        if (!isfinite(g[k])) g[k] = 0;  // a measure that broke down steers nowhere
    }
    shoulderSingularDis = kxmcShoulderSingularDistance(&mpb.tC);

    double w0, w1, G;
    translationLaw(mcb.robotType, mpb.jC.v[2], &w0, &w1, &G);
    const double ft = kxmcConstraintPotential(m0[0], w0, w1, G);
    const double fr = kxmcConstraintPotential(m0[1], 0.1, 0.5, G);
    const VECT force = {5 * ft * g[0], 5 * ft * g[1], 5 * ft * g[2]};
    const VECT torque = {5 * fr * g[3], 5 * fr * g[4], 5 * fr * g[5]};

    // The transpose of a rotation is its inverse, so this takes force and torque from base axes
    // into those of the commanded pose.
    const ROTRSF r = {mpb.tC.n, mpb.tC.o, mpb.tC.a};
    ROTRSF rt;
    trsposeRotrsf(&rt, &r);
    VECT fl, tl;
    multRotrsfVect(&fl, &rt, &force);
    multRotrsfVect(&tl, &rt, &torque);
    const double out[6] = {fl.x, fl.y, fl.z, tl.x, tl.y, tl.z};
    for (int k = 0; k < 6; ++k) {
        // Bounds the result, because the potential grows enormously close to w0.
        const double limit = k < 3 ? 100 : 6;
        Fv[k] = out[k] > limit ? limit : (out[k] < -limit ? -limit : out[k]);
    }
    return 0;
}
