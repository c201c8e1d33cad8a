// Formatted and list-directed text I/O, the way the library's routines read
// and write numbers in text: card values, integer labels, diagnostic lines.
//
// The layer reproduces what a Fortran runtime (GNU Fortran) does for the
// handful of transfers the library needs, so that texts keep their exact
// column layout and status codes:
//
//   - the "(I0)" write of an integer (shortest decimal form);
//   - integer format texts such as "(I5)", "(I5.3)", "(1X,I4)" or
//     "(I4,',')", parsed here (never handed to printf) and applied to one
//     record of fixed length, with Fortran's overflow and status rules;
//   - list-directed input of integers and reals from one record (blanks,
//     commas, slashes, null values, repeat counts r*c);
//   - list-directed output of a line of items, e.g. a label and a value:
//         " label   1.5000000000000000     "
//
// Status values follow the GNU Fortran runtime numbering, so callers that
// test "istat == 0" or "istat < 0" see what a Fortran caller would.
//
// Nothing here allocates on a per-point path: the record writers work on
// caller buffers; the std::string helpers are for diagnostics and setup code.
#pragma once

#include <complex>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/array.hpp"
#include "core/frame/descriptor.hpp"  // CharBuf

namespace taviro::fortio {

// ---------------------------------------------------------------------------
// Status values (iostat).
inline constexpr int kStatEnd = -1;         // end of file: no item left in the record
inline constexpr int kStatEor = -2;         // end of record: output does not fit the record
inline constexpr int kStatOk = 0;
inline constexpr int kStatFormat = 5006;    // invalid format text, or no fitting edit descriptor
inline constexpr int kStatReadValue = 5010; // text that is not a value of the item's type, overflow
inline constexpr int kStatAllocation = 5014;  // allocating what is already allocated
inline constexpr int kStatNoMemory = 5020;    // memory exhausted

// ---------------------------------------------------------------------------
// "(I0)" write.

// Number of characters of the I0 form of v (sign included).
int i0_width(std::int64_t v);

// Writes v in I0 form into out[0, len), left-aligned and blank-padded.
// Returns kStatOk, or kStatEor when the form is longer than len (out is then
// all blanks).
int write_i0(std::int64_t v, char* out, index_t len);
inline int write_i0(std::int64_t v, CharBuf out) { return write_i0(v, out.data, out.len); }

// The I0 form as a string.
std::string i0(std::int64_t v);

// ---------------------------------------------------------------------------
// Integer edit descriptors.

enum class IntEditKind : char { I = 'I', B = 'B', O = 'O', Z = 'Z' };

struct IntEdit {
  IntEditKind kind = IntEditKind::I;
  int w = 0;   // field width; 0 means the minimal width (I0, B0, O0, Z0)
  int m = -1;  // minimum number of digits (Iw.m); -1 when not given
};

// Largest field width an edit descriptor may ask for.
inline constexpr int kMaxFieldWidth = 1 << 20;

// Edits one value into out[0, cap): the field text of exactly w characters
// (w asterisks when the value does not fit), or of its own minimal width when
// w is 0.  B, O and Z edit the two's-complement bit pattern of `bits` bits.
// `plus` adds a "+" to non-negative values of the I form (SP).  Returns the
// number of characters of the field, or -1 when cap is too small for it.
int edit_int(std::int64_t v, const IntEdit& e, bool plus, char* out, int cap, int bits = 32);

// A format text for writing integers, parsed once.  Accepts the Fortran
// format syntax: parenthesised groups with repeat counts, the data edit
// descriptors Iw[.m], Bw[.m], Ow[.m], Zw[.m] and G0 / Gw.d (integer G
// editing is I editing), character constants '...' and "..." (and nH
// Hollerith), nX, Tn, TLn, TRn, /, :, kP, S, SP, SS, BN, BZ, the rounding and
// decimal modes.  Blanks outside character constants are ignored and letters
// may be of either case.  Other data edit descriptors (A, L, F, E, ...) are
// accepted by the syntax but cannot edit an integer: reaching one with an
// item to write is a format error, as in Fortran.
class IntFormat {
 public:
  IntFormat() = default;
  // Parses `text`; returns kStatOk or kStatFormat.
  int parse(std::string_view text);
  bool valid() const { return valid_; }

  // Writes the items as one record of `reclen` characters (an internal file
  // of one record).  `out` receives the record's content up to its last
  // written character; the rest of the record is blank.  Returns kStatOk,
  // kStatEor when a character falls beyond reclen, kStatEnd when the format
  // asks for a second record (a slash, or reversion with items left), or
  // kStatFormat.  On failure `out` holds what was written before it.
  int write(const int* items, int nitems, index_t reclen, std::string& out) const;
  int write(int item, index_t reclen, std::string& out) const { return write(&item, 1, reclen, out); }

  // Writes into a character buffer, blank-padded to its length (the record).
  // On failure the buffer is left all blanks.
  int write(int item, CharBuf rec) const;

  // One parsed element of a format text (groups hold their extent).
  struct Node {
    enum Kind : char {
      Group,    // repeat r times the nodes up to `end`
      Data,     // integer data edit descriptor (I, B, O, Z, G)
      Other,    // data edit descriptor that cannot edit an integer
      Text,     // character constant (text in `text`)
      Skip,     // nX / TRn: move n to the right
      Back,     // TLn
      Tab,      // Tn
      Slash,    // next record
      Colon,    // stop when no items are left
      SignPlus, SignDefault,  // SP; S and SS
      Ignore,   // kP, BN, BZ, rounding and decimal modes
    };
    Kind kind = Ignore;
    int repeat = 1;
    int n = 0;            // Skip/Back/Tab count
    std::size_t end = 0;  // Group: index one past its last node
    IntEdit edit;
    std::string text;
  };

