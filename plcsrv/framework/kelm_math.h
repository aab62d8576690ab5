#ifndef PLCSRV_FRAMEWORK_KELM_MATH_H
#define PLCSRV_FRAMEWORK_KELM_MATH_H

// The PLC library's small linear-algebra kit: fixed vectors and matrices, a
// growable vector, a bounded and a heap matrix of any size, elimination,
// elementary rotations, Euler angles, quaternions, screws and the arc
// through three points. Elements count from 1; a bad index falls back to the
// first element (or is clamped for the variable-size matrices). The kit
// reports nothing: a degenerate operand yields the operand unchanged or a
// zero result. 1e-5 is its one tolerance for zero.
//
// Each class keeps one process-wide fill position for its operator<< (two
// for matrix3 and matrix4), shared by all its objects and not locked.

#include <vector>

#include "plcsrv/framework/kelm_type.h"

#define KELM_MATH_TOLERANCE 0.00001
#define KELM_MATHX_MAX 30  // bound of both counts of a matrixx

enum EULER_ANGLE_TYPE {
    EULER_ANGLE_TYPE_MIN = 0,
    EULER_ANGLE_TYPE_XYZ = 1,
    EULER_ANGLE_TYPE_ZYX = 2,
    EULER_ANGLE_TYPE_ZYZ = 3,
    EULER_ANGLE_TYPE_MAX = 4
};

class vector3;
class vector4;
class vector4e;
class vector6;
class vector6s;
class vectorn;
class matrix3;
class matrix4;
class matrixx;
class matrixxe;

// A point or a direction.
class vector3 {
public:
    KELM_DOUBLE v1, v2, v3;

    vector3();
    vector3(const vector3 &b) = default;
    vector3(KELM_DOUBLE a, KELM_DOUBLE b, KELM_DOUBLE c);
    vector3(const KELM_DOUBLE *st, KELM_INT32 n);
    vector3(const vector4 &st);
    vector3(const vector6 &st);
    vector3(const vector6 &st, KELM_INT32 i);  // 1: elements 1-3, else 4-6
    vector3(const matrix3 &m, KELM_INT32 i);   // 2, 3: column; -1..-3: row; else column 1
    vector3(const matrix4 &m);                 // the translation column
    vector3(const matrix4 &m, KELM_INT32 i);
    ~vector3() {}

    KELM_DOUBLE &operator()(KELM_INT32 i);
    vector3 &operator<<(KELM_DOUBLE x);
    vector3 operator=(const vector3 &b);
    vector3 operator=(const vector4 &b);
    vector3 operator=(const matrix3 &m);
    vector3 operator=(const matrix4 &m);
    vector3 operator+(const vector3 &b) const;
    vector3 operator+(const vector4 &b) const;
    vector3 operator-(const vector3 &b) const;
    vector3 operator-(const vector4 &b) const;
    vector3 operator-() const;
    vector3 operator*(KELM_DOUBLE d) const;
    vector3 operator/(KELM_DOUBLE d) const;
    KELM_DOUBLE operator*(const vector3 &b) const;
    KELM_DOUBLE operator*(const vector4 &b) const;
    vector3 operator%(const vector3 &b) const;
    vector3 operator%(const vector4 &b) const;
    vector6 operator^(const vector3 &b) const;
    KELM_DOUBLE length() const;
    vector3 unit() const;
    void print() const;  // radians shown as degrees
};

// A homogeneous point: arithmetic acts on x, y, z and keeps w of the left operand.
class vector4 {
public:
    KELM_DOUBLE v1, v2, v3, v4;

    vector4();
    vector4(const vector4 &b) = default;
    vector4(KELM_DOUBLE a, KELM_DOUBLE b, KELM_DOUBLE c, KELM_DOUBLE d);
    vector4(const vector3 &p);                 // (x, y, z, 1)
    vector4(const vector3 &p, KELM_INT32 k);   // w = 1 for a point (k != 0), 0 for a direction
    vector4(const vector4e &q);
    vector4(const matrix4 &m);                 // column 4
    vector4(const matrix4 &m, KELM_INT32 i);   // 2..4: column i, else column 1
    ~vector4() {}

