"""Explicit continuum-damage ply material: elastic start, energy-regularised
bilinear softening against its closed form, the six criteria, shear laws,
plateaus and permanent strains, rate damping, deletion, energies, the short
elastic property lists, block independence and refused input."""
import math

import numpy as np
import pytest
from hypothesis import given, settings, strategies as st
from scipy import integrate

import _taviro
import failure_reference as ref
from conftest import check_routines, fortran

top = _taviro.toplevel
eh = _taviro.errorhandling
fb = _taviro.fbcollection
mc = _taviro.mccollection

E11T, E22T, E33, G12, G13, G23, NU12, NU13, NU23 = 150e3, 9e3, 9e3, 5e3, 5e3, 3e3, 0.3, 0.3, 0.45
X11T, X22T, X33T, X11C, X22C, X33C, X12, X13, X23 = 2000., 60., 60., 1200., 200., 200., 90., 90., 70.
E11C, E22C = 130e3, 10e3
GC = (100., 80., 0.3, 1.0, 0.3)  # gc(1..4), gc(5) = gc(6)
NSTATEV = 81

# 0-based state columns
W_STAT, RS, STATUS, STRAIN, STRAIN_IN, TAU_MAX, STRAIN_MAXTAU = 0, 9, 18, 20, 26, 35, 38
R0, R1, SIG_EQ, EFFORT, PHI = 44, 53, 62, 71, 80


def props(nu=(NU12, NU13, NU23), **kw):
    p = np.zeros(39)
    p[:9] = [E11T, E22T, E33, G12, G13, G23, *nu]
    p[9:18] = [X11T, X22T, X33T, X11C, X22C, X33C, X12, X13, X23]
    p[18:20] = [E11C, E22C]
    p[20] = kw.get("alpha_sh", 0.0)
    p[21] = kw.get("g_ini", 0.0)
    p[22] = kw.get("nls_flag", 0)
    p[24:29] = GC
    p[29:32] = kw.get("damp", (0., 0., 0.))
    p[32] = kw.get("es_flag", 1)
    p[33] = kw.get("criterion_flag", 1)
    p[34] = kw.get("perm_flag", 0)
    p[35] = kw.get("comp_flag", 0)
    p[36] = kw.get("dmgacc_flag", 0)
    p[37] = kw.get("stiff_deg_flag", 1)
    p[38] = kw.get("strength_deg_flag", 0)
    return p


def call(p, de, stressold, stateold, totaltime=1.0, dt=1.0, density=None, length=1.0, enerold=None, ndir=3, **kw):
    nb, ntens = de.shape
    nshr = ntens - ndir
    z = np.zeros((nb, ntens))
    dens = np.ones(nb) if density is None else density
    lengths = np.full((nb, 3), length) if np.isscalar(length) else length
    eo = np.zeros(nb) if enerold is None else enerold
    return top.vumat_cartesian(ndir, 0, 0.0, totaltime, dt, "PLY", fortran(np.zeros((nb, 3))), fortran(lengths),
                               p, dens, fortran(de), fortran(np.zeros((nb, nshr))), np.zeros(nb), fortran(z),
                               fortran(np.zeros((nb, ndir + 2 * nshr))), fortran(np.zeros((nb, 1))),
                               fortran(stressold), fortran(stateold), eo, np.zeros(nb), np.zeros(nb), fortran(z),
                               fortran(np.zeros((nb, ndir + 2 * nshr))), fortran(np.zeros((nb, 1))), **kw)


def fresh_state(nb=1, nstatev=NSTATEV):
    s = np.zeros((nb, nstatev))
    s[:, STATUS] = 1.0
    return s


def ortho_stiffness(e11, e22, nu=(NU12, NU13, NU23), g=(G12, G23, G13)):
    """Cyclic-order stiffness with tensor shear (2G), by inverting the compliance."""
    nu12, nu13, nu23 = nu
    s = np.zeros((3, 3))
    s[0, 0], s[1, 1], s[2, 2] = 1 / e11, 1 / e22, 1 / E33
    s[0, 1] = s[1, 0] = -nu12 / e11
    s[0, 2] = s[2, 0] = -nu13 / e11
    s[1, 2] = s[2, 1] = -nu23 / e22
    out = np.zeros((6, 6))
    out[:3, :3] = np.linalg.inv(s)
    out[3, 3], out[4, 4], out[5, 5] = 2 * g[0], 2 * g[1], 2 * g[2]
    return out


def run_path(p, path, length=1.0, density=1.0, state=None):
    """Strain path (n, 6) through successive calls from zero (the first call
    at total time 0); returns stresses, states, internal and inelastic energies."""
    state = fresh_state() if state is None else state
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


def uniaxial(direction, stop, n):
    path = np.zeros((n, 6))
    path[:, direction] = np.linspace(0, stop, n + 1)[1:]
    return path


def test_signature():
    check_routines("toplevel", ["vumat_cartesian"])


def test_first_call_is_elastic_with_mean_moduli():
    de = np.array([[1e-3, -2e-4, 3e-4, 1e-4, -2e-4, 5e-5]])
    state = np.full((1, NSTATEV), 0.25); state[0, STATUS] = 1.0
    s, st_, ei, ee = call(props(), de, np.zeros((1, 6)), state, totaltime=0.0)
    want = ortho_stiffness((E11T + E11C) / 2, (E22T + E22C) / 2) @ de[0]
    np.testing.assert_allclose(s[0], want, rtol=1e-12)
    np.testing.assert_array_equal(st_[0, STRAIN:STRAIN + 6], de[0])
    np.testing.assert_array_equal(st_[0, STRAIN_MAXTAU:STRAIN_MAXTAU + 6], de[0])
    assert not st_[0, :18].any() and not st_[0, 26:38].any()
    # Onset data, efforts and the angle are written only by later calls.
    np.testing.assert_array_equal(st_[0, 44:81], state[0, 44:81])
    power = 0.5 * (want[:3] @ de[0, :3]) + 2 * 0.5 * (want[3:] @ de[0, 3:])
    assert ei[0] == pytest.approx(power)
    assert ee[0] == pytest.approx(0.0, abs=1e-12 * power)


# --- Energy-regularised bilinear softening ----------------------------------

NU0 = (0.0, 0.0, 0.0)  # no Poisson coupling: uniaxial strain is uniaxial stress


