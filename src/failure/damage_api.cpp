// Python descriptions of the damage data-set routines of `damage`.  The ply
// failure evaluators of the same module come first (a table with a lower
// order number).
#include "core/frame/descriptor.hpp"
#include "failure/damage.hpp"

namespace taviro::damage {

// Ply, section and event indices are refused from Python outside the counts
// of the section and damage tables as they stand at the call.  An event may
// be 1 while no damage set exists yet (the update allocates one event); what
// the counts alone cannot tell (tables smaller than the counts, or absent) is
// left to the routines, which record -2 and change nothing.

TV_ROUTINES(damage, 20,
  TV_ROUTINE("updatedds", UpdateDDS,
             "ierror: out i4; sdv: in f8(5); gpcoords: in f8(3); refcoords: in f8(3); refcos: in f8(3,3); "
             "ilay: in i4 check(ilay>=1 && ilay<=sectiondata.nplies); isec: in i4 check(isec>=1 && isec<=sectiondata.nsec); "
             "idmg: in i4 check(idmg>=1 && idmg<=max(damagedata.ndmg,1))"),
  TV_ROUTINE("getdamagefromdds", GetDamageFromDDS,
             "sdv: inplace f8(12); gpcoords: in f8(3); refcos: in f8(3,3); "
             "ilay: in i4 check(ilay>=1 && ilay<=sectiondata.nplies); isec: in i4 check(isec>=1 && isec<=sectiondata.nsec)"),
  TV_ROUTINE("pointindamage", PointInDamage,
             "pointindamage: out b1; point: in f8(3); dmgcos: in f8(3,3); dmgorigin: in f8(3); dmgangle: in f8; "
             "plyangle: in f8; a: in f8; b: in f8; modeid: in i4; dmgid: in i4; layid: in i4; skip: in b1"),
  TV_ROUTINE("getextentofprojecteddamage", getextentofprojecteddamage,
             "halfaxis: inout f8(2); gpcoords: in f8(3); refcoords: in f8(3); refcos: in f8(3,3); "
             "theta: in f8; mdmg: in f8"));

}  // namespace taviro::damage
