#!/usr/bin/python3
"""Fits the natural-frequency networks of forcectl/torque/ and writes
forcectl/torque/kxmcnaturalfreqnets.cpp and the reference data of its test,
forcectl/torque/tests/naturalfreq_reference.h.

Run by hand (make natural-freq); the build never runs it. The reference of
every network is the lowest natural frequency sqrt(eig(K, M(q))) / 2 pi of
its arm's rigid-body model: the arm's DH lengths, link masses and drive
rotor inertias of the dynamics model, the link centres of the gravity model,
no link inertia about the centres, a payload as a point mass at (0, 0, z) of
the flange frame. K is diagonal, proportional to the rotor inertias (each
drive alone on its rotor would have the same frequency), scaled so that the
median frequency over the fitted poses lies in the middle of the network's
output range. Each network (six inputs, 30 tanh units, one linear output) is
fitted by Levenberg-Marquardt with its output bias and ranges fixed."""

import sys
import numpy as np

SEED = 20261215
SAMPLES = 3000

# Arms: DH lengths d1, a2, a3, d4, d5, d6 (mm), link masses (kg), link centres
# (mm, per link frame), rotor inertias (kg*mm^2).
ARMS = {
    'A': ((152, -425, -395, 102, 102, 100), (4.64, 10.08, 2.71, 1.56, 1.56, 0.36),
          (-0.19, -18.28, 2.26, 212.47, 0, 121.2, 122.62, 0.17, 12.59, 0.05, -2.33, 14.68, -0.05, 2.33, 14.68,
           0.93, 0.81, -20.05),
          (1615598, 1615598, 1615598, 425520, 425520, 425520)),
    'B4': ((140, -280, -240, 102, 102, 100), (2.24, 4.94, 2.29, 1.56, 1.56, 0.36),
           (-0.05, -15.92, 2.26, 130.49, 0, 99.54, 58.99, 0.08, 12.99, 0.05, -2.33, 14.67, -0.05, 2.33, 14.67,
            -0.55, -1.11, -20.05),
           (657160, 657160, 657160, 425520, 425520, 425520)),
    'C2': ((180, -700, -586, 159, 114, 106), (11.97, 19.59, 3.7, 1.69, 1.69, 0.35),
           (-0.1, -26.12, 4.04, 480.27, 0.01, 164.68, 211.22, 0.11, 54.21, 0.12, -3, 12.18, -0.12, 3, 12.18,
            1.24, 0.85, -20.34),
           (17472660, 17472660, 1615598, 657160, 657160, 657160)),
    'D2': ((180, -520, -400, 159, 114, 106), (11.97, 18.18, 3.22, 1.69, 1.69, 0.35),
           (-0.1, -26.12, 4.04, 364.4, 0.01, 163.09, 135.03, 0.12, 55.58, 0.12, -3, 12.18, -0.12, 3, 12.18,
            1.24, 0.85, -20.34),
           (17472660, 17472660, 1615598, 657160, 657160, 657160)),
    'E': ((215, -1000, -716, 166, 138, 120), (20.79, 42.84, 9.88, 4.64, 4.64, 0.6),
          (-0.19, -36.57, 5.68, 605.25, 0.06, 202.94, 262.84, 0.22, 43.08, 0.23, -2.28, 18.42, -0.23, 2.28, 18.42,
           -2.11, -1.96, -20.38),
          (49675000, 49675000, 26208990, 1615598, 1615598, 1615598)),
    'J': ((215, -700, -536, 166, 138, 120), (20.64, 36.37, 8.41, 4.64, 4.64, 0.6),
          (-0.22, -37.39, 5.59, 440.73, 0.05, 198.7, 185.64, 0.25, 45.82, 0.23, -2.29, 18.6, -0.23, 2.29, 18.6,
           -2.11, -1.96, -20.38),
          (39740000, 39740000, 26208990, 1615598, 1615598, 1615598)),
}

