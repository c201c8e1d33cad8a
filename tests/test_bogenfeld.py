"""Explicit Bogenfeld ply material: fibre damage regularised by the element
length, the inter-fibre crack band on the Wiegand fracture plane, shell blocks
against three-dimensional ones, block independence and refused input."""
import numpy as np
import pytest
from hypothesis import given, strategies as st

import _taviro
from conftest import check_routines, fortran

top = _taviro.toplevel
eh = _taviro.errorhandling
md = _taviro.materialdata

E1, E2, E3, G12, G13, G23 = 150e3, 9e3, 9e3, 5e3, 5e3, 3e3
X11T, X22T, X11C, X22C, X12, X13 = 2000., 60., 1200., 200., 90., 90.
GC_FT, GC_FC, G_NT, G_NC, G_SH = 100., 80., 0.3, 1.0, 0.6
NSTATEV = 47


def props(nu=(0.3, 0.3, 0.45), **kw):
    p = np.zeros(29)
    p[:9] = [E1, E2, E3, G12, G13, G23, *nu]
    p[9], p[10], p[12], p[13], p[15], p[16] = X11T, X22T, -X11C, X22C, X12, X13
    p[24:29] = [kw.get("gc_ft", GC_FT), kw.get("gc_fc", GC_FC), G_NT, G_NC, G_SH]
    return p


UNCOUPLED = props(nu=(0.0, 0.0, 0.0))


def call(p, de, stressold, stateold, totaltime=1.0, dt=1e-6, density=None, length=1.0, enerold=None, **kw):
    """One call; returns stress, state, internal and inelastic energy and the
    (possibly changed) strain increment array."""
    nb, nt = de.shape
    nshr = nt - 3
    z = fortran(np.zeros((nb, nt)))
    dens = np.ones(nb) if density is None else np.broadcast_to(density, (nb,)).astype(float)
    lengths = np.broadcast_to(np.asarray(length, float), (nb, 3)) if np.ndim(length) < 2 else length
    eo = np.zeros(nb) if enerold is None else enerold
    dearr = fortran(de)
    out = top.vumat_bogenfeld(3, 0, 0.0, totaltime, dt, "PLY", fortran(np.zeros((nb, 3))), fortran(lengths), p,
                              dens, dearr, fortran(np.zeros((nb, nshr))), np.zeros(nb), z,
                              fortran(np.zeros((nb, nt + nshr))), fortran(np.zeros((nb, 1))), fortran(stressold),
                              fortran(stateold), eo, np.zeros(nb), np.zeros(nb), z,
                              fortran(np.zeros((nb, nt + nshr))), fortran(np.zeros((nb, 1))), **kw)
    return (*out, dearr)


def fresh_state(nb=1, nstatev=NSTATEV):
    s = np.zeros((nb, nstatev))
    s[:, 18] = 1.0  # the host starts every point active
    return s


def stress_power(s_new, s_old, de):
    w = np.ones(de.shape[-1])
    w[3:] = 2.0
    return 0.5 * np.sum((s_new + s_old) * de * w, axis=-1)


def run_path(p, increments, length=1.0, density=1.0, ntens=6):
    """Drives one point along the given strain increments, carrying stress,
    state and energies; checks every step's internal energy against the stress
    power integrated by the trapezoid rule.  Returns the histories."""
    so, state, e_old = np.zeros((1, ntens)), fresh_state(), np.zeros(1)
    trap = 0.0
    hist = {"stress": [], "state": [], "ener": [], "inel": [], "strain": []}
    strain = np.zeros(ntens)
    for inc in increments:
        de = np.asarray(inc, float).reshape(1, ntens)
        s, state, e_new, e_in, de_out = call(p, de, so, state, density=density, length=length, enerold=e_old)
        trap += state[0, 18] * stress_power(s[0], so[0], de_out[0]) / density
        assert e_new[0] == pytest.approx(trap, rel=1e-12, abs=1e-15)
        strain = strain + de_out[0]
        for key, val in (("stress", s[0]), ("state", state[0]), ("ener", e_new[0]), ("inel", e_in[0]),
                         ("strain", strain.copy())):
            hist[key].append(val)
        so, e_old = s, e_new
    return {k: np.array(v) for k, v in hist.items()}


def probe_stiffness(p, state, ntens=6, stressold=None):
    """The secant stiffness of a point (tensor shear strains) column by column,
    from unit-size strain increments on a zero total strain."""
    n = ntens
    de = np.eye(n) * 1e-7
    so = np.zeros((n, n)) if stressold is None else np.tile(stressold, (n, 1))
    s, *_ = call(p, de, so, np.tile(state, (n, 1)))
    c = s.T / 1e-7
    c[:, 3:] /= 2.0  # stress per engineering shear strain
    return c


