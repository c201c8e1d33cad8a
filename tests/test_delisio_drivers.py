"""Growth drivers and allowable-strain searches of `_taviro.delisio`.

References: the Paris law and the linear interpolation of the searches
recomputed in numpy from the tables the routines return; the strip-model
energy release rates of `energyreleaserate` fed with laminate stiffness of
`_taviro.laminate`; for a 0 degree inner ply under axial strain the closed
form G1 = A11 eps^2 / 4 (half the membrane energy of the ply released over
its two interfaces) with A11 = t E1 / (1 - nu12 nu21).
"""

import subprocess
import sys

import numpy as np
import pytest

_taviro = pytest.importorskip("_taviro")
dl = _taviro.delisio
lt = _taviro.laminate
TaviroError = getattr(_taviro, "__taviro_error")

PLY = [140e3, 9e3, 9e3, 0.3, 0.3, 0.45, 4.6e3, 4.6e3, 3.1e3]
QI = [45, -45, 0, 90, 90, 0, -45, 45]
T = 0.125
BIG = np.finfo(float).max


def F(x):
    return np.asfortranarray(np.array(x, dtype=float))


def props(gc=0.3, nf=2.0, cf=10.0):
    return F(PLY + [gc, nf, cf])


def strain(e):
    return F([e, 0, 0, 0, 0, 0])


def stack_abd(angles, first, last):
    n = len(angles)
    pe = F(np.tile(np.array(PLY)[:, None], (1, n)))
    run = np.array([first, last], dtype=np.int32)
    x = [lt.getsublaminatexmatrix(c, pe, F(angles), F([T] * n), run) for c in "ABD"]
    return lt.getabdmatrix(*x)


def comp(totalcycles, p=None, dof=-0.004, interface=2, **kw):
    return dl.delacompgrowth(F(QI), T, strain(dof), interface, props() if p is None else p, 150.0, 60.0,
                             kw.pop("e", 0.0), 20.0, 30.0, totalcycles, **kw)


# --------------------------------------------------------------------------
# Compression growth.

def test_compression_initial_column_and_first_rates():
    r = comp(1, dmgincrement_in=0.2, e=3.0)
    assert r.shape == (13, 2)
    abd = stack_abd(QI, 1, 8)
    f = (abd @ strain(-0.004))[0]
    np.testing.assert_allclose(r[:6, 0], [0, f, -0.6, 30, 20, 600], rtol=1e-14)
    assert not r[6:, 0].any()
    # the rates of column 1 are those of the strip model at the initial size
    dof = strain(-0.004)
    s1, s2 = stack_abd(QI, 1, 2), stack_abd(QI, 3, 8)
    fc = F(np.stack([abd @ dof, s1 @ dof, s2 @ dof]))
    g = dl.energyreleaserate(dof, abd, F(np.stack([s1, s2])), 15.0, 10.0, 60.0, 150.0, 0.0, fc,
                             e_in=3.0, da_in=0.2, db_in=0.2)
    np.testing.assert_allclose(r[8:12, 1], g, rtol=1e-13)
    assert r[12, 1] == 0.0


