/*
 * Integer-output, list-directed input and list-directed output helpers in the manner of the
 * Fortran runtime, reporting problems as status codes. IntFormat::parse runs FormatParser to turn
 * a format text into nodes, accepting much of the format syntax but keeping only integer editing;
 * control edits that do not affect integers become Ignore and the other descriptors become Other.
 * IntFormat::write replays the nodes through Writer into one record of bounded length, editing
 * each item with edit_int. ListReader gives out one item at a time through next, keeping a pending
 * repeat, a slash state and a sticky status between calls, and parse_int and parse_real turn item
 * text into values. list_field and ListWriter build the blank-separated fields of an output line.
 */
#include "core/fortio.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/stop.hpp"

namespace taviro::fortio {

// ===========================================================================
// (I0)

namespace {

// Decimal digits of |v| into buf (most significant first); returns the count.
int abs_digits(std::int64_t v, char* buf) {
  // Negating through the unsigned type gives the magnitude of the most negative value without
  // signed overflow.
  std::uint64_t u = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  char tmp[24];
  int n = 0;
  // A do-while so that zero yields the single digit "0".
  do {
    tmp[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  for (int k = 0; k < n; ++k) buf[k] = tmp[n - 1 - k];
  return n;
}

}  // namespace

// Digits plus one column for a minus, e.g. -305 gives 4.
int i0_width(std::int64_t v) {
  char d[24];
  return abs_digits(v, d) + (v < 0 ? 1 : 0);
}

// Copies the I0 text left-justified and blank-fills the rest of len; text longer than len leaves
// len blanks and returns kStatEor, e.g. 12345 in 4 characters. A negative len counts as 0.
int write_i0(std::int64_t v, char* out, index_t len) {
  char buf[24];
  const int n = edit_int(v, IntEdit{IntEditKind::I, 0, -1}, false, buf, static_cast<int>(sizeof buf));
  if (len < 0) len = 0;
  if (n > len) {
    for (index_t k = 0; k < len; ++k) out[k] = ' ';
    return kStatEor;
  }
  index_t k = 0;
  for (; k < n; ++k) out[k] = buf[k];
  for (; k < len; ++k) out[k] = ' ';
  return kStatOk;
}

std::string i0(std::int64_t v) {
  char buf[24];
  const int n = edit_int(v, IntEdit{IntEditKind::I, 0, -1}, false, buf, static_cast<int>(sizeof buf));
  return std::string(buf, static_cast<std::size_t>(n));
}

// ===========================================================================
// Integer edit descriptors

int edit_int(std::int64_t v, const IntEdit& e, bool plus, char* out, int cap, int bits) {
  // Digits of the value in the descriptor's base.
  char digits[72];
  int nd = 0;
  bool negative = false;
  if (e.kind == IntEditKind::I) {
    nd = abs_digits(v, digits);
    negative = v < 0;
  } else {
    // Bits per digit: 1 for B, 3 for O, 4 for Z; Z digits above 9 are written A to F.
    const int shift = e.kind == IntEditKind::B ? 1 : e.kind == IntEditKind::O ? 3 : 4;
    std::uint64_t u = static_cast<std::uint64_t>(v);
    // Below 64 bits only the low bits of the two's-complement value are kept, e.g. -1 with bits 8
    // under Z gives "FF".
    if (bits < 64) u &= (std::uint64_t{1} << bits) - 1;
    char tmp[72];
    do {
      const unsigned d = static_cast<unsigned>(u & ((1u << shift) - 1));
      tmp[nd++] = static_cast<char>(d < 10 ? '0' + d : 'A' + (d - 10));
      u >>= shift;
    } while (u != 0);
    for (int k = 0; k < nd; ++k) digits[k] = tmp[nd - 1 - k];
  }
  // A zero value with m = 0 has no digits at all.
  if (e.m == 0 && v == 0) nd = 0;
  // m is the minimum number of digits, so 7 under I5.3 gives "  007"; m = -1 adds no zeros.
  const int zeros = e.m > nd ? e.m - nd : 0;
  const bool sign = e.kind == IntEditKind::I && (negative || (plus && nd + zeros > 0));
  const int len = (sign ? 1 : 0) + zeros + nd;
  // w = 0: the smallest positive width that holds the field (a zero value
  // with m = 0 takes one blank).
  const int w = e.w > 0 ? e.w : (len > 0 ? len : 1);
  // A field wider than cap writes nothing and returns -1, so callers size out to at least w.
  if (w > cap) return -1;
  // A field that does not fit becomes w asterisks, e.g. -1234 under I3 gives "***".
  if (len > w) {
    for (int k = 0; k < w; ++k) out[k] = '*';
    return w;
  }
  int k = 0;
  for (; k < w - len; ++k) out[k] = ' ';
  if (sign) out[k++] = negative ? '-' : '+';
  for (int z = 0; z < zeros; ++z) out[k++] = '0';
  for (int d = 0; d < nd; ++d) out[k++] = digits[d];
  return w;
}

// ===========================================================================
// Format texts

namespace {

// Each parse method returns false on syntax it rejects and otherwise appends nodes in text order.
class FormatParser {
 public:
  using Node = IntFormat::Node;
  FormatParser(std::string_view s, std::vector<Node>& nodes) : s_(s), nodes_(nodes) {}

  // Only the opening parenthesis is checked here; parse_list consumes up to its match.
  bool parse() {
    skip_blanks();
    if (!eat('(')) return false;
    if (!parse_list(0)) return false;
    // Characters after the closing parenthesis are ignored.
    return true;
  }

 private:
  std::string_view s_;
  std::vector<Node>& nodes_;
  std::size_t pos_ = 0;

  void skip_blanks() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
  }
  // Skips blanks and tabs and upper-cases letters, so descriptors may be written in either case;
  // returns -1 at the end of the text.
  int peek() {
    skip_blanks();
    if (pos_ >= s_.size()) return -1;
    char c = s_[pos_];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return static_cast<unsigned char>(c);
  }
  bool eat(int c) {
    if (peek() != c) return false;
    ++pos_;
    return true;
  }
  bool is_digit(int c) { return c >= '0' && c <= '9'; }
  // Unsigned integer (blanks inside ignored); -1 when absent, -2 when too big.
  long number() {
    if (!is_digit(peek())) return -1;
    long v = 0;
    while (is_digit(peek())) {
      v = v * 10 + (s_[pos_] - '0');
      ++pos_;
      // Checked digit by digit so a long digit string cannot overflow long; the value past
      // kMaxFieldWidth is not kept.
      if (v > kMaxFieldWidth) return -2;
    }
    return v;
  }

  // The returned reference is to the vector's last element and is valid only until the next
  // push_back, so each caller sets its fields at once.
  Node& add(Node::Kind k) {
    nodes_.push_back(Node{});
    nodes_.back().kind = k;
    return nodes_.back();
  }

  // list := item { [','] item } ')'
  bool parse_list(int depth) {
    // Bounds recursion through nested groups.
    if (depth > 64) return false;
    bool need_item = true;  // at the start, and after a comma
    bool first = true;
    for (;;) {
      const int c = peek();
      if (c == -1) return false;
      if (c == ')') {
        ++pos_;
        // "()" is not a format; a trailing comma before ')' is tolerated.
        return !first;
      }
      if (c == ',') {
        // Rejects a leading comma and ",,"; one comma before the closing parenthesis is tolerated.
        if (need_item) return false;  // leading comma or ",,"
        ++pos_;
        need_item = true;
        continue;
      }
      if (!parse_item(depth)) return false;
      need_item = false;
      first = false;
    }
  }

  // r is -1 when no count is written, 0 for a written 0 and -2 when too large; each descriptor
  // decides which counts it allows.
  bool parse_item(int depth) {
    int c = peek();
    // Scale factor with a sign: -2P / +1P.
    if (c == '+' || c == '-') {
      ++pos_;
      if (number() < 0 || !eat('P')) return false;
      if (is_int_descriptor_next()) return false;
      add(Node::Ignore);
      return true;
    }
    long r = number();
    if (r == -2) return false;
    c = peek();
    if (c == '(') {
      ++pos_;
      // A group with count 0 is rejected; without a count it runs once.
      if (r == 0) return false;
      const std::size_t at = nodes_.size();
      add(Node::Group).repeat = r < 0 ? 1 : static_cast<int>(r);
      if (!parse_list(depth + 1)) return false;
      nodes_[at].end = nodes_.size();
      return true;
    }
    if (c == '\'' || c == '"') {
      // A character constant cannot take a count.
      if (r >= 0) return false;
      return parse_string(static_cast<char>(c));
    }
    if (c == -1) return false;
    ++pos_;
    switch (c) {
      case 'H': {  // nH Hollerith: the next n characters, blanks included
        // The count must be positive and no longer than the rest of the text; the characters are
        // taken without skipping blanks.
        if (r <= 0 || pos_ + static_cast<std::size_t>(r) > s_.size()) return false;
        add(Node::Text).text = std::string(s_.substr(pos_, static_cast<std::size_t>(r)));
        pos_ += static_cast<std::size_t>(r);
        return true;
      }
      case 'X':  // nX; a bare X moves one position
        if (r == 0) return false;
        // A bare X counts as 1.
        add(Node::Skip).n = r < 0 ? 1 : static_cast<int>(r);
        return true;
      case 'P':
        // kP with an unsigned count; like the signed form it is dropped.
        if (r < 0) return false;
        if (is_int_descriptor_next()) return false;
        add(Node::Ignore);
        return true;
      case '/': {
        // A slash may repeat; Writer ends the write on it in any case.
        if (r == 0) return false;
        add(Node::Slash).repeat = r < 0 ? 1 : static_cast<int>(r);
        return true;
      }
      case ':':
        if (r >= 0) return false;
        add(Node::Colon);
        return true;
      // T, TL and TR take no count and need a positive position; TL becomes Back and TR becomes
      // Skip.
      case 'T': {
        if (r >= 0) return false;
        Node::Kind k = Node::Tab;
        if (eat('L')) k = Node::Back;
        else if (eat('R')) k = Node::Skip;
        const long n = number();
        if (n <= 0) return false;
        add(k).n = static_cast<int>(n);
        return true;
      }
      // SP turns the plus sign on; S and SS turn it off.
      case 'S': {
        if (r >= 0) return false;
        if (eat('P')) add(Node::SignPlus);
        else {
          eat('S');
          add(Node::SignDefault);
        }
        return true;
      }
      // BN and BZ without a count are dropped; otherwise B is the binary edit, e.g. B8.
      case 'B':
        if (r < 0 && (eat('N') || eat('Z'))) {
          add(Node::Ignore);
          return true;
        }
        return parse_int_edit(IntEditKind::B, r);
      case 'R': {  // rounding modes RU RD RZ RN RC RP
        if (r >= 0) return false;
        const int m = peek();
        if (m != 'U' && m != 'D' && m != 'Z' && m != 'N' && m != 'C' && m != 'P') return false;
        ++pos_;
        add(Node::Ignore);
        return true;
      }
      case 'D':
        // DC and DP without a count are dropped; otherwise D is the real exponent form.
        if (r < 0 && (eat('C') || eat('P'))) {  // decimal modes DC DP
          add(Node::Ignore);
          return true;
        }
        return parse_other_real(r);
      case 'I': return parse_int_edit(IntEditKind::I, r);
      case 'O': return parse_int_edit(IntEditKind::O, r);
      case 'Z': return parse_int_edit(IntEditKind::Z, r);
      case 'G': return parse_g(r);
      case 'E':
        // EN, ES and EX are read and then checked like E.
        if (eat('N') || eat('S') || eat('X')) {}
        return parse_other_real(r);
      case 'F': return parse_other_real(r);
      case 'L': {
        // L needs a positive width; A takes an optional one; both become Other.
        if (r == 0) return false;
        if (number() <= 0) return false;
        add_other(r);
        return true;
      }
      case 'A': {
        if (r == 0) return false;
        if (number() == -2) return false;
        add_other(r);
        return true;
      }
      default:
        return false;
    }
  }

  // After kP only F, E, EN, ES, D and G may follow without a comma.
  bool is_int_descriptor_next() {
    const int c = peek();
    return c == 'I' || c == 'B' || c == 'O' || c == 'Z' || c == 'A' || c == 'L';
  }

  void add_other(long r) { add(Node::Other).repeat = r < 0 ? 1 : static_cast<int>(r); }

  // A doubled quote stands for one quote; characters are copied as they are, blanks included.
  bool parse_string(char q) {
    ++pos_;  // opening quote (no blank skipping inside)
    std::string text;
    for (;;) {
      if (pos_ >= s_.size()) return false;
      const char ch = s_[pos_++];
      if (ch == q) {
        if (pos_ < s_.size() && s_[pos_] == q) {
          text.push_back(q);
          ++pos_;
          continue;
        }
        break;
      }
      text.push_back(ch);
    }
    add(Node::Text).text = std::move(text);
    return true;
  }

  // The width is required and may be 0; m is optional and must not exceed a positive width, so
  // I3.5 is rejected while I0.5 is accepted.
  bool parse_int_edit(IntEditKind k, long r) {
    if (r == 0) return false;
    const long w = number();
    if (w < 0) return false;
    long m = -1;
    if (eat('.')) {
      m = number();
      if (m < 0) return false;
      if (w > 0 && m > w) return false;
    }
    Node& nd = add(Node::Data);
    nd.repeat = r < 0 ? 1 : static_cast<int>(r);
    nd.edit = IntEdit{k, static_cast<int>(w), static_cast<int>(m)};
    return true;
  }

  // G0, G0.d, Gw.d[Ee]: an integer item is edited as I0 or Iw.
  bool parse_g(long r) {
    if (r == 0) return false;
    const long w = number();
    if (w < 0) return false;
    if (eat('.')) {
      if (number() < 0) return false;
      if (eat('E') && number() <= 0) return false;
    } else if (w != 0) {
      return false;
    }
    Node& nd = add(Node::Data);
    nd.repeat = r < 0 ? 1 : static_cast<int>(r);
    // The decimals and exponent digits of G are checked but not kept, since integers under G are
    // edited as I.
    nd.edit = IntEdit{IntEditKind::I, static_cast<int>(w), -1};
    return true;
  }

  // Fw.d, Ew.d[Ee], ENw.d, ESw.d, Dw.d: valid syntax, not for integers.
  bool parse_other_real(long r) {
    if (r == 0) return false;
    if (number() < 0) return false;
    if (!eat('.') || number() < 0) return false;
    if (eat('E') && number() <= 0) return false;
    add_other(r);
    return true;
  }
};

// Writes one record into out, at most reclen characters; pos may lie past the end of out after a
// skip or tab.
struct Writer {
  using Node = IntFormat::Node;
  const std::vector<Node>& nodes;
  const int* items;
  int nitems;
  index_t reclen;
  std::string& out;
  int next = 0;           // next item
  index_t pos = 0;        // current position (0-based)
  bool plus = false;
  long budget = 1L << 24; // bound on executed nodes: every run ends

  enum Flow { Continue, Done, Fail };
  int status = kStatOk;

  Flow fail(int s) {
    status = s;
    return Fail;
  }

  // Writing past reclen fails with kStatEor and writes nothing; a gap between the end of out and
  // pos is filled with blanks, e.g. reclen 5 and pos 3 refuse a 3-character text.
  Flow put(const char* p, index_t n) {
    if (pos + n > reclen) return fail(kStatEor);
    if (static_cast<index_t>(out.size()) < pos + n) out.resize(static_cast<std::size_t>(pos + n), ' ');
    for (index_t k = 0; k < n; ++k) out[static_cast<std::size_t>(pos + k)] = p[k];
    pos += n;
    return Continue;
  }

  // Returns Done when a data descriptor or colon finds no item left, Continue when the range runs
  // out, Fail with status set otherwise.
  Flow run(std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end;) {
      const Node& nd = nodes[i];
      // Each node and each edited item costs one budget unit, so deep repeats such as
      // 1000(1000(1000(1X))) end with kStatFormat instead of running for ever.
      if (--budget < 0) return fail(kStatFormat);
      switch (nd.kind) {
        case Node::Group: {
          for (int r = 0; r < nd.repeat; ++r) {
            const Flow f = run(i + 1, nd.end);
            if (f != Continue) return f;
          }
          i = nd.end;
          continue;
        }
        case Node::Data:
        case Node::Other:
          for (int r = 0; r < nd.repeat; ++r) {
            // The item check comes before the Other check, so "(I3,F5.2)" with one item succeeds
            // and the F is never reached.
            if (next >= nitems) return Done;
            if (--budget < 0) return fail(kStatFormat);
            if (nd.kind == Node::Other) return fail(kStatFormat);
            // Fixed-width fields are checked before editing; w = 0 fields are checked by put once
            // their length is known.
            if (nd.edit.w > 0 && pos + nd.edit.w > reclen) return fail(kStatEor);
            char field[64];
            char* buf = field;
            std::string big;
            // Fields wider than the 64-byte local buffer, and each w = 0 field, are edited into a
            // heap string of need characters.
            const int need = nd.edit.w > 0 ? nd.edit.w : 72;
            if (need > static_cast<int>(sizeof field)) {
              big.resize(static_cast<std::size_t>(need));
              buf = big.data();
            }
            const int n = edit_int(items[next], nd.edit, plus, buf, need);
            ++next;
            const Flow f = put(buf, n);
            if (f != Continue) return f;
          }
          break;
        case Node::Text: {
          const Flow f = put(nd.text.data(), static_cast<index_t>(nd.text.size()));
          if (f != Continue) return f;
          break;
        }
        // Skip and TR only move; the gap gets blanks only if text is written later.
        case Node::Skip: pos += nd.n; break;
        // TL stops at column 1.
        case Node::Back: pos = pos > nd.n ? pos - nd.n : 0; break;
        // Tn counts columns from 1.
        case Node::Tab: pos = nd.n - 1; break;
        case Node::Slash: return fail(kStatEnd);  // an internal file of one record
        // A colon ends the write once the items are used up.
        case Node::Colon:
          if (next >= nitems) return Done;
          break;
        // The sign mode set by SP or S lasts until the next one in the same write.
        case Node::SignPlus: plus = true; break;
        case Node::SignDefault: plus = false; break;
        case Node::Ignore: break;
      }
      ++i;
    }
    return Continue;
  }
};

}  // namespace

// A text that fails leaves no nodes and valid_ false, so every later write returns kStatFormat.
int IntFormat::parse(std::string_view text) {
  nodes_.clear();
  FormatParser p(text, nodes_);
  valid_ = p.parse();
  if (!valid_) nodes_.clear();
  return valid_ ? kStatOk : kStatFormat;
}

// On a failing status out keeps what was written before the failure; the single-item overload
// below empties it.
int IntFormat::write(const int* items, int nitems, index_t reclen, std::string& out) const {
  out.clear();
  if (!valid_) return kStatFormat;
  if (reclen < 0) reclen = 0;
  Writer w{nodes_, items, nitems, reclen, out};
  bool has_data = false;
  // Records whether the format has any data descriptor, which decides the status below.
  for (const auto& nd : nodes_) has_data = has_data || nd.kind == Node::Data || nd.kind == Node::Other;
  const auto flow = w.run(0, nodes_.size());
  if (flow == Writer::Fail) return w.status;
  // Items left after the whole format mean kStatEnd, e.g. "(I3)" with two items; a format with no
  // data descriptor gives kStatFormat.
  if (flow == Writer::Continue && w.next < nitems) {
    // Items left at the end of the format: reversion would start a new
    // record, which a one-record file does not have.
    return has_data ? kStatEnd : kStatFormat;
  }
  return kStatOk;
}

int IntFormat::write(int item, CharBuf rec) const {
  std::string out;
  // The record length of the buffer bounds the write.
  const int st = write(&item, 1, rec.len, out);
  if (st != kStatOk) out.clear();
  rec.assign(out);
  return st;
}

// Builds a Fortran runtime error line for the status, naming the format text on a format error,
// and ends the process through stop with code 2.
void stop_on_io_error(int status, std::string_view format) {
  std::string line = "Fortran runtime error: ";
  if (status == kStatEor) {
    line += "End of record";
  } else if (status == kStatEnd) {
    line += "End of file";
  } else if (status == kStatFormat) {
    line += "Error in format ";
    line.append(format);
  } else {
    line += "Input/output error " + std::to_string(status);
  }
  stop(2, line);
}

// ===========================================================================
// List-directed input

namespace {

// Carriage returns count as blanks, so lines ending in CR LF read like LF lines.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
// A semicolon is no separator (the decimal mode is always POINT): it is part
// of the item, which then is not a number.
bool is_separator(char c) { return is_blank(c) || c == ',' || c == '/' || c == '\n'; }

}  // namespace

// Skips blanks.  A NUL where the blanks end is dropped (the runtime loses a
// pushed-back NUL, so such text reads as if the NUL were not there).
void ListReader::skip_blanks() {
  while (pos_ < rec_.size() && is_blank(rec_[pos_])) ++pos_;
  if (pos_ < rec_.size() && rec_[pos_] == '\0') ++pos_;
}

// After a value: blanks, then at most one comma and the blanks after it; a
// slash ends the input.
void ListReader::eat_separator() {
  skip_blanks();
  if (pos_ >= rec_.size()) return;
  const char c = rec_[pos_++];
  // A comma or newline is consumed together with the blanks after it.
  if (c == ',' || c == '\n') {
    skip_blanks();
  } else if (c == '/') {
    // After a slash every later item is null, leaving the targets unchanged.
    slash_ = true;
  } else if (c != '\0') {
    // In "1 2" the blanks after 1 are the separator and '2' starts the next item, so the position
    // steps back onto it.
    --pos_;  // not a separator: it begins the next item
  }
}

// Once the status leaves kStatOk, each later call returns it without reading.
int ListReader::next(std::string_view& text, bool& null) {
  null = false;
  if (status_ != kStatOk) return status_;
  // Pending copies of a repeated item are given out before any more text is read, e.g. "3*7"
  // yields 7 three times.
  if (repeat_ > 0) {
    --repeat_;
    null = repeat_null_;
    text = repeat_text_;
    return kStatOk;
  }
  if (slash_) {
    null = true;
    return kStatOk;
  }
  // Only the first item is null when the record starts with a separator, e.g. ",5" reads a null
  // item and then 5.
  if (first_) {
    // The first item: a separator right away is a null item.
    first_ = false;
    while (pos_ < rec_.size() && is_blank(rec_[pos_])) ++pos_;
    if (pos_ >= rec_.size()) return status_ = kStatEnd;
    const char c = rec_[pos_];
    skip_blanks();
    // c is read before skip_blanks drops a NUL, so a record of blanks and one NUL yields one null
    // item rather than end of file.
    if (is_separator(c) || pos_ >= rec_.size()) {
      null = true;
      eat_separator();
      return kStatOk;
    }
  } else {
    skip_blanks();
  }
  // Running out of text ends the input with kStatEnd, which stays.
  if (pos_ >= rec_.size()) return status_ = kStatEnd;
  // Two separators in a row give a null item, e.g. "1,,2" reads 1, null, 2.
  if (is_separator(rec_[pos_])) {
    null = true;
    eat_separator();
    return kStatOk;
  }
  const std::size_t start = pos_;
  while (pos_ < rec_.size() && !is_separator(rec_[pos_])) ++pos_;
  const std::string_view tok = rec_.substr(start, pos_ - start);
  eat_separator();
  // Repeat count r*c or r*.
  const std::size_t star = tok.find('*');
  // "r*c" repeats c r times and "r*" gives r null items; r must be a positive decimal of at most
  // kMaxRepeat, so "*5" and "0*5" fail. repeat_ is r - 1 because this call returns the first copy.
  if (star != std::string_view::npos) {
    const std::string_view rs = tok.substr(0, star);
    long r = 0;
    if (rs.empty()) return status_ = kStatReadValue;
    for (char d : rs) {
      if (d < '0' || d > '9') return status_ = kStatReadValue;
      r = r * 10 + (d - '0');
      if (r > kMaxRepeat) return status_ = kStatReadValue;
    }
    if (r == 0) return status_ = kStatReadValue;
    repeat_text_ = tok.substr(star + 1);
    repeat_null_ = repeat_text_.empty();
    repeat_ = static_cast<int>(r) - 1;
    text = repeat_text_;
    null = repeat_null_;
    return kStatOk;
  }
  text = tok;
  return kStatOk;
}

// An optional sign, then only decimal digits; empty text or a lone sign fails, and the limit lets
// -2147483648 read while 2147483648 fails.
int parse_int(std::string_view t, int& v) {
  std::size_t k = 0;
  bool neg = false;
  if (k < t.size() && (t[k] == '+' || t[k] == '-')) neg = t[k++] == '-';
  if (k >= t.size()) return kStatReadValue;
  std::int64_t acc = 0;
  const std::int64_t limit = neg ? std::int64_t{2147483648} : std::int64_t{2147483647};
  for (; k < t.size(); ++k) {
    const char d = t[k];
    if (d < '0' || d > '9') return kStatReadValue;
    acc = acc * 10 + (d - '0');
    if (acc > limit) return kStatReadValue;
  }
  v = static_cast<int>(neg ? -acc : acc);
  return kStatOk;
}

// Accepts inf, infinity, nan and nan(...) in any case with an optional sign, or a decimal number
// with an optional exponent; anything else is kStatReadValue.
int parse_real(std::string_view t, double& v) {
  std::size_t k = 0;
  bool neg = false;
  if (k < t.size() && (t[k] == '+' || t[k] == '-')) neg = t[k++] == '-';
  std::string_view rest = t.substr(k);
  auto lower_eq = [](std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      char c = a[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != b[i]) return false;
    }
    return true;
  };
  if (lower_eq(rest, "inf") || lower_eq(rest, "infinity")) {
    v = neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return kStatOk;
  }
  if (rest.size() >= 3 && lower_eq(rest.substr(0, 3), "nan")) {
    const std::string_view tail = rest.substr(3);
    if (tail.empty() || (tail.front() == '(' && tail.back() == ')')) {
      v = neg ? -std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::quiet_NaN();
      return kStatOk;
    }
    return kStatReadValue;
  }
  // Mantissa and exponent, rebuilt in the form from_chars takes.
  std::string norm;
  std::size_t i = 0;
  int ndigits = 0;
  while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') {
    norm.push_back(rest[i++]);
    ++ndigits;
  }
  if (i < rest.size() && rest[i] == '.') {
    norm.push_back(rest[i++]);
    while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') {
      norm.push_back(rest[i++]);
      ++ndigits;
    }
  }
  // At least one digit is needed on either side of the point, so "." fails while ".5" and "5."
  // read.
  if (ndigits == 0) return kStatReadValue;
  // The exponent letter may be E, D or Q, or be left out before a sign, as in "1.5-3" for 1.5e-3;
  // the exponent needs digits and must end the text.
  if (i < rest.size()) {
    const char e = rest[i];
    if (e == 'e' || e == 'E' || e == 'd' || e == 'D' || e == 'q' || e == 'Q') {
      ++i;
    } else if (e != '+' && e != '-') {
      return kStatReadValue;
    }
    norm.push_back('e');
    if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) norm.push_back(rest[i++]);
    int nexp = 0;
    while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') {
      norm.push_back(rest[i++]);
      ++nexp;
    }
    if (nexp == 0 || i != rest.size()) return kStatReadValue;
  }
  double x = 0.0;
  const auto res = std::from_chars(norm.data(), norm.data() + norm.size(), x);
  if (res.ptr != norm.data() + norm.size()) return kStatReadValue;
  // Out of range: a positive decimal magnitude gives infinity, otherwise zero. "1e999" has
  // int_digits 1, lead 0, exponent 999, so 1000 > 0 gives infinity; "0.001e-400" has 1 - 3 - 400 <
  // 0, giving 0.
  if (res.ec == std::errc::result_out_of_range) {
    // Overflow reads as infinity, underflow as zero (what strtod gives).  The
    // decimal magnitude tells which: position of the first non-zero digit
    // relative to the decimal point, plus the exponent.
    const std::size_t epos = norm.find('e');
    const std::string_view mant(norm.data(), epos == std::string::npos ? norm.size() : epos);
    long exp10 = 0;
    if (epos != std::string::npos) {
      std::string_view es(norm.data() + epos + 1, norm.size() - epos - 1);
      const bool eneg = !es.empty() && es.front() == '-';
      if (!es.empty() && (es.front() == '-' || es.front() == '+')) es.remove_prefix(1);
      // Exponent digits stop accumulating once the value reaches 100000, far beyond any double.
      for (char c : es) exp10 = exp10 < 100000 ? exp10 * 10 + (c - '0') : exp10;
      if (eneg) exp10 = -exp10;
    }
    const std::size_t point = mant.find('.');
    const long int_digits = static_cast<long>(point == std::string_view::npos ? mant.size() : point);
    long lead = 0;  // index of the first non-zero digit, counting digits only
    for (char c : mant) {
      if (c == '.') continue;
      if (c != '0') break;
      ++lead;
    }
    x = int_digits - lead + exp10 > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  }
  // The sign is applied last, so "-1e999" reads as minus infinity and "-0" as negative zero.
  v = neg ? -x : x;
  return kStatOk;
}

