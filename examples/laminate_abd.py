"""Classical lamination theory of a quasi-isotropic carbon/epoxy laminate.

From ply properties, layup and ply thicknesses to the A, B and D matrices,
the laminate engineering constants, and the strains and stresses of every ply
under a running load.  Units: N, mm, MPa.  Ply 1 is the bottom ply.

Run:  python3 examples/laminate_abd.py
"""
import numpy as np

import _taviro

lamina = _taviro.lamina
laminate = _taviro.laminate

# T300/5208 carbon/epoxy: E1, E2, E3, nu12, nu13, nu23, G12, G13, G23 (MPa).
PLY = [181000.0, 10300.0, 10300.0, 0.28, 0.28, 0.40, 7170.0, 7170.0, 3700.0]
LAYUP = [0.0, 45.0, -45.0, 90.0, 90.0, -45.0, 45.0, 0.0]  # degrees, bottom to top
T_PLY = 0.125  # mm

# Running load: Nx, Ny, Nxy (N/mm), Mx, My, Mxy (N mm/mm).
LOAD = np.array([100.0, 0.0, 0.0, 0.0, 0.0, 0.0])


def clean(m, scale=None):
    """Round-off below 1e-10 of `scale` (default the largest entry) as 0."""
    m = np.asarray(m, dtype=float)
    scale = np.abs(m).max(initial=0.0) if scale is None else scale
    return np.where(np.abs(m) <= 1e-10 * scale, 0.0, m)


def show(title, m, scale=None, fmt="{:12.4g}"):
    print(title)
    for row in np.atleast_2d(clean(m, scale)):
        print("   " + "".join(fmt.format(x) for x in row))
    print()


def main():
    n = len(LAYUP)
    plyelastic = np.asfortranarray(np.tile(np.array(PLY)[:, None], (1, n)))
    orientation = np.array(LAYUP)
    thickness = np.full(n, T_PLY)
    h = thickness.sum()

    print(f"Laminate [{'/'.join(f'{a:g}' for a in LAYUP)}], {n} plies of {T_PLY} mm, h = {h:g} mm\n")

    show("Reduced ply stiffness Q (MPa)", lamina.getnyestiffnessmatrix(PLY, 3))

    a = laminate.getamatrix(plyelastic, orientation, thickness)
    b = laminate.getbmatrix(plyelastic, orientation, thickness)
    d = laminate.getdmatrix(plyelastic, orientation, thickness)
    abd = laminate.getabdmatrix(a, b, d)
    show("A (N/mm)", a)
    show("B (N)", b, scale=np.abs(a).max() * h)  # zero for a symmetric stack
    show("D (N mm)", d)

    errors = _taviro.errorhandling
    errors.rsxerr(True)
    eng = laminate.getengconstsfromabdmatrix(abd, h)
    if int(errors.errstat) != 0:  # a singular laminate stiffness
        raise SystemExit(errors.errstring.tobytes().decode().strip())
    print("Engineering constants     membrane    flexural")
    for k, name in enumerate(["Ex (MPa)", "Ey (MPa)", "Gxy (MPa)", "nu_xy"]):
        print(f"   {name:<22}{eng[k]:10.4g}  {eng[k + 4]:10.4g}")
    print()

    # Section strains from the load, then strains and stresses in ply axes.
    se = clean(np.linalg.solve(abd, LOAD))
    show("Section strains eps_x, eps_y, gamma_xy, kappa_x, kappa_y, kappa_xy", se)

    strain = laminate.getsectionstrain(se, orientation, thickness)  # (3, 3 n)
    q = lamina.getnyestiffnessmatrix(PLY, 3)
    print(f"Load N = {LOAD[:3]} N/mm, M = {LOAD[3:]} N mm/mm; mid-ply values in ply axes")
    print(f"   {'ply':>3} {'angle':>6} {'eps1':>11} {'eps2':>11} {'gamma12':>11}"
          f" {'sig1':>9} {'sig2':>9} {'tau12':>9}")
    for i in range(n):
        e = clean(strain[:, 3 * i + 1])
        s = clean(q @ e)
        print(f"   {i + 1:>3} {LAYUP[i]:>6g} {e[0]:11.3e} {e[1]:11.3e} {e[2]:11.3e}"
              f" {s[0]:9.2f} {s[1]:9.2f} {s[2]:9.2f}")


if __name__ == "__main__":
    main()
