#ifndef FORCECTL_FORCESENSOR_KXMCADMITTANCE_H
#define FORCECTL_FORCESENSOR_KXMCADMITTANCE_H

// Conditioning measures of the arm for the end-force drag's admittance law:
// the single-precision Jacobian and how freely the flange can still
// translate with its orientation held, or rotate with its origin held. A
// measure near 0 means a singular pose for that kind of motion.
//
// Jacobians here are 36 floats column by column (element (r, c) at r + 6 c);
// rows 0..2 linear (JT), rows 3..5 angular (JR), base coordinates.

// Jacobian of the flange origin from the lengths d1, a2, a3, d4, d5, d6 (mm;
// the signs of a2 and a3 are ignored, both taken negative) and six joint
// angles (rad), with the twists (90, 0, 0, 90, -90, 0) degrees.
void velocityJacob(const float *paramDH, const float *joint_post, float *Jacob);
// The same Jacobian, for joint_post near the angles base whose sines and
// cosines (sin and cos of each as a double) are given: a joint within 1e-3
// rad of its base angle takes the angle sum instead of the library's
// trigonometry, for central differences a small step from one pose. It
// agrees with velocityJacob but for rare roundings in the last place.
void velocityJacobNear(const float *paramDH, const float *joint_post, const float *base, const double *sinBase,
                       const double *cosBase, float *Jacob);

// sqrt(det(JR N JR^T)) with N the projector onto joint motions that keep the
// flange origin still, and sqrt(det(JT N JT^T)) with N keeping the
// orientation. No failure path: a singular JT JT^T (or JR JR^T) gives a
// non-finite value, and a determinant rounded below 0 gives NaN.
float testOutRot(const float *J);
float testOutTrans(const float *J);

// 3x3 inverse by the adjugate. An exactly zero determinant logs "Matrix is
// not invertible." at level 2, leaves inverse as it was and returns -1;
// otherwise 0. The arrays must be distinct.
int inverseMatrix3(const double matrix[3][3], double inverse[3][3]);

#endif
