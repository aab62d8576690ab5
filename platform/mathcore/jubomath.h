#ifndef PLATFORM_MATHCORE_JUBOMATH_H
#define PLATFORM_MATHCORE_JUBOMATH_H

// Record types of the math library: transforms, vectors, rotations, joint
// vectors. Positions in mm, angles in degrees unless a function says otherwise.

typedef struct {
    double x;
    double y;
    double z;
} VECT;

// Homogeneous transform: rotation columns n, o, a and position p (mm).
typedef struct {
    VECT n;
    VECT o;
    VECT a;
    VECT p;
} TRSF;

// Rotation only.
typedef struct {
    VECT n;
    VECT o;
    VECT a;
} ROTRSF;

// Joint vector: values in degrees.
typedef struct {
    double v[6];
    char type[7];
    int num;
} JNTS;

typedef struct {
    double x;
    double y;
    double z;
    double rz;
    double ry;
    double rx;
} CARTPOSE;

// Quaternion: scalar part c, vector part v.
typedef struct {
    double c;
    VECT v;
} QTRN;

#endif
