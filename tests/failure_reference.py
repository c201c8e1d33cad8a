"""Independent numpy references for the failure-criteria tests.

Stress tensors are turned with scipy rotations (R^T S R), the action-plane
and kink-plane tractions read off the turned tensor, and the failure
functions written out in numpy from the published forms (Puck & Schuermann
2002, Pinho et al. 2012 for LaRC05, Davila, Camanho & Rose 2005 for LaRC04,
the VDI 2014 guideline form of Puck).  Lamina data: WWFE-I (Soden, Hinton &
Kaddour 1998), MPa.
"""
import math
from fractions import Fraction

import numpy as np
from scipy.spatial.transform import Rotation

DEG = math.pi / 180.0
EPS = float(np.finfo(float).eps)

# name: E1, E2, G12, nu12, Xt, Xc, Yt, Yc, S
WWFE = {
    "T300/BSL914C": (138000.0, 11000.0, 5500.0, 0.28, 1500.0, 900.0, 27.0, 200.0, 80.0),
    "AS4/3501-6": (126000.0, 11000.0, 6600.0, 0.28, 1950.0, 1480.0, 48.0, 200.0, 79.0),
    "E-glass/LY556": (53480.0, 17700.0, 5830.0, 0.278, 1140.0, 570.0, 35.0, 114.0, 72.0),
    "E-glass/MY750": (45600.0, 16200.0, 5830.0, 0.278, 1280.0, 800.0, 40.0, 145.0, 73.0),
}


class Lamina:
    def __init__(self, name):
        self.name = name
        (self.e1, self.e2, self.g12, self.nu12, self.xt, self.xc, self.yt, self.yc, self.s) = WWFE[name]
        # Through-thickness shear strength: the transverse shear strength of
        # a 53 degree fracture angle (LaRC form), used where a criterion
        # needs an X23.
        a0 = 53.0 * DEG
        self.x23 = self.yc * math.cos(a0) * (math.sin(a0) + math.cos(a0) / math.tan(2 * a0))


LAMINAE = [Lamina(n) for n in WWFE]


def tensor(s11, s22, s33, s12, s13, s23):
    return np.array([[s11, s12, s13], [s12, s22, s23], [s13, s23, s33]], dtype=float)


def turned(t, axis, angle):
    """R^T t R for the right-handed rotation by `angle` about `axis`."""
    r = Rotation.from_rotvec(np.asarray(axis, float) * angle).as_matrix()
    return r.T @ t @ r


def action_plane(theta, s22, s33, s12, s13, s23):
    """(sigma_n, tau_n1, tau_nt) on the 1-2 plane turned by theta about the
    fibre axis: the face normal to the turned 3-axis."""
    theta = np.atleast_1d(np.asarray(theta, float))
    t = tensor(0.0, s22, s33, s12, s13, s23)
    axes = np.zeros((theta.size, 3))
    axes[:, 0] = theta
    r = Rotation.from_rotvec(axes).as_matrix()
    tp = np.einsum("kji,jl,klm->kim", r, t, r)  # R^T t R for every angle
    return np.array([tp[:, 2, 2], tp[:, 0, 2], tp[:, 1, 2]])


def scan_angles(xlow, xup, dx):
    """The abscissae of a scan, summed the way the search sums them."""
    xs = []
    x = xlow
    while x <= xup:
        xs.append(x)
        x = x + dx
    return np.array(xs)


def larc_constants(a0_deg, yc, sl):
    a0 = a0_deg * DEG
    eta_t = -1.0 / math.tan(2 * a0)
    st = yc * math.cos(a0) * (math.sin(a0) + math.cos(a0) / math.tan(2 * a0))
    return st, eta_t, eta_t * sl / st


# ----------------------------------------------------------- failure functions

