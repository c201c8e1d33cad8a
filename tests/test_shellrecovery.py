"""Transverse shell stress recovery `_taviro.elementhandling.getshelltransversestresses`.

Oracles, all independent of the library's tables:
- a homogeneous isotropic plate carrying a transverse shear force Q has the
  parabolic shear stress 1.5 Q/h (1 - 4 z^2/h^2), zero at both faces;
- integrating the equilibrium d(s33)/dz = -(d tau_xz/dx + d tau_yz/dy) of that
  profile for a linearly varying shear force gives the cubic transverse
  normal stress of classical plate theory, -1.5 Q'/h ((z + h/2) - 4/(3 h^2)
  (z^3 + h^3/8)), which reaches -Q' at the top face;
- a cross-ply [0/90]s strip in cylindrical bending against the exact
  elasticity solution of N. J. Pagano, "Exact solutions for composite
  laminates in cylindrical bending", J. Composite Materials 3 (1969) 398-411,
  solved here numerically layer by layer with transfer matrices (scipy's
  matrix exponential);
- for curved shells, the curvature-weighted integral of the membrane
  stresses in closed form, with each in-plane stress paired with the
  curvature along its own axis, computed here from the surface the nodes lie
  on; a cylinder carrying a hoop stress is in radial equilibrium,
  d(r s33)/dr = s_hoop.

The element is an 8-node quadrilateral (or a 6-node triangle) whose nodal
motions sample a chosen displacement field; the quadratic fields used are
reproduced exactly by both elements.
"""
import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st
from scipy.integrate import quad
from scipy.linalg import expm

import _taviro
from conftest import assert_reported, check_routines, fortran

el = _taviro.elementhandling
lt = _taviro.laminate

QUAD8_NAT = np.array([(-1, -1), (1, -1), (1, 1), (-1, 1), (0, -1), (1, 0), (0, 1), (-1, 0)], float)
TRIA6_NAT = np.array([(0, 0), (1, 0), (0, 1), (0.5, 0), (0.5, 0.5), (0, 0.5)], float)
GAUSS = 0.5773502691896257
QUAD_POINTS = [(-GAUSS, -GAUSS), (GAUSS, -GAUSS), (GAUSS, GAUSS), (-GAUSS, GAUSS)]
TRI_A, TRI_B = 0.16666666667, 0.66666666667
TRIA_POINTS = [(TRI_A, TRI_A), (TRI_A, TRI_B), (TRI_B, TRI_A)]

E_ISO, NU_ISO = 70.0e3, 0.3
ISOTROPIC = [E_ISO] * 3 + [NU_ISO] * 3 + [E_ISO / (2 * (1 + NU_ISO))] * 3
# Pagano's high-modulus ply (psi): E_L 25e6, E_T 1e6, G_LT 0.5e6, G_TT 0.2e6, nu 0.25.
PAGANO_PLY = [25e6, 1e6, 1e6, 0.25, 0.25, 0.25, 0.5e6, 0.5e6, 0.2e6]
EMPTY = 2147483647


def test_signature_and_place():
    check_routines("elementhandling", ["getdatafrompatch", "getshelltransversestresses", "getnodesmotion"])


def node_xy(kind, origin=(2.0, 1.0), size=1.0):
    nat = TRIA6_NAT if kind == 8 else QUAD8_NAT
    return np.asarray(origin) + size * nat


def natural_to_xy(kind, xi, eta, origin=(2.0, 1.0), size=1.0):
    """The elements are affine images of their natural shapes."""
    return np.asarray(origin) + size * np.array([xi, eta])


def model(angles, thick, props, field, *, kind=4, nsp=3, curv=(0.0, 0.0), nelem=1, elemid=1, nintpoint=None,
          pad=0, origin=(2.0, 1.0), size=1.0, itnsflag=1, itshrflag=1, gpid=1, surface=None, coords=None):
    """Arguments of one call: an element `elemid` of `nelem` whose nodes carry
    field(x, y) -> (u, v, w, rotation 1, rotation 2); `pad` empty ply slots
    after the section's plies.  The local nodal coordinates lie in the plane
    z = 0, on z = surface(x, y), or are `coords` (3, nodes); `curv` are the
    element's principal curvatures."""
    n = len(angles)
    np_ = n + pad
    sl = np.full((np_, 1), EMPTY, np.int32)
    sl[:n, 0] = np.arange(1, n + 1)
    th = np.zeros((np_, 1))
    th[:n, 0] = thick
    an = np.zeros((np_, 1))
    an[:n, 0] = angles
    pe = np.zeros((9, np_, 1))
    pe[:, :n, 0] = np.array(props, float).T
    sl, th, an, pe = fortran(sl, np.int32), fortran(th), fortran(an), fortran(pe)
    z = lt.getsectionzcoord(sl, th)
    xy = node_xy(kind, origin, size) if coords is None else np.asarray(coords)[:2, :6 if kind == 8 else 8].T
    nn = len(xy)
    nc = np.zeros((3, 8, nelem))
    nm = np.zeros((5, 8, nelem))
    nc[:2, :nn, elemid - 1] = xy.T
    if coords is not None:
        nc[2, :nn, elemid - 1] = np.asarray(coords)[2, :nn]
    elif surface is not None:
        nc[2, :nn, elemid - 1] = surface(xy[:, 0], xy[:, 1])
    for k in range(nn):
        nm[:, k, elemid - 1] = field(*xy[k])
    nint = np_ * nsp if nintpoint is None else nintpoint
    kinds = np.full(nelem, kind, np.int32)
    curvs = np.zeros((2, nelem))
    curvs[:, elemid - 1] = curv
    return dict(tnormalstress=fortran(np.zeros((2 * np_ + 1, nelem))),
                tshearstress=fortran(np.zeros((nint, 2, 4, nelem))),
                nodalcoords=fortran(nc), nodesmotion=fortran(nm), sestress=fortran(np.zeros((6, nint, 4, nelem))),
                sehmatrix=lt.getsectionhmatrix(sl, an, th, pe), sefmatrix=lt.getsectionfmatrix(sl, an, th, z, pe),
                plyorientation=an, plythickness=th, plyzcoord=z, plyelastic=pe,
                elemsectionpoints=fortran(np.full(nelem, nsp), np.int32), elemcurvatures=fortran(curvs),
                elemkind=kinds, sectionlist=sl, elemid=elemid, gpid=gpid, secid=1, itnsflag=itnsflag,
                itshrflag=itshrflag)


def recover(args, **change):
    a = dict(args, **change)
    return el.getshelltransversestresses(**a)


def section_points(thick, nsp):
    """z of the section points of every ply: bottom, evenly inside, top."""
    h = sum(thick)
    zb = -h / 2 + np.concatenate([[0], np.cumsum(thick)[:-1]])
    if nsp == 1:
        return np.concatenate([[b + t] for b, t in zip(zb, thick)])
    return np.concatenate([b + t * np.linspace(0, 1, nsp) for b, t in zip(zb, thick)])


def to_section_axes(tss, angles, nsp):
    """(23, 13) ply-axes components back to the section's (yz, xz)."""
    out = np.empty_like(tss)
    for i, a in enumerate(angles):
        c, s = np.cos(np.radians(a)), np.sin(np.radians(a))
        rows = slice(i * nsp, (i + 1) * nsp)
        t23, t13 = tss[rows, 0], tss[rows, 1]
        out[rows, 0] = c * t23 + s * t13
        out[rows, 1] = -s * t23 + c * t13
    return out


# ------------------------------------------------------ flat plate oracles


@pytest.mark.parametrize("nsub", [1, 3, 6])
@pytest.mark.parametrize("angle", [0.0, 30.0])
@pytest.mark.parametrize("gpid", [1, 3])
def test_isotropic_shear_profile_is_parabolic(errors, nsub, angle, gpid):
    """Constant shear strains g13 = 0.002, g23 = -0.001 over one isotropic
    ply (split into nsub equal sub-plies to sample the profile more
    densely)."""
    h = 2.0
    thick = [h / nsub] * nsub
    angles = [angle] * nsub
    args = model(angles, thick, [ISOTROPIC] * nsub, lambda x, y: (0, 0, 0.002 * x - 0.001 * y, 0, 0), gpid=gpid)
    tn, ts = recover(args)
    assert int(errors.errstat) == 0
    hm = args["sehmatrix"][:, :, 0]
    q = hm @ np.array([-0.001, 0.002])  # (Qy, Qx) = H (g23, g13)
    z = section_points(thick, 3)
    shape = 1.5 / h * (1 - 4 * z ** 2 / h ** 2)
    got = to_section_axes(ts[:, :, gpid - 1, 0], angles, 3)
    np.testing.assert_allclose(got, np.outer(shape, q), rtol=1e-10, atol=1e-12 * abs(q).max())
    assert got[0].tolist() == pytest.approx([0, 0], abs=1e-12) and got[-1] == pytest.approx([0, 0], abs=1e-12)
    # Constant shear forces have no derivatives: no normal stress.
    np.testing.assert_allclose(tn, 0.0, atol=1e-12 * abs(q).max())
    # Only the slice of the point asked for is written.
    assert not np.delete(ts, gpid - 1, axis=2).any()


def cubic_s33(z, h, dq):
    return -1.5 * dq / h * ((z + h / 2) - 4 / (3 * h ** 2) * (z ** 3 + h ** 3 / 8))


@pytest.mark.parametrize("itnsflag", [1, 2, 7])
@pytest.mark.parametrize("direction", ["x", "y"])
@pytest.mark.parametrize("kind", [4, 8])
@pytest.mark.parametrize("nsub", [1, 4])
def test_normal_stress_is_the_cubic_of_plate_theory(errors, itnsflag, direction, kind, nsub):
    """A shear force varying linearly in x (w = c x^2/2) or in y."""
    h, c = 1.5, 0.003
    thick = [h / nsub] * nsub
    if direction == "x":
        field = lambda x, y: (0, 0, c * x * x / 2, 0, 0)
    else:
        field = lambda x, y: (0, 0, c * y * y / 2, 0, 0)
    args = model([0.0] * nsub, thick, [ISOTROPIC] * nsub, field, kind=kind, itnsflag=itnsflag)
    tn, ts = recover(args)
    assert int(errors.errstat) == 0
    hm = args["sehmatrix"][:, :, 0]
    dq = hm[1, 1] * c if direction == "x" else hm[0, 0] * c
    z = args["plyzcoord"][:, 0]
    np.testing.assert_allclose(tn[:, 0], cubic_s33(z, h, dq), rtol=1e-9, atol=1e-12 * dq)
    assert tn[-1, 0] == pytest.approx(-dq, rel=1e-10)


def test_centre_flag_on_a_triangle_averages_the_sampling_points(errors):
    """g13 = w,x + rotation 2 with rotation 2 = d x^2/2: dQx/dx = H22 (c + d x)
    varies over the element; a triangle with itnsflag 2 takes the mean of
    its three sampling points, not the value at (0, 0)."""
    c, d, h = 0.002, 0.004, 1.0
    args = model([0.0], [h], [ISOTROPIC], lambda x, y: (0, 0, c * x * x / 2, 0, d * x * x / 2), kind=8)
    tn2, _ = recover(args, itnsflag=2)
    tn1, _ = recover(args, itnsflag=1)
    h22 = args["sehmatrix"][1, 1, 0]
    xs = [natural_to_xy(8, *p)[0] for p in TRIA_POINTS]
    mean = h22 * (c + d * np.mean(xs))
    corner = h22 * (c + d * natural_to_xy(8, 0, 0)[0])
    assert tn2[-1, 0] == pytest.approx(-mean, rel=1e-10)
    assert tn2[-1, 0] != pytest.approx(-corner, rel=1e-3)
    np.testing.assert_array_equal(tn1, tn2)


@pytest.mark.parametrize("gpid", [1, 2, 3])
def test_triangle_sampling_points_are_the_stored_decimals(errors, gpid):
    """g13 = c x on a triangle with x = xi: the shear force at point gpid
    follows its xi, a = 0.16666666667 and b = 0.66666666667 exactly (not 1/6
    and 2/3)."""
    c, h = 0.01, 1.0
    args = model([0.0], [h], [ISOTROPIC], lambda x, y: (0, 0, c * x * x / 2, 0, 0), kind=8, origin=(0.0, 0.0),
                 gpid=gpid)
    _, ts = recover(args)
    xi = TRIA_POINTS[gpid - 1][0]
    want = 1.5 / h * args["sehmatrix"][1, 1, 0] * c * xi
    assert ts[1, 1, gpid - 1, 0] == pytest.approx(want, rel=1e-13)
    exact = {TRI_A: 1 / 6, TRI_B: 2 / 3}[xi]
    assert ts[1, 1, gpid - 1, 0] != pytest.approx(want * exact / xi, rel=1e-13)


