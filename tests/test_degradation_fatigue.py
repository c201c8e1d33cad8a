"""Ply-discount, isotropic and gradual fatigue degradation of `degradation`."""
import numpy as np
import pytest
from hypothesis import given, settings, strategies as st

import _taviro
from conftest import check_routines
from listdirected import line

dg = _taviro.degradation
eh = _taviro.errorhandling
dd = _taviro.debugdata
HUGE = np.finfo(float).max
L4 = np.log10(4.0)

PE = np.array([140e3, 9e3, 9.5e3, 4.6e3, 4.7e3, 3.1e3, 0.3, 0.31, 0.45])
PS = np.array([2000.0, -1200.0, 60.0, -200.0, 61.0, -201.0, 90.0, 91.0, 70.0])


def test_signatures():
    check_routines("degradation", ["suddendegradation", "suddendegradation_viscouse", "isotropicdegradation",
                                   "isotropicdegradation_viscouse", "viscouseregularisation",
                                   "getaccumulateddamage", "gradualdegradation"])


def sudden(g_f, g_m, degrfac=0.1, nm=None, state=None, ttol=(1.0, 1.0)):
    degpe, degps, de, df = state if state else (PE.copy(), PS.copy(), np.ones(6), np.ones(9))
    kw = {} if nm is None else {"nm": np.asarray(nm, float)}
    return dg.suddendegradation(degpe, degps, PE, PS, de, df, g_f, g_m, np.asarray(ttol), degrfac, **kw)


def test_no_failure_on_a_fresh_state_changes_nothing():
    degpe, degps, de, df, g_f, g_m = sudden(0.5, 0.99)
    np.testing.assert_array_equal(degpe, PE)
    np.testing.assert_array_equal(degps, PS)
    np.testing.assert_array_equal(de, 1.0)
    np.testing.assert_array_equal(df, 1.0)
    assert (g_f, g_m) == (0.5, 0.99)


def test_fibre_failure_discounts_everything():
    degpe, degps, de, df, g_f, g_m = sudden(1.0, 0.0, 0.1)
    np.testing.assert_allclose(degpe, 0.1 * PE, rtol=1e-15)
    np.testing.assert_allclose(degps, 0.1 * PS, rtol=1e-15)   # signs kept
    np.testing.assert_allclose(de, 0.1, rtol=1e-15)
    np.testing.assert_allclose(df, 0.1, rtol=1e-15)
    assert (g_f, g_m) == (1.0, 0.0)


@pytest.mark.parametrize("g_m,nm", [(1.0, None), (0.0, [0, 2, -1, -1, -1, -1]), (0.3, [0, 0, 0, 0, 0, 1.5])])
def test_matrix_failure_keeps_the_fibre_properties(g_m, nm):
    degpe, degps, de, df, g_f, g_m_out = sudden(0.0, g_m, 0.2, nm=nm)
    want_pe = PE.copy()
    want_pe[1:6] *= 0.2
    want_pe[8] *= 0.2          # nu23 follows de(2)
    want_ps = PS.copy()
    want_ps[2:] *= 0.2
    np.testing.assert_allclose(degpe, want_pe, rtol=1e-15)
    np.testing.assert_allclose(degps, want_ps, rtol=1e-15)
    assert de[0] == 1.0 and df[0] == 1.0 and df[1] == 1.0
    assert g_m_out == 1.0 and g_f == 0.0


def test_extra_values():
    # All -1 behaves as absent; nm(1) above ttol(2) triggers the fibre mode.
    base = sudden(0.0, 0.0)
    same = sudden(0.0, 0.0, nm=[-1] * 6)
    for x, y in zip(base, same):
        np.testing.assert_array_equal(x, y)
    assert sudden(0.0, 0.0, nm=[1.5, 0, 0, 0, 0, 0])[4] == 1.0
    # Exactly at ttol(2) is no failure.
    assert sudden(0.0, 0.0, nm=[1.0, 1.0, 0, 0, 0, 0])[4:] == (0.0, 0.0)


def test_in_place_update():
    degpe, degps, de, df = PE.copy(), PS.copy(), np.ones(6), np.ones(9)
    dg.suddendegradation(degpe, degps, PE, PS, de, df, 1.0, 0.0, np.ones(2), 0.5, overwrite_degpeprops=1,
                         overwrite_degpsprops=1, overwrite_de=1, overwrite_df=1)
    np.testing.assert_allclose(degpe, 0.5 * PE)
    np.testing.assert_allclose(df, 0.5)