def f_puck(tr, yt, yc, sl, gp=(0.3, 0.2, 0.15, 0.15)):
    sn, t1, tt = tr
    ptlp, ptln, pttp, pttn = gp
    ra = yc / (2 * (1 + pttn))
    tau2 = tt ** 2 + t1 ** 2
    safe = np.where(tau2 > 0, tau2, 1.0)
    cp = np.where(tau2 > 0, (pttp * tt ** 2 / ra + ptlp * t1 ** 2 / sl) / safe, 0.0)
    cn = np.where(tau2 > 0, (pttn * tt ** 2 / ra + ptln * t1 ** 2 / sl) * sn / safe, 0.0)
    shear = (tt / ra) ** 2 + (t1 / sl) ** 2
    fp = cp * sn + np.sqrt(((1 / yt - cp) * sn) ** 2 + shear)
    fn = np.sqrt(shear + cn ** 2) + cn
    return np.where(sn >= 0, fp, fn)


def f_larc05(tr, yt, yc, sl, a0=53.0):
    sn, t1, tt = tr
    st, eta_t, eta_l = larc_constants(a0, yc, sl)
    return (tt / (st - eta_t * sn)) ** 2 + (t1 / (sl - eta_l * sn)) ** 2 + (np.maximum(sn, 0) / yt) ** 2


def f_larc04(tr, yc, sl, a0=53.0):
    sn, t1, tt = tr
    st, eta_t, eta_l = larc_constants(a0, yc, sl)
    return (tt / (st - eta_t * sn)) ** 2 + (t1 / (sl - eta_l * sn)) ** 2


def f_camanho(tr, yt, sl, st, a0=53.0):
    sn, t1, tt = tr
    eta_t = -1.0 / (2 * math.tan(2 * a0 * DEG))
    eta_l = eta_t * sl / st
    kappa = (st ** 2 - yt ** 2) / (yt * st)
    lam = 2 * eta_l * st / sl - kappa
    fneg = np.sqrt((t1 / (sl - eta_l * sn)) ** 2 + (tt / (st - eta_t * sn)) ** 2)
    n = sn / st
    # A negative quadratic form (inside the envelope) counts as 0.
    fpos = np.sqrt(np.maximum(n ** 2 + lam * n * (t1 / sl) ** 2 + kappa * n + (t1 / sl) ** 2 + (tt / st) ** 2, 0.0))
    return np.where(sn <= 0, fneg, fpos)


def f_wiegand(tr, yt, yc, sl, a0=53.0):
    sn, t1, tt = tr
    st = yc / (2 * math.tan(a0 * DEG))
    eta_t = -1.0 / (2 * math.tan(2 * a0 * DEG))
    eta_l = eta_t * sl / st
    shear = (tt / (st - eta_t * sn)) ** 2 + (t1 / (sl - eta_l * sn)) ** 2
    return np.where(sn < 0, np.sqrt(shear), np.sqrt(shear + (sn / yt) ** 2))


def f_spc3d(theta, tr, yt22, yc22, yt33, yc33, xt12, xt13, xt23, xcs=None, gp=(0.3, -0.3)):
    sn, t1, tt = tr
    xc12, xc13, xc23 = xcs if xcs is not None else (xt12, xt13, xt23)
    g1, g2 = gp
    k = np.abs(np.sin(2 * theta))
    c, s = np.cos(theta), np.sin(theta)
    a = sn / (xt23 * k + s ** 2 * yt22 + c ** 2 * yt33)
    cc = tt / ((yt22 + yt33) * k + xt23)
    b = t1 / (np.abs(s) * xt12 + np.abs(c) * xt13)
    fpos = g1 * a + np.sqrt((1 - g1) ** 2 * a ** 2 + cc ** 2 + b ** 2)
    an = g2 * sn / (xc23 * k + c ** 2 * yc33 + s ** 2 * yc22)
    cn = tt / ((yc33 + yc22) * k + xc23)
    bn = t1 / (np.abs(s) * xc12 + np.abs(c) * xc13)
    fneg = np.sqrt(an ** 2 + cn ** 2 + bn ** 2) + an
    return np.where(sn >= 0, fpos, fneg)


