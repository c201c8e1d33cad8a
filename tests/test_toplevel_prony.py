"""The cure-dependent viscoelastic material of `toplevel`: the cure update
shared by `hetval_prony` and `uexpan_prony` (DiBenedetto Tg, first-order
kinetics, irreversible reachable degree, expansion regimes) and the Prony
material `umat_prony` against independent recurrences and closed forms."""
import numpy as np
import pytest

import _taviro
from conftest import check_routines

top = _taviro.toplevel
eh = _taviro.errorhandling
md = _taviro.materialdata
sd = _taviro.sectiondata
io = _taviro.iohandling
BIG = np.finfo(float).max
K0 = 273.15


def reset():
    _taviro.datahandling.deallocall()
    sd.nsec = 1
    sd.nplies = 1
    eh.rsxerr(True)


@pytest.fixture(autouse=True)
def fresh_state():
    reset()
    yield
    reset()


def test_signatures():
    check_routines("toplevel", ["hetval_prony", "uexpan_prony", "umat_prony"])


def set_cure(gel=0.5, heat=400.0, cte=(1e-6, 2e-5, 2e-5, 3e-6, 6e-5, 6e-5), beta=(-1e-3, -2e-3, -2e-3, -4e-3, -5e-3, -6e-3),
             b=(0.0, -50.0), tg=(0.0, 100.0, 0.5), rate=(0.01, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 1e4),
             master=(17.44, 51.6, 1e4, 10.0), nplies=1, secids=(1,)):
    rows = [[gel], [heat], list(cte), list(beta), list(b), list(tg), list(rate), list(master)]
    nv = max(len(r) for r in rows)
    cu = np.full((nv, 8, nplies, len(secids)), BIG, order="F")
    for r, vals in enumerate(rows):
        cu[:len(vals), r, :, :] = np.array(vals)[:, None, None]
    md.cuprops = cu
    sd.nplies = nplies
    sd.nsec = len(secids)
    sd.secidlist = np.array(secids, dtype=np.int32)
    return cu


def next_start(svar):
    """Total time at the start of a host's next increment: the end of the
    record's last cure advance, 1.0 for a record that has not advanced."""
    return svar[4] if len(svar) > 5 and svar[5] == 1.0 else 1.0


def hetval(svar, temp, dtime=1.0, name="RESIN", ttot=None):
    ttot = next_start(svar) if ttot is None else ttot
    return top.hetval_prony(name, np.array([temp, temp]), np.array([ttot, ttot]), dtime, svar, np.zeros(1),
                            np.zeros(1))


def uexpan(svar, temp, dtemp, dtime=1.0, ttot=None, name="RESIN"):
    ttot = next_start(svar) if ttot is None else ttot
    return top.uexpan_prony(np.array([temp, dtemp]), np.array([ttot, ttot]), dtime, np.zeros(1), np.zeros(1), svar,
                            name, 1)


def held(alpha, n=510):
    """A record whose degree already equals its reachable degree."""
    sv = np.zeros(n)
    sv[0] = sv[3] = alpha
    return sv


# ---------------------------------------------------------------- cure update

def dibenedetto(alpha, tg0, tginf, lam):
    return tg0 + (tginf - tg0) * lam * alpha / (1 - (1 - lam) * alpha) + K0


@pytest.mark.parametrize("alpha, want", [(0.0, 273.15), (1.0, 373.15), (0.5, 0.25 * 100 / 0.75 + 273.15)])
def test_glass_transition_at_three_points_and_no_heat_at_the_reachable_degree(alpha, want):
    set_cure(b=(0.0, 800.0))   # reachable degree 0: never above the held degree
    sv, flux = hetval(held(alpha), 400.0)
    assert sv[2] == pytest.approx(want, abs=1e-12)
    assert sv[0] == alpha and sv[1] == 0.0 and flux[0] == 0.0
    assert int(eh.errstat) == 0


def test_glass_transition_monotone_in_the_degree():
    set_cure(b=(0.0, 50.0), tg=(-20.0, 180.0, 0.3))
    alphas = np.linspace(0.0, 1.0, 41)
    tg = np.array([hetval(held(a), 300.0)[0][2] for a in alphas])
    np.testing.assert_allclose(tg, dibenedetto(alphas, -20.0, 180.0, 0.3), rtol=1e-14)
    assert np.all(np.diff(tg) > 0)


def test_first_order_kinetics_follows_the_implicit_recurrence_and_the_exponential():
    k, heat = 0.01, 400.0
    set_cure(rate=(k, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 1e4), heat=heat)
    dm = 1.0 / (1.0 + np.exp(-50.0))
    errs = []
    for dt in (10.0, 1.0, 0.1):
        sv = np.zeros(510)
        a_ref = 0.0
        for _ in range(int(round(100.0 / dt))):
            sv, flux = hetval(sv, 400.0, dtime=dt)
            a_ref = (a_ref + dt * k * dm) / (1 + dt * k)
        assert sv[0] == pytest.approx(a_ref, rel=1e-5)
        assert sv[1] == pytest.approx(k * (dm - sv[0]), rel=1e-12)
        assert flux[0] == pytest.approx(heat * sv[1], rel=1e-14)
        errs.append(abs(sv[0] - dm * (1 - np.exp(-k * 100.0))))
    assert errs[0] > 5 * errs[1] > 25 * errs[2]
    assert errs[2] < 2e-4


