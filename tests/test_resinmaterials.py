"""Isotropic matrix materials with the solver's material argument list:
J2 plasticity with a hardening table, the porosity knock-down and the
endochronic viscoplastic resin driver."""
import subprocess
import sys

import numpy as np
import pytest

import _taviro
from conftest import assert_reported, check_routines

tl = _taviro.toplevel
rs = _taviro.resin
F = np.asfortranarray


def test_signatures_and_order():
    check_routines("toplevel", ["umat_hail", "umat_porosity"])
    check_routines("toplevel", ["umat_krause"])


def call(routine, stress, statev, dstran, props, ndi=3, stran=None, dtime=1.0, nshr=None, **kw):
    n = len(stress)
    stran = np.zeros(n) if stran is None else stran
    nshr = n - ndi if nshr is None else nshr
    args = [F(np.array(stress, float)), F(np.array(statev, float)), 0.0, 0.0, 0.0, 0.0, F(np.zeros(n)),
            F(np.zeros(n)), 0.0, F(np.array(stran, float)), F(np.array(dstran, float)), F([0.0, 0.0]), dtime,
            293.0, 0.0, F([0.0]), F([0.0]), "MAT", ndi, nshr, F(np.array(props, float)), F(np.zeros(3)),
            F(np.eye(3)), 1.0, 1.0, F(np.eye(3)), F(np.eye(3)), 1, 1, 1, 1]
    if routine is not tl.umat_porosity:
        args.append(F([1, 0, 0, 0]).astype(np.int32))
    args.append(1)
    return routine(*args, **kw)


def elastic_stiffness(e, nu):
    lam, g = e * nu / ((1 + nu) * (1 - 2 * nu)), e / (2 * (1 + nu))
    c = np.zeros((6, 6))
    c[:3, :3] = lam
    c[np.arange(3), np.arange(3)] += 2 * g
    c[np.arange(3, 6), np.arange(3, 6)] = g
    return c


# ---------------------------------------------------------------------------
# J2 plasticity

E, NU, SY, H = 70000.0, 0.3, 200.0, 1000.0
# Linear hardening: rows (yield, plastic strain) with slope H, flat after 1.0.
HAIL = [E, NU, 1.0, SY, 0.0, SY + H, 1.0]


def hail(stress, statev, dstran, props=HAIL, ndi=3):
    return call(tl.umat_hail, stress, statev, dstran, props, ndi=ndi)


def mises(s):
    s = np.asarray(s)
    return np.sqrt(0.5 * ((s[0] - s[1]) ** 2 + (s[1] - s[2]) ** 2 + (s[2] - s[0]) ** 2)
                   + 3 * (s[3] ** 2 + s[4] ** 2 + s[5] ** 2))


def uniaxial_step(stress, statev, d11, props=HAIL):
    """One increment of uniaxial stress: Newton on the lateral strains with the
    returned tangent until s22 = s33 = 0."""
    lat = np.zeros(2)
    for _ in range(30):
        dstran = np.array([d11, lat[0], lat[1], 0, 0, 0])
        s, sv, c, *_ = hail(stress, statev, dstran, props)
        r = s[1:3]
        if np.max(np.abs(r)) < 1e-9:
            break
        lat -= np.linalg.solve(c[1:3, 1:3], r)
    return s, sv, c


def test_uniaxial_tension_with_linear_hardening_follows_the_closed_form():
    stress, statev = np.zeros(6), np.zeros(13)
    for d11 in [0.001] * 2 + [0.0005] * 8 + [0.002] * 3:
        stress, statev, c = uniaxial_step(stress, statev, d11)
        eqplas = statev[12]
        if eqplas > 0:
            # sigma = sigma_y + H eps_p, the plastic axial strain equals eps_p
            assert stress[0] == pytest.approx(SY + H * eqplas, rel=1e-10)
            assert statev[6] == pytest.approx(eqplas, rel=1e-10)
            # uniaxial tangent E H / (E + H): condense the lateral directions
            assert 1.0 / np.linalg.inv(c)[0, 0] == pytest.approx(E * H / (E + H), rel=1e-9)
        np.testing.assert_allclose(stress[1:], 0, atol=1e-8)
        # total strain splits into elastic and plastic parts
    total = statev[:6] + statev[6:12]
    assert total[0] == pytest.approx(0.002 + 0.004 + 0.006, rel=1e-12)
    assert statev[12] > 0.005


def plastic_state():
    stress, statev = np.zeros(6), np.zeros(13)
    for _ in range(6):
        stress, statev, _ = uniaxial_step(stress, statev, 0.002)
    return stress, statev


@pytest.mark.parametrize("dstran", [
    [0.001, -0.0003, 0.0002, 0.0004, 0.0, -0.0002],
    [0.0, 0.0, 0.0, 0.003, 0.001, 0.0],
    [0.004, -0.002, -0.002, 0.0, 0.0, 0.0],
])
@pytest.mark.parametrize("props", [HAIL, [E, NU, 1.0, SY, 0.0, SY + 5.0, 0.001]], ids=["hardening", "flat"])
def test_consistent_tangent_is_the_derivative_of_the_update(dstran, props):
    stress, statev = plastic_state()
    dstran = np.array(dstran)
    s0, sv, c, _, spd, *_ = hail(stress, statev, dstran, props)
    assert sv[12] > statev[12]  # plastic increment
    h = 1e-7
    num = np.empty((6, 6))
    for j in range(6):
        dp, dm = dstran.copy(), dstran.copy()
        dp[j] += h
        dm[j] -= h
        num[:, j] = (hail(stress, statev, dp, props)[0] - hail(stress, statev, dm, props)[0]) / (2 * h)
    np.testing.assert_allclose(c, num, rtol=1e-5, atol=1e-3 * E * 1e-3)
    # the returned stress lies on the yield surface of the updated plastic strain
    ys = np.interp(sv[12], [0.0, props[6]], [SY, props[5]]) if sv[12] < props[6] else props[5]
    assert mises(s0) == pytest.approx(ys, rel=1e-9)
    dp_ = sv[12] - statev[12]
    ys0 = np.interp(statev[12], [0.0, props[6]], [SY, props[5]]) if statev[12] < props[6] else props[5]
    assert spd == pytest.approx(dp_ * (ys0 + ys) / 2, rel=1e-12)


def test_elastic_unloading_from_a_plastic_state():
    stress, statev = plastic_state()
    dstran = np.array([-0.001, 0.0003, 0.0003, 0.0, 0.0, 0.0])
    s, sv, c, _, spd, *_ = hail(stress, statev, dstran)
    ce = elastic_stiffness(E, NU)
    np.testing.assert_allclose(s, stress + ce @ dstran, rtol=1e-12, atol=1e-9)
    np.testing.assert_allclose(c, ce, rtol=1e-12, atol=1e-9)
    assert sv[12] == statev[12]
    np.testing.assert_array_equal(sv[6:12], statev[6:12])
    np.testing.assert_allclose(sv[:6], statev[:6] + dstran, rtol=1e-13)
    assert spd == 0.0  # spd passed in stays


