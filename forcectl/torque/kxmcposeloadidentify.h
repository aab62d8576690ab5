#ifndef FORCECTL_TORQUE_KXMCPOSELOADIDENTIFY_H
#define FORCECTL_TORQUE_KXMCPOSELOADIDENTIFY_H

// Payload identification from nine static poses: the flange wrench of each
// pose, from the measured joint torques through the transposed Jacobian,
// recorded once without and once with the payload; their differences give
// the payload mass and the offset of its centre of gravity.

#include <stdint.h>

#include "jubomath.h"

// Recordings of the nine poses and the normal equations of the last
// computation. Zero at start-up.
typedef struct {
    uint8_t flag;  // 0 record without payload, 1 with payload, other: nothing
    float f_non[9][6];  // flange wrench without payload: Fx, Fy, Fz (N), Mx, My, Mz (N*m)
    float f_load[9][6];  // flange wrench with payload
    TRSF POS[9];  // commanded pose of each recording without payload
    double left_sum[4][4];
    double right_sum[4];
} SIMPLE_LOADIDENTIFY;

extern SIMPLE_LOADIDENTIFY simply_loadidentify;

// Chooses where the next recordings go. 0.
int kxmcSetCurrentLoadIdentifyFlag(uint8_t loadFlag);

// Records pose RecordCount (1..9) from the filtered measured torques and
// angles of the dynamics model. 0; -1 for a pose number outside 1..9, with
// nothing stored.
int kxmcSaveLoadIdentifyPoint(int RecordCount);

// Mass (kg) into m, centre offsets x and y (m) into xyz[0..1] and the radial
// offset (mm) into xyz[2]. 0; -1 when the poses do not determine the
// payload (m and xyz untouched).
int kxmcComEndLoadMain(double *m, double *xyz);

// Determinant of the upper-left n x n block (n 1..4) of a matrix in rows of
// four, by cofactor expansion along the first row; 0 for any other n.
double determinantDimen4(int n, double mat[][4]);

#endif