def test_minute_increments_end_where_half_second_increments_do():
    # A Kamal-Sourour fit at 420 K: one-minute increments take the implicit
    # Euler root of each step, not an overshoot past the reachable degree.
    set_cure(rate=(2e5, 6e4, 5e5, 5.5e4, 1.5, 0.6, 1.4, 600.0), b=(0.0, -50.0))
    degmax = 1.0 / (1.0 + np.exp(-50.0))
    end = {}
    for dt in (60.0, 0.5):
        sv = np.zeros(510)
        hist = []
        for _ in range(int(round(3600.0 / dt))):
            sv, _ = hetval(sv, 420.0, dtime=dt)
            hist.append(sv[0])
        hist = np.array(hist)
        assert np.all(np.diff(hist) >= 0) and hist[0] > 0
        assert np.all(hist <= sv[3]) and sv[3] == degmax
        end[dt] = hist[-1]
    assert end[60.0] == pytest.approx(end[0.5], abs=1e-4)
    assert end[60.0] > 0.999
    assert int(eh.errstat) == 0


def test_a_cure_cycle_gives_the_same_degree_heat_and_shrinkage_in_any_time_unit():
    """Twenty increments over about an hour, heating to 450 K, written in
    seconds, minutes and hours (rates per unit, increments in the unit):
    the same degree, total heat and chemical strain."""
    fit_s = np.array([8.505888533303189, 45362.82475, 1299.911336793, 44679.79097795, 1.6118443, 1.38799739,
                      1.26687658, 1000.0])
    rng = np.random.default_rng(3)
    dts = rng.uniform(100.0, 260.0, 20)
    temps = np.minimum(300.0 + 0.06 * np.cumsum(dts), 450.0)
    runs = []
    for seconds in (1.0, 60.0, 3600.0):
        fit = fit_s.copy()
        fit[[0, 2]] *= seconds
        set_cure(rate=tuple(fit), b=(0.0, -50.0), tg=(200.0, 250.0, 0.5))   # glassy: cure shrinkage only
        sh, su, heat, shrink, hist = np.zeros(510), np.zeros(510), 0.0, np.zeros(3), []
        for dt, t in zip(dts, temps):
            sh, flux = hetval(sh, t, dtime=dt / seconds)
            heat += flux[0] * dt / seconds
            expan, _, su = uexpan(su, t, 0.0, dtime=dt / seconds)
            shrink += expan[:3]
            hist.append(sh[0])
            assert su[0] == sh[0]
        assert int(eh.errstat) == 0
        runs.append((np.array(hist), heat, shrink))
    (h, q, e), rest = runs[0], runs[1:]
    assert 0.9 < h[-1] < 1.0 and q > 0 and np.all(e < 0)
    for h2, q2, e2 in rest:
        np.testing.assert_allclose(h2, h, rtol=0, atol=1e-12)
        assert q2 == pytest.approx(q, rel=1e-11)
        np.testing.assert_allclose(e2, e, rtol=1e-11)


def test_cooling_never_lowers_the_reachable_degree():
    set_cure(b=(0.05, 5.0))
    degmax = lambda t: 1 / (1 + np.exp(5.0 - 0.05 * (t - K0)))
    sv = np.zeros(510)
    top_seen = 0.0
    for t in list(np.linspace(300, 450, 16)) + list(np.linspace(450, 290, 17)):
        sv, _ = hetval(sv, t)
        top_seen = max(top_seen, degmax(t))
        assert sv[3] == pytest.approx(top_seen, rel=1e-14)
        assert sv[0] <= sv[3] + 1e-12
    assert sv[3] > degmax(290.0) + 0.1


# ---------------------------------------------------------------- expansion

@pytest.mark.parametrize("alpha, temp, kind", [
    (0.3, 400.0, "none"),      # above Tg, below the gel point
    (0.8, 400.0, "rubbery"),   # above Tg, gelled
    (0.5, 400.0, "glassy"),    # exactly at the gel point
    (0.8, 300.0, "glassy"),    # below Tg
])
def test_expansion_regimes(alpha, temp, kind):
    cte = (1e-6, 2e-5, 3e-5, 4e-6, 5e-5, 6e-5)
    set_cure(b=(0.0, 50.0), cte=cte, tg=(0.0, 100.0, 0.5))
    sv0 = held(alpha)
    sv0[502:508] = [1, 2, 3, 4, 5, 6]
    dtemp = 2.0
    expan, dexp, sv = uexpan(sv0, temp, dtemp)
    want = {"none": np.zeros(3), "rubbery": np.array(cte[3:]) * dtemp, "glassy": np.array(cte[:3]) * dtemp}[kind]
    np.testing.assert_allclose(expan[:3], want, rtol=1e-14)
    np.testing.assert_array_equal(expan[3:], 0.0)
    np.testing.assert_array_equal(dexp, 0.0)
    np.testing.assert_allclose(sv[502:505], [1 + want[0], 2 + want[1], 3 + want[2]], rtol=1e-15)
    np.testing.assert_array_equal(sv[505:508], [4, 5, 6])   # no cure: no shrinkage
    assert int(eh.errstat) == 0


