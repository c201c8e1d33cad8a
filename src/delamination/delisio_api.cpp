// Python descriptions of the strip model, the fracture laws and the growth
// and allowable-strain drivers of `delisio`.
#include "core/frame/descriptor.hpp"
#include "delamination/delisio.hpp"

namespace taviro::delisio {

// Strip-model energies and balances.
TV_ROUTINES(delisio, 10,
  TV_ROUTINE("linearelasticenergy", LinearElasticEnergy,
             "energy: out f8; strain: in f8(ncomp); abdmatrix: in f8(ncomp,ncomp); area: in f8; "
             "ncomp: in i4 = len(strain) check(len(strain)>=ncomp && ncomp>=0)"),
  TV_ROUTINE("reducedelasticenergy", reducedElasticEnergy,
             "energy: out f8; strain: in f8(ncomp); abdin: in f8(ncomp,ncomp); area: in f8; "
             "stresszero: in i4; strainzero: in i4; "
             "ncomp: in i4 = len(strain) check(len(strain)>=ncomp && ncomp>=0)"),
  TV_ROUTINE("momentumbalance", MomentumBalance,
             "n11: in f8; nsub: in f8; b: in f8; wr: in f8; wl: in f8; w: in f8; e: in f8; "
             "n_left: out f8; n_right: out f8"),
  TV_ROUTINE("forcetransfer", ForceTransfer,
             "abd: in f8(6,6); abdsub: in f8(2,6,6); forces: in f8(3,6); nsub1in: in f8; nsub2in: in f8; "
             "width: in f8; leftwidth: in f8; rightwidth: in f8; damagewidth: in f8; w: in f8; e: in f8; "
             "nleft_m: out f8; nright_m: out f8; nsub1: out f8; nsub2: out f8; deltadof: out f8; "
             "ie1_delta: out f8; ie2_delta: out f8; r_in: in f8 = 0.0"),
  TV_ROUTINE("equivdisp", EquivDisp,
             "deltax: out f8; abd: in f8(6,6); a: in f8; b: in f8; width: in f8; dof: in f8(6); deltadof: in f8; "
             "nleft: in f8; nright: in f8; l: in f8; r: in f8"),
  TV_ROUTINE("energysublaminat", EnergySublaminat,
             "abd_in: in f8(6,6); dof_in: in f8(6); a_el: in f8; b_el: in f8; forces: in f8(6); energy: out f8; "
             "nsub: out f8; bstatus: out b1; buckfactor_in: in f8 = 1.0; r_in: in f8 = 0.0"),
  TV_ROUTINE("energyreleaserate", EnergyReleaseRate,
             "dof: in f8(6); abd: in f8(6,6); abdsub: in f8(2,6,6); a: in f8; b: in f8; width: in f8; "
             "length: in f8; areaclean: in f8; forcecases: in f8(3,6); gx: out f8; gy: out f8; gy_left: out f8; "
             "gy_right: out f8; e_in: in f8 = 0.0; da_in: in f8 = 1.0; db_in: in f8 = 0.1; "
             "buckfactor_in: in f8 = 1.0; r_in: in f8 = 0.0"));

// Fracture laws.
TV_ROUTINES(delisio, 20,
  TV_ROUTINE("growthrateparis", GrowthRateParis, "dadn: out f8; deltag: in f8; cf: in f8; nf: in f8"),
  TV_ROUTINE("growthinitiationparis", GrowthInitiationParis,
             "deltag: inplace f8; n: inplace f8; c1: in f8; c2: in f8"),
  TV_ROUTINE("fibertension_lefm", fiber_tension_lefm,
             "serr_f_t: out f8; sigma11_ply: in f8; b_crack: in f8; gic: in f8; props: in f8(max(nprops,1)); "
             "nprops: in i4 = len(props) check(len(props)>=nprops && nprops>=1)"),
  TV_ROUTINE("serr_delatension", sERR_delaTension,
             "serr_d_t: out f8; dof_r: in f8(3); a_r: in f8(3,3); a_dmg: in f8; b_dmg: in f8; "
             "l_crack_proj: in f8; delta_angle: in f8; dir: in i4; outer: in i4 = 0"));

// Specimen drivers.  Interfaces, plies and counts outside the tables are
// refused here, before a driver could read or write past them: a count given
// explicitly by its check, a count taken from a short array by the extent
// the array must have (six strains, twelve properties, a ply on each side of
// every interface).
#define TV_PLY_SET "layup: in f8(nplies); tply: in f8; "
// Shared by both growth drivers. A count left out is taken from its array, and a count given
// explicitly may not exceed the array's length, so a driver never reads past props or indof. The
// lower bounds exist because the drivers read props(10..12) and the six strains. For example,
// twelve properties with nprops omitted give nprops 12, while nprops 14 with those twelve fails
// the check. A cycle jump of at least 1 keeps every cycle step moving forward.
#define TV_COUNTS                                                                 \
  "nplies: in i4 = len(layup); "                                                  \
  "nprops: in i4 = len(props) check(len(props)>=nprops && nprops>=12); "          \
  "ndof: in i4 = len(indof) check(len(indof)>=ndof && ndof>=6); "                 \
  "incyclejump: in i4 = 1 check(incyclejump>=1); instressratio: in f8 = 0.1; "

// The results extents follow each driver. Compression growth keeps column 0 for the initial state
// plus one column per step. Tension growth has a fixed 1000 columns, hence its step check: 5000
// cycles at jump 5 gives 1000 steps and is refused, while jump 6 gives 833 and passes. The
// compression search sizes layup to at least ninter + 1 plies, so every interface has a ply on
// each side. Both searches default to a strain increment of -0.001, a compressive step under the
// sign convention.
TV_ROUTINES(delisio, 30,
  TV_ROUTINE("delacompgrowth", DelaCompGrowth,
             TV_PLY_SET "indof: in f8(max(ndof,6)); "
             "dela_interface: in i4 check(dela_interface>=1 && dela_interface<=nplies-1); props: in f8(max(nprops,12)); "
             "length: in f8; width: in f8; extensdmg: in f8; dmgwidth: in f8; dmglength: in f8; "
             "totalcycles: in i4; results: out f8(13,totalcycles+1); " TV_COUNTS "dmgincrement_in: in f8 = 0.1"),
  TV_ROUTINE("delatensiongrowth", delaTension,
             TV_PLY_SET "indof: in f8(max(ndof,6)); ncrack: in i4 check(ncrack>=1 && ncrack<=nplies); "
             "props: in f8(max(nprops,12)); length: in f8; width: in f8; extensdmg: in f8; indmgwidth: in f8; "
             "indmglength: in f8; l_crack: in f8; "
             "totalcycles: in i4 check(totalcycles/max(incyclejump,1)<=999); results: out f8(13,1000); "
             TV_COUNTS "paris_ng: in f8(2) = [1.0, 0.0]"),
  TV_ROUTINE("find_allowable_nogrowth_comp", Find_Allowable_nogrowth_comp,
             "layup: in f8(max(nplies,ninter+1)); tply: in f8; extensdmg: in f8; length: in f8; width: in f8; "
             "props: in f8(max(nprops,12)); "
             "dmgsizes: in f8(ninter,2); strainallowable: out f8; forceallowables_perinterface: out f8(ninter); "
             "eps_th_results: out f8(ninter,6,100); allowables_perinterface: out f8(ninter); "
             "nplies: in i4 = len(layup); "
             "nprops: in i4 = len(props) check(len(props)>=nprops && nprops>=12); "
             "ninter: in i4 = shape(dmgsizes,0) check(shape(dmgsizes,0)==ninter && ninter<=nplies-1); "
             "inincrement: in f8 = -0.001; dmgincrement_in: in f8 = 0.1; inloadcycles: in f8 = 1.0"),
  TV_ROUTINE("find_allowable_nogrowth_tension", Find_Allowable_nogrowth_tension,
             TV_PLY_SET "extensdmg: in f8; length: in f8; width: in f8; props: in f8(max(nprops,12)); "
             "fibercrack: in f8(nplies); dmgsizes: in f8(ninter,2); allowables_perply: out f8(nplies); "
             "strainallowable: out f8; forceallowables_perply: out f8(nplies); nplies: in i4 = len(layup); "
             "nprops: in i4 = len(props) check(len(props)>=nprops && nprops>=12); "
             "ninter: in i4 = shape(dmgsizes,0); inincrement: in f8 = -0.001; inloadcycles: in f8 = 1.0"));

#undef TV_PLY_SET
#undef TV_COUNTS

}  // namespace taviro::delisio
