"""Explicit continuum-damage ply material (`toplevel.vumat_cartesian`): the
limits a user meets on its shear modes and its fibre compression, each
against a closed form of the bilinear law (linear elasticity in shear, the
final strain of a mode without fracture energy, the energy dissipated up to
the largest stiffness damage)."""
import numpy as np
import pytest

import _taviro

top = _taviro.toplevel
eh = _taviro.errorhandling

E11, E22, E33, G12, G13, G23 = 150e3, 9e3, 9e3, 5e3, 5e3, 3e3
X12, GC_FIBRE_COMPRESSION = 90.0, 80.0
# 0-based state columns: stiffness damage, mode damage, onset and final
# strains, onset stress per mode
W_STAT, RS, R0, R1, SIG_EQ = 0, 9, 44, 53, 62


def props(criterion, es_flag):
    p = np.zeros(39)
    p[0:9] = [E11, E22, E33, G12, G13, G23, 0.0, 0.0, 0.0]      # Poisson ratios 0: uniaxial paths
    p[9:18] = [2000, 60, 60, 1200, 200, 200, X12, 90, 70]
    p[18:20] = [E11, E22]
    p[24:29] = [100.0, GC_FIBRE_COMPRESSION, 0.3, 1.0, 0.5]
    p[32:34] = [es_flag, criterion]
    p[37] = 1                                                  # stiffness degradation on
    return p


def strain_path(p, component, end, steps, length=1.0):
    """One point driven along one tensor strain component from 0 to `end`;
    returns the stresses along the path, the last state and the dissipated
    energy per volume (density 1)."""
    F = np.asfortranarray
    z = lambda *shape: F(np.zeros(shape))
    state, stress, ener, previous = z(1, 81), z(1, 6), np.zeros(1), 0.0
    state[0, 18] = 1.0
    path = []
    for n, e in enumerate(np.linspace(0.0, end, steps + 1)[1:]):
        de = z(1, 6)
        de[0, component], previous = e - previous, e
        time = 0.0 if n == 0 else 1.0
        stress, state, ener, inel = top.vumat_cartesian(
            3, 0, time, time, 1e-6, "PLY", z(1, 3), F(np.full((1, 3), length)), p, np.ones(1), de, z(1, 3),
            np.zeros(1), z(1, 6), z(1, 9), z(1, 1), stress, state, ener, np.zeros(1), np.zeros(1), z(1, 6), z(1, 9),
            z(1, 1))
        path.append(stress[0, component])
    return np.array(path), state[0], inel[0]


@pytest.mark.parametrize("criterion", [1, 2, 5])
@pytest.mark.parametrize("component, modulus, strength", [(3, G12, X12), (4, G23, 70.0), (5, G13, 90.0)])
def test_pure_shear_under_the_strain_measure_never_damages(criterion, component, modulus, strength):
    """Under the strain measure the shear efforts are capped at 1: pure shear
    runs linear elastic far past the shear strength (585 MPa in 12 with
    X12 = 90 at the tensor strain 0.0585), no mode damages, status 0."""
    end = 0.0585
    path, state, inel = strain_path(props(criterion, 1), component, end, 300)
    np.testing.assert_allclose(path, 2 * modulus * np.linspace(0.0, end, 301)[1:], rtol=1e-12)
    assert path[-1] > 5 * strength
    assert not state[RS:RS + 9].any() and not state[W_STAT:W_STAT + 9].any()
    assert int(eh.errstat) == 0


@pytest.mark.parametrize("component, mode, strength, modulus", [(3, 7, X12, G12), (4, 8, 70.0, G23)])
def test_shear_modes_have_no_fracture_energy(component, mode, strength, modulus):
    """Criterion 2 on stresses damages a shear mode, whose fracture energy is
    0: its final strain is 1.1 times the onset strain whatever the length,
    so the energy dissipated per volume is fixed by the strength and the
    energy per crack area (times the length) grows with the length."""
    dissipated = []
    for length in (1.0, 2.0, 4.0):
        path, state, inel = strain_path(props(2, 2), component, 0.03, 600, length)
        onset, final = state[R0 + mode - 1], state[R1 + mode - 1]
        assert final == pytest.approx(1.1 * onset, rel=1e-12)
        assert onset == pytest.approx(strength / (2 * modulus), rel=5e-3)
        assert state[RS + mode - 1] == 1.0 and path.max() == pytest.approx(strength, rel=2e-3)
        dissipated.append(inel)
    np.testing.assert_allclose(dissipated, dissipated[0], rtol=1e-12)
    # the triangle under the bilinear law, engineering shear 2 x tensor
    assert dissipated[0] == pytest.approx(0.5 * strength * 2 * 1.1 * strength / (2 * modulus), rel=0.02)
    assert int(eh.errstat) == 0


@pytest.mark.parametrize("length", [1.0, 2.0])
def test_fibre_compression_keeps_one_percent_of_its_stiffness(length):
    """Fibre compression stops softening at 99 % stiffness damage: beyond it
    the stress rises again at 1 % of the modulus, and the energy dissipated
    per crack area stays below the fracture energy G = 80 (68 at length 1).
    Reference: the bilinear law from the stored onset and final strains, cut
    where the damage d = e1 (x - e0) / (x (e1 - e0)) reaches 0.99."""
    path, state, inel = strain_path(props(1, 1), 0, -0.3, 3000, length)
    e0, e1, sig = abs(state[R0 + 1]), abs(state[R1 + 1]), abs(state[SIG_EQ + 1])
    # the triangle of the full law holds G (to the onset found between increments)
    assert 0.5 * sig * e1 * length == pytest.approx(GC_FIBRE_COMPRESSION, rel=1e-2)
    assert state[W_STAT + 1] == pytest.approx(0.99, rel=1e-12) and state[RS + 1] == 1.0
    np.testing.assert_allclose(path[-10:], -0.01 * E11 * np.linspace(0.0, 0.3, 3001)[-10:], rtol=1e-9)
    xs = e1 * e0 / (0.01 * e1 + 0.99 * e0)
    s0 = E11 * e0
    cut = 0.5 * s0 * xs - 0.5 * 0.01 * E11 * xs * e0
    assert inel * length == pytest.approx(cut * length, rel=2e-3)
    assert inel * length < 0.95 * GC_FIBRE_COMPRESSION
    if length == 1.0:
        assert round(inel * length) == 68
    assert int(eh.errstat) == 0
