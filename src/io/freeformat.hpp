// Free-format numbers on a text line: the one reader of data values that the
// card readers, the deck scan, the listing reader and the message-file search
// share.
//
// Values are separated by blanks (tabs count as blanks), or by a comma with
// or without blanks around it.  Two commas with nothing but blanks between
// them delimit an empty value; a comma at the start of the line (after
// leading blanks) stands after an empty value.  An empty value reads 0.
//
// An integer is an optional sign followed by digits, within the 32-bit range.
// A real is an optional sign, digits with an optional decimal point (at least
// one digit), and an optional exponent: E, D or Q followed by an optionally
// signed integer, or a sign followed by digits ("1.5+3" is 1.5e3);
// Inf, Infinity and NaN are accepted in any case.  Any other text (repeat
// counts "3*1.0", a slash, letters) is not a number.
#pragma once

#include <string_view>

namespace taviro::freeformat {

// Number of values on a line by the rules above, counted after its leading
// blanks and tabs: 0 for a blank line, else one more than its separators,
// where a comma together with the blanks and tabs around it is one separator
// and a run of blanks or tabs with no comma is another.  A comma at the start
// adds none; a comma at the end adds the empty value after it.  So "1 2",
// "1,2", "1 , 2" hold 2 values, "1,,3", "1, ,3", "1,2," hold 3, and ",1"
// holds 1 (the empty value before its comma, which reads 0).  A NUL that is
// the last character but blanks ends the line.
int count_values(std::string_view line);

// Reads the first `count` values of `line` into out[0 .. count-1].  When the
// line holds fewer values the remaining places are set to 0 (a line fills
// exactly `count` places); values after the first `count` are not examined.
// Returns 0 on success, or the 1-based position of the first value that is
// not a number (out is then partly written).
int read_values(std::string_view line, int count, double* out);
int read_values(std::string_view line, int count, int* out);

}  // namespace taviro::freeformat
