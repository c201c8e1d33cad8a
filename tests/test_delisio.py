"""Strip model of a delaminated specimen and its fracture laws (`_taviro.delisio`).

The strip model is checked against

* its balance identities: force and moment balance across the width, the
  shed force of a buckled sublaminate taken up by the sublaminates and the
  intact strips;
* closed forms: plain elastic energies, the buckling force of the
  sublaminate, LEFM of a centre crack, K^2 / E (Irwin);
* a numpy re-computation of the energy release rates of the strip model
  from its equations, fed with laminate stiffness of `_taviro.laminate`;
* mirror symmetry of a centred delamination.
"""

import numpy as np
import pytest
from hypothesis import assume, given, settings
from hypothesis import strategies as st

from conftest import check_routines

_taviro = pytest.importorskip("_taviro")
dl = _taviro.delisio
lt = _taviro.laminate

FAST = settings(max_examples=60, deadline=None)
PI2 = 9.869604401089358

PLY = np.array([140e3, 9e3, 9e3, 0.3, 0.3, 0.45, 4.6e3, 4.6e3, 3.1e3])  # MPa
finite = st.floats(-1e3, 1e3, allow_nan=False)
positive = st.floats(0.5, 50.0)


def F(x):
    return np.asfortranarray(np.array(x, dtype=float))


def stack_abd(angles, t=0.125, first=None, last=None):
    """ABD of plies first..last (1-based) taken alone."""
    n = len(angles)
    pe = F(np.tile(PLY[:, None], (1, n)))
    ang, th = F(angles), F([t] * n)
    run = np.array([first or 1, last or n], dtype=np.int32)
    x = [lt.getsublaminatexmatrix(c, pe, ang, th, run) for c in "ABD"]
    return lt.getabdmatrix(*x)


def specimen(angles, interface, strain):
    dof = F([strain, 0, 0, 0, 0, 0])
    abd = stack_abd(angles)
    s1 = stack_abd(angles, first=1, last=interface)
    s2 = stack_abd(angles, first=interface + 1, last=len(angles))
    abdsub = F(np.stack([s1, s2]))
    fc = F(np.stack([abd @ dof, s1 @ dof, s2 @ dof]))
    return dof, abd, abdsub, fc


QI = [45, -45, 0, 90, 90, 0, -45, 45]


def test_routines_are_exposed_in_order():
    from conftest import read_tsv

    names = [r[1] for r in read_tsv("signatures.tsv") if r[0] == "delisio"]
    check_routines("delisio", names)


# --------------------------------------------------------------------------
# Elastic energies.

def test_linear_elastic_energy_is_half_the_quadratic_form():
    rng = np.random.default_rng(1)
    m = rng.normal(size=(6, 6))
    x = rng.normal(size=6)
    assert dl.linearelasticenergy(F(x), F(m), 3.0) == pytest.approx(1.5 * x @ m @ x, rel=1e-13)
    # fewer components: the leading block
    assert dl.linearelasticenergy(F(x), F(m[:4, :4]), 2.0, 4) == pytest.approx(x[:4] @ m[:4, :4] @ x[:4], rel=1e-13)


@pytest.mark.parametrize("row, col", [(1, 0), (0, 2), (3, 3), (2, 1), (0, 0)])
def test_reduced_energy_drops_one_row_and_one_column(row, col):
    rng = np.random.default_rng(row * 7 + col)
    m = rng.normal(size=(3, 3))
    x = rng.normal(size=3)
    mr = m.copy()
    if col:
        mr[:, col - 1] = 0
    if row:
        mr[row - 1, :] = 0
    got = dl.reducedelasticenergy(F(x), F(m), 17.0, row, col)
    assert got == pytest.approx(0.5 * x @ mr @ x, rel=1e-12, abs=1e-14)


@FAST
@given(st.lists(finite, min_size=6, max_size=6), st.lists(finite, min_size=36, max_size=36),
       st.floats(1e-3, 1e3))
def test_reduced_energy_with_nothing_zeroed_is_linear_energy_per_area(x, m, area):
    x, m = F(x), F(np.reshape(m, (6, 6)))
    ref = dl.linearelasticenergy(x, m, area) / area
    assert dl.reducedelasticenergy(x, m, area, 0, 0) == pytest.approx(ref, rel=1e-9, abs=1e-6)