def spc3d_planes(s22, s33, s23, xlow, xup, roots=True):
    """The planes SPC3D takes besides its search: every multiple of 90
    degrees, both limits, and (roots true) 1e-7 rad either side of the
    angles where the normal stress changes sign (within [xlow, xup]; see
    normal_stress_root_planes)."""
    right = [k * 90.0 * DEG for k in range(math.floor(xlow / (0.5 * math.pi)) - 1,
                                            math.ceil(xup / (0.5 * math.pi)) + 2)]
    planes = np.array(right + [xlow, xup])
    planes = planes[(planes >= xlow) & (planes <= xup)]
    if not roots:
        return planes
    return np.concatenate([planes, normal_stress_root_planes(s22, s33, s23, xlow, xup)])


def normal_stress_quadratic(s22, s33, s23):
    """The normal stress s33 c^2 + s22 s^2 - 2 s23 s c over c^2, the
    quadratic a t^2 - 2 b t + c in t = tan theta, with its coefficients
    scaled to the largest (so that no square of a tiny or huge stress
    underflows or overflows), and its reduced discriminant b^2 - a c (None
    for the zero stress)."""
    m = max(abs(s22), abs(s33), abs(s23))
    if not m > 0.0:
        return None
    a, b, c = s22 / m, s23 / m, s33 / m
    return a, b, c, b * b - a * c


def normal_stress_roots_in_doubt(s22, s33, s23):
    """Whether the normal stress has a sign change that rounding decides:
    the discriminant s23^2 - s22 s33 is within rounding of 0 (formed in
    floating point it is a difference of two nearly equal numbers), or its
    sign in floating point is not the exact one (exact rationals).  There
    the two roots are (nearly) one, and a search in floating point may take
    the planes about them or not; both are right."""
    q = normal_stress_quadratic(s22, s33, s23)
    if q is None:
        return False
    a, b, c, disc = q
    exact = Fraction(s23) ** 2 - Fraction(s22) * Fraction(s33)
    near = abs(disc) <= 8 * EPS * (b * b + abs(a * c))
    return near or (exact > 0) != (disc > 0)


def normal_stress_root_planes(s22, s33, s23, xlow, xup):
    """The planes 1e-7 rad either side of the angles where the normal stress
    s33 c^2 + s22 s^2 - 2 s23 s c changes sign (within [xlow, xup]): the
    roots of a t^2 - 2 b t + c (normal_stress_quadratic) by the stable
    quadratic formula, t = q/a and c/q with q = b + sign(b) sqrt(b^2 - a c),
    as the angles atan2(q, a) and atan2(c, q), which no tiny or vanishing
    coefficient spoils."""
    q = normal_stress_quadratic(s22, s33, s23)
    if q is None or not q[3] > 0.0:
        return np.array([])
    a, b, c, disc = q
    qq = b + math.copysign(math.sqrt(disc), b)
    planes = []
    for root in (math.atan2(qq, a), math.atan2(c, qq)):
        for k in range(-2, 4):
            planes += [root + k * math.pi - 1e-7, root + k * math.pi + 1e-7]
    return np.array([x for x in planes if xlow <= x <= xup])


def f_vdi(tr, yt, yc, sl, gp=(0.3, 0.3, 0.25, 0.25)):
    sn, t1, tt = tr
    ptlp, ptln, pttp, pttn = gp
    ra = yc / (2 * (1 + pttn))
    big = np.abs(tt) > 1e-6
    psi = np.arctan(np.where(big, t1 / np.where(big, tt, 1.0), 0.0))
    S = np.where(big, np.sin(psi) ** 2, 1.0)
    C = np.where(big, np.cos(psi) ** 2, 3.749399456654644e-33)
    shear = (tt / ra) ** 2 + (t1 / sl) ** 2
    q = pttp * C / ra + ptlp * S / sl
    fp = q * sn + np.sqrt(((1 / yt - q) * sn) ** 2 + shear)
    c = (pttn * C / ra + ptln * S / sl) * sn
    fn = c + np.sqrt(shear + c ** 2)
    return np.where(sn >= 0, fp, fn)


