"""Degradation matrix, damage-state schemes, mode coupling, Matzenmiller and
crack-plane tensor degradation, and the crack-band damage parameters of
`_taviro.degradation`.

Oracles: the damage-state scheme rules transcribed below as a data table
and applied by a plain interpreter; numpy inverses of the orthotropic
compliance (undamaged and with the Matzenmiller-Lubliner-Taylor damaged
compliance); a fourth-order einsum route for the crack-plane degradation;
stress rotations written with numpy.
"""

import itertools

import numpy as np
import pytest

from conftest import check_routines

_taviro = pytest.importorskip("_taviro")
dg = _taviro.degradation
eh = _taviro.errorhandling
TaviroError = getattr(_taviro, "__taviro_error")

RNG = np.random.default_rng(4111)


def F(x, dtype=np.float64):
    return np.asfortranarray(np.array(x, dtype=dtype))


def message():
    return eh.errstring.tobytes().decode()


def test_signatures_and_order():
    check_routines("degradation", ["getnyedegradationmatrix", "falcomdegradation", "degradationfrommodes",
                                   "matzenmillerdegradation", "tensordegradation",
                                   "falzondegradationparameters"])
    check_routines("degradation", ["bogenfelddegradation"])


# ---------------------------------------------------------------------------
# Degradation matrix.

FACTORS = np.array([2.0, 3.0, 5.0, 7.0, 11.0, 13.0, 17.0, 19.0, 23.0])
# (row, column) pairs (0-based, Nye) of each factor in a 6 x 6 matrix.
PLACES6 = [[(0, 0)], [(0, 1), (1, 0)], [(1, 1)], [(3, 3)], [(4, 4)], [(5, 5)], [(0, 2), (2, 0)],
           [(1, 2), (2, 1)], [(2, 2)]]


@pytest.mark.parametrize("ntens,psflag", [(6, 1), (6, 0), (4, 1), (4, 0), (3, 1), (3, 0)])
def test_nye_degradation_matrix_places_each_factor(ntens, psflag):
    want = np.ones((ntens, ntens))
    for k, places in enumerate(PLACES6):
        if ntens == 3:
            places = {0: [(0, 0)], 1: [(0, 1), (1, 0)], 2: [(1, 1)], 3: [(2, 2)]}.get(k, [])
        elif ntens == 4 and k in (4, 5):
            continue
        if ntens != 3 and psflag == 0 and k >= 4:
            continue
        for i, j in places:
            want[i, j] = FACTORS[k]
    np.testing.assert_array_equal(dg.getnyedegradationmatrix(F(FACTORS), ntens, psflag), want)
    np.testing.assert_array_equal(dg.getnyedegradationmatrix(F(np.ones(9)), ntens, psflag), 1.0)


@pytest.mark.parametrize("ntens", [5, 2, 1])
def test_nye_degradation_matrix_unsupported_dimension(ntens):
    d = dg.getnyedegradationmatrix(F(FACTORS), ntens)
    assert int(eh.errstat) == -2
    assert message() == "Unsupported dimension in GetNyeDegradationMatrix".ljust(80)
    np.testing.assert_array_equal(d, np.ones((ntens, ntens)))


# ---------------------------------------------------------------------------
# Damage-state schemes.

FLAGS = ["fffiber", "fffiber2", "ffmatrix", "ffmatrix2", "ffdelaml", "ffdelamu", "ffcorecompr", "ffbuckled",
         "fftotal", "fftotal2"]
NAMES = ["de11", "de12", "de22", "dg12", "dg13", "dg23", "de13", "de23", "de33"]
Z = 1e-20

