#ifndef FORCECTL_TORQUE_KXMCDUALENCODER_H
#define FORCECTL_TORQUE_KXMCDUALENCODER_H

// Collision detection from the deviation between the two encoders of each
// joint: peaks and valleys of the filtered deviation against an allowed
// deviation from the collision level and the model torque, and the
// publication of that allowed deviation as the drives' threshold.

// One detection step over all six joints with the cycle's model torques
// (N*m, they only choose the band factors); publishes the threshold of
// joint i_joint (0 to 5, any other value publishes nothing). Always 0.
int kxmcCollisionDetection(int i_joint, const float *vel);

// Back to the load state: histories, extrema, warm-up. 0.
int initCollisionDetection(void);

// The peaks (arr[i] > arr[i-1], >= arr[i+1]) and the valleys (arr[i] <
// arr[i-1], <= arr[i+1]) of arr[1] .. arr[size-2], in order; each output
// needs room for size - 2 values.
void findPeaksAndValleys(const double *arr, int size, double *peaks, double *valleys, int *numPeaks,
                         int *numValleys);

#endif
