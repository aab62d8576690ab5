/*
 * Implements the vector and matrix arithmetic for poses: fixed vectors, 3 by 3 and 4 by 4
 * matrices, two matrix classes sized at run time, and conversions among rotation matrices, Euler
 * angles and quaternions. The fixed classes pass the address of their first element to shared
 * array helpers, while matrixx and matrixxe share one set of templates over their own clamped
 * element access. Elements count from 1, and nothing reports an error: a bad index lands on an
 * existing element, and an operation that cannot be done gives an operand, zeros or an empty
 * value. Filling with << uses one position per class for the whole process, so finish filling one
 * object before starting another of its class.
 */
#include "plcsrv/framework/kelm_math.h"
#include "plcsrv/framework/kelm_math_testhooks.h"

#include <math.h>
#include <string.h>

#include <iostream>

// Degrees and radians convert with this value, not the full-precision pi.
#define KELM_PI 3.14159265
// 90 degrees becomes 1.570796325. Both directions use the same shortened value, so a conversion
// there and back cancels its error.
#define KELM_DEG2RAD(x) ((x) * KELM_PI / 180.0)
#define KELM_RAD2DEG(x) ((x) * 180.0 / KELM_PI)

// One fill position per class (two for the fixed matrices), process-wide.
static KELM_INT32 s_fill_vector3 = 1;
// The fixed classes count their fill position from 1, the two run-time sized ones from 0; the
// reset for tests must keep that difference.
static KELM_INT32 s_fill_vector4 = 1;
static KELM_INT32 s_fill_vector4e = 1;
static KELM_INT32 s_fill_vector6 = 1;
static KELM_INT32 s_fill_vector6s = 1;
static KELM_INT32 s_fill_matrix3 = 1;
static KELM_INT32 s_fill_matrix3_col = 1;
static KELM_INT32 s_fill_matrix4 = 1;
static KELM_INT32 s_fill_matrix4_col = 1;
static KELM_INT32 s_fill_matrixx = 0;
static KELM_INT32 s_fill_matrixxe = 0;
// Counts the heap blocks matrixxe holds at the moment; newm adds and deletem subtracts, so it
// returns to its earlier value once all matrices made since are gone.
static KELM_INT32 s_matrixxe_blocks = 0;

void KelmMathResetFillForTest(void)
{
    s_fill_vector3 = s_fill_vector4 = s_fill_vector4e = s_fill_vector6 = s_fill_vector6s = 1;
    s_fill_matrix3 = s_fill_matrix3_col = s_fill_matrix4 = s_fill_matrix4_col = 1;
    s_fill_matrixx = s_fill_matrixxe = 0;
}

KELM_INT32 KelmMathLiveBlocksForTest(void) { return s_matrixxe_blocks; }

// The common test for "too small to divide by". It is false for NaN, so a NaN goes on into the
// calculation.
static bool near_zero(KELM_DOUBLE d) { return fabs(d) < KELM_MATH_TOLERANCE; }

// Copies a count-limited array into the elements of a vector: the whole
// count, a leading part with zeros after it, or all zero for a bad count.
static void fill_from_array(KELM_DOUBLE *dst, KELM_INT32 size, const KELM_DOUBLE *st, KELM_INT32 n)
{
    // Clearing first covers both the tail after a short array and a refused count, for which st is
    // not read at all. The elements are reached by indexing from the first member, so a class
    // using this must declare its doubles one after another, in order.
    for (KELM_INT32 i = 0; i < size; ++i) dst[i] = 0.0;
    if (n < 1 || n > size) return;
    for (KELM_INT32 i = 0; i < n; ++i) dst[i] = st[i];
}

static KELM_DOUBLE &element_of(KELM_DOUBLE *first, KELM_INT32 size, KELM_INT32 i)
{
    // Any index outside 1 .. size refers to the first element, so a write through a wrong index
    // changes element 1. For size 3, both 0 and 4 give first[0].
    return (i >= 1 && i <= size) ? first[i - 1] : first[0];
}

static void fill_next(KELM_DOUBLE *first, KELM_INT32 size, KELM_INT32 &pos, KELM_DOUBLE x)
{
    // Repairs a position outside the range before it is used. For size 3 the writes go to elements
    // 1, 2, 3 and then 1 again, so a fourth value overwrites the first.
    if (pos < 1 || pos > size) pos = 1;
    first[pos - 1] = x;
    pos = pos >= size ? 1 : pos + 1;
}

// ---- vector3 ----

vector3::vector3() : v1(0.0), v2(0.0), v3(0.0) {}
vector3::vector3(KELM_DOUBLE a, KELM_DOUBLE b, KELM_DOUBLE c) : v1(a), v2(b), v3(c) {}
vector3::vector3(const KELM_DOUBLE *st, KELM_INT32 n) { fill_from_array(&v1, 3, st, n); }
vector3::vector3(const vector4 &st) : v1(st.v1), v2(st.v2), v3(st.v3) {}
vector3::vector3(const vector6 &st) : v1(st.v1), v2(st.v2), v3(st.v3) {}
vector3::vector3(const vector6 &st, KELM_INT32 i)
{
    // Index 1 takes the first half of the six elements; every other value, not just 2, takes the
    // second half.
    if (i == 1) {
        v1 = st.v1; v2 = st.v2; v3 = st.v3;
    } else {
        v1 = st.v4; v2 = st.v5; v3 = st.v6;
    }
}
vector3::vector3(const matrix3 &m, KELM_INT32 i)
{
    // A copy is needed because the element access is not const. Index 2 or 3 picks a column and -1
    // to -3 a row; everything else, 0 included, falls back to column 1.
    matrix3 t = m;
    if (i == 2 || i == 3) {
        v1 = t(1, i); v2 = t(2, i); v3 = t(3, i);
    } else if (i >= -3 && i <= -1) {
        v1 = t(-i, 1); v2 = t(-i, 2); v3 = t(-i, 3);
    } else {
        v1 = m.a11; v2 = m.a21; v3 = m.a31;
    }
}
// Without an index the fourth column is taken, the position part of a transform, and not column 1
// as in the indexed form below.
vector3::vector3(const matrix4 &m) : v1(m.a14), v2(m.a24), v3(m.a34) {}
vector3::vector3(const matrix4 &m, KELM_INT32 i)
{
    matrix4 t = m;
    // Index 4 is not a case here and gives column 1; the position column comes from the
    // constructor without an index. Rows and columns are cut to their first three elements.
    if (i == 2 || i == 3) {
        v1 = t(1, i); v2 = t(2, i); v3 = t(3, i);
    } else if (i >= -3 && i <= -1) {
        v1 = t(-i, 1); v2 = t(-i, 2); v3 = t(-i, 3);
    } else {
        v1 = m.a11; v2 = m.a21; v3 = m.a31;
    }
}
KELM_DOUBLE &vector3::operator()(KELM_INT32 i) { return element_of(&v1, 3, i); }
vector3 &vector3::operator<<(KELM_DOUBLE x)
{
    fill_next(&v1, 3, s_fill_vector3, x);
    return *this;
}
vector3 vector3::operator=(const vector3 &b)
{
    v1 = b.v1; v2 = b.v2; v3 = b.v3;
    return *this;
}
vector3 vector3::operator=(const vector4 &b) { return *this = vector3(b.v1, b.v2, b.v3); }
// A matrix3 assigns its first column, while a matrix4 in the next operator assigns its position
// column.
vector3 vector3::operator=(const matrix3 &m) { return *this = vector3(m.a11, m.a21, m.a31); }
vector3 vector3::operator=(const matrix4 &m) { return *this = vector3(m.a14, m.a24, m.a34); }
vector3 vector3::operator+(const vector3 &b) const { return vector3(v1 + b.v1, v2 + b.v2, v3 + b.v3); }
vector3 vector3::operator+(const vector4 &b) const { return *this + vector3(b); }
vector3 vector3::operator-(const vector3 &b) const { return vector3(v1 - b.v1, v2 - b.v2, v3 - b.v3); }
vector3 vector3::operator-(const vector4 &b) const { return *this - vector3(b); }
vector3 vector3::operator-() const { return vector3(-v1, -v2, -v3); }
vector3 vector3::operator*(KELM_DOUBLE d) const { return vector3(v1 * d, v2 * d, v3 * d); }
vector3 vector3::operator/(KELM_DOUBLE d) const
{
    // Dividing by a value below the tolerance gives the vector back unchanged, not infinities, so
    // the caller has to test d if it must know.
    if (near_zero(d)) return *this;
    return vector3(v1 / d, v2 / d, v3 / d);
}
KELM_DOUBLE vector3::operator*(const vector3 &b) const { return v1 * b.v1 + v2 * b.v2 + v3 * b.v3; }
KELM_DOUBLE vector3::operator*(const vector4 &b) const { return *this * vector3(b); }
vector3 vector3::operator%(const vector3 &b) const
{
    // Cross product in right-handed order: (1,0,0) % (0,1,0) is (0,0,1). Swapping the operands
    // flips the sign.
    return vector3(v2 * b.v3 - b.v2 * v3, b.v1 * v3 - v1 * b.v3, v1 * b.v2 - b.v1 * v2);
}
vector3 vector3::operator%(const vector4 &b) const { return *this % vector3(b); }
vector6 vector3::operator^(const vector3 &b) const { return vector6(*this, b); }
KELM_DOUBLE vector3::length() const { return sqrt(v1 * v1 + v2 * v2 + v3 * v3); }
vector3 vector3::unit() const
{
    KELM_DOUBLE l = length();
    // A vector too short to have a direction is returned as it is, so the result is not certain to
    // have length 1.
    if (near_zero(l)) return *this;
    return vector3(v1 / l, v2 / l, v3 / l);
}
// Takes the elements for radians and prints degrees, unlike the other print methods, which show
// the stored values.
void vector3::print() const
{
    std::cout << "\n"
              << KELM_RAD2DEG(v1) << "\n"
              << KELM_RAD2DEG(v2) << "\n"
              << KELM_RAD2DEG(v3) << "\n";
}

static void print_elements(const KELM_DOUBLE *first, KELM_INT32 size)
{
    std::cout << "\n";
    for (KELM_INT32 i = 0; i < size; ++i) std::cout << first[i] << "\n";
}

// ---- vector4 ----

vector4::vector4() : v1(0.0), v2(0.0), v3(0.0), v4(0.0) {}
vector4::vector4(KELM_DOUBLE a, KELM_DOUBLE b, KELM_DOUBLE c, KELM_DOUBLE d)
    : v1(a), v2(b), v3(c), v4(d) {}
