// Fixed-length string handling: the text routines of the card readers, the
// material-name keys and the input-deck scan.
//
// A string is a fixed-length run of 8-bit characters compared as ASCII; its
// length is the length it is passed with, and shorter content is padded on
// the right with blanks.  "Trimmed" means without trailing blanks (code 32);
// leading blanks count unless a routine says otherwise; "left-adjusted" moves
// leading blanks to the end.  Every routine that produces a string writes the
// whole output buffer: longer content is cut, shorter content blank-padded.
// Case folding touches A-Z / a-z only.  Texts from C callers may end in a NUL
// followed by blanks: ctrim, clen_trim, clen and countitems drop such a
// trailing NUL (one only); everywhere else NUL is an ordinary character.
//
// Where a routine reads the first n characters of an input, positions past
// the input's end read as blanks, so a count larger than the input never
// reads outside it.
//
// Character outputs are CharBuf buffers (the routine's result for the
// character functions comes first); nothing here records errors or prints.
// int2aformat ends the process for a format it cannot use (see there).
#pragma once

#include <string_view>

#include "core/frame/descriptor.hpp"  // CharBuf

namespace taviro::stringhandling {

// a = s before the first occurrence of the character sdelim(1) in the whole
// of s (trailing blanks included), b = s after it; when it does not occur,
// a = s and b is blank.  Both cut or padded to their lengths (n).
void split(CharBuf a, CharBuf b, std::string_view s, std::string_view sdelim, int n);

// The text after the last occurrence of startkey (at its full length) and
// before the next stopkey, left-adjusted into the result (length n):
// d = i + len_trim(startkey) with i the position of startkey (d =
// max(len_trim(startkey), 1) when it does not occur), j = position of stopkey
// in s(d:), text = s(d : d + j - len_trim(stopkey) - 1).  A missing stop key
// gives a blank result.
void extract(CharBuf result, std::string_view s, std::string_view startkey, std::string_view stopkey, int n);

// True when a and b, trimmed and folded to lower case, are identical.
// Leading blanks count; trailing blanks do not.
bool match(std::string_view a, std::string_view b);

// The first n characters of s folded to lower (upper) case.
void lowercase(CharBuf result, std::string_view s, int n);
void uppercase(CharBuf result, std::string_view s, int n);

// sout(i) = the target character codes(r, 2) of the first row r whose source
// codes(r, 1) is s0(i) (codes taken as their low 8 bits), else s0(i);
// i = 1..n.  codes is nc x 2, column-major.
void translate(std::string_view s0, CharBuf sout, const int* codes, int n, int nc);

// sout = s cut or padded to nout, then repeatedly the first occurrence of
// trim(text) is replaced by trim(rep) (a blank rep deletes) and the search
// starts again from the beginning.  A blank text replaces nothing.  The
// rewriting stops when the text no longer occurs, when a replacement leaves
// sout unchanged (a replacement that re-creates the text in place), or after
// (nout + 2)^2 rounds, so every call ends.
void replacetext(std::string_view s, std::string_view text, std::string_view rep, CharBuf sout, int nout);

// Over the trimmed part of s, every run of blanks (a leading run included)
// shortened to one blank; padded or cut to nout.
void reduceblanks(std::string_view s, CharBuf sout, int nout);

// Number of (overlapping) occurrences of trim(text) in s.  With csflag absent
// or 1 the search is case-sensitive; otherwise s is left-adjusted and both
// are folded to lower case.  A blank text occurs len(s) + 1 times; a text
// longer than s does not occur.
int tally(std::string_view s, std::string_view text, const int* csflag = nullptr);

// True when b occurs in a, case-folded with a left-adjusted (tally csflag 0).
bool occurs(std::string_view a, std::string_view b);

// Number of items on a data line: items are separated by commas or by
// blanks (tabs count as blanks); an empty item between two commas counts, a
// blank before a comma counts once more, leading blanks and a leading comma
// add nothing, a trailing NUL is dropped.
int countitems(std::string_view s0);

// s up to its last non-blank character, without it when it is a NUL, cut or
// padded to n.
void ctrim(CharBuf result, std::string_view s, int n);

// Trimmed length of s, less one when its last non-blank character is a NUL.
int clen_trim(std::string_view s);

// The trimmed length less one when the last non-blank character of s is a
// NUL; otherwise the full length of s (trailing blanks included).
int clen(std::string_view s);

// sout = the characters of s that occur among ex(1:nx), in order, then
// blanks (cut at ns); blank when nx < 1.
void spack(std::string_view s, std::string_view ex, CharBuf sout, int ns, int nx);

// ca(i) = s(i), i = 1..n (an array of single characters).
void copys2a(std::string_view s, char* ca, int n);
// s(i) = ca(i), i = 1..n.
void copya2s(const char* ca, CharBuf s, int n);

// ia(i) = the code of ca(i), 0..255, i = 1..n.
void str2ascii(int* ia, std::string_view ca, int n);

// n copies of ch(1).
void inistringwithcharacter(CharBuf result, std::string_view ch, int n);

// integ in its shortest decimal form ("(I0)"), left-aligned in ca:
// istat = 0, or a non-zero I/O status when the digits do not fit (ca is then
// blank).  n is not used.
void int2str(int integ, CharBuf ca, int& istat, int n);

// The first item of ca read as a list-directed integer: istat 0 on success,
// positive for text that is not an integer (or is out of range), negative
// when ca holds no item; integ keeps its value unless the read succeeds.
void str2int(std::string_view ca, int& integ, int& istat);

// j2s = each element of jrray (n x m, column by column) written with the
// integer format aw into a field of jmax characters, left-adjusted and
// appended right after the last non-blank character of j2s; cut at the
// length of j2s (sout).  With n or m below 1 j2s stays blank.  A format that
// is not a valid integer format, or a field that does not fit into jmax
// characters, ends the process with the runtime's input/output error
// ("Fortran runtime error: ...", exit status 2), as a failing formatted
// write does.
void int2aformat(CharBuf j2s, const int* jrray, std::string_view aw, int jmax, int sout, int n, int m);

}  // namespace taviro::stringhandling