def test_cure_shrinkage_uses_the_rate_of_the_update_and_restarts_at_time_zero():
    beta = (-1e-3, -2e-3, -3e-3, -4e-3, -5e-3, -6e-3)
    set_cure(beta=beta, tg=(200.0, 250.0, 0.5), gel=0.5)   # always below Tg: glassy
    sv = np.zeros(510)
    sv[0:3] = [0.9, 0.5, 999.0]                              # wiped at total time 0
    expan, _, sv = uexpan(sv, 400.0, 0.0, dtime=2.0, ttot=0.0)
    r = sv[1]
    assert 0 < sv[0] < 0.1 and r > 0
    np.testing.assert_allclose(expan[:3], np.array(beta[:3]) * r * 2.0, rtol=1e-14)
    np.testing.assert_allclose(sv[6:8], expan[:2], rtol=1e-15)
    np.testing.assert_allclose(sv[505:508], expan[:3], rtol=1e-15)


# ---------------------------------------------------------------- material

def prony_props(series, c=(100.0, 40.0, 80.0, 30.0, 25.0)):
    """series: five lists of (p, tau) pairs for c11, c12, c22, c23, c44."""
    head = [float(len(s)) for s in series] + list(c)
    return np.array(head + [v for s in series for pair in s for v in pair])


SERIES = [[(0.3, 10.0), (0.2, 100.0)], [(0.1, 5.0)], [(0.25, 20.0), (0.15, 200.0)], [(0.2, 50.0)], [(0.4, 30.0)]]


def umat(stress, svar, stran, dstran, props, temp, dtime=1.0, name="RESIN"):
    n = len(stress)
    return top.umat_prony(np.array(stress, float), np.array(svar, float), 0.0, 0.0, 0.0, 0.0, np.zeros(n),
                          np.zeros(n), 0.0, np.array(stran, float), np.array(dstran, float), np.array([1.0, 1.0]),
                          dtime, temp, 0.0, np.zeros(1), np.zeros(1), name, 3, n - 3, props, np.zeros(3), np.eye(3),
                          1.0, 1.0, np.eye(3), np.eye(3), 1, 1, 1, 1, np.array([1, 1, 0, 0], dtype=np.int32), 1)


def log_shift(t, tg, c1, c2, a, dt):
    """Williams-Landel-Ferry above Tg + dT, Arrhenius below it."""
    ttr = tg + dt
    if t > ttr:
        return -c1 * (t - tg) / (c2 + t - tg)
    return a * (1 / t - 1 / ttr) - c1 * (ttr - tg) / (c2 + ttr - tg)


# (stiffness factor, strain component, stress row, series index, shift group)
SETS = [("c11", 0, 0, 0, 1), ("c12", 1, 0, 1, 2), ("c12", 2, 0, 1, 2), ("c12", 0, 1, 1, 1), ("c22", 1, 1, 2, 2),
        ("c23", 2, 1, 3, 2), ("c12", 0, 2, 1, 1), ("c23", 1, 2, 3, 2), ("c22", 2, 2, 2, 2), ("c44", 3, 3, 4, 2),
        ("c44", 4, 4, 4, 2), ("c66a", 5, 5, 2, 2), ("c66b", 5, 5, 3, 2)]


def reference_step(q, stress, e, de, series, c, a1, a2, dt):
    cs = dict(c11=c[0], c12=c[1], c22=c[2], c23=c[3], c44=c[4], c66a=c[2] / 2, c66b=-c[3] / 2)
    c11, c12, c22, c23, c44 = c
    d = np.array([[c11, c12, c12, 0, 0, 0], [c12, c22, c23, 0, 0, 0], [c12, c23, c22, 0, 0, 0],
                  [0, 0, 0, c44, 0, 0], [0, 0, 0, 0, c44, 0], [0, 0, 0, 0, 0, (c22 - c23) / 2]])
    new = stress + d @ de
    q = list(q)
    out = []
    i = 0
    for name, k, row, si, g in SETS:
        a = a1 if g == 1 else a2
        for p, tau in series[si]:
            qn = (q[i] * tau * a + cs[name] * dt * p * e[k]) / (tau * a + dt)
            new[row] -= qn - q[i]
            out.append(qn)
            i += 1
    return np.array(out), new


def nbranch(series):
    n = [len(s) for s in series]
    return n[0] + 3 * n[1] + n[1] + 2 * n[2] + 3 * n[3] + 2 * n[4] + n[2] + n[3] - n[1] - n[3] + n[1]


def test_step_strain_follows_the_branch_recurrence_and_the_exponential_relaxation():
    master = (2.0, 51.6, 1e4, 10.0, 1.0, 40.0, 5e3, 5.0)
    set_cure(master=master)
    props = prony_props(SERIES)
    c = props[5:10]
    temp, tg = 350.0, 350.0   # below both transitions: Arrhenius, shift factors near 3 and 1.2
    a1 = 10 ** log_shift(temp, tg, *master[:4])
    a2 = 10 ** log_shift(temp, tg, *master[4:])
    e = np.array([1e-3, -2e-4, 3e-4, 5e-4, -1e-4, 2e-4])
    errs = []
    for dt in (0.5, 0.05):
        sv = np.zeros(510)
        sv[2] = tg
        stress = np.zeros(6)
        q = np.zeros(27)
        s_ref = np.zeros(6)
        stran = np.zeros(6)
        t = 0.0
        for i in range(int(round(20.0 / dt))):
            de = e - stran
            stress, sv, ddsdde = umat(stress, sv, stran, de, props, temp, dtime=dt)[:3]
            q, s_ref = reference_step(q, s_ref, e, de, SERIES, c, a1, a2, dt)
            stran = e.copy()
            t += dt
        np.testing.assert_allclose(sv[8:8 + len(q)], q, rtol=1e-12, atol=1e-18)
        np.testing.assert_allclose(stress, s_ref, rtol=1e-12, atol=1e-15)
        np.testing.assert_allclose(sv[508:510], [np.log10(a1), np.log10(a2)], rtol=1e-14)
        # Exact relaxation of sigma11 under a held step strain.
        r11 = sum(p * (1 - np.exp(-t / (tau * a1))) for p, tau in SERIES[0])
        r12 = sum(p * (1 - np.exp(-t / (tau * a2))) for p, tau in SERIES[1])
        exact = c[0] * e[0] * (1 - r11) + c[1] * (e[1] + e[2]) * (1 - r12)
        errs.append(abs(stress[0] - exact))
    assert errs[1] < errs[0] / 5
    assert errs[1] < 1e-3 * abs(stress[0])
    assert int(eh.errstat) == 0