// A null item leaves v unchanged and returns kStatOk; text that does not parse makes
// kStatReadValue sticky, and v is written only on success.
int ListReader::read(int& v) {
  std::string_view t;
  bool null = false;
  const int st = next(t, null);
  if (st != kStatOk || null) return st;
  int x = 0;
  if (parse_int(t, x) != kStatOk) return status_ = kStatReadValue;
  v = x;
  return kStatOk;
}

int ListReader::read(double& v) {
  std::string_view t;
  bool null = false;
  const int st = next(t, null);
  if (st != kStatOk || null) return st;
  double x = 0.0;
  if (parse_real(t, x) != kStatOk) return status_ = kStatReadValue;
  v = x;
  return kStatOk;
}

// Stops at the first status other than kStatOk; earlier elements keep their new values, and after
// a slash the rest stay unchanged.
int ListReader::read(int* v, int n) {
  for (int k = 0; k < n; ++k) {
    const int st = read(v[k]);
    if (st != kStatOk) return st;
  }
  return kStatOk;
}

int ListReader::read(double* v, int n) {
  for (int k = 0; k < n; ++k) {
    const int st = read(v[k]);
    if (st != kStatOk) return st;
  }
  return kStatOk;
}

// Each call builds a fresh reader on the record, so it reads only the first item.
int read_list_int(std::string_view record, int& v) {
  ListReader r(record);
  return r.read(v);
}

