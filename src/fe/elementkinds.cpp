// Element kinds and registration of solver elements.
#include "fe/elementkinds.hpp"

#include <algorithm>
#include <cstdint>

#include "core/errorhandling.hpp"
#include "core/labelindex.hpp"
#include "core/state.hpp"
#include "fe/nodeindex.hpp"

namespace taviro::elementhandling {

namespace {

struct KindPrefix {
  std::string_view prefix;
  int kind;
};

// Tested in this order; a later match replaces an earlier one.
constexpr KindPrefix kKinds[] = {{"S4", 1},  {"S4R", 2},  {"S4R5", 3}, {"S8R", 4},  {"S8R5", 5}, {"S9R5", 6},
                                 {"S3", 7},  {"STRI", 8}, {"SC6", 9},  {"SC8", 10}, {"C3D", 11}};

}  // namespace

int GetAbqElementKind(std::string_view elemtype) {
  int kind = -1;
  if (!elemtype.empty() && (elemtype[0] == 'S' || elemtype[0] == 'C')) kind = 0;
  for (const auto& k : kKinds)
    if (elemtype.substr(0, k.prefix.size()) == k.prefix) kind = k.kind;
  return kind;
}

void GetAbqElementConnectivity(int& iele, const int* connectivity, int elemid, std::string_view elemtype,
                               int nconnect) {
  using namespace elementdata;
  if (!elemlist.allocated() || !elemkind.allocated() || !elemnodes.allocated()) return;
  if (elemtype.empty()) return;
  const bool shell = elemtype[0] == 'S';
  const bool continuum = elemtype[0] == 'C' && elemtype.substr(1, 2) != "IN";
  if (!shell && !continuum) return;

  // The element goes to position iele + 1, which must lie in all three
  // tables; its node labels must fit a column of elemnodes.
  const std::int64_t pos = static_cast<std::int64_t>(iele) + 1;
  const std::int64_t nslots =
      std::min({static_cast<std::int64_t>(elemlist.extent(1)), static_cast<std::int64_t>(elemkind.extent(1)),
                static_cast<std::int64_t>(elemnodes.extent(2))});
  if (pos < 1 || pos > nslots) {
    report(-2, "Element position outside the element tables in GetAbqElementConnectivity");
    return;
  }
  if (nconnect > elemnodes.extent(1)) {
    report(-2, "More element nodes than the element tables hold in GetAbqElementConnectivity");
    return;
  }

  elemlist(pos) = elemid;
  elemkind(pos) = GetAbqElementKind(elemtype);
  for (int i = 1; i <= nconnect; ++i) elemnodes(i, pos) = connectivity[i - 1];
  nodeindex::connectivity_changed();
  elementdata::labelindex::changed();
  iele = static_cast<int>(pos);
}

}  // namespace taviro::elementhandling
