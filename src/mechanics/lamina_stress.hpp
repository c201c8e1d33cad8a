// Ply stresses: rotated stress states and face tractions, the stress update
// and strain energy shared by every stress law, a tabulated hardening curve,
// finite-strain measures and the scalar and tensor stress measures.
//
// A stress state passed as six scalars s11, s22, s33, s12, s13, s23 stands
// for the symmetric tensor S with S(1,2) = s12, S(1,3) = s13, S(2,3) = s23.
// Rotations are the Rodrigues matrices of math::GetRotationMatrix about the
// axis as given (not normalised), angles in radians; the off-axis shear
// stiffness takes degrees.
//
// Stress and strain vectors of the update and the measures hold `ntens`
// (`nstress`, `nvoigt`) components, the first `ndi` of them direct:
// 3 components (11, 22, 12), 4 components (11, 22, 33, 12), or six with the
// three shears last.  Strain vectors carry engineering shear unless
// `istensor` marks tensor shear.  The measures define 3, 4 and 6 (or more)
// components only; a count of 1, 2 or 5 (for the trace, below 3) gives 0 or
// zeros and a -2 report "Unsupported number of components in <routine>".
//
// Transverse shear quantities are ordered (yz, xz): index 1 the 23
// component, index 2 the 13 component.
//
// Everything except the Almansi strain and the principal stresses (LAPACK
// with fixed-size work storage) is plain arithmetic on the stack: the user
// materials call these kernels at every integration point and the matrix
// criteria evaluate the action-plane tractions at every trial angle.
#pragma once

namespace taviro::lamina {

// ---------------------------------------------------------------------------
// Rotated stresses and tractions.

// sv(6) = R^T S R with R = GetRotationMatrix(nrot, theta_r), in Nye order
// (soutflag absent or other), Voigt order (1) or cyclic order (2).
void GetRotatedStresses(double theta_r, const double* nrot, double s11, double s22, double s33, double s12,
                        double s13, double s23, double* sv, const int* soutflag = nullptr);

// The traction on a face of the rotated frame: tflag 1 (s'11, s'12, s'13),
// 2 (s'22, s'12, s'23), 3 or absent (s'33, s'13, s'23).  Any other tflag is
// reported (-2) and tv is not written.
void GetTVectorFromArbitraryRotation(double theta_r, const double* nrot, double s11, double s22, double s33,
                                     double s12, double s13, double s23, double* tv, const int* tflag = nullptr);

// Tractions (sigma_n, tau_n1, tau_nt) on the 1-2 plane turned by theta_r
// about the fibre axis 1 (theta_r 0: the plane normal to the 3-axis).
void GetTVectorOnRotatedXYPlane(double theta_r, double s22, double s33, double s12, double s13, double s23,
                                double* tv);

// A fracture angle measured from the 1-2 plane re-measured from the 1-3
// plane, radians: pi/2 + |phixy| for |phixy| <= pi/2, |phixy| - pi/2 up to
// pi, whatever `clockwise` says.
double GetPhiMeasuredFromXZPlane(double phixy, bool clockwise);

// hoff(2,2) = r^T diag(g23, g13) r, r the in-plane rotation by `dangle`
// degrees: the (23, 13) block of the off-axis ply stiffness.
void GetOffAxisShearRigidMatrix(double g13, double g23, double dangle, double* hoff);

// ---------------------------------------------------------------------------
// Stress update and strain energy.

// stress = ddsdde (strain0 + dstrain) (issekant) or stress + ddsdde dstrain;
// with istensor the shear entries ndi+1..ntens of both strains are doubled.
void GetStressVector(double* stress, const double* ddsdde, const double* strain0, const double* dstrain, int ndi,
                     bool issekant, bool istensor, int ntens);

// sse = 1/2 stress . (strain0 + dstrain) (issekant; the sse passed in is
// discarded) or sse + 1/2 (stress + stress0) . dstrain; shear doubling as in
// GetStressVector.
void GetSpecificStrainEnergy(double& sse, const double* stress, const double* stress0, const double* strain0,
                             const double* dstrain, int ndi, bool issekant, bool istensor, int ntens);

// Yield stress and slope of the hardening curve table(ntable,2) (column 1
// yield stress, column 2 plastic strain, strictly increasing) at the plastic
// strain `strain`: linear interpolation of the yield and of the difference
// quotients, the first interval extended below the table, flat (largest
// yield, slope 0) at and beyond the last strain.  No rows: yield is the
// negative of the largest double.  Plastic strains that do not increase
// strictly end the process, as linear interpolation does.
void GetHardeningFromTable(double strain, const double* table, double& yield, double& gradient, int ntable);

// ---------------------------------------------------------------------------
// Strain measures of a deformation gradient dfgrd(3,3).

void GetGreenStrain(const double* dfgrd, double* green);      // (F^T F - I) / 2
void GetAlmansiStrain(const double* dfgrd, double* almansi);  // (I - (F F^T)^-1) / 2
void GetSmallStrain(const double* dfgrd, double* small);      // (F + F^T) / 2 - I

// ---------------------------------------------------------------------------
// Stress measures.

// s1 + s2 (+ s3 unless the count is 3).
double GetTrace(const double* stress, int nstress);
// Mean normal stress, trace times 0.3333333333333333 (positive in tension).
double GetHydrostaticPressure(const double* stress, int nstress);
// cm(3,3) = mean normal stress times I.
void GetMeanStress(const double* stress, double* cm, int nstress);
// cd(3,3) = the tensor of svoigt(6) (Voigt order) less its mean normal stress.
void GetDeviatoricStress(const double* svoigt, double* cd);
// Von Mises stress of a 3-, 4- or 6-component vector.
double GetMisesStress(const double* stress, int nstress);
// Stassi equivalent stress of stress(6) for tensile and compressive
// strengths xt, xc (both positive).
void GetStassiStress(const double* stress, double xt, double xc, double& eq_stress);
// Largest difference of two principal stresses (no factor 1/2).
double GetTrescaStress(const double* principals);
// Rankine stress of principals(3) in descending order.
double GetRankineStress(const double* principals);
// Principal stresses ps(3), descending, of a 3-, 4- or 6-component vector
// (six in Voigt order).
void GetPrincipals(const double* svoigt, double* ps, int nvoigt);
// Von Mises flow direction: deviatoric normal components and shear
// components over the von Mises stress (no factor 3/2), flow(nstress).
void GetMisesFlow(const double* stress, double* flow, int nstress);

}  // namespace taviro::lamina