@pytest.mark.parametrize("props", [[E, NU], [E, NU, 0.0, 1.0, 0.0], [E, NU, -1.0, 1.0, 0.0, 2.0, 1.0]])
def test_plasticity_switched_off_is_linear_elastic_without_cutoff(props):
    dstran = np.array([0.01, 0.01, 0.01, 0.002, 0, 0])  # far beyond yield and cutoff
    stress0 = np.array([1.0, 2.0, 3.0, 0, 0, 0])
    statev = np.arange(13.0)
    s, sv, c, *_ = hail(stress0, statev, dstran, props)
    np.testing.assert_allclose(c, elastic_stiffness(E, NU), rtol=1e-12)
    np.testing.assert_allclose(s, stress0 + elastic_stiffness(E, NU) @ dstran, rtol=1e-12)
    np.testing.assert_allclose(sv[:6], statev[:6] + dstran, rtol=1e-13)
    np.testing.assert_array_equal(sv[6:], statev[6:])


def test_mean_stress_cutoff_is_decided_per_call():
    # hydrostatic trial stress above props(4): the cutoff stress, elastic tangent
    d = 0.002
    s, sv, c, *_ = hail(np.zeros(6), np.zeros(13), [d, d, d, 0.001, 0, 0])
    np.testing.assert_array_equal(s, [SY, SY, SY, 0, 0, 0])
    # a later plastic point with a low mean stress returns its own stress
    dstran = np.array([0.0, 0.0, 0.0, 0.02, 0.0, 0.0])
    s2, sv2, *_ = hail(np.zeros(6), np.zeros(13), dstran)
    assert sv2[12] > 0
    assert s2[0] == 0.0 and s2[3] > 0
    assert mises(s2) == pytest.approx(SY + H * sv2[12], rel=1e-9)


@pytest.mark.parametrize("dstran", [[0.01, 0.01, 0.0], [0.01, 0.01, 0.004]])
def test_plane_stress_cutoff_sets_the_direct_components_and_no_shear(dstran):
    """In plane stress (11, 22, 12) the cutoff goes into the two direct
    components; the shear stress is 0, as in three dimensions."""
    s, sv, *_ = hail(np.zeros(3), np.zeros(7), dstran, ndi=2)
    np.testing.assert_array_equal(s, [SY, SY, 0.0])
    # the cutoff's stress, not a point of the updated yield surface
    assert sv[6] > 0.01 and mises([*s[:2], 0, s[2], 0, 0]) < SY + H * sv[6] - 10.0


# The near-incompressible band, 0.4999 < nu < 0.5001 with its edges in
# single precision: inside it the material is that of the lower edge; at or
# above the upper edge, where no positive bulk modulus exists, the call is
# refused.
BAND = (0.4999000132083893, 0.5001000165939331)
NU_EDGE, NU_TOP = BAND


@pytest.mark.parametrize("enu,onepnu", [(0.49995, 1 + NU_EDGE), (0.50005, 1 + NU_EDGE), (0.5, 1 + NU_EDGE),
                                        (0.4998, 1.4998)])
def test_near_incompressible_return_map_uses_the_constants_of_the_band_edge(enu, onepnu):
    # Inside the band the trial stress and the return map both take
    # 1 + nu at the band's lower edge; below it, nu itself.  Pure shear
    # with a flat table: the shear modulus g sets the trial Mises stress
    # sqrt(3) g 0.01 and the plastic shear sqrt(3) (trial - 100) / (3 g).
    props = [E, enu, 1.0, 100.0, 0.0, 100.0, 1.0]
    dstran = np.array([0, 0, 0, 0.01, 0, 0])
    s, sv, c, *_ = hail(np.zeros(6), np.zeros(13), dstran, props)
    g = E / (2 * onepnu)
    smises = np.sqrt(3) * g * 0.01
    assert c[4, 4] == pytest.approx(g * 100.0 / smises, rel=1e-12)
    assert mises(s) == pytest.approx(100.0, rel=1e-12)
    assert sv[9] == pytest.approx(np.sqrt(3) * (smises - 100.0) / (3 * g), rel=1e-12)
    assert s[3] == pytest.approx(g * (0.01 - sv[9]), rel=1e-12)


# An isochoric increment (trace exactly 0): the bulk stiffness does not act.
ISOCHORIC = np.array([5e-3, -5e-3, 0.0, 1e-3, -5e-4, 1.5e-3])


@pytest.mark.parametrize("ntens", [6, 4])
@pytest.mark.parametrize("plastic", [False, True], ids=["elastic", "plastic"])
def test_incompressible_limit_is_finite_and_meets_the_band(ntens, plastic):
    def run(enu):
        props = [E, enu, 1.0, SY, 0.0, SY + H, 1.0] if plastic else [E, enu]
        return hail(np.zeros(ntens), np.zeros(2 * ntens + 1), ISOCHORIC[:ntens], props)

    s, sv, c = run(0.5)[:3]
    assert np.all(np.isfinite(s)) and np.all(np.isfinite(c)) and np.all(np.isfinite(sv))
    assert (sv[2 * ntens] > 0) == plastic
    # the whole band is the material of its lower edge
    for enu in (NU_EDGE, 0.49991, 0.49995, 0.50005, 0.50009, NU_TOP * (1 - 1e-12)):
        s_band, sv_band, c_band = run(enu)[:3]
        np.testing.assert_array_equal(s, s_band)
        np.testing.assert_array_equal(sv, sv_band)
        np.testing.assert_array_equal(c, c_band)
    # just outside it, nu itself: close to the band's point
    s_off, sv_off, c_off = run(0.49989)[:3]
    np.testing.assert_allclose(s, s_off, rtol=1e-3, atol=1e-3 * np.abs(s_off).max())
    np.testing.assert_allclose(sv, sv_off, rtol=1e-3, atol=1e-3 * np.abs(sv_off).max())
    # the tangent acting on the isochoric increment, and its shear block
    np.testing.assert_allclose(c @ ISOCHORIC[:ntens], c_off @ ISOCHORIC[:ntens], rtol=1e-3,
                               atol=1e-3 * np.abs(s_off).max())
    np.testing.assert_allclose(c[3:, 3:], c_off[3:, 3:], rtol=1e-3, atol=1e-3 * E)
    if not plastic:
        # the isotropic stiffness of the edge's nu, from its shear and bulk
        # moduli G = E / (2 (1 + nu)), 3 K = E / (1 - 2 nu)
        eg, ebulk3 = E / (2 * (1 + NU_EDGE)), E / (1 - 2 * NU_EDGE)
        want = np.zeros((ntens, ntens))
        want[:3, :3] = (ebulk3 - 2 * eg) / 3
        want[np.arange(3), np.arange(3)] += 2 * eg
        want[np.arange(3, ntens), np.arange(3, ntens)] = eg
        np.testing.assert_allclose(c, want, rtol=1e-12)


@pytest.mark.parametrize("enu", [0.3, 0.4999, 0.49989])
@pytest.mark.parametrize("ntens", [6, 4])
def test_elastic_stiffness_off_the_limit_is_that_of_nu(enu, ntens):
    dstran = np.array([1e-3, -2e-4, 3e-4, 5e-4, -1e-4, 2e-4])[:ntens]
    s, sv, c, *_ = hail(np.zeros(ntens), np.zeros(2 * ntens + 1), dstran, [E, enu])
    ce = elastic_stiffness(E, enu)[:ntens, :ntens]
    np.testing.assert_allclose(c, ce, rtol=1e-10, atol=1e-13 * np.abs(ce).max())
    np.testing.assert_allclose(s, ce @ dstran, rtol=1e-10, atol=1e-13 * np.abs(ce).max() * 1e-3)