@pytest.mark.parametrize("cj, total", [(1, 6), (2, 7), (5, 5)])
def test_compression_table_follows_the_paris_law(cj, total):
    # (a growth constant that keeps the delamination well inside the specimen)
    p = props(nf=2.0, cf=2.0)
    r = comp(total, p, dof=-0.005, incyclejump=cj)
    ncol = -(-total // cj)
    cols = r[:, 1:ncol + 1]
    np.testing.assert_array_equal(cols[0], cj * np.arange(1, ncol + 1))
    np.testing.assert_allclose(cols[6], 2.0 * cols[8] ** 2.0, rtol=1e-13)
    np.testing.assert_allclose(cols[7], 2.0 * cols[9] ** 2.0, rtol=1e-13)
    a = np.r_[r[3, 0], cols[3]] / 2
    b = np.r_[r[4, 0], cols[4]] / 2
    np.testing.assert_allclose(np.diff(a), cj * cols[6], rtol=1e-6, atol=1e-14 * a.max())
    np.testing.assert_allclose(np.diff(b), cj * cols[7], rtol=1e-6, atol=1e-14 * b.max())
    np.testing.assert_allclose(cols[5], 4 * a[1:] * b[1:], rtol=1e-13)
    assert np.all(np.diff(a) > 0)  # the delamination grows and its rate changes with it
    assert not r[:, ncol + 1:].any()


def test_compression_cycle_jump_three_over_ten_cycles():
    r = comp(10, incyclejump=3)
    np.testing.assert_array_equal(r[0, :5], [0, 3, 6, 9, 12])
    assert not r[:, 5:].any()


def test_compression_zero_cycles_gives_the_initial_column_only():
    r = comp(0)
    assert r.shape == (13, 1)
    assert r[5, 0] == 600.0


def test_compression_without_growth_constants_keeps_the_size():
    r = comp(4, props(nf=0.0, cf=0.0))
    np.testing.assert_array_equal(r[3:6], np.tile([[30.0], [20.0], [600.0]], (1, 5)))
    assert r[8, 1:].all()  # rates are still computed


def test_compression_growth_ignores_the_stress_ratio():
    np.testing.assert_array_equal(comp(3, instressratio=0.9), comp(3))


# --------------------------------------------------------------------------
# Tension growth.

def tension(dof, ncrack, total, layup=QI, p=None, dof_rest=(0.0, 0.0), **kw):
    d = F([dof, *dof_rest, 0, 0, 0])
    return dl.delatensiongrowth(F(layup), T, d, ncrack, props() if p is None else p, 150.0, 60.0,
                                0.0, 4.0, 6.0, 3.0, total, **kw)


def test_tension_zero_degree_inner_ply_closed_form():
    layup = [90, 0, 90, 90, 0, 90]
    e = 0.005
    r = tension(e, 2, 4, layup=layup, p=props(nf=2.0, cf=10.0), paris_ng=F([2.0, 0.5]))
    q11 = PLY[0] / (1 - PLY[3] ** 2 * PLY[1] / PLY[0])
    g1 = q11 * T * e**2 / 4
    assert r[6, 0] == pytest.approx(g1, rel=1e-12)
    assert abs(r[8, 0]) < 1e-12 * g1  # nothing released across the fibres
    dadn = 10.0 * g1**2
    assert r[7, 0] == pytest.approx(2 * 3.0 * dadn, rel=1e-12)
    assert r[9, 0] == pytest.approx((2.0 / g1) ** 0.5, rel=1e-12)
    abd = stack_abd(layup, 1, 6)
    assert r[1, 0] == pytest.approx((abd @ strain(e))[0], rel=1e-14)
    j = np.arange(5)
    np.testing.assert_allclose(r[3, :5], 6.0 + j * dadn, rtol=1e-12)
    np.testing.assert_allclose(r[5, :5], np.pi / 4 * 24.0 + j * 2 * 3.0 * dadn, rtol=1e-12)
    # an outer ply delaminates along its one interface only: twice the rate
    r1 = tension(e, 1, 1, layup=[0] + layup[1:])
    assert r1[6, 0] == pytest.approx(2 * g1, rel=1e-12)


@pytest.mark.parametrize("cj, total", [(1, 5), (3, 10), (7, 7), (250, 999 * 250)])
def test_tension_growth_is_linear_in_the_cycles(cj, total):
    r = tension(0.006, 3, total, incyclejump=cj)
    n = total // cj
    np.testing.assert_array_equal(r[0, :n + 1], cj * np.arange(n + 1))
    for row in (3, 4, 5):
        np.testing.assert_allclose(np.diff(r[row, :n + 1]), np.diff(r[row, :2])[0], rtol=1e-9)
    assert np.diff(r[3, :2])[0] > 0
    assert r[9, 0] == 1.0 and not r[9, 1:].any()  # paris_ng omitted: (1/G)^0
    np.testing.assert_array_equal(r[6, :n + 1], r[6, 0])
    assert not r[:, n + 1:].any()


def test_tension_fewer_cycles_than_one_jump_gives_column_one_only():
    r = tension(0.006, 3, 4, incyclejump=5)
    assert r[0, 0] == 0 and r[3, 0] == 6.0
    assert not r[:, 1:].any()


def test_tension_ignores_specimen_size_offset_and_stress_ratio():
    a = tension(0.004, 2, 3)
    b = dl.delatensiongrowth(F(QI), T, strain(0.004), 2, props(), 1.0, 2.0, 9.0, 4.0, 6.0, 3.0, 3,
                             instressratio=0.5)
    np.testing.assert_array_equal(a, b)


# --------------------------------------------------------------------------
# Refused input: no driver may hang or write past its table.

LAY = F(QI)
BAD = [
    (lambda: comp(3, incyclejump=0), "incyclejump"),
    (lambda: comp(3, incyclejump=-2), "incyclejump"),
    (lambda: comp(3, interface=0), "dela_interface"),
    (lambda: comp(3, interface=8), "dela_interface"),
    (lambda: comp(3, interface=-2**31), "dela_interface"),
    (lambda: dl.delacompgrowth(LAY, T, F([-1e-3] * 5), 2, props(), 1.0, 1.0, 0.0, 1.0, 1.0, 2), "indof"),
    (lambda: tension(0.004, 2, 5, p=F(PLY + [1.0])), "props"),
    (lambda: comp(3, ndof=5), "ndof"),
    (lambda: comp(3, p=F(PLY + [0.3, 2.0])), "props"),
    (lambda: tension(0.004, 2, 5, incyclejump=0), "incyclejump"),
    (lambda: tension(0.004, 0, 5), "ncrack"),
    (lambda: tension(0.004, 9, 5), "ncrack"),
    (lambda: tension(0.004, 2, 1000), "totalcycles"),
    (lambda: tension(0.004, 2, 2**31 - 1, incyclejump=2), "totalcycles"),
    (lambda: tension(0.004, 2, 5, ndof=4), "ndof"),
    (lambda: dl.find_allowable_nogrowth_comp(LAY, T, 0.0, 150.0, 60.0, props(), F(np.ones((8, 2)))), "layup"),
    (lambda: dl.find_allowable_nogrowth_comp(LAY, T, 0.0, 150.0, 60.0, props(), F(np.ones((8, 2))), ninter=8),
     "ninter"),
    (lambda: dl.find_allowable_nogrowth_comp(LAY, T, 0.0, 150.0, 60.0, props(), F(np.ones((2, 2))), nprops=11),
     "nprops"),
    (lambda: dl.find_allowable_nogrowth_tension(LAY, T, 0.0, 150.0, 60.0, F(PLY + [1.0]), F(np.ones(8)),
                                                F(np.ones((1, 2)))), "props"),
    (lambda: comp(3, nprops=11), "nprops"),
]


@pytest.mark.parametrize("call, name", BAD)
def test_bad_counts_are_refused_naming_the_argument(call, name):
    # a count given explicitly fails its check (_taviro.error); a count taken
    # from a short array fails the array's extent (ValueError)
    with pytest.raises((TaviroError, ValueError), match=name) as err:
        call()
    msg = str(err.value) + str(err.value.__cause__ or "")
    assert name in msg


def test_largest_cycle_count_within_the_tension_table():
    r = tension(0.004, 2, 999)
    assert r[0, 999] == 999


# --------------------------------------------------------------------------
# Allowable strain in compression.

def interpolate(strains, g, f, gth):
    """First step above gth, interpolated from the previous one (from zero before step 1)."""
    above = np.nonzero(g > gth)[0]
    if len(above) == 0:
        return strains[-1], f[-1]
    k = above[0]
    g0, f0 = (g[k - 1], f[k - 1]) if k else (0.0, 0.0)
    s = strains[0]
    return strains[k] + (gth - g[k]) * s / (g[k] - g0), f[k] + (gth - g[k]) * (f[k] - f0) / (g[k] - g0)


SIZES = F([[20.0, 30.0], [0.0, 25.0], [40.0, 30.0], [12.0, 0.0]])


def comp_allowable(p=None, sizes=SIZES, **kw):
    return dl.find_allowable_nogrowth_comp(F(QI), T, 2.0, 150.0, 60.0, props() if p is None else p, sizes, **kw)


def test_compression_allowable_is_the_interpolation_of_its_record(capfd):
    sa, fa, rec, aa = comp_allowable(inincrement=0.0007)
    for i in (0, 2):
        g = np.maximum(rec[i, 1], rec[i, 2])
        taken = rec[i, 0] != 0
        n = taken.sum()
        assert np.all(taken[:n]) and not rec[i, :, n:].any()
        np.testing.assert_allclose(rec[i, 0, :n], -0.0007 * np.arange(1, n + 1), rtol=1e-12)
        assert g[n - 1] > 0.3 and np.all(g[:n - 1] <= 0.3)
        s, f = interpolate(rec[i, 0, :n], g[:n], rec[i, 3, :n], 0.3)
        assert aa[i] == pytest.approx(s, rel=1e-12) and fa[i] == pytest.approx(f, rel=1e-12)
        assert rec[i, 0, -1] == 0 or n == 100
    # skipped interfaces: nothing written
    assert aa[1] == aa[3] == fa[1] == fa[3] == 0.0 and not rec[[1, 3]].any()
    assert sa == max(aa[0], aa[2])
    # each record step is the strip model of one compression cycle
    r = dl.delacompgrowth(F(QI), T, strain(rec[2, 0, 0]), 3, props(), 150.0, 60.0, 2.0, 30.0, 40.0, 1)
    np.testing.assert_allclose(rec[2, 1:, 0], r[[8, 9, 1, 10, 11], 1], rtol=1e-13)
    out = capfd.readouterr().out.splitlines()
    assert len(out) == 1 and out[0].startswith(" ERR for a life of Ncycles cycles is ")
    assert float(out[0].split()[-1]) == 0.3


def test_compression_allowable_of_a_threshold_exceeded_at_once():
    p = props(gc=1e-9)
    sa, fa, rec, aa = comp_allowable(p, sizes=F([[20.0, 30.0]]))
    g1 = max(rec[0, 1, 0], rec[0, 2, 0])
    assert aa[0] == pytest.approx(-0.001 * 1e-9 / g1, rel=1e-12)
    assert fa[0] == pytest.approx(rec[0, 3, 0] * 1e-9 / g1, rel=1e-12)
    assert not rec[0, :, 1:].any()


def test_compression_search_without_growth_keeps_the_last_step(errors):
    p = props(gc=1e30)
    sa, fa, rec, aa = comp_allowable(p, sizes=F([[20.0, 30.0], [40.0, 30.0]]))
    np.testing.assert_allclose(aa, -0.1, rtol=1e-12)
    np.testing.assert_allclose(fa, rec[:, 3, 99], rtol=1e-14)
    assert sa == pytest.approx(-0.1, rel=1e-12)
    assert rec[:, 0, 99].all()
    assert int(errors.errstat) == -1


def test_compression_with_every_interface_skipped():
    sa, fa, rec, aa = comp_allowable(sizes=F([[0.0, 3.0], [2.0, 0.0]]))
    assert sa == -BIG
    assert not (fa.any() or rec.any() or aa.any())


@pytest.mark.parametrize("life, gth, invalid", [
    (1.0, 0.3, False), (0.0, 0.3, False), (0.5, 0.3, True), (-3.0, 0.3, True), (100.0, 2.0 * 100.0 ** 0.25, False),
])
def test_threshold_for_a_life(capfd, life, gth, invalid):
    p = props(gc=0.3, nf=2.0, cf=4.0)
    sa, fa, rec, aa = comp_allowable(p, sizes=F([[20.0, 30.0]]), inloadcycles=life)
    out = capfd.readouterr().out.splitlines()
    head = [" Invalid number of cycles was given", " Static limit is calculated"] if invalid else []
    assert out[:-1] == head
    assert float(out[-1].split()[-1]) == pytest.approx(gth, rel=1e-15)
    g = np.maximum(rec[0, 1], rec[0, 2])
    k = np.argmax(g > gth)
    assert g[k] > gth and (k == 0 or g[k - 1] <= gth)
    # tension: the same threshold, only the invalid-life lines
    r = dl.find_allowable_nogrowth_tension(F(QI), T, 0.0, 1.0, 1.0, p, F([0] * 8), F([[1.0, 1.0]]),
                                           inloadcycles=life)
    assert capfd.readouterr().out.splitlines() == head


def test_threshold_line_format_in_a_fresh_process():
    code = (
        "import numpy as np, _taviro\n"
        f"p = np.array({PLY + [0.3, 2.0, 4.0]})\n"
        "_taviro.delisio.find_allowable_nogrowth_comp(np.array([0., 90, 90, 0]), 0.125, 0.0, 150.0, 60.0, p,"
        " np.zeros((1, 2)), inloadcycles=0.5)\n"
    )
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True).stdout
    assert out == (" Invalid number of cycles was given\n Static limit is calculated\n"
                   " ERR for a life of Ncycles cycles is   0.29999999999999999     \n")


