"""Two-node truss user elements of `_taviro.toplevel` (implicit and explicit).

Oracles: the closed forms of a linear bar (stiffness E A / L with a single
non-zero eigenvalue 2 E A / L from numpy.linalg.eigvalsh, rigid-body modes
in its null space, lumped mass 0.5 rho A L), the HHT residual written out by
hand, the explicit stable increment and logarithmic strain of a bar at
constant volume, and the work of a linear spring over a loading and
unloading path.
"""
import math

import numpy as np
import pytest

import _taviro
from conftest import check_routines, fortran

tl = _taviro.toplevel
eh = _taviro.errorhandling

E, RHO, AREA = 210e3, 7.8e-9, 12.5


@pytest.fixture(autouse=True)
def clean():
    eh.rsxerr(True)
    yield
    eh.rsxerr(True)


def test_signatures_and_order():
    check_routines("toplevel", ["uel_truss", "vuel_truss"])
    assert tl.vuel_truss.__doc__.split("\n")[0] == (
        "rhs,amass,dtimestable,svars,energy = vuel_truss(nsvars,props,jprops,coords,u,du,v,a,jtype,jelem,time,"
        "period,dtimecur,dtimeprev,kstep,kinc,lflags,dmassscalefactor,predef,jdltyp,adlmag,[nblock,nnode,ndofel,"
        "nprops,njprops,ncrd,npredef,svars,energy,overwrite_svars,overwrite_energy])")


def geometry(seed=0):
    rng = np.random.default_rng(seed)
    x1 = rng.normal(size=3)
    axis = rng.normal(size=3)
    axis /= np.linalg.norm(axis)
    length = 1.0 + 3.0 * rng.random()
    return fortran(np.column_stack([x1, x1 + length * axis])), axis, length


def uel(coords, u=None, du=None, svars=None, energy=None, nrhs=1, lflags=(1, 1, 1, 0, 0), params=(0.0, 0.25, 0.5),
        dtime=0.1, jdltyp=(0,), adlmag=(0.0,), ddlmag=(0.0,), v=None, a=None, props=(E, RHO, AREA), nsvars=12):
    u = np.zeros(6) if u is None else np.asarray(u, float)
    du = np.zeros((6, nrhs)) if du is None else np.asarray(du, float).reshape(6, nrhs, order="F")
    svars = np.zeros(nsvars) if svars is None else np.array(svars, float)
    energy = np.zeros(8) if energy is None else np.array(energy, float)
    v = np.zeros(6) if v is None else v
    a = np.zeros(6) if a is None else a
    return tl.uel_truss(svars, energy, nrhs, fortran(props), coords, u, fortran(du), v, a, 0, fortran([0.0, 0.0]),
                        dtime, 1, 1, 1, fortran(params), len(jdltyp), fortran(jdltyp, np.int32), fortran(adlmag),
                        np.zeros((2, 1, 2), order="F"), fortran(lflags, np.int32), fortran(ddlmag), 1.0,
                        fortran([0], np.int32), 0.0)


def stiffness(axis, length):
    g = np.concatenate([-axis, axis])
    return E * AREA / length * np.outer(g, g)


def rigid_modes(axis):
    modes = [np.tile(e, 2) for e in np.eye(3)]
    perp = np.linalg.svd(axis.reshape(1, 3))[2][1:]
    for w in perp:  # rotations about the axes perpendicular to the bar, through node 1
        modes.append(np.concatenate([np.zeros(3), np.cross(w, axis)]))
    return np.array(modes)


@pytest.mark.parametrize("seed", [0, 1, 2])
def test_stiffness_eigenvalues_and_rigid_body_modes(seed):
    coords, axis, length = geometry(seed)
    rhs, amatrx, *_ = uel(coords, lflags=(1, 1, 2, 0, 0))
    assert np.allclose(rhs, 0.0)
    ev = np.linalg.eigvalsh(amatrx)
    assert ev[-1] == pytest.approx(2 * E * AREA / length, rel=1e-12)
    assert np.allclose(ev[:-1], 0.0, atol=1e-9 * ev[-1])
    for mode in rigid_modes(axis):
        assert np.allclose(amatrx @ mode, 0.0, atol=1e-9 * ev[-1])
    assert np.allclose(amatrx, stiffness(axis, length), rtol=1e-12, atol=1e-9)