// The fourth element 1 marks a point: multiplied by a matrix4 it picks up the translation column.
// With k = 0 in the next constructor it is 0, and the translation drops out.
vector4::vector4(const vector3 &p) : v1(p.v1), v2(p.v2), v3(p.v3), v4(1.0) {}
vector4::vector4(const vector3 &p, KELM_INT32 k)
    : v1(p.v1), v2(p.v2), v3(p.v3), v4(k != 0 ? 1.0 : 0.0) {}
vector4::vector4(const vector4e &q) : v1(q.v1), v2(q.v2), v3(q.v3), v4(q.v4) {}
vector4::vector4(const matrix4 &m) : v1(m.a14), v2(m.a24), v3(m.a34), v4(m.a44) {}
vector4::vector4(const matrix4 &m, KELM_INT32 i)
{
    matrix4 t = m;
    // Only columns can be chosen here; a negative index gives column 1 and not a row as in
    // vector4e.
    if (i < 2 || i > 4) i = 1;
    v1 = t(1, i); v2 = t(2, i); v3 = t(3, i); v4 = t(4, i);
}
KELM_DOUBLE &vector4::operator()(KELM_INT32 i) { return element_of(&v1, 4, i); }
vector4 &vector4::operator<<(KELM_DOUBLE x)
{
    fill_next(&v1, 4, s_fill_vector4, x);
    return *this;
}
vector4 vector4::operator=(const vector3 &b)
{
    v1 = b.v1; v2 = b.v2; v3 = b.v3; v4 = 1.0;
    return *this;
}
vector4 vector4::operator=(const vector4e &b)
{
    v1 = b.v1; v2 = b.v2; v3 = b.v3; v4 = b.v4;
    return *this;
}
// The arithmetic of vector4 works on the first three elements and carries v4 through unchanged, so
// a point stays a point. The vector4e operators treat all four elements alike.
vector4 vector4::operator+(const vector3 &b) const { return vector4(v1 + b.v1, v2 + b.v2, v3 + b.v3, v4); }
vector4 vector4::operator-(const vector3 &b) const { return vector4(v1 - b.v1, v2 - b.v2, v3 - b.v3, v4); }
vector4 vector4::operator-() const { return vector4(-v1, -v2, -v3, v4); }
vector4 vector4::operator*(KELM_DOUBLE d) const { return vector4(v1 * d, v2 * d, v3 * d, v4); }
vector4 vector4::operator/(KELM_DOUBLE d) const
{
    if (near_zero(d)) return *this;
    return vector4(v1 / d, v2 / d, v3 / d, v4);
}
// The product is taken over the first three elements; v4 comes from the left operand.
vector4 vector4::operator%(const vector3 &b) const
{
    vector3 c = vector3(*this) % b;
    return vector4(c.v1, c.v2, c.v3, v4);
}
// v4 is left out, so (3,4,0,1) has length 5.
KELM_DOUBLE vector4::length() const { return sqrt(v1 * v1 + v2 * v2 + v3 * v3); }
vector4 vector4::unit() const
{
    KELM_DOUBLE l = length();
    if (near_zero(l)) return *this;
    return vector4(v1 / l, v2 / l, v3 / l, v4);
}
void vector4::print() const { print_elements(&v1, 4); }

// ---- vector4e ----

vector4e::vector4e() : v1(0.0), v2(0.0), v3(0.0), v4(0.0) {}
vector4e::vector4e(KELM_DOUBLE a, KELM_DOUBLE b, KELM_DOUBLE c, KELM_DOUBLE d)
    : v1(a), v2(b), v3(c), v4(d) {}
vector4e::vector4e(const KELM_DOUBLE *st, KELM_INT32 n) { fill_from_array(&v1, 4, st, n); }
vector4e::vector4e(const vector4 &b) : v1(b.v1), v2(b.v2), v3(b.v3), v4(b.v4) {}
vector4e::vector4e(const matrix4 &m) : v1(m.a14), v2(m.a24), v3(m.a34), v4(m.a44) {}
vector4e::vector4e(const matrix4 &m, KELM_INT32 i)
{
    matrix4 t = m;
    // Index 2 to 4 picks a column and -1 to -4 a row of all four elements; any other value gives
    // column 1.
    if (i >= 2 && i <= 4) {
        v1 = t(1, i); v2 = t(2, i); v3 = t(3, i); v4 = t(4, i);
    } else if (i >= -4 && i <= -1) {
        v1 = t(-i, 1); v2 = t(-i, 2); v3 = t(-i, 3); v4 = t(-i, 4);
    } else {
        v1 = m.a11; v2 = m.a21; v3 = m.a31; v4 = m.a41;
    }
}
KELM_DOUBLE &vector4e::operator()(KELM_INT32 i) { return element_of(&v1, 4, i); }
vector4e &vector4e::operator<<(KELM_DOUBLE x)
{
    fill_next(&v1, 4, s_fill_vector4e, x);
    return *this;
}
vector4e &vector4e::operator=(const vector4 &b)
{
    v1 = b.v1; v2 = b.v2; v3 = b.v3; v4 = b.v4;
    return *this;
}
vector4e vector4e::operator=(const vector4e &b)
{
    v1 = b.v1; v2 = b.v2; v3 = b.v3; v4 = b.v4;
    return *this;
}
vector4e vector4e::operator=(const matrix4 &m) { return *this = vector4e(m); }
vector4e vector4e::operator+(const vector4e &b) const
{
    return vector4e(v1 + b.v1, v2 + b.v2, v3 + b.v3, v4 + b.v4);
}
vector4e vector4e::operator-(const vector4e &b) const
{
    return vector4e(v1 - b.v1, v2 - b.v2, v3 - b.v3, v4 - b.v4);
}
vector4e vector4e::operator-() const { return *this * -1.0; }
vector4e vector4e::operator*(KELM_DOUBLE d) const { return vector4e(v1 * d, v2 * d, v3 * d, v4 * d); }
vector4e vector4e::operator/(KELM_DOUBLE d) const
{
    if (near_zero(d)) return *this;
    return vector4e(v1 / d, v2 / d, v3 / d, v4 / d);
}
KELM_DOUBLE vector4e::operator*(const vector4e &b) const
{
    return v1 * b.v1 + v2 * b.v2 + v3 * b.v3 + v4 * b.v4;
}
// Four-element norm through the dot product above. unit() divides by it, so scaling a quaternion
// keeps its w part in proportion.
KELM_DOUBLE vector4e::length() const { return sqrt(*this * *this); }
vector4e vector4e::unit() const
{
    KELM_DOUBLE l = length();
    if (near_zero(l)) return *this;
    return *this / l;
}
void vector4e::print() const { print_elements(&v1, 4); }

// ---- vector6 and vector6s: the same six-element arithmetic ----

template <class V> static V add6(const V &a, const V &b, KELM_DOUBLE sign)
{
    V r;
    // sign is 1.0 for a sum and -1.0 for a difference. The loop indexes from v1, so both classes
    // must keep v1 to v6 as six doubles in a row.
    for (int i = 0; i < 6; ++i) (&r.v1)[i] = (&a.v1)[i] + sign * (&b.v1)[i];
    return r;
}
template <class V> static V scale6(const V &a, KELM_DOUBLE d, bool divide)
{
    // Only the division is guarded; a multiplication by a tiny factor is carried out as usual.
    if (divide && near_zero(d)) return a;
    V r;
    for (int i = 0; i < 6; ++i) (&r.v1)[i] = divide ? (&a.v1)[i] / d : (&a.v1)[i] * d;
    return r;
}

vector6::vector6() : v1(0.0), v2(0.0), v3(0.0), v4(0.0), v5(0.0), v6(0.0) {}
vector6::vector6(KELM_DOUBLE a, KELM_DOUBLE b, KELM_DOUBLE c, KELM_DOUBLE d, KELM_DOUBLE e,
                 KELM_DOUBLE f)
    : v1(a), v2(b), v3(c), v4(d), v5(e), v6(f) {}
vector6::vector6(const KELM_DOUBLE *st, KELM_INT32 n) { fill_from_array(&v1, 6, st, n); }
// Elements 1 to 3 are the position and 4 to 6 the Euler angles; split_pos and split_eul take them
// apart in the same order.
vector6::vector6(const vector3 &pos, const vector3 &eul)
    : v1(pos.v1), v2(pos.v2), v3(pos.v3), v4(eul.v1), v5(eul.v2), v6(eul.v3) {}
KELM_DOUBLE &vector6::operator()(KELM_INT32 i) { return element_of(&v1, 6, i); }
vector6 &vector6::operator<<(KELM_DOUBLE x)
{
    fill_next(&v1, 6, s_fill_vector6, x);
    return *this;
}
vector6 vector6::operator=(const vector6 &b)
{
    // memmove instead of memcpy, because source and target are the same memory in a
    // self-assignment.
    memmove(&v1, &b.v1, 6 * sizeof(KELM_DOUBLE));
    return *this;
}
vector6 vector6::operator=(const vector6s &b)
{
    memmove(&v1, &b.v1, 6 * sizeof(KELM_DOUBLE));
    return *this;
}
vector6 vector6::operator+(const vector6 &b) const { return add6(*this, b, 1.0); }
vector6 vector6::operator-(const vector6 &b) const { return add6(*this, b, -1.0); }
vector6 vector6::operator*(KELM_DOUBLE d) const { return scale6(*this, d, false); }
vector6 vector6::operator/(KELM_DOUBLE d) const { return scale6(*this, d, true); }
vector3 vector6::split_pos() const { return vector3(v1, v2, v3); }
vector3 vector6::split_eul() const { return vector3(v4, v5, v6); }
vector6 vector6::unit() const { return *this; }
void vector6::print() const { print_elements(&v1, 6); }

vector6s::vector6s() : v1(0.0), v2(0.0), v3(0.0), v4(0.0), v5(0.0), v6(0.0) {}
vector6s::vector6s(KELM_DOUBLE a, KELM_DOUBLE b, KELM_DOUBLE c, KELM_DOUBLE d, KELM_DOUBLE e,
                   KELM_DOUBLE f)
    : v1(a), v2(b), v3(c), v4(d), v5(e), v6(f) {}
vector6s::vector6s(const KELM_DOUBLE *st, KELM_INT32 n) { fill_from_array(&v1, 6, st, n); }
// The order is w first and v second, the order in which splitw, splitv and poe read them.
vector6s::vector6s(const vector3 &w, const vector3 &v)
    : v1(w.v1), v2(w.v2), v3(w.v3), v4(v.v1), v5(v.v2), v6(v.v3) {}
