// The solver data listing: element and node definition tables.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <string_view>
#include <vector>

#include "core/datahandling.hpp"
#include "core/errorhandling.hpp"
#include "core/labelindex.hpp"
#include "core/state.hpp"
#include "fe/elementframes.hpp"
#include "fe/elementkinds.hpp"
#include "fe/nodeindex.hpp"
#include "io/freeformat.hpp"
#include "io/iohandling.hpp"
#include "io/units.hpp"

namespace taviro::iohandling {

namespace {

using sv = std::string_view;

constexpr sv kElementHeader = "E L E M E N T   D E F I N I T I O N S";
constexpr sv kNodeHeader = "N O D E   D E F I N I T I O N S";
constexpr int kListingColumns = 256;

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool contains_nocase(sv line, sv key) {
  if (key.size() > line.size()) return false;
  const char k0 = upper(key[0]);
  for (std::size_t i = 0; i + key.size() <= line.size(); ++i) {
    if (upper(line[i]) != k0) continue;
    std::size_t j = 1;
    while (j < key.size() && upper(line[i + j]) == upper(key[j])) ++j;
    if (j == key.size()) return true;
  }
  return false;
}

struct Word {
  sv text;
  std::size_t start;
};

// The blank- (or tab-) separated words of a line, at most `max` of them.
int split_words(sv line, Word* words, int max) {
  int n = 0;
  std::size_t i = 0;
  while (i < line.size() && n < max) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\0')) ++i;
    if (i >= line.size()) break;
    const std::size_t s = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\0') ++i;
    words[n++] = Word{line.substr(s, i - s), s};
  }
  return n;
}

// A whole word that is an optionally signed decimal integer in the 32-bit range.
bool word_int(sv w, int& value) {
  std::size_t i = 0;
  bool neg = false;
  if (i < w.size() && (w[i] == '+' || w[i] == '-')) neg = w[i++] == '-';
  if (i >= w.size()) return false;
  std::int64_t v = 0;
  for (; i < w.size(); ++i) {
    if (w[i] < '0' || w[i] > '9') return false;
    v = v * 10 + (w[i] - '0');
    if (v > 2147483648LL) return false;
  }
  v = neg ? -v : v;
  if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min()) return false;
  value = static_cast<int>(v);
  return true;
}

// Where the first line holding `key` ends, noted while other reading goes
// over the lines in order, so that a later pass need not search again.
struct HeaderWatch {
  sv key;
  bool found = false;
  units::Position after;
  void see(int unit, sv line) {
    if (!found && contains_nocase(line, key)) {
      found = true;
      after = units::tell(unit);
    }
  }
};

// Reads on to the line after the next one holding `key`; false at the end.
bool seek_header(int unit, sv key, HeaderWatch* watch = nullptr) {
  sv line;
  while (units::read_line(unit, kListingColumns, line) == units::Ok) {
    if (watch) watch->see(unit, line);
    if (contains_nocase(line, key)) return true;
  }
  return false;
}

// Goes to the line after the first line of the file holding the watched key:
// where the watch noted it; when it saw no such line and `saw_all` (it
// watched every line of the file), there is none; else by a search from the
// start.
bool go_to_header(int unit, const HeaderWatch& watch, bool saw_all) {
  if (watch.found) {
    units::seek(unit, watch.after);
    return true;
  }
  if (saw_all) return false;
  units::rewind(unit);
  return seek_header(unit, watch.key);
}

// Rows of a table: lines whose first word is an integer.  Lines whose first
// word is not one are passed over before the first entry and end the table
// after it.  Entries are lines with a positive label.
class TableRows {
 public:
  explicit TableRows(int unit, HeaderWatch* watch = nullptr) : unit_(unit), watch_(watch) {}
  // The next entry; false at the end of the table or the file.
  bool next(sv& line, Word* words, int& nwords, int maxwords, int& label) {
    while (units::read_line(unit_, kListingColumns, line) == units::Ok) {
      if (watch_) watch_->see(unit_, line);
      nwords = split_words(line, words, maxwords);
      int v = 0;
      if (nwords == 0 || !word_int(words[0].text, v)) {
        if (started_) return false;
        continue;
      }
      if (v <= 0) continue;
      started_ = true;
      label = v;
      return true;
    }
    return false;
  }