@settings(max_examples=60)
@given(st.lists(st.tuples(st.floats(0, 1.5), st.floats(0, 1.5), st.floats(0.01, 1.0),
                          st.lists(st.floats(-1, 2), min_size=6, max_size=6)), min_size=1, max_size=5))
def test_repeated_calls_never_raise(calls):
    state = (PE.copy(), PS.copy(), np.ones(6), np.ones(9))
    g = (0.0, 0.0)
    for g_f, g_m, fac, nm in calls:
        degpe, degps, de, df, gf, gm = sudden(max(g[0], g_f), max(g[1], g_m), fac, nm=nm, state=state)
        assert np.all(de <= state[2]) and np.all(df <= state[3])
        assert np.all(degpe <= state[0]) and np.all(np.abs(degps) <= np.abs(state[1]))
        assert np.all(np.sign(degps) == np.sign(PS))
        state, g = (degpe, degps, de, df), (gf, gm)


def test_viscous_factors_and_prints(capfd):
    degr_old = np.array(1.0)
    de = np.array([1.0, 0.8, 0.9, 1.0, 1.0, 1.0])
    eta, dt, fac = 0.3, 0.1, 0.2
    capfd.readouterr()
    degpe, degps, de2, df, g_f, g_m = dg.suddendegradation_viscouse(
        PE.copy(), PS.copy(), PE, PS, de, np.ones(9), 1.0, 1.0, np.ones(2), fac, degr_old, eta, dt)
    out = capfd.readouterr().out
    w, v = eta / (eta + dt), dt / (eta + dt)
    ff = 1 - (w * (1 - 1.0) + v * (1 - fac))
    iff = 1 - (w * (1 - 0.8) + v * (1 - fac))
    assert out == (line("Get regularised degradation factor") + line("Viskose degradation for FF", ff)
                   + line("Viskose degradation for IFF", iff))
    assert float(degr_old) == ff
    assert degpe[0] == pytest.approx(ff * PE[0], rel=1e-15)
    assert degpe[1] == pytest.approx(iff * PE[1], rel=1e-15)
    assert de2[0] == pytest.approx(ff, rel=1e-15)


@pytest.mark.parametrize("eta,dt,want_ff", [(0.0, 0.5, 0.25), (0.5, 0.0, 0.6)])
def test_viscous_limits(eta, dt, want_ff):
    degr_old = np.array(0.6)
    de = np.full(6, 0.7)
    _, _, de2, _, _, _ = dg.suddendegradation_viscouse(
        PE.copy(), PS.copy(), PE, PS, de, np.ones(9), 1.0, 1.0, np.ones(2), 0.25, degr_old, eta, dt)
    assert float(degr_old) == pytest.approx(want_ff, rel=1e-15)
    want_iff = 0.25 if dt else 0.7
    # Both modes failed: the fibre factor discounts every modulus, the matrix
    # factor E2 on; the ratios keep the smaller.
    assert de2[0] == pytest.approx(min(0.7, want_ff), rel=1e-15)
    assert de2[1] == pytest.approx(min(want_ff, want_iff), rel=1e-15)


ISO = np.array([3000.0, 0.35, 7.0])


@pytest.mark.parametrize("d,life,degr,want", [
    (0.99, 0.0, 0.2, (3000.0, 0.35)),
    (0.0, 1.0, 0.2, (600.0, 0.0)),
    (1.0, 0.0, 1.0, (3000.0, 0.35)),
    (1.7, 0.5, 0.2, (600.0, 0.0)),
    (2.5, 0.0, 0.2, (600.0, 0.0)),     # larger indicators: still one step, no negative modulus
    (7.0, 9.0, 0.2, (600.0, 0.0)),
    (-3.0, -1.0, 0.2, (3000.0, 0.35)),  # negative indicators: no step
])
def test_isotropic_degradation(d, life, degr, want):
    out = dg.isotropicdegradation(ISO, d, life, degr)
    np.testing.assert_allclose(out, [*want, 0.0], rtol=1e-15)