def test_plane_stress_at_the_limit_keeps_the_plane_stress_stiffness():
    """At nu = 1/2 the plane-stress stiffness is finite: the Hooke law of the
    band's lower edge (nu 0.4999), within 0.04 % of that of 1/2."""
    nu = 0.5
    dstran = np.array([1e-3, -2e-4, 5e-4])
    s, sv, c, *_ = hail(np.zeros(3), np.zeros(7), dstran, [E, nu], ndi=2)
    q = plane_stress_hooke(E, NU_EDGE)
    np.testing.assert_allclose(c, q, rtol=1e-13)
    np.testing.assert_allclose(s, q @ dstran, rtol=1e-13)
    q_half = plane_stress_hooke(E, nu)
    np.testing.assert_allclose(c, q_half, rtol=4e-4, atol=4e-4 * E)


# Elastic increments of each layout: a volumetric strain in three
# dimensions, a uniaxial strain in plane strain and in plane stress; and a
# yielding one (a shear with a volume change) of each.
NU_INCREMENTS = [(3, 6, [1e-6, 1e-6, 1e-6, 0.0, 0.0, 0.0]), (3, 4, [1e-6, 0.0, 0.0, 0.0]),
                 (2, 3, [1e-6, 0.0, 0.0]), (3, 6, [-1e-4, -1e-4, -1e-4, 0.01, 0.0, 0.0]),
                 (3, 4, [-1e-4, 0.0, 0.0, 0.01]), (2, 3, [-1e-4, 0.0, 0.01])]


def nu_response(enu, ndi, ntens, dstran):
    props = [E, enu, 1.0, SY, 0.0, SY + H, 1.0] if abs(dstran[-1]) > 1e-3 else [E, enu]
    s, sv, c, *_, pnewdt = hail(np.zeros(ntens), np.zeros(2 * ntens + 1), np.array(dstran), props, ndi=ndi)
    assert int(_taviro.errorhandling.errstat) == 0 and pnewdt == 1.0
    return s, c


@pytest.mark.parametrize("ndi,ntens,dstran", NU_INCREMENTS)
def test_response_is_continuous_in_nu_through_the_band_edge(ndi, ntens, dstran):
    """Stress and tangent move by at most 1e-4 of their size when nu moves by
    1e-10, on a grid from 0.4985 into the band, and when nu moves off the
    band's lower edge by 1e-12 or 1e-9 of itself either way: the band is
    the material of its edge, not one of a bulk modulus ten times lower."""
    def change(nu_a, nu_b):
        (sa, ca), (sb, cb) = nu_response(nu_a, ndi, ntens, dstran), nu_response(nu_b, ndi, ntens, dstran)
        return max(np.abs(sa - sb).max() / np.abs(sa).max(), np.abs(ca - cb).max() / np.abs(ca).max())

    grid = np.r_[np.linspace(0.4985, 0.50009, 23), NU_EDGE - 5e-11, NU_EDGE]
    for nu in grid:
        assert change(nu, nu + 1e-10) <= 1e-4, nu
    for d in (1e-12, -1e-12, 1e-9, -1e-9):
        assert change(NU_EDGE, NU_EDGE * (1 + d)) <= 1e-4, d
    # the edge's answer is that of its own nu: 3 K = E / (1 - 2 nu)
    if len(dstran) == 6 and dstran[3] == 0.0:
        s, _ = nu_response(0.49995, ndi, ntens, dstran)
        assert s[0] == pytest.approx(E / (1 - 2 * NU_EDGE) * 1e-6, rel=1e-9)


@pytest.mark.parametrize("enu", [NU_TOP, NU_TOP * (1 + 1e-12), NU_TOP * (1 + 1e-9), 0.50011, 0.6, 1.0, np.inf])
@pytest.mark.parametrize("ndi,ntens", [(3, 6), (3, 4), (2, 3)])
def test_nu_at_or_above_the_band_top_is_refused(enu, ndi, ntens):
    """No positive bulk modulus exists there: the call records -2 and returns
    the stress and state it was given; 1e-12 and 1e-9 below the band's top
    edge the point is the band's, that of its lower edge."""
    stress, statev = F(np.arange(1.0, ntens + 1.0)), F(np.arange(2.0 * ntens + 1.0))
    props = [E, enu, 1.0, SY, 0.0, SY + H, 1.0]
    call(tl.umat_hail, stress, statev, np.full(ntens, 1e-3), props, ndi=ndi, overwrite_stress=1, overwrite_statev=1)
    assert_reported(_taviro.errorhandling,
                    "umat_hail: Poisson's ratio of 0.5001 or more has no positive bulk modulus")
    np.testing.assert_array_equal(stress, np.arange(1.0, ntens + 1.0))
    np.testing.assert_array_equal(statev, np.arange(2.0 * ntens + 1.0))
    if enu == NU_TOP:
        _taviro.errorhandling.rsxerr(True)
        edge = hail(np.zeros(ntens), np.zeros(2 * ntens + 1), np.full(ntens, 1e-3), [E, NU_EDGE] + props[2:],
                    ndi=ndi)
        for d in (1e-12, 1e-9):
            inside = hail(np.zeros(ntens), np.zeros(2 * ntens + 1), np.full(ntens, 1e-3),
                          [E, NU_TOP * (1 - d)] + props[2:], ndi=ndi)
            assert int(_taviro.errorhandling.errstat) == 0
            for a, b in zip(edge[:3], inside[:3]):
                np.testing.assert_array_equal(a, b)


@pytest.mark.parametrize("nstatv,props", [(12, HAIL), (13, [E, NU, 1.0]), (13, [E, NU, 1.0, SY])])
def test_hail_bad_input_records_an_error_and_writes_nothing(nstatv, props):
    stress, statev = F(np.arange(6.0)), F(np.arange(float(nstatv)))
    call(tl.umat_hail, stress, statev, np.full(6, 0.01), props, overwrite_stress=1, overwrite_statev=1)
    assert int(_taviro.errorhandling.errstat) == -2
    np.testing.assert_array_equal(stress, np.arange(6.0))
    np.testing.assert_array_equal(statev, np.arange(float(nstatv)))


def test_hail_no_convergence_warning_is_byte_exact():
    # A table whose slope jumps makes the Newton iteration cycle.
    code = """
import numpy as np, _taviro
F = np.asfortranarray
props = [70000.0, 0.3, 1.0, 200.0, 0.0, 200.0, 0.001, 100000.0, 0.0010001, 100000.0, 1.0]
n = 6
r = _taviro.toplevel.umat_hail(F(np.zeros(6)), F(np.zeros(13)), 0.0, 0.0, 0.0, 0.0, F(np.zeros(n)),
    F(np.zeros(n)), 0.0, F(np.zeros(6)), F(np.array([0.05, 0, 0, 0, 0, 0.0])), F([0.0, 0.0]), 1.0,
    293.0, 0.0, F([0.0]), F([0.0]), "MAT", 3, 3, F(np.array(props)), F(np.zeros(3)),
    F(np.eye(3)), 1.0, 1.0, F(np.eye(3)), F(np.eye(3)), 1, 1, 1, 1, F(np.array([1, 0, 0, 0], np.int32)), 1)
"""
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True).stdout
    expected = "\n\n" + " " * 30 + "***WARNING - PLASTICITY ALGORITHM DID NOT CONVERGE AFTER  10 ITERATIONS\n"
    assert out == expected