@st.composite
def layups(draw, max_plies=6):
    n = draw(st.integers(1, max_plies))
    angles = draw(st.lists(st.floats(-90.0, 90.0), min_size=n, max_size=n))
    thick = draw(st.lists(st.floats(0.05, 0.5), min_size=n, max_size=n))
    return angles, thick


@settings(max_examples=30, deadline=None)
@given(layup=layups(), coef=st.lists(st.floats(-1e-2, 1e-2), min_size=5, max_size=5), gpid=st.integers(1, 4))
def test_equilibrium_through_any_flat_laminate(layup, coef, gpid):
    """Whatever the layup: the shear stresses integrate to the shear forces
    (Simpson's rule per ply is exact for the quadratic profile of each ply),
    and the normal stress climbs from 0 at the bottom face to
    -(dQyz/dy + dQxz/dx) at the top face (vertical equilibrium)."""
    angles, thick = layup
    a, b, c, d, e = coef
    field = lambda x, y: (0, 0, a * x * x / 2 + b * x * y + c * y * y / 2, d * y, e * x)
    args = model(angles, thick, [PAGANO_PLY] * len(angles), field, gpid=gpid)
    tn, ts = recover(args)
    hm = args["sehmatrix"][:, :, 0]
    x, y = natural_to_xy(4, *QUAD_POINTS[gpid - 1])
    # g23 = w,y - rotation 1, g13 = w,x + rotation 2
    q = hm @ np.array([b * x + c * y - d * y, a * x + b * y + e * x])
    tau = to_section_axes(ts[:, :, gpid - 1, 0], angles, 3).reshape(len(angles), 3, 2)
    integral = sum(t / 6 * (p[0] + 4 * p[1] + p[2]) for t, p in zip(thick, tau))
    scale = abs(hm).max() * 1e-2
    np.testing.assert_allclose(integral, q, rtol=1e-7, atol=1e-9 * scale)
    # dQyz/dy = H row 1 . (c - d, b), dQxz/dx = H row 2 . (b, a + e)
    load = hm[0] @ np.array([c - d, b]) + hm[1] @ np.array([b, a + e])
    assert tn[0, 0] == 0.0
    assert tn[-1, 0] == pytest.approx(-load, rel=1e-7, abs=1e-9 * scale)


@pytest.mark.parametrize("angles,thick", [([0.0, 90.0], [0.2, 0.4]), ([0.0, 90.0], [0.125, 0.25]),
                                          ([0.0, 0.0, 90.0], [0.25, 0.25, 0.125])])
def test_normal_stress_where_a_ply_bottom_mirrors_its_middle(errors, angles, thick):
    """Stacks in which a ply's bottom lies at minus its middle (thickness
    below it = thickness above it + half the ply), under w = a x^2/2.  The
    reference comes from the recovery's own shear stresses: their differences
    between in-plane points give d tau_xz/dx + d tau_yz/dy at every section
    point; a numpy parabola per ply through them, integrated from 0 at the
    bottom face, gives s33 at every height of the z table, and Simpson's rule
    the top face's -(dQxz/dx + dQyz/dy)."""
    args = model(angles, thick, [PAGANO_PLY] * len(angles), lambda x, y: (0, 0, 0.01 * x * x / 2, 0, 0))
    tau = {}
    for g in (1, 2, 4):                  # (+, -) is 2g to the right of (-, -), (-, +) 2g above it
        tn, ts = recover(args, gpid=g)
        tau[g] = to_section_axes(ts[:, :, g - 1, 0], angles, 3)
    assert int(errors.errstat) == 0
    assert np.isfinite(tn).all()
    dtau = ((tau[2][:, 1] - tau[1][:, 1]) + (tau[4][:, 0] - tau[1][:, 0])) / (2 * GAUSS)
    z, want = args["plyzcoord"][:, 0], [0.0]
    for i in range(len(thick)):
        zz, d = z[2 * i:2 * i + 3], dtau[3 * i:3 * i + 3]
        prim = np.polyint(np.polyfit(zz, -d, 2))
        want += [want[2 * i] + np.polyval(prim, zz[k]) - np.polyval(prim, zz[0]) for k in (1, 2)]
    dq = sum(t / 6 * (p[0] + 4 * p[1] + p[2]) for t, p in zip(thick, dtau.reshape(-1, 3)))
    assert tn[-1, 0] == pytest.approx(-dq, rel=1e-12)
    np.testing.assert_allclose(tn[:, 0], want, rtol=0, atol=1e-12 * abs(dq))


# ------------------------------------------------------- Pagano (1969)


def stiffness3d(e1, e2, e3, n12, n13, n23, g12, g13, g23):
    s = np.zeros((6, 6))
    s[0, 0], s[1, 1], s[2, 2] = 1 / e1, 1 / e2, 1 / e3
    s[0, 1] = s[1, 0] = -n12 / e1
    s[0, 2] = s[2, 0] = -n13 / e1
    s[1, 2] = s[2, 1] = -n23 / e2
    s[3, 3], s[4, 4], s[5, 5] = 1 / g23, 1 / g13, 1 / g12
    return np.linalg.inv(s)


def pagano_cylindrical_bending(angles, thick, ply, span_ratio, nsp=3):
    """Exact plane-strain solution of a simply supported cross-ply strip of
    span L = span_ratio h under sigma_z(top) = sin(pi x/L), free bottom face.
    In each layer u = U(z) cos px, w = W(z) sin px, p = pi/L; the state
    (U, W, T, S) with tau_xz = T cos px and sigma_z = S sin px obeys
        U' = T/C55 - p W,  W' = (S + p C13 U)/C33,
        T' = p^2 (C11 - C13^2/C33) U - p C13/C33 S,  S' = p T,
    and is continuous across the interfaces.  Returns z, T(z), S(z) at the
    section points of every ply."""
    h = sum(thick)
    p = np.pi / (span_ratio * h)
    c = stiffness3d(*ply)
    layers, transfer = [], np.eye(4)
    for a, t in zip(angles, thick):
        if a == 0:   # fibres along the span x
            c11, c13, c33, c55 = c[0, 0], c[0, 2], c[2, 2], c[4, 4]
        else:        # fibres along the strip's length y
            c11, c13, c33, c55 = c[1, 1], c[1, 2], c[2, 2], c[3, 3]
        a_mat = np.array([[0, -p, 1 / c55, 0], [p * c13 / c33, 0, 0, 1 / c33],
                          [p * p * (c11 - c13 ** 2 / c33), 0, 0, -p * c13 / c33], [0, 0, p, 0]])
        layers.append((a_mat, t))
        transfer = expm(a_mat * t) @ transfer
    u0, w0 = np.linalg.solve(transfer[2:, :2], [0.0, 1.0])   # T = 0 both faces, S: 0 bottom, 1 top
    state, out, zb = np.array([u0, w0, 0.0, 0.0]), [], -h / 2
    for a_mat, t in layers:
        for f in np.linspace(0, 1, nsp):
            v = expm(a_mat * t * f) @ state
            out.append((zb + t * f, v[2], v[3]))
        state = expm(a_mat * t) @ state
        zb += t
    return np.array(out)


@pytest.mark.parametrize("span_ratio,tol_shear,tol_normal", [(20, 0.02, 0.005), (50, 0.004, 0.001)])
def test_cross_ply_strip_follows_pagano(errors, span_ratio, tol_shear, tol_normal):
    """[0/90]s strip: the recovered shear and normal stress profiles,
    normalised by their largest value, lie within the stated tolerance
    (absolute, on the normalised profile) of Pagano's exact solution at the
    support (shear) and at mid-span (normal stress).  Shear-deformable plate
    theory differs from elasticity by O((h/L)^2), hence the tolerance falls
    with the span-to-thickness ratio."""
    angles, thick = [0.0, 90.0, 90.0, 0.0], [0.25] * 4
    args = model(angles, thick, [PAGANO_PLY] * 4, lambda x, y: (0, 0, 0.01 * x * x / 2, 0, 0))
    tn, ts = recover(args)
    assert int(errors.errstat) == 0
    exact = pagano_cylindrical_bending(angles, thick, PAGANO_PLY, span_ratio)
    tau = to_section_axes(ts[:, :, 0, 0], angles, 3)[:, 1]
    np.testing.assert_allclose(exact[:, 0], section_points(thick, 3))
    np.testing.assert_allclose(tau / abs(tau).max(), exact[:, 1] / abs(exact[:, 1]).max(), atol=tol_shear)
    yz = to_section_axes(ts[:, :, 0, 0], angles, 3)[:, 0]
    np.testing.assert_allclose(yz, 0.0, atol=1e-12 * abs(tau).max())   # no yz shear
    # sigma_z at the section z table: bottom and middle of every ply, top.
    s_exact = np.append(exact[[3 * i + k for i in range(4) for k in (0, 1)], 2], exact[-1, 2])
    np.testing.assert_allclose(tn[:, 0] / tn[-1, 0], s_exact / s_exact[-1], atol=tol_normal)


# ------------------------------------------------------------ curved shells


def cross_ply_field(x, y):
    return (0.001 * x, 0.0005 * y, 0.01 * x * x / 2 + 0.003 * x * y + 0.002 * y * y, 0.001 * x, 0.002 * y)


def bowl(kx, ky):
    """The surface with the curvatures kx and ky along the local axes, and
    its principal curvatures (dominant first) as the element frames store
    them."""
    principal = (kx, ky) if abs(kx) >= abs(ky) else (ky, kx)
    return dict(surface=lambda x, y: (kx * (x - 2.0) ** 2 + ky * (y - 1.0) ** 2) / 2, curv=principal)


@pytest.mark.parametrize("curv", [(1e-7, 0.0), (0.0, 1e-7), (2e-7, 1e-7)])
def test_nearly_flat_curved_shell_matches_the_flat_recovery(errors, curv):
    """For a specially orthotropic (cross-ply) section, the curved-shell
    tables tend to the flat-section ones as the curvatures vanish."""
    angles, thick = [0.0, 90.0, 90.0, 0.0], [0.25] * 4
    flat = recover(model(angles, thick, [PAGANO_PLY] * 4, cross_ply_field))
    curved = recover(model(angles, thick, [PAGANO_PLY] * 4, cross_ply_field, **bowl(*curv)))
    assert int(errors.errstat) == 0
    for a, b in zip(flat, curved):
        assert a.any()
        np.testing.assert_allclose(b, a, atol=1e-5 * abs(a).max())


@pytest.mark.parametrize("scale", [1e-12, -1e-12, 1e-9, -1e-9])
@pytest.mark.parametrize("kind", [4, 8])
def test_curvature_a_hair_from_zero_moves_the_results_by_a_hair(errors, scale, kind):
    """Curvatures of +-1e-12 and +-1e-9 of 1/h (h = 1 mm): the curved
    recovery (its tables, the integrations from both faces blended) differs
    from the flat one by no more than the order of k h."""
    angles, thick = [0.0, 90.0, 90.0, 0.0], [0.25] * 4
    flat = recover(model(angles, thick, [PAGANO_PLY] * 4, cross_ply_field, kind=kind))
    curved = recover(model(angles, thick, [PAGANO_PLY] * 4, cross_ply_field, kind=kind, **bowl(scale, -0.5 * scale)))
    assert int(errors.errstat) == 0
    for a, b in zip(flat, curved):
        assert a.any()
        np.testing.assert_allclose(b, a, rtol=0, atol=100 * abs(scale) * abs(a).max())


def membrane_integral(zs, zb, s0, s1, ki, kj):
    """-ki/((1 - ki z)(1 - kj z)) times the integral from zb to z of
    (s0 + s1 zeta)(1 - kj zeta)."""
    def prim(z):
        return s0 * z + (s1 - s0 * kj) * z ** 2 / 2 - s1 * kj * z ** 3 / 3
    return -ki * (prim(zs) - prim(zb)) / ((1 - ki * zs) * (1 - kj * zs))


def linear_membrane_stresses(args, thick, nsp):
    """s11 = 3 + 2 z, s22 = -1 + 4 z at every section and sampling point."""
    zsp = section_points(thick, nsp)
    stress = np.zeros((6, len(zsp), 4, 1))
    stress[0, :, :, 0] = (3 + 2 * zsp)[:, None]
    stress[1, :, :, 0] = (-1 + 4 * zsp)[:, None]
    args["sestress"] = fortran(stress)
    return args


def membrane_s33(z, zb, kx, ky):
    """s11 with the curvature kx along its axis, s22 with ky along its own."""
    return membrane_integral(z, zb, 3, 2, kx, ky) + membrane_integral(z, zb, -1, 4, ky, kx)


