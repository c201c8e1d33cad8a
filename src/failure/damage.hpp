// Damage data sets: where damage lies in a laminate, per failure mode, ply
// (interface for delamination) and damage event, and the lookup of a point
// in them.
//
// The sets are the shared tables of damagedata (general, fibre, matrix,
// core: (3, nplies, ndmg); delamination: (3, nplies - 1, ndmg)); rows 1 and 2
// hold the half-axes of the damage ellipse in the ply plane, row 3 of the
// delamination set the interface orientation in degrees.  Each event's
// origin and angle come from damagedata::dmgplane, optional polygon outlines
// from damagedata::dmgpoints (consecutive triples per layer, mode and event,
// the second and third value of each triple a vertex, ended by the largest
// double).  The buckling records of bukdata mark the plies of buckled
// sublaminates.
//
// Damage vector of a point, sdv(12): 1 general, 2 fibre, 3 matrix,
// 4 delamination, 5 core failure flag, 6 buckling flag, 7-11 not touched,
// 12 buckling knock-down (1 none).  Flags are only ever raised.
//
// Frames: refcos(3,3) holds three reference axes as columns, the third the
// plane normal.  The ply frame turns the first two about the normal by the
// ply orientation (degrees), so its first axis is the fibre direction.  A
// ply's damage ellipses lie at the event angle from its fibre direction: the
// lookup in ply ilay's frame turns a set of ply t by the event angle plus
// orientation(t) - orientation(ilay).
//
// Ply, section and event numbers outside the tables are refused with a -2
// record and change nothing; a set that is not allocated (or does not
// cover the ply and event) is skipped.  The lookup of a point allocates
// nothing; only its first use runs the buckling analysis of every section
// and event (once per allocation of the record tables).
#pragma once

namespace taviro::damage {

// Grows the half-axes of every mode k = 1..5 with sdv(k) >= 1 (general,
// fibre, matrix, delamination of the interface above the ply, core) of ply
// `ilay`, section `isec`, event `idmg` to contain the point gpcoords(3)
// seen from refcoords(3).  Creates the damage tables through
// datahandling::AllocateDamageData when damagedata::damagedds does not
// exist.  Returns 0, or -2 for a refused call.
int UpdateDDS(const double* sdv, const double* gpcoords, const double* refcoords, const double* refcos, int ilay,
              int isec, int idmg);

// Raises the flags sdv(1..6) and lowers the knock-down sdv(12) of the point
// gpcoords(3) in ply `ilay` of section `isec` from every damage event.
void GetDamageFromDDS(double* sdv, const double* gpcoords, const double* refcos, int ilay, int isec);

// Whether `point` lies in the damage of event `dmgid`, mode `modeid` (1..6)
// and layer `layid`: its polygon outline when one of at least two vertices
// is stored, else the ellipse of half-axes a, b turned by dmgangle +
// plyangle degrees in the frame dmgcos as given.  A zero half-axis contains
// no point; `skip` gives false.
bool PointInDamage(const double* point, const double* dmgcos, const double* dmgorigin, double dmgangle,
                   double plyangle, double a, double b, int modeid, int dmgid, int layid, bool skip);

// halfaxis(2) = max(halfaxis, |plane coordinates of gpcoords|) when
// mdmg >= 1; unchanged otherwise.
void getextentofprojecteddamage(double* halfaxis, const double* gpcoords, const double* refcoords,
                                const double* refcos, double theta, double mdmg);

}  // namespace taviro::damage