# --------------------------------------------------------------------------
# Allowable strain in tension.

CRACKS = [0.0, 3.0, 0.0, 2.5, 0.0, 0.0, 4.0, 0.0]


@pytest.mark.parametrize("gc, inc", [(0.05, -0.001), (0.01, 0.0004), (1e-12, 0.001)])
def test_tension_allowables_from_the_growth_routine(gc, inc):
    p = props(gc=gc)
    sizes = F([[10.0, 4.0], [6.0, 8.0]])
    ap, sa, fp = dl.find_allowable_nogrowth_tension(F(QI), T, 0.0, 150.0, 60.0, p, F(CRACKS), sizes,
                                                    inincrement=inc)
    s = abs(inc)
    strains = s * np.arange(1, 101)
    for i, c in enumerate(CRACKS):
        if c == 0:
            assert ap[i] == fp[i] == 0.0
            continue
        cols = [tension(e, i + 1, 1, p=p)[:, 0] for e in strains]
        g = np.array([max(col[6], col[8]) for col in cols])
        f = np.array([col[1] for col in cols])
        ref_s, ref_f = interpolate(strains, g, f, gc)
        assert ap[i] == pytest.approx(ref_s, rel=1e-11)
        assert fp[i] == pytest.approx(ref_f, rel=1e-11)
    assert sa == min(ap[i] for i, c in enumerate(CRACKS) if c)


