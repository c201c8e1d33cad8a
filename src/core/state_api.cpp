// Python view of the analysis state: one variable table per module, in the
// order the variables are declared.  The tables point at the storage in
// state.cpp; the frame reads and assigns it in place.
#include "core/frame/descriptor.hpp"
#include "core/state.hpp"

namespace taviro::state_api {
namespace {

using frame::character;
using frame::scalar;

// An allocatable array's description, with its element kind and rank taken
// from the C++ type rather than read from the object: the tables are built
// during static initialisation, possibly before the arrays themselves.
template <typename T, int R>
frame::VariableDesc array(const char* name, Allocatable<T, R>& a) {
  // The two fields after the rank stay 0 and null for an allocatable; the frame reaches the array
  // only through &a, so an allocation or resize made later through that object shows up without
  // rebuilding the table.
  return {name, frame::VarKind::Allocatable, elem_kind_of<T>(), R, 0, nullptr, &a};
}

}  // namespace

// Each string is the name scripts see, and here it repeats the C++ member name; renaming one
// without the other changes only the Python view. Scalar, array and character entries can be mixed
// in one table, as jobdata does with all three kinds.
TV_VARIABLES(jobdata, 10,
  scalar("stepcount", jobdata::stepcount), scalar("nsteps", jobdata::nsteps),
  scalar("solverid", jobdata::solverid), array("stepid", jobdata::stepid),
  array("processid", jobdata::processid), character("jobname", jobdata::jobname),
  character("joboutdir", jobdata::joboutdir), character("jobfilepath", jobdata::jobfilepath));

// debugdata holds only scalar entries; because the frame assigns in place, a value set from a
// script is the one stored in debugdata itself.
TV_VARIABLES(debugdata, 10,
  scalar("nupdate", debugdata::nupdate), scalar("edebug", debugdata::edebug),
  scalar("ndebug", debugdata::ndebug), scalar("fdebug", debugdata::fdebug),
  scalar("verbose", debugdata::verbose), scalar("unitid", debugdata::unitid));

// Scalars are listed before arrays; the table links no count such as ntempdata or nflowdata to the
// extent of any array, so each entry is read and assigned independently.
TV_VARIABLES(materialdata, 10,
  scalar("modelid", materialdata::modelid), scalar("ntempdata", materialdata::ntempdata),
  scalar("nflowdata", materialdata::nflowdata), scalar("nsecantdata", materialdata::nsecantdata),
  scalar("nalpha1data", materialdata::nalpha1data), scalar("nalpha2data", materialdata::nalpha2data),
  scalar("nalpha3data", materialdata::nalpha3data), scalar("nnormaldata", materialdata::nnormaldata),
  scalar("nsheardata", materialdata::nsheardata), array("matidlist", materialdata::matidlist),
  array("pfflags", materialdata::pfflags), array("peflags", materialdata::peflags),
  array("regularization", materialdata::regularization), array("temperatures", materialdata::temperatures),
  array("pelimits", materialdata::pelimits), array("peprops", materialdata::peprops),
  array("psprops", materialdata::psprops), array("pfprops", materialdata::pfprops),
  array("phprops", materialdata::phprops), array("pdprops", materialdata::pdprops),
  array("cuprops", materialdata::cuprops), array("r_crit", materialdata::r_crit),
  array("i10", materialdata::i10), array("equivalentstress", materialdata::equivalentstress),
  array("flowprops", materialdata::flowprops), array("secantprops", materialdata::secantprops),
  array("normalprops", materialdata::normalprops), array("shearprops", materialdata::shearprops),
  array("alpha1props", materialdata::alpha1props), array("alpha2props", materialdata::alpha2props),
  array("alpha3props", materialdata::alpha3props));

// Each array's rank comes from its declared type through array(), so changing a rank in the
// declaration needs no edit to this entry.
TV_VARIABLES(sectiondata, 10,
  scalar("nsec", sectiondata::nsec), scalar("nplies", sectiondata::nplies),
  array("nsectionpoints", sectiondata::nsectionpoints), array("secidlist", sectiondata::secidlist),
  array("seflags", sectiondata::seflags), array("xcstrength", sectiondata::xcstrength),
  array("plythickness", sectiondata::plythickness), array("plyorientation", sectiondata::plyorientation),
  array("plyzcoord", sectiondata::plyzcoord), array("sehmatrix", sectiondata::sehmatrix),
  array("sefmatrix", sectiondata::sefmatrix), array("seuser", sectiondata::seuser),
  array("seprops", sectiondata::seprops), array("sestress", sectiondata::sestress),
  array("sestrain", sectiondata::sestrain), array("tnormalstress", sectiondata::tnormalstress),
  array("tshearstress", sectiondata::tshearstress), array("sedirect", sectiondata::sedirect));

// nnodes and ndof are the only scalars; the four arrays are described from their C++ types,
// whether or not they are allocated when this table is built.
TV_VARIABLES(nodaldata, 10,
  scalar("nnodes", nodaldata::nnodes), scalar("ndof", nodaldata::ndof),
  array("tnodalmatrices", nodaldata::tnodalmatrices), array("tcurvmatrices", nodaldata::tcurvmatrices),
  array("nodalcoords", nodaldata::nodalcoords), array("nodesmotion", nodaldata::nodesmotion));

// Two counts and seven arrays; the element arrays may be unallocated at registration, and the
// frame sees their allocation state only when it reads them.
TV_VARIABLES(elementdata, 10,
  scalar("nsens", elementdata::nsens), scalar("nelem", elementdata::nelem),
  array("elemlist", elementdata::elemlist), array("elemkind", elementdata::elemkind),
  array("elemindices", elementdata::elemindices), array("elemnodes", elementdata::elemnodes),
  array("elemlength", elementdata::elemlength), array("elemcurvatures", elementdata::elemcurvatures),
  array("elemreforientation", elementdata::elemreforientation));

// impactdata has array entries only, so every one of its variables goes through array().
TV_VARIABLES(impactdata, 10,
  array("cprops", impactdata::cprops), array("csvars", impactdata::csvars));

TV_VARIABLES(loaddata, 10,
  scalar("nimp", loaddata::nimp), array("dprops", loaddata::dprops));

// ndmg is the single scalar; the ten damage arrays follow it.
TV_VARIABLES(damagedata, 10,
  scalar("ndmg", damagedata::ndmg), array("damagedds", damagedata::damagedds),
  array("generaldds", damagedata::generaldds), array("fiberdds", damagedata::fiberdds),
  array("matrixdds", damagedata::matrixdds), array("coredds", damagedata::coredds),
  array("userdds", damagedata::userdds), array("delamdds", damagedata::delamdds),
  array("dmgshape", damagedata::dmgshape), array("dmgplane", damagedata::dmgplane),
  array("dmgpoints", damagedata::dmgpoints));

TV_VARIABLES(bukdata, 10,
  array("bukintdatalist", bukdata::bukintdatalist), array("bukrealdatalist", bukdata::bukrealdatalist));

// dnf and dnfshok are scalars, cycles and cycleprops arrays, each pointing at shokriehdata's
// storage.
TV_VARIABLES(shokriehdata, 10,
  scalar("dnf", shokriehdata::dnf), scalar("dnfshok", shokriehdata::dnfshok),
  array("cycles", shokriehdata::cycles), array("cycleprops", shokriehdata::cycleprops));

}  // namespace taviro::state_api
