// Node motions per element and local node, element lengths, truss geometry
// and polygon mid-points.
//
// Node motions (nodaldata nodesmotion (ndof, nnodes, nelem)): rows 1 to 3
// translations, rows 4 to min(ndof, 6) rotations, in the element's frames
// (nodaldata tnodalmatrices and tcurvmatrices, rows = local axes); while an
// element has no frames at all (both tables zero for it) the motions are
// stored in global components.  The elements taking part are those of the
// shared node-label index (fe/nodeindex.hpp): the positive entries of
// elemindices, else all elements 1..nelem.
#pragma once

namespace taviro::elementhandling {

// Stores the translations ntraction(3, nblock) and rotations
// nrotation(ndim, nblock) of node labels nodeid(nblock) into every selected
// element that uses them, at every local node holding the label (as
// GetNodalCoordinates stores coordinates).  A motion whose components all equal defreal (the
// largest double when omitted) counts as not given and leaves the stored
// values.  ndim above 3 records error -2 and stores nothing; a label used by
// no element of the model records error -2 (the other nodes are stored).
void GetNodesMotion(const double* ntraction, const double* nrotation, const int* nodeid, int ndim, int nblock,
                    const double* defreal = nullptr);

// ntrac(3) = tcurv ntrac; the first three rotations (zero-padded) become
// tcurv ti^T ti nrot and the first ndim are written back.  ndim above 3
// records error -2 and changes nothing.
void ShellTractionTransformation(double* ntrac, double* nrot, const double* ti, const double* tcurv, int ndim);

// Brick lengths along the columns of matcos: a quarter of the summed lengths
// of the projections of the four space diagonals on each column.
void GetHex8ElemLength(double* elemlength, const double* matcos, const double* nodalcoord);
// Projected lengths of edge 1-2, edge 1-4 and diagonal 1-3 of a four-node
// element in the plane of the first two columns of tdirect.
void GetQuad4ElemLength(double* elemlength, const double* tdirect, const double* nodalcoord);
// te(2, 6) of a two-node truss; zero for coincident nodes.
void GetTruss3TransformationMatrix(double* te, const double* nodalcoord);
void GetTruss3ElemLength(double& elemlength, const double* nodalcoord);
// Mid-points of the edges of the closed polygon vertices(ndim, npt).
void GetCenterNodes(double* center, const double* vertices, int ndim, int npt);

}  // namespace taviro::elementhandling