JOINT_MIN = [-175, -265, -160, -265, -175, -175]
JOINT_MAX = [175, 85, 160, 85, 175, 175]

# Networks: name, arm, payload features?, output bias, outputMax, outputMin,
# J3 limit, payload mass and z limits.
NETS = [
    ('A', 'A', False, 1.3997119, 21.1368857, 15.7266172, 160, 0, 0),
    ('B', 'B4', False, 2.0801677, 21.1004687, 12.3818111, 150, 0, 0),
    ('C', 'B4', True, 1.2412603, 21.1004687, 9.1578021, 150, 3, 120),
    ('D', 'A', True, -1.193701, 21.1368857, 10.7796394, 160, 5, 120),
    ('E', 'C2', False, 6.2909914, 13.0376851, 10.3728067, 160, 0, 0),
    ('F', 'C2', True, -11.4609403, 13.0376851, 6.7185148, 160, 10, 220),
    ('G', 'D2', False, -3.9782381, 13.6050996, 11.9243084, 160, 0, 0),
    ('H', 'D2', True, 7.4008631, 13.6050996, 6.7591504, 160, 16, 240),
    ('I', 'E', False, -2.0238527, 9.5784768, 7.0671247, 160, 0, 0),
    ('J', 'E', True, -1.1583698, 9.5784768, 5.0037178, 160, 20, 220),
    ('K', 'J', False, 6.2981319, 11.0279416, 8.8966792, 160, 0, 0),
    ('L', 'J', True, 0.0301723, 11.0279416, 5.5585629, 160, 30, 220),
]

# Set A's first hidden unit is fixed.
A_UNIT0_W = [-0.0050262, -0.0061172, -0.0322198, -1.6202703, -2.9769575, -0.013426]
A_UNIT0_B = 3.2449156
A_UNIT0_V = -0.036624

COS_ALPHA = [0, 1, 1, 0, 0, 1]
SIN_ALPHA = [1, 0, 0, 1, -1, 0]


def mass_matrix(arm, q_deg, load_mass, load_z):
    """M(q) (N x 6 x 6, SI) of point-mass links plus the rotor inertias."""
    sdh, masses, centres, rotor = arm
    n = q_deg.shape[0]
    q = np.radians(q_deg)
    d = [sdh[0] * 1e-3, 0, 0, sdh[3] * 1e-3, sdh[4] * 1e-3, sdh[5] * 1e-3]
    a = [0, -abs(sdh[1]) * 1e-3, -abs(sdh[2]) * 1e-3, 0, 0, 0]
    R = np.tile(np.eye(3), (n, 1, 1))
    p = np.zeros((n, 3))
    zs, ps = [], []
    bodies = []  # (mass per sample, centre in base frame, number of joints moving it)
    for k in range(6):
        zs.append(R[:, :, 2].copy())
        ps.append(p.copy())
        ct, st = np.cos(q[:, k]), np.sin(q[:, k])
        ca, sa = COS_ALPHA[k], SIN_ALPHA[k]
        L = np.zeros((n, 3, 3))
        L[:, 0, 0], L[:, 0, 1], L[:, 0, 2] = ct, -st * ca, st * sa
        L[:, 1, 0], L[:, 1, 1], L[:, 1, 2] = st, ct * ca, -ct * sa
        L[:, 2, 1], L[:, 2, 2] = sa, ca
        off = np.stack([a[k] * ct, a[k] * st, np.full(n, d[k])], axis=1)
        p = p + np.einsum('nij,nj->ni', R, off)
        R = np.einsum('nij,njk->nik', R, L)
        c = np.array(centres[3 * k:3 * k + 3]) * 1e-3
        bodies.append((np.full(n, masses[k]), p + np.einsum('nij,j->ni', R, c), k + 1))
    loadc = np.stack([np.zeros(n), np.zeros(n), load_z * 1e-3], axis=1)
    bodies.append((load_mass, p + np.einsum('nij,nj->ni', R, loadc), 6))
    M = np.zeros((n, 6, 6))
    for m, c0, joints in bodies:
        J = np.zeros((n, 3, 6))
        for i in range(joints):
            J[:, :, i] = np.cross(zs[i], c0 - ps[i])
        M += m[:, None, None] * np.einsum('nri,nrj->nij', J, J)
    M += np.diag(np.array(rotor) * 1e-6)[None, :, :]
    return M