def vdi_weakening(effort, s11, xt, xc, m=0.5, s=0.5):
    """The effort weakened by the fibre exposure e: the load ray through
    (e, effort) meets the weakening ellipse ((x - s)/a)^2 + eta^2 = 1 from
    (s, 1) to (1, m) where r = effort/e lies in [m, 1/s]; below m it meets
    fibre fracture (x = 1) first, and the weakened effort is e."""
    eff = s11 / xt if s11 >= 0 else -s11 / xc
    r = 1e6 if eff <= 1e-6 else effort / eff
    if m <= r <= 1 / s:
        a = (1 - s) / math.sqrt(1 - m ** 2)
        eta = r * (a * math.sqrt((a ** 2 - s ** 2) * r ** 2 + 1) + s) / ((a * r) ** 2 + 1)
        return effort / eta
    if r < m:
        return eff
    return effort


def vdi_ellipse_crossing(effort, eff, m=0.5, s=0.5):
    """The same from the geometry, by bisection on the ray (t e, t effort):
    the stretch t at which it leaves the region below the ellipse
    eta = sqrt(1 - ((x - s)/a)^2) (x >= s) and left of x = 1; the weakened
    effort is 1/t."""
    a = (1 - s) / math.sqrt(1 - m ** 2)

    def inside(t):
        x, y = t * eff, t * effort
        if x >= 1.0:
            return False
        if x <= s:
            return y < 1.0
        return y < math.sqrt(max(1.0 - ((x - s) / a) ** 2, 0.0))

    lo, hi = 0.0, 1.0
    while inside(hi):
        hi *= 2.0
    for _ in range(200):
        mid = 0.5 * (lo + hi)
        lo, hi = (mid, hi) if inside(mid) else (lo, mid)
    return 1.0 / hi


# ------------------------------------------------------------- fibre kinking

def phi_c(sl, xc, eta_l):
    r = sl / xc
    k = r + eta_l
    return math.atan((1 - math.sqrt(1 - 4 * k * r)) / (2 * k))


def misaligned(stress, psi, phi0, g12, sign=None):
    """The kink-band frame: turned by psi about the fibre axis, then by the
    misalignment phi = sign(tau12) (phi0 G12 + |tau12|)/(G12 + s11 - s22)
    of the turned (kink-plane) stress about the turned 3-axis (Pinho et al.
    2012; sign +1 at tau12 = 0, or `sign` where given: see
    kink_shear_in_doubt).  Returns the turned tensor and phi."""
    t = turned(tensor(*stress), (1, 0, 0), psi)
    if sign is None:
        sign = -1.0 if t[0, 1] < 0 else 1.0
    phi = sign * (phi0 * g12 + abs(t[0, 1])) / (g12 + t[0, 0] - t[1, 1])
    return turned(t, (0, 0, 1), phi), phi


def kink_shear_in_doubt(stress, psi):
    """Whether the sign of the kink-plane shear tau12 = s12 cos psi + s13 sin
    psi, and with it the direction of the misalignment, is left to
    rounding: |tau12| within rounding of 0 (64 eps (|s12| + |s13|)), as at
    psi = 45 degrees with s12 = -s13, where cos and sin of the angle in
    floating point decide the sign.  Either sign is then right."""
    s12, s13 = stress[3], stress[4]
    tau = s12 * math.cos(psi) + s13 * math.sin(psi)
    return abs(tau) <= 64 * EPS * (abs(s12) + abs(s13))


def kink_signs(stress, psi):
    """The signs of the misalignment to try on the kink plane psi: the
    reference's own (None), or both where rounding decides it."""
    return (-1.0, 1.0) if kink_shear_in_doubt(stress, psi) else (None,)


def larc04_planes(stress):
    """The kink planes of LaRC04: the two principal planes of the transverse
    stress (from its eigenvectors) and the plane of the largest
    transverse-plane shear resultant sqrt(s12^2 + s13^2)."""
    s11, s22, s33, s12, s13, s23 = stress
    _, vec = np.linalg.eigh(np.array([[s22, s23], [s23, s33]]))
    principal = [math.atan2(v[1], v[0]) for v in vec.T]
    return principal + [math.atan2(s13, s12)]


