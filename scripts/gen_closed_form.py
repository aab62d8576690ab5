#!/usr/bin/env python3
"""Writes the closed-form mass and Coriolis matrices of the reference arm.

The six-link model (standard Denavit-Hartenberg frames, link masses, one
shared centre of mass, inertia tensors about the frame origins) is built from
the link data below as exact decimals, expanded into multiple-angle form
(one cosine or sine of an integer combination of q2 ... q6 per term) and each
coefficient rounded on its own to four significant digits, halves away from
zero. M follows from the kinetic energy, C from the unrounded M by the
Christoffel rule. The gravity vector is written by hand from its table; here
it is only checked against the model with the per-link centres.

    python3 scripts/gen_closed_form.py           # writes the two sources
    python3 scripts/gen_closed_form.py --check   # compares, exits 1 on a difference

Needs Debian's python3-sympy (`make closed-form` installs it when missing).
The outputs are committed; the build never runs this script.
"""

import math
import os
import sys
from decimal import Decimal, Inexact, ROUND_HALF_UP, localcontext

from sympy import Rational

HERE = os.path.dirname(os.path.abspath(__file__))
OUT_DIR = os.path.join(HERE, "..", "forcectl", "closedform")
MASS_FILE = "jmcforceblock_mass.cpp"
CORIOLIS_FILE = "jmcforceblock_coriolis.cpp"

N = 6  # joints; exponent vectors hold q1 ... q6

# Geometry (m): alpha in quarter turns, a and d of the M and C model (d2 = a2, d3 = a3).
ALPHA_QUARTERS = [1, 0, 0, 1, -1, 0]
A_M = ["0", "-0.425", "-0.395", "0", "0", "0"]
D_M = ["0.152", "-0.425", "-0.395", "0.102", "0.102", "0.100"]
D_NOMINAL = ["0.152", "0", "0", "0.102", "0.102", "0.100"]

# Link data as stored: kg, mm, kg*mm^2 (xx, xy, xz, yy, yz, zz).
MASS = ["4.64", "10.08", "2.71", "1.56", "1.56", "0.36"]
CENTRE = [["-0.19", "-18.28", "2.26"], ["212.47", "0", "121.2"], ["122.62", "0.17", "12.59"],
          ["0.05", "-2.33", "14.68"], ["-0.05", "2.33", "14.68"], ["0.93", "0.81", "-20.05"]]
SHARED_CENTRE = CENTRE[0]
INERTIA = [["9383.91", "-58.83", "-33.05", "7742.2", "222.87", "9324.49"],
           ["20604.96", "280.19", "2.62", "438994.3", "-2.68", "435456"],
           ["3575.41", "95.7", "224.85", "71482.85", "3.43", "71119.15"],
           ["1625.95", "-2.85", "-3.47", "1580.2", "61.31", "1255.26"],
           ["1625.95", "-2.85", "3.47", "1580.2", "-61.31", "1255.26"],
           ["230.09", "0.13", "0.98", "230.49", "0.85", "359.3"]]
GRAVITY = "9.8"

ZERO = Rational(0)
HALF = Rational(1, 2)


# Trigonometric polynomials: {exponent vector of z_k = exp(i q_k): (re, im)}.
def t_const(x):
    return {(0,) * N: (Rational(x), ZERO)} if x != 0 else {}


def t_unit(k, scale):
    e = [0] * N
    e[k] = scale
    return tuple(e)


def t_cos(k):
    return {t_unit(k, 1): (HALF, ZERO), t_unit(k, -1): (HALF, ZERO)}


def t_sin(k):
    return {t_unit(k, 1): (ZERO, -HALF), t_unit(k, -1): (ZERO, HALF)}


def t_clean(d):
    return {k: v for k, v in d.items() if v[0] != 0 or v[1] != 0}


def t_add(*terms):
    out = {}
    for t in terms:
        for k, (r, i) in t.items():
            o = out.get(k)
            out[k] = (r, i) if o is None else (o[0] + r, o[1] + i)
    return t_clean(out)


def t_scale(t, s):
    s = Rational(s)
    if s == 0:
        return {}
    return {k: (r * s, i * s) for k, (r, i) in t.items()}


def t_mul(a, b):
    out = {}
    for ka, (ar, ai) in a.items():
        for kb, (br, bi) in b.items():
            k = tuple(x + y for x, y in zip(ka, kb))
            if ai == 0 and bi == 0:
                r, i = ar * br, ZERO
            else:
                r, i = ar * br - ai * bi, ar * bi + ai * br
            o = out.get(k)
            out[k] = (r, i) if o is None else (o[0] + r, o[1] + i)
    return t_clean(out)


