"""The isotropic matrix materials through the point driver along load,
unload and reload paths.

Oracles: J2 plasticity with linear hardening in uniaxial stress (sigma =
E (sigma_y + H eps) / (E + H) on the loading branch, elastic unloading and
reloading with slope E up to the largest stress reached, uniaxial tangent
E H / (E + H)); the endochronic law called directly along the path, central
differences of it, the law written out in numpy, and a non-negative
dissipation over a closed strain cycle;
the linear stiffness of the porosity material and its knock-down factor; the
resin laws, which depend on the end strain only (models 0 to 3 and 5 to 7),
and the elastic unloading slope of the resin plasticity model 4."""
import numpy as np
import pytest

import _taviro
from host.points import point_path, porosity_step, resin_step, uniaxial_stress_path, umat_step, usermat_step
from test_resinmaterials import ENDO_PROPS, HAIL, E, H, SY, endochronic_numpy, law, law_tangent
from test_toplevel_resin import ISO, PLAST, shared_state  # noqa: F401  (the resin's calibration tables)

top = _taviro.toplevel
F = np.asfortranarray
DEGR = 0.0010000000474974513


def load_unload_reload(peak, low, end, n=8):
    """n increments up to the peak, n down to the low point, 2 n up to the end."""
    return np.r_[np.linspace(0, peak, n + 1)[1:], np.linspace(peak, low, n + 1)[1:],
                 np.linspace(low, end, 2 * n + 1)[1:]]


# ---------------------------------------------------------------------------
# J2 plasticity

def test_hail_uniaxial_load_unload_reload_follows_j2_closed_forms():
    ey = SY / E
    eps = load_unload_reload(5 * ey, 3.5 * ey, 9 * ey)
    h = uniaxial_stress_path(umat_step(top.umat_hail, HAIL), eps, np.zeros(13))
    s, sv, strain = h["stress"][:, 0], h["state"], h["strain"]
    np.testing.assert_allclose(h["stress"][:, 1:], 0.0, atol=1e-8)
    mean = s / 3
    assert mean.max() < HAIL[3]  # below the mean-stress cutoff
    eqp = sv[:, 12]
    n = 8
    load, unload, reload = np.arange(n), np.arange(n, 2 * n), np.arange(2 * n, 4 * n)
    # loading branch: on the hardening line of the closed form
    plastic = load[eps[load] > ey]
    np.testing.assert_allclose(s[plastic], E * (SY + H * eps[plastic]) / (E + H), rtol=1e-10)
    np.testing.assert_allclose(s[plastic], SY + H * eqp[plastic], rtol=1e-10)
    # uniaxial tangent of the consistent tangent: 1 / S11 of its inverse
    c = h["tangent"]
    np.testing.assert_allclose([1 / np.linalg.inv(c[k])[0, 0] for k in plastic], E * H / (E + H), rtol=1e-8)
    # unloading is elastic with slope E, the plastic strain stays
    smax, emax = s[load[-1]], eps[load[-1]]
    np.testing.assert_allclose(s[unload], smax - E * (emax - eps[unload]), rtol=1e-10)
    assert np.all(eqp[unload] == eqp[load[-1]])
    assert s[unload].min() > -SY  # no reverse yield
    # reloading: elastic until the largest stress reached, then the line again
    back = reload[eps[reload] <= emax * (1 + 1e-12)]
    np.testing.assert_allclose(s[back], smax - E * (emax - eps[back]), rtol=1e-10)
    assert np.all(eqp[back] == eqp[load[-1]])
    beyond = reload[eps[reload] > emax * (1 + 1e-9)]
    np.testing.assert_allclose(s[beyond], E * (SY + H * eps[beyond]) / (E + H), rtol=1e-10)
    # the strain split: elastic + plastic = total, elastic strain = stress / E in direction 1
    np.testing.assert_allclose(sv[:, 0] + sv[:, 6], strain[:, 0], rtol=1e-12)
    np.testing.assert_allclose(sv[:, 0], s / E, rtol=1e-9)


