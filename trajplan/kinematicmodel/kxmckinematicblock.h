#ifndef TRAJPLAN_KINEMATICMODEL_KXMCKINEMATICBLOCK_H
#define TRAJPLAN_KINEMATICMODEL_KXMCKINEMATICBLOCK_H

// Kinematic model of the arms: nominal standard-DH tables by robot-type code,
// link transforms, forward kinematics and inverse kinematics.
//
// Units: the kinematics take joint angles in degrees and positions in
// millimetres; nominal tables are in metres and radians; compensation deltas
// in millimetres and degrees. Every function works on its arguments only and
// may be called from any thread, the motion cycle included.

#include "jubomath.h"
#include "kinematicmodel_types.h"

// Robot-type codes whose kinematics live here (the other codes are named by
// the planner library).
#ifndef ROB_KX3_V1_002
#define ROB_KX3_V1_002 3
#endif
#ifndef ROB_KX3HB_V1_000
#define ROB_KX3HB_V1_000 701
#endif
#ifndef ROB_KX3HB_V1_001
#define ROB_KX3HB_V1_001 702
#endif
#ifndef ROB_KX3HB_V1_002
#define ROB_KX3HB_V1_002 703
#endif
#ifndef ROB_KX5HB_V1_001
#define ROB_KX5HB_V1_001 802
#endif
#ifndef ROB_KX3HBPZ_V1_001
#define ROB_KX3HBPZ_V1_001 903
#endif
#ifndef ROB_KX30_V1_000
#define ROB_KX30_V1_000 1001
#endif

// One standard-DH row (m, rad).
typedef struct {
    double d;
    double a;
    double alpha;
    double theta;
} SDHVALUE;

// One DH row with the extra rotation beta about the new y axis (m, rad).
typedef struct {
    double d;
    double a;
    double alpha;
    double theta;
    double beta;
} DIFFSDHVALUE;

// Nominal table of one arm; index 0 is joint 1; theta holds constant offsets.
typedef struct {
    double d[6];
    double a[6];
    double alpha[6];
    double theta[6];
} KINESDHPARAM;

// Nominal table with a beta row.
typedef struct {
    double d[6];
    double a[6];
    double alpha[6];
    double theta[6];
    double beta[6];
} DIFFKINESDHPARAM;

// Nominal tables. A code without a table of its own gets all zeros. Return 0.
int kxmcHBrobotDHmodel(int robotType, KINESDHPARAM *DH);
int kxmcRobotImpDHmodel(int robotType, DIFFKINESDHPARAM *DH);

// Link transform Rot_z(theta) Trans_z(d) Trans_x(a) Rot_x(alpha); return 0.
int TransMatSDHTR(SDHVALUE paramSDH, TRSF *TR);
// The same followed by Rot_y(beta); return 0.
int DiffTransMatSDHTR(DIFFSDHVALUE paramSDH, TRSF *TR);
// The link transform of row (d, a, alpha) at joint angle theta as a 4x4
// matrix in column order.
void TransMatSDH(const double *paramSDH, double theta, double *output);

// Forward kinematics: flange pose (mm) and configuration word 0..7 of six
// joint angles (degrees). All return 0.
// DHcmpst: six deltas in mm applied to d1, a2, a3, d4, d5, d6.
int kxmcRobotfwdkine(int robotType, const double *theta, const double *DHcmpst, TRSF *pose,
                     unsigned long *config);
int kxmcDiffRobotfwdkine(int robotType, const double *theta, DHCPALLPARAM DHallcmpst, TRSF *pose,
                         unsigned long *config);
// The offset-wrist arm (code 802).
int kxmcHBrobotfwdkine(int robotType, const double *theta, TRSF *pose, unsigned long *config);

// Closed-form inverse kinematics of the arms with parallel joints 2 to 4.
// Joints of the wanted configuration word (0..7); returns the number of
// solutions found, or -1 when there is none for that word (a word above 7
// is refused and leaves jointpost as it was).
int kxmcRobotinvkine(int robotType, unsigned long config, TRSF tr, const double *DHcmpst,
                     const double *refjointpost, double *jointpost);
// With all-parameter deltas: the solution nearest refjointpost after one
// correction step; 8 on success, -1 when there is none.
int kxmcDiffRobotinvkine(int robotType, unsigned long config, TRSF tr, DHCPALLPARAM DHallcmpst,
                         const double *refjointpost, double *jointpost);
// One pass with the six deltas; the solution nearest refJntPos; 0 or -1.
int kxmcUniqueResRobotinvkine(int robotType, TRSF tr, const double *DHcmpst, const double *refJntPos,
                              double *jointpost);

// Iterative inverse kinematics of the offset-wrist arm: the solution nearest
// the previous joints (degrees). Returns 0; jointpost keeps the previous
// joints when the pose cannot be solved.
int kxmcHBrobotinvkine(int robotType, unsigned long config, TRSF tr, const double *jointpost_prev,
                       double *jointpost);

// Helpers of the offset-wrist solver (mm, rad; matrices in column order).
// Residuals of the wrist equations in (th1, th23, th4) and their Jacobian.
void funEq(const double *T06, const double *paramDH, const double *thj, double *Fval, double *Jval);
// Solves A * Y = B (3x3) by elimination with partial pivoting.
void mldivide(const double *A, const double *B, double *Y);
// Orthogonality of forearm and joint-5 offset for a joint-6 angle x.
double funth6(double x, const double *T06, const double *paramDH, const double *b_index);
// Shifts an angle by whole turns into [th_low, th_up].
double AngleRangeSet(double thita, double th_up, double th_low);
// atan2 with defined results for NaN, infinities and a zero second argument.
double rt_atan2d_snf(double u0, double u1);

#endif
