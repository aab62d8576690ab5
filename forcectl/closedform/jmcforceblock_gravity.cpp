// Gravity vector of the reference arm, written from its table of first mass
// moments (kg*m, four significant digits, each link with its own centre).
// Gravity is 9.8 m/s^2 along -z of the base, so joint 1 carries none. Only
// the cosines and sines of q2, q4, q5, q6, q2 + q3 and q2 + q3 + q4 enter.

#include "forcectl/closedform/jmcforceblock.h"

#include <math.h>

namespace {

// Minus the gravity constant: the table's signs are the net ones.
const double kLift = 9.8;

}  // namespace

int com_G_matrix(const double *q, dmat G)
{
    const double q2 = q[1], q3 = q[2], q4 = q[3], q5 = q[4], q6 = q[5];
    const double c2 = cos(q2), c4 = cos(q4), s4 = sin(q4), c5 = cos(q5), s5 = sin(q5), c6 = cos(q6), s6 = sin(q6);
    const double c23 = cos(q2 + q3), s23 = sin(q2 + q3);
    const double c234 = cos(q2 + q3 + q4), s234 = sin(q2 + q3 + q4);

    G.el[0][0] = 0.0;
    // Rows 1 and 2: the sum of their terms times 9.8.
    const double wrist = -0.000078 * c234 - 0.1784 * s234 - 0.03672 * c23 * s4 - 0.03672 * s23 * c4
                         + 0.000078 * c234 * c5 + 0.01568 * c234 * s5 + 0.036 * c23 * c4 * s5 - 0.036 * s23 * s4 * s5
                         + 0.0002916 * s234 * c6 + 0.0003348 * s234 * s6 - 0.0003348 * c234 * c5 * c6
                         + 0.0002916 * c234 * c5 * s6;
    const double forearm = 2.113 * c23 + 0.0004607 * s23;
    G.el[1][0] = kLift * (4.773 * c2 + forearm + wrist);
    G.el[2][0] = kLift * (forearm + wrist);
    // Rows 3 to 5: 9.8 in each product; link 6's moments stand as its mass
    // on the lever arms d5 and d6.
    G.el[3][0] = -kLift * 0.000078 * c234 - kLift * 0.1784 * s234 - kLift * (0.36 * 0.102) * c23 * s4
                 - kLift * (0.36 * 0.102) * s23 * c4 + kLift * 0.000078 * c234 * c5 + kLift * 0.01568 * c234 * s5
                 + kLift * (0.36 * 0.1) * c23 * c4 * s5 - kLift * (0.36 * 0.1) * s23 * s4 * s5
                 + kLift * 0.0002916 * s234 * c6 + kLift * 0.0003348 * s234 * s6
                 - kLift * 0.0003348 * c234 * c5 * c6 + kLift * 0.0002916 * c234 * c5 * s6;
    G.el[4][0] = -kLift * 0.000078 * s234 * s5 + kLift * 0.01568 * s234 * c5 + kLift * (0.36 * 0.1) * c23 * s4 * c5
                 + kLift * (0.36 * 0.1) * s23 * c4 * c5 + kLift * 0.0003348 * s234 * s5 * c6
                 - kLift * 0.0002916 * s234 * s5 * s6;
    G.el[5][0] = -kLift * 0.0003348 * c234 * c6 + kLift * 0.0002916 * c234 * s6 + kLift * 0.0002916 * s234 * c5 * c6
                 + kLift * 0.0003348 * s234 * c5 * s6;
    return 0;
}
