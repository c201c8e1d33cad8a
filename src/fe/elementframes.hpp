// Element and nodal reference frames of the shell elements of a solver model,
// and the nodal coordinates per element and local node.
//
// Frame matrices hold the local axes as rows (local components = matrix
// times global components).  Element positions index the element tables
// (elementdata elemlist).  The elements taking part in the nodal data are
// the positive entries of elemindices when it is allocated, else all
// elements 1..nelem; coordinates and motions are found through the shared
// node-label index (fe/nodeindex.hpp).
//
// Reference recordings: while the damage field routine visits the points of
// the first step, GetElementRefOrientation records per recording number
// `ind` (i) each element label once, in order, (ii) its seven reference
// values, and (iii) each distinct (label, section point) pair once, in
// order.  GetElementReferenceData moves them into the element tables and
// deletes them; ReleaseElementRecordings deletes every recording.  The
// end-of-job release datahandling DeallocAll runs it (a release hook), so a
// job that never drained its recordings (an implicit one) does not block the
// recording of the next job in the same process.
#pragma once

namespace taviro::elementhandling {

// Records the reference orientation of element `noel` at one point: with
// layid 1 and a label not yet recorded, the label and the seven values
// (reference angle in degrees of the first ply's direction, two in-plane
// reference directions); with nextid other than -1 and 2, the pair (noel,
// kspt).  tdirect(3,3): the point's material directions as columns;
// plyorientation(nplies, nsec) in degrees.  istatus: 1 when the last list
// operation added an entry, 0 otherwise, negative when memory ran out.  A
// section index outside 1..nsec (or no ply) records error -2 and records no
// label.  `t` is not used.
void GetElementRefOrientation(int& istatus, int ind, const double* t, const double* tdirect,
                              const double* plyorientation, int noel, int kspt, int layid, int secid, int nplies,
                              int nsec, int nextid);

// Signed angle in degrees, within the plane of the first two columns of
// tdirect, from the projected global x-axis to rm (positive towards the
// projected y-axis).
double GetABQElementOrientation(const double* rm, const double* tdirect);

// Drains recording `ind` into elemreforientation and nsectionpoints (both
// reset to -1 first) and builds elemindices when it is not allocated.
// nshell: the number of selected shells when elemindices was built here,
// else 0.  ierror: -1 when nothing was recorded under `ind`, else 0.
void GetElementReferenceData(int& nshell, int& ierror, int ind);

// Deletes every recording.
void ReleaseElementRecordings();

// Stores coordnp(1:ncoord, j) at every local node holding the node label
// nodeid(j) (a collapsed element holds a node in several; a label 0, the
// empty slot, goes to the first such slot only) in every selected element.
// ncoord above 3 records error -2 and
// stores nothing; a label used by no element of the model records error -2
// (the other nodes are stored).
void GetNodalCoordinates(const double* coordnp, const int* nodeid, int ncoord, int nblock);
// The same without the report on unknown labels (the listing reader passes
// every node of the listing's node table).
void StoreNodalCoordinates(const double* coordnp, const int* nodeid, int ncoord, int nblock);

// Nodal frames, curvature frame and principal curvatures of every 6- and
// 8-node shell (and of 4-node shells whose slots 5 to 8 carry mid-side
// points; not of kind-8 elements whose slots 4 to 6 do not, the 3-node
// triangles); the nodal coordinates become local unless tflag is 1.  lop: 0
// when done, -3 (error -3 recorded) at an element of unknown kind.
void GetNodeReferenceData(int& lop, const int* tflag = nullptr);

// on(8,3): coordinates of local node l in row l.  refdir(7): the element's
// column of elemreforientation.  The frame and the curvatures are taken at
// a point no turn of the corner numbering moves, the centre (0, 0) of an
// 8-node element, the centroid (1/3, 1/3) of a 6-node one, in orthonormal
// in-plane axes.
void GetElementTransformation(double* tcurv, double* origin, double* kappa, const double* on, const double* refdir,
                              int inodes);
// ti(3,3,8): one frame per local node, zero beyond inodes.  A node where
// the tangents give no frame (a collapsed edge) takes the frame at the
// element's centre.
void GetNodalTransformation(double* ti, const double* on, int inodes);
// nshape(inodes,6) at the natural coordinates of local node `locnode`.
void GetNodalShape(double* nshape, int locnode, int inodes);
// Angle in radians from r12 to so about nvector, pi for opposite parallel
// vectors.
void GetSectionRefOrientation(double& theta, const double* so, const double* nvector, const double* r12);

// Coordinates of the nodes of the elements around element `elemid`
// (elements sharing a positive node label with it), appended to
// nodalpatch(3, npt) without points within the tolerance of one already
// there; ntree > 1 adds the patch of every neighbour too.  Empty columns
// hold -1.7976931348623157e308.  A patch needing more than npt columns, or
// elemid outside 1..nelem, records error -2 (nothing is written beyond the
// array).
void GetNodalPatch(double* nodalpatch, const double* nodalcoords, const int* elemnodes, int elemid, int npt,
                   int nnodes, int nelem, const double* tolerance = nullptr, const int* exflag = nullptr,
                   const int* ntree = nullptr, const int* recursion = nullptr);

// patchdata(:, j) = refdata of the last node (element-major, node-minor)
// whose reference coordinates lie within the tolerance of patchcoords(:, j);
// 0 where there is none.
void GetDataFromPatch(double* patchdata, const double* refdata, const double* patchcoords, const double* refcoords,
                      int ndata, int npt, int ndim, int nnodes, int nelem, const double* tolerance = nullptr);

}  // namespace taviro::elementhandling