# --------------------------------------------------------------------------
# Force and moment balance.

@FAST
@given(finite, finite, positive, positive, positive, st.floats(-3, 3))
def test_momentum_balance_identities(n11, nsub, b, wl, wr, e):
    w = wl + wr + 2 * b
    el, er = (b - e) / 2 + w / 4, (b + e) / 2 + w / 4
    # The lever arms divide: an offset that puts the force on a strip's edge
    # (eL or eR = 0) has no balance.
    assume(min(abs(el), abs(er)) > 1e-6 * w)
    nl, nr = dl.momentumbalance(n11, nsub, b, wr, wl, w, e)
    ftot, fsub = n11 * w, 2 * b * nsub
    scale = abs(ftot) + abs(fsub) + 1.0
    assert nl * wl + nr * wr == pytest.approx(ftot - fsub, abs=1e-9 * scale)
    assert nr * wr * er - nl * wl * el == pytest.approx(ftot * e, abs=1e-9 * scale * w)


def test_momentum_balance_centred_gives_equal_strips():
    nl, nr = dl.momentumbalance(-50.0, -20.0, 10.0, 40.0, 40.0, 100.0, 0.0)
    assert nl == pytest.approx(nr, rel=1e-15)
    assert nl == pytest.approx((-5000.0 + 400.0) / 80.0)


def _transfer_args(n1, n2, r=0.0, lw=30.0, rw=40.0, t=20.0):
    dof, abd, abdsub, fc = specimen(QI, 2, -0.004)
    return abd, abdsub, fc, n1, n2, 999.0, lw, rw, t, lw + rw + t, 5.0, r


def test_force_transfer_without_buckling_changes_nothing():
    abd, abdsub, fc, *_ = _transfer_args(0, 0)
    n1, n2 = fc[1, 0] - 1.0, fc[2, 0] - 2.0  # more compressive than the force cases
    out = dl.forcetransfer(*_transfer_args(n1, n2))
    nl, nr, s1, s2, dd, ie1, ie2 = out
    assert (s1, s2, dd, ie1, ie2) == (n1, n2, 0.0, 0.0, 0.0)
    ref = dl.momentumbalance(fc[0, 0], n1 + n2, 10.0, 40.0, 30.0, 90.0, 5.0)
    assert (nl, nr) == pytest.approx(ref, rel=1e-14)


@FAST
@given(st.floats(0.0, 1.0), st.floats(0.05, 0.95), st.floats(0.05, 0.95), st.floats(0.0, 1.0),
       st.booleans(), st.booleans())
def test_force_transfer_conserves_the_shed_force(r, f1, f2, width_share, buck1, buck2):
    abd, abdsub, fc, *_ = _transfer_args(0, 0)
    n1 = fc[1, 0] * (f1 if buck1 else 1.0 + f1)
    n2 = fc[2, 0] * (f2 if buck2 else 1.0 + f2)
    lw, rw, t = 10 + 50 * width_share, 60 - 50 * width_share, 20.0
    nl, nr, s1, s2, dd, ie1, ie2 = dl.forcetransfer(*_transfer_args(n1, n2, r, lw, rw, t))
    shed = (fc[1, 0] - n1 + fc[2, 0] - n2) * t
    if not (buck1 or buck2):
        assert dd == 0.0 and (s1, s2) == (n1, n2)
        return
    taken = (s1 - n1 + s2 - n2) * t + abd[0, 0] * (lw + rw) * dd
    assert taken == pytest.approx(shed, rel=1e-10, abs=1e-10 * abs(fc[0, 0]) * t)
    # a buckled sublaminate takes r A11 per unit strain, an intact one A11
    for s, n, sub, b in ((s1, n1, 0, buck1), (s2, n2, 1, buck2)):
        c = abdsub[sub, 0, 0] * (r if b else 1.0)
        assert s - n == pytest.approx(c * dd, rel=1e-12, abs=1e-12 * abs(n))
    assert ie1 == pytest.approx((n1 + s1) * dd / 2, rel=1e-12, abs=1e-300)


