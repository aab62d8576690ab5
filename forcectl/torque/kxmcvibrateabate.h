#ifndef FORCECTL_TORQUE_KXMCVIBRATEABATE_H
#define FORCECTL_TORQUE_KXMCVIBRATEABATE_H

// Vibration abatement: one variable-gain on/off word per joint drive from
// the low-pass filtered commanded joint accelerations.

#include <stdint.h>

// First-order low-pass of six channels.
typedef struct {
    float alpha;
    float prev_output[6];
} LOWPASSFILTER;

extern LOWPASSFILTER lowpassfilter;

// alpha = dt / (RC + dt); the previous outputs cleared.
void init_lowpassfilter(LOWPASSFILTER *lowpassfilter, float RC, float dt);

// output = alpha input + (1 - alpha) previous output, for six channels. 0.
int lowpassfilterMain(LOWPASSFILTER *lowpassfilter, double *input, float *output);

// Maximum joint accelerations of the family (degrees per second squared).
void JointMaxAcc(float *AccMax);

// The six gains into VibrateAbatementGain, their words to the drives. 0.
int kxmcVibrateAbateControl(float *VibrateAbatementGain);

#endif