# ---------------------------------------------------------------------------
# Component layouts

# Layouts other than (2, 1, 3), (3, 1, 4) and (3, 3, 6): a host's beam (1
# direct, 2 shear components), counts that do not add up, a shell passed
# without its shear component.
OTHER_LAYOUTS = [(1, 2, 3), (3, 0, 3), (1, 1, 3), (2, 2, 4), (3, 2, 4), (1, 3, 4), (2, 4, 6), (3, 2, 6), (3, 3, 4)]
REFUSALS = [(tl.umat_hail, HAIL, "umat_hail: unsupported component counts"),
            (tl.umat_porosity, [E, NU], "umat_porosity: unsupported number of stress components")]


@pytest.mark.parametrize("routine,props,message", REFUSALS, ids=["hail", "porosity"])
@pytest.mark.parametrize("ndi,nshr,ntens", OTHER_LAYOUTS)
def test_other_component_layouts_are_refused_with_stress_and_state_as_passed(routine, props, message, ndi, nshr,
                                                                            ntens):
    stress, statev = F(np.arange(1.0, ntens + 1.0)), F(np.arange(2.0 * ntens + 1.0))
    call(routine, stress, statev, np.full(ntens, 0.001), props, ndi=ndi, nshr=nshr, overwrite_stress=1,
         overwrite_statev=1)
    assert_reported(_taviro.errorhandling, message)
    np.testing.assert_array_equal(stress, np.arange(1.0, ntens + 1.0))
    np.testing.assert_array_equal(statev, np.arange(2.0 * ntens + 1.0))


def test_a_shear_strain_of_a_beam_layout_is_not_read_as_a_direct_strain():
    """A host's beam (11, 12, 13) is refused; the plane-stress vector
    (11, 22, 12) with the same numbers is the plane-stress law: a direct
    strain of 0.01 in direction 2 trips the cutoff, 0.001 gives the plane-
    stress Hooke stresses."""
    for d in (0.01, 0.001):
        s, *_ = hail(np.zeros(3), np.zeros(7), [0.0, d, 0.0], ndi=1)
        assert int(_taviro.errorhandling.errstat) == -2 and np.all(s == 0.0)
        _taviro.errorhandling.rsxerr(True)
    s, *_ = hail(np.zeros(3), np.zeros(7), [0.0, 0.001, 0.0], ndi=2)
    np.testing.assert_allclose(s, E / (1 - NU ** 2) * np.array([NU, 1.0, 0.0]) * 0.001, rtol=1e-13)
    s, *_ = hail(np.zeros(3), np.zeros(7), [0.0, 0.01, 0.0], ndi=2)
    np.testing.assert_array_equal(s, [SY, SY, 0.0])


# ---------------------------------------------------------------------------
# Porosity

@pytest.mark.parametrize("props", [[5000.0, 0.33], [140000.0, 9000.0, 0.3, 0.45, 5000.0]])
@pytest.mark.parametrize("ntens,ndi", [(6, 3), (4, 3), (3, 2)])
def test_porosity_scales_tangent_and_increment(props, ntens, ndi):
    stress0 = np.linspace(1, 2, ntens)
    dstran = np.linspace(0.001, -0.0005, ntens)
    c_ref = _taviro.lamina.getgeneralizednyeonaxissc(F(np.array(props)), ntens, 1)
    c_ref = c_ref[0] if isinstance(c_ref, tuple) else c_ref
    res = {}
    for mark in (0.0, 0.999, 1.0):
        s, sv, c, sse, spd, scd, _ = call(tl.umat_porosity, stress0, [mark, 5.0], dstran, props, ndi=ndi)
        assert sse == pytest.approx(0.5 * (stress0 + s) @ dstran, rel=1e-13) and (spd, scd) == (0.0, 0.0)
        np.testing.assert_array_equal(sv, [mark, 5.0])
        res[mark] = (s, c)
    np.testing.assert_allclose(res[0.0][1], c_ref, rtol=1e-14)
    np.testing.assert_array_equal(res[0.999][1], res[0.0][1])
    np.testing.assert_allclose(res[1.0][1], 0.0010000000474974513 * c_ref, rtol=1e-14)
    np.testing.assert_allclose(res[0.0][0], stress0 + c_ref @ dstran, rtol=1e-13)
    np.testing.assert_allclose(res[1.0][0] - stress0, 0.0010000000474974513 * (c_ref @ dstran), rtol=1e-11)


def energies_call(routine, stress, statev, dstran, props, sse, spd, scd, ndi=3):
    """One increment with the energies a host hands back (sse, spd, scd)."""
    n = len(stress)
    args = [F(np.array(stress, float)), F(np.array(statev, float)), sse, spd, scd, 0.0, F(np.zeros(n)),
            F(np.zeros(n)), 0.0, F(np.zeros(n)), F(np.array(dstran, float)), F([0.0, 0.0]), 1.0, 293.0, 0.0,
            F([0.0]), F([0.0]), "MAT", ndi, n - ndi, F(np.array(props, float)), F(np.zeros(3)), F(np.eye(3)), 1.0,
            1.0, F(np.eye(3)), F(np.eye(3)), 1, 1, 1, 1]
    if routine is not tl.umat_porosity:
        args.append(F([1, 0, 0, 0]).astype(np.int32))
    args.append(1)
    return routine(*args)


@pytest.mark.parametrize("ntens,ndi", [(6, 3), (4, 3), (3, 2)])
@pytest.mark.parametrize("mark", [0.0, 1.0])
def test_porosity_strain_energy_totals_the_work_over_the_increments(ntens, ndi, mark):
    """A random strain path from rest in 1, 3 and 12 increments, the energies
    handed back each time: sse is 1/2 e . C e of the final strain (the law
    is linear), spd and scd stay as the host passed them."""
    rng = np.random.default_rng(ntens)
    props = [140000.0, 9000.0, 0.3, 0.45, 5000.0]
    c = _taviro.lamina.getgeneralizednyeonaxissc(F(np.array(props)), ntens, 1)
    c = (c[0] if isinstance(c, tuple) else c) * (0.0010000000474974513 if mark == 1.0 else 1.0)
    target = rng.uniform(-2e-3, 2e-3, ntens)
    for n in (1, 3, 12):
        steps = np.diff(np.vstack([np.zeros(ntens), target * np.sort(rng.random(n - 1)).reshape(-1, 1), target]),
                        axis=0) if n > 1 else target[None, :]
        stress, sse, spd, scd = np.zeros(ntens), 0.0, 0.25, -3.0
        for de in steps:
            stress, _, _, sse, spd, scd, _ = energies_call(tl.umat_porosity, stress, [mark], de, props, sse, spd,
                                                           scd, ndi=ndi)
        assert sse == pytest.approx(0.5 * target @ c @ target, rel=1e-12)
        assert (spd, scd) == (0.25, -3.0)


