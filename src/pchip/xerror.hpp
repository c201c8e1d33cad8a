// Error messages of the cubic Hermite package.
//
// The package does not use the library's error record.  Every report goes
// through xermsg: it is counted in a small table of distinct messages
// (xersve), printed as a block of prefixed lines (xerprn) and, depending on
// its level and the process-wide control flag, returns or prints a summary of
// the recorded messages and ends the process (xerhlt).  With the initial
// control values, which nothing in the library changes, every report of the
// package (level 1 or 2) prints its block and the summary on standard output
// and ends the process with exit status 1.
//
// Output units are numbers.  Unit 6, the package's standard error-message
// unit, is standard output; a unit connected with connect_unit writes to its
// stream, and every other unit also writes to standard output.
#pragma once

#include <cstdio>
#include <string_view>

namespace taviro::pchip {

// Process-wide control parameters: returns iparam(iwhich) and, when iset is
// true, then stores ivalue there.  1: number of the last error, 2: control
// flag (initially 2), 3: first output unit (0 = unit 6), 4: times one message
// is printed at most (10), 5: number of output units (1), 6..9: units 2..5.
// An index outside 1..9 returns 0 and stores nothing.
int j4save(int iwhich, int ivalue, bool iset);

// The output units: n = iparam(5), iunita(1) = iparam(3), iunita(k) =
// iparam(k + 4) for k = 2..n.  iunita holds 5 entries.
void xgetua(int* iunita, int& n);

// Prints messg as lines of at most nwrap (16..132) characters, each preceded
// by the first npref characters of prefix (all of it when npref < 0, at most
// 16).  "$$" starts a new line; long pieces break before a blank.
void xerprn(std::string_view prefix, int npref, std::string_view messg, int nwrap);

// kflag > 0: records a report (library and routine cut or padded to 8
// characters, message to 20) and returns in icount how often it has now been
// reported, 0 when it is new and the table of 10 entries is full.
// kflag <= 0: prints the summary table (nothing when it is empty); kflag = 0
// then clears it.
void xersve(std::string_view librar, std::string_view subrou, std::string_view messg, int kflag, int nerr,
            int level, int& icount);

// Reports error nerr of level level (-1 warning, 0 informative,
// 1 recoverable, 2 fatal) from routine subrou of library librar.
void xermsg(std::string_view librar, std::string_view subrou, std::string_view messg, int nerr, int level);

// Ends the process with exit status 1; messg is not used.
[[noreturn]] void xerhlt(std::string_view messg);

// Traceback hook: does nothing.
void fdump();

// Caller override of the control flag: does nothing, kontrl is unchanged.
void xercnt(std::string_view librar, std::string_view subrou, std::string_view messg, int nerr, int level,
            int& kontrl);

// Sets the control flag when -2 <= kontrl <= 2; any other value is reported
// ("INVALID ARGUMENT = " and the value, error 1, level 2).
void xsetf(int kontrl);

// The current control flag.
void xgetf(int& kontrl);

// Prints the summary of recorded messages and clears the table.
void xerdmp();

// Machine constants.  An index outside the table prints five lines and stops
// the process without a code.
int i1mach(int i);     // 1..16
double d1mach(int i);  // 1..5
float r1mach(int i);   // 1..5

// ------------------------------------------------------------ output units

// Connects unit to a stream (the caller keeps ownership); nullptr disconnects.
void connect_unit(int unit, std::FILE* stream);
// True when unit is connected to a stream.
bool unit_connected(int unit);
// Writes one line to unit.
void write_unit_line(int unit, std::string_view line);

namespace testing {
// Restores the initial control parameters and empties the message table, so
// that a test can start from the state of a fresh process.
void reset_message_state();
// Number of entries in use and number of reports that found the table full.
int message_count();
int overflow_count();
}  // namespace testing

}  // namespace taviro::pchip