 private:
  int unit_;
  HeaderWatch* watch_;
  bool started_ = false;
};

// Type name (its first 8 characters) of an element line.
sv type_of(const Word* words, int nwords) {
  if (nwords < 2) return {};
  return words[1].text.substr(0, 8);
}

bool registered(sv type) {
  return !type.empty() && (type[0] == 'S' || (type[0] == 'C' && type.substr(1, 2) != "IN"));
}

// Node labels of an element line: the integer words after the label, the
// type and the property reference, over the whole line (labels beyond
// column 80 are kept: a 10- or 20-node element fills more than 80 columns).
int node_labels(const Word* words, int nwords, int* out, int max) {
  int n = 0;
  for (int k = 3; k < nwords; ++k) {
    int v = 0;
    if (!word_int(words[k].text, v)) break;
    if (out && n < max) out[n] = v;
    ++n;
  }
  return n;
}

int first_digits(sv s, bool& any) {
  int v = 0;
  any = false;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    any = true;
    v = v * 10 + (c - '0');
  }
  return v;
}

bool all_digits(sv s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

int digit_at(sv s, std::size_t pos) {  // 1-based position; -1 when not a digit
  return pos <= s.size() && s[pos - 1] >= '0' && s[pos - 1] <= '9' ? s[pos - 1] - '0' : -1;
}

constexpr int kMaxWords = 200;

}  // namespace

void getelementdataextents(sv elemtype, int& iele, int& inodes, int& idof) {
  sv name = elemtype.substr(0, 8);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.remove_suffix(1);
  if (!registered(name)) return;
  int count = 0;
  if (name[0] == 'S') {
    for (std::size_t pos : {2u, 5u, 3u}) {
      const int d = digit_at(name, pos);
      if (d >= 0) {
        count = d;
        break;
      }
    }
  } else {
    // From character 4 to the end, else to the last character but one, else
    // the leading digits from character 4.
    const sv tail = name.size() >= 4 ? name.substr(3) : sv{};
    bool any = false;
    if (all_digits(tail))
      count = first_digits(tail, any);
    else if (tail.size() >= 2 && all_digits(tail.substr(0, tail.size() - 1)))
      count = first_digits(tail, any);
    else
      count = first_digits(tail, any);
  }
  const int dof = name.back() == '5' ? 5 : 6;
  iele = iele == std::numeric_limits<int>::max() ? iele : iele + 1;
  inodes = std::max(inodes, count);
  idof = std::max(idof, dof);
}

