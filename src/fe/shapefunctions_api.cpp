// Python descriptions of the shape-function families and of the
// shape-function matrices of `elementhandling`.
#include "core/frame/descriptor.hpp"
#include "fe/shapefunctions.hpp"

namespace taviro::truss3 {
// Each routine's return value is described as an out argument named after the routine, with xi and
// inode as scalar inputs; the Python name is the lower-cased C++ name, and the argument order
// follows the C++ signature.
TV_ROUTINES(truss3, 10,
  TV_ROUTINE("truss3sf", Truss3SF, "truss3sf: out f8; xi: in f8; inode: in i4"),
  TV_ROUTINE("truss3firstderivsf", Truss3FirstDerivSF, "truss3firstderivsf: out f8; xi: in f8; inode: in i4"));
}  // namespace taviro::truss3

namespace taviro::tria6 {
// The second-derivative entry adds iidvar after idvar, matching the C++ argument order; all three
// triangle routines take xi and eta as separate scalars, and the derivative entries add the idvar
// ordinal.
TV_ROUTINES(tria6, 10,
  TV_ROUTINE("tria6sf", Tria6SF, "tria6sf: out f8; xi: in f8; eta: in f8; inode: in i4"),
  TV_ROUTINE("tria6firstderivsf", Tria6FirstDerivSF,
             "tria6firstderivsf: out f8; xi: in f8; eta: in f8; inode: in i4; idvar: in i4"),
  TV_ROUTINE("tria6secondderivsf", Tria6SecondDerivSF,
             "tria6secondderivsf: out f8; xi: in f8; eta: in f8; inode: in i4; idvar: in i4; iidvar: in i4"));
}  // namespace taviro::tria6

namespace taviro::quad4 {
// Quad4 lists only the value and the first derivative, the two routines that family has; no
// second-derivative entry exists for it.
TV_ROUTINES(quad4, 10,
  TV_ROUTINE("quad4sf", Quad4SF, "quad4sf: out f8; xi: in f8; eta: in f8; inode: in i4"),
  TV_ROUTINE("quad4firstderivsf", Quad4FirstDerivSF,
             "quad4firstderivsf: out f8; xi: in f8; eta: in f8; inode: in i4; idvar: in i4"));
}  // namespace taviro::quad4

namespace taviro::quad8 {
// The same three entries as the triangle, for the eight-node quadrilateral, with the same argument
// names and order.
TV_ROUTINES(quad8, 10,
  TV_ROUTINE("quad8sf", Quad8SF, "quad8sf: out f8; xi: in f8; eta: in f8; inode: in i4"),
  TV_ROUTINE("quad8firstderivsf", Quad8FirstDerivSF,
             "quad8firstderivsf: out f8; xi: in f8; eta: in f8; inode: in i4; idvar: in i4"),
  TV_ROUTINE("quad8secondderivsf", Quad8SecondDerivSF,
             "quad8secondderivsf: out f8; xi: in f8; eta: in f8; inode: in i4; idvar: in i4; iidvar: in i4"));
}  // namespace taviro::quad8

namespace taviro::hex8 {
// Adjacent string literals join into one descriptor, so the iidvar field continues the hex8
// second-derivative string; each hex8 entry adds zeta after eta.
TV_ROUTINES(hex8, 10,
  TV_ROUTINE("hex8sf", Hex8SF, "hex8sf: out f8; xi: in f8; eta: in f8; zeta: in f8; inode: in i4"),
  TV_ROUTINE("hex8firstderivsf", Hex8FirstDerivSF,
             "hex8firstderivsf: out f8; xi: in f8; eta: in f8; zeta: in f8; inode: in i4; idvar: in i4"),
  TV_ROUTINE("hex8secondderivsf", Hex8SecondDerivSF,
             "hex8secondderivsf: out f8; xi: in f8; eta: in f8; zeta: in f8; inode: in i4; idvar: in i4; "
             "iidvar: in i4"));
}  // namespace taviro::hex8

namespace taviro::elementhandling {
// Shape-function matrices (first members of the module).
TV_ROUTINES(elementhandling, 10,
  TV_ROUTINE("tria6shapefunmatrix", Tria6ShapeFunMatrix, "xi: in f8; eta: in f8; nshape: out f8(6,6)"),
  TV_ROUTINE("quad4shapefunmatrix", Quad4ShapeFunMatrix, "xi: in f8; eta: in f8; nshape: out f8(4,3)"),
  TV_ROUTINE("quad8shapefunmatrix", Quad8ShapeFunMatrix, "xi: in f8; eta: in f8; nshape: out f8(8,6)"),
  TV_ROUTINE("hex8shapefunmatrix", Hex8ShapeFunMatrix,
             "xi: in f8; eta: in f8; zeta: in f8; nshape: out f8(8,9)"));
}  // namespace taviro::elementhandling