def t_diff(t, k):
    """Derivative along q_k: each coefficient times i n_k."""
    return t_clean({e: (-i * e[k], r * e[k]) for e, (r, i) in t.items()})


def dot(u, v):
    return t_add(*[t_mul(x, y) for x, y in zip(u, v)])


def cross(u, v):
    return [t_add(t_mul(u[1], v[2]), t_scale(t_mul(u[2], v[1]), -1)),
            t_add(t_mul(u[2], v[0]), t_scale(t_mul(u[0], v[2]), -1)),
            t_add(t_mul(u[0], v[1]), t_scale(t_mul(u[1], v[0]), -1))]


def mat_vec(R, v):
    return [t_add(*[t_mul(R[r][c], v[c]) for c in range(3)]) for r in range(3)]


def mat_t_vec(R, v):
    return [t_add(*[t_mul(R[c][r], v[c]) for c in range(3)]) for r in range(3)]


def const_vec(v):
    return [t_const(x) for x in v]


def dh(k, d, a):
    """Rotation and origin of frame k+1 in frame k, joint k+1."""
    ca = [1, 0, -1, 0][ALPHA_QUARTERS[k] % 4]
    sa = [0, 1, 0, -1][ALPHA_QUARTERS[k] % 4]
    ct, st = t_cos(k), t_sin(k)
    a = Rational(a)
    R = [[ct, t_scale(st, -ca), t_scale(st, sa)],
         [st, t_scale(ct, ca), t_scale(ct, -sa)],
         [{}, t_const(sa), t_const(ca)]]
    p = [t_scale(ct, a), t_scale(st, a), t_const(Rational(d))]
    return R, p


def compose(A, B):
    """(R, p) of A followed by B."""
    Ra, pa = A
    Rb, pb = B
    R = [[t_add(*[t_mul(Ra[r][i], Rb[i][c]) for i in range(3)]) for c in range(3)] for r in range(3)]
    p = t_add_vec(mat_vec(Ra, pb), pa)
    return R, p


def t_add_vec(u, v):
    return [t_add(x, y) for x, y in zip(u, v)]


def inertia_tensor(six):
    xx, xy, xz, yy, yz, zz = [Rational(x) / 10**6 for x in six]
    return [[xx, -xy, -xz], [-xy, yy, -yz], [-xz, -yz, zz]]


def mass_matrix():
    """Exact M[j][k] (upper triangle and mirror) of the kinetic energy."""
    frames = [dh(k, D_M[k], A_M[k]) for k in range(N)]
    centre = [Rational(x) / 1000 for x in SHARED_CENTRE]
    M = [[{} for _ in range(N)] for _ in range(N)]
    for i in range(N):  # link i+1
        m = Rational(MASS[i])
        h = const_vec([m * c for c in centre])
        J = inertia_tensor(INERTIA[i])
        Jc = [[t_const(x) for x in row] for row in J]
        # Velocities per unit speed of joint j+1, in frame i+1.
        v, w = [None] * N, [None] * N
        T = None
        for j in range(i, -1, -1):
            T = frames[j] if T is None else compose(frames[j], T)
            R, p = T
            w[j] = [R[2][0], R[2][1], R[2][2]]
            v[j] = mat_t_vec(R, [t_scale(p[1], -1), p[0], {}])
        for j in range(i + 1):
            for k in range(j, i + 1):
                term = t_add(t_scale(dot(v[j], v[k]), m),
                             dot(h, t_add_vec(cross(v[j], w[k]), cross(v[k], w[j]))),
                             dot(w[j], mat_vec(Jc, w[k])))
                M[j][k] = t_add(M[j][k], term)
    for j in range(N):
        for k in range(j):
            M[j][k] = M[k][j]
    return M


def coriolis_matrix(M):
    """C[k][j] as {velocity index i: coefficient polynomial}."""
    dM = [[[t_diff(M[r][c], i) for i in range(N)] for c in range(N)] for r in range(N)]
    C = [[{} for _ in range(N)] for _ in range(N)]
    for k in range(N):
        for j in range(N):
            for i in range(N):
                g = t_scale(t_add(dM[k][j][i], dM[k][i][j], t_scale(dM[i][j][k], -1)), HALF)
                if g:
                    C[k][j][i] = g
    return C


