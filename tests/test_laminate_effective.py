"""Effective three-dimensional stiffness of stacks of rotated layers
(`_taviro.laminate`): Voigt and Reuss averages and the layered-medium
averages after Sun, Chou and Henry.

Oracles: layers built from engineering constants and rotated as
fourth-order tensors with numpy; the Voigt/Reuss bounds in the Loewner
order; an independent block implementation of the exact layered medium
(uniform in-plane strains, uniform out-of-plane stresses); scaling rules.
"""

import numpy as np
import pytest

from conftest import check_routines

_taviro = pytest.importorskip("_taviro")
lt = _taviro.laminate
eh = _taviro.errorhandling
TaviroError = getattr(_taviro, "__taviro_error")

NAMES = ["getvoigteffectivestiffness", "getreusseffectivestiffness", "getsuneffectivestiffness",
         "getchoueffectivestiffness", "gethenryeffectivestiffness"]
LAYERED = ["getsuneffectivestiffness", "getchoueffectivestiffness", "gethenryeffectivestiffness"]

# Voigt order 11, 22, 33, 23, 13, 12; in-plane P and out-of-plane N (0-based).
P = [0, 1, 5]
N = [2, 3, 4]
PAIRS = [(0, 0), (1, 1), (2, 2), (1, 2), (0, 2), (0, 1)]


def F(x):
    return np.asfortranarray(np.array(x, dtype=np.float64))


def orthotropic(e1, e2, e3, nu12, nu13, nu23, g12, g13, g23):
    s = np.zeros((6, 6))
    s[0, 0], s[1, 1], s[2, 2] = 1 / e1, 1 / e2, 1 / e3
    s[0, 1] = s[1, 0] = -nu12 / e1
    s[0, 2] = s[2, 0] = -nu13 / e1
    s[1, 2] = s[2, 1] = -nu23 / e2
    s[3, 3], s[4, 4], s[5, 5] = 1 / g23, 1 / g13, 1 / g12
    return np.linalg.inv(s)


def to_tensor(c):
    t = np.zeros((3, 3, 3, 3))
    for a, (i, j) in enumerate(PAIRS):
        for b, (k, l) in enumerate(PAIRS):
            for ii, jj in {(i, j), (j, i)}:
                for kk, ll in {(k, l), (l, k)}:
                    t[ii, jj, kk, ll] = c[a, b]
    return t


def from_tensor(t):
    return np.array([[t[i, j, k, l] for (k, l) in PAIRS] for (i, j) in PAIRS])


def rotated(c, deg):
    """Stiffness of a layer turned by deg about the stacking axis 3."""
    th = np.radians(deg)
    r = np.array([[np.cos(th), -np.sin(th), 0], [np.sin(th), np.cos(th), 0], [0, 0, 1]])
    return from_tensor(np.einsum("ia,jb,kc,ld,abcd->ijkl", r, r, r, r, to_tensor(c)))


T300 = orthotropic(181e3, 10.3e3, 10.3e3, 0.28, 0.28, 0.4, 7.17e3, 7.17e3, 3.7e3)
GLASS = orthotropic(45e3, 12e3, 12e3, 0.3, 0.3, 0.45, 5.5e3, 5.5e3, 4.1e3)
RESIN = orthotropic(3.5e3, 3.5e3, 3.5e3, 0.35, 0.35, 0.35, 1.3e3, 1.3e3, 1.3e3)


def stack(rng, n):
    mats = [T300, GLASS, RESIN]
    layers = [rotated(mats[rng.integers(3)], rng.uniform(-90, 90)) for _ in range(n)]
    v = rng.uniform(0.1, 1.0, n)
    return F(v / v.sum()), F(np.stack(layers, axis=2))


def henry_reference(v, cs):
    """Exact layered medium from the block averages."""
    inv = [np.linalg.inv(c[np.ix_(N, N)]) for c in cs]
    cnn = np.linalg.inv(sum(vk * a for vk, a in zip(v, inv)))
    cnp = cnn @ sum(vk * a @ c[np.ix_(N, P)] for vk, a, c in zip(v, inv, cs))
    g = sum(vk * c[np.ix_(P, N)] @ a for vk, a, c in zip(v, inv, cs))
    cpn = g @ cnn
    cpp = sum(vk * (c[np.ix_(P, P)] - c[np.ix_(P, N)] @ a @ c[np.ix_(N, P)]) for vk, a, c in zip(v, inv, cs)) \
        + g @ cnp
    out = np.zeros((6, 6))
    out[np.ix_(P, P)], out[np.ix_(P, N)], out[np.ix_(N, P)], out[np.ix_(N, N)] = cpp, cpn, cnp, cnn
    return out


def call(name, v, cs, *n):
    return getattr(lt, name)(v, cs, *n)


def test_signatures():
    check_routines("laminate", NAMES)