@pytest.mark.parametrize("nsp", [2, 3, 5])
@pytest.mark.parametrize("kind", [4, 8])
@pytest.mark.parametrize("curv", [(0.2, 0.05), (0.05, 0.2), (-0.1, 0.0), (0.0, -0.1), (-0.3, 0.1)])
def test_curved_membrane_term_in_closed_form(errors, nsp, kind, curv):
    """A pure membrane motion (no shear forces or derivatives) of a shell
    whose nodes lie on a surface with the curvatures (kx, ky) along the local
    axes, and whose section-point stresses are linear through the thickness.
    The normal stress is the membrane integral of s11 with (kx, ky) plus that
    of s22 with (ky, kx), whatever the order of the principal curvatures."""
    angles, thick = [0.0, 45.0, 90.0], [0.3, 0.2, 0.5]
    args = model(angles, thick, [PAGANO_PLY] * 3, lambda x, y: (0.001 * x, -0.002 * y, 0, 0, 0), kind=kind,
                 nsp=nsp, **bowl(*curv))
    tn, ts = recover(linear_membrane_stresses(args, thick, nsp))
    assert int(errors.errstat) == 0
    z = args["plyzcoord"][:, 0]
    np.testing.assert_allclose(tn[:, 0], membrane_s33(z, -sum(thick) / 2, *curv), rtol=1e-10, atol=1e-13)
    assert not ts.any()   # no shear force


@pytest.mark.parametrize("parts", [2, 4, 8])
def test_curved_normal_stress_keeps_when_the_ply_is_cut_or_the_hoop_turned(errors, parts):
    """One isotropic ply (h = 1) on a cylinder of radius 20 h under the
    bending w = a (x^2 + y^2)/2: at the points of the uncut ply the normal
    stress is the same when the ply is cut into thinner plies, and when the
    hoop lies along y instead of x."""
    a = 0.01
    field = lambda x, y: (0, 0, a * (x * x + y * y) / 2, 0, 0)

    def normal(n, curv):
        tn, _ = recover(model([0.0] * n, [1.0 / n] * n, [ISOTROPIC] * n, field, **bowl(*curv)))
        return tn[::n, 0]

    want = normal(1, (0.05, 0.0))
    assert abs(want).max() > 0
    for curv in ((0.05, 0.0), (0.0, 0.05)):
        np.testing.assert_allclose(normal(parts, curv), want, rtol=0.0, atol=1e-12 * abs(want).max())
    assert int(errors.errstat) == 0


def test_curved_triangle_sums_only_its_three_points(errors):
    """Slot 4 of a triangle's section stresses holds no point: whatever it
    contains does not enter the average."""
    args = model([0.0], [1.0], [ISOTROPIC], lambda x, y: (0.001 * x, 0, 0, 0, 0), kind=8, **bowl(0.1, 0.0))
    stress = np.zeros((6, 3, 4, 1))
    stress[0, :, :3, 0] = 5.0
    args["sestress"] = fortran(stress)
    clean, _ = recover(args)
    stress[0, :, 3, 0] = 1e6
    args["sestress"] = fortran(stress)
    junk, _ = recover(args)
    np.testing.assert_array_equal(clean, junk)
    z = args["plyzcoord"][:, 0]
    np.testing.assert_allclose(clean[:, 0], membrane_integral(z, -0.5, 5.0, 0.0, 0.1, 0.0), rtol=1e-12)


# ------------------------------------------------- shells in their frames

REFDIR_X = [0.0, 1, 0, 0, 0, 1, 0]     # section reference along global x
REFDIR_Y = [90.0, 0, 1, 0, -1, 0, 0]   # ... along global y


def framed_element(surface, refdir, kind, half=1.0):
    """Nodes on z = surface(x, y) (global), the quadrilateral centred on the
    origin, the triangle with its first node there (both where the surfaces
    below have zero slope), turned into the local coordinates of the curvature
    frame that getelementtransformation builds.  Returns the local nodal
    coordinates (3, 8), the principal curvatures and the frame."""
    nat = QUAD8_NAT if kind == 4 else TRIA6_NAT
    xy = half * nat
    on = np.zeros((8, 3))
    on[:len(xy), :2] = xy
    on[:len(xy), 2] = surface(xy[:, 0], xy[:, 1])
    tcurv, origin, kappa = el.getelementtransformation(fortran(on), fortran(refdir), len(xy))
    local = np.zeros((3, 8))
    local[:, :len(xy)] = tcurv @ (on[:len(xy)] - origin).T
    return local, tuple(kappa), tcurv


def blended_shear_table(section, kx, ky):
    """The curved shear table of a section integrated from both faces and
    blended by the height zeta (0 at the bottom, 1 at the top): from the
    bottom, the section's own; from the top, the table of the section seen
    from its other face (plies in reverse order, angles -theta, z -> -z,
    curvatures -k, axes (x, -y, -z)) with its rows turned over and its
    (yz, xz) pairs turned by D = diag(1, -1): D F D."""
    ids, ori, thk, z, pe = section
    bottom = lt.getarbitrarysectionfg(*section, 1, 1, xycurv=fortran([kx, ky]))[:, :, 0]
    other = [fortran(ids[::-1], np.int32), fortran(-ori[::-1]), fortran(thk[::-1]), fortran(-z[::-1]),
             fortran(pe[:, ::-1])]
    top = lt.getarbitrarysectionfg(*other, 1, 1, xycurv=fortran([-kx, -ky]))[:, :, 0][::-1] * [1, -1, -1, 1]
    zeta = (z[:, 0] - z[0, 0]) / (z[-1, 0] - z[0, 0])
    return (1 - zeta)[:, None] * bottom + zeta[:, None] * top


@pytest.mark.parametrize("hoop", ["x", "y"])
def test_curved_shear_recovery_takes_the_axis_curvatures(errors, hoop):
    """Shear forces on a convex cylinder built through the frames: the shear
    stresses and the normal stress follow from the curved-shell tables with
    the normal curvatures along each decoupling family's axes, computed
    here, and the shear forces and their derivatives of the motion field,
    formed here.  The 0/90 family (weight 0.6) and the 45 degree ply (0.4,
    more than half of it) take the parts 1 and 2 (0.4/0.6) - 1 = 1/3 of the
    shape: each family's tables of the stack turned into its axes, of which
    the direct columns 1 and 4 are kept, turned back and blended 3/4 and
    1/4.  Each family's shear table is the blend of the integrations from
    both faces, its normal one integrated from the bottom."""
    surface = (lambda x, y: 0.1 * x * x / 2) if hoop == "x" else (lambda x, y: 0.1 * y * y / 2)
    hessian = np.diag([0.1, 0.0] if hoop == "x" else [0.0, 0.1])
    local, kappa, tcurv = framed_element(surface, REFDIR_X, 4)
    angles, thick, gpid = [0.0, 90.0, 45.0], [0.3, 0.3, 0.4], 2
    a, b, c, d, e = 0.01, -0.004, 0.006, 0.002, -0.003
    field = lambda x, y: (0, 0, a * x * x / 2 + b * x * y + c * y * y / 2, d * y, e * x)
    args = model(angles, thick, [PAGANO_PLY] * 3, field, coords=local, curv=kappa, gpid=gpid)
    tn, ts = recover(args)
    assert int(errors.errstat) == 0
    hm = args["sehmatrix"][:, :, 0]
    x, y = el.quad8shapefunmatrix(*QUAD_POINTS[gpid - 1])[:, 0] @ local[:2].T
    # g23 = w,y - rotation 1, g13 = w,x + rotation 2
    q = hm @ np.array([b * x + c * y - d * y, a * x + b * y + e * x])
    section = [args[k] for k in ("sectionlist", "plyorientation", "plythickness", "plyzcoord", "plyelastic")]
    assert lt.getdecoupangle(args["plyelastic"][:, :, 0], args["plyorientation"][:, 0],
                             args["plythickness"][:, 0]) == 0.0
    # The surface's curvature tensor in the frame's axes, signed with its normal.
    k2 = tcurv[:2, :2] @ (hessian * np.sign(tcurv[2, 2])) @ tcurv[:2, :2].T

    def blended(csflag):
        table = np.zeros_like(args["plyzcoord"][:, [0, 0, 0, 0]])
        for phi, share in ((0.0, 0.75), (45.0, 0.25)):
            along, across = turn2(np.radians(phi)) @ [1.0, 0.0], turn2(np.radians(phi)) @ [0.0, 1.0]
            turned = list(section)
            turned[1] = fortran(section[1] - phi)
            kx, ky = along @ k2 @ along, across @ k2 @ across
            if csflag == 1:
                t = blended_shear_table(turned, kx, ky)
            else:
                t = lt.getarbitrarysectionfg(*turned, csflag, 1, xycurv=fortran([kx, ky]))[:, :, 0]
            r = turn2(np.radians(phi))
            for p in range(len(table)):
                table[p] += share * (r.T @ np.diag([t[p, 0], t[p, 3]]) @ r).ravel(order="F")
        return table

    want = lt.getext2dshearstress(fortran(q), args["plyorientation"][:, 0], fortran(blended(1)), 3)
    np.testing.assert_allclose(ts[:, :, gpid - 1, 0], want, rtol=1e-12, atol=1e-12 * abs(want).max())
    # dQ/dx = H (dg23/dx, dg13/dx), dQ/dy = H (dg23/dy, dg13/dy)
    rx, ry = hm @ np.array([b, a + e]), hm @ np.array([c - d, b])
    table = blended(0)
    want = -(table[:, 0] * ry[0] + table[:, 1] * ry[1]) - (table[:, 2] * rx[0] + table[:, 3] * rx[1])
    np.testing.assert_allclose(tn[:, 0], want, rtol=1e-9, atol=1e-12 * abs(want).max())


def tie_recovery(scale, ply2):
    """The normal stress and the ply shears of [0/45/90/-45] T300 plies of
    0.25 mm, ply 2 ply2 times as thick (the 0/90 and +-45 families tie at 1),
    under the shear-force state of quadric_state, as a curved element on the
    doubly curved surface scaled by 1/scale (R = 100 scale mm) or, with
    scale None, a flat element."""
    thick = [0.25, 0.25 * ply2, 0.25, 0.25]
    k = SURFACES["doubly curved"] / (scale or 1.0)
    xy = 4.0 * QUAD8_NAT
    coords = np.column_stack([xy, 0.5 * np.einsum("ni,ij,nj->n", xy, k, xy) * (scale is not None)]).T
    d = np.array([np.cos(np.radians(20.0)), np.sin(np.radians(20.0))])
    field = lambda x, y: (1e-5 * x, -2e-5 * y, 1e-4 * (d @ (x, y)) + 3e-6 * (d @ (x, y)) ** 2, 0.0, 0.0)
    curv = tuple(np.linalg.eigvalsh(k)) if scale is not None else (0.0, 0.0)
    args = model([0.0, 45.0, 90.0, -45.0], thick, [T300] * 4, field, coords=coords, curv=curv)
    tn, ts = recover(args, gpid=2)
    return np.concatenate([tn[:, 0], ts[:, :, 1, 0].ravel()])


@pytest.mark.parametrize("scale", [1.0, None], ids=["R 100 mm", "flat"])
def test_recovery_is_continuous_through_a_tie(errors, scale):
    """Ply 2 of a stack on a tie of its two families thicker or thinner by a
    factor 1 + d: the normal stress and the ply shears, of a curved and of a
    flat element, move by at most 1e3 d of their largest value; and the
    curved element nearly flat (R = 1e9 mm) gives the flat element's
    results next to the tie too."""
    tied = tie_recovery(scale, 1.0)
    big = abs(tied).max()
    assert big > 0.1
    for d in (1e-12, 1e-11, 1e-9, 1e-6):
        for sign in (1.0, -1.0):
            moved = tie_recovery(scale, 1.0 + sign * d)
            assert abs(moved - tied).max() <= 1e3 * d * big, (d, sign)
    if scale is None:
        for ply2 in (1.0, 1.1, 0.95):
            np.testing.assert_allclose(tie_recovery(1e7, ply2), tie_recovery(None, ply2), rtol=0, atol=1e-6 * big)
    assert int(errors.errstat) == 0


@pytest.mark.parametrize("kind", [4, 8])
def test_blended_stack_recovers_alike_at_any_reference(errors, kind):
    """[0/45/90/-45/0], whose +-45 family has two thirds of the 0/90
    family's weight and takes a part of the shape: the normal stress and
    the ply shears of one physical state on a doubly curved element do not
    depend on the direction the plies are measured from, nor on the face."""
    phys = [0.0, 45.0, 90.0, -45.0, 0.0]
    for facing in (1, -1):
        normal, shears = [], []
        for ref in (0.0, 17.0, 45.0, 90.0):
            tn, ts = recover(quadric_state(kind, SURFACES["doubly curved"], phys, facing, ref), gpid=1)
            normal.append(tn[:, 0])
            shears.append(ts[:, :, 0, 0])
        normal, shears = np.array(normal), np.array(shears)
        assert abs(normal).max() > 0.01 and abs(shears).max() > 0.1
        np.testing.assert_allclose(normal, np.broadcast_to(normal[0], normal.shape), rtol=0,
                                   atol=1e-9 * abs(normal).max())
        np.testing.assert_allclose(shears, np.broadcast_to(shears[0], shears.shape), rtol=0,
                                   atol=1e-9 * abs(shears).max())
    assert int(errors.errstat) == 0