# The scheme rules: (scheme, ply, condition, factors, value), applied in this
# order.  ply: "tape", "woven" or "both"; condition: "a&b" all of, "a|b" any
# of, "a&!b" with b not set, "any" any flag; factors "all" or names; value a
# number or "f_ff", "a_ff", "a_mm", "a_dd".
RULES = [
    (0, "both", "any", "all", Z),
    (1, "both", "fffiber", "de11", "f_ff"),
    (1, "woven", "fffiber2", "de22", "f_ff"),
    (1, "both", "ffcorecompr", "all", Z),
    (2, "both", "fffiber", "de11", "a_ff"),
    (2, "woven", "fffiber2", "de22", "a_ff"),
    (2, "both", "ffdelamu", "dg13 dg23", "a_dd"),
    (2, "tape", "ffdelamu&ffmatrix", "de12 de22 dg12 de23", "a_mm"),
    (2, "woven", "ffdelamu&ffmatrix", "de12 dg12 de13 de23", "a_mm"),
    (2, "woven", "ffdelamu&ffmatrix2", "de12 dg12 de13 de23", "a_mm"),
    (2, "both", "ffcorecompr", "all", Z),
    (3, "both", "ffcorecompr", "all", Z),
    (3, "both", "ffcorecompr", "de33", 0.015),
    (4, "tape", "fffiber", "de11", 0.5),
    (4, "tape", "fffiber", "de12 de22 dg12", 0.1),
    (4, "tape", "ffmatrix", "de12 de22 dg12", 0.1),
    (4, "woven", "fffiber", "de11", 0.5),
    (4, "woven", "fffiber", "de12 dg12", 0.1),
    (4, "woven", "fffiber2", "de22", 0.5),
    (4, "woven", "fffiber2", "de12 dg12", 0.1),
    (4, "woven", "ffmatrix|ffmatrix2", "de12 dg12", 0.1),
    (5, "tape", "fffiber", "de11 de12 de13", 0.5),
    (5, "tape", "fffiber", "dg12 dg13", Z),
    (5, "tape", "ffmatrix", "de12 de22 dg12 dg23 de23", Z),
    (5, "woven", "fffiber", "de11 de12", 0.5),
    (5, "woven", "fffiber&!fffiber2", "dg12 dg13", Z),
    (5, "woven", "fffiber&!fffiber2", "de13", 0.5),
    (5, "woven", "fffiber2", "de12 de22 de23", 0.5),
    (5, "woven", "fffiber2", "dg12 dg23", Z),
    (5, "woven", "fffiber2&fffiber", "de13", 0.5),
    (5, "woven", "fffiber2&fffiber", "dg13", Z),
    (5, "woven", "ffmatrix|ffmatrix2", "de12 dg12 dg13 dg23 de13 de23", Z),
    (5, "both", "ffdelaml|ffdelamu", "dg13 dg23", Z),
    (5, "both", "ffcorecompr", "all", Z),
]


def holds(condition, flags):
    if condition == "any":
        return bool(flags)
    if "|" in condition:
        return any(c in flags for c in condition.split("|"))
    for c in condition.split("&"):
        if c.startswith("!"):
            if c[1:] in flags:
                return False
        elif c not in flags:
            return False
    return True


def combined_reference(flags, rdisc, tape):
    fibre = Z if rdisc == 2.0 else 0.5
    sets = {}
    ff = np.full(9, Z); ff[0] = fibre
    ff2 = np.full(9, Z); ff2[2] = fibre
    delam = np.ones(9); delam[4] = delam[5] = Z
    core = np.full(9, Z); core[8] = 0.015
    total = np.full(9, Z)
    total2 = np.full(9, Z)
    if not tape:
        ff[2] = ff2[0] = total[2] = total2[0] = 1.0
    d = np.ones(9)
    if "fffiber" in flags:
        d = ff.copy()
    for flag, s in [("fffiber2", ff2), ("ffdelamu", delam), ("ffcorecompr", core), ("fftotal", total),
                    ("fftotal2", total2)]:
        if flag == "fffiber2" and tape:
            continue
        if flag in flags:
            d = np.minimum(d, s)
    return d


def falcom_reference(dds, rdisc, scheme, tape, fa=(0.3, 0.3, 0.5, 0.5)):
    d = np.ones(9)
    if np.all(np.asarray(dds) == 0.0):
        return d
    flags = {f for f, v in zip(FLAGS, dds) if v == 1.0}
    params = dict(zip(["f_ff", "a_ff", "a_mm", "a_dd"], fa))
    if 0 <= scheme <= 5:
        for s, ply, cond, names, value in RULES:
            if s != scheme or (ply == "tape" and not tape) or (ply == "woven" and tape):
                continue
            if not holds(cond, flags):
                continue
            v = params[value] if isinstance(value, str) else value
            idx = range(9) if names == "all" else [NAMES.index(n) for n in names.split()]
            for k in idx:
                d[k] = v
    else:
        d = combined_reference(flags, rdisc, tape)
    if "ffbuckled" in flags:
        if rdisc < Z:
            d[:] = Z
        if rdisc < 1.0:
            d = np.where(d != 0.0, d * rdisc, d)
    return d