def test_tension_zero_degree_ply_allowable_closed_form():
    # G = A11 e^2 / 4 grows quadratically: the interpolated chord lies above it
    layup = [90, 0, 90, 90, 0, 90]
    q11 = PLY[0] / (1 - PLY[3] ** 2 * PLY[1] / PLY[0])
    gth = 0.02
    ap, sa, fp = dl.find_allowable_nogrowth_tension(F(layup), T, 0.0, 1.0, 1.0, props(gc=gth),
                                                    F([0, 1.0, 0, 0, 0, 0]), F([[1.0, 1.0]]))
    e = np.sqrt(4 * gth / (q11 * T))
    k = int(np.ceil(e / 0.001))
    e0, e1 = 0.001 * (k - 1), 0.001 * k
    g = lambda x: q11 * T * x * x / 4
    assert sa == ap[1] == pytest.approx(e1 + (gth - g(e1)) * 0.001 / (g(e1) - g(e0)), rel=1e-12)
    assert e0 < sa < e1 and sa < e


def test_tension_without_cracks_and_without_growth(errors):
    ap, sa, fp = dl.find_allowable_nogrowth_tension(F(QI), T, 0.0, 1.0, 1.0, props(), F([0] * 8), F([[1.0, 1.0]]))
    assert sa == BIG and not ap.any() and not fp.any()
    assert int(errors.errstat) == 0  # no ply searched: nothing to note
    ap, sa, fp = dl.find_allowable_nogrowth_tension(F(QI), T, 0.0, 1.0, 1.0, props(gc=1e30), F(CRACKS),
                                                    F([[1.0, 1.0]]))
    np.testing.assert_allclose(ap[[1, 3, 6]], 0.1, rtol=1e-12)
    assert sa == pytest.approx(0.1, rel=1e-12)
    abd = stack_abd(QI, 1, 8)
    assert fp[1] == pytest.approx((abd @ strain(0.1))[0], rel=1e-12)
    assert int(errors.errstat) == -1