# Real multiple-angle form: {(exponents of q2..q6, 'c' or 's'): exact coefficient}.
def real_form(t):
    out = {}
    for e, (r, i) in t.items():
        assert e[0] == 0, "the model depends on q1"
        nz = [x for x in e if x != 0]
        if not nz:
            assert i == 0
            out[(e[1:], "c")] = r
        elif nz[0] > 0:
            if r != 0:
                out[(e[1:], "c")] = 2 * r
            if i != 0:
                out[(e[1:], "s")] = -2 * i
    return out


def exact_decimal(x):
    with localcontext() as ctx:
        ctx.prec = 400
        ctx.traps[Inexact] = True
        return Decimal(int(x.p)) / Decimal(int(x.q))


def round4(x):
    d = exact_decimal(x)
    q = Decimal(1).scaleb(d.adjusted() - 3)
    with localcontext() as ctx:
        ctx.prec = 400
        return d.quantize(q, rounding=ROUND_HALF_UP)


def literal(d):
    d = abs(d).normalize()
    if d.adjusted() >= -4:
        s = format(d, "f")
        return s if "." in s else s + ".0"
    digits = "".join(str(x) for x in d.as_tuple().digits)
    mant = digits[0] + ("." + digits[1:] if len(digits) > 1 else "")
    return "%se-%02d" % (mant, -d.adjusted())


def rounded_form(t):
    return {key: round4(v) for key, v in real_form(t).items()}


# ---- code emission -------------------------------------------------------

def sorted_terms(form):
    def order(item):
        (e, kind), _ = item
        return (sum(1 for x in e if x), tuple(-abs(x) for x in e), e, kind)
    const = [(k, v) for k, v in form.items() if not any(k[0])]
    rest = sorted([(k, v) for k, v in form.items() if any(k[0])], key=order)
    return const, rest


class Angles:
    """Cosines and sines of the angle combinations, each formed once."""

    def __init__(self):
        self.nodes = {}  # prefix ((var, exp), ...) -> index
        self.lines = []
        self.powers = set()

    def power(self, var, exp):
        self.powers.add((var, abs(exp)))
        return "c%d_%d" % (var + 2, abs(exp)), "s%d_%d" % (var + 2, abs(exp)), exp < 0

    def node(self, prefix):
        if prefix in self.nodes:
            return "xr%d" % self.nodes[prefix], "xi%d" % self.nodes[prefix]
        var, exp = prefix[-1]
        c, s, neg = self.power(var, exp)
        idx = len(self.nodes)
        if len(prefix) == 1:
            assert not neg
            self.nodes[prefix] = idx
            self.lines.append("    const double xr%d = %s, xi%d = %s;" % (idx, c, idx, s))
        else:
            pr, pi = self.node(prefix[:-1])
            idx = len(self.nodes)
            self.nodes[prefix] = idx
            if neg:
                self.lines.append("    const double xr%d = %s * %s + %s * %s, xi%d = %s * %s - %s * %s;"
                                  % (idx, pr, c, pi, s, idx, pi, c, pr, s))
            else:
                self.lines.append("    const double xr%d = %s * %s - %s * %s, xi%d = %s * %s + %s * %s;"
                                  % (idx, pr, c, pi, s, idx, pr, s, pi, c))
        return "xr%d" % idx, "xi%d" % idx

    def of(self, e, kind):
        prefix = tuple((v, x) for v, x in enumerate(e) if x)
        r, i = self.node(prefix)
        return r if kind == "c" else i

    def power_lines(self):
        out = []
        used = sorted({v for v, _ in self.powers})
        for v in used:
            out.append("    const double c%d_1 = cos(q%d), s%d_1 = sin(q%d);" % (v + 2, v + 2, v + 2, v + 2))
        for v in used:
            top = max(p for u, p in self.powers if u == v)
            for p in range(2, top + 1):
                out.append("    const double c{n}_{p} = c{n}_{a} * c{n}_1 - s{n}_{a} * s{n}_1, "
                           "s{n}_{p} = s{n}_{a} * c{n}_1 + c{n}_{a} * s{n}_1;".format(n=v + 2, p=p, a=p - 1))
        return out


def sum_expr(form, angles, indent):
    const, rest = sorted_terms(form)
    parts = []
    for (_, _), v in const:
        parts.append(("-" if v < 0 else "+", literal(v)))
    for (e, kind), v in rest:
        parts.append(("-" if v < 0 else "+", "%s * %s" % (literal(v), angles.of(e, kind))))
    if not parts:
        return "0.0"
    lines, cur = [], ""
    for n, (sign, text) in enumerate(parts):
        chunk = ("-" if sign == "-" else "") + text if n == 0 else " %s %s" % (sign, text)
        if len(cur) + len(chunk) > 96 and cur:
            lines.append(cur)
            cur = chunk.lstrip()
        else:
            cur += chunk
    lines.append(cur)
    return ("\n" + indent).join(lines)


