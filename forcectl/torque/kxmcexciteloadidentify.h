#ifndef FORCECTL_TORQUE_KXMCEXCITELOADIDENTIFY_H
#define FORCECTL_TORQUE_KXMCEXCITELOADIDENTIFY_H

// Payload identification from an excitation motion: one sample a
// millisecond is filtered and differentiated, the wrist regressor (joints 4
// to 6, the 27 base parameters of links 4 to 6) accumulates least-squares
// normal equations, which are solved once when the planned duration has
// passed. The result compares four identified parameters with the reference
// set of the unloaded arm.
//
// The 48-parameter order: 3 for link 1, then 9 for each of links 2 to 6
// (seven grouped inertial parameters, viscous and Coulomb friction), in the
// column order of the base regressor; positions 27 and 36 are the grouped
// first moments along z of links 4 and 5, 44 and 45 link 6's first moments
// along the flange x and y axes.

#include "jubomath.h"
#include "jubosmoothtrajectory.h"
#include "torquecomp_types.h"

enum { kxExciteParams = 27 };

// Normal equations of a running identification; the matrices have
// 0-based bounds and are allocated by the arming, released by the solve.
typedef struct {
    dmat left_sum;  // 27 x 27, sum of Hb^T Hb
    dmat left;  // 27 x 27, Hb^T Hb of the current sample
    dmat right;  // 27 x 1, Hb^T tau of the current sample
    dmat right_sum;  // 27 x 1, sum of Hb^T tau; the solution after the solve
    dmat joint;  // 3 x 1, torques of joints 4 to 6
    dmat Hb;  // 3 x 27, weighted wrist regressor
    dmat Hb_tr;  // 27 x 3
    int index;
} Store;

extern Store store;

// Reference parameter set of the unloaded arm, in the 48-parameter order
// (54 places, 48 used).
extern double selftauHb_x0[54];

// Arms the identification: (re)allocates the matrices, zeroes the sums,
// loads the reference set and sets solveX.flag and solveX.flag1. 0; -1 when
// the storage cannot be had (nothing armed).
int kxmcdynstoreresert(void);

// Releases the matrices (the filter histories stay while armed). 0.
int Store_free(void);

// One sample: six joint torques, six joint angles (degrees) and the planned
// duration T (s); solves at sample T x 1000 + 1. Ignored while unarmed. 0.
int kxmcloadidentifymain(double *tau, double *joint_pos, double T);

// Adds the sample centred on window row index to the normal equations. 0.
int jmcComIdentifySum(int index);

// Solves the normal equations into X[0..26]. 0; -1 when they cannot be
// inverted (X keeps the previous solution, a level-4 line is logged).
int jmcComIdentifyInv(double *X);

// The 3 x 27 weighted wrist regressor at joint angles (rad), velocities and
// accelerations of the six joints, the arm of codes 101..200 on a floor. 0.
int solve_Hb5(double *q, double *dq, double *ddq, dmat Hb);

// Payload mass (kg) and centre (mm, flange frame) from the last solution
// and the reference set; gain.kp[4] scales link 4's grouped moment. 0.
int kxmcgetloadidentifyresult(Gain gain, double *m, VECT *r);

// flag 1 loads the reference table into selftauHb_x0. 0.
int kxmcselectvalue(int flag);

// flag 1 makes the last solution the reference set. 0.
int kxmcloadidentifyvalue(int flag);

// Timing of the excitation: a 12 s period, run at limitsGoto.maxVel (a
// thousandth of the nominal speed). 0.
int kxmcComputefourierMotion(JMC_LIMITS_CART limitsGoto, JMC_TIMES *tTraj);

// Joint angles (degrees) of the five-harmonic excitation at point numPoint
// (8 ms per point at nominal speed). 0.
int kxmcComputefourierAccVelPos(JMC_TIMES tTraj, unsigned long numPoint, double *qPoint);

#endif
