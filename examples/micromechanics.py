"""Effective properties of a unidirectional carbon/epoxy ply from its fibre
and matrix: rule of mixtures, Halpin-Tsai and Mori-Tanaka.

The closed-form rules take a 4-value fibre vector and return 4 values; the
mean-field schemes (Mori-Tanaka and its kin) take a 5-value fibre vector
and return all nine engineering constants, in their own order.
Units: MPa.  See docs/laminate.md, "Ply properties from fibre and matrix".

Run:  python3 examples/micromechanics.py
"""
import numpy as np

import _taviro

mm = _taviro.micromechanic

# Fibre (transversely isotropic, axis 1 along the fibre) and matrix.
E1F, E2F, G12F, G23F, NU12F = 230000.0, 15000.0, 24000.0, 5030.0, 0.25
EM, NUM = 3500.0, 0.35
VF = 0.6  # fibre volume fraction

FIBRE4 = [E1F, E2F, G12F, NU12F]          # closed-form rules: E1f, E2f, G12f, nu12f
FIBRE5 = [E1F, E2F, G12F, G23F, NU12F]    # mean-field schemes: E1f, E2f, G12f, G23f, nu12f
MATRIX = [EM, NUM]                        # Em, num (Gm = Em / (2 (1 + num)))


def main():
    rom = mm.ruleofmixture(FIBRE4, MATRIX, VF)  # E1, E2, G12, nu12
    ht = mm.halpintsai(FIBRE4, MATRIX, VF)      # same order; default zeta factors
    mt = mm.moritanaka(FIBRE5, MATRIX, VF)      # E1, E2, E3, G23, G13, G12, nu23, nu13, nu12

    # The layouts, checked: E1 and nu12 of the closed-form rules are the
    # rule of mixtures; the Mori-Tanaka ply is transversely isotropic.
    assert np.isclose(rom[0], VF * E1F + (1 - VF) * EM) and np.isclose(rom[3], VF * NU12F + (1 - VF) * NUM)
    gm = EM / (2 * (1 + NUM))
    assert np.isclose(rom[2], G12F * gm / (VF * gm + (1 - VF) * G12F))  # inverse rule for G12
    assert np.isclose(mt[1], mt[2]) and np.isclose(mt[4], mt[5]) and np.isclose(mt[7], mt[8])

    print(f"fibre E1f {E1F:g}, E2f {E2F:g}, G12f {G12F:g}, G23f {G23F:g}, nu12f {NU12F:g};"
          f" matrix Em {EM:g}, num {NUM:g}; vf {VF:g}\n")
    print(f"{'method':<18}{'E1':>10}{'E2':>10}{'G12':>10}{'nu12':>8}{'G23':>10}{'nu23':>8}")
    for name, (e1, e2, g12, nu12) in (("rule of mixtures", rom), ("Halpin-Tsai", ht)):
        print(f"{name:<18}{e1:10.0f}{e2:10.0f}{g12:10.0f}{nu12:8.3f}{'-':>10}{'-':>8}")
    print(f"{'Mori-Tanaka':<18}{mt[0]:10.0f}{mt[1]:10.0f}{mt[5]:10.0f}{mt[8]:8.3f}{mt[3]:10.0f}{mt[6]:8.3f}")

    # The ply elastic vector of the laminate routines (E1, E2, E3, nu12,
    # nu13, nu23, G12, G13, G23) from the Mori-Tanaka result.
    ply = [mt[0], mt[1], mt[2], mt[8], mt[7], mt[6], mt[5], mt[4], mt[3]]
    print("\nply elastic vector for the laminate routines:")
    print("  " + ", ".join(f"{v:.6g}" for v in ply))


if __name__ == "__main__":
    main()
