// Vector operations of the math library.
#include "jubomath.h"

#include <math.h>

void addVect(VECT *out, const VECT *a, const VECT *b)
{
    *out = VECT{a->x + b->x, a->y + b->y, a->z + b->z};
}

void subtractVect(VECT *out, const VECT *a, const VECT *b)
{
    *out = VECT{a->x - b->x, a->y - b->y, a->z - b->z};
}

void scaleVect(VECT *out, const VECT *v, double s)
{
    *out = VECT{s * v->x, s * v->y, s * v->z};
}

// All three components are computed before the store, so out may be a or b.
void crossVect(VECT *out, const VECT *a, const VECT *b)
{
    *out = VECT{a->y * b->z - a->z * b->y,
                a->z * b->x - a->x * b->z,
                a->x * b->y - a->y * b->x};
}

float dotVect(const VECT *a, const VECT *b)
{
    // The sum is formed in double and narrowed at the end, leaving about seven significant digits.
    return (float)(a->x * b->x + a->y * b->y + a->z * b->z);
}

float normVect(const VECT *v)
{
    return (float)sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
}

// Returns the plain length, not its square.
float norm2Vect(const VECT *v)
{
    return normVect(v);
}

void unitVect(VECT *out, const VECT *v)
{
    // Divide in double precision; the float length would cost accuracy.
    double len = sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
    // A zero vector stays zero instead of turning into NaN. solveTcfZX relies on this, as it
    // checks the length only after the call. The test is exact, so a tiny nonzero vector is still
    // scaled to length 1.
    if (len == 0.0) {
        *out = VECT{0.0, 0.0, 0.0};
        return;
    }
    *out = VECT{v->x / len, v->y / len, v->z / len};
}