def uniaxial(component, step, n, ntens=6):
    inc = np.zeros(ntens)
    inc[component] = step
    return [inc] * n


def test_signature():
    check_routines("toplevel", ["vumat_cartesian", "vumat_bogenfeld"])


# ---------------------------------------------------------------------------
# Fibre tension and compression.

def bilinear_work(s0, eps0, eps1, wmax):
    """Work per unit volume of the bilinear law up to the strain at which the
    secant damage reaches wmax (the point is deleted there)."""
    e_d = eps1 * eps0 / ((1.0 - wmax) * eps1 + wmax * eps0)
    soft = s0 / (eps1 - eps0) * (eps1 * (e_d - eps0) - 0.5 * (e_d ** 2 - eps0 ** 2))
    return 0.5 * s0 * eps0 + soft


@pytest.mark.parametrize("mode", ["tension", "compression"])
def test_fibre_damage_dissipates_fracture_energy_over_length(mode):
    """Uniaxial fibre loading to deletion: the internal energy at deletion
    converges to the closed-form bilinear work up to the deletion strain (for
    fibre tension G/L up to the tail cut off by the limit 0.999), so two
    element lengths dissipate the same total energy."""
    sign, x, gc, wmax = (1.0, X11T, GC_FT, 0.999) if mode == "tension" else (-1.0, X11C, GC_FC, 0.97)
    eps0 = x / E1
    totals = {}
    for length in (1.0, 2.0):
        eps1 = 2 * gc / (length * x)
        closed = bilinear_work(x, eps0, eps1, wmax)
        if mode == "tension":
            assert closed == pytest.approx(gc / length, rel=2e-3)
        else:  # the damage limit 0.97 deletes the point well before the final strain
            assert closed < gc / length
        errors = []
        for n in (200, 800, 3200):
            h = run_path(UNCOUPLED, uniaxial(0, sign * eps1 / n, 2 * n), length=length, density=2.0)
            alive = h["state"][:, 18]
            assert alive[-1] == 0.0
            last = np.argmax(alive == 0.0)
            # energies freeze once the point is deleted
            assert np.all(h["ener"][last:] == h["ener"][last])
            errors.append(abs(2.0 * h["ener"][-1] - closed) / closed)
        # first-order convergence (the onset is found one increment late) to
        # the stated tolerance at 3200 increments to the final strain
        assert 3.0 < errors[0] / errors[1] < 5.0 and 3.0 < errors[1] / errors[2] < 5.0
        assert errors[2] < (1e-3 if mode == "tension" else 1e-2)
        totals[length] = 2.0 * h["ener"][-1] * length  # per unit cross-section
    if mode == "tension":
        assert totals[1.0] == pytest.approx(totals[2.0], rel=2e-3)


def test_fibre_tension_onset_one_increment_late_then_bilinear():
    h = run_path(UNCOUPLED, uniaxial(0, 2e-4, 600), length=1.0)
    s11, st, strain = h["stress"][:, 0], h["state"], h["strain"][:, 0]
    first = np.argmax(s11 > X11T)  # stress above the strength, still elastic
    assert s11[first] == pytest.approx(E1 * strain[first]) and st[first, 0] == 0.0
    onset = first + 1
    f = s11[first] / X11T
    eps0 = strain[onset] / f ** 2
    eps1 = max(2 * GC_FT / (1.0 * s11[first]), 1.2 * eps0)
    assert eps0 < strain[onset]
    np.testing.assert_allclose(st[onset, [12, 13, 14, 44, 17]], [eps0, eps1, GC_FT, s11[first], f], rtol=1e-12)
    assert st[onset, 0] > 0
    # the softening branch is the closed-form bilinear law until deletion
    soft = np.arange(onset, len(s11))
    soft = soft[st[soft, 18] == 1.0]
    expect = E1 * eps0 * (eps1 - strain[soft]) / (eps1 - eps0)
    np.testing.assert_allclose(s11[soft], expect, rtol=1e-9)
    gone = np.argmax(st[:, 18] == 0.0)
    assert st[gone, 0] == 0.999 and st[gone - 1, 0] < 0.999
    assert np.all(st[gone:, 0] == 0.999)