def bilinear_stress(x, e, eps0, eps1, wmax):
    """Closed form of the softening law on a monotonic path."""
    d = np.where(x > eps0, eps1 * (x - eps0) / (np.maximum(x, 1e-300) * (eps1 - eps0)), 0.0)
    return (1 - np.minimum(np.clip(d, 0, 1), wmax)) * e * x


def dissipation_closed_form(e, x0, gc, length, wmax, xend):
    """Dissipated energy per volume at xend of the limit law (increment -> 0):
    work of the stress minus the elastic energy left."""
    eps1 = max(2 * gc / (e * x0 * length), 1.1 * x0)
    f = lambda x: bilinear_stress(x, e, x0, eps1, wmax)
    work = integrate.quad(f, 0, x0)[0] + integrate.quad(f, x0, xend, limit=200, points=[eps1])[0]
    return work - 0.5 * f(xend) * xend


@pytest.mark.parametrize("mode, direction, modulus, strength, gc, wmax, lengths", [
    (1, 0, E11T, X11T, GC[0], 0.999, (0.5, 2.0)),     # fibre tension
    (3, 1, E22T, X22T, GC[2], 0.9999, (0.25, 1.0)),   # transverse tension
])
def test_tension_softening_is_regularised_by_length(mode, direction, modulus, strength, gc, wmax, lengths):
    """Uniaxial tension to full damage under criterion 1: the stress path is
    the closed-form bilinear law of the stored onset and final strains, the
    internal energy is the trapezoid of the stress power, and the dissipated
    energy per volume tends to the closed form (G/L up to the residual
    stiffness wmax leaves) as the increment shrinks, so two element sizes
    dissipate the same total energy."""
    z = mode - 1
    p = props(nu=NU0)
    x0 = strength / modulus
    totals = []
    for length in lengths:
        eps1_limit = 2 * gc / (strength * length)
        xend = 1.5 * eps1_limit
        want = dissipation_closed_form(modulus, x0, gc, length, wmax, xend)
        errors = []
        for n in (300, 3000):
            path = uniaxial(direction, xend, n)
            res = run_path(p, path, length=length)
            stresses = np.array([r[0] for r in res])
            st_ = res[-1][1]
            eps0, eps1 = st_[R0 + z], st_[R1 + z]
            # Onset data of the first increment beyond the onset strain.
            k = int(np.argmax(path[:, direction] >= x0 * (1 - 1e-12)))
            x = path[k, direction]
            f = x / x0
            assert eps0 == pytest.approx(x / f ** 0.25, rel=1e-12)
            assert st_[SIG_EQ + z] == pytest.approx(modulus * x * x / eps0, rel=1e-12)
            assert st_[EFFORT + z] == pytest.approx(f, rel=1e-12)
            g_mixed = gc * (modulus * x) ** 2 / st_[SIG_EQ + z] ** 2
            assert eps1 == pytest.approx(max(2 * g_mixed / (st_[SIG_EQ + z] * length), 1.1 * eps0), rel=1e-12)
            assert res[k][1][RS + z] > 0 and res[k - 1][1][RS + z] == 0
            # Path = the bilinear law of these strains (the first call uses
            # the tension/compression mean modulus).
            np.testing.assert_allclose(stresses[1:, direction],
                                       bilinear_stress(path[1:, direction], modulus, eps0, eps1, wmax),
                                       rtol=1e-12, atol=1e-12 * strength)
            others = np.delete(stresses, direction, axis=1)
            assert np.abs(others).max() <= 1e-12 * strength
            # Internal energy: trapezoid of the stress power along the path.
            mid = 0.5 * (stresses[1:] + stresses[:-1])
            trap = 0.5 * stresses[0] @ path[0] + np.sum(mid * np.diff(path, axis=0))
            assert res[-1][2] == pytest.approx(trap, rel=1e-12)
            # Tolerance: the relative error of the dissipation is first order
            # in the increment, at most increment / onset strain (the onset
            # overshoots the onset strain by up to one increment).
            error = abs(res[-1][3] - want) / want
            assert error <= (xend / n) / x0
            errors.append(error)
        assert errors[1] < errors[0]
        assert want == pytest.approx(gc / length, rel=(1 - wmax) * modulus * (1.5 * eps1_limit) ** 2 * length / gc)
        totals.append(res[-1][3] * length)
    assert totals[0] == pytest.approx(totals[1], rel=2e-2)
    assert totals[0] == pytest.approx(gc, rel=2e-2)


def test_thickness_tension_damage_is_stored_but_never_softens():
    p = props(nu=NU0)
    res = run_path(p, uniaxial(2, 0.05, 200))
    stress, st_ = res[-1][:2]
    assert st_[RS + 4] > 0.5 and st_[W_STAT + 4] == 0.0
    assert stress[2] == pytest.approx(E33 * 0.05, rel=1e-12)


def test_damage_without_stiffness_loss_stays_elastic():
    p = props(stiff_deg_flag=0)
    res = run_path(p, uniaxial(0, 0.03, 300))
    stress, st_ = res[-1][:2]
    assert st_[RS] > 0 and not st_[:9].any()
    np.testing.assert_allclose(stress, ortho_stiffness(E11T, E22C) @ uniaxial(0, 0.03, 300)[-1], rtol=1e-9)


def test_strength_knock_down_flag_changes_nothing():
    path = uniaxial(0, 0.05, 100)
    a = run_path(props(), path)
    b = run_path(props(strength_deg_flag=1), path)
    for ra, rb in zip(a, b):
        np.testing.assert_array_equal(ra[0], rb[0])
        np.testing.assert_array_equal(ra[1], rb[1])


def test_deletion_after_full_fibre_damage_and_energy_stops():
    p = props()
    up = np.linspace(0, 0.1, 1001)[1:]
    down = np.linspace(0.1, -0.3, 4001)[1:]
    path = np.zeros((len(up) + len(down), 6)); path[:, 0] = np.concatenate([up, down])
    res = run_path(p, path)
    status = [r[1][STATUS] for r in res]
    assert status[0] == 1.0 and status[-1] == 0.0
    i = status.index(0.0)
    assert res[i][1][0] + res[i][1][1] >= 1.7901 and res[i - 1][1][0] + res[i - 1][1][1] < 1.7901
    assert res[-1][2] == res[i][2]