RDISCS = [1.0, 0.8, 0.0, 1.5, 2.0, 1e-30]


@pytest.mark.parametrize("scheme", [0, 1, 2, 3, 4, 5, 6, -1])
@pytest.mark.parametrize("tape", [True, False])
def test_falcom_schemes_follow_the_rule_table(scheme, tape):
    fa = F([0.31, 0.37, 0.41, 0.43])
    for bits in range(1024):
        dds = F([(bits >> k) & 1 for k in range(10)])
        rdisc = RDISCS[bits % len(RDISCS)]
        got = dg.falcomdegradation(dds, rdisc, scheme, int(tape), fa)
        np.testing.assert_array_equal(got, falcom_reference(dds, rdisc, scheme, tape, tuple(fa)),
                                      err_msg=f"flags {bits:010b}")


def test_falcom_default_parameters_and_edge_cases():
    zero = F(np.zeros(10))
    np.testing.assert_array_equal(dg.falcomdegradation(zero, 0.5, 5, 1), 1.0)
    half = F(np.full(10, 0.5))
    np.testing.assert_array_equal(dg.falcomdegradation(half, 0.5, 0, 1), 1.0)  # 0.5 sets no flag
    fibre = F(np.eye(10)[0])
    assert dg.falcomdegradation(fibre, 1.0, 1, 1)[0] == 0.3
    # The ply user material's matrix damage.
    d = dg.falcomdegradation(F(np.eye(10)[2]), 1.0, 5, 1)
    np.testing.assert_array_equal(d, [1, Z, Z, Z, 1, Z, 1, Z, 1])
    # Buckling knock-down with scheme 5: 0.8 scales, 0 zeroes, 1.5 leaves.
    buck = F(np.eye(10)[7])
    np.testing.assert_array_equal(dg.falcomdegradation(buck, 0.8, 5, 1), 0.8)
    np.testing.assert_array_equal(dg.falcomdegradation(buck, 0.0, 5, 1), 0.0)
    np.testing.assert_array_equal(dg.falcomdegradation(buck, 1.5, 5, 1), 1.0)
    np.testing.assert_array_equal(dg.falcomdegradation(F(np.eye(10)[2]), 1.0, 2, 1), 1.0)
    np.testing.assert_array_equal(dg.falcomdegradation(buck, 0.5, 0, 1), 5e-21)
    # Combined scheme: delamination discounts the transverse shear only.
    np.testing.assert_array_equal(dg.falcomdegradation(F(np.eye(10)[5]), 1.0, 9, 1),
                                  [1, 1, 1, 1, Z, Z, 1, 1, 1])
    assert int(eh.errstat) == 0


# Scheme 5 in the frame of the ply (1 the fibre, 3 the thickness): a fibre
# break (plane normal to 1) carries tau12 and tau13, a crack normal to 2 (the
# matrix crack of a tape, the second fibre family of a woven ply) tau12 and
# tau23; a failed plane loses exactly the shear moduli it carries.  Checked on
# the shear stresses of a damaged Nye stiffness under one shear strain.
G12, G13, G23 = 5000.0, 4500.0, 3500.0


