"""Linear elastic laws, the numerical tangent and the tension/compression
selector of `_taviro.elasticity`.

Oracles: the isotropic stiffness in closed form, numpy matrix products of a
stiffness unpacked independently here, analytic Jacobians of a nonlinear
law, and exact arithmetic of the reference-tangent test.
"""

import numpy as np
import pytest

from conftest import check_routines

_taviro = pytest.importorskip("_taviro")
el = _taviro.elasticity
eh = _taviro.errorhandling
TaviroError = getattr(_taviro, "__taviro_error")

RNG = np.random.default_rng(1905)


def F(x, dtype=np.float64):
    return np.asfortranarray(np.array(x, dtype=dtype))


def spd(n=6, seed=0):
    a = np.random.default_rng(seed).normal(size=(n, n))
    return F(a @ a.T + n * np.eye(n))


def packed(c, by_rows):
    """Upper triangle of c, row by row (C11, C12, ..., C22, ...) or column by
    column (C11; C12, C22; ...)."""
    n = c.shape[0]
    if by_rows:
        return F([c[i, j] for i in range(n) for j in range(i, n)])
    return F([c[i, j] for j in range(n) for i in range(j + 1)])


def isotropic(e, nu):
    lam = e * nu / ((1 + nu) * (1 - 2 * nu))
    g = e / (2 * (1 + nu))
    c = np.zeros((6, 6))
    c[:3, :3] = lam
    c[np.arange(3), np.arange(3)] += 2 * g
    c[3:, 3:] = g * np.eye(3)
    return c


def test_signatures_and_order():
    check_routines("elasticity", ["getstressfromorthotropicelasticity",
                                  "real_getstressfromanisotropichyperelasticity",
                                  "cmplx_getstressfromanisotropichyperelasticity",
                                  "getnumericaltangent", "getcomponentstensioncompression"])


# ---------------------------------------------------------------------------
# Laws.

def test_orthotropic_two_values_give_the_isotropic_column():
    s = el.getstressfromorthotropicelasticity(F([1, 0, 0, 0, 0, 0]), F([70000.0, 0.3]), 3)
    np.testing.assert_allclose(s, isotropic(70000.0, 0.3)[:, 0], rtol=1e-13)


def test_orthotropic_law_is_the_ply_stiffness_times_strain():
    props = F([181000.0, 10300.0, 10300.0, 0.28, 0.28, 0.4, 7170.0, 7170.0, 3700.0])
    strain = F(RNG.normal(size=6) * 1e-3)
    c = _taviro.lamina.getgeneralizednyeonaxissc(props, 6, 1)
    np.testing.assert_allclose(el.getstressfromorthotropicelasticity(strain, props, 3), c @ strain,
                               rtol=1e-13, atol=1e-12)


def test_orthotropic_unsupported_count_passes_the_report_on():
    s = el.getstressfromorthotropicelasticity(F(np.ones(6)), F(np.ones(7)), 3)
    assert int(eh.errstat) == -2
    np.testing.assert_array_equal(s, 0.0)


def test_packed_orders_of_the_two_anisotropic_laws():
    c = spd()
    strain = F(RNG.normal(size=6))
    rows, cols = packed(c, True), packed(c, False)
    # The third packed value is C13 row by row and C22 column by column.
    assert rows[2] == c[0, 2] and cols[2] == c[1, 1]
    np.testing.assert_allclose(el.real_getstressfromanisotropichyperelasticity(strain, rows, 3), c @ strain,
                               rtol=1e-13)
    z = el.cmplx_getstressfromanisotropichyperelasticity(F(strain, complex), cols, 3)
    np.testing.assert_allclose(z, c @ strain, rtol=1e-13)


@pytest.mark.parametrize("ntens", [3, 4, 6])
def test_full_matrix_gives_c_strain_for_both_versions(ntens):
    c = F(RNG.normal(size=(ntens, ntens)))  # unsymmetric on purpose
    strain = F(RNG.normal(size=ntens))
    want = c @ strain
    props = F(c.ravel(order="F"))
    np.testing.assert_allclose(el.real_getstressfromanisotropichyperelasticity(strain, props, 3), want,
                               rtol=1e-12)
    np.testing.assert_allclose(el.cmplx_getstressfromanisotropichyperelasticity(F(strain, complex), props, 3),
                               want, rtol=1e-12)


@pytest.mark.parametrize("law,dtype", [(el.real_getstressfromanisotropichyperelasticity, float),
                                       (el.cmplx_getstressfromanisotropichyperelasticity, complex)])
def test_too_few_stiffness_values_are_refused(law, dtype):
    with pytest.raises((TaviroError, ValueError)):
        law(F(np.ones(6), dtype), F(np.ones(20)), 3)
    with pytest.raises((TaviroError, ValueError)):
        law(F(np.ones(6), dtype), F(np.ones(21)), 3, nprops=22)


def test_selector():
    r = el.getcomponentstensioncompression(F(np.arange(1.0, 10.0)), F([1, -1, 0, 5, 5, 5]))
    np.testing.assert_array_equal(r, [1, 4, 6, 7, 8, 9])


# ---------------------------------------------------------------------------
# Numerical tangent.

CMPLX_LAW = el.cmplx_getstressfromanisotropichyperelasticity._cpointer