def test_point_with_status_zero_is_never_deleted_nor_accumulates_energy():
    state = fresh_state(); state[0, STATUS] = 0.0
    res = run_path(props(), np.concatenate([uniaxial(0, 0.1, 200), uniaxial(0, -0.3, 200)]), state=state)
    assert all(r[1][STATUS] == 0.0 for r in res)
    assert all(r[2] == 0.0 and r[3] == 0.0 for r in res)


def test_compression_mode_does_not_start_from_zero_strain():
    """Stress measures, thickness compression only: Poisson coupling gives a
    transverse compressive stress beyond its strength while the transverse
    strains are 0.  The mode reaches its effort but does not initiate
    (previously its onset strain was 0 and it ended fully damaged)."""
    p = props(es_flag=2, stiff_deg_flag=0)
    res = run_path(p, uniaxial(2, -0.15, 50))
    stress, st_ = res[-1][:2]
    assert st_[EFFORT + 3] >= 1.0            # transverse compression effort reached
    assert st_[RS + 3] == 0.0
    assert st_[R0 + 3] == 0.0 and st_[R1 + 3] == 0.0 and st_[SIG_EQ + 3] == 0.0  # no onset recorded
    assert np.isfinite(stress).all() and np.isfinite(st_).all()
    assert st_[RS + 5] > 0                   # the strained mode does damage


# --- Criteria -----------------------------------------------------------------

def one_step(p, strain, nstatev=NSTATEV, state=None):
    """One later call from the total strain `strain` - increment to `strain`."""
    st_ = fresh_state(nstatev=nstatev) if state is None else state.copy()
    st_[0, STRAIN:STRAIN + 6] = np.asarray(strain) - 1e-7
    de = np.full((1, 6), 1e-7)
    return call(p, de, np.zeros((1, 6)), st_)


def test_maximum_criterion_shear_efforts_are_capped():
    """Criterion 2, strain measures: a shear mode beyond its strain stores a
    new onset strain equal to the current strain every increment and never
    damages."""
    p = props(criterion_flag=2)
    x0 = X12 / (2 * G12)
    path = np.zeros((40, 6)); path[:, 3] = np.linspace(0.5 * x0, 4 * x0, 40)
    state = fresh_state()
    res = run_path(p, path, state=state)
    for r, eps in zip(res[1:], path[1:]):
        if eps[3] >= x0:
            assert r[1][R0 + 6] == pytest.approx(eps[3], rel=1e-12)
            assert r[1][RS + 6] == 0.0
            # no fracture energy of its own: the final strain takes its floor
            assert r[1][R1 + 6] == pytest.approx(max(1.1 * x0 * x0 / eps[3], 1.1 * eps[3]), rel=1e-12)


def test_maximum_criterion_fibre_tension_onset():
    p = props(criterion_flag=2, nu=NU0)
    x0 = X11T / E11T
    s, st_, _, _ = one_step(p, [1.2 * x0, 0, 0, 0, 0, 0])
    f = 1.2
    eps0 = 1.2 * x0 / f ** 0.25
    x1 = max(2 * GC[0] / X11T, 1.1 * x0)
    assert st_[0, R0] == pytest.approx(eps0, rel=1e-12)
    assert st_[0, R1] == pytest.approx(max(x1 * x0 / eps0, 1.1 * eps0), rel=1e-12)
    assert st_[0, RS] > 0


STRAIN_MIX = [4e-3, 5e-3, -1e-3, 6e-3, 4e-3, 2e-3]


def library_efforts(crit, strain):
    """The efforts the library criteria give for the measures of a strain
    state below damage (es_flag 2: the stresses of the undamaged ply)."""
    e11 = E11T if strain[0] > 0 else E11C
    e22 = E22T if strain[1] > 0 else E22C
    s = ortho_stiffness(e11, e22) @ np.asarray(strain)
    s11, s22, s33, s12, s23, s13 = s
    xi = [X11T, X11C, X22T, X22C, X33T, X33C, X12, X23, X13]
    x_is = np.array([xi[i] for i in (0, 2, 4, 1, 3, 5, 6, 8, 7)])
    eff = {}
    fibre = lambda s1: fb.fblarc05_is(s1, s22, s33, s12, s13, s23, xi[0], xi[1], xi[2], xi[7], xi[6], G12, a0=53.0,
                                      sainc=4.0, gsflag=1, fcl=0, x_is=x_is)
    if crit in (3, 4, 6):
        eff[0], eff[1] = fibre(max(s11, 0)), fibre(min(s11, 0))
    if crit == 5:
        eff[1] = fibre(min(s11, 0))
    if crit == 3 and s22 > 0:
        eff[2] = mc.mcrcklarc05(s22, s33, s12, s13, s23, xi[2], xi[3], xi[6], a0=53.0, outtheta=-1.0, sainc=4.0,
                                gsflag=1)
    if crit in (3, 4) and s22 <= 0:
        eff[2] = (0.0, -1.0)  # mode 3 is evaluated only with a transverse tensile measure
    if crit == 4 and s22 > 0:
        eff[2] = mc.mcrckcamanho(max(s22, 0), s33, s12, s13, s23, xi[2], xi[3], xi[6], xi[7], outtheta=-1.0,
                                 a0=53.0, sainc=4.0, gsflag=1)
    if crit == 6:
        for z, v in ((2, max(s22, 0)), (3, min(s22, 0))):
            r = mc.mcrckpuck(v, s33, s12, s13, s23, xi[2], xi[3], xi[6], outtheta=-1.0, sainc=4.0, gsflag=1)
            eff[z] = r
    return eff, s


def fibre_hand_effort(s11, s22, s33, s12, s13, s23):
    """LaRC05 fibre failure with the ply's strengths as in-situ list, written
    out in numpy (failure_reference): tension s11/Xt11; compression 0 up to
    Xc11/2, beyond it the largest kink index over psi in [0, pi] (a fine
    grid refined by scipy)."""
    if s11 >= 0.0:
        return s11 / X11T
    if not abs(s11) > 0.5 * X11C:
        return 0.0
    s = (s11, s22, s33, s12, s13, s23)
    return ref.largest_over(lambda psi: ref.kink_larc05_is(s, psi, X11C, X12, X23, G12, X12, X13, X23, X22T, X33T),
                            0.0, math.pi)