def lowest_freq(M, kdiag):
    s = 1.0 / np.sqrt(kdiag)
    A = M * s[None, :, None] * s[None, None, :]
    mu = np.linalg.eigvalsh(A)[:, -1]
    return np.sqrt(1.0 / mu) / (2 * np.pi)


def ranges(net):
    _, _, payload, _, _, _, j3, mmax, zmax = net
    if payload:
        lo = [JOINT_MIN[1], -j3, JOINT_MIN[3], JOINT_MIN[4], 0, 0]
        hi = [JOINT_MAX[1], j3, JOINT_MAX[3], JOINT_MAX[4], mmax, zmax]
    else:
        lo = list(JOINT_MIN)
        hi = list(JOINT_MAX)
        lo[2], hi[2] = -j3, j3
    return np.array(lo, float), np.array(hi, float)


def samples(net, rng, count):
    """Features and the model's inputs (joints, payload mass, payload z)."""
    lo, hi = ranges(net)
    x = lo + (hi - lo) * rng.random((count, 6))
    if net[2]:
        q = np.zeros((count, 6))
        q[:, 1:5] = x[:, 0:4]
        return x, q, x[:, 4], x[:, 5]
    return x, x, np.zeros(count), np.zeros(count)


def forward(params, nx, bias):
    W = params[:180].reshape(30, 6)
    b = params[180:210]
    v = params[210:240]
    h = np.tanh(nx @ W.T + b)
    return h @ v + bias, h


def fit(nx, target, bias, fixed_unit0, rng):
    W = rng.normal(0, 1.0, (30, 6))
    b = rng.normal(0, 1.0, 30)
    v = rng.normal(0, 0.1, 30)
    if fixed_unit0:
        W[0], b[0], v[0] = A_UNIT0_W, A_UNIT0_B, A_UNIT0_V
    params = np.concatenate([W.ravel(), b, v])
    free = np.ones(240, bool)
    if fixed_unit0:
        free[0:6] = False
        free[180] = False
        free[210] = False
    lam = 1e-2
    out, h = forward(params, nx, bias)
    err = out - target
    cost = err @ err
    for it in range(400):
        W = params[:180].reshape(30, 6)
        v = params[210:240]
        dh = (1 - h * h) * v  # n x 30
        J = np.concatenate([(dh[:, :, None] * nx[:, None, :]).reshape(len(nx), 180), dh, h], axis=1)[:, free]
        g = J.T @ err
        H = J.T @ J
        while True:
            step = np.linalg.solve(H + lam * np.diag(np.diag(H) + 1e-9), -g)
            trial = params.copy()
            trial[free] += step
            out2, h2 = forward(trial, nx, bias)
            err2 = out2 - target
            cost2 = err2 @ err2
            if cost2 < cost:
                params, out, h, err, cost = trial, out2, h2, err2, cost2
                lam = max(lam / 3, 1e-9)
                break
            lam *= 4
            if lam > 1e10:
                return params
    return params