def test_lumped_mass():
    coords, axis, length = geometry(3)
    rhs, amatrx, *_ = uel(coords, lflags=(11, 1, 4, 0, 0))
    assert np.allclose(amatrx, 0.5 * RHO * AREA * length * np.eye(6), rtol=1e-13, atol=0)
    assert np.allclose(rhs, 0.0)


@pytest.mark.parametrize("op", [3, 7, 0, 99])
def test_other_operations_return_zeros(op):
    coords, axis, length = geometry(4)
    svars = np.arange(12.0)
    rhs, amatrx, sv, en, _ = uel(coords, u=np.ones(6), svars=svars, lflags=(1, 1, op, 0, 0))
    assert not rhs.any() and not amatrx.any()
    assert np.array_equal(sv, svars) and not en.any()


@pytest.mark.parametrize("ltype, loaded", [(1001, True), (1002, False), (0, False)])
def test_static_increment_with_axial_load(ltype, loaded):
    coords, axis, length = geometry(5)
    d, p, dp = 1e-3, 40.0, 15.0
    u = np.concatenate([np.zeros(3), d * axis])
    du = np.column_stack([np.concatenate([np.zeros(3), 0.4 * d * axis]), np.zeros(6)])
    rhs, amatrx, sv, en, _ = uel(coords, u=u, du=du, nrhs=2, jdltyp=(ltype,), adlmag=(p,), ddlmag=(dp,))
    force = E * AREA / length * d
    expect = np.concatenate([force * axis, -force * axis + (p * axis if loaded else 0)])
    assert np.allclose(rhs[:, 0], expect, rtol=1e-12, atol=1e-9)
    assert np.allclose(rhs[:, 1], np.concatenate([np.zeros(3), dp * axis]) if loaded else 0.0)
    assert en[1] == pytest.approx(0.5 * force * d, rel=1e-12)
    assert en[7] == pytest.approx((p - 0.5 * dp) * 0.4 * d if loaded else 0.0, rel=1e-12)
    assert np.allclose(amatrx, stiffness(axis, length), rtol=1e-12, atol=1e-9)


def test_energy_over_loading_and_unloading_path():
    """A bar fixed at node 1 under an axial end load p: at equilibrium u = p L / (E A);
    the external work (energy 8) equals the strain energy 0.5 p u at every point and
    comes back to zero once unloaded."""
    coords, axis, length = geometry(6)
    loads = [0.0, 10.0, 25.0, 40.0, 20.0, 5.0, 0.0]
    energy = np.zeros(8)
    for p0, p1 in zip(loads[:-1], loads[1:]):
        u1, du = p1 * length / (E * AREA), (p1 - p0) * length / (E * AREA)
        u = np.concatenate([np.zeros(3), u1 * axis])
        dvec = np.concatenate([np.zeros(3), du * axis])
        rhs, _, _, energy, _ = uel(coords, u=u, du=dvec, energy=energy, jdltyp=(1001,), adlmag=(p1,),
                                   ddlmag=(p1 - p0,))
        assert np.allclose(rhs[3:, 0], 0.0, atol=1e-9)  # in equilibrium at node 2
        assert energy[1] == pytest.approx(0.5 * p1 * u1, abs=1e-15)
        assert energy[7] == pytest.approx(0.5 * p1 * u1, abs=1e-15)
    assert energy[7] == pytest.approx(0.0, abs=1e-15)


