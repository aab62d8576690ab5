#ifndef FORCECTL_FORCESENSOR_KXMCFORCEBLOCKS_H
#define FORCECTL_FORCESENSOR_KXMCFORCEBLOCKS_H

// Controller blocks of constant-force control, one Cartesian axis per call
// (axis order fx, fy, fz, mx, my, mz): a positional PID with the adaptation
// of the z-force gain, iterative learning over one run of up to 12 s,
// an admittance step, the contact normal of a disc tool, and compliance,
// which lets an axis's offset decay while its force stays below a threshold.
// The cyclic blocks run in the motion thread only; the compliance setter
// and the learning reset come from command threads.

#include <stdint.h>

#include "forcectl_types.h"

// Output limit of one PID step (mm or degrees per cycle).
#define PID_STEP_LIMIT 0.05
// Corrections one learning memory holds, one per 1 ms cycle.
#define ILC_STEPS 12000

// Stores the three gains and zeroes the error terms. 0.
int PIDInit(PID *pid, double p, double i, double d);
// One positional step, clamped to +-0.05 (0.05 itself passes); no
// anti-windup. 0.
int PIDCalc(PID *pid, double error, double *result);
// Adapts P of the record from the z force error of this cycle. initflag
// 1.0 reseeds the ceiling shared by every call from this record's P (at
// least 0.005), whatever the code; only codes 21..29 adapt. 0.
int kxmcPIDAdjust(uint8_t sign, double initflag, PID *pid);

// Prepares a memory for a run: mode flag (1 learn, 2 replay, else off), the
// previous error cleared in mode 1, the index at 0; the gains are fixed at
// 5e-6 whatever is passed, and the learned corrections stay. 0.
int kxmcILCinit(ILC *ilc, double p, double d, int flag);
// One learning or replay step on the error dF; *C is the correction (0 when
// off). -1 with kxCtlIOVALUEError once 12000 steps are used, nothing written.
int kxmcILCcontrol(ILC *ilc, double dF, double *C);
// Index 0 in the six memories of constant-force control. 0.
int kxmcILCreset(void);

// One mass-damper-spring step of axis i over delta_t seconds, the damping
// taken at the new velocity: advances the admittance velocity of the axis
// and writes delt_pos[i] (m for 0..2, rad for 3..5). 0.
int kxmcFTControl_Admittance(int i, const double *m, const double *b, const double *k, const double *realF,
                             double delta_t, double *delt_pos);

// Contact angle of a disc tool (degrees, filtered) and the tangential force
// (N) from the compensated sensor moments. With no radius, moments that are
// not numbers or no moment about x and y, the last angle stays, *Fc is 0
// and the angle filter is left alone. 0.
int kxmcFTNormal_estimation(double *thetaF, double *Fc);

// Compliance on (flag not 0) with decay p and threshold Fd (N). A negative
// or non-finite value: -1, kxCtlIOVALUEError, curline stored, nothing set.
int kxmcCompliancestartstop(double p, double Fd, int flag, int curline);
// While flag is not 0 and |F| < |Fd|: *remain_Xe = Xe - p Xe; otherwise
// *remain_Xe is not written. 0.
int Compliancecontrol(double p, double Fd, double F, int flag, double Xe, double *remain_Xe);

#endif