@pytest.mark.parametrize("tape,flags,kept", [
    (True, ["fffiber"], {"23"}),
    (True, ["ffmatrix"], {"13"}),
    (False, ["fffiber"], {"23"}),
    (False, ["fffiber2"], {"13"}),
    (False, ["fffiber", "fffiber2"], set()),
    (False, ["ffmatrix"], set()),
])
def test_falcom_scheme_5_failed_plane_loses_the_shear_it_carries(tape, flags, kept):
    dds = np.zeros(10)
    for f in flags:
        dds[FLAGS.index(f)] = 1.0
    factors = dg.falcomdegradation(F(dds), 1.0, 5, int(tape))
    props = F([140000.0, 9000.0, 9000.0, 0.3, 0.3, 0.45, G12, G13, G23])
    nye = _taviro.lamina.getnyestiffnessmatrix(props, 6)
    damaged = nye * dg.getnyedegradationmatrix(factors, 6)
    for k, (name, g) in enumerate([("12", G12), ("13", G13), ("23", G23)]):
        gamma = np.zeros(6)
        gamma[3 + k] = 1e-3
        tau = damaged @ gamma
        np.testing.assert_array_equal(np.delete(tau, 3 + k), 0.0)
        if name in kept:
            assert tau[3 + k] == pytest.approx(g * 1e-3, rel=1e-14)
        else:
            assert abs(tau[3 + k]) <= 1e-19 * g
    assert int(eh.errstat) == 0


# ---------------------------------------------------------------------------
# Mode coupling and Matzenmiller stiffness.

# E1, E2, E3, G23, G13, G12, nu23, nu13, nu12.
PROPVEC = np.array([140000.0, 9500.0, 9500.0, 3200.0, 5000.0, 5000.0, 0.45, 0.3, 0.3])


def normal_compliance(p, d=(0.0, 0.0, 0.0)):
    """Matzenmiller-Lubliner-Taylor compliance of the normal block."""
    e1, e2, e3, _, _, _, nu23, nu13, nu12 = p
    return np.array([[1 / ((1 - d[0]) * e1), -nu12 / e1, -nu13 / e1],
                     [-nu12 / e1, 1 / ((1 - d[1]) * e2), -nu23 / e2],
                     [-nu13 / e1, -nu23 / e2, 1 / ((1 - d[2]) * e3)]])


def test_matzenmiller_without_damage_inverts_the_compliance():
    c = dg.matzenmillerdegradation(F(PROPVEC), F(np.zeros(3)), 0.0, 0.0, 0.0)
    np.testing.assert_allclose(c[:3, :3], np.linalg.inv(normal_compliance(PROPVEC)), rtol=1e-12)
    np.testing.assert_array_equal(np.diag(c)[3:], 2 * PROPVEC[3:6])
    assert np.all(np.linalg.eigvalsh(c) > 0)
    np.testing.assert_array_equal(c[:3, 3:], 0.0)


@pytest.mark.parametrize("seed", range(4))
def test_matzenmiller_with_damage_inverts_the_damaged_compliance(seed):
    r = np.random.default_rng(seed)
    dn = r.uniform(0, 0.95, 3)
    ds = r.uniform(0, 1, 3)
    c = dg.matzenmillerdegradation(F(PROPVEC), F(dn), *ds)
    np.testing.assert_allclose(c[:3, :3], np.linalg.inv(normal_compliance(PROPVEC, dn)), rtol=1e-10)
    np.testing.assert_allclose(np.diag(c)[3:], 2 * (1 - ds) * PROPVEC[3:6], rtol=1e-15)


def test_matzenmiller_full_fibre_damage_removes_row_and_column_one():
    c = dg.matzenmillerdegradation(F(PROPVEC), F([1.0, 0.2, 0.1]), 0.0, 0.0, 0.0)
    np.testing.assert_array_equal(c[0, :], 0.0)
    np.testing.assert_array_equal(c[:, 0], 0.0)


COUPLING = np.array([
    [1, .5, 0, 0, 0, 0, 0, 0, 0],
    [.5, 1, 0, 0, 0, 0, 0, 0, 0],
    [0, 0, 1, 1, 0, .5, 1, .5, .5],
    [0, 0, 0, 1 / 3, 0, 1 / 3, 0, 1 / 3, 0],
    [0, 0, 0, 0, 1, 0, 0, 0, .5],
    [0, 0, 0, 1 / 3, 0, 1 / 3, 0, 0, 0],
    [1, 1, 1, .5, 0, .5, 1, .5, 0],
    [0, 0, 1, 1, 0, 1, 1, 1, 1],
    [1, 1, 0, .5, 0, .5, 0, .5, 1]])


