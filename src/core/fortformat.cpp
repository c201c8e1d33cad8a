/*
 * Parses a Fortran format text once into a flat node list and replays it over integer and real
 * items to produce output lines. The constructor runs Parser, which appends nodes in text order,
 * each group storing one past its last node, then picks the group where reversion resumes. write
 * walks the nodes with Writer, which keeps the current record as a string plus a column and starts
 * new records on a slash or on reversion. The edit_* helpers give each data field as exactly w
 * characters, or w asterisks when the value does not fit.
 */
#include "core/fortformat.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace taviro::fortio {

namespace {

// A width of 0 or less gives an empty string.
std::string stars(int w) { return std::string(static_cast<std::size_t>(w > 0 ? w : 0), '*'); }

// Right-justifies s in w columns; text longer than w becomes w asterisks, e.g. right("123", 2)
// gives "**".
std::string right(const std::string& s, int w) {
  if (static_cast<int>(s.size()) > w) return stars(w);
  return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

// Infinity and NaN as GNU Fortran writes them in a field of w.
std::string edit_special(double v, int w) {
  // NaN needs 3 columns; infinity uses the long word when it fits (8 columns, 9 with a minus),
  // else "Inf"; e.g. negative infinity in a width of 5 gives " -Inf".
  if (std::isnan(v)) return w >= 3 ? right("NaN", w) : stars(w);
  const bool neg = std::signbit(v);
  if (w >= 8 + (neg ? 1 : 0)) return right(neg ? "-Infinity" : "Infinity", w);
  if (w >= 3 + (neg ? 1 : 0)) return right(neg ? "-Inf" : "Inf", w);
  return stars(w);
}

}  // namespace

// std::to_string includes the minus sign in the count, so -12 under I2 gives "**".
std::string edit_integer(long long v, int w) { return right(std::to_string(v), w); }

std::string edit_fixed(double v, int w, int d) {
  if (!std::isfinite(v)) return edit_special(v, w);
  char buf[400];
  const double a = std::fabs(v);
  // Magnitudes of 1e300 and more, or more than 300 decimals, are starred outright so the text
  // stays inside the 400-byte buffer.
  if (a >= 1e300 || d > 300) return stars(w);
  // Correctly rounded from the exact binary value, as the runtime's printf.
  const auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, d);
  std::string digits(buf, res.ptr);  // "12.345" or "0.500"
  const bool neg = std::signbit(v);
  // A leading zero is written only when there is room for it.
  std::string body = digits;
  const int sign = neg ? 1 : 0;
  // The leading zero goes only when it does not fit: -0.5 under F3.1 has body "0.5" plus a sign, 4
  // > 3, so the field becomes "-.5", while F4.1 keeps "-0.5".
  if (body.size() > 1 && body[0] == '0' && body[1] == '.' && static_cast<int>(body.size()) + sign > w) body.erase(0, 1);
  // to_chars with precision 0 writes no point, so it is added: 12.4 under F4.0 gives "12." and
  // then " 12.".
  if (d == 0 && body.back() != '.') body += '.';  // Fw.0 keeps the point
  return right(neg ? std::string(1, '-').append(body) : body, w);
}