@pytest.mark.parametrize("gc_fc, floor", [(GC_FC, False), (1e-3, True)])
def test_fibre_compression_onset_exponent_and_floor(gc_fc, floor):
    p = props(nu=(0.0, 0.0, 0.0), gc_fc=gc_fc)
    h = run_path(p, uniaxial(0, -5e-4, 300), length=1.0)
    s11, st, strain = h["stress"][:, 0], h["state"], -h["strain"][:, 0]
    first = np.argmax(-s11 > X11C)
    onset = first + 1
    f = -s11[first] / X11C
    eps0 = strain[onset] / f ** 0.25
    eps1 = max(2 * gc_fc / (1.0 * -s11[first]), 1.5 * eps0)
    assert (eps1 == 1.5 * eps0) == floor
    np.testing.assert_allclose(st[onset, [15, 16, 45, 19]], [eps0, eps1, -s11[first], f], rtol=1e-12)
    assert st[onset, 12] == 0.0 and st[onset, 0] == 0.0  # tension record untouched
    gone = np.argmax(st[:, 18] == 0.0)
    assert gone > onset and st[gone, 1] == 0.97 and np.all(st[gone:, 1] == 0.97)


@pytest.mark.parametrize("length", [1e-4, 5e-4, 0.00099999])
def test_short_element_fibre_tension_uses_its_own_length(length):
    """The final strain is formed with the element length whatever its size."""
    h = run_path(UNCOUPLED, uniaxial(0, 1e-4, 160), length=length)
    onset = np.argmax(h["state"][:, 12] > 0)
    s = h["state"][onset, 44]
    assert h["state"][onset, 13] == max(2 * GC_FT / (length * s), 1.2 * h["state"][onset, 12])
    assert np.all(np.isfinite(h["state"])) and h["state"][-1, 0] > 0


def in_metres(p):
    """The property list of a model in millimetres written in metres: moduli
    and strengths times 1e6, fracture energies times 1e3."""
    q = p.copy()
    q[:6] *= 1e6
    q[9:24] *= 1e6
    q[24:29] *= 1e3
    return q


@pytest.mark.parametrize("length_mm", [0.5, 2.0])
@pytest.mark.parametrize("mode", ["fibre tension", "transverse crack"])
def test_dissipation_per_crack_area_alike_in_millimetres_and_metres(mode, length_mm):
    """The same loading to beyond the final strain (fibre tension to the
    deletion of the point) dissipates the same energy per unit crack area,
    the inelastic energy per volume times the element length, in both unit
    systems; the strains are the same."""
    if mode == "fibre tension":
        component, step, n = 0, 2 * GC_FT / (length_mm * X11T) / 200, 400
    else:
        component, step, n = 1, 2e-4, 150
    dissipated = []
    for p, length in ((UNCOUPLED, length_mm), (in_metres(UNCOUPLED), length_mm * 1e-3)):
        h = run_path(p, uniaxial(component, step, n), length=np.full((1, 3), length))
        assert h["state"][-1, 0 if component == 0 else 2] >= 0.99
        dissipated.append(h["inel"][-1] * length)
    mm, m = dissipated
    assert m / 1e3 == pytest.approx(mm, rel=1e-12)


def test_combined_fibre_damage_matrix():
    w_t, w_c = 0.3, 0.2
    state = fresh_state()[0]
    c0 = probe_stiffness(props(), state)
    state[0], state[1] = w_t, w_c
    c = probe_stiffness(props(), state)
    w = 1 - (1 - w_t) * (1 - w_c)
    factor = np.ones((6, 6))
    factor[[0, 1, 2, 0, 0], [0, 0, 0, 1, 2]] = 1 - w
    factor[3, 3] = factor[5, 5] = 1 - 2 * w / 3
    np.testing.assert_allclose(c, c0 * factor, rtol=1e-9, atol=1e-6)


# ---------------------------------------------------------------------------
# Inter-fibre crack band.

def test_transverse_tension_crack_record_and_softening():
    lengths = np.array([[1.0, 0.5, 2.0]])
    h = run_path(UNCOUPLED, uniaxial(1, 2e-4, 60), length=lengths)
    s22, st, e22 = h["stress"][:, 1], h["state"], h["strain"][:, 1]
    onset = np.argmax(st[:, 9] >= 1.0)
    assert s22[onset] == pytest.approx(E2 * e22[onset], rel=1e-12)  # still elastic
    assert s22[onset] >= X22T > s22[onset - 1]  # the effort reaches 1 at the strength
    assert st[onset, 9] == pytest.approx(s22[onset] / X22T, rel=1e-4)
    assert st[onset, 11] == pytest.approx(180.0, abs=1e-6)
    onset_stress = E2 * e22[onset]
    final = max(2 * G_NT / (0.5 * onset_stress), 1.2 * e22[onset])
    np.testing.assert_allclose(st[onset, [6, 7, 8, 10]], [e22[onset], onset_stress, G_NT, final], rtol=1e-9)
    assert st[onset, 2] == 0.0 and st[onset, 46] == 0.0
    # softening from the next increment on, on the bilinear law of the record
    nxt = np.arange(onset + 1, len(s22))
    d = (1 - e22[onset] / e22[nxt]) * final / (final - e22[onset])
    d = np.minimum(np.maximum.accumulate(np.maximum(d, 0)), 0.99)
    np.testing.assert_allclose(st[nxt, 2], d, rtol=1e-9)
    np.testing.assert_allclose(s22[nxt], (1 - d) * E2 * e22[nxt], rtol=1e-9)
    assert np.all(st[nxt, 46] == 1.0) and np.all(st[:, 18] == 1.0)  # open, never deleted