def test_equivalent_displacement_closed_form():
    abd = np.eye(6) * 2.0
    dof = F([-0.01, 0, 0, 0, 0, 0])
    # both strips at the applied strain: 2 a eps0
    got = dl.equivdisp(F(abd), 5.0, 3.0, 20.0, dof, 123.0, -0.02, -0.02, 7.0, 7.0)
    assert got == pytest.approx(2 * 5.0 * -0.01, rel=1e-14)
    got = dl.equivdisp(F(abd), 5.0, 3.0, 20.0, dof, 0.0, -0.04, 0.0, 7.0, 7.0)
    assert got == pytest.approx(-0.1 * np.sqrt(4 * 7 / 14), rel=1e-14)


# --------------------------------------------------------------------------
# Sublaminate energy and buckling.

def buckling_force(abd, a, b):
    A, B, D = abd[:3, :3], abd[:3, 3:], abd[3:, 3:]
    Dt = D - B.T @ np.linalg.solve(A, B)
    d11, d22, d12, d66 = Dt[0, 0], Dt[1, 1], Dt[0, 1], Dt[2, 2]
    k = PI2 / (2 * b) ** 2
    r = np.sqrt(d11 * d22)
    return -(k / 2) * (2 * (d12 + 2 * d66) + 6.53 * r + 2.62 * d11 * b**2 / a**2 + 2.62 * (d12 + 2 * d66))


def test_isotropic_plate_buckling_force():
    # isotropic plate: D11 = D22 = D12 + 2 D66 = D, so Nb = -(pi^2 D / w^2)(11.15 + 2.62 b^2/a^2) / 2
    E, nu, h = 70e3, 0.3, 1.0
    D = E * h**3 / (12 * (1 - nu**2))
    abd = np.zeros((6, 6))
    abd[:3, :3] = E * h / (1 - nu**2) * np.array([[1, nu, 0], [nu, 1, 0], [0, 0, (1 - nu) / 2]])
    abd[3:, 3:] = abd[:3, :3] * h**2 / 12
    a, b = 20.0, 5.0
    dof = F([-1.0, 0, 0, 0, 0, 0])  # far beyond buckling
    forces = F(abd @ dof)
    e, nsub, buck = dl.energysublaminat(F(abd), dof, a, b, forces)
    nb = -(np.pi**2 * D / (2 * b) ** 2) * (11.15 + 2.62 * (b / a) ** 2) / 2
    assert buck and nsub == pytest.approx(nb, rel=1e-12)


@pytest.mark.parametrize("strain", [-0.0005, 0.002])
def test_unbuckled_sublaminate_keeps_its_force_and_plain_energy(strain):
    dof, abd, abdsub, fc = specimen(QI, 4, strain)
    s1, f1 = F(abdsub[0]), F(fc[1])
    e, nsub, buck = dl.energysublaminat(s1, dof, 5.0, 5.0, f1)
    assert not buck
    assert nsub == f1[0]
    assert e == pytest.approx(0.5 * 100.0 * dof @ s1 @ dof, rel=1e-13)


@pytest.mark.parametrize("strain", [-0.004, -0.01, -0.05])
def test_buckled_sublaminate_without_postbuckling_stiffness_keeps_the_buckling_force(strain):
    dof, abd, abdsub, fc = specimen(QI, 2, strain)
    s1, f1 = F(abdsub[0]), F(fc[1])
    a, b = 15.0, 10.0
    nb = buckling_force(s1, a, b)
    e, nsub, buck = dl.energysublaminat(s1, dof, a, b, f1)
    assert buck and nsub == pytest.approx(nb, rel=1e-10)
    # energy at the buckling strain plus the buckling force over the rest of the shortening
    eb = dof * nb / f1[0]
    area = 4 * a * b
    ref = 0.5 * area * eb @ s1 @ eb + area * (dof[0] - eb[0]) * nb
    assert e == pytest.approx(ref, rel=1e-10)


