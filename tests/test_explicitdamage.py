"""Explicit continuum-damage ply material: elastic start, energy-regularised
softening, deletion, block independence and refused input."""
import numpy as np
import pytest

import _taviro
from conftest import check_routines, fortran

top = _taviro.toplevel
eh = _taviro.errorhandling

E11T, E22T, E33, G12, G13, G23, NU12, NU13, NU23 = 150e3, 9e3, 9e3, 5e3, 5e3, 3e3, 0.3, 0.3, 0.45
X11T, X22T, X33T, X11C, X22C, X33C, X12, X13, X23 = 2000., 60., 60., 1200., 200., 200., 90., 90., 70.
E11C, E22C = 130e3, 10e3
NSTATEV = 81


def props(**kw):
    p = np.zeros(39)
    p[:9] = [E11T, E22T, E33, G12, G13, G23, NU12, NU13, NU23]
    p[9:18] = [X11T, X22T, X33T, X11C, X22C, X33C, X12, X13, X23]
    p[18:20] = [E11C, E22C]
    p[24:29] = [100., 80., 0.3, 1.0, 0.3]  # gc(1..5/6)
    p[32] = kw.get("es_flag", 1)
    p[33] = kw.get("criterion_flag", 1)
    p[34] = kw.get("perm_flag", 0)
    p[37] = kw.get("stiff_deg_flag", 1)
    p[29:32] = kw.get("damp", (0., 0., 0.))
    return p


def call(p, de, stressold, stateold, totaltime=1.0, dt=1.0, density=None, length=1.0, enerold=None, **kw):
    nb = de.shape[0]
    z = np.zeros((nb, 6))
    dens = np.ones(nb) if density is None else density
    lengths = np.full((nb, 3), length) if np.isscalar(length) else length
    eo = np.zeros(nb) if enerold is None else enerold
    return top.vumat_cartesian(3, 0, 0.0, totaltime, dt, "PLY", fortran(np.zeros((nb, 3))), fortran(lengths),
                               p, dens, fortran(de), fortran(np.zeros((nb, 3))), np.zeros(nb), fortran(z),
                               fortran(np.zeros((nb, 9))), fortran(np.zeros((nb, 1))), fortran(stressold),
                               fortran(stateold), eo, np.zeros(nb), np.zeros(nb), fortran(z),
                               fortran(np.zeros((nb, 9))), fortran(np.zeros((nb, 1))), **kw)


def ortho_stiffness(e11, e22):
    """Cyclic-order stiffness with tensor shear (2G), by inverting the compliance."""
    s = np.zeros((6, 6))
    s[0, 0], s[1, 1], s[2, 2] = 1 / e11, 1 / e22, 1 / E33
    s[0, 1] = s[1, 0] = -NU12 / e11
    s[0, 2] = s[2, 0] = -NU13 / e11
    s[1, 2] = s[2, 1] = -NU23 / e22
    c = np.linalg.inv(s[:3, :3])
    out = np.zeros((6, 6))
    out[:3, :3] = c
    out[3, 3], out[4, 4], out[5, 5] = 2 * G12, 2 * G23, 2 * G13
    return out


def test_signature():
    check_routines("toplevel", ["vumat_cartesian"])


def test_first_call_is_elastic_with_mean_moduli():
    de = np.array([[1e-3, -2e-4, 3e-4, 1e-4, -2e-4, 5e-5]])
    state = np.zeros((1, NSTATEV)); state[0, 18] = 1.0
    s, st, ei, ee = call(props(), de, np.zeros((1, 6)), state, totaltime=0.0)
    want = ortho_stiffness((E11T + E11C) / 2, (E22T + E22C) / 2) @ de[0]
    np.testing.assert_allclose(s[0], want, rtol=1e-12)
    np.testing.assert_array_equal(st[0, 20:26], de[0])
    np.testing.assert_array_equal(st[0, 38:44], de[0])
    assert not st[0, :18].any()
    # Energy: trapezoid of the stress power from zero stress.
    power = 0.5 * (want[:3] @ de[0, :3]) + 2 * 0.5 * (want[3:] @ de[0, 3:])
    assert ei[0] == pytest.approx(power)


def run_path(p, path, length=1.0, density=1.0):
    """Strain path (n, 6) through successive calls; returns stresses, states, energies."""
    state = np.zeros((1, NSTATEV)); state[0, 18] = 1.0
    stress = np.zeros((1, 6)); ener = np.zeros(1)
    prev = np.zeros(6)
    out = []
    for n, eps in enumerate(path):
        de = (eps - prev)[None, :]
        stress, state, ener, inel = call(p, de, stress, state, totaltime=0.0 if n == 0 else 1.0,
                                         length=length, enerold=ener, density=np.full(1, density))
        prev = eps
        out.append((stress[0].copy(), state[0].copy(), ener[0], inel[0]))
    return out