@pytest.mark.parametrize("enu", [0.3, 0.49989, 0.49991, 0.49995, 0.5, 0.50009])
def test_hail_plane_stress_uniaxial_path_near_incompressibility(enu):
    """A plane-stress point (11, 22, 12) pulled, unloaded and pulled again
    in direction 1 with s22 = s12 = 0 held by the driver: every increment
    converges without a note, the loading branches follow the closed form
    E (sigma_y + H eps) / (E + H) and the unloading is elastic with slope E,
    for Poisson's ratios inside the near-incompressible band and either
    side of it."""
    ey = SY / E
    eps = load_unload_reload(5 * ey, 3.5 * ey, 9 * ey)
    props = [E, enu] + HAIL[2:]
    h = uniaxial_stress_path(umat_step(top.umat_hail, props, ndi=2, nshr=1), eps, np.zeros(7), n=3)
    s, eqp = h["stress"][:, 0], h["state"][:, 6]
    np.testing.assert_allclose(h["stress"][:, 1:], 0.0, atol=1e-8)
    n = 8
    load, unload, reload = np.arange(n), np.arange(n, 2 * n), np.arange(2 * n, 4 * n)
    plastic = load[eps[load] > ey]
    np.testing.assert_allclose(s[plastic], E * (SY + H * eps[plastic]) / (E + H), rtol=1e-8)
    np.testing.assert_allclose(s[plastic], SY + H * eqp[plastic], rtol=1e-8)
    smax, emax = s[load[-1]], eps[load[-1]]
    np.testing.assert_allclose(s[unload], smax - E * (emax - eps[unload]), rtol=1e-8)
    assert np.all(eqp[unload] == eqp[load[-1]])
    beyond = reload[eps[reload] > emax * (1 + 1e-9)]
    np.testing.assert_allclose(s[beyond], E * (SY + H * eps[beyond]) / (E + H), rtol=1e-8)


# ---------------------------------------------------------------------------
# Endochronic viscoplastic resin

@pytest.mark.parametrize("dtime", [0.05, 1.0])
def test_krause_along_a_closed_cycle(dtime):
    """Every increment equals the law (on tensor shears) on the driver's
    state, and the law written out in numpy along the whole path; the
    tangent is its central differences about the updated state; the closed
    cycle dissipates."""
    e = load_unload_reload(0.02, -0.01, 0.0, n=6)
    path = np.outer(e, [1.0, -0.35, -0.35, 0.4, 0.0, 0.1])
    s, c, states = point_path(umat_step(top.umat_krause, ENDO_PROPS), path, np.zeros(42), dtime=dtime)
    prev_state, prev_strain, np_state = np.zeros(42), np.zeros(6), np.zeros(42)
    for k, target in enumerate(path):
        dstran = target - prev_strain
        ns, np_state = endochronic_numpy(prev_strain, dstran, np_state, dtime)
        scale = np.abs(ns).max()
        np.testing.assert_allclose(s[k], ns, rtol=1e-11, atol=1e-11 * scale)
        np.testing.assert_allclose(states[k], np_state, rtol=1e-11, atol=1e-11 * scale)
        ls, lsv = law(prev_strain, dstran, prev_state, dtime, 1)
        np.testing.assert_allclose(s[k], ls, rtol=1e-13, atol=1e-10)
        np.testing.assert_allclose(states[k], lsv, rtol=1e-13, atol=1e-10)
        num = law_tangent(prev_strain, dstran, states[k])
        np.testing.assert_allclose(c[k], num, rtol=1e-10, atol=1e-6 * np.abs(num).max())
        prev_state, prev_strain = states[k], target
    # work over the closed strain cycle (engineering shear: sigma . d eps)
    strains = np.vstack([np.zeros(6), path])
    stresses = np.vstack([np.zeros(6), s])
    work = np.sum(0.5 * (stresses[1:] + stresses[:-1]) * np.diff(strains, axis=0))
    assert abs(path[-1]).max() == 0.0 and work > 0.0


# ---------------------------------------------------------------------------
# Porosity