def test_branches_are_prony_relaxation_terms_summed_per_stress_row():
    # What the prony.relaxation entry says of umat_prony: each branch is one
    # term updated by prony.relaxation with its shift factor, and a stress row
    # gains C de minus the changes of its terms.
    set_cure(master=SPLIT_MASTER)
    props = prony_props(SERIES)
    c = props[5:10]
    cs = dict(c11=c[0], c12=c[1], c22=c[2], c23=c[3], c44=c[4], c66a=c[2] / 2, c66b=-c[3] / 2)
    sv0 = np.zeros(510)
    sv0[2] = 360.0
    sv0[8:35] = np.linspace(-2e-3, 3e-3, 27)
    s0 = np.array([1.0, -2.0, 0.5, 0.3, -0.1, 0.2])
    stran = np.array([1e-3, -2e-4, 3e-4, 5e-4, -1e-4, 2e-4])
    de = np.array([2e-4, 1e-4, -3e-4, 1e-4, 2e-4, -1e-4])
    e, dt = stran + de, 2.0
    stress, sv = umat(s0, sv0, stran, de, props, 362.0, dtime=dt)[:2]
    a = {1: 10.0 ** sv[508], 2: 10.0 ** sv[509]}
    terms = [(name, k, row, g, p, tau) for name, k, row, si, g in SETS for p, tau in SERIES[si]]
    n = len(terms)
    want = np.array([_taviro.prony.relaxation(sv0[8 + i], tau, a[g], dt, cs[name], p, e[k])
                     for i, (name, k, _, g, p, tau) in enumerate(terms)])
    np.testing.assert_array_equal(sv[8:8 + n], want)
    drop = np.bincount([t[2] for t in terms], weights=want - sv0[8:8 + n], minlength=6)
    dun = relaxed_matrix(c, [[]] * 5)
    np.testing.assert_allclose(stress, s0 + dun @ de - drop, rtol=1e-12, atol=1e-15)


def relaxed_matrix(c, series):
    rel = [ci * (1 - sum(p for p, _ in s)) for ci, s in zip(c, series)]
    d11, d12, d22, d23, d44 = rel
    return np.array([[d11, d12, d12, 0, 0, 0], [d12, d22, d23, 0, 0, 0], [d12, d23, d22, 0, 0, 0],
                     [0, 0, 0, d44, 0, 0], [0, 0, 0, 0, d44, 0], [0, 0, 0, 0, 0, (d22 - d23) / 2]])


def test_fully_relaxed_above_the_cure_limit_and_the_long_time_limit():
    set_cure()
    props = prony_props(SERIES)
    c = props[5:10]
    e = np.array([1e-3, -2e-4, 3e-4, 5e-4, -1e-4, 2e-4])
    drel = relaxed_matrix(c, SERIES)
    stress, sv, ddsdde = umat(np.zeros(6), np.zeros(510), np.zeros(6), e, props, 600.0)[:3]
    np.testing.assert_allclose(ddsdde, drel, rtol=1e-14)
    np.testing.assert_allclose(stress, drel @ e, rtol=1e-14)
    cs = dict(c11=c[0], c12=c[1], c22=c[2], c23=c[3], c44=c[4], c66a=c[2] / 2, c66b=-c[3] / 2)
    want = [p * cs[name] * e[k] for name, k, _, si, _ in SETS for p, _ in SERIES[si]]
    np.testing.assert_allclose(sv[8:8 + len(want)], want, rtol=1e-14)
    # Viscoelastic long-time limit: the same relaxed stress.
    sv = np.zeros(510)
    sv[2] = 400.0
    stress, stran = np.zeros(6), np.zeros(6)
    for _ in range(60):
        stress, sv = umat(stress, sv, stran, e - stran, props, 350.0, dtime=1e3)[:2]
        stran = e.copy()
    np.testing.assert_allclose(stress, drel @ e, rtol=1e-5, atol=1e-12)


