// Python descriptions of the elastic ply materials of `toplevel`.
#include "core/frame/descriptor.hpp"
#include "drivers/plyargs.hpp"
#include "drivers/plymaterials.hpp"

namespace taviro::toplevel {

// Argument description for vumat_lamina. nblock and nshr come from the shape of straininc, nstatev
// and nfieldv from second extents, and nprops from len(props). straininc is inplace so the
// thickness strain the routine writes reaches the caller, and the four new arrays are outputs
// sized from nblock.
#define TV_VUMAT_ARGS                                                                                        \
  "nblock: in i4 = shape(straininc,0); ndir: in i4; nshr: in i4 = shape(straininc,1)-ndir; "                  \
  "nstatev: in i4 = shape(stateold,1); nfieldv: in i4 = shape(fieldold,1); nprops: in i4 = len(props); "     \
  "lanneal: in i4; steptime: in f8; totaltime: in f8; dt: in f8; cmname: in str*80; coordmp: in f8(:,:); "    \
  "charlength: in f8(:); props: in f8(nprops); density: in f8(nblock); straininc: inplace f8(nblock,ndir+nshr); " \
  "relspininc: in f8(:,:); tempold: in f8(:); stretchold: in f8(:,:); defgradold: in f8(:,:); "             \
  "fieldold: in f8(:,:); stressold: in f8(nblock,ndir+nshr); stateold: in f8(nblock,nstatev); "              \
  "enerinternold: in f8(nblock); enerinelasold: in f8(:); tempnew: in f8(:); stretchnew: in f8(:,:); "        \
  "defgradnew: in f8(:,:); fieldnew: in f8(:,:); stressnew: out f8(nblock,ndir+nshr); "                      \
  "statenew: out f8(nblock,nstatev); enerinternnew: out f8(nblock); enerinelasnew: out f8(nblock)"

// Registers the lamina entries under toplevel. The umat, usermat and upermat forms share the
// included argument macros, while hypela_lamina spells its list out, with ngens = len(e) and
// defaults of 3, 3 and 1 for itel, ndeg and nnode.
TV_ROUTINES(toplevel, 80,
  TV_ROUTINE("umat_lamina", umat_lamina, TV_UMAT_ARGS),
  TV_ROUTINE("vumat_lamina", vumat_lamina, TV_VUMAT_ARGS),
  TV_ROUTINE("usermat_lamina", usermat_lamina, TV_USERMAT_ARGS),
  TV_ROUTINE("upermat_lamina", upermat_lamina, TV_UPERMAT_ARGS),
  TV_ROUTINE("hypela_lamina", hypela_lamina,
             "d: out f8(ngens,ngens); g: out f8(ngens); s: out f8(ngens); error_code: out i4; e: in f8(:); "
             "de: in f8(:); t: in f8(:); dt: in f8(:); n: in i4(:); nn: in i4; kcus: in i4(:); matus: in i4(:); "
             "ndi: in i4; nshear: in i4; ngens: in i4 = len(e); itel: in i4 = 3; ndeg: in i4 = 3; "
             "nnode: in i4 = 1; nstats: in i4 = len(t); disp: in f8(:); dispt: in f8(:); coord: in f8(:); "
             "ffn: in f8(:,:); frotn: in f8(:,:); strechn: in f8(:); eigvn: in f8(:,:); ffn1: in f8(:,:); "
             "frotn1: in f8(:,:); strechn1: in f8(:); eigvn1: in f8(:,:); ncrd: in i4; ndm: in i4; jtype: in i4; "
             "lclass: in i4; ifr: in i4; ifu: in i4; isunit: in i4; idata: in i4(:); len_idata: in i4 = len(idata); "
             "rdata: in f8(:); len_rdata: in i4 = len(rdata); cdata: in str*; len_cdata: in i4"));

// Second registration group, for the fibre and hyper materials, all reusing the shared UMAT and
// USERMAT argument strings.
TV_ROUTINES(toplevel, 280,
  TV_ROUTINE("usermat_fiber", usermat_fiber, TV_USERMAT_ARGS),
  TV_ROUTINE("umat_fiber", umat_fiber, TV_UMAT_ARGS),
  TV_ROUTINE("umat_hyper", umat_hyper, TV_UMAT_ARGS));

}  // namespace taviro::toplevel
