// Damage card: damage events known before the analysis.
//
// A counting pass sizes the tables (ndmg from the event headers, the rows of
// dmgplane from the longest "+Position" block, at least 4, and the rows of
// dmgpoints from the longest "+Table" block); each table is created with its
// first use and an existing one (from the damage-set allocator or an earlier
// reading) is used as it is.  A header starts the next event whether or not
// the last one was closed.
//
// Reports (code -2, the card line in errintv(1)), the reading unchanged: the
// block frame's (a missing or stray end line, an unreadable or repeated
// DMGID, a header the count takes but the card cannot open, see
// iohandling.hpp); a keyword line longer than 80 or a data line longer than
// 256 characters (iohandling.hpp); an event number outside 1..ndmg, at its
// header; a "+Position" of fewer than four values; an "+Abstraction" whose
// values are not whole records of four; a "+Table" without one of the six
// mode words, without a readable layer or with a layer outside 1..nplies.
// Every write is bounded by the table's own extents: more abstraction
// records than plies (interfaces), a block longer than its column, or tables
// smaller than the card needs record the block reader's -2 at the line
// concerned and store only what fits.
#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "core/fortio.hpp"
#include "core/state.hpp"
#include "core/stringhandling.hpp"
#include "io/iohandling.hpp"
#include "io/units.hpp"