TUBE_PLY = [135e3, 8.5e3, 8.5e3, 0.3, 0.3, 0.45, 5.0e3, 5.0e3, 3.0e3]
TUBE_ANGLES = [0.0, 90.0, 90.0, 0.0]
REVERSED = [0, 3, 2, 1, 7, 6, 5, 4]            # the node order of the other sense
POINT_OF_REVERSED = {1: 1, 2: 4, 3: 3, 4: 2}   # the same in-plane point in the other order


def tube_element(axis_deg, radius, order, exact=True):
    """An 8-node element over [-1, 1]^2 lifted onto a tube of the given
    radius whose axis lies at axis_deg in the global x-y plane (exact: on
    the circle; else on the parabolic cylinder z = t^2/(2 radius) that
    the element interpolates exactly), numbered in `order`: its global
    coordinates (8, 3) and frame."""
    a = np.radians(axis_deg)
    xy = QUAD8_NAT[order]
    t = -np.sin(a) * xy[:, 0] + np.cos(a) * xy[:, 1]          # across the axis
    z = radius - np.sqrt(radius ** 2 - t * t) if exact else t * t / (2 * radius)
    on = fortran(np.column_stack([xy, z]))
    tcurv, origin, kappa = el.getelementtransformation(on, fortran([0.0, 1, 0, 0, 0, 1, 0]), 8)
    return np.asarray(on), tcurv, origin, kappa


def physical_motion(p):
    """A smooth displacement and rotation field in global components."""
    x, y, z = p
    u = np.array([1e-3 * x + 2e-4 * y * y, -5e-4 * y + 3e-4 * x * y, 0.01 * x * x - 0.004 * x * y + 0.006 * y * y])
    r = np.array([0.002 * y - 0.001 * x, 0.003 * x + 0.0015 * y, 0.0])
    return u, r


def tube_recovery(axis_deg, radius, order, exact=True, flat_tables=False):
    """The shear stresses of the [0/90/90/0] tube element at its four points
    for the physical motions turned into its frame, with the frame, the
    arguments and the displacement vector."""
    on, tcurv, origin, kappa = tube_element(axis_deg, radius, order, exact)
    local = tcurv @ (on - origin).T
    motion = np.zeros((5, 8))
    for k in range(8):
        u, r = physical_motion(on[k])
        motion[:3, k] = tcurv @ u
        motion[3:, k] = (tcurv @ r)[:2]
    args = model(TUBE_ANGLES, [0.5] * 4, [TUBE_PLY] * 4, lambda x, y: (0, 0, 0, 0, 0), coords=local,
                 curv=(0.0, 0.0) if flat_tables else kappa)
    args["nodesmotion"] = fortran(motion[:, :, None])
    shear = [recover(args, gpid=g)[1][:, :, g - 1, 0] for g in (1, 2, 3, 4)]
    return shear, tcurv, args, el.getdisplacementvector(fortran(motion))


def ply_axes(tcurv, angle):
    c, s = np.cos(np.radians(angle)), np.sin(np.radians(angle))
    return c * tcurv[0] + s * tcurv[1], -s * tcurv[0] + c * tcurv[1], tcurv[2]


@pytest.mark.parametrize("axis_deg", [10.0, 30.0, 45.0, 60.0, 80.0, 100.0])
@pytest.mark.parametrize("radius", [10.0, 50.0])
def test_tube_element_frame_and_shear_do_not_depend_on_the_node_order(errors, axis_deg, radius):
    """A [0/90/90/0] tube element numbered in either sense: the frame's
    1-axis lies along the tube's straight direction for both (the frame does
    not turn in its plane), and the same physical motions turned into each
    frame give, through the section's flat tables, the same transverse shear
    stresses at the same physical points, up to the signs of the flipped ply
    axes and with the through-thickness order turned over with the normal."""
    a = np.radians(axis_deg)
    (one, f1, _, _), (other, f2, _, _) = (tube_recovery(axis_deg, radius, o, flat_tables=True)
                                          for o in (list(range(8)), REVERSED))
    assert int(errors.errstat) == 0
    for f in (f1, f2):   # along the axis to the accuracy of the quadratic interpolation of the tube
        assert abs(f[0] @ [np.cos(a), np.sin(a), 0]) > np.cos(np.radians(0.1))
    assert abs(f1[0] @ f2[0]) == pytest.approx(1.0, abs=1e-14)
    nsp = 3
    for g in (1, 2, 3, 4):
        t1, t2 = one[g - 1], other[POINT_OF_REVERSED[g] - 1][::-1]
        assert abs(t1).max() > 1.0
        for i, ang in enumerate(TUBE_ANGLES):
            p, q = ply_axes(f1, ang), ply_axes(f2, ang)
            signs = [(p[1] @ q[1]) * (p[2] @ q[2]), (p[0] @ q[0]) * (p[2] @ q[2])]   # tau23, tau13
            rows = slice(i * nsp, (i + 1) * nsp)
            np.testing.assert_allclose(t2[rows] * np.round(signs), t1[rows], rtol=1e-9, atol=1e-9 * abs(t1).max())


@pytest.mark.parametrize("order", ["as numbered", "reversed"])
@pytest.mark.parametrize("axis_deg", [10.0, 60.0, 100.0])
def test_curved_tube_element_takes_the_hoop_curvature_on_its_second_axis(errors, order, axis_deg):
    """On the parabolic cylinder z = t^2/(2 R) (R = 10) the frame's 1-axis is
    the straight direction for either node order, so the shear stresses are
    the curved-shell tables with the curvatures (0, 1/R) along the frame
    axes, signed by the frame's normal, integrated from both faces and
    blended; the hoop curvature on the 1-axis instead would be off by more
    than 1 %."""
    radius = 10.0
    shear, tcurv, args, u = tube_recovery(axis_deg, radius, list(range(8)) if order == "as numbered" else REVERSED,
                                          exact=False)
    assert int(errors.errstat) == 0
    a = np.radians(axis_deg)
    np.testing.assert_allclose(abs(tcurv[0] @ [np.cos(a), np.sin(a), 0]), 1.0, atol=1e-12)
    hoop = np.sign(tcurv[2, 2]) / radius
    section = [args[k] for k in ("sectionlist", "plyorientation", "plythickness", "plyzcoord", "plyelastic")]
    hm = args["sehmatrix"][:, :, 0]
    right = blended_shear_table(section, 0.0, hoop)
    wrong = blended_shear_table(section, hoop, 0.0)
    for g in (1, 2, 3, 4):
        b = el.shellbmatrix(args["nodalcoords"][:, :, 0], *QUAD_POINTS[g - 1])
        q = fortran(hm @ (b[6:8] @ u))
        want = lt.getext2dshearstress(q, args["plyorientation"][:, 0], fortran(right), 3)
        np.testing.assert_allclose(shear[g - 1], want, rtol=1e-9, atol=1e-9 * abs(want).max())
        off = lt.getext2dshearstress(q, args["plyorientation"][:, 0], fortran(wrong), 3)
        assert abs(off - want).max() > 0.01 * abs(want).max()


# --------------------------------------------------------------- edge cases


def test_uniform_membrane_field_gives_zero_results(errors):
    args = model([0.0, 90.0], [0.5, 0.5], [PAGANO_PLY] * 2, lambda x, y: (0.001 * x + 0.0005 * y, 0.002 * y, 0, 0, 0))
    tn, ts = recover(args)
    assert int(errors.errstat) == 0
    assert not tn.any() and not ts.any()


def test_computed_slices_are_kept_until_cleared(errors):
    args = model([0.0, 90.0], [0.5, 0.5], [PAGANO_PLY] * 2, cross_ply_field)
    tn, ts = recover(args)
    assert tn.any() and ts[:, :, 0, 0].any()
    other = model([0.0, 90.0], [0.5, 0.5], [PAGANO_PLY] * 2, lambda x, y: (0, 0, 0.05 * x * y, 0.01, 0.02))
    tn2, ts2 = recover(args, tnormalstress=tn.copy(order="F"), tshearstress=ts.copy(order="F"),
                       nodesmotion=other["nodesmotion"])
    np.testing.assert_array_equal(tn2, tn)
    np.testing.assert_array_equal(ts2, ts)
    # A cleared table is filled again, from the new motions.
    tn3, ts3 = recover(args, tshearstress=ts.copy(order="F"), nodesmotion=other["nodesmotion"])
    np.testing.assert_array_equal(ts3, ts)
    assert not np.array_equal(tn3, tn) and tn3.any()


@pytest.mark.parametrize("itnsflag,itshrflag", [(0, 1), (1, 0), (0, 0)])
def test_flags_select_the_results(errors, itnsflag, itshrflag):
    args = model([0.0, 90.0], [0.5, 0.5], [PAGANO_PLY] * 2, cross_ply_field, itnsflag=itnsflag,
                 itshrflag=itshrflag, gpid=2)
    tn, ts = recover(args)
    assert bool(tn.any()) == bool(itnsflag)
    assert bool(ts[:, :, 1, 0].any()) == bool(itshrflag)
    assert not np.delete(ts, 1, axis=2).any()


@pytest.mark.parametrize("kind", [1, 2, 3])
def test_four_node_shells(errors, kind):
    """With mid-side coordinates and motions a four-node shell is recovered
    as an 8-node one; without them nothing is done."""
    full = model([0.0, 90.0], [0.5, 0.5], [PAGANO_PLY] * 2, cross_ply_field)
    want = recover(full)
    args = dict(full, elemkind=np.array([kind], np.int32))
    got = recover(args)
    for a, b in zip(want, got):
        np.testing.assert_array_equal(a, b)
    no_mid = args["nodalcoords"].copy(order="F")
    no_mid[:, 4:, :] = 0.0
    assert not any(r.any() for r in recover(args, nodalcoords=no_mid))
    still = args["nodesmotion"].copy(order="F")
    still[:, 4:, :] = 0.0
    assert not any(r.any() for r in recover(args, nodesmotion=still))
    four = fortran(args["nodalcoords"][:, :4, :])
    assert not any(r.any() for r in recover(args, nodalcoords=four, nodesmotion=fortran(args["nodesmotion"][:, :4])))
    assert int(errors.errstat) == 0


def test_three_node_triangles_are_left_alone(errors):
    """A kind-8 element without mid-side nodes (a 3-node triangle: its slots
    4 to 6 carry no coordinates, or the tables have no such slots) has
    nothing to recover from; with them it is a 6-node triangle."""
    args = model([0.0, 90.0], [0.5, 0.5], [PAGANO_PLY] * 2, cross_ply_field, kind=8)
    assert recover(args)[0].any()
    no_mid = args["nodalcoords"].copy(order="F")
    no_mid[:, 3:, :] = 0.0
    assert not any(r.any() for r in recover(args, nodalcoords=no_mid))
    for slots in (3, 4):
        assert not any(r.any() for r in recover(args, nodalcoords=fortran(args["nodalcoords"][:, :slots]),
                                                nodesmotion=fortran(args["nodesmotion"][:, :slots])))
    assert int(errors.errstat) == 0


@pytest.mark.parametrize("kind", [0, 6, 7, 9, 10, 11, 12, -1, 2147483647])
def test_other_kinds_are_left_alone(errors, kind):
    args = model([0.0], [1.0], [ISOTROPIC], cross_ply_field)
    tn, ts = recover(args, elemkind=np.array([kind], np.int32))
    assert not tn.any() and not ts.any()
    assert int(errors.errstat) == 0


def test_element_without_motion_is_left_alone(errors):
    args = model([0.0], [1.0], [ISOTROPIC], lambda x, y: (0, 0, 0, 0, 0))
    tn, ts = recover(args)
    assert not tn.any() and not ts.any()
    assert int(errors.errstat) == 0


def test_only_the_element_and_point_asked_for_are_written(errors):
    args = model([0.0, 90.0], [0.5, 0.5], [PAGANO_PLY] * 2, cross_ply_field, nelem=3, elemid=2, gpid=4)
    tn, ts = recover(args)
    single = recover(model([0.0, 90.0], [0.5, 0.5], [PAGANO_PLY] * 2, cross_ply_field, gpid=4))
    np.testing.assert_array_equal(tn[:, 1], single[0][:, 0])
    np.testing.assert_array_equal(ts[:, :, :, 1], single[1][:, :, :, 0])
    assert not tn[:, [0, 2]].any() and not ts[:, :, :, [0, 2]].any()