def test_perturbation_rows():
    coords, axis, length = geometry(7)
    ak = E * AREA / length
    d0, d1 = 2e-4, 5e-4
    u = np.concatenate([np.zeros(3), d0 * axis])
    du = np.concatenate([np.zeros(3), d1 * axis])
    force, dforce = ak * d0, ak * d1
    expect = np.concatenate([dforce * axis, -dforce * axis])
    energy2 = 0.5 * force * d1 + 0.5 * dforce * d0 + 0.5 * dforce * d1
    rhs, amatrx, sv, en, _ = uel(coords, u=u, du=du, lflags=(1, 1, 1, 1, 0))
    assert np.allclose(rhs[:, 0], expect) and np.allclose(amatrx, stiffness(axis, length), atol=1e-9)
    assert en[1] == pytest.approx(energy2)
    rhs, amatrx, sv, en, _ = uel(coords, u=u, du=du, svars=np.ones(14), lflags=(2, 1, 100, 0, 0))
    assert np.allclose(rhs[:, 0], expect) and not amatrx.any() and en[1] == pytest.approx(energy2)
    assert np.allclose(sv[:6], expect) and not sv[6:].any()
    # frequency: both right-hand sides
    du2 = np.column_stack([du, -2 * du])
    rhs, _, sv, _, _ = uel(coords, u=u, du=du2, nrhs=2, svars=np.ones(12), lflags=(41, 1, 100, 0, 0))
    assert np.allclose(rhs[:, 0], expect) and np.allclose(rhs[:, 1], -2 * expect)
    assert np.allclose(sv[:6], expect) and not sv[6:].any()


def test_dynamic_rows():
    coords, axis, length = geometry(8)
    alpha, beta, dt = -0.05, 0.275625, 1e-3
    am, ak = 0.5 * RHO * AREA * length, E * AREA / length
    rng = np.random.default_rng(1)
    u, v, a, old = rng.normal(size=6) * 1e-3, rng.normal(size=6), rng.normal(size=6), rng.normal(size=(2, 6))
    d = axis @ (u[3:] - u[:3])
    fint = ak * d * np.concatenate([-axis, axis])
    svars = np.concatenate([old[0], old[1]])
    rhs, amatrx, sv, en, _ = uel(coords, u=u, v=v, a=a, svars=svars, lflags=(11, 1, 1, 0, 0),
                                 params=(alpha, beta, 0.5 - alpha), dtime=dt)
    assert np.allclose(amatrx, (1 + alpha) * stiffness(axis, length) + am / (beta * dt**2) * np.eye(6), rtol=1e-12)
    assert np.allclose(rhs[:, 0], -am * a - ((1 + alpha) * fint - alpha * old[0]), rtol=1e-10)
    assert np.allclose(sv[:6], fint) and np.allclose(sv[6:], old[0])
    assert en[0] == pytest.approx(0.5 * am * v @ v) and en[1] == pytest.approx(0.5 * ak * d * d)
    # half-step residual
    rhs, amatrx, sv, _, _ = uel(coords, u=u, a=a, svars=svars, lflags=(11, 1, 5, 0, 0), params=(alpha, beta, 0.5))
    assert not amatrx.any() and np.array_equal(sv, svars)
    assert np.allclose(rhs[:, 0], -am * a - (1 + alpha) * fint + 0.5 * alpha * (old[0] + old[1]), rtol=1e-10)
    # initial acceleration
    rhs, amatrx, sv, en, _ = uel(coords, u=u, v=v, svars=svars, lflags=(11, 1, 6, 0, 0))
    assert np.allclose(amatrx, am * np.eye(6)) and np.allclose(rhs[:, 0], -fint)
    assert np.allclose(sv[:6], fint) and np.allclose(sv[6:], old[1])
    assert en[0] == pytest.approx(0.5 * am * v @ v)


@pytest.mark.parametrize("kwargs", [dict(props=(E, RHO)), dict(nsvars=6, lflags=(11, 1, 1, 0, 0))])
def test_refused_inputs(kwargs):
    coords, _, _ = geometry(9)
    rhs, amatrx, sv, en, _ = uel(coords, u=np.ones(6), **kwargs)
    assert eh.errstat == -2
    assert not rhs.any() and not amatrx.any() and not sv.any() and not en.any()


# Explicit element ---------------------------------------------------------------------------------

