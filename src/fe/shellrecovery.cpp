// Transverse shell stress recovery.
#include "fe/shellrecovery.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "core/array.hpp"
#include "core/errorhandling.hpp"
#include "fe/shapefunctions.hpp"
#include "fe/shellkinematics.hpp"
#include "mechanics/laminate.hpp"
#include "mechanics/laminate_shear.hpp"

namespace taviro::elementhandling {

namespace {

constexpr int kEmptySlot = 2147483647;  // unused ply slot of a section's material list
constexpr int kMaxPoints = 4;

struct Sampling {
  int inodes = 0;   // 6 or 8; 0: nothing to recover
  int npoints = 0;  // in-plane sampling points
  double weight = 0.0;
  double xi[kMaxPoints] = {};
  double eta[kMaxPoints] = {};
};

void quad_points(Sampling& s) {
  const double g = kRecoveryGauss;
  const double xi[4] = {-g, g, g, -g}, eta[4] = {-g, -g, g, g};
  s.inodes = 8;
  s.npoints = 4;
  s.weight = 0.25;
  for (int p = 0; p < 4; ++p) s.xi[p] = xi[p], s.eta[p] = eta[p];
}

void tria_points(Sampling& s) {
  const double a = kRecoveryTriA, b = kRecoveryTriB;
  const double xi[3] = {a, a, b}, eta[3] = {a, b, a};
  s.inodes = 6;
  s.npoints = 3;
  s.weight = 0.3333333333333333;
  for (int p = 0; p < 3; ++p) s.xi[p] = xi[p], s.eta[p] = eta[p];
}

bool all_zero(const double* a, index_t n) {
  for (index_t k = 0; k < n; ++k)
    if (a[k] != 0.0) return false;
  return true;
}

// Work storage of the recovery, kept between calls and grown only when a
// section with more plies or section points than any before is met: after
// the first element of a job the calls allocate nothing.
class Work {
 public:
  // Room for m plies with nsp section points each (and for building the
  // curved-shell tables when `curved`); false when the memory cannot be had.
  bool reserve(int m, int nsp, bool curved) {
    const index_t rows = 2 * static_cast<index_t>(m) + 1;
    const index_t nshear = 2 * static_cast<index_t>(m) * nsp;
    const index_t nfg = curved ? laminate::DecoupledSectionFGWork(m) : 0;
    const index_t nd = nfg + 9 * static_cast<index_t>(m) + 12 * rows + 12 * static_cast<index_t>(m) +
                       2 * static_cast<index_t>(m) + 3 * rows + nshear + 2 * static_cast<index_t>(m) + rows +
                       3 * nshear + 4;
    const index_t ni = static_cast<index_t>(m) + 1 + 3 * static_cast<index_t>(m);
    try {
      if (static_cast<index_t>(d_.size()) < nd) d_.resize(static_cast<std::size_t>(nd));
      if (static_cast<index_t>(i_.size()) < ni) i_.resize(static_cast<std::size_t>(ni));
    } catch (const std::bad_alloc&) {
      return false;
    }
    double* p = d_.data();
    fgwork = p, p += nfg;
    elastic = p, p += 9 * static_cast<index_t>(m);
    table = p, p += 4 * rows;
    shear = p, p += 4 * rows;
    other = p, p += 4 * rows;
    sbt = p, p += 12 * static_cast<index_t>(m);
    row = p, p += 2 * static_cast<index_t>(m);
    sint = p, p += rows;
    acc = p, p += rows;
    s33 = p, p += rows;
    xytss = p, p += nshear;
    rtheta = p, p += m;
    rthick = p, p += m;
    rz = p, p += rows;
    rstress = p, p += 3 * nshear;
    rh = p;
    int* q = i_.data();
    iwork = q, q += m + 1;
    counts = q, q += m;
    threes = q, q += m;
    rlist = q;
    return true;
  }

