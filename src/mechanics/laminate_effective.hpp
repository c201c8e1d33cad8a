// Effective three-dimensional stiffness of a stack of layers whose 6 x 6
// stiffness matrices are already rotated into the stack axes (1, 2 in plane,
// 3 the stacking direction; Voigt order 11, 22, 33, 23, 13, 12, engineering
// shear).  volratios(nvols) weight the layers as passed (not normalised);
// rotatedstiffnessmatrices is (6, 6, nvols); the result c(6, 6) is zeroed
// first and stays zero for nvols < 1.  Nothing allocates.
#pragma once

namespace taviro::laminate {

// <C^k>.
void GetVoigtEffectiveStiffness(const double* volratios, const double* rotatedstiffnessmatrices, double* cvoigt,
                                int nvols);

// <(C^k)^-1>^-1; singular matrices are reported by the matrix inversion.
void GetReussEffectiveStiffness(const double* volratios, const double* rotatedstiffnessmatrices, double* creuss,
                                int nvols);

// Sun and Li, layer 1 the reference layer: the 11, 22, 33, 12 block with
// their couplings and the 23, 13 shear block of the layered medium of
// monoclinic layers; couplings between the two blocks are zero.
void GetSunEffectiveStiffness(const double* volratios, const double* rotatedstiffnessmatrices, double* csun,
                              int nvols);

// Chou, Carleone and Hsu: the same entries in closed averages; the shear
// block from the LU determinants of the layers' shear blocks.
void GetChouEffectiveStiffness(const double* volratios, const double* rotatedstiffnessmatrices, double* chou,
                               int nvols);

// The exact layered medium (uniform in-plane strains and out-of-plane
// stresses) of fully anisotropic layers, by explicit elimination of each
// layer's out-of-plane block.  Not symmetrised.
void GetHenryEffectiveStiffness(const double* volratios, const double* rotatedstiffnessmatrices, double* chenry,
                                int nvols);

}  // namespace taviro::laminate