def test_isotropic_viscous():
    eta, dt, degr = 0.2, 0.1, 0.4
    out, degr_old = dg.isotropicdegradation_viscouse(ISO, 1.0, 0.0, degr, eta, dt)
    reg = 1 - (eta / (eta + dt) * (1 - 0.0) + dt / (eta + dt) * (1 - degr))
    assert degr_old == pytest.approx(reg, rel=1e-15)
    np.testing.assert_allclose(out, [reg * 3000.0, 0.0, 0.0], rtol=1e-14, atol=1e-12)
    out, _ = dg.isotropicdegradation_viscouse(ISO, 0.5, 0.0, 1.0, eta, dt)
    np.testing.assert_allclose(out, [3000.0, 0.35, 0.0])


def test_viscous_regularisation():
    assert dg.viscouseregularisation(0.2, 0.8, 0.0, 1.0) == 0.8
    assert dg.viscouseregularisation(0.2, 0.8, 3.0, 1.0) == pytest.approx((0.8 + 0.6) / 4.0)
    assert np.isnan(dg.viscouseregularisation(0.2, 0.8, 0.0, 0.0))


@pytest.mark.parametrize("table,nodmg,want", [
    (np.ones((3, 2)), 1.0, 0.0),
    (np.zeros((3, 2)), 0.0, 0.0),
    (np.full((3, 2), 1e-30), 1.0, 1.0),
    (np.array([[1e-10, 1.0], [1.0, 1.0]]), 1.0, 10.0 / 40 / 2),   # one ply: -(-10)/(20*2) = 0.25; mean 0.125
    (np.array([[0.5], [0.25]]), 0.5, -np.log10(0.5) / 40),
])
def test_accumulated_damage(table, nodmg, want):
    assert dg.getaccumulateddamage(np.asfortranarray(table), nodmg) == pytest.approx(want, rel=1e-14, abs=1e-300)


def test_accumulated_damage_of_an_empty_table_is_nan():
    assert np.isnan(dg.getaccumulateddamage(np.zeros((0, 3), order="F"), 1.0))
    assert np.isnan(dg.getaccumulateddamage(np.zeros((2, 0), order="F"), 1.0))


# ---------------------------------------------------------------------------
# Gradual degradation.

def nf_reference(speak, sbottom, xct, a, b, u, v):
    so, su = max(sbottom, speak), min(sbottom, speak)
    z, q = (so - su) / 2, (so + su) / 2
    f = min(z / ((1 - q) ** u * (abs(xct) + q) ** v), a * 10 ** b)
    return min(10 ** (np.log10(f / a) / b), HUGE)


def R(m, s, al, be, nf):
    r = (np.log10(m) + L4) / (np.log10(nf) + L4)
    return (1 - r ** be) ** (1 / al) * (1 - s) + s


LAW = dict(xctratio=2.0, a=1.0, b=-0.08, u=1.0, v=1.0)


def gradual(speak_t=0.6, sbottom_t=0.06, speak_c=0.3, sbottom_c=0.03, nm=0.0, n=1.0, cjimp=1.0,
            alpha_t=2.0, alpha_c=2.5, beta_t=1.5, beta_c=1.2, gamma=3.0, lam=2.0, de=1.0, df_t=1.0, df_c=1.0,
            degr_fac=0.05, dmgflag=1, isshear=0, noel=0, cjump_nf=-7.0, lim=0.1, law=LAW):
    s = {k: np.array(float(x)) for k, x in dict(speak_t=speak_t, sbottom_t=sbottom_t, speak_c=speak_c,
                                                 sbottom_c=sbottom_c, nm=nm, de=de, df_t=df_t, df_c=df_c,
                                                 cjump_nf=cjump_nf).items()}
    dg.gradualdegradation(s["speak_t"], s["sbottom_t"], s["speak_c"], s["sbottom_c"], law["xctratio"], law["a"],
                          law["b"], law["u"], law["v"], s["nm"], n, cjimp, alpha_t, alpha_c, beta_t, beta_c, gamma,
                          lam, s["de"], s["df_t"], s["df_c"], degr_fac, dmgflag, isshear, noel, s["cjump_nf"], lim)
    return {k: float(x) for k, x in s.items()}


def test_zero_ratios_are_replaced():
    r = gradual(speak_t=0.0, sbottom_t=0.0, speak_c=0.0, sbottom_c=0.5, cjimp=0.0)
    assert (r["speak_t"], r["sbottom_t"], r["speak_c"], r["sbottom_c"]) == (1e-8, 1e-8, 1e-8, 0.5)


