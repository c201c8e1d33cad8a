"""Crack-band damage of a matrix crack, bilinear softening, mixed-mode
toughness, crack status and the evolution helpers of `_taviro.degradation`,
`evocollection` and `fracture`.

Oracles: the energy under the bilinear softening curve (scipy quadrature),
closed-form traction norms and rotations written with numpy, the quadratic
that Rhead's growth strain solves.
"""

import numpy as np
import pytest
from scipy.integrate import quad

from conftest import check_routines

_taviro = pytest.importorskip("_taviro")
evo = _taviro.evocollection
fr = _taviro.fracture
dg = _taviro.degradation
eh = _taviro.errorhandling
TaviroError = getattr(_taviro, "__taviro_error")


def F(x, dtype=np.float64):
    return np.asfortranarray(np.array(x, dtype=dtype))


def test_signatures_and_order():
    check_routines("evocollection", ["timeregularization", "equivalentquadstressstrain", "bilinearevolution",
                                     "dgstrainrhead"])
    check_routines("fracture", ["getequivalentmixedmodeerr", "getcrackstatus"])


# ---------------------------------------------------------------------------
# Bilinear softening.

def test_bilinear_edge_cases():
    d, eps1 = evo.bilinearevolution(0.3, 0.1, 10.0, 1.0, 0.0005, 0.7)
    assert eps1 == 0.7
    assert d == pytest.approx(0.7 / 0.6 * (1 - 0.1 / 0.3), rel=1e-15)
    d, eps1 = evo.bilinearevolution(0.1, 0.1, 10.0, 1.0, 1.0, 0.0)
    assert eps1 == pytest.approx(0.2, rel=1e-15) and d == 0.0
    d, _ = evo.bilinearevolution(eps1, 0.1, 10.0, 1.0, 1.0, 0.0)
    assert d == pytest.approx(1.0, rel=1e-14)
    d, eps1 = evo.bilinearevolution(0.1, 0.1, 10.0, 0.01, 1.0, 0.0)
    assert eps1 == pytest.approx(0.12, rel=1e-15)  # the floor 1.2 eps0
    d, _ = evo.bilinearevolution(0.05, 0.1, 10.0, 1.0, 1.0, 0.0)
    assert d < 0  # no clamping below the onset


@pytest.mark.parametrize("gc,sig_f,lc,eps0", [(1.0, 10.0, 1.0, 0.1), (0.35, 60.0, 0.25, 0.004),
                                              (2.0, 30.0, 3.0, 0.01), (0.8, 45.0, -0.5, 0.02)])
def test_energy_under_the_softening_curve_times_length_is_the_toughness(gc, sig_f, lc, eps0):
    assert 2 * gc / (sig_f * abs(lc)) > 1.2 * eps0 or lc < 0
    _, eps1 = evo.bilinearevolution(eps0, eps0, sig_f, gc, lc, 0.0)
    if lc < 0:
        # A negative length gives a negative ratio: the floor wins.
        assert eps1 == pytest.approx(1.2 * eps0)
        return
    e = sig_f / eps0

    def stress(eps):
        if eps <= eps0:
            return e * eps
        d, _ = evo.bilinearevolution(eps, eps0, sig_f, gc, 0.0, eps1)
        return (1 - d) * e * eps

    area = quad(stress, 0.0, eps0)[0] + quad(stress, eps0, eps1, limit=200)[0]
    assert area * lc == pytest.approx(gc, rel=1e-10)


# ---------------------------------------------------------------------------
# Mixed-mode toughness and crack status.

GC4 = np.array([0.3, 1.7, 0.8, 0.9])


@pytest.mark.parametrize("traction,n,want", [((2.0, 0, 0), 4, 0), ((-3.0, 0, 0), 4, 1), ((0, 5.0, 0), 4, 2),
                                             ((0, 0, -1.5), 4, 3), ((-3.0, 0, 0), 3, 0), ((0, 4.0, 0), 3, 1),
                                             ((0, 0, 2.0), 3, 2)])
def test_pure_mode_traction_gives_its_toughness(traction, n, want):
    assert fr.getequivalentmixedmodeerr(F(traction), F(GC4[:n])) == pytest.approx(GC4[want], rel=1e-15)