def matrix_hand_effort(f, s22, s33, s12, s13, s23):
    """The largest value of a failure function of the action-plane tractions
    (failure_reference) over theta in [0, pi]."""
    return ref.largest_over(lambda th: float(f(ref.action_plane(th, s22, s33, s12, s13, s23))[0]), 0.0, math.pi)


def hand_efforts(crit, s):
    """The efforts of library_efforts, computed apart from the library."""
    s11, s22, s33, s12, s23, s13 = s
    eff = {0: fibre_hand_effort(max(s11, 0), s22, s33, s12, s13, s23),
           1: fibre_hand_effort(min(s11, 0), s22, s33, s12, s13, s23)}
    if crit == 5:
        del eff[0]
    if crit in (3, 4):
        eff[2] = 0.0
        if s22 > 0 and crit == 3:
            eff[2] = matrix_hand_effort(lambda tr: ref.f_larc05(tr, X22T, X22C, X12), s22, s33, s12, s13, s23)
        if s22 > 0 and crit == 4:
            eff[2] = matrix_hand_effort(lambda tr: ref.f_camanho(tr, X22T, X12, X23), s22, s33, s12, s13, s23)
    if crit == 6:
        for z, v in ((2, max(s22, 0)), (3, min(s22, 0))):
            eff[z] = matrix_hand_effort(lambda tr: ref.f_puck(tr, X22T, X22C, X12), v, s33, s12, s13, s23)
    return eff


@pytest.mark.parametrize("crit, strain", [
    (3, STRAIN_MIX), (4, STRAIN_MIX), (5, [-8e-3, 1e-3, 0, 8e-3, 0, 6e-3]), (6, STRAIN_MIX),
    (6, [4e-3, -1.5e-2, 0, 8e-3, 3e-3, 1e-3]), (3, [-1.2e-2, 2e-3, 0, 6e-3, 0, 5e-3]),
])
def test_criteria_efforts_are_the_library_criteria(crit, strain):
    """The efforts stored per mode (stress measures) are those of the named
    library criteria with the stated arguments (fibre call with the ply's
    x23 and x12, in-situ strengths from the allowables); criteria 3, 4 store the
    fracture angle of the matrix search.  Beside that wiring check, each
    effort against the criterion written out in numpy: the golden-section
    search with its 4 degree step ends within 5e-4 below the maximum."""
    p = props(es_flag=2, criterion_flag=crit, stiff_deg_flag=0)
    _, st_, _, _ = one_step(p, strain)
    eff, s = library_efforts(crit, strain)
    assert eff, "no criterion to compare"
    hand = hand_efforts(crit, s)
    assert set(hand) == set(eff)
    for z, want in eff.items():
        got = st_[0, EFFORT + z]
        w = want[0] if isinstance(want, tuple) else want
        assert got == pytest.approx(w, rel=1e-12, abs=1e-14), (z, got, w)
        assert hand[z] * (1 - 5e-4) <= got <= hand[z] * (1 + 1e-12), (z, got, hand[z])
    evaluated = {3: 3, 4: 3, 5: 6, 6: 4}[crit]
    assert not st_[0, EFFORT + evaluated:EFFORT + 9].any()
    if crit in (3, 4) and eff[2][0] >= 1.0:
        assert st_[0, PHI] == pytest.approx(eff[2][1], abs=1e-12)
        assert st_[0, RS + 2] > 0


def test_matrix_criteria_skip_transverse_compression():
    """Criteria 3 and 4: a transverse compressive strain alone gives no
    damage; modes 4 to 9 are never evaluated."""
    for crit in (3, 4):
        p = props(criterion_flag=crit)
        res = run_path(p, uniaxial(1, -0.2, 40))
        st_ = res[-1][1]
        assert not st_[RS:RS + 9].any() and not st_[EFFORT + 3:EFFORT + 9].any()
        assert not st_[W_STAT:W_STAT + 9].any()


@pytest.mark.parametrize("crit", [0, 7, -1])
def test_criterion_outside_range_is_linear_elastic(crit):
    p = props(criterion_flag=crit)
    path = np.zeros((20, 6)); path[:, :] = np.linspace(0, 1, 21)[1:, None] * [0.05, -0.05, 0.05, 0.05, 0.05, 0.05]
    res = run_path(p, path)
    stress, st_ = res[-1][:2]
    assert not st_[:18].any() and not st_[R0:R0 + 36].any()
    np.testing.assert_allclose(stress, ortho_stiffness(E11T, E22C) @ path[-1], rtol=1e-9)


def test_criterion_six_evaluates_four_modes():
    p = props(criterion_flag=6, es_flag=2)
    res = run_path(p, uniaxial(2, 0.2, 40) + uniaxial(3, 0.2, 40))  # thickness tension and shear 12
    st_ = res[-1][1]
    assert not st_[RS + 4:RS + 9].any() and not st_[EFFORT + 4:EFFORT + 9].any()


def test_fibre_tension_onset_same_under_criteria_1_3_5_6():
    """The fibre criterion in tension is strain/allowable: criteria 3, 5 and
    6 share the onset of criterion 1 in pure fibre tension."""
    path = uniaxial(0, 0.03, 60)
    ref = run_path(props(nu=NU0), path)[-1][1]
    for crit in (3, 6):
        st_ = run_path(props(nu=NU0, criterion_flag=crit), path)[-1][1]
        assert st_[R0] == pytest.approx(ref[R0], rel=1e-12) and st_[RS] == pytest.approx(ref[RS], rel=1e-12)


# --- Fibre compression under either measure ------------------------------------

# The fibre-compression mode judged by the library's fibre criterion at the
# trial stress with the ply's own stress strengths (in-situ list included),
# under the stress and the strain measure alike.
COMP_PATH = [[-1e-4, 0, 0, 0, 0, 0], [-0.006, 0, 0, 0.002, 0, 0]]


def fibre_compression_reference(strain):
    s = ortho_stiffness(E11C, E22C) @ np.asarray(strain)
    s11, s22, s33, s12, s23, s13 = s
    xi = [X11T, X11C, X22T, X22C, X33T, X33C, X12, X23, X13]
    x_is = np.array([xi[i] for i in (0, 2, 4, 1, 3, 5, 6, 8, 7)])
    return fb.fblarc05_is(min(s11, 0.0), s22, s33, s12, s13, s23, X11T, X11C, X22T, X23, X12, G12, a0=53.0,
                          sainc=4.0, gsflag=1, fcl=0, x_is=x_is)


