// Element kinds of the host solver's element type names, and the
// registration of solver elements in the shared element tables.
#pragma once

#include <string_view>

namespace taviro::elementhandling {

// Kinds the through-thickness stress recovery does not treat as shells.
inline constexpr int kExt2DKinds[6] = {0, 6, 7, 9, 10, 11};
inline constexpr bool is_ext2d_kind(int kind) {
  for (int k : kExt2DKinds)
    if (k == kind) return true;
  return false;
}

// Kinds whose transverse stresses the shell recovery forms: the 4- and
// 8-node shells 1 to 5 and the triangles 8.
inline constexpr bool is_recovered_shell(int kind) { return (kind >= 1 && kind <= 5) || kind == 8; }

// Kind of a solver element type name, by its leading characters (compared
// exactly, upper case): S4 1, S4R 2, S4R5 3, S8R 4, S8R5 5, S9R5 6, S3 7,
// STRI 8, SC6 9, SC8 10, C3D 11; a later matching prefix wins.  Any other
// name beginning with "S" or "C" is 0, anything else -1.
int GetAbqElementKind(std::string_view elemtype);

// Registers one solver element at position iele + 1 of elementdata elemlist,
// elemkind and (when nconnect > 0) elemnodes, and raises the running count
// iele.  Shell ("S...") and continuum ("C...") types are taken, infinite
// ones ("CIN...") are not.  Nothing happens while the three tables are not
// all allocated.  A position outside the tables, a negative count or more
// node labels than the tables have rows records error -2 and writes nothing.
void GetAbqElementConnectivity(int& iele, const int* connectivity, int elemid, std::string_view elemtype,
                               int nconnect);

}  // namespace taviro::elementhandling
