// The box-beam section model: one thin-walled multi-cell cross-section, its
// loads, print control and the results of its analysis.
//
// The model is process-wide, held in the modules below (named as the script
// sees them in `_taviro_boxmodel`).  Arrays are 1-based and column-major;
// their capacities (walls, caps, cells) are fixed by `boxbeam::Initialize`,
// which allocates them on first use and clears them on every call.  Cap
// numbers stored in the model (`ig1`, `ig2`, `ia`) count from 1.
//
// The section lies in the y-z plane, x is the beam axis; units are
// consistent and free (K force, L length, M mass).
#pragma once

#include "core/allocatable.hpp"

namespace taviro::boxmodel {

// Capacities of the last initialisation (informative; the analysis works
// with the allocated extents).
namespace restr {
extern int maxwa;  // walls
extern int maxgu;  // caps
extern int maxze;  // cells
}  // namespace restr

// Print control; initialisation leaves it alone.
namespace steuer {
extern bool druck;  // write the report
extern bool exdru;  // also the extended report and the dump (with druck only)
extern int klog;    // report unit; the dump uses 10 x klog
}  // namespace steuer

// Report paths; trailing blanks are not part of the file names.
namespace path {
inline constexpr int kPathLength = 240;
extern char csinfopath[kPathLength];  // report
extern char vbinfopath[kPathLength];  // dump
}  // namespace path

// Section loads in the reference system.
namespace spanug {
extern double qqx;  // axial force QX, tension positive
extern double qqy;  // shear force QY
extern double qqz;  // shear force QZ
extern double qmx;  // torsional moment MX
extern double qmy;  // bending moment MY
extern double qmz;  // bending moment MZ
inline constexpr int kLabelLength = 80;
extern char kennz[kLabelLength];  // label, not read
}  // namespace spanug

// Caps (stringers, flanges): caps 1..ig of capacity ng.
namespace gurt {
extern int ig;
extern Allocatable<double, 1> yi, zi;  // position
extern Allocatable<double, 1> bi;      // axial stiffness (K)
extern Allocatable<double, 1> myi;     // mass per unit beam length
}  // namespace gurt

// Straight walls 1..kw of capacity nw, each from its start point to its end
// point; a shear flow is positive from start to end.
namespace wand {
extern int kw;
extern Allocatable<int, 1> ig1, ig2;            // caps at start and end
extern Allocatable<int, 1> it;                  // wall type (printed only)
extern Allocatable<double, 1> yk0, zk0;         // start point
extern Allocatable<double, 1> yklk, zklk;       // end point
extern Allocatable<double, 1> bk;               // axial stiffness per unit wall length
extern Allocatable<double, 1> gk;               // shear stiffness per unit wall length
extern Allocatable<double, 1> rhok;             // mass per unit wall length and beam length
extern Allocatable<double, 1> e, th;            // carried, not read
}  // namespace wand

// Cells 1..az of capacity nz: cell i runs through caps ia(1..iak(i), i) and
// closes back to the first.
namespace zelle {
extern int az;
extern Allocatable<int, 1> iak;  // (nz)
extern Allocatable<int, 2> ia;   // (ng, nz)
}  // namespace zelle

// Section properties.
namespace quer {
extern double bx;                  // axial stiffness
extern double m;                   // mass per unit beam length
extern double ys, zs;              // stiffness centre
extern double yt, zt;              // mass centre
extern double dyy, dzy, dzz;       // bending stiffness moments about the stiffness centre
extern double alpha;               // principal-axis angle (radians)
extern double dyyste, dzzste;      // principal bending stiffnesses about y* and z*
extern double ymst, zmst;          // shear centre from the stiffness centre, principal axes
extern double ymstac, zmstac;      // shear centre in the reference system
extern double iyys, izys, izzs;    // mass moments about the shear centre (principal directions)
extern double itt;                 // polar mass moment about the mass centre
extern double dt;                  // torsional stiffness (0 for an open section)
}  // namespace quer

// Wall flows at start, mid-length and end.
namespace kraft {
extern Allocatable<double, 1> nx0, nxl2, nxl;  // normal-force flows (nw)
extern Allocatable<double, 1> t0;              // shear flow at the start (2 nw; also the solution vector)
extern Allocatable<double, 1> tl2, tl;         // shear flows at mid-length and end (nw)
}  // namespace kraft

// Strains.
namespace epigam {
extern Allocatable<double, 2> epi;    // axial strain of each wall at start, mid-length, end (nw, 3)
extern Allocatable<double, 2> gam;    // shear strain of each wall at start, mid-length, end (nw, 3)
extern Allocatable<double, 1> epigu;  // axial strain of each cap (ng)
}  // namespace epigam

}  // namespace taviro::boxmodel

// Allocation of the model arrays.  Each routine creates the arrays it names
// that do not exist yet, zero-filled, and sets istat to 0.
namespace taviro::boxdatahandling {

void AllocateWallData(int& istat, int maxw);
void AllocateCapData(int& istat, int maxg);
void AllocateCellData(int& istat, int maxz, int maxg);
void AllocateForceData(int& istat, int maxw);
void AllocateEpigamData(int& istat, int maxw, int maxg);
// The five above in the order walls, caps, cells, forces, strains.
void AllocAll(int& istat, int maxw, int maxg, int maxz);

}  // namespace taviro::boxdatahandling