KELM_DOUBLE &vector6s::operator()(KELM_INT32 i) { return element_of(&v1, 6, i); }
vector6s &vector6s::operator<<(KELM_DOUBLE x)
{
    fill_next(&v1, 6, s_fill_vector6s, x);
    return *this;
}
vector6s vector6s::operator=(const vector6s &b)
{
    memmove(&v1, &b.v1, 6 * sizeof(KELM_DOUBLE));
    return *this;
}
vector6s vector6s::operator=(const vector6 &b)
{
    memmove(&v1, &b.v1, 6 * sizeof(KELM_DOUBLE));
    return *this;
}
vector6s vector6s::operator+(const vector6s &b) const { return add6(*this, b, 1.0); }
vector6s vector6s::operator-(const vector6s &b) const { return add6(*this, b, -1.0); }
vector6s vector6s::operator*(KELM_DOUBLE d) const { return scale6(*this, d, false); }
vector6s vector6s::operator/(KELM_DOUBLE d) const { return scale6(*this, d, true); }
vector3 vector6s::splitw() const { return vector3(v1, v2, v3); }
vector3 vector6s::splitv() const { return vector3(v4, v5, v6); }
matrix3 vector6s::antisymmetric() const { return sym_inv(splitw()); }
matrix3 vector6s::ew(KELM_DOUBLE theta) const
{
    matrix3 w = antisymmetric();
    // Rodrigues' formula, I + W sin(theta) + W*W (1 - cos(theta)), with theta in radians. It gives
    // a rotation only when the w part has length 1; nothing normalises it here.
    return eye3() + w * sin(theta) + (w * w) * (1.0 - cos(theta));
}
matrix4 vector6s::poe(KELM_DOUBLE theta) const
{
    matrix3 r = ew(theta);
    // The position that goes with a turn about an axis away from the origin. With w = (0,0,1), v =
    // (0,-1,0) and 90 degrees, w % v is (1,0,0) and p becomes (1,-1,0), which is the origin turned
    // about an axis through (1,0,0). A part of v along w has no effect, since the cross product
    // removes it.
    vector3 p = (eye3() - r) * (splitw() % splitv());
    return matrix4(r, p);
}
void vector6s::print() const { print_elements(&v1, 6); }

// ---- vectorn ----

vectorn::vectorn() : n(0) {}
// n repeats the size of v so that loops can use the library's integer type; every method that
// changes v has to set n with it.
vectorn::vectorn(const vector3 &b) : v{b.v1, b.v2, b.v3}, n(3) {}
vectorn::vectorn(const vector4 &b) : v{b.v1, b.v2, b.v3, b.v4}, n(4) {}
vectorn::vectorn(const vector6 &b) : v{b.v1, b.v2, b.v3, b.v4, b.v5, b.v6}, n(6) {}
vectorn::vectorn(const vectorn &b) : v(b.v), n(b.n) {}
vectorn::vectorn(const vectorn &a, const vectorn &b) : v(a.v)
{
    // Joins the two: the elements of a, then those of b.
    v.insert(v.end(), b.v.begin(), b.v.end());
    n = (KELM_INT32)v.size();
}
vectorn::vectorn(const KELM_DOUBLE *st, KELM_INT32 count) : n(0)
{
    if (count > 0) {
        v.assign(st, st + count);
        n = count;
    }
}
vectorn &vectorn::operator<<(KELM_DOUBLE x)
{
    pushback(x);
    return *this;
}
void vectorn::pushback(KELM_DOUBLE x)
{
    v.push_back(x);
    n = (KELM_INT32)v.size();
}
vectorn vectorn::operator=(const vectorn &b)
{
    v = b.v;
    n = b.n;
    return *this;
}
vectorn vectorn::operator+(const vectorn &b) const
{
    vectorn r;
    // Vectors of different length give an empty result, so a caller can recognise the mismatch by
    // n being 0.
    if (n != b.n) return r;
    for (KELM_INT32 i = 0; i < n; ++i) r.pushback(v[i] + b.v[i]);
    return r;
}
vectorn vectorn::operator-(const vectorn &b) const
{
    vectorn r;
    if (n != b.n) return r;
    for (KELM_INT32 i = 0; i < n; ++i) r.pushback(v[i] - b.v[i]);
    return r;
}
vectorn vectorn::operator*(KELM_DOUBLE d) const
{
    vectorn r;
    for (KELM_INT32 i = 0; i < n; ++i) r.pushback(v[i] * d);
    return r;
}
vectorn vectorn::operator*(const vectorn &b) const
{
    vectorn r;
    if (n != b.n) return r;
    // Multiplies element by element and returns a vector; combine it with sum() for a dot product.
    // (1,2) * (3,4) is (3,8), whose sum is 11.
    for (KELM_INT32 i = 0; i < n; ++i) r.pushback(v[i] * b.v[i]);
    return r;
}
vectorn vectorn::operator/(KELM_DOUBLE d) const
{
    vectorn r;
    for (KELM_INT32 i = 0; i < n; ++i) r.pushback(v[i] / d);
    return r;
}
// An index out of range gives the first element, so the vector must hold at least one.
KELM_DOUBLE &vectorn::operator()(KELM_INT32 i) { return (i >= 1 && i <= n) ? v[i - 1] : v[0]; }
KELM_DOUBLE vectorn::sum() const
{
    KELM_DOUBLE s = 0.0;
    for (KELM_INT32 i = 0; i < n; ++i) s += v[i];
    return s;
}
void vectorn::clear()
{
    v.clear();
    n = 0;
}

// ---- matrix3 and matrix4: row-major elements behind the first member ----

static KELM_DOUBLE &matrix_element(KELM_DOUBLE *first, KELM_INT32 size, KELM_INT32 i, KELM_INT32 j)
{
    // One bad index is enough to land on the first element. In a 3 by 3 matrix (2,3) is first[5],
    // while (2,4) is first[0] and not the start of row 3.
    if (i < 1 || i > size || j < 1 || j > size) return first[0];
    return first[(i - 1) * size + (j - 1)];
}

static void fill_column(KELM_DOUBLE *first, KELM_INT32 size, KELM_INT32 &pos, const KELM_DOUBLE *col)
{
    if (pos < 1 || pos > size) pos = 1;
    // Writes down a column by stepping a whole row at a time. This position is separate from the
    // one for single values, so the two kinds of << do not advance each other.
    for (KELM_INT32 i = 0; i < size; ++i) first[i * size + pos - 1] = col[i];
    pos = pos >= size ? 1 : pos + 1;
}

static void product(KELM_DOUBLE *r, const KELM_DOUBLE *a, const KELM_DOUBLE *b, KELM_INT32 size,
                    KELM_INT32 bcols)
{
    for (KELM_INT32 i = 0; i < size; ++i)
        for (KELM_INT32 j = 0; j < bcols; ++j) {
            KELM_DOUBLE s = 0.0;
            // Here b is stepped by bcols, which lets the same loop multiply by a matrix or, with
            // bcols 1, by a vector. r must not overlap a or b, since it is written while they are
            // still being read; the callers pass a new object.
            for (KELM_INT32 k = 0; k < size; ++k) s += a[i * size + k] * b[k * bcols + j];
            r[i * bcols + j] = s;
        }
}

static KELM_INT32 all_within(const KELM_DOUBLE *a, const KELM_DOUBLE *b, KELM_INT32 count)
{
    // The negated comparison makes a NaN on either side count as different. Equality is thus a
    // matter of tolerance per element and not of identical values.
    for (KELM_INT32 i = 0; i < count; ++i)
        if (!(fabs(a[i] - b[i]) < KELM_MATH_TOLERANCE)) return 0;
    return 1;
}

static void print_rows(const KELM_DOUBLE *first, KELM_INT32 rows, KELM_INT32 cols, KELM_INT32 stride)
{
    std::cout << "\n";
    for (KELM_INT32 i = 0; i < rows; ++i) {
        for (KELM_INT32 j = 0; j < cols; ++j) std::cout << first[i * stride + j] << " ";
        std::cout << "\n";
    }
}

matrix3::matrix3() { memset(&a11, 0, 9 * sizeof(KELM_DOUBLE)); }
// The arguments are columns although the storage runs by rows, hence c1.v1, c2.v1, c3.v1 in the
// first row.
matrix3::matrix3(const vector3 &c1, const vector3 &c2, const vector3 &c3)
    : a11(c1.v1), a12(c2.v1), a13(c3.v1), a21(c1.v2), a22(c2.v2), a23(c3.v2), a31(c1.v3),
      a32(c2.v3), a33(c3.v3) {}
matrix3::matrix3(const vector3 *st, KELM_INT32 n) : matrix3()
{
    // Columns that are not supplied stay zero; a count outside 1 to 3 gives the zero matrix
    // without reading st.
    if (n < 1 || n > 3) return;
    *this = matrix3(st[0], n >= 2 ? st[1] : vector3(), n >= 3 ? st[2] : vector3());
}
KELM_DOUBLE &matrix3::operator()(KELM_INT32 i, KELM_INT32 j) { return matrix_element(&a11, 3, i, j); }
matrix3 &matrix3::operator<<(KELM_DOUBLE x)
{
    fill_next(&a11, 9, s_fill_matrix3, x);
    return *this;
}
matrix3 &matrix3::operator<<(const vector3 &c)
{
    fill_column(&a11, 3, s_fill_matrix3_col, &c.v1);
    return *this;
}
matrix3 &matrix3::operator=(const matrix3 &b)
{
    memmove(&a11, &b.a11, 9 * sizeof(KELM_DOUBLE));
    return *this;
}
matrix3 matrix3::operator+(const matrix3 &b) const
{
    matrix3 r;
    for (int k = 0; k < 9; ++k) (&r.a11)[k] = (&a11)[k] + (&b.a11)[k];
    return r;
}
matrix3 matrix3::operator-(const matrix3 &b) const
{
    matrix3 r;
    for (int k = 0; k < 9; ++k) (&r.a11)[k] = (&a11)[k] - (&b.a11)[k];
    return r;
}
matrix3 matrix3::operator*(const matrix3 &b) const
{
    matrix3 r;
    product(&r.a11, &a11, &b.a11, 3, 3);
    return r;
}
vector3 matrix3::operator*(const vector3 &b) const
{
    vector3 r;
    product(&r.v1, &a11, &b.v1, 3, 1);
    return r;
}
matrix4 matrix3::operator^(const vector3 &p) const { return matrix4(*this, p); }
matrix3 matrix3::operator*(KELM_DOUBLE d) const
{
    matrix3 r;
    for (int k = 0; k < 9; ++k) (&r.a11)[k] = (&a11)[k] * d;
    return r;
}
matrix3 matrix3::operator/(KELM_DOUBLE d) const
{
    if (near_zero(d)) return *this;
    matrix3 r;
    for (int k = 0; k < 9; ++k) (&r.a11)[k] = (&a11)[k] / d;
    return r;
}
KELM_INT32 matrix3::operator==(const matrix3 &b) const { return all_within(&a11, &b.a11, 9); }
KELM_DOUBLE matrix3::det() const
{
    return a11 * a22 * a33 + a12 * a23 * a31 + a13 * a21 * a32 - a13 * a22 * a31 -
           a12 * a21 * a33 - a11 * a23 * a32;
}
matrix3 matrix3::inv() const
{
    KELM_DOUBLE d = det();
    // A singular matrix comes back unchanged, and nothing tells the caller; test det() first where
    // that matters.
    if (near_zero(d)) return *this;
    matrix3 r;
    // Builds the transposed cofactors element by element, so the pairs such as a12 and a13 in
    // r.a12 are already in transposed place. The final division by d gives the inverse.
    r.a11 = a22 * a33 - a23 * a32;
    r.a12 = -(a12 * a33 - a13 * a32);
    r.a13 = a12 * a23 - a13 * a22;
    r.a21 = -(a21 * a33 - a23 * a31);
    r.a22 = a11 * a33 - a13 * a31;
    r.a23 = -(a11 * a23 - a13 * a21);
    r.a31 = a21 * a32 - a22 * a31;
    r.a32 = -(a11 * a32 - a12 * a31);
    r.a33 = a11 * a22 - a12 * a21;
    return r / d;
}
matrix3 matrix3::T() const
{
    // Transposes by handing the rows to the constructor that expects columns.
    return matrix3(vector3(a11, a12, a13), vector3(a21, a22, a23), vector3(a31, a32, a33));
}
KELM_DOUBLE matrix3::htrace() const { return 0.0 + a11 + a22 + a33; }
void matrix3::print() const { print_rows(&a11, 3, 3, 3); }

