/*
 * Defines, once each, the variables declared in state.hpp: every number starts at 0, every text as
 * NUL bytes and every table unallocated. It also implements the checked allocation used to create
 * those tables. state::allocate computes the byte count of a request before asking for memory.
 * Both an unrepresentable size and an exhausted heap then end the job through stop with a message,
 * rather than leaving a partial table.
 */
#include "core/state.hpp"

#include <cstdint>
#include <limits>
#include <new>
#include <string>

#include "core/stop.hpp"

namespace taviro::jobdata {
int stepcount = 0;
int nsteps = 0;
int solverid = 0;
Allocatable<int, 1> stepid;
Allocatable<int, 1> processid;
// Empty-brace initialization zero-fills all 256 characters, so each text starts as NUL bytes until
// job start writes it.
char jobname[kTextLength] = {};
char joboutdir[kTextLength] = {};
char jobfilepath[kTextLength] = {};
}  // namespace taviro::jobdata

namespace taviro::debugdata {
int nupdate = 0;
int edebug = 0;
int ndebug = 0;
int fdebug = 0;
int verbose = 0;
int unitid = 0;
}  // namespace taviro::debugdata

namespace taviro::materialdata {
int modelid = 0;
int ntempdata = 0;
int nflowdata = 0;
int nsecantdata = 0;
int nalpha1data = 0;
int nalpha2data = 0;
int nalpha3data = 0;
int nnormaldata = 0;
int nsheardata = 0;
Allocatable<int, 2> matidlist;
Allocatable<int, 3> pfflags;
Allocatable<int, 3> peflags;
Allocatable<double, 1> regularization;
Allocatable<double, 1> temperatures;
Allocatable<double, 3> pelimits;
Allocatable<double, 3> peprops;
Allocatable<double, 3> psprops;
Allocatable<double, 3> pfprops;
Allocatable<double, 3> phprops;
Allocatable<double, 3> pdprops;
Allocatable<double, 4> cuprops;
Allocatable<double, 1> r_crit;
Allocatable<double, 1> i10;
Allocatable<double, 2> equivalentstress;
Allocatable<double, 3> flowprops;
Allocatable<double, 3> secantprops;
Allocatable<double, 3> normalprops;
Allocatable<double, 3> shearprops;
Allocatable<double, 3> alpha1props;
Allocatable<double, 3> alpha2props;
Allocatable<double, 3> alpha3props;
}  // namespace taviro::materialdata

namespace taviro::sectiondata {
int nsec = 0;
int nplies = 0;
Allocatable<int, 1> nsectionpoints;
Allocatable<int, 1> secidlist;
Allocatable<int, 2> seflags;
Allocatable<double, 1> xcstrength;
Allocatable<double, 2> plythickness;
Allocatable<double, 2> plyorientation;
Allocatable<double, 2> plyzcoord;
Allocatable<double, 3> sehmatrix;
Allocatable<double, 3> sefmatrix;
Allocatable<double, 4> seuser;
Allocatable<double, 4> seprops;
Allocatable<double, 4> sestress;
Allocatable<double, 4> sestrain;
Allocatable<double, 2> tnormalstress;
Allocatable<double, 4> tshearstress;
Allocatable<double, 3> sedirect;
}  // namespace taviro::sectiondata

namespace taviro::nodaldata {
int nnodes = 0;
int ndof = 0;
Allocatable<double, 4> tnodalmatrices;
Allocatable<double, 3> tcurvmatrices;
Allocatable<double, 3> nodalcoords;
Allocatable<double, 3> nodesmotion;
}  // namespace taviro::nodaldata

namespace taviro::elementdata {
int nsens = 0;
int nelem = 0;
Allocatable<int, 1> elemlist;
Allocatable<int, 1> elemkind;
Allocatable<int, 1> elemindices;
Allocatable<int, 2> elemnodes;
Allocatable<double, 2> elemlength;
Allocatable<double, 2> elemcurvatures;
Allocatable<double, 2> elemreforientation;
}  // namespace taviro::elementdata

namespace taviro::impactdata {
Allocatable<double, 2> cprops;
Allocatable<double, 2> csvars;
}  // namespace taviro::impactdata

namespace taviro::loaddata {
int nimp = 0;
Allocatable<double, 2> dprops;
}  // namespace taviro::loaddata

namespace taviro::damagedata {
int ndmg = 0;
Allocatable<int, 1> damagedds;
Allocatable<double, 3> generaldds;
Allocatable<double, 3> fiberdds;
Allocatable<double, 3> matrixdds;
Allocatable<double, 3> coredds;
Allocatable<double, 3> userdds;
Allocatable<double, 3> delamdds;
Allocatable<double, 2> dmgshape;
Allocatable<double, 2> dmgplane;
Allocatable<double, 4> dmgpoints;
}  // namespace taviro::damagedata

namespace taviro::bukdata {
Allocatable<int, 4> bukintdatalist;
Allocatable<double, 4> bukrealdatalist;
}  // namespace taviro::bukdata

namespace taviro::shokriehdata {
double dnf = 0.0;
double dnfshok = 0.0;
Allocatable<double, 2> cycles;
Allocatable<double, 2> cycleprops;
}  // namespace taviro::shokriehdata

namespace taviro::state {

// Works through AllocatableBase, so one body serves every element type and rank. The template
// overloads in the header only pack the extents into an index_t array.
void allocate(AllocatableBase& a, const index_t* ext) {
  // The byte count must be representable as a signed size (views and numpy
  // count elements in index_t): check the product before asking for memory.
  constexpr std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<index_t>::max());
  // Starts from the element size and multiplies in one extent at a time. With 8-byte reals and
  // extents (6, 4, 27, 100), the product runs 48, 192, 5184, 518400 bytes.
  std::uint64_t bytes = a.elsize();
  bool empty = false;
  // Any extent of 0 or less makes the table empty. The size is then 0 and the overflow test is
  // skipped, since a zero factor cannot overflow.
  for (int k = 0; k < a.rank(); ++k) empty |= ext[k] <= 0;
  bool overflow = false;
  if (empty) {
    bytes = 0;
  } else {
    // Fails on the first extent whose product either wraps the 64-bit count or exceeds the largest
    // index_t. A size that fits in unsigned 64 bits but not in the signed index type is therefore
    // refused as well.
    for (int k = 0; k < a.rank() && !overflow; ++k)
      overflow = __builtin_mul_overflow(bytes, static_cast<std::uint64_t>(ext[k]), &bytes) || bytes > limit;
  }
  if (overflow) stop(1, "Integer overflow when calculating the amount of memory to allocate");
  try {
    // Only memory exhaustion is turned into a stop here. The reported byte count is the one
    // computed above, 0 for an empty table.
    a.allocate(ext);
  } catch (const std::bad_alloc&) {
    stop(1, "Error allocating " + std::to_string(bytes) + " bytes: Cannot allocate memory");
  }
}

}  // namespace taviro::state