def tangent(law, props, dstrain, **kw):
    n = len(dstrain)
    kw.setdefault("stress1", F(np.zeros(n)))
    kw.setdefault("stress0", F(np.ones(n)))
    s1, s0 = kw.pop("stress1"), kw.pop("stress0")
    return el.getnumericaltangent(law, props, s1, s0, F(dstrain), 3, kw.pop("istensor", False), **kw)


@pytest.mark.parametrize("h", [1e-200, 1e-20, 2.2e-16, 1e-8, 1e-3, 1.0, 1e5])
def test_complex_step_of_the_complex_law_reproduces_c_for_any_step(h):
    c = spd(seed=3)
    strain = RNG.normal(size=6)
    d = tangent(CMPLX_LAW, packed(c, False), strain, h=h, nmflag=1)
    np.testing.assert_allclose(d, c, rtol=1e-14, atol=1e-14 * np.abs(c).max())


def test_complex_step_with_a_python_law_equals_the_compiled_one():
    c = spd(seed=4)

    def law(stress, strain, props, ndi, ntens, nprops):
        stress[:] = c @ strain

    d = tangent(law, packed(c, False), RNG.normal(size=6), h=1e-30, nmflag=1)
    np.testing.assert_allclose(d, c, rtol=1e-14)


def test_central_differences_of_the_compiled_law_equal_its_matrix():
    c = spd(seed=5)
    d = tangent(CMPLX_LAW, packed(c, False), RNG.normal(size=6) * 1e-3, h=1e-3)
    np.testing.assert_allclose(d, c, rtol=1e-12, atol=1e-12 * np.abs(c).max())


def test_central_differences_of_a_numpy_nonlinear_law_match_its_jacobian():
    c = spd(seed=6)
    a = RNG.normal(size=6)

    def law(stress, strain, props, ndi, ntens, nprops):
        # The central-difference form passes complex vectors with zero
        # imaginary parts.
        assert np.all(strain.imag == 0.0)
        e = strain.real
        stress[:] = c @ e + props[0] * a * e ** 3 + np.sin(e)

    e0 = RNG.normal(size=6) * 0.1
    props = F([50.0])
    d = tangent(law, props, e0, h=1e-5)
    jac = c + np.diag(3 * props[0] * a * e0 ** 2 + np.cos(e0))
    np.testing.assert_allclose(d, jac, rtol=1e-7, atol=1e-7 * np.abs(jac).max())


def recording_law(seen):
    def law(stress, strain, props, ndi, ntens, nprops):
        seen.append(np.array(strain))
        stress[:] = 0.0
    return law


def test_perturbation_of_zero_is_1e_minus_8_and_shears_double_for_tensor_strains():
    seen = []
    e = np.array([1.0, 2.0, 3.0, 4.0, 5.0, 6.0])
    tangent(recording_law(seen), F([0.0]), e, h=0.0, istensor=True)
    assert len(seen) == 12
    work = np.where(np.arange(6) >= 3, 2 * e, e)
    plus = seen[0]
    np.testing.assert_array_equal(plus.real - work, [1e-8 + 1.0 - 1.0, 0, 0, 0, 0, 0])
    assert plus[0].real == 1.0 + 1e-8 and seen[1][0].real == 1.0 - 1e-8
    np.testing.assert_array_equal(seen[7].real, work - np.eye(6)[3] * 1e-8)
    seen.clear()
    tangent(recording_law(seen), F([0.0]), e, h=0.0, nmflag=1)
    assert len(seen) == 6
    np.testing.assert_array_equal(seen[2].real, e)
    np.testing.assert_array_equal(seen[2].imag, np.eye(6)[2] * 1e-8)


def test_reference_tangent_taken_on_exact_equality_only():
    c = np.diag([3.0, 5.0, 7.0, 11.0, 13.0, 17.0]) + 0.5
    e = np.array([1.0, -2.0, 0.5, 0.25, 4.0, -1.0])
    ds = c @ e
    calls = []

    def law(stress, strain, props, ndi, ntens, nprops):
        calls.append(1)
        stress[:] = 2 * c @ strain

    d = tangent(law, F([0.0]), e, stress1=F(ds), stress0=F(np.zeros(6)), tgref=F(c), h=1e-3)
    assert not calls
    np.testing.assert_array_equal(d, c)
    off = ds.copy()
    off[4] = np.nextafter(off[4], np.inf)
    d = tangent(law, F([0.0]), e, stress1=F(off), stress0=F(np.zeros(6)), tgref=F(c), h=1e-3)
    assert len(calls) == 12
    np.testing.assert_allclose(d, 2 * c, rtol=1e-10)


def test_all_zero_reference_is_not_used():
    calls = []

    def law(stress, strain, props, ndi, ntens, nprops):
        calls.append(1)

    tangent(law, F([0.0]), np.zeros(6), stress1=F(np.zeros(6)), stress0=F(np.zeros(6)))
    assert len(calls) == 12


@pytest.mark.parametrize("n", [0, 7])
def test_tangent_sizes_outside_one_to_six_are_refused(n):
    with pytest.raises(TaviroError):
        el.getnumericaltangent(CMPLX_LAW, F(np.ones(28)), F(np.ones(n)), F(np.ones(n)), F(np.ones(n)), 3, False)


def test_exception_in_the_law_propagates():
    def law(stress, strain, props, ndi, ntens, nprops):
        raise ValueError("bad law")

    with pytest.raises(ValueError, match="bad law"):
        tangent(law, F([0.0]), np.ones(6), h=1e-6)