def test_mixed_mode_weights_by_squared_components():
    t = np.array([1.0, -2.0, 3.0])
    got = fr.getequivalentmixedmodeerr(F(t), F(GC4))
    assert got == pytest.approx((1 * GC4[0] + 4 * GC4[2] + 9 * GC4[3]) / 14, rel=1e-15)
    got = fr.getequivalentmixedmodeerr(F(t), F(GC4[:3]))
    assert got == pytest.approx((1 * GC4[0] + 4 * GC4[1] + 9 * GC4[2]) / 14, rel=1e-15)


def test_mixed_mode_refuses_fewer_than_three_toughnesses():
    with pytest.raises((TaviroError, ValueError)):
        fr.getequivalentmixedmodeerr(F([1.0, 0, 0]), F([1.0, 2.0]))
    with pytest.raises(TaviroError):
        fr.getequivalentmixedmodeerr(F([1.0, 0, 0]), F([1.0, 2.0, 3.0]), 4)


def rot_x(a):
    c, s = np.cos(a), np.sin(a)
    return np.array([[1, 0, 0], [0, c, -s], [0, s, c]])


def voigt_tensor(v):
    return np.array([[v[0], v[5], v[4]], [v[5], v[1], v[3]], [v[4], v[3], v[2]]])


@pytest.mark.parametrize("phi", [0.0, 0.4, 1.2, -0.8])
@pytest.mark.parametrize("base", [1, 2, 3])
def test_crack_status_by_the_normal_traction(phi, base):
    rng = np.random.default_rng(int(10 * abs(phi)) + base)
    for _ in range(5):
        s = rng.normal(size=6)
        r = rot_x(phi)
        t = r.T @ voigt_tensor(s) @ r
        want = -1 if t[base - 1, base - 1] < 0 else 1
        assert fr.getcrackstatus(F(s), F([1.0, 0, 0]), phi, base) == want
    assert fr.getcrackstatus(F(np.zeros(6)), F([1.0, 0, 0]), phi, base) == 1


@pytest.mark.parametrize("base", [0, 4])
def test_crack_status_refuses_faces_outside_one_to_three(base):
    with pytest.raises(TaviroError):
        fr.getcrackstatus(F(np.ones(6)), F([1.0, 0, 0]), 0.0, base)


# ---------------------------------------------------------------------------
# Helpers.

def test_time_regularization():
    old, new = F([0.1, 0.5, 0.9]), F([0.3, 0.6, 1.0])
    np.testing.assert_array_equal(evo.timeregularization(old, new, 0.01, 0.0), new)
    np.testing.assert_allclose(evo.timeregularization(old, new, 0.01, 1.0), (old + new) / 2, rtol=1e-15)
    np.testing.assert_allclose(evo.timeregularization(old, new, 7.0, 3.0), (3 * old + new) / 4, rtol=1e-15)
    with pytest.raises((TaviroError, ValueError)):
        evo.timeregularization(old, new, 0.01, 1.0, 4)


@pytest.mark.parametrize("nn", [1, 2, 3])
def test_traction_norm_on_an_axis_plane(nn):
    v = np.array([1.0, -2.0, 3.0, 0.5, -0.25, 4.0])
    want = np.linalg.norm(voigt_tensor(v)[:, nn - 1])
    assert evo.equivalentquadstressstrain(F(v), nn) == pytest.approx(want, rel=1e-15)
    uni = F([-7.0, 0, 0, 0, 0, 0])
    assert evo.equivalentquadstressstrain(uni, nn) == (7.0 if nn == 1 else 0.0)


@pytest.mark.parametrize("nn", [0, 4, 100])
def test_traction_norm_refuses_other_axes(nn):
    with pytest.raises(TaviroError):
        evo.equivalentquadstressstrain(F(np.ones(6)), nn)


@pytest.mark.parametrize("eps_c,gic,a11,r", [(0.004, 0.3, 5e4, 0.0), (-0.003, 0.25, 8e4, 0.4),
                                             (0.01, 1.0, 1e5, -0.5)])