@pytest.mark.parametrize("curv", [(0.0, 0.0), (0.1, 0.02)])
def test_section_with_empty_ply_slots(errors, curv):
    """A section with fewer plies than the tables hold: the rows of its own
    plies equal those of the same section without empty slots, the rest stay
    zero (no values are formed from the zero heights of empty slots)."""
    angles, thick = [0.0, 90.0], [0.5, 0.5]
    want = recover(model(angles, thick, [PAGANO_PLY] * 2, cross_ply_field, **bowl(*curv)))
    tn, ts = recover(model(angles, thick, [PAGANO_PLY] * 2, cross_ply_field, pad=2, **bowl(*curv)))
    assert int(errors.errstat) == 0
    np.testing.assert_allclose(tn[:5], want[0], rtol=1e-12)
    np.testing.assert_allclose(ts[:6], want[1], rtol=1e-12)
    assert not tn[5:].any() and not ts[6:].any()


def test_fewer_section_points_than_table_rows(errors):
    """nplies x points below nintpoint: only the first entries of each shear
    column are written."""
    want = recover(model([0.0, 90.0], [0.5, 0.5], [PAGANO_PLY] * 2, cross_ply_field))
    tn, ts = recover(model([0.0, 90.0], [0.5, 0.5], [PAGANO_PLY] * 2, cross_ply_field, nintpoint=9))
    np.testing.assert_array_equal(tn, want[0])
    np.testing.assert_array_equal(ts[:6], want[1])
    assert not ts[6:].any()


@pytest.mark.parametrize("change,message", [
    (dict(elemid=0), "Index out of range in GetShellTransverseStresses"),
    (dict(elemid=2), "Index out of range in GetShellTransverseStresses"),
    (dict(gpid=0), "Index out of range in GetShellTransverseStresses"),
    (dict(gpid=5), "Index out of range in GetShellTransverseStresses"),
    (dict(secid=0), "Index out of range in GetShellTransverseStresses"),
    (dict(secid=2), "Index out of range in GetShellTransverseStresses"),
    (dict(elemsectionpoints=np.array([4], np.int32)), "Section points out of range in GetShellTransverseStresses"),
    (dict(elemsectionpoints=np.array([0], np.int32)), "Section points out of range in GetShellTransverseStresses"),
    (dict(elemsectionpoints=np.array([-3], np.int32)), "Section points out of range in GetShellTransverseStresses"),
    (dict(elemsectionpoints=np.array([2 ** 31 - 1], np.int32)),
     "Section points out of range in GetShellTransverseStresses"),
])
def test_bad_indices_are_reported_and_change_nothing(errors, change, message):
    args = model([0.0, 90.0], [0.5, 0.5], [PAGANO_PLY] * 2, cross_ply_field)
    tn, ts = recover(args, **change)
    assert_reported(errors, message)
    assert not tn.any() and not ts.any()


def test_triangle_has_no_fourth_point(errors):
    args = model([0.0], [1.0], [ISOTROPIC], cross_ply_field, kind=8, gpid=4)
    tn, ts = recover(args)
    assert_reported(errors, "Index out of range in GetShellTransverseStresses")
    assert not tn.any() and not ts.any()


def test_too_few_node_slots_for_the_kind(errors):
    args = model([0.0], [1.0], [ISOTROPIC], cross_ply_field)
    tn, ts = recover(args, nodalcoords=fortran(args["nodalcoords"][:, :6]),
                     nodesmotion=fortran(args["nodesmotion"][:, :6]))
    assert_reported(errors, "Index out of range in GetShellTransverseStresses")
    assert not tn.any() and not ts.any()


def test_z_table_that_does_not_fit_the_plies(errors):
    args = model([0.0, 90.0], [0.5, 0.5], [PAGANO_PLY] * 2, cross_ply_field)
    grow = lambda a: fortran(np.concatenate([a, np.zeros((2,) + a.shape[1:])]))
    tn, ts = recover(args, tnormalstress=grow(args["tnormalstress"]), plyzcoord=grow(args["plyzcoord"]),
                     sefmatrix=grow(args["sefmatrix"]))
    assert_reported(errors, "Through-thickness points do not match the plies in GetShellTransverseStresses")
    assert not tn.any() and not ts.any()


def test_non_finite_motions_give_non_finite_results_without_failing(errors):
    args = model([0.0, 90.0], [0.5, 0.5], [PAGANO_PLY] * 2, cross_ply_field, **bowl(0.1, 0.0))
    nm = args["nodesmotion"].copy(order="F")
    nm[2, 3, 0] = np.nan
    tn, ts = recover(args, nodesmotion=nm)
    assert np.isnan(tn).any() and np.isnan(ts[:, :, 0, 0]).any()


# ------------------------------------------- through the library's workflow
#
# A host's run of one shell element: the material directions `tdirect` at
# every point are the section's axes (column 1 its reference direction,
# column 3 its normal); the recording at the first step's first increment,
# the drain, the nodal coordinates and frames (`getnodereferencedata`), the
# node-motion capture (`getnodesmotion`), then a fatigue step whose points
# hand `gen_damage` their stresses (in the section's axes) in the explicit
# table; at the second increment the first point recovers the element.

tl = _taviro.toplevel
sdat, mdat, edat, ndat, jdat = (_taviro.sectiondata, _taviro.materialdata, _taviro.elementdata,
                                _taviro.nodaldata, _taviro.jobdata)
T300 = np.array([135e3, 8.5e3, 8.5e3, 0.3, 0.3, 0.45, 5.0e3, 5.0e3, 3.0e3])   # MPa
TRIA_REVERSED = [0, 2, 1, 5, 4, 3]
QUAD_REVERSED = [0, 3, 2, 1, 7, 6, 5, 4]
UNITS = {"mm": (1.0, 1.0), "m": (1e-3, 1e6)}   # metres per length unit, pascals per stress unit / 1e6


def end_job():
    tl.uexternaldb_iocontrol(3, 0, np.zeros(2), 0.0, 0, 0)
    jdat.nsteps = 0
    sdat.nplies, sdat.nsec = 1, 1
    edat.nelem = 0
    _taviro.errorhandling.rsxerr(True)


@pytest.fixture
def job():
    end_job()
    yield
    end_job()


def shell_section(angles, thick, stress_unit, strength=1e3, criteria=(0, 0, 0, 0, 0)):
    n = len(angles)
    jdat.nsteps = 2
    jdat.stepid = fortran([0, 1], np.int32)
    sdat.nplies, sdat.nsec = n, 1
    sdat.secidlist = fortran([1], np.int32)
    sdat.plyorientation = fortran(np.array(angles, float)[:, None])
    sdat.plythickness = fortran(np.array(thick, float)[:, None])
    mdat.matidlist = fortran(np.ones((n, 1)), np.int32)
    mdat.peprops = fortran(np.tile((T300 * np.array([stress_unit] * 3 + [1.0] * 3 + [stress_unit] * 3))[:, None, None],
                                   (1, n, 1)))
    mdat.psprops = fortran(np.full((10, n, 1), strength * stress_unit))
    mdat.pfflags = fortran(np.tile(np.array(criteria)[:, None, None], (1, n, 1)), np.int32)
    mdat.peflags = fortran(np.zeros((5, n, 1)), np.int32)
    mdat.pelimits = fortran(np.full((12, n, 1), -1.0))
    mdat.pdprops = fortran(np.full((1, n, 1), np.finfo(float).max))
    mdat.pfprops = fortran(np.zeros((5, n, 1)))
    ids, ori, thk, pe = mdat.matidlist, sdat.plyorientation, sdat.plythickness, fortran(mdat.peprops[:9])
    sdat.plyzcoord = lt.getsectionzcoord(ids, thk)
    sdat.sefmatrix = lt.getsectionfmatrix(ids, ori, thk, fortran(sdat.plyzcoord), pe)
    sdat.sehmatrix = lt.getsectionhmatrix(ids, ori, thk, pe)
    sdat.seflags = fortran([[1], [1]], np.int32)


def run_element(nodes, kind, order, angles, thick, frame_at, stress_at, motion_at, stress_unit=1.0, nsp=3,
                strength=1e3, criteria=(0, 0, 0, 0, 0)):
    """One element (label 9) with global node coordinates `nodes` (n, 3)
    numbered in `order`; frame_at(x) the section's axes (columns) at a
    point, stress_at(x, axes, z) the stress at the section point of height
    z (Voigt 11, 22, 33, 23, 13, 12 in those axes), motion_at(x) the node's
    translation and rotation (global).
    Returns tnormalstress (2 m + 1), tshearstress (m nsp, 2, 4) and the
    element frame after the second increment of the fatigue step;
    run_element.records keeps the ply stress (record slots 1 to 6, ply
    axes) of every point."""
    shell_section(angles, thick, stress_unit, strength, criteria)
    nodes = np.asarray(nodes)[order]
    nn, m = len(nodes), len(angles)
    labels = np.array([101 + k for k in order] + [0] * (8 - nn), np.int32)
    edat.nelem = 1
    ndat.nnodes, ndat.ndof = 8, 6
    _taviro.datahandling.allocateelementdata(8, 1)
    _taviro.datahandling.allocatenodaldata(6, 8, 1)
    edat.elemnodes = fortran(labels[:, None], np.int32)
    edat.elemkind = fortran([kind], np.int32)
    edat.elemlist = fortran([9], np.int32)
    npts = 3 if kind == 8 else 4
    shape = el.tria6shapefunmatrix if kind == 8 else el.quad8shapefunmatrix
    pts = TRIA_POINTS if kind == 8 else QUAD_POINTS
    at = [shape(*p)[:nn, 0] @ nodes for p in pts]
    def points():
        for npt in range(1, npts + 1):
            for layer in range(1, m + 1):
                for kspt in range(1, nsp + 1):
                    yield npt, layer, kspt
    zsp = section_points(thick, nsp)
    state = {}
    for npt, layer, kspt in points():   # first step: the recording
        sv = tl.gen_damage(np.zeros(5), np.zeros(40), fortran(frame_at(at[npt - 1])), fortran(np.eye(3)), 1.0,
                           np.zeros(2), 0.1, "PLY", 9, npt, layer, kspt, 1, 1, at[npt - 1])[1]
        state[npt, layer, kspt] = np.array(sv)
    el.getelementreferencedata(1)
    el.getnodalcoordinates(fortran(nodes.T), fortran(labels[:nn], np.int32))
    assert el.getnodereferencedata() == 0
    moves = [motion_at(x) for x in nodes]
    el.getnodesmotion(fortran(np.array([t for t, _ in moves]).T), fortran(np.array([r for _, r in moves]).T),
                      fortran(labels[:nn], np.int32))
    sdat.sestress = fortran(np.zeros((6, m * nsp, 4, 1)))
    sdat.tnormalstress = fortran(np.zeros((2 * m + 1, 1)))
    sdat.tshearstress = fortran(np.zeros((m * nsp, 2, 4, 1)))
    for kinc in (1, 2):
        for npt, layer, kspt in points():
            x = at[npt - 1]
            z = zsp[(layer - 1) * nsp + kspt - 1]
            table = np.concatenate([[0.0], stress_at(x, frame_at(x), z), np.zeros(6), [1.0, 1.0, 1.0]])
            sv = tl.gen_damage(np.zeros(5), state[npt, layer, kspt], fortran(frame_at(x)), fortran(np.eye(3)), 1.0,
                               np.zeros(2), 0.1, "PLY", 9, npt, layer, kspt, 2, kinc, x, table=table)[1]
            state[npt, layer, kspt] = np.array(sv)
        if kinc == 1:
            tl.uexternaldb_iocontrol(2, 0, np.zeros(2), 0.1, 2, kinc)
    assert int(_taviro.errorhandling.errstat) == 0
    run_element.records = {key: sv[:6] for key, sv in state.items()}   # the ply stresses the points evaluated
    run_element.states = state
    return np.array(sdat.tnormalstress[:, 0]), np.array(sdat.tshearstress[:, :, :, 0]), np.array(ndat.tcurvmatrices[:, :, 0])


def cylinder(kind, radius, tilt, half):
    """Nodes of an element on the cylinder of the given radius about the
    line x = 0, z = -radius (parallel to the global y-axis), centred on its
    top line z = 0 (outward normal +z there): the element's first edge runs
    `tilt` off the axis; arc length b along the hoop, a along the axis."""
    nat = (TRIA6_NAT - 1.0 / 3.0) if kind == 8 else QUAD8_NAT
    c, s = np.cos(tilt), np.sin(tilt)
    a = half * (c * nat[:, 0] - s * nat[:, 1])
    b = half * (s * nat[:, 0] + c * nat[:, 1])
    return np.column_stack([radius * np.sin(b / radius), a, -2 * radius * np.sin(b / (2 * radius)) ** 2])


def outward(x, radius):
    n = np.array([x[0], 0.0, x[2] + radius])
    return n / np.linalg.norm(n)


def cylinder_axes(radius, reference):
    """The section's axes at a point: the normal outward, the reference
    along the hoop or along the axis."""
    def at(x):
        n = outward(x, radius)
        hoop, axis = np.array([n[2], 0.0, -n[0]]), np.array([0.0, 1.0, 0.0])
        t1 = hoop if reference == "hoop" else axis
        return np.column_stack([t1, np.cross(n, t1), n])
    return at


