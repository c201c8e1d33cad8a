// Transverse (interlaminar) stress recovery of laminated shells by the
// extended two-dimensional method: for one element and one in-plane
// integration point, the transverse normal stress at every point of the
// section z table and the two transverse shear stresses (ply axes) at every
// section point of every ply, from the nodal motions of the element.
//
// Tables (shared analysis state, indexed by the element position elemid):
//   tnormalstress(nzcoord, nelem)            in/out, nzcoord = 2 nplies + 1
//   tshearstress(nintpoint, 2, 4, nelem)     in/out, per integration point
//   nodalcoords(3, nnodes, nelem)            local nodal coordinates
//   nodesmotion(ndof, nnodes, nelem)         nodal motions in element frames
//   sestress(6, nintpoint, 4, nelem)         in-plane section-point stresses
//   sehmatrix(2, 2, nsec), sefmatrix(nzcoord, 4, nsec)
//   plyorientation, plythickness, sectionlist (nplies, nsec)
//   plyzcoord(nzcoord, nsec), plyelastic(9, nplies, nsec)
//   elemsectionpoints(nelem), elemcurvatures(2, nelem), elemkind(nelem)
//
// Frames: the recovery works in the section's axes, x along the section's
// reference direction (ply angles count from it), z along the element
// normal e3.  nodalcoords and nodesmotion are in the element frame
// (tcurvmatrices); secangle is the angle about e3 from that frame's 1-axis
// to the reference direction (the coordinates, translations and in-plane
// rotations are turned by it), secfacing +1 when the section's normal is
// e3, -1 when it is -e3: the section is then seen from its other face
// (plies in reverse order, angles counted the other way, the (yz, xz)
// tables turned by diag(1, -1)) for the normal stress, integrated from the
// face opposite e3; the shear stresses are taken in the section's own axes
// in both views: on a flat element integrated from its bottom face, on a
// curved one, where an integration leaves a residual of order h/R at the
// face it ends on, as the blend (1 - zeta) tau_bottom + zeta tau_top of the
// integrations from both faces (zeta the height over h), free at both and
// the same whichever face the section is described from.  The results are
// stored in the section's own order, the shear stresses in each ply's own
// axes; sestress holds the stresses in the section's axes.  With secangle
// 0 and secfacing 1 the element frame is the section's.
//
// An element is curved when either of its principal curvatures
// (elemcurvatures) is not 0.  A curved element's in-plane stresses are then
// paired with the normal curvatures along their own axes, which the recovery
// takes from the element's local nodal coordinates turned into the
// section's axes: s11 with kx along the reference direction, s22 with ky
// along the second axis, in the curved-shell tables (curvatures (kx, ky))
// and in the membrane integrals (s11 with (kx, ky), s22 with (ky, kx)).
// The strains carry no curvature term (flat-shell kinematics): a radial
// expansion w0 of a cylinder of radius R adds shear-force derivatives of
// order h w0 / R^2 (on R = 1000, h = 2, a [0/90] panel at 100 MPa hoop
// stress, sigma33 lies about 1.2 % above its membrane value at a hoop
// strain of 3.6e-4, 4.2 % at 1.3e-3, 16 % at 5e-3).
//
// A result slice that is entirely zero counts as not yet computed: the
// first call for an element fills its normal-stress column and the call for
// each (element, point) its shear slice; later calls leave them alone until
// the tables are cleared at the end of the increment.
#pragma once

namespace taviro::elementhandling {

// In-plane sampling points of the recovery.
inline constexpr double kRecoveryGauss = 0.5773502691896257;
inline constexpr double kRecoveryTriA = 0.16666666667;  // as stored, not exactly 1/6
inline constexpr double kRecoveryTriB = 0.66666666667;  // as stored, not exactly 2/3

// itnsflag: 0 no normal stress, 2 shear-force derivatives at the centre of
// an 8-node element, otherwise averaged over the sampling points; itshrflag:
// 0 no shear stresses.  Elements of other kinds than 1 to 5 and 8, elements
// without motions and computed slices are left alone.  An element, point or
// section index outside the tables, extents that do not fit each other
// (nzcoord other than 2 nplies + 1, nplies x section points above
// nintpoint, fewer node slots than the element has nodes) record -2 and
// change nothing.  Work storage is kept between calls and grows only when a
// larger section is met, so repeated calls allocate nothing.
void GetShellTransverseStresses(double* tnormalstress, double* tshearstress, const double* nodalcoords,
                                const double* nodesmotion, const double* sestress, const double* sehmatrix,
                                const double* sefmatrix, const double* plyorientation, const double* plythickness,
                                const double* plyzcoord, const double* plyelastic, const int* elemsectionpoints,
                                const double* elemcurvatures, const int* elemkind, const int* sectionlist, int elemid,
                                int gpid, int secid, int itnsflag, int itshrflag, int nplies, int nsec, int nzcoord,
                                int nintpoint, int ndof, int nnodes, int nelem, double secangle = 0.0,
                                int secfacing = 1);

// The same over tables with other leading extents, for callers that hold
// them so: plyelastic(ldelastic, nplies, nsec) (ldelastic >= 9, the first
// nine rows read) and sestress(6, nintpoint, ldpoints, nelem) (ldpoints >= 4,
// the first four slices read).  Smaller values record -2.  pointturns
// (null: all 0), for callers whose sampling points each store their
// stresses in axes of their own: the angle (radians) about e3 of point p's
// axes from the section's axes the element is recovered in (secangle's),
// by which the membrane part of the normal stress turns point p's
// sestress.
void GetShellTransverseStressesStrided(double* tnormalstress, double* tshearstress, const double* nodalcoords,
                                       const double* nodesmotion, const double* sestress, const double* sehmatrix,
                                       const double* sefmatrix, const double* plyorientation,
                                       const double* plythickness, const double* plyzcoord, const double* plyelastic,
                                       const int* elemsectionpoints, const double* elemcurvatures,
                                       const int* elemkind, const int* sectionlist, int elemid, int gpid, int secid,
                                       int itnsflag, int itshrflag, int nplies, int nsec, int nzcoord, int nintpoint,
                                       int ndof, int nnodes, int nelem, int ldelastic, int ldpoints,
                                       double secangle = 0.0, int secfacing = 1,
                                       const double* pointturns = nullptr);

}  // namespace taviro::elementhandling
