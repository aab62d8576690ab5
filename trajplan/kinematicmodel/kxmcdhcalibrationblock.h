#ifndef TRAJPLAN_KINEMATICMODEL_KXMCDHCALIBRATIONBLOCK_H
#define TRAJPLAN_KINEMATICMODEL_KXMCDHCALIBRATIONBLOCK_H

// Calibrations of the arm from measured points: DH identification from laser
// tracker points, the all-parameter Levenberg-Marquardt calibration and its
// check, base frame and TCP identification, and a tool taught against a flat
// surface; with the small dense-matrix toolkit they share.
//
// The calibrations take millimetres and degrees, convert their input arrays
// to metres and radians in place where stated (a second call without
// refilling them scales them again), log their inputs and results at level 2
// and run in the caller's thread without a lock. Matrices are row-major
// arrays of doubles.

#include <stdint.h>

#include "jubomath.h"
#include "kinematicmodel_types.h"

// ---------------------------------------------------------------------------
// Matrix toolkit

// Inverse of the row x row matrix src by Gauss-Jordan elimination with row
// pivoting; src is not changed. Returns -1 and leaves out untouched when a
// pivot falls below 1e-12 of the largest absolute entry of src (singular or
// numerically so), or when row is outside 1..39; 0 otherwise.
int Matrix_inver(int row, const double *src, double *out);
// T2 (n x m) = transpose of T1 (m x n); returns 0.
int kxmctransposematrix(int m, int n, const double *T1, double *T2);
// T3 = T1 + T2 element by element (m x n); T3 may be T1 or T2; returns 0.
int kxmcsummatrix(int m, int n, const double *T1, const double *T2, double *T3);
// 1 where row equals column, 0 elsewhere, also for non-square shapes; returns 0.
int kxmcidentmatrix(int m, int n, double *T);
// Copies rows x cols doubles when srcSize equals rows x cols, else prints an
// error and copies nothing.
void urmcConvertArrayMat2C(const double *src, double *dest, int srcSize, int rows, int cols);
// Prints the m x n matrix row by row to standard output; returns 0.
int printshow(int m, int n, const double *data);

// ---------------------------------------------------------------------------
// DH identification from 20 tracker points

// Working parameter set (m, rad).
typedef struct {
    double d[6];
    double a[6];
    double alpha[6];
    double theta[6];  // joint-angle offsets, added to the joint angles
    VECT toolpos;     // tool position on the flange; no tool rotation
    double base[6];   // base frame x, y, z, rx, ry, rz
    double q[6];      // joint angles of the point being evaluated, offsets included
} DHSPARAM;

// Identification result as changes against the nominal model: d, a and base
// are identified minus nominal, theta and alpha nominal minus identified;
// lengths in mm, angles in degrees.
typedef struct {
    double d[6];
    double theta[6];
    double a[6];
    double alpha[6];
    double base[6];
} DHCPARAM;

// Number of points of the DH identification.
#define DH_CALIB_POINTS 20
// Parameters of the DH identification: d, a, alpha, theta (6 each), base (6), tool (3).
#define DH_CALIB_PARAMS 33

// Identifies DH changes, base frame and tool position from exactly 20 points,
// converted in place (joints to rad, tracker and tool positions to m).
// mode: 1 keeps the twists nominal, 2 d2, d3, a1, a4, a5, a6, 3 nothing more,
// other values both sets. coordinate 0 keeps the first point's tool and
// identifies link 6; other values identify the tool and keep link 6.
// error: 20 point distances (mm); RMS: their RMS (mm). Returns 0.
int kxmcglobalcomputerdh(CARLIBRATIONPARAM *param, uint8_t mode, uint8_t coordinate, double *error,
                         double *RMS, DHCPARAM *fdh, int robotType);

// Clears DH and fills d, a, alpha and theta with the nominal table of the
// code; a code without one (802 included) is logged and gets placeholder
// values. Returns 0.
int kxmcselectrobotmodel(DHSPARAM *DH, int robotType);
// Distance between the tracker position and the modelled point (m).
int kxmccomrobotDHerror(DHSPARAM DH, CARLIBRATIONPARAM param, double *error);
// Adds the point's J^T J to left and J^T (tracker - model) to right.
int kxmccomputerlrmatrix(DHSPARAM DH, CARLIBRATIONPARAM param, double left[DH_CALIB_PARAMS][DH_CALIB_PARAMS],
                         double right[DH_CALIB_PARAMS][1]);