@pytest.mark.parametrize("seed,n", [(1, 2), (2, 3), (3, 5), (4, 8)])
def test_bounds_and_layered_averages_agree(seed, n):
    rng = np.random.default_rng(seed)
    v, cs = stack(rng, n)
    cv, cr, ch = (call(m, v, cs) for m in ("getvoigteffectivestiffness", "getreusseffectivestiffness",
                                            "gethenryeffectivestiffness"))
    scale = np.abs(cv).max()
    # Voigt >= Henry >= Reuss in the Loewner order (up to rounding).
    assert np.linalg.eigvalsh((cv - ch + (cv - ch).T) / 2).min() > -1e-9 * scale
    assert np.linalg.eigvalsh((ch - cr + (ch - cr).T) / 2).min() > -1e-9 * scale
    np.testing.assert_allclose(cv, np.einsum("k,ijk->ij", v, cs), rtol=1e-13, atol=1e-10)
    sinv = np.einsum("k,ijk->ij", v, np.stack([np.linalg.inv(cs[:, :, k]) for k in range(n)], 2))
    np.testing.assert_allclose(cr, np.linalg.inv(sinv), rtol=1e-9, atol=1e-6)
    ref = henry_reference(v, [cs[:, :, k] for k in range(n)])
    np.testing.assert_allclose(ch, ref, rtol=1e-10, atol=1e-8 * scale)
    for name in ("getsuneffectivestiffness", "getchoueffectivestiffness"):
        np.testing.assert_allclose(call(name, v, cs), ref, rtol=1e-10, atol=1e-8 * scale, err_msg=name)


def test_henry_fully_anisotropic_layers_match_block_formulas():
    rng = np.random.default_rng(11)
    cs = []
    for _ in range(3):
        m = rng.normal(size=(6, 6))
        cs.append(m @ m.T + 6 * np.eye(6))
    v = F([0.2, 0.5, 0.3])
    arr = F(np.stack(cs, 2))
    np.testing.assert_allclose(lt.gethenryeffectivestiffness(v, arr), henry_reference(v, cs), rtol=1e-11,
                               atol=1e-11)
    # A single anisotropic layer comes back unchanged (its couplings included).
    np.testing.assert_allclose(lt.gethenryeffectivestiffness(F([1.0]), F(cs[0][:, :, None])), cs[0],
                               rtol=1e-12, atol=1e-12)


def test_single_layer():
    c = rotated(T300, 30.0)
    # An anisotropic entry coupling 23 with 11 that a monoclinic layer lacks.
    c[0, 3] = c[3, 0] = 50.0
    one, arr = F([1.0]), F(c[:, :, None])
    for name in ("getvoigteffectivestiffness", "getreusseffectivestiffness", "gethenryeffectivestiffness"):
        np.testing.assert_allclose(call(name, one, arr), c, rtol=1e-10, atol=1e-7, err_msg=name)
    mono = c.copy()
    mono[np.ix_(P, [3, 4])] = 0.0
    mono[np.ix_([3, 4], P)] = 0.0
    for name in ("getsuneffectivestiffness", "getchoueffectivestiffness"):
        np.testing.assert_allclose(call(name, one, arr), mono, rtol=1e-12, atol=1e-9, err_msg=name)


def test_two_identical_layers_return_the_layer():
    c = rotated(GLASS, -35.0)
    v, arr = F([0.4, 0.6]), F(np.stack([c, c], 2))
    for name in NAMES:
        np.testing.assert_allclose(call(name, v, arr), c, rtol=1e-10, atol=1e-7, err_msg=name)


def test_doubling_the_ratios():
    rng = np.random.default_rng(5)
    v, cs = stack(rng, 4)
    v2 = F(2 * v)
    np.testing.assert_allclose(lt.getvoigteffectivestiffness(v2, cs), 2 * lt.getvoigteffectivestiffness(v, cs),
                               rtol=1e-14)
    np.testing.assert_allclose(lt.getreusseffectivestiffness(v2, cs), lt.getreusseffectivestiffness(v, cs) / 2,
                               rtol=1e-10, atol=1e-8)
    c1, c2 = lt.getchoueffectivestiffness(v, cs), lt.getchoueffectivestiffness(v2, cs)
    inplane = [0, 1, 2, 5]
    np.testing.assert_allclose(c2[np.ix_(inplane, inplane)], 2 * c1[np.ix_(inplane, inplane)], rtol=1e-12,
                               atol=1e-8)
    np.testing.assert_allclose(c2[3:5, 3:5], c1[3:5, 3:5] / 2, rtol=1e-12)


@pytest.mark.parametrize("name", NAMES)
def test_no_layers_give_zero_and_counts_are_checked(name):
    z = call(name, F([]), F(np.zeros((6, 6, 0))))
    assert z.shape == (6, 6) and not z.any()
    v, cs = stack(np.random.default_rng(0), 2)
    with pytest.raises(TaviroError):
        call(name, v, cs, 3)
    with pytest.raises(TaviroError):
        call(name, v, cs, -1)
    with pytest.raises(ValueError):  # fewer matrices than ratios
        call(name, v, F(cs[:, :, :1]))


def test_singular_layer_in_reuss_is_reported():
    eh.rsxerr(True)
    c = np.diag([1.0, 1.0, 1.0, 1.0, 1.0, 0.0])
    lt.getreusseffectivestiffness(F([0.5, 0.5]), F(np.stack([c, np.eye(6)], 2)))
    assert eh.errstat == -2
    eh.rsxerr(True)
