"""The single-point driver: a strain path in, stress and tangent out, for
the material routines of the UMAT list."""
import numpy as np
import pytest

import _taviro
from host.harness import orthotropic_stiffness, strain_path

PLY = [140e3, 10e3, 10e3, 0.3, 0.3, 0.45, 5e3, 5e3, 3.5e3]


@pytest.mark.parametrize("ndi,nshr", [(3, 3), (2, 1)])
def test_lamina_along_a_strain_path(ndi, nshr):
    """The linear ply: secant stress C eps and tangent C at every step of a
    path that loads, reverses and shears."""
    n = ndi + nshr
    rng = np.random.default_rng(n)
    path = np.cumsum(rng.normal(scale=1e-3, size=(5, n)), axis=0)
    stress, tangent, sv = strain_path(_taviro.toplevel.umat_lamina, PLY, path, nstatv=8, ndi=ndi, nshr=nshr)
    if n == 6:
        c = orthotropic_stiffness(PLY)
    else:  # plane stress 11, 22, 12
        s = np.linalg.inv(orthotropic_stiffness(PLY))
        c = np.linalg.inv(s[np.ix_([0, 1, 3], [0, 1, 3])])
    np.testing.assert_allclose(tangent, np.broadcast_to(c, tangent.shape), rtol=1e-12)
    np.testing.assert_allclose(stress, path @ c.T, rtol=1e-10, atol=1e-9)
    np.testing.assert_array_equal(sv[:ndi], stress[-1, :ndi])
