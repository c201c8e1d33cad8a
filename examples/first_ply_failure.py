"""First-ply failure of a [0/45/-45/90]s carbon/epoxy laminate under a
running load, by Tsai-Wu, Hashin, Puck and LaRC05, with the reserve factor
of every ply.

Most criteria return an effort that is linear in the load: the reserve
factor is 1 / effort.  LaRC05 (like a few others) returns a failure index
that is not linear in the load: its reserve factor is the load factor at
which the index reaches 1, found here by bisection.  The same bisection
serves every criterion, so the table shows both readings side by side.
Units: N, mm, MPa.  See docs/failure.md.

Run:  python3 examples/first_ply_failure.py
"""
import numpy as np

import _taviro

lamina, laminate = _taviro.lamina, _taviro.laminate
gp, fb, mc = _taviro.gpcollection, _taviro.fbcollection, _taviro.mccollection

# T300/5208: elastic vector E1, E2, E3, nu12, nu13, nu23, G12, G13, G23 (MPa)
PLY = [181000.0, 10300.0, 10300.0, 0.28, 0.28, 0.40, 7170.0, 7170.0, 3700.0]
# strength vector Xt11, Xt22, Xt33, Xc11, Xc22, Xc33, X12, X13, X23, ILSS (MPa, compression positive)
STRENGTH = [1500.0, 40.0, 40.0, 1500.0, 246.0, 246.0, 68.0, 68.0, 50.0, 68.0]
LAYUP = [0.0, 45.0, -45.0, 90.0, 90.0, -45.0, 45.0, 0.0]  # degrees, ply 1 at the bottom
T_PLY = 0.125  # mm
LOAD = np.array([1.0, 0.0, 0.0, 0.0, 0.0, 0.0])  # Nx, Ny, Nxy (N/mm), Mx, My, Mxy (N mm/mm): unit load


def strengths():
    xt11, xt22, xt33, xc11, xc22, xc33, x12, x13, x23, _ilss = STRENGTH
    return dict(xt11=xt11, xt22=xt22, xt33=xt33, xc11=xc11, xc22=xc22, xc33=xc33, x12=x12, x13=x13, x23=x23)


X = strengths()


# Each criterion as a function of the ply stress (s11, s22, s33, s12, s13,
# s23), returning (fibre effort, matrix effort); `linear` says whether
# 1 / effort is the reserve factor.
def tsai_wu(s):
    r = gp.gppolynomial(*s, X["xt11"], X["xc11"], X["xt22"], X["xc22"], X["xt33"], X["xc33"],
                        X["x12"], X["x13"], X["x23"], xint=-0.5, ptype=0)  # one mode-free effort
    return r, r


def hashin(s):
    s11, s22, s33, s12, s13, s23 = s
    return (fb.fbhashin(s11, s12, s13, X["xt11"], X["xc11"], X["x12"], X["x13"]),
            mc.mcrckhashin3d(s22, s12, s13, s23, X["xt22"], X["xc22"], X["x12"], X["x23"]))


def puck(s):
    s11, s22, s33, s12, s13, s23 = s
    rmc, _theta, _mode = mc.mcrckpuck(s22, s33, s12, s13, s23, X["xt22"], X["xc22"], X["x12"], sainc=1.0)
    return gp.gpmaxnominal(s11, X["xt11"], X["xc11"]), rmc


def larc05(s):
    s11, s22, s33, s12, s13, s23 = s
    rfb = fb.fblarc05(*s, X["xt11"], X["xc11"], X["xt22"], X["xc22"], X["x12"], PLY[6], sainc=1.0)
    rmc, _theta = mc.mcrcklarc05(s22, s33, s12, s13, s23, X["xt22"], X["xc22"], X["x12"], sainc=1.0)
    return rfb, rmc


CRITERIA = {"Tsai-Wu": (tsai_wu, True), "Hashin": (hashin, True), "Puck": (puck, True),
            "LaRC05": (larc05, False)}


def load_factor(effort, s, hi=1e6):
    """The factor lam at which effort(lam * s) first reaches 1 (bisection on
    a bracket found by doubling); inf when it never does below `hi`."""
    lo, up = 0.0, 1.0
    while effort(up * s) < 1.0:
        lo, up = up, 2.0 * up
        if up > hi:
            return np.inf
    for _ in range(60):
        mid = 0.5 * (lo + up)
        lo, up = (mid, up) if effort(mid * s) < 1.0 else (lo, mid)
    return up


def ply_stresses(load):
    """Stress (Nye order, ply axes) at the middle of every ply under `load`."""
    n = len(LAYUP)
    plyelastic = np.asfortranarray(np.tile(np.array(PLY)[:, None], (1, n)))
    angles, thick = np.array(LAYUP), np.full(n, T_PLY)
    a = laminate.getamatrix(plyelastic, angles, thick)
    b = laminate.getbmatrix(plyelastic, angles, thick)
    d = laminate.getdmatrix(plyelastic, angles, thick)
    se = np.linalg.solve(laminate.getabdmatrix(a, b, d), load)  # mid-plane strains and curvatures
    strain = laminate.getsectionstrain(se, angles, thick)     # (3, 3 n): bottom, middle, top of each ply
    q = lamina.getnyestiffnessmatrix(PLY, 3)                    # reduced stiffness (11, 22, 12)
    out = []
    for i in range(n):
        s11, s22, s12 = q @ strain[:, 3 * i + 1]
        out.append(np.array([s11, s22, 0.0, s12, 0.0, 0.0]))
    return out


def main():
    stresses = ply_stresses(LOAD)
    print("[0/45/-45/90]s, t = 0.125 mm; reserve factors for Nx = 1 N/mm (= first-ply load in N/mm)\n")
    print(f"{'criterion':<9} {'ply':>3} {'angle':>5}  {'mode':<7} {'effort':>9} {'1/effort':>10} {'load factor':>11}")
    summary = {}
    for name, (crit, linear) in CRITERIA.items():
        best = (np.inf, None)
        for i, s in enumerate(stresses[:4]):  # the stack is symmetric: plies 1-4 suffice
            efforts = crit(s)
            for mode, e in zip(("fibre", "matrix"), efforts):
                lam = load_factor(lambda t: crit(t)[0 if mode == "fibre" else 1], s)
                if linear:  # the reading 1 / effort holds for these criteria
                    assert np.isclose(lam, 1.0 / e, rtol=1e-6) or e == 0.0
                if name == "Tsai-Wu" and mode == "matrix":
                    continue  # one effort only
                label = "any" if name == "Tsai-Wu" else mode
                print(f"{name:<9} {i + 1:3d} {LAYUP[i]:5g}  {label:<7} {e:9.3e} {1 / e if e else np.inf:10.4g} {lam:11.4g}")
                best = min(best, (lam, (i + 1, label)))
        summary[name] = best
    print("\nfirst-ply failure load Nx (N/mm):")
    for name, (lam, (ply, mode)) in summary.items():
        print(f"  {name:<8} {lam:8.1f}   ply {ply} ({LAYUP[ply - 1]:g} deg), {mode}")


if __name__ == "__main__":
    main()