@pytest.mark.parametrize("de_cross", [np.zeros(6), np.array([1e-3, 2e-4, -1e-4, 0.0, 3e-4, -2e-4])])
def test_crossing_the_cure_limit_takes_the_pending_relaxation(de_cross):
    # A strain applied at 350 K relaxes only partly in 2 s; the increment at
    # 575 K (fully relaxed) must leave the relaxed stress of the total strain,
    # and a long hold back below the limit must keep it.
    set_cure()
    props = prony_props(SERIES)
    drel = relaxed_matrix(props[5:10], SERIES)
    e1 = np.array([1e-3, -2e-4, 3e-4, 5e-4, -1e-4, 2e-4])
    sv = np.zeros(510)
    sv[2] = 400.0
    stress, stran = np.zeros(6), np.zeros(6)
    for de in (e1, np.zeros(6), np.zeros(6)):
        stress, sv = umat(stress, sv, stran, de, props, 350.0, dtime=1.0)[:2]
        stran = stran + de
    assert np.all(np.abs(stress - drel @ stran) > 1e-3 * np.abs(drel @ stran))   # relaxation pending
    stress, sv, ddsdde = umat(stress, sv, stran, de_cross, props, 575.0, dtime=1.0)[:3]
    stran = stran + de_cross
    np.testing.assert_allclose(ddsdde, drel, rtol=1e-14)
    np.testing.assert_allclose(stress, drel @ stran, rtol=1e-12, atol=1e-14)
    for _ in range(10):
        stress, sv = umat(stress, sv, stran, np.zeros(6), props, 570.0, dtime=1e4)[:2]
    np.testing.assert_allclose(stress, drel @ stran, rtol=1e-12, atol=1e-14)
    assert int(eh.errstat) == 0


def test_one_term_crossing_gives_the_relaxed_modulus():
    # c11 1000 with one term of weight 0.5: the relaxed modulus is 500.
    set_cure()
    props = prony_props([[(0.5, 10.0)], [], [], [], []], c=(1000.0, 0.0, 800.0, 0.0, 300.0))
    e = np.array([0.01, 0, 0, 0, 0, 0])
    for de_cross, want in ((0.0, 5.0), (0.01, 10.0)):
        sv = np.zeros(510)
        sv[2] = 400.0
        stress, sv = umat(np.zeros(6), sv, np.zeros(6), e, props, 400.0, dtime=1e-6)[:2]
        assert stress[0] == pytest.approx(10.0, rel=1e-4)     # nearly unrelaxed
        dc = np.array([de_cross, 0, 0, 0, 0, 0])
        stress, sv = umat(stress, sv, e, dc, props, 575.0)[:2]
        stress, sv = umat(stress, sv, e + dc, np.zeros(6), props, 570.0, dtime=1e5)[:2]
        assert stress[0] == pytest.approx(want, rel=1e-12)


def test_frozen_below_zero_celsius_keeps_the_branches():
    set_cure()
    props = prony_props(SERIES)
    c = props[5:10]
    sv0 = np.zeros(510)
    sv0[8:35] = np.arange(27) * 1e-3
    de = np.array([1e-3, -2e-4, 3e-4, 5e-4, -1e-4, 2e-4])
    s0 = np.arange(6.0)
    stress, sv, ddsdde = umat(s0, sv0, np.zeros(6), de, props, 250.0)[:3]
    dun = relaxed_matrix(c, [[]] * 5)
    np.testing.assert_array_equal(ddsdde, dun)
    np.testing.assert_allclose(stress, s0 + dun @ de, rtol=1e-15)
    np.testing.assert_array_equal(sv[8:500], sv0[8:500])
    assert sv[500] == c[0] and sv[501] == c[2]


@pytest.mark.parametrize("master", [(17.44, 51.6, 1e4, 10.0), (8.0, 60.0, 2e4, -5.0, 20.0, 30.0, 8e3, 15.0)])
def test_shift_factors_are_continuous_at_the_transition(master):
    set_cure(master=master)
    props = prony_props(SERIES)
    tg = 320.0
    g2 = master[4:8] if len(master) == 8 else master
    for g, slot in ((master[:4], 508), (g2, 509)):
        ttr = tg + g[3]
        vals = []
        for t in (ttr - 1e-7, ttr, ttr + 1e-7):
            sv = np.zeros(510)
            sv[2] = tg
            vals.append(umat(np.zeros(6), sv, np.zeros(6), np.zeros(6), props, t)[1][slot])
        assert vals[0] == pytest.approx(vals[2], abs=1e-5)
        assert vals[1] == pytest.approx(log_shift(ttr, tg, *g), rel=1e-14)
        t = ttr + 30.0
        sv = np.zeros(510)
        sv[2] = tg
        got = umat(np.zeros(6), sv, np.zeros(6), np.zeros(6), props, t)[1][slot]
        assert got == pytest.approx(-g[0] * (t - tg) / (g[1] + t - tg), rel=1e-14)


# WLF above Tg + 1 K: at Tg + 2 K, log10 a1 = -0.65 and log10 a2 = -1.2;
# Arrhenius at and below Tg, with factors that differ there too.
SPLIT_MASTER = (3.9, 10.0, 1e4, 1.0, 7.2, 10.0, 2e4, 1.0)