int read_list_real(std::string_view record, double& v) {
  ListReader r(record);
  return r.read(v);
}

// ===========================================================================
// List-directed output

namespace {

// Pads on the left but never cuts, so a longer text is returned whole.
std::string right(std::string_view s, std::size_t w) {
  std::string out;
  if (s.size() < w) out.assign(w - s.size(), ' ');
  out.append(s);
  return out;
}

// The G form of a real without the field padding: "1.5000000000000000",
// "1.0000000000000001E-005", "Infinity", "NaN".
struct RealForm {
  std::string text;
  bool fixed;  // F form (followed by 5 blanks in the list field)
};

// Uses 17 significant digits: fixed form when the value has 0 to 17 digits before the point,
// exponent form otherwise.
RealForm real_form(double x) {
  constexpr int d = 17;  // significant digits of a 64-bit real
  if (std::isnan(x)) return {"NaN", false};
  if (std::isinf(x)) return {x < 0 ? "-Infinity" : "Infinity", false};
  const bool neg = std::signbit(x);
  const double a = std::fabs(x);
  std::string s = neg ? "-" : "";
  // Zero is "0." with 16 zeros; negative zero keeps its minus.
  if (a == 0.0) {
    s += "0.";
    s.append(d - 1, '0');
    return {s, true};
  }
  // d significant digits, correctly rounded: "D.DDDDDDDDDDDDDDDDe+XX".
  char buf[64];
  // Precision 16 in scientific form gives 17 significant digits, correctly rounded.
  const auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, d - 1);
  const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  const std::size_t epos = sci.find('e');
  std::string digits;
  for (std::size_t k = 0; k < epos; ++k)
    if (sci[k] != '.') digits.push_back(sci[k]);
  int e10 = 0;
  std::from_chars(sci.data() + epos + 1 + (sci[epos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), e10);
  const int n = e10 + 1;  // digits before the decimal point in 0.DDD x 10^n form
  // 1.5 gives exponent 0 and n = 1, so "1.5000000000000000"; 0.15 gives n = 0, so "0." and 17
  // digits; 1e-5 gives n = -4 and takes the exponent form.
  if (n >= 0 && n <= d) {
    // Fixed form with d - n decimals.
    if (n == 0) {
      s += "0.";
      s += digits;
    } else {
      s += digits.substr(0, static_cast<std::size_t>(n));
      s += '.';
      s += digits.substr(static_cast<std::size_t>(n));
    }
    return {s, true};
  }
  // Exponent form with scale factor 1: D.DDD...E+XXX (three exponent digits).
  s += digits[0];
  s += '.';
  s += digits.substr(1);
  s += 'E';
  s += e10 < 0 ? '-' : '+';
  const int ae = e10 < 0 ? -e10 : e10;  // at most 324 for a double
  s += static_cast<char>('0' + ae / 100 % 10);
  s += static_cast<char>('0' + ae / 10 % 10);
  s += static_cast<char>('0' + ae % 10);
  return {s, false};
}

}  // namespace