  double* fgwork = nullptr;  // the curved-shell table builder's work
  double* elastic = nullptr;  // the section's ply elastic vectors, packed (9, m)
  double* table = nullptr;   // through-thickness table of the section (2m + 1, 4)
  double* shear = nullptr;   // the shear form of the curved-shell table (2m + 1, 4)
  double* other = nullptr;   // the same integrated from the other face (2m + 1, 4)
  double* sbt = nullptr;     // ply bottom and top stresses (6, 2m)
  double* row = nullptr;     // one component of them (2m)
  double* sint = nullptr;    // membrane integral (2m + 1)
  double* acc = nullptr;     // its sum over the sampling points (2m + 1)
  double* s33 = nullptr;     // transverse normal stress (2m + 1)
  double* xytss = nullptr;   // transverse shear stresses (m nsp, 2)
  int* iwork = nullptr;      // the table builder's integer work (m + 1)
  int* counts = nullptr;     // section points of every ply (m)
  int* threes = nullptr;     // three points per ply: the ply z table (m)
  // The section seen from its other face: plies in reverse order.
  double* rtheta = nullptr;   // ply angles, sense reversed (m)
  double* rthick = nullptr;   // ply thicknesses (m)
  double* rz = nullptr;       // z table (2m + 1)
  double* rstress = nullptr;  // in-plane section-point stresses of one sampling point (6, m nsp)
  double* rh = nullptr;       // transverse shear stiffness (2, 2)
  int* rlist = nullptr;       // material ids (m)

