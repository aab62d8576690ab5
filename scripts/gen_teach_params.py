#!/usr/bin/python3
"""Finds the identified parameters of the gravity-test teach models of
forcectl/torque/kxmcgravityteach.cpp from the arms' link data, writes entries
12 to 53 of the four parameter tables there, and the reference data of its
test, forcectl/torque/tests/gravityteach_reference.h.

Run by hand (make teach-params); the build never runs it. Each family's
parameters are the least-squares solution of its 6 x 54 regressor (the
nine-joint chain of forcectl/dynamics/kxmcidentifydynamicblock.cpp, mounting
joints first) against the recursive Newton-Euler torques of the family's link
data over random states (fixed seed): mounting tilts, joint angles, rates and
accelerations. Entries 0 to 11 of each table are given and held. The link
data are those of the dynamics model (forcectl/torque/kxmcdynamicsmodel.cpp)
for the family's model number: DH lengths, link masses, the gravity model's
link centres (mm, link frames), link inertias about the centres (the measured
first link of set A, solid cylinders of the link's length and radius length/4
for all others). The families 1..100, 201..300 and 301..400 hold their
parameters at a hundredth of their value."""

import re
import sys
import numpy as np

SEED = 20261216
SAMPLES = 4000
STATIC_SHARE = 0.5      # states at rest (the gravity part alone)
STATIC_WEIGHT = 10.0    # weight of their rows: the model serves the gravity part first
REFERENCE_STATES = 12   # per family, of the fitted ones, for the test
TEACH_SOURCE = 'forcectl/torque/kxmcgravityteach.cpp'
REFERENCE_HEADER = 'forcectl/torque/tests/gravityteach_reference.h'


def cylinders(sdh, masses):
    out = []
    for L, m in zip(sdh, masses):
        L = abs(L)
        r = L / 4.0
        xx = m * (3 * r * r + L * L) / 12.0
        out.append((xx, 0, 0, xx, 0, m * r * r / 2.0))
    return out


SET_A_FIRST = (9383.91, -58.83, -33.05, 7742.2, 222.87, 9324.49)

# name, table, scale, chain lengths d1 a2 a3 d2 d3 d4 d5 d6 (m), DH lengths of
# the link data d1 a2 a3 d4 d5 d6 (mm), masses (kg), centres (mm), given
# entries 0..11.
FAMILIES = [
    ('kParams3', 0.01, (0.14, -0.28, -0.24, 0.114, -0.114, 0.102, 0.102, 0.1),
     (140, -280, -240, 102, 102, 100), (2.37, 5.21, 2.31, 1.66, 1.66, 0.34),
     (0.02, -10.77, 2.16, 139.64, 0, 104.21, 49.09, -0.01, 7.84, -0.02, -2.13, 9.03, 0.02, 2.12, 9.02,
      1.47, -0.28, -19.94),
     (0, 0, 0, -0.0088187, 1.88e-16, 0.000224, 0.0072403, 0, 0, 0.00573, 0.000194444, -0.0032415)),
    ('kParams5', 1.0, (0.152, -0.425, -0.395, 0, 0, 0.102, 0.102, 0.1),
     (152, -425, -395, 102, 102, 100), (4.64, 10.08, 2.71, 1.56, 1.56, 0.36),
     (-0.19, -18.28, 2.26, 212.47, 0, 121.2, 122.62, 0.17, 12.59, 0.05, -2.33, 14.68, -0.05, 2.33, 14.68,
      0.93, 0.81, -20.05),
     (0, 0, 0, -0.748809, 0, -0.113445, 1.02083, 0, 0, 1.1576, -0.295038, 0.580511)),
    ('kParams10', 0.01, (0.18, -0.7, -0.586, 0.185, -0.185, 0.195, 0.114, 0.106),
     (180, -700, -586, 195, 114, 106), (12.7, 19.57, 3.87, 2.17, 2, 0.35),
     (0, -24.27, 3.75, 491.29, -0.03, 165.79, 169.53, -0.01, 50.02, -44.97, -6.92, -2.84, -0.02, 2.58, 5.66,
      -0.14, -1.54, -20.27),
     (0, 0, 0, 0.0101241, -8.79e-15, -0.00125049, 0.0270945, 0, 0, 0.0484949, 0.00513084, -0.00333936)),
    ('kParams16', 0.01, (0.18, -0.52, -0.4, 0.185, -0.185, 0.195, 0.114, 0.106),
     (180, -520, -400, 195, 114, 106), (12.7, 19.57, 3.87, 2.17, 2, 0.35),
     (0.03, -25.7, 3.78, 364.73, -0.04, 164.55, 102.33, 0.03, 51.01, 0.04, -7.64, 5.39, -0.04, 2.59, 5.83,
      -0.14, -1.54, -20.27),
     (0, 0, 0, 0.0331565, 2.37e-15, -0.00455501, 0.029056, 0.130795, 0.0360545, 0.0385911, 0.0034852,
      -0.0101449)),
]