matrix4::matrix4() { memset(&a11, 0, 16 * sizeof(KELM_DOUBLE)); }
matrix4::matrix4(const vector4 &c1, const vector4 &c2, const vector4 &c3, const vector4 &c4)
{
    // Sets the columns side by side in row-major storage: element v2 of column j goes to position
    // 4 + j.
    const vector4 *c[4] = {&c1, &c2, &c3, &c4};
    for (int j = 0; j < 4; ++j) {
        (&a11)[j] = c[j]->v1;
        (&a11)[4 + j] = c[j]->v2;
        (&a11)[8 + j] = c[j]->v3;
        (&a11)[12 + j] = c[j]->v4;
    }
}
matrix4::matrix4(const vector4 *st, KELM_INT32 n) : matrix4()
{
    // Same rule as for matrix3: missing columns are zero, and a count outside 1 to 4 gives the
    // zero matrix.
    if (n < 1 || n > 4) return;
    vector4 zero;
    *this = matrix4(st[0], n >= 2 ? st[1] : zero, n >= 3 ? st[2] : zero, n >= 4 ? st[3] : zero);
}
// Expects 16 values, row by row; there is no count to check them against.
matrix4::matrix4(const KELM_DOUBLE *st) { memcpy(&a11, st, 16 * sizeof(KELM_DOUBLE)); }
// A rotation alone gets position 0 and the corner element 1, which makes it a valid transform.
matrix4::matrix4(const matrix3 &r) : matrix4(r, vector4(0.0, 0.0, 0.0, 1.0)) {}
matrix4::matrix4(const matrix3 &r, const vector3 &p) : matrix4(r, vector4(p)) {}
// The bottom row is 0, 0, 0 and q.v4, so q decides by its fourth element whether the result can
// act as a transform.
matrix4::matrix4(const matrix3 &r, const vector4 &q)
    : a11(r.a11), a12(r.a12), a13(r.a13), a14(q.v1), a21(r.a21), a22(r.a22), a23(r.a23),
      a24(q.v2), a31(r.a31), a32(r.a32), a33(r.a33), a34(q.v3), a41(0.0), a42(0.0), a43(0.0),
      a44(q.v4) {}
KELM_DOUBLE &matrix4::operator()(KELM_INT32 i, KELM_INT32 j) { return matrix_element(&a11, 4, i, j); }
matrix4 &matrix4::operator<<(KELM_DOUBLE x)
{
    fill_next(&a11, 16, s_fill_matrix4, x);
    return *this;
}
matrix4 &matrix4::operator<<(const vector4 &c)
{
    fill_column(&a11, 4, s_fill_matrix4_col, &c.v1);
    return *this;
}
matrix4 matrix4::operator=(const matrix4 &b)
{
    memmove(&a11, &b.a11, 16 * sizeof(KELM_DOUBLE));
    return *this;
}
matrix4 matrix4::operator+(const matrix4 &b) const
{
    matrix4 r;
    for (int k = 0; k < 16; ++k) (&r.a11)[k] = (&a11)[k] + (&b.a11)[k];
    return r;
}
matrix4 matrix4::operator-(const matrix4 &b) const
{
    matrix4 r;
    for (int k = 0; k < 16; ++k) (&r.a11)[k] = (&a11)[k] - (&b.a11)[k];
    return r;
}
matrix4 matrix4::operator*(const matrix4 &b) const
{
    matrix4 r;
    product(&r.a11, &a11, &b.a11, 4, 4);
    return r;
}
vector4 matrix4::operator*(const vector4 &b) const
{
    vector4 r;
    product(&r.v1, &a11, &b.v1, 4, 1);
    return r;
}
matrix4 matrix4::operator*(KELM_DOUBLE d) const
{
    matrix4 r;
    for (int k = 0; k < 16; ++k) (&r.a11)[k] = (&a11)[k] * d;
    return r;
}
matrix4 matrix4::operator/(KELM_DOUBLE d) const
{
    if (near_zero(d)) return *this;
    matrix4 r;
    for (int k = 0; k < 16; ++k) (&r.a11)[k] = (&a11)[k] / d;
    return r;
}
KELM_INT32 matrix4::operator==(const matrix4 &b) const { return all_within(&a11, &b.a11, 16); }

// Determinant of the 3 x 3 minor of a row-major 4 x 4 without row sr and column sc.
static KELM_DOUBLE minor3(const KELM_DOUBLE *m, int sr, int sc)
{
    KELM_DOUBLE e[9];
    int k = 0;
    for (int i = 0; i < 4; ++i) {
        if (i == sr) continue;
        for (int j = 0; j < 4; ++j)
            if (j != sc) e[k++] = m[i * 4 + j];
    }
    return e[0] * e[4] * e[8] + e[1] * e[5] * e[6] + e[2] * e[3] * e[7] - e[2] * e[4] * e[6] -
           e[1] * e[3] * e[8] - e[0] * e[5] * e[7];
}

KELM_DOUBLE matrix4::det() const
{
    const KELM_DOUBLE *m = &a11;
    KELM_DOUBLE d = 0.0;
    // Expansion along the first row with alternating signs; the row and column numbers given to
    // minor3 count from 0.
    for (int j = 0; j < 4; ++j) d += ((j % 2) ? -1.0 : 1.0) * m[j] * minor3(m, 0, j);
    return d;
}
matrix4 matrix4::inv() const
{
    KELM_DOUBLE d = det();
    if (near_zero(d)) return *this;
    matrix4 r;
    // The minor is taken with j and i exchanged, which transposes the cofactors as the inverse
    // needs. The whole 4 by 4 matrix is inverted, with no assumption about its bottom row.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            (&r.a11)[i * 4 + j] = (((i + j) % 2) ? -1.0 : 1.0) * minor3(&a11, j, i) / d;
    return r;
}
matrix4 matrix4::T() const
{
    matrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) (&r.a11)[i * 4 + j] = (&a11)[j * 4 + i];
    return r;
}
// Overwrites the matrix itself with the identity, unlike the unit() methods of the vectors, which
// are const and leave the object alone.
matrix4 matrix4::unit() { return *this = eye4(); }
matrix3 matrix4::splitm3() const
{
    return matrix3(vector3(a11, a21, a31), vector3(a12, a22, a32), vector3(a13, a23, a33));
}
vector3 matrix4::splitv3() const { return vector3(a14, a24, a34); }
void matrix4::print() const { print_rows(&a11, 4, 4, 4); }

// ---- matrixx and matrixxe: one set of rules on two storages ----
// Element (i, j) has the first index i (1 .. column) and the second index j
// (1 .. row). The templates below work through each class's clamped access.

template <class M> static M add_like(const M &a, const M &b, KELM_DOUBLE sign)
{
    // Both counts must match; otherwise the left operand comes back, which looks like a normal
    // result.
    if (a.column != b.column || a.row != b.row) return a;
    M r(a.column, a.row);
    for (KELM_INT32 i = 1; i <= a.column; ++i)
        for (KELM_INT32 j = 1; j <= a.row; ++j) r(i, j) = a(i, j) + sign * b(i, j);
    return r;
}

template <class M> static M scale_like(const M &a, KELM_DOUBLE d, bool divide)
{
    M r(a.column, a.row);
    for (KELM_INT32 i = 1; i <= a.column; ++i)
        for (KELM_INT32 j = 1; j <= a.row; ++j) r(i, j) = divide ? a(i, j) / d : a(i, j) * d;
    return r;
}

template <class M> static M product_like(const M &a, const M &b)
{
    // The second count of a must equal the first count of b: 2 by 3 times 3 by 4 gives 2 by 4. On
    // a mismatch a is returned.
    if (a.row != b.column) return a;
    M r(a.column, b.row);
    for (KELM_INT32 i = 1; i <= r.column; ++i)
        for (KELM_INT32 j = 1; j <= r.row; ++j) {
            KELM_DOUBLE s = 0.0;
            for (KELM_INT32 k = 1; k <= a.row; ++k) s += a(i, k) * b(k, j);
            r(i, j) = s;
        }
    return r;
}

// The result's counts may be cut (matrixx holds 30 at most): only what
// lies inside them is copied, the rest stays zero.
template <class M> static void place(M &r, const M &src, KELM_INT32 di, KELM_INT32 dj)
{
    for (KELM_INT32 i = 1; i <= src.column && i + di <= r.column; ++i)
        for (KELM_INT32 j = 1; j <= src.row && j + dj <= r.row; ++j) r(i + di, j + dj) = src(i, j);
}

template <class M> static M join_second(const M &a, const M &b)
{
    if (a.column != b.column) return a;
    // Puts b after a along the second index, so 2 by 3 joined with 2 by 4 is 2 by 7. For matrixx a
    // sum above 30 makes the result 30 by 30: of two 2 by 20 operands the second keeps its first
    // 10 elements per row.
    M r(a.column, a.row + b.row);
    place(r, a, 0, 0);
    place(r, b, 0, a.row);
    return r;
}