def test_mode_coupling_cases():
    for acc in (True, False):
        w, _ = dg.degradationfrommodes(acc, F(np.eye(9)[0]))
        np.testing.assert_array_equal(w, [1, .5, 0, 0, 0, 0, 1, 0, 1])
    w, _ = dg.degradationfrommodes(True, F(np.ones(9)))
    assert w[2] == 4.5
    modes = RNG.uniform(0, 1, 9)
    w, _ = dg.degradationfrommodes(True, F(modes))
    np.testing.assert_allclose(w, COUPLING @ modes, rtol=1e-15)
    w, _ = dg.degradationfrommodes(False, F(modes))
    np.testing.assert_array_equal(w, (COUPLING * modes).max(axis=1))
    nan_modes = modes.copy()
    nan_modes[0] = np.nan
    w, _ = dg.degradationfrommodes(False, F(nan_modes))
    np.testing.assert_array_equal(w[1:], (COUPLING * modes)[1:].max(axis=1))
    assert w[0] == COUPLING[0, 1] * modes[1]
    w, _ = dg.degradationfrommodes(False, F(np.full(9, np.nan)))
    assert np.all(np.isnan(w))


@pytest.mark.parametrize("effort", [(1.0, 1.0, 1.0), (-1.0, 2.0, 0.0), (0.0, -3.0, 1.0)])
def test_mode_coupling_stiffness_selects_tension_or_compression(effort):
    modes = RNG.uniform(0, 0.3, 9)
    moduli = np.array([140e3, 120e3, 9e3, 25e3, 9.5e3, 26e3, 3.2e3, 5.0e3, 5.1e3])
    vnu = np.array([0.45, 0.3, 0.31])
    w, c = dg.degradationfrommodes(True, F(modes), F(moduli), F(vnu), F(effort))
    pick = [0 if effort[i] > 0 else 1 for i in range(3)]
    props = [moduli[2 * i + pick[i]] for i in range(3)] + list(moduli[6:]) + list(vnu)
    dn = [w[2 * i + pick[i]] for i in range(3)]
    want = dg.matzenmillerdegradation(F(props), F(dn), w[7], w[8], w[6])
    np.testing.assert_array_equal(c, want)
    assert c[3, 3] == 2 * (1 - w[7]) * moduli[6]


# ---------------------------------------------------------------------------
# Crack-plane tensor degradation.

VOIGT = [(0, 0), (1, 1), (2, 2), (1, 2), (0, 2), (0, 1)]


def to_tensor(c6):
    t = np.zeros((3, 3, 3, 3))
    for a, (i, j) in enumerate(VOIGT):
        for b, (k, l) in enumerate(VOIGT):
            for p, q in {(i, j), (j, i)}:
                for r, s in {(k, l), (l, k)}:
                    t[p, q, r, s] = c6[a, b]
    return t


def rot_x(a):
    c, s = np.cos(a), np.sin(a)
    return np.array([[1, 0, 0], [0, c, -s], [0, s, c]])


def tensor_route(c6, angle, d, base, nn):
    r = rot_x(angle)
    t = np.einsum("oi,pj,qk,tl,opqt->ijkl", r, r, r, r, to_tensor(c6))
    idx = np.indices((3, 3, 3, 3))
    n = (idx == base - 1).sum(axis=0)
    f = np.where(n > 0, 1 - d, 1.0)
    if nn == -1:
        f = np.where((idx[0] == idx[1]) & (idx[2] == idx[3]), 1.0, f)
    t = t * f
    rb = rot_x(-angle)
    t = np.einsum("oi,pj,qk,tl,opqt->ijkl", rb, rb, rb, rb, t)
    return np.array([[t[i, j, k, l] for (k, l) in VOIGT] for (i, j) in VOIGT])


def random_stiffness(seed):
    a = np.random.default_rng(seed).normal(size=(6, 6))
    return F(a @ a.T + 6 * np.eye(6))


@pytest.mark.parametrize("angle", [0.0, 0.3, -1.1, np.pi / 2, 2.5])
def test_tensor_degradation_without_damage_returns_the_input(angle):
    c = random_stiffness(1)
    np.testing.assert_allclose(dg.tensordegradation(c, angle, 0.0, 2, 1), c, rtol=1e-12, atol=1e-12)