def test_per_cycle_follows_the_residual_laws():
    nf = nf_reference(0.6, 0.06, 2.0, 1.0, -0.08, 1.0, 1.0)
    cj = 0.01 * nf
    r = gradual(cjimp=cj)
    m = cj
    assert r["nm"] == pytest.approx(cj / nf, rel=1e-14)
    assert r["df_t"] == pytest.approx(R(m, 0.6, 2.0, 1.5, nf), rel=1e-12)
    assert r["df_c"] == r["df_t"]                              # normal component follows tension
    assert r["de"] == pytest.approx(R(m, 0.6, 3.0, 2.0, nf), rel=1e-12)
    assert r["cjump_nf"] == -7.0                               # not touched per cycle
    shear = gradual(cjimp=cj, isshear=1)
    assert shear["df_c"] == 1.0 and shear["df_t"] == r["df_t"]


def test_per_cycle_edge_cases():
    r = gradual(cjimp=0.0, nm=0.2)
    assert r["nm"] == 0.2
    # Reaching N_f (tension): strength and modulus at the floor.
    r = gradual(cjimp=1e30, df_c=0.5)
    assert (r["df_t"], r["de"], r["df_c"]) == (0.05, 0.05, 0.05)
    # Compression-governed (kappa > 1 for negative ratios) reaching N_f.
    r = gradual(speak_t=-0.1, sbottom_t=-0.5, speak_c=0.05, sbottom_c=0.25, cjimp=1e30)
    assert (r["df_c"], r["df_t"], r["de"]) == (0.05, 0.05, 0.05)
    # kappa = 1 changes only nm.
    r = gradual(speak_t=0.5, sbottom_t=0.5, cjimp=3.0, law=dict(LAW, b=0.5))
    assert (r["df_t"], r["df_c"], r["de"]) == (1.0, 1.0, 1.0) and r["nm"] != 0.0


def test_cycle_jump_edge_cases():
    # Already fully damaged.
    r = gradual(dmgflag=2, de=0.05, df_t=0.7, nm=0.3)
    assert (r["nm"], r["cjump_nf"], r["df_t"]) == (1.0, HUGE, 0.7)
    # Zero amplitude: N_f = HUGE, fatigue limit.
    r = gradual(dmgflag=2, speak_t=0.4, sbottom_t=0.4, nm=0.3)
    assert r["cjump_nf"] == HUGE and r["nm"] == 0.3
    # kappa = 1 below the fatigue limit (positive b): no branch, unlimited jump.
    r = gradual(dmgflag=2, speak_t=0.5, sbottom_t=0.5, nm=0.3, law=dict(LAW, b=0.5), n=10, cjimp=2)
    assert (r["cjump_nf"], r["nm"], r["de"], r["df_t"], r["df_c"]) == (HUGE, 0.3, 1.0, 1.0, 1.0)


def test_cycle_jump_first_cycle_and_margin():
    nf = nf_reference(0.6, 0.06, 2.0, 1.0, -0.08, 1.0, 1.0)
    r = gradual(dmgflag=2, n=1.0, cjimp=1.0)
    # n_eq = 0, nm = 1/N_f, m = 1 -> R(1) is below 1 only by the log4 offset.
    assert r["nm"] == pytest.approx(1.0 / nf, rel=1e-14)
    assert r["df_t"] == pytest.approx(R(1.0, 0.6, 2.0, 1.5, nf), rel=1e-12)
    # The compressive floor is |min(bottom, peak)| of the compressive ratios.
    assert r["df_c"] == pytest.approx(R(1.0, 0.03, 2.5, 1.2, nf), rel=1e-12)
    # The returned jump brings the tensile strength down by lim.
    x = r["df_t"] - 0.1
    lcj = (1 - ((x - 0.6) / 0.4) ** 2.0) ** (1 / 1.5) * (np.log10(nf) + L4) - L4
    assert r["cjump_nf"] == pytest.approx(10 ** lcj - 0 - 1.0, rel=1e-10)
    assert R(r["cjump_nf"] + 1.0, 0.6, 2.0, 1.5, nf) == pytest.approx(x, rel=1e-9)


NEAR_END = dict(speak_t=0.6, sbottom_t=0.06, speak_c=1.0, sbottom_c=0.1, de=0.9, df_t=0.62, df_c=0.5,
                law=dict(xctratio=0.6, a=1.0, b=-0.1, u=1.0, v=1.0), dmgflag=2, noel=1)