template <class M> static M join_first(const M &a, const M &b)
{
    if (a.row != b.row) return a;
    // Puts b after a along the first index: 3 by 2 joined with 4 by 2 is 7 by 2.
    M r(a.column + b.column, a.row);
    place(r, a, 0, 0);
    place(r, b, a.column, 0);
    return r;
}

template <class M> static M transpose_like(const M &a)
{
    M r(a.row, a.column);
    for (KELM_INT32 i = 1; i <= r.column; ++i)
        for (KELM_INT32 j = 1; j <= r.row; ++j) r(i, j) = a(j, i);
    return r;
}

template <class M> static M block_like(const M &st, KELM_INT32 c, KELM_INT32 r)
{
    // Takes the leading c by r part. Requests beyond the source are cut to its size and those
    // below 1 raised to 1.
    KELM_INT32 cc = c < st.column ? c : st.column;
    KELM_INT32 rr = r < st.row ? r : st.row;
    if (cc < 1) cc = 1;
    if (rr < 1) rr = 1;
    // Repeats the upper limit after raising to 1, so that an empty source gives an empty result
    // and not one element that does not exist.
    if (cc > st.column) cc = st.column;
    if (rr > st.row) rr = st.row;
    M out(cc, rr);
    place(out, st, 0, 0);
    return out;
}

template <class M>
static M range_like(const M &st, KELM_INT32 c_s, KELM_INT32 c_e, KELM_INT32 r_s, KELM_INT32 r_e)
{
    // Limits are adjusted only for ranges given in order; a reversed one goes straight to the test
    // below.
    if (c_e >= c_s && r_e >= r_s) {
        if (c_e > st.column) c_e = st.column;
        if (r_e > st.row) r_e = st.row;
        if (c_s < 1) c_s = 1;
        if (r_s < 1) r_s = 1;
    }
    // Tested again because the adjustment can empty a range: with 3 first indices, 5 to 7 becomes
    // 5 to 3. The answer is then a single zero and not an empty matrix.
    if (c_e < c_s || r_e < r_s) return M(1, 1);
    M out(c_e - c_s + 1, r_e - r_s + 1);
    for (KELM_INT32 i = 1; i <= out.column; ++i)
        for (KELM_INT32 j = 1; j <= out.row; ++j) out(i, j) = st(c_s + i - 1, r_s + j - 1);
    return out;
}

template <class M> static M array_like(const KELM_DOUBLE *st, KELM_INT32 n, KELM_INT32 c_r)
{
    // Fewer than two values give one zero element, and st is not read, not even for a count of 1.
    if (n < 2) return M(1, 1);
    // c_r of -1 lays the values along the first index, n by 1; every other value gives 1 by n.
    M out = c_r == -1 ? M(n, 1) : M(1, n);
    for (KELM_INT32 k = 1; k <= n; ++k) {
        if (c_r == -1) out(k, 1) = st[k - 1];
        else out(1, k) = st[k - 1];
    }
    return out;
}

template <class M> static M rows_like(KELM_DOUBLE **st, KELM_INT32 c, KELM_INT32 r)
{
    M out(c, r);  // a matrixx may come out 30 x 30: read only what st holds
    for (KELM_INT32 i = 1; i <= out.column && i <= c; ++i)
        for (KELM_INT32 j = 1; j <= out.row && j <= r; ++j) out(i, j) = st[i - 1][j - 1];
    return out;
}

template <class M> static M column_like(const KELM_DOUBLE *v, KELM_INT32 n)
{
    // No cutting takes place here, so for a matrixx n must be at most 30; its callers pass 3, 4, 6
    // or a count already cut.
    M out(n, 1);
    for (KELM_INT32 i = 1; i <= n; ++i) out(i, 1) = v[i - 1];
    return out;
}

template <class M> static M square_like(const KELM_DOUBLE *m, KELM_INT32 n)
{
    M out(n, n);
    for (KELM_INT32 i = 1; i <= n; ++i)
        for (KELM_INT32 j = 1; j <= n; ++j) out(i, j) = m[(i - 1) * n + (j - 1)];
    return out;
}

template <class M> static void fill_like(M &m, KELM_INT32 &pos, KELM_DOUBLE x)
{
    // An empty matrix takes no value and leaves the shared position where it is.
    KELM_INT32 total = m.column * m.row;
    if (total < 1) return;
    if (pos < 0) pos = 0;
    // The second index runs fastest: in a 2 by 3 matrix position 4 is element (2,2). The position
    // may come from a larger matrix of the same class, and then it lies beyond this one.
    m(pos / m.row + 1, pos % m.row + 1) = x;  // a first index past the count is clamped
    ++pos;
    if (pos >= total) pos = 0;
}

template <class M> static void print_like(const M &m)
{
    std::cout << "\n";
    for (KELM_INT32 i = 1; i <= m.column; ++i) {
        for (KELM_INT32 j = 1; j <= m.row; ++j) std::cout << m(i, j) << " ";
        std::cout << "\n";
    }
}

static KELM_INT32 clamp_index(KELM_INT32 i, KELM_INT32 count)
{
    // The upper limit is applied before the lower one, so the result is at least 1 even for a
    // count of 0. Unlike the fixed classes, an index too large gives the last element and not the
    // first.
    if (i >= count) i = count;
    if (i < 1) i = 1;
    return i;
}

// ---- elimination with partial pivoting ----

// The first row from i on whose element in column i is largest and above
// the tolerance; 0 when there is none.
template <class M> static KELM_INT32 pivot_row(const M &x, KELM_INT32 i, KELM_INT32 n)
{
    KELM_DOUBLE best = KELM_MATH_TOLERANCE;
    KELM_INT32 m = 0;
    for (KELM_INT32 j = i; j <= n; ++j)
        if (fabs(x(j, i)) > best) {
            best = fabs(x(j, i));
            m = j;
        }
    return m;
}

template <class M> static void swap_rows(M &x, KELM_INT32 i, KELM_INT32 m, KELM_INT32 count)
{
    for (KELM_INT32 k = 1; k <= count; ++k) {
        // The whole row is exchanged, including the part left of the pivot, which is already
        // reduced.
        KELM_DOUBLE t = x(i, k);
        x(i, k) = x(m, k);
        x(m, k) = t;
    }
}

// Row j of x minus f times row i, over count elements.
template <class M>
static void subtract_row(M &x, KELM_INT32 j, KELM_INT32 i, KELM_DOUBLE f, KELM_INT32 count)
{
    // f must be passed by value: the loop passes column i, where it changes the very element f was
    // derived from.
    for (KELM_INT32 k = 1; k <= count; ++k) x(j, k) -= f * x(i, k);
}

template <class M> static void divide_row(M &x, KELM_INT32 i, KELM_DOUBLE p, KELM_INT32 count)
{
    // p is a copy for the same reason. As a reference to x(i, i) it would become 1 half way
    // through the row.
    for (KELM_INT32 k = 1; k <= count; ++k) x(i, k) /= p;
}

template <class M> static KELM_DOUBLE det_like(const M &a)
{
    // A matrix that is not square has determinant 0 here. A 0 by 0 one passes and gives 1, the
    // empty product.
    if (a.column != a.row) return 0.0;
    M x = a;
    KELM_INT32 n = a.column, swaps = 0;
    for (KELM_INT32 i = 1; i <= n; ++i) {
        KELM_INT32 m = pivot_row(x, i, n);
        // Without a pivot the remaining column is within the tolerance, so the near-zero diagonal
        // element brings the product down close to zero.
        if (m == 0) break;
        if (m != i) {
            swap_rows(x, i, m, n);
            ++swaps;
        }
        for (KELM_INT32 j = i + 1; j <= n; ++j) subtract_row(x, j, i, x(j, i) / x(i, i), n);
    }
    KELM_DOUBLE d = 1.0;
    for (KELM_INT32 i = 1; i <= n; ++i) d *= x(i, i);
    // Each exchange of rows flips the sign. For rows (0,2) and (3,4) one exchange gives the
    // diagonal 3, 2, so the result is -6.
    return (swaps % 2) ? -d : d;
}

// Reduces x to the identity, applying the same row steps to b (count
// elements a row), from the pivot of every step down and then back up.
// Returns 0 when a step has no pivot and missing pivots stop.
template <class M>
static int reduce(M &x, M &b, KELM_INT32 count, bool stop_without_pivot)
{
    KELM_INT32 n = x.column;
    for (KELM_INT32 i = 1; i <= n; ++i) {
        KELM_INT32 m = pivot_row(x, i, n);
        // x and b are left half reduced on this path, so the callers drop them and return
        // something else.
        if (m == 0 && stop_without_pivot) return 0;
        // With stopping switched off a missing pivot is passed over, and the diagonal element is
        // used as it stands.
        if (m != 0 && m != i) {
            swap_rows(x, i, m, n);
            // b must follow each exchange, or its rows would no longer belong to those of x.
            swap_rows(b, i, m, count);
        }
        // Kept before the divisions, because dividing row i of x turns this element into 1.
        KELM_DOUBLE p = x(i, i);
        divide_row(b, i, p, count);
        divide_row(x, i, p, n);
        for (KELM_INT32 j = i + 1; j <= n; ++j) {
            // Read before the subtraction that clears it. Both b and x need the same factor.
            KELM_DOUBLE f = x(j, i);
            subtract_row(b, j, i, f, count);
            subtract_row(x, j, i, f, n);
        }
    }
    // x now has ones on the diagonal and zeros below it; this pass clears what lies above, from
    // the last column to the first.
    for (KELM_INT32 i = n; i >= 1; --i)
        for (KELM_INT32 j = 1; j <= i - 1; ++j) {
            KELM_DOUBLE f = x(j, i);
            subtract_row(b, j, i, f, count);
            subtract_row(x, j, i, f, n);
        }
    return 1;
}

// The first parameter only selects the overload, so that the templates can reach the builder that
// belongs to their class.
static matrixx identity_of(const matrixx &, KELM_INT32 n) { return eyex(n); }
static matrixxe identity_of(const matrixxe &, KELM_INT32 n) { return eyexe(n); }
static matrixx zeros_of(const matrixx &, KELM_INT32 n) { return zerosmx(n); }
static matrixxe zeros_of(const matrixxe &, KELM_INT32 n) { return zerosmxe(n); }

template <class M> static M inv_like(const M &a, bool stop_without_pivot)
{
    if (a.column != a.row) return a;
    M x = a;
    // Reducing a copy of a to the identity while repeating the steps on e turns e into the
    // inverse.
    M e = identity_of(a, a.column);
    // The original is returned when no inverse is found, the same answer as for a matrix that is
    // not square.
    if (!reduce(x, e, a.column, stop_without_pivot)) return a;
    return e;
}