std::string edit_exponent(double v, int w, int d, char letter) {
  if (!std::isfinite(v)) return edit_special(v, w);
  // Very wide fields or long decimals are starred so the body stays inside its 420 bytes.
  if (d > 300 || w > 400) return stars(w);
  // Built in a local buffer: this is the hot path of the reports.
  char body[420];
  int len = 0;
  const bool neg = std::signbit(v);
  if (neg) body[len++] = '-';
  body[len++] = '0';
  body[len++] = '.';
  int exp10 = 0;
  // Zero gives d zeros with exponent 0, e.g. "0.000E+00" under E9.3. With d = 0 only the exponent
  // is kept: 1234 is formatted as "1e+03", so exp10 becomes 4 and the body "0.E+04".
  if (v == 0.0 || d == 0) {
    for (int i = 0; i < d; ++i) body[len++] = '0';
    if (v != 0.0) {  // d = 0: only the exponent carries the value
      char buf[64];
      const auto res = std::to_chars(buf, buf + sizeof buf - 1, std::fabs(v), std::chars_format::scientific, 0);
      *res.ptr = '\0';
      exp10 = std::atoi(std::strchr(buf, 'e') + 1) + 1;
    }
  } else {
    // Correctly rounded from the exact binary value, as the runtime's printf.
    char buf[400];
    // Precision d - 1 gives d significant digits as "D.DDDe+XX"; the loop copies them without the
    // point after "0.", and the +1 below moves from D.DDD to 0.DDD form. Example: 123.45 under
    // E10.3 gives "1.23e+02", body "0.123", exp10 3, field " 0.123E+03".
    const auto res = std::to_chars(buf, buf + sizeof buf - 1, std::fabs(v), std::chars_format::scientific, d - 1);
    const char* p = buf;
    for (; p < res.ptr && *p != 'e'; ++p)
      if (*p != '.') body[len++] = *p;
    exp10 = 0;
    const bool eneg = p + 1 < res.ptr && p[1] == '-';
    for (const char* q = p + 2; q < res.ptr; ++q) exp10 = exp10 * 10 + (*q - '0');
    exp10 = (eneg ? -exp10 : exp10) + 1;
  }
  const int ae = exp10 < 0 ? -exp10 : exp10;
  // Exponents of four digits cannot be shown; from 100 to 999 the letter is left out and three
  // digits follow the sign, e.g. exp10 -100 gives "0.123-100".
  if (ae > 999) return stars(w);
  if (ae <= 99) body[len++] = letter;
  body[len++] = exp10 < 0 ? '-' : '+';
  if (ae > 99) body[len++] = static_cast<char>('0' + ae / 100);
  body[len++] = static_cast<char>('0' + ae / 10 % 10);
  body[len++] = static_cast<char>('0' + ae % 10);
  std::string_view out(body, static_cast<std::size_t>(len));
  std::string text;
  // When the body is wider than w the zero before the point is dropped: 123.45 under E8.3 has the
  // 9-character "0.123E+03" and becomes ".123E+03"; if still too wide, right() stars it.
  if (len > w) {  // drop the optional zero
    text.assign(out.substr(0, neg ? 1 : 0));
    text.append(out.substr(neg ? 2 : 1));
  } else {
    text.assign(out);
  }
  return right(text, w);
}

// ---------------------------------------------------------------------------
// Parsing.

namespace {

// Appends nodes to the vector it refers to while pos moves through the text; fail throws with the
// whole format quoted.
struct Parser {
  std::string_view s;
  std::size_t pos = 0;
  std::vector<Format::Node>& nodes;