// 3 x 33 Jacobian of the modelled point by forward differences (step 1e-13).
int kxmcDHJacob(DHSPARAM DH, double J[3][DH_CALIB_PARAMS]);
// One Jacobian column from a perturbed copy and the unperturbed point.
int kxmcDHSingleJacob(DHSPARAM DH, double step, int col, VECT point, double J[3][DH_CALIB_PARAMS]);
// Modelled target position: base frame * link chain (at DH.q) * tool translation.
int kxmcbasetoolfkine(DHSPARAM DH, VECT *point);
// Product A1 ... A6 of the six standard-DH link transforms.
int kxmcrobotfkine(const double *d, const double *a, const double *alpha, const double *q, double matrix[4][4]);
// One standard-DH link transform Rot_z(q) Trans_z(d) Trans_x(a) Rot_x(alpha).
int kxmcDHSingleCom(double d, double a, double alpha, double q, double matrix[4][4]);
// Base frame: Rz(base[5]) Ry(base[4]) Rx(base[3]) with translation base[0..2].
int kxmccomrobotbase(const double *base, double T[4][4]);

// ---------------------------------------------------------------------------
// All-parameter calibration from 25 points

#define ALLPARAM_POINTS 25
#define ALLPARAM_ROWS 75
#define ALLPARAM_COLS 39
#define ALLPARAM_MODEL1_COLS 27
#define ALLPARAM_MODEL2_COLS 23

// One measured point: tracker position in the sensor frame and the joints.
typedef struct {
    LASERDATA POS;
    ROBOTDATA jnt;
} ALLPARAMCALIBPOINTDATA;

// Result of a calibration: changes identified minus nominal (errS nominal
// minus identified); lengths in mm, angles in degrees.
typedef struct {
    double errRMS;
    double errD[6];
    double errS[6];
    double errA[6];
    double errP[6];
    double errB[6];
    double errM[6];  // sensor frame x, y, z, rx, ry, rz
    double errT[6];  // tool x, y, z and angles (never changed)
    double errPosPoint[ALLPARAM_POINTS];
} ALLDHCPARAMERR;

// State of the calibration: lengths in m, link angles in rad, tool and sensor
// angles in degrees.
typedef struct {
    int modelALLPARAM;
    double toolNom[6];
    double sensorNom[6];
    double thetaNom[6];
    double dNom[6];
    double aNom[6];
    double alphaNom[6];
    double betaNom[6];
    double toolReal[6];
    double sensorReal[6];
    double thetaReal[6];
    double dReal[6];
    double aReal[6];
    double alphaReal[6];
    double betaReal[6];
    // Latest step of each group.
    double errT[6];
    double errM[6];
    double errS[6];
    double errD[6];
    double errA[6];
    double errP[6];
    double errB[6];
    double tempFitness;  // residual norm of the latest trial
    double errFitness;   // reference residual norm a trial is judged against
    double errRMS;
    double errPosPointXYZ[ALLPARAM_ROWS][1];
    double dampLM;
    double iterMaxLM;
    double exJacbinModel1[ALLPARAM_ROWS][ALLPARAM_MODEL1_COLS];
    double exJacbinModel2[ALLPARAM_ROWS][ALLPARAM_MODEL2_COLS];
    int upJFlag;  // 1 until the first rejected trial freezes the Jacobian
    double posTolerance;
    double resErrModel1[ALLPARAM_MODEL1_COLS];
    double resErrModel2[ALLPARAM_MODEL2_COLS];
    ALLPARAMCALIBPOINTDATA pCalib[ALLPARAM_POINTS];
} ALLDHCPARAM;

// The one calibration state; one calibration at a time.
extern ALLDHCPARAM allDHParam;

// Calibrates the link parameters (model 2) or the links, tool position and
// sensor frame (model 1) from exactly 25 points. Points, tool and sensor
// positions are converted to m and rad in place; tool and sensor angles stay
// in degrees. errAllParam is written at the end. Returns 0.
int kxmcAllParamCalibration(const int robotType, int model, double *tool, double *sensor,
                            ALLPARAMCALIBPOINTDATA *pCalib, ALLDHCPARAMERR *errAllParam);

// Internal operations of the calibration.
// Link transforms at the current values; Tkt = links k+1..6 times the tool.
int kxmcCalImpSDHTransfMat(const double *q, TRSF tool, TRSF *T0t, TRSF *T1t, TRSF *T2t, TRSF *T3t, TRSF *T4t,
                           TRSF *T5t);