    KELM_DOUBLE &operator()(KELM_INT32 i);
    vector4 &operator<<(KELM_DOUBLE x);
    vector4 operator=(const vector3 &b);
    vector4 operator=(const vector4e &b);
    vector4 operator+(const vector3 &b) const;
    vector4 operator-(const vector3 &b) const;
    vector4 operator-() const;
    vector4 operator*(KELM_DOUBLE d) const;
    vector4 operator/(KELM_DOUBLE d) const;
    vector4 operator%(const vector3 &b) const;
    KELM_DOUBLE length() const;  // w not counted
    vector4 unit() const;
    void print() const;
};

// A plain four-element vector; as a quaternion (w, x, y, z), scalar first.
class vector4e {
public:
    KELM_DOUBLE v1, v2, v3, v4;

    vector4e();
    vector4e(const vector4e &b) = default;
    vector4e(KELM_DOUBLE a, KELM_DOUBLE b, KELM_DOUBLE c, KELM_DOUBLE d);
    vector4e(const KELM_DOUBLE *st, KELM_INT32 n);
    vector4e(const vector4 &b);
    vector4e(const matrix4 &m);                // column 4
    vector4e(const matrix4 &m, KELM_INT32 i);  // 2..4: column; -1..-4: row; else column 1
    ~vector4e() {}

    KELM_DOUBLE &operator()(KELM_INT32 i);
    vector4e &operator<<(KELM_DOUBLE x);
    vector4e &operator=(const vector4 &b);
    vector4e operator=(const vector4e &b);
    vector4e operator=(const matrix4 &m);
    vector4e operator+(const vector4e &b) const;
    vector4e operator-(const vector4e &b) const;
    vector4e operator-() const;
    vector4e operator*(KELM_DOUBLE d) const;
    vector4e operator/(KELM_DOUBLE d) const;
    KELM_DOUBLE operator*(const vector4e &b) const;
    KELM_DOUBLE length() const;
    vector4e unit() const;
    void print() const;
};

// A pose: position x, y, z and three Euler angles in degrees.
class vector6 {
public:
    KELM_DOUBLE v1, v2, v3, v4, v5, v6;

    vector6();
    vector6(const vector6 &b) = default;
    vector6(KELM_DOUBLE a, KELM_DOUBLE b, KELM_DOUBLE c, KELM_DOUBLE d, KELM_DOUBLE e,
            KELM_DOUBLE f);
    vector6(const KELM_DOUBLE *st, KELM_INT32 n);
    vector6(const vector3 &pos, const vector3 &eul);
    ~vector6() {}

    KELM_DOUBLE &operator()(KELM_INT32 i);
    vector6 &operator<<(KELM_DOUBLE x);
    vector6 operator=(const vector6 &b);
    vector6 operator=(const vector6s &b);
    vector6 operator+(const vector6 &b) const;
    vector6 operator-(const vector6 &b) const;
    vector6 operator*(KELM_DOUBLE d) const;
    vector6 operator/(KELM_DOUBLE d) const;
    vector3 split_pos() const;
    vector3 split_eul() const;
    vector6 unit() const;  // a pose has no length: an unchanged copy
    matrix4 cs_define(EULER_ANGLE_TYPE type) const;
    matrix4 cs_define() const;  // ZYZ
    void print() const;
};

// A screw or twist: angular part w in elements 1-3, linear part v in 4-6.
class vector6s {
public:
    KELM_DOUBLE v1, v2, v3, v4, v5, v6;

    vector6s();
    vector6s(const vector6s &b) = default;
    vector6s(KELM_DOUBLE a, KELM_DOUBLE b, KELM_DOUBLE c, KELM_DOUBLE d, KELM_DOUBLE e,
             KELM_DOUBLE f);
    vector6s(const KELM_DOUBLE *st, KELM_INT32 n);
    vector6s(const vector3 &w, const vector3 &v);
    ~vector6s() {}

    KELM_DOUBLE &operator()(KELM_INT32 i);
    vector6s &operator<<(KELM_DOUBLE x);
    vector6s operator=(const vector6s &b);
    vector6s operator=(const vector6 &b);
    vector6s operator+(const vector6s &b) const;
    vector6s operator-(const vector6s &b) const;
    vector6s operator*(KELM_DOUBLE d) const;
    vector6s operator/(KELM_DOUBLE d) const;
    vector3 splitw() const;
    vector3 splitv() const;
    matrix3 antisymmetric() const;
    matrix3 ew(KELM_DOUBLE theta) const;   // rotation exponential (Rodrigues)
    matrix4 poe(KELM_DOUBLE theta) const;  // screw exponential
    void print() const;
};

// A growable vector; divides by anything, with no tolerance.
class vectorn {
public:
    std::vector<KELM_DOUBLE> v;
    KELM_INT32 n;