def test_buckled_sublaminate_with_postbuckling_stiffness_and_knockdown():
    dof, abd, abdsub, fc = specimen(QI, 2, -0.01)
    s1, f1 = F(abdsub[0]), F(fc[1])
    a, b, r, kd = 15.0, 10.0, 0.3, 0.8
    nb0 = buckling_force(s1, a, b)
    eb = dof * nb0 / f1[0]
    eb[0] *= kd
    nb = eb[0] * s1[0, 0]
    d = dof[0] - eb[0]
    e, nsub, buck = dl.energysublaminat(s1, dof, a, b, f1, kd, r)
    assert buck
    assert nsub == pytest.approx(nb + r * s1[0, 0] * d, rel=1e-10)
    area = 4 * a * b
    # mean force (Nb + nsub) / 2 over the strain beyond buckling
    ref = 0.5 * area * eb @ s1 @ eb + area * d * (nb + nsub) / 2
    assert e == pytest.approx(ref, rel=1e-10)


def buckled_expression(s, dof, a, b, bf=1.0, r=0.0):
    """Energy of the buckled strip written out: the elastic energy at the
    buckling strain state plus the mean axial force over the strain beyond
    it; with its force and the buckling strain state."""
    f1 = (s @ dof)[0]
    nb = buckling_force(s, a, b)
    eb = dof * nb / f1
    if bf != 1:
        eb[0] *= bf
        nb = eb[0] * s[0, 0]
    d = dof[0] - eb[0]
    n = nb + r * s[0, 0] * d
    area = 4 * a * b
    return 0.5 * area * eb @ s @ eb + area * d * (nb + n) / 2, n, nb


TURN = np.block([[np.ones((3, 3)), -np.ones((3, 3))], [-np.ones((3, 3)), np.ones((3, 3))]])
METRE = np.block([[np.full((3, 3), 1e3), np.ones((3, 3))], [np.ones((3, 3)), np.full((3, 3), 1e-3)]])


def loaded_sublaminates(rng, count, biaxial):
    """Random laminates under an applied line force Nx (and Ny), each
    sublaminate over a random rectangle, with the six strains and
    curvatures of the whole laminate under that force."""
    cases = []
    for _ in range(count):
        n = int(rng.integers(3, 11))
        angles = list(rng.choice(np.arange(-75, 91, 15), n).astype(float))
        k = int(rng.integers(1, n))
        abd = stack_abd(angles)
        force = np.zeros(6)
        force[0] = -1.0
        if biaxial:
            force[1] = -rng.uniform(0.1, 1.0)
        dof = np.linalg.solve(abd, force)
        dof = F(dof * rng.uniform(0.002, 0.02) / abs(dof[0]))
        a, b = rng.uniform(3.0, 25.0, 2)
        for first, last in ((1, k), (k + 1, n)):
            cases.append((stack_abd(angles, first=first, last=last), dof, a, b))
    return cases


@pytest.mark.parametrize("bf", [1.0, 0.8, 1.2])
@pytest.mark.parametrize("biaxial", [False, True], ids=["uniaxial", "biaxial"])
@pytest.mark.parametrize("r", [0.0, 0.3])
def test_buckling_never_stores_more_than_the_flat_sublaminate(bf, biaxial, r):
    """At a given strain the energy of a buckled sublaminate is the smaller of
    its buckled expression and the energy of the same sublaminate held flat;
    the force stays the buckling force (plus the postbuckling share).  The
    part turned over, or written in other units, gives the same answer."""
    rng = np.random.default_rng(4099 + int(10 * bf) + 7 * biaxial + int(10 * r))
    above = below = 0
    for s, dof, a, b in loaded_sublaminates(rng, 150, biaxial):
        f1 = F(s @ dof)
        flat = 0.5 * 4 * a * b * dof @ s @ dof
        e, nsub, buck = dl.energysublaminat(s, dof, a, b, f1, bf, r)
        expr, n, nb = buckled_expression(s, dof, a, b, bf, r)
        # the same part turned over (B and the curvatures change sign) and
        # in N and m instead of N and mm stores the same energy
        over, dover = s * TURN, F(dof * np.r_[1, 1, 1, -1, -1, -1])
        got = dl.energysublaminat(F(over), dover, a, b, F(over @ dover), bf, r)
        assert got[2] == buck and got[:2] == pytest.approx((e, nsub), rel=1e-9, abs=1e-12 * abs(flat))
        si, di = F(s * METRE), F(dof * np.r_[1, 1, 1, 1e3, 1e3, 1e3])
        got = dl.energysublaminat(si, di, a / 1e3, b / 1e3, F(si @ di), bf, r)
        assert got[2] == buck
        assert got[0] * 1e3 == pytest.approx(e, rel=1e-9) and got[1] / 1e3 == pytest.approx(nsub, rel=1e-9)
        if not buck:
            assert f1[0] > nb and nsub == f1[0]
            assert e == pytest.approx(flat, rel=1e-12)
            continue
        assert f1[0] <= nb * (1 + 1e-12)
        assert nsub == pytest.approx(n, rel=1e-10, abs=1e-12 * abs(nb))
        assert e <= flat * (1 + 1e-12)
        assert e == pytest.approx(min(expr, flat), rel=1e-10)
        above += expr > flat * (1 + 1e-9)
        below += expr < flat * (1 - 1e-9)
    assert above > 0 and below > 0    # both branches of the rule are met


