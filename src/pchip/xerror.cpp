/*
 * Provides the error-message machinery and output units that the utility routines rely on: nine
 * process-wide control parameters read and set through j4save, a table of streams by unit number,
 * a line printer that wraps messages, and a tally of distinct messages. xermsg stores the error
 * number, counts the message through xersve, uses the control flag (parameter 2) and print limit
 * (parameter 4) to decide whether xerprn prints it, and hands fatal cases to xerhlt. Output goes
 * to the units xgetua lists, and unconnected units fall back to standard output. Fixed tables of
 * machine constants and test hooks that reset the message state complete the file.
 */
#include "pchip/xerror.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "core/stop.hpp"
#include "pchip/fmt.hpp"

namespace taviro::pchip {

namespace {

// ------------------------------------------------------------ process state

constexpr std::array<int, 9> kInitialParams = {0, 2, 0, 10, 1, 0, 0, 0, 0};
// Index k of j4save is element k-1: 1 holds the last error number, 2 the control flag (initially
// 2), 4 the print limit per message (10), 5 the number of output units (1), and 3 and 6..9 the
// unit numbers.
std::array<int, 9> g_iparam = kInitialParams;

constexpr int kLentab = 10;
// Fields are blank-padded and not NUL-terminated, so two messages that agree in their first 20
// characters share one entry.
struct Entry {
  char lib[8];
  char sub[8];
  char mes[20];
  int nerr;
  int level;
  int kount;
};
// Only the first g_nmsg entries are in use; g_kountx counts messages that arrived after all
// kLentab slots were taken.
std::array<Entry, kLentab> g_table{};
int g_nmsg = 0;
int g_kountx = 0;

// Units 0..kMaxUnit can be connected to streams.
constexpr int kMaxUnit = 999;
// A null slot means the unit is not connected; nothing here closes these streams.
std::array<std::FILE*, kMaxUnit + 1> g_units{};

// Copies text into a field of fixed width, cut or padded with blanks.
template <std::size_t N>
void set_field(char (&field)[N], std::string_view text) {
  std::memset(field, ' ', N);
  // Longer text is cut at N and shorter text is left blank-padded, so view always covers all N
  // characters.
  std::memcpy(field, text.data(), std::min(N, text.size()));
}
template <std::size_t N>
std::string_view view(const char (&field)[N]) {
  return std::string_view(field, N);
}

// The units of xgetua, with 0 standing for the standard error-message unit.
int output_units(int (&units)[5]) {
  int n = 0;
  xgetua(units, n);
  for (int k = 0; k < n; ++k)
    if (units[k] == 0) units[k] = i1mach(4);
  return n;
}

void write_all(const int (&units)[5], int n, std::string_view line) {
  for (int k = 0; k < n; ++k) write_unit_line(units[k], line);
}

std::string_view trim_right(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The machine-constant routines' failure: five lines, then the process ends.
// It ends with status 1: a bad index is a failure, not a normal end.
[[noreturn]] void bad_index(std::string_view name, std::string_view legal, int i) {
  write_stdout_line(" ");
  write_stdout_line(std::string(name) + " - Fatal error!");
  write_stdout_line("  The input argument I is out of bounds.");
  write_stdout_line(legal);
  write_stdout_line("  I = " + fmt::i(i, 12));
  stop(1);
}

}  // namespace

// ------------------------------------------------------------ output units

void connect_unit(int unit, std::FILE* stream) {
  // Units outside 0..kMaxUnit are ignored; passing a null stream disconnects the unit.
  if (unit >= 0 && unit <= kMaxUnit) g_units[unit] = stream;
}

bool unit_connected(int unit) { return unit >= 0 && unit <= kMaxUnit && g_units[unit] != nullptr; }

void write_unit_line(int unit, std::string_view line) {
  // Unit 6 goes to standard output even when a stream is connected to it.
  std::FILE* stream = unit >= 0 && unit <= kMaxUnit && unit != 6 ? g_units[unit] : nullptr;
  if (!stream) {
    write_stdout_line(line);
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fputc('\n', stream);
}

// ------------------------------------------------------- control parameters

int j4save(int iwhich, int ivalue, bool iset) {
  // An index outside 1..9 reads as 0 and sets nothing.
  if (iwhich < 1 || iwhich > 9) return 0;
  const int old = g_iparam[iwhich - 1];
  if (iset) g_iparam[iwhich - 1] = ivalue;
  return old;
}

void xgetua(int* iunita, int& n) {
  // The count is clamped to 1..5, so a parameter of 0 still yields one unit; unit 1 comes from
  // parameter 3 and units 2..5 from parameters 6..9.
  n = std::clamp(j4save(5, 0, false), 1, 5);
  for (int i = 1; i <= n; ++i) {
    const int index = i == 1 ? 3 : i + 4;
    iunita[i - 1] = j4save(index, 0, false);
  }
}

void xsetf(int kontrl) {
  // An invalid value is reported as a recoverable error and the old flag is kept.
  if (std::abs(kontrl) > 2) {
    xermsg("SLATEC", "XSETF", "INVALID ARGUMENT = " + fmt::i(kontrl, 8), 1, 2);
    return;
  }
  j4save(2, kontrl, true);
}

void xgetf(int& kontrl) { kontrl = j4save(2, 0, false); }

void xerdmp() {
  int kount = 0;
  // kflag 0 prints the summary and then empties the table.
  xersve(" ", " ", " ", 0, 0, 0, kount);
}

// ------------------------------------------------------------- line printer

void xerprn(std::string_view prefix, int npref, std::string_view messg, int nwrap) {
  int units[5];
  const int nunit = output_units(units);

  int lpref = npref < 0 ? static_cast<int>(prefix.size()) : npref;
  // npref < 0 means the whole prefix; in every case at most 16 characters are used, which leaves
  // 132 in cbuff for the widest line.
  lpref = std::min({16, lpref, static_cast<int>(prefix.size())});
  char cbuff[148];
  std::memcpy(cbuff, prefix.data(), lpref);
  // The wrap width is clamped to 16..132, so nwrap 72 stays 72 while nwrap 200 becomes 132.
  const int lwrap = std::max(16, std::min(132, nwrap));

  const int lenmsg = static_cast<int>(trim_right(messg).size());
  // An empty or all-blank message still prints the prefix followed by one blank.
  if (lenmsg == 0) {
    cbuff[lpref] = ' ';
    write_all(units, nunit, std::string_view(cbuff, lpref + 1));
    return;
  }
  // 1-based character access to the message.
  auto ch = [&](int pos) { return messg[pos - 1]; };
  // Shortens a piece of lpiece characters from nextc to end before a blank
  // (skipping that blank) when one lies within its first lpiece + 1 places.
  auto break_at_blank = [&](int nextc, int& lpiece, int& idelta) {
    idelta = 0;
    // Scans from place lpiece+1 down to 2; with lpiece 72 and a blank at place 73, all 72
    // characters are kept and the blank is skipped. With no blank, the piece keeps its width and a
    // word is split.
    for (int i = lpiece + 1; i >= 2; --i) {
      if (ch(nextc + i - 1) == ' ') {
        lpiece = i - 1;
        idelta = 1;
        return;
      }
    }
  };

  int nextc = 1;
  while (nextc <= lenmsg) {
    const std::string_view rest = messg.substr(nextc - 1, lenmsg + 1 - nextc);
    const auto mark = rest.find("$$");
    // lpiece is the offset of "$$" plus one, so 0 means no mark and 1 means the mark opens the
    // remaining text.
    int lpiece = mark == std::string_view::npos ? 0 : static_cast<int>(mark) + 1;
    int idelta = 0;
    if (lpiece == 0) {
      lpiece = std::min(lwrap, lenmsg + 1 - nextc);
      if (lpiece < lenmsg + 1 - nextc) break_at_blank(nextc, lpiece, idelta);
      std::memcpy(cbuff + lpref, messg.data() + nextc - 1, lpiece);
      nextc += lpiece + idelta;
    } else if (lpiece == 1) {
      // A new-line mark right at the start: skip it, print nothing.
      nextc += 2;
      continue;
    } else if (lpiece > lwrap + 1) {
      lpiece = lwrap;
      break_at_blank(nextc, lpiece, idelta);
      std::memcpy(cbuff + lpref, messg.data() + nextc - 1, lpiece);
      nextc += lpiece + idelta;
    } else {
      // The piece stops just before the mark, and both mark characters are skipped: for "AB$$CD",
      // "AB" is printed and the next pass starts at "CD".
      lpiece -= 1;
      std::memcpy(cbuff + lpref, messg.data() + nextc - 1, lpiece);
      nextc += lpiece + 2;
    }
    write_all(units, nunit, std::string_view(cbuff, lpref + lpiece));
  }
}

// ------------------------------------------------------------ message table

void xersve(std::string_view librar, std::string_view subrou, std::string_view messg, int kflag, int nerr,
            int level, int& icount) {
  // kflag -1 prints the summary but keeps the table; only kflag 0 clears it afterwards.
  if (kflag <= 0) {
    if (g_nmsg == 0) return;
    int units[5];
    const int nunit = output_units(units);
    for (int k = 0; k < nunit; ++k) {
      const int unit = units[k];
      write_unit_line(unit, "0          ERROR MESSAGE SUMMARY");
      write_unit_line(unit, " LIBRARY    SUBROUTINE MESSAGE START             NERR     LEVEL     COUNT");
      for (int i = 0; i < g_nmsg; ++i) {
        const Entry& e = g_table[i];
        fmt::Line line;
        line.sp(1).s(view(e.lib)).sp(3).s(view(e.sub)).sp(3).s(view(e.mes));
        line.I(e.nerr, 10).I(e.level, 10).I(e.kount, 10);
        write_unit_line(unit, line.str());
      }
      if (g_kountx != 0)
        write_unit_line(unit, "0OTHER ERRORS NOT INDIVIDUALLY TABULATED = " + fmt::i(g_kountx, 10));
      write_unit_line(unit, " ");
    }
    if (kflag == 0) {
      g_nmsg = 0;
      g_kountx = 0;
    }
    return;
  }

  Entry probe{};
  set_field(probe.lib, librar);
  set_field(probe.sub, subrou);
  set_field(probe.mes, messg);
  // A match needs identical padded fields and the same nerr and level; its count rises and is
  // returned.
  for (int i = 0; i < g_nmsg; ++i) {
    Entry& e = g_table[i];
    if (view(e.lib) == view(probe.lib) && view(e.sub) == view(probe.sub) && view(e.mes) == view(probe.mes) &&
        e.nerr == nerr && e.level == level) {
      e.kount += 1;
      icount = e.kount;
      return;
    }
  }
  if (g_nmsg < kLentab) {
    probe.nerr = nerr;
    probe.level = level;
    probe.kount = 1;
    g_table[g_nmsg++] = probe;
    icount = 1;
  } else {
    g_kountx += 1;
    icount = 0;
  }
}

// --------------------------------------------------------- message routine

void xermsg(std::string_view librar, std::string_view subrou, std::string_view messg, int nerr, int level) {
  int lkntrl = j4save(2, 0, false);
  const int maxmes = j4save(4, 0, false);

  // Invalid input prints a fatal notice and a clearing summary before xerhlt.
  if (nerr < -9999999 || nerr > 99999999 || nerr == 0 || level < -1 || level > 2) {
    xerprn(" ***", -1,
           "FATAL ERROR IN...$$ XERMSG -- INVALID ERROR NUMBER OR LEVEL$$ JOB ABORT DUE TO FATAL ERROR.", 72);
    int kdummy = 0;
    xersve(" ", " ", " ", 0, 0, 0, kdummy);
    xerhlt(" ***XERMSG -- INVALID INPUT");
  }

  // The error number is recorded before the message is counted.
  j4save(1, nerr, true);
  int kount = 0;
  xersve(librar, subrou, messg, 1, nerr, level, kount);
  // A level -1 message is printed only on its first occurrence.
  if (level == -1 && kount > 1) return;

  {
    char lib8[8], sub8[8], mes20[20];
    set_field(lib8, librar);
    set_field(sub8, subrou);
    set_field(mes20, messg);
    // xercnt receives the padded fields and may change lkntrl; the xercnt shown here leaves it
    // unchanged.
    xercnt(view(lib8), view(sub8), view(mes20), nerr, level, lkntrl);
  }
  // Parameter 2 can hold any value set through j4save, hence the clamp to -2..2.
  lkntrl = std::max(-2, std::min(2, lkntrl));
  const int mkntrl = std::abs(lkntrl);

  // With maxmes 10, the eleventh level-0 occurrence is skipped; a level-2 message prints while its
  // count is at most max(1, maxmes).
  const bool skip_print = (level < 2 && lkntrl == 0) || (level == 0 && kount > maxmes) ||
                          (level == 1 && kount > maxmes && mkntrl == 1) ||
                          (level == 2 && kount > std::max(1, maxmes));
  if (!skip_print) {
    if (lkntrl != 0) {
      std::string temp = "MESSAGE FROM ROUTINE ";
      temp.append(subrou.substr(0, 16));
      temp.append(" IN LIBRARY ");
      temp.append(librar.substr(0, 16));
      temp.append(".");
      xerprn(" ***", -1, temp, 72);
    }
    if (lkntrl > 0) {
      // "PROG ABORTED" matches exactly the cases that fall through the return check below.
      std::string temp = level <= 0 ? "INFORMATIVE MESSAGE," : level == 1 ? "POTENTIALLY RECOVERABLE ERROR,"
                                                                          : "FATAL ERROR,";
      if ((mkntrl == 2 && level >= 1) || (mkntrl == 1 && level == 2))
        temp.append(" PROG ABORTED,");
      else
        temp.append(" PROG CONTINUES,");
      temp.append(" TRACEBACK REQUESTED");
      xerprn(" ***", -1, temp, 72);
    }
    xerprn(" *  ", -1, messg, 72);
    if (lkntrl > 0) {
      xerprn(" *  ", -1, "ERROR NUMBER = " + std::to_string(nerr), 72);
      fdump();
    }
    if (lkntrl != 0) {
      xerprn(" *  ", -1, " ", 72);
      xerprn(" ***", -1, "END OF MESSAGE", 72);
      xerprn("    ", 0, " ", 72);
    }
  }

  // Informative messages, and recoverable ones with |control| at most 1, return to the caller.
  if (level <= 0 || (level == 1 && mkntrl <= 1)) return;

  // While still under the print limit, a positive control adds an abort line and a summary that
  // keeps the table.
  if (lkntrl > 0 && kount < std::max(1, maxmes)) {
    xerprn(" ***", -1, level == 1 ? "JOB ABORT DUE TO UNRECOVERED ERROR." : "JOB ABORT DUE TO FATAL ERROR.", 72);
    int kdummy = 0;
    xersve(" ", " ", " ", -1, 0, 0, kdummy);
    xerhlt(" ");
  }
  xerhlt(messg);
}

// The message text is ignored; the routine only calls stop(1).
void xerhlt(std::string_view) { stop(1); }

void fdump() {}

void xercnt(std::string_view, std::string_view, std::string_view, int, int, int&) {}

// -------------------------------------------------------- machine constants

int i1mach(int i) {
  static constexpr int kTable[16] = {5, 6, 7, 6, 32, 4, 2, 31, 2147483647, 2, 24, -125, 128, 53, -1021, 1024};
  // Any index outside 1..16 goes to bad_index.
  if (i < 1 || i > 16) bad_index("I1MACH", "  Legal values satisfy 1 <= I <= 16.", i);
  return kTable[i - 1];
}

double d1mach(int i) {
  static constexpr double kTable[5] = {4.450147717014403e-308, 8.988465674311579e+307, 1.110223024625157e-16,
                                       2.220446049250313e-16, 0.301029995663981};
  if (i < 1 || i > 5) bad_index("D1MACH", "  Legal values satisfy 1 <= I <= 5.", i);
  return kTable[i - 1];
}

float r1mach(int i) {
  static constexpr float kTable[5] = {1.1754943508222875e-38f, 3.4028234663852886e+38f, 5.960464477539063e-08f,
                                      1.1920928955078125e-07f, 0.3010300099849701f};
  if (i < 1 || i > 5) bad_index("R1MACH", "  Legal values satisfy 1 <= I <= 5.", i);
  return kTable[i - 1];
}

namespace testing {
// Restores the control parameters and empties the message tally; connected units are left as they
// are.
void reset_message_state() {
  g_iparam = kInitialParams;
  g_table = {};
  g_nmsg = 0;
  g_kountx = 0;
}
int message_count() { return g_nmsg; }
int overflow_count() { return g_kountx; }
}  // namespace testing

}  // namespace taviro::pchip
