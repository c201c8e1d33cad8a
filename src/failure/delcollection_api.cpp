// Python descriptions of the delamination onset criteria of `delcollection`
// and the core crushing criteria of `cccollection`.
#include "core/frame/descriptor.hpp"
#include "failure/delcollection.hpp"

namespace taviro::delcollection {

// Registers the six delamination criteria with the Python frame. Each description begins with
// "rdel: out f8", the double the function returns, and then lists the remaining entries in the C++
// parameter order. The defaults given for da (1.8) and gp (0.3, 0.2, 0.15, 0.15) match the values
// the functions fall back to on a null pointer, so leaving them out gives the same result.
TV_ROUTINES(delcollection, 10,
  TV_ROUTINE("delchai", DelChai,
             "rdel: out f8; s22l: in f8; s13l: in f8; s23u: in f8; xt22l: in f8; xc22l: in f8; x23u: in f8; "
             "ilssl: in f8; df1: in f8; df2: in f8; df3: in f8"),
  TV_ROUTINE("delchoichang", DelChoiChang,
             "rdel: out f8; s22l: in f8; s13l: in f8; s23u: in f8; xt22l: in f8; xc22l: in f8; ilssl: in f8; "
             "ilssu: in f8; da: in f8 = 1.8"),
  TV_ROUTINE("delpuck", DelPuck,
             "rdel: out f8; s33: in f8; s13: in f8; s23: in f8; xt22: in f8; xc22: in f8; ilss: in f8; "
             "gp: in f8(4) = [0.3, 0.2, 0.15, 0.15]"),
  TV_ROUTINE("delhashin", DelHashin,
             "rdel: out f8; s33: in f8; s13: in f8; s23: in f8; xt22: in f8; xc22: in f8; ilss: in f8"),
  TV_ROUTINE("delochoaengblom", DelOchoaEngblom,
             "rdel: out f8; s33: in f8; s13: in f8; s23: in f8; xt33: in f8; xc33: in f8; ilss: in f8"),
  TV_ROUTINE("dellee", DelLee,
             "rdel: out f8; s33: in f8; s12: in f8; s13: in f8; xt33: in f8; xc33: in f8; ilss: in f8"));

}  // namespace taviro::delcollection

namespace taviro::cccollection {

// Registers the core crushing criteria; rcc is the returned effort. Each shear pair is declared
// f8(2) because core_effort reads tau[0] and tau[1] at every point.
TV_ROUTINES(cccollection, 10,
  TV_ROUTINE("ccpetras", CCPetras,
             "rcc: out f8; s33u: in f8; s33m: in f8; s33l: in f8; taou: in f8(2); taom: in f8(2); "
             "taol: in f8(2); xc33: in f8; x13: in f8; x23: in f8"),
  TV_ROUTINE("ccbesant", CCBesant,
             "rcc: out f8; s33u: in f8; s33m: in f8; s33l: in f8; taou: in f8(2); taom: in f8(2); "
             "taol: in f8(2); xc33: in f8; x13: in f8; x23: in f8; besantexponent: in f8"));

}  // namespace taviro::cccollection