@pytest.mark.parametrize("bf", [1.0, 0.8, 1.2])
def test_energy_rises_with_the_load_through_buckling(bf):
    """A [30/30] sublaminate at the bottom of [30/30/0/30/30/-30/90/45] under
    the strains of the laminate loaded by Nx alone (its own Ny compressive):
    along this load path the energy rises steadily, never above the flat
    sublaminate, with no jump where the (knocked-down) buckling strain is
    crossed.  That holds for this laminate and load only: with a factor
    other than 1 the energy of other sublaminates and load directions can
    drop where buckling sets in (the reference shows one)."""
    angles = [30, 30, 0, 30, 30, -30, 90, 45]
    unit = np.linalg.solve(stack_abd(angles), [-1.0, 0, 0, 0, 0, 0])
    s = stack_abd(angles, first=1, last=2)
    a, b = 8.858, 14.45
    path = []
    for eps in np.linspace(0.0005, 0.02, 300):
        dof = F(unit * eps / abs(unit[0]))
        e, nsub, buck = dl.energysublaminat(s, dof, a, b, F(s @ dof), bf)
        flat = 0.5 * 4 * a * b * dof @ s @ dof
        assert e <= flat * (1 + 1e-12)
        path.append((buck, e))
    buck = np.array([p[0] for p in path])
    energy = np.array([p[1] for p in path])
    assert buck.any() and not buck.all() and (np.diff(buck.astype(int)) >= 0).all()
    assert (np.diff(energy) > 0).all()


# --------------------------------------------------------------------------
# Energy release rates.