def larc04_fibre(stress, lam, gc=None, a0=53.0):
    """LaRC04 fibre kinking: the largest index over the kink planes."""
    st, eta_t, eta_l = larc_constants(a0, lam.yc, lam.s)
    pc = phi_c(lam.s, lam.xc, eta_l)
    phi0 = pc - lam.xc * pc / lam.g12
    g = gc[0] / gc[1] if gc is not None and gc[0] != 0 and gc[1] != 0 else 0.3499999940395355
    best = -math.inf
    for psi in larc04_planes(stress):
        m, _ = misaligned(stress, psi, phi0, lam.g12)
        m22, m12, m13 = m[1, 1], m[0, 1], m[0, 2]
        if m22 < 0:
            f = (m12 / (lam.s - eta_l * m22)) ** 2
        else:
            r = m22 / lam.yt
            # Pinho et al. (NASA/TM-2005-213530): (Lambda23 tau^2 + chi(g12)) /
            # chi(g12u), chi = tau^2/G12 for linear shear.
            lam23 = 2 * (1 / lam.e2 - lam.nu12 ** 2 / lam.e1)
            f = (1 - g) * r + g * r * r + (lam23 * m13 ** 2 + m12 ** 2 / lam.g12) / (lam.s ** 2 / lam.g12)
        best = max(best, f)
    return best


def turned_about_fibre(stress, angle):
    """The Nye stress of the same physical state in axes turned by `angle`
    about the fibre axis."""
    t = turned(tensor(*stress), (1, 0, 0), angle)
    return (t[0, 0], t[1, 1], t[2, 2], t[0, 1], t[0, 2], t[1, 2])


def kink_larc05(stress, psi, lam, a0=53.0, sign=None):
    st, eta_t, eta_l = larc_constants(a0, lam.yc, lam.s)
    pc = phi_c(lam.s, lam.xc, eta_l)
    phi0 = pc - lam.xc * pc / lam.g12
    m, _ = misaligned(stress, psi, phi0, lam.g12, sign)
    sn, t1, tt = m[1, 1], m[0, 1], m[1, 2]
    return (tt / (st - eta_t * sn)) ** 2 + (t1 / (lam.s - eta_l * sn)) ** 2 + (max(sn, 0) / lam.yt) ** 2


def kink_larc05_is(stress, psi, xc11, x12, x23, g12, sl_a, sl_b, st, yt_a, yt_b, a0=53.0):
    """LaRC05 kinking with in-situ strengths on the kink plane psi: the shear
    strength sl_b cos^2 phi + sl_a sin^2 phi and the transverse tensile
    strength yt_b cos^2 phi + yt_a sin^2 phi (phi the misalignment); eta_L
    and phi_C from the standard strengths x12, x23 and xc11."""
    eta_t = -1.0 / math.tan(2 * a0 * DEG)
    eta_l = x12 * eta_t / x23
    pc = phi_c(x12, xc11, eta_l)
    m, phi = misaligned(stress, psi, pc - xc11 * pc / g12, g12)
    sn, t1, tt = m[1, 1], m[0, 1], m[1, 2]
    c2, s2 = math.cos(phi) ** 2, math.sin(phi) ** 2
    return ((t1 / (sl_b * c2 + sl_a * s2 - eta_l * sn)) ** 2 + (tt / (st - eta_t * sn)) ** 2
            + (max(sn, 0.0) / (yt_b * c2 + yt_a * s2)) ** 2)


def largest_over(f, xlow, xup, n=1801):
    """The largest value of f on [xlow, xup]: a grid of n points, then
    scipy's bounded minimiser within one grid step of the grid's best."""
    from scipy.optimize import minimize_scalar
    grid = np.linspace(xlow, xup, n)
    values = np.array([f(x) for x in grid])
    k = int(np.argmax(values))
    h = grid[1] - grid[0]
    r = minimize_scalar(lambda x: -f(x), bounds=(max(xlow, grid[k] - h), min(xup, grid[k] + h)),
                        method="bounded", options={"xatol": 1e-12})
    return max(values[k], -r.fun)