// Solves a * X = b, so a / b means the inverse of a times b, not a times the inverse of b. With
// single elements 2 and 6 the result is 3.
template <class M> static M left_divide(const M &a, const M &b)
{
    if (a.column != a.row || a.column != b.column) return a;
    M x = a;
    M out = b;
    // The zero matrix given for a singular a has the size of a, which can differ from the size of
    // b. Mismatched shapes return a itself.
    if (!reduce(x, out, b.row, true)) return zeros_of(a, a.column);
    return out;
}

// ---- matrixx ----

static KELM_INT32 cap30(KELM_INT32 n) { return n > KELM_MATHX_MAX ? KELM_MATHX_MAX : n; }

matrixx::matrixx() : row(0), column(0) { memset(a, 0, sizeof a); }
matrixx::matrixx(KELM_INT32 c, KELM_INT32 r) : matrixx()
{
    // One count above 30 sets both to 30: matrixx(40, 2) is 30 by 30, not 30 by 2. When neither is
    // above 30, a count below 1 leaves the matrix 0 by 0.
    if (c > KELM_MATHX_MAX || r > KELM_MATHX_MAX) {
        column = row = KELM_MATHX_MAX;
    } else if (c >= 1 && r >= 1) {
        column = c;
        row = r;
    }
}
matrixx::matrixx(KELM_DOUBLE **st, KELM_INT32 c, KELM_INT32 r) : matrixx()
{
    *this = rows_like<matrixx>(st, c, r);
}
// A count above 30 would run past the block: it is cut to 30.
matrixx::matrixx(const KELM_DOUBLE *st, KELM_INT32 n, KELM_INT32 c_r) : matrixx()
{
    *this = array_like<matrixx>(st, cap30(n), c_r);
}
matrixx::matrixx(const matrixx &st) : matrixx()
{
    column = st.column;
    row = st.row;
    // Copies only the part in use; the delegated constructor has already cleared the whole block.
    for (KELM_INT32 i = 0; i < column; ++i) memcpy(a[i], st.a[i], row * sizeof(KELM_DOUBLE));
}
matrixx::matrixx(const matrixx &st, KELM_INT32 c, KELM_INT32 r) : matrixx()
{
    *this = block_like(st, c, r);
}
matrixx::matrixx(const matrixx &st, KELM_INT32 c_s, KELM_INT32 c_e, KELM_INT32 r_s,
                 KELM_INT32 r_e)
    : matrixx()
{
    *this = range_like(st, c_s, c_e, r_s, r_e);
}
matrixx::matrixx(const matrixxe &st) : matrixx(st.column, st.row)
{
    for (KELM_INT32 i = 1; i <= column; ++i)
        for (KELM_INT32 j = 1; j <= row; ++j) a[i - 1][j - 1] = st(i, j);
}
matrixx::matrixx(const matrix3 &m) : matrixx() { *this = square_like<matrixx>(&m.a11, 3); }
matrixx::matrixx(const matrix4 &m) : matrixx() { *this = square_like<matrixx>(&m.a11, 4); }
matrixx::matrixx(const vector3 &v) : matrixx() { *this = column_like<matrixx>(&v.v1, 3); }
matrixx::matrixx(const vector4 &v) : matrixx() { *this = column_like<matrixx>(&v.v1, 4); }
matrixx::matrixx(const vector4e &v) : matrixx() { *this = column_like<matrixx>(&v.v1, 4); }
matrixx::matrixx(const vector6 &v) : matrixx() { *this = column_like<matrixx>(&v.v1, 6); }
matrixx::matrixx(const vector6s &v) : matrixx() { *this = column_like<matrixx>(&v.v1, 6); }
matrixx::matrixx(const vectorn &v, KELM_INT32 is) : matrixx()
{
    // A longer vector loses its elements from the 31st on. An empty one leaves a 0 by 0 matrix.
    KELM_INT32 n = cap30(v.n);
    if (n < 1) return;
    // A non-zero flag lays the vector along the second index, 1 by n, and zero along the first, n
    // by 1.
    if (is != 0) {
        *this = matrixx(1, n);
        for (KELM_INT32 j = 0; j < n; ++j) a[0][j] = v.v[j];
    } else {
        *this = column_like<matrixx>(v.v.data(), n);
    }
}

KELM_DOUBLE &matrixx::operator()(KELM_INT32 i, KELM_INT32 j)
{
    // In a 0 by 0 matrix both indices are clamped to 1, so the access stays inside the fixed block
    // at a[0][0].
    return a[clamp_index(i, column) - 1][clamp_index(j, row) - 1];
}
KELM_DOUBLE matrixx::operator()(KELM_INT32 i, KELM_INT32 j) const
{
    return a[clamp_index(i, column) - 1][clamp_index(j, row) - 1];
}
matrixx &matrixx::operator<<(KELM_DOUBLE x)
{
    fill_like(*this, s_fill_matrixx, x);
    return *this;
}
matrixx matrixx::operator+(const matrixx &b) const { return add_like(*this, b, 1.0); }
matrixx matrixx::operator-(const matrixx &b) const { return add_like(*this, b, -1.0); }
matrixx matrixx::operator*(KELM_DOUBLE d) const { return scale_like(*this, d, false); }
matrixx matrixx::operator/(KELM_DOUBLE d) const
{
    // The template divides without a test of its own, so the check has to stand here.
    if (near_zero(d)) return *this;
    return scale_like(*this, d, true);
}
matrixx matrixx::operator*(const matrixx &b) const { return product_like(*this, b); }
matrixx matrixx::operator/(const matrixx &b) const { return left_divide(*this, b); }
matrixx matrixx::operator^(const matrixx &b) const { return join_second(*this, b); }
matrixx matrixx::operator|(const matrixx &b) const { return join_first(*this, b); }
matrixx matrixx::operator=(const matrixx &b)
{
    if (this != &b) {
        memcpy(a, b.a, sizeof a);
        row = b.row;
        column = b.column;
    }
    return *this;
}
matrixx matrixx::T() const { return transpose_like(*this); }
matrixx matrixx::split(KELM_INT32 c, KELM_INT32 r) const
{
    // Caught here because the shared template would give an empty matrix, while this class answers
    // with a single zero.
    if (column < 1 || row < 1) return matrixx(1, 1);
    return block_like(*this, c, r);
}
matrixx matrixx::split(KELM_INT32 c_s, KELM_INT32 c_e, KELM_INT32 r_s, KELM_INT32 r_e) const
{
    return range_like(*this, c_s, c_e, r_s, r_e);
}
KELM_DOUBLE matrixx::det() const { return det_like(*this); }
matrixx matrixx::inv() const
{
    // The determinant decides first whether the matrix can be inverted, so the elimination runs
    // without its stop. matrixxe does it the other way round: no determinant, but a stop at the
    // first missing pivot.
    if (column != row || near_zero(det())) return *this;
    return inv_like(*this, false);
}
void matrixx::print() const { print_like(*this); }

// ---- matrixxe ----

void matrixxe::newm(KELM_INT32 c, KELM_INT32 r)
{
    // Does not release what a holds, so it may be called only on an empty object or after deletem.
    // A count below 1 gives the empty state: null pointer and both counts 0.
    if (c < 1 || r < 1) {
        a = nullptr;
        column = row = 0;
        return;
    }
    column = c;
    row = r;
    a = new KELM_DOUBLE *[c];
    ++s_matrixxe_blocks;
    for (KELM_INT32 i = 0; i < c; ++i) {
        // The parentheses set the row to zero; the builders and place rely on that for elements
        // they do not write.
        a[i] = new KELM_DOUBLE[r]();
        // One block for the pointer array and one per first index, so a 2 by 3 matrix counts 3.
        ++s_matrixxe_blocks;
    }
}
void matrixxe::deletem()
{
    if (a != nullptr) {
        // Uses column as the number of rows to release, so the counts may be cleared only after
        // this loop.
        for (KELM_INT32 i = 0; i < column; ++i) {
            delete[] a[i];
            --s_matrixxe_blocks;
        }
        delete[] a;
        --s_matrixxe_blocks;
    }
    a = nullptr;
    column = row = 0;
}
void matrixxe::resize(KELM_INT32 c, KELM_INT32 r)
{
    // The old elements are lost, not carried over: the resized matrix starts with zeros.
    deletem();
    newm(c, r);
}

matrixxe::matrixxe() : a(nullptr), column(0), row(0) {}
matrixxe::matrixxe(KELM_INT32 c, KELM_INT32 r) : matrixxe() { newm(c, r); }
matrixxe::matrixxe(const matrixxe &st) : matrixxe()
{
    newm(st.column, st.row);
    for (KELM_INT32 i = 0; i < column; ++i) memcpy(a[i], st.a[i], row * sizeof(KELM_DOUBLE));
}
matrixxe::matrixxe(KELM_DOUBLE **st, KELM_INT32 c, KELM_INT32 r) : matrixxe()
{
    *this = rows_like<matrixxe>(st, c, r);
}
matrixxe::matrixxe(const KELM_DOUBLE *st, KELM_INT32 n, KELM_INT32 c_r) : matrixxe()
{
    *this = array_like<matrixxe>(st, n, c_r);
}
matrixxe::matrixxe(const matrixxe &st, KELM_INT32 c, KELM_INT32 r) : matrixxe()
{
    *this = block_like(st, c, r);
}
matrixxe::matrixxe(const matrixxe &st, KELM_INT32 c_s, KELM_INT32 c_e, KELM_INT32 r_s,
                   KELM_INT32 r_e)
    : matrixxe()
{
    *this = range_like(st, c_s, c_e, r_s, r_e);
}
matrixxe::matrixxe(const matrix3 &m) : matrixxe() { *this = square_like<matrixxe>(&m.a11, 3); }
matrixxe::matrixxe(const matrix4 &m) : matrixxe() { *this = square_like<matrixxe>(&m.a11, 4); }
// Both sizes are taken over as they are, since a matrixx is at most 30 by 30.
matrixxe::matrixxe(const matrixx &m) : matrixxe(m.column, m.row)
{
    for (KELM_INT32 i = 0; i < column; ++i) memcpy(a[i], m.a[i], row * sizeof(KELM_DOUBLE));
}
matrixxe::matrixxe(const vector3 &v) : matrixxe() { *this = column_like<matrixxe>(&v.v1, 3); }
matrixxe::matrixxe(const vector4 &v) : matrixxe() { *this = column_like<matrixxe>(&v.v1, 4); }
matrixxe::matrixxe(const vector4e &v) : matrixxe() { *this = column_like<matrixxe>(&v.v1, 4); }
matrixxe::matrixxe(const vector6 &v) : matrixxe() { *this = column_like<matrixxe>(&v.v1, 6); }
matrixxe::matrixxe(const vector6s &v) : matrixxe() { *this = column_like<matrixxe>(&v.v1, 6); }
matrixxe::~matrixxe() { deletem(); }