# --------------------------------------------------------------------------
# Growth without a driving force: G <= 0 or G undefined gives no growth.

def message(eh):
    return bytes(eh.errstring).decode().rstrip(" \0")


def paris(g, nf, cf=10.0):
    """The growth law of the drivers: C G^n for G > 0, no growth otherwise."""
    g = np.asarray(g, dtype=float)
    return np.where(g > 0, cf * np.abs(g) ** nf, 0.0)


@pytest.mark.parametrize("nf", [2.0, 2.5, 3.0])
def test_compression_negative_gx_keeps_the_length(errors, nf):
    d = F([-0.004, 0.003, 0, 0, 0, 0])
    r = dl.delacompgrowth(F(QI), T, d, 2, props(nf=nf), 150.0, 60.0, 0.0, 20.0, 30.0, 3)
    assert np.all(r[8, 1:] < -0.5) and np.all(r[9, 1:] > 0)  # gx < 0 kept in the table, gy > 0
    np.testing.assert_array_equal(r[3], 30.0)
    np.testing.assert_array_equal(r[6, 1:], 0.0)
    # the width grows by the Paris law of the positive gy
    np.testing.assert_allclose(r[7, 1:], paris(r[9, 1:], nf), rtol=1e-13)
    np.testing.assert_allclose(np.diff(r[4]), 2 * r[7, 1:], rtol=1e-9)
    np.testing.assert_allclose(r[5], r[3] * r[4], rtol=1e-13)
    # the rates are those of the strip model at the sizes of the table
    dof = F(d)
    abd, s1, s2 = stack_abd(QI, 1, 8), stack_abd(QI, 1, 2), stack_abd(QI, 3, 8)
    fc = F(np.stack([abd @ dof, s1 @ dof, s2 @ dof]))
    for c in (1, 3):
        g = dl.energyreleaserate(dof, abd, F(np.stack([s1, s2])), r[3, c - 1] / 2, r[4, c - 1] / 2, 60.0, 150.0,
                                 0.0, fc, da_in=0.1, db_in=0.1)
        np.testing.assert_allclose(r[8:12, c], g, rtol=1e-9)
    assert int(errors.errstat) == 0