@pytest.mark.parametrize("component, final, gc", [
    (1, 0.025, G_NT),    # transverse tension
    (3, 0.02, G_SH),     # in-plane shear (tensor strain increments)
])
def test_crack_band_dissipates_its_fracture_energy_per_band_volume(component, final, gc):
    """Loading a crack to saturation does the work Gc / lc per volume (the
    bilinear triangle), in shear as in tension: the band softens on the strain
    conjugate to the stress, the engineering shear."""
    lc, n = 0.5, 4000
    h = run_path(UNCOUPLED, uniaxial(component, final / n, n), length=np.full((1, 3), lc))
    done = np.argmax(h["state"][:, 2] >= 0.99)
    assert done > 0
    assert h["ener"][done] == pytest.approx(gc / lc, rel=0.01)


def test_mixed_mode_crack_dissipates_no_more_than_its_fracture_energy():
    """Transverse tension with in-plane shear: the law softens on the norms of
    the crack-face strain and traction, so a mixed mode dissipates somewhat
    less than Gc / lc of its onset traction, never more."""
    lc, n = 0.5, 4000
    for ratio in (1.0, 2.0):
        inc = np.zeros(6)
        inc[1], inc[3] = 0.025 / n, ratio * 0.025 / n / 2
        h = run_path(UNCOUPLED, [inc] * n, length=np.full((1, 3), lc))
        done = np.argmax(h["state"][:, 2] >= 0.99)
        assert done > 0
        gc = h["state"][done, 8]                     # Gc of the onset traction
        assert 0.85 * gc / lc < h["ener"][done] <= gc / lc


def test_inclined_compression_crack_records_the_face_strain():
    """Transverse compression cracks on an inclined plane: the onset strain
    (state 7) is the face strain itself, the closing face counts no opening
    and the face shear is the engineering one, |sin 2 phi| |e22|; the onset
    traction (state 8) is |s22 cos phi|."""
    h = run_path(UNCOUPLED, uniaxial(1, -4e-4, 80))
    st = h["state"]
    onset = np.argmax(st[:, 9] >= 1.0)
    assert onset > 0
    phi = np.radians(st[onset, 11])
    assert 0.2 < abs(np.cos(phi)) < 0.9  # well inclined
    e22, s22 = h["strain"][onset, 1], E2 * h["strain"][onset, 1]
    assert st[onset, 6] == pytest.approx(abs(np.sin(2 * phi) * e22), rel=1e-12)
    assert st[onset, 7] == pytest.approx(abs(s22 * np.cos(phi)), rel=1e-12)


def test_transverse_crack_degrades_the_terms_of_the_crack_normal():
    p = props()
    state = fresh_state()[0]
    c0 = probe_stiffness(p, state)
    state[2], state[9], state[11] = 0.4, 1.5, 180.0
    state[[6, 7, 8, 10]] = [1.0, 60.0, G_NT, 2.0]  # a record far from further growth
    c = probe_stiffness(p, state)
    keep = np.ones((6, 6))
    for i, j in [(0, 1), (1, 0), (1, 1), (1, 2), (2, 1), (3, 3), (4, 4)]:
        keep[i, j] = 0.6
    np.testing.assert_allclose(c, c0 * keep, rtol=1e-9, atol=1e-6)
    # a closed crack keeps the normal terms and softens only the shears
    closed = probe_stiffness(p, state, stressold=np.array([0, -10.0, 0, 0, 0, 0]))
    keep = np.ones((6, 6))
    keep[3, 3] = keep[4, 4] = 0.6
    np.testing.assert_allclose(closed, c0 * keep, rtol=1e-9, atol=1e-6)