def main():
    check_only = '--print' in sys.argv
    rng = np.random.default_rng(SEED)
    results = []
    for net in NETS:
        name, arm_name, payload, bias, fmax, fmin, _, _, _ = net
        arm = ARMS[arm_name]
        lo, hi = ranges(net)
        x, q, m, z = samples(net, rng, SAMPLES)
        M = mass_matrix(arm, q, m, z)
        kshape = np.array(arm[3], float) * 1e-6
        f = lowest_freq(M, kshape)
        scale = ((fmax + fmin) / 2 / np.median(f)) ** 2
        kdiag = kshape * scale
        f = lowest_freq(M, kdiag)
        nx = (x - lo) * 2 / (hi - lo) - 1
        target = (f - fmin) * 2 / (fmax - fmin) - 1
        params = fit(nx, target, bias, name == 'A', rng)
        xt, qt, mt, zt = samples(net, rng, 2000)
        ft = lowest_freq(mass_matrix(arm, qt, mt, zt), kdiag)
        ot, _ = forward(params, (xt - lo) * 2 / (hi - lo) - 1, bias)
        fe = (ot + 1) * (fmax - fmin) / 2 + fmin
        rel = np.abs(fe - ft) / ft
        print('%s: reference %.3f..%.3f Hz, held-out error max %.2f %%, rms %.2f %%' %
              (name, ft.min(), ft.max(), 100 * rel.max(), 100 * np.sqrt(np.mean(rel ** 2))))
        results.append((net, params, kdiag))
    if not check_only:
        write(results)


def num(v):
    return '%.17g' % v


def write(results):
    lines = ['// Generated by scripts/gen_natural_freq.py (fixed seed); do not edit.',
             '// The natural-frequency networks, fitted against the lowest natural',
             '// frequency of each arm\'s rigid-body model with a diagonal joint stiffness.',
             '', '#include "forcectl/torque/kxmcnaturalfreq.h"', '',
             'const NaturalFreqNet kNaturalFreqNets[kNaturalFreqNetCount] = {']
    for net, params, _ in results:
        W = params[:180].reshape(30, 6)
        lines.append('    // set %s' % net[0])
        lines.append('    {{')
        for k in range(30):
            lines.append('         {' + ', '.join(num(w) for w in W[k]) + '},')
        lines.append('     },')
        lines.append('     {' + ', '.join(num(w) for w in params[180:210]) + '},')
        lines.append('     {' + ', '.join(num(w) for w in params[210:240]) + '}},')
    lines.append('};')
    with open('forcectl/torque/kxmcnaturalfreqnets.cpp', 'w') as out:
        out.write('\n'.join(lines) + '\n')

    ref = ['// Generated by scripts/gen_natural_freq.py; do not edit.',
           '// The rigid-body model each natural-frequency network was fitted to:',
           '// arm data, the diagonal joint stiffness (N*m/rad) and whether the',
           '// network takes the payload features.',
           '#ifndef FORCECTL_TORQUE_TESTS_NATURALFREQ_REFERENCE_H',
           '#define FORCECTL_TORQUE_TESTS_NATURALFREQ_REFERENCE_H', '',
           'namespace naturalfreqref {', '',
           'struct Arm {', '    int robotType;', '    bool payload;', '    float sdh[6];', '    float mass[6];',
           '    float centre[18];', '    float rotor[6];', '    double stiffness[6];', '};', '',
           '// clang-format off', 'const Arm kArms[12] = {']
    codes = {'A': 0, 'B': 50, 'C': 50, 'D': 150, 'E': 250, 'F': 250, 'G': 350, 'H': 350, 'I': 450, 'J': 450,
             'K': 1050, 'L': 1050}
    for net, _, kdiag in results:
        sdh, masses, centres, rotor = ARMS[net[1]]
        f = lambda vals: '{' + ', '.join('%g' % v for v in vals) + '}'
        ref.append('    {%d, %s, %s, %s, %s, %s, {%s}},' % (
            codes[net[0]], 'true' if net[2] else 'false', f(sdh), f(masses), f(centres), f(rotor),
            ', '.join(num(k) for k in kdiag)))
    ref += ['};', '// clang-format on', '', '}  // namespace naturalfreqref', '', '#endif']
    with open('forcectl/torque/tests/naturalfreq_reference.h', 'w') as out:
        out.write('\n'.join(ref) + '\n')


if __name__ == '__main__':
    main()
