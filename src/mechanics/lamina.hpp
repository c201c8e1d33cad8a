// Ply mechanics: stress and strain notations, ply stiffness and compliance.
//
// Component orders of six-component vectors and 6 x 6 matrices:
//   Nye     11, 22, 33, 12, 13, 23   (the library's working order)
//   Voigt   11, 22, 33, 23, 13, 12
//   cyclic  11, 22, 33, 12, 23, 13
// Reduced forms: 3 components (11, 22, 12) or 4 components (11, 22, 33, 12).
// Strain vectors carry engineering shear, so the shear diagonal of a stiffness
// holds the shear moduli themselves.
//
// Ply elastic property vector (9 values): E1, E2, E3, nu12, nu13, nu23, G12,
// G13, G23.  `GetNyeProperties` expands the 2-value isotropic and 5-value
// transversely isotropic forms to it.
//
// The per-point kernels (property expansion, on-axis stiffness and
// compliance, transformation matrix, off-axis stiffness) work on fixed-size
// stack storage and never allocate; user materials call them at every
// integration point.
#pragma once

#include <string_view>

namespace taviro::lamina {

// ---------------------------------------------------------------------------
// Stress and strain notations.

// Six-component vector of the symmetric tensor q(3,3) (upper triangle read).
void NyeNotation(const double* q, double* nn);
void VoigtNotation(const double* q, double* vn);
void CyclicNotation(const double* q, double* cn);

// Symmetric tensor cn(3,3) from a Voigt-ordered vector qv(6).
void CauchyNotation(const double* qv, double* cn);

// Voigt <-> Nye: exchanges positions 4 and 6 of a 6 x 1 vector (sdim 1) or
// rows and columns 4 and 6 of a 6 x 6 matrix (sdim 6).  Its own inverse.
void FlipVoigtNyeNotation(const double* q, double* fn, int sdim);

// Circular shift of positions 4..6 by `dir`: -1 turns Voigt into cyclic
// order, +1 cyclic into Voigt, 0 copies.
void FlipVoigtCyclicNotation(const double* q, double* fn, int sdim, int dir);

// 6 x 6 Voigt matrix from a fourth-order tensor c_4th(3,3,3,3) and back
// (no factors on the shear rows or columns).
void GetVoigtStiffnessFromTensor(const double* c_4th, double* csix);
void GetTensorFromVoigtStiffness(const double* csix, double* c_4th);

// The six tensor components of a reduced (3: 11, 22, 12; 4: 11, 22, 33, 12)
// or full Voigt vector (nvoigt 6 or more); shear components are multiplied
// by `shearfactor` (default 1; 0.5 turns engineering into tensor shear).
void GetTensorComponents(const double* tvoigt, int nvoigt, double& t11, double& t22, double& t33, double& t12,
                         double& t13, double& t23, const double* shearfactor = nullptr);

// ---------------------------------------------------------------------------
// Ply stiffness and compliance (Nye order).

// True for the component layouts (ndi direct, nshr shear components) that
// stress vectors of ntens 3, 4 and 6 stand for in Nye order: (2, 1) plane
// stress, (3, 1) plane strain or axisymmetric, (3, 3) three-dimensional.
constexpr bool IsNyeLayout(int ndi, int nshr, int ntens) {
  return (ntens == 3 && ndi == 2 && nshr == 1) || (ntens == 4 && ndi == 3 && nshr == 1) ||
         (ntens == 6 && ndi == 3 && nshr == 3);
}

// Expands 2, 5 or 9 elastic values to the 9-value property vector.
void GetNyeProperties(const double* elastic, double* nyeprops, int nelastic);

// The 5-value expansion in a given reading: (E1, E2, nu12, nu23, G12) with
// `ratios_first`, else (E1, E2, G12, G23, nu12).  GetNyeProperties takes the
// first when the third value is at most 1.
void GetTransverselyIsotropicProperties(const double* elastic, double* nyeprops, bool ratios_first);

// On-axis stiffness / compliance, ntens 3 (plane stress), 4 or 6.  With
// `psflag` given and 0 the 4 x 4 and 6 x 6 forms hold the plane-stress terms
// only.
void GetNyeStiffnessMatrix(const double* props, double* c, int ntens, const int* psflag = nullptr);
void GetNyeComplianceMatrix(const double* props, double* s, int ntens, const int* psflag = nullptr);

// On-axis stiffness (scflag != 0) or compliance (scflag 0) from 2, 5, 9 or 12
// elastic values, or from a 21-value packed or 36-value full 6 x 6 stiffness.
// `ldflag` is accepted and has no effect; `unsymm` true keeps a 12- or
// 36-value result unsymmetric.
void GetGeneralizedNyeOnAxisSC(const double* props, double* sc, int ntens, int scflag, int nprops,
                               const int* psflag = nullptr, const bool* ldflag = nullptr,
                               const bool* unsymm = nullptr);

// Tsai-Pagano invariants U1..U5 of the reduced stiffness.
void GetInvariantsFromReducedStiffness(const double* props, double* u, int nprops);

// Nye transformation matrix for a rotation by `rangle` radians about the
// 3-axis: tdim 3 or 6; ttype 0 (+rangle) or 1 (-rangle); tflag 0 stress
// form, 1 engineering-strain form.
void GetNyeTransformationMatrix(double rangle, double* t, int tdim, int ttype, int tflag);

// Off-axis stiffness (scflag 1) or compliance (scflag 0) of a ply turned by
// `dangle` degrees, ntens 3 (reduced plane stress) or 6.
void GetNyeOffAxisSC(double dangle, const double* props, double* scoff, int ntens, int scflag);

// Stiffness (scflag != 0) or compliance (scflag 0) sc(6,6) expressed in a
// new frame: column i of base(3,3) is new axis i in the current axes.
// ntflag 1: sc and scbase in Voigt order; ntflag 2: in cyclic order;
// otherwise in Nye order.
void GetArbitraryBaseSC(const double* sc, const double* base, double* scbase, int scflag, int ntflag);

// Reduced stiffness qs(3,3) of a plane, condensing its normal stress:
// plflag 2 the 22-33-23 plane, 3 the 11-33-13 plane, otherwise 11-22-12.
void GetReducedNyeStiffnessMatrix(const double* c, double* qs, const int* plflag = nullptr);

}  // namespace taviro::lamina
