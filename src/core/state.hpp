// The analysis state: eleven process-wide modules of variables that the
// routines of an analysis job share instead of passing them as arguments.
//
// Every variable lives here exactly once.  Library routines read and write
// them by name (`taviro::sectiondata::nplies`, `taviro::damagedata::fiberdds`)
// and the Python module objects of the same names expose this storage, never
// a copy.  At load every number is 0, every text is 256 NUL bytes and every
// array is unallocated; job start sets the counts a job needs.
//
// Arrays are 1-based and column-major.  Per-ply tables are shaped
// (values, ply, section), per-element tables are indexed by the element's
// position in `elementdata::elemlist`.  An array keeps the extents it was
// created with when a count changes later.
#pragma once

#include <cstddef>

#include "core/allocatable.hpp"
#include "core/array.hpp"

namespace taviro::jobdata {

inline constexpr int kTextLength = 256;

extern int stepcount;                    // highest step number seen by the explicit job control
extern int nsteps;                       // number of "*Step" lines of the input deck
extern int solverid;                     // 1 once the input deck has been opened
extern Allocatable<int, 1> stepid;       // step kind per step (nsteps)
extern Allocatable<int, 1> processid;    // worker check-in table (maxid); survives the end-of-job release
extern char jobname[kTextLength];
extern char joboutdir[kTextLength];      // directory of the card files
extern char jobfilepath[kTextLength];    // base path of deck, listing, message file and report

}  // namespace taviro::jobdata

namespace taviro::debugdata {

extern int nupdate;  // increment interval of the explicit stress-table resets
extern int edebug;   // element whose points print labelled debug values
extern int ndebug;
extern int fdebug;
extern int verbose;
extern int unitid;

// True when the points of element noel print labelled debug lines: edebug
// names that element; 0 (the default) names none, whatever noel is.
inline bool prints_debug(int noel) { return edebug != 0 && noel == edebug; }

}  // namespace taviro::debugdata

namespace taviro::materialdata {

extern int modelid;
extern int ntempdata;
extern int nflowdata;
extern int nsecantdata;
extern int nalpha1data;
extern int nalpha2data;
extern int nalpha3data;
extern int nnormaldata;
extern int nsheardata;
extern Allocatable<int, 2> matidlist;            // (nplies, nsec); 2147483647 in empty ply slots
extern Allocatable<int, 3> pfflags;              // (5, nplies, nsec)
extern Allocatable<int, 3> peflags;              // (5, nplies, nsec)
extern Allocatable<double, 1> regularization;
extern Allocatable<double, 1> temperatures;      // (ntempdata)
extern Allocatable<double, 3> pelimits;          // (12, nplies, nsec)
extern Allocatable<double, 3> peprops;           // (elastic values x ntempdata, nplies, nsec)
extern Allocatable<double, 3> psprops;           // (strength values x ntempdata, nplies, nsec)
extern Allocatable<double, 3> pfprops;
extern Allocatable<double, 3> phprops;
extern Allocatable<double, 3> pdprops;
extern Allocatable<double, 4> cuprops;           // (cure values, 8, nplies, nsec)
extern Allocatable<double, 1> r_crit;
extern Allocatable<double, 1> i10;
extern Allocatable<double, 2> equivalentstress;
extern Allocatable<double, 3> flowprops;         // (temperature blocks, nflowdata, 2)
extern Allocatable<double, 3> secantprops;
extern Allocatable<double, 3> normalprops;
extern Allocatable<double, 3> shearprops;
extern Allocatable<double, 3> alpha1props;
extern Allocatable<double, 3> alpha2props;
extern Allocatable<double, 3> alpha3props;

}  // namespace taviro::materialdata

namespace taviro::sectiondata {

extern int nsec;
extern int nplies;
extern Allocatable<int, 1> nsectionpoints;       // (nelem)
extern Allocatable<int, 1> secidlist;            // (nsec)
extern Allocatable<int, 2> seflags;              // (2, nsec)
extern Allocatable<double, 1> xcstrength;        // (nsec)
extern Allocatable<double, 2> plythickness;      // (nplies, nsec)
extern Allocatable<double, 2> plyorientation;    // (nplies, nsec), degrees
extern Allocatable<double, 2> plyzcoord;         // (2 nplies + 1, nsec)
extern Allocatable<double, 3> sehmatrix;         // (2, 2, nsec)
extern Allocatable<double, 3> sefmatrix;         // (2 nplies + 1, 4, nsec)
extern Allocatable<double, 4> seuser;
extern Allocatable<double, 4> seprops;
extern Allocatable<double, 4> sestress;          // (6, nsp x nplies, 4 or 27, nelem)
extern Allocatable<double, 4> sestrain;
extern Allocatable<double, 2> tnormalstress;     // (2 nplies + 1, nelem)
extern Allocatable<double, 4> tshearstress;      // (nsp x nplies, 2, 4, nelem)
extern Allocatable<double, 3> sedirect;          // (9, 4, nelem) the last tdirect of each shell point

}  // namespace taviro::sectiondata