    vectorn();
    vectorn(const vector3 &b);
    vectorn(const vector4 &b);
    vectorn(const vector6 &b);
    vectorn(const vectorn &b);
    vectorn(const vectorn &a, const vectorn &b);  // a followed by b
    vectorn(const KELM_DOUBLE *st, KELM_INT32 count);

    vectorn &operator<<(KELM_DOUBLE x);
    void pushback(KELM_DOUBLE x);
    vectorn operator=(const vectorn &b);
    vectorn operator+(const vectorn &b) const;
    vectorn operator-(const vectorn &b) const;
    vectorn operator*(KELM_DOUBLE d) const;
    vectorn operator*(const vectorn &b) const;  // element-wise
    vectorn operator/(KELM_DOUBLE d) const;
    KELM_DOUBLE &operator()(KELM_INT32 i);  // must not be used on an empty vector
    KELM_DOUBLE sum() const;
    void clear();
};

// 3 x 3, as a rule a rotation; stored row by row.
class matrix3 {
public:
    KELM_DOUBLE a11, a12, a13, a21, a22, a23, a31, a32, a33;

    matrix3();  // zero
    matrix3(const matrix3 &b) = default;
    matrix3(const vector3 &c1, const vector3 &c2, const vector3 &c3);  // columns
    matrix3(const vector3 *st, KELM_INT32 n);

    KELM_DOUBLE &operator()(KELM_INT32 i, KELM_INT32 j);
    matrix3 &operator<<(KELM_DOUBLE x);        // row by row
    matrix3 &operator<<(const vector3 &c);     // column by column
    matrix3 &operator=(const matrix3 &b);
    matrix3 operator+(const matrix3 &b) const;
    matrix3 operator-(const matrix3 &b) const;
    matrix3 operator*(const matrix3 &b) const;
    vector3 operator*(const vector3 &b) const;
    matrix4 operator^(const vector3 &p) const;  // [R p; 0 0 0 1]
    matrix3 operator*(KELM_DOUBLE d) const;
    matrix3 operator/(KELM_DOUBLE d) const;
    KELM_INT32 operator==(const matrix3 &b) const;  // 1 when every pair lies within 1e-5
    KELM_DOUBLE det() const;
    matrix3 inv() const;  // adjugate over determinant; a copy when singular
    matrix3 T() const;
    KELM_DOUBLE htrace() const;
    void print() const;
};

// 4 x 4 homogeneous transform; stored row by row.
class matrix4 {
public:
    KELM_DOUBLE a11, a12, a13, a14, a21, a22, a23, a24, a31, a32, a33, a34, a41, a42, a43, a44;

    matrix4();  // zero
    matrix4(const matrix4 &b) = default;
    matrix4(const vector4 &c1, const vector4 &c2, const vector4 &c3, const vector4 &c4);
    matrix4(const vector4 *st, KELM_INT32 n);
    matrix4(const KELM_DOUBLE *st);  // 16 values row by row
    matrix4(const matrix3 &r);
    matrix4(const matrix3 &r, const vector3 &p);
    matrix4(const matrix3 &r, const vector4 &q);

    KELM_DOUBLE &operator()(KELM_INT32 i, KELM_INT32 j);
    matrix4 &operator<<(KELM_DOUBLE x);
    matrix4 &operator<<(const vector4 &c);
    matrix4 operator=(const matrix4 &b);
    matrix4 operator+(const matrix4 &b) const;
    matrix4 operator-(const matrix4 &b) const;
    matrix4 operator*(const matrix4 &b) const;
    vector4 operator*(const vector4 &b) const;
    matrix4 operator*(KELM_DOUBLE d) const;
    matrix4 operator/(KELM_DOUBLE d) const;
    KELM_INT32 operator==(const matrix4 &b) const;
    KELM_DOUBLE det() const;
    matrix4 inv() const;  // the general inverse, not the rigid shortcut
    matrix4 T() const;
    matrix4 unit();  // sets this to the identity
    matrix3 splitm3() const;
    vector3 splitv3() const;
    vector6 trans2v6(EULER_ANGLE_TYPE type) const;
    vector6 trans2v6() const;  // ZYZ
    void print() const;
};

// Variable size without heap: a 30 x 30 block of which the leading
// column x row part is in use. Element (i, j) is a[i-1][j-1]; i runs to
// `column`, j to `row` (so `column` counts the mathematical rows).
class matrixx {
public:
    KELM_DOUBLE a[KELM_MATHX_MAX][KELM_MATHX_MAX];
    KELM_INT32 row;
    KELM_INT32 column;