@pytest.mark.parametrize("ndi", [3, 2])
def test_hail_dissipation_totals_over_yielding_and_elastic_increments(ndi):
    """Uniaxial stress with linear hardening, loaded, unloaded elastically
    and reloaded, the energies handed back after every increment (each
    equilibrium iteration restarting from the increment's start): spd is
    the dissipation of the closed form, SY ep + H ep^2 / 2, and elastic
    increments leave it; sse and scd stay as passed."""
    n = 6 if ndi == 3 else 3
    stress, statev = np.zeros(n), np.zeros(2 * n + 1)
    sse, spd, scd = 1.5, 0.0, -2.0
    for d11 in [0.002, 0.002, 0.001, -0.001, -0.0005, 0.002, 0.003]:
        lateral = np.zeros(2 if ndi == 3 else 1)
        for _ in range(30):
            dstran = np.zeros(n)
            dstran[0] = d11
            dstran[1:1 + len(lateral)] = lateral
            s, sv, c, sse1, spd1, scd1, _ = energies_call(tl.umat_hail, stress, statev, dstran, HAIL, sse, spd, scd,
                                                           ndi=ndi)
            r = s[1:1 + len(lateral)]
            if np.max(np.abs(r)) < 1e-9:
                break
            k = slice(1, 1 + len(lateral))
            lateral -= np.linalg.solve(np.atleast_2d(c[k, k]), r)
        yielded = sv[2 * n] > statev[2 * n]
        assert (spd1 > spd) == yielded and (yielded or spd1 == spd)
        stress, statev, sse, spd, scd = s, sv, sse1, spd1, scd1
        ep = statev[2 * n]
        assert spd == pytest.approx(SY * ep + 0.5 * H * ep ** 2, rel=1e-9)
        assert (sse, scd) == (1.5, -2.0)
    assert statev[2 * n] > 0.005


# ---------------------------------------------------------------------------
# Endochronic viscoplastic resin

ENDO_PROPS = np.array([3000.0, 20.0, 0.35, 800.0, 150.0, 100.0, 200.0, 150.0, 120.0, 80.0, 60.0])


def law(stran, dstran, statev, dtime, writesdv, props=ENDO_PROPS):
    """The law as the material drives it: the solver's engineering shear
    strains halved to the tensor shears the law takes."""
    half = np.array([1.0, 1.0, 1.0, 0.5, 0.5, 0.5])
    sv = F(np.array(statev, float))
    s = rs.endochroneviscoplasticity(F(half * stran), F(half * dstran), F(props), F(np.zeros(6)), sv, dtime,
                                     writesdv, 1)
    return s


def law_tangent(stran, dstran, statev, props=ENDO_PROPS):
    """Central differences (1e-8 on the engineering entries) of the law about
    the state `statev`, time increment 0; the state is not written."""
    num = np.empty((6, 6))
    for j in range(6):
        dp, dm = dstran.copy(), dstran.copy()
        dp[j] += 1e-8
        dm[j] -= 1e-8
        sp, svp = law(stran, dp, statev, 0.0, 0, props)
        sm, _ = law(stran, dm, statev, 0.0, 0, props)
        np.testing.assert_array_equal(svp, statev)  # state not written by perturbed calls
        num[:, j] = (sp - sm) / 2e-8
    return num


def endochronic_numpy(stran, dstran, statev, dtime, props=ENDO_PROPS):
    """The endochronic law written out in numpy on the solver's strains
    (engineering shear): a softening elastic part, and the plastic stress and
    six Maxwell branches (relaxation times 0.1 ... 1e4) integrated exactly for
    a strain rate constant over the increment, the plastic stress in the
    intrinsic time c1 |increment|. Returns the stress and the 42 new state
    values."""
    e_mod, b, nu, dp_mod, cp = props[:5]
    half = np.array([1.0, 1.0, 1.0, 0.5, 0.5, 0.5])
    twice = np.array([1.0, 1.0, 1.0, 2.0, 2.0, 2.0])      # shear entries count twice in a tensor norm
    normal = np.array([1.0, 1.0, 1.0, 0.0, 0.0, 0.0])
    e, de = half * (np.asarray(stran) + dstran), half * np.asarray(dstran)

    def split(v):
        tr = v[:3].sum()
        return tr, v - tr / 3 * normal

    def relaxed(q, modulus, x):
        """q e^-x + (2 G d + K tr) (1 - e^-x) / x with the modulus's G, K."""
        factor = 1.0 if x == 0.0 else -np.expm1(-x) / x
        return q * np.exp(-x) + (modulus / (1 + nu) * dd + modulus / (3 * (1 - 2 * nu)) * dtr * normal) * factor

    tr, ed = split(e)
    dtr, dd = split(de)
    zd = np.exp(b * np.sqrt(twice @ ed ** 2) / (np.sqrt(2 / 3) * (1 + nu)))
    zv = np.exp(abs(tr) * b / (1 - 2 * nu))
    stress = e_mod / (1 + nu) * ed / zd + e_mod / (3 * (1 - 2 * nu)) * tr / zv * normal
    x = cp / np.sqrt(2 * nu ** 2 + 1) * np.sqrt(twice @ de ** 2)
    new = [relaxed(np.asarray(statev[:6], float), dp_mod, x)]
    for j in range(6):
        new.append(relaxed(np.asarray(statev[6 + 6 * j:12 + 6 * j], float), props[5 + j], dtime / (0.1 * 10.0 ** j)))
    return stress + sum(new), np.concatenate(new)


@pytest.mark.parametrize("dtime", [0.0, 0.3])
def test_krause_stress_state_and_tangent_against_the_law(dtime):
    r = np.random.default_rng(4)
    stran, dstran = r.normal(size=6) * 0.01, r.normal(size=6) * 0.002
    statev = r.normal(size=44)
    s, sv, c, *_ = call(tl.umat_krause, np.zeros(6), statev, dstran, ENDO_PROPS, stran=stran, dtime=dtime)
    # wiring: the library's law on the halved shears
    ls, lsv = law(stran, dstran, statev[:42], dtime, 1)
    np.testing.assert_allclose(s, ls, rtol=1e-13, atol=1e-12)
    np.testing.assert_allclose(sv[:42], lsv, rtol=1e-13, atol=1e-12)
    np.testing.assert_array_equal(sv[42:], statev[42:])
    np.testing.assert_allclose(c, law_tangent(stran, dstran, lsv), rtol=1e-12, atol=1e-6)
    # the law written out in numpy, and central differences of it
    ns, nsv = endochronic_numpy(stran, dstran, statev[:42], dtime)
    np.testing.assert_allclose(s, ns, rtol=1e-12, atol=1e-12 * np.abs(ns).max())
    np.testing.assert_allclose(sv[:42], nsv, rtol=1e-12, atol=1e-12 * np.abs(nsv).max())
    num = np.empty((6, 6))
    for j in range(6):
        step = np.eye(6)[j] * 1e-6
        num[:, j] = (endochronic_numpy(stran, dstran + step, nsv, 0.0)[0]
                     - endochronic_numpy(stran, dstran - step, nsv, 0.0)[0]) / 2e-6
    np.testing.assert_allclose(c, num, rtol=1e-6, atol=1e-6 * np.abs(num).max())