def near_end(al, **kw):
    return gradual(**dict(NEAR_END, alpha_t=al, alpha_c=al, gamma=al, beta_t=1.5, beta_c=1.5, lam=1.5, **kw))


def M(x, s, al, be, nf):
    """Cycles at which the residual law R reaches the fraction x."""
    return 10 ** ((1 - ((x - s) / (1 - s)) ** al) ** (1 / be) * (np.log10(nf) + L4) - L4)


@pytest.mark.parametrize("al,left", [(2.0, 68.1), (1.0, 1196.4), (1.5, None)])
def test_cycle_jump_within_the_margin_of_the_floor_reaches_the_end_of_life(al, left):
    """Tensile strength 0.62 over a floor of 0.6 with a margin of 0.1: the
    law has no cycle for 0.52, so the jump ends at N_f itself."""
    nf = nf_reference(0.6, 0.06, 0.6, 1.0, -0.1, 1.0, 1.0)
    assert nf == pytest.approx(4284.9, abs=0.05)
    n_eq = M(0.62, 0.6, al, 1.5, nf)
    r = near_end(al, n=4265.0, cjimp=1.0)
    assert r["nm"] == pytest.approx((n_eq + 1.0) / nf, rel=1e-12)
    assert r["cjump_nf"] == pytest.approx(nf - n_eq - 1.0, rel=1e-9)
    if left is not None:
        assert r["cjump_nf"] == pytest.approx(left, abs=0.05)
    assert int(eh.errstat) == 0


@pytest.mark.parametrize("al", [1.0, 1.5, 2.0, 3.0])
def test_a_run_of_cycle_jumps_ends_at_the_end_of_life(al):
    """From a fresh component, each call advances by the jump the previous
    one returned: no cycle number passes N_f, and the last jump lands on it."""
    nf = nf_reference(0.6, 0.06, 0.6, 1.0, -0.1, 1.0, 1.0)
    state = dict(nm=0.0, de=1.0, df_t=1.0, df_c=1.0)
    n, cj, seen = 1.0, 1.0, []
    for _ in range(100):
        r = near_end(al, n=n, cjimp=cj, **state)
        state = {k: r[k] for k in state}
        seen.append(n)
        if r["cjump_nf"] == HUGE:
            break
        cj = r["cjump_nf"]
        n += cj
    assert len(seen) > 2 and max(seen) <= nf * (1 + 1e-12)
    assert seen[-1] == pytest.approx(nf, rel=1e-9)
    assert state["df_t"] == 0.05 and state["de"] == 0.05 and state["nm"] == 1.0


@pytest.mark.parametrize("cycle", [dict(speak_t=0.6, sbottom_t=0.06, speak_c=0.6, sbottom_c=0.06),
                                   dict(speak_t=-0.06, sbottom_t=-0.6, speak_c=-0.06, sbottom_c=-0.6)],
                         ids=["tension", "compression"])
@pytest.mark.parametrize("seed", range(4))
def test_the_end_of_life_does_not_depend_on_the_jumps_that_reach_it(cycle, seed):
    """An R = 0.1 cycle at 60 % (tension- or compression-governed, Xc = Xt),
    both floors (0.6 and 0.06) above degr_fac: one jump to N_f and a run of
    jumps adding up to it end in the same failed state, both strengths,
    the modulus and nothing else at degr_fac and the life consumed."""
    law = dict(xctratio=1.0, a=1.0, b=-0.08, u=1.0, v=1.0)
    nf = nf_reference(cycle["speak_t"], cycle["sbottom_t"], 1.0, 1.0, -0.08, 1.0, 1.0)
    total = np.ceil(nf)
    rng = np.random.default_rng(seed)
    cuts = np.sort(rng.choice(np.arange(1.0, total), size=rng.integers(1, 5), replace=False))
    jumps = np.diff(np.concatenate([[0.0], cuts, [total]]))
    state, n = dict(nm=0.0, de=1.0, df_t=1.0, df_c=1.0), 0.0
    for j in jumps:
        n += j
        r = gradual(dmgflag=2, n=n, cjimp=j, degr_fac=0.01, law=law, **cycle, **state)
        state = {k: r[k] for k in state}
    one = gradual(dmgflag=2, n=total, cjimp=total, degr_fac=0.01, law=law, **cycle)
    assert state == {k: one[k] for k in state} == dict(nm=1.0, de=0.01, df_t=0.01, df_c=0.01)
    assert int(eh.errstat) == 0


