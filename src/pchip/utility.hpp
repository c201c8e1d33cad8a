// Small utility routines of the cubic Hermite package: the error-flag
// comparison of the self-checks, a portable random-number generator, a free
// output unit and a time stamp.
#pragma once

namespace taviro::pchip {

// True when ieract equals ierexp.  With kprint > 2 it writes "     OK." or
// "  COMPARE FAILED -- IERR = " followed by ieract (I5) on unit lout.
bool comp(int ieract, int ierexp, int lout, int kprint);

// Uniform random numbers in [0, 1) from the linear congruential generator
// s = (3146757 s + 1731) mod 4194304 (state kept process-wide, 0 at load).
// r = 0 advances the state, r > 0 reseeds it from the fraction of r, r < 0
// leaves it; every call returns s / 4194304.
float pchip_rand(float r);

// The first unit among 1..99, skipping 5, 6 and 9, that is not connected
// (pchip/xerror.hpp connect_unit); 0 when there is none.
void get_unit(int& iunit);

// Writes the current local date and time as one line on standard output
// (day, month name, year, twelve-hour time with milliseconds, AM/PM/Noon).
void pchip_timestamp();

}  // namespace taviro::pchip