def test_krause_linear_parts_give_the_summed_g_times_the_engineering_shear():
    """b 0 and cp 0: every part is linear; with dtime 0 no branch relaxes, so
    the point is isotropic with the summed modulus E + Dp + E1 + ... + E6."""
    props = ENDO_PROPS.copy()
    props[1] = props[4] = 0.0
    e_sum, nu = props[0] + props[3] + props[5:].sum(), props[2]
    gamma = np.array([0.0, 0.0, 0.0, 0.002, -0.001, 0.0005])
    s, sv, c, *_ = call(tl.umat_krause, np.zeros(6), np.zeros(42), gamma, props, dtime=0.0)
    np.testing.assert_allclose(s, e_sum / (2 * (1 + nu)) * gamma, rtol=1e-13, atol=1e-15)
    np.testing.assert_allclose(c, elastic_stiffness(e_sum, nu), rtol=1e-6, atol=1e-6 * e_sum)


def test_krause_linear_limit_gives_g_times_the_engineering_shear():
    # b 0, no plastic part, no branches: linear isotropic elasticity
    e, nu = 3000.0, 0.35
    g = e / (2 * (1 + nu))
    props = [e, 0.0, nu, 0.0, 0.0] + [0.0] * 6
    for k in range(3, 6):
        gamma = np.zeros(6)
        gamma[k] = 0.002
        s, sv, c, *_ = call(tl.umat_krause, np.zeros(6), np.zeros(42), gamma, props)
        want = np.zeros(6)
        want[k] = g * 0.002
        np.testing.assert_allclose(s, want, rtol=1e-13, atol=1e-15)
        np.testing.assert_allclose(c, elastic_stiffness(e, nu), rtol=1e-6, atol=1e-6 * e)
    # the same pure shear written in the frame turned by 45 degrees about 3
    s, *_ = call(tl.umat_krause, np.zeros(6), np.zeros(42), [0.001, -0.001, 0, 0, 0, 0], props)
    np.testing.assert_allclose(s[:2], [g * 0.002, -g * 0.002], rtol=1e-13)



def test_krause_relaxation_times_are_in_the_unit_of_dtime():
    """The branch relaxation times are numbers in the unit of dtime: a strain
    ramp timed in milliseconds (dtime 1000 where seconds give 1) is the law
    with every branch relaxing 1000 times sooner.  The plastic part does not
    see the time; under the rising strain the stress comes out lower."""
    ramp = np.outer(np.arange(1, 11), [0.001, -0.0003, -0.0003, 0.0004, 0.0, 0.0])
    runs = []
    for dtime in (1.0, 1000.0):
        sv, nsv, stran = np.zeros(42), np.zeros(42), np.zeros(6)
        for e in ramp:
            s, sv, *_ = call(tl.umat_krause, np.zeros(6), sv, e - stran, ENDO_PROPS, stran=stran, dtime=dtime)
            want, nsv = endochronic_numpy(stran, e - stran, nsv, dtime)
            stran = e
        np.testing.assert_allclose(s, want, rtol=1e-12, atol=1e-12 * np.abs(want).max())
        runs.append((np.array(s), np.array(sv)))
    (s_s, sv_s), (s_ms, sv_ms) = runs
    np.testing.assert_array_equal(sv_ms[:6], sv_s[:6])
    assert s_ms[0] < 0.95 * s_s[0] and abs(s_ms[3]) < 0.95 * abs(s_s[3])


NYE = [(0, 0), (1, 1), (2, 2), (0, 1), (0, 2), (1, 2)]


def nye_tensor(v, shear):
    t = np.empty((3, 3))
    for k, (i, j) in enumerate(NYE):
        t[i, j] = t[j, i] = v[k] * (shear if k >= 3 else 1.0)
    return t


def nye_vector(t, shear):
    return np.array([t[i, j] * (shear if k >= 3 else 1.0) for k, (i, j) in enumerate(NYE)])


def turned_stress(rot, v):
    return nye_vector(rot @ nye_tensor(v, 1.0) @ rot.T, 1.0)


def turned_strain(rot, v):   # engineering shear
    return nye_vector(rot @ nye_tensor(v, 0.5) @ rot.T, 2.0)


@pytest.mark.parametrize("seed", range(6))
def test_krause_turned_state_gives_the_turned_results(seed):
    """The full law along three increments in one frame and in a frame turned
    at random: stress and branch stresses turn as tensors, the tangent as a
    stiffness of engineering strains."""
    r = np.random.default_rng(seed)
    rot = np.linalg.qr(r.normal(size=(3, 3)))[0]
    tsig = np.column_stack([turned_stress(rot, np.eye(6)[k]) for k in range(6)])   # sigma' = tsig sigma
    path = np.cumsum(r.normal(size=(3, 6)) * 0.004, axis=0)
    runs = []
    for strains in (path, np.array([turned_strain(rot, e) for e in path])):
        sv, stran = np.zeros(42), np.zeros(6)
        for e in strains:
            s, sv, c, *_ = call(tl.umat_krause, np.zeros(6), sv, e - stran, ENDO_PROPS, stran=stran, dtime=0.3)
            stran = e
        runs.append((s, sv, c))
    (s, sv, c), (s2, sv2, c2) = runs
    scale = np.abs(s).max()
    np.testing.assert_allclose(s2, turned_stress(rot, s), atol=1e-12 * scale)
    for b in range(7):   # the plastic stress and the six branch stresses
        np.testing.assert_allclose(sv2[6 * b:6 * b + 6], turned_stress(rot, sv[6 * b:6 * b + 6]),
                                   atol=1e-12 * scale)
    np.testing.assert_allclose(c2, tsig @ c @ tsig.T, atol=1e-6 * np.abs(c).max())


@pytest.mark.parametrize("ntens,nstatv,nprops", [(4, 42, 11), (6, 41, 11), (6, 42, 10)])
def test_krause_bad_input_records_an_error_and_writes_nothing(ntens, nstatv, nprops):
    stress, statev = F(np.arange(float(ntens))), F(np.arange(float(nstatv)))
    call(tl.umat_krause, stress, statev, np.full(ntens, 0.01), ENDO_PROPS[:nprops],
         ndi=3, overwrite_stress=1, overwrite_statev=1)
    assert int(_taviro.errorhandling.errstat) == -2
    np.testing.assert_array_equal(stress, np.arange(float(ntens)))
    np.testing.assert_array_equal(statev, np.arange(float(nstatv)))


# ---------------------------------------------------------------------------
# J2 plasticity in plane stress: the three-dimensional return at the
# thickness strain that makes s33 vanish.