@pytest.mark.parametrize("nf", [2.0, 2.5])
def test_tension_negative_g2_keeps_the_width(errors, nf):
    r = dl.delatensiongrowth(F(QI), T, F([0.004, -0.001, 0.002, 0, 0, 0]), 3, props(nf=nf), 150.0, 60.0, 0.0,
                             4.0, 6.0, 3.0, 3)
    g1, g2 = r[6, 0], r[8, 0]
    assert g1 > 0 and g2 == pytest.approx(-5.35e-5, rel=1e-2)
    np.testing.assert_array_equal(r[4, :4], 4.0)
    dadn = 10.0 * g1**nf
    np.testing.assert_allclose(r[3, :4], 6.0 + dadn * np.arange(4), rtol=1e-13)
    # only the length grows: the area by 2 |l1| da/dN per cycle (row 8)
    np.testing.assert_allclose(np.diff(r[5, :4]), r[7, 0], rtol=1e-9)
    assert np.isfinite(r).all() and int(errors.errstat) == 0


@pytest.mark.parametrize("c2, ref", [(0.5, BIG), (1.5, BIG), (2.0, None), (3.0, None), (0.0, 1.0)])
def test_cycles_to_initiation_without_a_driving_force(c2, ref):
    r = tension(0.002, 2, 2, p=props(), paris_ng=F([1.0, c2]), dof_rest=(-0.004, 0.003))
    g1 = r[6, 0]
    assert g1 < 0
    # non-integer exponent: no initiation (the largest double); integer: the law
    expected = (1.0 / g1) ** c2 if ref is None else ref
    assert r[9, 0] == expected


def test_mirror_loadings_open_the_same_area():
    # a 90 degree ply under axial tension with shear of either sign: the
    # projected crack length across the fibres changes sign, the area not
    a = tension(0.004, 4, 3, dof_rest=(0.0, 0.001))
    b = tension(0.004, 4, 3, dof_rest=(0.0, -0.001))
    assert a[6, 0] == pytest.approx(b[6, 0], rel=1e-13)
    np.testing.assert_allclose(a[3:5, :4], b[3:5, :4], rtol=1e-13)
    assert a[7, 0] == pytest.approx(2.28e-4, rel=1e-2) and b[7, 0] == pytest.approx(a[7, 0], rel=1e-13)
    np.testing.assert_allclose(np.diff(a[5, :4]), np.diff(b[5, :4]), rtol=1e-9)
    assert np.diff(a[5, :2])[0] > 0


