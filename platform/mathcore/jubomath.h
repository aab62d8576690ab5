#ifndef PLATFORM_MATHCORE_JUBOMATH_H
#define PLATFORM_MATHCORE_JUBOMATH_H

// Record types and operations of the math library: transforms, vectors,
// rotations, quaternions, joint vectors, matrices, arm kinematics and static
// gravity loads. Positions in mm, angles in degrees unless a function says
// otherwise.
//
// Calling rules shared by every operation:
// - records are passed by address and the output comes first (matmul, matSum
//   and the gravity routines keep the order their callers use, see there);
// - an output may be the same record as an input;
// - rotations as three angles (rz, ry, rx) always mean the fixed-axis
//   sequence R = Rz(rz) * Ry(ry) * Rx(rx): first about x, then y, then z of
//   the fixed frame. A pose's angles a, b, c are passed as rz = c, ry = b,
//   rx = a.

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    double x;
    double y;
    double z;
} VECT;

// Homogeneous transform: rotation columns n, o, a and position p (mm).
typedef struct {
    VECT n;
    VECT o;
    VECT a;
    VECT p;
} TRSF;

// Rotation only (also used as a general 3x3 matrix by its columns).
typedef struct {
    VECT n;
    VECT o;
    VECT a;
} ROTRSF;

// Joint vector: values in degrees.
typedef struct {
    double v[6];
    char type[7];
    int num;
} JNTS;

typedef struct {
    double x;
    double y;
    double z;
    double rz;
    double ry;
    double rx;
} CARTPOSE;

// Quaternion: scalar part c, vector part v.
typedef struct {
    double c;
    VECT v;
} QTRN;

// Displacement: position p, rotation angle a (radians) about the unit axis u.
typedef struct {
    VECT p;
    double a;
    VECT u;
} DSPL;

// Matrix of doubles with inclusive index bounds: rows lb1..ub1, columns
// lb2..ub2. el[r][c] is entry (r, c); el points at row pointers that the
// owner allocates. mat_sto is the owner's storage block, if it keeps one.
// Passed by value: a copy shares the rows.
typedef struct {
    int lb1;
    int ub1;
    int lb2;
    int ub2;
    double *mat_sto;
    double **el;
} dmat;

// Payload: centre of mass cmc (mm, flange frame) and mass (kg).
typedef struct {
    VECT cmc;
    double mass;
} EX_LOAD;

// Six single geometry corrections of an arm, in mm, added to the nominal
// d1, a2, a3, d4, d5 and d6.
#ifndef JMC_DH_CMPST_DEFINED
#define JMC_DH_CMPST_DEFINED
typedef struct {
    double cmpstD1;
    double cmpstA2;
    double cmpstA3;
    double cmpstD4;
    double cmpstD5;
    double cmpstD6;
} JMC_DH_CMPST;
#endif

// ---- Vectors ----
void addVect(VECT *out, const VECT *a, const VECT *b);
void subtractVect(VECT *out, const VECT *a, const VECT *b);
void scaleVect(VECT *out, const VECT *v, double s);
void crossVect(VECT *out, const VECT *a, const VECT *b);  // right-handed a x b
float dotVect(const VECT *a, const VECT *b);
float normVect(const VECT *v);   // Euclidean length
float norm2Vect(const VECT *v);  // Euclidean (2-)norm, same as normVect
void unitVect(VECT *out, const VECT *v);  // a zero vector stays zero

// ---- Rotations (3x3 by columns) ----
void multRotrsf(ROTRSF *out, const ROTRSF *a, const ROTRSF *b);  // a * b
void invRotrsf(ROTRSF *out, const ROTRSF *m);     // general 3x3 inverse
void trsposeRotrsf(ROTRSF *out, const ROTRSF *m);
void addRotrsf(ROTRSF *out, const ROTRSF *a, const ROTRSF *b);
void multRotrsfVect(VECT *out, const ROTRSF *m, const VECT *v);  // m * v

// ---- Transforms ----
void multTrsf(TRSF *out, const TRSF *a, const TRSF *b);  // a * b
void invertTrsf(TRSF *out, const TRSF *t);
void unitTrsf(TRSF *t);
void zeroTrsf(TRSF *t);
void subtractTrsf(TRSF *out, const TRSF *a, const TRSF *b);  // entry by entry
void multTrsfVect(VECT *out, const TRSF *t, const VECT *v);  // point v moved by t