@pytest.mark.parametrize("length", [0.5, 2.0])
def test_fibre_tension_dissipates_fracture_energy_over_length(length):
    """Uniaxial fibre strain to full damage: the energy left after unloading
    to zero stress is G/L per volume; the softening branch is linear."""
    p = props()
    eps0 = X11T / E11T
    path = [np.array([e, 0, 0, 0, 0, 0]) for e in np.linspace(0, 0.2, 20001)[1:]]
    res = run_path(p, path, length=length)
    st = res[-1][1]
    assert st[9] == 1.0
    assert st[44] == pytest.approx(eps0, rel=1e-3)
    # Dissipation (inelastic energy per volume, density 1): G/L; the
    # degraded Poisson coupling of the strain-driven point costs ~2 %.
    assert res[-1][3] == pytest.approx(p[24] / length, rel=0.03)
    sig_eq = st[62]
    assert st[53] == pytest.approx(2 * p[24] / (sig_eq * length), rel=1e-3)
    # Before the final strain, the fibre stress follows the bilinear law
    # (1 - d) C11 x with d = eps1 (x - eps0)/(x (eps1 - eps0)), within the
    # Poisson coupling of the degraded stiffness.
    e0, e1 = st[44], st[53]
    for stress, s_, _, _ in res[::500]:
        x = s_[20]
        if e0 < x < 0.9 * e1:
            want = sig_eq * (e1 - x) / (e1 - e0)
            assert stress[0] == pytest.approx(want, rel=0.03)


def test_damage_without_stiffness_loss_stays_elastic():
    p = props(stiff_deg_flag=0)
    path = [np.array([e, 0, 0, 0, 0, 0]) for e in np.linspace(0, 0.03, 301)[1:]]
    res = run_path(p, path)
    stress, st = res[-1][:2]
    assert st[9] > 0 and not st[:9].any()
    c = ortho_stiffness(E11T, E22C)
    np.testing.assert_allclose(stress, c @ path[-1], rtol=1e-9)


def test_deletion_after_full_fibre_damage():
    p = props()
    up = np.linspace(0, 0.1, 1001)[1:]
    down = np.linspace(0.1, -0.3, 4001)[1:]
    path = [np.array([e, 0, 0, 0, 0, 0]) for e in np.concatenate([up, down])]
    res = run_path(p, path, length=1.0)
    status = [r[1][18] for r in res]
    assert status[0] == 1.0 and status[-1] == 0.0
    # The energy stops growing once the point is deleted.
    i = status.index(0.0)
    assert res[-1][2] == res[i][2]


def test_compression_mode_does_not_start_from_zero_strain():
    """Stress criterion with a transverse stress from Poisson coupling only:
    modes whose control strain is 0 stay undamaged."""
    p = props(es_flag=2)
    path = [np.array([0, 0, -e, 0, 0, 0]) for e in np.linspace(0, 0.05, 51)[1:]]
    res = run_path(p, path)
    st = res[-1][1]
    assert st[10 + 2] == 0.0 and st[10 + 0] == 0.0  # modes 3 and 1 have zero control strain
    assert np.isfinite(res[-1][0]).all()


def test_block_result_independent_of_position():
    rng = np.random.default_rng(7)
    nb = 7
    de = rng.normal(scale=4e-3, size=(nb, 6))
    state = np.zeros((nb, NSTATEV)); state[:, 18] = 1.0
    state[:, 20:26] = rng.normal(scale=1e-2, size=(nb, 6))
    so = rng.normal(scale=10, size=(nb, 6))
    lengths = rng.uniform(0.2, 2.0, size=(nb, 3))
    whole = call(props(), de, so, state, length=lengths)
    perm = rng.permutation(nb)
    shuffled = call(props(), de[perm], so[perm], state[perm], length=lengths[perm])
    for a, b in zip(whole, shuffled):
        np.testing.assert_array_equal(np.asarray(a)[perm], b)
    for k in range(nb):
        one = call(props(), de[k:k + 1], so[k:k + 1], state[k:k + 1], length=lengths[k:k + 1])
        for a, b in zip(whole, one):
            np.testing.assert_array_equal(np.asarray(a)[k:k + 1], b)


def test_damping_terms_vanish_below_threshold_rate():
    de = np.array([[4e-4, 0, 0, 0, 0, 0]])
    state = np.zeros((1, NSTATEV)); state[0, 18] = 1.0
    base = call(props(), de, np.zeros((1, 6)), state, dt=1.0)[0]
    # rate 400 per time unit: only the linear damping term acts
    damped = call(props(damp=(1e-3, 1.0, 1.0)), de, np.zeros((1, 6)), state, dt=1e-6)[0]
    c = ortho_stiffness(E11T, E22C)
    np.testing.assert_allclose(damped[0], base[0] + 1e-3 * (c @ (de[0] / 1e-6)), rtol=1e-12)


@pytest.mark.parametrize("change, text", [
    (dict(nstatev=79), "too few state variables"),
    (dict(props_len=38), "the damage model needs 39 properties"),
    (dict(dt=0.0), "the time increment must be positive"),
    (dict(density=0.0), "density must be positive"),
    (dict(length=-1.0), "characteristic lengths must be positive"),
])
def test_bad_input_is_refused_with_zeroed_outputs(change, text):
    nst = change.get("nstatev", NSTATEV)
    p = props()[:change.get("props_len", 39)]
    state = np.full((2, nst), 0.5)
    de = np.full((2, 6), 1e-3)
    s, st, ei, ee = call(p, de, np.ones((2, 6)), state, dt=change.get("dt", 1.0),
                         density=np.full(2, change.get("density", 1.0)), length=change.get("length", 1.0),
                         enerold=np.ones(2))
    assert int(eh.errstat) == -2
    assert eh.errstring.tobytes().decode().strip() == "vumat_cartesian: " + text
    assert not s.any() and not ei.any() and not ee.any()
    np.testing.assert_array_equal(st, state)