// An empty matrix has no element; a stray access lands here, not in freed memory.
static KELM_DOUBLE s_empty_element;

KELM_DOUBLE &matrixxe::operator()(KELM_INT32 i, KELM_INT32 j)
{
    // Set back to zero on each access, so a value written to an empty matrix is not seen by the
    // next read.
    if (a == nullptr) return s_empty_element = 0.0;
    return a[clamp_index(i, column) - 1][clamp_index(j, row) - 1];
}
KELM_DOUBLE matrixxe::operator()(KELM_INT32 i, KELM_INT32 j) const
{
    if (a == nullptr) return 0.0;
    return a[clamp_index(i, column) - 1][clamp_index(j, row) - 1];
}
matrixxe &matrixxe::operator<<(KELM_DOUBLE x)
{
    fill_like(*this, s_fill_matrixxe, x);
    return *this;
}
matrixxe matrixxe::operator+(const matrixxe &b) const { return add_like(*this, b, 1.0); }
matrixxe matrixxe::operator-(const matrixxe &b) const { return add_like(*this, b, -1.0); }
matrixxe matrixxe::operator*(KELM_DOUBLE d) const { return scale_like(*this, d, false); }
matrixxe matrixxe::operator*(const matrixxe &b) const { return product_like(*this, b); }
matrixxe matrixxe::operator/(const matrixxe &b) const { return left_divide(*this, b); }
matrixxe matrixxe::operator^(const matrixxe &b) const { return join_second(*this, b); }
matrixxe matrixxe::operator|(const matrixxe &b) const { return join_first(*this, b); }
// Copy into new storage first and release the old after, so that a = a
// never reads released blocks.
matrixxe matrixxe::operator=(const matrixxe &b)
{
    matrixxe fresh(b);
    KELM_DOUBLE **old = a;
    KELM_INT32 old_column = column, old_row = row;
    a = fresh.a;
    column = fresh.column;
    row = fresh.row;
    // Handing the old blocks and counts to fresh lets its destructor release them when the
    // function ends. The counts have to go along, because deletem needs column.
    fresh.a = old;
    fresh.column = old_column;
    fresh.row = old_row;
    return *this;
}
matrixxe matrixxe::T() const { return transpose_like(*this); }
matrixxe matrixxe::split(KELM_INT32 c, KELM_INT32 r) const { return block_like(*this, c, r); }
matrixxe matrixxe::split(KELM_INT32 c_s, KELM_INT32 c_e, KELM_INT32 r_s, KELM_INT32 r_e) const
{
    return range_like(*this, c_s, c_e, r_s, r_e);
}
KELM_DOUBLE matrixxe::det() const { return det_like(*this); }
// Needs no determinant, since the elimination stops at a missing pivot and the matrix is then
// returned unchanged.
matrixxe matrixxe::inv() const { return inv_like(*this, true); }
void matrixxe::print() const { print_like(*this); }

// ---- builders ----

vector3 onesv3() { return vector3(1.0, 1.0, 1.0); }
vector4 onesv4() { return vector4(1.0, 1.0, 1.0, 1.0); }
vector4e onesv4e() { return vector4e(1.0, 1.0, 1.0, 1.0); }
vector6 onesv6() { return vector6(1.0, 1.0, 1.0, 1.0, 1.0, 1.0); }
vector6s onesv6s() { return vector6s(1.0, 1.0, 1.0, 1.0, 1.0, 1.0); }
// A count of 0 or less gives an empty vector.
static vectorn filled_vectorn(KELM_INT32 n, KELM_DOUBLE x)
{
    vectorn r;
    for (KELM_INT32 i = 0; i < n; ++i) r.pushback(x);
    return r;
}
vectorn onsvn(KELM_INT32 n) { return filled_vectorn(n, 1.0); }
vector3 zerosv3() { return vector3(); }
vector4 zerosv4() { return vector4(); }
vector4e zerosv4e() { return vector4e(); }
vector6 zerosv6() { return vector6(); }
vector6s zerosv6s() { return vector6s(); }
vectorn zerosvn(KELM_INT32 n) { return filled_vectorn(n, 0.0); }
matrix3 eye3() { return matrix3(vector3(1, 0, 0), vector3(0, 1, 0), vector3(0, 0, 1)); }
matrix4 eye4() { return matrix4(eye3()); }
// Counts above 30 are cut to 30 (the two-count constructor's rule).
matrixx eyex(KELM_INT32 n)
{
    matrixx r(n, n);
    for (KELM_INT32 i = 1; i <= r.column; ++i) r(i, i) = 1.0;
    return r;
}
matrixxe eyexe(KELM_INT32 n)
{
    matrixxe r(n, n);
    for (KELM_INT32 i = 1; i <= r.column; ++i) r(i, i) = 1.0;
    return r;
}
matrix3 zerosm3() { return matrix3(); }
matrix4 zerosm4() { return matrix4(); }
// Follows the two-count constructor: a count of 0 gives an empty matrix here, whereas the
// two-count form below raises it to 1.
matrixx zerosmx(KELM_INT32 n) { return matrixx(n, n); }
// Brings a count into 1 to 30, each on its own: zerosmx(40, 2) is 30 by 2, unlike the constructor
// called with the same numbers.
static KELM_INT32 clamp_count(KELM_INT32 n)
{
    if (n < 2) return 1;
    if (n > KELM_MATHX_MAX - 1) return KELM_MATHX_MAX;
    return n;
}
matrixx zerosmx(KELM_INT32 c, KELM_INT32 r) { return matrixx(clamp_count(c), clamp_count(r)); }
matrixxe zerosmxe(KELM_INT32 n)
{
    // Raises small counts to 1, which the two-count form below does not do: zerosmxe(0) is 1 by 1,
    // while zerosmxe(0, 0) is empty.
    if (n < 2) n = 1;
    return matrixxe(n, n);
}
matrixxe zerosmxe(KELM_INT32 c, KELM_INT32 r) { return matrixxe(c, r); }
matrix4 translm4(KELM_DOUBLE x, KELM_DOUBLE y, KELM_DOUBLE z)
{
    return matrix4(eye3(), vector3(x, y, z));
}
vector3 translv3(KELM_DOUBLE x, KELM_DOUBLE y, KELM_DOUBLE z) { return vector3(x, y, z); }
vector4 translv4(KELM_DOUBLE x, KELM_DOUBLE y, KELM_DOUBLE z) { return vector4(x, y, z, 1.0); }
// Lets the callers write a matrix row by row as on paper; it regroups the nine values into the
// columns the constructor wants.
static matrix3 rows3(KELM_DOUBLE a, KELM_DOUBLE b, KELM_DOUBLE c, KELM_DOUBLE d, KELM_DOUBLE e,
                     KELM_DOUBLE f, KELM_DOUBLE g, KELM_DOUBLE h, KELM_DOUBLE i)
{
    return matrix3(vector3(a, d, g), vector3(b, e, h), vector3(c, f, i));
}
matrix3 rotxm3(KELM_DOUBLE x)
{
    KELM_DOUBLE c = cos(x), s = sin(x);
    return rows3(1, 0, 0, 0, c, -s, 0, s, c);
}
matrix3 rotym3(KELM_DOUBLE x)
{
    KELM_DOUBLE c = cos(x), s = sin(x);
    return rows3(c, 0, s, 0, 1, 0, -s, 0, c);
}
// Angles are in radians and turn the right-handed way: with 90 degrees (1,0,0) goes to (0,1,0).
matrix3 rotzm3(KELM_DOUBLE x)
{
    KELM_DOUBLE c = cos(x), s = sin(x);
    return rows3(c, -s, 0, s, c, 0, 0, 0, 1);
}
matrix4 rotxm4(KELM_DOUBLE x) { return matrix4(rotxm3(x)); }
matrix4 rotym4(KELM_DOUBLE x) { return matrix4(rotym3(x)); }
matrix4 rotzm4(KELM_DOUBLE x) { return matrix4(rotzm3(x)); }
// The skew-symmetric matrix of v, so that sym_inv(a) * b equals a % b. vector6s::ew builds its
// rotation on it.
matrix3 sym_inv(const vector3 &v) { return rows3(0, -v.v3, v.v2, v.v3, 0, -v.v1, -v.v2, v.v1, 0); }
matrix4 create_link(KELM_DOUBLE theta, KELM_DOUBLE d, KELM_DOUBLE alpha, KELM_DOUBLE a)
{
    // The order is part of the convention (modified Denavit-Hartenberg): turn about x, move along
    // x, turn about the new z, move along it. With both angles 0 the position is (a, 0, d).
    return rotxm4(alpha) * translm4(a, 0, 0) * rotzm4(theta) * translm4(0, 0, d);
}

// ---- Euler angles ----

matrix3 xyz2tr(KELM_DOUBLE r, KELM_DOUBLE p, KELM_DOUBLE y) { return rotxm3(r) * rotym3(p) * rotzm3(y); }
matrix3 xyz2tr(const vector3 &st) { return xyz2tr(st.v1, st.v2, st.v3); }
matrix3 zyx2tr(KELM_DOUBLE x, KELM_DOUBLE y, KELM_DOUBLE z) { return rotzm3(x) * rotym3(y) * rotxm3(z); }
matrix3 zyx2tr(const vector3 &st) { return zyx2tr(st.v1, st.v2, st.v3); }
matrix3 zyz2tr(KELM_DOUBLE a, KELM_DOUBLE b, KELM_DOUBLE c) { return rotzm3(a) * rotym3(b) * rotzm3(c); }
matrix3 zyz2tr(const vector3 &st) { return zyz2tr(st.v1, st.v2, st.v3); }