  [[noreturn]] void fail(const char* what) const {
    throw std::invalid_argument(std::string("format: ") + what + " in \"" + std::string(s) + "\"");
  }
  void skip_blanks() {
    while (pos < s.size() && s[pos] == ' ') ++pos;
  }
  // Blanks between digits are skipped, so "1 2" reads as 12; without a digit it returns false and
  // leaves n unchanged.
  bool number(int& n) {
    skip_blanks();
    if (pos >= s.size() || !std::isdigit(static_cast<unsigned char>(s[pos]))) return false;
    n = 0;
    while (pos < s.size() && (std::isdigit(static_cast<unsigned char>(s[pos])) || s[pos] == ' ')) {
      if (s[pos] != ' ') n = n * 10 + (s[pos] - '0');
      ++pos;
    }
    return true;
  }
  // Parses items up to the matching ')' of a group opened before.
  void group_body() {
    for (;;) {
      skip_blanks();
      if (pos >= s.size()) fail("unclosed group");
      const char c = s[pos];
      if (c == ')') {
        ++pos;
        return;
      }
      if (c == ',') {
        ++pos;
        continue;
      }
      if (c == '/') {
        ++pos;
        nodes.push_back(Format::Node(Format::Node::Slash));
        continue;
      }
      int rep = 1;
      const bool counted = number(rep);
      skip_blanks();
      if (pos >= s.size()) fail("truncated");
      const char k = static_cast<char>(std::toupper(static_cast<unsigned char>(s[pos])));
      if (k == '(') {
        ++pos;
        const std::size_t at = nodes.size();
        nodes.push_back(Format::Node(Format::Node::Group));
        // The group node is pushed before its body and end is set after it, so end is one past the
        // last node nested inside, letting loops jump over the whole group.
        nodes[at].repeat = rep;
        group_body();
        nodes[at].end = nodes.size();
      } else if (k == '\'' || k == '"') {
        ++pos;
        std::string text;
        for (;;) {
          if (pos >= s.size()) fail("unclosed text");
          if (s[pos] == k) {
            if (pos + 1 < s.size() && s[pos + 1] == k) {
              text += k;
              pos += 2;
              continue;
            }
            ++pos;
            break;
          }
          text += s[pos++];
        }
        Format::Node n(Format::Node::Text);
        n.repeat = rep;
        n.text = text;
        nodes.push_back(n);
      } else if (k == 'H') {
        // H takes the next rep characters raw, blanks included, since nothing skips blanks here;
        // its repeat stays 1.
        if (!counted) fail("H without count");
        ++pos;
        if (pos + static_cast<std::size_t>(rep) > s.size()) fail("short H text");
        Format::Node n(Format::Node::Text);
        n.text = std::string(s.substr(pos, static_cast<std::size_t>(rep)));
        pos += static_cast<std::size_t>(rep);
        nodes.push_back(n);
      } else if (k == 'X') {
        ++pos;
        Format::Node n(Format::Node::Skip);
        // A bare X moves one column, since rep defaults to 1.
        n.w = rep;
        nodes.push_back(n);
      } else if (k == 'T') {
        ++pos;
        int col = 0;
        if (!number(col)) fail("T without column");
        Format::Node n(Format::Node::Tab);
        n.w = col;
        nodes.push_back(n);
      } else if (k == 'I' || k == 'F' || k == 'E' || k == 'D') {
        ++pos;
        // D descriptors share the Exp kind; the letter is kept so the exponent is written with D.
        Format::Node n(k == 'I' ? Format::Node::Int : k == 'F' ? Format::Node::Fixed : Format::Node::Exp);
        n.repeat = rep;
        n.letter = k;
        if (!number(n.w)) fail("edit descriptor without width");
        skip_blanks();
        if (pos < s.size() && s[pos] == '.') {
          ++pos;
          if (!number(n.d)) fail("missing decimals");
        } else if (k != 'I') {
          fail("missing decimals");
        }
        nodes.push_back(n);
      } else {
        fail("unknown descriptor");
      }
    }
  }
};

}  // namespace

// Leading blanks are allowed before the opening parenthesis; node 0 is the outer group, and text
// after its closing parenthesis is not examined.
Format::Format(std::string_view text) {
  Parser p{text, 0, nodes_};
  p.skip_blanks();
  if (p.pos >= text.size() || text[p.pos] != '(') p.fail("no opening parenthesis");
  ++p.pos;
  nodes_.push_back(Node(Node::Group));
  p.group_body();
  nodes_[0].end = nodes_.size();
  // Reversion resumes at the last group directly inside the outer one.
  reversion_ = 1;
  // The step jumps over each nested group via its end, so only groups directly inside the outer
  // one are seen and the last wins. For "(I3,2(I2),F5.1)" the nodes are outer group, I3, group
  // (end 4), I2, F5.1, giving reversion_ = 2.
  for (std::size_t i = 1; i < nodes_.size(); i = nodes_[i].kind == Node::Group ? nodes_[i].end : i + 1)
    if (nodes_[i].kind == Node::Group) reversion_ = i;
  bool has_group = false;
  for (std::size_t i = 1; i < nodes_.size(); i = nodes_[i].kind == Node::Group ? nodes_[i].end : i + 1)
    has_group |= nodes_[i].kind == Node::Group;
  if (!has_group) reversion_ = 1;
}