void getabqdatafromfile(sv filepath) {
  const sv path = trimmed_path(filepath);
  int unit = units::find_unit(path);
  bool opened = false;
  if (unit < 0) {
    unit = units::free_unit(kFirstCardUnit, kLastCardUnit);
    if (unit < 0 || units::open(unit, path, units::Mode::Read) != units::Ok) return;
    opened = true;
  } else if (units::line_count(unit) < 0) {
    return;  // connected for writing
  }
  struct Closer {
    int unit;
    bool active;
    ~Closer() {
      if (active) units::close(unit);
    }
  } closer{unit, opened};

  Word words[kMaxWords];
  sv line;
  int nwords = 0, label = 0;

  // Counting pass.  The later passes go to the first element and node
  // headers of the file; when the counting pass starts at the first line it
  // meets both in its reading (the node header, when not before the end of
  // the element table, in a search on from there).
  const units::Position at = units::tell(unit);
  const bool from_start = at.line == 0 && !at.at_end;
  HeaderWatch element{kElementHeader}, node{kNodeHeader};
  HeaderWatch* const watch = from_start ? &node : nullptr;
  int iele = 0, inodes = 0, idof = 0, most_labels = 0;
  if (seek_header(unit, kElementHeader, watch)) {
    element.found = from_start;
    element.after = units::tell(unit);
    TableRows rows(unit, watch);
    while (rows.next(line, words, nwords, kMaxWords, label)) {
      const sv type = type_of(words, nwords);
      const int before = iele;
      getelementdataextents(type, iele, inodes, idof);
      if (iele != before) most_labels = std::max(most_labels, node_labels(words, nwords, nullptr, 0));
    }
  }
  if (iele == 0) return;
  if (from_start && !node.found) seek_header(unit, kNodeHeader, &node);

  using namespace elementdata;
  nelem = iele;
  nodaldata::nnodes = std::max({inodes, most_labels, 1});
  nodaldata::ndof = std::max(idof, 1);
  // Tables that exist already are cleared; the ones created now are zero.
  AllocatableBase* const cleared[] = {&elemnodes, &sectiondata::nsectionpoints, &nodaldata::nodesmotion,
                                      &nodaldata::nodalcoords};
  bool existed[std::size(cleared)];
  for (std::size_t k = 0; k < std::size(cleared); ++k) existed[k] = cleared[k]->allocated();
  int istat = 0;
  datahandling::AllocateElementData(istat, nodaldata::nnodes, nelem);
  datahandling::AllocateNodalData(istat, nodaldata::ndof, nodaldata::nnodes, nelem);
  for (std::size_t k = 0; k < std::size(cleared); ++k) {
    const auto bytes = static_cast<std::size_t>(cleared[k]->size()) * cleared[k]->elsize();
    if (existed[k]) std::memset(cleared[k]->raw(), 0, bytes);
  }
  elementhandling::nodeindex::connectivity_changed();

  // Filling pass: to the end of the element table, or nelem elements.
  if (go_to_header(unit, element, from_start)) {
    const index_t capacity = std::min({elemlist.extent(1), elemkind.extent(1), elemnodes.extent(2)});
    const index_t rows_per_elem = elemnodes.extent(1);
    std::vector<int> labels(kMaxWords);
    TableRows rows(unit);
    int k = 0;
    bool short_rows = false;
    while (k < nelem && rows.next(line, words, nwords, kMaxWords, label)) {
      const sv type = type_of(words, nwords);
      if (!registered(type)) continue;
      if (k >= capacity) {
        report(-2, "Element tables too small for the listing in getabqdatafromfile");
        break;
      }
      ++k;
      elemlist(k) = label;
      elemkind(k) = elementhandling::GetAbqElementKind(type);
      const int n = node_labels(words, nwords, labels.data(), kMaxWords);
      const int m = static_cast<int>(std::min<index_t>(n, rows_per_elem));
      for (int i = 1; i <= m; ++i) elemnodes(i, k) = labels[static_cast<std::size_t>(i - 1)];
      short_rows |= n > m;
    }
    if (short_rows) report(-2, "More node labels than element table rows in getabqdatafromfile");
    elementdata::labelindex::changed();
  }

  // Node table, kept by label: the coordinates go to the elements in runs of
  // nodes (a label given twice in a row keeps its later coordinates).
  if (go_to_header(unit, node, from_start)) {
    constexpr int kRun = 512;
    int ids[kRun];
    double xyz[3 * kRun];
    int held = 0;
    auto store = [&] {
      if (held > 0) elementhandling::StoreNodalCoordinates(xyz, ids, 3, held);
      held = 0;
    };
    TableRows rows(unit);
    int largest = std::numeric_limits<int>::min();
    while (rows.next(line, words, nwords, 5, label)) {
      if (label < largest) break;
      largest = label;
      if (nwords < 4) continue;
      double c[3];
      if (freeformat::read_values(line.substr(words[1].start), 3, c) != 0) continue;
      if (held == 0 || ids[held - 1] != label) {
        if (held == kRun) store();
        ids[held++] = label;
      }
      std::copy(c, c + 3, xyz + 3 * (held - 1));
    }
    store();
  }
  units::close(unit);
  closer.active = false;
}

}  // namespace taviro::iohandling