def hoop_stress(sigma):
    def at(x, axes, z):
        s = np.zeros(6)
        s[0 if abs(axes[0, 0]) > 0.5 or abs(axes[2, 0]) > 0.5 else 1] = sigma   # 11 or 22 along the hoop
        return s
    return at


def radial(radius, amount):
    return lambda x: (amount * outward(x, radius), np.zeros(3))


DESCRIPTIONS = {   # the same physical laminate: angles and the direction they are measured from
    "cross": (([0.0, 90.0], "hoop"), ([90.0, 0.0], "axis")),
    "angle": (([45.0, -45.0], "hoop"), ([-45.0, 45.0], "axis")),
}


@pytest.mark.parametrize("kind", [4, 8])
@pytest.mark.parametrize("tilt", [0.0, 1e-5, 1e-2, 0.3])
@pytest.mark.parametrize("unit", ["mm", "m"])
@pytest.mark.parametrize("reversed_order", [False, True])
@pytest.mark.parametrize("layup", ["cross", "angle"])
def test_cylinder_hoop_stress_in_radial_equilibrium_through_the_workflow(job, kind, tilt, unit, reversed_order,
                                                                          layup):
    """R = 1000 mm, h = 2 mm, two plies, a hoop stress of 100 MPa (N = 200
    N/mm) in both plies, the element's first edge `tilt` off the axis, a
    radial expansion of 1e-9 R (kinematic term negligible): thin-shell
    equilibrium d(r s33)/dr = s_hoop with s33 = 0 at the face opposite the
    element normal gives s33 = -kappa N at the face the element normal
    points to (kappa = 1/R signed by that normal: + when it points to the
    axis), whatever description of the laminate, unit or node numbering."""
    length, stress = UNITS[unit]
    radius, h, sigma = 1000.0 * length, 2.0 * length, 100.0 * stress
    nodes = cylinder(kind, radius, tilt, 10.0 * length)
    order = list(range(8 if kind == 4 else 6))
    if reversed_order:
        order = QUAD_REVERSED if kind == 4 else TRIA_REVERSED
    results, records = [], []
    for angles, reference in DESCRIPTIONS[layup]:
        tn, _, tcurv = run_element(nodes, kind, order, angles, [h / 2, h / 2], cylinder_axes(radius, reference),
                                   hoop_stress(sigma), radial(radius, 1e-9 * radius), stress_unit=stress)
        inward = tcurv[2, 2] < 0.0                 # the element normal points to the axis
        kappa = (1.0 if inward else -1.0) / radius
        # The face the element normal points to: the section's bottom (row 1)
        # when the normal is inward, its top (last row) when outward.
        face, other = (tn[0], tn[-1]) if inward else (tn[-1], tn[0])
        want = -kappa * sigma * h
        assert abs(face - want) <= 0.02 * abs(want)
        assert abs(other) <= 1e-3 * abs(want)
        results.append(tn)
        records.append(np.array([run_element.records[key] for key in sorted(run_element.records)]))
    np.testing.assert_allclose(results[0], results[1], rtol=0, atol=1e-9 * abs(results[0]).max())
    # The points evaluate the hoop stress in their ply's own axes: along the
    # fibres of the hoop plies, across those of the axial ones, whichever
    # description; s33 is the recovered one.
    for rec in records:
        for (npt, layer, kspt), s in zip(sorted(run_element.records), rec):
            if layup == "cross":   # ply 1 has its fibres along the hoop in both descriptions
                np.testing.assert_allclose(s[[0, 1, 3]], [sigma, 0, 0] if layer == 1 else [0, sigma, 0],
                                           rtol=1e-12, atol=1e-12 * sigma)
            else:
                np.testing.assert_allclose(s[[0, 1]], [sigma / 2, sigma / 2], rtol=1e-12)
                assert abs(abs(s[3]) - sigma / 2) <= 1e-12 * sigma
    np.testing.assert_allclose(records[0][:, [0, 1, 2]], records[1][:, [0, 1, 2]], rtol=0, atol=1e-9 * sigma)


def normal_shear(radius, length, bend=0.0):
    """A displacement along the normal growing along the hoop: w = 1e-4 x +
    bend x^2 / 2 (mm) with x the global x of the node."""
    def at(x):
        xm = x[0] / length
        return (1e-4 * xm + 0.5 * bend * xm * xm) * length * outward(x, radius), np.zeros(3)
    return at


def ply_tractions(ts, angles, axes, nsp):
    """The transverse shear traction of every section point, tau13 d1 +
    tau23 d2 (d1 the ply's fibre direction, d2 = n x d1), in global
    components: the same physical quantity whichever axes describe it."""
    out = []
    for i, a in enumerate(angles):
        c, s = np.cos(np.radians(a)), np.sin(np.radians(a))
        d1 = c * axes[:, 0] + s * axes[:, 1]
        d2 = np.cross(axes[:, 2], d1)
        for j in range(nsp):
            p = i * nsp + j
            out.append(ts[p, 1] * d1 + ts[p, 0] * d2)
    return np.array(out)


@pytest.mark.parametrize("kind", [4, 8])
@pytest.mark.parametrize("radius", [1e10, 1000.0])
@pytest.mark.parametrize("tilt", [0.0, 1e-5, 1e-2, 0.3])
@pytest.mark.parametrize("layup", ["cross", "angle"])
@pytest.mark.parametrize("nsp", [3, 1])
def test_ply_shears_do_not_depend_on_the_description(job, kind, radius, tilt, layup, nsp):
    """Under a shear field w = 1e-4 x + 1e-5 x^2/2 the transverse shear
    stresses of each physical ply at each physical sampling point (the
    reversed numbering visits the points in another order), as tractions
    in global components, are the same for both
    descriptions of the laminate, both units and both node numberings (to
    1e-9 of the largest), flat (R = 1e10 mm, flat in both units) and curved
    (R = 1000 mm): the shears are taken in the section's own axes whichever
    way the element is numbered, from its bottom face on a flat element, as
    the blend of the integrations from both faces on a curved one (so a
    laminate described from either face gets them too).  The normal stress agrees
    across descriptions and units to 1e-9; it is integrated from the face
    opposite the element normal, so across the numberings its rise through
    the section agrees to 1e-9 on a flat element and, on a curved one, to
    the residual of order h/R that the curved shape leaves at the other
    face."""
    order = list(range(8 if kind == 4 else 6))
    rev = QUAD_REVERSED if kind == 4 else TRIA_REVERSED
    # The sampling points of the reversed numbering, in the order of the
    # first: its natural coordinates are those of the first swapped.
    points = {id(order): [0, 1, 2, 3] if kind == 4 else [0, 1, 2],
              id(rev): [0, 3, 2, 1] if kind == 4 else [0, 2, 1]}
    tractions, normals = [], []
    for numbering in (order, rev):
        for unit in ("mm", "m"):
            length, stress = UNITS[unit]
            r, h = radius * length, 2.0 * length
            nodes = cylinder(kind, r, tilt, 10.0 * length)
            shear = normal_shear(r, length, bend=1e-5)
            for angles, reference in DESCRIPTIONS[layup]:
                axes_at = cylinder_axes(r, reference)
                tn, ts, _ = run_element(nodes, kind, numbering, angles, [h / 2, h / 2], axes_at,
                                        lambda x, a, z: np.zeros(6), shear, stress_unit=stress, nsp=nsp)
                centre = nodes[:len(order)].mean(axis=0)
                tractions.append([ply_tractions(ts[:, :, g], angles, axes_at(centre), nsp) / stress
                                  for g in points[id(numbering)]])
                normals.append(tn / stress)
    tractions, normals = np.array(tractions), np.array(normals)
    scale = abs(tractions).max()
    assert scale > 1e-3
    for group in (slice(0, 4), slice(4, 8)):   # one numbering: descriptions and units
        for values in (tractions[group], normals[group]):
            np.testing.assert_allclose(values, np.broadcast_to(values[0], values.shape), rtol=0, atol=1e-9 * scale)
    np.testing.assert_allclose(tractions[4:], tractions[:4], rtol=0, atol=1e-9 * scale)
    # Across the numberings the normal stress starts from 0 at one face or
    # the other: its rise through the section is the same.
    rise = normals - normals[:, :1]
    across = 1e-9 if radius > 1e9 else 2.0 * 2.0 / radius
    np.testing.assert_allclose(rise[4:], rise[:4], rtol=0, atol=across * abs(rise).max())


@pytest.mark.parametrize("kind", [4, 8])
@pytest.mark.parametrize("reversed_order", [False, True])
@pytest.mark.parametrize("angles, reference, nsp", [([0.0, 90.0], "hoop", 3), ([-45.0, 45.0], "axis", 1),
                                                    ([30.0, -60.0, 0.0], "axis", 2)])
def test_flat_limit_is_the_flat_plate_recovery(job, kind, reversed_order, angles, reference, nsp):
    """A panel of R = 1e10 mm tilted 0.3 rad, under w = 1e-4 x + 1e-5 x^2/2,
    recovered through the workflow, against the flat-plate recovery called
    directly on the same element described in the section's axes (x along
    the reference direction, z along the section's normal): the same shear
    stresses; the same normal stress when the element normal is the
    section's, else the plate's integrated from its top face (the face
    opposite the element normal)."""
    radius, tilt, thick = 1e10, 0.3, [0.7, 0.5, 0.8][:len(angles)]
    order = list(range(8 if kind == 4 else 6))
    if reversed_order:
        order = QUAD_REVERSED if kind == 4 else TRIA_REVERSED
    nodes = cylinder(kind, radius, tilt, 10.0)
    axes = cylinder_axes(radius, reference)
    field = normal_shear(radius, 1.0, bend=1e-5)
    tn, ts, tcurv = run_element(nodes, kind, order, angles, thick, axes, lambda x, a, z: np.zeros(6), field,
                                nsp=nsp)
    frame = axes(np.zeros(3))
    local = frame.T @ nodes[order].T                  # (3, n) in the section's axes, the same numbering
    def plate_field(x, y):
        n = frame.T @ field(frame @ np.array([x, y, 0.0]))[0]
        return (n[0], n[1], n[2], 0.0, 0.0)
    for gpid in range(1, 4):
        args = model(angles, thick, [T300] * len(angles), plate_field, kind=kind, coords=local, gpid=gpid, nsp=nsp)
        tn_plate, ts_plate = recover(args)
        scale = abs(ts_plate).max()
        assert scale > 0
        np.testing.assert_allclose(ts[:, :, gpid - 1], ts_plate[:, :, gpid - 1, 0], rtol=0, atol=1e-9 * scale)
    want = tn_plate[:, 0] if tcurv[2] @ frame[:, 2] > 0 else tn_plate[:, 0] - tn_plate[-1, 0]
    assert abs(want).max() > 0
    np.testing.assert_allclose(tn, want, rtol=0, atol=1e-9 * abs(want).max())


def invariant_membrane_s33(z, start, hessian, stress):
    """The membrane part of the normal stress on the surface with the
    curvature tensor K = hessian (section axes, signed by the section's
    normal), from the face `start` (0 there), by quadrature: the radial
    equilibrium of a shell, d/dz [(1 - tr K z + det K z^2) s33] =
    -[(K11 s11 + 2 K12 s12 + K22 s22) - det K z (s11 + s22)], with
    stress(z) = (s11, s22, s12) in the same axes."""
    k = np.asarray(hessian, float)
    tr, det = np.trace(k), np.linalg.det(k)
    def load(zeta):
        s11, s22, s12 = stress(zeta)
        return (k[0, 0] * s11 + 2 * k[0, 1] * s12 + k[1, 1] * s22) - det * zeta * (s11 + s22)
    return np.array([-quad(load, start, zz, epsabs=0, epsrel=1e-13)[0] / (1 - tr * zz + det * zz * zz) for zz in z])