def test_rhead_growth_strain_solves_its_quadratic(eps_c, gic, a11, r):
    x = evo.dgstrainrhead(eps_c, gic, a11, r)
    # c x^2 + 2 a eps_c x = 2 gic / a11 + b eps_c^2.
    a, b, c = 1 + r, 3 + r, 1 - r
    assert c * x * x + 2 * a * eps_c * x == pytest.approx(2 * gic / a11 + b * eps_c ** 2, rel=1e-10)
    assert evo.dgstrainrhead(0.0, gic, a11, r) == 0.0
    if r == 0.0:
        assert evo.dgstrainrhead(eps_c, gic, a11) == x


# ---------------------------------------------------------------------------
# Crack-band degradation after Bogenfeld.

PROPS = np.array([0.6, 0.3, 1.1, 0.8, 0.9])  # phi, gc(1..4)
LENGTHS = np.array([1.0, 0.5, 0.4])


def voigt_to_nye(v):
    return np.array([v[0], v[1], v[2], v[5], v[4], v[3]])


def face2(v, phi):
    """(n, 1, t) components of face 2 of the frame turned by phi about 1."""
    r = rot_x(phi)
    t = r.T @ voigt_tensor(v) @ r
    return np.array([t[1, 1], t[1, 0], t[1, 2]])


def face2_strain(v, phi):
    """(n, 1, t) strains of face 2 from a Voigt strain with engineering
    shears: the tensor strain turned, the face shears doubled."""
    t = face2(np.concatenate([v[:3], 0.5 * np.asarray(v[3:])]), phi)
    return np.array([t[0], 2 * t[1], 2 * t[2]])


def onset_state(sv, ev):
    phi, gc = PROPS[0], PROPS[1:]
    ts, te = face2(sv, phi), face2_strain(ev, phi)
    eps0 = np.linalg.norm([max(te[0], 0), te[1], te[2]])
    sig = np.linalg.norm(ts)
    g = (max(ts[0], 0) ** 2 * gc[0] + max(-ts[0], 0) ** 2 * gc[1] + ts[1] ** 2 * gc[2] + ts[2] ** 2 * gc[3]) / (
        ts @ ts)
    lm = LENGTHS[1] / abs(np.cos(phi))
    if lm > np.hypot(LENGTHS[1], LENGTHS[2]):
        lm = LENGTHS[2] / abs(np.sin(phi))
    eps1 = max(2 * g / (sig * lm), 1.2 * eps0)
    return np.array([eps0, sig, g, eps1])


SV = np.array([20.0, 35.0, -4.0, 6.0, 2.0, 9.0])
EV = SV / 900.0


def test_bogenfeld_onset_then_growth():
    sdv = F(np.full(4, -1.0))
    d, sdv = dg.bogenfelddegradation(sdv, F(SV), F(EV), F(LENGTHS), F(PROPS), 3)
    assert d == 0.0
    np.testing.assert_allclose(sdv, onset_state(SV, EV), rtol=1e-12)
    d, sdv2 = dg.bogenfelddegradation(sdv, F(SV), F(EV), F(LENGTHS), F(PROPS), 3)
    assert d == pytest.approx(0.0, abs=1e-15)
    np.testing.assert_array_equal(sdv2, sdv)
    d, _ = dg.bogenfelddegradation(sdv, F(2 * SV), F(2 * EV), F(LENGTHS), F(PROPS), 3)
    eps0, eps1 = sdv[0], sdv[3]
    assert d == pytest.approx(eps1 / (2 * (eps1 - eps0)), rel=1e-12)


# The final strain at onset.  With phi = 0 the crack-band length is the
# element length along 2: from 0.001 on the final strain is the one of the
# bilinear law itself; shorter bands form it from their own length; a band
# without a usable length (0, the -1 marker of shells, not finite) gets the
# floor 1.2 eps0.
PHI0 = np.array([0.0, *PROPS[1:]])


