// Failure evaluation of one ply by criterion flags (`damage` module): one
// routine per failure family (general, fibre, matrix, delamination, core)
// picks the criterion by an integer flag, takes the ply's strengths (and
// elastic constants, criterion parameters, orientation and thickness where
// the criterion needs them) out of section-wide ply tables and returns the
// failure effort and a flag, 1.0 when the effort is at least 1, else 0.0.
//
// Tables (1-based, column-major), ply `layer` of section `isec`:
//   psprops(10, nlayer, nsec)  Xt11, Xt22, Xt33, Xc11, Xc22, Xc33, X12, X13,
//                              X23, ILSS
//   peprops(9, nlayer, nsec)   E1, E2, E3, nu12, nu13, nu23, G12, G13, G23
//   pdprops(nprops, nlayer, nsec)  matrix-cracking parameter list, ended by
//                              its first entry equal to `defreal`
//   plyorientation, plythickness(nlayer, nsec)  degrees, lengths
// A ply or section index outside the tables (for delamination also ply
// layer + 1) is recorded (code -2) and gives effort and flag 0; nothing
// outside the tables is read.  An unknown flag (tested as an unsigned
// number) records the family's warning (code -2) and gives 0.
//
// A stress component the selected criterion reads that is not finite (for
// delamination also the interface stress s33i, and the upper ply's stress
// where the upper ply is evaluated) is recorded (code -2, "Non-finite stress
// in <routine>: ply <ply> of section <isec>", the ply whose stress it is);
// the effort is the criterion's (not a number, infinite, or the finite value
// of a formula that does not read the component there) and the flag stays
// 0.  A flag that evaluates nothing (0, and the core flags 1 and 2) reads no
// stress and records nothing.
//
// The criteria are called directly; no routine allocates.
#pragma once

namespace taviro::damage {

// gpflag 0..8: none, max nominal, quadratic nominal, linear, quadratic,
// Norris and Yamada-Sun interaction, Camanho and Tsai-Wu polynomials.
void GeneralFailure(double& fgp, double& rgp, const double* plystress, const double* psprops,
                    const double* plyorientation, int layer, int isec, int gpflag, int nlayer, int nsec);

// fbflag 0..13: none, max nominal, quadratic nominal, Hashin, Chang-Chang,
// Christensen, Camanho and Tsai-Wu polynomials, the four interaction
// criteria, LaRC04, LaRC05.
void FiberBreakage(double& ffb, double& rfb, const double* plystress, const double* peprops, const double* psprops,
                   const double* plyorientation, int layer, int isec, int fbflag, int nlayer, int nsec);

// mcflag 0..15: none, Hashin plane-stress, 3D, complete and 1989, Chai,
// Chang-Chang, Cuntze 2004 and 2012, Puck, Wiegand, Camanho, SPC3D,
// VDI 2014, LaRC04, LaRC05.  The parameter list of the ply sets the search
// and criterion parameters (defaults: angle variable -1, a0 53, step 5
// degrees, golden section).  outtheta (when given and negative) receives
// the fracture-angle variable of a failed ply.
void MatrixCracking(double& fmc, double& rmc, const double* plystress, const double* peprops, const double* psprops,
                    const double* pdprops, const double* plyorientation, int layer, int isec, int mcflag, int nlayer,
                    int nsec, int nprops, double* outtheta = nullptr, const double* defreal = nullptr);

// delflag 0..7: none, Chai, Choi-Chang, Puck, SPC3D near the ply plane,
// Hashin, Ochoa-Engblom, Lee; the interface between ply layer (lower) and
// layer + 1 (upper), s33i its normal stress.
void Delamination(double& fdel, double& rdel, double s33i, const double* lplystress, const double* uplystress,
                  const double* peprops, const double* psprops, const double* plyorientation,
                  const double* plythickness, int layer, int isec, int delflag, int nlayer, int nsec);

// ccflag 0..2 are accepted and evaluate nothing.
void CoreCrushing(double& fcc, double& rcc, const double* plystress, const double* psprops,
                  const double* plyorientation, int layer, int isec, int ccflag, int nlayer, int nsec);

}  // namespace taviro::damage