# The regressor's seven inertial columns of each arm link: tensor element
# (row, col) or first-moment axis ('h', axis).
COLUMNS = [
    [(0, 0), (0, 1), (0, 2), (1, 1), (1, 2), ('h', 0), ('h', 2)],
    [(0, 0), (0, 1), (0, 2), (1, 2), (2, 2), ('h', 0), ('h', 1)],
    [(0, 0), (0, 1), (0, 2), (1, 2), (2, 2), ('h', 0), ('h', 1)],
    [(0, 0), (0, 1), (0, 2), (1, 1), (1, 2), ('h', 0), ('h', 2)],
    [(0, 0), (0, 1), (0, 2), (1, 1), (1, 2), ('h', 0), ('h', 2)],
    [(0, 0), (0, 1), (0, 2), (1, 2), (2, 2), ('h', 0), ('h', 1)],
]
ALPHA = np.array([np.pi / 2, -np.pi / 2, 0, np.pi / 2, 0, 0, np.pi / 2, -np.pi / 2, 0])
GRAVITY = 9.81


def kinematics(chain, q, dq, ddq):
    """World rotations R[k] and origins O[k] of frames 0..9, and each link's
    rate, angular acceleration and origin acceleration (world, gravity as an
    upward base acceleration), for N states at once."""
    d1, a2, a3, d2, d3, d4, d5, d6 = chain
    a = [0, 0, 0, 0, a2, a3, 0, 0, 0]
    d = [0, 0, 0, d1, d2, d3, d4, d5, d6]
    n = q.shape[0]
    R = np.zeros((10, n, 3, 3))
    O = np.zeros((10, n, 3))
    R[0] = np.eye(3)
    w = np.zeros((n, 3))
    wd = np.zeros((n, 3))
    acc = np.tile([0.0, 0.0, GRAVITY], (n, 1))
    W, WD, ACC = [], [], []
    for k in range(9):
        ct, st = np.cos(q[:, k]), np.sin(q[:, k])
        ca, sa = np.round(np.cos(ALPHA[k])), np.round(np.sin(ALPHA[k]))
        A = np.zeros((n, 3, 3))
        A[:, 0, 0], A[:, 0, 1], A[:, 0, 2] = ct, -st * ca, st * sa
        A[:, 1, 0], A[:, 1, 1], A[:, 1, 2] = st, ct * ca, -ct * sa
        A[:, 2, 1], A[:, 2, 2] = sa, ca
        p = np.stack([a[k] * ct, a[k] * st, np.full(n, float(d[k]))], axis=1)
        z = R[k][:, :, 2]
        r = np.einsum('nij,nj->ni', R[k], p)
        O[k + 1] = O[k] + r
        R[k + 1] = np.einsum('nij,njk->nik', R[k], A)
        spin = dq[:, k:k + 1] * z
        wd = wd + ddq[:, k:k + 1] * z + np.cross(w, spin)
        w = w + spin
        acc = acc + np.cross(wd, r) + np.cross(w, np.cross(w, r))
        W.append(w)
        WD.append(wd)
        ACC.append(acc)
    return R, O, W, WD, ACC