HEADER = """// Generated by scripts/gen_closed_form.py from the link data of the reference
// arm; do not edit. Each coefficient is the exact one of the model's
// multiple-angle expansion rounded to four significant digits; cosines and
// sines of the angle combinations are formed once per call from those of the
// single angles, and each entry reads only the angles it depends on.

#include "forcectl/closedform/jmcforceblock.h"

#include <math.h>
"""


def emit_mass(Mr):
    angles = Angles()
    body = []
    for r in range(N):
        for c in range(N):
            if c < r:
                body.append("    M.el[%d][%d] = 0.0;" % (r, c))
            else:
                ind = " " * 8
                body.append("    M.el[%d][%d] =\n%s%s;" % (r, c, ind, sum_expr(Mr[r][c], angles, ind)))
    out = [HEADER, "// Upper triangle of M(q); the lower triangle is +0.0.",
           "int com_M_matrix(const double *q, dmat M)", "{"]
    out += ["    const double q%d = q[%d];" % (v + 2, v + 1) for v in sorted({v for v, _ in angles.powers})]
    out += angles.power_lines() + angles.lines + body
    out += ["    return 0;", "}", ""]
    return "\n".join(out)


def emit_coriolis(Cr):
    """Each Christoffel symbol once: the coefficient of dq(i) in C[k][j] is
    that of dq(j) in C[k][i]."""
    angles = Angles()
    symbols, body, names, seen = [], [], {}, {}
    for k in range(N):
        for j in range(N):
            for i in range(j + 1):
                if i in Cr[k][j]:
                    assert Cr[k][i].get(j) == Cr[k][j][i]
                    form = Cr[k][j][i]
                    key = tuple(sorted(form.items()))
                    if key in seen:  # equal symbols are written once
                        names[(k, i, j)] = seen[key]
                        continue
                    name = "g%d_%d%d" % (k, i, j)
                    seen[key] = names[(k, i, j)] = name
                    ind = " " * 8
                    symbols.append("    const double %s =\n%s%s;" % (name, ind, sum_expr(form, angles, ind)))
    for k in range(N):
        for j in range(N):
            per = Cr[k][j]
            if not per:
                body.append("    C.el[%d][%d] = 0.0;" % (k, j))
                continue
            factors = ["dq%d * %s" % (i + 1, names[(k, min(i, j), max(i, j))]) for i in sorted(per)]
            body.append("    C.el[%d][%d] = %s;" % (k, j, " + ".join(factors)))
    out = [HEADER, "// C(q, dq): row k is the equation of joint k + 1, column j multiplies dq(j + 1);",
           "// gK_IJ is the Christoffel symbol of dq(I + 1) and dq(J + 1) in row K (or an",
           "// earlier one of equal value).",
           "int com_C_matrix(const double *q, const double *dq, dmat C)", "{"]
    out += ["    const double q%d = q[%d];" % (v + 2, v + 1) for v in sorted({v for v, _ in angles.powers})]
    used_dq = sorted({i for k in range(N) for j in range(N) for i in Cr[k][j]})
    out += ["    const double dq%d = dq[%d];" % (i + 1, i) for i in used_dq]
    out += angles.power_lines() + angles.lines + symbols + body
    out += ["    return 0;", "}", ""]
    return "\n".join(out)


# ---- checks of the model -------------------------------------------------

def evaluate(form, q):
    s = 0.0
    for (e, kind), v in form.items():
        ang = sum(x * q[i + 1] for i, x in enumerate(e))
        s += float(v) * (math.cos(ang) if kind == "c" else math.sin(ang))
    return s


def gravity_model():
    """G of the per-link centres, exact, in multiple-angle form."""
    frames = [dh(k, D_NOMINAL[k], A_M[k]) for k in range(N)]
    T = None
    height = {}
    for i in range(N):
        T = frames[i] if T is None else compose(T, frames[i])
        R, p = T
        c = const_vec([Rational(x) / 1000 for x in CENTRE[i]])
        height = t_add(height, t_scale(t_add(p[2], t_add(*[t_mul(R[2][n], c[n]) for n in range(3)])),
                                       Rational(MASS[i])))
    U = t_scale(height, Rational(GRAVITY))
    return [t_scale(t_diff(U, j), -1) for j in range(N)]