// Residual of point index: the measured point seen from the modelled tool frame.
int kxmcCalCalPoseAbsPosErrMat(TRSF T0t, TRSF Tm0, int index);
// Rows (n, p x n), (o, p x o), (a, p x a) of T.
int kxmcCalCoordErrTransfMat(TRSF T, double J[3][6]);
// Differential motion of a link frame per parameter theta, d, a, alpha, beta.
int kxmcCalParamErrTransfMat(double a, double alpha, double beta, double G[6][5]);
// Sensor-frame error matrix of the angles (rad).
int kxmcCalSensorErrorTransfMat(double rx, double ry, double rz, double mJacbs[6][6]);
int kxmcCalToolErrorTransfMat(double mJacbt[3][3]);
// C (m x p) = A (m x n) * B (n x p); C must not overlap A or B.
int kxmcMahMulMat(const double *A, const double *B, double *C, int m, int n, int p);
// Places count matrices of rows x cols[i] side by side into rows x 39;
// -1 when the column counts do not add up to 39.
int kxmcCalErrorModelMat(double *result, const double *const *mats, int rows, const int *cols, int count);
// Copies the columns of src not in the ascending list remove into dst.
int kxmcCalErrorModelOpenOrCloseExCoordinateMat(const double *src, double *dst, int rows, int srcCols, int dstCols,
                                                const int *remove, int removeCount);
// Copies a srcRows x cols block into dst at row index * srcRows.
int kxmcCalLMBaseJMat(const double *src, double *dst, int srcRows, int dstRows, int cols, int index);
// Euclidean norm of n values.
double kxmcCalLMargRes(const double *array, int n);
// Element i of dest = last element of row i of src.
int kxmcCalResRMS(const double *src, double *dest, int srcRows, int srcCols, int destRows, int destCols);

// ---------------------------------------------------------------------------
// Calibration check from 10 points

#define ALLPARAM_CHECK_POINTS 10

typedef struct {
    VECT measurePosReal[ALLPARAM_CHECK_POINTS];  // measured points in the robot base frame (mm)
    VECT robotPosReal[ALLPARAM_CHECK_POINTS];    // robot positions as passed (mm)
    VECT errCoord[ALLPARAM_CHECK_POINTS];        // robot position in the sensor frame minus measured
    double errMeanCoord[3];                      // mean absolute errCoord per axis
    int result[3];                               // 1 when the mean is at most the threshold
} ALLDHCPARAMCHECKERR;

// Compares 10 robot poses (mm, degrees) with 10 points measured in the sensor
// frame (mm); sensor: x, y, z (mm), rx, ry, rz (degrees). robotType, model
// and tool are only logged. Returns 0.
int kxmcAllParamCheck(const int robotType, int model, int stdValue, const CARTPOSE *robotPos, const VECT *measurePos,
                      const double *tool, const double *sensor, ALLDHCPARAMCHECKERR *errAllParamCheck);

// ---------------------------------------------------------------------------
// Base frame and TCP identification from 10 points

#define COORD_TRANS_POINTS 10

// Identifies the base frame of a measuring device and, when coordinate is
// not 0, the TCP (starting from 0) from 10 robot poses (mm, degrees) and the
// points measured at them (mm); with coordinate 0 the TCP is toolPos.
// transPos: each pose's TCP in the device frame; baseTrans: x, y, z and the
// base angles rx, ry, rz (degrees). Returns 0.
int kxmcCoordTrans(const CARTPOSE *robotPos, const VECT *measurePos, uint8_t coordinate, VECT toolPos, VECT *transPos,
                   CARTPOSE *baseTrans, VECT *TCP);

// ---------------------------------------------------------------------------
// Plane normal and plane TCP

// Fits a plane through four touches (x, y, z used) and writes the angles of
// a frame whose z axis is its upward normal, in the order trsfToRpy returns
// them, into x, y and z of normal. Returns 0, or -1 with normal untouched
// when the touches do not determine z as a function of x and y (a vertical
// plane).
int kxmcCalcPlaneNormal(const CARTPOSE *TouchPoint, VECT *normal);
// TCP (mm) from four touches of a plane recorded with the tool translation
// normal: the first with the flange pointing down, the second and third
// turned from it by 20 and 30 degrees about the flange y axis, the fourth by
// 20 degrees about its x axis (the turns its height equations assume).
// Returns 0.
int kxmcCalcPlaneTCP(VECT normal, const CARTPOSE *TouchPoint, VECT *TCP);

#endif
