#ifndef FORCECTL_FORCESENSOR_KXMCFITCURVE_H
#define FORCECTL_FORCESENSOR_KXMCFITCURVE_H

// Joint friction model fitted to velocity/torque samples by damped
// nonlinear least squares with a forward-difference Jacobian. Parameters:
// fc, fs, qs, yita, sita. Velocities in rad/s, torques in N*m.

enum { kFitCurveMaxSamples = 66 };

// Fits the parameters from X0 to the dim samples; x gets the result and
// resnorm the sum of squared residuals there. More than 66 samples: X0 and
// a NaN resnorm, no iteration.
void fitCurve(int dim, const double X0[5], const double *xdata, const double *ydata, double x[5], double *resnorm);

// Model torque of each of the dim velocities dq_m.
void fitCurve_anonFcn1(int dim, const double P[5], const double *dq_m, double *varargout_1);

void fitCurve_initialize(void);
void fitCurve_terminate(void);

#endif