def test_in_plane_shear_saturates_with_one_percent_stiffness():
    h = run_path(UNCOUPLED, uniaxial(3, 1e-4, 400), length=1.0)
    st, s12 = h["state"], h["stress"][:, 3]
    assert st[:, 9].max() >= 1.0
    sat = np.nonzero(st[:, 2] == 0.99)[0]
    assert len(sat) > 10 and np.all(st[sat[0]:, 2] == 0.99)
    slope = np.diff(s12[sat]) / 1e-4
    np.testing.assert_allclose(slope, 0.01 * 2 * G12, rtol=1e-6)


def test_reversal_first_compression_increment_still_open():
    step = 2e-4
    up = uniaxial(1, step, 36)
    down = uniaxial(1, -2.5e-4, 50)
    h = run_path(UNCOUPLED, up + down, length=1.0)
    st, s22, e22 = h["state"], h["stress"][:, 1], h["strain"][:, 1]
    d = st[35, 2]
    assert 0 < d < 0.99
    unload = np.arange(36, len(e22))
    assert np.all(st[unload, 2] == d)  # the damage is kept
    pos = unload[e22[unload] > 1e-12]
    np.testing.assert_allclose(s22[pos], (1 - d) * E2 * e22[pos], rtol=1e-9)  # secant towards zero
    first = unload[np.argmax(e22[unload] < -1e-12)]
    assert s22[first - 1] > 0
    assert s22[first] == pytest.approx((1 - d) * E2 * e22[first], rel=1e-9) and st[first, 46] == 1.0
    after = np.arange(first + 1, len(e22))
    assert np.all(st[after, 46] == -1.0)
    np.testing.assert_allclose(s22[after], E2 * e22[after], rtol=1e-9)


# ---------------------------------------------------------------------------
# First call, property sources.

def test_first_call_and_all_zero_properties_give_the_elastic_predictor():
    rng = np.random.default_rng(3)
    de, so = rng.normal(size=(3, 6)) * 1e-4, rng.normal(size=(3, 6))
    state = rng.uniform(0.1, 0.5, size=(3, NSTATEV))
    c = probe_stiffness(props(), fresh_state()[0])
    for p, t in ((props(), 0.0), (np.zeros(29), 1.0)):
        s, stn, ei, ee, _ = call(p, de, so, state, totaltime=t, density=2.0, enerold=np.ones(3))
        expect = so + (de * [1, 1, 1, 2, 2, 2]) @ (c if p.any() else 0 * c).T
        np.testing.assert_allclose(s, expect, rtol=1e-12, atol=1e-12)
        np.testing.assert_array_equal(stn, state)
        w = stress_power(s, so, de)
        np.testing.assert_allclose(ei, 1 + state[:, 18] * w / 2.0, rtol=1e-12)
        np.testing.assert_array_equal(ee, ei)


def pack_cyclic(c):
    """Upper triangle packed column by column."""
    return np.concatenate([c[:j + 1, j] for j in range(6)])


def test_short_property_lists_run_linear_elastic():
    c = probe_stiffness(props(), fresh_state()[0])
    ply9 = np.array([E1, E2, E3, 0.3, 0.3, 0.45, G12, G13, G23])
    strain = np.array([[3e-3, -2e-3, 1e-3, 4e-3, 5e-3, 6e-3]])  # beyond every strength
    md.peprops = fortran(np.tile(ply9[:, None, None], (1, 2, 1)))
    try:
        for p in (ply9, pack_cyclic(c), np.array([1.0])):
            state = fresh_state()
            if len(p) == 1:
                state[0, 32], state[0, 33] = 2.0, 1.0   # layer 2, section 1
            so = np.array([[5000.0, 500.0, 0.0, 300.0, 0.0, 0.0]])  # far beyond every strength
            s, stn, *_ = call(p, strain, so, state)
            assert eh.errstat == 0
            total = strain + state[:, 20:26]
            np.testing.assert_allclose(s, (total * [1, 1, 1, 2, 2, 2]) @ c.T, rtol=1e-9)
            np.testing.assert_allclose(stn[:, 20:26], total, rtol=1e-15)
            assert not stn[0, :18].any() and stn[0, 18] == 1.0 and not stn[0, 44:].any()
            np.testing.assert_array_equal(stn[0, 32:34], state[0, 32:34])
    finally:
        md.peprops = None
    # shells: the packed stiffness is reduced to plane stress like the ply vector
    c4 = probe_stiffness(props(), fresh_state()[0], ntens=4)
    for p in (ply9, pack_cyclic(c)):
        s, stn, _, _, de = call(p, strain[:, :4].copy(), np.zeros((1, 4)), fresh_state())
        assert eh.errstat == 0
        np.testing.assert_allclose(s, (de * [1, 1, 1, 2]) @ c4.T, rtol=1e-9, atol=1e-9)
        np.testing.assert_allclose(de[0, 2], -0.3 / E1 * s[0, 0] - 0.45 / E2 * s[0, 1], rtol=1e-9)
    state = fresh_state()
    state[0, 32], state[0, 33] = 1.0, 1.0
    s, stn, *_ = call(np.array([1.0]), strain, np.zeros((1, 6)), state)
    assert eh.errstat == -2 and not s.any()
    eh.rsxerr(True)


