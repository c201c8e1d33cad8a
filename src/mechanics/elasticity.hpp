// Elastic stress laws of module `elasticity`: linear laws from property
// lists (orthotropic constants or a full anisotropic stiffness, real and
// complex), the numerical tangent of any such law, and the tension /
// compression selector of strength sets.
#pragma once

#include <complex>

#include "core/function_ref.hpp"

namespace taviro::elasticity {

// A stress law (stress out, strain in, props, ntens, ndi, nprops): the form
// the numerical tangent differentiates.  Real for central differences,
// complex for the complex step (Python laws are always complex).
using RealLaw = FunctionRef<void(double* stress, const double* strain, const double* props, int ntens, int ndi,
                                 int nprops)>;
using ComplexLaw = FunctionRef<void(std::complex<double>* stress, const std::complex<double>* strain,
                                    const double* props, int ntens, int ndi, int nprops)>;

// stress = C strain with C the on-axis Nye stiffness of props (2, 5, 9, 12,
// 21 or 36 values, unsymmetric forms kept); ntens 3, 4 or 6.
void GetStressFromOrthotropicElasticity(double* stress, const double* strain, const double* props, int ntens, int ndi,
                                        int nprops);

// stress = C strain with C either the first ntens^2 values of props column
// by column (nprops >= ntens^2) or the symmetric matrix whose upper triangle
// is packed row by row (real version) or column by column (complex version).
// Fewer than ntens(ntens+1)/2 values are refused (-2, zero stress).
void fGetStressFromAnisotropicHyperelasticity(double* stress, const double* strain, const double* props, int ntens,
                                              int ndi, int nprops);
void cGetStressFromAnisotropicHyperelasticity(std::complex<double>* stress, const std::complex<double>* strain,
                                              const double* props, int ntens, int ndi, int nprops);

// Largest stress/strain count the numerical tangent works with (its work
// vectors live on the stack).
inline constexpr int kMaxTangentSize = 6;

// ddsdde(ntens,ntens) of `law` around the strain dstrain: the reference
// tangent when it reproduces stress1 - stress0 exactly, else the complex step
// (nmflag 1) or central differences (otherwise).  A complex law in the
// central-difference form is evaluated with zero imaginary parts.  ntens
// outside 1..6 is refused (-2, ddsdde untouched).
void GetNumericalTangent(double* ddsdde, ComplexLaw law, const double* props, const double* stress1,
                         const double* stress0, const double* dstrain, int ntens, int ndi, int nprops, bool istensor,
                         const double* tgref = nullptr, const double* h = nullptr, const int* nmflag = nullptr);
// The same for a real law (central differences only; nmflag 1 is refused).
void GetNumericalTangentReal(double* ddsdde, RealLaw law, const double* props, const double* stress1,
                             const double* stress0, const double* dstrain, int ntens, int ndi, int nprops, bool istensor,
                         const double* tgref = nullptr, const double* h = nullptr, const int* nmflag = nullptr);

// reduced_set(i) = full_set(2i-1) when criterion(i) > 0 else full_set(2i),
// i = 1..3; reduced_set(4..6) = full_set(7..9).
void GetComponentsTensionCompression(const double* full_set, const double* criterion, double* reduced_set);

// ---------------------------------------------------------------------------
// Isotropic nonlinear elastic laws.  The vector laws take six strain
// components (Nye order, engineering shear) with ntens 6 and ndi 3; other
// counts are refused (-2, zero stress).

// Secant law whose Young's modulus and Poisson ratio soften with the
// normal-strain norm (props: eini, gamman, gini, nuini, gammas); prints an
// "Iteration " line for each further pass of its fixed-point loop.
void GetStressFromNonlinearIsotropic(double* stress, const double* strain, const double* props, int ntens, int ndi,
                                     int nprops);

// Deviatoric-volumetric split laws selected by props(5): 0 Lame, 1
// Kaestner, 2 Krause, 3 non-constant Poisson ratio (props: E, gamma, nu,
// num, selector).  Another selector: -2, zero stress.
void GetStressFromIsotropicViscoElasticity(double* stress, const double* strain, const double* props, int ntens,
                                           int ndi, int nprops);

// The tensor laws: stresstens (3 x 3, leading dimension 3) receives its
// ndi x ndi block (ndi 1..3, else -2 and nothing written).
void GetLameStress(double spureps, const double* endstrandev, double g, double komp, double* stresstens, int ndi);
void GetKaestnerStress(double normdev, double normvol, double spureps, const double* endstrandev, double g,
                       double gammag, double gammak, double komp, double* stresstens, int ndi);
void GetKrauseStress(double normdev, double normvol, double spureps, const double* endstrandev, double g,
                     double gammag, double gammak, double komp, double* stresstens, int ndi);
void GetStressFromNonConstPoisson(double normdev, double normvol, double spureps, const double* endstrandev,
                                  double e, double g, double nu, double num, double gamma, double* stresstens,
                                  int ndi);

// Tabulated law: volumetric, normal deviatoric and shear parts scaled by the
// coefficients of materialdata::alpha1props..alpha3props at props(1)
// (temperature), times props(2).  `c` and `noel` are not used.
void GetStressFromCubicElasticity(double* stress, const double* endstran, const double* props, int ntens, int ndi,
                                  int nprops, const double* c, int noel);

// The law jumps where the trace changes sign: its volumetric and normal
// deviatoric arguments carry the sign of the trace.  CubicElasticitySide is
// that sign (-1 where the trace's sign bit is set, else +1) and
// CubicElasticityOnSide the law of six components with the sign given, so
// that strains near a zero trace can be evaluated on one side of the jump
// (a one-sided numerical tangent).
double CubicElasticitySide(const double* endstran);
void CubicElasticityOnSide(double* stress, const double* endstran, const double* props, double sign);

// ---------------------------------------------------------------------------
// Pressure-dependent plasticity and the deviatoric-volumetric resin law.

// Gradients of the yield function F = q^2 - a0 - a1 I1 / 3 and of the
// potential Q = q^2 + alpha I1^2 / 9 at the 3-, 4- or 6-component stress
// (nstress 3, 4, any other six read); always six entries in Nye order.
void GetDerivateF(double* getderivatef, const double* stressvector, double a0, double a1, int nstress);
void GetDerivateG(double* getderivateg, const double* stressvector, double alpha, int nstress);

// Incremental elastic-plastic update with return mapping and tangent
// (props: Et, Ec, G, nut, nuc, a0, a1, alpha); `stress` holds the old stress
// on entry.  Prints its trace (one buffered write per call).  ntens other
// than 6 or ndi other than 3: -2, nothing written.
void GetStressFromPlastitcity(double* stress, double& neweqplasticstrain, double* ddsdde, const double* stran,
                              const double* dstran, const double* props, int ntens, int ndi, int nprops,
                              double temp);

// Nonlinear elastic resin law with built-in calibration: secant moduli of
// the deviatoric normal, volumetric and shear strain parts.  props(5) = 1
// computes the stress; otherwise the stress and the shear diagonal of the
// tangent are zero.  ntens other than 6, ndi other than 3 or nprops < 5:
// -2, zero results.
void GetStressFromDevVolDecomposition(double* stress, const double* strain, const double* props, int ntens, int ndi,
                                      int nprops, double* ddsdde);

}  // namespace taviro::elasticity