def joint_torques(R, O, k, F, N):
    """Torques of the six arm joints from a wrench (world, moment about the
    origin of frame k + 1) acting on chain link k."""
    tau = np.zeros((F.shape[0], 6))
    for j in range(6):
        f = j + 3
        if f > k:
            continue
        lever = O[k + 1] - O[f]
        tau[:, j] = np.einsum('ni,ni->n', R[f][:, :, 2], N + np.cross(lever, F))
    return tau


def link_wrench(R, w, wd, acc, m, h, I):
    """Wrench of a link (world) from its mass, first moment and inertia about
    its origin given in the link frame."""
    hw = np.einsum('nij,j->ni', R, h)
    Iw = np.einsum('nij,jk,nlk->nil', R, I, R)
    F = m * acc + np.cross(wd, hw) + np.cross(w, np.cross(w, hw))
    N = np.einsum('nij,nj->ni', Iw, wd) + np.cross(w, np.einsum('nij,nj->ni', Iw, w)) + np.cross(hw, acc)
    return F, N


def regressor(chain, q, dq, ddq):
    R, O, W, WD, ACC = kinematics(chain, q, dq, ddq)
    n = q.shape[0]
    Y = np.zeros((n, 6, 54))
    for link in range(6):
        k = link + 3
        for c, col in enumerate(COLUMNS[link]):
            h = np.zeros(3)
            I = np.zeros((3, 3))
            if col[0] == 'h':
                h[col[1]] = 1
            else:
                I[col[0], col[1]] = I[col[1], col[0]] = 1
            F, N = link_wrench(R[k + 1], W[k], WD[k], ACC[k], 0.0, h, I)
            Y[:, :, 9 * link + c] = joint_torques(R, O, k, F, N)
        Y[:, link, 9 * link + 7] = dq[:, k]
        Y[:, link, 9 * link + 8] = np.sign(dq[:, k])
    return Y


def physical_links(fam):
    """Mass, first moment and inertia about the origin of each arm link, in
    the frames of the regressor's chain (SI units)."""
    name, _, chain, sdh, masses, centres, _ = fam
    inertias = cylinders(sdh, masses)
    if name == 'kParams5':
        inertias[0] = SET_A_FIRST
    links = []
    for i in range(6):
        m = masses[i]
        c = np.array(centres[3 * i:3 * i + 3]) * 1e-3
        if i == 1:
            c[2] -= chain[3]  # the chain's frame 2 sits d2 further along its z axis
        xx, xy, xz, yy, yz, zz = (v * 1e-6 for v in inertias[i])
        Ic = np.array([[xx, xy, xz], [xy, yy, yz], [xz, yz, zz]])
        Io = Ic + m * (c @ c * np.eye(3) - np.outer(c, c))
        links.append((m, m * c, Io))
    return links


def rnea(fam, q, dq, ddq):
    chain = fam[2]
    R, O, W, WD, ACC = kinematics(chain, q, dq, ddq)
    tau = np.zeros((q.shape[0], 6))
    for i, (m, h, I) in enumerate(physical_links(fam)):
        k = i + 3
        F, N = link_wrench(R[k + 1], W[k], WD[k], ACC[k], m, h, I)
        tau += joint_torques(R, O, k, F, N)
    return tau


def states(rng, n):
    q = np.zeros((n, 9))
    q[:, 1] = rng.uniform(-np.pi / 2, np.pi / 2, n)   # mounting tilt
    q[:, 2] = rng.uniform(-np.pi, np.pi, n)
    q[:, 3:] = rng.uniform(-np.pi, np.pi, (n, 6))
    dq = np.zeros((n, 9))
    ddq = np.zeros((n, 9))
    moving = int(n * (1 - STATIC_SHARE))
    dq[:moving, 3:] = rng.uniform(-2, 2, (moving, 6))
    ddq[:moving, 3:] = rng.uniform(-5, 5, (moving, 6))
    return q, dq, ddq


