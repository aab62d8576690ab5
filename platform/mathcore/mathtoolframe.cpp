// Tool frame from six taught flange poses.
#include "jubomath.h"

#include <math.h>

namespace {

int failed(TRSF *tool)
{
    tool->n = tool->o = tool->a = tool->p = VECT{NAN, NAN, NAN};
    return -1;
}

}  // namespace

int solveTcfZX(TRSF *tool, const TRSF *flanges)
{
    // Tool centre t in the flange frame: R_i t + p_i is the same point for
    // poses 0..3, so (R_i - R_(i+1)) t = p_(i+1) - p_i. Least squares over
    // the three differences through the normal equations.
    double ata[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    double atb[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        const TRSF &f0 = flanges[i];
        const TRSF &f1 = flanges[i + 1];
        const double m[3][3] = {
            {f0.n.x - f1.n.x, f0.o.x - f1.o.x, f0.a.x - f1.a.x},
            {f0.n.y - f1.n.y, f0.o.y - f1.o.y, f0.a.y - f1.a.y},
            {f0.n.z - f1.n.z, f0.o.z - f1.o.z, f0.a.z - f1.a.z}};
        const double b[3] = {f1.p.x - f0.p.x, f1.p.y - f0.p.y, f1.p.z - f0.p.z};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                for (int k = 0; k < 3; ++k) {
                    ata[r][c] += m[k][r] * m[k][c];
                }
            }
            for (int k = 0; k < 3; ++k) {
                atb[r] += m[k][r] * b[k];
            }
        }
    }
    ROTRSF normal{{ata[0][0], ata[1][0], ata[2][0]},
                  {ata[0][1], ata[1][1], ata[2][1]},
                  {ata[0][2], ata[1][2], ata[2][2]}};
    VECT c0{normal.n}, c1{normal.o}, c2{normal.a}, c12;
    crossVect(&c12, &c1, &c2);
    double det = c0.x * c12.x + c0.y * c12.y + c0.z * c12.z;
    // The orientations must differ enough to pin the point down.
    double size = ata[0][0] + ata[1][1] + ata[2][2];
    if (!(fabs(det) > 1e-9 * size * size * size) || !(size > 0.0)) {
        return failed(tool);
    }
    ROTRSF inverse;
    invRotrsf(&inverse, &normal);
    VECT rhs{atb[0], atb[1], atb[2]}, tcp;
    multRotrsfVect(&tcp, &inverse, &rhs);

    // The fixed point, averaged over the four poses.
    VECT point{0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        VECT w;
        multTrsfVect(&w, &flanges[i], &tcp);
        point.x += 0.25 * w.x;
        point.y += 0.25 * w.y;
        point.z += 0.25 * w.z;
    }
    // Tool axes in the base from the two moves away from the point.
    VECT atX, atZ, dx, dz;
    multTrsfVect(&atX, &flanges[4], &tcp);
    multTrsfVect(&atZ, &flanges[5], &tcp);
    subtractVect(&dx, &atX, &point);
    subtractVect(&dz, &atZ, &point);
    VECT z, x, y;
    unitVect(&z, &dz);
    double along = dx.x * z.x + dx.y * z.y + dx.z * z.z;
    VECT side{dx.x - along * z.x, dx.y - along * z.y, dx.z - along * z.z};
    double dzLen = sqrt(dz.x * dz.x + dz.y * dz.y + dz.z * dz.z);
    double sideLen = sqrt(side.x * side.x + side.y * side.y + side.z * side.z);
    if (!(dzLen > 1e-6) || !(sideLen > 1e-6)) {
        return failed(tool);
    }
    unitVect(&x, &side);
    crossVect(&y, &z, &x);

    // Into the flange frame of pose 3, whose orientation the moves keep.
    const TRSF &ref = flanges[3];
    TRSF result;
    result.n = VECT{ref.n.x * x.x + ref.n.y * x.y + ref.n.z * x.z,
                    ref.o.x * x.x + ref.o.y * x.y + ref.o.z * x.z,
                    ref.a.x * x.x + ref.a.y * x.y + ref.a.z * x.z};
    result.o = VECT{ref.n.x * y.x + ref.n.y * y.y + ref.n.z * y.z,
                    ref.o.x * y.x + ref.o.y * y.y + ref.o.z * y.z,
                    ref.a.x * y.x + ref.a.y * y.y + ref.a.z * y.z};
    result.a = VECT{ref.n.x * z.x + ref.n.y * z.y + ref.n.z * z.z,
                    ref.o.x * z.x + ref.o.y * z.y + ref.o.z * z.z,
                    ref.a.x * z.x + ref.a.y * z.y + ref.a.z * z.z};
    result.p = tcp;
    *tool = result;
    return 0;
}