def vuel(coords, u, lflags, jdltyp=0, adlmag=None, nsvars=2, props=(E, RHO, AREA), *sizes, **state):
    nb = coords.shape[0]
    z = np.zeros((nb, 6), order="F")
    adlmag = np.zeros(nb) if adlmag is None else fortran(adlmag)
    return tl.vuel_truss(nsvars, fortran(props), fortran([0], np.int32), coords, fortran(u), z, z, z, 0,
                         np.arange(1, nb + 1, dtype=np.int32), fortran([0.0, 0.0]), 0.0, 1e-6, 1e-6, 1, 1,
                         fortran(lflags, np.int32), 1.0, np.zeros((nb, 2, 1, 2), order="F"), jdltyp, adlmag, *sizes,
                         **state)


def block(stretches, seed=10):
    rng = np.random.default_rng(seed)
    coords, us, axes, lengths = [], [], [], []
    for s in stretches:
        x1, ax = rng.normal(size=3), rng.normal(size=3)
        ax /= np.linalg.norm(ax)
        length = 0.5 + rng.random()
        coords.append(np.column_stack([x1, x1 + length * ax]).T)
        us.append(np.concatenate([np.zeros(3), (s - 1.0) * length * ax]))
        axes.append(ax)
        lengths.append(length)
    return fortran(np.array(coords)), np.array(us), np.array(axes), np.array(lengths)


def test_explicit_mass_and_other_procedures():
    coords, u, axes, lengths = block([1.0, 1.0])
    _, amass, *_ = vuel(coords, u, (17, 1, 1, 0, 0))
    for b in range(2):
        assert np.allclose(amass[b], 0.5 * AREA * RHO * lengths[b] * np.eye(6), rtol=1e-13, atol=0)
    outs = vuel(coords, u + 0.1, (1, 1, 2, 0, 0))
    assert all(not np.asarray(o).any() for o in outs)


@pytest.mark.parametrize("stretch", [1.05, 0.8, 0.0, -0.3])
def test_explicit_internal_force_stable_increment_and_energy(stretch):
    coords, u, axes, lengths = block([stretch, 1.2])
    rhs, _, dts, sv, en = vuel(coords, u, (17, 1, 2, 0, 0))
    tiny = 2.0**-52
    for b, s in enumerate([stretch, 1.2]):
        l0 = lengths[b]
        cur = s * l0 if s > 0 else tiny
        area = AREA * l0 / cur
        force = E * area * math.log(cur / l0)
        assert sv[b, 0] == pytest.approx(cur, rel=1e-9, abs=1e-18)
        assert sv[b, 1] == pytest.approx(force, rel=1e-9)
        assert dts[b] == pytest.approx(0.99 * math.sqrt(2 * 0.5 * AREA * RHO * l0 / (E * area / cur)), rel=1e-9)
        assert np.allclose(rhs[b], force * np.concatenate([-axes[b], axes[b]]), rtol=1e-9)
        # first increment: a zero state is the undeformed length without force
        assert en[b, 2] == pytest.approx(0.5 * force * (cur - l0), rel=1e-9)
        assert np.count_nonzero(en[b]) <= 1


def test_explicit_state_carried_between_increments():
    """Stretching and releasing two bars increment by increment with the
    state and energies passed back: the internal energy is the trapezoidal
    sum of F dl over the path, from the undeformed length without force
    before the first increment, and the state holds the last length and
    force."""
    path = [1.01, 1.02, 1.05, 1.03, 0.98, 1.01]
    coords, _, axes, lengths = block([1.0, 1.0])
    sv, en = np.zeros((2, 2), order="F"), np.zeros((2, 12), order="F")
    en[:, 0] = [7.0, -1.0]  # other energy columns pass through
    for s in path:
        u = np.array([np.concatenate([np.zeros(3), (s - 1.0) * lengths[b] * axes[b]]) for b in range(2)])
        _, _, _, sv, en = vuel(coords, u, (17, 1, 2, 0, 0), svars=sv, energy=en)
    for b in range(2):
        ls = np.array(path) * lengths[b]
        forces = E * AREA * lengths[b] / ls * np.log(ls / lengths[b])
        work = 0.5 * (forces[0] * (ls[0] - lengths[b]) + np.sum((forces[1:] + forces[:-1]) * np.diff(ls)))
        assert en[b, 2] == pytest.approx(work, rel=1e-10)
        assert sv[b, 0] == pytest.approx(ls[-1], rel=1e-14) and sv[b, 1] == pytest.approx(forces[-1], rel=1e-10)
        assert en[b, 0] == [7.0, -1.0][b] and np.count_nonzero(en[b]) == 2