@pytest.mark.parametrize("kind", [4, 8])
@pytest.mark.parametrize("reversed_order", [False, True])
@pytest.mark.parametrize("hessian", [
    ((0.2, 0.0), (0.0, -0.08)),
    ((0.2, 0.06), (0.06, 0.05)),   # twist: the element takes a principal frame
    ((0.1, 0.03), (0.03, 0.1)),    # twist with equal kxx, kyy
    ((0.0, 0.1), (0.1, 0.0)),      # a twisted strip along x
])
def test_doubly_curved_membrane_term_pairs_each_stress_with_its_axis(job, kind, reversed_order, hessian):
    """Nodes on z = (kxx x^2 + kyy y^2)/2 + kxy x y, the element turned 0.3
    rad in the plane, section axes along x, y and z (the host's material
    directions), in-plane stresses s11 = 3 + 2 z, s22 = -1 + 4 z,
    s12 = 1.5 - 3 z through the table and a rigid translation: the normal
    stress is the membrane integral of the whole curvature tensor, twist
    included, with the stress tensor (the radial equilibrium of the shell,
    by quadrature), taken from the face opposite the element normal."""
    nat = QUAD8_NAT if kind == 4 else TRIA6_NAT - 1.0 / 3.0   # centred on the origin, where the slope is 0
    c, s = np.cos(0.3), np.sin(0.3)
    xy = nat @ np.array([[c, s], [-s, c]])
    k = np.array(hessian)
    nodes = np.column_stack([xy, 0.5 * np.einsum("ni,ij,nj->n", xy, k, xy)])
    order = list(range(len(nat)))
    if reversed_order:
        order = QUAD_REVERSED if kind == 4 else TRIA_REVERSED
    thick = [0.3, 0.2, 0.5]
    def stress(x, axes, z):
        return np.array([3 + 2 * z, -1 + 4 * z, 0, 0, 0, 1.5 - 3 * z])   # the table's order: 12 last
    tn, _, tcurv = run_element(nodes, kind, order, [0.0, 45.0, 90.0], thick, lambda x: np.eye(3), stress,
                               lambda x: (np.array([1e-3, 0, 0]), np.zeros(3)))
    z = lt.getsectionzcoord(fortran(np.ones((3, 1)), np.int32), fortran(np.array(thick)[:, None]))[:, 0]
    start = -0.5 if tcurv[2, 2] > 0 else 0.5
    want = invariant_membrane_s33(z, start, k, lambda zz: (3 + 2 * zz, -1 + 4 * zz, 1.5 - 3 * zz))
    assert abs(want).max() > 0.05
    np.testing.assert_allclose(tn, want, rtol=1e-10, atol=1e-12 * abs(want).max())


@pytest.mark.parametrize("curv", [(0.0, 0.0), (0.15, -0.05)])
@pytest.mark.parametrize("kind", [4, 8])
def test_turning_the_element_frame_with_the_angle_keeps_the_results(errors, curv, kind):
    """The element described in a frame turned by a random angle a about
    its normal (coordinates, translations and in-plane rotations turned)
    and called with secangle = a gives the results of the element in the
    section's axes."""
    rng = np.random.default_rng(11)
    kx, ky = curv
    surface = lambda x, y: (kx * x * x + ky * y * y) / 2
    coef = rng.uniform(-1e-3, 1e-3, 9)
    field = lambda x, y: (coef[0] * x, coef[1] * y, coef[2] * x * x + coef[3] * x * y + coef[4] * y * y,
                          coef[5] + coef[6] * x, coef[7] + coef[8] * y)
    nat = QUAD8_NAT if kind == 4 else TRIA6_NAT - 1 / 3
    for a in rng.uniform(-np.pi, np.pi, 3):
        for gpid in range(1, 4):
            args = model([30.0, -45.0, 90.0], [0.3, 0.4, 0.3], [PAGANO_PLY] * 3, field, kind=kind, gpid=gpid,
                         coords=np.column_stack([nat, surface(nat[:, 0], nat[:, 1])]).T, curv=curv)
            args = linear_membrane_stresses(args, [0.3, 0.4, 0.3], 3)
            want = recover(args)
            c, s = np.cos(a), np.sin(a)
            turn = np.array([[c, -s], [s, c]])      # section components to element components
            nc, nm = args["nodalcoords"].copy(), args["nodesmotion"].copy()
            nc[:2] = np.einsum("ij,jkl->ikl", turn, nc[:2])
            nm[:2] = np.einsum("ij,jkl->ikl", turn, nm[:2])
            nm[3:5] = np.einsum("ij,jkl->ikl", turn, nm[3:5])
            got = recover(args, nodalcoords=fortran(nc), nodesmotion=fortran(nm), secangle=a)
            for g, w in zip(got, want):
                np.testing.assert_allclose(g, w, rtol=0, atol=1e-10 * abs(w).max())


@pytest.mark.parametrize("curv", [(0.0, 0.0), (0.15, -0.05)])
@pytest.mark.parametrize("kind", [4, 8])
def test_other_face_shears_alike_with_and_without_the_normal_stress(errors, curv, kind):
    """Seen from its other face (secfacing -1), the element's shear
    stresses are the same whether or not the normal stress is recovered in
    the same call, and they equal those of the section in its own view
    (the element turned over: z, y and the curvatures change sign, the
    rotations turn with the axes)."""
    kx, ky = curv
    coef = np.random.default_rng(3).uniform(-1e-3, 1e-3, 9)
    field = lambda x, y: (coef[0] * x, coef[1] * y, coef[2] * x * x + coef[3] * x * y + coef[4] * y * y,
                          coef[5] + coef[6] * x, coef[7] + coef[8] * y)
    nat = QUAD8_NAT if kind == 4 else TRIA6_NAT - 1 / 3
    coords = np.column_stack([nat, (kx * nat[:, 0] ** 2 + ky * nat[:, 1] ** 2) / 2]).T
    for gpid in (1, 2):
        args = model([30.0, -45.0, 90.0], [0.3, 0.4, 0.3], [PAGANO_PLY] * 3, field, kind=kind, gpid=gpid,
                     coords=coords, curv=curv)
        _, both = recover(args, secfacing=-1)
        _, alone = recover(args, secfacing=-1, itnsflag=0)
        np.testing.assert_array_equal(alone, both)
        # The section's own view: (x, y, z) -> (x, -y, -z); the motions
        # (u, v, w, rotation 1, rotation 2) turn as vectors.
        nc, nm = args["nodalcoords"].copy(), args["nodesmotion"].copy()
        nc[1:3] *= -1.0
        nm[1:3] *= -1.0
        nm[4] *= -1.0
        _, own = recover(args, nodalcoords=fortran(nc), nodesmotion=fortran(nm),
                         elemcurvatures=fortran(-args["elemcurvatures"]))
        np.testing.assert_allclose(both, own, rtol=0, atol=1e-12 * abs(own).max())


@pytest.mark.parametrize("kind", [4, 8])
@pytest.mark.parametrize("radius", [1e10, 300.0])
def test_element_framed_along_the_reference_is_recovered_as_it_stands(job, kind, radius):
    """A model turned and moved at random whose elements are framed along
    the section's reference direction (first ply at 0, the material normal
    the element's e3): the workflow's results are, to the bit, those of the
    recovery called on the element's own tables without a turn."""
    from scipy.spatial.transform import Rotation
    rng = np.random.default_rng(kind + int(radius))
    q = Rotation.from_rotvec(rng.uniform(-np.pi, np.pi, 3)).as_matrix()
    shift = rng.uniform(-50, 50, 3)
    nodes = cylinder(kind, radius, 0.0, 10.0) @ q.T + shift
    hoop = cylinder_axes(radius, "hoop")

    def axes(x):   # along the hoop, the normal towards the axis (e3 of this numbering)
        a = hoop(q.T @ (x - shift))
        return q @ np.column_stack([a[:, 0], -a[:, 1], -a[:, 2]])

    def motion(x):
        y = q.T @ (x - shift)
        return q @ np.array([1e-4 * y[1], -2e-4 * y[0], 1e-4 * y[0] + 1e-5 * y[1] ** 2]), q @ np.array([1e-6, 2e-6, 0])

    tn, ts, tcurv = run_element(nodes, kind, list(range(8 if kind == 4 else 6)), [0.0, 45.0], [0.6, 0.4], axes,
                                lambda x, a, z: np.array([50 + 10 * z, -20 + 5 * z, 0, 3.0, 0, 0]), motion)
    assert tcurv[2] @ axes(nodes[0])[:, 2] > 0.99
    args = {name: getattr(sdat, name) for name in ("sestress", "sehmatrix", "sefmatrix", "plyorientation",
                                                   "plythickness", "plyzcoord")}
    tn0, ts0 = el.getshelltransversestresses(
        fortran(np.zeros_like(sdat.tnormalstress)), fortran(np.zeros_like(sdat.tshearstress)), ndat.nodalcoords,
        ndat.nodesmotion, plyelastic=fortran(mdat.peprops[:9]), elemsectionpoints=sdat.nsectionpoints,
        elemcurvatures=edat.elemcurvatures, elemkind=edat.elemkind, sectionlist=mdat.matidlist, elemid=1, gpid=1,
        secid=1, itnsflag=1, itshrflag=1, **args)
    assert abs(tn).max() > 0 and abs(ts).max() > 0
    np.testing.assert_array_equal(tn, tn0[:, 0])
    np.testing.assert_array_equal(ts[:, :, 0], ts0[:, :, 0, 0])


# ------------------------------------- one physical state, any reference

def turn2(a):
    c, s = np.cos(a), np.sin(a)
    return np.array([[c, -s], [s, c]])


def principal(k1, k2, deg):
    """The curvature tensor with the principal curvatures k1, k2, the first
    along deg degrees from the element's 1-axis."""
    r = turn2(np.radians(deg))
    return r @ np.diag([k1, k2]) @ r.T


STACKS = {"[0/90]s": [0.0, 90.0, 90.0, 0.0], "[45/-45]s": [45.0, -45.0, -45.0, 45.0],
          "[30/-60/0]": [30.0, -60.0, 0.0], "[45/-45/0/90]s": [45.0, -45.0, 0.0, 90.0, 90.0, 0.0, -45.0, 45.0]}
SURFACES = {"cylinder": principal(-0.01, 0.0, 35.0), "sphere": principal(-0.01, -0.01, 0.0),
            "saddle": principal(0.01, -0.01, 0.0), "twisted strip": np.array([[0.0, 0.01], [0.01, 0.0]]),
            "doubly curved": principal(-0.01, -0.004, 20.0)}
REFERENCES = [0.0, 15.0, 30.0, 45.0, 60.0, 90.0]


def quadric_state(kind, k, phys, facing, ref_deg, size=4.0, stress=True, ply=T300, radius_scale=1.0):
    """One element whose nodes lie on z = x.K.x/2 (element axes; 4-node
    shells with their mid-side slots), CFRP plies of 0.25 mm at the angles
    `phys` from the element's 1-axis, and one physical state: a transverse
    motion growing along 20 degrees (shear forces and their gradients) and
    the in-plane stress S0 + z S1 (element axes, z along e3); the section's
    reference at ref_deg from the element's 1-axis, its normal e3 (facing
    1) or -e3 (-1), the ply angles and the stresses written in its axes."""
    nat = TRIA6_NAT - 1 / 3 if kind == 8 else QUAD8_NAT
    xy = size * nat
    coords = np.column_stack([xy, 0.5 * np.einsum("ni,ij,nj->n", xy, k, xy)]).T
    d = np.array([np.cos(np.radians(20.0)), np.sin(np.radians(20.0))])
    field = lambda x, y: (1e-5 * x, -2e-5 * y, 1e-4 * (d @ (x, y)) + 3e-6 * (d @ (x, y)) ** 2, 0.0, 0.0)
    angles = [(p - ref_deg) * facing for p in phys]
    thick = [0.25] * len(phys)
    curv = np.linalg.eigvalsh(k) if np.any(k) else (0.0, 0.0)
    args = model(angles, thick, [ply] * len(phys), field, kind=kind, coords=coords, curv=tuple(curv))
    a = np.radians(ref_deg)
    t1 = np.array([np.cos(a), np.sin(a)])
    t2 = facing * np.array([-t1[1], t1[0]])        # n x t1 with n = facing e3
    s0, s1 = np.array([[80.0, 15.0], [15.0, -30.0]]), np.array([[10.0, -4.0], [-4.0, 6.0]])
    zs = section_points(thick, 3)
    table = np.zeros((6, len(zs), 4, 1))
    if stress:
        for p, z in enumerate(zs):
            s = s0 + facing * z * s1
            table[:, p, :, 0] = np.array([t1 @ s @ t1, t2 @ s @ t2, 0, t1 @ s @ t2, 0, 0])[:, None]   # Nye
    args["sestress"] = fortran(table)
    return dict(args, secangle=a, secfacing=facing)


@pytest.mark.parametrize("kind", [4, 8, 1])
@pytest.mark.parametrize("surface", list(SURFACES))
def test_one_physical_state_gives_one_answer_at_any_reference(errors, kind, surface):
    """The normal stress and the ply shears (ply axes) of one physical state
    do not depend on the direction the section's plies are measured from,
    for every stack and both faces, at every in-plane point."""
    for stack, phys in STACKS.items():
        for facing in (1, -1):
            normal, shears = [], []
            for ref in REFERENCES:
                for gpid in (1, 3):
                    tn, ts = recover(quadric_state(kind, SURFACES[surface], phys, facing, ref), gpid=gpid)
                    normal.append(tn[:, 0])
                    shears.append(ts[:, :, gpid - 1, 0])
            normal, shears = np.array(normal), np.array(shears).reshape(len(REFERENCES), 2, -1)
            assert abs(normal).max() > 0.01 and abs(shears).max() > 0.1
            np.testing.assert_allclose(normal, np.broadcast_to(normal[0], normal.shape), rtol=0,
                                       atol=1e-9 * abs(normal).max(), err_msg=f"{stack} facing {facing}")
            np.testing.assert_allclose(shears, np.broadcast_to(shears[0], shears.shape), rtol=0,
                                       atol=1e-9 * abs(shears).max(), err_msg=f"{stack} facing {facing}")
    assert int(errors.errstat) == 0