@pytest.mark.parametrize("crit", [3, 4, 5, 6])
@pytest.mark.parametrize("es_flag", [1, 2])
def test_fibre_compression_effort_is_the_criterion_at_the_ply_strengths(crit, es_flag):
    p = props(es_flag=es_flag, criterion_flag=crit, stiff_deg_flag=0)
    st_ = run_path(p, np.array(COMP_PATH))[-1][1]
    want = fibre_compression_reference(COMP_PATH[-1])
    assert 0.5 < want < 1.0
    assert st_[EFFORT + 1] == pytest.approx(want, rel=1e-12)
    # The kinking criterion written out in numpy at the same stress.
    s11, s22, s33, s12, s23, s13 = ortho_stiffness(E11C, E22C) @ np.asarray(COMP_PATH[-1])
    hand = fibre_hand_effort(min(s11, 0.0), s22, s33, s12, s13, s23)
    assert round(hand, 4) == 0.5383
    assert hand * (1 - 5e-4) <= st_[EFFORT + 1] <= hand * (1 + 1e-12)


# Moduli and strengths scale with the stress unit; fracture energies with
# stress times length; lengths with the length unit.
UNITS = {"MPa mm": (1.0, 1.0), "Pa m": (1e6, 1e-3), "GPa mm": (1e-3, 1.0)}


def scaled_props(p, stress, length):
    q = p.copy()
    q[:20] *= stress
    q[6:9] = p[6:9]  # Poisson ratios
    q[21] *= stress  # initial shear modulus
    q[24:29] *= stress * length
    return q


@pytest.mark.parametrize("es_flag", [1, 2])
@pytest.mark.parametrize("crit", [3, 4, 5, 6])
def test_fibre_compression_alike_in_every_unit(crit, es_flag):
    """The same ply along the same strain path into fibre-compression damage
    in MPa-mm, Pa-m and GPa-mm: the efforts, damage and onset strains agree,
    the stresses scale with the unit."""
    p = props(es_flag=es_flag, criterion_flag=crit)
    path = np.array([[-1e-4, 0, 0, 0, 0, 0]] + [[-0.006 * k / 10, 0, 0, 0.002 * k / 10, 0, 0]
                                                for k in range(1, 21)])
    ref = None
    for name, (su, lu) in UNITS.items():
        res = run_path(scaled_props(p, su, lu), path, length=lu)
        stress = np.array([r[0] for r in res]) / su
        st_ = np.array([r[1] for r in res])
        if ref is None:
            ref = stress, st_
            assert np.isfinite(st_).all()
            assert st_[-1, RS + 1] > 0  # fibre compression has started
            continue
        np.testing.assert_allclose(stress, ref[0], rtol=1e-9, atol=1e-9, err_msg=name)
        for cols in (slice(W_STAT, RS + 9), slice(EFFORT, EFFORT + 9), slice(R0, R1 + 9)):
            np.testing.assert_allclose(st_[:, cols], ref[1][:, cols], rtol=1e-9, atol=1e-12, err_msg=name)


# --- Shear laws ----------------------------------------------------------------

def shear_reference(nls, g0, a, f, cii, gam_total, gam_in, tau_max, maxtau):
    """One step of the shear laws of one component, from the stated rules."""
    ela = gam_total - gam_in
    if nls in (1, 11):
        s = 1.0 if ela >= 0 else -1.0
        eff = gam_total - (s * tau_max / (2 * g0) + gam_in - s * maxtau)
        if a > 0 and abs(eff) > 1 / (2 * a):
            eff = np.copysign(1 / (2 * a), eff)  # the law holds its peak
        tau = 2 * g0 * eff / np.exp(2 * a * abs(eff))
        if not abs(tau_max) > abs(tau):
            maxtau = abs(eff)
        tau_new = max(abs(tau_max), abs(tau))
        shear = s * min(abs(2 * g0 * ela), abs(tau))
        ela = shear / (2 * g0)
    else:
        s = 1.0 if cii * ela >= 0 else -1.0
        e0 = s * tau_max / cii + gam_in - s * tau_max * f / cii
        tau = (gam_total - e0) * cii / f
        tau_new = max(abs(tau_max), abs(tau))
        shear = s * min(abs(cii * ela), abs(tau))
        ela = shear / cii
    return shear, tau_new, gam_total - ela, maxtau


@pytest.mark.parametrize("nls", [1, 11, 2])
def test_shear_laws_follow_their_rules(nls):
    """Two increments of each shear law from a state with an earlier peak and
    permanent strain, against the stated update rules."""
    g_ini, alpha = 7e3, 40.0
    p = props(nls_flag=nls, g_ini=g_ini, alpha_sh=alpha, criterion_flag=0)
    g = {4: G12, 5: G23, 6: G13}
    fac = {i: (g_ini / g[i] if nls in (2, 11) else g_ini / G12) for i in (4, 5, 6)}
    state = fresh_state()
    state[0, STRAIN:STRAIN + 6] = [0, 0, 0, 0.012, -0.01, 0.004]
    state[0, STRAIN_IN:STRAIN_IN + 6] = [0, 0, 0, 0.002, -0.001, 0.0]
    state[0, TAU_MAX:TAU_MAX + 3] = [60.0, 50.0, 0.0]
    state[0, STRAIN_MAXTAU:STRAIN_MAXTAU + 6] = [0, 0, 0, 0.008, 0.007, 0.0]
    stress = np.zeros((1, 6))
    de = np.array([[0, 0, 0, 1e-3, -2e-3, 1.5e-3]])
    for _ in range(2):
        want = {}
        for i in (4, 5, 6):
            c = i - 1
            cii = 2 * g[i] * fac[i]
            want[i] = shear_reference(nls, g_ini, alpha, fac[i], cii, state[0, STRAIN + c] + de[0, c],
                                      state[0, STRAIN_IN + c], state[0, TAU_MAX + i - 4],
                                      state[0, STRAIN_MAXTAU + c])
        stress, state, _, _ = call(p, de, stress, state)
        for i in (4, 5, 6):
            c = i - 1
            shear, tau_new, gin, maxtau = want[i]
            # The stress of the damaged stiffness (2 g fac on the shear
            # diagonal) times the elastic strain the law leaves.
            cii = 2 * g[i] * fac[i]
            ela = shear / cii if nls == 2 else shear / (2 * g_ini)
            assert stress[0, c] == pytest.approx(cii * ela, rel=1e-12, abs=1e-12)
            assert state[0, TAU_MAX + i - 4] == pytest.approx(tau_new, rel=1e-12)
            assert state[0, STRAIN_IN + c] == pytest.approx(gin, rel=1e-12, abs=1e-15)
            if nls != 2:
                assert state[0, STRAIN_MAXTAU + c] == pytest.approx(maxtau, rel=1e-12)


