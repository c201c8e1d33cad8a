// Module `datahandling`: creation of the element, nodal and damage tables of
// the analysis state, and the end-of-job release of the whole state.
//
// The allocators only create what does not exist yet: an existing table keeps
// its extents and contents even when other extents are asked for.  Extents of
// 0 or less give tables of length 0 in that dimension.  Every routine sets
// `istat` to 0; there is no failure to report (exhausted memory ends the
// process, see state::allocate).
#pragma once

namespace taviro::datahandling {

// Element tables for `kelem` elements of at most `knodes` nodes: elemlist,
// elemkind, elemnodes, elemcurvatures, elemreforientation and
// sectiondata::nsectionpoints.  Entries are left zero.
void AllocateElementData(int& istat, int knodes, int kelem);

// Nodal tables per element: nodesmotion (kdof, knodes, kelem), nodalcoords
// (3, knodes, kelem), tnodalmatrices (3, 3, 8, kelem), tcurvmatrices
// (3, 3, kelem).  Entries are left zero.
void AllocateNodalData(int& istat, int kdof, int knodes, int kelem);

// Damage data sets, event positions and buckling records for `kplies` plies
// and `ksec` sections.  Raises damagedata::ndmg to at least max(1, kdmg) first.
// The six data sets are cleared once, on the first call after the marker
// damagedata::damagedds is created (or while a script holds it at -1).
void AllocateDamageData(int& istat, int kplies, int ksec, int kdmg);

// Frees every allocated array of the analysis state except the worker
// check-in table jobdata::processid, returns the counts and settings that
// job start and the readers set to their values at load (0): jobdata nsteps,
// solverid; the six debugdata settings; materialdata modelid and the eight
// n*data counts; sectiondata nsec, nplies; loaddata nimp; damagedata ndmg;
// elementdata nelem; nodaldata nnodes, ndof; then runs the release hooks.
// jobdata::stepcount, the texts and the scalars only scripts set keep their
// values.
void DeallocAll(int& istat);

// State kept outside the analysis-state modules that must not outlive the
// job (the element reference recordings of the finite-element kit) is
// released by a hook that its owner adds once, at load.
using ReleaseHook = void (*)();
void AddReleaseHook(ReleaseHook hook);

}  // namespace taviro::datahandling