namespace taviro::iohandling {
namespace {

using sv = std::string_view;
constexpr double kHuge = 1.7976931348623157e308;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_nocase(sv s, std::size_t pos, sv word) {
  if (pos + word.size() > s.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (lower(s[pos + i]) != lower(word[i])) return false;
  return true;
}

sv left_adjusted(sv s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

// Creates `a` filled with `fill` when it does not exist; false when memory
// ran out.
template <typename T, int R, typename... I>
bool make(Allocatable<T, R>& a, T fill, I... ext) {
  if (a.allocated()) return true;
  try {
    a.allocate(static_cast<index_t>(std::max<std::int64_t>(ext, 0))...);
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::fill_n(a.data(), a.size(), fill);
  return true;
}

// Reads a block into the `rows` values at `dest` (null: the target does not
// exist); -2 at the keyword line when there is no target, at the line whose
// values first pass `rows` otherwise.
// Returns the block's value count, -1 when it could not be read.
std::int64_t fill_values(int unit, double* dest, std::int64_t rows, int keyline) {
  std::vector<double> v;
  int over = 0;
  if (!read_block(unit, v, dest ? rows : 0, over)) return -1;
  const auto n = static_cast<std::int64_t>(v.size());
  if (!dest) {
    report_block_error(unit, keyline);
    return n;
  }
  std::copy_n(v.begin(), std::min<std::int64_t>(n, rows), dest);
  if (over != 0) report_block_error(unit, over);
  return n;
}

// Abstraction records (four values per ply, values 2 and 3 the half-axes)
// into column `event` of a (3, plies, events) set, at most `records` of them.
void fill_records(int unit, Allocatable<double, 3>& set, std::int64_t records, std::int64_t event, int keyline) {
  const bool have = set.allocated() && set.extent(1) >= 2 && event >= 1 && event <= set.extent(3);
  const std::int64_t fit = have ? std::min<std::int64_t>(records, set.extent(2)) : 0;
  std::vector<double> v;
  int over = 0;
  // A further complete record passes 4 fit + 3 values.
  if (!read_block(unit, v, have ? 4 * fit + 3 : 0, over)) return;
  if (!have) {
    report_block_error(unit, keyline);
    return;
  }
  const std::int64_t n = std::min<std::int64_t>(static_cast<std::int64_t>(v.size()) / 4, fit);
  for (std::int64_t k = 1; k <= n; ++k) {
    set(1, k, event) = v[static_cast<std::size_t>(4 * (k - 1) + 1)];
    set(2, k, event) = v[static_cast<std::size_t>(4 * (k - 1) + 2)];
  }
  if (over != 0) report_block_error(unit, over);
  // A short record shifts every later record onto the wrong ply; a short
  // last record is not stored.
  if (v.size() % 4 != 0)
    report_card_error(unit, keyline,
                      "Error: +Abstraction values (" + fortio::i0(static_cast<std::int64_t>(v.size())) +
                          ") are not whole records of four.");
}

}  // namespace

void getdamagedatafromfile(sv filepath, sv workspace, int nplies, int nsec) {
  const int unit = open_card(workspace, "DamageCard", filepath);
  if (unit < 0) return;
  units::UnitGuard guard(unit);
  using stringhandling::match;
  using namespace damagedata;

  // Counting pass.
  ndmg = getnumberofkeywords(unit, "++BEGIN DAMAGE", 14);
  int npos = 4, ntab = 1;
  {
    CardLine cl;
    bool active = false;
    while (read_card_line(unit, cl)) {
      if (match(cl.keyword, "++Begin Damage")) {
        active = true;
      } else if (active && match(cl.keyword, "+Position")) {
        npos = std::max(npos, getsizeofdata(unit, "*+", 2));
      } else if (active && match(cl.keyword, "+Table")) {
        ntab = std::max(ntab, getsizeofdata(unit, "*+", 2));
      } else if (match(cl.keyword, "++End Damage")) {
        active = false;
      }
    }
    units::rewind(unit);
  }

  const std::int64_t np = std::max(nplies, 0);
  struct Mode {
    sv word;
    Allocatable<double, 3>* set;
  };
  // Abstraction words in the order they are tested.
  const Mode abstraction[] = {{"General", &generaldds}, {"Fiber", &fiberdds},       {"Matrix", &matrixdds},
                              {"Core", &coredds},       {"Delamination", &delamdds}, {"User", &userdds}};
  static constexpr sv kTableModes[] = {"General", "Fiber", "Matrix", "Delamination", "Core", "User"};

  std::int64_t event = 0;
  CardBlocks blocks(unit, "Damage event", "++Begin Damage", "++End Damage", "DMGID", true);
  CardLine cl;
  while (read_card_line(unit, cl)) {
    const sv kw = cl.keyword, opt = cl.option;
    const bool active = blocks.open();
    blocks.check_length(cl, {"+Position", "+Abstraction", "+Table"});
    if (match(kw, "++Begin Damage")) {
      blocks.begin(cl, 7);  // a block left open: the next event starts here
      event = blocks.id();
      if (blocks.id_ok() && (event < 1 || event > ndmg))
        report_card_error(unit, cl.line,
                          "Error: DMGID=" + fortio::i0(event) + " is not in 1 to " + fortio::i0(ndmg) +
                              " (the number of events).");
    } else if (active && match(kw, "+Position")) {
      if (!make(dmgplane, -kHuge, npos, ndmg)) {
        report_block_error(unit, cl.line);
        skip_block(unit);
        continue;
      }
      const bool in = event >= 1 && event <= dmgplane.extent(2);
      const std::int64_t n = fill_values(unit, in ? &dmgplane(1, event) : nullptr, dmgplane.extent(1), cl.line);
      if (n >= 0 && n < 4)  // the last value would become the event's angle
        report_card_error(unit, cl.line, "Error: +Position needs 4 values (x, y, z, angle), not " + fortio::i0(n) + ".");
    } else if (active && match(kw, "+Abstraction")) {
      const Mode* m = nullptr;
      for (const Mode& a : abstraction)
        if (stringhandling::occurs(opt, a.word)) {
          m = &a;
          break;
        }
      if (!m) continue;  // no mode word: the line is passed over
      if (m->set == &delamdds) {
        if (np < 2) continue;
        const bool ok = make(delamdds, 0.0, 3, np - 1, ndmg) &&
                        make(bukdata::bukintdatalist, 0, 4, np - 1, ndmg, std::max(nsec, 0)) &&
                        make(bukdata::bukrealdatalist, 0.0, 12, np - 1, ndmg, std::max(nsec, 0));
        if (!ok) {
          report_block_error(unit, cl.line);
          skip_block(unit);
          continue;
        }
        fill_records(unit, delamdds, np - 1, event, cl.line);
      } else {
        if (!make(*m->set, 0.0, 3, np, ndmg)) {
          report_block_error(unit, cl.line);
          skip_block(unit);
          continue;
        }
        fill_records(unit, *m->set, np, event, cl.line);
      }
    } else if (active && match(kw, "+Table")) {
      if (!make(dmgpoints, kHuge, ntab, np, 6, ndmg)) {
        report_block_error(unit, cl.line);
        skip_block(unit);
        continue;
      }
      const std::size_t comma = opt.find(',');
      sv first = left_adjusted(opt.substr(0, comma));
      sv second = comma == sv::npos ? sv{} : left_adjusted(opt.substr(comma + 1));
      const bool first_is_layer = stringhandling::occurs(first, "LayID") || stringhandling::occurs(first, "Layer");
      const sv layer_part = first_is_layer ? first : second;
      const sv mode_part = first_is_layer ? second : first;
      int layer = 0, mode = 0;
      const bool layer_ok = header_integer(layer_part, 7, layer);
      for (int k = 0; k < 6 && mode == 0; ++k)
        if (starts_nocase(mode_part, 5, kTableModes[k])) mode = k + 1;
      if (mode == 0)
        report_card_error(unit, cl.line, "Error: +Table has no TYPE=General, Fiber, Matrix, Delamination, Core or User.");
      else if (!layer_ok)
        report_card_error(unit, cl.line, "Error: +Table has no readable layer (write LayID=<integer>).");
      else if (layer < 1 || layer > np)
        report_card_error(unit, cl.line,
                          "Error: +Table layer " + fortio::i0(layer) + " is not in 1 to " + fortio::i0(np) +
                              " (the ply count).");
      const bool in = mode >= 1 && layer >= 1 && layer <= std::min<std::int64_t>(np, dmgpoints.extent(2)) &&
                      dmgpoints.extent(3) >= 6 && event >= 1 && event <= dmgpoints.extent(4);
      fill_values(unit, in ? &dmgpoints(1, layer, mode, event) : nullptr, dmgpoints.extent(1), cl.line);
    } else if (match(kw, "++End Damage")) {
      blocks.end(cl);
    } else {
      blocks.not_taken(cl);
    }
  }
  blocks.finish();
}

}  // namespace taviro::iohandling