@pytest.mark.parametrize("angle,d,base,nn", [(0.4, 0.3, 2, 1), (-0.9, 0.7, 3, -1), (1.3, 0.5, 1, 1),
                                             (0.0, 1.0, 2, -1), (2.2, 0.15, 2, 0)])
def test_tensor_degradation_equals_the_einsum_route(angle, d, base, nn):
    c = random_stiffness(int(10 * d))
    np.testing.assert_allclose(dg.tensordegradation(c, angle, d, base, nn), tensor_route(c, angle, d, base, nn),
                               rtol=1e-12, atol=1e-12 * np.abs(c).max())


def test_tensor_degradation_halving_pattern():
    c = random_stiffness(2)
    got = dg.tensordegradation(c, 0.0, 0.5, 2, 1)
    has2 = np.array([1 in VOIGT[a] for a in range(6)])
    want = np.where(has2[:, None] | has2[None, :], 0.5 * c, c)
    np.testing.assert_allclose(got, want, rtol=1e-14)
    closed = dg.tensordegradation(c, 0.0, 0.5, 2, -1)
    assert closed[0, 1] == pytest.approx(c[0, 1], rel=1e-14)
    assert closed[1, 1] == pytest.approx(c[1, 1], rel=1e-14)
    assert closed[3, 3] == pytest.approx(0.5 * c[3, 3], rel=1e-14)
    assert closed[5, 5] == pytest.approx(0.5 * c[5, 5], rel=1e-14)


@pytest.mark.parametrize("base", [0, 4, -1])
def test_tensor_degradation_refuses_axes_outside_one_to_three(base):
    with pytest.raises(TaviroError):
        dg.tensordegradation(random_stiffness(0), 0.1, 0.5, base, 1)


# ---------------------------------------------------------------------------
# Crack-band damage parameters.

def rotated(v, phi):
    """Nye vector turned by phi about axis 1 (R^T S R), tensor components."""
    s = np.array([[v[0], v[3], v[4]], [v[3], v[1], v[5]], [v[4], v[5], v[2]]])
    r = rot_x(phi)
    t = r.T @ s @ r
    return np.array([t[0, 0], t[1, 1], t[2, 2], t[0, 1], t[0, 2], t[1, 2]])


GC = np.array([0.3, 1.2, 0.8, 0.9])
LENGTHS = np.array([1.0, 0.5, 0.4])


def band(phi):
    lm = LENGTHS[1] / abs(np.cos(phi))
    if lm > np.hypot(LENGTHS[1], LENGTHS[2]):
        lm = LENGTHS[2] / abs(np.sin(phi))
    return lm


def mixed(t):
    return (max(t[0], 0) ** 2 * GC[0] + max(-t[0], 0) ** 2 * GC[1] + t[1] ** 2 * GC[2] + t[2] ** 2 * GC[3]) / (
        t @ t)


def falzon(stress, strain, phi, w=0.0, epsi=0.0, epsu=0.0, sigi=0.0, gmix=0.0, gc=GC, lengths=LENGTHS):
    state = [np.array(x, dtype=float) for x in (epsi, epsu, sigi, gmix, w)]
    dsix = F(np.full(6, 7.0))
    dg.falzondegradationparameters(F(stress), F(strain), phi, dsix, *state[:4], state[4], F(gc), F(lengths))
    return dsix, [float(x) for x in state]