@pytest.mark.parametrize("temp", [300.0, 358.0, 360.0, 362.0, 420.0])
def test_viscoelastic_tangent_is_the_derivative_of_the_update(temp):
    set_cure(master=SPLIT_MASTER)
    props = prony_props(SERIES)
    c11, c12, c22, c23, c44 = props[5:10]
    tg, dt = 360.0, 2.0
    sv0 = np.zeros(510)
    sv0[2] = tg
    sv0[8:35] = np.linspace(-2e-3, 3e-3, 27)   # some relaxation history
    s0 = np.array([1.0, -2.0, 0.5, 0.3, -0.1, 0.2])
    stran = np.array([1e-3, -2e-4, 3e-4, 5e-4, -1e-4, 2e-4])
    de = np.array([2e-4, 1e-4, -3e-4, 1e-4, 2e-4, -1e-4])
    stress, sv, ddsdde = umat(s0, sv0, stran, de, props, temp, dtime=dt)[:3]
    h = 1e-6
    num = np.empty((6, 6))
    for j in range(6):
        dp, dm = de.copy(), de.copy()
        dp[j] += h
        dm[j] -= h
        num[:, j] = (umat(s0, sv0, stran, dp, props, temp, dtime=dt)[0]
                     - umat(s0, sv0, stran, dm, props, temp, dtime=dt)[0]) / (2 * h)
    # every entry, D(1,2) and D(1,3) included
    np.testing.assert_allclose(ddsdde, num, rtol=1e-6, atol=1e-9 * c11)
    assert ddsdde[0, 1] == ddsdde[0, 2] and ddsdde[1, 0] == ddsdde[2, 0]
    # the entries in closed form, each with the shift factor of its sets:
    # stress 1 from e2 and e3 relaxes with a2, stresses 2 and 3 from e1 with a1
    a1 = 10 ** log_shift(temp, tg, *SPLIT_MASTER[:4])
    a2 = 10 ** log_shift(temp, tg, *SPLIT_MASTER[4:])
    if temp == 362.0:
        assert (np.log10(a1), np.log10(a2)) == (pytest.approx(-0.65), pytest.approx(-1.2))

    def rel(a):
        return [ci * (1 - sum(p * dt / (tau * a + dt) for p, tau in s))
                for ci, s, a in zip((c11, c12, c22, c23, c44), SERIES, a)]
    want = relaxed_matrix(rel((a1, a1, a2, a2, a2)), [[]] * 5)
    want[0, 1] = want[0, 2] = rel((a2,) * 5)[1]
    np.testing.assert_allclose(ddsdde, want, rtol=1e-13, atol=1e-14 * c11)
    assert ddsdde[0, 1] != ddsdde[1, 0]         # the groups differ: not symmetric
    assert sv[500] == ddsdde[0, 0] and sv[501] == ddsdde[1, 1]


def test_series_without_c11_terms_start_at_the_c12_pairs():
    set_cure()
    series = [[], [(0.2, 5.0)], [], [], []]
    props = prony_props(series)
    assert props[10] == 0.2
    sv = np.zeros(510)
    sv[2] = 400.0
    e = np.array([1e-3, 0, 0, 0, 0, 0])
    stress, sv, ddsdde = umat(np.zeros(6), sv, np.zeros(6), e, props, 350.0, dtime=1.0)[:3]
    a1 = 10 ** log_shift(350.0, 400.0, 17.44, 51.6, 1e4, 10.0)
    qn = props[6] * 1.0 * 0.2 * e[0] / (5.0 * a1 + 1.0)   # c21state, driven by e1
    assert sv[8] == 0.0 and sv[9] == 0.0                  # c12state and c13state: e2 = e3 = 0
    assert sv[10] == pytest.approx(qn, rel=1e-14)
    assert stress[1] == pytest.approx(props[6] * e[0] - qn, rel=1e-14)
    assert ddsdde[0, 1] == pytest.approx(props[6] * (1 - 0.2 / (5.0 * a1 + 1.0)), rel=1e-14)


def test_an_unlisted_section_key_uses_the_first_section():
    cu = set_cure(nplies=2, secids=(4, 9), b=(0.0, 800.0))
    cu[2, 5, :, 0] = 0.2    # DiBenedetto lambda of section 4 and of section 9
    cu[2, 5, :, 1] = 0.9
    md.cuprops = cu
    sv, _ = hetval(held(0.5), 400.0, name="R_L@2@_S@77@")
    assert int(eh.errstat) == 0
    sv9, _ = hetval(held(0.5), 400.0, name="R_L@2@_S@9@")
    assert sv[2] == pytest.approx(dibenedetto(0.5, 0.0, 100.0, 0.2), rel=1e-14)
    assert sv9[2] == pytest.approx(dibenedetto(0.5, 0.0, 100.0, 0.9), rel=1e-14)


def bad_call(kind):
    props = prony_props(SERIES)
    if kind == "nstatv":
        return umat(np.zeros(6), np.zeros(509), np.zeros(6), np.full(6, 1e-3), props, 350.0)
    if kind == "ntens":
        return umat(np.zeros(4), np.zeros(510), np.zeros(4), np.full(4, 1e-3), props, 350.0)
    if kind == "nprops":
        return umat(np.zeros(6), np.zeros(510), np.zeros(6), np.full(6, 1e-3), props[:-1], 350.0)
    if kind == "master":
        set_cure(master=(17.44, 51.6, 1e4))
        return umat(np.zeros(6), np.zeros(510), np.zeros(6), np.full(6, 1e-3), props, 350.0)
    if kind == "layer":
        return umat(np.zeros(6), np.zeros(510), np.zeros(6), np.full(6, 1e-3), props, 350.0, name="R_L@3@")
    if kind == "nocure":
        md.cuprops = None
        return umat(np.zeros(6), np.zeros(510), np.zeros(6), np.full(6, 1e-3), props, 350.0)
    if kind == "heat-layer":
        return hetval(np.zeros(510), 400.0, name="R_L@2@")
    if kind == "expan-nocure":
        md.cuprops = None
        return uexpan(np.zeros(510), 400.0, 1.0)
    if kind == "expan-nstatv":
        return uexpan(np.zeros(509), 400.0, 1.0)