def ref_err(dof, abd, abdsub, fc, a, b, W, L, e=0.0, da=1.0, db=0.1, bf=1.0, r=0.0):
    """The strip model's energy release rates recomputed in numpy."""
    up = 0.5 * dof @ abd @ dof
    F0, a11, eps0 = fc[0, 0], abd[0, 0], dof[0]

    def sub(i, ah, bh):
        s, f1 = abdsub[i], fc[i + 1, 0]
        nb = buckling_force(s, ah, bh)
        eb = dof * nb / f1
        if bf != 1:
            eb[0] *= bf
            nb = eb[0] * s[0, 0]
        area = 4 * ah * bh
        flat = 0.5 * area * dof @ s @ dof
        if f1 <= nb:
            d = dof[0] - eb[0]
            n = r * s[0, 0] * d + nb
            return min(0.5 * area * eb @ s @ eb + area * d * (nb + n) / 2, flat), n
        return flat, f1

    def transfer(p1, p2, lw, rw, t, off):
        f1, f2 = fc[1, 0], fc[2, 0]
        c = [abdsub[i, 0, 0] * (r if p > f else 1.0) for i, (p, f) in enumerate(((p1, f1), (p2, f2)))]
        dd = ie1 = ie2 = 0.0
        n1, n2 = p1, p2
        if p1 > f1 or p2 > f2:
            dd = (f1 - p1 + f2 - p2) * t / ((c[0] + c[1]) * t + a11 * (lw + rw))
            n1, n2 = p1 + c[0] * dd, p2 + c[1] * dd
            ie1, ie2 = (p1 + n1) * dd / 2, (p2 + n2) * dd / 2
        bb = t / 2
        fsub, ftot = 2 * bb * (n1 + n2), F0 * W
        el, er = (bb - off) / 2 + W / 4, (bb + off) / 2 + W / 4
        nl = (ftot - off * fsub / el - fsub) / (er / el + 1) / lw
        nr = (ftot + off * fsub / er - fsub) / (el / er + 1) / rw
        return nl, nr, ie1, ie2

    wl, wr = W / 2 - b - e, W / 2 - b + e
    al, ar, at = 2 * a * wl, 2 * a * wr, (L - 2 * a) * W

    def case(ah, bh, lw, rw, off, areas, lfree):
        (e1, p1), (e2, p2) = sub(0, ah, bh), sub(1, ah, bh)
        nl, nr, ie1, ie2 = transfer(p1, p2, lw, rw, 2 * bh, off)
        aL, aT, aR = areas
        energy = up * aL * (nl / F0) ** 2 + up * aT + up * aR * (nr / F0) ** 2 + e1 + e2 + 4 * ah * bh * (ie1 + ie2)
        s = np.sqrt(((nl / (a11 * eps0)) ** 2 * lw + (nr / (a11 * eps0)) ** 2 * rw) / (W - 2 * bh))
        return energy, 2 * ah * s * eps0 + lfree * eps0

    i0, x0 = case(a, b, wl, wr, e, (al, at, ar), L)
    ia, xa = case(a + da, b, wl, wr, e, (al + 2 * da * wl, at - 2 * da * W, ar + 2 * da * wr), L - 2 * da)
    bw = b + db
    iw, xw = case(a, bw, wl - db, wr - db, e, (al - 2 * a * db, at, ar - 2 * a * db), L)
    il, xl = case(a, bw, wl - 2 * db, wr, e + db, (al - 4 * a * db, at, ar), L)
    ir, xr = case(a, bw, wl, wr - 2 * db, e - db, (al, at, ar - 4 * a * db), L)
    fw = F0 * W
    return ((i0 - ia + fw * (xa - x0)) / (4 * b * da), (i0 - iw + fw * (xw - x0)) / (4 * a * db),
            (i0 - il + fw * (xl - x0)) / (4 * a * db), (i0 - ir + fw * (xr - x0)) / (4 * a * db))


@pytest.mark.parametrize("strain, interface, e, kw", [
    (-0.004, 2, 0.0, {}),
    (-0.004, 2, 7.0, {"da_in": 0.1, "db_in": 0.2}),
    (-0.008, 1, -5.0, {"r_in": 0.2}),
    (-0.006, 3, 3.0, {"buckfactor_in": 0.7, "r_in": 0.1}),
    (-0.0005, 4, 2.0, {}),       # nothing buckled
    (0.003, 2, 0.0, {}),          # tension
])
def test_energy_release_rates_follow_the_strip_model(strain, interface, e, kw):
    dof, abd, abdsub, fc = specimen(QI, interface, strain)
    a, b, W, L = 12.0, 9.0, 60.0, 150.0
    got = dl.energyreleaserate(dof, abd, abdsub, a, b, W, L, 12345.0, fc, e_in=e, **kw)
    ref = ref_err(dof, abd, abdsub, fc, a, b, W, L, e=e, da=kw.get("da_in", 1.0), db=kw.get("db_in", 0.1),
                  bf=kw.get("buckfactor_in", 1.0), r=kw.get("r_in", 0.0))
    scale = max(abs(x) for x in ref)
    assert got == pytest.approx(ref, rel=1e-7, abs=1e-9 * scale)