def test_explicit_calls_without_state_start_from_zero():
    coords, u, _, _ = block([1.05, 0.9])
    zero = vuel(coords, u, (17, 1, 2, 0, 0), svars=np.zeros((2, 2)), energy=np.zeros((2, 12)))
    sizes = (2, 2, 6, 3, 1, 3, 1)  # nblock, nnode, ndofel, nprops, njprops, ncrd, npredef by position
    for got in (vuel(coords, u, (17, 1, 2, 0, 0)), vuel(coords, u, (17, 1, 2, 0, 0), 0, None, 2, (E, RHO, AREA),
                                                                 *sizes)):
        assert all(np.array_equal(a, b) for a, b in zip(got, zero))
    sv = np.full((2, 2), 1.0, order="F")
    out = vuel(coords, u, (17, 1, 2, 0, 0), svars=sv, overwrite_svars=1)
    assert out[3] is sv and np.array_equal(sv, zero[3])
    assert not np.array_equal(out[4], zero[4])  # the energy increment starts from the given length and force


def test_explicit_internal_energy_is_the_integral_of_the_force():
    """Stretching two bars to 1.04 and 0.95 of their length in 5, 10, 20 and
    40 increments, the state and energies handed back as a host does: the
    internal energy tends to the integral of F dl, E A L0 ln(l/L0)^2 / 2, as
    the square of the increment (a trapezoid sum); a first call at rest
    before the path changes nothing, to the bit."""
    stretches = np.array([1.04, 0.95])
    coords, _, axes, lengths = block([1.0, 1.0])
    exact = E * AREA * lengths * 0.5 * np.log(stretches) ** 2

    def run(n, at_rest):
        sv, en = np.zeros((2, 2), order="F"), np.zeros((2, 12), order="F")
        if at_rest:
            _, _, _, sv, en = vuel(coords, np.zeros((2, 6)), (17, 1, 2, 0, 0), svars=sv, energy=en)
        for k in range(1, n + 1):
            s = 1.0 + (stretches - 1.0) * k / n
            u = np.array([np.concatenate([np.zeros(3), (s[b] - 1.0) * lengths[b] * axes[b]]) for b in range(2)])
            _, _, _, sv, en = vuel(coords, u, (17, 1, 2, 0, 0), svars=sv, energy=en)
        return en

    errors = []
    for n in (5, 10, 20, 40):
        en = run(n, False)
        np.testing.assert_array_equal(en, run(n, True))
        errors.append(np.abs(en[:, 2] - exact))
        assert en[:, 2] == pytest.approx(exact, rel=2e-3)
    for coarse, fine in zip(errors, errors[1:]):
        assert np.all(fine < 0.3 * coarse)


@pytest.mark.parametrize("ltype, loaded", [(123, True), (124, False)])
def test_explicit_axial_load(ltype, loaded):
    coords, u, axes, _ = block([1.0, 1.0])
    rhs, *_ = vuel(coords, u, (17, 1, 3, 0, 0), jdltyp=ltype, adlmag=[3.0, -2.0])
    for b, p in enumerate([3.0, -2.0]):
        expect = np.concatenate([np.zeros(3), p * axes[b]]) if loaded else np.zeros(6)
        assert np.allclose(rhs[b], expect)


def test_explicit_refuses_missing_state():
    coords, u, _, _ = block([1.1])
    rhs, *_ = vuel(coords, u, (17, 1, 2, 0, 0), nsvars=1)
    assert eh.errstat == -2 and not rhs.any()