def fit(fam, rng):
    name, scale, chain, _, _, _, given = fam
    q, dq, ddq = states(rng, SAMPLES)
    Y = regressor(chain, q, dq, ddq)
    tau = rnea(fam, q, dq, ddq)
    held = np.array(given, float)
    static = ~dq[:, 3:].any(axis=1)
    weight = np.where(static, STATIC_WEIGHT, 1.0)[:, None, None]
    A = (weight * Y[:, :, 12:]).reshape(-1, 42)
    b = (weight[:, :, 0] * (tau * scale - Y[:, :, :12] @ held)).reshape(-1)
    x, *_ = np.linalg.lstsq(A, b, rcond=None)
    params = np.concatenate([held, x])
    model = (Y @ params) / scale
    err = model - tau
    worst_static = np.abs(err[static]).max(axis=0)
    worst = np.abs(err).max(axis=0)
    rms = np.sqrt((err ** 2).mean(axis=0))
    print('%s: max |error| at rest %s Nm; moving %s Nm; rms %s Nm' % (
        name, np.array2string(worst_static, precision=3), np.array2string(worst, precision=3),
        np.array2string(rms, precision=3)))
    pick = np.where(static)[0][:REFERENCE_STATES // 2].tolist() + \
        np.where(~static)[0][:REFERENCE_STATES // 2].tolist()
    return params, worst_static, worst, [(q[i], dq[i], ddq[i], tau[i]) for i in pick]


def num(v):
    v = float(v)
    return '0' if v == 0 else repr(v)


def write_tables(results):
    with open(TEACH_SOURCE) as f:
        text = f.read()
    for (fam, (params, *_)) in results:
        name = fam[0]
        rows = ['    ' + ', '.join(num(v) for v in params[9 * j:9 * j + 9]) + ',' for j in range(6)]
        pattern = re.compile(r'^const double %s\[54\]\s*=\s*\{[^}]*\};' % name, re.M)
        line = 'const double %s[54] = {\n%s\n};' % (name, '\n'.join(rows))
        text, count = pattern.subn(lambda _m: line, text)
        if count != 1:
            sys.exit('%s: table %s not found' % (TEACH_SOURCE, name))
    with open(TEACH_SOURCE, 'w') as f:
        f.write(text)


def write_reference(results):
    codes = {'kParams3': 1, 'kParams5': 102, 'kParams10': 201, 'kParams16': 301}
    ref = ['// Generated by scripts/gen_teach_params.py; do not edit.',
           '// States of the fit of the teach models\' parameters with the Newton-Euler',
           '// torques of the link data, and the fit\'s largest joint-torque errors (N*m)',
           '// over all fitted states at rest and over all of them.',
           '#ifndef FORCECTL_TORQUE_TESTS_GRAVITYTEACH_REFERENCE_H',
           '#define FORCECTL_TORQUE_TESTS_GRAVITYTEACH_REFERENCE_H', '',
           'namespace teachref {', '',
           'struct State {', '    double q[9], dq[9], ddq[9];', '    double tau[6];', '};', '',
           'struct Family {', '    int robotType;', '    double residualAtRest[6];', '    double residual[6];',
           '    State states[%d];' % REFERENCE_STATES, '};', '',
           '// clang-format off', 'const Family kFamilies[4] = {']
    arr = lambda vals: '{' + ', '.join(num(v) for v in vals) + '}'
    for fam, (params, worst_static, worst, picked) in results:
        ref.append('    {%d, %s, %s, {' % (codes[fam[0]], arr(worst_static), arr(worst)))
        for q, dq, ddq, tau in picked:
            ref.append('        {%s, %s, %s, %s},' % (arr(q), arr(dq), arr(ddq), arr(tau)))
        ref.append('    }},')
    ref += ['};', '// clang-format on', '', '}  // namespace teachref', '', '#endif']
    with open(REFERENCE_HEADER, 'w') as out:
        out.write('\n'.join(ref) + '\n')


def main():
    rng = np.random.default_rng(SEED)
    results = [(fam, fit(fam, rng)) for fam in FAMILIES]
    if '--print' not in sys.argv:
        write_tables(results)
        write_reference(results)


if __name__ == '__main__':
    main()
