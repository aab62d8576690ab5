#ifndef FORCECTL_FORCESENSOR_KXMCENDDRAGWALL_H
#define FORCECTL_FORCESENSOR_KXMCENDDRAGWALL_H

// What keeps end-force drag away from where the arm must not go: damping
// walls around the interference cube, the hand-over to joint-space drag
// inside a joint interference zone and its release, and a virtual force
// that pushes the tool away from singular poses. Motion thread only.

#include <stdint.h>

// Joint i entered its interference zone during end-force drag.
extern uint8_t jointInterFlag[6];
// End-force drag was handed over to joint-space drag for a joint zone.
extern uint8_t jointModeChangeFlag;

// temp_vel[0..2]: the predicted admittance velocity (m/s) in the drag
// frame's axes, turned in place into base axes. B[6]: wall damping of the
// cube zone per axis (the caller zeroes it; some cases leave it as passed).
// Also requests joint-space drag while a joint is in its zone. 0.
int kxmcForceSensorVirtualWall(float *temp_vel, float *B);

// Clears the zone flag of each joint that has left its zone and leaves
// joint-space drag once none is left; run in every cycle without drag.
void kxmcJointInterferenceRelease(void);

// Fv[6]: the force (N, N m, flange axes) along the gradient of the arm's
// dexterity measures, rising steeply near a singular pose; also refreshes
// the shoulder distance. compliance is not used. 0, or -1 with Fv untouched
// and the Jacobian logged when it is singular.
int kxmcConstraintsAdmittance(double *Fv, double compliance);

// The potential law of the constraint force for a measure m between the
// thresholds w0 < w1 with gain G; finite for every m, 0 for a non-finite m.
double kxmcConstraintPotential(double m, double w0, double w1, double G);

#endif