def elastic_sigma_r(shape, radius, h, hoop, meridian):
    """The radial stress of a thick shell under the in-plane stresses
    hoop(r), meridian(r), free at the inner face: a cylinder,
    (r s_r)' = s_hoop, or a sphere, (r^2 s_r)' = r (s_hoop + s_meridian),
    integrated by quadrature."""
    r0 = radius - h / 2
    if shape == "cylinder":
        return lambda r: quad(hoop, r0, r, epsabs=0, epsrel=1e-13)[0] / r
    return lambda r: quad(lambda q: q * (hoop(q) + meridian(q)), r0, r, epsabs=0, epsrel=1e-13)[0] / r ** 2


@pytest.mark.parametrize("shape", ["cylinder", "sphere"])
@pytest.mark.parametrize("slenderness", [10.0, 50.0, 400.0])
@pytest.mark.parametrize("ref", [0.0, 30.0, 45.0])
@pytest.mark.parametrize("kind", [4, 8])
def test_thick_cylinder_and_sphere_follow_elasticity(errors, shape, slenderness, ref, kind):
    """A [0/90/45/-45] shell of h = 1 mm and R = slenderness h, outward
    normal, its hoop 25 degrees from the element's 1-axis and the section's
    reference at `ref` from the hoop; the in-plane stresses (hoop, meridian /
    axial, and an in-plane shear) linear through every ply, no motion but a
    rigid translation: the normal stress is the radial stress of thick
    elasticity."""
    h = 1.0
    radius = slenderness * h
    phys = [0.0, 90.0, 45.0, -45.0]    # from the hoop
    thick = [h / 4] * 4
    k = principal(-1 / radius, 0.0 if shape == "cylinder" else -1 / radius, 25.0)
    nat = TRIA6_NAT - 1 / 3 if kind == 8 else QUAD8_NAT
    xy = 3.0 * nat
    coords = np.column_stack([xy, 0.5 * np.einsum("ni,ij,nj->n", xy, k, xy)]).T
    args = model([p - ref for p in phys], thick, [T300] * 4, lambda x, y: (1e-3, 0.0, 0.0, 0.0, 0.0), kind=kind,
                 coords=coords, curv=tuple(np.linalg.eigvalsh(k)))
    zb = -h / 2 + h / 4 * np.arange(4)
    def ply_of(z):
        return min(int((z + h / 2) // (h / 4)), 3)
    # Per ply: hoop 100 + 40 i + 60 (z - zb_i), meridian -20 + 30 i - 50 (z - zb_i), in-plane shear 7 - 12 z.
    hoop_z = lambda z: 100 + 40 * ply_of(z) + 60 * (z - zb[ply_of(z)])
    meri_z = lambda z: -20 + 30 * ply_of(z) - 50 * (z - zb[ply_of(z)])
    t1, t2 = turn2(np.radians(ref)) @ [1.0, 0.0], turn2(np.radians(ref)) @ [0.0, 1.0]   # in hoop axes
    zs = section_points(thick, 3)
    table = np.zeros((6, len(zs), 4, 1))
    for p, z in enumerate(zs):
        i = p // 3
        hz = 100 + 40 * i + 60 * (z - zb[i])
        mz = -20 + 30 * i - 50 * (z - zb[i])
        s = np.array([[hz, 7 - 12 * z], [7 - 12 * z, mz]])    # hoop axes
        table[:, p, :, 0] = np.array([t1 @ s @ t1, t2 @ s @ t2, 0, t1 @ s @ t2, 0, 0])[:, None]   # Nye
    tn, _ = recover(dict(args, sestress=fortran(table)), secangle=np.radians(25.0 + ref))
    sigma_r = elastic_sigma_r(shape, radius, h, lambda r: hoop_z(r - radius), lambda r: meri_z(r - radius))
    want = np.array([sigma_r(radius + z) for z in args["plyzcoord"][:, 0]])
    assert int(errors.errstat) == 0
    assert abs(want).max() > 0.5 / slenderness
    np.testing.assert_allclose(tn[:, 0], want, rtol=0, atol=1e-6 * abs(want).max())


def shear_force_part(kind, phys, ref, scale, flat=False):
    """The normal stress and the ply shears of the state of quadric_state
    without membrane stress on the doubly curved surface scaled by 1/scale
    (R = 100 scale mm), recovered as a curved element or (flat) with the
    flat tables of the same element."""
    args = quadric_state(kind, SURFACES["doubly curved"] / scale, phys, 1, ref, stress=False)
    if flat:
        args["elemcurvatures"] = fortran(np.zeros((2, 1)))
    tn, ts = recover(args, gpid=2)
    return np.concatenate([tn[:, 0], ts[:, :, 1, 0].ravel()])


@pytest.mark.parametrize("stack", list(STACKS))
@pytest.mark.parametrize("ref", [0.0, 30.0])
@pytest.mark.parametrize("kind", [4, 8])
def test_curved_tables_tend_to_the_flat_ones(errors, stack, ref, kind):
    """Under a shear-force field along 20 degrees the curved element's
    normal stress and ply shears equal the flat element's within 1e-6 at
    R = 1e9 mm, and differ from them at R = 1e4, 1e5, 1e6 mm by the
    curvature's own effect, falling with 1/R: no jump where an element
    turns from flat to curved."""
    phys = STACKS[stack]
    flat = shear_force_part(kind, phys, ref, 1.0, flat=True)
    assert abs(flat).max() > 0.1
    far = shear_force_part(kind, phys, ref, 1e7)
    np.testing.assert_allclose(far, flat, rtol=0, atol=1e-6 * abs(flat).max())
    gaps = [abs(shear_force_part(kind, phys, ref, scale) - flat).max() for scale in (1e2, 1e3, 1e4)]
    assert gaps[0] < 0.05 * abs(flat).max()
    for near, farther in zip(gaps, gaps[1:]):
        assert near / farther == pytest.approx(10.0, rel=0.02)
    assert int(errors.errstat) == 0


@pytest.mark.parametrize("surface", ["cylinder", "doubly curved"])
@pytest.mark.parametrize("kind", [4, 8])
@pytest.mark.parametrize("reversed_order", [False, True])
def test_curved_panels_through_the_workflow_at_any_reference(job, surface, kind, reversed_order):
    """A [45/-45/0/90]s panel of R = 100 mm (on a cylinder, or doubly curved
    with k2 = 0.4 k1 and its principal axes 20 degrees off the element's)
    through the workflow: the points recorded, the frames built at the end
    of the initialisation step, the node motions handed over (a uniform
    motion along the normal and a transverse shear field), and every point
    evaluated by gen_damage with the matching stress, strengths of 60 MPa.
    The host's material directions at each point lie in the surface's
    tangent plane there, the reference at 0, 30 or 45 degrees from the first
    principal direction, the ply angles written from it: the normal stress,
    the ply shears and every point's record (ply stress, flags, efforts) are
    the same."""
    k = SURFACES[surface] * (0.01 / abs(SURFACES[surface]).max())
    nat = TRIA6_NAT - 1 / 3 if kind == 8 else QUAD8_NAT
    xy = 10.0 * nat
    nodes = np.column_stack([xy, 0.5 * np.einsum("ni,ij,nj->n", xy, k, xy)])
    order = list(range(len(nat)))
    if reversed_order:
        order = QUAD_REVERSED if kind == 4 else TRIA_REVERSED
    phys = STACKS["[45/-45/0/90]s"]
    thick = [0.25] * len(phys)
    first = np.radians(35.0 if surface == "cylinder" else 20.0)    # the first principal direction
    def normal(x):
        n = np.array([-(k @ x[:2])[0], -(k @ x[:2])[1], 1.0])
        return n / np.linalg.norm(n)
    d = np.array([np.cos(np.radians(20.0)), np.sin(np.radians(20.0))])
    motion = lambda x: (2e-3 * normal(x) + 1e-3 * (d @ x[:2]) * np.array([0, 0, 1.0]), np.zeros(3))
    def principal_axes(x):
        """(u, v, n) at a point of the surface: u the first principal
        direction projected onto the tangent plane."""
        n = normal(x)
        u = np.array([np.cos(first), np.sin(first), 0.0])
        u = u - (u @ n) * n
        u /= np.linalg.norm(u)
        return u, np.cross(n, u), n
    # The physical in-plane stress in (u, v): hoop-like 100 MPa, 30 MPa
    # across, 12 MPa shear, varying through the thickness.
    s_at = lambda z: np.array([[100.0 + 20 * z, 12.0], [12.0, 30.0 - 8 * z]])
    results = []
    for ref in (0.0, 30.0, 45.0):
        a = np.radians(ref)
        def axes_at(x, a=a):
            u, v, n = principal_axes(x)
            t1 = np.cos(a) * u + np.sin(a) * v
            return np.column_stack([t1, np.cross(n, t1), n])
        def stress_at(x, ax, z):
            u, v, _ = principal_axes(x)
            s3 = sum(s_at(z)[i, j] * np.outer(b1, b2) for i, b1 in enumerate((u, v)) for j, b2 in enumerate((u, v)))
            return np.array([ax[:, 0] @ s3 @ ax[:, 0], ax[:, 1] @ s3 @ ax[:, 1], 0.0, 0, 0, ax[:, 0] @ s3 @ ax[:, 1]])
        end_job()
        tn, ts, _ = run_element(nodes, kind, order, [p - ref for p in phys], thick, axes_at, stress_at, motion,
                                strength=60.0, criteria=(1, 2, 1, 1, 0))
        centre = axes_at(np.zeros(3))
        tractions = [ply_tractions(ts[:, :, g], [p - ref for p in phys], centre, 3) for g in range(3)]
        records = np.array([run_element.states[key][list(range(20)) + [23, 24, 25]]
                            for key in sorted(run_element.states)])
        results.append((tn, np.array(tractions), records))
    tn0, tr0, rec0 = results[0]
    assert abs(tn0).max() > 0.1 and abs(tr0).max() > 0.1
    flags = rec0[:, 6:11]
    assert flags.any() and not flags.all()     # some points fail, others not
    for tn, tr, rec in results[1:]:
        np.testing.assert_allclose(tn, tn0, rtol=0, atol=1e-9 * abs(tn0).max())
        np.testing.assert_allclose(tr, tr0, rtol=0, atol=1e-9 * abs(tr0).max())
        np.testing.assert_array_equal(rec[:, 6:12], rec0[:, 6:12])              # flags
        for col in range(rec0.shape[1]):   # ply stress, efforts, residual factors, fracture angles
            np.testing.assert_allclose(rec[:, col], rec0[:, col], rtol=0, atol=1e-9 * max(abs(rec0[:, col]).max(), 1))


@pytest.mark.parametrize("kind", [8, 4])
@pytest.mark.parametrize("radius, half", [(100.0, 10.0), (30.0, 1.5)])
@pytest.mark.parametrize("tilt", [0.3, 1.2])
@pytest.mark.parametrize("layup", ["cross", "angle"])
def test_descriptions_agree_where_the_frame_plane_leans(job, kind, radius, half, tilt, layup):
    """On a circular cylinder a triangle's frame, taken at its centroid,
    has a normal that leans off the cylinder's (the quadratic interpolation
    of the circle); the host's material directions at the points lie in the
    cylinder's tangent planes.  The [0/90] laminate described from the hoop
    and the [90/0] one from the axis still give the same ply shears and
    normal stress: the directions are carried into the element's plane by a
    turn, which keeps the angle between them."""
    nodes = cylinder(kind, radius, tilt, half)
    order = list(range(8 if kind == 4 else 6))
    tractions, normals = [], []
    for angles, reference in DESCRIPTIONS[layup]:
        axes_at = cylinder_axes(radius, reference)
        tn, ts, tcurv = run_element(nodes, kind, order, angles, [1.0, 1.0], axes_at, lambda x, a, z: np.zeros(6),
                                    normal_shear(radius, 1.0, bend=1e-5))
        centre = nodes[:len(order)].mean(axis=0)
        tractions.append([ply_tractions(ts[:, :, g], angles, axes_at(centre), 3) for g in range(3)])
        normals.append(tn)
    if kind == 8:
        assert abs(tcurv[2, 1]) > 1e-8     # the frame normal leans toward the axis
    tractions, normals = np.array(tractions), np.array(normals)
    np.testing.assert_allclose(tractions[1], tractions[0], rtol=0, atol=1e-9 * abs(tractions).max())
    np.testing.assert_allclose(normals[1], normals[0], rtol=0, atol=1e-9 * abs(normals).max())