def test_a_shear_component_reaching_the_end_of_life_keeps_its_other_strength_as_passed():
    """A shear component has one strength in the fatigue point (both
    arguments the same value); given two, the end of life floors the
    governing one only."""
    r = gradual(dmgflag=2, n=1e15, cjimp=1e15, degr_fac=0.01, isshear=1, df_c=0.7)
    assert (r["nm"], r["df_t"], r["df_c"], r["de"]) == (1.0, 0.01, 0.7, 0.01)


def test_unknown_mode_records_and_changes_nothing():
    r = gradual(dmgflag=3, nm=0.3, df_t=0.8)
    assert int(eh.errstat) == -2
    msg = bytes(eh.errstring).decode()
    assert msg == "Error: Default case in subroutine GradualDegradation. Please check your input pa"
    assert (r["nm"], r["df_t"], r["df_c"], r["de"], r["cjump_nf"]) == (0.3, 0.8, 1.0, 1.0, -7.0)


@settings(max_examples=80)
@given(st.floats(0.05, 0.9), st.floats(0.5, 4.0), st.floats(0.5, 4.0), st.floats(1.0, 1e6), st.floats(0.05, 0.5))
def test_residual_law_and_its_inverse(floor, al, be, mfrac, bottom):
    """R is 1 at a quarter cycle, the floor at N_f, monotone in m; M(R(m)) = m
    through the cycle-jump equivalent cycle count."""
    speak, sb = floor, bottom * floor
    nf = nf_reference(speak, sb, 2.0, 1.0, -0.08, 1.0, 1.0)
    if nf >= 1e20:          # beyond the fatigue limit the jump mode leaves nm alone
        return
    assert R(0.25, floor, al, be, nf) == pytest.approx(1.0)
    assert R(nf, floor, al, be, nf) == pytest.approx(floor)
    m0 = min(mfrac, 0.5 * nf)
    # Per cycle from a fresh point: the strength is R(m0).
    r = gradual(speak_t=speak, sbottom_t=sb, cjimp=m0, alpha_t=al, beta_t=be)
    assert r["df_t"] == pytest.approx(R(m0, floor, al, be, nf), rel=1e-10)
    r2 = gradual(speak_t=speak, sbottom_t=sb, cjimp=2 * m0, alpha_t=al, beta_t=be)
    assert r2["df_t"] <= r["df_t"]
    # Cycle jump from that strength: n_eq = M(R(m0)) = m0, so nm N_f = m0 + cjimp.
    x = R(m0, floor, al, be, nf)
    if x <= 0.05 + 1e-9 or x >= 1.0:
        return
    r3 = gradual(dmgflag=2, speak_t=speak, sbottom_t=sb, n=m0 + 3.0, cjimp=3.0, df_t=x, alpha_t=al, beta_t=be)
    assert r3["nm"] * nf == pytest.approx(m0 + 3.0, rel=1e-6)


@settings(max_examples=80)
@given(st.floats(-1.0, 1.0), st.floats(-1.0, 1.0), st.floats(0.0, 1.0), st.floats(0.0, 1.0),
       st.floats(0.0, 1e7), st.sampled_from([1, 2]), st.floats(0.06, 1.0), st.floats(0.06, 1.0),
       st.floats(0.06, 1.0), st.booleans())
def test_fractions_never_rise(pt, bt, pc, bc, cj, mode, de, dft, dfc, shear):
    r = gradual(speak_t=pt, sbottom_t=bt, speak_c=pc, sbottom_c=bc, cjimp=cj, n=cj + 5.0, dmgflag=mode, de=de,
                df_t=dft, df_c=dfc, isshear=int(shear))
    for key, before in (("de", de), ("df_t", dft), ("df_c", dfc)):
        assert not (r[key] > before)