@pytest.mark.parametrize("bf, r, strain", [(1.0, 0.0, -0.0012), (0.8, 0.0, -0.002), (1.2, 0.2, -0.002)])
def test_energy_release_rates_under_an_applied_force(bf, r, strain):
    """A laminate loaded by Nx alone strains in all six components; the
    bottom [30/30] sublaminate is then buckled with an expression above its
    flat energy at the base size, and the rates follow the strip model whose
    buckled sublaminates store no more than flat."""
    angles = [30, 30, 0, 30, 30, -30, 90, 45]
    abd = stack_abd(angles)
    dof = np.linalg.solve(abd, [-1.0, 0, 0, 0, 0, 0])
    dof = F(dof * strain / dof[0])
    s1, s2 = stack_abd(angles, first=1, last=2), stack_abd(angles, first=3, last=8)
    abdsub = F(np.stack([s1, s2]))
    fc = F(np.stack([abd @ dof, s1 @ dof, s2 @ dof]))
    a, b, W, L = 8.858, 14.45, 60.0, 150.0
    expr, _, _ = buckled_expression(s1, dof, a, b, bf, r)
    assert expr > 0.5 * 4 * a * b * dof @ s1 @ dof
    got = dl.energyreleaserate(dof, abd, abdsub, a, b, W, L, 0.0, fc, buckfactor_in=bf, r_in=r)
    ref = ref_err(dof, abd, abdsub, fc, a, b, W, L, bf=bf, r=r)
    scale = max(abs(x) for x in ref)
    assert got == pytest.approx(ref, rel=1e-7, abs=1e-9 * scale)


@pytest.mark.parametrize("layup, interface", [(QI, 2), ([0, 90, 0, 90, 90, 0, 90, 0], 3), ([30, -30, 0, 0], 1)])
def test_centred_delamination_grows_alike_on_both_sides(layup, interface):
    dof, abd, abdsub, fc = specimen(layup, interface, -0.005)
    gx, gy, gl, gr = dl.energyreleaserate(dof, abd, abdsub, 10.0, 8.0, 50.0, 120.0, 0.0, fc)
    assert gl == pytest.approx(gr, rel=1e-9)
    # off centre the two sides differ
    gx, gy, gl, gr = dl.energyreleaserate(dof, abd, abdsub, 10.0, 8.0, 50.0, 120.0, 0.0, fc, e_in=6.0)
    assert gl != pytest.approx(gr, rel=1e-6)


# --------------------------------------------------------------------------
# Fracture laws.

@pytest.mark.parametrize("g, cf, nf", [(0.5, 2e-3, 4.0), (2.0, 1.0, 0.5), (0.3, 0.0, 3.0), (1.7, 5.0, 0.0)])
def test_paris_growth_rate(g, cf, nf):
    assert dl.growthrateparis(g, cf, nf) == pytest.approx(cf * g**nf, rel=1e-14)


@FAST
@given(st.floats(1e-3, 1e3), st.floats(1e-3, 1e3), st.floats(0.1, 10.0), st.floats(-1e3, 1e6))
def test_growth_initiation_branches(g, c1, c2, n):
    dg, nn = np.array(g), np.array(n)
    dl.growthinitiationparis(dg, nn, c1, c2)
    if n < 0:
        assert float(nn) == pytest.approx((c1 / g) ** c2, rel=1e-12)
        assert float(dg) == g
    else:
        assert float(dg) == pytest.approx(c1 * n ** (1 / c2), rel=1e-12)
        assert float(nn) == n


def test_growth_initiation_cycle_branch_at_minus_one():
    dg, n = np.array(0.25), np.array(-1.0)
    dl.growthinitiationparis(dg, n, 1.0, 3.0)
    assert float(n) == pytest.approx(64.0) and float(dg) == 0.25
    dl.growthinitiationparis(dg, n, 2.0, 3.0)  # n >= 0 now: threshold for 64 cycles
    assert float(dg) == pytest.approx(8.0) and float(n) == pytest.approx(64.0)


def test_fibre_crack_energy_release_rate_is_irwin():
    # G = K^2 / E with K = sigma sqrt(pi a)
    sigma, a, E = 300.0, 0.5, 140e3
    got = dl.fibertension_lefm(sigma, a, 123.0, F([E, 1, 2]), 1)
    assert got == pytest.approx(sigma**2 * np.pi * a / E, rel=1e-14)


@pytest.mark.parametrize("kw", [{}, {"nprops": 0}])
def test_fibre_crack_needs_the_modulus(kw):
    with pytest.raises((ValueError, getattr(_taviro, "__taviro_error")), match="props"):
        dl.fibertension_lefm(1.0, 1.0, 1.0, F([]), **kw)