std::string list_field(int v) { return right(i0(v), kListIntWidth); }

std::string list_field(double v) {
  const RealForm f = real_form(v);
  // The fixed form is right-justified 5 columns short and followed by 5 blanks, so both forms fill
  // kListRealWidth columns when the text fits.
  if (f.fixed) return right(f.text, kListRealWidth - 5) + "     ";
  return right(f.text, kListRealWidth);
}

std::string list_field(bool v) { return v ? "T" : "F"; }

// Both parts appear in their unpadded G form inside parentheses, right-justified in 2 *
// kListRealWidth + 3 columns.
std::string list_field(std::complex<double> v) {
  std::string s(1, '(');
  s.append(real_form(v.real()).text);
  s.push_back(',');
  s.append(real_form(v.imag()).text);
  s.push_back(')');
  return right(s, 2 * kListRealWidth + 3);
}

// Writes without a terminating NUL and returns the count; out needs room for kListIntWidth
// characters, or more for a longer number.
int list_field(int v, char* out) {
  char t[24];
  const int n = edit_int(v, IntEdit{IntEditKind::I, 0, -1}, false, t, static_cast<int>(sizeof t));
  const int pad = kListIntWidth > n ? kListIntWidth - n : 0;
  std::memset(out, ' ', static_cast<std::size_t>(pad));
  std::memcpy(out + pad, t, static_cast<std::size_t>(n));
  return pad + n;
}