 private:
  std::vector<double> d_;
  std::vector<int> i_;
};

Work g_work;

// The curvature tensor (kxx, kyy, kxy) of the element surface in the local
// axes of the nodal coordinates ncoords(3, inodes) (the section's axes),
// signed with respect to the local z-axis, at the point where the element
// frame takes its curvatures: the centre of a quadrilateral (0, 0), the
// centroid of a triangle (1/3, 1/3), points no numbering of the corners
// moves.
void axis_curvatures(const double* ncoords, int inodes, double* kappa) {
  double nshape[8 * 6], lncoords[8 * 3];
  if (inodes == 6)
    Tria6ShapeFunMatrix(1.0 / 3.0, 1.0 / 3.0, nshape);
  else
    Quad8ShapeFunMatrix(0.0, 0.0, nshape);
  for (int n = 0; n < inodes; ++n)
    for (int i = 0; i < 3; ++i) lncoords[n + inodes * i] = ncoords[3 * n + i];
  GetSurfaceCurvatures(nshape, lncoords, kappa, inodes);
}

// The principal curvature axes of kappa = (kxx, kyy, kxy) nearest to the
// local axes: the turn (c, s) = (cos psi, sin psi), |psi| <= 45 degrees,
// from the local x-axis to the first of them, and the normal curvatures k1
// along it and k2 across it.  Without twist psi is 0 and (k1, k2) are
// (kxx, kyy) as they stand.
void principal_curvatures(const double* kappa, double& psi, double& c, double& s, double& k1, double& k2) {
  constexpr double kPi = 3.141592653589793;
  const double kxx = kappa[0], kyy = kappa[1], kxy = kappa[2];
  double a = std::atan2(2.0 * kxy, kxx - kyy);
  if (a > 0.5 * kPi) a -= kPi;
  if (a <= -0.5 * kPi) a += kPi;
  psi = 0.5 * a;
  c = std::cos(psi);
  s = std::sin(psi);
  laminate::NormalCurvatures(kappa, c, s, k1, k2);
}

// The curved-shell shear table of a stack (the plies `list`, `theta`,
// `thick` along the z table `z`, their elastic vectors nine values apart by
// `stride` from `pe`) on the surface kappa, into `out`.
void curved_shear_table(Work& w, int m, const int* list, const double* theta, const double* thick, const double* z,
                        const double* pe, index_t stride, const double* kappa, double* out) {
  for (int i = 0; i < m; ++i)
    for (int k = 0; k < 9; ++k) w.elastic[9 * i + k] = pe[stride * i + k];
  laminate::GetDecoupledSectionFGColumns(list, theta, thick, z, w.elastic, 1, kappa, nullptr, out, m, kEmptySlot,
                                         w.fgwork, w.iwork);
}

// A through-thickness table f (columns ld apart) of a stack seen from its
// other face (rows from that face, axes (x, -y, -z)) in the stack's own
// rows and axes, out(mrows, 4): D F D with D = diag(1, -1) on the (yz, xz)
// pairs; other_face gives its entry (r, c) (0-based).  The same turn takes
// a table of the stack into the other view.
double other_face(const double* f, index_t ld, index_t mrows, int c, index_t r) {
  static constexpr double sign[4] = {1.0, -1.0, -1.0, 1.0};
  return sign[c] * f[c * ld + mrows - 1 - r];
}

void from_other_face(const double* f, index_t ld, index_t mrows, double* out) {
  for (int c = 0; c < 4; ++c)
    for (index_t r = 0; r < mrows; ++r) out[c * mrows + r] = other_face(f, ld, mrows, c, r);
}

// The element's local nodal coordinates and motions turned about the
// element's normal e3 by `angle` (the angle from the element's 1-axis to
// the section's reference direction): the rows of the turn are (c, s, 0),
// (-s, c, 0), (0, 0, 1).  Translations and the two rotations about the
// in-plane axes are vectors and turn alike; motion rows the element does not
// carry stay 0.
void turn_about_normal(const double* ncoords, const double* nmotion, int inodes, int ndof, double angle,
                       double* tcoords, double* tmotion) {
  const double c = std::cos(angle), s = std::sin(angle);
  auto turn = [&](const double* x, double* y) {
    const double x1 = x[0], x2 = x[1];
    y[0] = c * x1 + s * x2;
    y[1] = c * x2 - s * x1;
  };
  for (int n = 0; n < inodes; ++n) {
    const double* x = ncoords + 3 * n;
    turn(x, tcoords + 3 * n);
    tcoords[3 * n + 2] = x[2];
    double m[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
    for (int i = 0; i < std::min(ndof, 5); ++i) m[i] = nmotion[static_cast<index_t>(ndof) * n + i];
    double* t = tmotion + 5 * n;
    turn(m, t);
    t[2] = m[2];
    turn(m + 3, t + 3);
  }
}

void out_of_range() {
  report(-2, "Index out of range in GetShellTransverseStresses");
}

}  // namespace

void GetShellTransverseStresses(double* tnormalstress, double* tshearstress, const double* nodalcoords,
                                const double* nodesmotion, const double* sestress, const double* sehmatrix,
                                const double* sefmatrix, const double* plyorientation, const double* plythickness,
                                const double* plyzcoord, const double* plyelastic, const int* elemsectionpoints,
                                const double* elemcurvatures, const int* elemkind, const int* sectionlist, int elemid,
                                int gpid, int secid, int itnsflag, int itshrflag, int nplies, int nsec, int nzcoord,
                                int nintpoint, int ndof, int nnodes, int nelem, double secangle, int secfacing) {
  GetShellTransverseStressesStrided(tnormalstress, tshearstress, nodalcoords, nodesmotion, sestress, sehmatrix,
                                    sefmatrix, plyorientation, plythickness, plyzcoord, plyelastic,
                                    elemsectionpoints, elemcurvatures, elemkind, sectionlist, elemid, gpid, secid,
                                    itnsflag, itshrflag, nplies, nsec, nzcoord, nintpoint, ndof, nnodes, nelem, 9,
                                    kMaxPoints, secangle, secfacing, nullptr);
}

void GetShellTransverseStressesStrided(double* tnormalstress, double* tshearstress, const double* nodalcoords,
                                       const double* nodesmotion, const double* sestress, const double* sehmatrix,
                                       const double* sefmatrix, const double* plyorientation,
                                       const double* plythickness, const double* plyzcoord, const double* plyelastic,
                                       const int* elemsectionpoints, const double* elemcurvatures,
                                       const int* elemkind, const int* sectionlist, int elemid, int gpid, int secid,
                                       int itnsflag, int itshrflag, int nplies, int nsec, int nzcoord, int nintpoint,
                                       int ndof, int nnodes, int nelem, int ldelastic, int ldpoints, double secangle,
                                       int secfacing, const double* pointturns) {
  // Indices and extents the tables are read with.
  if (nelem < 1 || nsec < 1 || nplies < 1 || nintpoint < 0 || ndof < 0 || nnodes < 0 || elemid < 1 ||
      elemid > nelem || secid < 1 || secid > nsec || gpid < 1 || gpid > kMaxPoints || ldelastic < 9 ||
      ldpoints < kMaxPoints) {
    out_of_range();
    return;
  }
  if (static_cast<std::int64_t>(nzcoord) != 2 * static_cast<std::int64_t>(nplies) + 1) {
    report(-2, "Through-thickness points do not match the plies in GetShellTransverseStresses");
    return;
  }
  const int nsp = elemsectionpoints[elemid - 1];
  if (nsp < 1 || static_cast<std::int64_t>(nplies) * nsp > nintpoint) {
    report(-2, "Section points out of range in GetShellTransverseStresses");
    return;
  }

  // 1. Nodes and sampling points by the element kind.
  const index_t e = elemid - 1;
  const double* ncoords = nodalcoords + 3 * static_cast<index_t>(nnodes) * e;
  const double* nmotion = nodesmotion + static_cast<index_t>(ndof) * nnodes * e;
  Sampling smp;
  switch (elemkind[e]) {
    case 4:
    case 5:
      quad_points(smp);
      break;
    case 8:
      // A 3-node triangle (no coordinates in slots 4 to 6) has no mid-side
      // nodes to recover from.
      if (nnodes < 6 || all_zero(ncoords + 9, 9)) return;
      tria_points(smp);
      break;
    case 1:
    case 2:
    case 3:
      // A four-node shell is recovered as an 8-node one when its mid-side
      // slots carry coordinates and motions.
      if (nnodes < 8 || all_zero(ncoords + 12, 12)) return;
      if (ndof < 1 || all_zero(nmotion + 4 * static_cast<index_t>(ndof), 4 * static_cast<index_t>(ndof))) return;
      quad_points(smp);
      break;
    default:
      return;
  }
  if (nnodes < smp.inodes || gpid > smp.npoints) {
    out_of_range();
    return;
  }

  // 2. Section, curvatures, transverse shear stiffness and the result slices.
  const index_t s = secid - 1;
  const int* list = sectionlist + static_cast<index_t>(nplies) * s;
  int m = 0;  // the section's own plies: the slots before the first empty one
  while (m < nplies && list[m] != kEmptySlot) ++m;
  if (m == 0) return;
  const bool curved = elemcurvatures[2 * e] != 0.0 || elemcurvatures[2 * e + 1] != 0.0;
  const double* h = sehmatrix + 4 * s;
  const index_t rows = nzcoord;                           // rows of the section tables
  const index_t mrows = 2 * static_cast<index_t>(m) + 1;  // the section's own points
  const double* theta = plyorientation + static_cast<index_t>(nplies) * s;
  const double* zcoord = plyzcoord + rows * s;

  double* tns = tnormalstress + rows * e;
  double* tss = tshearstress + static_cast<index_t>(nintpoint) * 2 * (kMaxPoints * e + (gpid - 1));
  const bool do_normal = itnsflag != 0 && all_zero(tns, rows);
  const bool do_shear = itshrflag != 0 && all_zero(tss, 2 * static_cast<index_t>(nintpoint));
  if (!do_normal && !do_shear) return;  // computed earlier in this increment

  // 3. The element's displacement vector, and its coordinates, turned about
  // e3 into the section's in-plane axes (the element frame itself when its
  // 1-axis is the section's reference direction).
  double u[40];
  double tcoords[3 * 8], tmotion[5 * 8];
  if (secangle != 0.0) {
    turn_about_normal(ncoords, nmotion, smp.inodes, ndof, secangle, tcoords, tmotion);
    ncoords = tcoords;
    GetDisplacementVector(tmotion, u, smp.inodes, 5);
  } else {
    GetDisplacementVector(nmotion, u, smp.inodes, ndof);
  }
  if (all_zero(u, 40)) return;

  if (!g_work.reserve(m, nsp, curved)) {
    report(-2, "Out of memory in GetShellTransverseStresses");
    return;
  }
  Work& w = g_work;

  // A section whose normal is -e3 is seen from its other face: through the
  // element's thickness (along e3) its plies come in reverse order, their
  // angles count the other way, and its axes (t1, -t2, -n) turn the shear
  // stiffness and tables by D = diag(1, -1) on the (yz, xz) pairs and the
  // in-plane shear stress by -1.  The normal stress is recovered on that
  // section and stored back in the section's own order; the shear stresses
  // are recovered on the section in its own axes (below), whichever way the
  // element is numbered.
  const bool reversed = secfacing < 0;
  const double* thick = plythickness + static_cast<index_t>(nplies) * s;
  const double* pe = plyelastic + static_cast<index_t>(ldelastic) * nplies * s;
  const int* own_list = list;
  const double* own_theta = theta;
  const double* own_thick = thick;
  const double* own_z = zcoord;
  const double* own_pe = pe;
  index_t pe_ply = ldelastic;  // stride of the elastic vectors of consecutive plies
  const index_t nstack = static_cast<index_t>(m) * nsp;
  if (reversed || (curved && do_shear)) {
    // The section seen from its other face.
    for (int i = 0; i < m; ++i) {
      w.rtheta[i] = -theta[m - 1 - i];
      w.rthick[i] = thick[m - 1 - i];
      w.rlist[i] = list[m - 1 - i];
    }
    for (index_t r = 0; r < mrows; ++r) w.rz[r] = -zcoord[mrows - 1 - r];
    w.rh[0] = h[0], w.rh[1] = -h[1], w.rh[2] = -h[2], w.rh[3] = h[3];
  }
  if (reversed) {
    theta = w.rtheta;
    thick = w.rthick;
    list = w.rlist;
    zcoord = w.rz;
    h = w.rh;
    pe += static_cast<index_t>(ldelastic) * (m - 1);
    pe_ply = -static_cast<index_t>(ldelastic);
  }

  // The through-thickness tables of the section's own plies: the flat-section
  // table (both stresses), or the curved-shell tables of the forms needed,
  // built for this section only, in the stack's decoupling axes as the flat
  // table is.
  const double* normal_table = w.table;
  const double* shear_table = w.table;
  // The surface's curvature tensor in the axes of the element's thickness
  // (x, y, z): the section's axes, or (x, -y, -z) of them when reversed.
  double kappa[3] = {0.0, 0.0, 0.0};
  if (curved) {
    axis_curvatures(ncoords, smp.inodes, kappa);
    // The nine elastic values of every ply, packed.
    for (int i = 0; i < m; ++i)
      for (int k = 0; k < 9; ++k) w.elastic[9 * i + k] = pe[pe_ply * i + k];
    if (do_normal || !reversed)
      laminate::GetDecoupledSectionFGColumns(list, theta, thick, zcoord, w.elastic, 1, kappa,
                                             do_normal ? w.table : nullptr, do_shear && !reversed ? w.shear : nullptr,
                                             m, kEmptySlot, w.fgwork, w.iwork);
    if (do_shear) {
      // The shear form in the section's own axes, where the tensor is kappa,
      // or -D kappa D (D = diag(1, -1): the normal curvatures change sign,
      // the twist keeps it) when they are (x, -y, -z); and the same form of
      // the section seen from its other face, in the axes of that view.
      const double own_kappa[3] = {reversed ? -kappa[0] : kappa[0], reversed ? -kappa[1] : kappa[1], kappa[2]};
      const double other_kappa[3] = {-own_kappa[0], -own_kappa[1], own_kappa[2]};
      const index_t ld = ldelastic;
      if (reversed)
        curved_shear_table(w, m, own_list, own_theta, own_thick, own_z, own_pe, ld, own_kappa, w.shear);
      curved_shear_table(w, m, w.rlist, w.rtheta, w.rthick, w.rz, own_pe + ld * (m - 1), -ld, other_kappa, w.other);
      // On a curved shell the shear stresses integrated from one face leave
      // a residual of order h/R at the other.  The blend of the integrations
      // from the bottom and from the top, weighted by the height zeta (0 at
      // the bottom, 1 at the top), is free at both faces and the same
      // whichever face the section is described from.
      const double z0 = own_z[0], h_total = own_z[mrows - 1] - own_z[0];
      for (index_t r = 0; r < mrows; ++r) {
        const double zeta = (own_z[r] - z0) / h_total;
        for (int c = 0; c < 4; ++c)
          w.shear[c * mrows + r] =
              (1.0 - zeta) * w.shear[c * mrows + r] + zeta * other_face(w.other, mrows, mrows, c, r);
      }
    }
    shear_table = w.shear;
  } else if (!reversed) {
    const double* f = sefmatrix + 4 * rows * s;
    for (int c = 0; c < 4; ++c)
      for (index_t r = 0; r < mrows; ++r) w.table[c * mrows + r] = f[c * rows + r];
  } else {
    from_other_face(sefmatrix + 4 * rows * s, rows, mrows, w.table);
  }

  // 4. Transverse normal stress.
  if (do_normal) {
    double rx[2] = {0.0, 0.0}, ry[2] = {0.0, 0.0};
    if (itnsflag == 2 && smp.inodes == 8) {
      ShellxDerivShearForces(u, h, ncoords, 0.0, 0.0, rx, smp.inodes);
      ShellyDerivShearForces(u, h, ncoords, 0.0, 0.0, ry, smp.inodes);
    } else {
      for (int p = 0; p < smp.npoints; ++p) {
        double dx[2], dy[2];
        ShellxDerivShearForces(u, h, ncoords, smp.xi[p], smp.eta[p], dx, smp.inodes);
        ShellyDerivShearForces(u, h, ncoords, smp.xi[p], smp.eta[p], dy, smp.inodes);
        for (int k = 0; k < 2; ++k) rx[k] += smp.weight * dx[k], ry[k] += smp.weight * dy[k];
      }
    }
    if (!curved) {
      laminate::GetNormalStressFromBottom(rx, ry, zcoord, normal_table, w.s33, m);
    } else {
      // Membrane part: the curvature-weighted through-thickness integrals of
      // the in-plane stresses turned into the principal curvature axes of
      // the surface, s22 with (k2, k1) and s11 with (k1, k2), summed over the
      // element's sampling points.  In any axes this is the integral of
      // (kxx s11 + 2 kxy s12 + kyy s22) - det(kappa) z (s11 + s22) over
      // 1 - tr(kappa) z + det(kappa) z^2; seen through the element's
      // thickness from the other face s12 changes sign.
      double psi = 0.0, pc = 1.0, ps = 0.0, k1 = 0.0, k2 = 0.0;
      principal_curvatures(kappa, psi, pc, ps, k1, k2);
      const int nzcrd = m * nsp;
      for (int i = 0; i < m; ++i) w.counts[i] = nsp, w.threes[i] = 3;
      std::fill_n(w.acc, mrows, 0.0);
      for (int p = 0; p < smp.npoints; ++p) {
        const double* sp = sestress + 6 * static_cast<index_t>(nintpoint) * (static_cast<index_t>(ldpoints) * e + p);
        if (reversed) {
          for (index_t k = 0; k < nstack; ++k) {
            for (int c = 0; c < 6; ++c) w.rstress[6 * k + c] = sp[6 * (nstack - 1 - k) + c];
            w.rstress[6 * k + 3] = -w.rstress[6 * k + 3];
          }
          sp = w.rstress;
        }
        laminate::GetPlyBottomTopStress(sp, w.counts, w.sbt, nzcrd, m);
        // The point's stresses are in its own axes, turned by pointturns[p]
        // about the normal from the axes the element is recovered in.
        double c = pc, sn = ps;
        if (pointturns && pointturns[p] != 0.0) c = std::cos(psi - pointturns[p]), sn = std::sin(psi - pointturns[p]);
        if (sn != 0.0)
          for (int k = 0; k < 2 * m; ++k) {
            double* t = w.sbt + 6 * k;
            const double s11 = t[0], s22 = t[1], s12 = t[3];
            t[0] = c * c * s11 + sn * sn * s22 + 2.0 * c * sn * s12;
            t[1] = sn * sn * s11 + c * c * s22 - 2.0 * c * sn * s12;
          }
        for (int comp = 2; comp >= 1; --comp) {
          for (int k = 0; k < 2 * m; ++k) w.row[k] = w.sbt[6 * k + comp - 1];
          const double ki = comp == 2 ? k2 : k1, kj = comp == 2 ? k1 : k2;
          laminate::GetIntegralOfMembraneNormalStress(w.row, zcoord, w.threes, ki, kj, w.sint,
                                                      static_cast<int>(mrows), m);
          for (index_t k = 0; k < mrows; ++k) w.acc[k] += w.sint[k];
        }
      }
      auto F = cmat(normal_table, mrows, 4);
      for (index_t k = 1; k <= mrows; ++k)
        w.s33[k - 1] = smp.weight * w.acc[k - 1] - (F(k, 1) * ry[0] + F(k, 2) * ry[1]) -
                       (F(k, 3) * rx[0] + F(k, 4) * rx[1]);
    }
    if (reversed)
      std::reverse_copy(w.s33, w.s33 + mrows, tns);
    else
      std::copy_n(w.s33, mrows, tns);
  }

  // 5. Transverse shear stresses at the sampling point gpid.
  if (do_shear) {
    double b[8 * 40];
    ShellBMatrix(ncoords, smp.xi[gpid - 1], smp.eta[gpid - 1], b, smp.inodes);
    double g23 = 0.0, g13 = 0.0;
    for (int c = 0; c < 40; ++c) g23 += b[6 + 8 * c] * u[c], g13 += b[7 + 8 * c] * u[c];
    const index_t n = nstack;
    if (reversed) {
      // The section's own axes (t1, t2, n) = (x, -y, -z): g23 keeps its
      // sign, g13 changes it; its own H, ply angles and tables, the flat
      // table of job start or the shear form built above.
      const double* own_h = sehmatrix + 4 * s;
      const double gs[2] = {g23, -g13};
      const double q[2] = {own_h[0] * gs[0] + own_h[2] * gs[1], own_h[1] * gs[0] + own_h[3] * gs[1]};
      if (!curved) {
        const double* f = sefmatrix + 4 * rows * s;
        for (int c = 0; c < 4; ++c)
          for (index_t r = 0; r < mrows; ++r) w.shear[c * mrows + r] = f[c * rows + r];
      }
      laminate::GetExt2DShearStress(q, own_theta, w.shear, nsp, w.xytss, m);
    } else {
      const double q[2] = {h[0] * g23 + h[2] * g13, h[1] * g23 + h[3] * g13};
      laminate::GetExt2DShearStress(q, theta, shear_table, nsp, w.xytss, m);
    }
    std::copy_n(w.xytss, n, tss);
    std::copy_n(w.xytss + n, n, tss + nintpoint);
  }
}

}  // namespace taviro::elementhandling