@pytest.mark.parametrize("kind", ["nstatv", "ntens", "nprops", "master", "layer", "nocure", "heat-layer",
                                  "expan-nocure", "expan-nstatv"])
def test_bad_input_records_minus_two_and_writes_nothing(kind):
    set_cure()
    out = bad_call(kind)
    assert int(eh.errstat) == -2
    for a in out:
        if isinstance(a, np.ndarray) and a.dtype == float:
            assert np.all(a == 0.0)


# ---------------------------------------------------------------- cure cycle

CARD = ("++Begin Material, MATID=1\n+GelPoint\n0.3\n+Enthalpie\n450\n+Expansion\n2e-6 4e-5 4e-5 5e-6 1e-4 1e-4\n"
        "+Shrinkage\n-1e-3 -1e-2 -1e-2 -2e-3 -2e-2 -2e-2\n+Curing\n0.02 -1.0\n+Transition\n-20 180 0.4\n"
        "+Curing, TYPE=RATE\n2e5 6e4 1e5 5.5e4 1.5 0.5 1.5 1e4\n+Curing, TYPE=MASTER\n17.44 51.6 2e4 5.0\n"
        "++End Material\n")


def test_cure_cycle_on_one_shared_record_with_the_card_lists(tmp_path):
    (tmp_path / "SectionCard.zqv").write_text("++Begin Section, SECID=1\n+Orientation\n0\n+Material\n1\n"
                                              "++End Section\n")
    io.getsectiondatafromfile("", str(tmp_path))
    (tmp_path / "MaterialCard.zqv").write_text(CARD)
    io.getmaterialdatafromfile("", str(tmp_path), 1, 1)
    assert int(eh.errstat) == 0
    props = prony_props(SERIES)
    name = "RESIN_L@1@_S@1@"
    dt = 5.0
    temps = np.concatenate([np.linspace(300, 450, 301), np.full(720, 450.0), np.linspace(450, 300, 301)])
    sv = np.zeros(510)
    stress, stran = np.zeros(6), np.zeros(6)
    total_exp = np.zeros(3)
    history = []
    for i in range(1, len(temps)):
        t0, t1 = temps[i - 1], temps[i]
        ttot = (i - 1) * dt
        sv, flux = hetval(sv, t0, dtime=dt, name=name, ttot=ttot)
        assert flux[0] == pytest.approx(450.0 * sv[1], rel=1e-14)
        expan, _, sv = uexpan(sv, t0, t1 - t0, dtime=dt, ttot=ttot, name=name)
        total_exp += expan[:3]
        de = -np.concatenate([expan[:3], np.zeros(3)])  # the free shrinkage held back
        stress, sv, ddsdde = umat(stress, sv, stran, de, props, t0, dtime=dt, name=name)[:3]
        stran = stran + de
        assert sv[2] == pytest.approx(dibenedetto(sv[0], -20.0, 180.0, 0.4), rel=1e-13)
        history.append(sv[[0, 3]].copy())
    h = np.array(history)
    assert np.all(np.diff(h[:, 1]) >= 0)                 # reachable degree never falls
    assert np.all(np.diff(h[:, 0]) >= -1e-15)            # degree never falls
    degmax = lambda t: 1 / (1 + np.exp(-1.0 - 0.02 * (t - K0)))
    assert h[-1, 1] == pytest.approx(degmax(450.0), rel=1e-12)
    assert 0.9 * degmax(450.0) < h[-1, 0] <= h[-1, 1] + 1e-12
    np.testing.assert_allclose(sv[502:505] + sv[505:508], total_exp, rtol=1e-10, atol=1e-15)
    assert np.all(np.isfinite(stress)) and np.all(np.isfinite(sv))
    assert int(eh.errstat) == 0


# ------------------------------------------------ both cure routines, one record

FIRST_ORDER = dict(rate=(0.01, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 1e4), b=(0.0, -50.0), tg=(200.0, 250.0, 0.5))
DEGMAX = 1.0 / (1.0 + np.exp(-50.0))


def first_order(alpha, dts, k=0.01):
    """The implicit Euler recurrence of first-order kinetics, written apart."""
    out = []
    for dt in dts:
        alpha = (alpha + dt * k * DEGMAX) / (1 + dt * k)
        out.append(alpha)
    return np.array(out)


def host_increment(sv, order, start, dtime, temp, dtemp=0.0):
    """One increment of a coupled temperature-displacement host at one point:
    the cure routines of `order` ("h" heat, "e" expansion) on the point's one
    record.  Returns the record, the heat flux and the expansion."""
    flux, expan = None, None
    for r in order:
        if r == "h":
            sv, flux = hetval(sv, temp, dtime=dtime, ttot=start)
        else:
            expan, _, sv = uexpan(sv, temp, dtemp, dtime=dtime, ttot=start)
    return sv, flux, expan


