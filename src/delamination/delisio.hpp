// Strip model of a flat specimen that carries a rectangular delamination
// between two sublaminates, the fracture laws of its growth, and the drivers
// that grow the delamination cycle by cycle and search the allowable strains.
//
// Conventions:
//   - forces, line forces and strains are negative in compression; a
//     sublaminate is buckled when its force is more compressive (smaller)
//     than its buckling force;
//   - generalised strain dof(6) = (ex, ey, gxy, kx, ky, kxy) times a 6 x 6
//     ABD matrix [[A, B], [B, D]] (engineering shear);
//   - the strip model works with the half length a and half width b of the
//     delamination, offset sideways by e; the drivers take full sizes;
//   - abdsub(2,6,6) holds the ABD matrices of the sublaminates below (1) and
//     above (2) the delamination; forcecases(3,6) the resultants of the
//     laminate (row 1) and of the two sublaminates (rows 2, 3).
//
// Ply property list of the drivers: props(1..9) the ply elastic vector
// (E1 ... G23), props(10) the static critical energy release rate, props(11)
// and props(12) the fatigue constants (growth rate props(12) G^props(11)).
#pragma once

namespace taviro::delisio {

// (1/2) area strain^T abdmatrix strain over ncomp components.
double LinearElasticEnergy(const double* strain, const double* abdmatrix, double area, int ncomp);

// Energy per unit area with row `stresszero` and column `strainzero` of the
// stiffness taken as zero (0 keeps them); `area` is not used.  Indices
// outside 0..ncomp leave the stiffness as it is.
double reducedElasticEnergy(const double* strain, const double* abdin, double area, int stresszero, int strainzero,
                            int ncomp);

// Line forces of the left and right intact strips from force and moment
// balance across the width.
void MomentumBalance(double n11, double nsub, double b, double wr, double wl, double w, double e, double& n_left,
                     double& n_right);

// Sheds the force a buckled sublaminate cannot carry onto the intact strips.
void ForceTransfer(const double* abd, const double* abdsub, const double* forces, double nsub1in, double nsub2in,
                   double width, double leftwidth, double rightwidth, double damagewidth, double w, double e,
                   double& nleft_m, double& nright_m, double& nsub1, double& nsub2, double& deltadof,
                   double& ie1_delta, double& ie2_delta, const double* r_in = nullptr);

// Elongation of the delaminated length at the width-weighted rms strain of
// the two intact strips (l, r their widths); `deltadof` is not used.
double EquivDisp(const double* abd, double a, double b, double width, const double* dof, double deltadof,
                 double nleft, double nright, double l, double r);

// Energy of one sublaminate over the delaminated area 4 a_el b_el, its axial
// line force and whether it buckled.  Only forces(1) is read.  A buckled
// sublaminate stores at most the energy of the flat one at the same strain.
void EnergySublaminat(const double* abd_in, const double* dof_in, double a_el, double b_el, const double* forces,
                      double& energy, double& nsub, bool& bstatus, const double* buckfactor_in = nullptr,
                      const double* r_in = nullptr);

// Energy release rates for growth in length (gx), in width on both sides
// (gy), on the left (gy_left) and on the right (gy_right), at constant
// applied force.  Library defaults: e 0, da 0.1, db 0.1, buckfactor 1, r 0;
// `areaclean` is not used.
void EnergyReleaseRate(const double* dof, const double* abd, const double* abdsub, double a, double b, double width,
                       double length, double areaclean, const double* forcecases, double& gx, double& gy,
                       double& gy_left, double& gy_right, const double* e_in = nullptr,
                       const double* da_in = nullptr, const double* db_in = nullptr,
                       const double* buckfactor_in = nullptr, const double* r_in = nullptr);

// cf deltag^nf.
double GrowthRateParis(double deltag, double cf, double nf);

// n < 0 on entry: n = (c1/deltag)^c2; otherwise deltag = c1 n^(1/c2).
void GrowthInitiationParis(double& deltag, double& n, double c1, double c2);

// Energy release rate of a fibre crack of length b_crack: (sigma sqrt(pi b))^2 / E1
// with E1 = props(1); `gic` and `nprops` are not used.
double fiber_tension_lefm(double sigma11_ply, double b_crack, double gic, const double* props,
                          int nprops);

// Energy release rate of a delamination along a ply that lost its stiffness
// row `dir` (1 along, 2 across the fibres): the energy difference per unit
// area over the number of interfaces (1 when `outer` is 1, else 2).
// `a_dmg`, `b_dmg` and `delta_angle` are not used.
double sERR_delaTension(const double* dof_r, const double* a_r, double a_dmg, double b_dmg, double l_crack_proj,
                        double delta_angle, int dir, const int* outer = nullptr);

// Compression fatigue growth: results(13, 0:totalcycles), column 0 the
// initial state, one column per cycle step of `incyclejump` (default 1)
// cycles.  `instressratio` is not used; dmgincrement_in (default 0.1) is the
// finite enlargement of the energy release rates.  A rate G <= 0 gives no
// growth; at zero axial strain or force G is 0 without a buckled sublaminate
// and undefined with one (NaN, no growth, -2).  Stops (-1) before a step
// whose strips would not all keep a positive width and length.  Callers keep
// 1 <= dela_interface <= nplies - 1, ndof >= 6, nprops >= 12, cycle jump >= 1.
void DelaCompGrowth(const double* layup, double tply, const double* indof, int dela_interface, const double* props,
                    double length, double width, double extensdmg, double dmgwidth, double dmglength,
                    int totalcycles, double* results, int nplies, int nprops, int ndof,
                    const int* incyclejump = nullptr, const double* instressratio = nullptr,
                    const double* dmgincrement_in = nullptr);

// Tension fatigue growth of a delamination at the fibre crack of ply ncrack:
// results(13, 1000).  A rate G <= 0 gives no growth; the area grows with the
// absolute projected crack lengths.  Library default cycle jump max(1, totalcycles / 10),
// paris_ng (1, 0).  `length`, `width`, `extensdmg` and `instressratio` are
// not used.  Callers keep 1 <= ncrack <= nplies, ndof >= 6, nprops >= 12,
// cycle jump >= 1 and totalcycles / jump <= 999.
void delaTension(const double* layup, double tply, const double* indof, int ncrack, const double* props,
                 double length, double width, double extensdmg, double indmgwidth, double indmglength,
                 double l_crack, int totalcycles, double* results, int nplies, int nprops, int ndof,
                 const int* incyclejump = nullptr, const double* instressratio = nullptr,
                 const double* paris_ng = nullptr);

// Largest compressive strain without growth at each interface 1..ninter
// (dmgsizes(ninter,2): length, width; a zero size skips the interface).
// eps_th_results(ninter,6,100) records every search step.  Prints the
// threshold line.  A search that never exceeds the threshold keeps step 100
// and notes it (-1); so does the tension search.  Callers keep ninter <= nplies - 1, nprops >= 12.
void Find_Allowable_nogrowth_comp(const double* layup, double tply, double extensdmg, double length, double width,
                                  const double* props, const double* dmgsizes, double& strainallowable,
                                  double* forceallowables_perinterface, double* eps_th_results,
                                  double* allowables_perinterface, int nplies, int nprops, int ninter,
                                  const double* inincrement = nullptr, const double* dmgincrement_in = nullptr,
                                  const double* inloadcycles = nullptr);

// Largest tensile strain without growth for each cracked ply (fibercrack
// non-zero), with the largest length and width of dmgsizes.
void Find_Allowable_nogrowth_tension(const double* layup, double tply, double extensdmg, double length,
                                     double width, const double* props, const double* fibercrack,
                                     const double* dmgsizes, double* allowables_perply, double& strainallowable,
                                     double* forceallowables_perply, int nplies, int nprops, int ninter,
                                     const double* inincrement = nullptr, const double* inloadcycles = nullptr);

}  // namespace taviro::delisio