CARD_PLY = np.array([135e3, 9e3, 9e3, 0.3, 0.3, 0.45, 5e3, 5e3, 3e3])   # E1 E2 E3 nu12 nu13 nu23 G12 G13 G23


def card_job(p, increments, state0, ntens=6):
    """A host's run: the first call at total time 0, then one call per
    increment, stress, state and energies carried; returns the histories."""
    nb = state0.shape[0]
    so, state, e_old, out = np.zeros((nb, ntens)), state0.copy(), np.zeros(nb), []
    for i, de in enumerate(increments):
        s, state, e_old, e_in, de_out = call(p, de.copy(), so, state, totaltime=i * 1e-6, enerold=e_old)
        assert int(eh.errstat) == 0, eh.errstring.tobytes().decode().strip()
        out.append((s.copy(), state.copy(), e_old.copy(), e_in.copy(), de_out.copy()))
        so = s
    return out


@pytest.mark.parametrize("layer, section", [(1, 1), (2, 1), (1, 2), (3, 2)])
@pytest.mark.parametrize("ntens", [6, 4])
def test_card_ply_of_a_one_value_list_gives_the_inline_ply(layer, section, ntens):
    # The ids of the card ply sit in state 33 and 34 of the first point; the
    # strain slots hold strain alone, so the run is the 9-value list's run.
    cards = np.zeros((9, 3, 2))
    for lay in range(3):
        for sec in range(2):
            cards[:, lay, sec] = CARD_PLY * (1.0 + 0.1 * lay + 0.03 * sec)
    ply = cards[:, layer - 1, section - 1]
    rng = np.random.default_rng(10 * layer + section + ntens)
    nb = 3
    increments = [rng.uniform(-1e-4, 1e-4, (nb, ntens)) for _ in range(5)]
    state0 = fresh_state(nb)
    state0[:, 32], state0[:, 33] = layer, section
    state0[1:, 32] = 3 - layer % 3     # the block takes the first point's ply
    md.peprops = fortran(cards)
    try:
        card = card_job(np.array([1.0]), increments, state0, ntens)
    finally:
        md.peprops = None
    inline = card_job(ply, increments, state0, ntens)
    for (s1, st1, ei1, ee1, de1), (s2, st2, ei2, ee2, de2) in zip(card, inline):
        for a, b in ((s1, s2), (st1, st2), (ei1, ei2), (ee1, ee2), (de1, de2)):
            np.testing.assert_array_equal(a, b)
        np.testing.assert_array_equal(st1[:, 32:34], state0[:, 32:34])
    # the strain slots hold the strain of the calls after the first
    strain = sum(de for _, _, _, _, de in inline[1:])
    np.testing.assert_allclose(inline[-1][1][:, 20:20 + ntens], strain, rtol=1e-13, atol=1e-19)


def test_card_ply_loaded_in_fibre_direction_gives_modulus_times_strain():
    # Two increments of 1e-3 along the fibres of a card ply (layer 1,
    # section 1): the second call adds its increment to the zero strain of
    # the state (the first, at total time 0, stores none), so sigma11 =
    # C11 x 1e-3 with the closed-form C11 of the orthotropic ply.
    e1, e2, e3, n12, n13, n23 = CARD_PLY[:6]
    n21, n31, n32 = n12 * e2 / e1, n13 * e3 / e1, n23 * e3 / e2
    delta = (1 - n12 * n21 - n23 * n32 - n13 * n31 - 2 * n21 * n32 * n13) / (e1 * e2 * e3)
    c11 = (1 - n23 * n32) / (e2 * e3 * delta)
    state0 = fresh_state()
    state0[0, 32:34] = 1.0
    de = np.array([[1e-3, 0, 0, 0, 0, 0]])
    md.peprops = fortran(CARD_PLY[:, None, None])
    try:
        run = card_job(np.array([1.0]), [de, de], state0)
    finally:
        md.peprops = None
    s, state = run[-1][0], run[-1][1]
    assert s[0, 0] == pytest.approx(c11 * 1e-3, rel=1e-13)
    assert 138.0 < s[0, 0] < 138.1
    np.testing.assert_array_equal(state[0, 20:26], de[0])