def test_cracked_ply_delamination_energy():
    rng = np.random.default_rng(5)
    q = rng.normal(size=(3, 3))
    ar = F(q @ q.T + 3 * np.eye(3))
    dof = F([0.004, -0.001, 0.002])
    u = 0.5 * dof @ ar @ dof
    for d in (1, 2):
        m = np.array(ar)
        m[d - 1, :] = 0
        du = u - 0.5 * dof @ m @ dof
        base = dl.serr_delatension(dof, ar, 1.0, 2.0, 3.0, 4.0, d)
        assert base == pytest.approx(du / 2, rel=1e-12)  # two interfaces without `outer`
        assert dl.serr_delatension(dof, ar, 1.0, 2.0, 3.0, 4.0, d, 1) == pytest.approx(du, rel=1e-12)
        assert dl.serr_delatension(dof, ar, 1.0, 2.0, 3.0, 4.0, d, 0) == pytest.approx(du / 2, rel=1e-12)
        # unused arguments and the crack length
        for args in ((9.0, 8.0, 3.0, -40.0), (1.0, 2.0, 250.0, 4.0), (0.0, 0.0, 1e-6, 0.0)):
            assert dl.serr_delatension(dof, ar, *args, d) == pytest.approx(base, rel=1e-12)


def test_cracked_ply_energy_can_be_negative_and_removes_the_row_only():
    # a 0 degree ply 0.125 thick, strained across the fibres in compression:
    # removing row 2 of its stiffness (not column 2) raises the energy
    ar = lt.getamatrix(F(PLY[:, None]), F([0.0]), F([0.125]))
    dof = F([0.004, -0.001, 0.002])
    m = np.array(ar)
    m[1, :] = 0.0
    ref = (0.5 * dof @ ar @ dof - 0.5 * dof @ m @ dof) / 2
    got = dl.serr_delatension(dof, ar, 0.0, 0.0, 0.0, 0.0, 2)
    assert got == pytest.approx(ref, rel=1e-12) and got == pytest.approx(-5.66e-5, rel=1e-3)
    m[:, 1] = 0.0  # row and column removed would be another value
    assert (0.5 * dof @ ar @ dof - 0.5 * dof @ m @ dof) / 2 != pytest.approx(got, rel=0.1)
    # a negative projected crack length cancels as well, except where the
    # released area 2 (0.01) (l + 0.01) is zero
    assert dl.serr_delatension(dof, ar, 0.0, 0.0, -1.0, 0.0, 2) == pytest.approx(ref, rel=1e-12)
    assert np.isnan(dl.serr_delatension(dof, ar, 0.0, 0.0, -0.01, 0.0, 2))


@pytest.mark.parametrize("nf, ref", [(2.5, np.nan), (2.0, 2.5), (3.0, -1.25), (0.0, 10.0)])
def test_paris_rate_of_a_negative_energy_release_rate(errors, nf, ref):
    got = dl.growthrateparis(-0.5, 10.0, nf)
    np.testing.assert_equal(got, ref)  # the power function of C: NaN or signed, no report
    assert int(errors.errstat) == 0


@pytest.mark.parametrize("d", [[0, 0.004, 0], [0, 0, 0], [0, 0, 0.004], [-0.004, "F0", 0]])
def test_energy_release_rates_without_axial_strain_or_force_are_nan(d):
    abd = stack_abd(QI)
    if d[1] == "F0":
        d[1] = -abd[0, 0] / abd[0, 1] * d[0]
    dof, _, abdsub, fc = specimen(QI, 2, 0.0)
    dof = F(d + [0, 0, 0])
    s1, s2 = abdsub[0], abdsub[1]
    fc = F(np.stack([abd @ dof, s1 @ dof, s2 @ dof]))
    fc[0, 0] = 0.0 if d[0] else fc[0, 0]  # exactly no axial force
    assert np.isnan(dl.energyreleaserate(dof, abd, abdsub, 15.0, 10.0, 60.0, 150.0, 0.0, fc)).all()