// Gives the same text as real_form without using the heap; out needs room for the padded field
// plus the 5 trailing blanks of the fixed form.
int list_field(double x, char* out) {
  // The text of real_form, built in a local buffer.
  constexpr int d = 17;
  char t[48];
  int n = 0;
  bool fixed = false;
  auto put = [&](const char* s) {
    for (; *s; ++s) t[n++] = *s;
  };
  if (std::isnan(x)) {
    put("NaN");
  } else if (std::isinf(x)) {
    put(x < 0 ? "-Infinity" : "Infinity");
  } else {
    if (std::signbit(x)) t[n++] = '-';
    const double a = std::fabs(x);
    if (a == 0.0) {
      put("0.");
      for (int k = 0; k < d - 1; ++k) t[n++] = '0';
      fixed = true;
    } else {
      char buf[64];
      const auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, d - 1);
      // 17 significant digits and one spare byte.
      char digits[d + 1];
      int nd = 0, k = 0;
      for (; buf + k < res.ptr && buf[k] != 'e'; ++k)
        if (buf[k] != '.') digits[nd++] = buf[k];
      int e10 = 0;
      const char* ep = buf + k + 1;
      if (*ep == '+') ++ep;
      std::from_chars(ep, res.ptr, e10);
      const int before = e10 + 1;
      if (before >= 0 && before <= d) {
        fixed = true;
        // A value below 1 with n = 0 gets "0" before the point.
        if (before == 0) t[n++] = '0';
        for (int j = 0; j < before; ++j) t[n++] = digits[j];
        t[n++] = '.';
        for (int j = before; j < nd; ++j) t[n++] = digits[j];
      } else {
        t[n++] = digits[0];
        t[n++] = '.';
        for (int j = 1; j < nd; ++j) t[n++] = digits[j];
        t[n++] = 'E';
        t[n++] = e10 < 0 ? '-' : '+';
        const int ae = e10 < 0 ? -e10 : e10;
        t[n++] = static_cast<char>('0' + ae / 100 % 10);
        t[n++] = static_cast<char>('0' + ae / 10 % 10);
        t[n++] = static_cast<char>('0' + ae % 10);
      }
    }
  }
  const int width = fixed ? kListRealWidth - 5 : kListRealWidth;
  const int pad = width > n ? width - n : 0;
  std::memset(out, ' ', static_cast<std::size_t>(pad));
  std::memcpy(out + pad, t, static_cast<std::size_t>(n));
  int len = pad + n;
  if (fixed) {
    std::memset(out + len, ' ', 5);
    len += 5;
  }
  return len;
}

// Text items are flagged so that consecutive strings are joined without a blank.
ListWriter& ListWriter::operator<<(std::string_view text) { return item(std::string(text), true); }

ListWriter& ListWriter::item(const std::string& field, bool is_text) {
  // The record starts with a blank; items are separated by one blank,
  // except two character items in a row.
  if (first_ || !(is_text && last_text_)) line_.push_back(' ');
  first_ = false;
  line_.append(field);
  last_text_ = is_text;
  return *this;
}

// Prints the line built so far; the line is not cleared, so a later print repeats it.
void ListWriter::print() const { write_stdout_line(line_); }

}  // namespace taviro::fortio