@pytest.mark.parametrize("order", ["h", "e", "he", "eh"])
def test_a_coupled_host_cures_once_per_increment_in_either_order(order):
    # Three increments of 10 s at 450 K starting at total times 0, 10, 20:
    # the degree of cure of either routine alone, whichever comes first.
    set_cure(**FIRST_ORDER, beta=(-1e-3, -2e-3, -3e-3, -4e-3, -5e-3, -6e-3))
    sv = np.zeros(510)
    want = first_order(0.0, [10.0] * 3)
    for i, start in enumerate((0.0, 10.0, 20.0)):
        sv, flux, expan = host_increment(sv, order, start, 10.0, 450.0)
        assert sv[0] == pytest.approx(want[i], rel=1e-9)
        rate = 0.01 * (DEGMAX - sv[0])
        assert sv[1] == pytest.approx(rate, rel=1e-8)
        assert sv[2] == pytest.approx(dibenedetto(sv[0], 200.0, 250.0, 0.5), rel=1e-14)
        assert sv[4] == start + 10.0 and sv[5] == 1.0          # the stamp of the advance
        if flux is not None:
            assert flux[0] == 400.0 * sv[1]
        if expan is not None:                                    # glassy: shrinkage of the one rate
            np.testing.assert_array_equal(expan[:3], np.array([-1e-3, -2e-3, -3e-3]) * sv[1] * 10.0)
    assert sv[0] == pytest.approx(0.2487, abs=5e-5)
    assert int(eh.errstat) == 0


def test_random_host_histories_cure_as_the_heat_routine_alone():
    # Steps, increments of random size, either routine first or alone, and
    # cutbacks (the host restores the record and repeats the increment
    # shorter): the record of the coupled host is the heat routine's alone,
    # to the bit, apart from what the expansion routine keeps of its own.
    rng = np.random.default_rng(123)
    set_cure(**FIRST_ORDER)
    for _ in range(12):
        both, alone = np.zeros(510), np.zeros(510)
        total = 0.0
        for step in range(rng.integers(1, 4)):
            for _ in range(rng.integers(1, 6)):
                dtime = float(rng.choice([0.1, 1.0, 7.5, 30.0]) * rng.uniform(0.5, 2.0))
                temp = float(rng.uniform(380.0, 460.0))
                order = str(rng.choice(["he", "eh", "h", "e", "hee", "ehh"]))
                if rng.random() < 0.3:                          # tried, cut back
                    host_increment(both.copy(), order, total, dtime, temp)
                    dtime *= 0.25
                both, _, _ = host_increment(both, order, total, dtime, temp)
                alone, _ = hetval(alone, temp, dtime=dtime, ttot=total)
                np.testing.assert_array_equal(both[:6], alone[:6])
                total += dtime
    assert int(eh.errstat) == 0


@pytest.mark.parametrize("order, kept", [("h", True), ("he", True), ("eh", False), ("e", False)])
def test_a_start_cure_is_wiped_only_by_the_expansion_routines_first_advance(order, kept):
    # A host that starts the record at a degree of 0.1: the expansion routine
    # starts the cure from 0 when its call at total time 0 is the job's first
    # advance; a heat routine that advanced first is not undone.
    set_cure(**FIRST_ORDER)
    sv = np.zeros(510)
    sv[0] = 0.1
    sv, _, _ = host_increment(sv, order, 0.0, 10.0, 450.0)
    assert sv[0] == pytest.approx(first_order(0.1 if kept else 0.0, [10.0])[0], rel=1e-9)
    # later increments restart nothing
    sv, _, _ = host_increment(sv, "eh", 10.0, 10.0, 450.0)
    assert sv[0] == pytest.approx(first_order(0.1 if kept else 0.0, [10.0, 10.0])[1], rel=1e-9)


def test_each_routine_advances_at_its_own_temperature():
    # The heat routine cures at temp(1), the expansion routine at
    # temp(1) + temp(2): the first of the increment sets the degree.
    set_cure(**{**FIRST_ORDER, "b": (0.05, 8.0)})
    dm = lambda t: 1.0 / (1.0 + np.exp(8.0 - 0.05 * (t - K0)))
    for order, t in (("he", 420.0), ("eh", 430.0)):
        sv, _, _ = host_increment(np.zeros(510), order, 5.0, 10.0, 420.0, dtemp=10.0)
        assert sv[3] == pytest.approx(dm(t), rel=1e-14)
        assert sv[0] == pytest.approx(10.0 * 0.01 * dm(t) / (1 + 10.0 * 0.01), rel=1e-9)


def test_a_record_without_the_stamp_slots_advances_at_every_heat_call():
    # Two heat calls of one increment: a record of 6 slots or more advances
    # once, a shorter one (no room for the stamp) at every call.
    set_cure(**FIRST_ORDER)
    for size in (4, 5, 6, 7, 510):
        sv = np.zeros(size)
        for _ in range(2):
            sv, flux = hetval(sv, 450.0, dtime=10.0, ttot=0.0)
        want = first_order(0.0, [10.0] * (2 if size < 6 else 1))[-1]
        assert sv[0] == pytest.approx(want, rel=1e-9), size
        assert flux[0] == 400.0 * sv[1]


def test_a_carried_record_stamped_with_the_first_increments_end_skips_it():
    # A record carried in from another job whose slot 5 equals the end of
    # the first increment reads as advanced over it.
    set_cure(**FIRST_ORDER)
    sv = np.zeros(510)
    sv[0], sv[1], sv[4], sv[5] = 0.3, 0.002, 10.0, 1.0
    sv, flux, expan = host_increment(sv, "eh", 0.0, 10.0, 450.0)
    assert sv[0] == 0.3 and flux[0] == 400.0 * 0.002
    sv, _, _ = host_increment(sv, "eh", 10.0, 10.0, 450.0)
    assert sv[0] == pytest.approx(first_order(0.3, [10.0])[0], rel=1e-9)