def test_debug_block(capfd):
    old = int(dd.edebug)
    try:
        dd.edebug = 0                     # watches no element, element 0 included
        capfd.readouterr()
        for mode in (1, 2):
            gradual(dmgflag=mode, n=11.0, cjimp=10.0, noel=0)
        assert capfd.readouterr().out == ""
        dd.edebug = 33
        gradual(dmgflag=1, cjimp=10.0, noel=32)
        assert capfd.readouterr().out == ""
        r = gradual(dmgflag=2, n=11.0, cjimp=10.0, noel=33, df_t=0.9, df_c=0.95, de=0.97)
        out = capfd.readouterr().out
    finally:
        dd.edebug = old
    # The expected block, computed independently in the order of the law.
    so, su, sc = 0.6, 0.06, 0.03
    z, q = (so - su) / 2, (so + su) / 2
    f = z / ((1 - q) ** 1.0 * (2.0 + q) ** 1.0)
    nf = min(10 ** (np.log10(f / 1.0) / -0.08), HUGE)
    lnf = np.log10(nf) + L4
    n_eq = 10 ** ((1 - ((0.9 - so) / (1 - so)) ** 2.0) ** (1 / 1.5) * lnf - L4)   # M(df_t)
    nm = min((n_eq + 10.0) / nf, 1.0)
    m = max(nm * nf, 1.0)
    df_t = min(0.9, R(m, so, 2.0, 1.5, nf))
    df_c = min(0.95, R(m, sc, 2.5, 1.2, nf))
    de = min(R(m, so, 3.0, 2.0, nf), 0.97)
    lcj = min((1 - ((df_t - 0.1 - so) / (1 - so)) ** 2.0) ** (1 / 1.5) * lnf - L4, 308.25471555991675)
    cj = min(max(10 ** lcj - n_eq - 10.0, 0.0), HUGE)
    want = [
        line("New Implementation for stiffness degradation"), line("DmgFlag", 2), line("A", 1.0), line("B", -0.08),
        line("u", 1.0), line("v", 1.0), line("isShear", False), line("kappa", su / so), line("sigma_o", so),
        line("sigma_u", su), line("smax_t", so), line("smax_c", sc), line("a", z), line("q", q), line("c", 2.0),
        line("f", f), line("NF", nf), line("Strength ratio Tension/Compression", 2.0), line("current dF_t", 0.9),
        line("current dF_c", 0.95), line("Cycle jump", 10.0), line("real current/last cycle", 1.0),
        line("alpha_t (Exp. im Kehrwert)", 2.0), line("beta_t (Exp. ohne Kehrwert)", 1.5),
        line("alpha_c (Exp. im Kehrwert)", 2.5), line("beta_c (Exp. ohne Kehrwert)", 1.2),
        line("gamma (Exp. mit Kehrwert)", 3.0), line("lambda (Exp. ohne Kehrwert)", 2.0), line("lim", 0.1),
        line("T-T or T-dominated"), line("(n_eq+cjimp)", n_eq + 10.0), line("NM", nm),
        line("log_cjump_nf", lcj), line("cjump_nf", cj), line("dF n", df_t), line("dF n", df_c),
        line("dF nach cjump_nf", R(10 ** lcj, so, 2.0, 1.5, nf)),
        line("Updated results in GradualDegradation"), line("n_eq", n_eq), line("(n_eq+cjimp)", n_eq + 10.0),
        line("Nf", nf), line("new NM", nm), line("cjump_nf", cj), line("new dE", de), line("new dF_t", df_t),
        line("new dF_c", df_c)]
    got = out.splitlines(keepends=True)
    assert len(got) == len(want)
    # Every label and layout byte for byte; values to the last digit where
    # the arithmetic is the same, within a few ulps where a power chain is
    # evaluated (numpy and the library may round a pow differently).
    for g, w in zip(got, want):
        if g != w:
            gl, wl = g.rsplit(" ", 6)[0] if False else g[:g.find("  ")], w[:w.find("  ")]
            assert gl == wl and float(g.split()[-1]) == pytest.approx(float(w.split()[-1]), rel=1e-12), (g, w)
    assert r == pytest.approx(dict(r, nm=nm, de=de, df_t=df_t, df_c=df_c, cjump_nf=cj), rel=1e-12)


def test_debug_block_of_the_per_cycle_mode_prints_zero_equivalent_cycles(capfd):
    old = int(dd.edebug)
    dd.edebug = 5
    try:
        capfd.readouterr()
        r = gradual(dmgflag=1, cjimp=10.0, noel=5)
        lines = capfd.readouterr().out.splitlines(keepends=True)
    finally:
        dd.edebug = old
    assert lines[-9:-6] == [line("Updated results in GradualDegradation"), line("n_eq", 0.0),
                            line("(n_eq+cjimp)", 10.0)]
    assert lines[-5] == line("new NM", r["nm"])