@pytest.mark.parametrize("l2", [0.001, 0.5, 2.0, 1e3, 0.0009, 5e-4, 2e-6])
def test_bogenfeld_final_strain_from_the_band_length_of_any_size(l2):
    _, sdv = dg.bogenfelddegradation(F(np.full(4, -1.0)), F(SV), F(EV), F([1.0, l2, 0.4]), F(PHI0), 3)
    eps0, sig, g, eps1 = sdv
    if l2 >= 0.001:
        assert eps1 == evo.bilinearevolution(eps0, eps0, sig, g, l2, 0.0)[1]
    else:
        assert eps1 == max(2 * g / (sig * l2), 1.2 * eps0) > 0.0
    assert eps1 == pytest.approx(max(2 * g / (sig * l2), 1.2 * eps0), rel=1e-15)


@pytest.mark.parametrize("lengths", [[1.0, 0.0, 0.0], [-1.0, -1.0, -1.0], [1.0, np.inf, np.inf],
                                     [1.0, np.nan, 0.4]])
def test_bogenfeld_band_without_a_usable_length_gets_the_floor(lengths):
    d, sdv = dg.bogenfelddegradation(F(np.full(4, -1.0)), F(SV), F(EV), F(lengths), F(PHI0), 3)
    assert d == 0.0 and sdv[3] == 1.2 * sdv[0]
    d, _ = dg.bogenfelddegradation(sdv, F(SV), F(2 * EV), F(lengths), F(PHI0), 3)
    assert d == pytest.approx(3.0, rel=1e-12)  # 1.2 / 0.2 (1 - 1/2)


# The same crack in a model written in millimetres and in metres: stresses
# times 1e6, fracture energies times 1e3, lengths times 1e-3, strains alike.
MM, METRE = (1.0, 1.0, 1.0), (1e6, 1e3, 1e-3)  # stress, energy, length units
EV_BAND = SV / 9000.0  # a ply stiff enough that the fracture energy sets the final strain


def face_traction_and_toughness(sv, gc):
    t = face2(sv, 0.0)
    return np.linalg.norm(t), (max(t[0], 0) ** 2 * gc[0] + max(-t[0], 0) ** 2 * gc[1] + t[1] ** 2 * gc[2] +
                               t[2] ** 2 * gc[3]) / (t @ t)


def band_energy(length_mm, unit, samples=200):
    """Energy per unit crack area of a crack band of the given element length
    on the plane phi = 0, loaded along one strain direction beyond its final
    strain: the crack-face traction norm, linear up to the onset and (1 - d)
    times that line after it, integrated over the equivalent crack-face
    strain, times the band length.  Also the mixed-mode fracture energy of
    the onset traction."""
    s_unit, g_unit, l_unit = unit
    length = length_mm * l_unit
    sv, gc, lengths = SV * s_unit, PROPS[1:] * g_unit, F([length, length, length])
    props = F([0.0, *gc])
    sig0, g = face_traction_and_toughness(sv, gc)
    eps0 = np.linalg.norm(face2(EV_BAND, 0.0))
    _, state = dg.bogenfelddegradation(F(np.full(4, -1.0)), F(sv), F(EV_BAND), lengths, props, 3)
    t1 = state[3] / eps0  # the final strain, where the traction reaches 0
    t = np.concatenate([np.linspace(1.0, t1, samples), np.linspace(t1, 1.5 * t1, samples)[1:]])
    d = np.array([dg.bogenfelddegradation(state, F(sv), F(x * EV_BAND), lengths, props, 3)[0] for x in t])
    traction = (1.0 - np.clip(d, 0.0, 1.0)) * sig0 * t
    work = 0.5 * sig0 * eps0 + np.sum(0.5 * (traction[1:] + traction[:-1]) * np.diff(t)) * eps0
    return work * length, g


@pytest.mark.parametrize("length_mm", [0.5, 2.0])
def test_bogenfeld_band_dissipates_alike_in_millimetres_and_metres(length_mm):
    mm, g_mm = band_energy(length_mm, MM)
    m, g_m = band_energy(length_mm, METRE)
    assert mm == pytest.approx(g_mm, rel=1e-12)  # the fracture energy of the onset traction
    assert m / 1e3 == pytest.approx(mm, rel=1e-12)
    assert g_m / 1e3 == pytest.approx(g_mm, rel=1e-14)