// One standard-DH link: Rot_z(theta) Trans_z(d) Trans_x(a) Rot_x(alpha);
// angles in radians, lengths in whatever unit the caller uses.
void dhClassic(TRSF *t, double a, double alpha, double d, double theta);

// ---- Angles ----
// Sets the rotation of t to Rz(rz) Ry(ry) Rx(rx) (degrees); t->p is kept.
void rpyToTrsf(TRSF *t, double rz, double ry, double rx);
// The angles of t's rotation: ry in [-90, 90], rz and rx in (-180, 180].
// At ry = +-90 only rz -/+ rx is defined; then rx is 0.
void trsfToRpy(double *rz, double *ry, double *rx, const TRSF *t);
// As trsfToRpy, but of the two equivalent angle sets (and, at ry = +-90, of
// all splits between rz and rx) the one nearest ref (x = rx, y = ry, z = rz).
void trsfToRpyRt(double *rz, double *ry, double *rx, const TRSF *t, const VECT *ref);

// ---- Quaternions ----
void trsfToQtrn(QTRN *q, const TRSF *t);  // unit quaternion, c >= 0
void qtrnToTrsf(TRSF *t, const QTRN *q);  // rotation of a unit q; t->p kept
void unitQtrn(QTRN *out, const QTRN *q);

// ---- Displacements ----
void trsfToDspl(DSPL *d, const TRSF *t);  // angle in [0, pi]
void dsplToTrsf(TRSF *t, const DSPL *d);

// ---- Matrices ----
// c = a * b, written into the rows of c (left factor, right factor, product).
// c may share rows with a or b. Returns 0, or -1 when the bounds do not fit.
int matmul(dmat a, dmat b, dmat c);
// c = a + b, same argument order as matmul. Returns 0, or -1 on a bound mismatch.
int matSum(dmat a, dmat b, dmat c);
// Replaces the square matrix m by its inverse. Returns 0, or -1 when m is not
// square or is singular (m is then left as it was).
int matinvert(dmat m);

// ---- Joint vectors ----
void zeroJnts(JNTS *j, int n);
void subtractJnts(JNTS *out, const JNTS *a, const JNTS *b, int n);

// ---- Kinematics ----
// Configuration number: bit 0 shoulder (wrist centre at or behind the joint-1
// axis, seen from frame 1), bit 1 elbow (joint 3 >= 0), bit 2 wrist
// (joint 5 <= 0).
// Flange transform (mm) and configuration of six joints (degrees) of the arm
// robotType, with the corrections dh (may be null). Returns 0.
int jmcFwdKinematics(TRSF *t, unsigned long *config, const double *joints,
                     int robotType, const JMC_DH_CMPST *dh);
// The joints (degrees) of configuration config that put the flange at t.
// Joints 1, 3, 5, 6 come in [-180, 180], joints 2 and 4 in [-270, 90]
// ([-90, 270] for code 3). Closed form for the arms whose joints 2, 3, 4 are
// parallel; iterative (and far slower) for the offset-wrist arm. At joint
// 5 = 0 joint 6 is set to 0. Returns 0; an unreachable pose or a
// configuration above 7 leaves all six joints NaN and returns -1.
int jmcInvKinematics(double *joints, const TRSF *t, unsigned long config,
                     int robotType, const JMC_DH_CMPST *dh);

// ---- Tool teaching ----
// Tool frame in the flange frame from six flange poses: poses 0..3 put the
// tool centre on one fixed point in four orientations; pose 4 and pose 5 keep
// the orientation of pose 3 and move the tool centre from that point along
// the wanted tool +x and +z directions. Returns 0, or -1 when the poses do
// not determine a frame (the result is then NaN).
int solveTcfZX(TRSF *tool, const TRSF *flanges);

// ---- Static gravity loads ----
// Holding torques (Nm) of the six joints at q (degrees) with the payload load,
// for the arm variant code (1, 2, 101, 102, 201, 202, 301, 302, 401, 402) on a
// floor, wall (base tilted 90 degrees about y) or ceiling mounting. Argument
// order as the torque models call them: input joints, payload, output.
// Returns 0; an unknown code gives zero torques and -1.
int jmcDynComGravityExload(const JNTS *q, const EX_LOAD *load, JNTS *gtorque, int code);
int jmcDynComGravityExloadWall(const JNTS *q, const EX_LOAD *load, JNTS *gtorque, int code);
int jmcDynComGravityExloadCeiling(const JNTS *q, const EX_LOAD *load, JNTS *gtorque, int code);

#ifdef __cplusplus
}
#endif

#endif