    matrixx();
    matrixx(KELM_INT32 c, KELM_INT32 r);
    matrixx(KELM_DOUBLE **st, KELM_INT32 c, KELM_INT32 r);
    matrixx(const KELM_DOUBLE *st, KELM_INT32 n, KELM_INT32 c_r);  // c_r -1: n x 1, else 1 x n
    matrixx(const matrixx &st);
    matrixx(const matrixx &st, KELM_INT32 c, KELM_INT32 r);
    matrixx(const matrixx &st, KELM_INT32 c_s, KELM_INT32 c_e, KELM_INT32 r_s, KELM_INT32 r_e);
    matrixx(const matrixxe &st);
    matrixx(const matrix3 &m);
    matrixx(const matrix4 &m);
    matrixx(const vector3 &v);
    matrixx(const vector4 &v);
    matrixx(const vector4e &v);
    matrixx(const vector6 &v);
    matrixx(const vector6s &v);
    matrixx(const vectorn &v, KELM_INT32 is);  // is != 0: 1 x n, else n x 1

    KELM_DOUBLE &operator()(KELM_INT32 i, KELM_INT32 j);
    KELM_DOUBLE operator()(KELM_INT32 i, KELM_INT32 j) const;
    matrixx &operator<<(KELM_DOUBLE x);
    KELM_INT32 row_no() const { return row; }
    KELM_INT32 column_no() const { return column; }
    matrixx operator+(const matrixx &b) const;
    matrixx operator-(const matrixx &b) const;
    matrixx operator*(KELM_DOUBLE d) const;
    matrixx operator/(KELM_DOUBLE d) const;
    matrixx operator*(const matrixx &b) const;
    matrixx operator/(const matrixx &b) const;  // X of this * X = b
    matrixx operator^(const matrixx &b) const;  // join along the second index
    matrixx operator|(const matrixx &b) const;  // join along the first index
    matrixx operator=(const matrixx &b);
    matrixx T() const;
    matrixx split(KELM_INT32 c, KELM_INT32 r) const;
    matrixx split(KELM_INT32 c_s, KELM_INT32 c_e, KELM_INT32 r_s, KELM_INT32 r_e) const;
    KELM_DOUBLE det() const;
    matrixx inv() const;
    void print() const;
};

// Variable size on the heap, without bound: `column` pointers to blocks of
// `row` doubles; empty (no storage) when a count is 0.
class matrixxe {
public:
    KELM_DOUBLE **a;
    KELM_INT32 column;
    KELM_INT32 row;

    void newm(KELM_INT32 c, KELM_INT32 r);  // does not release earlier storage
    void deletem();
    void resize(KELM_INT32 c, KELM_INT32 r);  // a c x r zero matrix

    matrixxe();
    matrixxe(KELM_INT32 c, KELM_INT32 r);
    matrixxe(const matrixxe &st);
    matrixxe(KELM_DOUBLE **st, KELM_INT32 c, KELM_INT32 r);
    matrixxe(const KELM_DOUBLE *st, KELM_INT32 n, KELM_INT32 c_r);
    matrixxe(const matrixxe &st, KELM_INT32 c, KELM_INT32 r);
    matrixxe(const matrixxe &st, KELM_INT32 c_s, KELM_INT32 c_e, KELM_INT32 r_s,
             KELM_INT32 r_e);
    matrixxe(const matrix3 &m);
    matrixxe(const matrix4 &m);
    matrixxe(const matrixx &m);
    matrixxe(const vector3 &v);
    matrixxe(const vector4 &v);
    matrixxe(const vector4e &v);
    matrixxe(const vector6 &v);
    matrixxe(const vector6s &v);
    ~matrixxe();

    KELM_DOUBLE &operator()(KELM_INT32 i, KELM_INT32 j);
    KELM_DOUBLE operator()(KELM_INT32 i, KELM_INT32 j) const;
    matrixxe &operator<<(KELM_DOUBLE x);
    KELM_INT32 row_no() const { return row; }
    KELM_INT32 column_no() const { return column; }
    matrixxe operator+(const matrixxe &b) const;
    matrixxe operator-(const matrixxe &b) const;
    matrixxe operator*(KELM_DOUBLE d) const;
    matrixxe operator*(const matrixxe &b) const;
    matrixxe operator/(const matrixxe &b) const;
    matrixxe operator^(const matrixxe &b) const;
    matrixxe operator|(const matrixxe &b) const;
    matrixxe operator=(const matrixxe &b);
    matrixxe T() const;
    matrixxe split(KELM_INT32 c, KELM_INT32 r) const;
    matrixxe split(KELM_INT32 c_s, KELM_INT32 c_e, KELM_INT32 r_s, KELM_INT32 r_e) const;
    KELM_DOUBLE det() const;
    matrixxe inv() const;
    void print() const;
};

