// Material card: the ply materials of the job, one block per material id.
//
// Three passes over the card: sizes (the counters below), the temperature
// grid (ascending union of the blocks' temperature lists), and the values.
// The keywords of the values pass are one table (keyword, option word,
// target, accepted list lengths, value kind) tried in order; a block's lists
// are applied at "++End Material" to every ply and section whose matidlist
// entry equals the block's id, found in one pass over matidlist.
//
// The sizing pass, which runs whenever the card opens, also reports a broken
// block structure through the block frame (iohandling.hpp): a header in an
// open block (its id then applies to the whole block), the end of the file
// in an open block (none of its lists is applied), an end line with no open
// block, and a header without a readable id.  Two blocks with one id are no
// fault: the later one wins.  The values pass reports a keyword line longer
// than 80 and a data line longer than 256 characters (iohandling.hpp); the
// first two passes do not.
//
// Every write is bounded by the table's own extents.  A list longer than its
// table's room (a cure list longer than the cure rows, a calibration line
// with more values than its table's columns, tables left smaller by an
// earlier reading) and a pair list of one value store only what fits and
// record the block reader's -2 at the line concerned.  A non-empty list of a
// length its keyword does not take (the accepted lengths of each keyword) is
// refused with -2 at its keyword line and not applied.  A keyword repeated
// in one block keeps its later list.
//
// The calibration lines with a temperature index fill the rows of the job's
// grid in line order ("T=" is a label, which does not move a line); a line
// counts only with exactly one "T=" option key.  Reports say when the tables
// would not hold what the card says (the reading is unchanged): a block whose
// own "+Temperature" list is not the grid, at its header line; a line whose
// "T=" names a grid temperature other than that of the row it fills, at its
// keyword line (not in a block of the first report); a line with fewer
// values than its type's longest line (the rest of its row stays 0), at its
// keyword line; a line skipped for lacking the key or holding it twice, at
// its keyword line; a block scaled by a factor table whose own
// "+Temperature" list is not ascending (the factor rows follow the ascending
// grid), at its header line; and a factor table left unapplied because its
// length does not fit, once, at the header of the block that gives it.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <new>
#include <string_view>
#include <vector>

#include "core/fortio.hpp"
#include "core/state.hpp"
#include "core/stringhandling.hpp"
#include "io/freeformat.hpp"
#include "io/iohandling.hpp"
#include "io/units.hpp"
#include "math/signalprocessing.hpp"
#include "mechanics/lamina.hpp"

