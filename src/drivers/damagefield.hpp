// The damage field routine, its point record and the state initialisation
// (module `toplevel`).
//
// The solver calls the field routine at every integration point before the
// material: `usdfld_dmg` in implicit analyses, `vusdfld_dmg` for a block of
// points in explicit ones; both hand each point to `gen_damage`.  The point's
// damage state is the point record: the last 40 state variables of the point
// (slots below).  By the kind of the current step (job control's step-kind
// table) a call
//   - sets the point's layer id and section index once (solver layer, the
//     material name's layer key "_L@n@" and section key "_S@n@"),
//   - in the first increment of the first step records the nearest element
//     of every sensor and the element's reference orientation,
//   - in structural-response steps raises the element's section-point count,
//   - in initialisation and image-correlation steps looks the point up in the
//     stored damage,
//   - in fatigue and impact steps from the second step on evaluates the five
//     failure families on the ply stress (through the thickness where the
//     section stress tables exist), keeps the flags, efforts and the first
//     fracture angle, and returns the field variables (the five flags and,
//     for the crack-band matrix model, the fracture angle and the matrix
//     degradation),
//   - in relaxation steps from the second step on grows the stored damage.
// Field variables are set to 0 first when more than four are passed; they
// carry values only in fatigue and impact steps from the second step on.
//
// A point whose layer id lies outside 1..nplies or whose section index
// outside 1..nsec (for instance -1: a section key that names no listed
// section) records -2 and reads no table: its record is written back as it
// stands.  A section point, integration point or element position beyond
// the section stress tables records -2 and the point uses no section data.
// Fewer than 40 state variables: nothing changes.
//
// Per point nothing is allocated: the record is a fixed array, the ply
// vectors are copied into fixed arrays, the shared tables are read in place.
#pragma once

#include <string_view>

namespace taviro::toplevel {

// Slots of the point record (1-based, the record being the last 40 state
// variables of the point).
namespace pointrecord {
inline constexpr int kSlots = 40;
inline constexpr int kStress = 1;            // 1..6 ply stress, Nye order 11, 22, 33, 12, 13, 23
inline constexpr int kFlagGeneral = 7;       // failure flags, never lowered
inline constexpr int kFlagFibre = 8;
inline constexpr int kFlagMatrix = 9;
inline constexpr int kFlagDelamination = 10;
inline constexpr int kFlagCore = 11;
inline constexpr int kFlagBuckling = 12;     // raised only by the damage lookup
inline constexpr int kEffortGeneral = 13;    // failure efforts of the last evaluation
inline constexpr int kEffortFibre = 14;
inline constexpr int kEffortMatrix = 15;
inline constexpr int kEffortDelamination = 16;
inline constexpr int kEffortCore = 17;
inline constexpr int kKnockDown = 18;        // buckling knock-down, never above 1
inline constexpr int kFibreFactor = 19;      // residual fibre factor, only lowered
inline constexpr int kMatrixFactor = 20;     // residual matrix factor, only lowered
inline constexpr int kLayerId = 21;          // ply index 1..nplies
inline constexpr int kSectionIndex = 22;     // position in secidlist; -1 for an unlisted section key
inline constexpr int kElementPosition = 23;  // position in elemlist; -1 not listed; 0 not looked up
inline constexpr int kFractureAngle = 24;    // first matrix fracture angle in the ply plane, radians
inline constexpr int kFractureAngleXZ = 25;  // the same plane measured from the XZ plane
inline constexpr int kStateCode = 26;        // 400 fibre + 40 matrix + 4 delamination flag
inline constexpr int kCrackBand = 27;        // 27..30 crack-band state
inline constexpr int kCrackBandValues = 4;
inline constexpr int kCharLength = 35;       // characteristic element length
inline constexpr int kFreshMarker = 40;      // fresh-state marker of the state initialisation
}  // namespace pointrecord

// The fresh-state marker: the largest finite double in the last state
// variable of a point whose state was all zero at its initialisation.
inline constexpr double kFreshState = 1.7976931348623157e308;

// Default damage limits of a ply, used when any of its twelve limits is -1.
inline constexpr double kDefaultLimits[12] = {0.999, 0.999, 0.995, 0.7, 0.999, 0.999,
                                              0.999, 0.97,  0.995, 0.7, 0.999, 0.999};

// One point.  field(nfield), statev(nstatv) in/out; tdirect(3,3) the point's
// material directions as columns; t(3,3) the shell's local directions;
// coord(3).  table(16), when given and not all -1: 1 temperature, 2-7
// stress and 8-13 strain (Voigt 11, 22, 33, 23, 13, 12), 14-16 the element
// lengths.  time and dtime are not used.
void gen_damage(double* field, double* statev, const double* tdirect, const double* t, double celent,
                const double* time, double dtime, std::string_view cmname, int nfield, int nstatv, int noel, int npt,
                int layer, int kspt, int kstep, int kinc, const double* coord, const double* table = nullptr);

// The implicit field routine: gen_damage without a table; pnewdt unchanged;
// orname, ndi, nshr, jmac, jmatyp, matlayo, laccfla, threadid not used.
void usdfld_dmg(double* field, double* statev, double& pnewdt, const double* tdirect, const double* t, double celent,
                const double* time, double dtime, std::string_view cmname, std::string_view orname, int nfield,
                int nstatv, int noel, int npt, int layer, int kspt, int kstep, int kinc, int ndi, int nshr,
                const double* coord, const int* jmac, const int* jmatyp, int matlayo, int laccfla,
                int threadid = 0);

// The explicit field routine for nblock points: statenew = stateold, then
// gen_damage per point k with its explicit table (temp(k), stress and strain
// of row k turned from the solver's order 11, 22, 33, 12, 23, 13 into Voigt
// order, charlength(k, 1..3)), celent = charlength(k, 1), the increment
// number estimated as ceil(steptime / dt - eps).  Rows of fewer than six
// components (ndir direct, nshr shear) leave the missing table entries 0.
// tdirect, t: (nblock, 3, 3); coordmp, charlength: (nblock, 3);
// stressold, strainold: (nblock, ndir + nshr); stateold, statenew:
// (nblock, nstatev); field: (nblock, nfieldv).
void vusdfld_dmg(int nblock, int nstatev, int nfieldv, int nprops, int ndir, int nshr, const int* jelem, int kintpt,
                 int klayer, int ksecpt, int kstep, const double* temp, double steptime, double totaltime, double dt,
                 std::string_view cmname, const double* coordmp, const double* tdirect, const double* t,
                 const double* charlength, const double* props, const double* stateold, const double* stressold,
                 const double* strainold, double* statenew, double* field, int threadid = 0);

// State initialisation: when all nstatv values are exactly 0 the last one
// becomes kFreshState; otherwise nothing changes.  nstatv < 1 records -2.
void gen_sdvini(double* statev, const double* coords, int nstatv, int ncrds, int noel, int npt, int layer, int kspt);

}  // namespace taviro::toplevel