def test_bogenfeld_longer_state_counts_as_fresh_only_when_all_are_minus_one():
    sdv = F(np.full(6, -1.0))
    _, out = dg.bogenfelddegradation(sdv, F(SV), F(EV), F(LENGTHS), F(PROPS), 3)
    np.testing.assert_allclose(out[:4], onset_state(SV, EV), rtol=1e-12)
    np.testing.assert_array_equal(out[4:], -1.0)
    sdv = F([0.001, 30.0, 0.5, -1.0, 0.0])
    d, out = dg.bogenfelddegradation(sdv, F(SV), F(EV), F(LENGTHS), F(PROPS), 3)
    assert out[3] == 0.0  # no new final strain without the crack-band length
    assert np.isnan(d) or d == pytest.approx(0.0)


def test_bogenfeld_mode_zero_and_unknown_modes():
    sdv = F(np.full(4, -1.0))
    d, out = dg.bogenfelddegradation(sdv, F(SV), F(EV), F(LENGTHS), F(PROPS), 0)
    assert d == 0.0
    np.testing.assert_array_equal(out, -1.0)
    assert int(eh.errstat) == 0
    d, out = dg.bogenfelddegradation(sdv, F(SV), F(EV), F(LENGTHS), F(PROPS), 2)
    assert d == 0.0
    np.testing.assert_array_equal(out, -1.0)
    assert int(eh.errstat) == -2
    assert eh.errstring.tobytes().decode() == "Unknown mode in BogenfeldDegradation".ljust(80)


# Inclined crack faces.  A physical state on the face of the plane turned by
# phi about the fibre axis (normal n, in-plane tangent t, fibre axis a): pure
# opening, or pure face shear along a or t, built in the ply frame with
# engineering shear strains.  The crack band must see the face strain itself
# at any phi: the onset strain is the face strain, and the energy per volume
# under the softening curve of the face traction against the face strain is
# Gc/lm of the loaded mode.
GC_MODES = np.array([3.0, 5.0, 2.0, 4.0])  # opening, closing, face shear along a, along t
UNIT = np.ones(3)


def face_state(kind, phi, strain, stress):
    """Voigt stress and strain (engineering shears) of one face mode."""
    a, n, t = np.eye(3)[0], rot_x(phi)[:, 1], rot_x(phi)[:, 2]
    m = np.outer(n, n) if kind == "opening" else 0.5 * (np.outer(n, a if kind == "shear a" else t) +
                                                        np.outer(a if kind == "shear a" else t, n))
    voigt = lambda x, w: np.array([x[0, 0], x[1, 1], x[2, 2], w * x[1, 2], w * x[0, 2], w * x[0, 1]])
    if kind == "opening":
        return voigt(stress * m, 1.0), voigt(strain * m, 2.0)
    return voigt(2 * stress * m, 1.0), voigt(strain * m, 2.0)  # tau on the face, gamma its engineering shear


def band_length(phi, lengths=UNIT):
    lm = lengths[1] / abs(np.cos(phi))
    return lengths[2] / abs(np.sin(phi)) if lm > np.hypot(lengths[1], lengths[2]) else lm


@pytest.mark.parametrize("deg", [0.0, 30.0, 45.0, 53.0, 60.0])
@pytest.mark.parametrize("kind, gc", [("opening", 3.0), ("shear a", 2.0), ("shear t", 4.0)])
def test_bogenfeld_inclined_face_mode_dissipates_gc_per_band_volume(deg, kind, gc):
    phi = np.radians(deg)
    props = F([phi, *GC_MODES])
    eps0, sig0 = 0.01, 50.0
    sv, ev = face_state(kind, phi, eps0, sig0)
    d, state = dg.bogenfelddegradation(F(np.full(4, -1.0)), F(sv), F(ev), F(UNIT), props, 3)
    assert d == 0.0
    assert state[0] == pytest.approx(eps0, rel=1e-14)  # the face strain, at any phi
    assert state[1] == pytest.approx(sig0, rel=1e-14)
    assert state[2] == pytest.approx(gc, rel=1e-14)
    # Face traction (1 - d) sig0 x, x the face strain over eps0, integrated
    # far beyond the expected final strain 2 Gc/(sig0 lm).
    lm = band_length(phi)
    x = np.linspace(1.0, 1.5 * 2 * gc / (sig0 * lm) / eps0, 6001)
    dmg = np.array([dg.bogenfelddegradation(state, F(sv), F(xi * ev), F(UNIT), props, 3)[0] for xi in x])
    traction = (1.0 - np.clip(dmg, 0.0, 1.0)) * sig0 * x
    work = 0.5 * sig0 * eps0 + np.sum(0.5 * (traction[1:] + traction[:-1]) * np.diff(x)) * eps0
    assert work == pytest.approx(gc / lm, rel=1e-5)


