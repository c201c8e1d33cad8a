"""One material point of the lamina user material, driven as a host solver
would: increment by increment through a uniaxial strain history in the
fibre direction (the other strains held at 0), with its stress-strain table.

`toplevel.umat_lamina` takes the host's implicit user-material argument
list.  Stress and strain are in Nye order (11, 22, 33, 12, 13, 23) with
engineering shear strains; the routine is a secant law: stress = C (stran +
dstran), and it returns C as the tangent `ddsdde`.  State variables 1 to 6
receive the stress.  See docs/solver.md, "A single material point".
Units: MPa.

Run:  python3 examples/lamina_point.py
"""
import numpy as np

import _taviro

top = _taviro.toplevel

# Ply elastic vector: E1, E2, E3, nu12, nu13, nu23, G12, G13, G23.
PROPS = np.array([181000.0, 10300.0, 10300.0, 0.28, 0.28, 0.40, 7170.0, 7170.0, 3700.0])
NTENS, NSTATV = 6, 6
HISTORY = [0.001, 0.002, 0.003, 0.002, 0.0, -0.002, -0.004, 0.0]  # total strain 11 at each increment end


def umat_increment(stress, statev, stran, dstran, kinc, time, dtime):
    """One call of the user material: the state at the start of the
    increment and the strain increment in, the updated state out."""
    zeros = np.zeros(NTENS)
    eye = np.eye(3, order="F")
    stress, statev, ddsdde, sse, spd, scd, pnewdt = top.umat_lamina(
        stress=stress, statev=statev, sse=0.0, spd=0.0, scd=0.0, rpl=0.0, ddsddt=zeros, drplde=zeros,
        drpldt=0.0, stran=stran, dstran=dstran, time=np.array([time, time]), dtime=dtime, temp=293.0,
        dtemp=0.0, predef=np.zeros(1), dpred=np.zeros(1), materl="PLY".ljust(80), ndi=3, nshr=3,
        props=PROPS, coords=np.zeros(3), drot=eye, pnewdt=1.0, celent=1.0, dfgrd0=eye, dfgrd1=eye,
        noel=1, npt=1, kslay=1, kspt=1, jstep=np.array([1, 1, 0, 0], np.int32), kinc=kinc)
    return stress, statev, ddsdde, sse


def main():
    stress, statev, stran = np.zeros(NTENS), np.zeros(NSTATV), np.zeros(NTENS)
    c = _taviro.lamina.getnyestiffnessmatrix(PROPS, NTENS)  # the ply stiffness, for the check
    print(f"{'inc':>3} {'eps11':>9} {'sig11':>10} {'sig22':>9} {'sig33':>9} {'energy':>9}")
    for kinc, eps11 in enumerate(HISTORY, 1):
        target = np.zeros(NTENS)
        target[0] = eps11
        dstran = target - stran
        stress, statev, ddsdde, sse = umat_increment(stress, statev, stran, dstran, kinc, kinc - 1.0, 1.0)
        errors = _taviro.errorhandling
        if int(errors.errstat) != 0:
            raise SystemExit(bytes(errors.errstring[()]).decode().rstrip())
        assert np.allclose(stress, c @ target) and np.allclose(ddsdde, c)  # secant law, tangent C
        assert np.array_equal(statev[:6], stress)  # state variables 1-6 hold the stress
        stran = target
        print(f"{kinc:3d} {eps11:9.4f} {stress[0]:10.2f} {stress[1]:9.2f} {stress[2]:9.2f} {float(sse):9.4f}")
    print(f"\nslope d(sig11)/d(eps11) = C11 = {ddsdde[0, 0]:.1f} MPa (E1 = {PROPS[0]:.0f} MPa)")


if __name__ == "__main__":
    main()
