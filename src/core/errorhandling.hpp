// The error record: the first failure any routine reported since the record
// was last cleared.  It is the library's only failure channel; routines that
// meet a bad size, an unsupported selector, a singular matrix or a failed
// iteration record it here and return normally.
#pragma once

#include <array>
#include <string_view>

#include "core/allocatable.hpp"
#include "core/array.hpp"

namespace taviro::errorhandling {

inline constexpr int kMessageLength = 80;

// Process-wide record.  errstring starts as 80 NUL bytes.
extern int errstat;
extern char errstring[kMessageLength];
extern Allocatable<int, 1> errintv;
extern Allocatable<double, 1> errrealv;
extern Allocatable<int, 2> errasciim;

// Records a failure.  With `pyerr` given and equal to 0 the message is printed
// and the process ends (status 1).  Otherwise the first report since the last
// reset wins: while errstat is non-zero nothing changes.
void xerr(int lop, std::string_view xerrmsg, View<const int, 1> intv, View<const double, 1> realv,
          View<const int, 2> asciim, const int* pyerr = nullptr);

// Clears the record when `lop` is true (reset = 1), else leaves it (reset = 0).
void rsxerr(int& reset, bool lop);

}  // namespace taviro::errorhandling

namespace taviro {

// Builds an 80-character message: `first` without trailing blanks followed by
// `second`, cut or blank-padded to 80 characters.
std::array<char, errorhandling::kMessageLength> make_message(std::string_view first,
                                                             std::string_view second = {});

// The way library routines report: code and message (one or two parts), with
// the fixed context shapes every library report passes (2, 2 and 8 x 2).
void report(int code, std::string_view first, std::string_view second = {});

}  // namespace taviro