def gravity_table(q):
    """The hand-written gravity vector, as its table stands."""
    q2, q3, q4, q5, q6 = q[1:]
    c2, c4, s4, c5, s5, c6, s6 = map(lambda f_a: f_a[0](f_a[1]), [(math.cos, q2), (math.cos, q4), (math.sin, q4),
                                                               (math.cos, q5), (math.sin, q5), (math.cos, q6),
                                                               (math.sin, q6)])
    c23, s23 = math.cos(q2 + q3), math.sin(q2 + q3)
    c234, s234 = math.cos(q2 + q3 + q4), math.sin(q2 + q3 + q4)
    common = (-0.000078 * c234 - 0.1784 * s234 - 0.03672 * (c23 * s4 + s23 * c4) + 0.000078 * c234 * c5
              + 0.01568 * c234 * s5 + 0.036 * (c23 * c4 * s5 - s23 * s4 * s5) + 0.0002916 * s234 * c6
              + 0.0003348 * s234 * s6 - 0.0003348 * c234 * c5 * c6 + 0.0002916 * c234 * c5 * s6)
    g3 = 2.113 * c23 + 0.0004607 * s23 + common
    g2 = 4.773 * c2 + g3
    g5 = (-0.000078 * s234 * s5 + 0.01568 * s234 * c5 + 0.036 * (c23 * s4 * c5 + s23 * c4 * c5)
          + 0.0003348 * s234 * s5 * c6 - 0.0002916 * s234 * s5 * s6)
    g6 = -0.0003348 * c234 * c6 + 0.0002916 * c234 * s6 + 0.0002916 * s234 * c5 * c6 + 0.0003348 * s234 * c5 * s6
    return [0.0] + [9.8 * x for x in (g2, g3, common, g5, g6)]


def check_model(M, Mr):
    m01 = real_form(M[0][1])
    m04 = real_form(M[0][4])
    half = Rational("7.2675e-06")
    assert any(abs(v) == half for v in m01.values()) and any(abs(v) == half for v in m04.values()), \
        "7.2675e-06 is missing from M[0][1] or M[0][4]"
    assert literal(Mr[5][5][((0,) * 5, "c")]) == "0.0003593" and len(Mr[5][5]) == 1
    for key, value in [(((0, 0, 0, 0, 0), "c"), "7.696"), (((2, 0, 0, 0, 0), "c"), "1.679"),
                       (((0, 1, 0, 0, 0), "c"), "1.039"), (((2, 1, 0, 0, 0), "c"), "1.039"),
                       (((2, 2, 0, 0, 0), "c"), "0.5171")]:
        assert literal(Mr[0][0][key]) == value, (key, Mr[0][0][key])
    zero = [0.0] * N
    for r, c, want in [(0, 0, 11.902), (1, 1, 6.5233), (2, 2, 1.0682), (1, 2, 2.1078)]:
        got = evaluate(real_form(M[r][c]), zero)
        assert abs(got - want) < 1e-3, (r, c, got)


def check_gravity():
    G = [real_form(g) for g in gravity_model()]
    worst = 0.0
    seed = 12345
    for _ in range(300):
        q = []
        for _ in range(N):
            seed = (seed * 1103515245 + 12345) % 2**31
            q.append((seed / 2**31 - 0.5) * 2 * math.pi)
        table = gravity_table(q)
        worst = max(worst, max(abs(evaluate(G[j], q) - table[j]) for j in range(N)))
    assert worst <= 0.0032, "gravity table against the model: %g" % worst
    return worst


def main():
    check = "--check" in sys.argv[1:]
    M = mass_matrix()
    Mr = [[rounded_form(M[r][c]) if c >= r else {} for c in range(N)] for r in range(N)]
    check_model(M, Mr)
    C = coriolis_matrix(M)
    Cr = [[{i: rounded_form(p) for i, p in C[k][j].items()} for j in range(N)] for k in range(N)]
    worst = check_gravity()
    outputs = {MASS_FILE: emit_mass(Mr), CORIOLIS_FILE: emit_coriolis(Cr)}
    differ = []
    for name, text in outputs.items():
        path = os.path.join(OUT_DIR, name)
        if check:
            old = open(path, encoding="utf-8").read() if os.path.exists(path) else None
            if old != text:
                differ.append(name)
        else:
            with open(path, "w", encoding="utf-8", newline="\n") as f:
                f.write(text)
    terms_m = sum(len(Mr[r][c]) for r in range(N) for c in range(N))
    terms_c = sum(len(p) for k in range(N) for j in range(N) for p in Cr[k][j].values())
    print("M: %d terms, C: %d terms, gravity table within %.2g N*m of the model" % (terms_m, terms_c, worst))
    if differ:
        print("out of date: " + ", ".join(differ))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