@pytest.mark.parametrize("deg", [0.0, 30.0, 45.0, 53.0, 60.0, -40.0, 120.0])
def test_inclined_face_onset_strain_is_the_face_strain(deg):
    """A mixed face state (opening, both face shears) at any phi: Bogenfeld
    and Falzon store the norm of (opening, gamma_a, gamma_t)."""
    phi = np.radians(deg)
    face = np.array([0.004, -0.003, 0.0025])  # opening, gamma along a, gamma along t
    parts = [face_state(k, phi, e, 0.0)[1] for k, e in zip(["opening", "shear a", "shear t"], face)]
    ev = np.sum(parts, axis=0)
    sv = np.array([10.0, 20.0, -5.0, 4.0, 3.0, 6.0])
    want = np.linalg.norm(face)
    _, state = dg.bogenfelddegradation(F(np.full(4, -1.0)), F(sv), F(ev), F(UNIT), F([phi, *GC_MODES]), 3)
    assert state[0] == pytest.approx(want, rel=1e-13)
    epsi = np.array(0.0)
    dg.falzondegradationparameters(F(voigt_to_nye(sv)), F(voigt_to_nye(ev)), phi, F(np.zeros(6)), epsi,
                                   np.array(0.0), np.array(0.0), np.array(0.0), np.array(0.0), F(GC_MODES), F(UNIT))
    assert float(epsi) == pytest.approx(want, rel=1e-13)
    # a closing face counts no opening
    _, state = dg.bogenfelddegradation(F(np.full(4, -1.0)), F(sv), F(ev - 2 * parts[0]), F(UNIT),
                                       F([phi, *GC_MODES]), 3)
    assert state[0] == pytest.approx(np.linalg.norm(face[1:]), rel=1e-12)


def test_face_strain_at_phi_zero_is_the_strain_itself():
    """phi = 0: the face strains are e22, g12, g23 bit for bit."""
    rng = np.random.default_rng(7)
    for _ in range(200):
        ev = rng.normal(scale=rng.choice([1e-6, 1e-3, 1.0]), size=6)
        sv = rng.normal(scale=100.0, size=6)
        want = np.sqrt(max(ev[1], 0.0) * max(ev[1], 0.0) + ev[5] * ev[5] + ev[3] * ev[3])
        _, state = dg.bogenfelddegradation(F(np.full(4, -1.0)), F(sv), F(ev), F(UNIT), F(PHI0), 3)
        assert state[0] == want
        epsi = np.array(0.0)
        dg.falzondegradationparameters(F(voigt_to_nye(sv)), F(voigt_to_nye(ev)), 0.0, F(np.zeros(6)), epsi,
                                       np.array(0.0), np.array(0.0), np.array(0.0), np.array(0.0), F(GC_MODES),
                                       F(UNIT))
        assert float(epsi) == want


@pytest.mark.parametrize("nsdv,nprops,kw", [(3, 5, {}), (4, 4, {}), (4, 5, {"nsdv": 3}), (4, 5, {"nprops": 4}),
                                            (4, 5, {"nsdv": 5})])
def test_bogenfeld_refuses_short_state_and_property_arrays(nsdv, nprops, kw):
    with pytest.raises(TaviroError):
        dg.bogenfelddegradation(F(np.full(nsdv, -1.0)), F(SV), F(EV), F(LENGTHS), F(PROPS[:nprops]), 3, **kw)