def hail_3d_at_zero_s33(stress, statev, dstran, props=HAIL):
    """Reference: the three-dimensional material from the plane-stress state
    (33 elastic strain of plane stress, plastic incompressibility), its
    thickness strain increment solved for s33 = 0 by brentq."""
    from scipy.optimize import brentq
    s3 = np.array([stress[0], stress[1], 0.0, stress[2], 0.0, 0.0])
    sv3 = np.zeros(13)
    sv3[[0, 1, 3]] = statev[:3]
    sv3[2] = -props[1] * (stress[0] + stress[1]) / props[0]
    sv3[[6, 7, 9]] = statev[3:6]
    sv3[8] = -(statev[3] + statev[4])
    sv3[12] = statev[6]

    def run(z):
        return hail(s3, sv3, [dstran[0], dstran[1], z, dstran[2], 0.0, 0.0], props)

    z = brentq(lambda z: run(z)[0][2], -0.1, 0.1, xtol=1e-16, rtol=1e-15)
    s, sv, *_ = run(z)
    return s[[0, 1, 3]], sv[[0, 1, 3, 6, 7, 9, 12]]


def j2_plane_stress_numpy(stress, statev, dstran):
    """An independent plane-stress return: the three-dimensional radial
    return of J2 plasticity with linear hardening (yield SY + H p), written
    in numpy, at the thickness strain increment that brentq finds for s33 =
    0. Returns the in-plane stress, the in-plane plastic strain (engineering
    shear) and the equivalent plastic strain."""
    from scipy.optimize import brentq
    g = E / (2 * (1 + NU))
    c = elastic_stiffness(E, NU)
    s0 = np.array([stress[0], stress[1], 0.0, stress[2], 0.0, 0.0])
    p0 = statev[6]

    def ret(z):
        trial = s0 + c @ np.array([dstran[0], dstran[1], z, dstran[2], 0.0, 0.0])
        dev = trial - np.r_[np.full(3, trial[:3].mean()), np.zeros(3)]
        q = np.sqrt(1.5 * (dev[:3] @ dev[:3] + 2 * dev[3:] @ dev[3:]))
        dp = max(0.0, (q - (SY + H * p0)) / (3 * g + H))
        n = 1.5 * dev / q if q > 0 else np.zeros(6)
        return trial - 2 * g * dp * n, dp * n * np.r_[1, 1, 1, 2, 2, 2], dp

    z = brentq(lambda z: ret(z)[0][2], -0.1, 0.1, xtol=1e-16, rtol=1e-15)
    s, dep, dp = ret(z)
    return s[[0, 1, 3]], statev[3:6] + dep[[0, 1, 3]], p0 + dp


# Strain increments whose elastic trial stays below the mean-stress cutoff.
PLANE_STEPS = [[0.006, -0.33 * 0.006, 0.0], [0.003, -0.002, 0.003], [-0.002, 0.005, -0.004], [0.0, 0.0, 0.01]]


@pytest.mark.parametrize("dstran", PLANE_STEPS)
@pytest.mark.parametrize("start", ["rest", "plastic"])
def test_plane_stress_return_is_the_3d_return_at_zero_s33(dstran, start):
    stress, statev = np.zeros(3), np.zeros(7)
    if start == "plastic":
        stress, statev, *_ = hail(stress, statev, [0.003, -0.001, 0.002], ndi=2)
    s, sv, c, _, spd, *_ = hail(stress, statev, dstran, ndi=2)
    assert int(_taviro.errorhandling.errstat) == 0
    s_ref, sv_ref = hail_3d_at_zero_s33(stress, statev, dstran)
    np.testing.assert_allclose(s, s_ref, rtol=1e-8, atol=1e-8 * SY)
    np.testing.assert_allclose(sv, sv_ref, rtol=1e-7, atol=1e-12)
    # both against the return written out in numpy
    s_np, ep_np, p_np = j2_plane_stress_numpy(stress, statev, dstran)
    for got, plastic in ((s, sv), (s_ref, sv_ref)):
        np.testing.assert_allclose(got, s_np, rtol=1e-8, atol=1e-8 * SY)
        np.testing.assert_allclose(plastic[3:6], ep_np, rtol=1e-7, atol=1e-12)
        assert plastic[6] == pytest.approx(p_np, rel=1e-7)
    # on the yield surface of the updated plastic strain
    ys = SY + H * sv[6]
    assert sv[6] > statev[6]
    assert np.sqrt(s[0] ** 2 - s[0] * s[1] + s[1] ** 2 + 3 * s[2] ** 2) == pytest.approx(ys, rel=1e-9)
    # the tangent is the derivative of the plane-stress update
    h = 1e-7
    num = np.empty((3, 3))
    for j in range(3):
        dp, dm = np.array(dstran, float), np.array(dstran, float)
        dp[j] += h
        dm[j] -= h
        num[:, j] = (hail(stress, statev, dp, ndi=2)[0] - hail(stress, statev, dm, ndi=2)[0]) / (2 * h)
    np.testing.assert_allclose(c, num, rtol=1e-5, atol=1e-5 * E)


def test_plane_stress_uniaxial_path_in_one_or_ten_increments_is_the_closed_form():
    """Uniaxial stress in the plane with linear hardening: from the yield
    point, the strains of the closed form (sigma = SY + H ep, e11 = sigma/E +
    ep, e22 = -nu sigma/E - ep/2) give (sigma, 0, 0) and ep in one increment
    and in ten."""
    def strain(ep):
        sig = SY + H * ep
        return np.array([sig / E + ep, -NU * sig / E - ep / 2, 0.0])

    y = np.array([SY / E, -NU * SY / E, 0.0])
    for n in (1, 10):
        s, sv, *_ = hail(np.zeros(3), np.zeros(7), y, ndi=2)
        assert s[0] == pytest.approx(SY, rel=1e-12) and sv[6] == 0.0
        for k in range(1, n + 1):
            s, sv, *_ = hail(s, sv, strain(0.004 * k / n) - strain(0.004 * (k - 1) / n), ndi=2)
        np.testing.assert_allclose(s, [SY + H * 0.004, 0.0, 0.0], rtol=1e-9, atol=1e-7)
        assert sv[6] == pytest.approx(0.004, rel=1e-8)
        np.testing.assert_allclose(sv[3:6], [0.004, -0.002, 0.0], rtol=1e-8, atol=1e-14)
        assert int(_taviro.errorhandling.errstat) == 0


def test_plane_stress_one_increment_against_many():
    total = np.array([0.006, -0.33 * 0.006, 0.004])
    runs = {}
    for n in (1, 10, 200):
        s, sv = np.zeros(3), np.zeros(7)
        for _ in range(n):
            s, sv, *_ = hail(s, sv, total / n, ndi=2)
        runs[n] = s
    ref = np.abs(runs[200]).max()
    np.testing.assert_allclose(runs[1], runs[200], atol=0.05 * ref)
    np.testing.assert_allclose(runs[10], runs[200], atol=0.01 * ref)


# ---------------------------------------------------------------------------
# J2 plasticity near incompressibility: random plastic paths.

def plane_stress_hooke(e, nu):
    return e / (1 - nu ** 2) * np.array([[1, nu, 0], [nu, 1, 0], [0, 0, (1 - nu) / 2]])
PATH_NUS = [0.3, 0.4999, 0.49989, 0.49991, 0.49995, 0.5, 0.50005, 0.50009]


def nye6(s, ndi):
    """A Nye vector of any layout as (11, 22, 33, 12, 13, 23)."""
    return np.r_[s[0], s[1], 0.0, s[2], 0.0, 0.0] if ndi == 2 else np.r_[s, np.zeros(6 - len(s))]