# The exponential law tau = 2 g0 e exp(-2 a |e|) rises to its peak g0/(a e)
# at the tensor strain 1/(2a) and holds it: the same path in one increment or
# in many gives the same stress.
G0_EXP, ALPHA_EXP = 6000.0, 14.0
TAU_PEAK = G0_EXP / (ALPHA_EXP * np.e)


def shear_path(points, per_leg):
    """Tensor shear 12 through the given turning points, `per_leg`
    increments per leg, after a first call at zero strain."""
    gam, prev = [0.0], 0.0
    for target, n in zip(points, per_leg):
        gam.extend(np.linspace(prev, target, n + 1)[1:])
        prev = target
    path = np.zeros((len(gam), 6))
    path[:, 3] = gam
    return path


@pytest.mark.parametrize("nls", [11, 1])
@pytest.mark.parametrize("n", [1, 10, 1000])
def test_exponential_shear_law_holds_its_peak_at_any_increment_count(nls, n):
    p = props(nls_flag=nls, g_ini=G0_EXP, alpha_sh=ALPHA_EXP, criterion_flag=0)
    res = run_path(p, shear_path([0.0485], [n]))
    s12 = np.array([r[0][3] for r in res])
    assert s12[-1] == pytest.approx(TAU_PEAK, rel=1e-12)
    assert np.all(np.diff(s12) >= -1e-9)  # monotone: no softening on the way
    assert res[-1][1][STRAIN_MAXTAU + 3] == pytest.approx(1 / (2 * ALPHA_EXP), rel=1e-14)
    assert res[-1][1][TAU_MAX] == pytest.approx(TAU_PEAK, rel=1e-12)
    if n == 1000:  # below the peak strain the stress is the law itself
        gam = shear_path([0.0485], [n])[:, 3]
        below = (gam > 0) & (gam < 0.03)
        law = 2 * G0_EXP * gam * np.exp(-2 * ALPHA_EXP * gam)
        np.testing.assert_allclose(s12[below], law[below], rtol=1e-5)


def test_exponential_shear_law_unloads_elastically_and_reloads_to_the_peak():
    p = props(nls_flag=11, g_ini=G0_EXP, alpha_sh=ALPHA_EXP, criterion_flag=0)
    legs = [0.0485, 0.0435, 0.06, 0.0, -0.0485, -0.1]
    for per_leg in ([1] * 6, [200] * 6):
        res = run_path(p, shear_path(legs, per_leg))
        ends = np.cumsum(per_leg)
        s12 = np.array([r[0][3] for r in res])[ends]
        assert s12[0] == pytest.approx(TAU_PEAK, rel=1e-12)
        assert s12[1] == pytest.approx(TAU_PEAK - 2 * G0_EXP * 0.005, rel=1e-9)  # slope 2 g0
        assert s12[2] == pytest.approx(TAU_PEAK, rel=1e-12)                      # back to the peak, held
        assert s12[4] == pytest.approx(-TAU_PEAK, rel=1e-12)                     # reverse loading
        assert s12[5] == pytest.approx(-TAU_PEAK, rel=1e-12)


def test_linear_shear_law_six_scales_every_shear_modulus_by_initial_over_g12():
    g_ini = 7e3
    p = props(nls_flag=6, g_ini=g_ini, criterion_flag=0)
    s, _, _, _ = one_step(p, [0, 0, 0, 1e-3, 2e-3, 3e-3])
    f = g_ini / G12
    np.testing.assert_allclose(s[0, 3:], 2 * f * np.array([G12 * 1e-3, G23 * 2e-3, G13 * 3e-3]), rtol=1e-12)


# --- Plateaus and permanent strains ------------------------------------------

def plateau_damage(eps0, eps1, c, sigc):
    a = eps1 / (eps1 - eps0)
    b = c * eps0 * eps1 / (abs(sigc) * (eps1 - eps0))
    return (a - b) / (1 - b)


def test_compressive_plateau_of_every_normal_direction():
    """comp_flag 2, fibre compression beyond the plateau damage: the
    permanent strain and retention follow the stated update (which holds the
    stress at +x11c/4: the sign convention of the plateau stress is open)."""
    p = props(nu=NU0, comp_flag=2)
    path = uniaxial(0, -0.2, 400)
    res = run_path(p, path)
    x0 = X11C / E11C
    sigc = X11C / 4
    hit = 0
    prev_in = 0.0
    for (stress, st_, _, _), eps in zip(res, path):
        dl = plateau_damage(st_[R0 + 1], st_[R1 + 1], E11C, sigc) if st_[RS + 1] > 0 else 2.0
        if st_[RS + 1] >= dl:
            hit += 1
            eps_lim = sigc / (E11C * (1 - dl))
            want_in = max(min(eps[0] - eps_lim, prev_in), -10 * x0)
            assert st_[STRAIN_IN] == pytest.approx(want_in, rel=1e-12)
            assert stress[0] == pytest.approx((1 - dl) * E11C * (eps[0] - want_in), rel=1e-9)
        else:
            assert st_[STRAIN_IN] == 0.0
        prev_in = st_[STRAIN_IN]
    assert hit > 10


def test_fibre_compressive_plateau_tracks_most_compressive_strain():
    p = props(nu=NU0, comp_flag=1)
    path = uniaxial(0, -0.2, 400)
    res = run_path(p, path)
    hit = False
    for (stress, st_, _, _), eps in zip(res, path):
        if st_[RS + 1] > 0 and st_[RS + 1] >= plateau_damage(st_[R0 + 1], st_[R1 + 1], E11C, X11C / 4):
            hit = True
            assert st_[STRAIN_MAXTAU] == eps[0]
            # retention min(...) capped: w = 0.99 for a negative elastic strain
            assert stress[0] == pytest.approx(0.01 * E11C * eps[0], rel=1e-9)
    assert hit