@pytest.mark.parametrize("d, layup", [
    ([0, 0.004, 0, 0, 0, 0], QI),                     # no axial strain, nothing buckled
    ([0, 0, 0, 0, 0, 0], QI),                         # no load
    ([0, 0, 0.004, 0, 0, 0], QI),                     # balanced layup in pure shear: F = 0
    ([-0.004, "F0", 0, 0, 0, 0], QI),                 # axial strain without axial force
    ([1e-200, 0.004, 0, 0, 0, 0], QI),                # an axial strain so small that G is NaN
])
def test_undefined_energy_release_rate_without_buckling_is_zero(errors, d, layup):
    if d[1] == "F0":
        abd = stack_abd(layup, 1, 8)
        d[1] = -abd[0, 0] / abd[0, 1] * d[0]
    r = dl.delacompgrowth(F(layup), T, F(d), 2, props(), 150.0, 60.0, 0.0, 20.0, 30.0, 3)
    np.testing.assert_array_equal(r[3:6], np.tile([[30.0], [20.0], [600.0]], (1, 4)))
    np.testing.assert_array_equal(r[6:12, 1:], 0.0)
    assert int(errors.errstat) == 0


def test_undefined_energy_release_rate_is_the_limit_without_buckling():
    # at eps0 = 0 the values from either side cancel where nothing buckles
    # (G = 0), and differ where sublaminate 1 buckles
    abd, s1, s2 = stack_abd(QI, 1, 8), stack_abd(QI, 1, 2), stack_abd(QI, 3, 8)
    sub = F(np.stack([s1, s2]))

    def one_sided(ey):
        out = []
        for e0 in (-1e-9, 1e-9):
            dof = F([e0, ey, 0, 0, 0, 0])
            fc = F(np.stack([abd @ dof, s1 @ dof, s2 @ dof]))
            out.append(dl.energyreleaserate(dof, abd, sub, 15.0, 10.0, 60.0, 150.0, 0.0, fc, da_in=0.1)[0])
        return out

    lo, hi = one_sided(0.004)
    assert abs(lo + hi) < 1e-5 * abs(lo)
    lo, hi = one_sided(-0.004)
    assert lo == pytest.approx(0.107, abs=1e-3) and hi == pytest.approx(-0.525, abs=1e-3)


@pytest.mark.parametrize("e0, why", [(0.0, "zero axial strain or force"), (1e-200, "not a number")])
def test_undefined_energy_release_rate_with_buckling_is_reported(errors, e0, why):
    r = dl.delacompgrowth(F(QI), T, F([e0, -0.004, 0, 0, 0, 0]), 2, props(), 150.0, 60.0, 0.0, 20.0, 30.0, 3)
    assert int(errors.errstat) == -2
    assert message(errors) == f"delacompgrowth: G undefined ({why}, buckled sublaminate)"
    np.testing.assert_array_equal(r[3:6], np.tile([[30.0], [20.0], [600.0]], (1, 4)))
    np.testing.assert_array_equal(r[6:8, 1:], 0.0)
    assert np.isnan(r[8:12, 1:]).all()


# --------------------------------------------------------------------------
# Compression growth stops where a strip of the model would vanish.

WIDE = [0, 45, -45, 90, 90, -45, 45, 0] * 2


def edge_run(total, e=0.0, width=40.0, size=20.0):
    return dl.delacompgrowth(F(WIDE), T, strain(-0.006), 2, props(gc=0.25, nf=2.0, cf=0.1), 150.0, width, e,
                             size, size, total)


def strips_positive(length_, width_, e, a, b, inc=0.1):
    wl, wr = width_ / 2 - b - e, width_ / 2 - b + e
    return (np.isfinite(a) and np.isfinite(b) and wl - 2 * inc > 0 and wr - 2 * inc > 0
            and width_ - 2 * (b + inc) > 0 and length_ - 2 * (a + inc) > 0)


def next_size(e, a, b, width=40.0):
    """The half sizes after one step of the edge run from (a, b), by the Paris
    law of the strip model's rates."""
    abd, s1, s2 = stack_abd(WIDE, 1, 16), stack_abd(WIDE, 1, 2), stack_abd(WIDE, 3, 16)
    dof = strain(-0.006)
    fc = F(np.stack([abd @ dof, s1 @ dof, s2 @ dof]))
    g = dl.energyreleaserate(dof, abd, F(np.stack([s1, s2])), a, b, width, 150.0, 0.0, fc, e_in=e)
    rate = paris(g[:2], 2.0, 0.1)
    return a + rate[0], b + rate[1]