namespace taviro::nodaldata {

extern int nnodes;
extern int ndof;
extern Allocatable<double, 4> tnodalmatrices;    // (3, 3, 8, nelem)
extern Allocatable<double, 3> tcurvmatrices;     // (3, 3, nelem)
extern Allocatable<double, 3> nodalcoords;       // (3, nnodes, nelem)
extern Allocatable<double, 3> nodesmotion;       // (ndof, nnodes, nelem)

}  // namespace taviro::nodaldata

namespace taviro::elementdata {

extern int nsens;
extern int nelem;
extern Allocatable<int, 1> elemlist;             // (nelem) solver element labels
extern Allocatable<int, 1> elemkind;             // (nelem)
extern Allocatable<int, 1> elemindices;
extern Allocatable<int, 2> elemnodes;            // (nnodes, nelem)
extern Allocatable<double, 2> elemlength;        // (3, nelem)
extern Allocatable<double, 2> elemcurvatures;    // (2, nelem)
extern Allocatable<double, 2> elemreforientation;  // (7, nelem)

}  // namespace taviro::elementdata

namespace taviro::impactdata {

extern Allocatable<double, 2> cprops;  // (20, nimp) impactor records
extern Allocatable<double, 2> csvars;  // (history values, nimp)

}  // namespace taviro::impactdata

namespace taviro::loaddata {

extern int nimp;
extern Allocatable<double, 2> dprops;  // (12, nimp) load records

}  // namespace taviro::loaddata

namespace taviro::damagedata {

extern int ndmg;
extern Allocatable<int, 1> damagedds;            // (1): -1 until the six data sets are cleared, then 0
extern Allocatable<double, 3> generaldds;        // (3, nplies, ndmg)
extern Allocatable<double, 3> fiberdds;
extern Allocatable<double, 3> matrixdds;
extern Allocatable<double, 3> coredds;
extern Allocatable<double, 3> userdds;
extern Allocatable<double, 3> delamdds;          // (3, max(nplies - 1, 1), ndmg)
extern Allocatable<double, 2> dmgshape;
extern Allocatable<double, 2> dmgplane;          // (rows, ndmg)
extern Allocatable<double, 4> dmgpoints;         // (3 x points, nplies, 6, ndmg)

}  // namespace taviro::damagedata

namespace taviro::bukdata {

extern Allocatable<int, 4> bukintdatalist;       // (4, max(nplies - 1, 1), ndmg, nsec)
extern Allocatable<double, 4> bukrealdatalist;   // (12, max(nplies - 1, 1), ndmg, nsec)

}  // namespace taviro::bukdata

namespace taviro::shokriehdata {

extern double dnf;
extern double dnfshok;
extern Allocatable<double, 2> cycles;      // (rows, nsteps)
extern Allocatable<double, 2> cycleprops;  // (settings, nsteps)

}  // namespace taviro::shokriehdata

namespace taviro::state {

// Allocates `a` with the given extents (one per dimension; negative counts as
// 0), zero-filled, releasing any previous block.  Exhausted memory, or a byte
// count that cannot be represented, ends the process with a message: there is
// no way to carry on without the table.
void allocate(AllocatableBase& a, const index_t* ext);

template <typename T, int R, typename... I>
void allocate(Allocatable<T, R>& a, I... ext) {
  static_assert(sizeof...(I) == R, "one extent per dimension");
  const index_t e[] = {static_cast<index_t>(ext)...};
  allocate(static_cast<AllocatableBase&>(a), e);
}

// Creates `a` with the given extents only when it is not allocated; an
// existing array keeps its extents and contents.  Returns true when it
// created the array.
template <typename T, int R, typename... I>
bool ensure_allocated(Allocatable<T, R>& a, I... ext) {
  if (a.allocated()) return false;
  allocate(a, ext...);
  return true;
}

}  // namespace taviro::state
