// Storage of the box-beam model and the allocation of its arrays.
#include "boxbeam/boxmodel.hpp"

namespace taviro::boxmodel {

namespace restr {
// These globals start at zero and the arrays start unallocated, so until initialisation runs the
// model has no walls, caps or cells.
int maxwa = 0;
int maxgu = 0;
int maxze = 0;
}  // namespace restr

namespace steuer {
bool druck = false;
bool exdru = false;
int klog = 0;
}  // namespace steuer

namespace path {
char csinfopath[kPathLength] = {};
char vbinfopath[kPathLength] = {};
}  // namespace path

namespace spanug {
double qqx = 0.0, qqy = 0.0, qqz = 0.0, qmx = 0.0, qmy = 0.0, qmz = 0.0;
char kennz[kLabelLength] = {};
}  // namespace spanug

namespace gurt {
int ig = 0;
Allocatable<double, 1> yi, zi, bi, myi;
}  // namespace gurt

namespace wand {
int kw = 0;
Allocatable<int, 1> ig1, ig2, it;
Allocatable<double, 1> yk0, zk0, yklk, zklk, bk, gk, rhok, e, th;
}  // namespace wand

namespace zelle {
int az = 0;
Allocatable<int, 1> iak;
Allocatable<int, 2> ia;
}  // namespace zelle

namespace quer {
// These section results stay zero until an analysis writes them.
double bx = 0.0, m = 0.0, ys = 0.0, zs = 0.0, yt = 0.0, zt = 0.0;
double dyy = 0.0, dzy = 0.0, dzz = 0.0, alpha = 0.0, dyyste = 0.0, dzzste = 0.0;
double ymst = 0.0, zmst = 0.0, ymstac = 0.0, zmstac = 0.0;
double iyys = 0.0, izys = 0.0, izzs = 0.0, itt = 0.0, dt = 0.0;
}  // namespace quer

namespace kraft {
Allocatable<double, 1> nx0, nxl2, nxl, t0, tl2, tl;
}  // namespace kraft

namespace epigam {
Allocatable<double, 2> epi, gam;
Allocatable<double, 1> epigu;
}  // namespace epigam

}  // namespace taviro::boxmodel

namespace taviro::boxdatahandling {

using namespace taviro::boxmodel;

namespace {
// An existing array is never re-allocated here, so it keeps its extents and contents even if a
// different capacity is asked for.
template <typename T, int R, typename... I>
void create(Allocatable<T, R>& a, I... ext) {
  if (!a.allocated()) a.allocate(ext...);
}
}  // namespace

void AllocateWallData(int& istat, int maxw) {
  // The integer and real arrays need separate loops because each initializer list of pointers
  // holds a single element type.
  for (auto* a : {&wand::ig1, &wand::ig2, &wand::it}) create(*a, maxw);
  for (auto* a : {&wand::yk0, &wand::zk0, &wand::yklk, &wand::zklk, &wand::bk, &wand::gk, &wand::rhok, &wand::e,
                  &wand::th})
    create(*a, maxw);
  istat = 0;
}

void AllocateCapData(int& istat, int maxg) {
  for (auto* a : {&gurt::yi, &gurt::bi, &gurt::zi, &gurt::myi}) create(*a, maxg);
  istat = 0;
}

void AllocateCellData(int& istat, int maxz, int maxg) {
  create(zelle::iak, maxz);
  // Column i holds the cap numbers of cell i, so the first extent is the cap capacity. For
  // example, maxg 100 and maxz 5 give 100 x 5 entries.
  create(zelle::ia, maxg, maxz);
  istat = 0;
}

void AllocateForceData(int& istat, int maxw) {
  for (auto* a : {&kraft::nx0, &kraft::nxl2, &kraft::nxl, &kraft::tl, &kraft::tl2}) create(*a, maxw);
  // t0 doubles as the solution vector, so it is given twice the wall capacity: maxw 100 gives 200
  // entries. The cast comes before the multiplication, so large capacities do not overflow int.
  create(kraft::t0, 2 * static_cast<index_t>(maxw));
  istat = 0;
}

void AllocateEpigamData(int& istat, int maxw, int maxg) {
  // The three columns hold the start, mid-length and end values of each wall.
  create(epigam::epi, maxw, 3);
  create(epigam::gam, maxw, 3);
  create(epigam::epigu, maxg);
  istat = 0;
}

void AllocAll(int& istat, int maxw, int maxg, int maxz) {
  AllocateWallData(istat, maxw);
  AllocateCapData(istat, maxg);
  AllocateCellData(istat, maxz, maxg);
  AllocateForceData(istat, maxw);
  AllocateEpigamData(istat, maxw, maxg);
  // Each step overwrites istat, and this last assignment leaves it 0 whatever the steps set.
  istat = 0;
}

}  // namespace taviro::boxdatahandling
