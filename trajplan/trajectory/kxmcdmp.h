#ifndef TRAJPLAN_TRAJECTORY_KXMCDMP_H
#define TRAJPLAN_TRAJECTORY_KXMCDMP_H

// Dynamic movement primitive: the kernel set and the stored movement shape.

// Kernel set, rebuilt in the first cycle of every primitive motion.
typedef struct {
    int N;              // kernels, 100
    double T;           // duration of the stored movement, s
    double alpha;       // decay rate of the phase, 4/T
    double alphay;      // damping gain
    double betay;       // spring ratio
    double K;           // spring gain, alphay * betay
    double c[100];      // kernel centres
    double h[100];      // kernel widths (inverse variances)
    double incr1;       // 1/N, the scale between phase and centres
} DMP_Param;

// phi[i] = exp(-h[i] (x - c[i])^2) for i < N.
int get_gaussian(double x, double *c, double *h, int N, double *phi);

// The kernel set of the running (or last) primitive motion.
const DMP_Param *kxmcDMPkernels(void);

// Forcing-term weights of axis 0 (x), 1 (y) or 2 (z), 100 per axis, used
// multiplied by 1000.
const double *kxmcDMPweights(int axis);

#endif