namespace taviro::iohandling {
namespace {

using sv = std::string_view;
constexpr double kLargest = std::numeric_limits<double>::max();
constexpr int kEmptySlot = 2147483647;

// ---------------------------------------------------------------------------
// Size counters.

enum Counter {
  cElastic, cStrength, cTemp, cHygro, cFracture, cDamage, cReg, cCure, cMaster,
  cPlFlow, cSecant, cNormal, cShear, cAlpha1, cAlpha2, cAlpha3, cStress, kCounters
};
constexpr int kCounterStart[kCounters] = {9, 10, 1, 1, 1, 1, 1, 7, 1, 1, 1, 1, 1, 1, 1, 1, 1};

struct CounterRule {
  sv keyword;
  sv option;  // empty: none
  Counter counter;
};
// In the order the sizing pass tries them (the calibration types in their own order).
constexpr CounterRule kCounterRules[] = {
    {"+Elastic", "", cElastic},
    {"+Strength", "", cStrength},
    {"+Temperature", "", cTemp},
    {"+Hygrothermal", "", cHygro},
    {"+Fracture", "", cFracture},
    {"+Failure", "TYPE=PROPERTIES", cDamage},
    {"+Regularization", "TYPE=VISCOUS", cReg},
    {"+Curing", "TYPE=RATE", cCure},
    {"+Curing", "TYPE=MASTER", cMaster},
    {"+Calibration", "TYPE=Plasticity", cPlFlow},
    {"+Calibration", "TYPE=Secant", cSecant},
    {"+Calibration", "TYPE=EquivalentStress", cStress},
    {"+Calibration", "TYPE=Alpha1", cAlpha1},
    {"+Calibration", "TYPE=Alpha2", cAlpha2},
    {"+Calibration", "TYPE=Alpha3", cAlpha3},
    {"+Calibration", "TYPE=Normal", cNormal},
    {"+Calibration", "TYPE=Shear", cShear},
};

// ---------------------------------------------------------------------------
// The keyword table of the values pass.

enum class Target {
  Begin, ModelId, Temperature, Elastic, Strength, Hygro, Fracture, FailInit, FailEvo, FailDeg, FailProp,
  Regularization, FactorTable, Cure, CalPairs, I10, Ratio, CalFlow, CalStress, End
};

// Calibration tables with a temperature index.
enum Cal { kFlow, kSecant, kNormal, kShear, kAlpha1, kAlpha2, kAlpha3, kCals };

struct KeywordRule {
  sv keyword;
  sv option;          // option word the text must contain; empty: no condition
  bool empty_option;  // an empty option text also satisfies the condition
  Target target;
  int slot = 0;       // cure row (1..8) or calibration table
  bool one_t = false;  // the option text must hold "T=" exactly once
};

constexpr KeywordRule kKeywords[] = {
    {"++Begin Material", "", false, Target::Begin},
    {"+ModelID", "", false, Target::ModelId},
    {"+Temperature", "", false, Target::Temperature},
    {"+Elastic", "", false, Target::Elastic},
    {"+Strength", "", false, Target::Strength},
    {"+Hygrothermal", "", false, Target::Hygro},
    {"+Fracture", "", false, Target::Fracture},
    {"+Failure", "TYPE=INITIATION", true, Target::FailInit},
    {"+Failure", "TYPE=EVOLUTION", false, Target::FailEvo},
    {"+Failure", "TYPE=DEGRADATION", false, Target::FailDeg},
    {"+Failure", "TYPE=PROPERTIES", false, Target::FailProp},
    {"+Regularization", "TYPE=VISCOUS", false, Target::Regularization},
    {"+Table", "TYPE=TEMPERATURE", false, Target::FactorTable},
    {"+Expansion", "", false, Target::Cure, 3},
    {"+Shrinkage", "", false, Target::Cure, 4},
    {"+GelPoint", "", false, Target::Cure, 1},
    {"+Enthalpie", "", false, Target::Cure, 2},
    {"+Transition", "", false, Target::Cure, 6},
    {"+Curing", "TYPE=EXPONENTIAL", true, Target::Cure, 5},
    {"+Curing", "TYPE=RATE", false, Target::Cure, 7},
    {"+Curing", "TYPE=MASTER", false, Target::Cure, 8},
    {"+Calibration", "TYPE=Secant", false, Target::CalPairs, kSecant, true},
    {"+Calibration", "TYPE=Normal", false, Target::CalPairs, kNormal, true},
    {"+Calibration", "TYPE=Shear", false, Target::CalPairs, kShear, true},
    {"+I10", "", false, Target::I10},
    {"+Calibration", "TYPE=Ratio", false, Target::Ratio},
    {"+Calibration", "TYPE=Plasticity", false, Target::CalFlow, kFlow, true},
    {"+Calibration", "TYPE=EquivalentStress", false, Target::CalStress},
    {"+Calibration", "TYPE=Alpha1", false, Target::CalPairs, kAlpha1, true},
    {"+Calibration", "TYPE=Alpha2", false, Target::CalPairs, kAlpha2, true},
    {"+Calibration", "TYPE=Alpha3", false, Target::CalPairs, kAlpha3, true},
    {"++End Material", "", false, Target::End},
};

bool keyword_is(sv keyword, sv word) {
  // "+Temperature" is compared on the first 12 characters of the keyword.
  if (word == "+Temperature") return stringhandling::match(keyword.substr(0, 12), word);
  return stringhandling::match(keyword, word);
}

// The first rule of the keyword whose option word the text contains (or that
// has no condition); null when none.
const KeywordRule* find_rule(sv keyword, sv option) {
  for (const auto& r : kKeywords) {
    if (!keyword_is(keyword, r.keyword)) continue;
    if (r.option.empty() || (r.empty_option && option.empty()) || stringhandling::occurs(option, r.option)) return &r;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Per-call state.

struct List {
  bool present = false;
  int line = 0;  // its last data line (its keyword line when it has none)
  int over = 0;  // the line whose values first passed the table's room
  std::vector<double> v;
};
struct IntList {
  bool present = false;
  int line = 0;
  int over = 0;
  std::vector<int> v;
};

Allocatable<double, 3>* cal_table(int c) {
  using namespace materialdata;
  switch (c) {
    case kFlow: return &flowprops;
    case kSecant: return &secantprops;
    case kNormal: return &normalprops;
    case kShear: return &shearprops;
    case kAlpha1: return &alpha1props;
    case kAlpha2: return &alpha2props;
    default: return &alpha3props;
  }
}

class MaterialCard {
 public:
  MaterialCard(int unit, int nplies, int nsec, MaterialBlocks& blocks)
      : unit_(unit), nplies_(nplies), nsec_(nsec), blocks_(blocks) {}

  void run() {
    size_pass();
    grid_pass();
    units::rewind(unit_);
    derive_counts();
    if (!materialdata::peprops.allocated() && !create_tables()) {
      report_block_error(unit_, 0);
      return;
    }
    if (!materialdata::matidlist.allocated()) return;
    values_pass();
  }

 private:
  // ----- pass 1, which also reports the block structure and collects the ids
  void size_pass() {
    for (int k = 0; k < kCounters; ++k) n_[k] = kCounterStart[k];
    // A second header in an open block: its id applies to the whole block.
    CardBlocks blocks(unit_, "Material", "++Begin Material", "++End Material", "MATID", false);
    CardLine cl;
    while (read_card_line(unit_, cl)) {
      if (stringhandling::match(cl.keyword, "++Begin Material")) {
        blocks.begin(cl, 7);
        ++blocks_.count;
        if (blocks.id_ok()) blocks_.ids.push_back(blocks.id());
      } else if (stringhandling::match(cl.keyword, "++End Material")) {
        blocks.end(cl);
      } else if (blocks.open()) {
        for (const auto& r : kCounterRules) {
          if (!keyword_is(cl.keyword, r.keyword)) continue;
          if (!r.option.empty() && !stringhandling::occurs(cl.option, r.option)) continue;
          const int size = getsizeofdata(unit_, "*+", 2);
          n_[r.counter] = r.counter == cMaster ? size : std::max(n_[r.counter], size);
          break;
        }
      }
    }
    blocks.finish();
    n_[cMaster] = std::max(n_[cMaster], 0);
    units::rewind(unit_);
  }

  // ----- pass 2
  void grid_pass() {
    auto& t = materialdata::temperatures;
    if (!t.allocated()) {
      t.allocate(n_[cTemp]);
      std::fill_n(t.data(), t.size(), kLargest);
    }
    bool inside = false;
    std::vector<double> list;
    bool have = false;
    CardLine cl;
    while (read_card_line(unit_, cl)) {
      if (stringhandling::match(cl.keyword, "++Begin Material")) {
        inside = true;
      } else if (stringhandling::match(cl.keyword, "++End Material")) {
        if (inside && have) merge_grid(list);
        have = false;
        inside = false;
      } else if (inside && keyword_is(cl.keyword, "+Temperature")) {
        std::vector<double> v;
        if (read_block(unit_, v, Lengths::Unchecked)) {  // checked in the values pass
          list = std::move(v);
          have = !list.empty();
        }
      }
    }
    ntemp_ = static_cast<int>(t.extent(1));
  }

  static void merge_grid(const std::vector<double>& list) {
    auto& t = materialdata::temperatures;
    std::vector<double> all(t.data(), t.data() + t.size());
    all.insert(all.end(), list.begin(), list.end());
    std::stable_sort(all.begin(), all.end(), [](double a, double b) {
      if (std::isnan(a) || std::isnan(b)) return !std::isnan(a) && std::isnan(b);
      return a < b;
    });
    all.erase(std::unique(all.begin(), all.end()), all.end());
    const auto end = std::find(all.begin(), all.end(), kLargest);
    all.erase(end, all.end());
    t.allocate(static_cast<index_t>(all.size()));
    std::copy(all.begin(), all.end(), t.data());
  }

  void derive_counts() {
    using namespace materialdata;
    ntempdata = std::max(ntemp_, 1);
    nflowdata = std::max(n_[cPlFlow] / 3, 1);
    nsecantdata = std::max(n_[cSecant] / 2, 1);
    nalpha1data = std::max(n_[cAlpha1] / 2, 1);
    nalpha2data = std::max(n_[cAlpha2] / 2, 1);
    nalpha3data = std::max(n_[cAlpha3] / 2, 1);
    nnormaldata = std::max(n_[cNormal] / 2, 1);
    nsheardata = std::max(n_[cShear] / 2, 1);
    nstressdata_ = std::max(n_[cStress] / 2, 1);
  }

  bool create_tables() {
    using namespace materialdata;
    const std::int64_t np = std::max(nplies_, 0), ns = std::max(nsec_, 0), nt = std::max(ntemp_, 0);
    try {
      pfflags.allocate(5, np, ns);
      peflags.allocate(5, np, ns);
      pelimits.allocate(12, np, ns);
      peprops.allocate(static_cast<std::int64_t>(n_[cElastic]) * nt, np, ns);
      psprops.allocate(static_cast<std::int64_t>(n_[cStrength]) * nt, np, ns);
      phprops.allocate(n_[cHygro], np, ns);
      pfprops.allocate(n_[cFracture], np, ns);
      pdprops.allocate(n_[cDamage], np, ns);
      cuprops.allocate(std::max(n_[cCure], n_[cMaster]), 8, np, ns);
      regularization.allocate(n_[cReg]);
      flowprops.allocate(nt, nflowdata, 3);
      secantprops.allocate(nt, nsecantdata, 2);
      normalprops.allocate(nt, nnormaldata, 2);
      shearprops.allocate(nt, nsheardata, 2);
      alpha1props.allocate(nt, nalpha1data, 2);
      alpha2props.allocate(nt, nalpha2data, 2);
      alpha3props.allocate(nt, nalpha3data, 2);
      equivalentstress.allocate(nstressdata_, 2);
    } catch (const std::bad_alloc&) {
      return false;
    }
    std::fill_n(pelimits.data(), pelimits.size(), -1.0);
    std::fill_n(pdprops.data(), pdprops.size(), kLargest);
    std::fill_n(cuprops.data(), cuprops.size(), kLargest);
    return true;
  }

  // ----- pass 3
  void values_pass() {
    // What stays in force across blocks.
    nel_ = n_[cElastic];
    nst_ = n_[cStrength];
    CardLine cl;
    while (read_card_line(unit_, cl)) {
      if (inside_ || stringhandling::match(cl.keyword, "++Begin Material") ||
          stringhandling::match(cl.keyword, "++End Material")) {
        if (std::any_of(std::begin(kKeywords), std::end(kKeywords),
                        [&](const KeywordRule& k) { return keyword_is(cl.keyword, k.keyword); }))
          check_keyword_line(unit_, cl);
      }
      const KeywordRule* r = find_rule(cl.keyword, cl.option);
      if (!r) continue;
      if (r->target == Target::Begin) {
        begin_block(cl);
        continue;
      }
      if (!inside_) continue;  // keyword lines count only inside a block
      if (r->one_t) {
        // A line of a temperature-indexed type needs exactly one "T=" key;
        // without it (or with two) the line and its data are skipped.
        std::size_t at = 0;
        const int keys = t_keys(cl.option, at);
        if (keys == 0) report_card_error(unit_, cl.line, "Error: +Calibration line without T= is skipped.");
        if (keys > 1) report_card_error(unit_, cl.line, "Error: +Calibration line with more than one T= is skipped.");
        if (keys != 1) continue;
      }
      read_keyword(*r, cl);
    }
  }

  void begin_block(const CardLine& cl) {
    int id = 0;
    id_ok_ = header_integer(cl.option, 7, id);  // an unreadable id was reported by pass 1
    matid_ = id;
    header_line_ = cl.line;
    inside_ = true;
    itemp_ = 1;
    label_line_ = 0;
  }

  // Reads a keyword's block into its list; `room`: the values its table takes.
  template <typename L>
  bool read_list(L& list, std::int64_t room = -1) {
    decltype(list.v) v;
    int over = 0;
    if (!read_block(unit_, v, room, over)) return false;
    list.v = std::move(v);
    list.present = true;
    list.line = units::line_number(unit_);
    list.over = over;
    return true;
  }

  template <typename T, int Rank>
  static std::int64_t rows(const Allocatable<T, Rank>& a) {
    return a.allocated() ? a.extent(1) : 0;
  }

  // A non-empty list of a length its keyword does not take is refused at the
  // keyword line; the block end then leaves the table as it was (an empty
  // block changes nothing and is no fault).  `takes`: the keyword and the
  // lengths it takes.
  void refuse_length(bool fits, std::size_t n, sv takes, int line) {
    if (n == 0 || fits) return;
    const int count = static_cast<int>(std::min<std::size_t>(n, 2147483647));  // a block's count fits an int
    report_card_error(unit_, line, "Error: " + std::string(takes) + " values, not " + fortio::i0(count) + ".");
  }

  // read_list for a keyword that takes at most `most` values (`takes` says
  // so); a longer list is refused at the keyword line.
  template <typename L>
  bool read_at_most(L& list, std::int64_t room, std::size_t most, sv takes, int line) {
    if (!read_list(list, room)) return false;
    refuse_length(list.v.size() <= most, list.v.size(), takes, line);
    return true;
  }

  void read_keyword(const KeywordRule& r, const CardLine& cl) {
    const int line = cl.line;
    switch (r.target) {
      case Target::ModelId: read_list(modelid_); break;
      case Target::Temperature: {
        List t;
        if (read_list(t)) {
          temperature_seen_ = true;
          if (!t.v.empty()) temps_ = std::move(t);  // the block's own list, for the grid check
        }
        break;
      }
      case Target::Elastic:
        if (read_list(elastic_)) {
          elastic_keyword_line_ = line;
          nel_ = static_cast<int>(elastic_.v.size());
          // 3, 4, 6, 7 and 8 values are refused by the elastic reading itself.
          refuse_length(elastic_.v.size() >= 2 && elastic_.v.size() <= 9, elastic_.v.size(), "+Elastic takes 2 to 9",
                        line);
        }
        break;
      case Target::Strength:
        if (read_at_most(strength_, rows(materialdata::psprops), 10, "+Strength takes at most 10", line))
          nst_ = static_cast<int>(strength_.v.size());
        break;
      case Target::Hygro:
        read_at_most(hygro_, rows(materialdata::phprops), 5, "+Hygrothermal takes at most 5", line);
        break;
      case Target::Fracture:
        read_at_most(fracture_, rows(materialdata::pfprops), 5, "+Fracture takes at most 5", line);
        break;
      case Target::FailInit:
        read_at_most(init_, rows(materialdata::pfflags), 5, "+Failure takes at most 5", line);
        break;
      case Target::FailEvo:
        read_at_most(evo_, rows(materialdata::peflags), 5, "+Failure, TYPE=EVOLUTION takes at most 5", line);
        break;
      case Target::FailDeg:
        if (read_list(deg_))
          refuse_length(deg_.v.size() == 6 || deg_.v.size() == 12, deg_.v.size(),
                        "+Failure, TYPE=DEGRADATION takes 6 or 12", line);
        break;
      case Target::FailProp:
        read_at_most(prop_, rows(materialdata::pdprops), 5, "+Failure, TYPE=PROPERTIES takes at most 5", line);
        break;
      case Target::Regularization: {
        List l;
        if (read_list(l, rows(materialdata::regularization))) store_vector(materialdata::regularization, l);
        break;
      }
      case Target::FactorTable:
        if (read_list(factors_)) {
          factors_matid_ = matid_;
          factors_header_ = header_line_;
          factors_noted_ = false;
          table_refused_ = false;
        } else {
          table_refused_ = true;  // reported; the block stays unscaled
        }
        break;
      case Target::Cure: read_list(cure_[r.slot - 1], rows(materialdata::cuprops)); break;
      case Target::CalPairs:
      case Target::CalFlow: read_calibration_line(r.slot, cl); break;
      case Target::CalStress: read_list(stress_); break;
      case Target::I10:
      case Target::Ratio: {
        List l;
        if (!read_list(l) || l.v.empty()) break;
        auto& a = r.target == Target::I10 ? materialdata::i10 : materialdata::r_crit;
        if (!a.allocated()) a.allocate(1);
        if (a.size() >= 1) a(1) = l.v.front();
        break;
      }
      case Target::End: end_block(cl.line); break;
      case Target::Begin: break;
    }
  }

  // A vector written from entry 1 on, as far as it reaches.
  void store_vector(Allocatable<double, 1>& a, const List& l) {
    const std::int64_t room = a.allocated() ? a.extent(1) : 0;
    const std::int64_t m = std::min<std::int64_t>(static_cast<std::int64_t>(l.v.size()), room);
    std::copy_n(l.v.begin(), m, a.data());
    if (static_cast<std::int64_t>(l.v.size()) > room) report_block_error(unit_, l.over ? l.over : l.line);
  }

  // The number after the "T=" key of an option text that holds it once (read
  // as the data are); false when the label is not a number.
  static bool label_temperature(sv option, double& value) {
    std::size_t at = 0;
    if (t_keys(option, at) != 1) return false;
    sv rest = option.substr(at);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    if (rest.empty() || rest.front() == ',') return false;
    return freeformat::read_values(rest, 1, &value) == 0;
  }

  // The "T=" keys of an option text: an upper-case T standing as a word (at
  // the start of the text or after a comma or a blank), blanks allowed before
  // the equals sign.  So "T = 300" is a key and "UNIT=MPa", "POINT=2",
  // "t=300" are not.  `after`: the position after the first key's "=".
  static int t_keys(sv option, std::size_t& after) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    int keys = 0;
    for (std::size_t k = 0; k < option.size(); ++k) {
      if (option[k] != 'T' || (k > 0 && option[k - 1] != ',' && !blank(option[k - 1]))) continue;
      std::size_t e = k + 1;
      while (e < option.size() && blank(option[e])) ++e;
      if (e < option.size() && option[e] == '=' && keys++ == 0) after = e + 1;
    }
    return keys;
  }

  // Whether the grid holds the temperature (a job without a grid holds none).
  static bool grid_temperature(double value) {
    const auto& t = materialdata::temperatures;
    if (!t.allocated() || value == kLargest) return false;
    return std::find(t.data(), t.data() + t.size(), value) != t.data() + t.size();
  }

  // A line of a temperature-indexed type fills row mod_limit(itemp, ntemp)
  // of the block's table, whatever its "T=" says; the first line whose label
  // is a grid temperature other than that row's is kept for the block end.
  // A line with fewer values than the table's columns (the type's longest
  // line in the card) leaves zeros in the rest of its row: reported at its
  // keyword line.
  void read_calibration_line(int c, const CardLine& cl) {
    const int keyline = cl.line;
    const int per_point = c == kFlow ? 3 : 2;
    const int cols = std::max(c == kFlow ? n_[cPlFlow] : n_[cSecant + (c - kSecant)], 0);
    auto& t = cal_[c];
    if (!t.present) {
      t.present = true;
      t.cols = cols;
      t.v.assign(static_cast<std::size_t>(std::max(ntemp_, 0)) * static_cast<std::size_t>(cols), 0.0);
    }
    std::vector<double> v;
    const int row = signalprocessing::mLimit(itemp_, ntemp_);
    ++itemp_;
    double label = 0.0;
    if (label_line_ == 0 && row >= 1 && row <= ntemp_ && label_temperature(cl.option, label) &&
        grid_temperature(label) && label != materialdata::temperatures(row)) {
      label_line_ = keyline;
      label_row_ = row;
    }
    int over = 0;
    if (!read_block(unit_, v, t.cols, over)) return;
    if (row < 1 || row > ntemp_) return;
    const std::size_t m = std::min<std::size_t>(v.size(), static_cast<std::size_t>(t.cols));
    for (std::size_t k = 0; k < m; ++k) t.v[(row - 1) + k * static_cast<std::size_t>(ntemp_)] = v[k];
    if (over != 0) report_block_error(unit_, over);
    if (v.size() < static_cast<std::size_t>(per_point)) report_block_error(unit_, units::line_number(unit_));
    if (v.size() < static_cast<std::size_t>(t.cols))
      report_card_error(unit_, keyline,
                        "Error: +Calibration line shorter than its type's longest (" + fortio::i0(t.cols) +
                            " values).");
  }

  // The calibration rows of a block follow the job's grid; when the block
  // gives its own "+Temperature" list and the grid is not that list, its
  // lines land at other temperatures than the card names: reported at the
  // block's header line.  Otherwise a line whose "T=" names another grid
  // temperature than its row's is reported at its keyword line.
  void check_grid() {
    const int line = label_line_, row = label_row_;
    label_line_ = 0;
    if (std::none_of(cal_.begin(), cal_.end(), [](const CalTable& c) { return c.present; })) return;
    const auto& t = materialdata::temperatures;
    const std::size_t n = t.allocated() ? static_cast<std::size_t>(t.size()) : 0;
    if (temps_.present && !(n == temps_.v.size() && std::equal(temps_.v.begin(), temps_.v.end(), t.data()))) {
      report_card_error(unit_, header_line_,
                        "Error: MATID=" + fortio::i0(matid_) + ": T= lines fill the job's grid, not its +Temperature.");
      return;
    }
    if (line != 0)
      report_card_error(unit_, line, "Error: +Calibration line fills grid row " + fortio::i0(row) +
                                         ", not the row of its T=.");
  }

  // The factor rows follow the ascending grid: a scaled block whose own
  // "+Temperature" list is not ascending gets its values at other
  // temperatures than the card names (reported at its header line).
  void check_factor_order(bool scale) {
    if (!scale || !temps_.present) return;
    const auto& v = temps_.v;
    for (std::size_t k = 1; k < v.size(); ++k)
      if (!(v[k - 1] < v[k])) {
        report_card_error(unit_, header_line_,
                          "Error: MATID=" + fortio::i0(matid_) + ": factors follow the ascending grid, not "
                                                                 "+Temperature.");
        return;
      }
  }

  // The plies and sections of the block's id (one pass over matidlist).
  void matching_columns(std::vector<std::pair<std::int64_t, std::int64_t>>& out) const {
    out.clear();
    const auto& m = materialdata::matidlist;
    if (!id_ok_ || !m.allocated()) return;
    for (std::int64_t j = 1; j <= m.extent(2); ++j)
      for (std::int64_t i = 1; i <= m.extent(1); ++i)
        if (m(i, j) == matid_) out.emplace_back(i, j);
  }

  // Column (:, i, j) of a ply table, or null (with -2 at `line`) when (i, j)
  // lies outside it.
  template <typename T>
  T* column(Allocatable<T, 3>& a, std::int64_t i, std::int64_t j, int line) {
    if (!a.allocated() || i > a.extent(2) || j > a.extent(3)) {
      report_block_error(unit_, line);
      return nullptr;
    }
    return a.data() + ((j - 1) * a.extent(2) + (i - 1)) * a.extent(1);
  }

  template <typename T, typename L>
  void copy_list(Allocatable<T, 3>& a, const L& l, int most) {
    if (!l.present || l.v.empty() || static_cast<int>(l.v.size()) > most) return;
    for (const auto& [i, j] : cols_) {
      T* col = column(a, i, j, l.line);
      if (!col) continue;
      const std::int64_t n = std::min<std::int64_t>(static_cast<std::int64_t>(l.v.size()), a.extent(1));
      std::copy_n(l.v.begin(), n, col);
      if (n < static_cast<std::int64_t>(l.v.size())) report_block_error(unit_, l.over ? l.over : l.line);
    }
  }

  void end_block(int line) {
    check_grid();
    matching_columns(cols_);
    if (modelid_.present && !modelid_.v.empty()) materialdata::modelid = modelid_.v.front();

    // Temperature factor table F (ntemp rows, nel + nst columns).
    const std::int64_t width = static_cast<std::int64_t>(nel_) + nst_;
    const bool formed = factors_.present && static_cast<std::int64_t>(factors_.v.size()) ==
                                                 static_cast<std::int64_t>(ntemp_) * width;
    // A block whose own table was refused is not scaled by an earlier one.
    const bool scale = formed && temperature_seen_ && !table_refused_;
    // A table that would scale this block's lists but whose length does not
    // fit (a grid other than the one it was written for, other list lengths):
    // the lists are stored unscaled; reported once per table, at the header
    // of the block that gives it, naming the first block it does not fit.
    if (factors_.present && !formed && temperature_seen_ && !factors_noted_ && !table_refused_ &&
        (elastic_.present || strength_.present)) {
      factors_noted_ = true;
      report_card_error(unit_, factors_header_,
                        "Error: +Table of MATID=" + fortio::i0(factors_matid_) + " does not fit MATID=" +
                            fortio::i0(matid_) + "; not applied.");
    }
    auto F = [&](std::int64_t k, std::int64_t c) { return factors_.v[static_cast<std::size_t>((k - 1) * width + c - 1)]; };
    check_factor_order(scale);

    apply_elastic(scale, F);
    apply_strength(scale, F);
    copy_list(materialdata::phprops, hygro_, 5);
    copy_list(materialdata::pfprops, fracture_, 5);
    copy_list(materialdata::pdprops, prop_, 5);
    copy_list(materialdata::pfflags, init_, 5);
    copy_list(materialdata::peflags, evo_, 5);
    if (deg_.present && (deg_.v.size() == 6 || deg_.v.size() == 12)) {
      List twelve = deg_;
      if (twelve.v.size() == 6) twelve.v.insert(twelve.v.end(), deg_.v.begin(), deg_.v.end());
      copy_list(materialdata::pelimits, twelve, 12);
    }
    apply_cure();
    apply_calibration(line);

    // Release the block's lists; the factor list and the temperature flag stay.
    modelid_ = {};
    elastic_ = strength_ = hygro_ = fracture_ = deg_ = prop_ = stress_ = temps_ = List{};
    init_ = evo_ = IntList{};
    for (auto& c : cure_) c = List{};
    for (auto& c : cal_) c = CalTable{};
    table_refused_ = false;
    inside_ = false;
  }

  template <typename FF>
  void apply_elastic(bool scale, FF F) {
    if (!elastic_.present) return;
    const int n = static_cast<int>(elastic_.v.size());
    if (n < 2 || n > 9) return;
    auto& pe = materialdata::peprops;
    if (n != 2 && n != 5 && n != 9) {  // GetNyeProperties's refusal, at the keyword line
      report_card_error(unit_, elastic_keyword_line_, "Unsupported input in GetNyeProperties");
      return;
    }
    const std::int64_t R = ntemp_ > 0 && pe.allocated() ? pe.extent(1) / ntemp_ : 0;
    // A 9-value list reads moduli first (shear moduli before the Poisson
    // ratios) when its last three values are all at most 1, a 5-value list
    // reads its Poisson ratios first when its third value is at most 1: rules
    // of the unit (lamina::GetNyeProperties).  The unscaled list chooses the
    // reading for every temperature's row; a list that reads sensibly both
    // ways (values 4-9, or 3-5, all at most 1) is noted at the block's header.
    const auto& v = elastic_.v;
    const bool moduli_first = n == 9 && v[6] <= 1.0 && v[7] <= 1.0 && v[8] <= 1.0;
    const bool ratios_first = n == 5 && v[2] <= 1.0;
    const auto at_most_1 = [](double x) { return x <= 1.0; };
    if (n == 9 && std::all_of(v.begin() + 3, v.end(), at_most_1))
      report_card_error(unit_, header_line_,
                        "Note: MATID=" + fortio::i0(matid_) + ": +Elastic values 4-9 all at most 1, read moduli first.",
                        -1);
    if (n == 5 && std::all_of(v.begin() + 2, v.end(), at_most_1))
      report_card_error(unit_, header_line_,
                        "Note: MATID=" + fortio::i0(matid_) + ": +Elastic values 3-5 all at most 1, read ratios first.",
                        -1);
    static constexpr int kModuliFirst[9] = {0, 1, 2, 6, 7, 8, 3, 4, 5};
    for (const auto& [i, j] : cols_) {
      double* col = column(pe, i, j, elastic_.line);
      if (!col) continue;
      if (pe.extent(1) < 9) {
        report_block_error(unit_, elastic_.line);
        continue;
      }
      lamina::GetNyeProperties(elastic_.v.data(), col, n);
      if (!scale) continue;
      double scaled[9];
      for (std::int64_t k = 1; k <= ntemp_; ++k) {
        if (R < 9) {
          report_block_error(unit_, elastic_.line);
          break;
        }
        for (int c = 1; c <= n; ++c) scaled[c - 1] = v[static_cast<std::size_t>(c - 1)] * F(k, c);
        double* row = col + (k - 1) * R;
        if (n == 9)
          for (int r = 0; r < 9; ++r) row[r] = scaled[moduli_first ? kModuliFirst[r] : r];
        else if (n == 5)
          lamina::GetTransverselyIsotropicProperties(scaled, row, ratios_first);
        else
          lamina::GetNyeProperties(scaled, row, n);
      }
    }
  }

  template <typename FF>
  void apply_strength(bool scale, FF F) {
    if (!strength_.present || strength_.v.empty() || strength_.v.size() > 10) return;
    const std::int64_t n = static_cast<std::int64_t>(strength_.v.size());
    auto& ps = materialdata::psprops;
    copy_list(ps, strength_, 10);
    if (!scale) return;
    for (const auto& [i, j] : cols_) {
      double* col = column(ps, i, j, strength_.line);
      if (!col) continue;
      // Rows of 10 per temperature, whatever the list's length.
      for (std::int64_t k = 1; k <= ntemp_; ++k) {
        if ((k - 1) * 10 + n > ps.extent(1)) {
          report_block_error(unit_, strength_.line);
          break;
        }
        for (std::int64_t l = 1; l <= n; ++l)
          col[(k - 1) * 10 + l - 1] = strength_.v[static_cast<std::size_t>(l - 1)] * F(k, nel_ + l);
      }
    }
  }

  void apply_cure() {
    for (const auto& c : cure_)
      if (!c.present) return;
    auto& cu = materialdata::cuprops;
    if (!cu.allocated()) return;
    std::vector<std::pair<std::int64_t, std::int64_t>> targets = cols_;
    const auto& m = materialdata::matidlist;
    if (nplies_ == 1 && nsec_ == 1 && m.allocated() &&
        std::all_of(m.data(), m.data() + m.size(), [](int v) { return v == kEmptySlot; }))
      targets.emplace_back(1, 1);
    const std::int64_t C = cu.extent(1);
    for (const auto& [i, j] : targets) {
      if (i > cu.extent(3) || j > cu.extent(4)) {
        report_block_error(unit_, cure_[0].line);
        continue;
      }
      for (int r = 1; r <= 8 && cu.extent(2) >= 8; ++r) {
        const List& l = cure_[r - 1];
        const std::int64_t n = std::min<std::int64_t>(static_cast<std::int64_t>(l.v.size()), C);
        double* col = cu.data() + (((j - 1) * cu.extent(3) + (i - 1)) * cu.extent(2) + (r - 1)) * C;
        std::copy_n(l.v.begin(), n, col);
        if (n < static_cast<std::int64_t>(l.v.size())) report_block_error(unit_, l.over ? l.over : l.line);
      }
    }
  }

  void apply_calibration(int line) {
    // Order: plasticity, secant, normal, shear, equivalent stress, alpha 1 to 3.
    const int order[] = {kFlow, kSecant, kNormal, kShear, -1, kAlpha1, kAlpha2, kAlpha3};
    for (int c : order) {
      if (c < 0) {
        apply_equivalent_stress();
        continue;
      }
      const CalTable& b = cal_[c];
      if (!b.present) continue;
      auto& t = *cal_table(c);
      if (!t.allocated()) continue;
      const int per = c == kFlow ? 3 : 2;
      const std::int64_t rows = std::min<std::int64_t>(ntemp_, t.extent(1));
      if (t.extent(1) < ntemp_ || t.extent(3) < per) report_block_error(unit_, line);
      for (std::int64_t p = 1; p <= t.extent(2); ++p)
        for (int q = 1; q <= per && q <= t.extent(3); ++q) {
          const std::int64_t col = per * (p - 1) + q;  // column of the block table
          for (std::int64_t k = 1; k <= rows; ++k)
            t(k, p, q) = col <= b.cols ? b.v[static_cast<std::size_t>((k - 1) + (col - 1) * ntemp_)] : 0.0;
        }
    }
  }

  void apply_equivalent_stress() {
    if (!stress_.present) return;
    auto& es = materialdata::equivalentstress;
    if (!es.allocated() || es.extent(2) < 2) return;
    const std::int64_t points = std::min<std::int64_t>(nstressdata_, es.extent(1));
    if (stress_.v.size() < 2) report_block_error(unit_, stress_.line);
    for (std::int64_t p = 1; p <= points; ++p) {
      const std::size_t a = static_cast<std::size_t>(2 * p - 2), b = a + 1;
      es(p, 1) = a < stress_.v.size() ? stress_.v[a] : 0.0;
      es(p, 2) = b < stress_.v.size() ? stress_.v[b] : 0.0;
    }
  }

  struct CalTable {
    bool present = false;
    int cols = 0;
    std::vector<double> v;  // ntemp x cols, column-major
  };

  int unit_;
  int nplies_, nsec_;
  MaterialBlocks& blocks_;
  int n_[kCounters] = {};
  int ntemp_ = 1;
  int nstressdata_ = 1;

  bool inside_ = false;
  bool id_ok_ = false;
  int matid_ = 0;
  int header_line_ = 0;
  int itemp_ = 1;
  int label_line_ = 0, label_row_ = 0;  // the block's first line whose T= names another grid row
  int nel_ = 9, nst_ = 10;
  bool temperature_seen_ = false;
  List factors_;
  int factors_matid_ = 0, factors_header_ = 0;  // the block that gives the factor table
  bool factors_noted_ = false;                  // its misfit has been reported
  bool table_refused_ = false;                  // the open block's own table could not be read
  IntList modelid_, init_, evo_;
  int elastic_keyword_line_ = 0;  // the line of the block's "+Elastic" keyword
  List elastic_, strength_, hygro_, fracture_, deg_, prop_, stress_, temps_;
  std::array<List, 8> cure_;
  std::array<CalTable, kCals> cal_;
  std::vector<std::pair<std::int64_t, std::int64_t>> cols_;
};

}  // namespace

void read_material_card(sv filepath, sv workspace, int nplies, int nsec, MaterialBlocks& blocks) {
  blocks = MaterialBlocks{};
  const int unit = open_card(workspace, "MaterialCard", filepath);
  if (unit < 0) return;
  units::UnitGuard guard(unit);
  MaterialCard(unit, nplies, nsec, blocks).run();
}

void getmaterialdatafromfile(sv filepath, sv workspace, int nplies, int nsec) {
  MaterialBlocks blocks;
  read_material_card(filepath, workspace, nplies, nsec, blocks);
}

}  // namespace taviro::iohandling