@pytest.mark.parametrize("phi", [0.0, 0.5, 0.9, -0.7])
def test_falzon_onset_and_later_call(phi):
    stress = np.array([10.0, 40.0, -5.0, 12.0, 3.0, 8.0])
    strain = stress / 1000.0
    sr = rotated(stress, phi)
    er = rotated(np.concatenate([strain[:3], 0.5 * strain[3:]]), phi)  # engineering shears: the strain rule
    er[3:] *= 2
    t = np.array([sr[1], sr[3], sr[5]])
    eps = np.linalg.norm([max(er[1], 0), er[3], er[5]])
    dsix, (epsi, epsu, sigi, gmix, w) = falzon(stress, strain, phi)
    assert epsi == pytest.approx(eps, rel=1e-13)
    assert sigi == pytest.approx(np.linalg.norm(t), rel=1e-13)
    assert gmix == pytest.approx(mixed(t), rel=1e-13)
    lm = band(phi)
    assert lm >= 0.001
    # the regularised final strain stands at this band length (0.5 mm and more)
    assert epsu == pytest.approx(max(2 * gmix / (sigi * lm), 1.1 * epsi), rel=1e-13)
    assert w == pytest.approx(0.0, abs=1e-15)
    assert dsix[0] == 7.0
    np.testing.assert_allclose(dsix[1:], 1.0, rtol=1e-12)

    # A later call at twice the strain: the stored onset values stay, the
    # damage follows the bilinear law with the crack-band length.
    dsix, (epsi2, epsu2, sigi2, gmix2, w2) = falzon(2 * stress, 2 * strain, phi, w=1e-9, epsi=epsi, epsu=epsu,
                                                    sigi=sigi, gmix=gmix)
    assert (epsi2, sigi2, gmix2, epsu2) == (epsi, sigi, gmix, epsu)
    want_w = min(max(epsu2 / (epsu2 - epsi) * (1 - epsi / (2 * eps)), 1e-9, 0), 1)
    assert w2 == pytest.approx(want_w, rel=1e-12)
    s2 = rotated(2 * stress, phi)
    deg = s2.copy()
    deg[1] -= max(deg[1], 0) * w2
    deg[3] *= 1 - w2
    deg[5] *= 1 - w2
    back = rotated(deg, -phi)
    d2, d3 = back[1] / (2 * stress[1]), back[2] / (2 * stress[2])
    np.testing.assert_allclose(dsix[1:], [d2, d3, d2, d3, d2 + d3 - d2 * d3], rtol=1e-12)


def falzon_path(stress, strain, phi, scale_len, scale_stress, loads):
    """An onset call at (stress, strain), then calls along the same strain
    path scaled by `loads` (each with the stored onset values and the damage
    so far, a tiny one before the first); lengths, stresses and energies in
    the units of the scales (N-mm-MPa: 1, 1; N-m-Pa: 1e-3, 1e6)."""
    gc, lengths = GC * scale_stress * scale_len, LENGTHS * scale_len
    _, (epsi, epsu, sigi, gmix, w) = falzon(stress * scale_stress, strain, phi, gc=gc, lengths=lengths)
    w, damage = 1e-300, []
    for lam in loads:
        _, (_, _, _, _, w) = falzon(lam * stress * scale_stress, lam * strain, phi, w=w, epsi=epsi, epsu=epsu,
                                    sigi=sigi, gmix=gmix, gc=gc, lengths=lengths)
        damage.append(w)
    return epsi, epsu, sigi, gmix, np.array(damage)


@pytest.mark.parametrize("phi", [0.3, 0.0, -0.9])
def test_falzon_crack_band_is_free_of_the_units_and_dissipates_its_energy(phi):
    """The same crack in N-mm-MPa and in N-m-Pa (element lengths 1, 0.5,
    0.4 mm) damages alike along a path, and the band dissipates the mixed-mode
    energy per crack area: lm times the area under the crack-face traction
    (linear to the onset, then (1 - w) sigma_i eps / eps_i) is gmix."""
    stress = np.array([10.0, 40.0, -5.0, 12.0, 3.0, 8.0])
    strain = stress / 10000.0
    loads = np.linspace(1.0, 60.0, 5901)
    mm = falzon_path(stress, strain, phi, 1.0, 1.0, loads)
    si = falzon_path(stress, strain, phi, 1e-3, 1e6, loads)
    np.testing.assert_allclose(si[4], mm[4], rtol=1e-12, atol=1e-14)
    epsi, epsu, sigi, gmix, w = mm
    assert si[0] == pytest.approx(epsi, rel=1e-14) and si[1] == pytest.approx(epsu, rel=1e-12)
    lm = band(phi)
    assert 2 * gmix / (sigi * lm) > 1.1 * epsi and w[-1] == 1.0 and 0.0 < w[len(w) // 20] < 1.0
    traction = (1.0 - w) * sigi * loads
    energy = lm * (0.5 * sigi * epsi + np.trapezoid(traction, loads * epsi))
    assert energy == pytest.approx(gmix, rel=1e-5)