@pytest.mark.parametrize("e, stop", [(0.0, 301), (5.0, 68), (2.0, 177)])
def test_compression_growth_stops_at_the_specimen_edge(errors, e, stop):
    r = edge_run(400, e)
    last = int(np.nonzero(r[0])[0][-1])
    assert last == stop and r[0, last] == stop
    assert not r[:, last + 1:].any() and np.isfinite(r).all()
    for c in range(1, last + 1):  # every column was computed with all strips positive
        assert strips_positive(150.0, 40.0, e, r[3, c - 1] / 2, r[4, c - 1] / 2)
    # every column written lies inside the specimen
    assert all(strips_positive(150.0, 40.0, e, r[3, c] / 2, r[4, c] / 2, inc=0.0) for c in range(last + 1))
    a, b = r[3, last] / 2, r[4, last] / 2
    # the run stops where no further step can be computed, or where the next
    # one would leave the specimen (e = 2: the width would jump to 49.2)
    if strips_positive(150.0, 40.0, e, a, b):
        an, bn = next_size(e, a, b)
        assert not strips_positive(150.0, 40.0, e, an, bn, inc=0.0) and 2 * bn > 40.0
    assert r[4, last] < 40.0 - 2 * abs(e)
    assert int(errors.errstat) == -1
    assert message(errors) == f"delacompgrowth: delamination at the specimen edge, stopped at cycle {stop}"
    # the columns before the stop are those of a run that ends there, without a note
    errors.rsxerr(True)
    np.testing.assert_array_equal(edge_run(stop, e), r[:, :stop + 1])
    assert int(errors.errstat) == 0


@pytest.mark.parametrize("width, length", [(20.0, 0.0), (0.0, 30.0), (-5.0, 30.0), (20.0, -1.0)])
def test_compression_growth_refuses_a_delamination_without_size(errors, width, length):
    r = dl.delacompgrowth(F(QI), T, strain(-0.004), 2, props(), 150.0, 60.0, 0.0, width, length, 3)
    assert not r.any()
    assert int(errors.errstat) == -2
    assert message(errors) == "delacompgrowth: the delamination width and length must be positive"


def test_compression_growth_of_a_delamination_wider_than_the_specimen(errors):
    r = edge_run(5, size=39.9)
    assert r[3, 0] == 39.9 and not r[:, 1:].any()
    assert message(errors).endswith("stopped at cycle 0") and int(errors.errstat) == -1


# --------------------------------------------------------------------------
# Allowable searches that never exceed the threshold.

@pytest.mark.parametrize("which", ["comp", "tension"])
def test_search_without_threshold_notes_it(errors, capfd, which):
    # Paris constants (5, 1e-2) in slots 11 and 12: Gth = 5 N^100 is infinite
    p = props(gc=0.3, nf=5.0, cf=1e-2)
    if which == "comp":
        sa, fa, rec, aa = comp_allowable(p, sizes=F([[20.0, 30.0]]), inloadcycles=1e6)
        assert capfd.readouterr().out.split()[-1] == "Infinity"
        ref = -0.1
    else:
        ap, sa, fp = dl.find_allowable_nogrowth_tension(F(QI), T, 0.0, 150.0, 60.0, p, F([0, 0, 3.0, 0, 0, 0, 0, 0]),
                                                        F([[6.0, 4.0]]), inloadcycles=1e6)
        ref = 0.1
    assert sa == pytest.approx(ref, rel=1e-12)
    assert int(errors.errstat) == -1
    assert message(errors) == f"find_allowable_nogrowth_{which}: no step up to the largest strain exceeded Gth"
    # the static threshold of the same list is found: no note
    errors.rsxerr(True)
    comp_allowable(p, sizes=F([[20.0, 30.0]])) if which == "comp" else dl.find_allowable_nogrowth_tension(
        F(QI), T, 0.0, 150.0, 60.0, p, F([0, 0, 3.0, 0, 0, 0, 0, 0]), F([[6.0, 4.0]]))
    assert int(errors.errstat) == 0