// Builders.
vector3 onesv3();
vector4 onesv4();
vector4e onesv4e();
vector6 onesv6();
vector6s onesv6s();
vectorn onsvn(KELM_INT32 n);
vector3 zerosv3();
vector4 zerosv4();
vector4e zerosv4e();
vector6 zerosv6();
vector6s zerosv6s();
vectorn zerosvn(KELM_INT32 n);
matrix3 eye3();
matrix4 eye4();
matrixx eyex(KELM_INT32 n);
matrixxe eyexe(KELM_INT32 n);
matrix3 zerosm3();
matrix4 zerosm4();
matrixx zerosmx(KELM_INT32 n);
matrixx zerosmx(KELM_INT32 c, KELM_INT32 r);
matrixxe zerosmxe(KELM_INT32 n);
matrixxe zerosmxe(KELM_INT32 c, KELM_INT32 r);
matrix4 translm4(KELM_DOUBLE x, KELM_DOUBLE y, KELM_DOUBLE z);
vector3 translv3(KELM_DOUBLE x, KELM_DOUBLE y, KELM_DOUBLE z);
vector4 translv4(KELM_DOUBLE x, KELM_DOUBLE y, KELM_DOUBLE z);
matrix3 rotxm3(KELM_DOUBLE x);
matrix3 rotym3(KELM_DOUBLE x);
matrix3 rotzm3(KELM_DOUBLE x);
matrix4 rotxm4(KELM_DOUBLE x);
matrix4 rotym4(KELM_DOUBLE x);
matrix4 rotzm4(KELM_DOUBLE x);
matrix3 sym_inv(const vector3 &v);  // sym_inv(v) * u = v x u
matrix4 create_link(KELM_DOUBLE theta, KELM_DOUBLE d, KELM_DOUBLE alpha, KELM_DOUBLE a);

// Euler angles (radians) and poses (degrees).
matrix3 xyz2tr(KELM_DOUBLE r, KELM_DOUBLE p, KELM_DOUBLE y);
matrix3 xyz2tr(const vector3 &st);
matrix3 zyx2tr(KELM_DOUBLE x, KELM_DOUBLE y, KELM_DOUBLE z);
matrix3 zyx2tr(const vector3 &st);
matrix3 zyz2tr(KELM_DOUBLE a, KELM_DOUBLE b, KELM_DOUBLE c);
matrix3 zyz2tr(const vector3 &st);
vector3 tr2xyz(const matrix3 &r);
vector3 tr2zyx(const matrix3 &r);
vector3 tr2zyz(const matrix3 &r);
vector6 tr2xyz(const matrix4 &t);  // angles in radians
vector6 tr2zyx(const matrix4 &t);
matrix4 cs_define_zyzeul(const vector6 &x);
matrix4 cs_define_zyxeul(const vector6 &x);
matrix4 cs_define_xyzeul(const vector6 &x);

// Quaternions (w, x, y, z).
vector4e R2Quat(const matrix3 &r);
matrix3 Quat2R(const vector4e &q);
vector4e QuatExp(const vector4e &lnq);
vector4e QuatLnq(const vector4e &q);

// Arc through p1, p2, p3: centre, radius and the angle from p1 through p2
// to p3 in degrees. Collinear points give non-finite results.
void cal_arc_param(vector3 p1, vector3 p2, vector3 p3, vector3 &pc, KELM_DOUBLE &r,
                   KELM_DOUBLE &theta);
vector3 cross(const vector3 &tmp1, const vector3 &tmp2);
KELM_DOUBLE vecDot(const vector3 &a, const vector3 &b);
KELM_DOUBLE find_max(const vector3 &e);
KELM_DOUBLE find_max(const vector4e &e);
KELM_DOUBLE find_max(const vector6 &e);
KELM_DOUBLE find_min(const vector3 &e);
KELM_DOUBLE find_min(const vector4e &e);
KELM_DOUBLE find_min(const vector6 &e);

#endif