@pytest.mark.parametrize("props", [[5000.0, 0.33], [140000.0, 9000.0, 0.3, 0.45, 5000.0]])
def test_porosity_along_a_path_is_linear_and_knocked_down(props):
    e = load_unload_reload(0.01, 0.0, 0.015)
    path = np.outer(e, [1.0, -0.3, 0.2, 0.5, -0.1, 0.05])
    c = _taviro.lamina.getgeneralizednyeonaxissc(F(np.array(props)), 6, 1)
    res = {}
    for mark in (0.0, 1.0):
        s, t, sv = point_path(porosity_step(props), path, [mark, 0.0])
        np.testing.assert_array_equal(sv[:, 0], mark)
        res[mark] = s, t
    np.testing.assert_allclose(res[0.0][0], path @ c.T, rtol=1e-11, atol=1e-9)
    np.testing.assert_allclose(res[1.0][0], DEGR * (path @ c.T), rtol=1e-10, atol=1e-12)
    np.testing.assert_allclose(res[1.0][1], np.broadcast_to(DEGR * c, res[1.0][1].shape), rtol=1e-14)
    unloaded = np.flatnonzero(e == 0.0)
    assert np.abs(res[0.0][0][unloaded]).max() < 1e-9 * np.abs(res[0.0][0]).max()


# ---------------------------------------------------------------------------
# Resin

RESIN_E = load_unload_reload(0.02, 0.0, 0.03, n=4)
RESIN_PATH = np.outer(RESIN_E, [1.0, -0.3, -0.3, 0.0, 0.0, 0.0])


@pytest.mark.parametrize("model", [0, 1, 2, 3, 5, 6, 7])
def test_resin_elastic_laws_retrace_on_unloading_and_reloading(model):
    """Laws of the end strain: the same strain gives the same stress and
    tangent on loading, unloading and reloading, and zero strain zero
    stress."""
    _taviro.materialdata.modelid = model
    props = PLAST if model == 0 else ISO
    s, t, sv = point_path(resin_step(props), RESIN_PATH, np.zeros(22), dtime=0.1)
    e = np.round(RESIN_E, 12)
    for value in np.unique(e):
        same = np.flatnonzero(e == value)
        for k in same[1:]:
            np.testing.assert_allclose(s[k], s[same[0]], rtol=1e-12, atol=1e-12)
            np.testing.assert_allclose(t[k], t[same[0]], rtol=1e-9, atol=1e-9 * np.abs(t).max())
    assert np.abs(s[e == 0.0]).max() < 1e-12
    assert np.all(s[e > 0, 0] > 0)
    assert np.all(sv[:, 2] == 0.0) and np.all(sv[:, 17] == 0.0)  # no criterion tag, no failure


def test_resin_plasticity_unloads_and_reloads_elastically(capfd):
    """Model 4: unloading and reloading below the largest stress reached
    follow the initial slope and keep the equivalent plastic strain (slot
    11); loading beyond it hardens again."""
    _taviro.materialdata.modelid = 4
    s, t, sv = point_path(resin_step(PLAST), RESIN_PATH, np.zeros(22), dtime=0.1)
    capfd.readouterr()
    e, s11, eqp = RESIN_E, s[:, 0], sv[:, 10]
    slope0 = s11[0] / e[0]
    assert slope0 > 0
    n = 4
    peak = n - 1
    assert eqp[peak] > 0.0
    assert np.all(np.diff(eqp) >= 0.0)
    inside = np.arange(peak + 1, len(e))
    inside = inside[e[inside] <= e[peak] + 1e-12]
    np.testing.assert_allclose(s11[inside], s11[peak] - slope0 * (e[peak] - e[inside]), rtol=1e-9,
                               atol=1e-9 * s11[peak])
    assert np.all(eqp[inside] == eqp[peak])
    assert eqp[-1] > eqp[peak]
    assert s11[-1] < s11[peak] + slope0 * (e[-1] - e[peak])  # below the elastic extension


def test_usermat_resin_along_the_path_equals_the_wrapped_material():
    _taviro.materialdata.modelid = 1
    a = point_path(usermat_step(ISO), RESIN_PATH, np.zeros(22), dtime=0.1)
    b = point_path(resin_step(ISO, name="ABQ_WRAPPER"), RESIN_PATH, np.zeros(22), dtime=0.1)
    for x, y in zip(a, b):
        np.testing.assert_array_equal(x, y)