def test_fibre_permanent_strain_after_full_tension_damage():
    """perm_flag 1: after full fibre tension damage, compressing again keeps
    0.9 of the largest total strain (at most 30 x11t/e11t) and uses a
    retention of 0.8 once the elastic strain turns negative."""
    p = props(nu=NU0, perm_flag=1)
    up = np.linspace(0, 0.15, 600)[1:]
    down = np.linspace(0.15, 0.0, 600)[1:]
    path = np.zeros((len(up) + len(down), 6)); path[:, 0] = np.concatenate([up, down])
    res = run_path(p, path)
    x0t, x0c = X11T / E11T, X11C / E11C
    peak = 0.15
    tail = list(zip(res, path))[len(up):]
    assert all(r[1][RS] >= 1.0 for r, _ in tail)
    assert tail
    for (stress, st_, _, _), eps in tail:
        perm = min(0.9 * peak, 30 * x0t)
        assert st_[STRAIN_IN] == pytest.approx(perm, rel=1e-12)
        e = eps[0] - perm
        ela = max(e, 0) + min(0.5 * max(-x0c, e), 0)
        if ela < 0:
            # tension or compression modulus by the sign of the total strain, retention 0.8
            assert stress[0] == pytest.approx(0.8 * (E11T if eps[0] > 0 else E11C) * ela, rel=1e-9)
    assert any(e[0] - min(0.9 * peak, 30 * x0t) < 0 for _, e in tail)


# --- Damping ------------------------------------------------------------------

@pytest.mark.parametrize("rate, r2", [(400.0, 0.0), (500.0, 0.0), (600.0, 100.0 ** 2), (5500.0, 5000.0 ** 2),
                                      (9000.0, 5000.0 ** 2)])
def test_damping_terms(rate, r2):
    dt = 1e-6
    de = np.array([[rate * dt, 0, 0, 0, 0, 0]])
    state = fresh_state()
    d1, d2, d3 = 1e-4, 1e-9, 1e-13
    base = call(props(), de, np.zeros((1, 6)), state, dt=dt)[0]
    damped = call(props(damp=(d1, d2, d3)), de, np.zeros((1, 6)), state, dt=dt)[0]
    c = ortho_stiffness(E11T, E22C)
    extra = d1 * rate + d2 * r2 + d3 * r2 * rate
    np.testing.assert_allclose(damped[0] - base[0], c[:, 0] * extra, rtol=1e-9)


# --- Short elastic property lists --------------------------------------------

def nye9():
    return np.array([E11T, E22T, E33, NU12, NU13, NU23, G12, G13, G23])


def engineering_stiffness(e1, e2, e3, nu12, nu13, nu23, g12, g23, g13):
    """Cyclic-order stiffness on tensor shear strains from the compliance."""
    s = np.array([[1 / e1, -nu12 / e1, -nu13 / e1], [-nu12 / e1, 1 / e2, -nu23 / e2],
                  [-nu13 / e1, -nu23 / e2, 1 / e3]])
    c = np.zeros((6, 6))
    c[:3, :3] = np.linalg.inv(s)
    c[3, 3], c[4, 4], c[5, 5] = 2 * g12, 2 * g23, 2 * g13
    return c


@pytest.mark.parametrize("elastic, c", [
    # isotropic E, nu
    (np.array([200e3, 0.25]), engineering_stiffness(200e3, 200e3, 200e3, .25, .25, .25, 80e3, 80e3, 80e3)),
    # transversely isotropic E1, E2, nu12, nu23, G12 (G23 = E2 / (2 (1 + nu23)))
    (np.array([E11T, E22T, NU12, NU23, G12]),
     engineering_stiffness(E11T, E22T, E22T, NU12, NU12, NU23, G12, E22T / (2 * (1 + NU23)), G12)),
    (nye9(), ortho_stiffness(E11T, E22T)),
])
def test_short_property_lists_run_linear_elastic(elastic, c):
    """Property lists of 2, 5 or 9 values: linear elastic with the damage
    model off (the stress grows by c x increment, the state is kept)."""
    state = np.full((1, NSTATEV), 0.5); state[0, STATUS] = 1.0
    de = np.array([[1e-3, -2e-4, 3e-4, 1e-4, -2e-4, 5e-5]])
    s0, st0, e0, i0 = call(elastic, de, np.zeros((1, 6)), state, totaltime=0.0)
    assert int(eh.errstat) == 0
    np.testing.assert_allclose(s0[0], c @ de[0], rtol=1e-12)
    s1, st1, e1, i1 = call(elastic, de, s0, st0, enerold=e0)
    np.testing.assert_allclose(s1[0], c @ (2 * de[0]), rtol=1e-12)
    np.testing.assert_array_equal(st1, state)  # the damage model is off: the state is kept
    # Linear path: the internal energy is all elastic.
    assert i1[0] == pytest.approx(0.0, abs=1e-9 * e1[0])
    assert e1[0] == pytest.approx(0.5 * (c @ (2 * de[0])) @ (2 * de[0] * [1, 1, 1, 2, 2, 2]), rel=1e-12)


def test_packed_triangle_is_the_stiffness():
    c = ortho_stiffness(E11T, E22T)
    packed = np.concatenate([c[:j + 1, j] for j in range(6)])  # upper triangle column by column
    de = np.array([[1e-3, -2e-4, 3e-4, 1e-4, -2e-4, 5e-5]])
    s, _, _, _ = call(packed, de, np.zeros((1, 6)), fresh_state(), totaltime=0.0)
    np.testing.assert_allclose(s[0], c @ de[0], rtol=1e-12)


@pytest.fixture
def ply_card():
    md = _taviro.materialdata
    old = md.peprops
    pe = np.zeros((9, 2, 3))
    pe[:, 1, 2] = nye9()
    md.peprops = fortran(pe)
    yield
    md.peprops = None if old is None else fortran(old)   # as found: no table when there was none