def bulk3(enu):
    """Three times the bulk modulus of the elastic law: E / (1 - 2 nu), nu
    taken at most at the band's lower edge."""
    return E / (1.0 - 2.0 * min(enu, NU_EDGE))


@pytest.mark.parametrize("enu", PATH_NUS)
@pytest.mark.parametrize("ndi,ntens", [(2, 3), (3, 4), (3, 6)])
def test_random_plastic_paths_near_incompressibility(enu, ndi, ntens):
    """Random strain paths (mostly isochoric, a compressive volume change)
    with random linear hardening: every call converges without a note and
    asks for no smaller increment, the stress is finite and within the
    yield surface of its plastic strain, on it after a yielding increment;
    the mean stress of a three-dimensional or plane-strain point moves by
    the bulk modulus times the volume change; a plane-stress point is the
    three-dimensional return at the thickness strain that makes s33
    vanish (an increment whose plane-stress elastic trial stays inside is
    the plane-stress Hooke law of nu, or of the band's lower edge)."""
    rng = np.random.default_rng(int(enu * 1e5) + 7 * ntens)
    nd = 3 if ndi == 3 else 2
    q_nu = plane_stress_hooke(E, min(enu, NU_EDGE))
    for _ in range(4):
        h = rng.uniform(0.0, 3000.0)
        props = [E, enu, 1.0, SY, 0.0, SY + h, 1.0]
        stress, statev = np.zeros(ntens), np.zeros(2 * ntens + 1)
        for _ in range(4):
            de = rng.normal(size=ntens) * rng.uniform(1.0, 5.0) * SY / E
            de[:nd] -= de[:nd].mean() + rng.uniform(0.0, 2e-5 if ndi == 3 else 2e-3)
            s, sv, c, _, _, _, pnewdt = hail(stress, statev, de, props, ndi=ndi)
            assert int(_taviro.errorhandling.errstat) == 0 and pnewdt == 1.0
            assert np.all(np.isfinite(s)) and np.all(np.isfinite(c)) and np.all(np.isfinite(sv))
            ys = SY + h * min(sv[-1], 1.0)
            assert mises(nye6(s, ndi)) <= ys * (1 + 1e-6)
            if sv[-1] > statev[-1]:
                assert mises(nye6(s, ndi)) == pytest.approx(ys, rel=1e-6)
            if ndi == 3:
                mean = stress[:3].mean() + bulk3(enu) * de[:3].sum() / 3
                assert s[:3].mean() == pytest.approx(mean, rel=1e-9, abs=1e-9 * bulk3(enu) * np.abs(de).max())
            elif mises(nye6(stress + q_nu @ de, 2)) <= (1 + 1e-6) * (SY + h * min(statev[-1], 1.0)):
                np.testing.assert_allclose(s, stress + q_nu @ de, rtol=1e-12, atol=1e-12 * E)
            else:
                # s33 vanishes to the iteration's tolerance, relative to C33 de
                s_ref, sv_ref = hail_3d_at_zero_s33(stress, statev, de, props)
                tol = 1e-9 * bulk3(enu) * np.abs(de).max() + 1e-8 * SY
                np.testing.assert_allclose(s, s_ref, rtol=1e-8, atol=tol)
                np.testing.assert_allclose(sv, sv_ref, rtol=1e-7, atol=1e-12 + tol / E)
            stress, statev = s, sv


@pytest.mark.parametrize("enu", [0.3, 0.49989, 0.49991, 0.49995, 0.5, 0.50005, 0.50009])
def test_plane_stress_is_the_three_dimensional_point_at_zero_s33_elastic_or_yielding(enu):
    """Plane stress against the three-dimensional material of the same
    properties: an elastic increment from a random state and the increments
    either side of the onset of yield along a ray are the three-dimensional
    point at the thickness strain that makes s33 vanish, with the Hooke law
    of nu, or of the band's lower edge inside the band; the stress goes
    through the onset of yield without a jump."""
    rng = np.random.default_rng(int(enu * 1e5))
    props = [E, enu, 1.0, SY, 0.0, SY + H, 1.0]
    q = plane_stress_hooke(E, min(enu, NU_EDGE))
    for _ in range(3):
        stress = rng.uniform(-0.2, 0.2, 3) * SY
        de = rng.normal(size=3) * 0.1 * SY / E
        s, sv, c, *_ = hail(stress, np.zeros(7), de, props, ndi=2)
        assert int(_taviro.errorhandling.errstat) == 0 and sv[6] == 0.0
        np.testing.assert_allclose(c, q, rtol=1e-12)
        np.testing.assert_allclose(s, stress + q @ de, rtol=1e-12, atol=1e-12 * SY)
        s_ref, _ = hail_3d_at_zero_s33(stress, np.zeros(7), de, props)
        np.testing.assert_allclose(s, s_ref, rtol=1e-9, atol=1e-9 * SY)
        # along the ray t d from rest the yield starts where the Hooke stress
        # reaches SY (1 + 1e-6), the return map's tolerance
        d = rng.normal(size=3) * SY / E
        onset = SY * (1 + 1e-6) / mises(nye6(q @ d, 2))
        below, above = (hail(np.zeros(3), np.zeros(7), t * d, props, ndi=2)[:2]
                        for t in onset * (1 + np.r_[-1, 1] * 1e-7))
        assert int(_taviro.errorhandling.errstat) == 0 and below[1][6] == 0.0 < above[1][6]
        # (the return puts the stress on SY: a step of the tolerance, 1e-6 SY)
        np.testing.assert_allclose(above[0], below[0], rtol=0, atol=3e-6 * SY)
        np.testing.assert_allclose(above[0], hail_3d_at_zero_s33(np.zeros(3), np.zeros(7), onset * (1 + 1e-7) * d,
                                                                 props)[0], rtol=1e-8, atol=1e-8 * SY)


@pytest.mark.parametrize("dstran", [[0.01, -0.005, 0.002], [0.01, 0.0, 0.0], [0.0, 0.0, 0.01]])
def test_plane_stress_without_convergence_returns_the_increment_start(dstran):
    """With nu below -1 (a negative shear modulus) the three-dimensional
    tangent has no positive C33 and no thickness strain is found: the call
    notes it, returns the stress, state and dissipation it was given, the
    plane-stress elastic tangent, and asks for a smaller increment."""
    props = [E, -1.5, 1.0, SY, 0.0, SY + H, 1.0]
    stress, statev = np.array([10.0, 20.0, 5.0]), np.arange(7) * 1e-4
    s, sv, c, sse, spd, scd, pnewdt = energies_call(tl.umat_hail, stress, statev, dstran, props, 1.0, 3.0, 2.0,
                                                    ndi=2)
    assert_reported(_taviro.errorhandling,
                    "umat_hail: plane stress not reached, increment start kept, smaller step asked", code=-1)
    np.testing.assert_array_equal(s, stress)
    np.testing.assert_array_equal(sv, statev)
    assert (sse, spd, scd) == (1.0, 3.0, 2.0) and 0.0 < pnewdt < 1.0
    q = E / (1 - 2.25) * np.array([[1, -1.5, 0], [-1.5, 1, 0], [0, 0, 1.25]])
    np.testing.assert_allclose(c, q, rtol=1e-13)