vector3 tr2xyz(const matrix3 &r)
{
    // With the middle angle at 90 degrees either way, the first and third turn about the same line
    // and only their combination is fixed. The first is set to 0 and the third takes it all.
    if (near_zero(r.a33) && near_zero(r.a23)) return vector3(0, atan2(r.a13, r.a33), atan2(r.a21, r.a22));
    KELM_DOUBLE e1 = atan2(-r.a23, r.a33);
    KELM_DOUBLE s = sin(e1), c = cos(e1);
    // Turning a23 and a33 back by e1 gives the cosine of the middle angle with its sign, so atan2
    // finds the right quadrant.
    return vector3(e1, atan2(r.a13, r.a33 * c - r.a23 * s), atan2(-r.a12, r.a11));
}
vector3 tr2zyx(const matrix3 &r)
{
    // Same lost freedom at a middle angle of plus or minus 90 degrees. a31 is minus its sine, so
    // a31 near 1 means -90 degrees, and the sign of the last angle changes with it.
    if (near_zero(r.a11) && near_zero(r.a21)) {
        if (near_zero(r.a31 - 1.0)) return vector3(0, -1.570796325, -atan2(r.a12, r.a22));
        return vector3(0, 1.570796325, atan2(r.a12, r.a22));
    }
    // The square root is not negative, so the middle angle lies within -90 to 90 degrees; of the
    // two possible angle sets this picks one.
    KELM_DOUBLE e2 = atan2(-r.a31, sqrt(r.a11 * r.a11 + r.a21 * r.a21));
    KELM_DOUBLE c = cos(e2);
    return vector3(atan2(r.a21 / c, r.a11 / c), e2, atan2(r.a32 / c, r.a33 / c));
}
vector3 tr2zyz(const matrix3 &r)
{
    // The first and last axes fall together when the middle angle is near 0 or 180 degrees. The
    // limit here is a fixed 0.001 and not the tolerance used by the other two conversions.
    if (fabs(r.a13) < 0.001 && fabs(r.a23) < 0.001)
        return vector3(0, atan2(r.a13, r.a33), atan2(r.a21, r.a22));
    KELM_DOUBLE e1 = atan2(r.a23, r.a13);
    KELM_DOUBLE s = sin(e1), c = cos(e1);
    // Turned back by e1, a13 and a23 give the sine of the middle angle, which is not negative for
    // this e1; the angle is therefore between 0 and 180 degrees.
    return vector3(e1, atan2(r.a13 * c + r.a23 * s, r.a33),
                   atan2(-s * r.a11 + c * r.a21, -s * r.a12 + c * r.a22));
}
// The angles stay in radians here; trans2v6 returns them in degrees.
vector6 tr2xyz(const matrix4 &t) { return vector6(t.splitv3(), tr2xyz(t.splitm3())); }
vector6 tr2zyx(const matrix4 &t) { return vector6(t.splitv3(), tr2zyx(t.splitm3())); }

matrix4 vector6::cs_define(EULER_ANGLE_TYPE type) const
{
    // The stored angles are degrees, the rotation builders want radians.
    vector3 eul(KELM_DEG2RAD(v4), KELM_DEG2RAD(v5), KELM_DEG2RAD(v6));
    matrix3 r;
    if (type == EULER_ANGLE_TYPE_XYZ) r = xyz2tr(eul);
    else if (type == EULER_ANGLE_TYPE_ZYX) r = zyx2tr(eul);
    else r = zyz2tr(eul);
    // Joins rotation and position into one transform. A type other than XYZ and ZYX was treated as
    // ZYZ above.
    return r ^ split_pos();
}
matrix4 vector6::cs_define() const { return cs_define(EULER_ANGLE_TYPE_ZYZ); }
matrix4 cs_define_zyzeul(const vector6 &x) { return x.cs_define(EULER_ANGLE_TYPE_ZYZ); }
matrix4 cs_define_zyxeul(const vector6 &x) { return x.cs_define(EULER_ANGLE_TYPE_ZYX); }
matrix4 cs_define_xyzeul(const vector6 &x) { return x.cs_define(EULER_ANGLE_TYPE_XYZ); }

vector6 matrix4::trans2v6(EULER_ANGLE_TYPE type) const
{
    matrix3 r = splitm3();
    vector3 e;
    // A type that matches none of the three leaves the angles at 0, whereas cs_define takes such a
    // type for ZYZ.
    if (type == EULER_ANGLE_TYPE_ZYZ) e = tr2zyz(r);
    else if (type == EULER_ANGLE_TYPE_XYZ) e = tr2xyz(r);
    else if (type == EULER_ANGLE_TYPE_ZYX) e = tr2zyx(r);
    // Degrees again, so the result can be passed back to cs_define with the same type.
    return vector6(splitv3(), vector3(KELM_RAD2DEG(e.v1), KELM_RAD2DEG(e.v2), KELM_RAD2DEG(e.v3)));
}
vector6 matrix4::trans2v6() const { return trans2v6(EULER_ANGLE_TYPE_ZYZ); }

// ---- quaternions (w, x, y, z) ----

vector4e R2Quat(const matrix3 &r)
{
    // The trace of a rotation is 4w*w - 1. A quarter turn about z has trace 1, so w is 0.7071, and
    // z is 2 / (4 * 0.7071) = 0.7071. The positive root is taken, so of q and -q the one with w
    // not negative is returned.
    KELM_DOUBLE w = sqrt(r.htrace() + 1.0) / 2.0;
    if (near_zero(w))  // a half turn: the relative signs are not recovered
        return vector4e(w, sqrt(r.a11 - r.a22 - r.a33 + 1.0) / 2.0,
                        sqrt(r.a22 - r.a11 - r.a33 + 1.0) / 2.0,
                        sqrt(r.a33 - r.a11 - r.a22 + 1.0) / 2.0);
    return vector4e(w, (r.a32 - r.a23) / (4.0 * w), (r.a13 - r.a31) / (4.0 * w),
                    (r.a21 - r.a12) / (4.0 * w));
}
matrix3 Quat2R(const vector4e &q)
{
    // Holds for a quaternion of length 1 and does not normalise; any other length gives a matrix
    // that is no rotation.
    KELM_DOUBLE w = q.v1, x = q.v2, y = q.v3, z = q.v4;
    return rows3(1 - 2 * y * y - 2 * z * z, 2 * x * y - 2 * w * z, 2 * x * z + 2 * w * y,
                 2 * x * y + 2 * w * z, 1 - 2 * x * x - 2 * z * z, 2 * y * z - 2 * w * x,
                 2 * x * z - 2 * w * y, 2 * y * z + 2 * w * x, 1 - 2 * x * x - 2 * y * y);
}
vector4e QuatExp(const vector4e &lnq)
{
    // A logarithm has no w part; an input that has one is refused with the zero quaternion, which
    // is not a rotation and can be told apart by its length.
    if (fabs(lnq.v1) > 0.0001) return vector4e();
    KELM_DOUBLE theta = sqrt(lnq.v2 * lnq.v2 + lnq.v3 * lnq.v3 + lnq.v4 * lnq.v4);
    // The vector part is practically zero here, so any small angle serves: the result is close to
    // (1, 0, 0, 0), the identity.
    if (near_zero(theta)) theta = 0.001;
    vector4e u = lnq / theta;
    // The length of the logarithm is the full rotation angle, hence the half here and the factor 2
    // in QuatLnq.
    KELM_DOUBLE s = sin(theta / 2.0);
    return vector4e(cos(theta / 2.0), u.v2 * s, u.v3 * s, u.v4 * s);
}
vector4e QuatLnq(const vector4e &q)
{
    // Normalised first, so that w and s are cosine and sine of the same half angle.
    vector4e u = q.unit();
    KELM_DOUBLE w = u.v1;
    KELM_DOUBLE s = sqrt(u.v2 * u.v2 + u.v3 * u.v3 + u.v4 * u.v4);
    // Near w = 1 or -1 the rotation is none or a full turn, and the axis cannot be found because
    // the sine goes to 0; the logarithm is then zero.
    if (fabs(w - 1.0) < 0.0001 || fabs(w + 1.0) < 0.0001) return vector4e();
    KELM_DOUBLE theta = atan2(s, w);
    vector3 n = vector3(u.v2, u.v3, u.v4) / sin(theta);
    return vector4e(0.0, 2.0 * theta * n.v1, 2.0 * theta * n.v2, 2.0 * theta * n.v3);
}

// ---- arc through three points, vector functions ----

void cal_arc_param(vector3 p1, vector3 p2, vector3 p3, vector3 &pc, KELM_DOUBLE &r,
                   KELM_DOUBLE &theta)
{
    // The centre is where the perpendicular bisectors of p1-p2 and p2-p3 meet in the plane of the
    // points. The three points must not lie on one line, for then there is no such plane and no
    // centre.
    vector3 p1p2 = p2 - p1, u1 = p1p2.unit();
    vector3 p2p3 = p3 - p2, u2 = p2p3.unit();
    vector3 normal = cross(p1p2, p2p3).unit();
    vector3 per2 = cross(normal, u2).unit();
    vector3 mid1 = (p1 + p2) / 2.0, mid2 = (p2 + p3) / 2.0;
    KELM_DOUBLE dis2 = p2p3.length();
    // Distance from mid2 along per2 at which the projection on u1 reaches that of mid1. For
    // (1,0,0), (0,1,0), (-1,0,0) it is 0.7071, which leads to centre (0,0,0) and radius 1.
    KELM_DOUBLE l = (mid1 * u1 - mid2 * u1) / (per2 * u1);
    // Pythagoras with the half chord, as 0.25 * dis2 * dis2 is its square.
    r = sqrt(l * l + 0.25 * dis2 * dis2);
    pc = mid2 + per2 * l;
    vector3 vec1 = (p1 - pc).unit(), vec2 = (p3 - pc).unit();
    // acos gives at most half a turn, so the direction of travel has to be compared before the
    // angle is final. For (1,0,0), (-1,0,0), (0,-1,0) it gives 90 degrees, the normals are
    // opposed, and the result is 270.
    theta = acos(vec1 * vec2);
    vector3 normal2 = cross(vec1, vec2);
    // The negated test also sends a half turn here, where the cross product is practically zero;
    // both formulas then give about 180 degrees. 6.2831853 is twice KELM_PI.
    if (!(normal * normal2 > 0)) theta = 6.2831853 - theta;  // the long way round through p2
    theta = KELM_RAD2DEG(theta);
}
vector3 cross(const vector3 &tmp1, const vector3 &tmp2) { return tmp1 % tmp2; }
KELM_DOUBLE vecDot(const vector3 &a, const vector3 &b) { return a.v1 * b.v1 + a.v2 * b.v2 + a.v3 * b.v3; }

static KELM_DOUBLE extreme(const KELM_DOUBLE *e, KELM_INT32 size, bool largest)
{
    // Starts from the first element, so size must be at least 1. The value is returned, not its
    // position.
    KELM_DOUBLE best = e[0];
    for (KELM_INT32 i = 0; i < size; ++i)
        if (largest ? e[i] >= best : e[i] <= best) best = e[i];
    return best;
}
KELM_DOUBLE find_max(const vector3 &e) { return extreme(&e.v1, 3, true); }
KELM_DOUBLE find_max(const vector4e &e) { return extreme(&e.v1, 4, true); }
KELM_DOUBLE find_max(const vector6 &e) { return extreme(&e.v1, 6, true); }
KELM_DOUBLE find_min(const vector3 &e) { return extreme(&e.v1, 3, false); }
KELM_DOUBLE find_min(const vector4e &e) { return extreme(&e.v1, 4, false); }
KELM_DOUBLE find_min(const vector6 &e) { return extreme(&e.v1, 6, false); }