# ---------------------------------------------------------------------------
# Shell blocks against three-dimensional blocks.

def reduced(c):
    """Plane-stress stiffness (11, 22, 12) of a 3-D cyclic stiffness."""
    s = np.linalg.inv(c)
    return np.linalg.inv(s[np.ix_([0, 1, 3], [0, 1, 3])])


@pytest.mark.parametrize("damage", [
    dict(),
    dict(w_t=0.4),
    dict(w_c=0.3),
    dict(crack=0.5),
    dict(crack=0.5, closed=True),
    dict(w_t=0.2, crack=0.7),
])
def test_shell_stiffness_terms_match_the_3d_terms(damage):
    p = props()
    base = fresh_state()[0]
    state = base.copy()
    state[0] = damage.get("w_t", 0.0)
    state[1] = damage.get("w_c", 0.0)
    if "crack" in damage:
        state[2], state[9], state[11] = damage["crack"], 1.5, 180.0
        state[[6, 7, 8, 10]] = [1.0, 60.0, G_NT, 2.0]
    so = np.array([0.0, -10.0 if damage.get("closed") else 0.0, 0, 0, 0, 0])
    c3, c3_0 = probe_stiffness(p, state, stressold=so), probe_stiffness(p, base)
    cs = probe_stiffness(p, state, ntens=4, stressold=so[:4])
    cs_0 = probe_stiffness(p, base, ntens=4)
    ip = [0, 1, 3]
    # undamaged: the shell holds the plane-stress reduction of the 3-D stiffness
    np.testing.assert_allclose(cs_0[np.ix_(ip, ip)], reduced(c3_0), rtol=1e-9)
    assert not cs[2].any() and not cs[:, 2].any()
    np.testing.assert_allclose(cs, cs.T, rtol=1e-12, atol=1e-9)
    # the named terms carry the same reduction in both
    for i, j in [(0, 0), (0, 1), (1, 0), (1, 1), (3, 3)]:
        assert cs[i, j] / cs_0[i, j] == pytest.approx(c3[i, j] / c3_0[i, j], rel=1e-9), (i, j)


def test_shell_thickness_strain_in_place_and_in_plane_stresses_agree_with_3d():
    p = props()
    rng = np.random.default_rng(7)
    de4 = fortran(rng.normal(size=(5, 4)) * 1e-4)
    before = de4.copy()
    s4, st4, ei4, _, de_out = call(p, de4, np.zeros((5, 4)), fresh_state(5))
    c = probe_stiffness(p, fresh_state()[0], ntens=4)
    ds = (before * [1, 1, 1, 2]) @ c.T
    np.testing.assert_allclose(de_out[:, 2], -0.3 / E1 * ds[:, 0] - 0.45 / E2 * ds[:, 1], rtol=1e-12)
    np.testing.assert_array_equal(np.delete(de_out, 2, 1), np.delete(before, 2, 1))
    assert not s4[:, 2].any()
    np.testing.assert_array_equal(st4[:, 20:24], de_out)
    de6 = np.zeros((5, 6))
    de6[:, :4] = de_out
    s6, *_, de6_out = call(p, de6, np.zeros((5, 6)), fresh_state(5))
    np.testing.assert_array_equal(de6_out, de6)  # 3-D blocks keep their increments
    np.testing.assert_allclose(s6[:, [0, 1, 3]], s4[:, [0, 1, 3]], rtol=1e-9)
    np.testing.assert_allclose(s6[:, 2], 0.0, atol=1e-9 * np.abs(s6).max())


def test_shell_path_to_fibre_failure_and_cracking():
    h4 = run_path(props(), uniaxial(1, 2e-4, 60, ntens=4), ntens=4)
    assert h4["state"][:, 9].max() >= 1 and h4["state"][-1, 2] > 0
    assert h4["state"][-1, 11] == pytest.approx(180.0, abs=1e-6)
    h4 = run_path(props(), uniaxial(0, 2e-4, 600, ntens=4), ntens=4)
    assert h4["state"][-1, 18] == 0.0


# ---------------------------------------------------------------------------
# Blocks.

point = st.fixed_dictionaries({
    "de": st.lists(st.floats(-4e-4, 4e-4), min_size=6, max_size=6),
    "strain": st.lists(st.floats(-2e-2, 2e-2), min_size=6, max_size=6),
    "so": st.lists(st.floats(-2500, 2500), min_size=6, max_size=6),
    "kind": st.sampled_from(["fresh", "fibre", "crack", "deleted"]),
    "len": st.floats(0.0005, 3.0),
})