 private:
  std::vector<Node> nodes_;
  bool valid_ = false;
};

// Ends the process as the runtime ends a formatted transfer that fails without
// a status variable: the line "Fortran runtime error: <text>" and exit status
// 2 (through taviro::stop).  The text is "End of record" for kStatEor, "End of
// file" for kStatEnd and "Error in format <format>" for kStatFormat.
[[noreturn]] void stop_on_io_error(int status, std::string_view format = {});

// ---------------------------------------------------------------------------
// List-directed input from one record.
//
// Items are separated by a comma or a slash, each optionally surrounded by
// blanks, or by blanks alone (tabs and carriage returns count as
// blanks).  A comma with nothing before it gives a null item, which leaves the
// variable unchanged; a slash ends the input (all later variables keep their
// values); r*c stands for r copies of c and r* for r null items.  A record
// with no item left gives kStatEnd.  Text that is not a value of the
// variable's type, a zero repeat count and an integer outside the 32-bit
// range give kStatReadValue and leave the variable unchanged; once a read has
// failed, every later read returns the same status without reading.
class ListReader {
 public:
  explicit ListReader(std::string_view record) : rec_(record) {}

  int read(int& v);
  int read(double& v);
  // Reads up to n values; stops at the first non-zero status and returns it.
  int read(int* v, int n);
  int read(double* v, int n);

  int status() const { return status_; }

  // Largest repeat count r of r*c.
  static constexpr long kMaxRepeat = 200000000;

 private:
  // Next item's value text; `null` when the item is null (or input ended by
  // a slash).  Returns a status.
  int next(std::string_view& text, bool& null);
  void eat_separator();
  void skip_blanks();

  std::string_view rec_;
  std::size_t pos_ = 0;
  int status_ = kStatOk;
  bool first_ = true;         // no item read yet
  bool slash_ = false;        // a slash ended the input
  int repeat_ = 0;            // copies left of a repeated item
  bool repeat_null_ = false;  // the repeated item is null
  std::string_view repeat_text_;
};

// The first item of `record` read as an integer (READ(record, *) v).
int read_list_int(std::string_view record, int& v);
// The first item of `record` read as a real.
int read_list_real(std::string_view record, double& v);

// Parses a whole list-directed integer value (optional sign, digits), no
// separators.  Returns kStatOk or kStatReadValue.
int parse_int(std::string_view text, int& v);
// Parses a whole list-directed real value: [sign] digits [. digits] [exponent]
// with exponent letter E, D or Q (or a signed exponent without letter), or
// Inf, Infinity, NaN, NaN(...) in any case.
int parse_real(std::string_view text, double& v);

// ---------------------------------------------------------------------------
// List-directed output.

// Field width of a list-directed 32-bit integer and 64-bit real.
inline constexpr int kListIntWidth = 11;
inline constexpr int kListRealWidth = 25;

// The list-directed field of a value, as it appears after the separator:
//   integer  -> right-justified in 11 characters ("         42")
//   real     -> G25.17 with scale 1P, so 0.1 <= |x| < 1e17 in fixed form
//               followed by 5 blanks ("  1.5000000000000000     "), others in
//               exponent form ("  1.0000000000000001E-005")
//   logical  -> "T" or "F"
//   complex  -> "(re,im)" right-justified in 53 characters
std::string list_field(int v);
std::string list_field(double v);
std::string list_field(bool v);
std::string list_field(std::complex<double> v);

// The same fields written into caller storage without heap use (for traces
// printed at every integration point): `out` has room for kListIntWidth
// (integer) or kListRealWidth (real) characters; returns the count written.
int list_field(int v, char* out);
int list_field(double v, char* out);

// One list-directed output record (PRINT *, a, b, ...): a leading blank, then
// the items, separated by one blank except between two character items.
class ListWriter {
 public:
  ListWriter& operator<<(std::string_view text);
  ListWriter& operator<<(const char* text) { return *this << std::string_view(text); }
  ListWriter& operator<<(const std::string& text) { return *this << std::string_view(text); }
  ListWriter& operator<<(int v) { return item(list_field(v), false); }
  ListWriter& operator<<(double v) { return item(list_field(v), false); }
  ListWriter& operator<<(bool v) { return item(list_field(v), false); }
  ListWriter& operator<<(std::complex<double> v) { return item(list_field(v), false); }

  const std::string& str() const { return line_; }
  // Writes the record as one line to standard output.
  void print() const;

 private:
  ListWriter& item(const std::string& field, bool is_text);
  std::string line_;
  bool first_ = true;
  bool last_text_ = false;
};

// The record of PRINT *, items...
template <typename... T>
std::string list_line(const T&... items) {
  ListWriter w;
  (w << ... << items);
  return w.str();
}

// PRINT *, items... : one list-directed line to standard output, e.g.
// fortio::print("Cure degree", alpha).
template <typename... T>
void print(const T&... items) {
  ListWriter w;
  (w << ... << items);
  w.print();
}

}  // namespace taviro::fortio