namespace {

// Holds the finished records, the record being built and the column where the next text goes; col
// may lie past the end of rec after X or T.
struct Writer {
  Writer(const std::vector<Format::Node>& nd, const FmtItem* it, int count) : nodes(nd), items(it), n(count) {}
  const std::vector<Format::Node>& nodes;
  const FmtItem* items;
  int n;
  int next = 0;
  std::vector<std::string> records;
  std::string rec;
  std::size_t col = 0;  // 0-based position in rec
  bool stopped = false;
  bool data_seen = false;

  // Writes at col, overwriting what is there; a column past the end is reached by padding with
  // blanks, so T10 after three characters writes from column 10 with blanks in between.
  void put(const std::string& text) {
    if (rec.size() == col) {
      rec += text;
    } else {
      if (rec.size() < col) rec.resize(col, ' ');
      rec.replace(col, std::min(text.size(), rec.size() - col), text);
    }
    col += text.size();
  }
  void new_record() {
    records.push_back(std::move(rec));
    rec.clear();
    col = 0;
  }
  // Runs nodes [first, last); returns false when the write is over.
  bool run(std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last;) {
      const Format::Node& nd = nodes[i];
      switch (nd.kind) {
        case Format::Node::Group:
          for (int r = 0; r < nd.repeat; ++r)
            if (!run(i + 1, nd.end)) return false;
          i = nd.end;
          continue;
        case Format::Node::Text:
          for (int r = 0; r < nd.repeat; ++r) put(nd.text);
          break;
        case Format::Node::Skip: col += static_cast<std::size_t>(nd.w); break;
        // Tn counts columns from 1; T0 is treated as column 1.
        case Format::Node::Tab: col = static_cast<std::size_t>(nd.w > 0 ? nd.w - 1 : 0); break;
        case Format::Node::Slash: new_record(); break;
        case Format::Node::Int:
        case Format::Node::Fixed:
        case Format::Node::Exp:
          for (int r = 0; r < nd.repeat; ++r) {
            if (next >= n) return false;  // the first data descriptor without an item ends the write
            data_seen = true;
            const FmtItem& it = items[next++];
            const double v = it.is_int ? static_cast<double>(it.i) : it.d;
            if (nd.kind == Format::Node::Int)
              put(it.is_int ? edit_integer(it.i, nd.w) : stars(nd.w));
            else if (nd.kind == Format::Node::Fixed)
              put(edit_fixed(v, nd.w, nd.d));
            else
              put(edit_exponent(v, nd.w, nd.d, nd.letter));
          }
          break;
      }
      ++i;
    }
    return true;
  }
};

}  // namespace

// The first pass runs the body of the outer group once.
std::vector<std::string> Format::write(const FmtItem* items, int n) const {
  Writer w{nodes_, items, n};
  bool more = w.run(1, nodes_[0].end);
  // Reversion: items left after the whole format start a new record at the
  // last top-level group (only when the format edits data at all).
  while (more && w.next < n && w.data_seen) {
    w.new_record();
    const std::size_t at = reversion_;
    if (at < nodes_.size() && nodes_[at].kind == Node::Group) {
      for (int r = 0; r < nodes_[at].repeat && more; ++r) more = w.run(at + 1, nodes_[at].end);
      if (more) more = w.run(nodes_[at].end, nodes_[0].end);
    } else {
      // Reached when reversion_ does not name a group, so the whole format is run again.
      more = w.run(1, nodes_[0].end);
    }
  }
  // The record in progress is always appended, so every write yields at least one record, possibly
  // empty.
  w.records.push_back(w.rec);
  return w.records;
}

}  // namespace taviro::fortio
