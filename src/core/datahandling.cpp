#include "core/datahandling.hpp"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "core/materialcall.hpp"
#include "core/state.hpp"

namespace taviro::datahandling {

using state::ensure_allocated;

namespace {
std::vector<ReleaseHook>& hooks() {
  static std::vector<ReleaseHook> h;
  return h;
}
}  // namespace

void AddReleaseHook(ReleaseHook hook) {
  if (hook && std::find(hooks().begin(), hooks().end(), hook) == hooks().end()) hooks().push_back(hook);
}

void AllocateElementData(int& istat, int knodes, int kelem) {
  istat = 0;
  ensure_allocated(elementdata::elemlist, kelem);
  ensure_allocated(elementdata::elemkind, kelem);
  ensure_allocated(elementdata::elemnodes, knodes, kelem);
  ensure_allocated(elementdata::elemcurvatures, 2, kelem);
  ensure_allocated(elementdata::elemreforientation, 7, kelem);
  ensure_allocated(sectiondata::nsectionpoints, kelem);
}

void AllocateNodalData(int& istat, int kdof, int knodes, int kelem) {
  istat = 0;
  ensure_allocated(nodaldata::nodesmotion, kdof, knodes, kelem);
  ensure_allocated(nodaldata::nodalcoords, 3, knodes, kelem);
  ensure_allocated(nodaldata::tnodalmatrices, 3, 3, 8, kelem);
  ensure_allocated(nodaldata::tcurvmatrices, 3, 3, kelem);
}

void AllocateDamageData(int& istat, int kplies, int ksec, int kdmg) {
  using namespace damagedata;
  istat = 0;
  ndmg = std::max({ndmg, 1, kdmg});
  // Ply interfaces; a single ply still has one slot (64 bits: any kplies).
  const int ni = static_cast<int>(std::max<long long>(static_cast<long long>(kplies) - 1, 1));

  if (ensure_allocated(damagedds, 1)) damagedds(1) = -1;

  ensure_allocated(generaldds, 3, kplies, ndmg);
  ensure_allocated(fiberdds, 3, kplies, ndmg);
  ensure_allocated(matrixdds, 3, kplies, ndmg);
  ensure_allocated(delamdds, 3, ni, ndmg);
  ensure_allocated(coredds, 3, kplies, ndmg);
  ensure_allocated(userdds, 3, kplies, ndmg);

  // A marker that a script has emptied holds no flag: nothing to clear.
  if (damagedds.size() >= 1 && damagedds(1) == -1) {
    damagedds(1) = 0;
    for (Allocatable<double, 3>* set : {&generaldds, &fiberdds, &matrixdds, &delamdds, &coredds, &userdds}) {
      if (set->allocated()) std::fill_n(set->data(), set->size(), 0.0);
    }
  }

  ensure_allocated(dmgplane, 10, ndmg);
  ensure_allocated(bukdata::bukintdatalist, 4, ni, ndmg, ksec);
  ensure_allocated(bukdata::bukrealdatalist, 12, ni, ndmg, ksec);
}

namespace {

// The counts and settings that job start, the card readers and the listing
// reader set, back to their values at load, so that the next job in the
// process starts as in a fresh one.  jobdata::stepcount (only grows, not
// read), the texts and the scalars no job routine sets (elementdata::nsens,
// shokriehdata::dnf, dnfshok) keep their values.
void reset_job_scalars() {
  jobdata::nsteps = 0;
  jobdata::solverid = 0;
  for (int* k : {&debugdata::nupdate, &debugdata::edebug, &debugdata::ndebug, &debugdata::fdebug,
                 &debugdata::verbose, &debugdata::unitid})
    *k = 0;
  for (int* k : {&materialdata::modelid, &materialdata::ntempdata, &materialdata::nflowdata,
                 &materialdata::nsecantdata, &materialdata::nalpha1data, &materialdata::nalpha2data,
                 &materialdata::nalpha3data, &materialdata::nnormaldata, &materialdata::nsheardata})
    *k = 0;
  sectiondata::nsec = 0;
  sectiondata::nplies = 0;
  loaddata::nimp = 0;
  damagedata::ndmg = 0;
  elementdata::nelem = 0;
  nodaldata::nnodes = 0;
  nodaldata::ndof = 0;
}

}  // namespace

void DeallocAll(int& istat) {
  // A material call in progress reads these tables: ending the job from
  // inside it is refused as a whole.
  if (material_calls > 0) throw CallRefused{"deallocall: refused while a material call is in progress"};
  istat = 0;
  // jobdata::processid stays: the check-in table outlives the job.
  jobdata::stepid.deallocate();

  for (AllocatableBase* a : std::initializer_list<AllocatableBase*>{
           &materialdata::matidlist, &materialdata::pfflags, &materialdata::peflags, &materialdata::pelimits,
           &materialdata::peprops, &materialdata::psprops, &materialdata::pfprops, &materialdata::phprops,
           &materialdata::pdprops, &materialdata::cuprops, &materialdata::regularization,
           &materialdata::temperatures, &materialdata::r_crit, &materialdata::i10,
           &materialdata::equivalentstress, &materialdata::flowprops, &materialdata::secantprops,
           &materialdata::normalprops, &materialdata::shearprops, &materialdata::alpha1props,
           &materialdata::alpha2props, &materialdata::alpha3props,

           &sectiondata::secidlist, &sectiondata::seflags, &sectiondata::nsectionpoints,
           &sectiondata::xcstrength, &sectiondata::plythickness, &sectiondata::plyorientation,
           &sectiondata::plyzcoord, &sectiondata::sefmatrix, &sectiondata::sehmatrix, &sectiondata::seuser,
           &sectiondata::seprops, &sectiondata::sestress, &sectiondata::sestrain, &sectiondata::tnormalstress,
           &sectiondata::tshearstress, &sectiondata::sedirect,

           &nodaldata::nodesmotion, &nodaldata::nodalcoords, &nodaldata::tnodalmatrices,
           &nodaldata::tcurvmatrices,

           &elementdata::elemlist, &elementdata::elemkind, &elementdata::elemnodes, &elementdata::elemlength,
           &elementdata::elemindices, &elementdata::elemcurvatures, &elementdata::elemreforientation,

           &impactdata::cprops, &impactdata::csvars, &loaddata::dprops,

           &damagedata::damagedds, &damagedata::generaldds, &damagedata::fiberdds, &damagedata::matrixdds,
           &damagedata::coredds, &damagedata::delamdds, &damagedata::userdds, &damagedata::dmgshape,
           &damagedata::dmgplane, &damagedata::dmgpoints,

           &bukdata::bukintdatalist, &bukdata::bukrealdatalist, &shokriehdata::cycles,
           &shokriehdata::cycleprops}) {
    // Views handed out earlier keep their share of the storage.
    if (a->allocated()) a->deallocate();
  }
  reset_job_scalars();
  for (ReleaseHook hook : hooks()) hook();
}

}  // namespace taviro::datahandling