def point_state(pt):
    s = fresh_state()[0]
    s[20:26] = pt["strain"]
    if pt["kind"] == "fibre":
        s[0], s[12], s[13], s[17] = 0.2, 0.012, 0.09, 1.1
    elif pt["kind"] == "crack":
        s[2], s[9], s[11], s[46] = 0.3, 1.2, 135.0, 1.0
        s[[6, 7, 8, 10]] = [0.006, 60.0, 0.5, 0.02]
    elif pt["kind"] == "deleted":
        s[18] = 0.0
    return s


@given(st.lists(point, min_size=1, max_size=9), st.randoms(use_true_random=False), st.sampled_from([6, 4]))
def test_point_result_independent_of_block(points, rnd, ntens):
    nb = len(points)
    de = np.array([pt["de"][:ntens] for pt in points])
    so = np.array([pt["so"][:ntens] for pt in points])
    state = np.array([point_state(pt) for pt in points])
    lengths = np.array([[pt["len"], 1.0, 2.0] for pt in points])
    order = list(range(nb))
    rnd.shuffle(order)
    full = call(props(), de, so, state, length=lengths, enerold=np.arange(nb, dtype=float))
    perm = call(props(), de[order], so[order], state[order], length=lengths[order],
                enerold=np.arange(nb, dtype=float)[order])
    for k in range(nb):
        one = call(props(), de[k:k + 1], so[k:k + 1], state[k:k + 1], length=lengths[k:k + 1],
                   enerold=np.array([float(k)]))
        j = order.index(k)
        for a, b, c in zip(full, one, perm):
            np.testing.assert_array_equal(a[k], b[0])
            np.testing.assert_array_equal(a[k], c[j])


# ---------------------------------------------------------------------------
# Refused input.

@pytest.mark.parametrize("change, text", [
    (dict(nstatev=46), "at least 47 state variables are needed"),
    (dict(props_len=28), "the damage model needs 29 properties"),
    (dict(props_len=0), "the damage model needs 29 properties"),
    (dict(props_len=10), "the damage model needs 29 properties"),
    (dict(props_len=22), "the damage model needs 29 properties"),
    (dict(props_len=4), "unsupported number of elastic properties"),
    (dict(ntens=5), "only 3 direct with 3 or 1 shear components are supported"),
    (dict(ndir=2), "only 3 direct with 3 or 1 shear components are supported"),
    (dict(dt=0.0), "the time increment must be positive"),
    (dict(dt=-1e-6), "the time increment must be positive"),
    (dict(density=0.0), "density must be positive"),
    (dict(density=np.nan), "density must be positive"),
    (dict(length=0.0), "characteristic lengths must be positive"),
    (dict(length=-1.0), "characteristic lengths must be positive"),
])
def test_bad_input_is_refused_with_zeroed_outputs(change, text):
    nst = change.get("nstatev", NSTATEV)
    nt = change.get("ntens", 6)
    p = props()[:change.get("props_len", 29)]
    state = np.full((2, nst), 0.5)
    de = fortran(np.full((2, nt), 1e-3))
    lengths = np.ones((2, 3))
    lengths[1, 2] = change.get("length", 1.0)
    dens = np.array([1.0, change.get("density", 1.0)])
    if "ndir" in change:
        nb, ndir = 2, change["ndir"]
        nshr = nt - ndir
        z = fortran(np.zeros((nb, nt)))
        dg = fortran(np.zeros((nb, nt + nshr)))
        out = top.vumat_bogenfeld(ndir, 0, 0.0, 1.0, 1e-6, "PLY", fortran(np.zeros((nb, 3))),
                                  fortran(lengths), p, dens, de, fortran(np.zeros((nb, nshr))), np.zeros(nb), z,
                                  dg, fortran(np.zeros((nb, 1))), fortran(np.ones((nb, nt))),
                                  fortran(state), np.ones(nb), np.zeros(nb), np.zeros(nb), z,
                                  dg, fortran(np.zeros((nb, 1))))
        s, st_, ei, ee = out
    else:
        s, st_, ei, ee, _ = call(p, de, np.ones((2, nt)), state, dt=change.get("dt", 1e-6), density=dens,
                                 length=lengths, enerold=np.ones(2))
    assert int(eh.errstat) == -2
    assert eh.errstring.tobytes().decode().strip() == "vumat_bogenfeld: " + text
    assert not s.any() and not ei.any() and not ee.any()
    np.testing.assert_array_equal(st_, state)
    np.testing.assert_array_equal(de, np.full((2, nt), 1e-3))
    eh.rsxerr(True)