def test_one_value_list_takes_the_ply_of_the_material_card(ply_card):
    state = fresh_state(2)
    state[:, 20], state[:, 21] = 2.0, 3.0  # layer 2, section 3 (first point read)
    de = np.tile([1e-3, -2e-4, 3e-4, 1e-4, -2e-4, 5e-5], (2, 1))
    s, st_, _, _ = call(np.array([1.0]), de, np.zeros((2, 6)), state, totaltime=0.0)
    assert int(eh.errstat) == 0
    np.testing.assert_allclose(s, de @ ortho_stiffness(E11T, E22T).T, rtol=1e-12)
    np.testing.assert_array_equal(st_, state)
    state[0, 20] = 5.0
    s, st_, _, _ = call(np.array([1.0]), de, np.ones((2, 6)), state)
    assert int(eh.errstat) == -2 and not s.any()


# --- Blocks ---------------------------------------------------------------------

def random_block(rng, nb):
    de = rng.normal(scale=3e-3, size=(nb, 6))
    state = fresh_state(nb)
    state[:, STRAIN:STRAIN + 6] = rng.normal(scale=1.2e-2, size=(nb, 6))
    damaged = rng.random(nb) < 0.5
    state[damaged, RS:RS + 9] = rng.uniform(0, 1, size=(damaged.sum(), 9)) * (rng.random((damaged.sum(), 9)) < 0.5)
    state[damaged, R0:R0 + 9] = rng.uniform(1e-3, 1e-2, size=(damaged.sum(), 9))
    state[:, R1:R1 + 9] = state[:, R0:R0 + 9] * rng.uniform(2, 20, size=(nb, 9))
    state[:, STATUS] = rng.random(nb) < 0.8
    so = rng.normal(scale=10, size=(nb, 6))
    lengths = rng.uniform(0.2, 2.0, size=(nb, 3))
    return de, so, state, lengths


@settings(max_examples=15, deadline=None)
@given(seed=st.integers(0, 2 ** 32 - 1), nb=st.integers(1, 80), crit=st.sampled_from([1, 2, 3, 5, 6]),
       flags=st.sampled_from([dict(), dict(perm_flag=1, comp_flag=2, nls_flag=1, g_ini=6e3, alpha_sh=30.0),
                              dict(es_flag=2, comp_flag=1, nls_flag=2, g_ini=6e3, dmgacc_flag=1)]))
def test_point_result_independent_of_block(seed, nb, crit, flags):
    """A point's outputs do not depend on its position in the block nor on
    the block size (blocks across the routine's internal tiles)."""
    rng = np.random.default_rng(seed)
    p = props(criterion_flag=crit, damp=(1e-6, 0, 0), **flags)
    de, so, state, lengths = random_block(rng, nb)
    whole = call(p, de, so, state, length=lengths)
    perm = rng.permutation(nb)
    shuffled = call(p, de[perm], so[perm], state[perm], length=lengths[perm])
    for a, b in zip(whole, shuffled):
        np.testing.assert_array_equal(np.asarray(a)[perm], b)
    for k in rng.choice(nb, size=min(nb, 3), replace=False):
        one = call(p, de[k:k + 1], so[k:k + 1], state[k:k + 1], length=lengths[k:k + 1])
        for a, b in zip(whole, one):
            np.testing.assert_array_equal(np.asarray(a)[k:k + 1], b)


def test_extra_state_columns_are_kept():
    nb = 40
    state = fresh_state(nb, nstatev=90)
    state[:, 81:] = np.arange(nb * 9).reshape(nb, 9)
    de = np.full((nb, 6), 1e-3)
    _, st_, _, _ = call(props(), de, np.zeros((nb, 6)), state)
    np.testing.assert_array_equal(st_[:, 81:], state[:, 81:])


# --- Refused input --------------------------------------------------------------

@pytest.mark.parametrize("change, text", [
    (dict(nstatev=79), "too few state variables"),
    (dict(nstatev=80, crit=3), "too few state variables"),
    (dict(nstatev=80, crit=4), "too few state variables"),
    (dict(nstatev=40, props_len=9), "too few state variables"),
    (dict(props_len=38), "the damage model needs 39 properties"),
    (dict(props_len=10), "the damage model needs 39 properties"),
    (dict(props_len=22), "the damage model needs 39 properties"),
    (dict(props_len=3), "an elastic property list holds 1, 2, 5, 9 or 21 values"),
    (dict(ndir=2), "only 3 direct and 3 shear components are supported"),
    (dict(ndir=3, ntens=4), "only 3 direct and 3 shear components are supported"),
    (dict(dt=0.0), "the time increment must be positive"),
    (dict(dt=-1e-3), "the time increment must be positive"),
    (dict(density=0.0), "density must be positive"),
    (dict(density=np.nan), "density must be positive"),
    (dict(length=-1.0), "characteristic lengths must be positive"),
    (dict(length_col3=0.0), "characteristic lengths must be positive"),
])
def test_bad_input_is_refused_with_zeroed_outputs(change, text):
    nst = change.get("nstatev", NSTATEV)
    p = props(criterion_flag=change.get("crit", 1))[:change.get("props_len", 39)]
    ntens = change.get("ntens", 6)
    state = np.full((3, nst), 0.5)
    de = np.full((3, ntens), 1e-3)
    dens = np.full(3, 1.0); dens[1] = change.get("density", 1.0)
    lengths = np.full((3, 3), change.get("length", 1.0)); lengths[2, 2] = change.get("length_col3", 1.0)
    s, st_, ei, ee = call(p, de, np.ones((3, ntens)), state, dt=change.get("dt", 1.0), density=dens,
                          length=lengths, enerold=np.ones(3), ndir=change.get("ndir", 3))
    assert int(eh.errstat) == -2
    assert eh.errstring.tobytes().decode().strip() == "vumat_cartesian: " + text
    assert s.shape == (3, ntens) and not s.any() and not ei.any() and not ee.any()
    np.testing.assert_array_equal(st_, state)


def test_eighty_state_variables_suffice_without_the_angle():
    state = fresh_state(2, nstatev=80)
    for crit in (1, 2, 5, 6):
        s, st_, _, _ = call(props(criterion_flag=crit), np.full((2, 6), 1e-3), np.zeros((2, 6)), state)
        assert int(eh.errstat) == 0 and st_.shape == (2, 80)
